#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "asm/code_var.h"
#include "platform/diagnostics.h"
#include "asm_test_util.h"
#include "platform/archive.h"
#include "platform/file.h"

namespace {
using namespace asmtest;

class AsmDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ResetDiagnostics();
  }
  static std::string Output() { return plat::RecordedDebugText(); }
};

// The code object saved and its record loaded back.
std::unique_ptr<CCompiledCode> SavedAndLoaded(const CCompiledCode& code) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    code.Save(ar);
  }
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  auto back = std::make_unique<CCompiledCode>();
  EXPECT_TRUE(back->Load(ar, 157, 2));
  return back;
}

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

// The record counts inputs and outputs in a byte and variables and the uses of one variable in
// a signed 16-bit field: a text at those counts saves and loads back, one past them is refused.
TEST_F(AsmDriver, CountsTheRecordCannotHoldAreRefused) {
  auto names = [](const char* keyword, int n) {
    std::string t = keyword;
    for (int i = 0; i < n; ++i) t += (i ? ",v" : " v") + std::to_string(i);
    return t + ";";
  };
  auto uses = [](int n) {
    std::string t = "float v;";
    for (int i = 0; i < n; ++i) t += "addps xmm0,v;";
    return t;
  };
  const struct {
    const char* what;
    std::function<std::string(int)> text;
    size_t limit;
    std::function<size_t(const CCompiledCode&)> count;
  } cases[] = {
      {"inputs", [&](int n) { return names("streamin", n); }, 255, [](const CCompiledCode& c) { return c.Inputs().size(); }},
      {"outputs", [&](int n) { return names("polyout", n); }, 255, [](const CCompiledCode& c) { return c.Outputs().size(); }},
      {"variables", [&](int n) { return names("float", n); }, 32767, [](const CCompiledCode& c) { return c.Vars().size(); }},
      {"uses", uses, 32767, [](const CCompiledCode& c) { return size_t(c.FindVar("v")->UseSiteCount()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto code = CAsmCompiler::Compile(c.text(static_cast<int>(c.limit)), 2);
    ASSERT_FALSE(code->Failed());
    EXPECT_EQ(c.count(*SavedAndLoaded(*code)), c.limit);

    plat::ResetDiagnostics();
    code = CAsmCompiler::Compile(c.text(static_cast<int>(c.limit) + 1), 2);
    EXPECT_TRUE(code->Failed());
    EXPECT_TRUE(code->Vars().empty());
    EXPECT_EQ(Output().rfind("ASM Code Error: ", 0), 0u) << Output();
  }
  EXPECT_EQ(Output(), "ASM Code Error: variable v is used 32768 times; a variable holds at most 32767 uses\r\n");
}

// An array whose bytes a 32-bit data-memory size cannot hold is refused, as its record would be.
TEST_F(AsmDriver, ArraysBeyondTheDataMemoryAreRefused) {
  const struct {
    const char* text;
    int byteSize;  // 0: refused
  } cases[] = {
      {"float a[134217727];", 2147483632}, {"float a[134217728];", 0}, {"int a[2147483647];", 0},
      {"double a[67108863];", 2147483616}, {"double a[67108864];", 0}, {"floatarrayin a[134217728];", 0},
  };
  for (const auto& c : cases) {
    auto code = CAsmCompiler::Compile(c.text, 2);
    EXPECT_EQ(!code->Failed(), c.byteSize != 0) << c.text;
    if (!code->Failed()) {
      EXPECT_EQ(code->Vars()[0]->ByteSize(), c.byteSize) << c.text;
    }
  }
  EXPECT_NE(Output().find("ASM Code Error: array a[134217728] is larger than 134217727 elements\r\n"), std::string::npos)
      << Output();

  // The same bound holds for a record read from a file.
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    CVarFloatArray("a", 134217727).Save(ar);
  }
  std::vector<uint8_t> record(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  file.Read(record.data(), static_cast<unsigned>(record.size()));
  const int32_t tooMany = 134217728;
  std::memcpy(record.data() + 3, &tooMany, 4);  // the count after the type byte and the name "a"
  CMemFile damaged(record.data() + 1, static_cast<unsigned>(record.size() - 1));
  CArchive ar(&damaged, CArchive::load);
  CVarFloatArray back("", 0);
  EXPECT_THROW(back.Load(ar, 157), CArchiveException);
}

TEST_F(AsmDriver, ParseAloneChecksTheTextWithoutACodeObject) {
  { auto dropped = CAsmCompiler::Compile("float a; ret;", 1); }
  EXPECT_TRUE(CAsmCompiler::Parse("float a; mov eax,a; l: jmp l;"));
  EXPECT_FALSE(CAsmCompiler::Parse("mov eax,"));
  EXPECT_EQ(Output(), "ASM Code Error near: mov eax,\r\n");
}

}  // namespace
