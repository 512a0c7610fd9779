/*
 * Converts DSP literal texts to float, double and int values, and writes float and double
 * constants back as text. The parsers accept "true", "false", hexadecimal bit patterns and decimal
 * text. The formatters raise the precision until the matching parser turns the text back into the
 * original bits, and use hexadecimal for negative zero and non-finite values.
 */
#include "literals.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

bool IsHexText(const std::string& text, size_t minLength) {
  // A minLength of 3 keeps text[1] in range and leaves room for at least one digit; only the
  // second character is tested.
  return text.size() >= minLength && text[1] == 'x';
}

uint64_t HexValue(const std::string& text) {
  uint64_t value = 0;
  // Digits start after the two-character prefix. The first non-hex character ends the value, and
  // more than 16 digits wrap modulo 2^64.
  for (size_t i = 2; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return value;
}

// Decimal conversion in the "C" locale whatever the host process has set.
double DecimalValue(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  while (first < last && (*first == ' ' || *first == '\t')) ++first;
  if (first < last && *first == '+') ++first;
  double value = 0;
  std::from_chars(first, last, value, std::chars_format::general);
  return value;
}

float BitsToFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

uint32_t FloatToBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

double BitsToDouble(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

uint64_t DoubleToBits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

std::string GeneralText(double value, int precision) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  std::string text(buffer, result.ptr);
  // Trailing zeros are trimmed only in plain notation, so "2.50" becomes "2.5" and "3.0" becomes
  // "3"; exponent digits are left alone.
  if (text.find('.') != std::string::npos && text.find('e') == std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace

double ParseFloatLiteral(const std::string& text) {
  if (text == "true") return static_cast<double>(BitsToFloat(0xffffffffu));
  if (text == "false") return 0.0;
  if (IsHexText(text, 3)) return static_cast<double>(BitsToFloat(static_cast<uint32_t>(HexValue(text))));
  // The value is rounded to float and widened back, so "0.1" yields 0.100000001490116..., not the
  // double 0.1.
  return static_cast<double>(static_cast<float>(DecimalValue(text)));
}

double ParseDoubleLiteral(const std::string& text) {
  if (text == "true") return BitsToDouble(~uint64_t{0});
  if (text == "false") return 0.0;
  if (IsHexText(text, 3)) return BitsToDouble(HexValue(text));
  return DecimalValue(text);
}

int32_t ParseIntLiteral(const std::string& text) {
  if (text == "true") return -1;
  if (text == "false") return 0;
  if (IsHexText(text, 3)) return static_cast<int32_t>(static_cast<uint32_t>(HexValue(text)));
  const char* first = text.data();
  const char* last = first + text.size();
  if (first < last && *first == '+') ++first;
  long long value = 0;
  // The value is parsed as 64 bits and then narrowed to int32_t; text that fails to parse gives 0.
  std::from_chars(first, last, value);
  return static_cast<int32_t>(value);
}

std::string FormatFloatConstant(uint32_t bits) {
  float f = BitsToFloat(bits);
  // Negative zero, infinities and NaNs are written as their bit pattern, which the hex branch of
  // ParseFloatLiteral restores exactly.
  if (bits == 0x80000000u || !std::isfinite(f)) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%lx", static_cast<unsigned long>(bits));
    return buffer;
  }
  std::string text;
  // For 0.1f, the 6-digit text "0.1" already reads back to the same bits; 9 digits always suffice
  // for a float.
  for (int precision = 6; precision <= 9; ++precision) {
    text = GeneralText(static_cast<double>(f), precision);
    if (FloatToBits(static_cast<float>(ParseFloatLiteral(text))) == bits) break;
  }
  return text;
}

std::string FormatDoubleConstant(uint64_t bits) {
  double d = BitsToDouble(bits);
  if (bits == 0x8000000000000000ull || !std::isfinite(d)) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(bits));
    return buffer;
  }
  std::string text;
  // This is the same search, going up to 17 digits, the count that always round-trips a double.
  for (int precision = 6; precision <= 17; ++precision) {
    text = GeneralText(d, precision);
    if (DoubleToBits(ParseDoubleLiteral(text)) == bits) break;
  }
  return text;
}
