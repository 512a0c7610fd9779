// Every mnemonic and operand form of the instruction tables, on both targets, checked against
// binutils: objdump must decode the same instruction, and GNU as must make the same bytes for
// the register-only forms. One objdump and one as run per target.
#include <gtest/gtest.h>

#include <cstdio>

#include "../asm_forms.h"
#include "asm/code_var.h"
#include "asm_test_util.h"

namespace {
using namespace asmtest;

// objdump shows branch targets as 0x and lowercase hex without leading zeros. A sample's "$L"
// placeholder becomes its own offset, so offset 300 gives "0x12c".
std::string HexAddress(size_t offset) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%zx", offset);
  return b;
}

// 244 pins the size of the mnemonic table. Each listed text is a real x86 instruction that the
// language leaves out, so it must assemble to "error".
TEST(AsmTables, ExactlyTheMnemonicsOfTheLanguage) {
  EXPECT_EQ(asmforms::AllMnemonics().size(), 244u);
  for (const char* text : {"lea eax,[ebx];", "neg eax;", "nop;", "movq xmm0,xmm1;", "fabs;", "fchs;", "jecxz l; l:"}) {
    EXPECT_EQ(AsmHex(text, 1), "error") << text;
  }
}

// A variable operand takes the memory row of push; a double variable's element index 2 is its
// second pair of lanes.
TEST(AsmTables, VariablesInTheNewForms) {
  // push v uses FF /6 with a disp32 (FF B5). d[2] gives addend 16, its second pair of double
  // lanes, and v[1] gives addend 4.
  auto code = CAsmCompiler::Compile("float v; double d; push v; addpd xmm0,d[2]; fisttp v[1]; dfstp d;", 1);
  ASSERT_FALSE(code->Failed());
  EXPECT_EQ(Hex(Bytes(*code)), "FF B5 00 00 00 00 66 0F 58 85 00 00 00 00 DB 8D 00 00 00 00 DD 9D 00 00 00 00");
  const CVar* d = code->FindVar("d");
  // d has two use sites, addpd and then dfstp, in text order.
  ASSERT_TRUE(d && d->UseSiteCount() == 2);
  EXPECT_EQ(d->GetUseSite(0)->addend, 16);
  EXPECT_EQ(code->FindVar("v")->GetUseSite(1)->addend, 4);
}

// The parameter is the target: 1 for x86_32, 2 for x86_64.
class AsmTablesOnTarget : public ::testing::TestWithParam<int> {};

// Packs every accepted sample into one byte stream so objdump runs once per target. Refused
// samples must fail and add no bytes, so later offsets stay exact.
TEST_P(AsmTablesOnTarget, ObjdumpDecodesEveryForm) {
  const int target = GetParam();
  const std::vector<asmforms::Sample> samples = asmforms::Samples(target);
  ASSERT_GT(samples.size(), 400u);
  std::vector<uint8_t> all;
  std::vector<std::pair<size_t, const asmforms::Sample*>> placed;
  for (const asmforms::Sample& s : samples) {
    auto code = CAsmCompiler::Compile(s.text, target);
    if (s.refused) {
      EXPECT_TRUE(code->Failed()) << s.text << " (target " << target << ")";
      continue;
    }
    ASSERT_FALSE(code->Failed()) << s.text << " (target " << target << ")";
    const std::vector<uint8_t> b = Bytes(*code);
    ASSERT_FALSE(b.empty()) << s.text;
    placed.push_back({all.size(), &s});
    all.insert(all.end(), b.begin(), b.end());
  }
  const std::map<int, std::string> decoded = ObjdumpAll(all, target);
  for (const auto& [offset, s] : placed) {
    std::string expected = s->objdump;
    if (size_t l = expected.find("$L"); l != std::string::npos) expected.replace(l, 2, HexAddress(offset));
    // A match requires objdump to begin an instruction at exactly the sample's offset; a
    // misdecoded earlier sample shifts the boundaries and shows up here.
    auto it = decoded.find(static_cast<int>(offset));
    EXPECT_TRUE(it != decoded.end() && it->second == expected)
        << s->text << " (target " << target << "): objdump shows \""
        << (it != decoded.end() ? it->second : std::string("nothing")) << "\", expected \"" << expected << "\"";
  }
}

TEST_P(AsmTablesOnTarget, GnuAsMakesTheSameBytesForRegisterForms) {
  const int target = GetParam();
  std::string source;
  std::vector<uint8_t> ours;
  std::vector<std::pair<size_t, const asmforms::Sample*>> placed;
  const std::vector<asmforms::Sample> samples = asmforms::Samples(target);
  for (const asmforms::Sample& s : samples) {
    // Samples without a GNU as line, and refused samples, add neither bytes nor source, so both
    // streams stay in step.
    if (s.gnuAs.empty() || s.refused) continue;
    auto code = CAsmCompiler::Compile(s.text, target);
    ASSERT_FALSE(code->Failed()) << s.text;
    const std::vector<uint8_t> b = Bytes(*code);
    placed.push_back({ours.size(), &s});
    ours.insert(ours.end(), b.begin(), b.end());
    source += s.gnuAs + "\n";
  }
  ASSERT_GT(placed.size(), 150u);
  const std::vector<uint8_t> gnu = GnuAs(source, target);
  ASSERT_FALSE(gnu.empty()) << "GNU as refused the source:\n" << source;
  // Identical streams pass; otherwise the loop below finds the first slice that differs.
  if (gnu == ours) return;
  // Name the first instruction whose bytes differ.
  for (size_t i = 0; i < placed.size(); ++i) {
    const size_t from = placed[i].first;
    const size_t to = i + 1 < placed.size() ? placed[i + 1].first : ours.size();
    const std::vector<uint8_t> mine(ours.begin() + from, ours.begin() + to);
    // The bounds are clamped to gnu.size(), so a shorter GNU output gives a short or empty slice
    // rather than reading past its end.
    const std::vector<uint8_t> theirs(gnu.begin() + std::min(from, gnu.size()), gnu.begin() + std::min(to, gnu.size()));
    if (mine != theirs) {
      ADD_FAILURE() << placed[i].second->text << " (target " << target << "): " << Hex(mine) << ", GNU as \""
                    << placed[i].second->gnuAs << "\": " << Hex(theirs);
      return;
    }
  }
  // Every slice matched, so the outputs differ only in length: GNU as made bytes beyond the end of
  // ours.
  ADD_FAILURE() << "GNU as made " << gnu.size() << " bytes, the assembler " << ours.size();
}

INSTANTIATE_TEST_SUITE_P(Targets, AsmTablesOnTarget, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == 1 ? "x86_32" : "x86_64"; });

}  // namespace
