// Packed SSE and SSE2 operations assembled for x86_64 and run on known lanes give the lanes
// that the compiler's intrinsics give for the same operation.
#include <gtest/gtest.h>
#include <emmintrin.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "asm/asm_compiler.h"
#include "asm/compiled_code.h"
#include "platform/code_buffer.h"
#include "platform/code_call.h"

namespace {

// Selects the lane pattern FillInputs writes into a and b. kShiftCount keeps the integer lanes in
// a but puts a count of 3 in the low lane of b, because pslld, psrad and psrld with a register or
// memory count shift every lane by the low 64 bits of b.
enum Inputs { kFloats, kDoubles, kInts, kShiftCount };

// One case splices its operation between two loads and a store, and pairs it with an intrinsic
// that computes the expected result from the same two 128-bit inputs.
struct LaneCase {
  const char* operation;  // xmm0 holds a, xmm1 and [rdx+16] hold b; the result is xmm0
  Inputs inputs;
  // Takes a and b as raw integer vectors, so one pointer type serves float, double and integer
  // cases; the macros below cast to the lane type and cast the result back.
  __m128i (*expected)(__m128i a, __m128i b);
};

// A captureless lambda converts to the function pointer above. The (void) casts silence
// unused-variable warnings for one-operand cases such as sqrtps, which read only b.
#define PS(expr)                                                       \
  [](__m128i ai, __m128i bi) {                                         \
    const __m128 a = _mm_castsi128_ps(ai), b = _mm_castsi128_ps(bi);   \
    (void)a;                                                           \
    (void)b;                                                           \
    return _mm_castps_si128(expr);                                     \
  }
#define PD(expr)                                                       \
  [](__m128i ai, __m128i bi) {                                         \
    const __m128d a = _mm_castsi128_pd(ai), b = _mm_castsi128_pd(bi);  \
    (void)a;                                                           \
    (void)b;                                                           \
    return _mm_castpd_si128(expr);                                     \
  }
// Passes a and b through unchanged; a case that converts between lane types does its own casts
// inside expr.
#define PI(expr)                     \
  [](__m128i a, __m128i b) {         \
    (void)a;                         \
    (void)b;                         \
    return __m128i(expr);            \
  }

// Cases that use [rdx+16] check the memory-operand encoding, since that address holds b. The named
// aliases match the numbered cmpps and cmppd predicates: cmpgteps is predicate 5 (not less than)
// and cmpgtps is predicate 6 (not less or equal). Both are true where a lane is NaN.
const LaneCase kCases[] = {
    {"addps xmm0,xmm1", kFloats, PS(_mm_add_ps(a, b))},
    {"addps xmm0,[rdx+16]", kFloats, PS(_mm_add_ps(a, b))},
    {"subps xmm0,xmm1", kFloats, PS(_mm_sub_ps(a, b))},
    {"mulps xmm0,xmm1", kFloats, PS(_mm_mul_ps(a, b))},
    {"divps xmm0,xmm1", kFloats, PS(_mm_div_ps(a, b))},
    {"minps xmm0,xmm1", kFloats, PS(_mm_min_ps(a, b))},
    {"maxps xmm0,xmm1", kFloats, PS(_mm_max_ps(a, b))},
    {"sqrtps xmm0,xmm1", kFloats, PS(_mm_sqrt_ps(b))},
    {"rcpps xmm0,xmm1", kFloats, PS(_mm_rcp_ps(b))},
    {"andps xmm0,xmm1", kFloats, PS(_mm_and_ps(a, b))},
    {"andnps xmm0,xmm1", kFloats, PS(_mm_andnot_ps(a, b))},
    {"orps xmm0,xmm1", kFloats, PS(_mm_or_ps(a, b))},
    {"xorps xmm0,xmm1", kFloats, PS(_mm_xor_ps(a, b))},
    {"unpcklps xmm0,xmm1", kFloats, PS(_mm_unpacklo_ps(a, b))},
    {"unpckhps xmm0,xmm1", kFloats, PS(_mm_unpackhi_ps(a, b))},
    {"movhlps xmm0,xmm1", kFloats, PS(_mm_movehl_ps(a, b))},
    {"movlhps xmm0,xmm1", kFloats, PS(_mm_movelh_ps(a, b))},
    {"movss xmm0,xmm1", kFloats, PS(_mm_move_ss(a, b))},
    {"shufps xmm0,xmm1,0x1B", kFloats, PS(_mm_shuffle_ps(a, b, 0x1B))},
    {"shufps xmm0,[rdx+16],68", kFloats, PS(_mm_shuffle_ps(a, b, 68))},
    {"cmpps xmm0,xmm1,0", kFloats, PS(_mm_cmpeq_ps(a, b))},
    {"cmpps xmm0,xmm1,1", kFloats, PS(_mm_cmplt_ps(a, b))},
    {"cmpps xmm0,xmm1,2", kFloats, PS(_mm_cmple_ps(a, b))},
    {"cmpps xmm0,xmm1,3", kFloats, PS(_mm_cmpunord_ps(a, b))},
    {"cmpps xmm0,xmm1,4", kFloats, PS(_mm_cmpneq_ps(a, b))},
    {"cmpps xmm0,xmm1,5", kFloats, PS(_mm_cmpnlt_ps(a, b))},
    {"cmpps xmm0,xmm1,6", kFloats, PS(_mm_cmpnle_ps(a, b))},
    {"cmpps xmm0,xmm1,7", kFloats, PS(_mm_cmpord_ps(a, b))},
    {"cmpeqps xmm0,xmm1", kFloats, PS(_mm_cmpeq_ps(a, b))},
    {"cmpltps xmm0,xmm1", kFloats, PS(_mm_cmplt_ps(a, b))},
    {"cmpleps xmm0,xmm1", kFloats, PS(_mm_cmple_ps(a, b))},
    {"cmpunordps xmm0,xmm1", kFloats, PS(_mm_cmpunord_ps(a, b))},
    {"cmpneqps xmm0,xmm1", kFloats, PS(_mm_cmpneq_ps(a, b))},
    {"cmpgteps xmm0,xmm1", kFloats, PS(_mm_cmpnlt_ps(a, b))},
    {"cmpgtps xmm0,xmm1", kFloats, PS(_mm_cmpnle_ps(a, b))},
    {"cmpordps xmm0,xmm1", kFloats, PS(_mm_cmpord_ps(a, b))},
    {"cvtps2dq xmm0,xmm1", kFloats, PI(_mm_cvtps_epi32(_mm_castsi128_ps(b)))},
    {"cvttps2dq xmm0,xmm1", kFloats, PI(_mm_cvttps_epi32(_mm_castsi128_ps(b)))},
    {"cvtps2pd xmm0,xmm1", kFloats, PI(_mm_castpd_si128(_mm_cvtps_pd(_mm_castsi128_ps(b))))},
    {"cvtdq2ps xmm0,xmm1", kInts, PI(_mm_castps_si128(_mm_cvtepi32_ps(b)))},
    {"cvtdq2pd xmm0,xmm1", kInts, PI(_mm_castpd_si128(_mm_cvtepi32_pd(b)))},
    {"addpd xmm0,xmm1", kDoubles, PD(_mm_add_pd(a, b))},
    {"subpd xmm0,[rdx+16]", kDoubles, PD(_mm_sub_pd(a, b))},
    {"mulpd xmm0,xmm1", kDoubles, PD(_mm_mul_pd(a, b))},
    {"divpd xmm0,xmm1", kDoubles, PD(_mm_div_pd(a, b))},
    {"minpd xmm0,xmm1", kDoubles, PD(_mm_min_pd(a, b))},
    {"maxpd xmm0,xmm1", kDoubles, PD(_mm_max_pd(a, b))},
    {"sqrtpd xmm0,xmm1", kDoubles, PD(_mm_sqrt_pd(b))},
    {"andpd xmm0,xmm1", kDoubles, PD(_mm_and_pd(a, b))},
    {"andnpd xmm0,xmm1", kDoubles, PD(_mm_andnot_pd(a, b))},
    {"orpd xmm0,xmm1", kDoubles, PD(_mm_or_pd(a, b))},
    {"xorpd xmm0,xmm1", kDoubles, PD(_mm_xor_pd(a, b))},
    {"shufpd xmm0,xmm1,1", kDoubles, PD(_mm_shuffle_pd(a, b, 1))},
    {"movsd xmm0,xmm1", kDoubles, PD(_mm_move_sd(a, b))},
    {"cmppd xmm0,xmm1,0", kDoubles, PD(_mm_cmpeq_pd(a, b))},
    {"cmppd xmm0,xmm1,1", kDoubles, PD(_mm_cmplt_pd(a, b))},
    {"cmppd xmm0,xmm1,2", kDoubles, PD(_mm_cmple_pd(a, b))},
    {"cmppd xmm0,xmm1,3", kDoubles, PD(_mm_cmpunord_pd(a, b))},
    {"cmppd xmm0,xmm1,4", kDoubles, PD(_mm_cmpneq_pd(a, b))},
    {"cmppd xmm0,xmm1,5", kDoubles, PD(_mm_cmpnlt_pd(a, b))},
    {"cmppd xmm0,xmm1,6", kDoubles, PD(_mm_cmpnle_pd(a, b))},
    {"cmppd xmm0,xmm1,7", kDoubles, PD(_mm_cmpord_pd(a, b))},
    {"cmpgtpd xmm0,xmm1", kDoubles, PD(_mm_cmpnle_pd(a, b))},
    {"cmpgtepd xmm0,xmm1", kDoubles, PD(_mm_cmpnlt_pd(a, b))},
    {"cvtpd2ps xmm0,xmm1", kDoubles, PI(_mm_castps_si128(_mm_cvtpd_ps(_mm_castsi128_pd(b))))},
    {"cvtpd2dq xmm0,xmm1", kDoubles, PI(_mm_cvtpd_epi32(_mm_castsi128_pd(b)))},
    {"cvttpd2dq xmm0,xmm1", kDoubles, PI(_mm_cvttpd_epi32(_mm_castsi128_pd(b)))},
    {"paddd xmm0,xmm1", kInts, PI(_mm_add_epi32(a, b))},
    {"psubd xmm0,[rdx+16]", kInts, PI(_mm_sub_epi32(a, b))},
    {"pand xmm0,xmm1", kInts, PI(_mm_and_si128(a, b))},
    {"pandn xmm0,xmm1", kInts, PI(_mm_andnot_si128(a, b))},
    {"por xmm0,xmm1", kInts, PI(_mm_or_si128(a, b))},
    {"pxor xmm0,xmm1", kInts, PI(_mm_xor_si128(a, b))},
    {"pcmpeqd xmm0,xmm1", kInts, PI(_mm_cmpeq_epi32(a, b))},
    {"pcmpgtd xmm0,xmm1", kInts, PI(_mm_cmpgt_epi32(a, b))},
    {"pmuludq xmm0,xmm1", kInts, PI(_mm_mul_epu32(a, b))},
    {"pslld xmm0,5", kInts, PI(_mm_slli_epi32(a, 5))},
    {"psrad xmm0,5", kInts, PI(_mm_srai_epi32(a, 5))},
    {"psrld xmm0,5", kInts, PI(_mm_srli_epi32(a, 5))},
    {"pslld xmm0,xmm1", kShiftCount, PI(_mm_sll_epi32(a, b))},
    {"psrad xmm0,[rdx+16]", kShiftCount, PI(_mm_sra_epi32(a, b))},
    {"psrld xmm0,xmm1", kShiftCount, PI(_mm_srl_epi32(a, b))},
};

// The NaN in float lane 3 and double lane 1 of a exercises unordered compares and min/max
// ordering. Equal lanes (-2.5 and -2.5, -3 and -3) give all-ones masks. 1e10f exceeds int32, so
// cvtps2dq gives 0x80000000. For doubles b = {2.5, -3.75}: cvtpd2dq rounds to nearest even, giving
// {2, -4}, while cvttpd2dq truncates, giving {2, -3}.
void FillInputs(Inputs kind, uint8_t* a, uint8_t* b) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float fa[4] = {1.5f, -2.5f, 3.0f, nan};
  const float fb[4] = {2.5f, -2.5f, 4.0f, 1e10f};
  const double da[2] = {1.5, std::numeric_limits<double>::quiet_NaN()};
  const double db[2] = {2.5, -3.75};
  const int32_t ia[4] = {7, -3, INT_MAX, 0x12345678};
  const int32_t ib[4] = {5, -3, -1, 0x0F0F0F0F};
  const int32_t shift[4] = {3, 0, 0, 0};
  switch (kind) {
    case kFloats: std::memcpy(a, fa, 16); std::memcpy(b, fb, 16); break;
    case kDoubles: std::memcpy(a, da, 16); std::memcpy(b, db, 16); break;
    case kInts: std::memcpy(a, ia, 16); std::memcpy(b, ib, 16); break;
    case kShiftCount: std::memcpy(a, ia, 16); std::memcpy(b, shift, 16); break;
  }
}

// Compares results as four 32-bit hex words, so equality is bitwise. A NaN lane then matches its
// expected NaN, whereas a float comparison would never find NaN equal.
std::string Lanes(const uint8_t* p) {
  std::string s;
  // Holds " %08x" (nine characters) plus the NUL.
  char buf[12];
  for (int i = 0; i < 4; ++i) {
    uint32_t v;
    std::memcpy(&v, p + 4 * i, 4);
    std::snprintf(buf, sizeof buf, i ? " %08x" : "%08x", v);
    s += buf;
  }
  return s;
}

TEST(AsmSseLanes, PackedOperationsMatchTheIntrinsics) {
  // One routine per case, each at a 16-byte boundary of one code buffer.
  std::vector<std::unique_ptr<CCompiledCode>> codes;
  // Each routine's size is rounded up to a multiple of 16; a 21-byte routine takes (21+15)&~15 =
  // 32 bytes.
  size_t total = 0;
  for (const LaneCase& c : kCases) {
    const std::string text = std::string("movaps xmm0,[rdx]; movaps xmm1,[rdx+16]; ") + c.operation +
                             "; movaps [rdx+32],xmm0; ret;";
    // The routines address their data through rdx, a 64-bit register, so they are assembled for
    // x86_64.
    codes.push_back(CAsmCompiler::Compile(text, CAsmMem::kX86_64));
    ASSERT_FALSE(codes.back()->Failed()) << text;
    total += (codes.back()->GetStageSize(1) + 15) & ~size_t(15);
  }
  plat::CodeBuffer buffer(total);
  std::vector<size_t> entries;
  size_t at = 0;
  for (const auto& code : codes) {
    entries.push_back(at);
    // Advances by the copied size, rounded exactly as in the sum above. The offsets then stay
    // within total and each entry starts on a 16-byte boundary.
    at += (code->CopyStageCode(buffer.Data() + at, 1) + 15) & ~size_t(15);
  }
  // Sealed only once every routine has been copied in; calls into the buffer come after this.
  buffer.Seal();
  for (size_t i = 0; i < std::size(kCases); ++i) {
    // Bytes 0-15 hold a, bytes 16-31 hold b, and the routine stores its result at 32-47.
    // alignas(16) is needed because movaps faults on an unaligned address.
    alignas(16) uint8_t data[48] = {};
    FillInputs(kCases[i].inputs, data, data + 16);
    __m128i a, b;
    std::memcpy(&a, data, 16);
    std::memcpy(&b, data + 16, 16);
    const __m128i want = kCases[i].expected(a, b);
    // data goes in the third argument. Under the System V convention that argument arrives in rdx,
    // where the routine reads it.
    plat::CallCode(static_cast<const uint8_t*>(buffer.Entry()) + entries[i], 0, data);
    EXPECT_EQ(Lanes(data + 32), Lanes(reinterpret_cast<const uint8_t*>(&want))) << kCases[i].operation;
  }
}

}  // namespace
