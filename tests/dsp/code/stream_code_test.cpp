// The DSP code component: connectors from the declarations, the saved record and its old forms,
// exported and foreign-target code, damaged records and texts that do not translate.
#include <gtest/gtest.h>

#include "asm/compiled_code.h"
#include "model/memory_block.h"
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

// A component with a Mem output (0) and a MemArray output (1) whose blocks the test sets.
class MemSource : public CInst {
 public:
  explicit MemSource(CInstCustom* parent) : CInst(-1, nullptr, parent, 0, 0) {
    for (int16_t i = 0; i < 2; ++i) {
      auto* out = new CConnectorOut(this, i, 0, 0);
      out->SetType(35 + i);
      m_outputs.push_back(out);
    }
    parent->GetContents().AppendChild(this);
  }
  MemoryBlock* R2L_GetMem(int32_t, int16_t) override { return mem; }
  CMemArray* R2L_GetMemArray(int32_t, int16_t) override { return &array; }
  MemoryBlock* mem = nullptr;
  CMemArray array;
};

template <class T>
T At(CSoundProcess* p, int32_t offset) {
  T v;
  std::memcpy(&v, p->GetDataMemory() + offset, sizeof v);
  return v;
}

// Memory inputs read the block of the linked Mem output when the section's data is set up and
// again when that output triggers a replacement: a DSP "memin" array takes its samples, the
// assembler's "memrefin" and "memarrayrefin" cells describe the block and the array.
TEST_F(CodeComponent, MemoryInputsReadTheLinkedBlocks) {
  alignas(16) float samples[8] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f};
  alignas(16) float other[4] = {9, 9, 9, 9};
  MemoryBlock stereo{samples, 32, 2}, mono{other, 16, 1};
  auto* source = new MemSource(root);
  source->mem = &stereo;
  source->array = {&mono, nullptr, &stereo};

  auto* dsp = Code("memin w[4]; streamout y; y = w[2];");
  auto* assembler = Code("memrefin mem; memarrayrefin ma; streamout y;", 22);
  ASSERT_EQ(assembler->Inputs().size(), 2u);
  EXPECT_EQ(dsp->Inputs()[0]->GetType(), 35);
  EXPECT_EQ(assembler->Inputs()[1]->GetType(), 36);
  Link(source, 0, dsp, 0);
  Link(source, 0, assembler, 0);

  Link(source, 1, assembler, 1);
  out->AddChannelInput();
  Link(dsp, 1, out, 0);
  Link(assembler, 1, out, 1);
  Compile();
  ASSERT_TRUE(out->IsCodeReady());
  Block(0, 1);
  EXPECT_EQ(hostOut[0][0], 2.5f);

  CSoundProcess* p = out->GetSoundProcess();
  const int32_t ref = assembler->GetCode()->FindVar("mem")->Offset();
  EXPECT_EQ(At<int64_t>(p, ref), reinterpret_cast<intptr_t>(samples));
  EXPECT_EQ(At<int64_t>(p, ref + 8), 32);
  EXPECT_EQ(At<int64_t>(p, ref + 24), 2);
  EXPECT_EQ(At<float>(p, ref + 32), 3.0f);  // last frame of four stereo frames
  const int32_t arr = assembler->GetCode()->FindVar("ma")->Offset();
  EXPECT_EQ(At<int32_t>(p, arr), 3);
  const auto* addresses = reinterpret_cast<const int64_t*>(At<int64_t>(p, arr + 40));
  EXPECT_EQ(addresses[0], reinterpret_cast<intptr_t>(other));
  EXPECT_EQ(addresses[1], 0);  // an empty entry
  EXPECT_EQ(addresses[2], reinterpret_cast<intptr_t>(samples));

  // The owner replaces its block and announces it with a trigger.
  source->mem = &mono;
  source->Outputs()[0]->L2R_TriggerId(source->NewEventStamp());
  EXPECT_EQ(At<int64_t>(p, ref), reinterpret_cast<intptr_t>(other));
  EXPECT_EQ(At<int64_t>(p, ref + 24), 1);
  EXPECT_EQ(At<float>(p, ref + 32), 3.0f);  // four mono frames
  Block(1, 1);
  EXPECT_EQ(hostOut[0][1], 9.0f);

  // Without a block the cell is cleared.
  source->mem = nullptr;
  source->Outputs()[0]->L2R_TriggerId(source->NewEventStamp());
  EXPECT_EQ(At<int64_t>(p, ref), 0);
  EXPECT_EQ(At<int64_t>(p, ref + 8), 0);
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
