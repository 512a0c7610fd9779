// Instruction tables. Rows of one mnemonic are listed in the order in which the grammar tries
// them; rows of another syntax are skipped while matching. Opcodes are the standard x86 ones.
#include <initializer_list>

#include "asm/asm_instructions.h"

namespace {
constexpr uint8_t Len(std::initializer_list<int> bytes) { return static_cast<uint8_t>(bytes.size()); }
}  // namespace

// ROWL names the listing name (null: not listed); ROW lists its first mnemonic.
#define ROWL(listing, names, form, syntax, place, digit, imm, flags, ...)                          \
  {names, AsmForm::form, AsmSyntax::syntax, {__VA_ARGS__}, Len({__VA_ARGS__}), AsmPlace::place, \
   digit, AsmImm::imm, flags, listing}
#define ROW(names, form, syntax, place, digit, imm, flags, ...) \
  ROWL("", names, form, syntax, place, digit, imm, flags, __VA_ARGS__)

// Two-operand arithmetic and logic, 32-bit only.
#define ARITH(name, digit, rm, mr)                        \
  ROW(name, R32M_Imm32, Any, Digit, digit, Imm32, 0, 0x81), \
  ROW(name, R32_R32M, Any, RM, 0, None, 0, rm),             \
  ROW(name, R32M_R32, Any, MR, 0, None, 0, mr)

#define SHIFT(names, digit)                                \
  ROW(names, R32M_Imm8, Any, Digit, digit, Imm8, 0, 0xC1), \
  ROW(names, R32M_Cl, Any, Digit, digit, None, 0, 0xD3)

// Conditional jumps: a label, or an absolute value. An absolute value would be written as a
// displacement relative to the jump, which lands elsewhere once the code is copied into an
// output section's buffer; no code text uses it, so that form is an assembler error.
#define JCCL(listing, names, cc)                                \
  ROWL(listing, names, Label, Any, None, 0, Rel32, 0, 0x0F, cc), \
  ROW(names, Imm32, Any, None, 0, Imm32, kRowRejected, 0x0F, cc)
#define JCC(names, cc) JCCL("", names, cc)

#define CMOVL(listing, names, cc) ROWL(listing, names, R32_R32M, Any, RM, 0, None, 0, 0x0F, cc)
#define CMOV(names, cc) CMOVL("", names, cc)

// x87 arithmetic: the operand-less form (pops; listed as the popping name), st(i), st(0),st(i),
// st(i),st(0), m32 or m64.
#define X87_ARITH(name, none2, d8, dc, digit, memop)          \
  ROWL(nullptr, name, None, Any, None, 0, None, 0, 0xDE, none2), \
  ROW(name, St, Any, X87, 0, None, 0, 0xD8, d8),              \
  ROW(name, St0_St, Any, X87, 0, None, 0, 0xD8, d8),          \
  ROW(name, St_St0, Any, X87, 0, None, 0, 0xDC, dc),          \
  ROW(name, M, Any, Digit, digit, None, 0, memop)
#define X87_ARITHP(names, none2, de)                   \
  ROW(names, None, Any, None, 0, None, 0, 0xDE, none2), \
  ROW(names, St_St0, Any, X87, 0, None, 0, 0xDE, de)

#define X87_COMPARE(name, op, base)                 \
  ROW(name, St, Any, X87, 0, None, 0, op, base),     \
  ROW(name, St0_St, Any, X87, 0, None, 0, op, base)
// st(i), then the memory form (m32 or m64 by its opcode).
#define X87_LOAD_STORE(name, regop, base, memop, digit) \
  ROW(name, St, Any, X87, 0, None, 0, regop, base),      \
  ROW(name, M, Any, Digit, digit, None, 0, memop)
#define X87_MEM(name, op, digit) ROW(name, M, Any, Digit, digit, None, 0, op)
#define X87_NONE(name, second) ROW(name, None, Any, None, 0, None, 0, 0xD9, second)

#define SSE_RM(name, ...) ROW(name, X_XM, Any, RM, 0, None, 0, __VA_ARGS__)
// A predicate name: 0F C2 (single) or 66 0F C2 (double) with its predicate as the immediate;
// listed as cmpps or cmppd with the predicate.
#define SSE_CMP2(single, dbl, pred)                                     \
  ROWL(nullptr, single, X_XM, Any, RM, pred, Fixed8, 0, 0x0F, 0xC2),     \
  ROWL(nullptr, dbl, X_XM, Any, RM, pred, Fixed8, 0, 0x66, 0x0F, 0xC2)
#define SSE_SHIFT(name, op, digit)                                \
  ROW(name, X_XM, Any, RM, 0, None, 0, 0x66, 0x0F, op),           \
  ROW(name, X_Imm8, Any, Digit, digit, Imm8, 0, 0x66, 0x0F, 0x72)
// A move pair after its prefix bytes: the load (RM) with the first opcode, the store (MR) with
// the second.
#define SSE_MOVE(name, storeForm, load, store, ...)                   \
  ROW(name, X_XM, Any, RM, 0, None, 0, __VA_ARGS__, load), \
  ROW(name, storeForm, Any, MR, 0, None, 0, __VA_ARGS__, store)
#define SSE_HALF(name, load, store, ...)                              \
  ROW(name, X_M, Any, RM, 0, None, 0, __VA_ARGS__, load),  \
  ROW(name, M_X, Any, MR, 0, None, 0, __VA_ARGS__, store)

const AsmFormRow g_asmFormRows[] = {
    // ---- integer ----
    ARITH("add", 0, 0x03, 0x01),
    ARITH("or", 1, 0x0B, 0x09),
    ARITH("and", 4, 0x23, 0x21),
    ARITH("sub", 5, 0x2B, 0x29),
    ARITH("xor", 6, 0x33, 0x31),
    ROW("test", R32M_Imm32, Any, Digit, 0, Imm32, 0, 0xF7),
    ROW("test", R32M_R32, Any, MR, 0, None, 0, 0x85),

    ROW("xchg", R32_R32M, Any, RM, 0, None, 0, 0x87),
    ROW("xchg", R32M_R32, Any, MR, 0, None, 0, 0x87),
    ROW("xchg", R64_R64M, Any, RM, 0, None, kRowRexW, 0x87),
    ROW("xchg", R64M_R64, Any, MR, 0, None, kRowRexW, 0x87),

    ROW("cmp", R32M_Imm32, Only64, Digit, 7, Imm32, 0, 0x81),
    ROW("cmp", R32_R32M, Only64, RM, 0, None, 0, 0x3B),
    ROW("cmp", R32M_R32, Only64, MR, 0, None, 0, 0x39),
    ROW("cmp", R64M_Imm32, Only64, Digit, 7, Imm32, 0, 0x48, 0x81),
    ROW("cmp", R64_R64M, Only64, RM, 0, None, 0, 0x48, 0x3B),
    ROW("cmp", R64M_R64, Only64, MR, 0, None, 0, 0x48, 0x39),
    ROW("cmp", RM_Imm32, Only32, Digit, 7, Imm32, 0, 0x81),
    ROW("cmp", R_RM, Only32, RM, 0, None, 0, 0x3B),
    ROW("cmp", RM_R, Only32, MR, 0, None, 0, 0x39),

    // The two "cl" moves are byte moves: the other register is read as al..bh of its number.
    ROW("mov", Cl_R32M, Any, RM, 0, None, 0, 0x8A),
    ROW("mov", R32M_Cl, Any, MR, 0, None, 0, 0x88),
    ROW("mov", R32M_Imm32, Only64, Digit, 0, Imm32, 0, 0xC7),
    ROW("mov", R32_R32M, Only64, RM, 0, None, 0, 0x8B),
    ROW("mov", R32M_R32, Only64, MR, 0, None, 0, 0x89),
    ROW("mov", R64_Imm64, Only64, PlusR, 0, Imm64, 0, 0x48, 0xB8),
    ROW("mov", R64_R64M, Only64, RM, 0, None, 0, 0x48, 0x8B),
    ROW("mov", R64M_R64, Only64, MR, 0, None, 0, 0x48, 0x89),
    ROW("mov", RM_Imm32, Only32, Digit, 0, Imm32, 0, 0xC7),
    ROW("mov", R_RM, Only32, RM, 0, None, 0, 0x8B),
    ROW("mov", RM_R, Only32, MR, 0, None, 0, 0x89),

    // 63 is arpl in 32-bit mode: movsxd has no x86_32 form.
    ROW("movsxd", R64_R32M, Any, RM, 0, None, kRowNotOnX86_32, 0x48, 0x63),
    // mov r/m64, imm32 (sign-extended); on x86_32 the same bytes without 48 are mov r/m32, imm32.
    ROW("movzx", R64M_Imm32, Any, Digit, 0, Imm32, kRowRexW, 0xC7),

    ROW("imul", R32M, Any, Digit, 5, None, 0, 0xF7),
    ROWL(nullptr, "imul", R32_Imm32, Any, RegReg, 0, Imm32, 0, 0x69),  // listed in the three-operand form
    ROW("imul", R32_R32M, Any, RM, 0, None, 0, 0x0F, 0xAF),
    ROW("imul", R32_R32M_Imm32, Any, RM, 0, Imm32, 0, 0x69),
    SHIFT("shl sal", 4),
    SHIFT("shr", 5),
    SHIFT("sar", 7),
    ROW("inc", R32M, Any, Digit, 0, None, 0, 0xFF),
    ROW("dec", R32M, Any, Digit, 1, None, 0, 0xFF),
    ROW("mul", R32M, Any, Digit, 4, None, 0, 0xF7),
    ROW("idiv", R32M, Any, Digit, 7, None, 0, 0xF7),
    ROW("push", Imm32, Any, None, 0, Imm32, 0, 0x68),
    ROW("push", RM, Any, RegOrMem, 6, None, kRowStackWidth, 0x50, 0xFF),
    ROW("pop", RM, Any, RegOrMem, 0, None, kRowStackWidth, 0x58, 0x8F),

    // call and jmp with an absolute value: see JCC.
    ROW("call", Label, Any, None, 0, Rel32, 0, 0xE8),
    ROW("call", Imm32, Any, None, 0, Imm32, kRowRejected, 0xE8),
    ROW("call", RM, Any, Digit, 2, None, kRowStackWidth, 0xFF),
    ROW("jmp", Label, Any, None, 0, Rel32, 0, 0xE9),
    ROW("jmp", Imm32, Any, None, 0, Imm32, kRowRejected, 0xE9),
    ROW("jmp", R32M, Any, Digit, 4, None, kRowStackWidth, 0xFF),
    JCC("jo", 0x80), JCC("jno", 0x81), JCCL("jc", "jb jc jnae", 0x82), JCC("jae jnb jnc", 0x83),
    JCC("je jz", 0x84), JCC("jne jnz", 0x85), JCC("jbe jna", 0x86), JCC("ja jnbe", 0x87),
    JCC("js", 0x88), JCC("jns", 0x89), JCC("jp", 0x8A), JCC("jnp", 0x8B),
    JCC("jl jnge", 0x8C), JCC("jge jnl", 0x8D), JCC("jle jng", 0x8E), JCC("jg jnle", 0x8F),
    CMOV("cmovo", 0x40), CMOV("cmovno", 0x41), CMOV("cmovb cmovc cmovnae", 0x42),
    CMOV("cmovae cmovnb cmovnc", 0x43), CMOV("cmove cmovz", 0x44), CMOV("cmovne cmovnz", 0x45),
    CMOVL("cmovna", "cmovbe cmovna", 0x46), CMOV("cmova cmovnbe", 0x47), CMOV("cmovs", 0x48), CMOV("cmovns", 0x49),
    CMOV("cmovp cmovpe", 0x4A), CMOVL("cmovpo", "cmovnp cmovpo", 0x4B), CMOV("cmovl cmovnge", 0x4C),
    CMOVL("cmovnl", "cmovge cmovnl", 0x4D), CMOV("cmovle cmovng", 0x4E), CMOV("cmovg cmovnle", 0x4F),
    ROW("ret", None, Any, None, 0, None, 0, 0xC3),
    ROW("cdq", None, Any, None, 0, None, 0, 0x99),
    ROW("rdtsc", None, Any, None, 0, None, 0, 0x0F, 0x31),

    // ---- x87 ----
    // The "d" names take double-precision (m64) memory operands; their register forms are
    // those of the single-precision names.
    X87_ARITH("fadd", 0xC1, 0xC0, 0xC0, 0, 0xD8),
    X87_ARITH("dfadd", 0xC1, 0xC0, 0xC0, 0, 0xDC),
    X87_ARITH("fsub", 0xE9, 0xE0, 0xE8, 4, 0xD8),
    X87_ARITH("dfsub", 0xE9, 0xE0, 0xE8, 4, 0xDC),
    X87_ARITH("fsubr", 0xE1, 0xE8, 0xE0, 5, 0xD8),
    X87_ARITH("dfsubr", 0xE1, 0xE8, 0xE0, 5, 0xDC),
    X87_ARITH("fmul", 0xC9, 0xC8, 0xC8, 1, 0xD8),
    X87_ARITH("dfmul", 0xC9, 0xC8, 0xC8, 1, 0xDC),
    X87_ARITH("fdiv", 0xF9, 0xF0, 0xF8, 6, 0xD8),
    X87_ARITH("dfdiv", 0xF9, 0xF0, 0xF8, 6, 0xDC),
    X87_ARITH("fdivr", 0xF1, 0xF8, 0xF0, 7, 0xD8),
    X87_ARITH("dfdivr", 0xF1, 0xF8, 0xF0, 7, 0xDC),
    X87_ARITHP("faddp dfaddp", 0xC1, 0xC0),
    X87_ARITHP("fsubp dfsubp", 0xE9, 0xE8),
    X87_ARITHP("fsubrp dfsubrp", 0xE1, 0xE0),
    X87_ARITHP("fmulp dfmulp", 0xC9, 0xC8),
    X87_ARITHP("fdivp dfdivp", 0xF9, 0xF8),
    X87_ARITHP("fdivrp dfdivrp", 0xF1, 0xF0),
    X87_COMPARE("fcomi", 0xDB, 0xF0), X87_COMPARE("fcomip", 0xDF, 0xF0),
    X87_COMPARE("fucomi", 0xDB, 0xE8), X87_COMPARE("fucomip", 0xDF, 0xE8),
    X87_LOAD_STORE("fld", 0xD9, 0xC0, 0xD9, 0), X87_LOAD_STORE("dfld", 0xD9, 0xC0, 0xDD, 0),
    X87_LOAD_STORE("fst", 0xDD, 0xD0, 0xD9, 2), X87_LOAD_STORE("dfst", 0xDD, 0xD0, 0xDD, 2),
    X87_LOAD_STORE("fstp", 0xDD, 0xD8, 0xD9, 3), X87_LOAD_STORE("dfstp", 0xDD, 0xD8, 0xDD, 3),
    ROW("fxch", None, Any, None, 0, None, 0, 0xD9, 0xC9),
    ROW("fxch", St, Any, X87, 0, None, 0, 0xD9, 0xC8),
    // 32-bit integer memory operands
    X87_MEM("fiadd", 0xDA, 0), X87_MEM("fimul", 0xDA, 1), X87_MEM("fisub", 0xDA, 4),
    X87_MEM("fisubr", 0xDA, 5), X87_MEM("fidiv", 0xDA, 6), X87_MEM("fidivr", 0xDA, 7),
    X87_MEM("fild", 0xDB, 0), X87_MEM("fisttp", 0xDB, 1), X87_MEM("fist", 0xDB, 2), X87_MEM("fistp", 0xDB, 3),
    X87_NONE("f2xm1", 0xF0), X87_NONE("fcos", 0xFF), X87_NONE("fld1", 0xE8), X87_NONE("fldl2e", 0xEA),
    X87_NONE("fldl2t", 0xE9), X87_NONE("fldlg2", 0xEC), X87_NONE("fldln2", 0xED), X87_NONE("fldpi", 0xEB),
    X87_NONE("fldz", 0xEE), X87_NONE("fprem", 0xF8), X87_NONE("fprem1", 0xF5), X87_NONE("fptan", 0xF2),
    X87_NONE("frndint", 0xFC), X87_NONE("fscale", 0xFD), X87_NONE("fsin", 0xFE), X87_NONE("fsincos", 0xFB),
    X87_NONE("fsqrt", 0xFA), X87_NONE("fxtract", 0xF4), X87_NONE("fyl2x", 0xF1), X87_NONE("fyl2xp1", 0xF9),

    // ---- SSE and SSE2 ----
    // packed arithmetic, logic and integer operations: xmm, xmm|m
    SSE_RM("addps", 0x0F, 0x58), SSE_RM("addpd", 0x66, 0x0F, 0x58),
    SSE_RM("subps", 0x0F, 0x5C), SSE_RM("subpd", 0x66, 0x0F, 0x5C),
    SSE_RM("mulps", 0x0F, 0x59), SSE_RM("mulpd", 0x66, 0x0F, 0x59),
    SSE_RM("divps", 0x0F, 0x5E), SSE_RM("divpd", 0x66, 0x0F, 0x5E),
    SSE_RM("minps", 0x0F, 0x5D), SSE_RM("minpd", 0x66, 0x0F, 0x5D),
    SSE_RM("maxps", 0x0F, 0x5F), SSE_RM("maxpd", 0x66, 0x0F, 0x5F),
    SSE_RM("sqrtps", 0x0F, 0x51), SSE_RM("sqrtpd", 0x66, 0x0F, 0x51),
    SSE_RM("andps", 0x0F, 0x54), SSE_RM("andpd", 0x66, 0x0F, 0x54),
    SSE_RM("andnps", 0x0F, 0x55), SSE_RM("andnpd", 0x66, 0x0F, 0x55),
    SSE_RM("orps", 0x0F, 0x56), SSE_RM("orpd", 0x66, 0x0F, 0x56),
    SSE_RM("xorps", 0x0F, 0x57), SSE_RM("xorpd", 0x66, 0x0F, 0x57),
    SSE_RM("rcpps", 0x0F, 0x53), SSE_RM("unpcklps", 0x0F, 0x14), SSE_RM("unpckhps", 0x0F, 0x15),
    SSE_RM("paddd", 0x66, 0x0F, 0xFE), SSE_RM("psubd", 0x66, 0x0F, 0xFA),
    SSE_RM("pand", 0x66, 0x0F, 0xDB), SSE_RM("pandn", 0x66, 0x0F, 0xDF),
    SSE_RM("por", 0x66, 0x0F, 0xEB), SSE_RM("pxor", 0x66, 0x0F, 0xEF),
    SSE_RM("pcmpeqd", 0x66, 0x0F, 0x76), SSE_RM("pcmpgtd", 0x66, 0x0F, 0x66),
    SSE_RM("pmuludq", 0x66, 0x0F, 0xF4),
    // shifts of 32-bit lanes: by the low quadword of an xmm|m, or by an imm8
    SSE_SHIFT("pslld", 0xF2, 6), SSE_SHIFT("psrad", 0xE2, 4), SSE_SHIFT("psrld", 0xD2, 2),
    ROW("shufps", X_XM_Imm8, Any, RM, 0, Imm8, 0, 0x0F, 0xC6),
    ROW("shufpd", X_XM_Imm8, Any, RM, 0, Imm8, 0, 0x66, 0x0F, 0xC6),
    // packed compares: the predicate names carry their predicate byte, cmpps and cmppd take it
    SSE_CMP2("cmpeqps", "cmpeqpd", 0), SSE_CMP2("cmpltps", "cmpltpd", 1),
    SSE_CMP2("cmpleps", "cmplepd", 2), SSE_CMP2("cmpunordps", "cmpunordpd", 3),
    SSE_CMP2("cmpneqps", "cmpneqpd", 4), SSE_CMP2("cmpnltps cmpgteps", "cmpnltpd cmpgtepd", 5),
    SSE_CMP2("cmpnleps cmpgtps", "cmpnlepd cmpgtpd", 6), SSE_CMP2("cmpordps", "cmpordpd", 7),
    ROW("cmpps", X_XM_Pred, Any, RM, 0, Imm8, 0, 0x0F, 0xC2),
    ROW("cmppd", X_XM_Pred, Any, RM, 0, Imm8, 0, 0x66, 0x0F, 0xC2),
    // scalar compares into the flags
    SSE_RM("comis", 0x0F, 0x2F), SSE_RM("comid", 0x66, 0x0F, 0x2F),
    SSE_RM("ucomis", 0x0F, 0x2E), SSE_RM("ucomid", 0x66, 0x0F, 0x2E),
    // conversions
    SSE_RM("cvtdq2ps", 0x0F, 0x5B), SSE_RM("cvtps2dq", 0x66, 0x0F, 0x5B), SSE_RM("cvttps2dq", 0xF3, 0x0F, 0x5B),
    SSE_RM("cvtps2pd", 0x0F, 0x5A), SSE_RM("cvtpd2ps", 0x66, 0x0F, 0x5A),
    SSE_RM("cvtdq2pd", 0xF3, 0x0F, 0xE6), SSE_RM("cvtpd2dq", 0xF2, 0x0F, 0xE6), SSE_RM("cvttpd2dq", 0x66, 0x0F, 0xE6),
    SSE_RM("cvtss2sd", 0xF3, 0x0F, 0x5A), SSE_RM("cvtsd2ss", 0xF2, 0x0F, 0x5A),
    ROW("cvtsi2ss", X_R32M, Any, RM, 0, None, 0, 0xF3, 0x0F, 0x2A),
    ROW("cvtsi2sd", X_R32M, Any, RM, 0, None, 0, 0xF2, 0x0F, 0x2A),
    ROW("cvtss2si", R32_XM, Any, RM, 0, None, 0, 0xF3, 0x0F, 0x2D),
    ROW("cvttss2si", R32_XM, Any, RM, 0, None, 0, 0xF3, 0x0F, 0x2C),
    ROW("cvtsd2si", R32_XM, Any, RM, 0, None, 0, 0xF2, 0x0F, 0x2D),
    ROW("cvttsd2si", R32_XM, Any, RM, 0, None, 0, 0xF2, 0x0F, 0x2C),
    // moves: the load form first, so a register-to-register move takes the load opcode
    SSE_MOVE("movaps", XM_X, 0x28, 0x29, 0x0F), SSE_MOVE("movapd", XM_X, 0x28, 0x29, 0x66, 0x0F),
    SSE_MOVE("movups", XM_X, 0x10, 0x11, 0x0F), SSE_MOVE("movupd", XM_X, 0x10, 0x11, 0x66, 0x0F),
    SSE_MOVE("movss", XM_X, 0x10, 0x11, 0xF3, 0x0F),
    SSE_MOVE("movsd", M_X, 0x10, 0x11, 0xF2, 0x0F),
    SSE_HALF("movlps", 0x12, 0x13, 0x0F), SSE_HALF("movhps", 0x16, 0x17, 0x0F),
    SSE_HALF("movlpd", 0x12, 0x13, 0x66, 0x0F), SSE_HALF("movhpd", 0x16, 0x17, 0x66, 0x0F),
    ROW("movhlps", X_X, Any, RM, 0, None, 0, 0x0F, 0x12),
    ROW("movlhps", X_X, Any, RM, 0, None, 0, 0x0F, 0x16),
    ROW("movd", X_R32M, Any, RM, 0, None, 0, 0x66, 0x0F, 0x6E),
    ROW("movd", R32M_X, Any, MR, 0, None, 0, 0x66, 0x0F, 0x7E),
};

const size_t g_asmFormRowCount = sizeof(g_asmFormRows) / sizeof(g_asmFormRows[0]);
