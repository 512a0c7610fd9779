#pragma once
// The data primitives' test world: the model tests' engine-with-a-module fixture and probes
// (tests/model/probe.h), components made by the factory, sinks that record which outputs were
// sent, and data-record round trips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/factory.h"
#include "model/module.h"
#include "probe.h"
#include "record_bytes.h"

constexpr int kArea = 8, kTemplate = 20;

struct DataFixture : ModelFixture {
  // A component made by the factory for the id asked for, appended to the module.
  CInst* Make(int typeId) {
    CInst* c = ComponentFactory::Create(typeId, &synth, module, 4, 4);
    EXPECT_NE(c, nullptr) << typeId;
    if (c) module->GetContents().AppendChild(c);
    return c;
  }
  CLink* Link(CInst* from, int out, CInst* to, int in) { return module->ConnectChildren(from, to, out, in); }
  // A source probe with one output of the type, linked to input `in` of the component (a new link
  // triggers that input unless the component says otherwise: set values first with `Source(to,
  // in, type, [](Probe& p) {...})` where the link's trigger must see them).
  template <class Setup = void (*)(Probe&)>
  Probe* Source(
      CInst* to, int in, int type, Setup setup = [](Probe&) {}) {
    Probe* p = Add({}, {type});
    setup(*p);
    Link(p, 0, to, in);
    return p;
  }
  // A destination probe with one input of the type, linked from output `out`; the trigger that
  // the new link gives the probe itself is forgotten.
  Probe* Sink(CInst* from, int out, int type) {
    Probe* p = Add({type}, {});
    Link(from, out, p, 0);
    p->triggers.clear();
    return p;
  }
  // One sink on every output of the component, each of the output's type; their triggers are
  // logged in time order.
  std::vector<Probe*> SinkAll(CInst* c) {
    std::vector<Probe*> added;
    for (size_t k = 0; k < c->GetOutputCount(); ++k) {
      Probe* p = Sink(c, static_cast<int>(k), c->Outputs()[k]->GetType());
      p->onTrigger = [this, k](int32_t, int16_t) { sent += static_cast<char>('0' + k); };
      added.push_back(p);
      sinks.push_back(p);
    }
    return added;
  }
  // The outputs sent since the last call, in the order sent ("02"); the log and the sinks'
  // records are cleared.
  std::string TakeSent() {
    std::string s = sent;
    sent.clear();
    for (Probe* p : sinks) p->triggers.clear();
    return s;
  }
  int32_t Stamp() { return synth.NewEventStamp(); }
  void Fire(CInst* c, int input) { c->L2R_TriggerId(Stamp(), static_cast<int16_t>(input)); }

  std::string sent;
  std::vector<Probe*> sinks;
};

inline Bytes SaveDataBytes(CInst* c) {
  return WriteAll([&](CArchive& ar) { c->SaveData(ar); });
}
// Loads data bytes at a version; the record must be read to its end.
inline void LoadDataBytes(CInst* c, const Bytes& bytes, int version) {
  ReadAll(bytes, [&](CArchive& ar) { c->LoadData(ar, version); });
}
