// The entry point: the container read once per process for its DLLs and once per instance for
// its schematic stream, the run mode and start hooks, the two counts ahead of the VST2 header,
// the host-version test, and the effect.
#include "vst2/vst2_entry.h"

#include <list>
#include <mutex>
#include <string>

#include "engine/container.h"
#include "engine/folders.h"
#include "engine/run_state.h"
#include "engine/schematic_zip.h"
#include "engine/startup.h"
#include "host/plugin_load.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "platform/file.h"
#include "vst2/vst2_synth.h"

namespace {

std::mutex g_entryMutex;
// Set once the container's DLLs are in g_embeddedDlls: later reads take the schematic only, so
// that modules in use are never loaded a second time.
bool g_dllsLoaded = false;

// Reads the first schematic stream of the module file's container into g_schematicStream.
void ReloadSchematicStream() {
  CFile file;
  const std::string path = GetModulePath();
  if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary))
    throw std::runtime_error("File corrupted!");
  std::list<CContainerEntry> entries;
  CContainerReader reader;
  if (ReadAppendedContainer(file, entries))
    for (const CContainerEntry& e : entries)
      if (GetContainerEntryKind(e.name) == ContainerEntryKind::schematic) reader.LoadEntry(file, e);
  file.Close();
  if (reader.m_streams.empty()) throw std::runtime_error("File corrupted!");
  g_schematicStream = reader.m_streams.front();
  reader.m_streams.pop_front();
  g_resourcesLoaded = true;
}

void ReadCounts(int16_t& programs, int16_t& parameters) {
  g_schematicStream->SeekToBegin();
  if (IsZipStream(g_schematicStream)) {
    CSchematicZipArchive zip(g_schematicStream, true);
    zip.Archive() >> programs >> parameters;
    zip.Close();
  } else {
    CArchive ar(g_schematicStream, CArchive::load, 4096);
    ar >> programs >> parameters;
    ar.Close();
  }
}

AEffect* CreateLocked(audioMasterCallback audioMaster) {
  if (!g_schematicStream || !g_resourcesLoaded) {
    if (!g_dllsLoaded) {
      g_resourcesLoaded = false;
      LoadEmbeddedResources();
      g_dllsLoaded = true;
    } else {
      delete g_schematicStream;
      g_schematicStream = nullptr;
      ReloadSchematicStream();
    }
  }
  SetRunMode(2);
  if (g_startCount == 0) {
    const StartupHooks& hooks = GetStartupHooks();
    if (hooks.startRubyThread) hooks.startRubyThread();
    if (hooks.startDrawing) hooks.startDrawing();
  }
  ++g_startCount;
  int16_t programs = 0, parameters = 0;
  ReadCounts(programs, parameters);
  if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  // A count of 32768 or more reads negative: taken as none.
  auto* effect = new CVst2Synth(audioMaster, programs < 0 ? 0 : programs, parameters < 0 ? 0 : parameters);
  if (effect->HasFrontPanel() && !effect->getEditor()) {
    MessageBox(nullptr, "Editor couldn't get instantiated", "", MB_OK);
    delete effect;
    return nullptr;
  }
  return effect->getAeffect();
}

}  // namespace

AEffect* CreateVst2Effect(audioMasterCallback audioMaster) {
  std::lock_guard<std::mutex> lock(g_entryMutex);
  try {
    return CreateLocked(audioMaster);
  } catch (...) {
    ReportInstanceFailure();
  }
  return nullptr;
}

void ResetVst2EntryForTests() {
  std::lock_guard<std::mutex> lock(g_entryMutex);
  g_dllsLoaded = false;
}
