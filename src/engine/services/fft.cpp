/*
 * Runs an in-place radix-2 complex FFT. It reorders the arrays by bit reversal, then runs log2(n)
 * butterfly stages. The twiddle factors come from cosine/sine half-angle recurrences rather than
 * trigonometric calls.
 */
#include "engine/fft.h"

#include <cmath>
#include <utility>

bool Fft(int16_t direction, int32_t n, double* re, double* im) {
  // n = 0 passes and leaves the arrays untouched; n = 6 fails because 6 & 5 is nonzero.
  if (n < 0 || (n & (n - 1)) != 0) return false;
  if (n > 0 && (!re || !im)) return false;
  int m = 0;
  // m is log2(n): for n = 8, p takes the values 1, 2 and 4, giving m = 3.
  for (int64_t p = 1; p * 2 <= n; p *= 2) ++m;

  // Bit-reversal permutation.
  int32_t k = 0;
  // k holds j with its bits reversed; for n = 8, j = 1 meets k = 4, so elements 1 and 4 are
  // swapped.
  for (int32_t j = 0; j < n - 1; ++j) {
    if (j < k) {
      std::swap(re[j], re[k]);
      std::swap(im[j], im[k]);
    }
    int32_t h = n / 2;
    while (k >= h) {
      k -= h;
      h /= 2;
    }
    k += h;
  }

  // Butterflies, with the twiddle factors by recurrence.
  double c1 = -1.0, c2 = 0.0;
  int32_t span = 1;
  for (int stage = 0; stage < m; ++stage) {
    int32_t half = span;
    span = 2 * half;
    double u1 = 1.0, u2 = 0.0;
    for (int32_t j = 0; j < half; ++j) {
      for (int32_t i = j; i < n; i += span) {
        int32_t i1 = i + half;
        double t1 = u1 * re[i1] - u2 * im[i1];
        double t2 = u1 * im[i1] + u2 * re[i1];
        re[i1] = re[i] - t1;
        im[i1] = im[i] - t2;
        re[i] += t1;
        im[i] += t2;
      }
      double z = u1 * c1 - u2 * c2;
      u2 = u1 * c2 + u2 * c1;
      u1 = z;
    }
    // c1 and c2 start at angle pi and are halved each stage.
    c2 = std::sqrt((1.0 - c1) / 2.0);
    if (direction == 1) c2 = -c2;
    c1 = std::sqrt((1.0 + c1) / 2.0);
  }

  if (direction == 1) {
    for (int32_t i = 0; i < n; ++i) {
      re[i] /= n;
      im[i] /= n;
    }
  }
  return true;
}

// For 100 this gives 64; 0 and 1 are returned unchanged.
uint32_t FloorPowerOfTwo(uint32_t n) {
  if (n < 2) return n;
  uint32_t p = 1;
  while (p <= n / 2) p *= 2;
  return p;
}
