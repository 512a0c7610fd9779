/*
 * Times the engine's host block processing. One benchmark runs a 64-sample stereo block through an
 * output section with nothing connected. The other runs the same 64 samples cut into sub-blocks
 * around 100 MIDI note-on events sent to a child module's input. Both put the multimedia timers in
 * manual test mode and count one item per whole block.
 */
#include <benchmark/benchmark.h>

#include <array>

#include "engine/midi_message.h"
#include "engine/scheduler.h"
#include "engine/timed_event.h"
#include "host/host_io_components.h"
#include "model/factory.h"
#include "model/module.h"
#include "platform/mm_timer.h"
#include "test_output_section.h"

namespace {

struct Bench {
  CSynth synth;
  // The section is registered with the engine in the constructor and unregistered in the
  // destructor. It must therefore outlive neither the engine nor that call.
  TestOutputSection out{&synth, "ret;", false};
  std::array<std::array<float, 64>, 2> data{};
  float* channels[2] = {data[0].data(), data[1].data()};
  Bench() {
    synth.SetHostAudioOutput(&out);
    // Compiling comes after the output is set, so the compiled main output includes this section.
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
  ComponentFactory::AddRegistrar(&RegisterHostIoComponentCreators);
  SetComponentCreator(&ComponentFactory::Create);
  {
    Bench b;
    // The exported module's MIDI input, fed by the host MIDI input component.
    auto* module = static_cast<CInstCustom*>(b.synth.GetRootModule()->AddChild(1, 10, 10));
    module->AddChild(73, 1, 1);
    b.synth.AddHostMidiInputLink(module->Inputs()[0], "MidiIn");
    const MidiMessage note(0x90, 1, 60, 100);
    for (auto _ : state) {
      // The host face cuts its block at each event: 100 events over 64 samples.
      int at = 0;
      for (int i = 0; i < 100; ++i) {
        // With 100 events over 64 samples, several events share an offset. For example, i = 0 and
        // 1 give 0, i = 2 and 3 give 1, and i = 99 gives 63. A sub-block is rendered only when the
        // offset moves forward.
        const int offset = i * 64 / 100;
        if (offset > at) {
          b.synth.ProcessHostBlock(nullptr, b.channels, at, offset - at, true);
          at = offset;
        }
        b.synth.OnHostMidiEvent(note);
      }
      // This renders the tail from the last event to sample 64, so the sub-blocks always add up to
      // exactly 64 samples per iteration.
      b.synth.ProcessHostBlock(nullptr, b.channels, at, 64 - at, true);
    }
  }
  SetComponentCreator(nullptr);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BlockWith100MidiEvents);

}  // namespace
