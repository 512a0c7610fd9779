// The float maths components: f(x) with its domain edges, the stamp rules of the kept value,
// unlinking, and the tangent under its older id.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data_fixture.h"

namespace {

// As a wanted answer, NaN means only NaN-ness is checked, because NaN never compares equal to
// itself.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// One case: the component id, the float on its input 0, and the float expected on its output 0.
struct FCase {
  int typeId;
  float x;
  float want;  // NaN: the answer is NaN
};

TEST(FloatMaths, FunctionsOfTheInput) {
  // Each id is checked inside its domain and at its edges. For example, 240 answers 3 for 1000 but
  // 0 for 0, -5 and minus infinity, and NaN for NaN. 306 of either zero answers the largest finite
  // float. 39 answers the same as 412.
  const FCase cases[] = {
      {410, 0.5f, 0.47942554f},   {411, 0.5f, 0.87758255f},    {412, 0.5f, 0.54630249f}, {39, 0.5f, 0.54630249f},
      {413, 1.5f, 0.0f},          {413, 1.0f, 1.5707964f},     {413, kNaN, 0.0f},        {414, -1.0000001f, 0.0f},
      {414, -1.0f, 3.1415927f},   {414, kInf, 0.0f},           {415, 1.0f, 0.78539819f}, {416, 1.0f, 1.1752012f},
      {417, 1.0f, 1.5430806f},    {418, 0.5f, 0.46211716f},    {418, kInf, 1.0f},        {410, kInf, kNaN},
      {417, 100.0f, kInf},        {240, 0.0f, 0.0f},           {240, -5.0f, 0.0f},       {240, 1000.0f, 3.0f},
      {240, kNaN, kNaN},          {240, -kInf, 0.0f},          {305, 2.5f, -2.5f},       {305, kNaN, kNaN},
      {306, 0.0f, 3.4028235e38f}, {306, -0.0f, 3.4028235e38f}, {306, -4.0f, -0.25f},     {306, kInf, 0.0f},
  };
  for (const FCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typeId << " of " << c.x);
    // A fresh fixture for each case, so no value or stamp kept by an earlier case can answer.
    DataFixture f;
    CInst* m = f.Make(c.typeId);
    // The value is set in the setup, so the trigger of the new link already computes with it.
    f.Source(m, 0, kFloat, [&](Probe& p) { p.floatValue = c.x; });
    // The pull uses a new stamp, so it cannot return a value kept for an older stamp.
    const float got = m->Outputs()[0]->R2L_GetFloat(f.Stamp());
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_FLOAT_EQ(got, c.want);
    }
  }
}

TEST(FloatMaths, InvOfEitherZeroIsPositiveZero) {
  // Both zeros compare equal, so signbit is what shows that -0.0 also gives positive zero.
  for (float zero : {0.0f, -0.0f}) {
    DataFixture f;
    CInst* inv = f.Make(305);
    f.Source(inv, 0, kFloat)->floatValue = zero;
    const float got = inv->R2L_GetFloat(f.Stamp(), 0);
    EXPECT_EQ(got, 0.0f);
    EXPECT_FALSE(std::signbit(got));
  }
}

// Input 1 is the base and input 0 the exponent: 2 raised to 3 is 8.
TEST(FloatMaths, PowRaisesInput1ToInput0) {
  DataFixture f;
  CInst* pow = f.Make(99);
  f.Source(pow, 0, kFloat, [](Probe& p) { p.floatValue = 3; });
  f.Source(pow, 1, kFloat, [](Probe& p) { p.floatValue = 2; });
  EXPECT_EQ(pow->R2L_GetFloat(f.Stamp(), 0), 8.0f);
}

// Trace: the last link computes 2 to the power 1, which is 2. After the exponent becomes 2, a pull
// with a new stamp still answers 2. Under a fan-out the same pull gives 4. After the fan-out is
// lowered and the exponent is set to 3, a trigger with stamp s computes 8, and a pull with s
// answers it.
TEST(FloatMaths, PowRecomputesOnANewPullOnlyDuringAFanOut) {
  DataFixture f;
  CInst* pow = f.Make(99);
  Probe* e = f.Source(pow, 0, kFloat, [](Probe& p) { p.floatValue = 1; });
  f.Source(pow, 1, kFloat, [](Probe& p) { p.floatValue = 2; });  // the link's trigger computes
  EXPECT_EQ(pow->R2L_GetFloat(f.Stamp(), 0), 2.0f);
  e->floatValue = 2;
  EXPECT_EQ(pow->R2L_GetFloat(f.Stamp(), 0), 2.0f);  // no fan-out: the kept value
  f.synth.RaiseFanOut();
  EXPECT_EQ(pow->R2L_GetFloat(f.Stamp(), 0), 4.0f);
  f.synth.LowerFanOut();
  e->floatValue = 3;
  const int32_t s = f.Stamp();
  pow->L2R_TriggerId(s, 0);
  EXPECT_EQ(pow->R2L_GetFloat(s, 0), 8.0f);
}

// x is changed after the trigger, so only a kept value can still answer sin(1) for stamp s.
TEST(FloatMaths, OneStampSendsOnceAndAPullWithTheSameStampKeepsTheValue) {
  DataFixture f;
  CInst* sine = f.Make(410);
  Probe* x = f.Source(sine, 0, kFloat);
  Probe* sink = f.Sink(sine, 0, kFloat);
  x->floatValue = 1;
  const int32_t s = f.Stamp();
  sine->L2R_TriggerId(s, 0);
  sine->L2R_TriggerId(s, 0);  // the second arm of a diamond
  EXPECT_EQ(sink->triggers.size(), 1u);
  x->floatValue = 0;
  EXPECT_FLOAT_EQ(sine->R2L_GetFloat(s, 0), 0.84147098f);  // kept for its own stamp
  EXPECT_EQ(sine->R2L_GetFloat(f.Stamp(), 0), 0.0f);       // recomputed for another
  sine->L2R_TriggerId(f.Stamp(), 0);
  EXPECT_EQ(sink->triggers.size(), 2u);
}

// The kept value for the old stamp becomes f(0) (sine 0, cosine 1, 240 gives 0), and the sink
// receives no trigger.
TEST(FloatMaths, UnlinkingComputesFOfZeroWithoutSending) {
  for (auto [id, want] : {std::pair{410, 0.0f}, {411, 1.0f}, {240, 0.0f}}) {
    SCOPED_TRACE(id);
    DataFixture f;
    CInst* m = f.Make(id);
    Probe* x = f.Add({}, {kFloat});
    CLink* link = f.Link(x, 0, m, 0);
    Probe* sink = f.Sink(m, 0, kFloat);
    x->floatValue = 10;
    const int32_t s = f.Stamp();
    m->L2R_TriggerId(s, 0);
    // f(10) must differ from f(0), or the check after unlinking would prove nothing.
    ASSERT_NE(m->R2L_GetFloat(s, 0), want);
    sink->triggers.clear();
    link->Disconnect(true);
    // The test deletes the link itself once it is disconnected.
    delete link;
    EXPECT_EQ(m->R2L_GetFloat(s, 0), want);
    EXPECT_TRUE(sink->triggers.empty());
  }
}

// Changing the input does not move the answer for new stamps. Only a trigger recomputes, so 100
// gives 2 and then 1000 gives 3.
TEST(FloatMaths, LogAnswersItsKeptValueUntilATrigger) {
  DataFixture f;
  CInst* log = f.Make(240);
  Probe* x = f.Source(log, 0, kFloat, [](Probe& p) { p.floatValue = 100; });
  EXPECT_EQ(log->R2L_GetFloat(f.Stamp(), 0), 2.0f);
  x->floatValue = 1000;
  EXPECT_EQ(log->R2L_GetFloat(f.Stamp(), 0), 2.0f);
  log->L2R_TriggerId(f.Stamp(), 0);
  EXPECT_EQ(log->R2L_GetFloat(f.Stamp(), 0), 3.0f);
}

// The same stamp is fired twice into each component: 305 drops the repeat, while 37 sends for
// both.
TEST(FloatMaths, RepeatedStampsPassOnceThroughInvButEveryTimeThroughF2T) {
  DataFixture f;
  CInst* inv = f.Make(305);
  CInst* f2t = f.Make(37);
  Probe* a = f.Sink(inv, 0, kFloat);
  Probe* b = f.Sink(f2t, 0, kTrigger);
  const int32_t s = f.Stamp();
  for (int i = 0; i < 2; ++i) {
    inv->L2R_TriggerId(s, 0);
    f2t->L2R_TriggerId(s, 0);
  }
  EXPECT_EQ(a->triggers.size(), 1u);
  EXPECT_EQ(b->triggers.size(), 2u);
}

TEST(FloatMaths, Id39IsTheTangentAndSavesAs412) {
  DataFixture f;
  CInst* t = f.Make(39);
  EXPECT_EQ(t->GetTypeId(), 412);
  Bytes saved = WriteAll([&](CArchive& ar) { t->SaveToArchive(ar); });
  // The record holds 412, the position 4, 4 given by Make, and an empty text.
  EXPECT_EQ(saved, Rec().u16(412).u16(4).u16(4).str("").b);
}

}  // namespace
