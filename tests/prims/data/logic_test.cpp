// The boolean operators, the edge detectors, the counters and the case lookup.
#include "prims/logic.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "data_fixture.h"

namespace {

// pullsOfB proves the short-circuit: 439 with a false a and 440 with a true a never pull b, and
// 1020 pulls b every time. 256 has one input, so b is never linked and its count stays 0.
TEST(BooleanOps, AndAndOrShortCircuitXorAndNot) {
  struct Case {
    int typeId;
    bool a, b;
    bool want;
    int pullsOfB;
  } cases[] = {
      {439, false, true, false, 0}, {439, true, true, true, 1},   {440, true, false, true, 0},
      {440, false, true, true, 1},  {1020, true, true, false, 1}, {1020, false, true, true, 1},
      {256, true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typeId << " " << c.a << " " << c.b);
    DataFixture f;
    CInst* op = f.Make(c.typeId);
    Probe* a = f.Source(op, 0, kBoolean);
    // For a one-input operator b is added but left unlinked, so its pull count can only stay 0.
    Probe* b = op->GetInputCount() > 1 ? f.Source(op, 1, kBoolean) : f.Add({}, {kBoolean});
    a->boolValue = c.a;
    b->boolValue = c.b;
    // The counts are reset after the links are made, so pulls by the links' triggers are not
    // counted.
    a->pulls = b->pulls = 0;
    EXPECT_EQ(op->R2L_GetBoolean(f.Stamp(), 0), c.want);
    EXPECT_EQ(b->pulls, c.pullsOfB);
  }
}

// On false, true, true, false, true: 197 fires on the two rises and 198 on the one fall. A
// repeated true fires nothing, and the first false fires no fall.
TEST(EdgeDetectors, FireOnTheirEdgeOnlyWithTheArrivingStamp) {
  DataFixture f;
  CInst* rise = f.Make(197);
  CInst* fall = f.Make(198);
  Probe* v = f.Add({}, {kBoolean});
  f.Link(v, 0, rise, 0);
  f.Link(v, 0, fall, 0);
  Probe* r = f.Sink(rise, 0, kTrigger);
  Probe* l = f.Sink(fall, 0, kTrigger);
  r->triggers.clear();
  l->triggers.clear();
  std::string rises, falls;
  for (bool value : {false, true, true, false, true}) {
    v->boolValue = value;
    const int32_t s = f.Stamp();
    rise->L2R_TriggerId(s, 0);
    fall->L2R_TriggerId(s, 0);
    rises += r->triggers.empty() ? '.' : 'x';
    falls += l->triggers.empty() ? '.' : 'x';
    // Only the rising detector's stamps are checked against the arriving stamp.
    for (const Probe::Hit& h : r->triggers) EXPECT_EQ(h.stamp, s);
    r->triggers.clear();
    l->triggers.clear();
  }
  EXPECT_EQ(rises, ".x..x");
  EXPECT_EQ(falls, "...x.");
}

// Input 0 counts up and input 1 resets to 0, so the trace is 1, 2, 3, 0, 0. Each trigger makes
// output 0 send exactly once, with a stamp other than the arriving one.
TEST(Counter, CountsResetsAndWrapsToZero) {
  DataFixture f;
  CInst* c = f.Make(326);
  std::vector<Probe*> sinks = f.SinkAll(c);
  std::vector<int32_t> seen;
  for (int input : {0, 0, 0, 1, 1}) {
    const int32_t s = f.Stamp();
    c->L2R_TriggerId(s, static_cast<int16_t>(input));
    ASSERT_EQ(sinks[0]->triggers.size(), 1u);
    EXPECT_NE(sinks[0]->triggers[0].stamp, s);
    f.TakeSent();
    seen.push_back(c->R2L_GetInt(f.Stamp(), 0));
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 0, 0}));
  // A version 75 record holding the count alone. Counting on from INT_MAX gives 0 instead of
  // overflowing.
  LoadDataBytes(c, Rec().i32(INT_MAX).b, 75);
  f.Fire(c, 0);
  EXPECT_EQ(c->R2L_GetInt(f.Stamp(), 0), 0);
}

// An up/down counter with sources on inputs 2 to 5 (5 only when a reset value is given).
struct UpDown {
  DataFixture& f;
  CInst* c;
  Probe *max, *min, *mode;
  UpDown(DataFixture& fx, int32_t maximum, int32_t minimum, int32_t m) : f(fx) {
    c = f.Make(257);
    max = f.Add({}, {kInt});
    min = f.Add({}, {kInt});
    mode = f.Add({}, {kInt});
    max->intValue = maximum;
    min->intValue = minimum;
    mode->intValue = m;
    f.Link(min, 0, c, 3);  // each link reads its input at once
    f.Link(max, 0, c, 2);
    f.Link(mode, 0, c, 4);
    f.SinkAll(c);
    // Drops what the links' triggers sent, so Steps reports only what its own steps send.
    f.TakeSent();
  }
  // Steps and returns "count:sent" for each.
  std::string Steps(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      f.Fire(c, 0);
      // Each entry is the count after the step, then the outputs sent, in order.
      out += std::to_string(c->R2L_GetInt(0, 0)) + ":" + f.TakeSent() + " ";
    }
    return out;
  }
};

// Mode 0 climbs to 3, sends outputs 1 then 0 there, and then holds without sending. Mode 2
// bounces: it sends 1 then 0 at the maximum, and 2 then 0 at the minimum.
TEST(CounterUpDown, ModesLimitsAndTheirSends) {
  {
    DataFixture f;
    UpDown u(f, 3, 0, 0);
    EXPECT_EQ(u.Steps(5), "1:0 2:0 3:10 3: 3: ");
  }
  {
    DataFixture f;
    UpDown u(f, 2, 0, 2);
    EXPECT_EQ(u.Steps(6), "1:0 2:10 1:0 0:20 1:0 2:10 ");
  }
  {
    DataFixture f;
    UpDown u(f, 10, 3, 1);  // down at the minimum: nothing moves, nothing is sent
    EXPECT_EQ(u.Steps(1), "3: ");
  }
  {  // minimum above the maximum: the step's clamp lets the minimum win, a limit change the maximum
    DataFixture f;
    UpDown u(f, 3, 5, 0);
    EXPECT_EQ(u.c->R2L_GetInt(0, 0), 3);
    // A version 102 record with count 5, minimum 5 and maximum 3. A step sends output 1 and holds
    // 5, and a new maximum pulls the count to 3.
    LoadDataBytes(u.c, Rec().i32(5).u8(1).i32(3).i32(5).i32(0).i32(5).b, 102);
    EXPECT_EQ(u.Steps(1), "5:1 ");
    u.max->intValue = 3;
    u.f.Fire(u.c, 2);
    EXPECT_EQ(u.c->R2L_GetInt(0, 0), 3);
    EXPECT_EQ(u.f.TakeSent(), "0");
  }
}

// Up from INT_MAX in mode 0, or down from INT_MIN in mode 1, the count holds and nothing is sent.
TEST(CounterUpDown, StepsAtTheInt32EndsDoNotOverflow) {
  DataFixture f;
  UpDown u(f, INT_MAX, INT_MIN, 0);
  LoadDataBytes(u.c, Rec().i32(INT_MAX).u8(1).i32(INT_MAX).i32(INT_MIN).i32(0).i32(0).b, 157);
  EXPECT_EQ(u.Steps(1), std::to_string(INT_MAX) + ": ");
  LoadDataBytes(u.c, Rec().i32(INT_MIN).u8(1).i32(INT_MAX).i32(INT_MIN).i32(1).i32(0).b, 157);
  EXPECT_EQ(u.Steps(1), std::to_string(INT_MIN) + ": ");
}

TEST(CounterUpDown, ResetAndLinkChanges) {
  DataFixture f;
  UpDown u(f, 10, 2, 0);
  // Before any step the count starts at the minimum, 2.
  EXPECT_EQ(u.c->R2L_GetInt(0, 0), 2);
  u.Steps(3);
  f.Fire(u.c, 1);  // to the reset value, which follows the minimum without a link on input 5
  EXPECT_EQ(u.c->R2L_GetInt(0, 0), 2);
  EXPECT_EQ(f.TakeSent(), "20");
  Probe* reset = f.Add({}, {kInt});
  reset->intValue = 10;
  f.Link(reset, 0, u.c, 5);
  f.Fire(u.c, 1);
  EXPECT_EQ(f.TakeSent(), "10");
  // Unlinking the maximum sets it to 2147483646 at once.
  CLink* link = u.c->Inputs()[2]->GetLinks()[0];
  link->Disconnect(true);
  delete link;
  // The maximum is read through the concrete class, whose GetMaximum this test uses.
  auto* counter = dynamic_cast<CInstCounterUpDown*>(u.c);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->GetMaximum(), 2147483646);
}

// A version 101 record carries only the count and a byte. The limits are read from the linked
// inputs when the streams are relinked after the build, and the save then writes the full layout.
TEST(CounterUpDown, AnOlderRecordReadsItsLimitsFromTheInputsAfterTheBuild) {
  DataFixture f;
  f.synth.SetCollecting(true);
  CInst* c = f.Make(257);
  for (auto [input, value] : {std::pair{2, 8}, {3, 3}, {4, 2}, {5, 20}}) {
    Probe* p = f.Add({}, {kInt});
    p->intValue = value;
    f.Link(p, 0, c, input);
  }
  LoadDataBytes(c, Rec().i32(4).u8(0).b, 101);
  f.synth.ReLinkRegisteredStreams();
  f.synth.SetCollecting(false);
  EXPECT_EQ(SaveDataBytes(c), Rec().i32(4).u8(0).i32(8).i32(3).i32(2).i32(8).b);
}

// One lookup: its kind text, the value and its probe type, the operator, the cases and results
// arrays, and the expected answer.
struct LookupCase {
  const char* name;
  const char* kind;
  int valueType;
  const char* value;
  const char* op;
  CStringArray cases;
  CStringArray results;
  const char* want;
};

// Cases are tested in order against the value. For example, 7 > 10 fails and 7 > 5 holds, so the
// answer is the second result, "b". A case without a result at its index is never tested.
TEST(IfThenElse, TheFirstCaseThatHoldsElseTheDefault) {
  const LookupCase cases[] = {
      {"int, kind in upper case", "INT", kInt, "7", ">", {"10", "5", "1"}, {"a", "b", "c"}, "b"},
      {"float 0.5 is exact", "float", kFloat, "0.5", "=", {"0.5"}, {"r"}, "r"},
      {"float 0.1 differs from the double", "float", kFloat, "0.1", "", {"0.1"}, {"r"}, "default"},
      {"text below", "text", kString, "abc", "<", {"abd"}, {"r"}, "r"},
      {"upper case below lower case", "", kString, "B", "<", {"a"}, {"r"}, "r"},
      {"!= tests inequality", "int", kInt, "7", "!=", {"7", "8"}, {"a", "b"}, "b"},
      {"!= on texts", "text", kString, "x", "!=", {"x", "y"}, {"a", "b"}, "b"},
      {"== tests equality", "int", kInt, "7", "==", {"8", "7"}, {"a", "b"}, "b"},
      {"an unknown operator tests equality", "int", kInt, "7", "~", {"8", "7"}, {"a", "b"}, "b"},
      {">= and <=", "int", kInt, "5", "<=", {"4", "5"}, {"a", "b"}, "b"},
      {"the case beyond the results is not tested", "int", kInt, "3", "=", {"1", "2", "3"}, {"a", "b"}, "default"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    DataFixture f;
    CInst* l = f.Make(1006);
    f.Source(l, 0, kString)->stringValue = c.kind;
    Probe* v = f.Source(l, 1, c.valueType);
    v->stringValue = c.value;
    // The value probe carries the text in all three forms, so the lookup finds it whichever form
    // its kind pulls.
    v->intValue = std::atoi(c.value);
    v->floatValue = static_cast<float>(std::atof(c.value));
    f.Source(l, 2, kString)->stringValue = c.op;
    Probe* cs = f.Source(l, 3, kStringArray);
    cs->hasStrings = true;
    cs->strings = c.cases;
    Probe* rs = f.Source(l, 4, kStringArray);
    rs->hasStrings = true;
    rs->strings = c.results;
    f.Source(l, 5, kString)->stringValue = "default";
    std::string out;
    l->R2L_GetString(out, f.Stamp(), 0);
    EXPECT_EQ(out, c.want);
    rs->hasStrings = false;  // a missing results array answers the default
    l->R2L_GetString(out, f.Stamp(), 0);
    EXPECT_EQ(out, "default");
  }
}

}  // namespace
