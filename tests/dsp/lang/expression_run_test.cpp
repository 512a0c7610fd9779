// Random nested expressions, deep enough to use every register and to spill, run on four
// lanes and compared with a reference evaluation written here. Float expressions evaluate at
// float precision lane by lane; constant-only parts fold at double precision and are rounded
// to float where they meet a lane value, as the translator does. Int expressions wrap.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dsp_run.h"

namespace {

// Wraps a std::mt19937 seeded once, so a given seed always yields the same picks in the same
// order. EveryTextAssemblesForBothTargets relies on this to rebuild the run tests' programs by
// reusing their seeds.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}
  // Uniform over 0..n-1 inclusive, so n must be at least 1; e.g. Pick(9) - 4 gives a value from -4
  // to 4.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

 private:
  std::mt19937 rng_;
};

// ---- float: + - * min max abs, unary minus and the conditional over a comparison

const float kA[4] = {1.5f, -2.25f, 3.0f, 0.5f};
// The lanes fed to inputs a and b. The references read these same arrays, so a change here moves
// both the program's input and the expected result.
const float kB[4] = {-0.75f, 4.0f, 1.25f, -3.5f};

// Reference value of one subexpression: a constant folded at double precision when isConst is set,
// otherwise four float lanes. Lane(i) rounds a constant to float only where it meets a lane value,
// so (3*0.5)+(a) adds 1.5f to each lane.
struct FloatValue {
  bool isConst = false;
  double value = 0;  // a constant, held at double precision
  float lanes[4] = {};
  float Lane(int i) const { return isConst ? static_cast<float>(value) : lanes[i]; }
};

// Appends the text of a random expression to text and returns its reference value. At depth 0 or
// below Pick(3) chooses only a leaf: a, b or a constant. Above that, Pick(11) adds kinds 3 to 7 (+
// - * min max), 8 (the conditional), 9 (abs) and 10 (unary minus). Each operand sits inside its
// own parentheses or call.
FloatValue FloatExpression(Generator& g, int depth, std::string& text) {
  FloatValue v;
  const int kind = depth <= 0 ? g.Pick(3) : g.Pick(11);
  if (kind < 2) {
    text += kind == 0 ? "a" : "b";
    for (int i = 0; i < 4; ++i) v.lanes[i] = kind == 0 ? kA[i] : kB[i];
    return v;
  }
  if (kind == 2) {
    // c runs from -4 to 4, so the constants are multiples of 0.5 from -2 to 2, exact in float and
    // double. The text c*0.5 is itself a constant product for the translator to fold.
    const int c = g.Pick(9) - 4;
    text += std::to_string(c) + "*0.5";
    v.isConst = true;
    v.value = c * 0.5;
    return v;
  }
  std::string l, r;
  if (kind == 8) {  // (x > y) ? p : q; '>' is "not less or equal"
    std::string p, q;
    const FloatValue x = FloatExpression(g, depth - 1, l), y = FloatExpression(g, depth - 1, r);
    const FloatValue pv = FloatExpression(g, depth - 1, p), qv = FloatExpression(g, depth - 1, q);
    text += "(((" + l + ")>(" + r + "))?(" + p + "):(" + q + "))";  // '>' binds tighter than '+
    // With every part constant, the whole conditional folds and the comparison is decided at
    // double precision.
    if (x.isConst && y.isConst && pv.isConst && qv.isConst) {
      v.isConst = true;
      v.value = x.value > y.value ? pv.value : qv.value;
      return v;
    }
    for (int i = 0; i < 4; ++i) {
      // When only the compared pair is constant, the choice is made once at double precision even
      // though a branch may still be a lane value. Otherwise each lane compares float values: lane
      // 1 of (a)>(b) tests -2.25 against 4.0 and takes q.
      const bool c = x.isConst && y.isConst ? x.value > y.value : !(x.Lane(i) <= y.Lane(i));
      v.lanes[i] = c ? pv.Lane(i) : qv.Lane(i);
    }
    return v;
  }
  if (kind >= 9) {
    const FloatValue x = FloatExpression(g, depth - 1, l);
    const bool abs = kind == 9;
    text += (abs ? "abs(" : "-(") + l + ")";
    v.isConst = x.isConst;
    // abs and negation are exact, so applying them to the double constant and to the float lanes
    // separately matches rounding first. Whichever of value or lanes does not fit x's kind is
    // computed but never read.
    v.value = abs ? std::fabs(x.value) : -x.value;
    for (int i = 0; i < 4; ++i) v.lanes[i] = abs ? std::fabs(x.lanes[i]) : -x.lanes[i];
    return v;
  }
  const int op = kind - 3;  // + - * min max
  const FloatValue x = FloatExpression(g, depth - 1, l), y = FloatExpression(g, depth - 1, r);
  static const char* const kOps[] = {"+", "-", "*", "min", "max"};
  // min and max are written as calls, the other three as parenthesized infix, e.g. min(a,b) or
  // (a)*(b).
  text += op >= 3 ? std::string(kOps[op]) + "(" + l + "," + r + ")" : "(" + l + ")" + kOps[op] + "(" + r + ")";
  // Given doubles, the lambda folds constants at double precision; given floats, it computes one
  // lane in float. min and max use strict comparisons, so on a tie both return b.
  auto apply = [op](auto a, auto b) {
    switch (op) {
      case 0: return a + b;
      case 1: return a - b;
      case 2: return a * b;
      case 3: return a < b ? a : b;
      default: return a > b ? a : b;
    }
  };
  if (x.isConst && y.isConst) {
    v.isConst = true;
    v.value = apply(x.value, y.value);
    return v;
  }
  // A constant meeting a lane operand enters through Lane(i), rounded to float before the float
  // operation.
  for (int i = 0; i < 4; ++i) v.lanes[i] = apply(x.Lane(i), y.Lane(i));
  return v;
}

// ---- int: + - * / % & | ~ max, constant shifts and unary minus

const int32_t kI[4] = {7, -13, 100000, INT_MIN};
// kI includes INT_MIN so negation, INT_MIN / -1 and large products wrap; kJ includes 0 and -1 for
// the zero divisor and that quotient.
const int32_t kJ[4] = {-3, 5, 0, -1};

// Keeps the low 32 bits of a 64-bit result as a two's-complement int32_t by way of unsigned casts;
// e.g. Wrap(2147483648) is INT_MIN.
int32_t Wrap(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))); }

// A constant also fills all four lanes with its value, so the operators below read lanes without
// checking isConst.
struct IntValue {
  bool isConst = false;
  int32_t lanes[4] = {};
};

// Constants stand only beside a variable operand, so nothing folds (folding is double arithmetic).
IntValue IntExpression(Generator& g, int depth, std::string& text, bool noConstant) {
  // With noConstant set, the result is never a bare constant: a leaf picks only i or j, and kind 2
  // picks again at the same depth. Kinds 3 to 11 are the binary operators, 12 a constant shift and
  // 13 unary minus.
  IntValue v;
  const int kind = depth <= 0 ? g.Pick(noConstant ? 2 : 3) : g.Pick(14);
  if (kind < 2) {
    text += kind == 0 ? "i" : "j";
    for (int i = 0; i < 4; ++i) v.lanes[i] = kind == 0 ? kI[i] : kJ[i];
    return v;
  }
  if (kind == 2) {
    // Picks again at the same depth; the repetition ends once a kind other than 2 comes up.
    if (noConstant) return IntExpression(g, depth, text, true);
    const int c = g.Pick(9) - 4;
    text += std::to_string(c);
    v.isConst = true;
    for (int32_t& l : v.lanes) l = c;
    return v;
  }
  std::string l, r;
  if (kind == 12) {
    const IntValue x = IntExpression(g, depth - 1, l, true);
    // count runs to 35, so counts of 32 and more are covered. << and >> are logical and give 0
    // there, while >>> shifts arithmetically with the count clamped to 31, so INT_MIN >>> 40 gives
    // -1.
    const int count = g.Pick(36), shift = g.Pick(3);
    static const char* const kShifts[] = {"<<", ">>", ">>>"};
    text += "((" + l + ")" + kShifts[shift] + std::to_string(count) + ")";
    for (int i = 0; i < 4; ++i) {
      const uint32_t a = static_cast<uint32_t>(x.lanes[i]);
      v.lanes[i] = shift == 0   ? (count >= 32 ? 0 : static_cast<int32_t>(a << count))
                   : shift == 1 ? (count >= 32 ? 0 : static_cast<int32_t>(a >> count))
                                : x.lanes[i] >> std::min(count, 31);
    }
    return v;
  }
  if (kind == 13) {
    const IntValue x = IntExpression(g, depth - 1, l, true);
    text += "-(" + l + ")";
    // Negated through 64 bits and wrapped, so -INT_MIN stays INT_MIN.
    for (int i = 0; i < 4; ++i) v.lanes[i] = Wrap(-static_cast<int64_t>(x.lanes[i]));
    return v;
  }
  const int op = kind - 3;
  static const char* const kOps[] = {"+", "-", "*", "/", "%", "&", "|", "~", "max"};
  const IntValue x = IntExpression(g, depth - 1, l, false);
  // Passing x.isConst as noConstant keeps at most one side constant, so a binary result is never
  // constant.
  const IntValue y = IntExpression(g, depth - 1, r, x.isConst);
  // Between two operands, ~ is exclusive or (case 7 below).
  text += op == 8 ? "max(" + l + "," + r + ")" : "(" + l + ")" + kOps[op] + "(" + r + ")";
  for (int i = 0; i < 4; ++i) {
    // Widening to 64 bits lets +, - and * finish exactly before Wrap reduces them; e.g. lane 2 of
    // (i)*(i) is 10^10, which wraps to 1410065408.
    const int64_t a = x.lanes[i], b = y.lanes[i];
    switch (op) {
      case 0: v.lanes[i] = Wrap(a + b); break;
      case 1: v.lanes[i] = Wrap(a - b); break;
      case 2: v.lanes[i] = Wrap(a * b); break;
      case 3: v.lanes[i] = b == 0 ? 0 : Wrap(a / b); break;      // zero divisor: 0; INT_MIN / -1: INT_MIN
      // % truncates as in C++: -13 % 5 is -3 and INT_MIN % -1 is 0, while a zero divisor gives 0.
      case 4: v.lanes[i] = b == 0 ? 0 : Wrap(a % b); break;
      case 5: v.lanes[i] = Wrap(a & b); break;
      case 6: v.lanes[i] = Wrap(a | b); break;
      case 7: v.lanes[i] = Wrap(a ^ b); break;
      default: v.lanes[i] = Wrap(a < b ? b : a); break;
    }
  }
  return v;
}

// ---- float and double mixed: + - * min max; a double operand makes the operation double

const double kD[4] = {0.1, -1.0 / 3, 1e10, -2.5};

// isDouble marks a double-typed result. Lanes are held as doubles, but a float result holds values
// already rounded to float, so results compare directly at double precision.
struct MixedValue {
  bool isConst = false;
  bool isDouble = false;
  double value = 0;
  double lanes[4] = {};  // float lanes hold float values
};

// Works like FloatExpression with a third leaf, d of type double, and constants c*0.25 from -1 to
// 1. Pick(4) chooses leaves at depth 0 or below; above that, Pick(9) adds kinds 4 to 8 for + - *
// min max.
MixedValue MixedExpression(Generator& g, int depth, std::string& text) {
  MixedValue v;
  const int kind = depth <= 0 ? g.Pick(4) : g.Pick(9);
  if (kind < 3) {
    text += kind == 0 ? "a" : kind == 1 ? "b" : "d";
    v.isDouble = kind == 2;
    for (int i = 0; i < 4; ++i) v.lanes[i] = kind == 0 ? kA[i] : kind == 1 ? kB[i] : kD[i];
    return v;
  }
  if (kind == 3) {
    const int c = g.Pick(9) - 4;
    text += std::to_string(c) + "*0.25";
    v.isConst = true;
    v.value = c * 0.25;
    return v;
  }
  const int op = kind - 4;  // + - * min max
  std::string l, r;
  const MixedValue x = MixedExpression(g, depth - 1, l), y = MixedExpression(g, depth - 1, r);
  static const char* const kOps[] = {"+", "-", "*", "min", "max"};
  text += op >= 3 ? std::string(kOps[op]) + "(" + l + "," + r + ")" : "(" + l + ")" + kOps[op] + "(" + r + ")";
  auto apply = [op](auto a, auto b) {
    switch (op) {
      case 0: return a + b;
      case 1: return a - b;
      case 2: return a * b;
      case 3: return a < b ? a : b;
      default: return a > b ? a : b;
    }
  };
  if (x.isConst && y.isConst) {
    v.isConst = true;
    v.value = apply(x.value, y.value);
    return v;
  }
  // One double operand makes the operation double; two floats keep it float.
  v.isDouble = x.isDouble || y.isDouble;
  for (int i = 0; i < 4; ++i) {
    // A constant takes the type of the operand it meets.
    const double a = x.isConst ? (v.isDouble ? x.value : static_cast<float>(x.value)) : x.lanes[i];
    const double b = y.isConst ? (v.isDouble ? y.value : static_cast<float>(y.value)) : y.lanes[i];
    // A float operation narrows both operands and computes in float: lane 0 of (b)-(1*0.25) is
    // -0.75f - 0.25f = -1.0f, then widened back.
    v.lanes[i] = v.isDouble ? apply(a, b) : apply(static_cast<float>(a), static_cast<float>(b));
  }
  return v;
}

// ---- lane selections: statements whose operands and targets pick lanes

// A program of four statements over a, b and the outputs y and z, with the lanes y and z hold
// after one run. An operand "x{0,2}" zeroes the lanes outside the set, "x(k)" broadcasts lane
// k; a target "t{1,3} =" writes only its lanes, "t(k) =" writes lane k of the value to all lanes.
struct LaneProgram {
  std::string text = "polyin a, b; polyout y, z;";
  float y[4] = {};
  float z[4] = {};
};

// mask is 1 to 15, so a set is never empty. Mask 5 gives {0,2}, with a comma before each index
// after the first because t then holds more than the opening brace.
std::string LaneSet(Generator& g, bool lanes[4]) {
  const int mask = 1 + g.Pick(15);
  std::string t = "{";
  for (int i = 0; i < 4; ++i) {
    lanes[i] = (mask >> i) & 1;
    if (lanes[i]) t += std::string(t.size() > 1 ? "," : "") + std::to_string(i);
  }
  return t + "}";
}

// Recursion stops at depth 0 or with one chance in four. Each leaf is a, b or z, read whole,
// broadcast as x(k) or masked as x{...}. Reading p.z as earlier statements left it makes the
// reference follow program order, with z starting at zero.
void LaneExpression(Generator& g, int depth, const LaneProgram& p, std::string& text, float out[4]) {
  if (depth <= 0 || g.Pick(4) == 0) {
    const int which = g.Pick(3);
    const float* lanes = which == 0 ? kA : which == 1 ? kB : p.z;
    text += which == 0 ? "a" : which == 1 ? "b" : "z";
    const int selection = g.Pick(3);
    if (selection == 0) {
      for (int i = 0; i < 4; ++i) out[i] = lanes[i];
    } else if (selection == 1) {
      const int k = g.Pick(4);
      text += '(';
      text += std::to_string(k);
      text += ')';
      // Lane k of the leaf fills all four lanes.
      for (int i = 0; i < 4; ++i) out[i] = lanes[k];
    } else {
      bool set[4];
      text += LaneSet(g, set);
      for (int i = 0; i < 4; ++i) out[i] = set[i] ? lanes[i] : 0.0f;
    }
    return;
  }
  const int op = g.Pick(5);
  float l[4], r[4];
  std::string lt, rt;
  LaneExpression(g, depth - 1, p, lt, l);
  LaneExpression(g, depth - 1, p, rt, r);
  static const char* const kOps[] = {"+", "-", "*", "min", "max"};
  text += op >= 3 ? std::string(kOps[op]) + "(" + lt + "," + rt + ")" : "(" + lt + ")" + kOps[op] + "(" + rt + ")";
  for (int i = 0; i < 4; ++i) {
    switch (op) {
      case 0: out[i] = l[i] + r[i]; break;
      case 1: out[i] = l[i] - r[i]; break;
      case 2: out[i] = l[i] * r[i]; break;
      case 3: out[i] = l[i] < r[i] ? l[i] : r[i]; break;
      default: out[i] = l[i] > r[i] ? l[i] : r[i]; break;
    }
  }
}

// Each of four statements writes y or z whole, as t(k) or as t{...}. The reference updates the
// target right after the statement, so later reads of z see it.
LaneProgram LaneSelections(Generator& g) {
  LaneProgram p;
  for (int n = 0; n < 4; ++n) {
    const bool toY = g.Pick(2) == 0;
    float* target = toY ? p.y : p.z;
    std::string statement = toY ? " y" : " z";
    const int selection = g.Pick(3);
    bool set[4] = {true, true, true, true};
    int single = -1;
    if (selection == 1) {
      single = g.Pick(4);
      statement += '(';
      statement += std::to_string(single);
      statement += ')';
    } else if (selection == 2) {
      statement += LaneSet(g, set);
    }
    statement += " = ";
    float value[4];
    LaneExpression(g, 1 + g.Pick(3), p, statement, value);
    for (int i = 0; i < 4; ++i) {
      if (single >= 0) {
        // t(k) copies value[k] into every lane; e.g. y(2) = a gives 3.0f in all four.
        target[i] = value[single];
      } else if (set[i]) {
        // Lanes outside the target set keep what earlier statements wrote.
        target[i] = value[i];
      }
    }
    p.text += statement + ";";
  }
  return p;
}

}  // namespace

// Random lane selections, several of the same set in one program: one lane set used twice must
// take one mask, or the text does not assemble.
TEST(DspExpressionRun, RandomLaneSelectionsMatchTheReference) {
  // The assembling test reuses seed 97531 to rebuild these same programs.
  Generator g(97531);
  int failures = 0;
  for (int n = 0; n < 400 && failures < 5; ++n) {
    const LaneProgram want = LaneSelections(g);
    dsprun::DspProgram program(want.text);
    if (!program.Ok()) {
      ADD_FAILURE() << want.text << "\n" << program.Error();
      ++failures;
      continue;
    }
    const auto result = program.Run({{"a", {kA[0], kA[1], kA[2], kA[3]}}, {"b", {kB[0], kB[1], kB[2], kB[3]}}});
    const dsprun::Lanes y = result.Get("y"), z = result.Get("z");
    for (int i = 0; i < 4; ++i) {
      // Run returns doubles; narrowing to float makes the comparison exact against the float
      // reference.
      if (static_cast<float>(y[i]) != want.y[i] || static_cast<float>(z[i]) != want.z[i]) {
        ADD_FAILURE() << want.text << "\nlane " << i << ": got " << y[i] << ", " << z[i] << ", want " << want.y[i]
                      << ", " << want.z[i];
        ++failures;
        break;
      }
    }
  }
}

// The runs assemble their texts for x86_64: every text of these tests also assembles for x86_32.
TEST(DspExpressionRun, EveryTextAssemblesForBothTargets) {
  std::vector<std::string> texts;
  // Each call draws from a fresh Generator. The callbacks below make the same picks in the same
  // order as the matching run tests, so the texts equal those tests' texts.
  auto repeat = [&](unsigned seed, auto next) {
    Generator g(seed);
    for (int n = 0; n < 250; ++n) next(g);
  };
  repeat(12345, [&](Generator& g) {
    std::string e;
    FloatExpression(g, 2 + g.Pick(5), e);
    texts.push_back("polyin a, b; polyout y; y = " + e + ";");
  });
  repeat(54321, [&](Generator& g) {
    std::string e;
    IntExpression(g, 2 + g.Pick(5), e, true);
    texts.push_back("int i, j, k; k = " + e + ";");
  });
  repeat(2468, [&](Generator& g) {
    std::string e;
    // All-constant mixed expressions are left out, as in the run test; their picks were already
    // drawn, so later texts stay in step.
    if (!MixedExpression(g, 2 + g.Pick(5), e).isConst) {
      texts.push_back("polyin a, b; polydoublein d; polydoubleout y; y = " + e + ";");
    }
  });
  Generator lanes(97531);
  for (int n = 0; n < 400; ++n) texts.push_back(LaneSelections(lanes).text);
  int failures = 0;
  for (const std::string& program : texts) {
    CDspTranslator translator;
    const std::string text = translator.Translate(program);
    for (int target : {CAsmMem::kX86_32, CAsmMem::kX86_64}) {
      // Failures are capped at five across all texts and both targets.
      if (failures < 5 && CAsmCompiler::Compile(text, target)->Failed()) {
        ADD_FAILURE() << program << " (target " << target << ")\n" << text;
        ++failures;
      }
    }
  }
}

TEST(DspExpressionRun, RandomFloatExpressionsMatchTheReference) {
  Generator g(12345);
  int failures = 0;
  for (int n = 0; n < 250 && failures < 5; ++n) {
    std::string e;
    const FloatValue want = FloatExpression(g, 2 + g.Pick(5), e);
    const std::string text = "polyin a, b; polyout y; y = " + e + ";";
    dsprun::DspProgram program(text);
    if (!program.Ok()) {
      ADD_FAILURE() << text << "\n" << program.Error();
      ++failures;
      continue;
    }
    const dsprun::Lanes got =
        program.Run({{"a", {kA[0], kA[1], kA[2], kA[3]}}, {"b", {kB[0], kB[1], kB[2], kB[3]}}}).Get("y");
    for (int i = 0; i < 4; ++i) {
      // No tolerance: the reference must reproduce every rounding step.
      if (static_cast<float>(got[i]) != want.Lane(i)) {
        ADD_FAILURE() << text << "\nlane " << i << ": got " << got[i] << ", want " << want.Lane(i);
        ++failures;
        break;
      }
    }
  }
}

TEST(DspExpressionRun, RandomIntExpressionsMatchTheReference) {
  Generator g(54321);
  int failures = 0;
  for (int n = 0; n < 250 && failures < 5; ++n) {
    std::string e;
    const IntValue want = IntExpression(g, 2 + g.Pick(5), e, true);
    const std::string text = "int i, j, k; k = " + e + ";";
    dsprun::DspProgram program(text);
    if (!program.Ok()) {
      ADD_FAILURE() << text << "\n" << program.Error();
      ++failures;
      continue;
    }
    // Int inputs are passed as doubles; every value in kI and kJ is exact in double.
    const dsprun::Lanes got = program.Run({{"i", {1.0 * kI[0], 1.0 * kI[1], 1.0 * kI[2], 1.0 * kI[3]}}, {"j", {1.0 * kJ[0], 1.0 * kJ[1], 1.0 * kJ[2], 1.0 * kJ[3]}}}).Get("k");
    for (int i = 0; i < 4; ++i) {
      if (static_cast<int32_t>(got[i]) != want.lanes[i]) {
        ADD_FAILURE() << text << "\nlane " << i << ": got " << got[i] << ", want " << want.lanes[i];
        ++failures;
        break;
      }
    }
  }
}

TEST(DspExpressionRun, RandomMixedPrecisionExpressionsMatchTheReference) {
  Generator g(2468);
  int failures = 0;
  for (int n = 0; n < 250 && failures < 5; ++n) {
    std::string e;
    const MixedValue want = MixedExpression(g, 2 + g.Pick(5), e);
    if (want.isConst) continue;
    const std::string text = "polyin a, b; polydoublein d; polydoubleout y; y = " + e + ";";
    dsprun::DspProgram program(text);
    if (!program.Ok()) {
      ADD_FAILURE() << text << "\n" << program.Error();
      ++failures;
      continue;
    }
    const dsprun::Lanes got = program
                                  .Run({{"a", {kA[0], kA[1], kA[2], kA[3]}},
                                        {"b", {kB[0], kB[1], kB[2], kB[3]}},
                                        {"d", {kD[0], kD[1], kD[2], kD[3]}}})
                                  .Get("y");
    for (int i = 0; i < 4; ++i) {
      // Compared at double precision with no narrowing; float-typed reference results are float
      // values widened to double.
      if (got[i] != want.lanes[i]) {
        ADD_FAILURE() << text << "\nlane " << i << ": got " << got[i] << ", want " << want.lanes[i];
        ++failures;
        break;
      }
    }
  }
}
