// The selector in running stream code: an index change on a section of 50 lane-maths components
// re-links it (the time the audio thread may wait for the engine lock; the goal is under 1 ms),
// and a block through the selector beside the same block through a direct link.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "dsp/stream_components.h"
#include "engine/synth.h"
#include "host/host_io_components.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/module.h"
#include "platform/mm_timer.h"
#include "prims/route_components.h"

namespace {

// An Int index (or a Float gain) for the schematic.
class Value : public CInst {
 public:
  Value(CInstCustom* parent, int type, float value) : CInst(-1, nullptr, parent, 0, 0), value(value) {
    auto* out = new CConnectorOut(this, 0, 0, 0);
    out->SetType(type);
    m_outputs.push_back(out);
    parent->GetContents().AppendChild(this);
  }
  float R2L_GetFloat(int32_t, int16_t) override { return value; }
  int32_t R2L_GetInt(int32_t, int16_t) override { return static_cast<int32_t>(value); }
  float value;
};

// Host in (two channels) → 50 multiplies and adds → selector input 1, host in channel 1 →
// selector input 2, selector → host out; or the chain straight into host out.
struct Section {
  std::unique_ptr<CSynth> synth;
  CInstStreamVstInput* in = nullptr;
  CInstStreamVstOutput* out = nullptr;
  Value* index = nullptr;
  std::array<std::array<float, 64>, 2> hostIn{};
  std::array<std::array<float, 64>, 2> hostOut{};
  float* ins[2] = {hostIn[0].data(), hostIn[1].data()};
  float* outs[2] = {hostOut[0].data(), hostOut[1].data()};

  explicit Section(bool selector) {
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
    in->AddChannelOutput();
    out->AddChannelInput();
    auto* gain = new Value(root, 2, 0.999f);
    CInst* prev = in;
    for (int k = 0; k < 50; ++k) {
      CInst* c = root->AddChild(k % 2 ? 15 : 20, 50, 50);  // add, multiply
      root->ConnectChildren(prev, c, 0, 0);
      if (k % 2)
        root->ConnectChildren(in, c, 1, 1);
      else
        root->ConnectChildren(gain, c, 0, 1);
      prev = c;
    }
    if (selector) {
      index = new Value(root, 3, 0);
      CInst* sel = root->AddChild(137, 150, 10);
      root->ConnectChildren(index, sel, 0, 0);
      root->ConnectChildren(prev, sel, 0, 1);
      root->ConnectChildren(in, sel, 1, 2);
      prev = sel;
    }
    root->ConnectChildren(prev, out, 0, 0);
    synth->CompileMainOutput(true);
  }
  ~Section() {
    synth.reset();
    SetComponentCreator(nullptr);
  }
  void Run() {
    in->SetHostInputs(ins, 0, 64);
    out->SetHostBuffers(outs, true);
    out->ProcessBlock(0, 64, 2);
  }
};

void IndexChangeReLinksFiftyComponents(benchmark::State& state) {
  Section s(true);
  float value = 0;
  for (auto _ : state) {
    value = 1 - value;
    s.index->value = value;
    s.index->Outputs()[0]->L2R_TriggerId(s.synth->NewEventStamp());
    benchmark::DoNotOptimize(s.out->GetSection().GetBlockCode());
  }
}
BENCHMARK(IndexChangeReLinksFiftyComponents)->Unit(benchmark::kMicrosecond);

void BlockThroughTheSelector(benchmark::State& state) {
  Section s(true);
  for (auto _ : state) {
    s.Run();
    benchmark::DoNotOptimize(s.hostOut[0][63]);
  }
}
BENCHMARK(BlockThroughTheSelector);

void BlockThroughADirectLink(benchmark::State& state) {
  Section s(false);
  for (auto _ : state) {
    s.Run();
    benchmark::DoNotOptimize(s.hostOut[0][63]);
  }
}
BENCHMARK(BlockThroughADirectLink);

}  // namespace
