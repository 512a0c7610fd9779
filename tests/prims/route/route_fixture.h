#pragma once
// The routing components' test world: the model tests' engine-with-a-module fixture and probes
// (tests/model/probe.h) with the routing and generic components in the factory, and record
// round trips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/factory.h"
#include "model/module.h"
#include "prims/generic_components.h"
#include "prims/route_components.h"
#include "probe.h"
#include "record_bytes.h"

constexpr int kTemplate = 20, kMono = 6, kColour = 13, kArea = 8;

struct RouteFixture : ModelFixture {
  RouteFixture() {
    ComponentFactory::AddRegistrar(&RegisterGenericComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterRoutingComponentCreators);
  }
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
  Probe* Source(CInst* to, int in, int type) {
    Probe* p = Add({}, {type});
    Link(p, 0, to, in);
    return p;
  }
  // A destination probe; the trigger its new link gave it is forgotten.
  Probe* Sink(CInst* from, int out, int type) {
    Probe* p = Add({type}, {});
    Link(from, out, p, 0);
    p->triggers.clear();
    return p;
  }
  int32_t Stamp() { return synth.NewEventStamp(); }
};

template <class List>
std::vector<int> TypesOf(const List& list) {
  std::vector<int> t;
  for (auto* c : list) t.push_back(c->GetType());
  return t;
}

inline Bytes SaveDataBytes(CInst* c) {
  return WriteAll([&](CArchive& ar) { c->SaveData(ar); });
}
inline void LoadDataBytes(CInst* c, const Bytes& bytes, int version) {
  ReadAll(bytes, [&](CArchive& ar) { c->LoadData(ar, version); });
}
