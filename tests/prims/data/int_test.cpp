// The bitwise and shift components, the counting loop and the transition detector.
#include <gtest/gtest.h>

#include <climits>

#include "data_fixture.h"
#include "prims/int_prims.h"

namespace {

TEST(IntOps, BitwiseNegationAndShifts) {
  struct Case {
    int typeId;
    int32_t a, b;
    int32_t want;
  } cases[] = {
      {507, 0x0F0F, 0x00FF, 0x000F},
      {1022, 0x0F00, 0x00F0, 0x0FF0},
      {1021, 0x0FF0, 0x00FF, 0x0F0F},
      {1023, 0, 0, -1},
      {303, 5, 0, -5},
      {303, INT_MIN, 0, INT_MIN},
      {508, 1, 32, 1},
      {508, 1, -1, INT_MIN},
      {508, -1, 31, INT_MIN},
      {509, -8, 1, -4},
      {509, INT_MIN, 31, -1},
      {509, 8, 33, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typeId << " " << c.a << " " << c.b);
    DataFixture f;
    CInst* op = f.Make(c.typeId);
    f.Source(op, 0, kInt)->intValue = c.a;
    if (op->GetInputCount() > 1) f.Source(op, 1, kInt)->intValue = c.b;
    EXPECT_EQ(op->R2L_GetInt(f.Stamp(), 0), c.want);
  }
}

TEST(IntOps, TwoInputsReachedByOneStampSendOnce) {
  DataFixture f;
  CInst* op = f.Make(507);
  Probe* sink = f.Sink(op, 0, kInt);
  const int32_t s = f.Stamp();
  op->L2R_TriggerId(s, 0);
  op->L2R_TriggerId(s, 1);
  op->L2R_TriggerId(f.Stamp(), 1);
  EXPECT_EQ(sink->triggers.size(), 2u);
}

// A loop with its count, start and no-limit flag; runs it and answers the values its step output
// saw, in order.
struct Loop {
  DataFixture& f;
  CInst* loop;
  Probe *count, *start, *noLimit, *step, *done;
  std::vector<int32_t> values;
  explicit Loop(DataFixture& fx) : f(fx) {
    loop = f.Make(272);
    count = f.Source(loop, 0, kInt);
    start = f.Source(loop, 1, kInt);
    noLimit = f.Source(loop, 3, kBoolean);
    step = f.Sink(loop, 1, kTrigger);
    done = f.Sink(loop, 2, kTrigger);
    step->onTrigger = [this](int32_t, int16_t) { values.push_back(loop->R2L_GetInt(0, 0)); };
    step->triggers.clear();
    done->triggers.clear();
  }
  void Run(int32_t n, int32_t from, bool unlimited = false) {
    count->intValue = n;
    start->intValue = from;
    noLimit->boolValue = unlimited;
    values.clear();
    done->triggers.clear();
    f.Fire(loop, 2);
  }
};

TEST(IntLoop, CountsFromTheStartWithTheStepLimit) {
  DataFixture f;
  Loop l(f);
  l.Run(3, 10);
  EXPECT_EQ(l.values, (std::vector<int32_t>{10, 11, 12}));
  EXPECT_EQ(l.done->triggers.size(), 1u);
  for (int32_t n : {0, -4, INT_MIN}) {
    l.Run(n, 10);
    EXPECT_TRUE(l.values.empty());
    EXPECT_EQ(l.done->triggers.size(), 1u);
  }
  l.Run(5000, 10);
  ASSERT_EQ(l.values.size(), 1000u);
  EXPECT_EQ(l.values.back(), 1009);
  l.Run(5000, 10, true);
  EXPECT_EQ(l.values.size(), 5000u);
  // A start near the end of the int32 range: the values wrap, the steps still run.
  l.Run(1000, 2147483000);
  ASSERT_EQ(l.values.size(), 1000u);
  EXPECT_EQ(l.values[647], INT_MAX);
  EXPECT_EQ(l.values[648], INT_MIN);
  EXPECT_EQ(l.values.back(), INT_MIN + 351);
}

TEST(IntLoop, ATriggerFedBackIntoTheLoopStartsNoInnerLoop) {
  DataFixture f;
  Loop l(f);
  f.Link(l.loop, 1, l.loop, 2);  // step back into go
  l.Run(4, 0);
  EXPECT_EQ(l.values, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(l.done->triggers.size(), 1u);
  l.Run(2, 7);  // and it runs again afterwards
  EXPECT_EQ(l.values, (std::vector<int32_t>{7, 8}));
}

// A transition detector from `from` to `to`; its value input is linked last, with `first`, and
// that link triggers input 0 at once. Answers which of the values then fire ('x').
std::string Transitions(int32_t from, int32_t to, int32_t first, std::vector<int32_t> values,
                        int32_t valueAtBuild = INT32_MIN) {
  DataFixture f;
  const bool built = valueAtBuild != INT32_MIN;
  f.synth.SetCollecting(built);
  CInst* t = f.Make(266);
  f.Source(t, 1, kInt)->intValue = from;
  f.Source(t, 2, kInt)->intValue = to;
  Probe* sink = f.Sink(t, 0, kTrigger);
  Probe* now = f.Add({}, {kInt});
  now->intValue = first;
  f.Link(now, 0, t, 0);
  std::string fired = sink->triggers.empty() ? "." : "x";
  sink->triggers.clear();
  if (built) {
    now->intValue = valueAtBuild;
    f.synth.ReLinkRegisteredStreams();
  }
  f.synth.SetCollecting(false);
  for (int32_t v : values) {
    now->intValue = v;
    const int32_t s = f.Stamp();
    t->L2R_TriggerId(s, 0);
    fired += sink->triggers.empty() ? '.' : 'x';
    for (const Probe::Hit& h : sink->triggers) EXPECT_EQ(h.stamp, s);
    sink->triggers.clear();
  }
  return fired;
}

TEST(IntTransition, FiresOnTheOneChangeAndStartsFromTheValueAtTheBuild) {
  EXPECT_EQ(Transitions(0, 1, 0, {1, 0, 2, 1}), ".x...");
  EXPECT_EQ(Transitions(-1, 5, 5, {}), "x");  // the first trigger compares with -1
  EXPECT_EQ(Transitions(7, 8, 0, {8}), "..");
  EXPECT_EQ(Transitions(7, 8, 0, {8}, 7), ".x");
}

}  // namespace
