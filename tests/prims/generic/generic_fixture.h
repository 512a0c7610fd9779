#pragma once
// The generic components' test world: the model tests' engine-with-a-module fixture and probes
// (tests/model/probe.h), generic components made by the factory, and record round trips.
#include <gtest/gtest.h>

#include <string>

#include "model/factory.h"
#include "model/module.h"
#include "probe.h"
#include "record_bytes.h"

constexpr int kTemplate = 20, kColour = 13, kArea = 8;

struct GenericFixture : ModelFixture {
  // A component made by the factory for the id asked for, appended to the module.
  template <class T = CInst>
  T* Make(int typeId) {
    CInst* c = ComponentFactory::Create(typeId, &synth, module, 4, 4);
    EXPECT_NE(c, nullptr) << typeId;
    if (!c) return nullptr;
    module->GetContents().AppendChild(c);
    auto* t = dynamic_cast<T*>(c);
    EXPECT_NE(t, nullptr) << typeId;
    return t;
  }
  CLink* Link(CInst* from, int out, CInst* to, int in) { return module->ConnectChildren(from, to, out, in); }
  // A source probe with one output of the type, linked to input `in` of the component.
  Probe* Source(CInst* to, int in, int type) {
    Probe* p = Add({}, {type});
    Link(p, 0, to, in);
    return p;
  }
  // A destination probe with one input of the type, linked from output `out`.
  Probe* Sink(CInst* from, int out, int type) {
    Probe* p = Add({type}, {});
    Link(from, out, p, 0);
    return p;
  }
  int32_t Stamp() { return synth.NewEventStamp(); }
};

// The component's data record (LoadData/SaveData only) as bytes.
inline Bytes SaveDataBytes(CInst* c) {
  return WriteAll([&](CArchive& ar) { c->SaveData(ar); });
}
// Loads data bytes at a version; the record must be read to its end.
inline void LoadDataBytes(CInst* c, const Bytes& bytes, int version) {
  ReadAll(bytes, [&](CArchive& ar) { c->LoadData(ar, version); });
}
// The type payload of the generic base from version 148 on.
inline Rec TypePayload(std::vector<int> ins, std::vector<int> outs, std::vector<int> explicitIns = {},
                       std::vector<int> explicitOuts = {}) {
  Rec r;
  for (const auto* list : {&ins, &outs, &explicitIns, &explicitOuts}) {
    r.i32(static_cast<int32_t>(list->size()));
    for (int v : *list) r.i32(v);
  }
  return r;
}
