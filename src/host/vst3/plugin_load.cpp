// The instance load shared by the VST3 and VST2 faces: header step passed in, then the engine,
// the bitmaps, the exported module and its tail.
#include "host/plugin_load.h"

#include <exception>
#include <new>
#include <string>

#include "engine/app_settings.h"
#include "engine/folders.h"
#include "engine/host_transport.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/schematic_zip.h"
#include "engine/startup.h"
#include "engine/synth.h"
#include "engine/windows_timer.h"
#include "gui/bitmap_store.h"
#include "host/preset_manager.h"
#include "host/vst3_components.h"
#include "model/connector.h"
#include "model/module.h"
#include "model/module_io.h"
#include "model/records.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "platform/engine_lock.h"
#include "platform/file.h"

namespace {

// Puts g_timersBlocked back to what it was on every way out of the load.
class CTimersBlockedScope {
 public:
  // exchange returns the earlier value, so nested loads each restore what they found. The
  // destructor also runs while an exception unwinds.
  CTimersBlockedScope() : m_saved(g_timersBlocked.exchange(true)) {}
  ~CTimersBlockedScope() { g_timersBlocked.store(m_saved); }
  CTimersBlockedScope(const CTimersBlockedScope&) = delete;
  CTimersBlockedScope& operator=(const CTimersBlockedScope&) = delete;

 private:
  bool m_saved;
};

// The connector type numbers that WireHostConnectors compares.
constexpr int kTypeMidi = 4;
constexpr int kTypeMono = 6;
constexpr int kTypeStream = 39;

// Gives an empty label when the list is shorter than the connectors or when the entry is null.
std::string ModuleInputLabel(CInstCustom& module, size_t i) {
  auto& list = module.ModuleInputs();
  return i < list.size() && list[i] ? list[i]->GetLabel() : std::string();
}

std::string ModuleOutputLabel(CInstCustom& module, size_t i) {
  auto& list = module.ModuleOutputs();
  return i < list.size() && list[i] ? list[i]->GetLabel() : std::string();
}

}  // namespace

void LoadPluginStream(CArchive& ar, SynthOwnerInterface* owner, IVstPlugin* plugin,
                      const std::function<PluginHeaderValues(CArchive&)>& readHeader, LoadedPlugin& out) {
  // Made before the header read, so timers are already blocked if readHeader throws.
  CTimersBlockedScope timersBlocked;
  const PluginHeaderValues header = readHeader(ar);
  // These stay set even when a later step throws.
  g_runState.waveCacheOff = header.waveCacheOff;
  SetCodeBufferSize(header.codeBufferSize);
  GetAppSettings().m_rubyTimeout = header.rubyTimeout;

  CSynth* synth = new CSynth(owner);
  // Set before any further call that can throw, so the caller always finds the engine to delete.
  out.synth = synth;
  synth->SetVstPlugin(plugin);
  synth->GetRootModule()->SetZoom(header.displayScale);
  // Compile suppression, the refresh hold and panel updates are lifted only in FinishPluginLoad.
  synth->SetCompileSuppressed(true);
  synth->HoldViewRefresh();
  synth->SetFrontPanelUpdates(false);

  // The shared pictures come ahead of the module; the module's images take their entries from it.
  synth->GetBitmapStore().Load(ar, GetSchematicVersion());

  CRuntimeRegistry* registry = synth->GetRuntimeRegistry();
  for (const auto& [name, dll] : g_embeddedDlls) registry->CacheMemoryDll(name, dll);
  synth->SetLoadedFilePath(GetModulePath());
  registry->SetTriggerLimitMode(header.triggerLimitMode);
  // Loading and collecting stay raised after this function returns. Plug-in loading and the
  // goal-update hold cover only LoadExportedModule and are cleared on both paths.
  synth->SetLoading(true);
  synth->SetCollecting(true);
  synth->SetPluginLoading(true);
  registry->m_holdGoalUpdates = true;

  ExportedModuleTail tail;
  try {
    out.module = LoadExportedModule(*synth, ar, &tail);
  } catch (...) {
    registry->m_holdGoalUpdates = false;
    synth->SetPluginLoading(false);
    throw;
  }
  registry->m_holdGoalUpdates = false;
  synth->SetPluginLoading(false);
  // Pictures that no component of the module took are dropped.
  synth->GetBitmapStore().RemoveUnused(true);

  // A manager in the tail wins and also becomes the module's preset storage. Without one,
  // including a null tail pointer, the first manager among the direct children is taken, and no
  // storage is set.
  if (auto* manager = dynamic_cast<CInstPresetManager*>(tail.presetManager)) {
    out.module->SetPresetStorage(manager);
    out.presetManager = manager;
  } else {
    // As loading left it: a manager directly in the module registered itself there.
    for (CInst* c : out.module->GetContents().GetChildren()) {
      if (auto* direct = dynamic_cast<CInstPresetManager*>(c)) {
        out.presetManager = direct;
        break;
      }
    }
  }
  // Without this component, hasDelayCompensation stays false and latency stays 0.
  if (auto* delay = dynamic_cast<CInstVSTDelayCompensation*>(tail.delayCompensation)) {
    out.hasDelayCompensation = true;
    out.latency = delay->GetLatency();
  }
  synth->UpdateWirelessSenders();
}

void WireHostConnectors(CSynth& synth, CInstCustom& module, std::vector<std::string>* audioInputLabels,
                        std::vector<std::string>* audioOutputLabels) {
  // The connector and its type are read again after the retype, so a former Stream is linked as
  // audio. Other types are not linked.
  for (size_t i = 0; i < module.Inputs().size(); ++i) {
    if (module.Inputs()[i]->GetType() == kTypeStream) module.SetInputType(static_cast<int32_t>(i), kTypeMono);
    CConnectorIn* in = module.Inputs()[i];
    const int type = in->GetType();
    if (type == kTypeMono) {
      const std::string label = ModuleInputLabel(module, i);
      synth.AddHostAudioInputLink(in, label);
      // One label per Mono connector: for inputs MIDI, Mono, Mono, the list holds two labels, for
      // host channels 0 and 1.
      if (audioInputLabels) audioInputLabels->push_back(label);
    } else if (type == kTypeMidi) {
      synth.AddHostMidiInputLink(in, ModuleInputLabel(module, i));
    }
  }
  for (size_t i = 0; i < module.Outputs().size(); ++i) {
    if (module.Outputs()[i]->GetType() == kTypeStream) module.SetOutputType(static_cast<int32_t>(i), kTypeMono);
    CConnectorOut* out = module.Outputs()[i];
    const int type = out->GetType();
    if (type == kTypeMono) {
      const std::string label = ModuleOutputLabel(module, i);
      synth.AddHostAudioOutputLink(out, label);
      if (audioOutputLabels) audioOutputLabels->push_back(label);
    } else if (type == kTypeMidi) {
      synth.AddHostMidiOutputLink(out, ModuleOutputLabel(module, i));
    }
  }
}

void ReadSchematicStream(CMemFile& stream, const std::function<void(CArchive&)>& read) {
  // The seek comes first, so a stream that was read before is checked and read from its start.
  stream.SeekToBegin();
  if (IsZipStream(&stream)) {
    CSchematicZipArchive zip(&stream, true);
    read(zip.Archive());
    // Close is reached only when read returns normally.
    zip.Close();
  } else {
    CArchive ar(&stream, CArchive::load, 4096);
    read(ar);
    ar.Close();
  }
}

void FinishPluginLoad(CSynth& synth, CInstPresetManager* manager) {
  synth.ReLinkRegisteredStreams();
  // A copy is iterated because each removal changes the engine's own list.
  const std::vector<CInst*> waiting = synth.GetReLinkList();
  for (CInst* c : waiting) synth.RemoveFromReLinkList(c);
  synth.SetLoading(false);
  synth.SetFrontPanelUpdates(true);
  if (manager) manager->RebuildParameterList();
  synth.SetCompileSuppressed(false);
  // Suppression is lifted just before the single compile of the load.
  synth.CompileMainOutput(true);
  synth.NotifyAfterLoad();
  // Released only while a hold remains, so the count is never driven below zero.
  if (synth.GetRefreshSuspensionCount() > 0) synth.ReleaseViewRefresh();
}

void DeletePluginEngine(CSynth*& synth) {
  CSynth* engine = nullptr;
  {
    // Only the swap happens under the lock, and deletion runs after it, so a block call waits just
    // for the pointer change.
    CEngineLock lock;
    engine = synth;
    synth = nullptr;
  }
  if (!engine) return;
  engine->SetVstPlugin(nullptr);
  delete engine;
}

void ReportInstanceFailure() noexcept {
  try {
    // Rethrows the exception being handled; with none active, this calls std::terminate. bad_alloc
    // is caught first because it also derives from std::exception.
    throw;
  } catch (const std::bad_alloc&) {
    OutputDebugString("The plug-in instance could not be allocated");
  } catch (const std::exception& e) {
    MessageBox(nullptr, (std::string("The plug-in could not be loaded: ") + e.what()).c_str(), "", MB_OK | MB_ICONERROR);
  } catch (...) {
    MessageBox(nullptr, "The plug-in could not be loaded", "", MB_OK | MB_ICONERROR);
  }
}
