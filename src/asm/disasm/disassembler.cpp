// The disassembler: the assembler's own instruction table read backwards. At first use every
// listed row of g_asmFormRows becomes a decode entry keyed by its opcode bytes; an instruction
// is the first entry whose bytes and ModRM constraints match, printed with the row's listing
// name and its form's operands.
#include "asm/disassembler.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "asm/asm_compiler.h"
#include "asm/asm_instructions.h"
#include "asm/compiled_code.h"
#include "asm/operand_record.h"

namespace {

// Register classes of RegisterName.
constexpr int kGpr32 = 1;
constexpr int kGpr64 = 2;
constexpr int kXmm = 3;
constexpr int kX87 = 4;

using K = AsmOperandKind;

// Where the ModRM operand may be: a form with a memory-only or register-only operand in the r/m
// field matches only that kind of ModRM byte.
enum class RmKind : uint8_t { Any, Memory, Register };

struct Entry {
  const AsmFormRow* row = nullptr;
  std::string name;
  bool modrm = false;        // a ModRM byte follows the opcode bytes
  int regField = -1;         // the reg field the ModRM byte must carry, -1 for any
  RmKind rm = RmKind::Any;
  bool opcodeRegister = false;  // the first operand is the low three bits of the last opcode byte
};

// The operand of a form that the ModRM r/m field (or the opcode's low bits) holds, and the one
// the reg field holds, by the row's placement; -1 for none.
struct Fields {
  int rm = -1;
  int reg = -1;
};

Fields FieldsOf(const AsmFormRow& row) {
  switch (row.place) {
    case AsmPlace::RM: return {1, 0};
    case AsmPlace::MR: return {0, 1};
    case AsmPlace::Digit:
    case AsmPlace::RegOrMem:
    case AsmPlace::PlusR: return {0, -1};
    default: return {};
  }
}

RmKind RmKindOf(K kind) {
  switch (kind) {
    case K::M: return RmKind::Memory;
    case K::R32:
    case K::R64:
    case K::R:
    case K::X: return RmKind::Register;
    default: return RmKind::Any;
  }
}

std::string FirstName(const char* names) {
  std::string n = names;
  return n.substr(0, n.find(' '));
}

// The decode entries: exact opcode bytes, and opcode bytes whose last byte carries a register in
// its low three bits (push r, mov r64,imm64, the x87 register forms), keyed with those bits clear.
struct Lookup {
  std::map<std::string, std::vector<Entry>> exact;
  std::map<std::string, std::vector<Entry>> masked;

  Lookup() {
    for (size_t i = 0; i < g_asmFormRowCount; ++i) {
      const AsmFormRow& row = g_asmFormRows[i];
      if (!row.listing || (row.flags & kRowRejected)) continue;
      Entry e;
      e.row = &row;
      e.name = *row.listing ? row.listing : FirstName(row.mnemonics);
      std::string bytes = (row.flags & kRowRexW) ? std::string(1, '\x48') : std::string();
      bytes.append(reinterpret_cast<const char*>(row.opcode), row.opcodeLength);
      const AsmFormShape shape = ShapeOf(row.form);
      const Fields fields = FieldsOf(row);
      switch (row.place) {
        case AsmPlace::None:
          exact[bytes].push_back(e);
          break;
        case AsmPlace::PlusR:
        case AsmPlace::X87:
          e.opcodeRegister = row.place == AsmPlace::PlusR;
          masked[bytes].push_back(e);
          break;
        case AsmPlace::RegOrMem: {
          Entry reg = e;
          reg.opcodeRegister = true;
          masked[std::string(1, static_cast<char>(row.opcode[0]))].push_back(reg);
          e.modrm = true;
          e.regField = row.digit;
          exact[std::string(1, static_cast<char>(row.opcode[1]))].push_back(e);
          break;
        }
        default:
          e.modrm = true;
          if (row.place == AsmPlace::Digit) e.regField = row.digit;
          if (fields.reg >= 0 && shape.operands[fields.reg] == K::Cl) e.regField = 1;
          if (fields.rm >= 0) e.rm = RmKindOf(shape.operands[fields.rm]);
          exact[bytes].push_back(e);
          break;
      }
    }
  }
};

const Lookup& TheLookup() {
  static const Lookup lookup;
  return lookup;
}

class Decoder {
 public:
  Decoder(const uint8_t* code, std::ptrdiff_t position, std::ptrdiff_t last)
      : m_code(code), m_pos(position), m_last(last) {}

  std::ptrdiff_t Position() const { return m_pos; }
  std::ptrdiff_t Left() const { return m_last - m_pos + 1; }
  void Skip(std::ptrdiff_t n) { m_pos += n; }
  bool Peek(uint8_t& b, std::ptrdiff_t ahead = 0) const {
    if (m_pos + ahead > m_last) return false;
    b = m_code[m_pos + ahead];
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
  // The ModRM operand: a register of the class when mod is 3, else the memory operand with its
  // registers named in the address class.
  std::string RmText(int registerClass, int addressClass) const {
    if (m_mod == 3) return RegisterName(m_rm, registerClass);
    std::string t = m_memory.ToText(addressClass);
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

// True when the entry's ModRM constraints hold for the byte after its opcode bytes. Without that
// byte an entry that needs no particular reg field is taken as its register form, so that the
// operands then fail for the missing byte.
bool Accepts(const Entry& e, const Decoder& d, std::ptrdiff_t opcodeBytes) {
  if (!e.modrm) return true;
  uint8_t modrm;
  if (!d.Peek(modrm, opcodeBytes)) return e.regField < 0 && e.rm != RmKind::Memory;
  if (e.regField >= 0 && ((modrm >> 3) & 7) != e.regField) return false;
  const bool registerForm = modrm >= 0xC0;
  if (e.rm == RmKind::Memory && registerForm) return false;
  if (e.rm == RmKind::Register && !registerForm) return false;
  return true;
}

// The entry of the instruction at the decoder, longest opcode bytes first, exact before masked;
// the decoder is moved past the opcode bytes. Null for bytes outside the tables.
const Entry* FindEntry(Decoder& d) {
  const Lookup& lookup = TheLookup();
  for (std::ptrdiff_t n = std::min<std::ptrdiff_t>(4, d.Left()); n >= 1; --n) {
    std::string key(static_cast<size_t>(n), '\0');
    for (std::ptrdiff_t i = 0; i < n; ++i) {
      uint8_t b = 0;
      d.Peek(b, i);
      key[static_cast<size_t>(i)] = static_cast<char>(b);
    }
    std::string maskedKey = key;
    maskedKey.back() = static_cast<char>(maskedKey.back() & 0xF8);
    for (const auto* entries : {&lookup.exact, &lookup.masked}) {
      auto it = entries->find(entries == &lookup.exact ? key : maskedKey);
      if (it == entries->end()) continue;
      for (const Entry& e : it->second) {
        if (!Accepts(e, d, n)) continue;
        d.Skip(n);
        return &e;
      }
    }
  }
  return nullptr;
}

// The operands of an entry, read after its opcode bytes; false when a byte is missing.
bool Operands(Decoder& d, const Entry& e, uint8_t lastOpcode, int target, std::string& out) {
  const AsmFormRow& row = *e.row;
  const AsmFormShape shape = ShapeOf(row.form);
  const Fields fields = FieldsOf(row);
  const bool stack64 = (row.flags & kRowStackWidth) && target == CAsmMem::kX86_64;
  const int address = stack64 ? kGpr64 : kGpr32;
  if (e.modrm && !d.ModRM()) return false;
  auto gprClass = [&](K kind) {
    if (stack64) return kGpr64;
    return kind == K::R64 || kind == K::RM64 ? kGpr64 : kGpr32;
  };
  for (int i = 0; i < shape.count; ++i) {
    const K kind = shape.operands[i];
    if (i) out += ',';
    char buf[32];
    switch (kind) {
      case K::Cl: out += "cl"; continue;
      case K::St0: out += "st(0)"; continue;
      case K::St: out += RegisterName(lastOpcode & 7, kX87); continue;
      case K::Imm8:
      case K::Pred: {
        uint8_t b;
        if (!d.Byte(b)) return false;
        out += std::to_string(b);
        continue;
      }
      case K::Imm32:
      case K::Label: {
        int32_t v;
        if (!d.Dword(v)) return false;
        out += std::to_string(v);
        continue;
      }
      case K::Imm64: {
        int64_t v;
        if (!d.Qword(v)) return false;
        std::snprintf(buf, sizeof buf, "%" PRId64, v);
        out += buf;
        continue;
      }
      default:
        break;
    }
    const int registerClass = kind == K::X || kind == K::XM ? kXmm : gprClass(kind);
    if (e.opcodeRegister && i == 0) {
      out += RegisterName(lastOpcode & 7, registerClass);
    } else if (i == fields.rm) {
      out += d.RmText(registerClass, address);
    } else {
      out += RegisterName(d.Reg(), registerClass);
    }
  }
  return true;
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

void DisassembleInstruction(std::string& text, const uint8_t* code, std::ptrdiff_t& position, std::ptrdiff_t last,
                            int target) {
  if (target == kDisassembleBuildTarget) target = CCompiledCode::BuildTarget();
  Decoder d(code, position, last);
  const Entry* e = FindEntry(d);
  if (!e) {
    text = ErrorRows(code, position, last);
    position = last + 10;
    return;
  }
  const uint8_t lastOpcode = code[d.Position() - 1];
  text = e->name;
  if (ShapeOf(e->row->form).count == 0) {
    text += ';';
    position = d.Position();
    return;
  }
  text += ' ';
  std::string operands;
  if (!Operands(d, *e, lastOpcode, target, operands)) {
    text += "<-ERROR->";
    position = last + 10;
    return;
  }
  text += operands + ";";
  position = d.Position();
}

std::string DisassembleListing(const uint8_t* first, std::ptrdiff_t length, std::ptrdiff_t skip, int lineLimit,
                               int target) {
  std::string listing;
  const std::ptrdiff_t last = length - 1;
  std::ptrdiff_t p = 0;
  std::ptrdiff_t after = 0;  // the position after the last decoded instruction
  int lines = 0;
  std::string text;
  char buf[8];
  while (lineLimit > 0 && p <= last) {
    std::ptrdiff_t next = p;
    DisassembleInstruction(text, first, next, last, target);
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
