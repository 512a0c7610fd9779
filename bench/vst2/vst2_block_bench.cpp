// The VST2 effect's block: 64 frames with 10 queued MIDI events through processEvents and
// processReplacing (the MIDI is echoed back to the host), against the same slices and events fed
// to the engine straight. The wrapper's own cost is the difference (the goal: at most 1 us);
// heap allocations inside processEvents and processReplacing are counted (the goal: none).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "alloc_counter.h"
#include "engine/app_settings.h"
#include "engine/component_install.h"
#include "engine/midi_message.h"
#include "engine/startup.h"
#include "engine/registry_key.h"
#include "engine/synth.h"
#include "platform/file.h"
#include "platform/home_folder.h"
#include "vst2/vst2_entry.h"
#include "vst2/vst2_synth.h"
#include "../../tests/vst2/vst2_fixture.h"

namespace {

constexpr int kFrames = 64;
constexpr int kEvents = 10;

VstTimeInfo g_time{};

VstIntPtr BenchHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetTime: return reinterpret_cast<VstIntPtr>(&g_time);
    case audioMasterProcessEvents: return 1;
    case audioMasterCanDo: return 1;
    default: return 0;
  }
}

// One effect of the fixture (three Mono inputs, MIDI in to MIDI out), resumed, with its block's
// events and buffers.
struct BenchEffect {
  std::string home = std::filesystem::temp_directory_path() / "qx_bench_vst2";
  AEffect* effect = nullptr;
  std::vector<VstMidiEvent> midi = std::vector<VstMidiEvent>(kEvents);
  std::vector<uint8_t> block = std::vector<uint8_t>(sizeof(VstEvents) + kEvents * sizeof(VstEvent*));
  std::vector<float> samples = std::vector<float>(4 * kFrames, 0.25f);
  float* inputs[3] = {&samples[0], &samples[kFrames], &samples[2 * kFrames]};
  float* outputs[1] = {&samples[3 * kFrames]};

  BenchEffect() {
    std::filesystem::create_directories(home);
    plat::SetHomeFolderForTests(home);
    SetRegistryStoreForTests(std::make_unique<plat::RegistryStore>());
    InstallBuiltComponents();
    g_time.sampleRate = 44100;
    g_time.tempo = 120;
    g_time.flags = kVstTransportPlaying | kVstTempoValid;
    const std::vector<uint8_t> stream = Fixture(false).Stream(Settings());
    g_schematicStream = new CMemFile;
    g_schematicStream->Write(stream.data(), static_cast<unsigned>(stream.size()));
    g_schematicStream->SeekToBegin();
    g_resourcesLoaded = true;
    effect = CreateVst2Effect(&BenchHost);
    if (!effect) return;
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0);
    effect->dispatcher(effect, effSetBlockSize, 0, kFrames, nullptr, 0);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0);
    auto* events = reinterpret_cast<VstEvents*>(block.data());
    events->numEvents = kEvents;
    for (int i = 0; i < kEvents; ++i) {
      VstMidiEvent& m = midi[size_t(i)];
      m.type = kVstMidiType;
      m.byteSize = sizeof(VstMidiEvent);
      m.deltaFrames = 3 + 6 * i;
      m.midiData[0] = static_cast<char>(i % 2 ? 0x80 : 0x90);
      m.midiData[1] = 60;
      m.midiData[2] = 100;
      events->events[i] = reinterpret_cast<VstEvent*>(&m);
    }
  }
  ~BenchEffect() {
    if (effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
    ResetVst2EntryForTests();
    ResetStartupForTests();
    SetRegistryStoreForTests(nullptr);
    plat::SetHomeFolderForTests("");
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
  CVst2Synth* Synth() const { return static_cast<CVst2Synth*>(static_cast<AudioEffect*>(effect->object)); }
};

void BM_Vst2BlockWith10Events(benchmark::State& state) {
  BenchEffect b;
  if (!b.effect) return state.SkipWithError("no effect");
  auto* events = reinterpret_cast<VstEvents*>(b.block.data());
  size_t allocations = 0;
  for (auto _ : state) {
    alloc_counter::Begin();
    b.effect->dispatcher(b.effect, effProcessEvents, 0, 0, events, 0);
    b.effect->processReplacing(b.effect, b.inputs, b.outputs, kFrames);
    allocations += alloc_counter::End();
    benchmark::DoNotOptimize(b.samples.data());
  }
  state.counters["allocs_per_block"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Vst2BlockWith10Events)->Unit(benchmark::kNanosecond);

// The same eleven slices and ten events given to the engine without the effect around it.
void BM_EngineSlicesAlone(benchmark::State& state) {
  BenchEffect b;
  if (!b.effect) return state.SkipWithError("no effect");
  CSynth* synth = b.Synth()->GetSynth();
  float* inputs[CVst2Synth::kMaxChannels] = {b.inputs[0], b.inputs[1], b.inputs[2]};
  float* outputs[CVst2Synth::kMaxChannels] = {b.outputs[0]};
  for (auto _ : state) {
    int pos = 0;
    for (const VstMidiEvent& m : b.midi) {
      synth->ProcessHostBlock(inputs, outputs, pos, m.deltaFrames - pos, true);
      pos = m.deltaFrames;
      synth->OnHostMidiEvent(CVst2Synth::ConvertHostMidiEvent(m));
    }
    synth->ProcessHostBlock(inputs, outputs, pos, kFrames - pos, true);
    benchmark::DoNotOptimize(b.samples.data());
  }
}
BENCHMARK(BM_EngineSlicesAlone)->Unit(benchmark::kNanosecond);

}  // namespace
