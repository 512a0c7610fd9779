#include <gtest/gtest.h>

#include "platform/diagnostics.h"
#include "asm_test_util.h"

namespace {
using namespace asmtest;

class AsmDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ResetDiagnostics();
  }
  static std::string Output() { return plat::RecordedDebugText(); }
};

TEST_F(AsmDriver, StageStatementsSelectBuffers) {
  auto code = CAsmCompiler::Compile("ret; stage0; cdq; stage1; rdtsc; stage3; ret; stage 2; cdq;", 1);
  ASSERT_FALSE(code->Failed());
  EXPECT_EQ(Hex(Bytes(*code, 0)), "99");
  EXPECT_EQ(Hex(Bytes(*code, 1)), "C3 99");
  EXPECT_EQ(Hex(Bytes(*code, 2)), "0F 31");
  EXPECT_EQ(Hex(Bytes(*code, 3)), "C3");
  EXPECT_EQ(code->TargetArchitecture(), 1);
}

TEST_F(AsmDriver, LabelsResolveWithinTheirStage) {
  // the first definition in a stage wins; each stage has labels of its own
  EXPECT_EQ(AsmHex("l: ret; l: cdq; jmp l;", 1), "C3 99 E9 F9 FF FF FF");
  auto code = CAsmCompiler::Compile("stage0; l: jmp l; stage1; ret; l: jne l;", 1);
  ASSERT_FALSE(code->Failed());
  EXPECT_EQ(Hex(Bytes(*code, 0)), "E9 FB FF FF FF");
  EXPECT_EQ(Hex(Bytes(*code, 2)), "C3 0F 85 FA FF FF FF");
  EXPECT_TRUE(Output().empty());
}

// A jump to a label that its stage does not define fails like a syntax error.
TEST_F(AsmDriver, JumpToALabelOfAnotherStageFails) {
  auto code = CAsmCompiler::Compile("stage1; float v; jmp there; stage2; there: ret;", 2);
  EXPECT_TRUE(code->Failed());
  EXPECT_EQ(code->TargetArchitecture(), 1);
  EXPECT_TRUE(code->Vars().empty());
  for (int b = 0; b < 4; ++b) EXPECT_EQ(code->GetStageSize(b), 0);
  EXPECT_EQ(Output(), "ASM Code Error near: undefined label there\r\n");
}

TEST_F(AsmDriver, InactiveSectionsEmitNothingButDeclare) {
  auto code = CAsmCompiler::Compile("x86_64; streamin in0; mov rax,5; here: x86; ret;", 1);
  ASSERT_FALSE(code->Failed());
  EXPECT_EQ(Hex(Bytes(*code)), "C3");
  ASSERT_EQ(code->Inputs().size(), 1u);
  EXPECT_EQ(code->Vars().size(), 1u);
  // labels of an inactive section are not defined
  EXPECT_TRUE(CAsmCompiler::Compile("x86_64; here: x86; jmp here;", 1)->Failed());
  // and the same text serves both targets
  const char* both = "x86_32; mov eax,[ebx*4+sine]; x86_64; mov rax,rbx; x86; ret;";
  EXPECT_EQ(AsmHex(both, 1), "8B 04 9D 00 00 00 00 C3");
  EXPECT_EQ(AsmHex(both, 2), "48 8B C3 C3");
}

TEST_F(AsmDriver, ConsecutiveCompilesShareNothing) {
  auto first = CAsmCompiler::Compile("x86_64; l: float a;", 2);
  ASSERT_FALSE(first->Failed());
  EXPECT_EQ(first->TargetArchitecture(), 2);
  auto second = CAsmCompiler::Compile("float a; jmp l; ret;", 1);
  EXPECT_TRUE(second->Failed());  // the label of the text before is gone
  EXPECT_FALSE(first->Failed());
  EXPECT_EQ(first->Vars().size(), 1u);
}

TEST_F(AsmDriver, ParseAloneChecksTheTextWithoutACodeObject) {
  { auto dropped = CAsmCompiler::Compile("float a; ret;", 1); }
  EXPECT_TRUE(CAsmCompiler::Parse("float a; mov eax,a; l: jmp l;"));
  EXPECT_FALSE(CAsmCompiler::Parse("mov eax,"));
  EXPECT_EQ(Output(), "ASM Code Error near: mov eax,\r\n");
}

}  // namespace
