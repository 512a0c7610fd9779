// The spectral arrays (1195 to 1198) against a direct transform in long double, and their
// records.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "data_fixture.h"
#include "prims/spectra.h"

namespace {

using Values = std::vector<float>;
using LComplex = std::complex<long double>;

// X[k] = scale · Σ x[m] e^(sign·2πi·k·m/n).
std::vector<LComplex> Dft(const Values& re, const Values& im, int sign, long double scale) {
  // Direct O(n²) sum used as the reference; n comes from the real part, so `im` must hold at least
  // as many values as `re`.
  const size_t n = re.size();
  std::vector<LComplex> out(n);
  for (size_t k = 0; k < n; ++k) {
    LComplex s = 0;
    for (size_t m = 0; m < n; ++m) {
      // Reducing k·m modulo n before the conversion keeps the angle within one turn, so cos and
      // sin lose no precision on large products; for n = 16, k = m = 15 the product 225 becomes 1,
      // an angle of 2π/16.
      const long double a = sign * 2.0L * std::numbers::pi_v<long double> * static_cast<long double>(k * m % n) /
                            static_cast<long double>(n);
      s += LComplex(re[m], im[m]) * LComplex(std::cos(a), std::sin(a));
    }
    // Callers pass scale 1/n with sign −1 for the forward transform and 1 with sign +1 for the
    // inverse, so the pair round-trips.
    out[k] = s * scale;
  }
  return out;
}

struct SpectraTest : ::testing::Test, DataFixture {
  // A spectral component fed by two array sources; the sinks record the sends.
  CInst* Spectrum(int typeId, const Values* a, const Values* b) {
    CInst* c = Make(typeId);
    auto source = [&](int input, const Values* v) {
      Source(c, input, kFloatArray, [&](Probe& p) {
        // A null array leaves the probe without floats, which the component reads as a missing
        // input.
        if (v) {
          p.hasFloats = true;
          p.floats = *v;
        }
      });
    };
    source(0, a);
    source(1, b);
    // Sinks are attached after both sources so every output is recorded; the sends caused by
    // linking are then dropped, leaving only those from firing.
    SinkAll(c);
    TakeSent();
    return c;
  }
  Values Out(CInst* c, int output) { return *c->R2L_GetFloatArray(Stamp(), static_cast<int16_t>(output)); }
};

TEST_F(SpectraTest, TransformsMatchTheDirectTransform) {
  const Values impulse{1, 0, 0, 0};
  CInst* fft = Spectrum(1195, &impulse, nullptr);
  Fire(fft, 2);
  // An impulse at index 0 puts 1 in every bin, and the forward scale of 1/4 makes each bin 0.25;
  // the missing imaginary input acts as zeros.
  EXPECT_EQ(Out(fft, 0), (Values{0.25f, 0.25f, 0.25f, 0.25f}));
  EXPECT_EQ(Out(fft, 1), (Values{0, 0, 0, 0}));
  // Two sends, each with a stamp of its own.
  ASSERT_EQ(sinks[0]->triggers.size(), 1u);
  ASSERT_EQ(sinks[1]->triggers.size(), 1u);
  EXPECT_NE(sinks[0]->triggers[0].stamp, sinks[1]->triggers[0].stamp);
  EXPECT_EQ(TakeSent(), "01");

  // A random-ish signal of 16 points, both directions, against long double.
  Values re(16), im(16);
  for (size_t i = 0; i < 16; ++i) {
    re[i] = std::sin(0.7f * static_cast<float>(i)) + 0.1f * static_cast<float>(i);
    im[i] = std::cos(1.3f * static_cast<float>(i * i));
  }
  for (int typeId : {1195, 1196}) {
    CInst* c = Spectrum(typeId, &re, &im);
    Fire(c, 2);
    const auto want = typeId == 1195 ? Dft(re, im, -1, 1.0L / 16) : Dft(re, im, +1, 1.0L);
    const Values gotRe = Out(c, 0), gotIm = Out(c, 1);
    ASSERT_EQ(gotRe.size(), 16u);
    for (size_t k = 0; k < 16; ++k) {
      EXPECT_NEAR(gotRe[k], static_cast<double>(want[k].real()), 1e-5) << typeId << " " << k;
      EXPECT_NEAR(gotIm[k], static_cast<double>(want[k].imag()), 1e-5) << typeId << " " << k;
    }
  }
}

TEST_F(SpectraTest, TransformThenInverseGivesTheInputBack) {
  Values re(64), im(64);
  // (i·37) mod 11 − 5 gives integers from −5 to 5, a real signal whose round trip must come back
  // with a zero imaginary part.
  for (size_t i = 0; i < 64; ++i) re[i] = static_cast<float>((i * 37) % 11) - 5.0f;
  CInst* fft = Spectrum(1195, &re, nullptr);
  Fire(fft, 2);
  const Values sRe = Out(fft, 0), sIm = Out(fft, 1);
  CInst* ifft = Spectrum(1196, &sRe, &sIm);
  Fire(ifft, 2);
  const Values backRe = Out(ifft, 0), backIm = Out(ifft, 1);
  for (size_t i = 0; i < 64; ++i) {
    EXPECT_NEAR(backRe[i], re[i], 1e-5);
    EXPECT_NEAR(backIm[i], 0.0f, 1e-5);
  }
}

TEST_F(SpectraTest, LengthsThatAreNoPowerOfTwoTransformTheirPrefix) {
  const Values six{1, 2, 3, 4, 5, 6};
  const Values longIm{0, 0, 0, 0, 0, 0, 0, 0, 7};  // longer: the real parts are padded
  CInst* fft = Spectrum(1195, &six, nullptr);
  Fire(fft, 2);
  const Values re = Out(fft, 0);
  ASSERT_EQ(re.size(), 6u);
  // Only the largest power-of-two prefix (4 of 6 points) is transformed, so bin 0 is the mean of
  // the first four and elements 4 and 5 pass through unchanged.
  EXPECT_FLOAT_EQ(re[0], 2.5f);  // (1 + 2 + 3 + 4) / 4
  EXPECT_EQ(re[4], 5.0f);
  EXPECT_EQ(re[5], 6.0f);
  EXPECT_EQ(Out(fft, 1).size(), 6u);

  CInst* padded = Spectrum(1195, &six, &longIm);
  Fire(padded, 2);
  // The output takes the longer input's length, 9, with the real part padded by zeros; the 8-point
  // prefix is transformed and element 8 keeps its padded values.
  EXPECT_EQ(Out(padded, 0).size(), 9u);
  EXPECT_EQ(Out(padded, 0)[8], 0.0f);  // beyond the 8-point prefix: the padding, untransformed
  EXPECT_EQ(Out(padded, 1)[8], 7.0f);

  // Both inputs missing: nothing sent, the kept arrays stay.
  CInst* none = Spectrum(1195, nullptr, nullptr);
  Fire(none, 2);
  EXPECT_EQ(TakeSent(), "");
}

TEST_F(SpectraTest, MagnitudeAndPhaseConversions) {
  struct Case {
    Values re, im, mag, phase;
  };
  const Case cases[] = {
      {{3}, {4}, {5}, {0.9272952f}},
      {{-1}, {0}, {1}, {3.1415927f}},
      {{1, 2}, {}, {1, 2}, {0, 0}},
  };
  for (const Case& k : cases) {
    // An empty imaginary case is passed as null and counts as zeros: 3+4i gives magnitude 5 and
    // phase atan2(4, 3), and −1 gives phase π.
    CInst* to = Spectrum(1197, &k.re, k.im.empty() ? nullptr : &k.im);
    Fire(to, 2);
    EXPECT_EQ(Out(to, 0), k.mag);
    const Values phase = Out(to, 1);
    ASSERT_EQ(phase.size(), k.phase.size());
    for (size_t i = 0; i < phase.size(); ++i) EXPECT_FLOAT_EQ(phase[i], k.phase[i]);
  }
  const Values mag{2}, zero{0};
  // Magnitude 2 at phase 0 maps back to the real value 2 with imaginary part 0.
  CInst* from = Spectrum(1198, &mag, &zero);
  Fire(from, 2);
  EXPECT_EQ(Out(from, 0), Values{2});
  EXPECT_EQ(Out(from, 1), Values{0});
  // Both inputs missing: two empty arrays, sent with one renewed stamp.
  CInst* empty = Spectrum(1197, nullptr, nullptr);
  // Sends from creation are dropped so that "01" below counts only the fire.
  TakeSent();
  Fire(empty, 2);
  EXPECT_EQ(TakeSent(), "01");
  EXPECT_TRUE(Out(empty, 0).empty());
}

TEST_F(SpectraTest, RecordsRoundTripAndRejectDamage) {
  const Values re{1, 1, 1, 1};
  CInst* fft = Spectrum(1195, &re, nullptr);
  Fire(fft, 2);
  const Bytes saved = SaveDataBytes(fft);
  // Each array is saved as an i32 count followed by its floats, real part first; the forward
  // transform of four ones, scaled by 1/4, is {1, 0, 0, 0}.
  EXPECT_EQ(saved, Rec().i32(4).f32(1).f32(0).f32(0).f32(0).i32(4).f32(0).f32(0).f32(0).f32(0).b);
  CInst* loaded = Make(1196);
  // A record saved by 1195 loads into 1196 and saves back byte for byte, so both types read and
  // write the same layout.
  LoadDataBytes(loaded, saved, 100);
  EXPECT_EQ(SaveDataBytes(loaded), saved);
  // Cut at every byte: the archive's exception, never a crash.
  for (size_t cut = 0; cut < saved.size(); ++cut) {
    Bytes part(saved.begin(), saved.begin() + static_cast<ptrdiff_t>(cut));
    CInst* c = Make(1197);
    EXPECT_ANY_THROW(LoadDataBytes(c, part, 157)) << cut;
  }
}

}  // namespace
