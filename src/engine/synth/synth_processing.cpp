// The engine's processing: the sound processes, the host block, suspend and resume, voices and
// all sound off, the playing state, the code faults with their crash report and the sample rate.
// The device blocks are in synth_devices.cpp, the compile in synth_compile.cpp.
#include <cmath>
#include <cstring>

#include "asm/code_fault.h"
#include "asm/disassembler.h"
#include "engine/listeners.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/scheduler.h"
#include "engine/sound_process.h"
#include "engine/stream_code_call.h"
#include "engine/synth.h"
#include "model/inst.h"
#include "platform/engine_lock.h"
#include "platform/fault_guard.h"
#include "synth_internal.h"

namespace {
// Bits kept per suspend in m_suspendStack, so the matching resume undoes only what that suspend
// did. Muted means the suspend count was raised; HeldPresets means the preset output hold was
// raised.
constexpr uint8_t kSuspendMuted = 1;
constexpr uint8_t kSuspendHeldPresets = 2;
}  // namespace

// Added under the engine lock so the list does not change while UpdateSoundProcesses walks it
// under the same lock. A null process is ignored.
void CSynthProcessing::AddSoundProcess(CSoundProcess* process) {
  CEngineLock lock;
  if (process) m_soundProcesses.AddOnce(process);
}

void CSynthProcessing::RemoveSoundProcess(CSoundProcess* process) {
  CEngineLock lock;
  m_soundProcesses.Remove(process);
}

// Reads the list without the engine lock that adding and removing take.
bool CSynthProcessing::HasSoundProcess(const CSoundProcess* process) const { return m_soundProcesses.Contains(process); }

// ---- blocks ----

void CSynthProcessing::SilenceHostSlice(float** outputs, int firstSample, int count) const {
  const CSynthDevices& devices = m_engine.ProcessingDevices();
  // Returns without writing when outputs is null, count is not positive or there is no host audio
  // output. The channel count comes from the host output device, and a null channel pointer is
  // skipped. For example, firstSample 64 and count 128 zero samples 64 to 191 of each channel.
  if (!outputs || count <= 0 || !devices.GetHostAudioOutput()) return;
  const int channels = devices.GetHostAudioOutput()->GetChannelCount();
  for (int c = 0; c < channels; ++c)
    if (outputs[c]) std::memset(outputs[c] + firstSample, 0, sizeof(float) * static_cast<size_t>(count));
}

// Runs one host block in three locked sections, with listener notifications between them outside
// the lock. The first hands the host inputs over, the second dispatches the block through the
// scheduler, and the third silences the slice again if a suspend arrived meanwhile or the code was
// not ready.
void CSynthProcessing::ProcessHostBlock(float** inputs, float** outputs, int firstSample, int count, bool replace) {
  const CSynthDevices& devices = m_engine.ProcessingDevices();
  {
    CEngineLock lock;
    if (!devices.GetHostAudioOutput()) return;
    // While suspended, the slice is zeroed and nothing is dispatched, so the host still gets a
    // defined buffer.
    if (m_suspendCount != 0) {
      SilenceHostSlice(outputs, firstSample, count);
      return;
    }
    if (devices.GetHostAudioInput()) devices.GetHostAudioInput()->SetHostInputs(inputs, firstSample, count);
  }
  NotifyBufferedInputs(count);
  bool ready = false;
  {
    CEngineLock lock;
    // The host output is looked up again under the new lock because it may have gone between the
    // two locked sections.
    ready = devices.GetHostAudioOutput() && devices.GetHostAudioOutput()->IsCodeReady();
    if (ready) {
      // The audio block is marked as the clock source before the block is dispatched to the host
      // target.
      m_engine.ProcessingScheduler().SetAudioDrivesClock(true);
      m_engine.ProcessingScheduler().DispatchBlock(CBlockTarget::Host(outputs, firstSample, replace), count);
    }
  }
  NotifyEndPointsAfterBlock(count);
  CEngineLock lock;
  // A suspend taken during the dispatch, or code that was not ready, leaves the slice zeroed
  // rather than holding partial output.
  if (m_suspendCount != 0 || !ready) SilenceHostSlice(outputs, firstSample, count);
}

// Points the host output at the host buffers and has it process count samples from firstSample on
// all of its channels. No lock is taken here, and nothing happens without a host output.
void CSynthProcessing::RenderHostOutput(float** outputs, int firstSample, int count, bool replace) {
  const CSynthDevices& devices = m_engine.ProcessingDevices();
  if (!devices.GetHostAudioOutput()) return;
  devices.GetHostAudioOutput()->SetHostBuffers(outputs, replace);
  devices.GetHostAudioOutput()->ProcessBlock(firstSample, count, devices.GetHostAudioOutput()->GetChannelCount());
}

void CSynthProcessing::UpdateSoundProcesses(int sampleCount) {
  CEngineLock lock;
  // A process may end and delete itself (or others) while the list is walked: one that has left
  // the list is not updated after that.
  m_soundProcesses.ForEach([sampleCount](CSoundProcess* p) { p->UpdateLanes(sampleCount); });
}

// Each buffered input gets BeforeBlock with the block length. ProcessHostBlock calls this between
// its first and second locked sections.
void CSynthProcessing::NotifyBufferedInputs(int sampleCount) {
  m_engine.ProcessingRegistry()->GetListeners().bufferedInputs.ForEach([sampleCount](IBufferedInput* b) { b->BeforeBlock(sampleCount); });
}

// ProcessHostBlock calls this after the dispatch, outside the engine lock.
void CSynthProcessing::NotifyEndPointsAfterBlock(int sampleCount) {
  m_engine.ProcessingRegistry()->GetListeners().streamEndPoints.ForEach([sampleCount](IStreamEndPoint* e) { e->OnBlockProcessed(sampleCount); });
}

// Paired with EndPointsAfterDeviceBlock around a device block.
void CSynthProcessing::EndPointsBeforeDeviceBlock(int sampleCount) {
  m_engine.ProcessingRegistry()->GetListeners().streamEndPoints.ForEach(
      [sampleCount](IStreamEndPoint* e) { e->BeforeDeviceBlock(sampleCount); });
}

void CSynthProcessing::EndPointsAfterDeviceBlock(int sampleCount) {
  m_engine.ProcessingRegistry()->GetListeners().streamEndPoints.ForEach(
      [sampleCount](IStreamEndPoint* e) { e->AfterDeviceBlock(sampleCount); });
}

// Replaces any component set before. The lock keeps the swap away from
// EndAllVoicesAndResetPolyStarts.
void CSynthProcessing::SetVoiceComponent(IVoiceComponent* voices) {
  CEngineLock lock;
  m_voices = voices;
}

// Clears only when the given component is the one set, so a late clear cannot drop a newer
// component set after it.
void CSynthProcessing::ClearVoiceComponent(IVoiceComponent* voices) {
  CEngineLock lock;
  if (m_voices == voices) m_voices = nullptr;
}

// Ends the voices of the set component, if any, then resets every registered poly start point.
// Without a registry, only the voices end.
void CSynthProcessing::EndAllVoicesAndResetPolyStarts() {
  CEngineLock lock;
  if (m_voices) m_voices->EndAllVoices();
  if (!m_engine.ProcessingRegistry()) return;
  for (IPolyStreamStartPoint* p : m_engine.ProcessingRegistry()->GetListeners().polyStartPoints.Items()) p->ResetVoices();
}

// Raises the suspend count without pushing onto the suspend stack, so no ResumeProcessing lowers
// it again. ProcessHostBlock keeps silencing from then on.
void CSynthProcessing::StopProcessingForClose() {
  ++m_suspendCount;
  EndAllVoicesAndResetPolyStarts();
}

// Suspensions nest: each call pushes one entry recording what it raised, and ResumeProcessing pops
// it. Sound cards, the plugin flag and the host call are handled under the suspend mutex before
// the engine lock is taken.
void CSynthProcessing::SuspendProcessing(bool keepPresetOutputs, bool mute, bool resetVoices) {
  {
    std::lock_guard<std::recursive_mutex> suspend(m_suspendMutex);
    if (mute) {
      if (ISoundCardLayer* cards = GetSoundCardLayer()) cards->SuspendStreams();
      if (IVstPlugin* plugin = m_engine.ProcessingPlugin()) plugin->SetFlag();
      if (IsHostCallbackRunMode()) m_engine.ProcessingCallHost(5, nullptr);
    }
  }
  CEngineLock lock;
  uint8_t did = 0;
  if (mute) {
    ++m_suspendCount;
    did |= kSuspendMuted;
  }
  // View refresh is held by every suspend, muted or not; the resume that pops this entry releases
  // it.
  m_engine.ProcessingHoldViewRefresh();
  // Set by each suspend and cleared only when the last resume empties the stack.
  m_compileSuppressed = true;
  m_changesSuppressed = true;
  if (resetVoices) EndAllVoicesAndResetPolyStarts();
  if (!keepPresetOutputs) {
    ++m_presetOutputHold;
    did |= kSuspendHeldPresets;
  }
  // Pushed even when did is 0, so the stack empties only after one resume per suspend.
  m_suspendStack.push_back(did);
}

void CSynthProcessing::ResumeProcessing(bool recompile, bool redraw, bool fullCompile) {
  // Undo exactly what the matching suspend did; a resume without a suspend changes no count.
  uint8_t did = 0;
  {
    CEngineLock lock;
    if (!m_suspendStack.empty()) {
      // Example: a muting suspend keeping presets, then a non-muting suspend that does not keep
      // them, pushes Muted then HeldPresets. The first resume lowers the preset hold; the second
      // lowers the suspend count and clears the suppression flags.
      did = m_suspendStack.back();
      m_suspendStack.pop_back();
      // Released only when an entry was popped, pairing it with the hold that suspend took.
      m_engine.ProcessingReleaseViewRefresh();
    }
    // The > 0 checks keep both counts at zero or above.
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
      // A plain recompile does not compile. It relinks the poly end points and the main output
      // under one fresh event stamp, even inside an outer suspension.
      const int32_t pass = m_engine.ProcessingNewEventStamp();
      ReLinkPolyEndPoints(pass);
      ReLinkMainOutput(pass);
    }
    // A full compile deferred by an inner resume runs here once, when the last entry is popped.
    if (last && m_compilePending) {
      m_compilePending = false;
      compile = true;
    }
    if (compile) Compile();
  }
  // The redraw and the plugin's program change come after the engine lock is released.
  if (recompile) {
    if (redraw) m_engine.ProcessingRedrawView();
    if (IVstPlugin* plugin = m_engine.ProcessingPlugin()) plugin->ProgramChanged();
  }
  std::lock_guard<std::recursive_mutex> suspend(m_suspendMutex);
  // Streams resume only if this entry's suspend muted them. The plugin flag is cleared, and in
  // host callback mode the host is called, on every resume.
  if (did & kSuspendMuted)
    if (ISoundCardLayer* cards = GetSoundCardLayer()) cards->ResumeStreams();
  if (IVstPlugin* plugin = m_engine.ProcessingPlugin()) plugin->ClearFlag();
  if (IsHostCallbackRunMode()) m_engine.ProcessingCallHost(6, nullptr);
}

bool CSynthProcessing::AllSoundOff() {
  // One thread acts: the MIDI device thread and the audio thread may both ask at once.
  if (m_engine.ProcessingRegistry()->m_allSoundOffDone.exchange(true)) return false;
  CEngineLock lock;
  // Order: playing-state components are told, voices end and poly starts reset, then the main
  // output's data is reinitialized under a new event stamp and its init code runs.
  ResetPlayingStateComponents();
  EndAllVoicesAndResetPolyStarts();
  if (IAudioOutputProcessing* out = GetMainOutput()) {
    out->InitData(m_engine.ProcessingNewEventStamp());
    out->RunInitCode();
  }
  return true;
}

void CSynthProcessing::ResetPlayingStateComponents() {
  CEngineLock lock;
  // Only components that implement IPlayingStateReceiver are told; the dynamic_cast skips the
  // others.
  m_engine.ProcessingRegistry()->ForEachPlayingStateComponent([](CInst* c) {
    if (auto* r = dynamic_cast<IPlayingStateReceiver*>(c)) r->OnAllSoundOff();
  });
}

void CSynthProcessing::SetHostPlayingState(bool playing) {
  // Components are told only when the registry's SetPlaying returns true.
  if (!m_engine.ProcessingRegistry()->SetPlaying(playing)) return;
  CEngineLock lock;
  m_engine.ProcessingRegistry()->ForEachPlayingStateComponent([playing](CInst* c) {
    if (auto* r = dynamic_cast<IPlayingStateReceiver*>(c)) r->PlayingStateChanged(playing);
  });
}

void CSynthProcessing::ClearAllSoundOffFlag() { m_engine.ProcessingRegistry()->m_allSoundOffDone = false; }

void CSynthProcessing::ReportStreamCodeCrash() {
  // The report is built once: an existing report is kept, and a record with no fault address makes
  // none.
  if (!m_crashReport.empty()) return;
  CodeFaultRecord fault;
  {
    CEngineLock lock;
    // Copied under the lock so the listing is built outside it.
    fault = m_codeFault;
  }
  if (!fault.faultAddress) return;
  std::string report = "Stream assmembler code caused a crash\r\n";
  auto* start = static_cast<const uint8_t*>(fault.codeStart);
  auto* at = static_cast<const uint8_t*>(fault.faultAddress);
  // The listing is added only when the fault address lies inside the recorded code range. For a
  // fault at offset 250, the first call gets length 250 and offset 150, and the marked call gets
  // codeSize and offset 250. A fault at offset 0 gets only the marked part.
  if (start && at >= start && at < start + fault.codeSize) {
    const std::ptrdiff_t d = at - start;
    if (d > 0) report += DisassembleListing(start, d, d >= 100 ? d - 100 : 0, 400);
    report += ">>>  ";
    report += DisassembleListing(start, fault.codeSize, d, 60);
  }
  m_crashReport = report;
}

void CSynthProcessing::RecordStreamCodeFault(const CodeFaultRecord& fault) {
  CEngineLock lock;
  // Stored under the engine lock, which ReportStreamCodeCrash also takes to copy it.
  m_codeFault = fault;
}

bool CSynthProcessing::SetSampleRate(float rate, bool force) {
  // The scheduler's clock advances by the period: a rate that is not finite and above 0 is refused.
  if (!std::isfinite(rate) || !(rate > 0.0f)) return false;
  // An unchanged rate does nothing unless forced; a forced call tells every sample-rate listener
  // again.
  if (!force && rate == m_sampleRate) return false;
  // Stored before the listeners are told, so they read the new rate.
  m_sampleRate = rate;
  for (ISampleRateListener* l : m_engine.ProcessingRegistry()->GetListeners().sampleRate.Items()) l->SampleRateChanged();
  return true;
}

void CSynthProcessing::SyncSampleRate(bool force) {
  // No sound-card device runs in this build, so the current rate stands.
  float rate = m_sampleRate;
  // A zero rate becomes 44100, so SetSampleRate, which refuses 0, gets a rate it takes.
  if (rate == 0.0f) rate = 44100.0f;
  SetSampleRate(rate, force);
}

namespace {
// The fault of this code (other engines' code may fault at the same time): the newest record
// whose code holds the entry, in the code layer's record and in the engine's.
void RecordStreamFault(CSynth* engine, const void* entry, int32_t codeSize) {
  const void* at = entry;
  const std::vector<plat::CodeFault> faults = plat::GetCodeFaults();
  // Searched from the end, so the last matching record wins. With no match, the entry itself
  // stands as the fault address.
  for (auto it = faults.rbegin(); it != faults.rend(); ++it)
    if (it->codeStart <= entry && entry < it->codeEnd) {
      at = it->faultAddress;
      break;
    }
  // Always recorded in the code layer, and in the engine only when one was given.
  RecordCodeFault(entry, codeSize, at);
  if (engine) engine->RecordStreamCodeFault(CodeFaultRecord{entry, codeSize, at});
}
// True when the code returned; a fault is recorded, a refused call (faulted code) is false.
bool Returned(plat::CodeCallResult result, CSynth* engine, const void* entry, int32_t codeSize) {
  // Only kFaulted is recorded; any result other than kReturned gives false.
  if (result == plat::CodeCallResult::kFaulted) RecordStreamFault(engine, entry, codeSize);
  return result == plat::CodeCallResult::kReturned;
}
}  // namespace

bool CallStreamCode(CSynth* engine, const void* entry, int32_t codeSize, int64_t sampleIndex, void* data) {
  // One guarded call of the code at sampleIndex with data, its fault recorded against engine.
  return Returned(plat::CallCodeGuarded(entry, sampleIndex, data), engine, entry, codeSize);
}

bool CallStreamCodeBlock(CSynth* engine, const void* entry, int32_t codeSize, int64_t firstIndex, int count,
                         void* data, void (*step)(void* context, int index), void* context) {
  // The guarded block call gets firstIndex, count, step and context, and its result is handled as
  // in CallStreamCode.
  return Returned(plat::CallCodeBlockGuarded(entry, data, firstIndex, count, step, context), engine, entry,
                  codeSize);
}
