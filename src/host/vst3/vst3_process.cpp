// The audio side of the VST3 instance: transport into the engine, the block cut at every event's
// sample, MIDI both ways and the latency. Host audio (or processing) thread unless a function says
// otherwise; nothing here takes the UI lock.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/host_transport.h"
#include "engine/midi_message.h"
#include "engine/scheduler.h"
#include "engine/synth.h"
#include "host/vst3_synth.h"

using namespace Vst;

namespace {

// Status bytes with a zero channel nibble; MidiMessage carries the channel separately, numbered 1
// to 16.
constexpr int kStatusNoteOff = 0x80;
constexpr int kStatusNoteOn = 0x90;
constexpr int kStatusController = 0xB0;

// The host's normalized velocity as a MIDI data byte, in single precision: v * 127 + 0.4999999,
// truncated. A value that is not a number, or outside 0..1, is taken as the nearest end.
uint8_t VelocityByte(float velocity) {
  // The negated test also catches NaN, which fails every comparison. Example: 1.0 gives
  // 127.4999999, truncated to 127; 0.1 gives 12.7 + 0.4999999 = 13.2, truncated to 13.
  if (!(velocity >= 0.0f)) velocity = 0.0f;
  if (velocity > 1.0f) velocity = 1.0f;
  const float v = velocity * 127.0f + 0.4999999f;
  return static_cast<uint8_t>(static_cast<int>(v));
}

}  // namespace

MidiMessage CVst3Synth::ConvertHostNoteEvent(const Event& event) {
  if (event.type == Event::kNoteOnEvent) {
    const uint8_t v = VelocityByte(event.noteOn.velocity);
    // A note on whose velocity byte comes out 0 is sent as a note off, as in MIDI. For example,
    // 0.003 gives 0.381 + 0.4999999, truncated to 0. The host channel 0..15 becomes 1..16.
    return MidiMessage(v == 0 ? kStatusNoteOff : kStatusNoteOn, (event.noteOn.channel & 0x0F) + 1,
                       event.noteOn.pitch & 0x7F, v);
  }
  if (event.type == Event::kNoteOffEvent)
    return MidiMessage(kStatusNoteOff, (event.noteOff.channel & 0x0F) + 1, event.noteOff.pitch & 0x7F,
                       VelocityByte(event.noteOff.velocity));
  // Any other host event type yields a default message with channel 1, and OnHostMidiEvent
  // receives it like any other message.
  MidiMessage empty;
  empty.m_channel = 1;
  return empty;
}

bool CVst3Synth::ConvertMidiToHostEvent(const MidiMessage& message, Event& event) {
  std::memset(&event, 0, sizeof event);
  event.busIndex = 0;
  event.sampleOffset = 0;
  event.ppqPosition = 0.0;
  event.flags = Event::kIsLive;
  // Channels 1..16 map to 0..15; channel 0 in the message is also sent as 0.
  const int16 channel = message.m_channel ? static_cast<int16>(message.m_channel - 1) : 0;
  // d2 / 127: 0 stays 0 and every byte reads back as itself.
  const float velocity = static_cast<float>(message.m_data2) / 127.0f;
  switch (message.m_status) {
    case kStatusNoteOn:
      event.type = Event::kNoteOnEvent;
      // Pitch comes from data1, with tuning 0, length 0 and note id -1, so the event is not tied
      // to any host note id.
      event.noteOn = NoteOnEvent{channel, message.m_data1, 0.0f, velocity, 0, -1};
      return true;
    case kStatusNoteOff:
      event.type = Event::kNoteOffEvent;
      event.noteOff = NoteOffEvent{channel, message.m_data1, velocity, -1, 0.0f};
      return true;
    case kStatusController:
      // Controllers go out as legacy CC events carrying controller data1 and value data2.
      event.type = Event::kLegacyMIDICCOutEvent;
      event.midiCCOut = LegacyMIDICCOutEvent{message.m_data1, static_cast<int8>(channel),
                                             static_cast<int8>(message.m_data2), 0};
      return true;
    default:
      // Other statuses are not converted, and SendMidiToHost then queues nothing for them.
      return false;
  }
}

tresult PLUGIN_API CVst3Synth::setupProcessing(ProcessSetup& setup) {
  const tresult result = SingleComponentEffect::setupProcessing(setup);
  // The rate is pushed only when the base accepted the set-up and the rate differs. The flag is
  // raised only when SetSampleRate reports success, and it makes ProcessContextUpdate recompute
  // beats per sample.
  if (result == kResultOk && m_synth) {
    // processSetup is the copy that the base call has just stored.
    const auto rate = static_cast<float>(processSetup.sampleRate);
    if (rate != m_synth->GetSampleRate() && m_synth->SetSampleRate(rate, true)) m_sampleRateChanged = true;
  }
  return result;
}

tresult PLUGIN_API CVst3Synth::setActive(TBool state) {
  // While the component is active, the audio blocks drive the scheduler's clock.
  if (m_synth) m_synth->GetScheduler()->SetAudioDrivesClock(state != 0);
  // ProcessContextUpdate reads this flag once, on the first block that has a context, and then
  // clears it.
  if (state) m_firstBlockAfterActivation = true;
  return kResultOk;
}

tresult PLUGIN_API CVst3Synth::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts) {
  // Only the arrangement the plug-in already has is accepted: the same bus counts and the same
  // arrangement on each bus. Any other proposal gets kResultFalse and leaves the buses unchanged.
  if (numIns != static_cast<int32>(audioInputs.size()) || numOuts != static_cast<int32>(audioOutputs.size()))
    return kResultFalse;
  if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kResultFalse;
  for (int32 i = 0; i < numIns; ++i)
    if (inputs[i] != audioInputs[static_cast<size_t>(i)].arrangement) return kResultFalse;
  for (int32 i = 0; i < numOuts; ++i)
    if (outputs[i] != audioOutputs[static_cast<size_t>(i)].arrangement) return kResultFalse;
  return kResultTrue;
}

void CVst3Synth::LatencyChanged(int32_t samples) {
  // The count is stored before the restart request, so any read of m_latency that the restart
  // triggers sees the new value.
  m_latency.store(samples);
  if (IComponentHandler* handler = getComponentHandler()) handler->restartComponent(kLatencyChanged);
}

void CVst3Synth::SendMidiToHost(const MidiMessage& message) {
  // Nothing is queued when the engine has no host MIDI output.
  if (!m_synth || !m_synth->HasHostMidiOutput()) return;
  Event event;
  if (!ConvertMidiToHostEvent(message, event)) return;
  // The queue is shared with FlushHostMidi, and both functions take this lock.
  std::lock_guard<std::mutex> lock(m_hostMidiOutLock);
  // The cap equals the capacity reserved in the constructor, so push_back never reallocates;
  // messages beyond the cap are dropped.
  if (m_hostMidiOut.size() < kLargestHostMidiQueue) m_hostMidiOut.push_back(event);  // within the reserve
}

void CVst3Synth::FlushHostMidi(IEventList* out) {
  std::lock_guard<std::mutex> lock(m_hostMidiOutLock);
  if (out)
    for (Event& e : m_hostMidiOut) out->addEvent(e);
  // The queue is cleared even when the host gives no output list, so events do not carry over into
  // later blocks.
  m_hostMidiOut.clear();
}

// Channels are flattened across the buses in order, up to wanted. For example, with two stereo
// buses and wanted 3, the result is bus 0 channel 0, bus 0 channel 1 and bus 1 channel 0, with
// null in every later slot up to kMaxChannels. A bus without 32-bit buffers gives null for each of
// its channels.
void CVst3Synth::GatherChannels(AudioBusBuffers* buses, int32_t busCount, int wanted, float** pointers) const {
  int gathered = 0;
  wanted = std::min(wanted, kMaxChannels);
  if (buses && busCount > 0) {
    for (int32_t b = 0; b < busCount && gathered < wanted; ++b) {
      const AudioBusBuffers& bus = buses[b];
      for (int32_t c = 0; c < bus.numChannels && gathered < wanted; ++c)
        pointers[gathered++] = bus.channelBuffers32 ? bus.channelBuffers32[c] : nullptr;
    }
  }
  for (int i = gathered; i < kMaxChannels; ++i) pointers[i] = nullptr;
}

void CVst3Synth::RunSlice(ProcessData& data, int32_t start, int32_t length) {
  // The lengths of up to kSliceRecord slices of the current block are recorded; process resets the
  // count at the start of each block.
  if (m_lastSliceCount < kSliceRecord) m_lastSlices[m_lastSliceCount++] = length;
  CSynth* synth = m_synth;
  if (!synth) return;
  GatherChannels(data.inputs, data.numInputs, synth->GetHostInputCount(), m_inputBuffers);
  const int outs = std::min(synth->GetHostOutputCount(), kMaxChannels);
  GatherChannels(data.outputs, data.numOutputs, outs, m_outputBuffers);
  // While muted, the engine does not run: each gathered output is zeroed over this slice only, and
  // a zero-length slice does nothing.
  if (m_outputMuted.load()) {
    if (length <= 0) return;
    for (int c = 0; c < outs; ++c)
      if (m_outputBuffers[c]) std::memset(m_outputBuffers[c] + start, 0, sizeof(float) * static_cast<size_t>(length));
    return;
  }
  // The slice's start offset lets the engine write into the slice's own part of the block-wide
  // buffers.
  synth->ProcessHostBlock(m_inputBuffers, m_outputBuffers, start, length, true);
}

void CVst3Synth::ProcessContextUpdate(const ProcessContext& context) {
  CSynth* synth = m_synth;
  // The project position in samples keeps its low 32 bits, read as signed: 2^32 + 5 becomes 5.
  synth->SetHostSamplePosition(static_cast<int32_t>(static_cast<uint32_t>(context.projectTimeSamples)));
  bool changed = false;
  const bool playing = (context.state & ProcessContext::kPlaying) != 0;
  // The playing state is pushed only on a change. A stopped first block after activation instead
  // sends controller 120 with value 0 on channel 1, the MIDI all-sound-off message.
  if (playing != m_lastPlaying) {
    synth->SetHostPlayingState(playing);
    SetHostPlaying(playing);
    changed = true;
  } else if (!playing && m_firstBlockAfterActivation) {
    synth->OnHostMidiEvent(MidiMessage(kStatusController, 1, 120, 0));
  }
  m_lastPlaying = playing;
  m_firstBlockAfterActivation = false;

  // A context without a valid tempo keeps the last tempo.
  double tempo = m_lastTempo;
  if (context.state & ProcessContext::kTempoValid) {
    tempo = context.tempo;
    SetHostTempo(tempo);
    changed = true;
  }
  // Beats per sample follow tempo / (rate × 60). For example, 120 BPM at 48000 Hz gives 120 /
  // 2,880,000, about 4.17e-5. When neither rate is usable, the old value stays, but m_lastTempo
  // still moves on.
  if (tempo != m_lastTempo || m_sampleRateChanged) {
    // A context without a usable rate takes the rate of the process set-up.
    double rate = context.sampleRate;
    if (!(rate > 0.0) || !std::isfinite(rate)) rate = processSetup.sampleRate;
    if (rate > 0.0 && std::isfinite(rate)) synth->SetBeatsPerSample(tempo / (rate * 60.0));
    m_lastTempo = tempo;
  }
  if (context.state & ProcessContext::kProjectTimeMusicValid) {
    SetHostProjectTime(context.projectTimeMusic);
    changed = true;
  }
  if (context.state & ProcessContext::kBarPositionValid) {
    SetHostBarPosition(context.barPositionMusic);
    changed = true;
  }
  // A context that carries a time signature notifies the listeners on every such block, even when
  // nothing changed; otherwise they are notified only when something above changed.
  if (context.state & ProcessContext::kTimeSigValid) {
    SetHostTimeSigDenominator(static_cast<double>(context.timeSigDenominator));
    SetHostTimeSigNumerator(static_cast<double>(context.timeSigNumerator));
    NotifyPlaybackInfoListeners(synth);
  } else if (changed) {
    NotifyPlaybackInfoListeners(synth);
  }
}

tresult PLUGIN_API CVst3Synth::process(ProcessData& data) {
  SetHostOffline(data.processMode == kOffline);
  if (data.processContext && m_synth) ProcessContextUpdate(*data.processContext);
  // Starts this block's slice record.
  m_lastSliceCount = 0;
  // The host writes into the outputs' silence flags what it likes; this plug-in writes samples.
  if (data.outputs && data.numOutputs > 0)
    for (int32 b = 0; b < data.numOutputs; ++b) data.outputs[b].silenceFlags = 0;
  const int32_t n = data.numSamples;
  IEventList* in = data.inputEvents;
  int32 e = 0;
  // Each event's offset ends a slice. For example, with n = 256 and events at offsets 0 and 100,
  // the slices run as [0, 0), then the first event, [0, 100), the second event, and [100, 256).
  // Zero-length slices still run.
  if (n > 0 && m_synth) {
    int32_t p = 0;
    while (p < n) {
      Event event{};
      if (in && e < in->getEventCount()) {
        // A failed read skips that event; e has already advanced past it.
        if (in->getEvent(e++, event) != kResultOk) continue;
        // Offsets out of order or outside the block are taken into it: no slice runs backwards
        // or past the block's end.
        const int32_t offset = std::clamp(event.sampleOffset, p, n);
        RunSlice(data, p, offset - p);
        p = offset;
        m_synth->OnHostMidiEvent(ConvertHostNoteEvent(event));
      } else {
        RunSlice(data, p, n - p);
        p = n;
      }
    }
  }
  // Events at the block's end (and every event of a block without samples) are delivered now,
  // so that no note is lost.
  if (in && m_synth) {
    // Only events left after p reached n, or the events of a block with n ≤ 0, arrive here.
    while (e < in->getEventCount()) {
      Event event{};
      if (in->getEvent(e++, event) == kResultOk) m_synth->OnHostMidiEvent(ConvertHostNoteEvent(event));
    }
  }
  // Host MIDI queued during this block's slices goes out in this block's output list, each event
  // at sample offset 0.
  FlushHostMidi(data.outputEvents);
  return kResultOk;
}
