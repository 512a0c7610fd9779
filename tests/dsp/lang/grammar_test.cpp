/*
 * Checks which DSP texts the translator's parser accepts and, for rejected ones, the character
 * offset it reports. ExpectParses feeds a table of texts through one reused CDspTranslator and
 * compares Parse's result and GetErrorPosition with each row. BrokenTextsAreReported mutates a
 * valid program at random and requires Translate to return empty output with an in-range error
 * offset, or to throw CDspError. DeepNestingIsAnError builds texts nested thousands of levels deep
 * and expects them rejected instead of exhausting the stack.
 */
#include <gtest/gtest.h>

#include <random>

#include "dsp/dsp_translator.h"

namespace {

// errorPosition is a character offset into text; for "float x; float x;" it is 9, where the second
// declaration begins, not the repeated name.
struct ParseCase {
  const char* text;
  int errorPosition;  // -1: the whole text parses
};

// A single translator serves every case, so each Parse must clear the error position a previous
// failing case left behind.
void ExpectParses(const std::vector<ParseCase>& cases) {
  CDspTranslator t;
  for (const ParseCase& c : cases) {
    bool ok = t.Parse(c.text);
    // A case expected to parse (position -1) must return true; any position of 0 or more must
    // return false.
    EXPECT_EQ(ok, c.errorPosition < 0) << c.text;
    EXPECT_EQ(t.GetErrorPosition(), c.errorPosition) << c.text;
  }
}

}  // namespace

TEST(DspGrammar, Declarations) {
  ExpectParses({
      {"polyin a, b; float x = 0.5, arr[4] = rand(0, 1); streamout y;", -1},
      {"float v = {1, 2, 3, 4};", -1},
      {"float v = {1, 2, 3};", 0},
      {"int n = -2147483648, m = 0x7fffffff, k[2] = rand(), l[2] = rand(-3);", -1},
      {"int k = rand();", 0},
      {"int n = 2147483648;", 0},
      {"bool b = true, c[3] = {true, false, true, false};", -1},
      {"bool b = rand();", 0},
      {"double d = 0x3FF0000000000000, e = {1, 2.5, -.5, 3.};", -1},
      {"floatarrayin w[16]; memin m[0x10];", -1},
      {"floatarrayin w;", 0},
      {"float a[0];", 0},
      {"float sine;", 0},
      {"float eax;", 0},
      {"float xmm7;", 0},
      {"float xmm15;", 0},
      {"float xmm0gain;", 0},
      {"float xmm8, xmm, xmmx;", -1},
      {"float rsp;", 0},
      {"float byte;", 0},
      {"float _PI;", 0},
      {"float sine2, polyin2, floatx;", -1},
      {"#COMPATIBILITY_3_0_8 // old text\nfloat sine, _PI;", -1},
      {"# /* c */ COMPATIBILITY_3_0_8\nfloat triangle;", -1},
      {"float x; float x;", 9},
      {"float x, y[2], x;", 0},
      {"polyin2 a;", 0},
      {"polyout y; y = 1; float late;", 18},
  });
}

TEST(DspGrammar, LexicalRules) {
  ExpectParses({
      {"polyout y; y = -1.5;", -1},
      {"polyout y; y = - 1.5;", 11},
      {"polyout y; y = + 2;", 11},
      {"polyout y; y = - y; y = +y; y = a;", 28},
      {"polyout y; y = 0x3F800000;", -1},
      {"polyout y; y = 0x3FF0000000000000;", -1},
      {"polyout y; y = 0x3FF00000A0000000;", 11},  // ninth digit a letter
      {"polyout y; y = 1e-3 + .5 + 3.;", -1},
      {"polyout y; y = 1e;", 11},
      {"/* a */ /* b", 8},
      {"polyout y; // no line end", -1},
      {"polyout y; /* block */ y = 1; // tail\n", -1},
      {"polyout y; ;", 11},
      {"polyout y; y + = 1; y ~ = 1; y ^= 2; y %= 2;", -1},
      {"polyout y; y << = 1;", 11},
      {"polyout y; y = y != 1; y = !y; y = ~y; y = y ~ y;", -1},
      {"polyout y; y{0, 2}(1) = y{1}(3);", -1},
      {"polyout y; y{4} = 1;", 11},
      {"polyout y; y = y(4);", 11},
      {"polyout y; y = y >>> 1 >> 2 << 3;", -1},
      {"polyout y; y = polyout;", 11},
      {"polyout y; y = abs(y) + min(y, 1) + pow(y, 2) + sin1(y) + rndint(y) + round(y);", -1},
      {"polyout y; y = minx(y, 1);", 11},
      {"polyout y; y = exp (y);", -1},
      {"polyout y, exp; y = exp + exp(exp);", -1},
  });
}

TEST(DspGrammar, Blocks) {
  ExpectParses({
      {"polyout y; hop(16) { y = 1; }", -1},
      {"polyout y; hop(20) { }", 11},
      {"polyout y; hop(1) { }", 11},
      {"polyout y; hop(8192) { hop(2) { } }", -1},
      {"polyout y; stage(0x2) { y = 1; } stage(0) { }", -1},
      {"polyout y; stage(4) { }", 11},
      {"polyout y; hop(4) { stage(1) { } }", 11},
      {"polyout y; loop(0) { } loop(40000) { } loop(0x10) { } loop(4 + y) { }", -1},
      {"polyout y; loop(3) { loop(y) { hop(4) { y = y + 1; } } }", -1},
      {"polyout y; loop(2) { y = 1; ", 11},
  });
}

// Any text, however broken, gives a result or a generator error, never a crash.
TEST(DspGrammar, BrokenTextsAreReported) {
  const std::string base =
      "polyin a; polyout y; int i = 3; float f[4]; double d;\n"
      "y = a + f[i] * 2 ^ i % 3 << 1; d = d / a; i = i / (i - 3);\n"
      "loop(a) { hop(4) { y{0,2}(1) += a > 0.5 ? sin1(a) : exp(a); } }\n";
  // The fixed seed makes the 400 mutated texts the same on every run, so a failure can be
  // reproduced.
  std::mt19937 rng(17);
  const std::string junk = "+-*/%^&|~!?:;,=<>(){}[]0x1.5e_az# \n";
  CDspTranslator t;
  for (int round = 0; round < 400; ++round) {
    std::string text = base;
    // Each round makes one to four edits: erase one to three characters, insert one junk
    // character, or overwrite one.
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // pos stays below size, and a few edits cannot empty the long base text, so erase and the
      // index write stay in range.
      size_t pos = rng() % text.size();
      switch (rng() % 3) {
        case 0: text.erase(pos, 1 + rng() % 3); break;
        case 1: text.insert(pos, 1, junk[rng() % junk.size()]); break;
        default: text[pos] = junk[rng() % junk.size()]; break;
      }
    }
    try {
      std::string out = t.Translate(text);
      // The offset may equal the text's length, for an error found at its end.
      if (t.GetErrorPosition() >= 0) {
        EXPECT_TRUE(out.empty()) << text;
        EXPECT_LE(t.GetErrorPosition(), static_cast<int>(text.size()));
      }
    } catch (const CDspError&) {
    }
  }
}

// Nesting is bounded: a text nested too deeply is a syntax error, not a run out of stack.
TEST(DspGrammar, DeepNestingIsAnError) {
  // For example, nested(2, "(", "y", ")") gives "((y))".
  auto nested = [](int n, const char* open, const char* inner, const char* close) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    s += inner;
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  CDspTranslator t;
  // Offset 11 is where "y = " starts after "polyout y; ", so a nesting error is reported at the
  // statement, not at the depth where it occurs.
  EXPECT_TRUE(t.Parse("polyout y; y = " + nested(99, "(", "y", "+y)") + ";"));
  EXPECT_FALSE(t.Parse("polyout y; y = " + nested(5000, "(", "y", ")") + ";"));
  EXPECT_EQ(t.GetErrorPosition(), 11);
  // Unary minus nests without any closing character, so the depth limit must also cover prefix
  // operators.
  EXPECT_FALSE(t.Parse("polyout y; y = " + nested(50000, "-", "y", "") + ";"));
  EXPECT_FALSE(t.Parse("polyout y; y = " + nested(5000, "abs(", "y", ")") + ";"));
  EXPECT_FALSE(t.Parse("float a[2]; polyout y; y = " + nested(5000, "a[", "0", "]") + ";"));
  EXPECT_TRUE(t.Parse("polyout y; " + nested(99, "loop(2) { ", "y = 1;", "}")));
  EXPECT_FALSE(t.Parse("polyout y; " + nested(5000, "hop(2) { ", "", "}")));
  EXPECT_TRUE(t.Translate("polyout y; y = " + nested(5000, "(", "y", ")") + ";").empty());
}
