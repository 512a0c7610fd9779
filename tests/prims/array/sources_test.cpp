// Random numbers (483), pitch to frequency (283), float to poly (19) and the biquad response
// arrays (356, 357).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "data_fixture.h"
#include "engine/sound_process.h"
#include "prims/sources.h"

namespace {

struct SourcesTest : ::testing::Test, DataFixture {};

TEST_F(SourcesTest, RandomNumbersFollowTheThreadsGenerator) {
  CInst* a = Make(483);
  CInst* b = Make(483);
  Probe* seed = Source(a, 1, kInt, [](Probe& p) { p.intValue = 1; });  // the link seeds with 1
  Probe* sink = SinkAll(a)[0];
  Fire(a, 0);
  EXPECT_EQ(a->R2L_GetInt(Stamp(), 0), 41);
  Fire(b, 0);  // one sequence per thread, shared by every component
  EXPECT_EQ(b->R2L_GetInt(Stamp(), 0), 18467);
  Fire(a, 0);
  EXPECT_EQ(a->R2L_GetInt(Stamp(), 0), 6334);
  // A trigger that comes back with the stamp it sent draws nothing; seeding sends nothing.
  sink->triggers.clear();
  Fire(a, 0);
  ASSERT_EQ(sink->triggers.size(), 1u);
  const int32_t sent = sink->triggers[0].stamp;
  const int32_t drawn = a->R2L_GetInt(Stamp(), 0);
  sink->triggers.clear();
  a->L2R_TriggerId(sent, 0);
  EXPECT_EQ(a->R2L_GetInt(Stamp(), 0), drawn);
  Fire(a, 1);
  EXPECT_TRUE(sink->triggers.empty());
  (void)seed;
  // Another thread starts from state 1 whatever this one did.
  int32_t other = 0;
  std::thread([&] { other = prims::DrawRandom(); }).join();
  EXPECT_EQ(other, 41);

  EXPECT_EQ(SaveDataBytes(a), Rec().i32(drawn).b);
  LoadDataBytes(b, Rec().i32(1234).b, 100);
  EXPECT_EQ(b->R2L_GetInt(Stamp(), 0), 1234);
}

TEST_F(SourcesTest, PitchToFrequencyFollowsTheSampleRate) {
  ASSERT_TRUE(synth.SetSampleRate(44100.0f, true));
  CInst* c = Make(283);
  Probe* pitch = Source(c, 0, kFloat, [](Probe& p) { p.floatValue = 57; });
  Probe* sink = Sink(c, 0, kFloat);
  EXPECT_FLOAT_EQ(c->R2L_GetFloat(Stamp(), 0), 440.0f / 44100.0f);
  pitch->floatValue = 69;
  EXPECT_FLOAT_EQ(c->R2L_GetFloat(Stamp(), 0), 880.0f / 44100.0f);
  EXPECT_EQ(c->R2L_GetFloat(Stamp(), 1), 0.0f);
  pitch->floatValue = 57;
  ASSERT_TRUE(synth.SetSampleRate(48000.0f, true));
  EXPECT_EQ(sink->triggers.size(), 1u);
  EXPECT_FLOAT_EQ(c->R2L_GetFloat(Stamp(), 0), 440.0f / 48000.0f);
  // Out of the schematic, rate changes are not heard.
  module->GetContents().RemoveChild(c);
  sink->triggers.clear();
  ASSERT_TRUE(synth.SetSampleRate(44100.0f, true));
  EXPECT_TRUE(sink->triggers.empty());
  module->GetContents().AppendChild(c);
  c->InsertIntoSchematic();
}

TEST_F(SourcesTest, FloatToPolyWritesItsLanesOnlyWhereItWasGivenRoom) {
  CInst* c = Make(19);
  Probe* value = Source(c, 0, kFloat, [](Probe& p) { p.floatValue = 2.5f; });
  CSoundProcess process(&synth, 64);
  float* lanes = reinterpret_cast<float*>(process.GetDataMemory());
  c->R2L_InitData(1, &process, 0);  // no offset yet: nothing written
  for (int i = 0; i < 16; ++i) EXPECT_EQ(lanes[i], 0.0f);
  int32_t cursor = 32;
  c->R2L_AllocateOffsets(7, cursor, 0);
  c->R2L_AllocateOffsets(7, cursor, 0);  // once per pass
  EXPECT_EQ(cursor, 48);
  EXPECT_EQ(c->R2L_GetOffset(Stamp(), 0), 32);
  c->R2L_InitData(2, &process, 0);
  for (int i = 8; i < 12; ++i) EXPECT_EQ(lanes[i], 2.5f);
  value->floatValue = 9;
  Fire(c, 0);  // the running code keeps the old value until the next initialisation
  EXPECT_EQ(lanes[8], 2.5f);
  c->R2L_InitData(2, &process, 0);
  EXPECT_EQ(lanes[8], 2.5f);
  c->R2L_InitData(3, &process, 0);
  EXPECT_EQ(lanes[8], 9.0f);
  // An offset past the data memory writes nothing.
  const int32_t size = process.GetDataSize();
  cursor = size - 4;
  c->R2L_AllocateOffsets(8, cursor, 0);
  c->R2L_InitData(4, &process, 0);
  EXPECT_EQ(lanes[size / 4 - 1], 0.0f);
}

// H(e^jω) of the coefficients, in long double.
std::complex<long double> Response(const double b[3], const double a[3], long double w) {
  using C = std::complex<long double>;
  const C z1 = std::polar(1.0L, -w), z2 = std::polar(1.0L, -2 * w);
  return (C(b[0]) + C(b[1]) * z1 + C(b[2]) * z2) / (C(a[0]) + C(a[1]) * z1 + C(a[2]) * z2);
}

struct Biquad {
  SourcesTest& f;
  CInst* c;
  std::vector<Probe*> in;
  Biquad(SourcesTest& fixture, int typeId) : f(fixture), c(fixture.Make(typeId)) {
    for (size_t i = 0; i < c->GetInputCount(); ++i) in.push_back(f.Source(c, static_cast<int>(i), c->Inputs()[i]->GetType()));
  }
  void Set(const double b[3], const double a[3], float start, float end, int32_t count, float rate) {
    for (int i = 0; i < 3; ++i) {
      in[static_cast<size_t>(i)]->floatValue = static_cast<float>(b[i]);
      in[static_cast<size_t>(3 + i)]->floatValue = static_cast<float>(a[i]);
    }
    in[6]->floatValue = start;
    in[7]->floatValue = end;
    in[8]->intValue = count;
    in[9]->floatValue = rate;
  }
  std::vector<float> Fire() {
    f.Fire(c, 0);
    return *c->R2L_GetFloatArray(f.Stamp(), 0);
  }
};

TEST_F(SourcesTest, BiquadGainAndPhaseMatchTheResponse) {
  const double b[3] = {1, 1, 0}, a[3] = {1, 0, 0};
  Biquad gain(*this, 356);
  gain.Set(b, a, 0, 24000, 2, 48000);  // linear grid: 0 and 12000 Hz
  EXPECT_EQ(gain.Fire(), (std::vector<float>{4, 2}));
  gain.in[10]->boolValue = true;  // decibels
  const auto db = gain.Fire();
  EXPECT_NEAR(db[0], 6.0206, 1e-4);
  EXPECT_NEAR(db[1], 3.0103, 1e-4);

  // Both grids and an arbitrary filter against std::complex.
  const double b2[3] = {0.2, 0.4, 0.2}, a2[3] = {1, -0.6, 0.3};
  for (bool logarithmic : {false, true}) {
    Biquad g(*this, 356), p(*this, 357);
    g.Set(b2, a2, 10, 20000, 16, 44100);
    p.Set(b2, a2, 10, 20000, 16, 44100);
    g.in[11]->boolValue = logarithmic;
    p.in[10]->boolValue = logarithmic;
    const auto gains = g.Fire(), phases = p.Fire();
    ASSERT_EQ(gains.size(), 16u);
    ASSERT_EQ(phases.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
      const long double k = static_cast<long double>(i) / 16;
      const long double fi = logarithmic ? std::pow(10.0L, 1 + k * (std::log10(20000.0L) - 1)) : 10 + k * 19990;
      const auto h = Response(b2, a2, fi * 2 * std::numbers::pi_v<long double> / 44100);
      EXPECT_NEAR(gains[i], static_cast<double>(std::norm(h)), 1e-5 * (1 + std::norm(h))) << i;
      EXPECT_NEAR(phases[i], static_cast<double>(std::arg(h)), 1e-5) << i;
    }
  }

  // Counts of 0 and below give an empty array (still sent); INT_MAX stops at the element cap.
  for (int32_t count : {0, -5}) {
    gain.in[8]->intValue = count;
    Probe* sink = Sink(gain.c, 0, kFloatArray);
    EXPECT_TRUE(gain.Fire().empty());
    EXPECT_EQ(sink->triggers.size(), 1u);
  }
}

TEST_F(SourcesTest, BiquadRebuildsOncePerStamp) {
  const double b[3] = {1, 0, 0}, a[3] = {1, 0, 0};
  Biquad gain(*this, 356);
  gain.Set(b, a, 0, 100, 4, 1000);
  // The first pull builds; a pull with the stamp of the last trigger answers the kept array.
  EXPECT_EQ(*gain.c->R2L_GetFloatArray(Stamp(), 0), (std::vector<float>{1, 1, 1, 1}));
  const int32_t s = Stamp();
  gain.c->L2R_TriggerId(s, 0);
  gain.in[8]->intValue = 2;
  gain.c->L2R_TriggerId(s, 0);  // repeated stamp: no rebuild
  EXPECT_EQ(gain.c->R2L_GetFloatArray(s, 0)->size(), 4u);
}

}  // namespace
