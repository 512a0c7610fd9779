#include "asm/literals.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
bool IsHexText(const std::string& t) { return t.size() >= 3 && t[1] == 'x'; }
}  // namespace

int32_t ParseIntLiteral(const std::string& text) {
  if (text == "true") return -1;
  if (text == "false") return 0;
  if (IsHexText(text)) {
    unsigned long long v = std::strtoull(text.c_str() + 2, nullptr, 16);
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    return static_cast<int32_t>(static_cast<uint32_t>(v));
  }
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

float ParseFloatLiteral(const std::string& text) {
  if (text == "true") return std::bit_cast<float>(0xFFFFFFFFu);
  if (text == "false") return 0.0f;
  if (IsHexText(text)) {
    unsigned long long v = std::strtoull(text.c_str() + 2, nullptr, 16);
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    return std::bit_cast<float>(static_cast<uint32_t>(v));
  }
  return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

double ParseDoubleLiteral(const std::string& text) {
  if (text == "true") return std::bit_cast<double>(~0ull);
  if (text == "false") return 0.0;
  if (IsHexText(text)) {
    return std::bit_cast<double>(static_cast<uint64_t>(std::strtoull(text.c_str() + 2, nullptr, 16)));
  }
  return std::strtod(text.c_str(), nullptr);
}

std::string FormatIntOperand(int32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", value);
  return buf;
}

std::string FormatFloatConstant(uint32_t bits) {
  float f = std::bit_cast<float>(bits);
  char buf[32];
  if (bits == 0x80000000u || !std::isfinite(f)) {
    std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(bits));
  } else {
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
  }
  return buf;
}

std::string FormatDoubleConstant(uint64_t bits) {
  double d = std::bit_cast<double>(bits);
  char buf[40];
  if (bits == 0x8000000000000000ull || !std::isfinite(d)) {
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(bits));
  } else {
    std::snprintf(buf, sizeof buf, "%g", d);
  }
  return buf;
}
