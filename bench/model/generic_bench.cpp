// Generic-typed components against plain links: 100 chained Float Adds pulled once per trigger
// beside 100 plain pass-through components (the goal: at most 3 times the cost per component),
// and a 4096-element FloatArray Add pulled twice per stamp (built once per stamp, no allocation
// after the first build). Heap allocations are counted by the global operator new of this binary.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "engine/synth.h"
#include "model/connector.h"
#include "model/inst.h"
#include "model/module.h"
#include "prims/generic_arith.h"
#include "alloc_counter.h"


namespace {

constexpr int kFloat = 2;
constexpr int kFloatArray = 23;
constexpr int kChain = 100;
constexpr int kElements = 4096;

// A component with hand-made connectors of one type.
class Node : public CInst {
 public:
  Node(CInstCustom* parent, int type, bool hasInput, bool hasOutput) : CInst(0, nullptr, parent, 0, 0) {
    if (hasInput) {
      auto* in = new CConnectorIn(this, 0, 0, 0);
      in->SetType(type);
      m_inputs.push_back(in);
    }
    if (hasOutput) {
      auto* out = new CConnectorOut(this, 0, 0, 0);
      out->SetType(type);
      m_outputs.push_back(out);
    }
    parent->GetContents().AppendChild(this);
  }
};

// The head of a chain: answers a float and a list.
class Source : public Node {
 public:
  Source(CInstCustom* parent, int type) : Node(parent, type, false, true) {}
  float R2L_GetFloat(int32_t, int16_t) override { return 1.0f; }
  CFloatArray* R2L_GetFloatArray(int32_t, int16_t) override {
    ++pulls;
    return &list;
  }
  CFloatArray list;
  int pulls = 0;
};

// A plain link stage: passes the trigger on and answers its input's value.
class PassThrough : public Node {
 public:
  explicit PassThrough(CInstCustom* parent) : Node(parent, kFloat, true, true) {}
  void L2R_TriggerId(int32_t stamp, int16_t) override { m_outputs[0]->L2R_TriggerId(stamp); }
  float R2L_GetFloat(int32_t stamp, int16_t) override { return m_inputs[0]->R2L_GetFloat(stamp); }
};

// The end of a chain: pulls its input when triggered.
class Sink : public Node {
 public:
  explicit Sink(CInstCustom* parent) : Node(parent, kFloat, true, false) {}
  void L2R_TriggerId(int32_t stamp, int16_t) override { value = m_inputs[0]->R2L_GetFloat(stamp); }
  float value = 0;
};

struct World {
  CSynth synth;
  CInstCustom* module;
  World() {
    module = new CInstCustom(1, &synth, synth.GetRootModule(), 0, 0);
    synth.GetRootModule()->GetContents().AppendChild(module);
  }
};

// A chain of kChain stages between a source and a sink; generic: Float Adds (input 1 unlinked).
struct Chain : World {
  Source* source;
  Sink* sink;
  explicit Chain(bool generic) {
    source = new Source(module, kFloat);
    CInst* prev = source;
    for (int i = 0; i < kChain; ++i) {
      CInst* stage;
      if (generic) {
        stage = new CInstAllAdd(CInstAllAdd::kTypeId, &synth, module, 0, 0);
        module->GetContents().AppendChild(stage);
      } else {
        stage = new PassThrough(module);
      }
      module->ConnectChildren(prev, stage, 0, 0);
      prev = stage;
    }
    sink = new Sink(module);
    module->ConnectChildren(prev, sink, 0, 0);
  }
  void Trigger() { source->Outputs()[0]->L2R_TriggerId(source->NewEventStamp()); }
};

void RunChain(benchmark::State& state, bool generic) {
  Chain c(generic);
  alloc_counter::Begin();
  for (auto _ : state) {
    c.Trigger();
    benchmark::DoNotOptimize(c.sink->value);
  }
  state.SetItemsProcessed(state.iterations() * kChain);
  state.counters["allocs_per_trigger"] = benchmark::Counter(
      static_cast<double>(alloc_counter::End()) / static_cast<double>(state.iterations()));
  state.counters["sink"] = c.sink->value;
}

void BM_PlainChain(benchmark::State& state) { RunChain(state, false); }
BENCHMARK(BM_PlainChain);

void BM_GenericFloatAddChain(benchmark::State& state) { RunChain(state, true); }
BENCHMARK(BM_GenericFloatAddChain);

// Both chains timed side by side: the cost of a generic Add per component against a plain stage.
void BM_GenericToPlainRatio(benchmark::State& state) {
  Chain plain(false);
  Chain generic(true);
  using Clock = std::chrono::steady_clock;
  Clock::duration plainTime{}, genericTime{};
  for (auto _ : state) {
    for (int n = 0; n < 100; ++n) {
      auto t0 = Clock::now();
      plain.Trigger();
      auto t1 = Clock::now();
      generic.Trigger();
      auto t2 = Clock::now();
      plainTime += t1 - t0;
      genericTime += t2 - t1;
    }
  }
  const double ratio = static_cast<double>(genericTime.count()) / static_cast<double>(plainTime.count());
  state.counters["generic_per_plain"] = ratio;
  state.counters["goal_met"] = ratio <= 3.0 ? 1 : 0;
}
BENCHMARK(BM_GenericToPlainRatio);

// A 4096-element FloatArray Add pulled twice per stamp.
void BM_ArrayAdd4096(benchmark::State& state) {
  World w;
  Source* a = new Source(w.module, kFloatArray);
  Source* b = new Source(w.module, kFloatArray);
  a->list.assign(kElements, 1.0f);
  b->list.assign(kElements, 2.0f);
  auto* add = new CInstAllAdd(CInstAllAdd::kTypeId, &w.synth, w.module, 0, 0);
  w.module->GetContents().AppendChild(add);
  w.module->ConnectChildren(a, add, 0, 0);
  w.module->ConnectChildren(b, add, 0, 1);
  CConnectorOut* out = add->Outputs()[0];
  benchmark::DoNotOptimize(out->R2L_GetFloatArray(add->NewEventStamp()));  // the first build
  const int pullsBefore = a->pulls;
  alloc_counter::Begin();
  for (auto _ : state) {
    const int32_t stamp = add->NewEventStamp();
    benchmark::DoNotOptimize(out->R2L_GetFloatArray(stamp));
    benchmark::DoNotOptimize(out->R2L_GetFloatArray(stamp));
  }
  state.SetItemsProcessed(state.iterations() * kElements);
  state.counters["builds_per_stamp"] =
      benchmark::Counter(static_cast<double>(a->pulls - pullsBefore) / static_cast<double>(state.iterations()));
  state.counters["allocs_per_stamp"] = benchmark::Counter(
      static_cast<double>(alloc_counter::End()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ArrayAdd4096);

}  // namespace
