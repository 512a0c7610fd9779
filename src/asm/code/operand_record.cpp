/*
 * Clears, tests and prints the memory-operand record, and converts register numbers to names and
 * back. ToText writes the parts in a fixed order: base, index*scale, displacement, then address
 * name, joined by '+'. The register names come from RegisterName.
 */
#include "asm/operand_record.h"

#include <stdexcept>

void AsmMemoryOperand::Clear() {
  variableName.clear();
  ClearAddress();
}

// After this every field holds its "none" value, so HasAddressPart is false.
void AsmMemoryOperand::ClearAddress() {
  addressName.clear();
  baseRegister = kNoRegister;
  indexRegister = kNoRegister;
  scale = '1';
  displacement = 0;
}

bool AsmMemoryOperand::HasAddressPart() const {
  return baseRegister != kNoRegister || indexRegister != kNoRegister || displacement != 0 ||
         !addressName.empty();
}

// The size class works as a two-bit scale exponent (the SIB scale field), so 3 gives '8'.
void AsmMemoryOperand::SetScaleFromSize(int sizeClass) {
  switch (sizeClass) {
    case 1: scale = '2'; break;
    case 2: scale = '4'; break;
    case 3: scale = '8'; break;
    default: scale = '1'; break;
  }
}

std::string AsmMemoryOperand::ToText(int registerClass) const {
  // Without an address part the result is the bare variable name with no brackets. An empty name
  // then gives empty text.
  if (!HasAddressPart()) return variableName;
  std::string inner;
  if (baseRegister != kNoRegister) inner += RegisterName(baseRegister, registerClass);
  if (indexRegister != kNoRegister) {
    if (!inner.empty()) inner += "+";
    inner += RegisterName(indexRegister, registerClass);
    if (scale != '1') {
      inner += "*";
      inner += scale;
    }
  }
  if (displacement != 0) {
    if (!inner.empty()) inner += "+";
    inner += std::to_string(displacement);
    // After a variable name the displacement is marked as a byte count. For example, name "v",
    // base 0 and displacement 8 in class 1 give "v[eax+8byte]". A negative displacement comes out
    // as "+-8".
    if (!variableName.empty()) inner += "byte";
  }
  if (!addressName.empty()) {
    if (!inner.empty()) inner += "+";
    inner += addressName;
  }
  return variableName + "[" + inner + "]";
}

std::string RegisterName(int number, int sizeClass) {
  static const char* const k8[] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
  static const char* const k32[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
  static const char* const k64[] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi"};
  // Only the low byte counts, so 0x103 gives "ebx" in class 1, and kNoRegister gives the empty
  // text.
  unsigned n = static_cast<unsigned>(number) & 0xFFu;
  if (n > 7) return {};
  switch (sizeClass) {
    case 0: return k8[n];
    case 1: return k32[n];
    case 2: return k64[n];
    case 3: return "xmm" + std::to_string(n);
    case 4: return "st(" + std::to_string(n) + ")";
    default: return {};
  }
}

int RegisterNumber(const std::string& name) {
  auto at = [&](size_t i) {
    if (i >= name.size()) throw std::invalid_argument("register name too short: " + name);
    return name[i];
  };
  // An "xmm" name takes its digit at position 3, so "xmm5" gives 5.
  if (at(0) == 'x') return at(3) - '0';
  // Other names are decided by the second character. "ecx" and "cl" give 1, "ebx" gives 3, "ebp"
  // gives 5, "edx" gives 2, "edi" gives 7, "esi" gives 6, "esp" gives 4, and "eax" falls to 0.
  switch (at(1)) {
    case 'c': return 1;
    case 'b': return at(2) == 'x' ? 3 : 5;
    case 'd': return at(2) == 'x' ? 2 : 7;
    case 's': return at(2) == 'i' ? 6 : 4;
    case 'l': return at(0) == 'c' ? 1 : 0;
    default: return 0;
  }
}
