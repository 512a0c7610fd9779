// The schematic loader over arbitrary bytes: an exported module record read into a fresh
// engine, then written again. Short or bad data must end in the archive's exception or the
// loader's runtime error.
#include <stdexcept>

#include "engine/synth.h"
#include "fuzz_target.h"
#include "model/module.h"
#include "model/records.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "platform/file.h"

int FuzzOne(const uint8_t* data, size_t size) {
  plat::ResetDiagnostics();
  CSynth engine;
  std::vector<uint8_t> bytes(data, data + size);
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  try {
    CArchive in(&file, CArchive::load, 4096);
    CInstCustom* m = LoadExportedModule(engine, in);
    CMemFile copy;
    CArchive out(&copy, CArchive::store, 4096);
    m->SaveToArchive(out);
    out.Close();
  } catch (const CArchiveException&) {
  } catch (const std::runtime_error&) {
  }
  return 0;
}
