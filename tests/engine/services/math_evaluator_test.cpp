/*
 * Checks MathEvaluator's two steps, Parse and then Evaluate, against a table of accepted and
 * rejected texts. It also covers IEEE results, repeated evaluation with and without constant
 * folding, and the nesting limit with its error messages. A NaN expected value marks a text that
 * must fail to parse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/math_evaluator.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kFail = std::numeric_limits<double>::quiet_NaN();  // marks a text that must not parse
}  // namespace

TEST(MathEvaluator, ExamplesAndGrammar) {
  struct Case {
    const char* text;
    double value;
  };
  // Worked cases: the unary minus binds tighter than ^, so -2^2 is 4. The ^ operator groups from
  // the left, so 2^3^2 is (2^3)^2 = 64. The % operator keeps the sign of the left operand, so 7 %
  // -3 is 1 and -7 % 3 is -1. A suffix scales the number before it, so 2m is 0.002 and 1e3m is 1.
  // "2k+1" is 2001, but "2k + 1" fails. round(-2.5) is -3. Trailing space is accepted after 1 but
  // not after 0x10, and a tab anywhere fails.
  const Case cases[] = {
      {"", kFail},
      {"   ", kFail},
      {"1 ", 1},
      {"0x10", 16},
      {"0x10 ", kFail},
      {"$ff", 255},
      {"0b101", 5},
      {"0o17", 15},
      {"0x", kFail},
      {"SIN(0)", 0},
      {"sin 0", kFail},
      {"sin()", kFail},
      {"pi(1)", kFail},
      {"foo", kFail},
      {"foo(1)", kFail},
      {"2M", 2e6},
      {"2m", 0.002},
      {"1e3m", 1},
      {"2 k", 2000},
      {"2k + 1", kFail},
      {"2k+1", 2001},
      {"3\xB5", 3e-6},
      {"2x", kFail},
      {"-2^2", 4},
      {"2^-2", 0.25},
      {"2^3^2", 64},
      {"7 % -3", 1},
      {"-7 % 3", -1},
      {"10 % 3", 1},
      {"atan2(1,0)", kPi / 2},
      {"log(2, 8)", 3},
      {"max(1,2)*PI", 2 * kPi},
      {"min(3, max(1, 2))", 2},
      {"pow(2,10)", 1024},
      {"max(1)", kFail},
      {"max(1,2,3)", kFail},
      {"(1 + 2) * 3", 9},
      {"(1 + 2", kFail},
      {"1 - 2 - 3", -4},
      {"8 / 2 / 2", 2},
      {"+-+3", -3},
      {"round(-2.5)", -3},
      {"sign(-0)", 0},
      {"int(-2.7) + trunc(2.7)", 0},
      {"deg(pi)", 180},
      {"hypot(3,4)", 5},
      {"e", 2.718281828459045},
      {"1\t+ 1", kFail},
      {"1 +\t1", kFail},
  };
  // A fresh evaluator for each case keeps one text's program or error out of the next case.
  for (const Case& c : cases) {
    MathEvaluator ev;
    bool parsed = ev.Parse(c.text);
    if (std::isnan(c.value)) {
      EXPECT_FALSE(parsed) << '"' << c.text << '"';
      continue;
    }
    ASSERT_TRUE(parsed) << '"' << c.text << '"';
    double v = kFail;
    ASSERT_TRUE(ev.Evaluate(v)) << c.text;
    // The tolerance is 1e-12, scaled by the magnitude when the expected value is above 1.
    EXPECT_NEAR(v, c.value, 1e-12 * std::max(1.0, std::fabs(c.value))) << '"' << c.text << '"';
  }
}

TEST(MathEvaluator, IeeeResultsAndRepeatedEvaluation) {
  MathEvaluator ev;
  ASSERT_TRUE(ev.Parse("1/0"));
  double v = 0;
  ASSERT_TRUE(ev.Evaluate(v));
  EXPECT_TRUE(std::isinf(v) && v > 0);
  ASSERT_TRUE(ev.Parse("sqrt(-1)"));
  ASSERT_TRUE(ev.Evaluate(v));
  EXPECT_TRUE(std::isnan(v));

  // Folding on the first run leaves a program that gives the same value, with and without folding.
  ASSERT_TRUE(ev.Parse("2 * (3 + sin(pi / 2)) - max(1, 2) ^ 2"));
  double first = 0, second = 0, unfolded = 0;
  ASSERT_TRUE(ev.Evaluate(first));
  ASSERT_TRUE(ev.Evaluate(second));
  ASSERT_TRUE(ev.Evaluate(unfolded, true));
  EXPECT_DOUBLE_EQ(first, 4);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, unfolded);

  MathEvaluator fresh;
  // Evaluate fails until a Parse has succeeded. A failed Parse does not stop a later Parse from
  // succeeding.
  EXPECT_FALSE(fresh.Evaluate(v)) << "nothing parsed";
  EXPECT_FALSE(fresh.Parse("1 +"));
  EXPECT_TRUE(fresh.Parse("5"));
  ASSERT_TRUE(fresh.Evaluate(v, true));
  EXPECT_EQ(v, 5);
}

// Deep nesting through brackets, calls or signs ends in an error instead of overflowing the stack;
// nesting up to the limit still parses and evaluates.
TEST(MathEvaluator, NestingLimit) {
  const int limit = MathEvaluator::kMaxNesting;
  auto nested = [](const std::string& open, int n, const std::string& inner, const std::string& close) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    s += inner;
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  // The message states the limit as a fixed number.
  const std::string tooDeep = "Expression nested more than 256 levels deep";
  // The 30000-level inputs go far past the limit. limit - 1 brackets or signs still pass, and in
  // the abs( case the minus counts as one more level, so only limit - 2 calls are allowed.
  const struct {
    std::string text;
    bool parses;
    double value;
  } cases[] = {
      {nested("(", 30000, "1", ")"), false, 0},
      {nested("(", 30000, "", ""), false, 0},
      {std::string(30000, '-') + "1", false, 0},
      {nested("abs(", 30000, "1", ")"), false, 0},
      {nested("(", limit - 1, "2", ")"), true, 2},
      {nested("-", limit - 1, "3", ""), true, -3},
      {nested("abs(", limit - 2, "-4", ")"), true, 4},  // the sign is a level too
  };
  for (const auto& c : cases) {
    MathEvaluator ev;
    ASSERT_EQ(ev.Parse(c.text), c.parses) << c.text.substr(0, 20);
    if (!c.parses) {
      EXPECT_EQ(ev.GetError(), tooDeep);
      continue;
    }
    EXPECT_EQ(ev.GetError(), "");
    double v = 0;
    ASSERT_TRUE(ev.Evaluate(v));
    EXPECT_EQ(v, c.value);
  }
  MathEvaluator ev;
  // A plain syntax error gets the generic message.
  EXPECT_FALSE(ev.Parse("1 +"));
  EXPECT_EQ(ev.GetError(), "Syntax error");
}
