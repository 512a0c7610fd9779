// The engine's devices: the sound-card and host components it records, the host links and names,
// the processing's ASIO and DirectSound block entries and the scheduler's calls into the device
// outputs.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/listeners.h"
#include "engine/scheduler.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/inst.h"
#include "model/module.h"
#include "engine/time_calls.h"
#include "platform/clock.h"
#include "platform/engine_lock.h"
#include "synth_internal.h"

namespace {

// The sound-card layer is a plain process-wide pointer. The ASIO owner is atomic: SetAsioOwner
// stores it with release order and GetAsioOwner reads it with acquire order.
ISoundCardLayer* g_soundCards = nullptr;
std::atomic<CSynth*> g_asioOwner{nullptr};

// With no layer installed, this reports kNone.
int DeviceState() { return g_soundCards ? g_soundCards->GetDeviceState() : ISoundCardLayer::kNone; }

// Any device other than Asio selects the DirectSound output.
IAudioOutputProcessing* DeviceOutput(CSynth* e, TimeDevice d) {
  return d == TimeDevice::Asio ? e->GetAsioOutput() : e->GetDirectSoundOutput();
}

bool DeviceCodeReady(CSynth* e, TimeDevice d) {
  IAudioOutputProcessing* out = DeviceOutput(e, d);
  return out && out->IsCodeReady();
}

// The ASIO view is copied and its frame count narrowed to count, so only the rendered frames are
// copied out. Host targets copy nothing.
void CopyBlockOut(CSynth* e, const CBlockTarget& t, int count) {
  if (t.device == TimeDevice::Asio) {
    CChannelArrayView buffers = t.channels;
    buffers.frameCount = count;
    if (ISoundCardOutput* out = e->GetAsioOutput()) out->CopyAsioOutput(buffers);
  } else if (t.device == TimeDevice::DirectSound) {
    if (ISoundCardOutput* out = e->GetDirectSoundOutput()) out->CopyDirectSoundOutput(t.interleaved, count);
  }
}

void SilenceAsio(float** outputs, int count, int channels) {
  // This zeroes frames 0 to count on every output channel.
  CChannelArrayView{outputs, channels, count}.Silence(0, count);
}

// Two 16-bit channels per frame.
void SilenceDirectSound(int16_t* buffer, int frames) {
  // Each frame is 4 bytes, so 256 frames clear 1024 bytes. A null buffer or a frame count of zero
  // or less is left alone.
  if (buffer && frames > 0) std::memset(buffer, 0, 4 * static_cast<size_t>(frames));
}

int64_t Counter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// Ticks are divided by the performance frequency. For example, 10,000 ticks at a frequency of
// 10,000,000 give 0.001 seconds.
float SecondsSince(int64_t start) {
  return static_cast<float>(static_cast<double>(Counter() - start) / static_cast<double>(plat::kPerformanceFrequency));
}

std::string Trim(const std::string& s) {
  // An empty or all-whitespace string gives an empty result. "  In 1 \n" gives "In 1".
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

std::string Numbered(const char* format, int channel) {
  char text[32];
  // Channels are zero-based but printed one-based, so ("In%d", 0) gives "In1". The result is cut
  // to 31 characters.
  std::snprintf(text, sizeof text, format, channel + 1);
  return text;
}

// The slot is written under the engine lock, so the block handlers, which read slots under that
// lock, never see it change mid-block.
template <class Face>
void Record(Face*& slot, Face* component) {
  CEngineLock lock;
  slot = component;
}

template <class Face>
void Forget(Face*& slot, Face* component) {
  CEngineLock lock;
  if (slot == component) slot = nullptr;
}

}  // namespace

ISoundCardLayer* GetSoundCardLayer() { return g_soundCards; }
void SetSoundCardLayer(ISoundCardLayer* layer) { g_soundCards = layer; }
CSynth* GetAsioOwner() { return g_asioOwner.load(std::memory_order_acquire); }
void SetAsioOwner(CSynth* engine) { g_asioOwner.store(engine, std::memory_order_release); }

// Only the code-ready and copy-out entries are filled here.
void RegisterEngineDeviceCalls() {
  TimeCalls calls;
  calls.deviceCodeReady = DeviceCodeReady;
  calls.copyBlockOut = CopyBlockOut;
  SetTimeCalls(calls);
}

// If the device has no output, nothing is rendered and the buffer is left as it is.
void RenderDeviceBlock(CSynth* engine, const CBlockTarget& target, int first, int count) {
  if (IAudioOutputProcessing* out = DeviceOutput(engine, target.device))
    out->ProcessBlock(first, count, target.DeviceChannelCount());
}

void CloseSoundCardsOf(CSynth* engine) {
  if (g_soundCards) g_soundCards->CloseForEngine(engine);
  CSynth* owner = engine;
  // The owner is cleared only if it is this engine; another engine's ownership stays.
  g_asioOwner.compare_exchange_strong(owner, nullptr);
}

void CSynthDevices::SetAsioInput(ISoundCardInput* c) { Record(m_asioInput, c); }
void CSynthDevices::SetAsioOutput(ISoundCardOutput* c) { Record(m_asioOutput, c); }
void CSynthDevices::SetDirectSoundInput(ISoundCardInput* c) { Record(m_directSoundInput, c); }
void CSynthDevices::SetDirectSoundOutput(ISoundCardOutput* c) { Record(m_directSoundOutput, c); }
void CSynthDevices::ClearAsioInput(ISoundCardInput* c) { Forget(m_asioInput, c); }
void CSynthDevices::ClearAsioOutput(ISoundCardOutput* c) { Forget(m_asioOutput, c); }
void CSynthDevices::ClearDirectSoundInput(ISoundCardInput* c) { Forget(m_directSoundInput, c); }
void CSynthDevices::ClearDirectSoundOutput(ISoundCardOutput* c) { Forget(m_directSoundOutput, c); }

// With no owning engine, the device receives silence.
void OnAsioBlock(float** inputs, float** outputs, int count, int inputChannels, int outputChannels) {
  CSynth* engine = GetAsioOwner();
  if (!engine) {
    SilenceAsio(outputs, count, outputChannels);
    return;
  }
  engine->ProcessAsioBlock(inputs, outputs, count, inputChannels, outputChannels);
}

// Input is taken and the block dispatched only while ASIO runs, each under its own lock. A
// suspension counted after the dispatch overwrites the block with silence.
void CSynthProcessing::ProcessAsioBlock(float** inputs, float** outputs, int count, int inputChannels, int outputChannels) {
  const CSynthDevices& devices = m_engine.ProcessingDevices();
  if (!devices.GetAsioOutput()) {
    SilenceAsio(outputs, count, outputChannels);
    return;
  }
  // Timing starts after the no-output return, so silenced blocks with no output are not metered.
  const int64_t start = Counter();
  NotifyBufferedInputs(count);
  const bool running = DeviceState() == ISoundCardLayer::kAsioRunning;
  if (running) {
    CEngineLock lock;
    if (devices.GetAsioInput()) devices.GetAsioInput()->TakeAsioInput(CChannelArrayView{inputs, inputChannels, count});
  }
  if (running) {
    CEngineLock lock;
    m_engine.ProcessingScheduler().DispatchBlock(CBlockTarget::Asio(CChannelArrayView{outputs, outputChannels, count}), count);
    if (m_suspendCount != 0) SilenceAsio(outputs, count, outputChannels);
  } else {
    SilenceAsio(outputs, count, outputChannels);
  }
  NotifyEndPointsAfterBlock(count);
  // The meter gets the time used against the block's length. For example, 256 frames at 48000 Hz
  // last about 0.00533 seconds.
  m_loadMeter.AddBlock(SecondsSince(start), static_cast<float>(count) / m_sampleRate);
}

void CSynthProcessing::OnDirectSoundBlock(int16_t* buffer, int frameCount) {
  const CSynthDevices& devices = m_engine.ProcessingDevices();
  {
    CEngineLock lock;
    // A suspension, a missing output or no selected device gives silence before any timing or
    // input work.
    if (m_suspendCount != 0 || !devices.GetDirectSoundOutput() || devices.GetDirectSoundOutput()->GetSelectedDevice() < 0) {
      SilenceDirectSound(buffer, frameCount);
      return;
    }
  }
  const int64_t start = Counter();
  NotifyBufferedInputs(frameCount);
  {
    // The output may have gone while the lock was free: looked at again under it.
    CEngineLock lock;
    // Besides the running state, the output must also have its code ready before the scheduler
    // renders into the buffer.
    if (DeviceState() == ISoundCardLayer::kDirectSoundRunning && devices.GetDirectSoundOutput() &&
        devices.GetDirectSoundOutput()->IsCodeReady()) {
      m_engine.ProcessingScheduler().DispatchBlock(CBlockTarget::DirectSound(buffer), frameCount);
      if (m_suspendCount != 0) SilenceDirectSound(buffer, frameCount);
    } else {
      SilenceDirectSound(buffer, frameCount);
    }
  }
  NotifyEndPointsAfterBlock(frameCount);
  m_loadMeter.AddBlock(SecondsSince(start), static_cast<float>(frameCount) / m_sampleRate);
}

void CSynthProcessing::OnDirectSoundInput(const int16_t* buffer, int frameCount) {
  const CSynthDevices& devices = m_engine.ProcessingDevices();
  // This first check is made without the lock and is repeated under it before input is taken.
  if (!devices.GetDirectSoundInput() || DeviceState() != ISoundCardLayer::kDirectSoundRunning) return;
  CEngineLock lock;
  if (devices.GetDirectSoundInput() && devices.GetDirectSoundInput()->GetSelectedDevice() >= 0)
    devices.GetDirectSoundInput()->TakeDirectSoundInput(buffer, frameCount);
}

// The host audio input component is made once, at 1,10. Each call then adds one more channel
// output, labels it and connects it to the target, so three calls give channels 0 to 2.
void CSynthDevices::AddHostAudioInputLink(CConnectorIn* target, const std::string& label) {
  CInstCustom* root = m_engine.DeviceRootModule();
  if (!target || !root) return;
  if (!m_hostAudioInput) {
    // The component records itself as the host audio input while it is constructed; anything
    // else made for the type is not kept.
    std::unique_ptr<CInst> c(m_engine.CreateHostComponent(kHostAudioInputType, 1, 10));
    // If the new component did not record itself, the unique_ptr deletes it on return and no link
    // is made.
    if (!c || !m_hostAudioInput || m_hostAudioInput->GetInputComponent() != c.get()) return;
    root->GetContents().AppendChild(c.release());
  }
  CInst* host = m_hostAudioInput->GetInputComponent();
  CConnectorOut* out = m_hostAudioInput->AddChannelOutput();
  if (!host || !out) return;
  out->SetLabel(label);
  root->ConnectChildren(host, target->GetOwner(), out->GetIndex(), target->GetIndex());
}

// This mirrors AddHostAudioOutputLink's input side: the host output component is placed at 200,10
// and each call adds one labelled channel input fed by the source.
void CSynthDevices::AddHostAudioOutputLink(CConnectorOut* source, const std::string& label) {
  CInstCustom* root = m_engine.DeviceRootModule();
  if (!source || !root) return;
  if (!m_hostAudioOutput) {
    std::unique_ptr<CInst> c(m_engine.CreateHostComponent(kHostAudioOutputType, 200, 10));
    if (!c || !m_hostAudioOutput || m_hostAudioOutput->GetOutputComponent() != c.get()) return;
    root->GetContents().AppendChild(c.release());
  }
  CInst* host = m_hostAudioOutput->GetOutputComponent();
  CConnectorIn* in = m_hostAudioOutput->AddChannelInput();
  if (!host || !in) return;
  in->SetLabel(label);
  // The source's connector feeds the new channel input of the host output component.
  root->ConnectChildren(source->GetOwner(), host, source->GetIndex(), in->GetIndex());
}

// Unlike the audio host components, the MIDI input is recorded here by the engine, once the new
// component proves to implement IHostMidiInput. The link always uses its output 0.
void CSynthDevices::AddHostMidiInputLink(CConnectorIn* target, const std::string& label) {
  CInstCustom* root = m_engine.DeviceRootModule();
  if (!target || !root) return;
  if (!m_hostMidiInput) {
    std::unique_ptr<CInst> c(m_engine.CreateHostComponent(kHostMidiInputType, 1, 10));
    auto* face = dynamic_cast<IHostMidiInput*>(c.get());
    // A component of the wrong kind is deleted by the unique_ptr.
    if (!face) return;
    c->SetLabel(label);
    SetHostMidiInput(face);
    root->GetContents().AppendChild(c.release());
  }
  root->ConnectChildren(dynamic_cast<CInst*>(m_hostMidiInput), target->GetOwner(), 0, target->GetIndex());
}

void CSynthDevices::AddHostMidiOutputLink(CConnectorOut* source, const std::string& label) {
  CInstCustom* root = m_engine.DeviceRootModule();
  if (!source || !root) return;
  if (!m_hostMidiOutput) {
    // The host MIDI output records itself while it is constructed and forgets itself when it
    // is destroyed; anything else made for the type is not kept.
    std::unique_ptr<CInst> c(m_engine.CreateHostComponent(kHostMidiOutputType, 1, 10));
    if (!c || m_hostMidiOutput != c.get()) return;
    c->SetLabel(label);
    root->GetContents().AppendChild(c.release());
  }
  // Every source is connected to input 0 of the host MIDI output.
  root->ConnectChildren(source->GetOwner(), m_hostMidiOutput, source->GetIndex(), 0);
}

// Setting replaces any earlier host audio input, under the engine lock.
void CSynthDevices::SetHostAudioInput(IHostAudioInput* input) {
  CEngineLock lock;
  m_hostAudioInput = input;
}

void CSynthDevices::SetHostAudioOutput(IHostAudioOutput* output) {
  CEngineLock lock;
  m_hostAudioOutput = output;
}

// Clearing works only for the recorded input, so a stale clear leaves a newer one in place.
void CSynthDevices::ClearHostAudioInput(IHostAudioInput* input) {
  CEngineLock lock;
  if (m_hostAudioInput == input) m_hostAudioInput = nullptr;
}

void CSynthDevices::ClearHostAudioOutput(IHostAudioOutput* output) {
  CEngineLock lock;
  if (m_hostAudioOutput == output) m_hostAudioOutput = nullptr;
}

void CSynthDevices::SetHostMidiInput(IHostMidiInput* input) {
  CEngineLock lock;
  m_hostMidiInput = input;
}

void CSynthDevices::ClearHostMidiInput(IHostMidiInput* input) {
  CEngineLock lock;
  if (m_hostMidiInput == input) m_hostMidiInput = nullptr;
}

// The second host input is set and cleared under the lock, like the other recorded components.
void CSynthDevices::SetSecondHostInput(CInst* input) {
  CEngineLock lock;
  m_secondHostInput = input;
}

void CSynthDevices::ClearSecondHostInput(CInst* input) {
  CEngineLock lock;
  if (m_secondHostInput == input) m_secondHostInput = nullptr;
}

// Without a host component, the count is 0.
int CSynthDevices::GetHostInputCount() const { return m_hostAudioInput ? m_hostAudioInput->GetChannelCount() : 0; }
int CSynthDevices::GetHostOutputCount() const { return m_hostAudioOutput ? m_hostAudioOutput->GetChannelCount() : 0; }

// A channel out of range, a missing host component or a blank label gives the numbered name, so
// unlabelled channel 2 reads "In3".
std::string CSynthDevices::GetHostInputName(int channel) const {
  std::string label;
  CInst* c = m_hostAudioInput ? m_hostAudioInput->GetInputComponent() : nullptr;
  if (c && channel >= 0 && static_cast<size_t>(channel) < c->GetOutputCount())
    label = Trim(c->Outputs()[static_cast<size_t>(channel)]->GetLabelText());
  return label.empty() ? Numbered("In%d", channel) : label;
}

// Output names follow the same rule as GetHostInputName, using the host component's inputs and
// "Out" numbering.
std::string CSynthDevices::GetHostOutputName(int channel) const {
  std::string label;
  CInst* c = m_hostAudioOutput ? m_hostAudioOutput->GetOutputComponent() : nullptr;
  if (c && channel >= 0 && static_cast<size_t>(channel) < c->GetInputCount())
    label = Trim(c->Inputs()[static_cast<size_t>(channel)]->GetLabelText());
  return label.empty() ? Numbered("Out%d", channel) : label;
}

// A missing component or a blank label gives "MidiIn".
std::string CSynthDevices::GetHostMidiInputName() const {
  auto* c = dynamic_cast<CInst*>(m_hostMidiInput);
  std::string label = c ? Trim(c->GetLabel()) : std::string();
  return label.empty() ? "MidiIn" : label;
}

// A missing host MIDI output or a blank label gives "MidiOut".
std::string CSynthDevices::GetHostMidiOutputName() const {
  std::string label = m_hostMidiOutput ? Trim(m_hostMidiOutput->GetLabel()) : std::string();
  return label.empty() ? "MidiOut" : label;
}
