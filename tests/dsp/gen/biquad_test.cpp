// The biquad coefficient block and filter in a mono section against their models, the documented
// coefficients, the clamps, the every-4th-sample update, pass-through, integration and the
// denormal guard; a sawtooth through the coefficient block and filter.
#include <gtest/gtest.h>

#include <limits>

#include "asm/compiled_code.h"
#include "dsp/biquad.h"
#include "gen_fixture.h"
#include "gen_models.h"

namespace {

// Lane 3 of the coefficient tests gets this NaN cutoff for its first 500 samples, so the block's
// output for a NaN cutoff is compared with the model's.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class BiquadFilter : public GenEngine {
 protected:
  // Coefficients from per-lane cutoff and Q functions of the sample, compared with the model.
  template <class T>
  void RunCoefs(int typeId, T (*cutoff)(int, int), T (*q)(int, int)) {
    CInstStreamBase* c = Rig(typeId);
    CompileAtZero();
    ASSERT_FALSE(c->GetCode()->Failed());
    // One model per lane, stepped once per sample with the same sample index, so its hold between
    // every 4th sample runs in step with the compiled block's.
    genmodel::BiquadCoefs<T> model[4];
    for (int s = 0; s < 1000; ++s) {
      T cut[4], res[4];
      for (int lane = 0; lane < 4; ++lane) cut[lane] = cutoff(s, lane), res[lane] = q(s, lane);
      Feed(0, cut);
      Feed(1, res);
      Step();
      T got[5][4];
      // Outputs 0 to 4 are read in the order a0, a1, a2, b1, b2, the same order as want below.
      for (int o = 0; o < 5; ++o) Read(c, o, got[o]);
      for (int lane = 0; lane < 4; ++lane) {
        const genmodel::CoefsOf<T>& w = model[lane].Step(static_cast<uint32_t>(s), cut[lane], res[lane]);
        const T want[5] = {w.a0, w.a1, w.a2, w.b1, w.b2};
        for (int o = 0; o < 5; ++o)
          ASSERT_TRUE(Same(got[o][lane], want[o]))
              << typeId << " sample " << s << " lane " << lane << " output " << o << ": " << got[o][lane] << " vs "
              << want[o];
      }
    }
  }
};

template <class T>
T Cutoff(int s, int lane) {
  switch (lane) {
    case 0: return T(0.5);
    // s % 997 keeps this lane between 0.02 and 1.016; for example s = 3 gives 0.023.
    case 1: return T(0.02) + T(0.001) * T(s % 997);  // changes every sample: only every 4th counts
    // Alternates every 100 samples: s from 0 to 99 gives -1, s from 100 to 199 gives 2, so both
    // ends are reached many times in 1000 samples.
    case 2: return (s / 100) % 2 ? T(2.0) : T(-1.0);  // clamped to 0.997 and 0.01
    default: return s < 500 ? T(kNaN) : T(0.3);
  }
}
template <class T>
T Q(int s, int lane) {
  // Lane 3 cycles Q through 0.5, 1.5 … 6.5 with a period of 7 samples; lane 1 holds 4; lanes 0 and
  // 2 use 0.70711.
  return lane == 3 ? T(0.5) + T(s % 7) : lane == 1 ? T(4) : T(0.70711);
}

// The float block (41) and the double block (1158) run in turn; TearDown and SetUp between them
// give the second run a fresh section.
TEST_F(BiquadFilter, CoefficientsMatchTheModelAndHoldBetweenEvery4thSample) {
  RunCoefs<float>(41, &Cutoff<float>, &Q<float>);
  TearDown();
  SetUp();
  RunCoefs<double>(1158, &Cutoff<double>, &Q<double>);
}

TEST_F(BiquadFilter, HalfTheBandAtQOfOneOverRootTwoGivesTheButterworthSection) {
  struct Case {
    int typeId;
    double tolerance;
  };
  // The float block gets a looser tolerance than the double block; a1 is allowed twice the
  // tolerance because it is twice as large.
  for (const Case& c : {Case{41, 1e-3}, Case{1158, 1e-5}}) {
    TearDown();
    SetUp();
    CInstStreamBase* coefs = Rig(c.typeId);
    CompileAtZero();
    auto read = [&](int output) {
      if (c.typeId == 41) {
        float v[4];
        Read(coefs, output, v);
        // Every lane gets the same inputs, so only lane 2 is checked.
        return static_cast<double>(v[2]);
      }
      double v[4];
      Read(coefs, output, v);
      return v[2];
    };
    if (c.typeId == 41) {
      const float cut[4] = {0.5f, 0.5f, 0.5f, 0.5f}, q[4] = {0.70711f, 0.70711f, 0.70711f, 0.70711f};
      Feed(0, cut);
      Feed(1, q);
    } else {
      const double cut[4] = {0.5, 0.5, 0.5, 0.5}, q[4] = {0.70711, 0.70711, 0.70711, 0.70711};
      Feed(0, cut);
      Feed(1, q);
    }
    Step();
    // Worked values: a0 = 1 - 0.70711 = 0.29289, a1 = 2·a0 = 0.58579, a2 = a0, b1 = 0, and b2 = 3
    // - 2·√2 = 0.17157.
    EXPECT_NEAR(read(0), 0.29289, c.tolerance) << c.typeId;
    EXPECT_NEAR(read(1), 0.58579, 2 * c.tolerance) << c.typeId;
    EXPECT_NEAR(read(2), 0.29289, c.tolerance) << c.typeId;
    EXPECT_NEAR(read(3), 0.0, c.tolerance) << c.typeId;
    EXPECT_NEAR(read(4), 0.17157, c.tolerance) << c.typeId;
  }
}

// Lane 0: a0 = 1 passes the input; lane 1: a0 = 1, b1 = -1 integrates; lanes 2 and 3: a low-pass
// ringing out after an impulse.
template <class T>
void RunFilter(GenEngine& e, CInstStreamBase* filter, int samples) {
  const genmodel::CoefsOf<T> lp = genmodel::LowPass<T>(T(0.3), T(0.9));
  const genmodel::CoefsOf<T> coefs[4] = {{1, 0, 0, 0, 0}, {1, 0, 0, -1, 0}, lp, lp};
  genmodel::Biquad<T> model[4];
  for (int s = 0; s < samples; ++s) {
    T x[4];
    for (int lane = 0; lane < 4; ++lane) {
      // (s * 7) % 5 runs through 0 to 4, so x takes the values -0.5, -0.25, 0, 0.25 and 0.5; for
      // example s = 1 gives 2 and x = 0. Lanes 2 and 3 get a single 1 at s = 0.
      if (lane < 2) x[lane] = T(0.25) * T((s * 7) % 5) - T(0.5);
      else x[lane] = T(s == 0);
    }
    e.Feed(0, x);
    T k[5][4];
    for (int lane = 0; lane < 4; ++lane) {
      const genmodel::CoefsOf<T>& c = coefs[lane];
      k[0][lane] = c.a0, k[1][lane] = c.a1, k[2][lane] = c.a2, k[3][lane] = c.b1, k[4][lane] = c.b2;
    }
    // Input 0 is the signal; the five coefficients go to inputs 1 to 5 on every sample.
    for (int i = 0; i < 5; ++i) e.Feed(i + 1, k[i]);
    e.Step();
    T got[4];
    e.Read(filter, 0, got);
    for (int lane = 0; lane < 4; ++lane) {
      const T want = model[lane].Step(x[lane], coefs[lane]);
      ASSERT_TRUE(Same(got[lane], want)) << "sample " << s << " lane " << lane << ": " << got[lane] << " vs " << want;
      if (lane == 0) {
        // Besides matching the model, the pass-through lane must equal its input exactly.
        ASSERT_EQ(got[0], x[0]);
      }
    }
  }
}

TEST_F(BiquadFilter, TheFilterMatchesItsModelPassesIntegratesAndDecaysToExactlyZero) {
  {
    CInstStreamBase* f = Rig(40);
    CompileAtZero();
    RunFilter<float>(*this, f, 3000);
    // The ringing tail's older state is flushed to 0, not left denormal.
    float d2[4];
    std::memcpy(d2, Memory() + f->GetCode()->FindVar("d2")->Offset(), sizeof d2);
    // Bits compares the raw pattern, so a denormal or -0 left in d2 would fail here.
    EXPECT_EQ(Bits(d2[2]), 0u);
    EXPECT_EQ(Bits(d2[3]), 0u);
  }
  TearDown();
  SetUp();
  CInstStreamBase* f = Rig(1157);
  CompileAtZero();
  RunFilter<double>(*this, f, 3000);
}

TEST_F(BiquadFilter, TheIntegratorSumsItsInput) {
  CInstStreamBase* f = Rig(40);
  CompileAtZero();
  const float one[4] = {1, 1, 1, 1}, zero[4] = {0, 0, 0, 0}, minusOne[4] = {-1, -1, -1, -1};
  // With a0 = 1 and b1 = -1 the filter gives y = x + previous y, so after s samples of 1 the
  // output is s.
  Feed(1, one);
  Feed(2, zero);
  Feed(3, zero);
  Feed(4, minusOne);
  Feed(5, zero);
  for (int s = 1; s <= 10; ++s) {
    Feed(0, one);
    Step();
    float got[4];
    Read(f, 0, got);
    ASSERT_EQ(got[1], static_cast<float>(s));
  }
}

// A sawtooth through the coefficient block and the filter, as a note renders it.
TEST_F(BiquadFilter, ASawtoothThroughTheFilterRendersTheModelsSamples) {
  auto* saw = static_cast<CInstStreamBase*>(Add(27));
  auto* coefs = static_cast<CInstStreamBase*>(Add(41));
  auto* filter = static_cast<CInstStreamBase*>(Add(40));
  // Feeder outputs: 0 is the saw frequency, 1 the cutoff and 2 the Q.
  feeder = new StreamFeeder(root, {kStream, kStream, kStream});
  Link(feeder, 0, saw, 0);
  Link(feeder, 1, coefs, 0);
  Link(feeder, 2, coefs, 1);
  Link(saw, 0, filter, 0);
  for (int i = 0; i < 5; ++i) Link(coefs, i, filter, i + 1);
  Link(filter, 0, out, 0);
  CompileAtZero();
  const float freq[4] = {0.0118f, 0.0236f, 0.0027f, 0.1f};
  genmodel::BandLimited<float> oscs[4] = {{GetSawTable()}, {GetSawTable()}, {GetSawTable()}, {GetSawTable()}};
  genmodel::BiquadCoefs<float> cms[4];
  genmodel::Biquad<float> fms[4];
  for (int s = 0; s < 1000; ++s) {
    float cut[4], q[4];
    // The cutoff rises by 0.0004 per sample, from 0.05 at s = 0 to 0.4496 at s = 999; Q is 0.5,
    // 1.5, 2.5 and 3.5 in lanes 0 to 3.
    for (int lane = 0; lane < 4; ++lane) cut[lane] = 0.05f + 0.0004f * static_cast<float>(s), q[lane] = 0.5f + lane;
    Feed(0, freq);
    Feed(1, cut);
    Feed(2, q);
    Step();
    float got[4];
    Read(filter, 0, got);
    for (int lane = 0; lane < 4; ++lane) {
      const float x = oscs[lane].Step(freq[lane], 0.0f, false);
      // The coefficient model feeds the filter model, the same chain as the links from coefs to
      // filter.
      const float want = fms[lane].Step(x, cms[lane].Step(static_cast<uint32_t>(s), cut[lane], q[lane]));
      ASSERT_TRUE(Same(got[lane], want)) << "sample " << s << " lane " << lane;
    }
  }
  // The host output's first sample must equal lane 0 of the filter's output after the last step.
  EXPECT_EQ(hostOut[0][0], [&] {
    float v[4];
    Read(filter, 0, v);
    return v[0];
  }());
}

}  // namespace
