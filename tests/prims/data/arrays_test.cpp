// The element protocols over their int and float forms (the editable arrays 336 and 350, the
// element pickers 337 and 348, the int queue and stack 587 and 588), the fixed float array (87)
// and the largest and smallest element (232, 550).
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "data_fixture.h"
#include "prims/element_protocols.h"

namespace {

using Values = std::vector<double>;

// One form of a protocol: its component id, its element connector type and how its values are
// read and written, as doubles.
struct Form {
  const char* name;
  int typeId;
  int element;  // connector type of the value input
  int array;    // connector type of the contents
};
// The picker tests build their own Forms with ids 337 and 348 but use the same element and array
// types.
constexpr Form kIntForm{"int", 336, kInt, kIntArray};
constexpr Form kFloatForm{"float", 350, kFloat, kFloatArray};

// For the int form the double is truncated toward zero, so 2.9 would become 2; the cases use whole
// numbers so both forms agree.
void SetValue(Probe* p, const Form& form, double v) {
  if (form.element == kInt) {
    p->intValue = static_cast<int32_t>(v);
  } else {
    p->floatValue = static_cast<float>(v);
  }
}

// The has-flag must be set as well, because a probe without it answers no array, which is what the
// missing-array cases rely on.
void SetArray(Probe* p, const Form& form, const Values& v) {
  if (form.array == kIntArray) {
    p->hasInts = true;
    p->ints.assign(v.begin(), v.end());
  } else {
    p->hasFloats = true;
    p->floats.assign(v.begin(), v.end());
  }
}

// A null answer becomes {-999}, which no case expects, so a missing array fails the comparison
// instead of matching an empty one.
Values Contents(CInst* c, const Form& form, int output, int32_t stamp) {
  if (form.array == kIntArray) {
    const CIntArray* a = c->R2L_GetIntArray(stamp, static_cast<int16_t>(output));
    return a ? Values(a->begin(), a->end()) : Values{-999};
  }
  const CFloatArray* a = c->R2L_GetFloatArray(stamp, static_cast<int16_t>(output));
  return a ? Values(a->begin(), a->end()) : Values{-999};
}

// The record is an int32 count followed by the elements, as int32 or float32 by form; for example
// int {1,-2} gives i32(2) i32(1) i32(-2).
Rec ElementsRecord(const Form& form, const Values& v) {
  Rec r;
  r.i32(static_cast<int32_t>(v.size()));
  for (double x : v) {
    if (form.element == kInt) {
      r.i32(static_cast<int32_t>(x));
    } else {
      r.f32(static_cast<float>(x));
    }
  }
  return r;
}

// Every send of one trigger carries one stamp, renewed (not the arriving one).
void ExpectOneRenewedStamp(const std::vector<Probe*>& sinks, int32_t arriving) {
  // seen starts at the arriving stamp to mean no hit yet. The first hit only has to differ from
  // that stamp, and every later hit, across all sinks in order, must equal the one before.
  int32_t seen = arriving;
  for (Probe* p : sinks)
    for (const Probe::Hit& h : p->triggers) {
      EXPECT_NE(h.stamp, arriving);
      if (seen != arriving) {
        EXPECT_EQ(h.stamp, seen);
      }
      seen = h.stamp;
    }
}

// want is the contents expected on output 0 after the trigger; sent is the output indices expected
// to receive a trigger, in order.
struct ArrayCase {
  const char* name;
  Values start;
  int input;  // 2 set, 3 clear, 4 contents, 5 insert, 6 remove
  double value;
  int64_t index;
  // When true, the contents probe is left answering no array.
  bool missingArray;
  Values want;
  const char* sent;
};

TEST(ArrayProtocol, EveryStepOverTheIntAndFloatForms) {
  // cap is the first index out of range, so setting there leaves an empty array empty and sends
  // nothing.
  const int32_t cap = static_cast<int32_t>(prims::kMaxArrayElements);
  // Set at 3 on [] pads indices 0 to 2 with zeros, giving {0,0,0,7}. Insert at 4 on {5,6} pads the
  // same way to {5,6,0,0,7}. Any out-of-range index changes nothing and sends nothing. Clear sends
  // on outputs 0 and 2 only. Contents replaces {5} with the probe's {1,2}, and a missing array
  // empties it.
  const ArrayCase cases[] = {
      {"set at 3 on []", {}, 2, 7, 3, false, {0, 0, 0, 7}, "012"},
      {"set at 1 on three elements", {1, 2, 3}, 2, 9, 1, false, {1, 9, 3}, "01"},
      {"set at -1", {1}, 2, 9, -1, false, {1}, ""},
      {"set at INT_MIN", {1}, 2, 9, INT_MIN, false, {1}, ""},
      {"set at INT_MAX", {1}, 2, 9, INT_MAX, false, {1}, ""},
      {"set at the cap", {}, 2, 9, cap, false, {}, ""},
      {"insert at 0", {5, 6}, 5, 4, 0, false, {4, 5, 6}, "012"},
      {"insert at 4", {5, 6}, 5, 7, 4, false, {5, 6, 0, 0, 7}, "012"},
      {"insert at 1", {5, 6}, 5, 7, 1, false, {5, 7, 6}, "012"},
      {"insert at -1", {5, 6}, 5, 7, -1, false, {5, 6}, ""},
      {"insert at INT_MAX", {5, 6}, 5, 7, INT_MAX, false, {5, 6}, ""},
      {"remove at count", {5, 6}, 6, 0, 2, false, {5, 6}, ""},
      {"remove at -1", {5, 6}, 6, 0, -1, false, {5, 6}, ""},
      {"remove at 0", {5, 6}, 6, 0, 0, false, {6}, "012"},
      {"clear", {5, 6}, 3, 0, 0, false, {}, "02"},
      {"contents", {5}, 4, 0, 0, false, {1, 2}, "012"},
      {"missing contents", {5}, 4, 0, 0, true, {}, "012"},
  };
  // Every case runs against both forms with the same doubles.
  for (const Form& form : {kIntForm, kFloatForm}) {
    for (const ArrayCase& c : cases) {
      SCOPED_TRACE(testing::Message() << form.name << ": " << c.name);
      DataFixture f;
      CInst* a = f.Make(form.typeId);
      Probe* value = f.Source(a, 0, form.element);
      Probe* index = f.Source(a, 1, kInt);
      Probe* contents = f.Source(a, 4, form.array);  // its link loads the (missing) array at once
      // The start elements are loaded after the contents link has done its immediate load, so they
      // are what the trigger acts on.
      LoadDataBytes(a, ElementsRecord(form, c.start).b, 157);
      std::vector<Probe*> sinks = f.SinkAll(a);
      SetValue(value, form, c.value);
      index->intValue = static_cast<int32_t>(c.index);
      // The array is set only after linking, so it reaches the component only through the trigger
      // on input 4.
      if (!c.missingArray) SetArray(contents, form, {1, 2});
      f.TakeSent();
      const int32_t s = f.Stamp();
      a->L2R_TriggerId(s, static_cast<int16_t>(c.input));
      ExpectOneRenewedStamp(sinks, s);
      EXPECT_EQ(f.TakeSent(), c.sent);
      EXPECT_EQ(Contents(a, form, 0, f.Stamp()), c.want);
      // Output 2 answers the element count.
      EXPECT_EQ(a->R2L_GetInt(f.Stamp(), 2), static_cast<int32_t>(c.want.size()));
    }
  }
}

TEST(ArrayProtocol, TextsHoldOneLinePerElement) {
  DataFixture f;
  CInst* ints = f.Make(336);
  CInst* floats = f.Make(350);
  LoadDataBytes(ints, ElementsRecord(kIntForm, {1, -2}).b, 157);
  LoadDataBytes(floats, ElementsRecord(kFloatForm, {1, -2.5}).b, 157);
  std::string a, b, none;
  ints->R2L_GetString(a, f.Stamp(), 0);
  floats->R2L_GetString(b, f.Stamp(), 0);
  f.Make(336)->R2L_GetString(none, f.Stamp(), 0);
  // Each element is followed by CR LF, floats are printed with six decimals, and an empty array
  // gives an empty string.
  EXPECT_EQ(a, "1\r\n-2\r\n");
  EXPECT_EQ(b, "1.000000\r\n-2.500000\r\n");
  EXPECT_EQ(none, "");
}

// A link into trigger input 2 leaves the contents empty. Only the link into input 4 pulls {4,5} at
// once, with no trigger.
TEST(ArrayProtocol, OnlyALinkIntoTheIntArraysContentsLoadsItAtOnce) {
  DataFixture f;
  CInst* a = f.Make(336);
  Probe* source = f.Add({}, {kIntArray});
  SetArray(source, kIntForm, {4, 5});
  Probe* trigger = f.Add({}, {kTrigger});
  f.Link(trigger, 0, a, 2);
  EXPECT_EQ(Contents(a, kIntForm, 0, f.Stamp()), Values{});
  f.Link(source, 0, a, 4);
  EXPECT_EQ(Contents(a, kIntForm, 0, f.Stamp()), (Values{4, 5}));
}

struct PickerCase {
  const char* name;
  bool missing;
  int32_t index;
  double want;
};

// Index 1 of {1,2,3} gives 2. An index past the end, a negative index, INT_MIN or a missing array
// all give 0. Triggering input 2 sends on outputs 0 and 1 every time.
TEST(ElementPicker, TheElementAtTheIndexOrZeroAndBothOutputsAlwaysSent) {
  const PickerCase cases[] = {
      {"inside", false, 1, 2},        {"beyond", false, 5, 0},       {"negative", false, -1, 0},
      {"INT_MIN", false, INT_MIN, 0}, {"missing array", true, 0, 0},
  };
  for (const Form& form : {Form{"int", 337, kInt, kIntArray}, Form{"float", 348, kFloat, kFloatArray}}) {
    for (const PickerCase& c : cases) {
      SCOPED_TRACE(testing::Message() << form.name << ": " << c.name);
      DataFixture f;
      CInst* p = f.Make(form.typeId);
      Probe* array = f.Source(p, 0, form.array);
      if (!c.missing) SetArray(array, form, {1, 2, 3});
      f.Source(p, 1, kInt)->intValue = c.index;
      std::vector<Probe*> sinks = f.SinkAll(p);
      f.TakeSent();
      const int32_t s = f.Stamp();
      p->L2R_TriggerId(s, 2);
      ExpectOneRenewedStamp(sinks, s);
      EXPECT_EQ(f.TakeSent(), "01");
      // The result is read through the output connector as a float for both forms.
      EXPECT_EQ(p->Outputs()[0]->R2L_GetFloat(f.Stamp()), c.want);
      if (!c.missing) SetArray(array, form, {7, 7, 7});  // a pull does not recompute
      EXPECT_EQ(p->Outputs()[0]->R2L_GetFloat(f.Stamp()), c.want);
      p->L2R_TriggerId(f.Stamp(), 1);  // only input 2 acts
      EXPECT_EQ(f.TakeSent(), "");
    }
  }
}

// While collecting, loading does not pull. The picker loaded with a record holding 9 at version 94
// answers 9 without pulling its array. The one loaded with an empty record at version 93 computes
// index 1 of {4,5} after ReLinkRegisteredStreams, so it gives 5 and saves 5.
TEST(ElementPicker, ASavedElementAnswersWithoutAPullAndAnOlderRecordRecomputesAfterTheBuild) {
  for (const Form& form : {Form{"int", 337, kInt, kIntArray}, Form{"float", 348, kFloat, kFloatArray}}) {
    SCOPED_TRACE(form.name);
    DataFixture f;
    f.synth.SetCollecting(true);
    CInst* saved = f.Make(form.typeId);
    Probe* a = f.Source(saved, 0, form.array);
    SetArray(a, form, {4, 5});
    LoadDataBytes(saved, form.element == kInt ? Rec().i32(9).b : Rec().f32(9).b, 94);
    CInst* older = f.Make(form.typeId);
    Probe* b = f.Source(older, 0, form.array);
    SetArray(b, form, {4, 5});
    f.Source(older, 1, kInt)->intValue = 1;
    LoadDataBytes(older, {}, 93);
    // The pull count taken here shows that the saved picker answers without reading its array.
    const int pullsBefore = a->pulls;
    f.synth.ReLinkRegisteredStreams();
    f.synth.SetCollecting(false);
    EXPECT_EQ(saved->Outputs()[0]->R2L_GetFloat(f.Stamp()), 9.0);
    EXPECT_EQ(a->pulls, pullsBefore);
    EXPECT_EQ(older->Outputs()[0]->R2L_GetFloat(f.Stamp()), 5.0);
    EXPECT_EQ(SaveDataBytes(older), form.element == kInt ? Rec().i32(5).b : Rec().f32(5).b);
  }
}

// ---- queue and stack ----

struct QueueStep {
  const char* op;  // "push", "pop", "clear", "load", "none"
  int32_t value;
  // The outputs expected to receive a trigger for this step, in order.
  const char* sent;
};

struct QueueCase {
  const char* name;
  int typeId;
  std::vector<QueueStep> steps;
  // Expected int on output 0; contents is the array expected on output 2.
  int32_t front;
  CIntArray contents;
};

// The queue pushes 1 and 2 and pops 1, leaving {2} with front 2. The stack lists its top first, so
// {2,1}. Pop on empty sends nothing, while clear on empty still sends on 0, 1 and 2. Loading
// {5,6,7} then pushing 4 on the stack gives {4,5,6,7}.
TEST(QueueProtocol, PushPopClearAndContentsOfTheIntQueueAndStack) {
  const QueueCase cases[] = {
      {"queue", 587, {{"push", 1, "012"}, {"push", 2, "012"}, {"pop", 0, "012"}}, 2, {2}},
      {"stack", 588, {{"push", 1, "012"}, {"push", 2, "012"}}, 2, {2, 1}},
      {"stack pop", 588, {{"push", 1, "012"}, {"push", 2, "012"}, {"pop", 0, "012"}}, 1, {1}},
      {"pop on empty", 587, {{"pop", 0, ""}}, 0, {}},
      {"stack pop on empty", 588, {{"pop", 0, ""}}, 0, {}},
      {"clear on empty", 588, {{"clear", 0, "012"}}, 0, {}},
      {"clear", 587, {{"push", 3, "012"}, {"clear", 0, "012"}}, 0, {}},
      {"missing contents", 587, {{"push", 3, "012"}, {"none", 0, ""}}, 3, {3}},
      {"queue contents: first is oldest", 587, {{"load", 0, "012"}, {"pop", 0, "012"}}, 6, {6, 7}},
      {"stack contents: first is the top", 588, {{"load", 0, "012"}, {"pop", 0, "012"}}, 6, {6, 7}},
      {"stack push after contents", 588, {{"load", 0, "012"}, {"push", 4, "012"}}, 4, {4, 5, 6, 7}},
  };
  for (const QueueCase& c : cases) {
    SCOPED_TRACE(c.name);
    DataFixture f;
    CInst* q = f.Make(c.typeId);
    Probe* value = f.Source(q, 0, kInt);
    Probe* contents = f.Add({}, {kIntArray});
    f.Link(contents, 0, q, 4);  // loads nothing: the probe answers no array yet
    std::vector<Probe*> sinks = f.SinkAll(q);
    for (const QueueStep& s : c.steps) {
      SCOPED_TRACE(s.op);
      const std::string op = s.op;
      value->intValue = s.value;
      // Only a load step makes the probe answer {5,6,7}; every other step sees no array.
      contents->hasInts = op == "load";
      contents->ints = {5, 6, 7};
      // Push maps to 1, pop to 2 and clear to 3; load and none both go to 4. For none the probe
      // has no array, so nothing changes and nothing is sent.
      const int input = op == "push" ? 1 : op == "pop" ? 2 : op == "clear" ? 3 : 4;
      const int32_t stamp = f.Stamp();
      q->L2R_TriggerId(stamp, static_cast<int16_t>(input));
      ExpectOneRenewedStamp(sinks, stamp);
      EXPECT_EQ(f.TakeSent(), s.sent);
    }
    // Output 1 gives the count and output 2 the array; output 0 answers no int array.
    EXPECT_EQ(q->R2L_GetInt(f.Stamp(), 0), c.front);
    EXPECT_EQ(q->R2L_GetInt(f.Stamp(), 1), static_cast<int32_t>(c.contents.size()));
    ASSERT_NE(q->R2L_GetIntArray(f.Stamp(), 2), nullptr);
    EXPECT_EQ(*q->R2L_GetIntArray(f.Stamp(), 2), c.contents);
    EXPECT_EQ(q->R2L_GetIntArray(f.Stamp(), 0), nullptr);
  }
}

// Pushing 1, 2 and 3 gives contents {3,2,1}, top first. The record reverses this to count 3 then
// 1, 2, 3, bottom first. Loading that record restores {3,2,1}, so one pop leaves front 2.
TEST(QueueProtocol, AStacksOwnContentsReloadUnchangedAndItsRecordIsBottomFirst) {
  DataFixture f;
  CInst* a = f.Make(588);
  Probe* value = f.Source(a, 0, kInt);
  for (int32_t v : {1, 2, 3}) {
    value->intValue = v;
    f.Fire(a, 1);
  }
  CInst* b = f.Make(588);
  f.Link(a, 2, b, 4);  // a link into the contents loads them at once
  EXPECT_EQ(*b->R2L_GetIntArray(f.Stamp(), 2), (CIntArray{3, 2, 1}));
  EXPECT_EQ(b->R2L_GetInt(f.Stamp(), 0), 3);
  const Bytes record = Rec().i32(3).i32(1).i32(2).i32(3).b;
  EXPECT_EQ(SaveDataBytes(b), record);
  CInst* c = f.Make(588);
  LoadDataBytes(c, record, 50);
  EXPECT_EQ(*c->R2L_GetIntArray(f.Stamp(), 2), (CIntArray{3, 2, 1}));
  f.Fire(c, 2);
  EXPECT_EQ(c->R2L_GetInt(f.Stamp(), 0), 2);
}

// ---- the fixed float array ----

TEST(FixedFloatArray, SizeIndexAndValue) {
  DataFixture f;
  CInst* a = f.Make(87);
  Probe* size = f.Source(a, 0, kInt);
  Probe* index = f.Source(a, 1, kInt);
  Probe* value = f.Source(a, 2, kFloat);
  std::vector<Probe*> sinks = f.SinkAll(a);
  // Input 0 resizes, input 1 stores the index and input 2 writes the value at the stored index.
  // Any sends keep the arriving stamp.
  auto step = [&](int input) {
    const int32_t s = f.Stamp();
    const size_t before = sinks[0]->triggers.size();
    a->L2R_TriggerId(s, static_cast<int16_t>(input));
    for (size_t i = before; i < sinks[0]->triggers.size(); ++i)
      EXPECT_EQ(sinks[0]->triggers[i].stamp, s);  // not renewed
  };
  size->intValue = 4;
  step(0);
  index->intValue = 2;
  step(1);
  value->floatValue = 1.5f;
  step(2);
  EXPECT_EQ(a->R2L_GetFloat(f.Stamp(), 0), 1.5f);
  EXPECT_EQ(f.TakeSent(), "00");  // the index and the value
  // Index 7 lies outside size 4, so the value write that follows is dropped and nothing is sent.
  index->intValue = 7;
  step(1);
  value->floatValue = 9;
  step(2);
  EXPECT_EQ(f.TakeSent(), "");
  EXPECT_EQ(a->R2L_GetFloat(f.Stamp(), 0), 1.5f);
  // Size 4, then the four floats, with 1.5 at index 2.
  EXPECT_EQ(SaveDataBytes(a), Rec().i32(4).f32(0).f32(0).f32(1.5f).f32(0).b);
  const int32_t again = f.Stamp();
  a->L2R_TriggerId(again, 1);
  index->intValue = 0;
  a->L2R_TriggerId(again, 1);  // the same stamp on any input does nothing
  EXPECT_EQ(a->R2L_GetFloat(f.Stamp(), 0), 1.5f);

  // Sizes beyond the cap must not fail. After them, size 1 keeps only element 0, which is 0, and
  // the resize sends nothing.
  for (int32_t n : {INT_MAX, static_cast<int32_t>(prims::kMaxArrayElements) + 1}) {  // beyond the cap
    size->intValue = n;
    step(0);
  }
  size->intValue = 1;
  step(0);
  EXPECT_EQ(f.TakeSent(), "");
  EXPECT_EQ(SaveDataBytes(a), Rec().i32(1).f32(0).b);
  // A negative size saves as an empty array.
  size->intValue = -3;
  step(0);
  EXPECT_EQ(SaveDataBytes(a), Rec().i32(0).b);
  index->intValue = -5;  // stored as 0, and no store: nothing sent
  step(1);
  EXPECT_EQ(f.TakeSent(), "");
}

// Two saved elements 1 and 2, resized to 4, are kept and padded with zeros.
TEST(FixedFloatArray, GrowingKeepsTheFirstElements) {
  DataFixture f;
  CInst* a = f.Make(87);
  LoadDataBytes(a, Rec().i32(2).f32(1).f32(2).b, 30);
  f.Source(a, 0, kInt)->intValue = 4;
  f.Fire(a, 0);
  EXPECT_EQ(SaveDataBytes(a), Rec().i32(4).f32(1).f32(2).f32(0).f32(0).b);
}

// The largest (232) or smallest (550) element is chosen, and on a tie the first index wins, so
// {3,7,7,1} gives index 1. Output 0 answers the index as int and float, and output 1 answers the
// value.
TEST(FloatArrayExtremes, TheFirstExtremeWinsAndAMissingOrEmptyArrayGivesZeros) {
  struct Case {
    int typeId;
    bool missing;
    CFloatArray values;
    int32_t index;
    float value;
  } cases[] = {
      {232, false, {3, 7, 7, 1}, 1, 7},
      {550, false, {2, -1, -1}, 1, -1},
      {232, false, {-3, -1}, 1, -1},
      {232, false, {}, 0, 0},
      {550, true, {}, 0, 0},
  };
  for (const Case& c : cases) {
    DataFixture f;
    CInst* m = f.Make(c.typeId);
    Probe* a = f.Source(m, 0, kFloatArray);
    a->hasFloats = !c.missing;
    a->floats = c.values;
    std::vector<Probe*> sinks = f.SinkAll(m);
    f.TakeSent();
    const int32_t s = f.Stamp();
    m->L2R_TriggerId(s, 0);
    ExpectOneRenewedStamp(sinks, s);
    EXPECT_EQ(f.TakeSent(), "01");
    EXPECT_EQ(m->R2L_GetInt(f.Stamp(), 0), c.index);
    EXPECT_EQ(m->R2L_GetFloat(f.Stamp(), 0), static_cast<float>(c.index));
    EXPECT_EQ(m->R2L_GetFloat(f.Stamp(), 1), c.value);
  }
}

}  // namespace
