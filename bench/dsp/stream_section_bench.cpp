// The mono output section per sample: the fixed cost of an empty section (the block function of
// prologue and epilogue, WriteSample of two channels), and a 64-sample block through ten lane-maths
// components beside a hand-written loop of the same four-lane operations in SSE intrinsics.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <array>
#include <memory>

#include "dsp/stream_components.h"
#include "engine/synth.h"
#include "host/host_io_components.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/module.h"
#include "platform/mm_timer.h"

namespace {

// A Float value for the stream.
class Gain : public CInst {
 public:
  explicit Gain(CInstCustom* parent) : CInst(-1, nullptr, parent, 0, 0) {
    auto* out = new CConnectorOut(this, 0, 0, 0);
    out->SetType(2);
    m_outputs.push_back(out);
    parent->GetContents().AppendChild(this);
  }
  float R2L_GetFloat(int32_t, int16_t) override { return 0.5f; }
};

struct Section {
  std::unique_ptr<CSynth> synth;
  CInstStreamVstInput* in = nullptr;
  CInstStreamVstOutput* out = nullptr;
  std::array<std::array<float, 64>, 2> hostIn{};
  std::array<std::array<float, 64>, 2> hostOut{};
  float* ins[2] = {hostIn[0].data(), hostIn[1].data()};
  float* outs[2] = {hostOut[0].data(), hostOut[1].data()};

  explicit Section(bool components) {
    plat::SetMultimediaTimersManualForTests(true);
    ComponentFactory::AddRegistrar(&RegisterHostIoComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterStreamComponentCreators);
    SetComponentCreator(&ComponentFactory::Create);
    synth = std::make_unique<CSynth>();
    CInstCustom* root = synth->GetRootModule();
    in = static_cast<CInstStreamVstInput*>(root->AddChild(207, 1, 10));
    out = static_cast<CInstStreamVstOutput*>(root->AddChild(332, 200, 10));
    for (int c = 0; c < 2; ++c) {
      in->AddChannelOutput();
      out->AddChannelInput();
    }
    for (int i = 0; i < 64; ++i) {
      hostIn[0][i] = 0.01f * static_cast<float>(i);
      hostIn[1][i] = 1.0f - 0.02f * static_cast<float>(i);
    }
    if (components) {
      auto* gain = new Gain(root);
      // mul, add, mul, sub, min, max, abs, add, mul, sub
      const int ids[10] = {20, 15, 20, 295, 86, 85, 1133, 15, 20, 295};
      const int second[10] = {2, 1, 2, 1, 0, 1, -1, 0, 2, 1};  // in0, in1, the gain; -1 none
      CInst* prev = nullptr;
      for (int k = 0; k < 10; ++k) {
        CInst* c = root->AddChild(ids[k], 50, 50);
        if (prev)
          root->ConnectChildren(prev, c, 0, 0);
        else
          root->ConnectChildren(in, c, 0, 0);
        if (second[k] == 2) root->ConnectChildren(gain, c, 0, 1);
        if (second[k] == 0 || second[k] == 1) root->ConnectChildren(in, c, second[k], 1);
        prev = c;
      }
      root->ConnectChildren(prev, out, 0, 0);
    }
    synth->CompileMainOutput(true);
  }
  ~Section() {
    synth.reset();
    SetComponentCreator(nullptr);
  }
  // The section's block alone, as the engine's block loop calls it for a slice.
  void Run() {
    in->SetHostInputs(ins, 0, 64);
    out->SetHostBuffers(outs, true);
    out->ProcessBlock(0, 64, 2);
  }
};

void PerSample(benchmark::State& state) {
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 64, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void EmptySectionPerSample(benchmark::State& state) {
  Section s(false);
  for (auto _ : state) {
    s.out->SetHostBuffers(s.outs, true);
    s.out->ProcessBlock(0, 64, 2);
    benchmark::DoNotOptimize(s.hostOut[0][63]);
  }
  PerSample(state);
}
BENCHMARK(EmptySectionPerSample);

void TenComponentSectionPerSample(benchmark::State& state) {
  Section s(true);
  for (auto _ : state) {
    s.Run();
    benchmark::DoNotOptimize(s.hostOut[0][63]);
  }
  PerSample(state);
}
BENCHMARK(TenComponentSectionPerSample);

// The same ten operations on four lanes per sample, each result in its cell, then lane 0 out.
void HandWrittenSseLoopPerSample(benchmark::State& state) {
  Section s(false);
  alignas(16) static __m128 cells[16];
  const __m128 gain = _mm_set1_ps(0.5f);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) {
      cells[0] = _mm_set1_ps(s.hostIn[0][i]);
      cells[1] = _mm_set1_ps(s.hostIn[1][i]);
      cells[2] = _mm_mul_ps(cells[0], gain);
      cells[3] = _mm_add_ps(cells[2], cells[1]);
      cells[4] = _mm_mul_ps(cells[3], gain);
      cells[5] = _mm_sub_ps(cells[4], cells[1]);
      cells[6] = _mm_min_ps(cells[5], cells[0]);
      cells[7] = _mm_max_ps(cells[6], cells[1]);
      cells[8] = _mm_and_ps(cells[7], absMask);
      cells[9] = _mm_add_ps(cells[8], cells[0]);
      cells[10] = _mm_mul_ps(cells[9], gain);
      cells[11] = _mm_sub_ps(cells[10], cells[1]);
      s.hostOut[0][i] = _mm_cvtss_f32(cells[11]);
      s.hostOut[1][i] = 0.0f;
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(s.hostOut[0][63]);
  }
  PerSample(state);
}
BENCHMARK(HandWrittenSseLoopPerSample);

}  // namespace
