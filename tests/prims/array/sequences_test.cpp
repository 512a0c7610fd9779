// The float queue and stack (559, 238), the history (449) and the slide (328).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "data_fixture.h"
#include "platform/diagnostics.h"
#include "prims/float_sequences.h"

namespace {

using Values = std::vector<float>;

struct SequencesTest : ::testing::Test, DataFixture {
  Values Array(CInst* c, int output) {
    const CFloatArray* a = c->R2L_GetFloatArray(Stamp(), static_cast<int16_t>(output));
    return a ? *a : Values{-999};
  }
};

// Steps: 'p' push (value follows), 'o' pop, 'c' clear.
struct QueueCase {
  int typeId;
  const char* steps;
  float front;
  int count;
  Values contents;
  const char* lastSent;
};

TEST_F(SequencesTest, QueueAndStackTables) {
  const QueueCase cases[] = {
      {559, "p1p2o", 2, 1, {2}, "012"},
      {238, "p1p2", 2, 2, {2, 1}, "012"},
      {238, "p1p2o", 1, 1, {1}, "012"},
      {559, "o", 0, 0, {}, ""},  // pop on empty: nothing
      {238, "o", 0, 0, {}, ""},
      {559, "c", 0, 0, {}, "012"},  // clear on empty still sends
  };
  for (const QueueCase& k : cases) {
    CInst* q = Make(k.typeId);
    Probe* value = Source(q, 0, kFloat);
    SinkAll(q);
    TakeSent();
    std::string last;
    for (const char* s = k.steps; *s; ++s) {
      switch (*s) {
        case 'p': value->floatValue = static_cast<float>(*++s - '0'); Fire(q, 1); break;
        case 'o': Fire(q, 2); break;
        case 'c': Fire(q, 3); break;
      }
      last = TakeSent();
    }
    EXPECT_EQ(q->R2L_GetFloat(Stamp(), 0), k.front) << k.typeId << k.steps;
    EXPECT_EQ(q->R2L_GetInt(Stamp(), 1), k.count) << k.steps;
    EXPECT_EQ(Array(q, 2), k.contents) << k.steps;
    EXPECT_EQ(last, k.lastSent) << k.steps;
  }
}

TEST_F(SequencesTest, QueueAndStackRecords) {
  CInst* q = Make(559);
  LoadDataBytes(q, Rec().i32(3).f32(1).f32(2).f32(3).b, 157);
  EXPECT_EQ(q->R2L_GetFloat(Stamp(), 0), 1.0f);
  EXPECT_EQ(SaveDataBytes(q), Rec().i32(3).f32(1).f32(2).f32(3).b);

  CInst* s = Make(238);
  LoadDataBytes(s, Rec().i32(3).f32(1).f32(2).f32(3).b, 157);
  EXPECT_EQ(s->R2L_GetFloat(Stamp(), 0), 3.0f);
  EXPECT_EQ(Array(s, 2), (Values{3, 2, 1}));
  EXPECT_EQ(SaveDataBytes(s), Rec().i32(3).f32(1).f32(2).f32(3).b);
  CInst* old = Make(238);
  LoadDataBytes(old, {}, 109);  // before version 110 nothing is read
  EXPECT_EQ(old->R2L_GetInt(Stamp(), 1), 0);

  // A missing array at the contents input leaves the contents and sends nothing.
  Source(q, 4, kFloatArray);
  SinkAll(q);
  TakeSent();
  Fire(q, 4);
  EXPECT_EQ(TakeSent(), "");
  EXPECT_EQ(q->R2L_GetInt(Stamp(), 1), 3);
}

TEST_F(SequencesTest, HistoryKeepsTheLastValues) {
  CInst* h = Make(449);
  Probe* size = Source(h, 0, kInt);
  Probe* value = Source(h, 1, kFloat);
  Probe* oldest = Source(h, 3, kBoolean);
  Probe* sink = SinkAll(h)[0];
  size->intValue = 3;
  Fire(h, 0);
  for (float v : {1.0f, 2.0f, 3.0f, 4.0f}) {
    value->floatValue = v;
    Fire(h, 2);
  }
  EXPECT_EQ(Array(h, 0), (Values{4, 3, 2}));
  oldest->boolValue = true;
  EXPECT_EQ(Array(h, 0), (Values{2, 3, 4}));
  oldest->boolValue = false;

  // Growing sends with the arriving stamp; shrinking renews it; the same size sends nothing.
  TakeSent();
  size->intValue = 5;
  const int32_t arriving = Stamp();
  h->L2R_TriggerId(arriving, 0);
  ASSERT_EQ(sink->triggers.size(), 1u);
  EXPECT_EQ(sink->triggers[0].stamp, arriving);
  EXPECT_EQ(Array(h, 0), (Values{4, 3, 2, 0, 0}));
  TakeSent();
  size->intValue = 2;
  const int32_t shrink = Stamp();
  h->L2R_TriggerId(shrink, 0);
  ASSERT_EQ(sink->triggers.size(), 1u);
  EXPECT_NE(sink->triggers[0].stamp, shrink);
  EXPECT_EQ(Array(h, 0), (Values{4, 3}));
  TakeSent();
  Fire(h, 0);
  EXPECT_EQ(TakeSent(), "");

  // Sizes at the edges: negative empties, INT_MAX stops at the element cap.
  size->intValue = INT32_MIN;
  Fire(h, 0);
  EXPECT_TRUE(Array(h, 0).empty());
  value->floatValue = 9;
  Fire(h, 2);
  EXPECT_TRUE(Array(h, 0).empty());

  EXPECT_EQ(SaveDataBytes(h), Rec().i32(0).b);
  LoadDataBytes(h, Rec().i32(2).f32(5).f32(6).b, 157);
  oldest->boolValue = true;
  EXPECT_EQ(Array(h, 0), (Values{6, 5}));
}

// A slide with its three value sources, a period of 10 ms, started at 0; ticked by hand.
struct Slider {
  DataFixture& f;
  CInst* slide;
  Probe *target, *period, *step, *sink;
  CLink* stepLink;
  explicit Slider(DataFixture& fixture) : f(fixture) {
    slide = f.Make(328);
    sink = f.Sink(slide, 0, kFloat);
    target = f.Source(slide, 0, kFloat);  // the link triggers: the first target jumps there
    period = f.Source(slide, 1, kInt, [](Probe& p) { p.intValue = 10; });
    step = f.Add({}, {kFloat});
    stepLink = f.Link(step, 0, slide, 2);
  }
  CInstFloatSlide& Slide() { return *static_cast<CInstFloatSlide*>(slide); }
  void Go(float stepValue, float to) {
    step->floatValue = stepValue;
    f.Fire(slide, 2);
    target->floatValue = to;
    f.Fire(slide, 0);
  }
  // Ticks until the slide stops (at most 20 ticks); the values sent.
  Values Run() {
    Values seen;
    for (int i = 0; i < 20 && Slide().IsSliding(); ++i) {
      sink->triggers.clear();
      Slide().OnTimer();
      EXPECT_EQ(sink->triggers.size(), 1u);
      seen.push_back(Slide().GetCurrent());
    }
    return seen;
  }
};

TEST_F(SequencesTest, SlideStepsTowardsTheTargetAndStops) {
  struct Case {
    float step, to;
    Values want;
  };
  const Case cases[] = {
      {0.25f, 1, {0.25f, 0.5f, 0.75f, 1}},
      {0.3f, 1, {0.3f, 0.6f, 0.90000004f, 1}},
      {-0.25f, 1, {0.25f, 0.5f, 0.75f, 1}},
      {0.5f, -1, {-0.5f, -1}},
  };
  for (const Case& k : cases) {
    Slider s(*this);
    EXPECT_EQ(s.sink->triggers.size(), 1u);  // the first target was sent at once
    s.Go(k.step, k.to);
    ASSERT_TRUE(s.Slide().IsSliding()) << k.step;
    EXPECT_EQ(s.Run(), k.want) << k.step;
    EXPECT_FALSE(s.Slide().IsSliding());
  }
}

TEST_F(SequencesTest, SlideStartsNoTimerWithoutAStepAPeriodOrANumber) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float step, to;
    int32_t period;
  };
  const Case cases[] = {{0, 1, 10}, {0.5f, 1, 0}, {nan, 1, 10}, {0.5f, nan, 10}, {0.5f, 0, 10}, {0.5f, 1, -5}};
  for (const Case& k : cases) {
    Slider s(*this);
    s.period->intValue = k.period;
    Fire(s.slide, 1);
    s.Go(k.step, k.to);
    EXPECT_FALSE(s.Slide().IsSliding()) << k.step << " " << k.to << " " << k.period;
  }
  // A stale tick says so and changes nothing.
  Slider s(*this);
  plat::ResetDiagnostics();
  s.Slide().OnTimer();
  EXPECT_EQ(s.Slide().GetCurrent(), 0.0f);
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Error: Timer trigger when inactive");
  plat::ResetDiagnostics();
}

TEST_F(SequencesTest, SlideStopsWhenAnInputLosesItsLinkOrTheComponentGoes) {
  Slider s(*this);
  s.Go(0.1f, 1);
  ASSERT_TRUE(s.Slide().IsSliding());
  // The step input keeps the timer running with the new step.
  s.step->floatValue = 0.2f;
  Fire(s.slide, 2);
  EXPECT_TRUE(s.Slide().IsSliding());
  s.Slide().OnTimer();
  EXPECT_FLOAT_EQ(s.Slide().GetCurrent(), 0.2f);
  s.stepLink->Disconnect(true);  // input 2 loses its link
  delete s.stepLink;
  EXPECT_FALSE(s.Slide().IsSliding());

  Slider t(*this);
  t.Go(0.1f, 1);
  ASSERT_TRUE(t.Slide().IsSliding());
  const size_t timers = CountWindowsTimers();
  module->GetContents().RemoveChild(t.slide);
  EXPECT_FALSE(t.Slide().IsSliding());
  EXPECT_EQ(CountWindowsTimers(), timers - 1);
  delete t.slide;
}

}  // namespace
