// A 4-voice poly section of sawtooth -> biquad coefficients -> biquad filter in 64-sample blocks,
// beside the same chain in plain scalar C++ (the lane models of the tests), cost per voice-sample.
// The poly section is started by the poly tests' start point, which gives each lane a note's
// frequency; the voices variant starts the same four notes through MIDI to voices and the voices
// component, with the filter's output scaled by the envelope's stage.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/gen_components.h"
#include "dsp/poly_end_point.h"
#include "dsp/stream_components.h"
#include "engine/listeners.h"
#include "engine/midi_message.h"
#include "engine/sound_process.h"
#include "engine/synth.h"
#include "engine/voices_to_poly.h"
#include "gen_models.h"
#include "host/host_io_components.h"
#include "media/midi_voices.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/module.h"
#include "platform/mm_timer.h"
#include "test_start_point.h"

namespace {

class Value : public CInst {
 public:
  Value(CInstCustom* parent, float v) : CInst(-1, nullptr, parent, 0, 0), value(v) {
    auto* out = new CConnectorOut(this, 0, 0, 0);
    out->SetType(2);
    m_outputs.push_back(out);
    parent->GetContents().AppendChild(this);
  }
  float R2L_GetFloat(int32_t, int16_t) override { return value; }
  float value;
};

class Flag : public CInst {
 public:
  explicit Flag(CInstCustom* parent) : CInst(-1, nullptr, parent, 0, 0) {
    auto* out = new CConnectorOut(this, 0, 0, 0);
    out->SetType(15);
    m_outputs.push_back(out);
    parent->GetContents().AppendChild(this);
  }
  bool R2L_GetBoolean(int32_t, int16_t) override { return true; }
};

constexpr std::array<int, 4> kNotes = {48, 55, 60, 64};
constexpr float kCutoff = 0.3f, kQ = 0.7f;

struct PolyChain {
  std::unique_ptr<CSynth> synth;
  CInstStreamVstOutput* out = nullptr;
  std::array<std::array<float, 64>, 2> hostOut{};
  float* outs[2] = {hostOut[0].data(), hostOut[1].data()};

  // parts 0: start point straight to the end point; 1: the sawtooth alone; 2: the whole chain;
  // 3: the whole chain started by MIDI notes through the voices component, then the envelope.
  explicit PolyChain(int parts = 2) {
    plat::SetMultimediaTimersManualForTests(true);
    ComponentFactory::AddRegistrar(&RegisterHostIoComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterStreamComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterPolyComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterGenComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterVoiceComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterMidiVoiceComponentCreators);
    SetComponentCreator(&ComponentFactory::Create);
    synth = std::make_unique<CSynth>();
    CInstCustom* root = synth->GetRootModule();
    out = static_cast<CInstStreamVstOutput*>(root->AddChild(332, 200, 10));
    out->AddChannelInput();
    CInst* saw = root->AddChild(27, 50, 50);
    if (parts == 3) {
      VoicesChain(root, saw);
      return;
    }
    auto* start = new TestStartPoint(root);
    CInst* coefs = root->AddChild(41, 50, 50);
    CInst* filter = root->AddChild(40, 50, 50);
    CInst* end = root->AddChild(1173, 50, 50);
    root->ConnectChildren(start, saw, 0, 0);
    root->ConnectChildren(new Value(root, kCutoff), coefs, 0, 0);
    root->ConnectChildren(new Value(root, kQ), coefs, 0, 1);
    root->ConnectChildren(saw, filter, 0, 0);
    for (int i = 0; i < 5; ++i) root->ConnectChildren(coefs, filter, i, i + 1);
    root->ConnectChildren(parts == 0 ? static_cast<CInst*>(start) : parts == 1 ? saw : filter, end, 0, 0);
    root->ConnectChildren(end, out, 0, 0);
    synth->CompileMainOutput(true);
    start->StartProcess(kNotes);
  }
  // MIDI to voices -> voices (pitch) -> saw -> filter -> times the envelope's stage -> end point.
  void VoicesChain(CInstCustom* root, CInst* saw) {
    auto* midi = static_cast<CInstMidiToVoices*>(root->AddChild(365, 50, 50));
    CInst* voices = root->AddChild(366, 50, 50);
    CInst* coefs = root->AddChild(41, 50, 50);
    CInst* filter = root->AddChild(40, 50, 50);
    CInst* envelope = root->AddChild(481, 50, 50);
    CInst* times = root->AddChild(20, 50, 50);
    CInst* end = root->AddChild(1173, 50, 50);
    root->ConnectChildren(midi, voices, 0, 0);
    root->ConnectChildren(voices, saw, 0, 0);
    root->ConnectChildren(new Value(root, kCutoff), coefs, 0, 0);
    root->ConnectChildren(new Value(root, kQ), coefs, 0, 1);
    root->ConnectChildren(saw, filter, 0, 0);
    for (int i = 0; i < 5; ++i) root->ConnectChildren(coefs, filter, i, i + 1);
    root->ConnectChildren(new Flag(root), envelope, 0, 1);
    root->ConnectChildren(filter, times, 0, 0);
    root->ConnectChildren(envelope, times, 0, 1);
    root->ConnectChildren(times, end, 0, 0);
    root->ConnectChildren(end, out, 0, 0);
    synth->CompileMainOutput(true);
    for (int note : kNotes) midi->L2R_Midi(synth->NewEventStamp(), MidiMessage(0x90, 1, note, 100), 0);
  }
  ~PolyChain() {
    synth.reset();
    SetComponentCreator(nullptr);
    ComponentFactory::ResetForTests();
  }
  void Run() {
    out->SetHostBuffers(outs, true);
    out->ProcessBlock(0, 64, 2);
  }
};

void PerVoiceSample(benchmark::State& state) {
  state.counters["ns_per_voice_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * 64 * 4,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void PolySectionSawBiquad(benchmark::State& state) {
  PolyChain chain(static_cast<int>(state.range(0)));
  if (chain.synth->CountSoundProcesses() == 0) {
    state.SkipWithError("no voice sounds");
    return;
  }
  for (auto _ : state) {
    chain.Run();
    benchmark::DoNotOptimize(chain.hostOut[0][63]);
  }
  PerVoiceSample(state);
}
// Arg 2 is the chain, 3 the chain through the voices component and envelope; 0 and 1 show what
// the section alone and the sawtooth alone cost.
BENCHMARK(PolySectionSawBiquad)->Arg(2)->Arg(3)->Arg(0)->Arg(1);

// The same chain voice by voice in scalar C++, every 64 samples summed into one output block.
void ScalarSawBiquad(benchmark::State& state) {
  const float* table = GetSawTable();
  std::vector<genmodel::BandLimited<float>> saws(4, genmodel::BandLimited<float>(table));
  std::vector<genmodel::BiquadCoefs<float>> coefs(4);
  std::vector<genmodel::Biquad<float>> filters(4);
  float freq[4];
  for (int v = 0; v < 4; ++v)
    freq[v] = 440.0f * std::pow(2.0f, static_cast<float>(kNotes[v] - 69) / 12.0f) / 22050.0f;
  alignas(16) float block[64];
  uint32_t index = 0;
  for (auto _ : state) {
    std::fill(std::begin(block), std::end(block), 0.0f);
    for (int v = 0; v < 4; ++v)
      for (int i = 0; i < 64; ++i) {
        const float x = saws[v].Step(freq[v], 0.0f, false);
        block[i] += filters[v].Step(x, coefs[v].Step(index + static_cast<uint32_t>(i), kCutoff, kQ));
      }
    index += 64;
    benchmark::DoNotOptimize(block);
    benchmark::ClobberMemory();
  }
  PerVoiceSample(state);
}
BENCHMARK(ScalarSawBiquad);

}  // namespace
