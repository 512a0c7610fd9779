// Operand encoding: ModRM, SIB, displacements and immediates of the instruction forms.
#include "asm/asm_compiler.h"
#include "asm/compiled_code.h"
#include "asm/asm_instructions.h"

namespace {
// These are the two SIB scale bits: '2', '4' and '8' give 1, 2 and 3, while '1' or any other
// character gives 0, a factor of 1.
uint8_t ScaleCode(char scale) {
  switch (scale) {
    case '2': return 1;
    case '4': return 2;
    case '8': return 3;
    default: return 0;
  }
}
}  // namespace

void CAsmCompiler::EmitModRM(int regField, uint8_t rmRegister) {
  CCompiledCode* code = CurrentCode();
  const int reg = regField & 7;
  // A register operand uses mod 3: reg 2 and register 3 give 0xC0 + 16 + 3 = 0xD3. Only the low
  // three bits of each number enter the byte.
  if (rmRegister != kNoRegister) {
    code->EmitByte(static_cast<uint8_t>(0xC0 + reg * 8 + (rmRegister & 7)));
    return;
  }
  const AsmMemoryOperand& m = Operand().memory;
  const bool hasVar = !m.variableName.empty();
  const bool hasName = !m.addressName.empty();
  bool needDisp = hasVar || m.displacement != 0 || hasName;
  // A variable is addressed as base register 5 plus a 32-bit displacement that EmitVarRef fills
  // in; mod is only ever 0 or 2 here, so every displacement is 32-bit.
  uint8_t base = hasVar ? 5 : m.baseRegister;
  int mod;
  if (needDisp) {
    mod = base == kNoRegister ? 0 : 2;
  } else if (base == 5) {
    mod = 2;  // [ebp] has no form without a displacement
    needDisp = true;
  } else {
    mod = 0;
  }
  // r/m 4 announces a SIB byte for an indexed address; base 4 without an index also lands on 4 and
  // gets a SIB byte whose index field is 4 (none).
  int rm = m.indexRegister != kNoRegister ? 4 : base == kNoRegister ? 5 : base;
  // mod 0 with r/m 5 is relative to the instruction pointer in 64-bit mode: an absolute address
  // there takes a SIB byte without base and index.
  if (rm == 5 && base == kNoRegister && code->TargetArchitecture() == CAsmMem::kX86_64) rm = 4;
  code->EmitByte(static_cast<uint8_t>(mod * 64 + reg * 8 + rm));
  if (rm == 4) {
    if (base == kNoRegister) {
      base = 5;  // with mod 0: disp32 without base
      needDisp = true;
    } else if (base == 5) {
      needDisp = true;
    }
    const uint8_t index = m.indexRegister != kNoRegister ? (m.indexRegister & 7) : 4;
    code->EmitByte(static_cast<uint8_t>(ScaleCode(m.scale) * 64 + index * 8 + (base & 7)));
  }
  if (hasVar) {
    code->EmitVarRef(m.variableName, m.displacement);
  } else if (hasName) {
    code->EmitAddressRef(m.addressName, m.displacement);
  } else if (m.displacement != 0) {
    code->EmitDword(m.displacement);
  } else if (needDisp || (m.baseRegister == kNoRegister && m.indexRegister == kNoRegister)) {
    code->EmitDword(0);
  }
}

void CAsmCompiler::OnInstructionForm(const AsmFormRow& row, const char*, const char*) { EmitInstruction(row); }

void CAsmCompiler::EmitInstruction(const AsmFormRow& row) {
  CCompiledCode* code = CurrentCode();
  const AsmOperand& op = Operand();
  // REX.W goes before every opcode byte, and only on a 64-bit target.
  if ((row.flags & kRowRexW) && code->TargetArchitecture() == CAsmMem::kX86_64) code->EmitByte(0x48);
  auto emitOpcode = [&](int count) {
    for (int i = 0; i < count; ++i) code->EmitByte(row.opcode[i]);
  };
  switch (row.place) {
    case AsmPlace::None:
      emitOpcode(row.opcodeLength);
      break;
    case AsmPlace::RM:
      emitOpcode(row.opcodeLength);
      EmitModRM(op.firstRegister, op.secondRegister);
      break;
    case AsmPlace::MR:
      emitOpcode(row.opcodeLength);
      EmitModRM(op.secondRegister, op.firstRegister);
      break;
    case AsmPlace::Digit:
      emitOpcode(row.opcodeLength);
      EmitModRM(row.digit, op.firstRegister);
      break;
    case AsmPlace::PlusR:
      // PlusR adds the register's low bits to the last opcode byte instead of writing a ModRM
      // byte.
      emitOpcode(row.opcodeLength - 1);
      code->EmitByte(static_cast<uint8_t>(row.opcode[row.opcodeLength - 1] + (op.firstRegister & 7)));
      break;
    case AsmPlace::RegOrMem:
      // One opcode byte either way: opcode[0] plus the register for a register operand, otherwise
      // opcode[1] followed by a ModRM with the row's digit.
      if (op.firstRegister != kNoRegister) {
        code->EmitByte(static_cast<uint8_t>(row.opcode[0] + (op.firstRegister & 7)));
      } else {
        code->EmitByte(row.opcode[1]);
        EmitModRM(row.digit, kNoRegister);
      }
      break;
    case AsmPlace::RegReg:
      emitOpcode(row.opcodeLength);
      // The same register goes into both the reg and the r/m field.
      EmitModRM(op.firstRegister, op.firstRegister);
      break;
    case AsmPlace::X87:
      code->EmitByte(row.opcode[0]);
      code->EmitByte(static_cast<uint8_t>(row.opcode[1] + (op.x87Index & 7)));
      break;
  }
  // Immediates use the low 32 bits of the 64-bit value, except Imm64, which writes the low half
  // and then the high half: 0x100000002 gives 2 and then 1.
  const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(op.immediate));
  switch (row.imm) {
    case AsmImm::None:
      break;
    case AsmImm::Imm32:
      if (op.immediateName.empty()) {
        code->EmitDword(low);
      } else {
        code->EmitAddressRef(op.immediateName, low);
      }
      break;
    case AsmImm::Imm64:
      if (op.immediateName.empty()) {
        code->EmitQword(low, static_cast<int32_t>(static_cast<uint64_t>(op.immediate) >> 32));
      } else {
        code->EmitAddressRef64(op.immediateName, low);
      }
      break;
    case AsmImm::Imm8:
      code->EmitByte(static_cast<uint8_t>(op.immediate));
      break;
    case AsmImm::Fixed8:
      // The row's digit serves as the immediate byte here, not an operand value.
      code->EmitByte(row.digit);
      break;
    case AsmImm::Rel32:
      EmitLabelFixup();
      break;
  }
}
