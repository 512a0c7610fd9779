// Triggers and float pulls through links: a chain of 1000 components and a fan-out to 1000
// inputs. Reports link traversals per second and heap allocations per trigger (counted by the
// global operator new of this binary).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/synth.h"
#include "model/connector.h"
#include "model/inst.h"
#include "model/link.h"
#include "model/module.h"
#include "alloc_counter.h"


namespace {

constexpr int kFloat = 2;
constexpr int kCount = 1000;

// Pulls its input's float when triggered and passes the trigger on with the same stamp.
class Relay : public CInst {
 public:
  Relay(CInstCustom* parent, bool hasInput, bool hasOutput) : CInst(0, nullptr, parent, 0, 0) {
    if (hasInput) {
      auto* in = new CConnectorIn(this, 0, 0, 0);
      in->SetType(kFloat);
      m_inputs.push_back(in);
    }
    if (hasOutput) {
      auto* out = new CConnectorOut(this, 0, 0, 0);
      out->SetType(kFloat);
      m_outputs.push_back(out);
    }
    parent->GetContents().AppendChild(this);
  }
  void L2R_TriggerId(int32_t stamp, int16_t) override {
    if (!IsNewEventStamp(stamp, m_lastStamp)) return;
    m_value = m_inputs[0]->R2L_GetFloat(stamp) + 1.0f;
    if (!m_outputs.empty()) m_outputs[0]->L2R_TriggerId(stamp);
  }
  float R2L_GetFloat(int32_t, int16_t) override { return m_value; }
  float m_value = 0.0f;
  int32_t m_lastStamp = -1;
};

struct Graph {
  CSynth synth;
  CInstCustom* module;
  Relay* source;
  std::vector<Relay*> nodes;
  Graph() {
    module = new CInstCustom(1, &synth, synth.GetRootModule(), 0, 0);
    synth.GetRootModule()->GetContents().AppendChild(module);
    source = new Relay(module, false, true);
  }
};

void Run(benchmark::State& state, Graph& g, int64_t traversalsPerTrigger) {
  CConnectorOut* out = g.source->Outputs()[0];
  alloc_counter::Begin();
  for (auto _ : state) {
    out->L2R_TriggerId(g.source->NewEventStamp());
    benchmark::DoNotOptimize(g.nodes.back()->m_value);
  }
  const uint64_t allocations = alloc_counter::End();
  state.SetItemsProcessed(state.iterations() * traversalsPerTrigger);
  state.counters["allocs_per_trigger"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
  state.counters["link_traversals_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * traversalsPerTrigger), benchmark::Counter::kIsRate);
}

void BM_Chain(benchmark::State& state) {
  Graph g;
  Relay* prev = g.source;
  for (int i = 0; i < kCount; ++i) {
    auto* r = new Relay(g.module, true, i + 1 < kCount);
    g.module->ConnectChildren(prev, r, 0, 0);
    g.nodes.push_back(r);
    prev = r;
  }
  Run(state, g, 2 * kCount);  // one push and one pull per link
}
BENCHMARK(BM_Chain);

void BM_FanOut(benchmark::State& state) {
  Graph g;
  for (int i = 0; i < kCount; ++i) {
    auto* r = new Relay(g.module, true, false);
    g.module->ConnectChildren(g.source, r, 0, 0);
    g.nodes.push_back(r);
  }
  Run(state, g, 2 * kCount);
}
BENCHMARK(BM_FanOut);

}  // namespace
