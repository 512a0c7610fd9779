// The engine's object services, block processing, suspend and resume, all sound off, the crash
// report and the sample rate.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "asm/code_fault.h"
#include "asm/disassembler.h"
#include "engine/listeners.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/scheduler.h"
#include "engine/stream_code_call.h"
#include "platform/fault_guard.h"
#include "engine/sound_process.h"
#include "engine/synth.h"
#include "engine/time_calls.h"
#include "engine/timed_event.h"
#include "model/inst.h"
#include "model/module.h"
#include "model/wireless.h"
#include "platform/engine_lock.h"
#include "synth_internal.h"

namespace {

float EngineSampleRate(CSynth* e) { return e->GetSampleRate(); }
bool EngineSuspended(CSynth* e) { return e->IsSuspended(); }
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

constexpr uint8_t kSuspendMuted = 1;
constexpr uint8_t kSuspendHeldPresets = 2;

}  // namespace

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
  if (m_owner) m_owner->SetOwnerMode(mode);
  m_ownerMode = mode;
}

void CSynth::SetShownModule(CInstCustom* module) {
  if (m_shownModule) m_shownModule->RebuildModuleConnectors();
  m_shownModule = module;
  IRuntimeWindow* window = GetRuntimeWindow();
  if (module && window && window->IsVisible()) window->SetKeyboardFocus();
}

void CSynth::ClearSyncIds() {
  if (m_rootModule) m_rootModule->ClearSyncIdTree();
}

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

void CSynth::CallHost(int32_t code, void* argument) {
  if (m_hostCallback && m_hostCallbackUser) m_hostCallback(m_hostCallbackUser, code, argument);
}

void CSynth::HostBeginEndEdit(int32_t parameter, bool begin) {
  if (m_plugin) m_plugin->BeginEndEdit(parameter, begin);
}

void CSynth::HostPerformEdit(int32_t parameter, float value) {
  if (m_plugin) m_plugin->PerformEdit(parameter, value);
  if (IsHostCallbackRunMode()) {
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
const ExportSettings* FindIn(const std::map<CInstCustom*, ExportSettings>& m, CInstCustom* module) {
  auto it = m.find(module);
  return it == m.end() ? nullptr : &it->second;
}
}  // namespace

const ExportSettings* CSynth::FindExeExportSettings(CInstCustom* m) const { return FindIn(m_exeExportSettings, m); }
const ExportSettings* CSynth::FindPluginExportSettings(CInstCustom* m) const { return FindIn(m_pluginExportSettings, m); }
void CSynth::SetExeExportSettings(CInstCustom* m, const ExportSettings& r) { m_exeExportSettings[m] = r; }
void CSynth::SetPluginExportSettings(CInstCustom* m, const ExportSettings& r) { m_pluginExportSettings[m] = r; }
void CSynth::ForgetExeExportSettings(CInstCustom* m) { m_exeExportSettings.erase(m); }
void CSynth::ForgetPluginExportSettings(CInstCustom* m) { m_pluginExportSettings.erase(m); }

void CSynth::CollectStatistics(CSchematicStats& record, bool f1, bool f2, bool f3, bool f4, bool f5) {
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

void CSynth::AddSoundProcess(CSoundProcess* process) {
  CEngineLock lock;
  if (process) m_soundProcesses.AddOnce(process);
}

void CSynth::RemoveSoundProcess(CSoundProcess* process) {
  CEngineLock lock;
  m_soundProcesses.Remove(process);
}

bool CSynth::HasSoundProcess(const CSoundProcess* process) const { return m_soundProcesses.Contains(process); }

// ---- processing ----

void CSynth::SilenceHostSlice(float** outputs, int firstSample, int count) const {
  if (!outputs || count <= 0 || !GetHostAudioOutput()) return;
  const int channels = GetHostAudioOutput()->GetChannelCount();
  for (int c = 0; c < channels; ++c)
    if (outputs[c]) std::memset(outputs[c] + firstSample, 0, sizeof(float) * static_cast<size_t>(count));
}

void CSynth::ProcessHostBlock(float** inputs, float** outputs, int firstSample, int count, bool replace) {
  {
    CEngineLock lock;
    if (!GetHostAudioOutput()) return;
    if (m_suspendCount != 0) {
      SilenceHostSlice(outputs, firstSample, count);
      return;
    }
    if (GetHostAudioInput()) GetHostAudioInput()->SetHostInputs(inputs, firstSample, count);
  }
  NotifyBufferedInputs(count);
  bool ready = false;
  {
    CEngineLock lock;
    ready = GetHostAudioOutput() && GetHostAudioOutput()->IsCodeReady();
    if (ready) {
      m_scheduler->SetAudioDrivesClock(true);
      m_scheduler->DispatchBlock(CBlockTarget::Host(outputs, firstSample, replace), count);
    }
  }
  NotifyEndPointsAfterBlock(count);
  CEngineLock lock;
  if (m_suspendCount != 0 || !ready) SilenceHostSlice(outputs, firstSample, count);
}

void CSynth::RenderHostOutput(float** outputs, int firstSample, int count, bool replace) {
  if (!GetHostAudioOutput()) return;
  GetHostAudioOutput()->SetHostBuffers(outputs, replace);
  GetHostAudioOutput()->ProcessBlock(firstSample, count, GetHostAudioOutput()->GetChannelCount());
}

void CSynth::UpdateSoundProcesses(int sampleCount) {
  CEngineLock lock;
  // A process may end and delete itself (or others) while the list is walked: one that has left
  // the list is not updated after that.
  m_soundProcesses.ForEach([sampleCount](CSoundProcess* p) { p->UpdateLanes(sampleCount); });
}

void CSynth::NotifyBufferedInputs(int sampleCount) {
  m_registry->GetListeners().bufferedInputs.ForEach([sampleCount](IBufferedInput* b) { b->BeforeBlock(sampleCount); });
}

void CSynth::NotifyEndPointsAfterBlock(int sampleCount) {
  m_registry->GetListeners().streamEndPoints.ForEach([sampleCount](IStreamEndPoint* e) { e->OnBlockProcessed(sampleCount); });
}

void CSynth::EndPointsBeforeDeviceBlock(int sampleCount) {
  m_registry->GetListeners().streamEndPoints.ForEach(
      [sampleCount](IStreamEndPoint* e) { e->BeforeDeviceBlock(sampleCount); });
}

void CSynth::EndPointsAfterDeviceBlock(int sampleCount) {
  m_registry->GetListeners().streamEndPoints.ForEach(
      [sampleCount](IStreamEndPoint* e) { e->AfterDeviceBlock(sampleCount); });
}

void CSynth::SetVoiceComponent(IVoiceComponent* voices) {
  CEngineLock lock;
  m_voices = voices;
}

void CSynth::ClearVoiceComponent(IVoiceComponent* voices) {
  CEngineLock lock;
  if (m_voices == voices) m_voices = nullptr;
}

void CSynth::EndAllVoicesAndResetPolyStarts() {
  CEngineLock lock;
  if (m_voices) m_voices->EndAllVoices();
  if (!m_registry) return;
  for (IPolyStreamStartPoint* p : m_registry->GetListeners().polyStartPoints.Items()) p->ResetVoices();
}

void CSynth::SuspendProcessing(bool keepPresetOutputs, bool mute, bool resetVoices) {
  {
    std::lock_guard<std::recursive_mutex> suspend(m_suspendMutex);
    if (mute) {
      if (ISoundCardLayer* cards = GetSoundCardLayer()) cards->SuspendStreams();
      if (m_plugin) m_plugin->SetFlag();
      if (IsHostCallbackRunMode()) CallHost(5, nullptr);
    }
  }
  CEngineLock lock;
  uint8_t did = 0;
  if (mute) {
    ++m_suspendCount;
    did |= kSuspendMuted;
  }
  HoldViewRefresh();
  m_compileSuppressed = true;
  m_changesSuppressed = true;
  if (resetVoices) EndAllVoicesAndResetPolyStarts();
  if (!keepPresetOutputs) {
    ++m_presetOutputHold;
    did |= kSuspendHeldPresets;
  }
  m_suspendStack.push_back(did);
}

void CSynth::ResumeProcessing(bool recompile, bool redraw, bool fullCompile) {
  // Undo exactly what the matching suspend did; a resume without a suspend changes no count.
  uint8_t did = 0;
  {
    CEngineLock lock;
    if (!m_suspendStack.empty()) {
      did = m_suspendStack.back();
      m_suspendStack.pop_back();
      if (GetRefreshSuspensionCount() > 0) ReleaseViewRefresh();
    }
    if ((did & kSuspendMuted) && m_suspendCount > 0) --m_suspendCount;
    if ((did & kSuspendHeldPresets) && m_presetOutputHold > 0) --m_presetOutputHold;
    const bool last = m_suspendStack.empty();
    if (last) {
      m_compileSuppressed = false;
      m_changesSuppressed = false;
    }
    // A full compile asked for while an outer suspension holds waits for the last resume.
    bool compile = false;
    if (recompile && fullCompile) {
      if (last)
        compile = true;
      else
        m_compilePending = true;
    } else if (recompile) {
      const int32_t pass = NewEventStamp();
      ReLinkPolyEndPoints(pass);
      ReLinkMainOutput(pass);
    }
    if (last && m_compilePending) {
      m_compilePending = false;
      compile = true;
    }
    if (compile) Compile();
  }
  if (recompile) {
    if (redraw) InvalidateView(nullptr, false, nullptr, true, false);
    if (m_plugin) m_plugin->ProgramChanged();
  }
  std::lock_guard<std::recursive_mutex> suspend(m_suspendMutex);
  if (did & kSuspendMuted)
    if (ISoundCardLayer* cards = GetSoundCardLayer()) cards->ResumeStreams();
  if (m_plugin) m_plugin->ClearFlag();
  if (IsHostCallbackRunMode()) CallHost(6, nullptr);
}

bool CSynth::AllSoundOff() {
  // One thread acts: the MIDI device thread and the audio thread may both ask at once.
  if (m_registry->m_allSoundOffDone.exchange(true)) return false;
  CEngineLock lock;
  ResetPlayingStateComponents();
  EndAllVoicesAndResetPolyStarts();
  if (IAudioOutputProcessing* out = GetMainOutput()) {
    out->InitData(NewEventStamp());
    out->RunInitCode();
  }
  return true;
}

void CSynth::ResetPlayingStateComponents() {
  CEngineLock lock;
  m_registry->ForEachPlayingStateComponent([](CInst* c) {
    if (auto* r = dynamic_cast<IPlayingStateReceiver*>(c)) r->OnAllSoundOff();
  });
}

void CSynth::SetHostPlayingState(bool playing) {
  if (!m_registry->SetPlaying(playing)) return;
  CEngineLock lock;
  m_registry->ForEachPlayingStateComponent([playing](CInst* c) {
    if (auto* r = dynamic_cast<IPlayingStateReceiver*>(c)) r->PlayingStateChanged(playing);
  });
}

void CSynth::ClearAllSoundOffFlag() { m_registry->m_allSoundOffDone = false; }

void CSynth::ReportStreamCodeCrash() {
  if (!m_crashReport.empty()) return;
  CodeFaultRecord fault;
  {
    CEngineLock lock;
    fault = m_codeFault;
  }
  if (!fault.faultAddress) return;
  std::string report = "Stream assmembler code caused a crash\r\n";
  auto* start = static_cast<const uint8_t*>(fault.codeStart);
  auto* at = static_cast<const uint8_t*>(fault.faultAddress);
  if (start && at >= start && at < start + fault.codeSize) {
    const std::ptrdiff_t d = at - start;
    if (d > 0) report += DisassembleListing(start, d, d >= 100 ? d - 100 : 0, 400);
    report += ">>>  ";
    report += DisassembleListing(start, fault.codeSize, d, 60);
  }
  m_crashReport = report;
}

void CSynth::RecordStreamCodeFault(const CodeFaultRecord& fault) {
  CEngineLock lock;
  m_codeFault = fault;
}

bool CSynth::SetSampleRate(float rate, bool force) {
  // The scheduler's clock advances by the period: a rate that is not finite and above 0 is refused.
  if (!std::isfinite(rate) || !(rate > 0.0f)) return false;
  if (!force && rate == m_sampleRate) return false;
  m_sampleRate = rate;
  for (ISampleRateListener* l : m_registry->GetListeners().sampleRate.Items()) l->SampleRateChanged();
  return true;
}

void CSynth::SyncSampleRate(bool force) {
  // No sound-card device runs in this build, so the current rate stands.
  float rate = m_sampleRate;
  if (rate == 0.0f) rate = 44100.0f;
  SetSampleRate(rate, force);
}

namespace {
// The fault of this code (other engines' code may fault at the same time): the newest record
// whose code holds the entry, in the code layer's record and in the engine's.
void RecordStreamFault(CSynth* engine, const void* entry, int32_t codeSize) {
  const void* at = entry;
  const std::vector<plat::CodeFault> faults = plat::GetCodeFaults();
  for (auto it = faults.rbegin(); it != faults.rend(); ++it)
    if (it->codeStart <= entry && entry < it->codeEnd) {
      at = it->faultAddress;
      break;
    }
  RecordCodeFault(entry, codeSize, at);
  if (engine) engine->RecordStreamCodeFault(CodeFaultRecord{entry, codeSize, at});
}
}  // namespace

bool CallStreamCode(CSynth* engine, const void* entry, int32_t codeSize, int64_t sampleIndex, void* data) {
  switch (plat::CallCodeGuarded(entry, sampleIndex, data)) {
    case plat::CodeCallResult::kReturned:
      return true;
    case plat::CodeCallResult::kFaulted:
      RecordStreamFault(engine, entry, codeSize);
      return false;
    case plat::CodeCallResult::kRefused:
      break;
  }
  return false;
}

bool CallStreamCodeBlock(CSynth* engine, const void* entry, int32_t codeSize, int64_t firstIndex, int count,
                         void* data, void (*step)(void* context, int index), void* context) {
  switch (plat::CallCodeBlockGuarded(entry, data, firstIndex, count, step, context)) {
    case plat::CodeCallResult::kReturned:
      return true;
    case plat::CodeCallResult::kFaulted:
      RecordStreamFault(engine, entry, codeSize);
      return false;
    case plat::CodeCallResult::kRefused:
      break;
  }
  return false;
}
