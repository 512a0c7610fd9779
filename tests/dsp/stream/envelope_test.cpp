// The stream envelope's stage code run sample by sample on a sound process's data, and the
// stage cells the process moves when a lane is released.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "dsp/stream_envelope.h"
#include "template_run.h"

namespace {

using Lanes = std::array<float, 4>;

class EnvelopeRun : public testing::Test {
 protected:
  // Each test starts from freshly built cells, where every lane reads 1 on its first step.
  void SetUp() override { ASSERT_TRUE(run.Build(CInstStreamEnvelope::kTemplate)); }
  // One sample; output 0 (the stage before the step).
  Lanes Step() {
    run.Step();
    return Read(0);
  }
  Lanes Read(int out) const {
    Lanes l;
    for (int lane = 0; lane < 4; ++lane) l[static_cast<size_t>(lane)] = run.Out<float>(out, lane);
    return l;
  }
  float* StageCell(int lane) {
    // The stage variable holds four floats side by side, one per lane, at its bound offset in the
    // run's data.
    return reinterpret_cast<float*>(run.Data() + run.code->FindVar("stage")->Offset()) + lane;
  }
  void SetStages(const Lanes& stages) {
    for (int lane = 0; lane < 4; ++lane) *StageCell(lane) = stages[static_cast<size_t>(lane)];
  }
  // An input lane takes a 32-bit mask, all ones for on and zero for off, written 4 bytes per lane
  // from kIn.
  void SetInput(int lane, bool on) {
    const uint32_t bits = on ? 0xFFFFFFFFu : 0u;
    std::memcpy(run.Data() + TemplateRun::kIn + 4 * lane, &bits, 4);
  }

  TemplateRun run;
};

TEST_F(EnvelopeRun, AStartedLaneReadsOneThenRuns) {
  EXPECT_EQ(Step(), (Lanes{1, 1, 1, 1}));
  EXPECT_EQ(Step(), (Lanes{3, 3, 3, 3}));
  EXPECT_EQ(Step(), (Lanes{3, 3, 3, 3}));
  EXPECT_EQ(Read(1), (Lanes{0, 0, 0, 0}));
}

TEST_F(EnvelopeRun, OnlyStagesFromHalfToTwoAndAHalfAdvance) {
  SetStages({2.5f, 2.6f, 4.0f, 0.4f});
  // Step returns the stage from before it runs, so the second call shows the first step's result.
  // 2.5 becomes 4.5, while 2.6, 4.0 and 0.4 stay put.
  Step();
  EXPECT_EQ(Step(), (Lanes{4.5f, 2.6f, 4.0f, 0.4f}));
}

TEST_F(EnvelopeRun, InputZeroFinishesItsLaneOnly) {
  Step();
  SetInput(2, true);
  Step();
  // Only lane 2 has its input on, so it reads 5 while the others stay at 3.
  EXPECT_EQ(Step(), (Lanes{3, 3, 5, 3}));
}

TEST_F(EnvelopeRun, ReleasingALaneMovesARunningStageToFourOnly) {
  for (int lane = 0; lane < 4; ++lane) {
    run.process->ActivateLane(lane, false);
    // Each lane's stage cell is registered with the process, so gating that lane off writes into
    // it.
    run.process->AddReleaseAddress(StageCell(lane), lane, true, nullptr);
  }
  SetStages({1, 3, 3, 1});
  run.process->GateOffLane(0);
  run.process->GateOffLane(1);
  // Gating off moves lane 1's stage from 3 to 4 at once but leaves lane 0 at 1. In the steps
  // after, lane 0 still runs from 1 to 3 and lane 1 holds at 4.
  EXPECT_EQ(*StageCell(0), 1.0f);
  EXPECT_EQ(*StageCell(1), 4.0f);
  EXPECT_EQ(Step(), (Lanes{1, 4, 3, 1}));
  EXPECT_EQ(Step(), (Lanes{3, 4, 3, 3}));
}

}  // namespace
