/*
 * Tests the assembler's literal parsers and constant formatters, and checks that formatting then
 * parsing gives back the same bits. Float literals are parsed at float precision and returned as
 * double. Hex text is taken as the raw bit pattern, and true stands for all bits set. The
 * formatters write the shortest decimal that reads back exactly. They fall back to hex for
 * patterns such as negative zero, infinity and NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "asm/literals.h"

namespace {

// Copies the double's bytes through memcpy so tests compare exact bit patterns rather than values,
// which matters for all-ones and negative-zero results.
uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

uint32_t FloatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

}  // namespace

TEST(Literals, Parsers) {
  EXPECT_EQ(ParseFloatLiteral("0.1"), static_cast<double>(0.1f));  // float precision
  EXPECT_EQ(ParseFloatLiteral("0x3F800000"), 1.0);
  EXPECT_EQ(ParseFloatLiteral("-2.5"), -2.5);
  EXPECT_EQ(ParseFloatLiteral(".5"), 0.5);
  EXPECT_EQ(ParseFloatLiteral("1e-3"), static_cast<double>(1e-3f));
  EXPECT_EQ(ParseFloatLiteral("false"), 0.0);
  EXPECT_EQ(FloatBits(static_cast<float>(ParseFloatLiteral("true"))), 0xffffffffu);

  EXPECT_EQ(ParseDoubleLiteral("0.1"), 0.1);
  EXPECT_EQ(ParseDoubleLiteral("0x3FF0000000000000"), 1.0);
  EXPECT_EQ(Bits(ParseDoubleLiteral("true")), ~uint64_t{0});

  EXPECT_EQ(ParseIntLiteral("-7"), -7);
  EXPECT_EQ(ParseIntLiteral("0x10"), 16);
  // A hex literal wider than 31 bits wraps into the signed result, so 0xffffffff reads as -1.
  EXPECT_EQ(ParseIntLiteral("0xffffffff"), -1);
  EXPECT_EQ(ParseIntLiteral("true"), -1);
  EXPECT_EQ(ParseIntLiteral("false"), 0);
}

TEST(Literals, ConstantTextsReadBackExactly) {
  struct Case {
    float value;
    const char* text;
  };
  // 16777217 has no float representation, so the stored value is 16777216, and that is what the
  // formatter writes.
  for (Case c : {Case{1.0f, "1"}, Case{0.5f, "0.5"}, Case{-3.0f, "-3"}, Case{0.1f, "0.1"},
                 Case{3.14159265f, "3.1415927"}, Case{32768.0f, "32768"}, Case{1e-10f, "1e-10"},
                 Case{16777217.0f, "16777216"}}) {
    EXPECT_EQ(FormatFloatConstant(FloatBits(c.value)), c.text) << c.text;
  }
  EXPECT_EQ(FormatFloatConstant(0x80000000u), "0x80000000");
  EXPECT_EQ(FormatFloatConstant(0x7f800000u), "0x7f800000");
  EXPECT_EQ(FormatFloatConstant(0xffffffffu), "0xffffffff");

  EXPECT_EQ(FormatDoubleConstant(Bits(3.141592653589793)), "3.141592653589793");
  EXPECT_EQ(FormatDoubleConstant(Bits(0.5)), "0.5");
  EXPECT_EQ(FormatDoubleConstant(Bits(-0.0)), "0x8000000000000000");
  EXPECT_EQ(FormatDoubleConstant(Bits(INFINITY)), "0x7ff0000000000000");

  // Every float written reads back to its own bits.
  for (uint32_t bits = 0x00800000u; bits < 0x7f000000u; bits += 0x00f0f0f1u) {
    // Starts at 0x00800000, the smallest positive normal float; the odd step varies exponent and
    // mantissa bits together on each pass.
    std::string text = FormatFloatConstant(bits);
    EXPECT_EQ(FloatBits(static_cast<float>(ParseFloatLiteral(text))), bits) << text;
  }
  for (double d : {0.1, 1.0 / 3.0, 2.718281828459045, 1e300, -4.9e-324, 123456789.123456789}) {
    std::string text = FormatDoubleConstant(Bits(d));
    // The doubles include a negative subnormal and a decimal with more digits than a double holds;
    // both must survive the text round trip.
    EXPECT_EQ(ParseDoubleLiteral(text), d) << text;
  }
}
