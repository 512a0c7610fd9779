// The schematic loader over arbitrary bytes: an exported module record read into a fresh
// engine, then written again; then the same bytes read once more as an exported-module stream
// with its two trailing index paths (preset manager, delay compensation). The front-panel
// classes are installed, so panels, proxies, wireless links and retired types are all read.
// Short or bad data must end in the archive's exception or the loader's runtime error.
#include <stdexcept>

#include "engine/synth.h"
#include "fuzz_target.h"
#include "gui/module_gui.h"
#include "model/module.h"
#include "model/records.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "platform/file.h"

namespace {

void LoadOnce(std::vector<uint8_t>& bytes, bool withTail) {
  CSynth engine;
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  try {
    CArchive in(&file, CArchive::load, 4096);
    ExportedModuleTail tail;
    CInstCustom* m = LoadExportedModule(engine, in, withTail ? &tail : nullptr);
    CMemFile copy;
    CArchive out(&copy, CArchive::store, 4096);
    m->SaveToArchive(out);
    out.Close();
  } catch (const CArchiveException&) {
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

int FuzzOne(const uint8_t* data, size_t size) {
  static const bool installed = [] {
    InstallFrontPanelComponents();
    return true;
  }();
  (void)installed;
  plat::ResetDiagnostics();
  std::vector<uint8_t> bytes(data, data + size);
  LoadOnce(bytes, false);
  LoadOnce(bytes, true);
  return 0;
}
