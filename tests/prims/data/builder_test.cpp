// The array builder and splitter: connectors that follow the links with the spare stack, the
// element type from the links or fixed by the user, the arrays and elements answered, triggers.
#include <gtest/gtest.h>

#include "data_fixture.h"
#include "prims/array_builder.h"

namespace {

// These overloads let a test compare the types of a whole input or output list as one vector.
std::vector<int> Types(const std::vector<CConnectorIn*>& list) {
  std::vector<int> t;
  for (auto* c : list) t.push_back(c->GetType());
  return t;
}
std::vector<int> Types(const std::vector<CConnectorOut*>& list) {
  std::vector<int> t;
  for (auto* c : list) t.push_back(c->GetType());
  return t;
}

// The link object survives the unlink, so the tests can Reconnect it the way an undo would.
void Unlink(CLink* link) { link->Disconnect(true); }

// Linking a float source turns the lone template input into two float inputs, the second free, and
// makes the output a float array. Unlinking goes back to one template input. Reconnecting brings
// back the very same free connector object.
TEST(ArrayBuilder, TheFreeInputFollowsTheLinksAndSparesComeBackAsTheSameObjects) {
  DataFixture f;
  auto* b = dynamic_cast<CInstAllArrayBuilder*>(f.Make(1059));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Types(b->Inputs()), (std::vector<int>{kTemplate}));
  EXPECT_EQ(b->GetSchematicRect(1), (CRectF{3, 4, 8, 5}));

  CLink* first = f.Link(f.Add({}, {kFloat}), 0, b, 0);
  EXPECT_EQ(b->GetElementType(), kFloat);
  EXPECT_EQ(Types(b->Inputs()), (std::vector<int>{kFloat, kFloat}));
  EXPECT_EQ(b->Outputs()[0]->GetType(), kFloatArray);
  CConnectorIn* free1 = b->Inputs()[1];

  Unlink(first);
  EXPECT_EQ(b->GetInputCount(), 1u);
  EXPECT_EQ(b->GetElementType(), kTemplate);
  first->Reconnect();  // an undo
  ASSERT_EQ(b->GetInputCount(), 2u);
  EXPECT_EQ(b->Inputs()[1], free1);
  EXPECT_EQ(b->GetElementType(), kFloat);
}

// Unlinking inputs 2 and then 1 trims the builder to two inputs and parks two spares. Reconnecting
// input 2 restores both spares in place, so input 1 is unlinked and reads 0, giving {1,0,3}.
TEST(ArrayBuilder, UndoingTheUnlinkOfALowerInputBringsBackEverySpareAboveIt) {
  DataFixture f;
  auto* b = dynamic_cast<CInstAllArrayBuilder*>(f.Make(1059));
  std::vector<Probe*> sources;
  std::vector<CLink*> links;
  for (int i = 0; i < 3; ++i) {
    sources.push_back(f.Add({}, {kFloat}));
    sources.back()->floatValue = 1.0f + static_cast<float>(i);
    links.push_back(f.Link(sources.back(), 0, b, i));
  }
  ASSERT_EQ(b->GetInputCount(), 4u);
  const std::vector<CConnectorIn*> original = b->Inputs();
  Unlink(links[2]);
  EXPECT_EQ(b->GetInputCount(), 3u);
  Unlink(links[1]);
  EXPECT_EQ(b->GetInputCount(), 2u);
  EXPECT_EQ(b->GetSpareInputs().size(), 2u);
  links[2]->Reconnect();  // input 2 regains its link; input 1 stays unlinked
  EXPECT_EQ(b->Inputs(), original);
  EXPECT_TRUE(b->GetSpareInputs().empty());
  const CFloatArray* a = b->R2L_GetFloatArray(f.Stamp(), 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(*a, (CFloatArray{1, 0, 3}));
  links[1]->Reconnect();
  EXPECT_EQ(*b->R2L_GetFloatArray(f.Stamp(), 0), (CFloatArray{1, 2, 3}));
  // The height is 5 with one input and 11 with four, so each extra input adds 2.
  EXPECT_EQ(b->GetSchematicRect(1).h, 11.0f);  // four inputs
}

// The first link sets the type, and a later int source leaves every input float. In the second
// fixture the int-array sink on the output comes first, so a later float source still gives int
// elements.
TEST(ArrayBuilder, ConflictingTypesChangeNothing) {
  DataFixture f;
  auto* b = dynamic_cast<CInstAllArrayBuilder*>(f.Make(1059));
  f.Link(f.Add({}, {kFloat}), 0, b, 0);
  f.Link(f.Add({}, {kInt}), 0, b, 1);
  EXPECT_EQ(b->GetElementType(), kFloat);
  EXPECT_EQ(Types(b->Inputs()), (std::vector<int>{kFloat, kFloat, kFloat}));
  // The far end of the output decides first: an IntArray destination against Float sources.
  DataFixture g;
  auto* c = dynamic_cast<CInstAllArrayBuilder*>(g.Make(1059));
  g.Sink(c, 0, kIntArray);
  EXPECT_EQ(c->GetElementType(), kInt);
  g.Link(g.Add({}, {kFloat}), 0, c, 0);
  EXPECT_EQ(c->GetElementType(), kInt);
  EXPECT_EQ(c->Outputs()[0]->GetType(), kIntArray);
}

// Fixing input 0 to string makes the builder fixed and types the float source's link as string. A
// non-element type, or an input that does not exist, is ignored. Template releases the fix back to
// the linked float. Fixing the output to int array fixes the elements to int.
TEST(ArrayBuilder, FixingAndReleasingTheElementType) {
  DataFixture f;
  auto* b = dynamic_cast<CInstAllArrayBuilder*>(f.Make(1059));
  Probe* s = f.Add({}, {kFloat});
  s->stringValue = "x";
  b->SetInputType(0, kString);
  EXPECT_TRUE(b->IsFixed());
  f.Link(s, 0, b, 0);
  EXPECT_EQ(b->GetElementType(), kString);
  EXPECT_EQ(b->Outputs()[0]->GetType(), kStringArray);
  b->SetInputType(0, kFloatArray);  // not an element type: ignored
  b->SetInputType(9, kInt);         // no such input: ignored
  EXPECT_EQ(b->GetElementType(), kString);
  b->SetInputType(0, kTemplate);  // released: resolved from the links again
  EXPECT_FALSE(b->IsFixed());
  EXPECT_EQ(b->GetElementType(), kFloat);
  b->SetOutputType(0, kIntArray);
  EXPECT_TRUE(b->IsFixed());
  EXPECT_EQ(Types(b->Inputs()), (std::vector<int>{kInt, kInt}));
  std::vector<int32_t> choices;
  b->GetInputTypeChoices(choices, 0);
  EXPECT_EQ(choices, (std::vector<int32_t>{kFloat, kInt, kString, kTemplate}));
  b->GetOutputTypeChoices(choices, 0);
  EXPECT_EQ(choices, (std::vector<int32_t>{kFloatArray, kIntArray, kStringArray, kTemplate}));
}

// Each older id makes a fixed 1059 builder. In the saved record, the byte after the empty string
// is 1 for fixed, followed by the element type and then 0 for its single input.
TEST(ArrayBuilder, OlderTypedIdsAreFixedBuildersOf1059) {
  for (auto [id, type] : {std::pair{1007, kString}, {1008, kInt}, {1009, kFloat}}) {
    DataFixture f;
    auto* b = dynamic_cast<CInstAllArrayBuilder*>(f.Make(id));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetTypeId(), 1059);
    EXPECT_TRUE(b->IsFixed());
    EXPECT_EQ(b->GetElementType(), type);
    EXPECT_EQ(WriteAll([&](CArchive& ar) { b->SaveToArchive(ar); }),
              Rec().u16(1059).u16(4).u16(4).str("").u8(1).i32(type).i32(0).b);
  }
}

// Unlinked input 0 answers its default, 0 or an empty string. The float 2.5 becomes 2 in the int
// array and "2.5" in the string array. Two triggers with one stamp, one of them on the free input,
// send once.
TEST(ArrayBuilder, EveryArrayKindWhateverTheTypeAndOneTriggerPerStamp) {
  DataFixture f;
  auto* b = dynamic_cast<CInstAllArrayBuilder*>(f.Make(1009));
  Probe* s = f.Add({}, {kFloat});
  s->floatValue = 2.5f;
  f.Link(s, 0, b, 1);  // input 0 stays unlinked
  EXPECT_EQ(*b->R2L_GetFloatArray(f.Stamp(), 0), (CFloatArray{0, 2.5f}));
  EXPECT_EQ(*b->R2L_GetIntArray(f.Stamp(), 0), (CIntArray{0, 2}));
  EXPECT_EQ(*b->R2L_GetStringArray(f.Stamp(), 0), (CStringArray{"", "2.5"}));
  Probe* sink = f.Sink(b, 0, kFloatArray);
  const int32_t stamp = f.Stamp();
  b->L2R_TriggerId(stamp, 0);
  b->L2R_TriggerId(stamp, 2);  // the free input too
  EXPECT_EQ(sink->triggers.size(), 1u);
}

// Links at 30000 and 255 fail and add nothing. Asking for connector 3 grows the inputs to 5, with
// one free input after it. Linking at 254 grows them to 256, the last one free, and the record's
// final int32 is 255.
TEST(ArrayBuilder, ConnectorsGrowOnRequestUpToTheLastStorableIndex) {
  DataFixture f;
  auto* b = dynamic_cast<CInstAllArrayBuilder*>(f.Make(1059));
  Probe* s = f.Add({}, {kInt});
  EXPECT_EQ(f.Link(s, 0, b, 30000), nullptr);
  EXPECT_EQ(f.Link(s, 0, b, 255), nullptr);
  EXPECT_EQ(b->GetInputCount(), 1u);
  EXPECT_EQ(b->GetInputConnector(-1), nullptr);
  ASSERT_NE(b->GetInputConnector(3), nullptr);
  EXPECT_EQ(b->GetInputCount(), 5u);
  ASSERT_NE(f.Link(s, 0, b, 254), nullptr);
  EXPECT_EQ(b->GetInputCount(), 256u);
  EXPECT_FALSE(b->Inputs().back()->IsLinked());
  Bytes record = SaveDataBytes(b);
  EXPECT_EQ(record, Rec().u8(0).i32(kInt).i32(255).b);
}

// An int array {4,5} makes the elements int. Sinks on outputs 0 and 1 add a free third output. An
// index past the array answers 0 or an empty string, and a float pull answers 0. A repeated stamp
// reaches each sink once.
TEST(ArraySplit, OutputsFollowTheLinksAndAnswerTheirElements) {
  DataFixture f;
  auto* sp = dynamic_cast<CInstAllArraySplit*>(f.Make(1063));
  ASSERT_NE(sp, nullptr);
  Probe* src = f.Add({}, {kIntArray});
  src->hasInts = true;
  src->ints = {4, 5};
  f.Link(src, 0, sp, 0);
  EXPECT_EQ(sp->GetElementType(), kInt);
  EXPECT_EQ(Types(sp->Outputs()), (std::vector<int>{kInt}));
  Probe* a = f.Sink(sp, 0, kInt);
  Probe* b = f.Sink(sp, 1, kInt);
  EXPECT_EQ(sp->GetOutputCount(), 3u);
  EXPECT_EQ(sp->Outputs()[0]->R2L_GetInt(f.Stamp()), 4);
  EXPECT_EQ(sp->R2L_GetInt(f.Stamp(), 1), 5);
  EXPECT_EQ(sp->R2L_GetInt(f.Stamp(), 5), 0);
  std::string text = "x";
  sp->R2L_GetString(text, f.Stamp(), 5);
  EXPECT_EQ(text, "");
  EXPECT_EQ(sp->R2L_GetFloat(f.Stamp(), 1), 0.0f);  // no FloatArray comes
  a->triggers.clear();
  b->triggers.clear();
  const int32_t stamp = f.Stamp();
  sp->L2R_TriggerId(stamp, 0);
  sp->L2R_TriggerId(stamp, 0);
  EXPECT_EQ(a->triggers.size(), 1u);
  EXPECT_EQ(b->triggers.size(), 1u);

  CConnectorOut* free2 = sp->Outputs()[2];
  CLink* l = b->In(0)->GetLinks()[0];
  // Unlinking output 1's sink drops the free output; reconnecting restores that same object.
  Unlink(l);
  EXPECT_EQ(sp->GetOutputCount(), 2u);
  l->Reconnect();
  ASSERT_EQ(sp->GetOutputCount(), 3u);
  EXPECT_EQ(sp->Outputs()[2], free2);
  // A String destination disagrees with the IntArray source: nothing changes.
  f.Sink(sp, 2, kString);
  // The sink on output 2 still links, adding a free int output 3, and four outputs give height 11.
  EXPECT_EQ(Types(sp->Outputs()), (std::vector<int>{kInt, kInt, kInt, kInt}));
  EXPECT_EQ(sp->GetSchematicRect(1).h, 11.0f);
}

// Fixing the input to string array fixes the elements to string, a non-array type is ignored, and
// template on the output releases the fix.
TEST(ArraySplit, FixingFromEitherSide) {
  DataFixture f;
  auto* sp = dynamic_cast<CInstAllArraySplit*>(f.Make(1063));
  sp->SetInputType(0, kStringArray);
  EXPECT_TRUE(sp->IsFixed());
  EXPECT_EQ(sp->GetElementType(), kString);
  EXPECT_EQ(sp->Inputs()[0]->GetType(), kStringArray);
  sp->SetInputType(0, kString);  // not an array type: ignored
  EXPECT_EQ(sp->GetElementType(), kString);
  sp->SetOutputType(0, kTemplate);
  EXPECT_FALSE(sp->IsFixed());
  EXPECT_EQ(sp->GetElementType(), kTemplate);
  std::vector<int32_t> choices;
  sp->GetInputTypeChoices(choices, 0);
  EXPECT_EQ(choices, (std::vector<int32_t>{kFloatArray, kIntArray, kStringArray, kTemplate}));
}

}  // namespace
