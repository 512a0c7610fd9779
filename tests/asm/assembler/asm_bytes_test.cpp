/*
 * Checks the assembler's encodings three ways: against hand-written hex bytes, against the
 * Intel-syntax text objdump decodes from the emitted bytes, and against the bytes GNU as makes
 * from an equivalent spelling. Architecture 1 selects the x86_32 target and 2 the x86_64 target.
 * The middle tests check what named addresses and variables leave behind: relocations and use
 * sites that record a byte offset and an addend. They also check that PatchAddress and
 * BindVarOffset rewrite those bytes in place.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "asm/code_var.h"
#include "asm_test_util.h"

namespace {
using namespace asmtest;

// One table row: the source text, the target architecture, and the expected bytes as
// space-separated uppercase hex, or the word "error" when compiling must fail.
struct ByteCase {
  const char* text;
  int architecture;
  const char* bytes;
};

// Exact bytes of the instruction forms; "error" where the text must not assemble.
TEST(AsmBytes, InstructionFormsEncodeExactly) {
  // Displacements are always 32 bits here, so [ebx-8] gives ModRM 83 followed by F8 FF FF FF.
  // [ebp] needs ModRM 85 with a zero disp32 because mod 00 with base ebp would encode an absolute
  // address. In the label rows, "je l" gets 06 because the six-byte add lies between the jump's
  // end and l. "jmp l" back to offset 0 gets FA FF FF FF (-6) because the jump ends at byte 6.
  const ByteCase cases[] = {
      // memory operands
      {"mov eax,[esp];", 1, "8B 04 24"},
      {"mov eax,[ebp];", 1, "8B 85 00 00 00 00"},
      {"mov eax,[ebx+ecx*4+8];", 1, "8B 84 8B 08 00 00 00"},
      {"mov eax,[ecx*4];", 1, "8B 04 8D 00 00 00 00"},
      {"mov eax,[4*ecx];", 1, "8B 04 8D 00 00 00 00"},
      {"mov eax,ebx;", 1, "8B C3"},
      {"fld [eax*4+sine];", 1, "D9 04 85 00 00 00 00"},
      {"mov eax,[0xFFFFFFFC+ebx];", 1, "8B 83 FC FF FF FF"},
      {"mov eax,[ebx-8];", 1, "8B 83 F8 FF FF FF"},
      {"mov eax,[0x10];", 1, "8B 05 10 00 00 00"},
      {"mov eax,[ebx];", 1, "8B 03"},
      // integer
      {"add eax,ebx;", 1, "03 C3"},
      {"add [ebx],eax;", 1, "01 03"},
      {"add eax,5;", 1, "81 C0 05 00 00 00"},
      {"mov rax,rbx;", 1, "8B C3"},
      {"cmp rax,0;", 1, "81 F8 00 00 00 00"},
      {"shl eax,3;", 1, "C1 E0 03"},
      {"shr eax,cl;", 1, "D3 E8"},
      {"push ebx;", 1, "53"},
      {"pop [eax];", 1, "8F 00"},
      {"imul eax,7;", 1, "69 C0 07 00 00 00"},
      {"ret;", 1, "C3"},
      {"mov cl,edx;", 1, "8A CA"},
      {"mov eax,true;", 1, "C7 C0 FF FF FF FF"},
      // x87
      {"fld st(3);", 1, "D9 C3"},
      {"fadd;", 1, "DE C1"},
      {"fsub st(2),st(0);", 1, "DC EA"},
      {"fdivr st(0),st(1);", 1, "D8 F9"},
      {"dfld [eax];", 1, "DD 00"},
      {"fld [eax];", 1, "D9 00"},
      {"fistp [ecx];", 1, "DB 19"},
      {"fcomi st(0),st(1);", 1, "DB F1"},
      {"fadd st ( 3 ), st(0);", 1, "DC C3"},
      // SSE
      {"movaps xmm0,xmm1;", 1, "0F 28 C1"},
      {"movaps [eax],xmm2;", 1, "0F 29 10"},
      {"addpd xmm3,[ebx];", 1, "66 0F 58 1B"},
      {"cmpgtps xmm1,xmm2;", 1, "0F C2 CA 06"},
      {"cmpps xmm1,xmm6,4;", 1, "0F C2 CE 04"},
      {"cmpps xmm0,xmm1,0x4;", 1, "0F C2 C1 04"},
      {"shufps xmm0,xmm1,68;", 1, "0F C6 C1 44"},
      {"pslld xmm0,3;", 1, "66 0F 72 F0 03"},
      {"cvtps2dq xmm0,xmm0;", 1, "66 0F 5B C0"},
      {"cvttss2si eax,xmm1;", 1, "F3 0F 2C C1"},
      {"movd eax,xmm1;", 1, "66 0F 7E C8"},
      {"comis xmm0,xmm1;", 1, "0F 2F C1"},
      // the 64-bit syntax
      {"mov rax,rbx;", 2, "48 8B C3"},
      {"mov eax,ebx;", 2, "8B C3"},
      {"cmp rax,0;", 2, "48 81 F8 00 00 00 00"},
      {"mov rax,4886718345;", 2, "48 B8 89 67 45 23 01 00 00 00"},
      {"mov rax,0x123456789;", 2, "error"},
      {"mov eax,[ebx*4+sine];", 2, "error"},
      {"mov eax,[ebx*4+sine];", 1, "8B 04 9D 00 00 00 00"},
      {"push rbx;", 2, "53"},
      {"call rsi;", 2, "FF D6"},
      // absolute addresses on x86_64 take SIB 25, never the instruction-pointer-relative form
      {"mov eax,[0x10];", 2, "8B 04 25 10 00 00 00"},
      {"mov eax,[ecx*4];", 2, "8B 04 8D 00 00 00 00"},
      // 48-prefixed forms: without the prefix on x86_32, movsxd not at all there
      {"xchg rax,rbx;", 2, "48 87 C3"},
      {"xchg rax,rbx;", 1, "87 C3"},
      {"movzx rax,5;", 2, "48 C7 C0 05 00 00 00"},
      {"movzx rax,5;", 1, "C7 C0 05 00 00 00"},
      {"movsxd rax,ecx;", 2, "48 63 C1"},
      {"movsxd rax,ecx;", 1, "error"},
      {"x86_64; movsxd rax,ecx; x86; ret;", 1, "C3"},
      // absolute jump and call targets would be wrong once the code is moved
      {"call 100;", 1, "error"},
      {"jmp 0x40;", 2, "error"},
      {"je 5;", 1, "error"},
      // labels
      {"je l; add eax,5; l:", 1, "0F 84 06 00 00 00 81 C0 05 00 00 00"},
      {"l: ret; jmp l;", 1, "C3 E9 FA FF FF FF"},
      {"add: ret; jmp add;", 1, "C3 E9 FA FF FF FF"},
  };
  for (const ByteCase& c : cases) {
    // A failing row reports its text and target without stopping the remaining rows; the "error"
    // rows rely on AsmHex yielding that string for a failed compile.
    EXPECT_EQ(AsmHex(c.text, c.architecture), c.bytes) << c.text << " (target " << c.architecture << ")";
  }
}

TEST(AsmBytes, NamedAddressesAreRelocations) {
  // The __const name leaves only its addend 16 in the ten-byte movabs immediate and records the
  // name's location instead.
  auto code = CAsmCompiler::Compile("__const p_buffer0; x86_64; mov rcx,p_buffer0+16;", 2);
  ASSERT_FALSE(code->Failed());
  EXPECT_EQ(Hex(Bytes(*code)), "48 B9 10 00 00 00 00 00 00 00");
  ASSERT_EQ(code->Relocations().size(), 1u);
  EXPECT_TRUE(code->Relocations()[0].is64);
  // Offset 2 is the immediate's start, just past the 48 B9 prefix and opcode.
  EXPECT_EQ(code->Relocations()[0].offset, 2);
  EXPECT_EQ(code->Relocations()[0].addend, 16);
  // Patching adds the address to the stored addend: the low half 0x12345000 plus 16 gives 10 50 34
  // 12, and the high half 0x7FFF fills the upper four bytes.
  code->PatchAddress("p_buffer0", 0x12345000u, 0x7FFFu);
  EXPECT_EQ(Hex(Bytes(*code)), "48 B9 10 50 34 12 FF 7F 00 00");

  // On x86_32, mov eax,imm is C7 C0 plus imm32, so p's immediate sits at offset 2. The fld that
  // follows starts at byte 6, and its disp32 after D9 04 85 sits at 9. sine is relocated even
  // though this text never declares it.
  code = CAsmCompiler::Compile("__const p; mov eax,p-4; fld [eax*4+sine];", 1);
  ASSERT_FALSE(code->Failed());
  ASSERT_EQ(code->Relocations().size(), 2u);
  EXPECT_EQ(code->Relocations()[0].name, "p");
  EXPECT_EQ(code->Relocations()[0].offset, 2);
  EXPECT_EQ(code->Relocations()[0].addend, -4);
  EXPECT_FALSE(code->Relocations()[0].is64);
  EXPECT_EQ(code->Relocations()[1].name, "sine");
  EXPECT_EQ(code->Relocations()[1].offset, 9);
}

// Variables are [ebp + disp32] use sites; an element index counts elements of the variable.
TEST(AsmBytes, VariableOperandsBecomeUseSites) {
  // Element indexes scale by the element size: f[2] is 8 bytes on, d[2] is 16, and buf[ecx*4+16]
  // is 64. "8 byte" is taken as bytes, not elements.
  auto code = CAsmCompiler::Compile(
      "float f; double d; float buf[4];"
      "mov eax,f; fld f[2]; dfld d[2]; fld buf[8 byte]; fld later[2]; mulps xmm0,buf[ecx*4+16];", 1);
  ASSERT_FALSE(code->Failed());
  // Each of the five 6-byte loads holds a zero disp32 at offsets 2, 8, 14, 20 and 26. The mulps
  // adds a SIB byte (84 8D), which puts its disp32 at 34.
  EXPECT_EQ(Hex(Bytes(*code)),
            "8B 85 00 00 00 00 D9 85 00 00 00 00 DD 85 00 00 00 00 D9 85 00 00 00 00 D9 85 00 00 00 00 "
            "0F 59 84 8D 00 00 00 00");
  // Lists each use site of a variable as "offset+addend "; the result is empty when FindVar finds
  // no such name.
  auto sites = [&](const char* name) {
    std::string s;
    const CVar* v = code->FindVar(name);
    for (int i = 0; v && i < v->UseSiteCount(); ++i) {
      s += std::to_string(v->GetUseSite(i)->offset) + "+" + std::to_string(v->GetUseSite(i)->addend) + " ";
    }
    return s;
  };
  EXPECT_EQ(sites("f"), "2+0 8+8 ");
  EXPECT_EQ(sites("d"), "14+16 ");
  EXPECT_EQ(sites("buf"), "20+8 34+64 ");  // "8 byte" counts bytes, element 16 is 64 bytes on
  EXPECT_EQ(sites("later"), "26+8 ");      // undeclared: a float, 4 bytes per element
  // 12528 is 0x30F0, written at f's first use site with addend 0. The substring of 17 characters
  // covers the first six bytes.
  code->BindVarOffset("f", 12528);
  EXPECT_EQ(Hex(Bytes(*code)).substr(0, 17), "8B 85 F0 30 00 00");

  // A system name takes its offset, without the addend.
  EXPECT_EQ(AsmHex("mov eax,_CHANNEL_MASK_OFFSET[16 byte];", 1), "8B 85 50 10 00 00");
  // On x86_64 a variable is still [rbp+disp32], with the same bytes and no REX prefix.
  EXPECT_EQ(AsmHex("float x; mov eax,x;", 2), "8B 85 00 00 00 00");
}

// One row pairing the source text and target with objdump's Intel-syntax decoding of the emitted
// bytes.
struct DecodeCase {
  const char* text;
  int architecture;
  const char* objdump;
};

// Every operand form, decoded by binutils.
TEST(AsmBytes, ObjdumpNamesTheSameInstruction) {
  // The decoding shows choices the raw bytes hide. cmpps with predicate 4 is cmpneqps. On x86_32,
  // 64-bit register names fold to their 32-bit forms (mov rbx,7 decodes as mov ebx,0x7). imm with
  // one register becomes the three-operand imul.
  const DecodeCase cases[] = {
      {"ret;", 1, "ret"},
      {"fild [ebx];", 1, "fild DWORD PTR [ebx]"},
      {"inc ecx;", 1, "inc ecx"},
      {"dec [eax+ebx*2+4];", 1, "dec DWORD PTR [eax+ebx*2+0x4]"},
      {"push esi;", 1, "push esi"},
      {"pop [edi];", 1, "pop DWORD PTR [edi]"},
      {"call ebx;", 1, "call ebx"},
      {"push 100;", 1, "push 0x64"},
      {"l: jmp l;", 1, "jmp 0x0"},
      {"fld st(3);", 1, "fld st(3)"},
      {"fadd st(0),st(2);", 1, "fadd st,st(2)"},
      {"fadd st(2),st(0);", 1, "fadd st(2),st"},
      {"add eax,[esi];", 1, "add eax,DWORD PTR [esi]"},
      {"sub [ecx],edx;", 1, "sub DWORD PTR [ecx],edx"},
      {"mov [eax],cl;", 1, "mov BYTE PTR [eax],cl"},
      {"shl edx,cl;", 1, "shl edx,cl"},
      {"mov cl,[ebx];", 1, "mov cl,BYTE PTR [ebx]"},
      {"imul ecx,3;", 1, "imul ecx,ecx,0x3"},
      {"sar [eax],2;", 1, "sar DWORD PTR [eax],0x2"},
      {"and ebx,0xFF;", 1, "and ebx,0xff"},
      {"test [eax],1;", 1, "test DWORD PTR [eax],0x1"},
      {"imul eax,[ebx],10;", 1, "imul eax,DWORD PTR [ebx],0xa"},
      {"movhlps xmm1,xmm2;", 1, "movhlps xmm1,xmm2"},
      {"movlps xmm0,[eax];", 1, "movlps xmm0,QWORD PTR [eax]"},
      {"addps xmm1,[ebx+16];", 1, "addps xmm1,XMMWORD PTR [ebx+0x10]"},
      {"movsd [eax],xmm3;", 1, "movsd QWORD PTR [eax],xmm3"},
      {"movd ecx,xmm2;", 1, "movd ecx,xmm2"},
      {"cvtsi2ss xmm0,[eax];", 1, "cvtsi2ss xmm0,DWORD PTR [eax]"},
      {"movaps [ecx+eax*8],xmm7;", 1, "movaps XMMWORD PTR [ecx+eax*8],xmm7"},
      {"cvttss2si edx,[esi];", 1, "cvttss2si edx,DWORD PTR [esi]"},
      {"pslld xmm5,7;", 1, "pslld xmm5,0x7"},
      {"cmpps xmm1,xmm6,4;", 1, "cmpneqps xmm1,xmm6"},
      {"shufps xmm0,[eax],0x1B;", 1, "shufps xmm0,XMMWORD PTR [eax],0x1b"},
      {"mov rbx,7;", 1, "mov ebx,0x7"},
      {"cmp rax,rbx;", 1, "cmp eax,ebx"},
      {"mov [eax],rcx;", 1, "mov DWORD PTR [eax],ecx"},
      {"mov eax,[esp];", 1, "mov eax,DWORD PTR [esp]"},
      {"mov eax,[ebp];", 1, "mov eax,DWORD PTR [ebp+0x0]"},
      {"mov eax,[ebx+ecx*4+8];", 1, "mov eax,DWORD PTR [ebx+ecx*4+0x8]"},
      {"mov eax,[ecx*4];", 1, "mov eax,DWORD PTR [ecx*4+0x0]"},
      {"mov eax,[0x10];", 1, "mov eax,DWORD PTR ds:0x10"},
      {"mov eax,[0x10+ebx];", 1, "mov eax,DWORD PTR [ebx+0x10]"},
      {"mov eax,[ebx-8];", 1, "mov eax,DWORD PTR [ebx-0x8]"},
      {"float v; mov eax,v[ecx];", 1, "mov eax,DWORD PTR [ebp+ecx*1+0x0]"},
      {"mov rax,[rbx];", 2, "mov rax,QWORD PTR [rbx]"},
      {"mov [rcx+rdx*4],rsi;", 2, "mov QWORD PTR [rcx+rdx*4],rsi"},
      {"mov rdx,1234605616436508552;", 2, "movabs rdx,0x1122334455667788"},
      {"cmp rax,-5;", 2, "cmp rax,0xfffffffffffffffb"},
      {"movsxd rax,ecx;", 2, "movsxd rax,ecx"},
      {"movzx [rbx],9;", 2, "mov QWORD PTR [rbx],0x9"},
      {"xchg rax,[rdi];", 2, "xchg QWORD PTR [rdi],rax"},  // objdump names the operands the other way
      {"mov eax,[0x10];", 2, "mov eax,DWORD PTR ds:0x10"},
      {"mov eax,[ebp];", 2, "mov eax,DWORD PTR [rbp+0x0]"},
      {"movaps xmm0,[rbp+rax+4336];", 2, "movaps xmm0,XMMWORD PTR [rbp+rax*1+0x10f0]"},
      {"float x; addps xmm0,x;", 2, "addps xmm0,XMMWORD PTR [rbp+0x0]"},
      {"call rsi;", 2, "call rsi"},
  };
  for (const DecodeCase& c : cases) {
    auto code = CAsmCompiler::Compile(c.text, c.architecture);
    // ASSERT here ends the whole test at the first row that fails to assemble, since later rows
    // would decode empty output.
    ASSERT_FALSE(code->Failed()) << c.text;
    EXPECT_EQ(Objdump(Bytes(*code), c.architecture), c.objdump) << c.text << " (target " << c.architecture << ")";
  }
}

// One row pairing the source text and target with a GNU as spelling expected to produce the same
// bytes.
struct GasCase {
  const char* text;
  int architecture;
  const char* gas;  // the same instruction for GNU as, with the encoding choices spelled out
};

// The {load} and {disp32} pseudo-prefixes force GNU as onto the encoding this assembler picks
// where two are valid. For example, without {load}, as emits 89 D8 for mov eax,ebx instead of 8B
// C3.
TEST(AsmBytes, GnuAsMakesTheSameBytes) {
  const GasCase cases[] = {
      {"mov eax,ebx;", 1, "{load} mov eax,ebx"},
      {"mov eax,[esp];", 1, "mov eax,[esp]"},
      {"mov eax,[ebp];", 1, "{disp32} mov eax,[ebp]"},
      {"mov eax,[ebx+ecx*4+8];", 1, "{disp32} mov eax,[ebx+ecx*4+8]"},
      {"mov eax,[ecx*4];", 1, "mov eax,[ecx*4]"},
      {"add eax,ebx;", 1, "{load} add eax,ebx"},
      {"sub [ecx],edx;", 1, "sub [ecx],edx"},
      {"je l; add eax,ebx; l:", 1, "{disp32} je l\n{load} add eax,ebx\nl:"},
      {"movaps xmm0,xmm1;", 1, "{load} movaps xmm0,xmm1"},
      {"addpd xmm3,[ebx];", 1, "addpd xmm3,[ebx]"},
      {"cmpps xmm1,xmm6,4;", 1, "cmpps xmm1,xmm6,4"},
      {"pslld xmm0,3;", 1, "pslld xmm0,3"},
      {"movd eax,xmm1;", 1, "movd eax,xmm1"},
      {"cvttss2si eax,xmm1;", 1, "cvttss2si eax,xmm1"},
      {"fld st(3);", 1, "fld st(3)"},
      {"fistp [ecx];", 1, "fistp dword ptr [ecx]"},
      {"mov rax,rbx;", 2, "{load} mov rax,rbx"},
      {"mov eax,[0x10];", 2, "mov eax,[0x10]"},
      {"movaps xmm0,[rbp+rax+4336];", 2, "movaps xmm0,[rbp+rax+4336]"},
      {"mov rdx,1234605616436508552;", 2, "movabs rdx,0x1122334455667788"},
      {"movsxd rax,ecx;", 2, "movsxd rax,ecx"},
  };
  for (const GasCase& c : cases) {
    auto code = CAsmCompiler::Compile(c.text, c.architecture);
    ASSERT_FALSE(code->Failed()) << c.text;
    // Both sides are turned into hex text so that a mismatch prints readable bytes.
    EXPECT_EQ(Hex(Bytes(*code)), Hex(GnuAs(c.gas, c.architecture))) << c.text << " (target " << c.architecture << ")";
  }
}

}  // namespace
