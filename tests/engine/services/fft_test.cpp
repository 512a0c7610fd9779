/*
 * Checks Fft against a transform computed from its definition, and FloorPowerOfTwo. Fft works in
 * place on separate real and imaginary arrays: direction 1 is the forward transform scaled by 1/n
 * and -1 undoes it. It returns false and leaves the data alone when the count is not a power of
 * two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "engine/fft.h"

namespace {
// The forward transform by its definition, scaled by 1/n.
std::vector<std::complex<double>> Dft(const std::vector<double>& re, const std::vector<double>& im) {
  // Takes O(n²) time; reducing k * t modulo n keeps each angle within one turn, which keeps the
  // reference values precise for n = 512.
  size_t n = re.size();
  std::vector<std::complex<double>> out(n);
  for (size_t k = 0; k < n; ++k) {
    std::complex<double> sum;
    for (size_t t = 0; t < n; ++t)
      sum += std::complex<double>(re[t], im[t]) * std::polar(1.0, -2.0 * M_PI * double(k * t % n) / double(n));
    out[k] = sum / double(n);
  }
  return out;
}
}  // namespace

TEST(Fft, MatchesDirectTransformAndInverts) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> dist(-1, 1);
  for (int n : {1, 2, 4, 8, 64, 512}) {
    std::vector<double> re(n), im(n);
    for (int i = 0; i < n; ++i) re[i] = dist(rng), im[i] = dist(rng);
    auto expected = Dft(re, im);
    std::vector<double> fre = re, fim = im;
    // The same arrays go forward and back, so the inverse must restore the random input within
    // 1e-12.
    ASSERT_TRUE(Fft(1, n, fre.data(), fim.data()));
    for (int k = 0; k < n; ++k) {
      EXPECT_NEAR(fre[k], expected[k].real(), 1e-12) << n << " " << k;
      EXPECT_NEAR(fim[k], expected[k].imag(), 1e-12) << n << " " << k;
    }
    ASSERT_TRUE(Fft(-1, n, fre.data(), fim.data()));
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(fre[i], re[i], 1e-12);
      EXPECT_NEAR(fim[i], im[i], 1e-12);
    }
  }
}

TEST(Fft, ImpulseConstantAndBadCounts) {
  std::vector<double> re{1, 0, 0, 0}, im(4, 0.0);
  // An impulse of 1 at n = 4 gives every bin 1/4 after the 1/n scaling; the inverse then gives
  // back the impulse exactly.
  Fft(1, 4, re.data(), im.data());
  EXPECT_EQ(re, std::vector<double>(4, 0.25));
  EXPECT_EQ(im, std::vector<double>(4, 0.0));
  Fft(-1, 4, re.data(), im.data());
  EXPECT_EQ(re, (std::vector<double>{1, 0, 0, 0}));

  std::vector<double> ones(8, 1.0), zeros(8, 0.0);
  // A constant of 1 puts everything into bin 0, which is 8 x 1 / 8 = 1.
  Fft(1, 8, ones.data(), zeros.data());
  EXPECT_DOUBLE_EQ(ones[0], 1.0);
  for (int i = 1; i < 8; ++i) EXPECT_NEAR(ones[i], 0.0, 1e-15);

  // Counts that are not powers of two are refused and leave the data alone.
  std::vector<double> r6{1, 2, 3, 4, 5, 6}, i6(6, 0.0);
  for (int n : {3, 6, -4}) EXPECT_FALSE(Fft(1, n, r6.data(), i6.data())) << n;
  EXPECT_EQ(r6, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  // A count of zero has nothing to transform, so it succeeds even with null arrays.
  EXPECT_TRUE(Fft(1, 0, nullptr, nullptr));
}

TEST(Fft, FloorPowerOfTwo) {
  struct Case {
    uint32_t n, expected;
  };
  // The largest power of two not above n: 1023 gives 512, 0x7FFFFFFF gives 0x40000000, and 0 gives
  // 0.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{7, 4}, Case{8, 8}, Case{1023, 512},
                 Case{0x7FFFFFFFu, 0x40000000u}})
    EXPECT_EQ(FloorPowerOfTwo(c.n), c.expected) << c.n;
}
