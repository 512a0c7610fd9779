// The area components: split, join and union.
#include <gtest/gtest.h>

#include "data_fixture.h"

namespace {

// A source of areas: answers its area, or none.
class AreaSource : public Probe {
 public:
  explicit AreaSource(CInstCustom* m) : Probe(m, {}, {kArea}) {}
  // Hands out the address of its own member, so a caller holding the pointer sees later changes;
  // with present false it answers null.
  CRectF* R2L_GetArea(int32_t, int16_t) override { return present ? &area : nullptr; }
  bool present = true;
  CRectF area;
};

// Two triggers with one stamp both reach all four outputs, so the sent order is 01230123. After
// the source stops answering, float outputs 0 to 3 still give 1, 2, 3 and 4 from the last area,
// and output 4 gives 0.
TEST(Areas, SplitSendsEveryOutputAndKeepsTheLastArea) {
  DataFixture f;
  CInst* split = f.Make(130);
  auto* src = new AreaSource(f.module);
  src->area = {1, 2, 3, 4};
  f.Link(src, 0, split, 0);
  f.SinkAll(split);
  f.TakeSent();
  const int32_t s = f.Stamp();
  split->L2R_TriggerId(s, 0);
  split->L2R_TriggerId(s, 0);
  EXPECT_EQ(f.TakeSent(), "01230123");
  src->present = false;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(split->R2L_GetFloat(f.Stamp(), static_cast<int16_t>(k)), k + 1.0f);
  EXPECT_EQ(split->R2L_GetFloat(f.Stamp(), 4), 0.0f);
}

// Floats 5, 6, 7 and 8 on inputs 0 to 3 form the area {5,6,7,8}. Unlike the union, two triggers
// sharing one stamp, on inputs 0 and 3, both reach the sink.
TEST(Areas, JoinPullsFourFloatsAndPassesEveryTrigger) {
  DataFixture f;
  CInst* join = f.Make(54);
  for (int k = 0; k < 4; ++k) f.Source(join, k, kFloat)->floatValue = 5.0f + static_cast<float>(k);
  Probe* sink = f.Sink(join, 0, kArea);
  sink->triggers.clear();
  const int32_t s = f.Stamp();
  join->L2R_TriggerId(s, 0);
  join->L2R_TriggerId(s, 3);
  EXPECT_EQ(sink->triggers.size(), 2u);
  const CRectF* a = join->R2L_GetArea(f.Stamp(), 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(*a, (CRectF{5, 6, 7, 8}));
}

TEST(Areas, UnionOfTwoOrTheOneThereIs) {
  struct Case {
    bool a, b;
    CRectF first, second, want;
  } cases[] = {
      {true, true, {0, 0, 10, 10}, {5, 5, 10, 10}, {0, 0, 15, 15}},
      {true, true, {0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}},
      {false, true, {}, {2, 2, 3, 3}, {2, 2, 3, 3}},
      {true, false, {1, 1, -3, 2}, {}, {1, 1, -3, 2}},
  };
  // Tracing the first case: {0,0,10,10} and {5,5,10,10} together span 0 to 15 on both axes, giving
  // {0,0,15,15}. A lone present area passes through as it is, even with the negative -3 field.
  for (const Case& c : cases) {
    DataFixture f;
    CInst* u = f.Make(133);
    auto* a = new AreaSource(f.module);
    auto* b = new AreaSource(f.module);
    a->present = c.a;
    b->present = c.b;
    a->area = c.first;
    b->area = c.second;
    f.Link(a, 0, u, 0);
    f.Link(b, 0, u, 1);
    const CRectF* got = u->R2L_GetArea(f.Stamp(), 0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, c.want);
    if (!c.a) {
      EXPECT_EQ(got, &b->area);  // as it came
    }
  }
  // With neither input linked the union answers null.
  DataFixture f;
  EXPECT_EQ(f.Make(133)->R2L_GetArea(f.Stamp(), 0), nullptr);
}

// One stamp arriving on both inputs is forwarded only once.
TEST(Areas, UnionPassesAStampOnOnce) {
  DataFixture f;
  CInst* u = f.Make(133);
  Probe* sink = f.Sink(u, 0, kArea);
  const int32_t s = f.Stamp();
  u->L2R_TriggerId(s, 0);
  u->L2R_TriggerId(s, 1);
  EXPECT_EQ(sink->triggers.size(), 1u);
}

}  // namespace
