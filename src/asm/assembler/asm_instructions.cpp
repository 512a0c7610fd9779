// Instruction tables. Rows of one mnemonic are listed in the order in which the grammar tries
// them; rows of another syntax are skipped while matching. Opcodes are the standard x86 ones.
#include <initializer_list>

#include "asm_instructions.h"

namespace {
constexpr uint8_t Len(std::initializer_list<int> bytes) { return static_cast<uint8_t>(bytes.size()); }
}  // namespace

#define ROW(names, form, syntax, place, digit, imm, flags, ...)                                   \
  {names, AsmForm::form, AsmSyntax::syntax, {__VA_ARGS__}, Len({__VA_ARGS__}), AsmPlace::place, \
   digit, AsmImm::imm, flags}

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
#define JCC(names, cc)                                      \
  ROW(names, Label, Any, None, 0, Rel32, 0, 0x0F, cc),      \
  ROW(names, Imm32, Any, None, 0, Imm32, kRowRejected, 0x0F, cc)

#define CMOV(names, cc) ROW(names, R32_R32M, Any, RM, 0, None, 0, 0x0F, cc)

// x87 arithmetic: the operand-less form (pops), st(i), st(0),st(i), st(i),st(0), m32 or m64.
#define X87_ARITH(name, none2, d8, dc, digit, memop)          \
  ROW(name, None, Any, None, 0, None, 0, 0xDE, none2),        \
  ROW(name, St, Any, X87, 0, None, 0, 0xD8, d8),              \
  ROW(name, St0_St, Any, X87, 0, None, 0, 0xD8, d8),          \
  ROW(name, St_St0, Any, X87, 0, None, 0, 0xDC, dc),          \
  ROW(name, M, Any, Digit, digit, None, 0, memop)
#define X87_ARITHP(names, none2, de)                   \
  ROW(names, None, Any, None, 0, None, 0, 0xDE, none2), \
  ROW(names, St_St0, Any, X87, 0, None, 0, 0xDE, de)

#define SSE_RM(name, ...) ROW(name, X_XM, Any, RM, 0, None, 0, __VA_ARGS__)
#define SSE_CMP(name, pred, ...) ROW(name, X_XM, Any, RM, pred, Fixed8, 0, __VA_ARGS__)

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
    ROW("imul", R32_Imm32, Any, RegReg, 0, Imm32, 0, 0x69),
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
    ROW("push", RM, Any, RegOrMem, 6, None, 0, 0x50, 0xFF),
    ROW("pop", RM, Any, RegOrMem, 0, None, 0, 0x58, 0x8F),

    // call and jmp with an absolute value: see JCC.
    ROW("call", Label, Any, None, 0, Rel32, 0, 0xE8),
    ROW("call", Imm32, Any, None, 0, Imm32, kRowRejected, 0xE8),
    ROW("call", RM, Any, Digit, 2, None, 0, 0xFF),
    ROW("jmp", Label, Any, None, 0, Rel32, 0, 0xE9),
    ROW("jmp", Imm32, Any, None, 0, Imm32, kRowRejected, 0xE9),
    ROW("jmp", R32M, Any, Digit, 4, None, 0, 0xFF),
    JCC("jo", 0x80), JCC("jno", 0x81), JCC("jb jc jnae", 0x82), JCC("jae jnb jnc", 0x83),
    JCC("je jz", 0x84), JCC("jne jnz", 0x85), JCC("jbe jna", 0x86), JCC("ja jnbe", 0x87),
    JCC("js", 0x88), JCC("jns", 0x89), JCC("jp", 0x8A), JCC("jnp", 0x8B),
    JCC("jl jnge", 0x8C), JCC("jge jnl", 0x8D), JCC("jle jng", 0x8E), JCC("jg jnle", 0x8F),
    CMOV("cmovb cmovc cmovnae", 0x42), CMOV("cmove cmovz", 0x44), CMOV("cmovne cmovnz", 0x45),
    CMOV("cmovl cmovnge", 0x4C), CMOV("cmovg cmovnle", 0x4F),
    ROW("ret", None, Any, None, 0, None, 0, 0xC3),
    ROW("cdq", None, Any, None, 0, None, 0, 0x99),
    ROW("rdtsc", None, Any, None, 0, None, 0, 0x0F, 0x31),

    // ---- x87 ----
    X87_ARITH("fadd", 0xC1, 0xC0, 0xC0, 0, 0xD8),
    X87_ARITH("dfadd", 0xC1, 0xC0, 0xC0, 0, 0xDC),
    X87_ARITH("fsub", 0xE9, 0xE0, 0xE8, 4, 0xD8),
    X87_ARITH("fmul", 0xC9, 0xC8, 0xC8, 1, 0xD8),
    X87_ARITH("fdivr", 0xF1, 0xF8, 0xF0, 7, 0xD8),
    X87_ARITHP("faddp dfaddp", 0xC1, 0xC0),
    ROW("fcomi", St, Any, X87, 0, None, 0, 0xDB, 0xF0),
    ROW("fcomi", St0_St, Any, X87, 0, None, 0, 0xDB, 0xF0),
    ROW("fld", St, Any, X87, 0, None, 0, 0xD9, 0xC0),
    ROW("fld", M, Any, Digit, 0, None, 0, 0xD9),
    ROW("dfld", St, Any, X87, 0, None, 0, 0xD9, 0xC0),
    ROW("dfld", M, Any, Digit, 0, None, 0, 0xDD),
    ROW("fstp", St, Any, X87, 0, None, 0, 0xDD, 0xD8),
    ROW("fstp", M, Any, Digit, 3, None, 0, 0xD9),
    ROW("fxch", None, Any, None, 0, None, 0, 0xD9, 0xC9),
    ROW("fxch", St, Any, X87, 0, None, 0, 0xD9, 0xC8),
    ROW("fild", M, Any, Digit, 0, None, 0, 0xDB),
    ROW("fistp", M, Any, Digit, 3, None, 0, 0xDB),
    ROW("fld1", None, Any, None, 0, None, 0, 0xD9, 0xE8),

    // ---- SSE and SSE2 ----
    SSE_RM("addps", 0x0F, 0x58), SSE_RM("addpd", 0x66, 0x0F, 0x58),
    SSE_RM("mulps", 0x0F, 0x59), SSE_RM("subps", 0x0F, 0x5C),
    SSE_RM("minps", 0x0F, 0x5D), SSE_RM("maxps", 0x0F, 0x5F),
    SSE_RM("minpd", 0x66, 0x0F, 0x5D), SSE_RM("maxpd", 0x66, 0x0F, 0x5F),
    SSE_RM("andps", 0x0F, 0x54), SSE_RM("xorps", 0x0F, 0x57),
    SSE_RM("cvtps2dq", 0x66, 0x0F, 0x5B), SSE_RM("comis", 0x0F, 0x2F),
    SSE_CMP("cmpeqps", 0, 0x0F, 0xC2), SSE_CMP("cmpnleps cmpgtps", 6, 0x0F, 0xC2),
    ROW("cmpps", X_XM_Pred, Any, RM, 0, Imm8, 0, 0x0F, 0xC2),
    ROW("shufps", X_XM_Imm8, Any, RM, 0, Imm8, 0, 0x0F, 0xC6),
    ROW("pslld", X_XM, Any, RM, 0, None, 0, 0x66, 0x0F, 0xF2),
    ROW("pslld", X_Imm8, Any, Digit, 6, Imm8, 0, 0x66, 0x0F, 0x72),
    ROW("cvtsi2ss", X_R32M, Any, RM, 0, None, 0, 0xF3, 0x0F, 0x2A),
    ROW("cvttss2si", R32_XM, Any, RM, 0, None, 0, 0xF3, 0x0F, 0x2C),
    ROW("movaps", X_XM, Any, RM, 0, None, 0, 0x0F, 0x28),
    ROW("movaps", XM_X, Any, MR, 0, None, 0, 0x0F, 0x29),
    ROW("movapd", X_XM, Any, RM, 0, None, 0, 0x66, 0x0F, 0x28),
    ROW("movapd", XM_X, Any, MR, 0, None, 0, 0x66, 0x0F, 0x29),
    ROW("movss", X_XM, Any, RM, 0, None, 0, 0xF3, 0x0F, 0x10),
    ROW("movss", XM_X, Any, MR, 0, None, 0, 0xF3, 0x0F, 0x11),
    ROW("movsd", X_XM, Any, RM, 0, None, 0, 0xF2, 0x0F, 0x10),
    ROW("movsd", M_X, Any, MR, 0, None, 0, 0xF2, 0x0F, 0x11),
    ROW("movlps", X_M, Any, RM, 0, None, 0, 0x0F, 0x12),
    ROW("movlps", M_X, Any, MR, 0, None, 0, 0x0F, 0x13),
    ROW("movhlps", X_X, Any, RM, 0, None, 0, 0x0F, 0x12),
    ROW("movlhps", X_X, Any, RM, 0, None, 0, 0x0F, 0x16),
    ROW("movd", X_R32M, Any, RM, 0, None, 0, 0x66, 0x0F, 0x6E),
    ROW("movd", R32M_X, Any, MR, 0, None, 0, 0x66, 0x0F, 0x7E),
};

const size_t g_asmFormRowCount = sizeof(g_asmFormRows) / sizeof(g_asmFormRows[0]);
