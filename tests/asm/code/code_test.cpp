/*
 * Calls the assembler's helpers directly: parsing and formatting of literals, memory operand text,
 * register names and numbers, and lookup of system offsets by name. It also covers recording of
 * code faults, and CCompiledCode's stage buffers, variable use sites and address relocations. The
 * relocation test sets a fake wave-table lookup and removes it before reading the bytes, so the
 * values it checks were written when each reference was emitted. The last tests check the sizes
 * and clones of CodeVar and the exact bits of the built-in constants.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "asm/code_fault.h"
#include "asm/code_var.h"
#include "asm/compiled_code.h"
#include "platform/diagnostics.h"
#include "asm/literals.h"
#include "asm/operand_record.h"
#include "asm/system_names.h"

namespace {

// Integer texts accept hex and true or false, and stop at the first character that is not a digit.
// Hex wider than 32 bits gives all ones, while 0xFFFFFFFF wraps to -1.
TEST(AsmLiterals, ReadIntFloatAndDoubleTexts) {
  EXPECT_EQ(ParseIntLiteral("0xFF"), 255);
  EXPECT_EQ(ParseIntLiteral("true"), -1);
  EXPECT_EQ(ParseIntLiteral("false"), 0);
  EXPECT_EQ(ParseIntLiteral("12abc"), 12);
  EXPECT_EQ(ParseIntLiteral("-7"), -7);
  EXPECT_EQ(ParseIntLiteral("0xFFFFFFFF"), -1);
  EXPECT_EQ(ParseIntLiteral("0x123456789"), -1);  // saturates
  EXPECT_EQ(ParseIntLiteral(""), 0);

  // A hex float text is taken as raw bits, not as a value.
  EXPECT_EQ(std::bit_cast<uint32_t>(ParseFloatLiteral("0x80000000")), 0x80000000u);
  EXPECT_EQ(ParseFloatLiteral("0x3f800000"), 1.0f);
  EXPECT_EQ(ParseFloatLiteral("x1"), 0.0f);  // two characters: decimal
  EXPECT_EQ(std::bit_cast<uint32_t>(ParseFloatLiteral("true")), 0xFFFFFFFFu);
  EXPECT_EQ(ParseFloatLiteral("1.5"), 1.5f);

  // The same rules for doubles work on 64-bit patterns, and true sets all 64 bits.
  EXPECT_EQ(std::bit_cast<uint64_t>(ParseDoubleLiteral("0x3ff0000000000000")), 0x3ff0000000000000ull);
  EXPECT_EQ(std::bit_cast<uint64_t>(ParseDoubleLiteral("true")), ~0ull);
  EXPECT_EQ(ParseDoubleLiteral("-2.25"), -2.25);
}

TEST(AsmLiterals, FormatConstants) {
  EXPECT_EQ(FormatIntOperand(-42), "-42");
  // A float prints as the shortest decimal that reads back to the same bits.
  EXPECT_EQ(FormatFloatConstant(std::bit_cast<uint32_t>(0.1234567f)), "0.1234567");  // reads back exactly
  EXPECT_EQ(FormatFloatConstant(std::bit_cast<uint32_t>(0.5f)), "0.5");
  // The patterns written here in hex print as raw bits, while ordinary values and zero print as
  // decimals.
  EXPECT_EQ(FormatFloatConstant(0x80000000u), "0x80000000");
  EXPECT_EQ(FormatFloatConstant(0x7f800000u), "0x7f800000");
  EXPECT_EQ(FormatFloatConstant(0x7fc00000u), "0x7fc00000");
  EXPECT_EQ(FormatFloatConstant(std::bit_cast<uint32_t>(0.0f)), "0");
  EXPECT_EQ(FormatDoubleConstant(std::bit_cast<uint64_t>(2.5)), "2.5");
  EXPECT_EQ(FormatDoubleConstant(0x8000000000000000ull), "0x8000000000000000");
  EXPECT_EQ(FormatDoubleConstant(0xfff0000000000000ull), "0xfff0000000000000");
}

// Register 1 prints as ecx, and a memory operand with a variable name gets a byte suffix after its
// displacement.
TEST(AsmOperand, TextOfMemoryOperands) {
  AsmMemoryOperand m;
  m.variableName = "buf";
  m.indexRegister = 1;
  m.scale = '4';
  m.displacement = 16;
  EXPECT_EQ(m.ToText(), "buf[ecx*4+16byte]");
  m.variableName.clear();
  EXPECT_EQ(m.ToText(), "[ecx*4+16]");

  AsmMemoryOperand plain;
  plain.variableName = "gain";
  EXPECT_FALSE(plain.HasAddressPart());
  EXPECT_EQ(plain.ToText(), "gain");

  AsmMemoryOperand based;
  based.baseRegister = 0;
  based.displacement = -8;
  // A negative displacement keeps the plus sign, giving +-8, and an address name is appended last.
  EXPECT_EQ(based.ToText(), "[eax+-8]");
  based.addressName = "sine";
  EXPECT_EQ(based.ToText(), "[eax+-8+sine]");

  m.variableName = "v";
  // ClearAddress drops the register and displacement parts but keeps the variable name.
  m.ClearAddress();
  EXPECT_EQ(m.variableName, "v");
  EXPECT_FALSE(m.HasAddressPart());
  // The scale character is 1 shifted left by the size, so 3 gives '8'; a size too large to map,
  // such as 7, falls back to '1'.
  m.SetScaleFromSize(3);
  EXPECT_EQ(m.scale, '8');
  m.SetScaleFromSize(7);
  EXPECT_EQ(m.scale, '1');
}

TEST(AsmOperand, RegisterNamesAndNumbers) {
  // The second argument picks the register family; a number outside the family, or an unknown
  // family, gives an empty name.
  EXPECT_EQ(RegisterName(5, 2), "rbp");
  EXPECT_EQ(RegisterName(3, 3), "xmm3");
  EXPECT_EQ(RegisterName(2, 4), "st(2)");
  EXPECT_EQ(RegisterName(4, 0), "ah");
  EXPECT_EQ(RegisterName(9, 1), "");
  EXPECT_EQ(RegisterName(0x105, 1), "ebp");  // only the low byte counts
  EXPECT_EQ(RegisterName(1, 5), "");

  // RegisterNumber maps 32-bit, 64-bit, byte and xmm names to the same numbers, and throws
  // invalid_argument on a name it cannot complete.
  const std::pair<const char*, int> cases[] = {{"eax", 0}, {"ecx", 1}, {"edx", 2}, {"ebx", 3}, {"esp", 4},
                                               {"ebp", 5}, {"esi", 6}, {"edi", 7}, {"rsp", 4}, {"rdi", 7},
                                               {"cl", 1},  {"xmm7", 7}, {"xmm0", 0}};
  for (const auto& [name, number] : cases) EXPECT_EQ(RegisterNumber(name), number) << name;
  EXPECT_THROW(RegisterNumber("e"), std::invalid_argument);
  EXPECT_THROW(RegisterNumber("xmm"), std::invalid_argument);
}

// Names must match exactly, case included, and any name that is not a system offset, such as the
// constant _PI, gives -1.
TEST(AsmSystemNames, OffsetsAreExactAndCaseSensitive) {
  EXPECT_EQ(GetSystemOffset("_CHANNEL_GATE_OFFSET"), 4112);
  EXPECT_EQ(GetSystemOffset("_CHANNEL_GLOBAL_ID_OFFSET"), 4192);
  EXPECT_EQ(GetSystemOffset("_IS_POLY_PROCESS"), 4240);
  EXPECT_EQ(GetSystemOffset("_is_poly_process"), -1);
  EXPECT_EQ(GetSystemOffset("_PI"), -1);
}

TEST(AsmCodeFault, RecordsTheLastFaultAndClears) {
  // Clearing the recorded diagnostics first means the single debug line checked below comes from
  // this fault.
  plat::ResetDiagnostics();
  ClearCodeFault();
  CodeFaultRecord r = GetCodeFault();
  EXPECT_EQ(r.codeStart, nullptr);
  EXPECT_EQ(r.codeSize, 0);
  EXPECT_EQ(r.faultAddress, nullptr);

  alignas(16) static uint8_t block[100];
  // Recording keeps the start and size of the code block together with the fault address, and
  // writes one debug line with the address as 16 hex digits.
  EXPECT_EQ(RecordCodeFault(block, 100, block + 40), 1);
  r = GetCodeFault();
  EXPECT_EQ(r.codeStart, block);
  EXPECT_EQ(r.codeSize, 100);
  EXPECT_EQ(r.faultAddress, block + 40);
  const std::vector<std::string> out = plat::RecordedDebugOutput();
  ASSERT_EQ(out.size(), 1u);
  char expected[64];
  std::snprintf(expected, sizeof expected, "Assembler Exception at 0x%016llX\r\n",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block + 40)));
  EXPECT_EQ(out[0], expected);

  RecordCodeFault(block + 50, 10, block + 55);  // a later fault overwrites
  EXPECT_EQ(GetCodeFault().codeStart, block + 50);
  ClearCodeFault();
  EXPECT_EQ(GetCodeFault().faultAddress, nullptr);
}

std::vector<uint8_t> Bytes(const CCompiledCode& c, int buffer) {
  const uint8_t* p = c.GetStageCode(buffer);
  return std::vector<uint8_t>(p, p + c.GetStageSize(buffer));
}

// A new object starts on buffer 1 with target 1. SetStage clamps to 0..3 and returns the buffer it
// chose.
TEST(CompiledCode, StagesClampAndEmitLittleEndian) {
  CCompiledCode c;
  EXPECT_EQ(c.CurrentBuffer(), 1);
  EXPECT_EQ(c.TargetArchitecture(), 1);
  EXPECT_EQ(c.SetStage(-1), 0);
  EXPECT_EQ(c.SetStage(9), 3);
  c.EmitDword(0x11223344);
  // EmitQword takes the low and high 32-bit halves in that order, so -1 and 2 give FF FF FF FF 02
  // 00 00 00.
  c.EmitQword(-1, 2);
  EXPECT_EQ(Bytes(c, 3), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}));
  // Buffer numbers outside 0..3 give a null pointer, size 0 and nothing copied.
  EXPECT_EQ(c.GetStageCode(4), nullptr);
  EXPECT_EQ(c.GetStageSize(4), 0);
  uint8_t dst[16] = {};
  EXPECT_EQ(c.CopyStageCode(dst, 3), 12);
  EXPECT_EQ(c.CopyStageCode(dst, 4), 0);
  c.SetFailed(true);
  // Reset empties the buffers, clears the failed flag and selects buffer 1 again.
  c.Reset();
  EXPECT_FALSE(c.Failed());
  EXPECT_EQ(c.GetStageSize(3), 0);
  EXPECT_EQ(c.CurrentBuffer(), 1);
}

// After 0x90 come _PI at 1 and at 5 (addend 8), the system offset at 9, _DSQRT2 at 13 and level at
// 17, 21 bytes in all. Only the three named variables are created. Built-in names get their
// constant values, and an unknown name becomes a float of zeros.
TEST(CompiledCode, VariableReferencesBecomeUseSites) {
  CCompiledCode c;
  c.EmitByte(0x90);
  c.EmitVarRef("_PI", 0);
  c.EmitVarRef("_PI", 8);
  c.EmitVarRef("_CHANNEL_MASK_OFFSET", 16);  // system offsets take no addend
  c.EmitVarRef("_DSQRT2", 0);
  c.EmitVarRef("level", 4);
  ASSERT_EQ(c.Vars().size(), 3u);
  auto* pi = dynamic_cast<CVarFloat*>(c.FindVar("_PI"));
  ASSERT_NE(pi, nullptr);
  EXPECT_EQ(pi->LaneBits(3), 0x40490FDBu);
  ASSERT_EQ(pi->UseSiteCount(), 2);
  EXPECT_EQ(pi->GetUseSite(1)->offset, 5);
  EXPECT_EQ(pi->GetUseSite(1)->addend, 8);
  EXPECT_EQ(pi->GetUseSite(2), nullptr);
  auto* sqrt2 = dynamic_cast<CVarDouble*>(c.FindVar("_DSQRT2"));
  ASSERT_NE(sqrt2, nullptr);
  EXPECT_EQ(sqrt2->Lane(2), 1.4142135623730951);
  auto* level = dynamic_cast<CVarFloat*>(c.FindVar("level"));
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->Lane(0), 0.0f);
  EXPECT_EQ(c.FindVar("Level"), nullptr);

  // Binding writes the offset plus each site's addend, 12528 and 12536; a name with no variable is
  // ignored.
  c.BindVarOffset("_PI", 12528);
  c.BindVarOffset("nothing", 5);
  std::vector<uint8_t> b = Bytes(c, 1);
  ASSERT_EQ(b.size(), 21u);
  auto at = [&](int i) { uint32_t v; std::memcpy(&v, &b[i], 4); return v; };
  EXPECT_EQ(at(1), 12528u);
  EXPECT_EQ(at(5), 12536u);
  // The system offset value itself was written at emit time, with no variable behind it.
  EXPECT_EQ(at(9), 4176u);
  EXPECT_EQ(pi->Offset(), 12528);
}

// Only sine resolves; every other name gives address 0.
uint64_t FakeWaveTables(std::string_view name) { return name == "sine" ? 0x7FFF12345000ull : 0; }

// The 32-bit reference takes the low half of the sine address plus 8, 0x12345008. The 64-bit one
// at offset 4 takes the whole address minus 4. p_buf resolves to 0 at offset 12.
TEST(CompiledCode, AddressRelocationsArePatchedInPlace) {
  SetWaveTableAddressLookup(&FakeWaveTables);
  CCompiledCode c;
  c.EmitAddressRef("sine", 8);
  c.EmitAddressRef64("sine", -4);
  c.EmitAddressRef("p_buf", 0);
  SetWaveTableAddressLookup(nullptr);
  ASSERT_EQ(c.Relocations().size(), 3u);
  EXPECT_EQ(c.Relocations()[0].addend, 8);
  EXPECT_TRUE(c.Relocations()[1].is64);
  EXPECT_EQ(c.Relocations()[1].offset, 4);
  std::vector<uint8_t> b = Bytes(c, 1);
  uint32_t lo;
  uint64_t full;
  std::memcpy(&lo, &b[0], 4);
  std::memcpy(&full, &b[4], 8);
  EXPECT_EQ(lo, 0x12345008u);
  EXPECT_EQ(full, 0x7FFF12344FFCull);  // the whole pointer, never a truncated one

  // PatchAddress takes the low then the high half of the new address, and rewrites every
  // relocation with that name, each with its own addend.
  c.PatchAddress("sine", 0, 1);
  b = Bytes(c, 1);
  std::memcpy(&lo, &b[0], 4);
  std::memcpy(&full, &b[4], 8);
  EXPECT_EQ(lo, 8u);
  EXPECT_EQ(full, 0xFFFFFFFCull);  // high 1, low 0, addend -4
  c.PatchAddress("p_buf", 0xA0, 0);
  std::memcpy(&lo, &Bytes(c, 1)[12], 4);
  EXPECT_EQ(lo, 0xA0u);
}

// A float array element takes 16 bytes, four lanes of 4, so 16 elements make 256 bytes.
TEST(CodeVar, CloneCopiesValuesOffsetAndUseSites) {
  CVarFloatArray a("buf", 16);
  a.SetMode(kInitRandom);
  a.SetOffset(40);
  a.AddUseSite(3, 8, 2);
  EXPECT_EQ(a.LaneSize(), 4);
  EXPECT_EQ(a.ByteSize(), 256);
  std::unique_ptr<CVar> c = a.Clone();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Name(), "buf");
  EXPECT_EQ(c->VarType(), CVar::kFloatArray);
  EXPECT_EQ(c->Offset(), 40);
  ASSERT_EQ(c->UseSiteCount(), 1);
  EXPECT_EQ(c->GetUseSite(0)->buffer, 2);
  EXPECT_EQ(static_cast<CVarFloatArray&>(*c).Mode(), kInitRandom);
  EXPECT_EQ(CVarMemRef("m").ByteSize(), 48);
  EXPECT_EQ(CVarMemArrayRef("m").ByteSize(), 64);
  EXPECT_EQ(CVarDouble("d").ByteSize(), 32);
}

}  // namespace

namespace {

// Every lane of a float constant holds the same bits, and the double constants are checked in lane
// 3.
TEST(AsmSystemNames, BuiltInConstantsHaveTheirExactBitPatterns) {
  CCompiledCode c;
  for (const char* n : {"_PI", "_E", "_SQRT2", "_DPI", "_DE", "_DSQRT2"}) c.EmitVarRef(n, 0);
  const std::pair<const char*, uint32_t> floats[] = {{"_PI", 0x40490FDBu}, {"_E", 0x402DF854u}, {"_SQRT2", 0x3FB504F3u}};
  for (const auto& [name, bits] : floats) {
    auto* v = dynamic_cast<CVarFloat*>(c.FindVar(name));
    ASSERT_NE(v, nullptr) << name;
    for (int l = 0; l < 4; ++l) EXPECT_EQ(v->LaneBits(l), bits) << name;
  }
  const std::pair<const char*, double> doubles[] = {
      {"_DPI", 3.141592653589793}, {"_DE", 2.718281828459045}, {"_DSQRT2", 1.4142135623730951}};
  for (const auto& [name, value] : doubles) {
    auto* v = dynamic_cast<CVarDouble*>(c.FindVar(name));
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(v->Lane(3), value) << name;
  }
  EXPECT_EQ(kFirstDataOffset, 12528);
  // The analyser history is 256 entries of 32 bytes, and it ends exactly where variable data
  // begins.
  EXPECT_EQ(kAnalyserHistoryOffset + 255 * 32 + 32, kFirstDataOffset);  // the last double entry ends there
}

}  // namespace
