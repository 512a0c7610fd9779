#pragma once
// The instruction tables: one row per mnemonic and operand form, in the order in which the
// grammar tries the forms. A row is data only: the grammar reads the mnemonic and the form,
// the encoder reads the bytes, the placement and the immediate, and the disassembler reads the
// same columns back from the bytes, printing the row's listing name.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Operand forms (r32|m = r32 or memory, r = r32 or r64, x = xmm, st = st(i), s0 = st(0)).
enum class AsmForm : uint8_t {
  None,          // ;
  M,             // m
  R32M,          // r32|m
  RM,            // r|m
  Imm32,         // imm32
  Label,         // label
  St,            // st(i)
  St0_St,        // st(0), st(i)
  St_St0,        // st(i), st(0)
  R32_R32M,      // r32, r32|m
  R32M_R32,      // r32|m, r32
  R32M_Cl,       // r32|m, cl
  Cl_R32M,       // cl, r32|m
  R32_Imm32,     // r32, imm32
  R32M_Imm8,     // r32|m, imm8
  R32M_Imm32,    // r32|m, imm32
  R32_R32M_Imm32,
  X_X,
  X_M,
  X_XM,
  M_X,
  R32M_X,
  X_R32M,
  XM_X,
  R32_XM,
  X_Imm8,
  X_XM_Pred,
  X_XM_Imm8,
  R64_R64M,
  R64M_R64,
  R64_Imm64,
  R64M_Imm32,
  R64_R32M,
  RM_Imm32,      // r|m, imm32
  R_RM,          // r, r|m
  RM_R,          // r|m, r
  Count
};

// Which operand syntax a row belongs to (the forms of cmp and mov differ by syntax).
enum class AsmSyntax : uint8_t { Any, Only64, Only32 };

// Where the registers of the operands go.
enum class AsmPlace : uint8_t {
  None,      // opcode bytes only
  RM,        // reg field: first register; r/m: second register or the memory operand
  MR,        // reg field: second register; r/m: first register or the memory operand
  Digit,     // reg field: the row's digit; r/m: first register or the memory operand
  PlusR,     // first register added to the last opcode byte
  RegOrMem,  // register: opcode[0] + register; memory: opcode[1] with ModRM /digit
  RegReg,    // reg field and r/m both the first register
  X87        // second opcode byte plus the x87 index
};

enum class AsmImm : uint8_t { None, Imm32, Imm64, Imm8, Fixed8, Rel32 };

enum AsmRowFlags : uint8_t {
  kRowRexW = 1,           // 0x48 prefix on x86_64; left out on x86_32, where 48 is "dec eax"
  kRowNotOnX86_32 = 2,    // no 32-bit counterpart: rejected when emitted for x86_32
  kRowRejected = 4,       // matched but never accepted (see the row's comment)
  kRowStackWidth = 8,     // the operand has the width of the stack: 64-bit registers on x86_64
};

struct AsmFormRow {
  const char* mnemonics;  // one name, or several names (space-separated) for one instruction
  AsmForm form;
  AsmSyntax syntax;
  uint8_t opcode[4];
  uint8_t opcodeLength;
  AsmPlace place;
  uint8_t digit;   // the /digit of Digit and RegOrMem rows, the byte of Fixed8 rows
  AsmImm imm;
  uint8_t flags;
  // The name a listing prints for these bytes: empty for the first of the mnemonics, null when
  // another row with the same bytes is the one listed. Of several listed rows that decode the
  // same bytes, the first in table order is the one listed.
  const char* listing;
};

// The operands of a form, in the order the text writes them.
enum class AsmOperandKind : uint8_t {
  R32, R64, R,      // a general register (R: 32- or 64-bit)
  RM32, RM64, RM,   // a general register of that width or memory
  X, XM, M,         // an xmm register, an xmm register or memory, memory
  Cl, St, St0,      // the register cl, st(i), st(0)
  Imm8, Imm32, Imm64, Pred, Label
};

struct AsmFormShape {
  uint8_t count = 0;
  AsmOperandKind operands[3] = {};
};

constexpr AsmFormShape ShapeOf(AsmForm form) {
  using K = AsmOperandKind;
  auto shape = [](std::initializer_list<K> kinds) {
    AsmFormShape s;
    for (K k : kinds) s.operands[s.count++] = k;
    return s;
  };
  switch (form) {
    case AsmForm::None: return shape({});
    case AsmForm::M: return shape({K::M});
    case AsmForm::R32M: return shape({K::RM32});
    case AsmForm::RM: return shape({K::RM});
    case AsmForm::Imm32: return shape({K::Imm32});
    case AsmForm::Label: return shape({K::Label});
    case AsmForm::St: return shape({K::St});
    case AsmForm::St0_St: return shape({K::St0, K::St});
    case AsmForm::St_St0: return shape({K::St, K::St0});
    case AsmForm::R32_R32M: return shape({K::R32, K::RM32});
    case AsmForm::R32M_R32: return shape({K::RM32, K::R32});
    case AsmForm::R32M_Cl: return shape({K::RM32, K::Cl});
    case AsmForm::Cl_R32M: return shape({K::Cl, K::RM32});
    case AsmForm::R32_Imm32: return shape({K::R32, K::Imm32});
    case AsmForm::R32M_Imm8: return shape({K::RM32, K::Imm8});
    case AsmForm::R32M_Imm32: return shape({K::RM32, K::Imm32});
    case AsmForm::R32_R32M_Imm32: return shape({K::R32, K::RM32, K::Imm32});
    case AsmForm::X_X: return shape({K::X, K::X});
    case AsmForm::X_M: return shape({K::X, K::M});
    case AsmForm::X_XM: return shape({K::X, K::XM});
    case AsmForm::M_X: return shape({K::M, K::X});
    case AsmForm::R32M_X: return shape({K::RM32, K::X});
    case AsmForm::X_R32M: return shape({K::X, K::RM32});
    case AsmForm::XM_X: return shape({K::XM, K::X});
    case AsmForm::R32_XM: return shape({K::R32, K::XM});
    case AsmForm::X_Imm8: return shape({K::X, K::Imm8});
    case AsmForm::X_XM_Pred: return shape({K::X, K::XM, K::Pred});
    case AsmForm::X_XM_Imm8: return shape({K::X, K::XM, K::Imm8});
    case AsmForm::R64_R64M: return shape({K::R64, K::RM64});
    case AsmForm::R64M_R64: return shape({K::RM64, K::R64});
    case AsmForm::R64_Imm64: return shape({K::R64, K::Imm64});
    case AsmForm::R64M_Imm32: return shape({K::RM64, K::Imm32});
    case AsmForm::R64_R32M: return shape({K::R64, K::RM32});
    case AsmForm::RM_Imm32: return shape({K::RM, K::Imm32});
    case AsmForm::R_RM: return shape({K::R, K::RM});
    case AsmForm::RM_R: return shape({K::RM, K::R});
    case AsmForm::Count: break;
  }
  return shape({});
}

extern const AsmFormRow g_asmFormRows[];
extern const size_t g_asmFormRowCount;
