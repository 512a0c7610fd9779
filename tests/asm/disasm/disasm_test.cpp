/*
 * Tests the x86 disassembler against the text syntax the assembler accepts. It covers single
 * instructions decoded from hex, register names that depend on the target, error text and end
 * positions on bad input, listing layout with skip and limit, and round trips where disassembled
 * text assembles back to the same bytes. Helpers turn space-separated hex into bytes, decode one
 * instruction from offset 0, build listings and assemble text to its stage-1 code. Targets are
 * passed as 1 for 32-bit and 2 for 64-bit x86.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "../asm_forms.h"
#include "asm/asm_compiler.h"
#include "asm/compiled_code.h"
#include "asm/disassembler.h"

namespace {

// Each token is read as hex by strtoul and narrowed to a byte; a token strtoul cannot read becomes
// 0.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> b;
  for (const std::string& x : asmforms::Split(hex, ' ')) b.push_back(static_cast<uint8_t>(std::strtoul(x.c_str(), nullptr, 16)));
  return b;
}

// The bound passed is the index of the last byte, not the size, so an instruction that fits
// exactly leaves p equal to bytes.size(); end receives that position when asked for.
std::string Decode(const std::vector<uint8_t>& bytes, std::ptrdiff_t* end = nullptr) {
  std::string text;
  std::ptrdiff_t p = 0;
  DisassembleInstruction(text, bytes.data(), p, static_cast<std::ptrdiff_t>(bytes.size()) - 1);
  if (end) *end = p;
  return text;
}

std::string Listing(const std::vector<uint8_t>& bytes, std::ptrdiff_t skip, int limit) {
  return DisassembleListing(bytes.data(), static_cast<std::ptrdiff_t>(bytes.size()), skip, limit);
}

// Returns an empty vector when compilation fails, which the round-trip test checks; otherwise it
// returns the bytes of stage index 1, where assembled instructions land.
std::vector<uint8_t> Assemble(const std::string& text, int target) {
  auto code = CAsmCompiler::Compile(text, target);
  if (code->Failed()) return {};
  const uint8_t* p = code->GetStageCode(1);
  return std::vector<uint8_t>(p, p + code->GetStageSize(1));
}

TEST(Disassembler, DecodesInTheAssemblersSyntax) {
  // Zero displacements are left out of the text ([ebp] for a 32-bit zero), and an address with no
  // base prints as a plain number ([0], [16]). Negative displacements and immediates print signed,
  // so F8 reads as -8 and FF FF FF FF as -1.
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"01 C8", "add eax,ecx;"},
      {"8B 85 10 10 00 00", "mov eax,[ebp+4112];"},
      {"0F 59 04 8D 00 00 00 00", "mulps xmm0,[ecx*4];"},  // SIB, mod 0, base 5: no base
      {"F3 0F 11 45 08", "movss [ebp+8],xmm0;"},           // an 8-bit displacement
      {"8B 45 F8", "mov eax,[ebp-8];"},
      {"8B 84 8B F0 FF FF FF", "mov eax,[ebx+ecx*4-16];"},
      {"8B 04 24", "mov eax,[esp];"},
      {"8B 85 00 00 00 00", "mov eax,[ebp];"},
      {"8B 05 00 00 00 00", "mov eax,[0];"},
      {"8B 04 25 10 00 00 00", "mov eax,[16];"},
      {"DE C1", "faddp;"},
      {"DE C2", "faddp st(2),st(0);"},
      {"DE E9", "fsubp;"},
      {"D9 C0", "fld st(0);"},
      {"D9 C9", "fxch;"},
      {"D9 CB", "fxch st(3);"},
      {"D9 FD", "fscale;"},
      {"DC EA", "fsub st(2),st(0);"},
      {"DC 00", "dfadd [eax];"},
      {"DB F1", "fcomi st(1);"},
      {"0F 84 F0 FF FF FF", "je -16;"},
      {"C1 E0 03", "shl eax,3;"},
      {"68 FF FF FF FF", "push -1;"},
      {"0F 12 C1", "movhlps xmm0,xmm1;"},
      {"0F 12 00", "movlps xmm0,[eax];"},
      {"0F C2 CA 06", "cmpps xmm1,xmm2,6;"},
      {"66 0F 72 F0 03", "pslld xmm0,3;"},
      {"66 0F 7E C8", "movd eax,xmm1;"},
      {"F3 0F 2C C1", "cvttss2si eax,xmm1;"},
      {"0F 2F C1", "comis xmm0,xmm1;"},
      {"66 0F 2E C1", "ucomid xmm0,xmm1;"},
      {"8A CA", "mov cl,edx;"},
      {"88 08", "mov [eax],cl;"},
      {"48 8B C3", "mov rax,rbx;"},
      {"48 B9 FF FF FF FF FF FF FF FF", "mov rcx,-1;"},
      {"48 63 C1", "movsxd rax,ecx;"},
      {"48 81 F8 00 00 00 00", "cmp rax,0;"},
      {"48 C7 03 09 00 00 00", "movzx [ebx],9;"},
      {"FF D6", "call esi;"},
      {"C3", "ret;"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = FromHex(c.bytes);
    std::ptrdiff_t end = 0;
    EXPECT_EQ(Decode(bytes, &end), c.text) << c.bytes;
    // The position must stop exactly after the instruction, so a decoder that reads too many or
    // too few ModRM, SIB or displacement bytes fails here even when the text matches.
    EXPECT_EQ(end, static_cast<std::ptrdiff_t>(bytes.size())) << c.bytes;
  }
}

// On x86_64 push, pop, call and jmp take operands of the stack's width: their registers and
// the registers of their addresses are the 64-bit ones; other instructions keep their names.
TEST(Disassembler, StackWidthOperandsOfTheTarget) {
  const struct {
    const char* bytes;
    const char* x86_32;
    const char* x86_64;
  } cases[] = {
      {"50", "push eax;", "push rax;"},
      {"5D", "pop ebp;", "pop rbp;"},
      {"FF 75 08", "push [ebp+8];", "push [rbp+8];"},
      {"8F 44 8B F8", "pop [ebx+ecx*4-8];", "pop [rbx+rcx*4-8];"},
      {"FF D6", "call esi;", "call rsi;"},
      {"FF 55 10", "call [ebp+16];", "call [rbp+16];"},
      {"FF E0", "jmp eax;", "jmp rax;"},
      {"FF 65 10", "jmp [ebp+16];", "jmp [rbp+16];"},
      {"68 FF FF FF FF", "push -1;", "push -1;"},
      {"8B 45 08", "mov eax,[ebp+8];", "mov eax,[ebp+8];"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = FromHex(c.bytes);
    // The same bytes are decoded once per target and must consume the same length on both.
    for (int target : {1, 2}) {
      std::string text;
      std::ptrdiff_t p = 0;
      DisassembleInstruction(text, bytes.data(), p, static_cast<std::ptrdiff_t>(bytes.size()) - 1, target);
      EXPECT_EQ(text, target == 1 ? c.x86_32 : c.x86_64) << c.bytes;
      EXPECT_EQ(p, static_cast<std::ptrdiff_t>(bytes.size())) << c.bytes;
    }
  }
  // The 64-bit texts of the memory forms assemble to the same bytes on x86_64.
  for (const char* text : {"push [rbp+8];", "pop [rbx+rcx*4-8];", "call [rbp+16];", "push rax;"}) {
    // Each text is assembled for target 2 and must disassemble back to itself, so these 64-bit
    // register names are accepted as input as well as produced as output.
    const std::vector<uint8_t> bytes = Assemble(text, 2);
    std::string back;
    std::ptrdiff_t p = 0;
    DisassembleInstruction(back, bytes.data(), p, static_cast<std::ptrdiff_t>(bytes.size()) - 1, 2);
    EXPECT_EQ(back, text);
  }
  // A listing reads the code of the target that runs here unless told otherwise.
  const std::vector<uint8_t> push = FromHex("FF 75 08");
  // A listing line pads the text to 30 columns, then adds a tab, then // and the bytes in
  // lowercase hex, and ends in CRLF.
  EXPECT_EQ(DisassembleListing(push.data(), 3, 0, 1, 1), "push [ebp+8];                 \t// ff 75 08\r\n");
  // With no target argument the listing uses CCompiledCode::BuildTarget(), the target of the
  // running build.
  EXPECT_EQ(DisassembleListing(push.data(), 3, 0, 1), DisassembleListing(push.data(), 3, 0, 1, CCompiledCode::BuildTarget()));
}

TEST(Disassembler, FailuresGiveTheErrorTextAndEndTheRange) {
  // The error dump lists ten bytes per line, and the blank lines after it shrink as lines are
  // added: one dump line is followed by four empty lines, two by three, so the block keeps its
  // height.
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"90", "\r\n<-ERROR->\r\n90 \r\n\r\n\r\n\r\n\r\n"},                 // not in the tables
      {"66 90", "\r\n<-ERROR->\r\n66 90 \r\n\r\n\r\n\r\n\r\n"},           // 66 without 0F
      {"81 D0 01 00 00 00", "\r\n<-ERROR->\r\n81 d0 01 00 00 00 \r\n\r\n\r\n\r\n\r\n"},  // /2 of the group
      {"0F", "\r\n<-ERROR->\r\n0f \r\n\r\n\r\n\r\n\r\n"},                 // second byte missing
      {"DE", "\r\n<-ERROR->\r\nde \r\n\r\n\r\n\r\n\r\n"},
      {"DE 00", "\r\n<-ERROR->\r\nde 00 \r\n\r\n\r\n\r\n\r\n"},           // no memory forms
      {"48 01 C8", "\r\n<-ERROR->\r\n48 01 c8 \r\n\r\n\r\n\r\n\r\n"},     // 48 only before the 64-bit forms
      {"90 01 02 03 04 05 06 07 08 09 0A 0B",
       "\r\n<-ERROR->\r\n90 01 02 03 04 05 06 07 08 09 \r\n0a 0b \r\n\r\n\r\n\r\n"},
      {"8B 85 10 10", "mov <-ERROR->"},                                    // displacement cut off
      {"0F 84 F0 FF", "je <-ERROR->"},
      {"0F 12", "movhlps <-ERROR->"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = FromHex(c.bytes);
    std::ptrdiff_t end = 0;
    EXPECT_EQ(Decode(bytes, &end), c.text) << c.bytes;
    // On failure the position is moved ten past the last index, so a caller looping over the range
    // stops. A known mnemonic with cut-off operands keeps the mnemonic in front of the marker.
    EXPECT_EQ(end, static_cast<std::ptrdiff_t>(bytes.size()) - 1 + 10) << c.bytes;
  }
}

TEST(Disassembler, ListingLinesSkipAndLimit) {
  const std::string addLine = "add eax,ecx;                  \t// 01 c8\r\n";
  EXPECT_EQ(Listing(FromHex("01 C8"), 0, 400), addLine);
  // In a listing the error block is followed by one more CRLF than Decode returns.
  EXPECT_EQ(Listing(FromHex("01 C8 90"), 0, 400), addLine + "\r\n<-ERROR->\r\n90 \r\n\r\n\r\n\r\n\r\n\r\n");

  const std::vector<uint8_t> five = FromHex("01 C8 03 C3 2B D1 33 C0 C3 C3");
  // The trailer counts bytes left unlisted, not instructions: the two lines use 4 of the 10 bytes,
  // leaving 6.
  EXPECT_EQ(Listing(five, 0, 2), addLine + "add eax,ebx;                  \t// 03 c3\r\n// there are 6 more machine codes\r\n");
  // instructions that start within the skipped bytes use no line
  EXPECT_EQ(Listing(five, 4, 2),
            "sub edx,ecx;                  \t// 2b d1\r\n"
            "xor eax,eax;                  \t// 33 c0\r\n"
            "// there are 2 more machine codes\r\n");
  // Skipping 3 bytes drops add eax,ebx, which starts at offset 2, so listing resumes at offset 4.
  // With limit 400 every remaining instruction is listed and no trailer is written.
  EXPECT_EQ(Listing(five, 3, 400),
            "sub edx,ecx;                  \t// 2b d1\r\nxor eax,eax;                  \t// 33 c0\r\n"
            "ret;                          \t// c3\r\nret;                          \t// c3\r\n");
  // Limit 0 lists nothing and reports all 10 bytes as remaining; an empty range gives an empty
  // string with no trailer.
  EXPECT_EQ(Listing(five, 0, 0), "// there are 10 more machine codes\r\n");
  EXPECT_EQ(Listing({}, 0, 400), "");
  // a text longer than the column is not cut
  EXPECT_EQ(Listing(FromHex("0F 59 84 8B 10 10 00 00"), 0, 1), "mulps xmm0,[ebx+ecx*4+4112];  \t// 0f 59 84 8b 10 10 00 00\r\n");
}

// Builds an expected line the way the listing pads it: the text is widened to at least 30 columns
// with spaces, never cut, and the bytes argument must carry its own leading space.
std::string Line(std::string text, const char* bytes) {
  text.resize(std::max<size_t>(text.size(), 30), ' ');
  return text + "\t//" + bytes + "\r\n";
}

// A listing of x86_64 code as the run time assembles it: variables bound, a jump resolved.
TEST(Disassembler, ListsAssembledCode) {
  auto code = CAsmCompiler::Compile(
      "float g; x86_64; movaps xmm0,[rbp+4112]; mulps xmm0,g; mov rax,[rbp+16]; cmp rax,0; je l; add eax,1; l: ret;",
      CAsmMem::kX86_64);
  ASSERT_FALSE(code->Failed());
  // Binding g to 12528 patches the mulps displacement to f0 30 00 00, which is 12528
  // little-endian. Addresses in the x86_64 listing still name ebp; only the 48-prefixed register
  // forms use 64-bit names.
  code->BindVarOffset("g", 12528);
  // je l resolves to 6, the length of the add eax,1 it jumps over, because the displacement counts
  // from the end of the jump.
  EXPECT_EQ(DisassembleListing(code->GetStageCode(1), code->GetStageSize(1), 0, 400),
            Line("movaps xmm0,[ebp+4112];", " 0f 28 85 10 10 00 00") + Line("mulps xmm0,[ebp+12528];", " 0f 59 85 f0 30 00 00") +
                Line("mov rax,[ebp+16];", " 48 8b 85 10 00 00 00") + Line("cmp rax,0;", " 48 81 f8 00 00 00 00") +
                Line("je 6;", " 0f 84 06 00 00 00") + Line("add eax,1;", " 81 c0 01 00 00 00") + Line("ret;", " c3"));
}

// Every form of the tables: the listing of the assembled bytes assembles to the same bytes.
TEST(Disassembler, EveryFormRoundTrips) {
  for (int target : {1, 2}) {
    for (const asmforms::Sample& s : asmforms::Samples(target)) {
      // Refused samples are skipped, so only texts that assemble take part.
      if (s.refused) continue;
      const std::vector<uint8_t> bytes = Assemble(s.text, target);
      ASSERT_FALSE(bytes.empty()) << s.text;
      std::ptrdiff_t end = 0;
      const std::string text = Decode(bytes, &end);
      EXPECT_EQ(end, static_cast<std::ptrdiff_t>(bytes.size())) << s.text << " -> " << text;
      if (s.label) {
        // a jump to its own first byte: the displacement is minus its length
        const std::string mnemonic = text.substr(0, text.find(' '));
        EXPECT_EQ(text, mnemonic + " -" + std::to_string(bytes.size()) + ";") << s.text;
        // The decoded number cannot be fed back as a label, so the mnemonic is reassembled with a
        // label on itself and must give the same bytes.
        EXPECT_EQ(Assemble("l: " + mnemonic + " l;", target), bytes) << s.text << " -> " << text;
        continue;
      }
      // Every other form must reassemble from its disassembled text to identical bytes for the
      // same target.
      EXPECT_EQ(Assemble(text, target), bytes) << s.text << " (target " << target << ") -> " << text;
    }
  }
}

}  // namespace
