// The lane and precision conversions, pitch to frequency and the mono-to-poly converter: their
// templates run on cells, the base-frequency block per component and the converter's buffer in
// a poly section.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/lane_conversions.h"
#include "dsp/mono_to_poly.h"
#include "dsp/pitch_to_freq.h"
#include "stream_fixture.h"
#include "template_run.h"

namespace {

// Each block builds one template on fresh cells, sets its inputs, runs a single step and reads
// lanes back. Pack takes lane 0 of each of its four inputs into lanes 0 to 3 of output 0, so the
// 9s in lanes 1 to 3 must not appear.
TEST(LaneConversions, PackAndUnpackMoveLanesAndConversionsChangePrecision) {
  {
    TemplateRun run;
    ASSERT_TRUE(run.Build(FindLaneConversionTemplate("CInstStreamPack")));
    for (int i = 0; i < 4; ++i) {
      const float lanes[4] = {static_cast<float>(i + 1), 9, 9, 9};
      run.SetIn(i, lanes);
    }
    run.Step();
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(run.Out<float>(0, lane), static_cast<float>(lane + 1));
  }
  {
    TemplateRun run;
    // Unpack does the reverse: lane i of input 0 becomes lane 0 of output i.
    ASSERT_TRUE(run.Build(FindLaneConversionTemplate("CInstStreamUnpack")));
    const float lanes[4] = {1, 2, 3, 4};
    run.SetIn(0, lanes);
    run.Step();
    for (int out = 0; out < 4; ++out) EXPECT_EQ(run.Out<float>(out, 0), static_cast<float>(out + 1));
    EXPECT_EQ(run.Out<float>(1, 1), 0.0f);  // lanes 1 to 3 untouched
  }
  {
    TemplateRun run;
    ASSERT_TRUE(run.Build(FindLaneConversionTemplate("CInstStreamPackDouble")));
    for (int i = 0; i < 4; ++i) {
      const double lanes[4] = {i + 0.5, 9, 9, 9};
      run.SetIn(i, lanes);
    }
    run.Step();
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(run.Out<double>(0, lane), lane + 0.5);
  }
  {
    TemplateRun run;
    ASSERT_TRUE(run.Build(FindLaneConversionTemplate("CInstStreamUnpackDouble")));
    const double lanes[4] = {1.25, 2.25, 3.25, 4.25};
    run.SetIn(0, lanes);
    run.Step();
    for (int out = 0; out < 4; ++out) EXPECT_EQ(run.Out<double>(out, 0), out + 1.25);
  }
  {
    TemplateRun run;
    ASSERT_TRUE(run.Build(FindLaneConversionTemplate("CInstStreamToDouble")));
    const float lanes[4] = {0.1f, -2, 3, 4};
    run.SetIn(0, lanes);
    run.Step();
    // Widening is exact, so lane 0 equals 0.1f widened to double, not the double 0.1.
    EXPECT_EQ(run.Out<double>(0, 0), static_cast<double>(0.1f));
    EXPECT_EQ(run.Out<double>(0, 3), 4.0);
  }
  {
    TemplateRun run;
    ASSERT_TRUE(run.Build(FindLaneConversionTemplate("CInstStreamDoubleToStream")));
    // Narrowing edges: 1e300 is beyond float range and becomes infinity, NaN stays NaN, and 0.1
    // rounds to 0.1f.
    const double lanes[4] = {1e300, std::numeric_limits<double>::quiet_NaN(), 0.1, -3};
    run.SetIn(0, lanes);
    run.Step();
    EXPECT_EQ(run.Out<float>(0, 0), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(run.Out<float>(0, 1)));
    EXPECT_EQ(run.Out<float>(0, 2), 0.1f);
    EXPECT_EQ(run.Out<float>(0, 3), -3.0f);
  }
  // A class with no lane conversion template gives nullptr.
  EXPECT_EQ(FindLaneConversionTemplate("CInstStreamMath"), nullptr);
}

TEST(PitchToFreq, ConstantsCarryTenDecimals) {
  const std::string single = PitchToFreqTemplate(false);
  const std::string twice = PitchToFreqTemplate(true);
  // Each constant is printed with ten decimals of the value in its own precision, so ln2over12
  // ends in 652 in the float text and in 650 in the double text.
  EXPECT_NE(single.find("float ln2over12=0.0577622652;"), std::string::npos) << single;
  EXPECT_NE(single.find("float overf03=0.1666666716;"), std::string::npos);
  EXPECT_NE(single.find("float overf12=0.0000000021;"), std::string::npos);
  EXPECT_NE(twice.find("double ln2over12=0.0577622650;"), std::string::npos) << twice;
  EXPECT_NE(twice.find("double overf04=0.0416666667;"), std::string::npos);
  // rfind at position 0 only matches at the start, so the double text must begin with exactly
  // these declarations, basenote 57.0 among them.
  EXPECT_EQ(twice.rfind("streamdoublein in0;streamdoubleout out0;__const p_baseNoteFreqs;double basenote=57.0;", 0), 0u);
}

TEST(PitchToFreq, NoteFiftySevenGivesTheBlockAndSixtyNineAnOctaveAbove) {
  alignas(16) float block[4] = {440.0f / 44100.0f, 440.0f / 44100.0f, 440.0f / 44100.0f, 440.0f / 44100.0f};
  TemplateRun run;
  // The block is bound to p_baseNoteFreqs and holds note 57's per-sample frequency in every lane.
  // Twelve notes up or down doubles or halves it: 69 gives 880/44100 and 45 gives 220/44100.
  ASSERT_TRUE(run.Build(PitchToFreqTemplate(false), {{"p_baseNoteFreqs", block}}));
  const float notes[4] = {57, 69, 45, 60};
  run.SetIn(0, notes);
  run.Step();
  EXPECT_EQ(run.Out<float>(0, 0), block[0]);
  EXPECT_NEAR(run.Out<float>(0, 1), 880.0f / 44100.0f, 1e-7f);
  EXPECT_NEAR(run.Out<float>(0, 2), 220.0f / 44100.0f, 1e-7f);

  // In double precision the block holds two lanes, 16 bytes. Lanes 0 and 2, both note 57, read
  // back exactly its value.
  alignas(16) double dblock[2] = {440.0 / 48000.0, 440.0 / 48000.0};
  TemplateRun drun;
  ASSERT_TRUE(drun.Build(PitchToFreqTemplate(true), {{"p_baseNoteFreqs", dblock}}));
  const double dnotes[4] = {57, 69, 57, 69};
  drun.SetIn(0, dnotes);
  drun.Step();
  EXPECT_EQ(drun.Out<double>(0, 0), dblock[0]);
  EXPECT_EQ(drun.Out<double>(0, 2), dblock[0]);
  EXPECT_NEAR(drun.Out<double>(0, 3), 880.0 / 48000.0, 1e-9);
}

class PitchEngine : public StreamEngine {};

TEST_F(PitchEngine, EachEngineKeepsItsOwnRate) {
  CSynth other;
  other.SetSampleRate(48000.0f, true);
  // Each component takes 440 divided by the rate of the engine it was made in: the fixture's synth
  // for a and d, the second synth at 48000 for b. Ids 35 and 1151 are compared with a float and a
  // double division.
  auto* a = static_cast<CInstStreamPitchToFreqBase*>(Add(35));
  auto* b = new CInstStreamPitchToFreq(35, &other, other.GetRootModule(), 0, 0);
  other.GetRootModule()->GetContents().AppendChild(b);
  EXPECT_EQ(a->GetBlockValue(), static_cast<double>(440.0f / synth->GetSampleRate()));
  EXPECT_EQ(b->GetBlockValue(), static_cast<double>(440.0f / 48000.0f));
  auto* d = static_cast<CInstStreamPitchToFreqBase*>(Add(1151));
  EXPECT_EQ(d->GetBlockValue(), 440.0 / static_cast<double>(synth->GetSampleRate()));
  // A rate of 0 keeps the block.
  other.SetSampleRate(0.0f, true);
  // After the rate drops to 0, recomputing must leave 440/48000 in place.
  b->SampleRateChanged();
  EXPECT_EQ(b->GetBlockValue(), static_cast<double>(440.0f / 48000.0f));
}

TEST_F(PitchEngine, TheMonoToPolyBufferStartsAtZeroAndTheCellIsThirtyTwoBytes) {
  auto* c = static_cast<CInstStreamMonoToPoly*>(Add(1167));
  ASSERT_NE(c->GetMonoCode(), nullptr);
  ASSERT_NE(c->GetPolyCode(), nullptr);
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(c->GetBuffer()[lane], 0.0f);
  // Starting from a cursor of 20000, the offset becomes 20000 and the cursor moves 32 bytes on, to
  // 20032.
  int32_t cursor = 20000;
  c->R2L_AllocateOffsets(synth->NewEventStamp(), cursor, 0);
  EXPECT_EQ(cursor, 20032);
  EXPECT_EQ(c->R2L_GetOffset(0, 0), 20000);
  EXPECT_TRUE(c->L2R_StreamIsActive(0, 0));
}

}  // namespace
