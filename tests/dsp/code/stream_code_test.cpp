// The DSP code component: connectors from the declarations, the saved record and its old forms,
// exported and foreign-target code, damaged records and texts that do not translate.
#include <gtest/gtest.h>

#include "asm/compiled_code.h"
#include "poly_fixture.h"
#include "record_bytes.h"

namespace {

using CodeComponent = PolyEngine;

std::vector<std::string> Labels(const std::vector<CConnectorIn*>& ins) {
  std::vector<std::string> out;
  for (auto* c : ins) out.push_back(c->GetLabelText());
  return out;
}

TEST_F(CodeComponent, DeclarationsBecomeConnectorsAndOnlyAnUnlinkedLastOneGoes) {
  auto* code = Code("streamin a; streamin b; streamout y; y = a + b;");
  EXPECT_EQ(Labels(code->Inputs()), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(code->Outputs().size(), 2u);
  EXPECT_EQ(code->Outputs()[0]->GetType(), 1);
  EXPECT_EQ(code->Outputs()[1]->GetLabelText(), "y");

  code->SetSourceText("streamin a; streamin b; streamin c; streamout y; y = a + b + c;");
  EXPECT_EQ(Labels(code->Inputs()), (std::vector<std::string>{"a", "b", "c"}));
  code->SetSourceText("streamin a; streamin b; streamout y; y = a + b;");
  EXPECT_EQ(code->Inputs().size(), 2u);
  EXPECT_EQ(code->GetSpareInputCount(), 1u);

  // A linked last input stays while its declaration is gone.
  auto* source = Code("streamout s; s = 1;");
  Link(source, 1, code, 1);
  code->SetSourceText("streamin a; streamout y; y = a;");
  EXPECT_EQ(code->Inputs().size(), 2u);
  // The spare input comes back for a new declaration.
  code->SetSourceText("streamin a; streamin b; streamin c; streamout y; y = a;");
  EXPECT_EQ(code->Inputs().size(), 3u);
  EXPECT_EQ(code->GetSpareInputCount(), 0u);
}

TEST_F(CodeComponent, ATextThatDoesNotTranslateLeavesNoCodeAndTheErrorFlag) {
  const char* bad[] = {"polyin f; polyout y; y = ;", "polyout y; y = 1 +", "/* open"};
  for (const char* text : bad) {
    auto* code = Code(text);
    EXPECT_TRUE(code->HasError()) << text;
    EXPECT_TRUE(code->GetCodeText().empty()) << text;
    ASSERT_NE(code->GetCode(), nullptr);
    EXPECT_TRUE(code->GetCode()->Failed()) << text;
    code->SetSourceText("polyout y; y = 1;");
    EXPECT_FALSE(code->HasError());
  }
}

Bytes Save(CInstStreamCode* c) {
  return WriteAll([&](CArchive& ar) { c->SaveData(ar); });
}

TEST_F(CodeComponent, TheRecordRoundTripsAndKeepsItsCodeOfTheBuildsTarget) {
  auto* code = Code("polyin f; polyout y, z; y = f; z = f + 1;");
  code->ResizeInSchematic(30, 24);
  const Bytes bytes = Save(code);
  // The count byte of the outputs leaves the String output out.
  EXPECT_EQ(bytes[9], 2);
  auto* copy = static_cast<CInstStreamCode*>(Add(154));
  ReadAll(bytes, [&](CArchive& ar) { copy->LoadData(ar, CSynth::kSchematicVersion); });
  EXPECT_EQ(copy->GetSourceText(), code->GetSourceText());
  EXPECT_EQ(copy->GetWidth(), 26.0f);
  EXPECT_TRUE(copy->HasLoadedCode());
  EXPECT_EQ(copy->Outputs().size(), 3u);
  EXPECT_EQ(copy->Outputs()[2]->GetLabelText(), "z");
  EXPECT_EQ(copy->GetCode()->Describe(), code->GetCode()->Describe());
  // A file older than the current version keeps no object: the code comes from the text.
  auto* old = static_cast<CInstStreamCode*>(Add(154));
  ReadAll(bytes, [&](CArchive& ar) { old->LoadData(ar, 156); });
  EXPECT_FALSE(old->HasLoadedCode());
  old->ReLinkStreamInputs();
  ASSERT_NE(old->GetCode(), nullptr);
  EXPECT_FALSE(old->GetCode()->Failed());
}

TEST_F(CodeComponent, AnExportedLoadRunsFromTheStoredCodeWithoutText) {
  auto* code = Code("polyin f; polyout y; float p; y = sin1(p); p = p + f;");
  Bytes bytes;
  {
    CCodeSaveScope exporting({CCompiledCode::BuildTarget(), true});
    bytes = Save(code);
  }
  synth->SetCollecting(true);
  auto* copy = static_cast<CInstStreamCode*>(Add(154));
  ReadAll(bytes, [&](CArchive& ar) { copy->LoadData(ar, CSynth::kSchematicVersion); });
  EXPECT_TRUE(copy->GetSourceText().empty());
  ASSERT_TRUE(copy->HasLoadedCode());
  const CCompiledCode* loaded = copy->GetCode();
  copy->ReLinkStreamInputs();
  EXPECT_EQ(copy->GetCode(), loaded);  // not recompiled
  EXPECT_EQ(Labels(copy->Inputs()), (std::vector<std::string>{"f"}));

  // It renders as the original would: the first samples of a sine from phase 0.
  auto* end = Section(1173, copy);
  Compile();
  start->StartProcess({69, -1, -1, -1});
  EXPECT_EQ(Sample(end)[0], 0.0f);
  EXPECT_GT(Sample(end)[0], 0.0f);
}

TEST_F(CodeComponent, AForeignTargetObjectIsRebuiltFromTheText) {
  auto* code = Code("polyin f; polyout y; y = f * 2;");
  Bytes bytes;
  {
    CCodeSaveScope foreign({CCompiledCode::BuildTarget() == 1 ? 2 : 1, false});
    bytes = Save(code);
  }
  auto* copy = static_cast<CInstStreamCode*>(Add(154));
  ReadAll(bytes, [&](CArchive& ar) { copy->LoadData(ar, CSynth::kSchematicVersion); });
  EXPECT_FALSE(copy->HasLoadedCode());
  copy->ReLinkStreamInputs();
  ASSERT_NE(copy->GetCode(), nullptr);
  EXPECT_EQ(copy->GetCode()->TargetArchitecture(), CCompiledCode::BuildTarget());
  EXPECT_EQ(copy->GetCode()->Describe(), code->GetCode()->Describe());
}

// The old record: no code, the text, the box, the counts, a dropped string, a skipped byte, no
// second code; line flags only from version 144.
Bytes OldRecord(int version, const std::string& text) {
  Rec r;
  r.u8(0).str(text).f32(20).f32(18).u8(0).u8(0).str("").u8(0);
  if (version >= 86) r.u8(0);
  if (version >= 144 && version < 153) r.i32(0);
  return r.b;
}

TEST_F(CodeComponent, OldTextsAreRewrittenByTheirFileVersion) {
  const std::string line = "# COMPATIBILITY_3_0_8 // remove this line and check for errors\r\n";
  struct Case {
    int type, version;
    const char* text;
    std::string expected;
  } cases[] = {
      {22, 100, "stage 1 ;mov eax,1;", line + "stage2;mov eax,1;"},
      {154, 100, "stage (1) { } stage(0) { }", line + "stage(2) { } stage(0) { }"},
      {22, 130, "stage 1;", line + "stage 1;"},
      {22, 139, "stage 1;", "stage 1;"},
  };
  for (const Case& c : cases) {
    auto* code = static_cast<CInstStreamCode*>(Add(c.type));
    ReadAll(OldRecord(c.version, c.text), [&](CArchive& ar) { code->LoadData(ar, c.version); });
    EXPECT_EQ(code->GetSourceText(), c.expected) << c.version;
  }
}

TEST_F(CodeComponent, DamagedRecordsEndInArchiveErrors) {
  auto* code = Code("polyin f; polyout y; y = f;");
  const Bytes good = Save(code);
  for (size_t cut = 0; cut < good.size(); ++cut) {
    Bytes part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    auto* target = static_cast<CInstStreamCode*>(Add(154));
    CMemFile file(part.data(), static_cast<unsigned>(part.size()));
    CArchive ar(&file, CArchive::load, 4096);
    EXPECT_THROW(target->LoadData(ar, CSynth::kSchematicVersion), CArchiveException) << cut;
  }
  // A line-flag count far beyond the input.
  Rec r;
  r.f32(20).f32(18).u8(0).u8(0).str("").i32(0x7FFFFFFF);
  auto* target = static_cast<CInstStreamCode*>(Add(154));
  CMemFile file(r.b.data(), static_cast<unsigned>(r.b.size()));
  CArchive ar(&file, CArchive::load, 4096);
  EXPECT_THROW(target->LoadData(ar, CSynth::kSchematicVersion), CArchiveException);
}

}  // namespace
