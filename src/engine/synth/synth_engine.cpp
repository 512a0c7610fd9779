// The engine's object services, the edits carried out in the running engine and the timing
// code's engine entries.
#include <algorithm>

#include "engine/listeners.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/scheduler.h"
#include "engine/synth.h"
#include "engine/time_calls.h"
#include "engine/timed_event.h"
#include "model/inst.h"
#include "model/module.h"
#include "model/wireless.h"
#include "platform/engine_lock.h"
#include "synth_internal.h"

namespace {

// These adapters turn the engine-independent timing table into calls on the engine passed in, so
// one table serves every engine.
float EngineSampleRate(CSynth* e) { return e->GetSampleRate(); }
bool EngineSuspended(CSynth* e) { return e->IsSuspended(); }
// For host targets the block offset is added to the target's first sample. With firstSample 64 and
// first 32, rendering starts at sample 96.
void EngineRender(CSynth* e, const CBlockTarget& t, int first, int count) {
  if (t.device == TimeDevice::Host)
    e->RenderHostOutput(t.hostOutputs, t.firstSample + first, count, t.replace);
  else
    RenderDeviceBlock(e, t, first, count);
}
void EngineUpdate(CSynth* e, int count) { e->UpdateSoundProcesses(count); }
void EngineFlush(CSynth* e) { e->FlushRedraws(); }
void EngineBefore(CSynth* e, int count) { e->EndPointsBeforeDeviceBlock(count); }
void EngineAfter(CSynth* e, int count) { e->EndPointsAfterDeviceBlock(count); }

}  // namespace

// Only the first call in the process fills the table, which is safe because each entry receives
// the engine as an argument.
void RegisterEngineBlockCalls() {
  static std::once_flag once;
  std::call_once(once, [] {
    TimeCalls calls;
    calls.sampleRate = EngineSampleRate;
    calls.processingSuspended = EngineSuspended;
    calls.renderBlock = EngineRender;
    calls.updateSoundProcesses = EngineUpdate;
    calls.flushRedraws = EngineFlush;
    calls.endPointsBeforeDeviceBlock = EngineBefore;
    calls.endPointsAfterDeviceBlock = EngineAfter;
    SetTimeCalls(calls);
    RegisterEngineDeviceCalls();
  });
}

// ---- object ----

void CSynth::SetOwnerMode(int32_t mode) {
  // The owner is told first. The mode is stored even when there is no owner.
  if (m_owner) m_owner->SetOwnerMode(mode);
  m_ownerMode = mode;
}

void CSynth::SetShownModule(CInstCustom* module) {
  // The module being left rebuilds its connectors before the switch. Keyboard focus moves only for
  // a non-null module with a visible window.
  if (m_shownModule) m_shownModule->RebuildModuleConnectors();
  m_shownModule = module;
  IRuntimeWindow* window = GetRuntimeWindow();
  if (module && window && window->IsVisible()) window->SetKeyboardFocus();
}

void CSynth::ClearSyncIds() {
  if (m_rootModule) m_rootModule->ClearSyncIdTree();
}

// Ids run 1, 2, 3 and so on up to 32766. Once the counter reaches 32767 it restarts at 1. From
// then on every call scans for an id no module uses, first from the counter up to 32766 and then
// from 1. For example, at 32767 with ids 1 and 2 taken, the call returns 3 and leaves the counter
// at 4.
int16_t CSynth::AllocateUniqueId() {
  if (m_uniqueIdCounter >= 32767 || m_idsWrapped) {
    if (m_uniqueIdCounter >= 32767) m_uniqueIdCounter = 1;
    m_idsWrapped = true;
    auto taken = [this](int16_t id) { return m_rootModule && HasModuleWithSyncId(id, m_rootModule, nullptr); };
    int16_t found = 0;
    for (int id = m_uniqueIdCounter; id <= 32766 && !found; ++id)
      if (!taken(static_cast<int16_t>(id))) found = static_cast<int16_t>(id);
    for (int id = 1; id < m_uniqueIdCounter && !found; ++id)
      if (!taken(static_cast<int16_t>(id))) found = static_cast<int16_t>(id);
    m_uniqueIdCounter = found;
  }
  return m_uniqueIdCounter++;
}

// The host is called only when both the callback and its user are set.
void CSynth::CallHost(int32_t code, void* argument) {
  if (m_hostCallback && m_hostCallbackUser) m_hostCallback(m_hostCallbackUser, code, argument);
}

void CSynth::HostBeginEndEdit(int32_t parameter, bool begin) {
  if (m_plugin) m_plugin->BeginEndEdit(parameter, begin);
}

void CSynth::HostPerformEdit(int32_t parameter, float value) {
  if (m_plugin) m_plugin->PerformEdit(parameter, value);
  if (IsHostCallbackRunMode()) {
    // The host receives code 7 with two pointers to this call's own copies of parameter and value,
    // valid only during the call.
    void* pair[2] = {&parameter, &value};
    CallHost(7, pair);
  }
}

void CSynth::SetHostLatency(int32_t samples) {
  if (m_plugin) m_plugin->LatencyChanged(samples);
}

void CSynth::SendMidiToHost(const MidiMessage& message) {
  if (m_plugin) m_plugin->SendMidiToHost(message);
}

namespace {
// This returns null when the module has no entry. Otherwise it points into the map.
const ExportSettings* FindIn(const std::map<CInstCustom*, ExportSettings>& m, CInstCustom* module) {
  auto it = m.find(module);
  return it == m.end() ? nullptr : &it->second;
}
}  // namespace

const ExportSettings* CSynth::FindExeExportSettings(CInstCustom* m) const { return FindIn(m_exeExportSettings, m); }
const ExportSettings* CSynth::FindPluginExportSettings(CInstCustom* m) const { return FindIn(m_pluginExportSettings, m); }
// operator[] inserts a new entry or overwrites the existing one.
void CSynth::SetExeExportSettings(CInstCustom* m, const ExportSettings& r) { m_exeExportSettings[m] = r; }
void CSynth::SetPluginExportSettings(CInstCustom* m, const ExportSettings& r) { m_pluginExportSettings[m] = r; }
void CSynth::ForgetExeExportSettings(CInstCustom* m) { m_exeExportSettings.erase(m); }
void CSynth::ForgetPluginExportSettings(CInstCustom* m) { m_pluginExportSettings.erase(m); }

void CSynth::CollectStatistics(CSchematicStats& record, bool f1, bool f2, bool f3, bool f4, bool f5) {
  // The record is reset first. The tree is counted only if f1, f2, f3 or f5 is set. f4 adds the
  // receiver count of every wireless sender while property building is switched on.
  record = CSchematicStats{};
  if ((f1 || f2 || f3 || f5) && m_rootModule) m_rootModule->GetContents().CountTree(record, f1, f2, f3, f5);
  if (f4) {
    m_registry->SetPropertyBuilding(true);
    for (CInstWirelessOut* s : m_wirelessSenders) record.wirelessReceivers += s->CountReceivers();
    m_registry->SetPropertyBuilding(false);
  }
}

void CSynth::ScheduleEvent(CTimedEventBase* event) {
  if (event) m_scheduler->PushAudioEvent(event);
}

void CSynth::CancelEventsOf(CInst* component, bool deleteAtOnce) {
  m_scheduler->RemoveEventsOf(component, deleteAtOnce);
}

// ---- edits ----

void CSynth::ApplyChanges(bool recompile, bool recollectWireless, bool reresolveRules) {
  // Suppressed changes are dropped entirely. RelinkWirelessSenders and Compile take the engine
  // lock again inside this one, so the lock is re-entered on the same thread.
  if (AreChangesSuppressed()) return;
  CEngineLock lock;
  // Wireless receivers are rewired before the compile runs.
  if (recollectWireless) RelinkWirelessSenders();
  if (recompile) Compile();
  if (reresolveRules) {
    // Only the direct non-module children of the shown module resolve their rules.
    if (m_shownModule)
      for (CInst* child : m_shownModule->GetContents().GetChildren())
        if (!child->IsModule()) child->ResolveRules();
    RefreshPresetManagers();
  }
}

void CSynth::RelinkWirelessSenders() {
  CEngineLock lock;
  // Every sender rebuilds its receivers under the engine lock.
  for (size_t i = 0; i < m_wirelessSenders.size(); ++i) m_wirelessSenders[i]->UpdateReceivers();
}
