#pragma once
// Every mnemonic of the assembler language with its operand forms in the order the grammar
// tries them, and one sample instruction per form and register-or-memory choice, with the
// text GNU objdump (Intel syntax) gives for its bytes.
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace asmforms {

struct FormGroup {
  const char* names;  // mnemonics sharing these forms
  const char* gnu;    // GNU's names: one per mnemonic, one for all, or empty for the same names
  const char* size;   // memory operand size: BYTE, DWORD, QWORD, XMMWORD, or STACK (the stack width)
  // Forms in order, separated by ";". A form is its operands ("none" for no operand), optionally
  // "=> template" for GNU's text: @ is GNU's name, $1..$3 the operands, $2b an operand read as a
  // byte; a leading "{load}" asks GNU as for the load direction. "64:"/"32:" before a form: only
  // in that operand syntax; "!": refused by the assembler.
  const char* forms;
};

inline const FormGroup kGroups[] = {
    // ---- integer and control flow ----
    {"add and or sub xor", "", "DWORD", "r32|m,imm32; r32,r32|m => {load} @ $1,$2; r32|m,r32"},
    {"test", "", "DWORD", "r32|m,imm32; r32|m,r32"},
    {"xchg", "", "DWORD", "r32,r32|m => @ $2,$1; r32|m,r32; r64,r64|m => @ $2,$1; r64|m,r64"},
    {"cmp", "", "DWORD",
     "64:r32|m,imm32; 64:r32,r32|m => {load} @ $1,$2; 64:r32|m,r32; 64:r64|m,imm32; "
     "64:r64,r64|m => {load} @ $1,$2; 64:r64|m,r64; 32:r|m,imm32; 32:r,r|m => {load} @ $1,$2; 32:r|m,r"},
    {"mov", "", "DWORD",
     "cl,r32|m => {load} @ cl,$2b; r32|m,cl => @ $1b,cl; 64:r32|m,imm32; 64:r32,r32|m => {load} @ $1,$2; "
     "64:r32|m,r32; 64:r64,imm64 => movabs $1,$2; 64:r64,r64|m => {load} @ $1,$2; 64:r64|m,r64; "
     "32:r|m,imm32; 32:r,r|m => {load} @ $1,$2; 32:r|m,r"},
    {"movsxd", "", "DWORD", "64:r64,r32|m"},
    {"movzx", "mov", "DWORD", "r64|m,imm32"},
    {"cmovo", "", "DWORD", "r32,r32|m"},
    {"cmovno", "", "DWORD", "r32,r32|m"},
    {"cmovb cmovnae cmovc", "cmovb", "DWORD", "r32,r32|m"},
    {"cmovae cmovnb cmovnc", "cmovae", "DWORD", "r32,r32|m"},
    {"cmove cmovz", "cmove", "DWORD", "r32,r32|m"},
    {"cmovne cmovnz", "cmovne", "DWORD", "r32,r32|m"},
    {"cmovna cmovbe", "cmovbe", "DWORD", "r32,r32|m"},
    {"cmova cmovnbe", "cmova", "DWORD", "r32,r32|m"},
    {"cmovs", "", "DWORD", "r32,r32|m"},
    {"cmovns", "", "DWORD", "r32,r32|m"},
    {"cmovp cmovpe", "cmovp", "DWORD", "r32,r32|m"},
    {"cmovpo cmovnp", "cmovnp", "DWORD", "r32,r32|m"},
    {"cmovl cmovnge", "cmovl", "DWORD", "r32,r32|m"},
    {"cmovnl cmovge", "cmovge", "DWORD", "r32,r32|m"},
    {"cmovle cmovng", "cmovle", "DWORD", "r32,r32|m"},
    {"cmovg cmovnle", "cmovg", "DWORD", "r32,r32|m"},
    {"dec idiv inc mul", "", "DWORD", "r32|m"},
    {"imul", "", "DWORD", "r32|m; r32,imm32 => @ $1,$1,$2; r32,r32|m; r32,r32|m,imm32"},
    {"sal sar shl shr", "shl sar shl shr", "DWORD", "r32|m,imm8; r32|m,cl"},
    {"push", "", "STACK", "imm32; r|m"},
    {"pop", "", "STACK", "r|m"},
    {"call", "", "STACK", "label; !imm32; r|m"},
    {"jmp", "", "STACK", "label; !imm32; r32|m"},
    {"ja jnbe", "ja", "", "label; !imm32"},
    {"jae jnb jnc", "jae", "", "label; !imm32"},
    {"jb jc jnae", "jb", "", "label; !imm32"},
    {"jbe jna", "jbe", "", "label; !imm32"},
    {"je jz", "je", "", "label; !imm32"},
    {"jg jnle", "jg", "", "label; !imm32"},
    {"jge jnl", "jge", "", "label; !imm32"},
    {"jl jnge", "jl", "", "label; !imm32"},
    {"jle jng", "jle", "", "label; !imm32"},
    {"jne jnz", "jne", "", "label; !imm32"},
    {"jno", "", "", "label; !imm32"},
    {"jnp", "", "", "label; !imm32"},
    {"jns", "", "", "label; !imm32"},
    {"jo", "", "", "label; !imm32"},
    {"jp", "", "", "label; !imm32"},
    {"js", "", "", "label; !imm32"},
    {"cdq rdtsc ret", "", "", "none"},

    // ---- SSE and SSE2 ----
    {"addpd addps andnpd andnps andpd andps divpd divps maxpd maxps minpd minps mulpd mulps orpd orps "
     "paddd pand pandn pcmpeqd pcmpgtd pmuludq por psubd pxor rcpps sqrtpd sqrtps subpd subps unpckhps "
     "unpcklps xorpd xorps cvtdq2ps cvtps2dq cvttps2dq cvtpd2ps cvtpd2dq cvttpd2dq",
     "", "XMMWORD", "xmm,xmm|m"},
    {"cmpeqps cmpltps cmpleps cmpunordps cmpneqps cmpnltps cmpgteps cmpnleps cmpgtps cmpordps",
     "cmpeqps cmpltps cmpleps cmpunordps cmpneqps cmpnltps cmpnltps cmpnleps cmpnleps cmpordps", "XMMWORD",
     "xmm,xmm|m"},
    {"cmpeqpd cmpltpd cmplepd cmpunordpd cmpneqpd cmpnltpd cmpgtepd cmpnlepd cmpgtpd cmpordpd",
     "cmpeqpd cmpltpd cmplepd cmpunordpd cmpneqpd cmpnltpd cmpnltpd cmpnlepd cmpnlepd cmpordpd", "XMMWORD",
     "xmm,xmm|m"},
    {"cmpps", "cmpleps", "XMMWORD", "xmm,xmm|m,pred => @ $1,$2"},
    {"cmppd", "cmplepd", "XMMWORD", "xmm,xmm|m,pred => @ $1,$2"},
    {"comis ucomis", "comiss ucomiss", "DWORD", "xmm,xmm|m"},
    {"comid ucomid", "comisd ucomisd", "QWORD", "xmm,xmm|m"},
    {"cvtps2pd cvtdq2pd cvtsd2ss", "", "QWORD", "xmm,xmm|m"},
    {"cvtss2sd", "", "DWORD", "xmm,xmm|m"},
    {"shufpd shufps", "", "XMMWORD", "xmm,xmm|m,imm8"},
    {"pslld psrad psrld", "", "XMMWORD", "xmm,xmm|m; xmm,imm8"},
    {"cvtsi2ss cvtsi2sd", "", "DWORD", "xmm,r32|m"},
    {"cvtss2si cvttss2si", "", "DWORD", "r32,xmm|m"},
    {"cvtsd2si cvttsd2si", "", "QWORD", "r32,xmm|m"},
    {"movapd movaps movupd movups", "", "XMMWORD", "xmm,xmm|m; xmm|m,xmm"},
    {"movss", "", "DWORD", "xmm,xmm|m; xmm|m,xmm"},
    {"movsd", "", "QWORD", "xmm,xmm|m; m,xmm"},
    {"movhpd movhps movlpd movlps", "", "QWORD", "xmm,m; m,xmm"},
    {"movhlps movlhps", "", "", "xmm,xmm"},
    {"movd", "", "DWORD", "xmm,r32|m; r32|m,xmm"},

    // ---- x87 ----
    {"fadd fdiv fdivr fmul fsub fsubr", "", "DWORD", "none => @p st(1),st; st => @ st,$1; st0,st; st,st0; m"},
    {"dfadd dfdiv dfdivr dfmul dfsub dfsubr", "fadd fdiv fdivr fmul fsub fsubr", "QWORD",
     "none => @p st(1),st; st => @ st,$1; st0,st; st,st0; m"},
    {"faddp fdivp fdivrp fmulp fsubp fsubrp", "", "", "none => @ st(1),st; st,st0"},
    {"dfaddp dfdivp dfdivrp dfmulp dfsubp dfsubrp", "faddp fdivp fdivrp fmulp fsubp fsubrp", "",
     "none => @ st(1),st; st,st0"},
    {"fcomi fcomip fucomi fucomip", "", "", "st => @ st,$1; st0,st"},
    {"fld fst fstp", "", "DWORD", "st; m"},
    {"dfld dfst dfstp", "fld fst fstp", "QWORD", "st; m"},
    {"fxch", "", "", "none => @ st(1); st"},
    {"fiadd fidiv fidivr fild fist fistp fisttp fimul fisub fisubr", "", "DWORD", "m"},
    {"f2xm1 fcos fld1 fldl2e fldl2t fldlg2 fldln2 fldpi fldz fprem fprem1 fptan frndint fscale fsin fsincos "
     "fsqrt fxtract fyl2x fyl2xp1",
     "", "", "none"},
};

// One sample: the assembler text (one instruction), what objdump shows for it, and the text
// for GNU as when every operand is a register.
struct Sample {
  std::string text;
  std::string mnemonic;
  std::string objdump;  // "$L" stands for the address of the sample's first byte
  std::string gnuAs;    // empty when the form has a memory operand, an immediate or a label
  bool refused = false;
  bool label = false;
};

inline std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) {
    size_t a = part.find_first_not_of(' '), b = part.find_last_not_of(' ');
    if (a != std::string::npos) parts.push_back(part.substr(a, b - a + 1));
  }
  return parts;
}

// The kinds a position of a form accepts ("r32|m" accepts r32 and m; "st" also accepts st(0);
// an immediate position also takes the smaller immediates).
inline std::set<std::string> Accepts(const std::string& position) {
  std::set<std::string> kinds;
  for (const std::string& alt : Split(position, '|')) {
    if (alt == "r") {
      kinds.insert("r32");
      kinds.insert("r64");
    } else if (alt == "st") {
      kinds.insert("st");
      kinds.insert("st0");
    } else if (alt == "imm64") {
      kinds.insert({"imm64", "imm32", "imm8", "pred"});
    } else if (alt == "imm32") {
      kinds.insert({"imm32", "imm8", "pred"});
    } else if (alt == "imm8") {
      kinds.insert({"imm8", "pred"});
    } else {
      kinds.insert(alt);
    }
  }
  return kinds;
}

struct Operand {
  std::string kind;
  int position;  // 1, 2 or 3
};

inline std::string OurText(const Operand& o) {
  static const char* const kR32[] = {"", "ecx", "esi", "edi"};
  static const char* const kR64[] = {"", "rcx", "rsi", "rdi"};
  static const char* const kXmm[] = {"", "xmm1", "xmm6", "xmm7"};
  if (o.kind == "r32") return kR32[o.position];
  if (o.kind == "r64") return kR64[o.position];
  if (o.kind == "xmm") return kXmm[o.position];
  if (o.kind == "m") return "[ebx+ecx*4+8]";
  if (o.kind == "st") return "st(3)";
  if (o.kind == "st0") return "st(0)";
  if (o.kind == "cl") return "cl";
  if (o.kind == "imm32") return "100";
  if (o.kind == "imm8") return "3";
  if (o.kind == "imm64") return "4886718345";
  if (o.kind == "pred") return "2";
  if (o.kind == "label") return "l";
  return "?";
}

// GNU's text of an operand on the target (1 x86_32, 2 x86_64).
// A memory operand in a position that also takes r64 is 64-bit wide on x86_64.
inline std::string GnuText(const Operand& o, const std::string& position, const std::string& size, bool asByte,
                           int target) {
  static const char* const kR8[] = {"", "cl", "dh", "bh"};
  static const char* const kR32[] = {"", "ecx", "esi", "edi"};
  static const char* const kR64[] = {"", "rcx", "rsi", "rdi"};
  const bool wide = target == 2 && (size == "STACK" || o.kind == "r64");
  if (o.kind == "r32" || o.kind == "r64") return asByte ? kR8[o.position] : wide ? kR64[o.position] : kR32[o.position];
  if (o.kind == "m") {
    std::string s = asByte ? "BYTE" : size;
    if (size == "STACK" || position.find("r64") != std::string::npos) s = target == 2 ? "QWORD" : "DWORD";
    return s + " PTR " + (target == 2 ? "[rbx+rcx*4+0x8]" : "[ebx+ecx*4+0x8]");
  }
  if (o.kind == "st0") return "st";
  if (o.kind == "imm32") return "0x64";
  if (o.kind == "imm8") return "0x3";
  if (o.kind == "imm64") return "0x123456789";
  if (o.kind == "pred") return "0x2";
  if (o.kind == "label") return "$L";
  return OurText(o);
}

// The samples of every form for a target (section x86, so the 32-bit operand syntax on target
// 1 and the 64-bit one on target 2). A register-or-memory choice that an earlier form of the
// same mnemonic already takes is left out: that earlier form is what the grammar picks.
inline std::vector<Sample> Samples(int target) {
  std::vector<Sample> samples;
  const std::string syntax = target == 2 ? "64:" : "32:";
  for (const FormGroup& g : kGroups) {
    const std::vector<std::string> names = Split(g.names, ' ');
    const std::vector<std::string> gnuNames = Split(g.gnu, ' ');
    struct Form {
      std::vector<std::string> positions;
      std::string tmpl;
      bool refused;
    };
    std::vector<Form> forms;
    for (std::string f : Split(g.forms, ';')) {
      bool refused = false;
      if (f[0] == '!') {
        refused = true;
        f = f.substr(1);
      }
      if (f.rfind("64:", 0) == 0 || f.rfind("32:", 0) == 0) {
        if (f.substr(0, 3) != syntax) continue;
        f = f.substr(3);
      }
      std::string tmpl = "@ $*";
      size_t arrow = f.find("=>");
      if (arrow != std::string::npos) {
        tmpl = Split(f.substr(arrow + 2), '\n')[0];
        f = f.substr(0, arrow);
      }
      Form form{f.find("none") != std::string::npos ? std::vector<std::string>() : Split(f, ','), tmpl, refused};
      forms.push_back(form);
    }
    for (size_t n = 0; n < names.size(); ++n) {
      const std::string gnu = gnuNames.empty() ? names[n] : gnuNames.size() == 1 ? gnuNames[0] : gnuNames[n];
      for (size_t fi = 0; fi < forms.size(); ++fi) {
        const Form& form = forms[fi];
        // every choice of one alternative per position
        std::vector<std::vector<std::string>> choices(1);
        for (const std::string& pos : form.positions) {
          std::vector<std::vector<std::string>> next;
          for (const auto& c : choices) {
            for (const std::string& kind : Split(pos, '|')) {
              std::vector<std::string> kinds = kind == "r" ? std::vector<std::string>{"r32", "r64"}
                                                           : std::vector<std::string>{kind};
              for (const std::string& k : kinds) {
                auto d = c;
                d.push_back(k);
                next.push_back(d);
              }
            }
          }
          choices = next;
        }
        for (const auto& c : choices) {
          bool shadowed = false;
          for (size_t ei = 0; ei < fi && !shadowed; ++ei) {
            if (forms[ei].positions.size() != c.size()) continue;
            bool all = true;
            for (size_t i = 0; i < c.size(); ++i) all = all && Accepts(forms[ei].positions[i]).count(c[i]);
            shadowed = all;
          }
          if (shadowed) continue;
          Sample s;
          s.mnemonic = names[n];
          s.refused = form.refused;
          std::vector<Operand> ops;
          std::string text = names[n];
          bool registersOnly = true, hasCl = false;
          int gprs = 0;
          for (size_t i = 0; i < c.size(); ++i) {
            ops.push_back({c[i], static_cast<int>(i) + 1});
            text += (i ? "," : " ") + OurText(ops.back());
            if (c[i] == "cl") hasCl = true;
            if (c[i] == "r32" || c[i] == "r64") ++gprs;
            if (c[i] != "r32" && c[i] != "r64" && c[i] != "xmm" && c[i] != "st" && c[i] != "st0" && c[i] != "cl") {
              registersOnly = false;
            }
            if (c[i] == "label") s.label = true;
          }
          s.text = (s.label ? "l: " : "") + text + ";";
          // GNU's text from the template
          std::string t = form.tmpl, out;
          for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '@') {
              out += gnu;
            } else if (t[i] == '$' && i + 1 < t.size() && t[i + 1] == '*') {
              for (size_t k = 0; k < ops.size(); ++k) out += (k ? "," : "") + GnuText(ops[k], form.positions[k], g.size, false, target);
              ++i;
            } else if (t[i] == '$' && i + 1 < t.size() && t[i + 1] >= '1' && t[i + 1] <= '3') {
              const size_t k = static_cast<size_t>(t[i + 1] - '1');
              const bool asByte = i + 2 < t.size() && t[i + 2] == 'b';
              out += GnuText(ops[k], form.positions[k], g.size, asByte, target);
              i += asByte ? 2 : 1;
            } else {
              out += t[i];
            }
          }
          while (!out.empty() && out.back() == ' ') out.pop_back();
          const std::string load = "{load} ";
          const bool wantsLoad = out.rfind(load, 0) == 0;
          if (wantsLoad) out = out.substr(load.size());
          s.objdump = out;
          // A lone general register has a shorter encoding in GNU as (inc ecx is 41).
          if (registersOnly && !(ops.size() == 1 && gprs == 1 && !hasCl)) s.gnuAs = (wantsLoad ? load : "") + out;
          samples.push_back(s);
        }
      }
    }
  }
  return samples;
}

inline std::set<std::string> AllMnemonics() {
  std::set<std::string> all;
  for (const FormGroup& g : kGroups) {
    for (const std::string& n : Split(g.names, ' ')) all.insert(n);
  }
  return all;
}

}  // namespace asmforms
