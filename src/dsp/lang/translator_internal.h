// Helpers shared by the translator's source files.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace dsplang {

inline uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

inline double FromBits(uint64_t b) {
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}

inline uint32_t FloatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Truncation toward zero as the processor's cvtt instructions do it: NaN and values
// outside the 32-bit range give 0x80000000.
inline int32_t TruncToInt32(double v) {
  if (std::isnan(v)) return INT32_MIN;
  double t = std::trunc(v);
  if (t < -2147483648.0 || t > 2147483647.0) return INT32_MIN;
  return static_cast<int32_t>(t);
}

inline std::string Num(long long v) { return std::to_string(v); }

// "[n]": a lane or element index of an operand name.
inline std::string Lane(long long i) {
  std::string text = "[";
  text += std::to_string(i);
  text += ']';
  return text;
}

}  // namespace dsplang
