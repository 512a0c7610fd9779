// The VST3 instance: its construction from the exported schematic stream, the wiring of the
// exported module to the host components, and its destruction.
#include "host/vst3_synth.h"

#include <exception>

#include "engine/app_settings.h"
#include "engine/folders.h"
#include "engine/host_transport.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/schematic_zip.h"
#include "engine/startup.h"
#include "engine/synth.h"
#include "gui/bitmap_store.h"
#include "engine/windows_timer.h"
#include "host/preset_manager.h"
#include "host/vst3_components.h"
#include "model/connector.h"
#include "model/module.h"
#include "model/module_io.h"
#include "model/records.h"
#include "platform/archive.h"
#include "platform/engine_lock.h"
#include "platform/file.h"
#include "platform/run_loop.h"

namespace {

constexpr int kTypeMidi = 4;
constexpr int kTypeMono = 6;
constexpr int kTypeStream = 39;

// Puts g_timersBlocked back to what it was on every way out of the load.
class CTimersBlockedScope {
 public:
  CTimersBlockedScope() : m_saved(g_timersBlocked.exchange(true)) {}
  ~CTimersBlockedScope() { g_timersBlocked.store(m_saved); }
  CTimersBlockedScope(const CTimersBlockedScope&) = delete;
  CTimersBlockedScope& operator=(const CTimersBlockedScope&) = delete;

 private:
  bool m_saved;
};

std::string ModuleInputLabel(CInstCustom* module, size_t i) {
  auto& list = module->ModuleInputs();
  return i < list.size() && list[i] ? list[i]->GetLabel() : std::string();
}

std::string ModuleOutputLabel(CInstCustom* module, size_t i) {
  auto& list = module->ModuleOutputs();
  return i < list.size() && list[i] ? list[i]->GetLabel() : std::string();
}

}  // namespace

CVst3Synth::CVst3Synth() {
  // Instances are built one at a time, under the UI lock like every UI-side call: the shared
  // stream, g_timersBlocked and the process-wide values the stream sets are touched by one
  // construction at a time.
  plat::UiLock ui;
  m_hostMidiOut.reserve(kLargestHostMidiQueue);
  try {
    if (!g_schematicStream) throw CVst3LoadError("No schematic in this plug-in");
    g_schematicStream->SeekToBegin();
    if (IsZipStream(g_schematicStream)) {
      CSchematicZipArchive zip(g_schematicStream, true);
      LoadPlugin(zip.Archive());
      zip.Close();
    } else {
      CArchive ar(g_schematicStream, CArchive::load, 4096);
      LoadPlugin(ar);
      ar.Close();
    }
    WireHostConnectors();
    m_synth->ReLinkRegisteredStreams();
    const std::vector<CInst*> waiting = m_synth->GetReLinkList();
    for (CInst* c : waiting) m_synth->RemoveFromReLinkList(c);
    m_synth->SetLoading(false);
    m_synth->SetFrontPanelUpdates(true);
    if (m_presetManager) m_presetManager->RebuildParameterList();
    m_synth->SetCompileSuppressed(false);
    m_synth->CompileMainOutput(true);
    m_synth->NotifyAfterLoad();
    if (m_synth->m_viewRefreshHold > 0) --m_synth->m_viewRefreshHold;
    m_synth->ReopenMidiDevices();
  } catch (...) {
    DeleteEngine();
    throw;
  }
}

CVst3Synth::~CVst3Synth() {
  plat::UiLock ui;
  DeleteEngine();
  std::lock_guard<std::mutex> lock(m_hostMidiOutLock);
  m_hostMidiOut.clear();
}

void CVst3Synth::DeleteEngine() {
  CSynth* engine = nullptr;
  {
    // A process call sees the whole engine or none.
    CEngineLock lock;
    engine = m_synth;
    m_synth = nullptr;
  }
  m_module = nullptr;
  m_presetManager = nullptr;
  if (!engine) return;
  engine->SetVstPlugin(nullptr);
  delete engine;
}

void CVst3Synth::LoadPlugin(CArchive& ar) {
  CTimersBlockedScope timersBlocked;
  {
    CPluginInfo discarded;  // g_pluginInfo, read at start-up, stays in force
    discarded.Load(ar);
  }
  uint8_t cacheOff = 0;
  int32_t codeBufferSize = 0, rubyTimeout = 0;
  ar >> cacheOff >> codeBufferSize >> rubyTimeout;
  g_runState.waveCacheOff = cacheOff != 0;
  SetCodeBufferSize(codeBufferSize);
  GetAppSettings().m_rubyTimeout = rubyTimeout;

  m_synth = new CSynth(this);
  m_synth->SetVstPlugin(this);
  m_synth->GetRootModule()->SetZoom(g_pluginInfo.m_displayScale);
  m_synth->SetCompileSuppressed(true);
  ++m_synth->m_viewRefreshHold;
  m_synth->SetFrontPanelUpdates(false);

  // The shared pictures come ahead of the module; the module's images take their entries from it.
  m_synth->GetBitmapStore().Load(ar, GetSchematicVersion());

  CRuntimeRegistry* registry = m_synth->GetRuntimeRegistry();
  for (const auto& [name, dll] : g_embeddedDlls) registry->CacheMemoryDll(name, dll);
  m_synth->SetLoadedFilePath(GetModulePath());
  registry->SetTriggerLimitMode(g_pluginInfo.m_triggerLimitMode);
  m_synth->SetLoading(true);
  m_synth->SetCollecting(true);
  m_synth->SetPluginLoading(true);
  registry->m_holdGoalUpdates = true;

  ExportedModuleTail tail;
  try {
    m_module = LoadExportedModule(*m_synth, ar, &tail);
  } catch (...) {
    registry->m_holdGoalUpdates = false;
    m_synth->SetPluginLoading(false);
    throw;
  }
  registry->m_holdGoalUpdates = false;
  m_synth->SetPluginLoading(false);
  // Pictures that no component of the module took are dropped.
  m_synth->GetBitmapStore().RemoveUnused(true);

  if (auto* manager = dynamic_cast<CInstPresetManager*>(tail.presetManager)) {
    m_module->SetPresetStorage(manager);
    m_presetManager = manager;
  } else {
    // As loading left it: a manager directly in the module registered itself there.
    for (CInst* c : m_module->GetContents().GetChildren()) {
      if (auto* direct = dynamic_cast<CInstPresetManager*>(c)) {
        m_presetManager = direct;
        break;
      }
    }
  }
  if (auto* delay = dynamic_cast<CInstVSTDelayCompensation*>(tail.delayCompensation))
    m_latency.store(delay->GetLatency());
  m_synth->UpdateWirelessSenders();
}

void CVst3Synth::WireHostConnectors() {
  CInstCustom* module = m_module;
  for (size_t i = 0; i < module->Inputs().size(); ++i) {
    if (module->Inputs()[i]->GetType() == kTypeStream) module->SetInputType(static_cast<int32_t>(i), kTypeMono);
    CConnectorIn* in = module->Inputs()[i];
    const int type = in->GetType();
    if (type == kTypeMono) m_synth->AddHostAudioInputLink(in, ModuleInputLabel(module, i));
    else if (type == kTypeMidi) m_synth->AddHostMidiInputLink(in, ModuleInputLabel(module, i));
  }
  for (size_t i = 0; i < module->Outputs().size(); ++i) {
    if (module->Outputs()[i]->GetType() == kTypeStream) module->SetOutputType(static_cast<int32_t>(i), kTypeMono);
    CConnectorOut* out = module->Outputs()[i];
    const int type = out->GetType();
    if (type == kTypeMono) m_synth->AddHostAudioOutputLink(out, ModuleOutputLabel(module, i));
    else if (type == kTypeMidi) m_synth->AddHostMidiOutputLink(out, ModuleOutputLabel(module, i));
  }
}
