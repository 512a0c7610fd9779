// The retired front panel (146): its built-in module holds a front panel that reads the old
// payload, and the engine's re-link pass fits that panel to the area of input 1.
#include <gtest/gtest.h>

#include <string>

#include "model/connector.h"
#include "model/deprecated.h"
#include "panel_fixture.h"
#include "symbols/connector_types.h"

namespace {

constexpr int kRetiredPanel = 146;
constexpr int kView = static_cast<int>(ConnectorType::View);
constexpr int kArea = static_cast<int>(ConnectorType::Area);

// A contents record with one stored component of the retired front panel and no links.
Bytes OneStoredPanel(unsigned x, unsigned y, const std::string& label, const Rec& payload) {
  Rec r;
  r.u8(1).u16(kRetiredPanel).u16(x).u16(y).str(label).add(payload).u16(0);
  return r.b;
}

CInstModuleGui* InnerPanel(CInst* module) {
  return dynamic_cast<CInstModuleGui*>(static_cast<CInstCustom*>(module)->FindChildByType(CInstModuleGui::kFrontPanel));
}

TEST(RetiredFrontPanel, PayloadLandsInTheInnerPanelAndSurvivesSaving) {
  struct Case {
    const char* name;
    int32_t version;
    Rec payload;
    float boxWidth, boxHeight;
  };
  // x 3, y 4, a box of 14 x 9, top edge alone on the margin with inner rectangle (2, 1, 8, 5),
  // hidden; before 155 the box size is two int32 and no anchor byte follows.
  const Rec tail = Rec().u8(0x02).f32(2).f32(1).f32(8).f32(5).u8(0);
  const Case cases[] = {
      {"157", 157, Rec().f32(3).f32(4).f32(14).f32(9).u8(0).add(tail), 14, 9},
      {"154", 154, Rec().f32(3).f32(4).i32(14).i32(9).add(tail), 14, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelFixture f;
    const Bytes stored = OneStoredPanel(30, 20, "", c.payload);
    EXPECT_EQ(Read(stored, [&](CArchive& ar) { f.module->GetContents().Load(ar, c.version); }), 0u);
    ASSERT_EQ(f.module->GetContents().GetChildCount(), 1u);
    auto* retired = dynamic_cast<CInstDeprecated*>(f.module->GetContents().GetChildren()[0]);
    ASSERT_NE(retired, nullptr);
    EXPECT_EQ(retired->GetLabel(), "GUI (deprecated)");
    EXPECT_EQ(retired->GetX(), 30);
    ASSERT_EQ(retired->GetInputCount(), 2u);
    EXPECT_EQ(retired->GetInputConnector(0)->GetType(), kView);
    EXPECT_EQ(retired->GetInputConnector(1)->GetType(), kArea);
    CInstModuleGui* panel = InnerPanel(retired);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(retired->GetShownGui(), panel);
    EXPECT_EQ(panel->GetPanelX(), 3.0f);
    EXPECT_EQ(panel->GetPanelY(), 4.0f);
    EXPECT_EQ(panel->GetPanelWidth(), c.boxWidth);
    EXPECT_EQ(panel->GetPanelHeight(), c.boxHeight);
    EXPECT_EQ(panel->GetInnerRect(), (CRectF{2, 1, 8, 5}));
    EXPECT_FALSE(panel->IsVisible());

    // Saved, it is an ordinary module record that comes back with the same panel.
    const Bytes saved = WriteAll([&](CArchive& ar) { f.module->GetContents().Save(ar); });
    ASSERT_GE(saved.size(), 3u);
    EXPECT_EQ(saved[1] | saved[2] << 8, 1);
    PanelFixture g;
    EXPECT_EQ(Read(saved, [&](CArchive& ar) { g.module->GetContents().Load(ar, 157); }), 0u);
    ASSERT_EQ(g.module->GetContents().GetChildCount(), 1u);
    CInst* back = g.module->GetContents().GetChildren()[0];
    EXPECT_EQ(dynamic_cast<CInstDeprecated*>(back), nullptr);
    ASSERT_TRUE(back->IsModule());
    EXPECT_EQ(back->GetLabel(), "GUI (deprecated)");
    EXPECT_EQ(back->GetInputCount(), 2u);
    CInstModuleGui* panelBack = InnerPanel(back);
    ASSERT_NE(panelBack, nullptr);
    EXPECT_EQ(panelBack->GetPanelX(), 3.0f);
    EXPECT_EQ(panelBack->GetPanelY(), 4.0f);
    EXPECT_EQ(panelBack->GetPanelWidth(), c.boxWidth);
    EXPECT_EQ(panelBack->GetPanelHeight(), c.boxHeight);
    EXPECT_EQ(panelBack->GetInnerRect(), (CRectF{2, 1, 8, 5}));
    EXPECT_FALSE(panelBack->IsVisible());
    EXPECT_EQ(WriteAll([&](CArchive& ar) { g.module->GetContents().Save(ar); }), saved);

    // The payload's last byte missing.
    const Bytes cut(stored.begin(), stored.end() - 3);
    PanelFixture h;
    EXPECT_THROW(Read(cut, [&](CArchive& ar) { h.module->GetContents().Load(ar, c.version); }), CArchiveException);
  }
}

// Answers an area on output 0.
class AreaSource : public CInst {
 public:
  explicit AreaSource(CInstCustom* parent) : CInst(0, nullptr, parent, 0, 0) {
    auto* out = new CConnectorOut(this, 0, 9, 0);
    out->SetType(kArea);
    m_outputs.push_back(out);
    parent->GetContents().AppendChild(this);
  }
  CRectF* R2L_GetArea(int32_t, int16_t) override { return &area; }
  CRectF area;
};

// Counts the view changes that reach its View input.
class ViewListener : public CInst {
 public:
  explicit ViewListener(CInstCustom* parent) : CInst(0, nullptr, parent, 0, 0) {
    auto* in = new CConnectorIn(this, 0, 0, 0);
    in->SetType(kView);
    m_inputs.push_back(in);
    parent->GetContents().AppendChild(this);
  }
  void L2R_ViewAreaChanged(int32_t, int16_t) override { ++changes; }
  int changes = 0;
};

TEST(RetiredFrontPanel, ReLinkFitsTheInnerPanelToTheAreaOfInput1) {
  struct Case {
    CRectF area;
    float boxWidth, boxHeight;
    CRectF inner;
    uint8_t edges;
  };
  const Case cases[] = {
      // The margin leaves room exactly for the area, which moves to the margin's corner.
      {{1, 2, 30, 40}, 34, 42, {1, 1, 30, 40}, 15},
      {{5, 6, 10, 8}, 14, 10, {1, 1, 10, 8}, 15},
      // Halves go to the even neighbour (2.5 -> 2, 3.5 -> 4), then the rectangle is held inside
      // a box that is not whole.
      {{0, 0, 2.5f, 3.5f}, 6.5f, 5.5f, {1, 1, 1, 3}, 1 | 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area.w);
    PanelFixture f;
    f.synth.SetCollecting(true);
    auto* retired = dynamic_cast<CInstDeprecated*>(f.module->AddChild(kRetiredPanel, 20, 4));
    ASSERT_NE(retired, nullptr);
    CInstModuleGui* panel = InnerPanel(retired);
    ASSERT_NE(panel, nullptr);
    auto* listener = new ViewListener(retired);
    ASSERT_NE(retired->ConnectChildren(panel, listener, 0, 0), nullptr);
    auto* source = new AreaSource(f.module);
    source->area = c.area;

    // Without a link on input 1 nothing is fitted.
    const CRectF before = panel->GetInnerRect();
    f.synth.ReLinkRegisteredStreams();
    EXPECT_EQ(panel->GetInnerRect(), before);
    EXPECT_EQ(listener->changes, 0);

    ASSERT_NE(f.module->ConnectChildren(source, retired, 0, 1), nullptr);
    f.synth.ReLinkRegisteredStreams();
    EXPECT_EQ(panel->GetPanelWidth(), c.boxWidth);
    EXPECT_EQ(panel->GetPanelHeight(), c.boxHeight);
    EXPECT_EQ(panel->GetInnerRect(), c.inner);
    EXPECT_EQ(panel->GetEdgeFlags(), c.edges);
    EXPECT_EQ(listener->changes, 1);
  }
}

}  // namespace
