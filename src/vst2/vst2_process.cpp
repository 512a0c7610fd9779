// The audio side of the VST2 instance: the host's transport into the engine, host MIDI held
// until its sample, the block cut at every event's offset, muting, and the MIDI the schematic
// sends back to the host. Host audio thread unless a function says otherwise.
#include <algorithm>
#include <cstring>

#include "engine/host_transport.h"
#include "engine/midi_message.h"
#include "engine/runtime_registry.h"
#include "engine/scheduler.h"
#include "engine/synth.h"
#include "platform/engine_lock.h"
#include "vst2/vst2_synth.h"

namespace {

constexpr int kStatusController = 0xB0;
constexpr int kAllSoundOff = 120;

}  // namespace

MidiMessage CVst2Synth::ConvertHostMidiEvent(const VstMidiEvent& event) {
  const auto b0 = static_cast<uint8_t>(event.midiData[0]);
  return MidiMessage(b0 & 0xF0, (b0 & 0x0F) + 1, static_cast<uint8_t>(event.midiData[1]) & 0x7F,
                     static_cast<uint8_t>(event.midiData[2]) & 0x7F);
}

VstMidiEvent CVst2Synth::ConvertMidiToHostEvent(const MidiMessage& message) {
  VstMidiEvent e{};
  e.type = kVstMidiType;
  e.byteSize = sizeof(VstMidiEvent);
  const int channel = message.m_channel ? ((message.m_channel - 1) & 0x0F) : 0;
  e.midiData[0] = static_cast<char>((message.m_status & 0xF0) | channel);
  e.midiData[1] = static_cast<char>(message.m_data1);
  e.midiData[2] = static_cast<char>(message.m_data2);
  return e;
}

void CVst2Synth::UpdateTimeInfo() {
  VstTimeInfo info;
  {
    const VstTimeInfo* host = nullptr;
    if (m_synth) {
      CEngineLock lock;
      host = getTimeInfo(kTimeInfoRequest);
      if (host) info = *host;
    } else {
      host = getTimeInfo(kTimeInfoRequest);
      if (host) info = *host;
    }
    if (!host) return;
  }
  bool playing = m_lastPlaying;
  double tempo = m_lastTempo;
  const bool offline = getCurrentProcessLevel() == kVstProcessLevelOffline;
  if (info.flags & kVstTransportChanged) playing = (info.flags & kVstTransportPlaying) != 0;
  if (info.flags & kVstTempoValid) {
    tempo = info.tempo;
    SetHostTempo(tempo);
  }
  if (CSynth* synth = m_synth) {
    synth->SetHostSamplePosition(static_cast<int32_t>(static_cast<int64_t>(info.samplePos)));
    if (info.sampleRate != m_lastSampleRate) synth->SetSampleRate(static_cast<float>(info.sampleRate), false);
    if (playing != m_lastPlaying) {
      synth->SetHostPlayingState(playing);
      SetHostPlaying(playing);
    } else if (!playing && m_soundOffPending) {
      synth->OnHostMidiEvent(MidiMessage(kStatusController, 1, kAllSoundOff, 0));
    }
    m_soundOffPending = false;
    if ((tempo != m_lastTempo || info.sampleRate != m_lastSampleRate) && info.sampleRate > 0)
      synth->SetBeatsPerSample(tempo / (info.sampleRate * 60.0));
  }
  SetHostOffline(offline);
  if (info.flags & kVstPpqPosValid) SetHostProjectTime(info.ppqPos);
  if (info.flags & kVstBarsValid) SetHostBarPosition(info.barStartPos);
  if (info.flags & kVstTimeSigValid) {
    SetHostTimeSigDenominator(static_cast<double>(info.timeSigDenominator));
    SetHostTimeSigNumerator(static_cast<double>(info.timeSigNumerator));
  }
  m_lastSampleRate = info.sampleRate;
  m_lastTempo = tempo;
  m_lastPlaying = playing;
  NotifyPlaybackInfoListeners(m_synth);
}

void CVst2Synth::DeliverEvent(const VstMidiEvent& event) {
  if (m_synth) m_synth->OnHostMidiEvent(ConvertHostMidiEvent(event));
}

VstInt32 CVst2Synth::processEvents(VstEvents* events) {
  UpdateTimeInfo();
  if (!events) return 1;
  // The count is bounded by what the queue can take, not trusted as it stands.
  const VstInt32 count = std::max<VstInt32>(events->numEvents, 0);
  // The sender allocates as many pointers as it has events: read them past the declared two.
  VstEvent* const* list = events->events;
  for (VstInt32 i = 0; i < count; ++i) {
    const VstEvent* e = list[i];
    if (!e || e->type != kVstMidiType) continue;
    const auto& midi = *reinterpret_cast<const VstMidiEvent*>(e);
    if (midi.deltaFrames <= 0) {
      DeliverEvent(midi);
    } else if (m_events.size() < kLargestEventQueue) {
      m_events.push_back(midi);  // within the reserve
    } else if (m_eventHead > 0) {
      m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(m_eventHead));
      m_eventHead = 0;
      m_events.push_back(midi);
    }
  }
  return 1;
}

void CVst2Synth::ProcessSubBlock(float** inputs, float** outputs, int32_t start, int32_t length, bool replacing) {
  if (m_lastSliceCount < kSliceRecord) m_lastSlices[m_lastSliceCount++] = length;
  CSynth* synth = m_synth;
  if (!synth) return;
  if (!m_outputMuted.load()) {
    synth->ProcessHostBlock(inputs, outputs, start, length, replacing);
    return;
  }
  // Muted: a replacing call writes silence, an accumulating one adds nothing.
  if (length <= 0 || !replacing) return;
  const int channels = std::min(synth->GetHostOutputCount(), kMaxChannels);
  for (int c = 0; c < channels; ++c)
    if (outputs[c]) std::memset(outputs[c] + start, 0, sizeof(float) * static_cast<size_t>(length));
}

void CVst2Synth::ProcessBlock(float** hostInputs, float** hostOutputs, VstInt32 frames, bool replacing) {
  UpdateTimeInfo();
  // The engine reads as many channels as it has host pins; the host's arrays hold as many as the
  // effect record declares (fewer after a speaker arrangement), or none: the rest are null.
  float** inputs = m_inputBuffers;
  float** outputs = m_outputBuffers;
  for (int c = 0; c < kMaxChannels; ++c) {
    inputs[c] = hostInputs && c < cEffect.numInputs ? hostInputs[c] : nullptr;
    outputs[c] = hostOutputs && c < cEffect.numOutputs ? hostOutputs[c] : nullptr;
  }
  m_lastSliceCount = 0;
  const int32_t n = std::max<VstInt32>(frames, 0);
  int32_t pos = 0;
  while (pos != n) {
    if (m_eventHead == m_events.size()) {
      ProcessSubBlock(inputs, outputs, pos, n - pos, replacing);
      break;
    }
    VstMidiEvent& first = m_events[m_eventHead];
    // An offset behind the position (out of order) fires at the position.
    const int32_t d = std::max(first.deltaFrames, pos);
    if (d < n) {
      ProcessSubBlock(inputs, outputs, pos, d - pos, replacing);
      pos = d;
      DeliverEvent(first);
      if (++m_eventHead == m_events.size()) {
        m_events.clear();
        m_eventHead = 0;
      }
    } else {
      ProcessSubBlock(inputs, outputs, pos, n - pos, replacing);
      for (size_t i = m_eventHead; i < m_events.size(); ++i) m_events[i].deltaFrames -= n;
      break;
    }
  }
  FlushMidiOut();
}

void CVst2Synth::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
  ProcessBlock(inputs, outputs, sampleFrames, true);
}

void CVst2Synth::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
  ProcessBlock(inputs, outputs, sampleFrames, false);
}

void CVst2Synth::SendMidiToHost(const MidiMessage& message) {
  std::lock_guard<std::mutex> lock(m_midiOutLock);
  if (m_midiOut.size() < kLargestMidiOutQueue) m_midiOut.push_back(ConvertMidiToHostEvent(message));
}

void CVst2Synth::FlushMidiOut() {
  {
    std::lock_guard<std::mutex> lock(m_midiOutLock);
    if (m_midiOut.empty()) return;
    // The storage of both stays reserved: swapping moves no element and allocates nothing.
    m_sentEvents.clear();
    m_sentEvents.swap(m_midiOut);
  }
  auto* block = reinterpret_cast<VstEvents*>(m_sentBlock.data());
  block->numEvents = static_cast<VstInt32>(m_sentEvents.size());
  block->reserved = 0;
  VstEvent** slots = block->events;
  for (size_t i = 0; i < m_sentEvents.size(); ++i) slots[i] = reinterpret_cast<VstEvent*>(&m_sentEvents[i]);
  sendVstEventsToHost(block);
}

void CVst2Synth::suspend() {
  m_resumePending = true;
  m_soundOffPending = true;
  if (m_synth) m_synth->GetScheduler()->SetAudioDrivesClock(false);
}

void CVst2Synth::resume() {
  AudioEffectX::resume();
  if (!m_resumePending) return;
  m_resumePending = false;
  if (!m_synth) return;
  m_synth->GetScheduler()->SetAudioDrivesClock(true);
  if (sampleRate != m_lastSampleRate && m_synth->SetSampleRate(sampleRate, false)) m_lastSampleRate = sampleRate;
}
