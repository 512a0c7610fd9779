#pragma once
// The instruction tables: one row per mnemonic and operand form, in the order in which the
// grammar tries the forms. A row is data only: the grammar reads the mnemonic and the form,
// the encoder reads the bytes, the placement and the immediate.
#include <cstddef>
#include <cstdint>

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
};

extern const AsmFormRow g_asmFormRows[];
extern const size_t g_asmFormRowCount;
