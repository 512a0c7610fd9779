// The generic arithmetic: the operation of every member in the type rows that matter, the list
// cache, the default integer form and the trigger.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "generic_fixture.h"
#include "prims/generic_arith.h"

namespace {

// The expected result of every float division by zero below, whatever the sign of the dividend,
// 0/0 included.
constexpr float kInf = std::numeric_limits<float>::infinity();

// A value of one connector type, as a source answers it or as an output is expected to.
struct Value {
  // Only the field that matches `type` is used; the helpers below fill the fields by position and
  // leave the rest at their defaults.
  int type = kTemplate;
  float f = 0;
  int32_t i = 0;
  std::string s;
  CFloatArray fa;
  CIntArray ia;
  CStringArray sa;
};
Value Fl(float v) { return Value{kFloat, v}; }
Value In(int32_t v) { return Value{kInt, 0, v}; }
Value St(std::string v) { return Value{kString, 0, 0, std::move(v)}; }
Value FA(CFloatArray v) { return Value{kFloatArray, 0, 0, {}, std::move(v)}; }
Value IA(CIntArray v) { return Value{kIntArray, 0, 0, {}, {}, std::move(v)}; }
Value SA(CStringArray v) { return Value{kStringArray, 0, 0, {}, {}, {}, std::move(v)}; }

// Links a probe source to input `in` and copies every field into it. Each has* flag is set only
// for the array kind of the value, so pulls of any other array kind get no list.
Probe* SourceOf(GenericFixture& f, CInst* to, int in, const Value& v) {
  Probe* p = f.Source(to, in, v.type);
  p->floatValue = v.f;
  p->intValue = v.i;
  p->stringValue = v.s;
  p->floats = v.fa;
  p->hasFloats = v.type == kFloatArray;
  p->ints = v.ia;
  p->hasInts = v.type == kIntArray;
  p->strings = v.sa;
  p->hasStrings = v.type == kStringArray;
  return p;
}

// Asserts the type of output 0 first, since the type decides which pull is made, then pulls it at
// `stamp`. Arrays must come back non-null and equal.
void ExpectOutput(CInst* c, const Value& want, int32_t stamp) {
  CConnectorOut* out = c->GetOutputConnector(0);
  ASSERT_EQ(out->GetType(), want.type);
  switch (want.type) {
    case kFloat: {
      const float got = out->R2L_GetFloat(stamp);
      // Exact == rather than a near comparison, so infinities must match exactly and a NaN result
      // would fail.
      EXPECT_TRUE(got == want.f) << got << " wanted " << want.f;
      break;
    }
    case kInt: EXPECT_EQ(out->R2L_GetInt(stamp), want.i); break;
    case kString: {
      std::string got;
      out->R2L_GetString(got, stamp);
      EXPECT_EQ(got, want.s);
      break;
    }
    case kFloatArray: {
      const CFloatArray* got = out->R2L_GetFloatArray(stamp);
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(*got, want.fa);
      break;
    }
    case kIntArray: {
      const CIntArray* got = out->R2L_GetIntArray(stamp);
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(*got, want.ia);
      break;
    }
    case kStringArray: {
      const CStringArray* got = out->R2L_GetStringArray(stamp);
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(*got, want.sa);
      break;
    }
    default: FAIL() << "no such output type";
  }
}

// One operation case: the member's id, the values linked to inputs 0, 1 and so on, and the
// expected output with its type.
struct OpCase {
  const char* name;
  int typeId;
  std::vector<Value> operands;
  Value result;
};

constexpr int kAdd = 1042, kSub = 1043, kMul = 1044, kDiv = 1045, kMax = 1046, kMin = 1047, kMod = 1170,
              kAtan2 = 1194, kHypot = 1199, kAbs = 1166, kSum = 1168;

TEST(GenericArithmetic, EveryMemberInItsTypeRows) {
  // Arrays of unequal length combine element by element, then past the shorter one: Add and Max
  // keep the longer array's elements, Subtract gives a or -b, and Multiply gives 0. Integer forms
  // wrap. Integer division and modulo by zero give 0. INT_MIN / -1 gives INT_MIN, and INT_MIN mod
  // -1 gives 0. Modulo takes the sign of the dividend (-7 mod 3 is -1), and Abs keeps INT_MIN.
  const OpCase cases[] = {
      {"Add arrays 3 and 5: the longer array's tail", kAdd, {FA({1, 2, 3}), FA({10, 20, 30, 40, 50})},
       FA({11, 22, 33, 40, 50})},
      {"Add FloatArray and IntArray: integers as floats", kAdd, {FA({1.5f}), IA({1, 2})}, FA({2.5f, 2})},
      {"Add floats", kAdd, {Fl(1.25f), Fl(2)}, Fl(3.25f)},
      {"Add ints wraps", kAdd, {In(INT32_MAX), In(1)}, In(INT32_MIN)},
      {"Add strings joins", kAdd, {St("ab"), St("cd")}, St("abcd")},
      {"Add String to StringArray repeats the string", kAdd, {St("x"), SA({"a", "b"})}, SA({"xa", "xb"})},
      {"Add StringArrays of 1 and 2", kAdd, {SA({"a"}), SA({"1", "2"})}, SA({"a1", "2"})},
      {"Subtract ints wraps", kSub, {In(INT32_MIN), In(1)}, In(INT32_MAX)},
      {"Subtract past the shorter array: a, then -b", kSub, {FA({1, 2}), FA({5})}, FA({-4, 2})},
      {"Subtract past the shorter first array: -b", kSub, {FA({5}), FA({1, 2})}, FA({4, -2})},
      {"Subtract FloatArray minus Float", kSub, {FA({1, 2}), Fl(1)}, FA({0, 1})},
      {"Multiply arrays 2 and 4: zeros past the end", kMul, {FA({1, 2}), FA({3, 4, 5, 6})}, FA({3, 8, 0, 0})},
      {"Multiply ints wraps", kMul, {In(65536), In(65536)}, In(0)},
      {"Multiply IntArray by Int", kMul, {IA({2, -3}), In(4)}, IA({8, -12})},
      {"Max arrays 2 and 4 keeps the longer array's elements", kMax, {FA({1, 2}), FA({0, 5, -1, 7})},
       FA({1, 5, -1, 7})},
      {"Max ints", kMax, {In(-3), In(2)}, In(2)},
      {"Min past the shorter array keeps the longer one", kMin, {IA({4, 9}), IA({5})}, IA({4, 9})},
      {"Min float with FloatArray", kMin, {Fl(1), FA({3, -2})}, FA({1, -2})},
      {"Divide 1 / 0", kDiv, {Fl(1), Fl(0)}, Fl(kInf)},
      {"Divide 0 / 0", kDiv, {Fl(0), Fl(0)}, Fl(kInf)},
      {"Divide -1 / 0", kDiv, {Fl(-1), Fl(0)}, Fl(kInf)},
      {"Divide 7 / 0 (ints)", kDiv, {In(7), In(0)}, In(0)},
      {"Divide -7 / 2 (ints) rounds toward zero", kDiv, {In(-7), In(2)}, In(-3)},
      {"Divide INT_MIN / -1", kDiv, {In(INT32_MIN), In(-1)}, In(INT32_MIN)},
      {"Modulo -7 mod 3 (ints)", kMod, {In(-7), In(3)}, In(-1)},
      {"Modulo -7 mod 3 (floats)", kMod, {Fl(-7), Fl(3)}, Fl(-1)},
      {"Modulo 5 mod 0 (ints)", kMod, {In(5), In(0)}, In(0)},
      {"Modulo 5 mod 0 (floats)", kMod, {Fl(5), Fl(0)}, Fl(0)},
      {"Modulo INT_MIN mod -1", kMod, {In(INT32_MIN), In(-1)}, In(0)},
      {"Atan2(0, 1): input 1 is y", kAtan2, {Fl(0), Fl(1)}, Fl(static_cast<float>(M_PI / 2))},
      {"Hypot 3, 4", kHypot, {Fl(3), Fl(4)}, Fl(5)},
      {"Abs of INT_MIN is INT_MIN", kAbs, {In(INT32_MIN)}, In(INT32_MIN)},
      {"Abs float", kAbs, {Fl(-2.5f)}, Fl(2.5f)},
      {"Abs IntArray", kAbs, {IA({-1, INT32_MIN, 3})}, IA({1, INT32_MIN, 3})},
      {"Abs FloatArray", kAbs, {FA({-1.5f, 2})}, FA({1.5f, 2})},
      {"Sum of an empty FloatArray", kSum, {FA({})}, Fl(0)},
      {"Sum of a FloatArray", kSum, {FA({1, 2, 3.5f})}, Fl(6.5f)},
      {"Sum of an IntArray wraps", kSum, {IA({INT32_MAX, 1})}, In(INT32_MIN)},
  };
  // A fresh fixture per case. Operand k is linked to input k, so the output type checked in
  // ExpectOutput follows from the linked types.
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    GenericFixture f;
    CInst* x = f.Make(c.typeId);
    ASSERT_NE(x, nullptr);
    for (size_t k = 0; k < c.operands.size(); ++k) SourceOf(f, x, static_cast<int>(k), c.operands[k]);
    ExpectOutput(x, c.result, f.Stamp());
  }
}

// An Int output pulled as Float gives 0, and pulled as an array gives nullptr. A pull of output 1,
// which does not exist, gives 0 while output 0 answers 2+3 = 5.
TEST(GenericArithmetic, APullOfAnotherKindThanTheOutputAnswersNothing) {
  GenericFixture f;
  CInst* add = f.Make(kAdd);
  SourceOf(f, add, 0, In(2));
  SourceOf(f, add, 1, In(3));
  ASSERT_EQ(add->GetOutputConnector(0)->GetType(), kInt);
  const int32_t s = f.Stamp();
  EXPECT_EQ(add->R2L_GetFloat(s, 0), 0.0f);
  EXPECT_EQ(add->R2L_GetInt(s, 0), 5);
  EXPECT_EQ(add->R2L_GetInt(s, 1), 0);
  EXPECT_EQ(add->R2L_GetFloatArray(s, 0), nullptr);
  EXPECT_EQ(add->R2L_GetStringArray(s, 0), nullptr);
}

// The array result is cached by stamp and by kind. The same stamp returns the same pointer without
// pulling the sources again, a new stamp rebuilds, and a pull of another kind at the cached stamp
// builds that kind.
TEST(GenericArithmetic, ListsAreBuiltOncePerStampAndAgainForAnotherKind) {
  GenericFixture f;
  auto* add = f.Make<CInstAllAdd>(kAdd);
  int builds = 0;
  Probe* a = SourceOf(f, add, 0, FA({1, 2}));
  // Counts the pulls of input 0's list; each build of the sum pulls it once.
  a->onFloatArray = [&](int32_t) {
    ++builds;
    return &a->floats;
  };
  Probe* b = SourceOf(f, add, 1, FA({10}));
  CConnectorOut* out = add->GetOutputConnector(0);
  const int32_t s1 = f.Stamp();
  const CFloatArray* first = out->R2L_GetFloatArray(s1);
  // The source changes after the first build. At the same stamp the cache still answers {1,2}+{10}
  // = {11,2}; at a new stamp it gives {100,200}+{10} = {110,200}.
  a->floats = {100, 200};  // changed in between: the same stamp still answers the cache
  EXPECT_EQ(out->R2L_GetFloatArray(s1), first);
  EXPECT_EQ(*first, (CFloatArray{11, 2}));
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(*out->R2L_GetFloatArray(f.Stamp()), (CFloatArray{110, 200}));
  EXPECT_EQ(builds, 2);

  // Retyped to IntArray: a pull with the stamp of the float cache builds an int list.
  const int32_t s3 = f.Stamp();
  // Fills the float cache under s3, so that after retyping the stamp matches and only the kind
  // differs.
  ASSERT_NE(out->R2L_GetFloatArray(s3), nullptr);
  a->ints = {1, 2};
  b->ints = {3};
  a->hasInts = b->hasInts = true;
  add->SetInputType(0, kIntArray);
  add->SetInputType(1, kIntArray);
  ASSERT_EQ(out->GetType(), kIntArray);
  // The stamp alone would answer the float cache. The int pull must build {1,2}+{3} = {4,2} and
  // switch the cache kind to kInts.
  ASSERT_EQ(add->GetArrayCacheStamp(), s3);
  const CIntArray* ints = out->R2L_GetIntArray(s3);
  ASSERT_NE(ints, nullptr);
  EXPECT_EQ(*ints, (CIntArray{4, 2}));
  EXPECT_EQ(add->GetArrayCacheKind(), CArrayResultCache::kInts);
}

// The float sum is also kept per stamp: {1,2} gives 3, and the source changed to {5} still gives 3
// at the same stamp with a single pull. A new stamp gives 5.
TEST(GenericArithmetic, SumComputesOncePerStamp) {
  GenericFixture f;
  CInst* sum = f.Make(kSum);
  int pulls = 0;
  Probe* a = SourceOf(f, sum, 0, FA({1, 2}));
  a->onFloatArray = [&](int32_t) {
    ++pulls;
    return &a->floats;
  };
  const int32_t s = f.Stamp();
  EXPECT_EQ(sum->GetOutputConnector(0)->R2L_GetFloat(s), 3.0f);
  a->floats = {5};
  EXPECT_EQ(sum->GetOutputConnector(0)->R2L_GetFloat(s), 3.0f);
  EXPECT_EQ(pulls, 1);
  EXPECT_EQ(sum->GetOutputConnector(0)->R2L_GetFloat(f.Stamp()), 5.0f);
}

// A member that keeps the default integer form.
class FloatsOnly : public CInstAllMaths {
 public:
  // Only ApplyFloats is overridden, to return `result`, so ApplyInts and the string forms are the
  // base class defaults under test.
  explicit FloatsOnly(CInstCustom* parent) : CInstAllMaths(1194, nullptr, parent, 0, 0) {}
  const CTypeTable& GetTypeTable() override { return NumericTypeTable(); }
  float ApplyFloats(float, float, bool, bool) override { return result; }
  float result = 0;
};

// The default integer form takes the float result, drops the fraction toward zero and saturates
// out of range: 2.9 gives 2, -2.9 gives -2 and 1e10 gives INT32_MAX. NaN gives INT32_MIN.
// 2147483648.0f is 2^31, one past INT32_MAX, so it saturates, while -2^31 is exactly INT32_MIN.
TEST(GenericArithmetic, DefaultIntegerFormTruncatesAndSaturates) {
  GenericFixture f;
  FloatsOnly x(f.module);
  const struct {
    float result;
    int32_t want;
  } cases[] = {{2.9f, 2},         {-2.9f, -2},        {std::nanf(""), INT32_MIN}, {1e10f, INT32_MAX},
               {-1e10f, INT32_MIN}, {2147483648.0f, INT32_MAX}, {-2147483648.0f, INT32_MIN}};
  for (const auto& c : cases) {
    x.result = c.result;
    // The operands 1 and 2 do not matter, because the override ignores them and returns `result`.
    EXPECT_EQ(x.ApplyInts(1, 2, true, true), c.want) << c.result;
  }
  // Without an override, both string forms answer an empty string.
  EXPECT_EQ(x.ApplyStrings("a", "b", true, true), "");
  EXPECT_EQ(x.ApplyStringInt(1, "b", true, true), "");
}

// Triggers on both inputs carrying one stamp send a single trigger downstream with that stamp. A
// later trigger with a new stamp sends again.
TEST(GenericArithmetic, ATriggerOnBothInputsWithOneStampSendsOnce) {
  GenericFixture f;
  CInst* mul = f.Make(kMul);
  Probe* sink = f.Sink(mul, 0, kFloat);
  // Starts the count at zero here, so only the triggers below are counted.
  sink->triggers.clear();
  const int32_t s = f.Stamp();
  mul->GetInputConnector(0)->L2R_TriggerId(s);
  mul->GetInputConnector(1)->L2R_TriggerId(s);
  ASSERT_EQ(sink->triggers.size(), 1u);
  EXPECT_EQ(sink->triggers[0].stamp, s);
  mul->GetInputConnector(1)->L2R_TriggerId(f.Stamp());
  EXPECT_EQ(sink->triggers.size(), 2u);
}

}  // namespace
