// The selector and the multiplexer at the value level: the index and its clamp, the routed
// triggers and pulls, the growing generic side with its pool, the type following the links.
#include <climits>

#include "prims/routing.h"
#include "route_fixture.h"

namespace {

// Disconnects as the editor does (the connectors are told), then frees the link.
void Unlink(CLink* link) {
  link->Disconnect(true);
  delete link;
}

// A selector with its index source and two linked Float sources (5 and 7): inputs (index, 1, 2,
// free 3).
struct SelectorWorld : RouteFixture {
  CInstSelector* sel = Make<CInstSelector>(137);
  Probe* index = Source(sel, 0, kInt);
  Probe* a = Source(sel, 1, kFloat);
  Probe* b = Source(sel, 2, kFloat);
  Probe* sink = Sink(sel, 0, kFloat);
  SelectorWorld() {
    a->floatValue = 5;
    b->floatValue = 7;
  }
  // Sets the index and triggers the index input.
  void SetIndex(int32_t value) {
    index->intValue = value;
    index->Out(0)->L2R_TriggerId(Stamp());
  }
};

TEST(Selector, TheIndexIsClampedToTheLinkedInputs) {
  struct Case {
    int32_t value;
    float answer;
  };
  for (Case c : {Case{1, 7}, Case{5, 7}, Case{-3, 5}, Case{0, 5}, Case{INT_MIN, 5}, Case{INT_MAX, 7}}) {
    SelectorWorld w;
    ASSERT_EQ(w.sel->GetInputCount(), 4u);
    w.index->intValue = c.value;
    EXPECT_EQ(w.sel->R2L_GetFloat(w.Stamp(), 0), c.answer) << c.value;
    EXPECT_EQ(w.sink->In(0)->R2L_GetFloat(w.Stamp()), c.answer) << c.value;
  }
  // Only the free input: it is the one selected, and it answers as an unlinked input does.
  RouteFixture f;
  auto* lone = f.Make<CInstSelector>(444);
  EXPECT_EQ(lone->GetTypeId(), 137);
  Probe* index = f.Source(lone, 0, kInt);
  index->intValue = INT_MAX;
  EXPECT_EQ(lone->R2L_GetFloat(f.Stamp(), 0), 0.0f);
  EXPECT_EQ(lone->GetIndex(), 0);
  EXPECT_EQ(lone->R2L_GetArea(f.Stamp(), 0), nullptr);
}

TEST(Selector, TriggersPassFromTheSelectedInputOnlyAndAnIndexChangeSendsOnce) {
  SelectorWorld w;
  w.SetIndex(1);
  ASSERT_EQ(w.sel->GetIndex(), 1);
  ASSERT_EQ(w.sink->triggers.size(), 1u);  // the change itself
  const int32_t changeStamp = w.sink->triggers[0].stamp;
  w.sink->triggers.clear();

  const int32_t s1 = w.Stamp();
  w.a->Out(0)->L2R_TriggerId(s1);
  EXPECT_TRUE(w.sink->triggers.empty()) << "input 1 is not selected";
  const int32_t s2 = w.Stamp();
  w.b->Out(0)->L2R_TriggerId(s2);
  ASSERT_EQ(w.sink->triggers.size(), 1u);
  EXPECT_EQ(w.sink->triggers[0].stamp, s2);

  w.sink->triggers.clear();
  w.SetIndex(1);
  EXPECT_TRUE(w.sink->triggers.empty()) << "the same index again";
  w.SetIndex(0);
  ASSERT_EQ(w.sink->triggers.size(), 1u);
  EXPECT_GT(w.sink->triggers[0].stamp, changeStamp) << "a new stamp";
}

TEST(Selector, TheFirstDefiniteLinkTypesItAndUnlinkedInputsGoToThePoolAndComeBack) {
  RouteFixture f;
  auto* sel = f.Make<CInstSelector>(137);
  EXPECT_EQ(TypesOf(sel->Inputs()), (std::vector<int>{kInt, kTemplate}));
  CLink* first = f.Link(f.Add({}, {kFloat}), 0, sel, 1);
  EXPECT_EQ(sel->GetRoutedType(), kFloat);
  EXPECT_EQ(TypesOf(sel->Inputs()), (std::vector<int>{kInt, kFloat, kTemplate}));
  EXPECT_EQ(sel->Outputs()[0]->GetType(), kFloat);
  // Another type later changes nothing.
  CLink* second = f.Link(f.Add({}, {kInt}), 0, sel, 2);
  EXPECT_EQ(TypesOf(sel->Inputs()), (std::vector<int>{kInt, kFloat, kFloat, kTemplate}));
  CConnectorIn* third = sel->Inputs()[3];
  CConnectorIn* secondInput = sel->Inputs()[2];

  Unlink(second);
  EXPECT_EQ(TypesOf(sel->Inputs()), (std::vector<int>{kInt, kFloat, kTemplate}));
  EXPECT_EQ(sel->GetPool(), (std::vector<CConnectorIn*>{third}));
  // The next link to the free input gets the pooled connector back.
  f.Link(f.Add({}, {kFloat}), 0, sel, 2);
  ASSERT_EQ(sel->GetInputCount(), 4u);
  EXPECT_EQ(sel->Inputs()[2], secondInput);
  EXPECT_EQ(sel->Inputs()[3], third);
  EXPECT_EQ(third->GetIndex(), 3);
  EXPECT_TRUE(sel->GetPool().empty());

  // With one unlinked generic input and an unlinked output the type is free again.
  Unlink(sel->Inputs()[2]->GetLinks()[0]);
  Unlink(first);
  EXPECT_EQ(TypesOf(sel->Inputs()), (std::vector<int>{kInt, kTemplate}));
  EXPECT_EQ(sel->GetRoutedType(), kTemplate);
  EXPECT_EQ(sel->Outputs()[0]->GetType(), kTemplate);
  EXPECT_EQ(sel->GetSchematicRect(1), (CRectF{3, 4, 8, 7}));
}

TEST(Selector, ADestinationTypesItFromTheOutput) {
  RouteFixture f;
  auto* sel = f.Make<CInstSelector>(137);
  Probe* sink = f.Add({kString}, {});
  sink->inputType = kString;
  f.Link(sel, 0, sink, 0);
  EXPECT_EQ(sel->GetRoutedType(), kString);
  EXPECT_EQ(TypesOf(sel->Inputs()), (std::vector<int>{kInt, kTemplate}));
  EXPECT_EQ(sel->Outputs()[0]->GetType(), kString);
}

// Outputs (0 linked, 1 linked, 2 free), Float source 3 on input 1.
struct MuxWorld : RouteFixture {
  CInstMultiplexer* mux = Make<CInstMultiplexer>(149);
  Probe* index = Source(mux, 0, kInt);
  Probe* value = Source(mux, 1, kFloat);
  Probe* out0 = Sink(mux, 0, kFloat);
  Probe* out1 = Sink(mux, 1, kFloat);
  MuxWorld() { value->floatValue = 3; }
  void SetIndex(int32_t v) {
    index->intValue = v;
    index->Out(0)->L2R_TriggerId(Stamp());
  }
};

TEST(Multiplexer, TheSelectedOutputCarriesTheValueAndTheOthersAnswerNothing) {
  struct Case {
    int32_t value;
    int32_t selected;
  };
  for (Case c : {Case{1, 1}, Case{7, 1}, Case{-3, 0}, Case{INT_MIN, 0}, Case{INT_MAX, 1}}) {
    MuxWorld w;
    ASSERT_EQ(w.mux->GetOutputCount(), 3u);
    w.index->intValue = c.value;
    EXPECT_EQ(w.out0->In(0)->R2L_GetFloat(w.Stamp()), c.selected == 0 ? 3.0f : 0.0f) << c.value;
    EXPECT_EQ(w.out1->In(0)->R2L_GetFloat(w.Stamp()), c.selected == 1 ? 3.0f : 0.0f) << c.value;
    EXPECT_EQ(w.mux->R2L_GetFloat(w.Stamp(), 2), 0.0f) << "the free output";
  }
}

TEST(Multiplexer, TriggersGoToTheSelectedOutputAndAnIndexChangeSendsOnlyTheNewOne) {
  MuxWorld w;
  const int32_t s = w.Stamp();
  w.index->intValue = 1;
  w.index->Out(0)->L2R_TriggerId(s);
  EXPECT_TRUE(w.out0->triggers.empty()) << "the previous output is not sent";
  ASSERT_EQ(w.out1->triggers.size(), 1u);
  EXPECT_EQ(w.out1->triggers[0].stamp, s) << "the index's stamp";
  w.out1->triggers.clear();
  w.SetIndex(1);
  EXPECT_TRUE(w.out1->triggers.empty());

  const int32_t v = w.Stamp();
  w.value->Out(0)->L2R_TriggerId(v);
  EXPECT_TRUE(w.out0->triggers.empty());
  ASSERT_EQ(w.out1->triggers.size(), 1u);
  EXPECT_EQ(w.out1->triggers[0].stamp, v);
}

TEST(Multiplexer, ALinkedDestinationTypesItAndAFreeOutputFollows) {
  RouteFixture f;
  auto* mux = f.Make<CInstMultiplexer>(149);
  Probe* sink = f.Add({kFloat}, {});
  sink->inputType = kFloat;
  CLink* link = f.Link(mux, 0, sink, 0);
  EXPECT_EQ(mux->GetRoutedType(), kFloat);
  EXPECT_EQ(TypesOf(mux->Outputs()), (std::vector<int>{kFloat, kTemplate}));
  EXPECT_EQ(mux->Inputs()[1]->GetType(), kFloat);
  CConnectorOut* free1 = mux->Outputs()[1];
  Unlink(link);
  EXPECT_EQ(TypesOf(mux->Outputs()), (std::vector<int>{kTemplate}));
  EXPECT_EQ(mux->GetRoutedType(), kTemplate);
  EXPECT_EQ(mux->GetPool(), (std::vector<CConnectorOut*>{free1}));
  f.Link(mux, 0, sink, 0);
  EXPECT_EQ(mux->Outputs()[1], free1);
}

}  // namespace
