// The modulation matrix in running stream code: 16 sources (multiplies of the host input) summed
// into 8 outputs by 64 pairs, a block of 64 samples through the section, beside the same section
// routed to nothing (no source is compiled then: the silence and the host copies alone) and
// beside the same work written with SSE intrinsics (the 16 multiplies and the 64 adds). The
// cost per sample of the first minus the second is set against the third; the goal is at most
// 1.5 times.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <array>
#include <memory>
#include <string>

#include "dsp/stream_components.h"
#include "engine/synth.h"
#include "host/host_io_components.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/module.h"
#include "platform/mm_timer.h"
#include "prims/route_components.h"

namespace {

constexpr int kSources = 16, kOutputs = 8, kSamples = 64;

class Value : public CInst {
 public:
  Value(CInstCustom* parent, int type, float value) : CInst(-1, nullptr, parent, 0, 0), value(value) {
    auto* out = new CConnectorOut(this, 0, 0, 0);
    out->SetType(type);
    m_outputs.push_back(out);
    parent->GetContents().AppendChild(this);
  }
  float R2L_GetFloat(int32_t, int16_t) override { return value; }
  void R2L_GetString(std::string& out, int32_t, int16_t) override { out = text; }
  float value;
  std::string text;
};

// Every source to the output source % 8, and to output (source + 3) % 8, and so on: 4 pairs
// per source, 8 sources per output.
std::string Routing() {
  std::string text;
  for (int s = 0; s < kSources; ++s)
    for (int k = 0; k < 4; ++k) text += std::to_string(s) + "," + std::to_string((s + 2 * k) % kOutputs) + ",";
  return text;
}

// Host in → 16 multiplies (the sources) → the matrix → 8 host output channels.
struct Section {
  std::unique_ptr<CSynth> synth;
  CInstStreamVstInput* in = nullptr;
  CInstStreamVstOutput* out = nullptr;
  std::array<std::array<float, kSamples>, kOutputs> hostIn{};
  std::array<std::array<float, kSamples>, kOutputs> hostOut{};
  std::array<float*, kOutputs> ins{}, outs{};

  explicit Section(bool routed) {
    plat::SetMultimediaTimersManualForTests(true);
    ComponentFactory::AddRegistrar(&RegisterHostIoComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterStreamComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterRoutingComponentCreators);
    SetComponentCreator(&ComponentFactory::Create);
    synth = std::make_unique<CSynth>();
    CInstCustom* root = synth->GetRootModule();
    in = static_cast<CInstStreamVstInput*>(root->AddChild(207, 1, 10));
    out = static_cast<CInstStreamVstOutput*>(root->AddChild(332, 200, 10));
    in->AddChannelOutput();
    for (int d = 0; d < kOutputs; ++d) out->AddChannelInput();
    CInst* matrix = root->AddChild(541, 150, 10);
    for (int s = 0; s < kSources; ++s) {
      auto* gain = new Value(root, 2, 0.5f + static_cast<float>(s));
      CInst* mul = root->AddChild(20, 50, 50);
      root->ConnectChildren(in, mul, 0, 0);
      root->ConnectChildren(gain, mul, 0, 1);
      root->ConnectChildren(mul, matrix, 0, s + 1);
    }
    for (int d = 0; d < kOutputs; ++d) root->ConnectChildren(matrix, out, d, d);
    auto* text = new Value(root, 1, 0);
    text->text = routed ? Routing() : "";
    root->ConnectChildren(text, matrix, 0, 0);
    synth->CompileMainOutput(true);
    for (int c = 0; c < kOutputs; ++c) {
      ins[c] = hostIn[c].data();
      outs[c] = hostOut[c].data();
      for (int i = 0; i < kSamples; ++i) hostIn[c][i] = 0.01f * static_cast<float>(i);
    }
  }
  ~Section() {
    synth.reset();
    SetComponentCreator(nullptr);
  }
  void Run() {
    in->SetHostInputs(ins.data(), 0, kSamples);
    out->SetHostBuffers(outs.data(), true);
    out->ProcessBlock(0, kSamples, kOutputs);
  }
};

void BlockThroughTheMatrix(benchmark::State& state) {
  Section s(true);
  for (auto _ : state) {
    s.Run();
    benchmark::DoNotOptimize(s.hostOut[0][63]);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BlockThroughTheMatrix);

void BlockThroughTheMatrixRoutedToNothing(benchmark::State& state) {
  Section s(false);
  for (auto _ : state) {
    s.Run();
    benchmark::DoNotOptimize(s.hostOut[0][63]);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BlockThroughTheMatrixRoutedToNothing);

// The same work per sample on aligned slots: 16 multiplies into the source slots, then 8 loads,
// 56 adds and 8 stores of four lanes.
void TheSameAddsInIntrinsics(benchmark::State& state) {
  alignas(16) static float sources[kSources][4];
  alignas(16) static float outputs[kOutputs][4];
  alignas(16) static float input[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  alignas(16) static float gains[kSources][4];
  for (int s = 0; s < kSources; ++s)
    for (int l = 0; l < 4; ++l) gains[s][l] = 0.5f + static_cast<float>(s);
  for (int s = 0; s < kSources; ++s)
    for (int l = 0; l < 4; ++l) sources[s][l] = static_cast<float>(s + l);
  std::array<std::array<int, 8>, kOutputs> routes{};
  std::array<int, kOutputs> counts{};
  for (int s = 0; s < kSources; ++s)
    for (int k = 0; k < 4; ++k) {
      const int d = (s + 2 * k) % kOutputs;
      routes[d][counts[d]++] = s;
    }
  for (auto _ : state) {
    for (int i = 0; i < kSamples; ++i) {
      for (int s = 0; s < kSources; ++s) _mm_store_ps(sources[s], _mm_mul_ps(_mm_load_ps(input), _mm_load_ps(gains[s])));
      for (int d = 0; d < kOutputs; ++d) {
        __m128 sum = _mm_load_ps(sources[routes[d][0]]);
        for (int k = 1; k < counts[d]; ++k) sum = _mm_add_ps(sum, _mm_load_ps(sources[routes[d][k]]));
        _mm_store_ps(outputs[d], sum);
      }
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(outputs[0][0]);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(TheSameAddsInIntrinsics);

}  // namespace
