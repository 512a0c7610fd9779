#include <benchmark/benchmark.h>

#include <array>

#include "engine/midi_message.h"
#include "engine/scheduler.h"
#include "engine/timed_event.h"
#include "platform/mm_timer.h"
#include "test_output_section.h"

namespace {

// Queues each host message as a timed event at the scheduler clock plus its offset.
struct HostMidiQueue : IHostMidiInput {
  CSynth* engine;
  double at = 0.0;
  explicit HostMidiQueue(CSynth* e) : engine(e) {}
  void PostMidiMessage(const MidiMessage& m) override {
    engine->ScheduleEvent(new CTimedEventMIDI(nullptr, m, 0, engine->GetScheduler()->GetClock() + at));
  }
};

struct Bench {
  CSynth synth;
  TestOutputSection out{&synth, "ret;", false};
  std::array<std::array<float, 64>, 2> data{};
  float* channels[2] = {data[0].data(), data[1].data()};
  Bench() {
    synth.SetHostAudioOutput(&out);
    synth.CompileMainOutput(true);
  }
  ~Bench() { synth.ClearHostAudioOutput(&out); }
};

void EmptySectionBlock(benchmark::State& state) {
  plat::SetMultimediaTimersManualForTests(true);
  Bench b;
  for (auto _ : state) {
    b.synth.ProcessHostBlock(nullptr, b.channels, 0, 64, true);
    benchmark::DoNotOptimize(b.data[0][63]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EmptySectionBlock);

void BlockWith100MidiEvents(benchmark::State& state) {
  plat::SetMultimediaTimersManualForTests(true);
  Bench b;
  HostMidiQueue queue(&b.synth);
  b.synth.SetHostMidiInput(&queue);
  const MidiMessage note(0x90, 1, 60, 100);
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      queue.at = (i % 64) / 44100.0;
      b.synth.OnHostMidiEvent(note);
    }
    b.synth.ProcessHostBlock(nullptr, b.channels, 0, 64, true);
  }
  b.synth.ClearHostMidiInput(&queue);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BlockWith100MidiEvents);

}  // namespace
