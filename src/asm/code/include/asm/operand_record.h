#pragma once
// The memory-operand record that the assembler fills while it matches an operand (and that
// the code listing prints), and the tables between register names and numbers.
#include <cstdint>
#include <string>

constexpr uint8_t kNoRegister = 0xFF;

struct AsmMemoryOperand {
  std::string variableName;  // empty for a plain address
  uint8_t baseRegister = kNoRegister;
  uint8_t indexRegister = kNoRegister;
  char scale = '1';
  int32_t displacement = 0;
  std::string addressName;  // waveform or "__const" name; empty for none

  AsmMemoryOperand() { Clear(); }
  void Clear();
  // As Clear, but the variable name stays.
  void ClearAddress();
  bool HasAddressPart() const;
  // Size class 1 gives '2', 2 gives '4', 3 gives '8', anything else '1'.
  void SetScaleFromSize(int sizeClass);
  // "name[base+index*scale+disp+address]" with the registers named in the size class (1: the
  // 32-bit names, 2: the 64-bit ones).
  std::string ToText(int registerClass = 1) const;
};

// Size class 0: 8-bit names, 1: 32-bit, 2: 64-bit, 3: "xmm%d", 4: "st(%d)". Only the low byte of
// the number counts; a number above 7 or another class gives the empty text.
std::string RegisterName(int number, int sizeClass);

// Register number of a register name of the assembler language (eax..edi, rax..rdi, cl,
// xmm0..xmm7). Throws std::invalid_argument for a name too short for the rule.
int RegisterNumber(const std::string& name);
