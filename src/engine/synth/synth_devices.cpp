// The engine's sound-card side: the device components it records, the ASIO and DirectSound
// block entries and the scheduler's calls into the device outputs.
#include <atomic>
#include <cstring>

#include "engine/listeners.h"
#include "engine/scheduler.h"
#include "engine/synth.h"
#include "engine/time_calls.h"
#include "platform/clock.h"
#include "platform/engine_lock.h"
#include "synth_internal.h"

namespace {

ISoundCardLayer* g_soundCards = nullptr;
std::atomic<CSynth*> g_asioOwner{nullptr};

int DeviceState() { return g_soundCards ? g_soundCards->GetDeviceState() : ISoundCardLayer::kNone; }

IAudioOutputProcessing* DeviceOutput(CSynth* e, TimeDevice d) {
  return d == TimeDevice::Asio ? e->GetAsioOutput() : e->GetDirectSoundOutput();
}

bool DeviceCodeReady(CSynth* e, TimeDevice d) {
  IAudioOutputProcessing* out = DeviceOutput(e, d);
  return out && out->IsCodeReady();
}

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
  CChannelArrayView{outputs, channels, count}.Silence(0, count);
}

// Two 16-bit channels per frame.
void SilenceDirectSound(int16_t* buffer, int frames) {
  if (buffer && frames > 0) std::memset(buffer, 0, 4 * static_cast<size_t>(frames));
}

int64_t Counter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

float SecondsSince(int64_t start) {
  return static_cast<float>(static_cast<double>(Counter() - start) / static_cast<double>(plat::kPerformanceFrequency));
}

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

void RegisterEngineDeviceCalls() {
  TimeCalls calls;
  calls.deviceCodeReady = DeviceCodeReady;
  calls.copyBlockOut = CopyBlockOut;
  SetTimeCalls(calls);
}

void RenderDeviceBlock(CSynth* engine, const CBlockTarget& target, int first, int count) {
  if (IAudioOutputProcessing* out = DeviceOutput(engine, target.device))
    out->ProcessBlock(first, count, target.DeviceChannelCount());
}

void CloseSoundCardsOf(CSynth* engine) {
  if (g_soundCards) g_soundCards->CloseForEngine(engine);
  CSynth* owner = engine;
  g_asioOwner.compare_exchange_strong(owner, nullptr);
}

void CSynth::SetAsioInput(ISoundCardInput* c) { Record(m_asioInput, c); }
void CSynth::SetAsioOutput(ISoundCardOutput* c) { Record(m_asioOutput, c); }
void CSynth::SetDirectSoundInput(ISoundCardInput* c) { Record(m_directSoundInput, c); }
void CSynth::SetDirectSoundOutput(ISoundCardOutput* c) { Record(m_directSoundOutput, c); }
void CSynth::ClearAsioInput(ISoundCardInput* c) { Forget(m_asioInput, c); }
void CSynth::ClearAsioOutput(ISoundCardOutput* c) { Forget(m_asioOutput, c); }
void CSynth::ClearDirectSoundInput(ISoundCardInput* c) { Forget(m_directSoundInput, c); }
void CSynth::ClearDirectSoundOutput(ISoundCardOutput* c) { Forget(m_directSoundOutput, c); }

void OnAsioBlock(float** inputs, float** outputs, int count, int inputChannels, int outputChannels) {
  CSynth* engine = GetAsioOwner();
  if (!engine) {
    SilenceAsio(outputs, count, outputChannels);
    return;
  }
  engine->ProcessAsioBlock(inputs, outputs, count, inputChannels, outputChannels);
}

void CSynth::ProcessAsioBlock(float** inputs, float** outputs, int count, int inputChannels, int outputChannels) {
  if (!m_asioOutput) {
    SilenceAsio(outputs, count, outputChannels);
    return;
  }
  const int64_t start = Counter();
  NotifyBufferedInputs(count);
  const bool running = DeviceState() == ISoundCardLayer::kAsioRunning;
  if (running) {
    CEngineLock lock;
    if (m_asioInput) m_asioInput->TakeAsioInput(CChannelArrayView{inputs, inputChannels, count});
  }
  if (running) {
    CEngineLock lock;
    m_scheduler->DispatchBlock(CBlockTarget::Asio(CChannelArrayView{outputs, outputChannels, count}), count);
    if (m_suspendCount != 0) SilenceAsio(outputs, count, outputChannels);
  } else {
    SilenceAsio(outputs, count, outputChannels);
  }
  NotifyEndPointsAfterBlock(count);
  m_loadMeter.AddBlock(SecondsSince(start), static_cast<float>(count) / m_sampleRate);
}

void CSynth::OnDirectSoundBlock(int16_t* buffer, int frameCount) {
  {
    CEngineLock lock;
    if (m_suspendCount != 0 || !m_directSoundOutput || m_directSoundOutput->GetSelectedDevice() < 0) {
      SilenceDirectSound(buffer, frameCount);
      return;
    }
  }
  const int64_t start = Counter();
  NotifyBufferedInputs(frameCount);
  {
    // The output may have gone while the lock was free: looked at again under it.
    CEngineLock lock;
    if (DeviceState() == ISoundCardLayer::kDirectSoundRunning && m_directSoundOutput &&
        m_directSoundOutput->IsCodeReady()) {
      m_scheduler->DispatchBlock(CBlockTarget::DirectSound(buffer), frameCount);
      if (m_suspendCount != 0) SilenceDirectSound(buffer, frameCount);
    } else {
      SilenceDirectSound(buffer, frameCount);
    }
  }
  NotifyEndPointsAfterBlock(frameCount);
  m_loadMeter.AddBlock(SecondsSince(start), static_cast<float>(frameCount) / m_sampleRate);
}

void CSynth::OnDirectSoundInput(const int16_t* buffer, int frameCount) {
  if (!m_directSoundInput || DeviceState() != ISoundCardLayer::kDirectSoundRunning) return;
  CEngineLock lock;
  if (m_directSoundInput && m_directSoundInput->GetSelectedDevice() >= 0)
    m_directSoundInput->TakeDirectSoundInput(buffer, frameCount);
}
