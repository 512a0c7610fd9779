// The voice layer under load: 64 held voices (16 sound processes) through the voices schematic
// of the tests (MIDI to voices -> voices -> a sine of each lane's pitch whose stage comes from the
// envelope -> packed sum -> host output) in 64-sample blocks, cost per voice-sample; and a note-on
// into an existing process, with the allocations it makes counted (goal: none).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

#include "alloc_counter.h"
#include "dsp/poly_end_point.h"
#include "dsp/stream_code.h"
#include "dsp/stream_components.h"
#include "engine/midi_message.h"
#include "engine/synth.h"
#include "engine/voices_to_poly.h"
#include "host/host_io_components.h"
#include "media/midi_voices.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/module.h"
#include "platform/mm_timer.h"

namespace {

class BoolSource : public CInst {
 public:
  explicit BoolSource(CInstCustom* parent) : CInst(-1, nullptr, parent, 0, 0) {
    auto* out = new CConnectorOut(this, 0, 0, 0);
    out->SetType(15);
    m_outputs.push_back(out);
    parent->GetContents().AppendChild(this);
  }
  bool R2L_GetBoolean(int32_t, int16_t) override { return true; }
};

struct VoicesSchematic {
  std::unique_ptr<CSynth> synth;
  CInstStreamVstOutput* out = nullptr;
  CInstMidiToVoices* midi = nullptr;
  CInstVoicesToPoly* voices = nullptr;
  std::array<std::array<float, 64>, 2> hostOut{};
  float* outs[2] = {hostOut[0].data(), hostOut[1].data()};

  VoicesSchematic() {
    plat::SetMultimediaTimersManualForTests(true);
    ComponentFactory::AddRegistrar(&RegisterHostIoComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterStreamComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterPolyComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterCodeComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterVoiceComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterMidiVoiceComponentCreators);
    SetComponentCreator(&ComponentFactory::Create);
    synth = std::make_unique<CSynth>();
    CInstCustom* root = synth->GetRootModule();
    out = static_cast<CInstStreamVstOutput*>(root->AddChild(332, 200, 10));
    out->AddChannelInput();
    midi = static_cast<CInstMidiToVoices*>(root->AddChild(365, 50, 50));
    voices = static_cast<CInstVoicesToPoly*>(root->AddChild(366, 50, 50));
    auto* inverter = static_cast<CInstStreamCode*>(root->AddChild(154, 50, 50));
    inverter->SetSourceText("polyboolin g; polyboolout off; off = !g;");
    CInst* envelope = root->AddChild(481, 50, 50);
    auto* sine = static_cast<CInstStreamCode*>(root->AddChild(154, 50, 50));
    sine->SetSourceText("polyin f; polyin s; polyout y; float p; y = sin1(p) + s * 0; p = p + f;");
    CInst* end = root->AddChild(1173, 50, 50);
    root->ConnectChildren(midi, voices, 0, 0);
    root->ConnectChildren(voices, sine, 0, 0);
    root->ConnectChildren(voices, inverter, 3, 0);
    root->ConnectChildren(inverter, envelope, 1, 0);
    root->ConnectChildren(new BoolSource(root), envelope, 0, 1);
    root->ConnectChildren(envelope, sine, 0, 1);
    root->ConnectChildren(sine, end, 1, 0);
    root->ConnectChildren(end, out, 0, 0);
    synth->CompileMainOutput(true);
  }
  ~VoicesSchematic() {
    synth.reset();
    SetComponentCreator(nullptr);
    ComponentFactory::ResetForTests();
  }
  void Note(int status, int note) { midi->L2R_Midi(synth->NewEventStamp(), MidiMessage(status, 1, note, 100), 0); }
  // One host block, as the plug-in runs it (lane updates and due events included).
  void Run(int samples = 64) {
    float* ins[2] = {nullptr, nullptr};
    synth->ProcessHostBlock(ins, outs, 0, samples, true);
  }
};

void BM_Voices64Held(benchmark::State& state) {
  VoicesSchematic s;
  for (int n = 0; n < 64; ++n) s.Note(0x90, 30 + n);
  if (s.voices->GetProcesses().size() != 16) {
    state.SkipWithError(("64 notes made " + std::to_string(s.voices->GetProcesses().size()) + " processes").c_str());
    return;
  }
  for (auto _ : state) {
    s.Run();
    benchmark::DoNotOptimize(s.hostOut[0][63]);
  }
  state.counters["ns_per_voice_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * 64 * 64,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Voices64Held);

// A held note keeps the process; each round a second note starts in lane 1 (timed, allocations
// counted) and is released and left to end outside the timing.
void BM_NoteOnIntoExistingProcess(benchmark::State& state) {
  VoicesSchematic s;
  s.Note(0x90, 60);
  s.Run();
  long allocations = 0;
  for (auto _ : state) {
    allocations += static_cast<long>(CountAllocations([&] { s.Note(0x90, 64); }));
    state.PauseTiming();
    s.Run(4);
    s.Note(0x80, 64);
    s.Run(4);
    state.ResumeTiming();
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  if (s.voices->GetProcesses().size() != 1) state.SkipWithError("the note opened another process");
  if (allocations != 0) state.SkipWithError("a note-on allocated");
}
BENCHMARK(BM_NoteOnIntoExistingProcess)->Unit(benchmark::kMicrosecond);

}  // namespace
