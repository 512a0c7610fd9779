// The lane-function templates against the same operations written with SSE intrinsics, bit for
// bit, single and double precision; and every template of the stream components assembles for
// both targets.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "asm/wave_tables.h"
#include "dsp/lane_maths.h"
#include "dsp/stream_end_points.h"
#include "host/host_io_components.h"
#include "lane_code_run.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const double kNaND = std::numeric_limits<double>::quiet_NaN();

// Returns only the assembly text of the template found for a class and id.
std::string Text(const char* cls, int id) { return FindLaneTemplate(cls, id).text; }

// One single-precision case: a, b and c go into in0, in1 and in2, and expect computes the
// reference from the same vectors with intrinsics.
struct FloatCase {
  const char* name;
  const char* cls;
  int id;
  __m128 a, b, c;
  __m128 (*expect)(__m128, __m128, __m128);
};

TEST(LaneMaths, SingleTemplatesMatchTheIntrinsicsBitForBit) {
  // The operands cover halves (2.5, -2.5), a value beyond int32 range (3.0e9), a negative
  // fraction, NaN and both signed zeros.
  const __m128 x = _mm_setr_ps(2.5f, -2.5f, 3.0e9f, -0.7f);
  const __m128 y = _mm_setr_ps(kNaN, 2.0f, -0.0f, 0.0f);
  // nanFirst swaps the signed zeros relative to y, so min and max meet -0.0 and +0.0 in both
  // orders across lanes 2 and 3.
  const __m128 nanFirst = _mm_setr_ps(kNaN, 2.0f, 0.0f, -0.0f);
  const __m128 sel = _mm_setr_ps(-0.0f, 1.0f, 0.0f, kNaN);
  const FloatCase cases[] = {
      {"add", "CInstStreamMath", 15, x, y, y, [](__m128 a, __m128 b, __m128) { return _mm_add_ps(a, b); }},
      {"add (retired 298)", "CInstStreamMath", 298, x, y, y, [](__m128 a, __m128 b, __m128) { return _mm_add_ps(a, b); }},
      {"sub", "CInstStreamMath", 295, x, y, y, [](__m128 a, __m128 b, __m128) { return _mm_sub_ps(a, b); }},
      {"mul", "CInstStreamMath", 20, x, y, y, [](__m128 a, __m128 b, __m128) { return _mm_mul_ps(a, b); }},
      {"div by zeros", "CInstStreamMath", 294, x, y, y, [](__m128 a, __m128 b, __m128) { return _mm_div_ps(a, b); }},
      // NaN in either operand or two zeros: in1.
      {"min", "CInstStreamMath", 86, nanFirst, y, y, [](__m128 a, __m128 b, __m128) { return _mm_min_ps(a, b); }},
      {"max", "CInstStreamMath", 85, y, nanFirst, y, [](__m128 a, __m128 b, __m128) { return _mm_max_ps(a, b); }},
      {"rcp", "CInstStreamMath", 38, x, y, y, [](__m128 a, __m128, __m128) { return _mm_rcp_ps(a); }},
      {"abs", "CInstStreamMath", 1133, y, y, y,
       [](__m128 a, __m128, __m128) { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }},
      {"inv", "CInstStreamMath", 1135, y, y, y, [](__m128 a, __m128, __m128) { return _mm_sub_ps(_mm_setzero_ps(), a); }},
      {"sqrt", "CInstStreamMath", 1137, _mm_setr_ps(-1.0f, 2.0f, 0.0f, kNaN), y, y,
       [](__m128 a, __m128, __m128) { return _mm_sqrt_ps(a); }},
      // NaN lanes: lt, lte, eq false; gt, gte true.
      {"lt", "CInstStreamCompare", 318, x, y, y, [](__m128 a, __m128 b, __m128) { return _mm_cmplt_ps(a, b); }},
      {"lt (retired 322)", "CInstStreamCompare", 322, x, y, y, [](__m128 a, __m128 b, __m128) { return _mm_cmplt_ps(a, b); }},
      {"lte", "CInstStreamCompare", 319, y, x, y, [](__m128 a, __m128 b, __m128) { return _mm_cmple_ps(a, b); }},
      {"gt", "CInstStreamCompare", 320, x, y, y, [](__m128 a, __m128 b, __m128) { return _mm_cmpnle_ps(a, b); }},
      {"gte", "CInstStreamCompare", 321, y, x, y, [](__m128 a, __m128 b, __m128) { return _mm_cmpnlt_ps(a, b); }},
      {"eq", "CInstStreamCompare", 1123, y, y, y, [](__m128 a, __m128 b, __m128) { return _mm_cmpeq_ps(a, b); }},
      // -0.0 and +0.0 choose in0; +1.0 and an all-ones mask choose in1.
      {"select", "CInstStreamSelect", 1139, x, y, sel,
       [](__m128 a, __m128 b, __m128 c) {
         // cmpneq against zero is true for NaN and any nonzero value and false for both zeros. The
         // mask therefore takes b in lanes 1 and 3 and a in lanes 0 and 2.
         const __m128 m = _mm_cmpneq_ps(_mm_setzero_ps(), c);
         return _mm_or_ps(_mm_and_ps(m, b), _mm_andnot_ps(m, a));
       }},
      // 2.5 -> 2, -2.5 -> -2, 3.0e9 -> INT_MIN; floor -0.7 -> +0.0.
      {"nearest", "CInstStreamRound", 1121, x, y, y, [](__m128 a, __m128, __m128) { return _mm_cvtepi32_ps(_mm_cvtps_epi32(a)); }},
      {"floor", "CInstStreamRound", 1122, x, y, y, [](__m128 a, __m128, __m128) { return _mm_cvtepi32_ps(_mm_cvttps_epi32(a)); }},
  };
  // Each case runs on fresh cells. A template that fails to assemble stops the test, naming the
  // case.
  for (const FloatCase& c : cases) {
    LaneCells cells;
    _mm_store_ps(reinterpret_cast<float*>(cells.in[0]), c.a);
    _mm_store_ps(reinterpret_cast<float*>(cells.in[1]), c.b);
    _mm_store_ps(reinterpret_cast<float*>(cells.in[2]), c.c);
    ASSERT_TRUE(RunLaneTemplate(Text(c.cls, c.id), cells)) << c.name;
    alignas(16) uint32_t want[4];
    _mm_store_ps(reinterpret_cast<float*>(want), c.expect(c.a, c.b, c.c));
    // memcmp compares bits, so NaN lanes, signed zeros and comparison masks must match exactly,
    // which a float EXPECT_EQ could not check.
    EXPECT_EQ(0, std::memcmp(want, cells.out, 16)) << c.name;
  }
  // The edges the intrinsics agree on, spelled out once.
  LaneCells round;
  _mm_store_ps(reinterpret_cast<float*>(round.in[0]), x);
  // Under the default rounding mode, 2.5 and -2.5 round to even, giving 2 and -2. 3.0e9 does not
  // fit an int32, so the conversion gives INT_MIN.
  ASSERT_TRUE(RunLaneTemplate(Text("CInstStreamRound", 1121), round));
  const float* r = reinterpret_cast<const float*>(round.out);
  EXPECT_EQ(r[0], 2.0f);
  EXPECT_EQ(r[1], -2.0f);
  EXPECT_EQ(r[2], static_cast<float>(INT_MIN));
  // This run overwrites round.out, so r now reads the truncating template. -0.7 truncates to
  // integer 0 and converts back as +0.0, without its sign.
  ASSERT_TRUE(RunLaneTemplate(Text("CInstStreamRound", 1122), round));
  EXPECT_FALSE(std::signbit(r[3]));
  EXPECT_EQ(r[3], 0.0f);
}

// Double cases carry only an id and a reference. Every case shares the inputs a and b.
struct DoubleCase {
  const char* name;
  const char* cls;
  int id;
  __m128d (*expect)(__m128d, __m128d);
};

TEST(LaneMaths, DoubleTemplatesMatchTheIntrinsicsBitForBit) {
  // Four doubles fill each 32-byte cell exactly.
  const double a[4] = {2.5, -2.5, 3.0e9, -0.7};
  const double b[4] = {kNaND, 2.0, -0.0, 0.0};
  const DoubleCase cases[] = {
      {"add", "CInstStreamMathDouble", 522, [](__m128d x, __m128d y) { return _mm_add_pd(x, y); }},
      {"sub", "CInstStreamMathDouble", 524, [](__m128d x, __m128d y) { return _mm_sub_pd(x, y); }},
      {"mul", "CInstStreamMathDouble", 525, [](__m128d x, __m128d y) { return _mm_mul_pd(x, y); }},
      {"div", "CInstStreamMathDouble", 1114, [](__m128d x, __m128d y) { return _mm_div_pd(x, y); }},
      {"min", "CInstStreamMathDouble", 1118, [](__m128d x, __m128d y) { return _mm_min_pd(x, y); }},
      {"max", "CInstStreamMathDouble", 1119, [](__m128d x, __m128d y) { return _mm_max_pd(x, y); }},
      {"rcp", "CInstStreamMathDouble", 1132, [](__m128d x, __m128d) { return _mm_div_pd(_mm_set1_pd(1.0), x); }},
      {"abs", "CInstStreamMathDouble", 1134,
       [](__m128d x, __m128d) { return _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff))); }},
      {"inv", "CInstStreamMathDouble", 1136, [](__m128d x, __m128d) { return _mm_sub_pd(_mm_setzero_pd(), x); }},
      {"sqrt", "CInstStreamMathDouble", 1138, [](__m128d x, __m128d) { return _mm_sqrt_pd(x); }},
      {"nearest", "CInstStreamRoundDouble", 523, [](__m128d x, __m128d) { return _mm_cvtepi32_pd(_mm_cvtpd_epi32(x)); }},
      {"floor", "CInstStreamRoundDouble", 1120, [](__m128d x, __m128d) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(x)); }},
  };
  for (const DoubleCase& c : cases) {
    LaneCells cells;
    std::memcpy(cells.in[0], a, 32);
    std::memcpy(cells.in[1], b, 32);
    ASSERT_TRUE(RunLaneTemplate(Text(c.cls, c.id), cells)) << c.name;
    alignas(16) double want[4];
    // Each __m128d holds two lanes, so the reference is computed for lanes 0 to 1 and 2 to 3
    // separately.
    _mm_store_pd(want, c.expect(_mm_loadu_pd(a), _mm_loadu_pd(b)));
    _mm_store_pd(want + 2, c.expect(_mm_loadu_pd(a + 2), _mm_loadu_pd(b + 2)));
    EXPECT_EQ(0, std::memcmp(want, cells.out, 32)) << c.name;
  }

  // Comparisons write an ordinary four-lane 32-bit mask; NaN lanes as in single precision.
  const struct {
    int id;
    int predicate;
  } compares[] = {{1125, 1}, {1126, 2}, {1127, 6}, {1128, 5}, {1124, 0}};
  for (auto [id, predicate] : compares) {
    LaneCells cells;
    std::memcpy(cells.in[0], a, 32);
    std::memcpy(cells.in[1], b, 32);
    ASSERT_TRUE(RunLaneTemplate(Text("CInstStreamCompareDouble", id), cells));
    for (int lane = 0; lane < 4; ++lane) {
      const bool nan = std::isnan(a[lane]) || std::isnan(b[lane]);
      const bool lt = a[lane] < b[lane], le = a[lane] <= b[lane], eq = a[lane] == b[lane];
      // The not-forms are true on NaN. Lane 0, whose b is NaN, expects all ones only for
      // predicates 5 and 6.
      const bool want = predicate == 1 ? lt : predicate == 2 ? le : predicate == 0 ? eq : predicate == 6 ? (nan || !le) : (nan || !lt);
      uint32_t got;
      // The mask takes 4 bytes per lane although the operands are 8-byte doubles, so only the
      // first 16 bytes of out are read.
      std::memcpy(&got, cells.out + 4 * lane, 4);
      EXPECT_EQ(got, want ? 0xFFFFFFFFu : 0u) << id << " lane " << lane;
    }
  }

  // Selection by a 32-bit mask cell: -0.0 and +0.0 choose in0, +1.0 and all ones in1.
  LaneCells cells;
  std::memcpy(cells.in[0], a, 32);
  std::memcpy(cells.in[1], b, 32);
  const float sel[4] = {-0.0f, 1.0f, 0.0f, kNaN};
  // The mask cell holds four 32-bit floats (16 bytes) while the values chosen are doubles, giving
  // {a0, b1, a2, b3}.
  std::memcpy(cells.in[2], sel, 16);
  ASSERT_TRUE(RunLaneTemplate(Text("CInstStreamSelectDouble", 1140), cells));
  const double want[4] = {a[0], b[1], a[2], b[3]};
  EXPECT_EQ(0, std::memcmp(want, cells.out, 32));
}

TEST(LaneMaths, PhaseFunctionsReadTheNearestTableEntry) {
  const auto* sine = static_cast<const float*>(GetWaveTableAddress("sine"));
  const auto* dsine = static_cast<const double*>(GetWaveTableAddress("dsine"));
  ASSERT_TRUE(sine && dsine);
  // -0.25 -> entry 49152 (-1); 1.25 as 0.25; 32768 and more, or NaN -> entry 0.
  const float phases[4] = {-0.25f, 1.25f, 32768.0f, kNaN};
  const int entries[4] = {49152, 16384, 0, 0};
  struct {
    const char* cls;
    int id;
    int offset;  // cosine: a quarter period on
    bool tan;
  } functions[] = {{"CInstStreamSin1", 42, 0, false}, {"CInstStreamCos1", 43, 16384, false}, {"CInstStreamTan1", 44, 0, true}};
  for (auto f : functions) {
    LaneCells cells;
    std::memcpy(cells.in[0], phases, 16);
    ASSERT_TRUE(RunLaneTemplate(Text(f.cls, f.id), cells)) << f.cls;
    const float* out = reinterpret_cast<const float*>(cells.out);
    for (int lane = 0; lane < 4; ++lane) {
      const int e = entries[lane];
      // Cosine reads the sine entry 16384 further on. Single tangent divides sine by that entry in
      // double, then rounds to float once.
      const float want = f.tan ? static_cast<float>(static_cast<double>(sine[e]) / sine[e + 16384]) : sine[e + f.offset];
      EXPECT_EQ(out[lane], want) << f.cls << " lane " << lane;
    }
  }
  // The table is checked on its own, so lane 0's expected -1 does not rest only on agreement with
  // the template.
  EXPECT_EQ(sine[49152], -1.0f);
  const double dphases[4] = {-0.25, 1.25, 32768.0, kNaND};
  struct {
    const char* cls;
    int id;
    int offset;
    bool tan;
  } doubles[] = {{"CInstStreamSin1Double", 1145, 0, false}, {"CInstStreamCos1Double", 1146, 16384, false},
                 {"CInstStreamTan1Double", 1147, 0, true}};
  for (auto f : doubles) {
    LaneCells cells;
    std::memcpy(cells.in[0], dphases, 32);
    ASSERT_TRUE(RunLaneTemplate(Text(f.cls, f.id), cells)) << f.cls;
    const double* out = reinterpret_cast<const double*>(cells.out);
    for (int lane = 0; lane < 4; ++lane) {
      const int e = entries[lane];
      // The double tangent divides the double table entries directly.
      const double want = f.tan ? dsine[e] / dsine[e + 16384] : dsine[e + f.offset];
      EXPECT_EQ(out[lane], want) << f.cls << " lane " << lane;
    }
  }
}

TEST(LaneMaths, EveryTemplateAssemblesForBothTargets) {
  std::vector<std::pair<std::string, std::string>> texts;
  // Key and text are collected for every id of every lane-maths class, retired ids included. The
  // end point and host input templates follow, with the recorder at 1, 2, 4 and 8 channels.
  for (const LaneClassIds& c : LaneMathsClasses())
    for (int id : c.ids) texts.emplace_back(FindLaneTemplate(c.className, id).key, FindLaneTemplate(c.className, id).text);
  texts.emplace_back("CInstStreamToFloat", StreamToFloatTemplate());
  for (int n : {1, 2, 4, 8}) texts.emplace_back("CInstStreamToFloatArray" + std::to_string(n), StreamToFloatArrayTemplate(n));
  texts.emplace_back("CInstStreamVstInput", HostAudioInputTemplate());
  texts.emplace_back("CInstStreamVavideIn", SecondHostInputTemplate());
  // Compiling runs under the engine lock, as the other compiles in these tests do.
  CEngineLock lock;
  for (const auto& [key, text] : texts)
    for (int target : {1, 2}) {
      std::unique_ptr<CCompiledCode> code = CAsmCompiler::Compile(text, target);
      // Each text must assemble without failure for targets 1 and 2 and give stage 1 some code.
      EXPECT_FALSE(code->Failed()) << key << " target " << target;
      EXPECT_GT(code->GetStageSize(1), 0) << key << " target " << target;
    }
  // A retired id compiles the text of its current id under the same key.
  EXPECT_EQ(FindLaneTemplate("CInstStreamMath", 298).key, "CInstStreamMath:add");
  EXPECT_EQ(FindLaneTemplate("CInstStreamCompare", 325).key, "CInstStreamCompare:gte");
  EXPECT_EQ(FindLaneTemplate("CInstStreamRoundDouble", 523).key, "CInstStreamRoundDouble:nearest");
}

}  // namespace
