/*
 * Tests how component records of retired type ids load and save. A contents record built by
 * OneStored is read at version 157, and the component comes back as a CInstDeprecated that keeps
 * the retired id but bears type id 1. Saving it writes an ordinary module record, which reloads as
 * a plain module. Truncated or oversized payloads must fail with archive exceptions, and payloads
 * whose reading component the model cannot make raise a runtime error. The FFT and front-panel
 * tests swap the global component creator, module resource loader and panel-fit hooks, then set
 * them back to nullptr.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/synth.h"
#include "model/deprecated.h"
#include "model/factory.h"
#include "model/module.h"
#include "model/records.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "probe.h"
#include "record_bytes.h"

namespace {

// A contents record of version 157 with one stored component of the type and no links.
Bytes OneStored(int typeId, unsigned x, unsigned y, const std::string& label, const Rec& payload) {
  // Layout: a one-byte component count of 1, the two-byte type id, x, y, the label, the raw
  // payload bytes, and a two-byte link count of 0.
  Rec r;
  r.u8(1).u16(static_cast<unsigned>(typeId)).u16(x).u16(y).str(label).add(payload).u16(0);
  return r.b;
}

void LoadContents(CInstCustom& m, const Bytes& bytes) {
  // Always reads at version 157, the layout OneStored writes.
  ReadAll(bytes, [&](CArchive& ar) { m.GetContents().Load(ar, 157); });
}

Bytes SaveContents(CInstCustom& m) {
  return WriteAll([&](CArchive& ar) { m.GetContents().Save(ar); });
}

TEST(RetiredTypes, OldRecordsAreConsumedAndComeBackAsTheirModules) {
  struct Case {
    const char* name;
    int typeId;
    std::string label;
    Rec payload;
    std::string expectedLabel;
    size_t inputs, outputs;
  };
  // Each row gives the retired id, the stored label and the payload, then the label and input and
  // output counts expected after loading. An empty stored label is replaced by the module's own
  // label, as in the Dead Primitive and Dummy rows, but id 7 keeps it empty.
  const Case cases[] = {
      {"DeadPrimitiveCounts3And0", 120, "mine", Rec().i32(3).fill(12).i32(0), "mine", 12, 12},
      {"DeadPrimitiveNegativeCountIsNone", 120, "", Rec().i32(-3).i32(1).fill(4), "Dead Primitive", 12, 12},
      {"DummyKeepsItsLabel", 31, "", Rec(), "Dummy", 1, 1},
      {"DebugNoPayload", 279, "dbg", Rec(), "dbg", 2, 1},
      {"FftDisplay8Bytes", 26, "", Rec().fill(8), "FFT Display", 0, 0},
      {"Adsr24Bytes", 50, "", Rec().fill(24), "ADSR", 0, 0},
      {"Slider12Bytes", 71, "", Rec().fill(12), "Slider - Horizontal", 0, 0},
      {"WaveFile2Pairs", 156, "w", Rec().i32(2).fill(16), "w", 0, 0},
      {"WaveFileNegativeCount", 156, "w", Rec().i32(-1), "w", 0, 0},
      {"UnlabelledModule", 7, "", Rec(), "", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelFixture f;
    LoadContents(*f.module, OneStored(c.typeId, 300, 200, c.label, c.payload));
    ASSERT_EQ(f.module->GetContents().GetChildCount(), 1u);
    auto* retired = dynamic_cast<CInstDeprecated*>(f.module->GetContents().GetChildren()[0]);
    ASSERT_NE(retired, nullptr);
    EXPECT_EQ(retired->GetRetiredTypeId(), c.typeId);
    // Retired ids are borne as 1, the type id a module reports.
    EXPECT_EQ(retired->GetTypeId(), 1);
    EXPECT_EQ(retired->GetX(), 300);
    EXPECT_EQ(retired->GetY(), 200);
    EXPECT_EQ(retired->GetLabel(), c.expectedLabel);
    EXPECT_EQ(retired->GetInputCount(), c.inputs);
    EXPECT_EQ(retired->GetOutputCount(), c.outputs);

    // Saved, it is an ordinary module record and comes back as an ordinary module.
    const Bytes saved = SaveContents(*f.module);
    ASSERT_GE(saved.size(), 3u);
    // Byte 0 is the component count, so bytes 1 and 2 hold the saved type id, low byte first. A
    // value of 1 shows that the retired id was not written back.
    EXPECT_EQ(saved[1] | saved[2] << 8, 1);
    ModelFixture g;
    LoadContents(*g.module, saved);
    ASSERT_EQ(g.module->GetContents().GetChildCount(), 1u);
    CInst* back = g.module->GetContents().GetChildren()[0];
    EXPECT_EQ(dynamic_cast<CInstDeprecated*>(back), nullptr);
    ASSERT_TRUE(back->IsModule());
    EXPECT_EQ(back->GetLabel(), c.expectedLabel);
    EXPECT_EQ(back->GetX(), 300);
    EXPECT_EQ(back->GetInputCount(), c.inputs);
    // A second save gives the same bytes, so the record is stable after its first conversion.
    EXPECT_EQ(SaveContents(*g.module), saved);

    // One byte short of the payload.
    if (!c.payload.b.empty()) {
      const Bytes whole = OneStored(c.typeId, 300, 200, c.label, c.payload);
      const Bytes cut(whole.begin(), whole.end() - 3);  // the link count and the payload's last byte
      ModelFixture h;
      EXPECT_THROW(LoadContents(*h.module, cut), CArchiveException);
    }
  }
}

TEST(RetiredTypes, CountsBeyondTheDataEndInEndOfFile) {
  // Each payload declares a count far beyond the bytes that follow: INT_MAX items with 64 bytes, a
  // second count of INT_MAX, and 0x40000000 with 8 bytes.
  const Rec payloads[] = {
      Rec().i32(INT_MAX).fill(64),
      Rec().i32(0).i32(INT_MAX).fill(8),
      Rec().i32(0x40000000).fill(8),
  };
  // ids[i] pairs with payloads[i], so the first two payloads are read as 120 and the third as 156.
  const int ids[] = {120, 120, 156};
  for (size_t i = 0; i < std::size(ids); ++i) {
    SCOPED_TRACE(i);
    ModelFixture f;
    try {
      LoadContents(*f.module, OneStored(ids[i], 5, 5, "", payloads[i]));
      ADD_FAILURE() << "no error";
    } catch (const CArchiveException& e) {
      // The cause must be endOfFile, not another archive error.
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
  }
}

// Stands in for the float-array FFT (1195): its payload is one int32; it counts the triggers of
// each input.
class FftStandIn : public CInst {
 public:
  // Always bears type id 1195.
  FftStandIn(CSynth* engine, CInstCustom* parent, int x, int y) : CInst(1195, engine, parent, x, y) {}
  void LoadData(CArchive& ar, int32_t) override { ar >> value; }
  void SaveData(CArchive& ar) override { ar << value; }
  // Keeps each triggered input index so the re-link test can see which input fired.
  void L2R_TriggerId(int32_t, int16_t index) override { triggered.push_back(index); }
  int32_t value = 0;
  std::vector<int16_t> triggered;
};

// Only 1195 is replaced; every other id goes to the factory, so the rest of the module is built
// normally.
CInst* CreateWithFft(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) {
  if (typeId == 1195) return new FftStandIn(engine, parent, x, y);
  return ComponentFactory::Create(typeId, engine, parent, x, y);
}

// The built-in modules with the component that the old records of 479 and 178 need inside.
void LoadModulesWithFft(CInstCustom* module, int resourceId) {
  // Any other resource goes to the regular loader unchanged.
  if (resourceId != 4557 && resourceId != 4561) {
    LoadModuleResourceRecord(module, resourceId);
    return;
  }
  // Resource 4557 is labelled FFT and 4561 GraphFFT; the 479 test expects FFT.
  module->SetLabel(resourceId == 4557 ? "FFT" : "GraphFFT");
  module->AddChild(138, 2, 2);
  module->AddChild(1195, 10, 2);
}

struct WithFftModules : ::testing::Test {
  void SetUp() override {
    SetComponentCreator(&CreateWithFft);
    SetModuleResourceLoader(&LoadModulesWithFft);
  }
  void TearDown() override {
    SetComponentCreator(nullptr);
    SetModuleResourceLoader(nullptr);
  }
};

TEST_F(WithFftModules, PayloadGoesToTheInnerComponentAndStaysThereWhenSaved) {
  ModelFixture f;
  LoadContents(*f.module, OneStored(479, 8, 9, "", Rec().i32(42)));
  auto* m = static_cast<CInstCustom*>(f.module->GetContents().GetChildren()[0]);
  auto* fft = dynamic_cast<FftStandIn*>(m->FindChildByType(1195));
  ASSERT_NE(fft, nullptr);
  EXPECT_EQ(fft->value, 42);
  EXPECT_EQ(m->GetLabel(), "FFT");

  ModelFixture g;
  // Reloading the saved bytes must keep the inner component and its 42, which shows the payload
  // was saved inside the module.
  LoadContents(*g.module, SaveContents(*f.module));
  auto* back = static_cast<CInstCustom*>(g.module->GetContents().GetChildren()[0]);
  EXPECT_EQ(dynamic_cast<CInstDeprecated*>(back), nullptr);
  auto* fftBack = dynamic_cast<FftStandIn*>(back->FindChildByType(1195));
  ASSERT_NE(fftBack, nullptr);
  EXPECT_EQ(fftBack->value, 42);
}

TEST_F(WithFftModules, FftGraphTriggersItsFftWhenTheBuiltSchematicIsReLinked) {
  ModelFixture f;
  // Collecting is on so that the component made below appears in the engine's re-link list.
  f.synth.SetCollecting(true);
  auto* graph = new CInstDeprecated(178, &f.synth, f.module, 4, 4);
  f.module->GetContents().AppendChild(graph);
  auto* fft = dynamic_cast<FftStandIn*>(graph->FindChildByType(1195));
  ASSERT_NE(fft, nullptr);
  // Drops triggers recorded while the module was built, so only the re-link's triggers are
  // checked.
  fft->triggered.clear();
  ASSERT_EQ(f.synth.GetReLinkList(), std::vector<CInst*>{graph});
  f.synth.ReLinkRegisteredStreams();
  EXPECT_EQ(fft->triggered, std::vector<int16_t>{2});
  // Deleted, it leaves the list.
  f.module->GetContents().RemoveChild(graph);
  // Deleting must also take it off the list, so a later re-link never reaches a freed component.
  delete graph;
  EXPECT_TRUE(f.synth.GetReLinkList().empty());
}

TEST(RetiredTypes, PayloadWithoutItsReaderIsALoadError) {
  // The built-in modules of these types hold the component that reads their payload, but the
  // model alone cannot make it.
  for (auto [typeId, reader] : {std::pair{479, 1195}, {480, 1196}, {503, 1197}, {504, 1198}, {146, 1191}}) {
    SCOPED_TRACE(typeId);
    ModelFixture f;
    try {
      LoadContents(*f.module, OneStored(typeId, 5, 5, "", Rec().i32(1)));
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Schematic Load: Type (" + std::to_string(reader) + ") not found");
    }
  }
}

// A source of an area.
class AreaSource : public Probe {
 public:
  // A probe with no inputs and one output; every area request gets the fixed rectangle below.
  explicit AreaSource(CInstCustom* parent) : Probe(parent, {}, {2}) {}
  CRectF* R2L_GetArea(int32_t, int16_t) override { return &area; }
  CRectF area{1, 2, 30, 40};
};

// The hooks are captureless lambdas, so the panel fit stores its arguments in these globals.
CInst* g_fittedPanel = nullptr;
CRectF g_fittedArea;

TEST(RetiredTypes, FrontPanelModuleFitsItsPanelToTheAreaOfInput1) {
  // Every module gets two 138 children, giving the retired module two inputs, plus one 1191
  // component.
  SetModuleResourceLoader([](CInstCustom* module, int) {
    module->AddChild(138, 2, 2);
    module->AddChild(138, 2, 6);
    module->AddChild(1191, 10, 2);
  });
  SetRetiredPanelFit([](CInst* panel, const CRectF& area) {
    g_fittedPanel = panel;
    g_fittedArea = area;
  });
  SetComponentCreator([](int typeId, CSynth* engine, CInstCustom* parent, int x, int y) -> CInst* {
    // 1191 becomes a plain CInst, so the panel can be made without its own library.
    if (typeId == 1191) return new CInst(typeId, engine, parent, x, y);
    return ComponentFactory::Create(typeId, engine, parent, x, y);
  });
  {
    ModelFixture f;
    auto* gui = new CInstDeprecated(146, &f.synth, f.module, 20, 4);
    f.module->GetContents().AppendChild(gui);
    auto* source = new AreaSource(f.module);
    ASSERT_EQ(gui->GetInputCount(), 2u);
    // Connects output 0 of the source to input 1, the module's second input.
    ASSERT_NE(f.module->ConnectChildren(source, gui, 0, 1), nullptr);
    g_fittedPanel = nullptr;
    // Re-linking must read the area through input 1 and hand it, with the inner 1191 component, to
    // the panel-fit hook.
    gui->ReLinkStreamInputs();
    EXPECT_EQ(g_fittedPanel, gui->FindChildByType(1191));
    EXPECT_EQ(g_fittedArea, (CRectF{1, 2, 30, 40}));
  }
  // Reset after the block, once the fixture and its components are gone.
  SetComponentCreator(nullptr);
  SetRetiredPanelFit(nullptr);
  SetModuleResourceLoader(nullptr);
}

TEST(RetiredTypes, EveryRetiredIdHasItsModule) {
  // The table covers the creator table's retired ids and every module it names is built in.
  int retired = 0;
  for (const ComponentIdRow& row : ComponentIdRows()) {
    // Only rows of class CInstDeprecated are retired ids.
    if (std::string_view(ComponentClassRows()[row.classIndex].name) != "CInstDeprecated") continue;
    ++retired;
    const int resource = RetiredTypeModuleResource(row.id);
    EXPECT_TRUE(resource >= 4500 && resource <= 4568) << row.id;
    // A fresh module for each resource, so children from one resource never mix into the next.
    CInstCustom m(1, nullptr, nullptr, 0, 0);
    // Resources 4556 to 4561 need components the model cannot make, so loading them must throw
    // instead.
    if (resource >= 4556 && resource <= 4561) {
      // The retired front panel's module holds a front panel, and the retired spectra's modules a
      // spectral component, which the model alone cannot make (the front-panel and array tests
      // load them whole).
      EXPECT_THROW(LoadModuleResourceRecord(&m, resource), std::runtime_error);
      continue;
    }
    EXPECT_TRUE(LoadModuleResourceRecord(&m, resource)) << row.id;
  }
  // The 77 retired rows of the creator table must match the size of the retired-type table.
  EXPECT_EQ(retired, 77);
  EXPECT_EQ(RetiredTypeRows().size(), 77u);
  EXPECT_EQ(RetiredTypeModuleResource(120), 4537);
  EXPECT_EQ(RetiredTypeModuleResource(1), 4500);
}

}  // namespace
