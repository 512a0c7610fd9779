// The schematic loader over arbitrary bytes, each input read three ways into a fresh engine:
//   1. as the plug-in builds an exported schematic: the collecting flag raised, the exported module
//      record read, the stored wireless receivers connected (CSynth::UpdateWirelessSenders), the
//      registered stream re-links run (CSynth::ReLinkRegisteredStreams); then written again and
//      deleted;
//   2. the same bytes as an exported-module stream with its two trailing index paths (preset
//      manager, delay compensation);
//   3. into a module that is kept whatever happens, as a host keeps an instance after a failed
//      load: the module must come out whole (loaded, or empty after a failure), so its
//      connectors rebuild, the plug-in's passes run over it, it saves, copies and is deleted;
//   4. as the shared tail of a plug-in file: the bitmap record into the engine's store, the
//      exported module with its tail, the entries no component took deleted; then the store is
//      written again.
// The front-panel classes are installed, so panels, proxies, wireless links and retired types are
// all read. Short or bad data must end in the archive's exception or the loader's runtime error.
#include <stdexcept>

#include "engine/run_state.h"
#include "engine/synth.h"
#include "gui/bitmap_store.h"
#include "fuzz_target.h"
#include "gui/module_gui.h"
#include "model/module.h"
#include "model/records.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "platform/file.h"

namespace {

void Save(CInstCustom* m) {
  CMemFile copy;
  CArchive out(&copy, CArchive::store, 4096);
  m->SaveToArchive(out);
  out.Close();
}

// The plug-in's passes after a build.
void RunPluginPasses(CSynth& engine) {
  engine.UpdateWirelessSenders();
  engine.ReLinkRegisteredStreams();
}

void LoadExported(std::vector<uint8_t>& bytes, bool withTail) {
  CSynth engine;
  engine.SetCollecting(true);
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  try {
    CArchive in(&file, CArchive::load, 4096);
    ExportedModuleTail tail;
    CInstCustom* m = LoadExportedModule(engine, in, withTail ? &tail : nullptr);
    RunPluginPasses(engine);
    Save(m);
    engine.GetRootModule()->GetContents().RemoveChild(m);
    delete m;
    RunPluginPasses(engine);
  } catch (const CArchiveException&) {
  } catch (const std::runtime_error&) {
  }
}

void LoadIntoKeptModule(std::vector<uint8_t>& bytes) {
  CSynth engine;
  engine.SetCollecting(true);
  CInstCustom* root = engine.GetRootModule();
  auto* kept = new CInstCustom(1, &engine, root, 10, 10);
  root->GetContents().AppendChild(kept);
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  try {
    CArchive in(&file, CArchive::load, 4096);
    uint16_t typeId;
    in >> typeId;
    kept->LoadFromArchive(in, GetSchematicVersion());
  } catch (const CArchiveException&) {
  } catch (const std::runtime_error&) {
  }
  RunPluginPasses(engine);
  kept->RebuildModuleConnectors();
  kept->ReLinkStreamInputs();
  try {
    Save(kept);
    CInst* copy = kept->Duplicate(root);
    root->GetContents().RemoveChild(copy);
    delete copy;
  } catch (const CArchiveException&) {
  } catch (const std::runtime_error&) {
  }
  root->GetContents().RemoveChild(kept);
  delete kept;
  RunPluginPasses(engine);
}

void LoadWithPictures(std::vector<uint8_t>& bytes) {
  CSynth engine;
  engine.SetCollecting(true);
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  try {
    CArchive in(&file, CArchive::load, 4096);
    engine.GetBitmapStore().Load(in, GetSchematicVersion());
    ExportedModuleTail tail;
    CInstCustom* m = LoadExportedModule(engine, in, &tail);
    engine.GetBitmapStore().RemoveUnused(true);
    RunPluginPasses(engine);
    CMemFile copy;
    CArchive out(&copy, CArchive::store, 4096);
    engine.GetBitmapStore().Save(out);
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
  LoadExported(bytes, false);
  LoadExported(bytes, true);
  LoadIntoKeptModule(bytes);
  LoadWithPictures(bytes);
  return 0;
}
