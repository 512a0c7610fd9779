#pragma once
// The preset chain with probes: sources that feed an input of a component and sinks that record
// which outputs of a component fire, in order.
#include <functional>
#include <vector>

#include "../../model/probe.h"
#include "preset_fixture.h"

struct ProbedChain : PresetChain {
  // A probe with one output of the type, set up, then linked to the input of the component
  // (linking a value input sends it once).
  Probe* Source(CInst* target, int input, int type, const std::function<void(Probe&)>& setUp = {}) {
    Probe* p = new Probe(module, {}, {type});
    if (setUp) setUp(*p);
    module->ConnectChildren(p, target, 0, input);
    return p;
  }
  // A probe whose input n is linked to output n of the component, for each of its outputs.
  Probe* Sink(CInst* source) {
    Probe* p = new Probe(module, std::vector<int>(source->GetOutputCount(), kTrigger), {});
    for (size_t i = 0; i < source->GetOutputCount(); ++i)
      module->ConnectChildren(source, p, static_cast<int>(i), static_cast<int>(i));
    p->triggers.clear();
    return p;
  }
  static std::vector<int> Fired(Probe* sink) {
    std::vector<int> outputs;
    for (const auto& hit : sink->triggers) outputs.push_back(hit.index);
    return outputs;
  }
  void Send(Probe* source) { source->Out(0)->L2R_TriggerId(engine.NewEventStamp()); }
};
