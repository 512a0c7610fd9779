// Poly sections off the audio path and on it: a voice start (InitLane, which runs the section's
// init code on the end point's own scratch copy and copies the lane back) over 64 KB of poly data,
// with the allocations it makes counted (goal: none, under 20 us), and the recompile of a 200-line
// DSP text in a DSP code component (goal: under 30 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "asm/compiled_code.h"
#include "dsp/poly_end_point.h"
#include "dsp/stream_code.h"
#include "dsp/stream_components.h"
#include "engine/sound_process.h"
#include "engine/synth.h"
#include "host/host_io_components.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/module.h"
#include "platform/mm_timer.h"
#include "test_start_point.h"
#include "alloc_counter.h"


namespace {

struct Engine {
  std::unique_ptr<CSynth> synth;
  CInstCustom* root = nullptr;
  Engine() {
    plat::SetMultimediaTimersManualForTests(true);
    ComponentFactory::AddRegistrar(&RegisterHostIoComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterStreamComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterPolyComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterCodeComponentCreators);
    SetComponentCreator(&ComponentFactory::Create);
    synth = std::make_unique<CSynth>();
    root = synth->GetRootModule();
  }
};

// start -> DSP code with a 4100-element array (over 64 KB) and per-voice state -> poly-to-mono -> host
// output.
void BM_VoiceStartInitLane(benchmark::State& state) {
  Engine e;
  auto* out = static_cast<CInstStreamVstOutput*>(e.root->AddChild(332, 200, 10));
  auto* start = new TestStartPoint(e.root);
  auto* code = static_cast<CInstStreamCode*>(e.root->AddChild(154, 50, 10));
  code->SetSourceText("polyin f; polyout y; float t[4100]; float p = 0.25; y = sin1(p) + t[7]; p = p + f;");
  auto* end = static_cast<CInstStreamPolyToMonoBase*>(e.root->AddChild(1173, 100, 10));
  e.root->ConnectChildren(start, code, 0, 0);
  e.root->ConnectChildren(code, end, 1, 0);
  e.root->ConnectChildren(end, out, 0, 0);
  e.synth->CompileMainOutput(true);
  if (end->GetPolyDataSize() < 65536) {
    state.SkipWithError("the poly data is smaller than 64 KB");
    return;
  }
  CSoundProcess* p = start->StartProcess({60, 61, 62, 63});
  int lane = 0;
  long allocations = 0;
  for (auto _ : state) {
    allocations += static_cast<long>(CountAllocations([&] { end->InitLane(1, p, lane); }));
    lane = (lane + 1) & 3;
    benchmark::DoNotOptimize(p->GetDataMemory());
  }
  state.counters["poly_bytes"] = end->GetPolyDataSize();
  state.counters["allocations"] = static_cast<double>(allocations);
  if (allocations != 0) state.SkipWithError("a voice start allocated");
}
BENCHMARK(BM_VoiceStartInitLane)->Unit(benchmark::kMicrosecond);

// A voice's code as users write it: phases, a filter, an envelope-like ramp and a small table,
// repeated to 200 lines.
std::string TwoHundredLines() {
  std::string text = "polyin f, g; polyout y; float p, q, lp, env = 1, w[8]; int k; double acc;\n";
  const char* const lines[] = {
      "p = p + f; p = p - floor(p);",
      "q = q + f * 2.01; q = q - floor(q);",
      "y = sin1(p) * 0.5 + sin1(q) * 0.25;",
      "lp = lp + (y - lp) * g;",
      "env = max(env * 0.9995, 0.001);",
      "k = (k + 1) & 7;",
      "w[k] = lp * env;",
      "acc = acc * 0.99 + w[k];",
      "y = y < -1 ? -1 : (y > 1 ? 1 : y);",
      "y = lp * env + abs(acc) * 0.001;",
  };
  for (int l = 1; l < 200; ++l) text += std::string(lines[l % 10]) + "\n";
  return text;
}

// The text is set anew each time: translation, assembly, connectors and variable binding.
void BM_Recompile200Lines(benchmark::State& state) {
  Engine e;
  auto* code = static_cast<CInstStreamCode*>(e.root->AddChild(154, 50, 10));
  const std::string text = TwoHundredLines();
  for (auto _ : state) {
    code->SetSourceText(text);
    benchmark::DoNotOptimize(code->GetCode());
  }
  if (!code->GetCode() || code->GetCode()->Failed() || code->HasError()) state.SkipWithError("the text does not compile");
}
BENCHMARK(BM_Recompile200Lines)->Unit(benchmark::kMillisecond);

}  // namespace
