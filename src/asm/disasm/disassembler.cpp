#include "asm/disassembler.h"

#include <cinttypes>
#include <cstdio>

#include "asm/operand_record.h"

namespace {

// Register classes of RegisterName.
constexpr int kGpr32 = 1;
constexpr int kGpr64 = 2;
constexpr int kXmm = 3;
constexpr int kX87 = 4;

// Operand layouts of the tables (R reg field, RM ModRM operand, X an xmm register).
enum class Form : uint8_t {
  None,
  I32,       // 32-bit immediate or relative displacement
  PlusR,     // register in the low three bits of the opcode
  R64_I64,   // register in the opcode, 64-bit immediate
  Rm,
  R_Rm,
  Rm_R,
  Rm_Cl,
  Cl_Rm,
  Rm_I8,
  Rm_I32,
  R_Rm_I32,
  R64_Rm32,  // 64-bit reg field, 32-bit ModRM operand
  R_Xm,
  X_Xm,
  Xm_X,
  X_Xm_I8,
  Xm_I8,
  X_Rm,
  Rm_X,
  St,        // st(r/m) or memory
  St_St0,
};

struct Entry {
  const char* name = nullptr;
  Form form = Form::None;
  bool wide = false;  // general registers are the 64-bit ones (after the 48 prefix)
};

constexpr Entry E(const char* name, Form form) { return Entry{name, form, false}; }

class Decoder {
 public:
  Decoder(const uint8_t* code, std::ptrdiff_t position, std::ptrdiff_t last)
      : m_code(code), m_pos(position), m_last(last) {}

  std::ptrdiff_t Position() const { return m_pos; }
  bool Peek(uint8_t& b) const {
    if (m_pos > m_last) return false;
    b = m_code[m_pos];
    return true;
  }
  bool Byte(uint8_t& b) {
    if (!Peek(b)) return false;
    ++m_pos;
    return true;
  }
  bool Dword(int32_t& v) {
    if (m_last - m_pos < 3) return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(m_code[m_pos + i]) << (8 * i);
    m_pos += 4;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool Qword(int64_t& v) {
    int32_t low, high;
    if (!Dword(low) || !Dword(high)) return false;
    v = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low));
    return true;
  }

  // Reads the ModRM byte with its SIB byte and displacement.
  bool ModRM() {
    uint8_t b;
    if (!Byte(b)) return false;
    m_mod = b >> 6;
    m_reg = (b >> 3) & 7;
    m_rm = b & 7;
    m_memory.Clear();
    if (m_mod == 3) return true;
    bool disp32 = m_mod == 2 || (m_mod == 0 && m_rm == 5);
    if (m_rm == 4) {
      uint8_t sib;
      if (!Byte(sib)) return false;
      const int index = (sib >> 3) & 7;
      const int base = sib & 7;
      if (index != 4) {
        m_memory.indexRegister = static_cast<uint8_t>(index);
        m_memory.SetScaleFromSize(sib >> 6);
      }
      if (m_mod == 0 && base == 5) {
        disp32 = true;
      } else {
        m_memory.baseRegister = static_cast<uint8_t>(base);
      }
    } else if (!(m_mod == 0 && m_rm == 5)) {
      m_memory.baseRegister = static_cast<uint8_t>(m_rm);
    }
    if (disp32) return Dword(m_memory.displacement);
    if (m_mod == 1) {
      uint8_t d;
      if (!Byte(d)) return false;
      m_memory.displacement = static_cast<int8_t>(d);
    }
    return true;
  }
  int Reg() const { return m_reg; }
  // The ModRM operand: a register of the class when mod is 3, else the memory operand.
  std::string RmText(int registerClass) const {
    if (m_mod == 3) return RegisterName(m_rm, registerClass);
    std::string t = m_memory.ToText();
    if (t.empty()) return "[0]";
    // a negative displacement is written as "-8", as the assembler reads it
    for (size_t i = t.find("+-"); i != std::string::npos; i = t.find("+-", i)) t.erase(i, 1);
    return t;
  }

 private:
  const uint8_t* m_code;
  std::ptrdiff_t m_pos;
  std::ptrdiff_t m_last;
  int m_mod = 0, m_reg = 0, m_rm = 0;
  AsmMemoryOperand m_memory;
};

// ---------------------------------------------------------------- tables

bool OneByte(uint8_t op, Decoder& d, Entry& e) {
  uint8_t modrm = 0;
  const bool hasModrm = d.Peek(modrm);
  const int reg = (modrm >> 3) & 7;
  auto group = [&](const char* const (&names)[8], Form form) {
    if (!hasModrm || !names[reg]) return false;
    e = E(names[reg], form);
    return true;
  };
  switch (op) {
    case 0x01: e = E("add", Form::Rm_R); return true;
    case 0x03: e = E("add", Form::R_Rm); return true;
    case 0x09: e = E("or", Form::Rm_R); return true;
    case 0x0B: e = E("or", Form::R_Rm); return true;
    case 0x21: e = E("and", Form::Rm_R); return true;
    case 0x23: e = E("and", Form::R_Rm); return true;
    case 0x29: e = E("sub", Form::Rm_R); return true;
    case 0x2B: e = E("sub", Form::R_Rm); return true;
    case 0x31: e = E("xor", Form::Rm_R); return true;
    case 0x33: e = E("xor", Form::R_Rm); return true;
    case 0x39: e = E("cmp", Form::Rm_R); return true;
    case 0x3B: e = E("cmp", Form::R_Rm); return true;
    case 0x68: e = E("push", Form::I32); return true;
    case 0x69: e = E("imul", Form::R_Rm_I32); return true;
    case 0x81: {
      static const char* const k[8] = {"add", "or", nullptr, nullptr, "and", "sub", "xor", "cmp"};
      return group(k, Form::Rm_I32);
    }
    case 0x85: e = E("test", Form::Rm_R); return true;
    case 0x87: e = E("xchg", Form::R_Rm); return true;
    // the byte moves of "cl"
    case 0x88: {
      static const char* const k[8] = {nullptr, "mov"};
      return group(k, Form::Rm_Cl);
    }
    case 0x8A: {
      static const char* const k[8] = {nullptr, "mov"};
      return group(k, Form::Cl_Rm);
    }
    case 0x89: e = E("mov", Form::Rm_R); return true;
    case 0x8B: e = E("mov", Form::R_Rm); return true;
    case 0x8F: e = E("pop", Form::Rm); return true;
    case 0x99: e = E("cdq", Form::None); return true;
    case 0xC1: {
      static const char* const k[8] = {nullptr, nullptr, nullptr, nullptr, "shl", "shr", nullptr, "sar"};
      return group(k, Form::Rm_I8);
    }
    case 0xC3: e = E("ret", Form::None); return true;
    case 0xC7: {
      static const char* const k[8] = {"mov"};
      return group(k, Form::Rm_I32);
    }
    case 0xD3: {
      static const char* const k[8] = {nullptr, nullptr, nullptr, nullptr, "shl", "shr", nullptr, "sar"};
      return group(k, Form::Rm_Cl);
    }
    case 0xE8: e = E("call", Form::I32); return true;
    case 0xE9: e = E("jmp", Form::I32); return true;
    case 0xF7: {
      if (hasModrm && reg == 0) {
        e = E("test", Form::Rm_I32);
        return true;
      }
      static const char* const k[8] = {nullptr, nullptr, nullptr, nullptr, "mul", "imul", nullptr, "idiv"};
      return group(k, Form::Rm);
    }
    case 0xFF: {
      static const char* const k[8] = {"inc", "dec", "call", nullptr, "jmp", nullptr, "push", nullptr};
      return group(k, Form::Rm);
    }
    default:
      break;
  }
  return false;
}

// The forms with the 64-bit operand size (48 prefix) that the assembler emits.
bool RexW(uint8_t op, Decoder& d, Entry& e) {
  uint8_t modrm = 0;
  const bool hasModrm = d.Peek(modrm);
  const int reg = (modrm >> 3) & 7;
  switch (op) {
    case 0x39: e = E("cmp", Form::Rm_R); break;
    case 0x3B: e = E("cmp", Form::R_Rm); break;
    case 0x63: e = E("movsxd", Form::R64_Rm32); break;
    case 0x81:
      if (!hasModrm || reg != 7) return false;
      e = E("cmp", Form::Rm_I32);
      break;
    case 0x87: e = E("xchg", Form::R_Rm); break;
    case 0x89: e = E("mov", Form::Rm_R); break;
    case 0x8B: e = E("mov", Form::R_Rm); break;
    // the assembler's name of mov r/m64, imm32 (the immediate is sign-extended)
    case 0xC7:
      if (!hasModrm || reg != 0) return false;
      e = E("movzx", Form::Rm_I32);
      break;
    default:
      if (op < 0xB8 || op > 0xBF) return false;
      e = E("mov", Form::R64_I64);
      break;
  }
  e.wide = true;
  return true;
}

bool TwoByte(uint8_t op, Decoder& d, Entry& e) {
  static const char* const kCmov[16] = {"cmovo", "cmovno", "cmovb", "cmovae", "cmove", "cmovne", "cmovna", "cmova",
                                        "cmovs", "cmovns", "cmovp", "cmovpo", "cmovl", "cmovnl", "cmovle", "cmovg"};
  static const char* const kJcc[16] = {"jo", "jno", "jc", "jae", "je", "jne", "jbe", "ja",
                                       "js", "jns", "jp", "jnp", "jl", "jge", "jle", "jg"};
  static const char* const k54[12] = {"andps", "andnps", "orps",  "xorps", "addps", "mulps",
                                      "cvtps2pd", "cvtdq2ps", "subps", "minps", "divps", "maxps"};
  uint8_t modrm = 0;
  const bool registerForm = !d.Peek(modrm) || modrm >= 0xC0;
  switch (op) {
    case 0x10: e = E("movups", Form::X_Xm); return true;
    case 0x11: e = E("movups", Form::Xm_X); return true;
    case 0x12: e = E(registerForm ? "movhlps" : "movlps", Form::X_Xm); return true;
    case 0x13: e = E("movlps", Form::Xm_X); return true;
    case 0x14: e = E("unpcklps", Form::X_Xm); return true;
    case 0x15: e = E("unpckhps", Form::X_Xm); return true;
    case 0x16: e = E(registerForm ? "movlhps" : "movhps", Form::X_Xm); return true;
    case 0x17: e = E("movhps", Form::Xm_X); return true;
    case 0x28: e = E("movaps", Form::X_Xm); return true;
    case 0x29: e = E("movaps", Form::Xm_X); return true;
    case 0x2E: e = E("ucomis", Form::X_Xm); return true;
    case 0x2F: e = E("comis", Form::X_Xm); return true;
    case 0x31: e = E("rdtsc", Form::None); return true;
    case 0x51: e = E("sqrtps", Form::X_Xm); return true;
    case 0x53: e = E("rcpps", Form::X_Xm); return true;
    case 0xAF: e = E("imul", Form::R_Rm); return true;
    case 0xC2: e = E("cmpps", Form::X_Xm_I8); return true;
    case 0xC6: e = E("shufps", Form::X_Xm_I8); return true;
    default: break;
  }
  if (op >= 0x40 && op <= 0x4F) {
    e = E(kCmov[op - 0x40], Form::R_Rm);
    return true;
  }
  if (op >= 0x54 && op <= 0x5F) {
    e = E(k54[op - 0x54], Form::X_Xm);
    return true;
  }
  if (op >= 0x80 && op <= 0x8F) {
    e = E(kJcc[op - 0x80], Form::I32);
    return true;
  }
  return false;
}

bool TwoByte66(uint8_t op, Decoder& d, Entry& e) {
  static const char* const k54[12] = {"andpd", "andnpd", "orpd",  "xorpd", "addpd", "mulpd",
                                      "cvtpd2ps", "cvtps2dq", "subpd", "minpd", "divpd", "maxpd"};
  switch (op) {
    case 0x10: e = E("movupd", Form::X_Xm); return true;
    case 0x11: e = E("movupd", Form::Xm_X); return true;
    case 0x12: e = E("movlpd", Form::X_Xm); return true;
    case 0x13: e = E("movlpd", Form::Xm_X); return true;
    case 0x16: e = E("movhpd", Form::X_Xm); return true;
    case 0x17: e = E("movhpd", Form::Xm_X); return true;
    case 0x28: e = E("movapd", Form::X_Xm); return true;
    case 0x29: e = E("movapd", Form::Xm_X); return true;
    case 0x2E: e = E("ucomid", Form::X_Xm); return true;
    case 0x2F: e = E("comid", Form::X_Xm); return true;
    case 0x51: e = E("sqrtpd", Form::X_Xm); return true;
    case 0x66: e = E("pcmpgtd", Form::X_Xm); return true;
    case 0x76: e = E("pcmpeqd", Form::X_Xm); return true;
    case 0x6E: e = E("movd", Form::X_Rm); return true;
    case 0x7E: e = E("movd", Form::Rm_X); return true;
    case 0x72: {
      uint8_t modrm;
      if (!d.Peek(modrm)) return false;
      static const char* const k[8] = {nullptr, nullptr, "psrld", nullptr, "psrad", nullptr, "pslld", nullptr};
      const char* name = k[(modrm >> 3) & 7];
      if (!name) return false;
      e = E(name, Form::Xm_I8);
      return true;
    }
    case 0xC2: e = E("cmppd", Form::X_Xm_I8); return true;
    case 0xC6: e = E("shufpd", Form::X_Xm_I8); return true;
    case 0xD2: e = E("psrld", Form::X_Xm); return true;
    case 0xE2: e = E("psrad", Form::X_Xm); return true;
    case 0xF2: e = E("pslld", Form::X_Xm); return true;
    case 0xDB: e = E("pand", Form::X_Xm); return true;
    case 0xDF: e = E("pandn", Form::X_Xm); return true;
    case 0xEB: e = E("por", Form::X_Xm); return true;
    case 0xEF: e = E("pxor", Form::X_Xm); return true;
    case 0xE6: e = E("cvttpd2dq", Form::X_Xm); return true;
    case 0xF4: e = E("pmuludq", Form::X_Xm); return true;
    case 0xFA: e = E("psubd", Form::X_Xm); return true;
    case 0xFE: e = E("paddd", Form::X_Xm); return true;
    default: break;
  }
  if (op >= 0x54 && op <= 0x5F) {
    e = E(k54[op - 0x54], Form::X_Xm);
    return true;
  }
  return false;
}

bool TwoByteF2(uint8_t op, Entry& e) {
  switch (op) {
    case 0x10: e = E("movsd", Form::X_Xm); return true;
    case 0x11: e = E("movsd", Form::Xm_X); return true;
    case 0x2A: e = E("cvtsi2sd", Form::X_Rm); return true;
    case 0x2C: e = E("cvttsd2si", Form::R_Xm); return true;
    case 0x2D: e = E("cvtsd2si", Form::R_Xm); return true;
    case 0x5A: e = E("cvtsd2ss", Form::X_Xm); return true;
    case 0xE6: e = E("cvtpd2dq", Form::X_Xm); return true;
    default: return false;
  }
}

bool TwoByteF3(uint8_t op, Entry& e) {
  switch (op) {
    case 0x10: e = E("movss", Form::X_Xm); return true;
    case 0x11: e = E("movss", Form::Xm_X); return true;
    case 0x2A: e = E("cvtsi2ss", Form::X_Rm); return true;
    case 0x2C: e = E("cvttss2si", Form::R_Xm); return true;
    case 0x2D: e = E("cvtss2si", Form::R_Xm); return true;
    case 0x5A: e = E("cvtss2sd", Form::X_Xm); return true;
    case 0x5B: e = E("cvttps2dq", Form::X_Xm); return true;
    case 0xE6: e = E("cvtdq2pd", Form::X_Xm); return true;
    default: return false;
  }
}

// x87: the byte after the opcode (it is the ModRM byte) selects the instruction.
bool X87(uint8_t op, Decoder& d, Entry& e) {
  uint8_t s;
  if (!d.Peek(s)) return false;
  const bool registerForm = s >= 0xC0;
  const int reg = (s >> 3) & 7;
  // By the reg field: the digit of a memory form, or the row of eight register forms.
  auto byDigit = [&](const char* const (&names)[8], Form form = Form::St) {
    if (!names[reg]) return false;
    e = E(names[reg], form);
    return true;
  };
  switch (op) {
    case 0xD8: {
      static const char* const k[8] = {"fadd", "fmul", nullptr, nullptr, "fsub", "fsubr", "fdiv", "fdivr"};
      return byDigit(k);
    }
    case 0xD9: {
      if (s == 0xC9) {
        e = E("fxch", Form::None);
        return true;
      }
      if (s >= 0xC8 && s <= 0xCF) {
        e = E("fxch", Form::St);
        return true;
      }
      static const char* const kNone[32] = {
          "fld1", "fldl2t", "fldl2e", "fldpi", "fldlg2", "fldln2", "fldz", nullptr,
          "f2xm1", "fyl2x", "fptan", nullptr, "fxtract", "fprem1", nullptr, nullptr,
          "fprem", "fyl2xp1", "fsqrt", "fsincos", "frndint", "fscale", "fsin", "fcos"};
      if (s >= 0xE8 && kNone[s - 0xE8]) {
        e = E(kNone[s - 0xE8], Form::None);
        return true;
      }
      static const char* const k[8] = {"fld", nullptr, "fst", "fstp"};
      return byDigit(k);
    }
    case 0xDA: {
      static const char* const k[8] = {"fiadd", "fimul", nullptr, nullptr, "fisub", "fisubr", "fidiv", "fidivr"};
      return byDigit(k);
    }
    case 0xDB: {
      if (registerForm && reg == 6) {
        e = E("fcomi", Form::St);
        return true;
      }
      if (registerForm && reg == 5) {
        e = E("fucomi", Form::St);
        return true;
      }
      static const char* const k[8] = {"fild", "fisttp", "fist", "fistp"};
      return byDigit(k);
    }
    case 0xDC: {
      if (registerForm) {
        static const char* const k[8] = {"fadd", "fmul", nullptr, nullptr, "fsubr", "fsub", "fdivr", "fdiv"};
        return byDigit(k, Form::St_St0);
      }
      static const char* const k[8] = {"dfadd", "dfmul", nullptr, nullptr, "dfsub", "dfsubr", "dfdiv", "dfdivr"};
      return byDigit(k);
    }
    case 0xDD: {
      if (registerForm) {
        static const char* const k[8] = {nullptr, nullptr, "fst", "fstp"};
        return byDigit(k);
      }
      static const char* const k[8] = {"dfld", nullptr, "dfst", "dfstp"};
      return byDigit(k);
    }
    case 0xDE: {
      if (!registerForm) return false;
      static const char* const k[8] = {"faddp", "fmulp", nullptr, nullptr, "fsubrp", "fsubp", "fdivrp", "fdivp"};
      if (!byDigit(k, Form::St_St0)) return false;
      if ((s & 7) == 1) e.form = Form::None;  // st(1),st(0) is the operand-less form
      return true;
    }
    case 0xDF: {
      if (registerForm && reg == 6) {
        e = E("fcomip", Form::St);
        return true;
      }
      if (registerForm && reg == 5) {
        e = E("fucomip", Form::St);
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

bool FindEntry(Decoder& d, Entry& e) {
  uint8_t op;
  if (!d.Byte(op)) return false;
  if (op == 0x0F) return d.Byte(op) && TwoByte(op, d, e);
  if (op == 0x66 || op == 0xF2 || op == 0xF3) {
    uint8_t escape, second;
    if (!d.Byte(escape) || escape != 0x0F || !d.Byte(second)) return false;
    if (op == 0x66) return TwoByte66(second, d, e);
    return op == 0xF2 ? TwoByteF2(second, e) : TwoByteF3(second, e);
  }
  if (op == 0x48) return d.Byte(op) && RexW(op, d, e);
  if (op >= 0xD8 && op <= 0xDF) {
    if (!X87(op, d, e)) return false;
    uint8_t second;
    if (e.form == Form::None) d.Byte(second);  // the operand-less forms are two opcode bytes
    return true;
  }
  if (op >= 0x50 && op <= 0x5F) {
    e = E(op < 0x58 ? "push" : "pop", Form::PlusR);
    return true;
  }
  return OneByte(op, d, e);
}

// The operands of an entry, read after its opcode bytes; false when a byte is missing.
bool Operands(Decoder& d, const Entry& e, uint8_t lastOpcode, std::string& out) {
  const int gpr = e.wide ? kGpr64 : kGpr32;
  char buf[32];
  auto imm8 = [&](std::string& s) {
    uint8_t b;
    if (!d.Byte(b)) return false;
    s += ',' + std::to_string(b);
    return true;
  };
  auto imm32 = [&](std::string& s, bool comma) {
    int32_t v;
    if (!d.Dword(v)) return false;
    if (comma) s += ',';
    s += std::to_string(v);
    return true;
  };
  switch (e.form) {
    case Form::None:
      return true;
    case Form::I32:
      return imm32(out, false);
    case Form::PlusR:
      out += RegisterName(lastOpcode & 7, kGpr32);
      return true;
    case Form::R64_I64: {
      int64_t v;
      if (!d.Qword(v)) return false;
      std::snprintf(buf, sizeof buf, "%" PRId64, v);
      out += RegisterName(lastOpcode & 7, kGpr64) + "," + buf;
      return true;
    }
    default:
      break;
  }
  if (!d.ModRM()) return false;
  const std::string reg = RegisterName(d.Reg(), gpr);
  const std::string xreg = RegisterName(d.Reg(), kXmm);
  switch (e.form) {
    case Form::Rm: out += d.RmText(gpr); return true;
    case Form::R_Rm: out += reg + "," + d.RmText(gpr); return true;
    case Form::Rm_R: out += d.RmText(gpr) + "," + reg; return true;
    case Form::Rm_Cl: out += d.RmText(gpr) + ",cl"; return true;
    case Form::Cl_Rm: out += "cl," + d.RmText(gpr); return true;
    case Form::Rm_I8: out += d.RmText(gpr); return imm8(out);
    case Form::Rm_I32: out += d.RmText(gpr); return imm32(out, true);
    case Form::R_Rm_I32: out += reg + "," + d.RmText(gpr); return imm32(out, true);
    case Form::R64_Rm32: out += RegisterName(d.Reg(), kGpr64) + "," + d.RmText(kGpr32); return true;
    case Form::R_Xm: out += RegisterName(d.Reg(), kGpr32) + "," + d.RmText(kXmm); return true;
    case Form::X_Xm: out += xreg + "," + d.RmText(kXmm); return true;
    case Form::Xm_X: out += d.RmText(kXmm) + "," + xreg; return true;
    case Form::X_Xm_I8: out += xreg + "," + d.RmText(kXmm); return imm8(out);
    case Form::Xm_I8: out += d.RmText(kXmm); return imm8(out);
    case Form::X_Rm: out += xreg + "," + d.RmText(kGpr32); return true;
    case Form::Rm_X: out += d.RmText(kGpr32) + "," + xreg; return true;
    case Form::St: out += d.RmText(kX87); return true;
    case Form::St_St0: out += d.RmText(kX87) + ",st(0)"; return true;
    default: return true;
  }
}

// "\r\n<-ERROR->\r\n" and five rows of up to ten bytes from start, none after last.
std::string ErrorRows(const uint8_t* code, std::ptrdiff_t start, std::ptrdiff_t last) {
  std::string t = "\r\n<-ERROR->\r\n";
  std::ptrdiff_t p = start;
  char buf[8];
  for (int row = 0; row < 5; ++row) {
    for (int i = 0; i < 10 && p <= last; ++i, ++p) {
      std::snprintf(buf, sizeof buf, "%02x ", code[p]);
      t += buf;
    }
    t += "\r\n";
  }
  return t;
}

}  // namespace

void DisassembleInstruction(std::string& text, const uint8_t* code, std::ptrdiff_t& position, std::ptrdiff_t last) {
  Decoder d(code, position, last);
  Entry e;
  if (!FindEntry(d, e)) {
    text = ErrorRows(code, position, last);
    position = last + 10;
    return;
  }
  const uint8_t lastOpcode = code[d.Position() - 1];
  text = e.name;
  if (e.form == Form::None) {
    text += ';';
    position = d.Position();
    return;
  }
  text += ' ';
  std::string operands;
  if (!Operands(d, e, lastOpcode, operands)) {
    text += "<-ERROR->";
    position = last + 10;
    return;
  }
  text += operands + ";";
  position = d.Position();
}

std::string DisassembleListing(const uint8_t* first, std::ptrdiff_t length, std::ptrdiff_t skip, int lineLimit) {
  std::string listing;
  const std::ptrdiff_t last = length - 1;
  std::ptrdiff_t p = 0;
  std::ptrdiff_t after = 0;  // the position after the last decoded instruction
  int lines = 0;
  std::string text;
  char buf[8];
  while (lineLimit > 0 && p <= last) {
    std::ptrdiff_t next = p;
    DisassembleInstruction(text, first, next, last);
    after = next;
    const bool decoded = next < last + 5;
    if (decoded && p < skip) {
      p = next;
      continue;  // decoded but not listed; uses no line
    }
    if (decoded) {
      std::string line = text;
      if (line.size() < 30) line.append(30 - line.size(), ' ');
      line += "\t//";
      for (std::ptrdiff_t i = p; i < next; ++i) {
        std::snprintf(buf, sizeof buf, " %02x", first[i]);
        line += buf;
      }
      listing += line + "\r\n";
    } else {
      listing += text + "\r\n";
    }
    if (++lines >= lineLimit) break;
    p = next;
  }
  if (after <= last) listing += "// there are " + std::to_string(last - after + 1) + " more machine codes\r\n";
  return listing;
}
