// The one-sample and ring delays in a mono section: delay lengths for the setting (unlinked,
// clamped), the ring cleared by a new setting, a one-sample delay inside a feedback loop, and the
// double forms moving all four lanes.
#include <gtest/gtest.h>

#include "dsp/delays.h"
#include "gen_fixture.h"

namespace {

class Delays : public GenEngine {
 protected:
  // A ring delay of typeId on host output 0; its setting from a value source unless unlinked.
  CInstStreamRingDelay* Ring(int typeId, ValueSource** setting) {
    auto* delay = static_cast<CInstStreamRingDelay*>(Rig(typeId));
    if (setting) {
      *setting = new ValueSource(root, kInt, 0);
      Link(*setting, 0, delay, 1);
    }
    return delay;
  }
  // Lane 0 on host output 0, sample after sample in blocks of 64: the index of the first sample
  // that is not 0, -1 within limit samples.
  int FirstNonZero(int limit) {
    for (int block = 0; block * 64 < limit; ++block) {
      Block(0, 64);
      for (int i = 0; i < 64; ++i)
        if (hostOut[0][i] != 0.0f) return block * 64 + i;
    }
    return -1;
  }
};

TEST_F(Delays, TheRingDelaysByTheSettingPlusOneWithinItsLimits) {
  struct Case {
    const char* what;
    bool linked;
    float setting;
    int delay;
  };
  const Case cases[] = {
      {"unlinked", false, 0, 2},        {"zero", true, 0, 2},     {"negative", true, -7, 2}, {"one", true, 1, 2},
      {"forty", true, 40, 41},          {"largest", true, 262143, 262144},
      {"past the ring", true, 300000, 262144},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    ValueSource* setting = nullptr;
    CInstStreamRingDelay* delay = Ring(77, c.linked ? &setting : nullptr);
    Link(delay, 0, out, 0);
    if (setting) setting->value = c.setting;
    Compile();
    ASSERT_TRUE(out->IsCodeReady()) << c.what;
    if (!c.linked) {
      EXPECT_EQ(delay->GetDelayBytes(), 40 * 16);  // until a setting is read
    }
    delay->ReLinkStreamInputs();
    // One sample of 1 in every lane, then silence.
    const float one[4] = {1, 1, 1, 1}, zero[4] = {0, 0, 0, 0};
    Feed(0, one);
    Block(0, 1);
    ASSERT_EQ(hostOut[0][0], 0.0f) << c.what;
    Feed(0, zero);
    const int first = FirstNonZero(c.delay + 64);
    EXPECT_EQ(first + 1, c.delay) << c.what;
    EXPECT_EQ(delay->GetDelayBytes(), (c.delay - 1) * 16) << c.what;
  }
}

TEST_F(Delays, ANewSettingClearsTheRing) {
  ValueSource* setting = nullptr;
  CInstStreamRingDelay* delay = Ring(77, &setting);
  Link(delay, 0, out, 0);
  setting->value = 5;
  Compile();
  delay->L2R_TriggerId(synth->NewEventStamp(), 1);
  const float one[4] = {1, 1, 1, 1};
  Feed(0, one);
  Block(0, 64);
  EXPECT_EQ(hostOut[0][5], 0.0f);
  EXPECT_EQ(hostOut[0][6], 1.0f);
  setting->value = 10;
  delay->L2R_TriggerId(synth->NewEventStamp(), 1);
  Block(0, 64);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(hostOut[0][i], 0.0f) << i;
  EXPECT_EQ(hostOut[0][11], 1.0f);
  // A data pass clears it too (the new section memory needs its input again).
  Compile();
  Feed(0, one);
  Block(0, 64);
  EXPECT_EQ(hostOut[0][10], 0.0f);
  EXPECT_EQ(hostOut[0][11], 1.0f);
}

TEST_F(Delays, DoubleDelaysMoveAllFourLanes) {
  for (int typeId : {1141, 1143}) {
    TearDown();
    SetUp();
    CInstStreamBase* delay = Rig(typeId);
    ValueSource* setting = nullptr;
    if (typeId == 1141) {
      setting = new ValueSource(root, kInt, 3);
      Link(setting, 0, delay, 1);
    }
    Compile();
    if (setting) static_cast<CInstStreamRingDelay*>(delay)->ReLinkStreamInputs();
    const int length = typeId == 1141 ? 4 : 1;
    const double zero[4] = {0, 0, 0, 0};
    for (int s = 0; s < 12; ++s) {
      const double in[4] = {s + 0.125, -s - 1e-300, s * 1e200, s + 1.0 / 3};
      Feed(0, in);
      Step();
      double got[4];
      Read(delay, 0, got);
      for (int lane = 0; lane < 4; ++lane) {
        const int from = s - length;
        const double want = from < 0 ? zero[lane]
                            : lane == 0 ? from + 0.125
                            : lane == 1 ? -from - 1e-300
                            : lane == 2 ? from * 1e200
                                        : from + 1.0 / 3;
        ASSERT_EQ(Bits(got[lane]), Bits(want)) << typeId << " sample " << s << " lane " << lane;
      }
    }
  }
}

TEST_F(Delays, AOneSampleDelayInAFeedbackLoopGivesTheLoopsPreviousValue) {
  // sum = in + delayed(sum): a running sum of the input.
  CInstStreamBase* delay = static_cast<CInstStreamBase*>(Add(30));
  CInst* add = Add(15);
  feeder = new StreamFeeder(root, {kStream});
  Link(feeder, 0, add, 0);
  Link(delay, 0, add, 1);
  Link(add, 0, delay, 0);
  Link(add, 0, out, 0);
  Compile();
  ASSERT_TRUE(out->IsCodeReady());
  float sum[4] = {0, 0, 0, 0};
  for (int s = 0; s < 20; ++s) {
    const float in[4] = {1, static_cast<float>(s), -2, 0.5f};
    Feed(0, in);
    Step();
    float got[4], previous[4];
    Read(delay, 0, previous);
    for (int lane = 0; lane < 4; ++lane) {
      ASSERT_EQ(previous[lane], sum[lane]) << "sample " << s << " lane " << lane;
      sum[lane] += in[lane];
    }
    std::memcpy(got, Memory() + static_cast<CInstStreamBase*>(add)->GetOutputOffsets()[0], sizeof got);
    for (int lane = 0; lane < 4; ++lane) ASSERT_EQ(got[lane], sum[lane]) << "sample " << s << " lane " << lane;
  }
}

}  // namespace
