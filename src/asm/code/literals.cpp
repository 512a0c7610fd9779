/*
 * Reads the literal texts of the assembler language into bit patterns, and writes float and double
 * constants back as the shortest text that reproduces their bits. "true" gives all ones and
 * "false" gives zero. A text whose second character is 'x' is hex whose bits are copied into the
 * result, not converted as a number. Other texts go through the platform's decimal readers. The
 * formatters check each text they try with the matching reader, so what they write always reads
 * back to the same bits.
 */
#include "asm/literals.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/crt.h"

namespace {
// Only the second character is tested; the first is not. The length rule needs at least one
// character after the 'x'.
bool IsHexText(const std::string& t) { return t.size() >= 3 && t[1] == 'x'; }
}  // namespace

int32_t ParseIntLiteral(const std::string& text) {
  if (text == "true") return -1;
  if (text == "false") return 0;
  if (IsHexText(text)) {
    unsigned long long v = std::strtoull(text.c_str() + 2, nullptr, 16);
    // Hex wider than 32 bits saturates instead of wrapping, so "0x100000000" gives -1.
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    return static_cast<int32_t>(static_cast<uint32_t>(v));
  }
  return plat::Strtol(text.c_str(), nullptr, 10);
}

float ParseFloatLiteral(const std::string& text) {
  if (text == "true") return std::bit_cast<float>(0xFFFFFFFFu);
  if (text == "false") return 0.0f;
  if (IsHexText(text)) {
    unsigned long long v = std::strtoull(text.c_str() + 2, nullptr, 16);
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    return std::bit_cast<float>(static_cast<uint32_t>(v));
  }
  return static_cast<float>(plat::Strtod(text.c_str()));
}

double ParseDoubleLiteral(const std::string& text) {
  if (text == "true") return std::bit_cast<double>(~0ull);
  if (text == "false") return 0.0;
  if (IsHexText(text)) {
    // No clamp is needed because 64 bits fill the double exactly.
    return std::bit_cast<double>(static_cast<uint64_t>(std::strtoull(text.c_str() + 2, nullptr, 16)));
  }
  return plat::Strtod(text.c_str());
}

std::string FormatIntOperand(int32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", value);
  return buf;
}

// "%g"-style text of the value with the fewest significant digits (from six up) that reads back
// to the same bits, without trailing zeros.
static std::string ShortestText(double value, int precision) {
  return plat::Format("%.*g", precision, value);
}

std::string FormatFloatConstant(uint32_t bits) {
  const float f = std::bit_cast<float>(bits);
  char buf[32];
  // Negative zero, infinities and NaNs are written as hex bits, which the hex path of
  // ParseFloatLiteral turns back into the same pattern.
  if (bits == 0x80000000u || !std::isfinite(f)) {
    std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(bits));
    return buf;
  }
  std::string text;
  // The precision grows until the text reads back exactly. For 0.1f, "%.6g" gives "0.1", which
  // reads back to the same bits, so the loop stops at 6. If no precision up to 9 matches, the
  // precision-9 text is returned.
  for (int precision = 6; precision <= 9; ++precision) {
    text = ShortestText(static_cast<double>(f), precision);
    if (std::bit_cast<uint32_t>(ParseFloatLiteral(text)) == bits) break;
  }
  return text;
}

std::string FormatDoubleConstant(uint64_t bits) {
  const double d = std::bit_cast<double>(bits);
  char buf[40];
  if (bits == 0x8000000000000000ull || !std::isfinite(d)) {
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(bits));
    return buf;
  }
  std::string text;
  for (int precision = 6; precision <= 17; ++precision) {
    text = ShortestText(d, precision);
    if (std::bit_cast<uint64_t>(ParseDoubleLiteral(text)) == bits) break;
  }
  return text;
}
