#include <gtest/gtest.h>

#include "asm/code_var.h"
#include "platform/diagnostics.h"
#include "asm_test_util.h"

namespace {
using namespace asmtest;

class AsmGrammar : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ResetDiagnostics();
  }
  static std::string Output() { return plat::RecordedDebugText(); }
};

struct AcceptCase {
  const char* text;
  int architecture;
  bool accepted;
};

TEST_F(AsmGrammar, AcceptsAndRejectsTexts) {
  const AcceptCase cases[] = {
      {"", 1, true},
      {"  // only a comment\n /* and a block\n comment */ ", 1, true},
      {"ret; /* not closed", 1, false},
      {"ret", 1, false},                         // no ";"
      {"stage2; ret;", 1, true},
      {"stage 2; ret;", 1, true},
      {"stage 4;", 1, false},
      {"stage (2);", 1, false},
      {"stage: ret;", 1, true},                  // a label named stage
      {"float a, a;", 1, false},                 // redeclaration
      {"float a; float ab;", 1, true},           // a is only a prefix of ab
      {"int n = 0x12345678;", 1, true},
      {"int n = 0x123456789;", 1, false},        // the ninth digit is left before ";"
      {"int n = 2147483647;", 1, true},
      {"int n = 2147483648;", 1, false},
      {"float v = 0x3f800000;", 1, true},
      {"float v = 0x3f8000001;", 1, false},
      {"double d = 0x3ff0000000000000;", 1, true},
      {"double d = 0x3ff00000000000000;", 1, false},
      {"float v = {1,2,3,4}; float w = 2; float x = .5, y = 5., z = -1e3;", 1, true},
      {"float v = {1,2,3};", 1, false},
      {"float v = - 1;", 1, false},              // a sign belongs to its digits
      {"float v = -1;", 1, true},
      {"float r[8] = rand(-1,1), s[2] = rand(), t[2] = rand(3);", 1, true},
      {"bool flags[8] = rand(0,1);", 1, false},  // bool arrays take no random fill
      {"bool flags[8] = {true,false,1,0};", 1, true},
      {"float z[0];", 1, false},                 // array sizes start at 1
      {"eax1: ret;", 1, true},
      {"eax: ret;", 1, false},
      {"xmm3: ret;", 1, false},
      {"float xmm8;", 1, true},
      {"float _PI;", 1, false},                  // reserved names are declared up front
      {"float sine;", 1, false},                 // waveform names are named addresses
      {"# COMPATIBILITY_3_0_8 // switches\n float sine; float _PI; mulps xmm0,_PI;", 1, true},
      {"ret; # COMPATIBILITY_3_0_8", 1, false},  // only at the head of the text
      {"addpsx xmm0,xmm1;", 1, false},           // keyword tail
      {"lea eax,[ebx];", 1, false},              // not a mnemonic
      {"float buf; add [buf],5;", 1, false},     // a variable is written without brackets
      {"mov eax,[eax + 4];", 1, false},
      {"mov eax,[eax +4];", 1, true},
      {"mov eax,[ebx+0x10];", 1, false},         // after a sign only decimal digits
      {"mov eax,[0x10+ebx];", 1, true},
      {"add eax, - 5;", 1, false},
      {"shufps xmm0,xmm1,256;", 1, false},
      {"shufps xmm0,xmm1,255;", 1, true},
      {"cmpps xmm0,xmm1,8;", 1, false},
      {"movaps xmm 1,xmm2;", 1, false},
      {"jmp add; add:", 1, true},                // mnemonics are not reserved
      {"__const p_buffer; mov rax,p_buffer+16;", 1, true},
      {"__const p_buffer; mov rax,p_buffer+16;", 2, true},
      {"__const p_buffer; mov eax,[p_buffer];", 2, false},  // no named address in 64-bit brackets
      {"__const p; __const p;", 1, false},
      {"__const sine;", 1, false},
      {"cmp rax,rbx;", 1, true},
      {"x86_64; cmp rax,rbx;", 1, true},
      {"x86_64; mov eax,[ebx*4+sine];", 1, false},  // well-formed in its own syntax or not at all
      {"x86_32; bogus operand;", 2, false},
      {"x86_32_64; ret; x86_64_32; ret;", 1, true},
      {"x86_3; ret;", 1, false},
      {"streamin in0, in1; streamout out;", 1, true},
      {"streamin in0; streamin in0;", 1, false},
      {"memin m;", 1, false},                    // array inputs need a size
  };
  for (const AcceptCase& c : cases) {
    auto code = CAsmCompiler::Compile(c.text, c.architecture);
    EXPECT_EQ(!code->Failed(), c.accepted) << c.text << " (target " << c.architecture << ")";
  }
}

TEST_F(AsmGrammar, AddressAlternativesAndNameClasses) {
  const struct {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"mov eax,[ebx-4+ecx];", "8B 84 0B FC FF FF FF"},
      {"mov eax,[ebx+ecx*2+sine-4];", "8B 84 4B FC FF FF FF"},
      {"mov eax,[ecx*4+ebx];", "8B 04 8B"},
      {"mov eax,[sine+8+ebx];", "8B 04 1D 08 00 00 00"},  // N [+ B] [±D] [+ I]: ebx is the index
      {"movaps xmm1,xmm8;", "0F 28 8D 00 00 00 00"},        // xmm8 is an ordinary name
      {"mov eax,[0x8+ebx+ecx];", "8B 84 0B 08 00 00 00"},
      {"mov eax,[esi*8];", "8B 04 F5 00 00 00 00"},
      {"mov eax,[ebx*0x2];", "8B 04 5D 00 00 00 00"},
      {"mov eax,[16];", "8B 05 10 00 00 00"},
      {"fld buf[2];", "D9 85 00 00 00 00"},
      {"mov eax1,5;", "C7 85 00 00 00 00 05 00 00 00"},  // eax1 is a variable, not eax
      {"shl eax,cl;", "D3 E0"},
      {"call eax;", "FF D0"},
      {"mov eax,sine+4;", "C7 C0 04 00 00 00"},
      {"mov eax,4+sine;", "C7 C0 04 00 00 00"},
      // a displacement whose first digit reads as a scale leaves no scale in the SIB byte
      {"mov eax,[esp+24];", "8B 84 24 18 00 00 00"},
      {"mov eax,[esp+4];", "8B 84 24 04 00 00 00"},
      {"mov eax,[esp+80];", "8B 84 24 50 00 00 00"},
      {"mov eax,[esp-8];", "8B 84 24 F8 FF FF FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(AsmHex(c.text, 1), c.bytes) << c.text;
}

TEST_F(AsmGrammar, ParseErrorReportsTheRestOfTheText) {
  auto code = CAsmCompiler::Compile("float a; mov eax,a;\n  add eax, [eax + 4];\nret;", 2);
  EXPECT_TRUE(code->Failed());
  EXPECT_EQ(code->TargetArchitecture(), 1);
  EXPECT_TRUE(code->Vars().empty());
  EXPECT_EQ(code->GetStageSize(1), 0);
  EXPECT_EQ(Output(), "ASM Code Error near: add eax, [eax + 4];\nret;\r\n");
}

// A NUL inside the text and a decimal literal beyond its type's range end the text with an
// error; the error line quotes at most 60 characters of what follows.
TEST_F(AsmGrammar, BadCharactersAndLiteralsAreErrors) {
  const std::string longTail(1000, 'x');
  const struct {
    std::string text;
    const char* output;
  } cases[] = {
      {std::string("ret;\0ret;", 9), "ASM Code Error near: \\0ret;\r\n"},
      {std::string("ret; // a comment\0\nret;", 23), "ASM Code Error near: \\0\nret;\r\n"},
      {"float a = 1e99999;", "ASM Code Error near: float a = 1e99999;\r\n"},
      {"double a = -1e99999;", "ASM Code Error near: double a = -1e99999;\r\n"},
      {"float a = 1e39;", "ASM Code Error near: float a = 1e39;\r\n"},
      {"float a[2] = rand(0, 1e99999);", "ASM Code Error near: float a[2] = rand(0, 1e99999);\r\n"},
      {"ret; " + longTail, "ASM Code Error near: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n"},
  };
  for (const auto& c : cases) {
    plat::ResetDiagnostics();
    EXPECT_TRUE(CAsmCompiler::Compile(c.text, 1)->Failed()) << c.text;
    EXPECT_EQ(Output(), c.output) << c.text;
  }
  // Within range: the largest finite values and values that round to zero.
  EXPECT_FALSE(CAsmCompiler::Compile("float a = 3.4028234e38, b = 1e-99999; double c = 1.7976931348623157e308;", 1)->Failed());
}

// Names that a failed text entered into the tables are gone with the end of its parse.
TEST_F(AsmGrammar, NamesDoNotOutliveTheirParse) {
  EXPECT_TRUE(CAsmCompiler::Compile("float a = {1,2}; ret;", 1)->Failed());
  auto code = CAsmCompiler::Compile("float a; __const p; mov eax,a;", 1);
  EXPECT_FALSE(code->Failed());
  EXPECT_EQ(code->Vars().size(), 1u);
  code = CAsmCompiler::Compile("mov eax,p;", 1);  // p is a plain variable again
  EXPECT_EQ(Hex(Bytes(*code)), "8B 85 00 00 00 00");
  EXPECT_TRUE(code->Relocations().empty());
  EXPECT_FALSE(CAsmCompiler::Compile("# COMPATIBILITY_3_0_8\n float sine; x86_64;", 1)->Failed());
  EXPECT_TRUE(CAsmCompiler::Compile("float sine;", 1)->Failed());
  EXPECT_EQ(AsmHex("ret;", 1), "C3");  // the section of the text before does not carry over
}

struct DeclCase {
  const char* text;
  const char* expected;  // inputs, outputs and variables as text
};

std::string Describe(const CCompiledCode& c) {
  std::string s;
  for (const CodeIoEntry& e : c.Inputs()) s += "in " + e.name + ":" + std::to_string(e.connectorType) + "; ";
  for (const CodeIoEntry& e : c.Outputs()) s += "out " + e.name + ":" + std::to_string(e.connectorType) + "; ";
  char buf[160];
  for (const auto& v : c.Vars()) {
    if (auto* f = dynamic_cast<const CVarFloat*>(v.get())) {
      std::snprintf(buf, sizeof buf, "float %s={%g,%g,%g,%g}; ", f->Name().c_str(), f->Lane(0), f->Lane(1), f->Lane(2), f->Lane(3));
    } else if (auto* d = dynamic_cast<const CVarDouble*>(v.get())) {
      std::snprintf(buf, sizeof buf, "double %s={%g,%g,%g,%g}; ", d->Name().c_str(), d->Lane(0), d->Lane(1), d->Lane(2), d->Lane(3));
    } else if (auto* i = dynamic_cast<const CVarInt*>(v.get())) {
      std::snprintf(buf, sizeof buf, "int %s={%d,%d,%d,%d}; ", i->Name().c_str(), i->Lane(0), i->Lane(1), i->Lane(2), i->Lane(3));
    } else if (auto* fa = dynamic_cast<const CVarFloatArray*>(v.get())) {
      std::snprintf(buf, sizeof buf, "float %s[%d] mode %d {%g,%g,%g,%g} rand(%g,%g) in %d; ", fa->Name().c_str(), fa->Count(),
                    fa->Mode(), fa->Lane(0), fa->Lane(1), fa->Lane(2), fa->Lane(3), fa->Low(), fa->High(), fa->InputIndex());
    } else if (auto* ia = dynamic_cast<const CVarIntArray*>(v.get())) {
      std::snprintf(buf, sizeof buf, "int %s[%d] mode %d {%d,%d,%d,%d} rand(%d,%d) in %d; ", ia->Name().c_str(), ia->Count(),
                    ia->Mode(), ia->Lane(0), ia->Lane(1), ia->Lane(2), ia->Lane(3), ia->Low(), ia->High(), ia->InputIndex());
    } else if (auto* da = dynamic_cast<const CVarDoubleArray*>(v.get())) {
      std::snprintf(buf, sizeof buf, "double %s[%d] mode %d rand(%g,%g); ", da->Name().c_str(), da->Count(), da->Mode(),
                    da->Low(), da->High());
    } else if (auto* m = dynamic_cast<const CVarMemRef*>(v.get())) {
      std::snprintf(buf, sizeof buf, "memref %s in %d; ", m->Name().c_str(), m->InputIndex());
    } else if (auto* ma = dynamic_cast<const CVarMemArrayRef*>(v.get())) {
      std::snprintf(buf, sizeof buf, "memarrayref %s in %d; ", ma->Name().c_str(), ma->InputIndex());
    } else {
      std::snprintf(buf, sizeof buf, "? %s; ", v->Name().c_str());
    }
    s += buf;
  }
  return s;
}

TEST_F(AsmGrammar, DeclarationsCreateConnectorsAndVariables) {
  const DeclCase cases[] = {
      {"streamin a, b;", "in a:39; in b:39; float a={0,0,0,0}; float b={0,0,0,0}; "},
      {"polyintin x;", "in x:5; float x={0,0,0,0}; "},
      {"monodoublein m; polyboolout p;", "in m:47; out p:25; double m={0,0,0,0}; float p={0,0,0,0}; "},
      {"memin m[16];", "in m:35; float m[16] mode 3 {0,0,0,0} rand(0,1) in 0; "},
      {"streamin s; intarrayin t[0x10]; memrefin r; memarrayrefin q;",
       "in s:39; in t:24; in r:35; in q:36; float s={0,0,0,0}; int t[16] mode 3 {0,0,0,0} rand(0,1) in 1; "
       "memref r in 2; memarrayref q in 3; "},
      {"float f = {1,2,3,4};", "float f={1,2,3,4}; "},
      {"float g = 2, h;", "float g={2,2,2,2}; float h={0,0,0,0}; "},  // every name starts from zero lanes
      {"bool b = {1,0,2,0};", "int b={-1,0,-1,0}; "},
      {"int n[4] = 7;", "int n[4] mode 1 {7,7,7,7} rand(0,1) in -1; "},
      {"float r[8] = rand(5);", "float r[8] mode 2 {0,0,0,0} rand(0,5) in -1; "},
      {"float q[8] = rand(-1,1);", "float q[8] mode 2 {0,0,0,0} rand(-1,1) in -1; "},
      {"double w[2] = rand();", "double w[2] mode 2 rand(0,1); "},
      {"bool on = true; bool a[2] = {1,0,0,1};", "int on={-1,-1,-1,-1}; int a[2] mode 1 {-1,0,0,-1} rand(0,1) in -1; "},
      {"__const p_buffer;", ""},
      {"x86_64; streamin late; float v; x86_32;", "in late:39; float late={0,0,0,0}; float v={0,0,0,0}; "},
  };
  for (const DeclCase& c : cases) {
    auto code = CAsmCompiler::Compile(c.text, 1);
    ASSERT_FALSE(code->Failed()) << c.text;
    EXPECT_EQ(Describe(*code), c.expected) << c.text;
    for (int b = 0; b < 4; ++b) EXPECT_EQ(code->GetStageSize(b), 0) << c.text;
  }
}

TEST_F(AsmGrammar, ReservedConstantsNeedNoDeclaration) {
  auto code = CAsmCompiler::Compile("mulps xmm0,_SQRT2; addps xmm0,_SQRT2;", 1);
  ASSERT_EQ(code->Vars().size(), 1u);
  auto* v = dynamic_cast<const CVarFloat*>(code->FindVar("_SQRT2"));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->LaneBits(0), 0x3FB504F3u);
  EXPECT_EQ(v->UseSiteCount(), 2);

  // An element index counts elements of the constant's own type on its first use as well.
  code = CAsmCompiler::Compile("movlpd xmm0,_DPI[1]; movss xmm1,_E[3]; movlpd xmm2,_DPI[2];", 2);
  ASSERT_FALSE(code->Failed());
  EXPECT_EQ(code->FindVar("_DPI")->GetUseSite(0)->addend, 8);
  EXPECT_EQ(code->FindVar("_DPI")->GetUseSite(1)->addend, 16);
  EXPECT_EQ(code->FindVar("_E")->GetUseSite(0)->addend, 12);
  EXPECT_EQ(code->Vars()[0]->Name(), "_DPI");

  // In compatibility mode a text may declare its own _PI, and references use it.
  code = CAsmCompiler::Compile("#COMPATIBILITY_3_0_8\nfloat _PI = 3; mulps xmm0,_PI;", 1);
  ASSERT_FALSE(code->Failed());
  ASSERT_EQ(code->Vars().size(), 1u);
  EXPECT_EQ(static_cast<const CVarFloat&>(*code->Vars()[0]).Lane(0), 3.0f);
}

}  // namespace
