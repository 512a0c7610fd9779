#pragma once
// Plain C++ models of the generator, filter and delay primitives, one lane at a time, in the
// precision of each primitive: the tests' reference and the scalar side of the benchmarks. The
// float models take the reciprocal estimate and the conversions with the same instructions as the
// templates (through intrinsics), since processors differ in the estimate's last bits.
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "asm/wave_tables.h"

namespace genmodel {

inline float Rcp(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }
// Conversions as the packed instructions do them: the integer indefinite for what does not fit.
inline int32_t Round(float x) { return _mm_cvtss_si32(_mm_set_ss(x)); }
inline int32_t Trunc(float x) { return _mm_cvttss_si32(_mm_set_ss(x)); }
inline int32_t Round(double x) { return _mm_cvtsd_si32(_mm_set_sd(x)); }
inline int32_t Trunc(double x) { return _mm_cvttsd_si32(_mm_set_sd(x)); }
// minps / minpd: the second operand when either is not a number.
template <class T>
T Min(T a, T b) { return a < b ? a : b; }
template <class T>
T Max(T a, T b) { return a > b ? a : b; }

struct Ramp {
  float cnt = 0.0f;
  bool prev = false;
  float Step(float rate, bool reset) {
    const bool edge = reset && !prev;
    prev = reset;
    const float cur = edge ? 0.0f : cnt;
    float x = cur + rate * 0.5f;
    if (!(x < 1.0f)) x = x - 1.0f;
    cnt = x;
    return cur;
  }
};

// The phase part shared by the oscillators: the phase of this sample, the stored one advanced.
template <class T>
struct Phase {
  T ramp = 0;
  bool last = false;
  T Step(T frequency, bool sync) {
    const bool edge = sync && !last;
    last = sync;
    const T cur = edge ? T(0) : ramp;
    const T x = cur + frequency * T(0.5);
    ramp = x - static_cast<T>(Trunc(x));
    return cur;
  }
};

template <class T>
const T* SineTable() {
  if constexpr (sizeof(T) == 4) return GetSineTable();
  else return GetSineTableDouble();
}

template <class T>
struct Sine {
  Phase<T> phase;
  T Step(T frequency, T offset, bool sync) {
    const T cur = phase.Step(frequency, sync);
    return SineTable<T>()[Round((cur + offset) * T(65536)) & 65535];
  }
};

// Sawtooth or triangle: table is the band-limited table of the precision.
template <class T>
struct BandLimited {
  const T* table;
  Phase<T> phase;
  BandLimited(const T* t) : table(t) {}
  static int32_t Row(T frequency) {
    T h;
    if constexpr (sizeof(T) == 4) h = Rcp(frequency);
    else h = T(1) / frequency;
    return Trunc(Min(h, T(1023))) & 1023;
  }
  T Step(T frequency, T offset, bool sync) {
    const uint32_t base = static_cast<uint32_t>(Row(frequency)) << 11;
    const T cur = phase.Step(frequency, sync);
    const T p = (cur + offset) * T(2048);
    const int32_t i = Round(p);
    const T d = static_cast<T>(i) - p;
    const T s1 = table[base + (static_cast<uint32_t>(i) & 2047)];
    const T s2 = table[base + ((static_cast<uint32_t>(i) + 1) & 2047)];
    return s1 + (s1 - s2) * d;
  }
};

struct Coefs {
  float a0, a1, a2, b1, b2;
};
template <class T>
struct CoefsOf {
  T a0 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
};

// The low-pass coefficients from a cutoff (fraction of half the sample rate) and Q, through the
// sine table, the float form with the reciprocal estimate, the double one with a division.
template <class T>
CoefsOf<T> LowPass(T cutoff, T q) {
  T c = Min(cutoff, T(0.997));
  c = Max(c, T(0.01));
  const int32_t i = Round(c * T(16384));
  const T s = SineTable<T>()[i];
  const T co = SineTable<T>()[i + 16384];
  const T k = s / co;
  const T k2 = k * k;
  const T kq = k / q;
  T norm;
  if constexpr (sizeof(T) == 4) norm = Rcp(T(1) + k2 + kq);
  else norm = T(1) / (T(1) + k2 + kq);
  CoefsOf<T> r;
  r.b2 = (T(1) + k2 - kq) * norm;
  r.a0 = k2 * norm;
  r.a2 = r.a0;
  r.a1 = T(2) * r.a0;
  r.b1 = r.a1 - T(2) * norm;
  return r;
}

// Every 4th sample index the coefficients follow the inputs; between they hold.
template <class T>
struct BiquadCoefs {
  CoefsOf<T> held;
  const CoefsOf<T>& Step(uint32_t sampleIndex, T cutoff, T q) {
    if ((sampleIndex & 3) == 0) held = LowPass(cutoff, q);
    return held;
  }
};

// Direct form II; the float state passes through the denormal guard, the double one does not.
template <class T>
struct Biquad {
  T d1 = 0, d2 = 0;
  T Step(T x, const CoefsOf<T>& c) {
    const T w = x - c.b1 * d1 - c.b2 * d2;
    const T y = c.a0 * w + c.a1 * d1 + c.a2 * d2;
    if constexpr (sizeof(T) == 4) {
      constexpr float guard = 1e-18f;  // not folded: (d1 + g) - g is not d1 in IEEE arithmetic
      d2 = (d1 + guard) - guard;
    } else {
      d2 = d1;
    }
    d1 = w;
    return y;
  }
};

}  // namespace genmodel
