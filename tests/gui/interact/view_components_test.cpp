// The view area, size, zoom, section and resize components, and the panel's anchoring to the
// view that encloses it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interact_fixture.h"
#include "model/mouse_event.h"

namespace {

// A Float source of any value (NaN and infinities too).
struct FloatSource : ValueSource {
  FloatSource(CInstCustom* parent) : ValueSource(parent, 2) {}
  // Both arguments are ignored, so every output pin of this source answers the same float.
  float R2L_GetFloat(int32_t, int16_t) override { return value; }
  float value = 0;
};

// A 40 x 20 panel at (10, 5) with a zoom below it.
struct ZoomedPanel : InteractFixture {
  CInstModuleGui* panel = Add<CInstModuleGui>(1191);
  CInstViewScale* zoom = Add<CInstViewScale>(1109);
  ValueSource* factor = Value(zoom, 1, 2);
  ZoomedPanel() {
    panel->SetPanelWidth(50);
    panel->SetPanelHeight(30);
    // The inner rectangle is 40 x 20 inside a 50 x 30 box; moving the panel to (10, 5) places it
    // in the enclosing view.
    panel->SetInnerRect({1, 1, 40, 20}, false);
    panel->SetPanelPosition(10, 5);
    Link(panel, zoom);
    // A factor of 2 halves what lies below the zoom: the 40 x 20 inner rectangle is seen as 20 x
    // 10 by the size and area components.
    factor->number = 2;
  }
};

TEST(ViewComponents, SizeAndAreaUnderAZoomAndTheZoomsThatActAsOne) {
  ZoomedPanel f;
  CInst* size = f.Add(421);
  CInst* area = f.Add(420);
  f.Link(f.zoom, size);
  f.Link(f.zoom, area);
  // The second argument chooses the dimension: 0 gives the width (40 / 2 = 20) and 1 gives the
  // height (20 / 2 = 10).
  EXPECT_EQ(size->R2L_GetFloat(1, 0), 20.0f);
  EXPECT_EQ(size->R2L_GetFloat(1, 1), 10.0f);
  ASSERT_NE(area->R2L_GetArea(1, 0), nullptr);
  EXPECT_EQ(*area->R2L_GetArea(1, 0), (CRectF{0, 0, 20, 10}));
  struct Case {
    int32_t input;
    float zoom;
  };
  // A factor of 0 acts as 1, -2 gives a zoom of 2, and 4 stays 4.
  for (const Case& c : {Case{0, 1}, Case{-2, 2}, Case{4, 4}}) {
    f.factor->number = c.input;
    EXPECT_EQ(f.zoom->Zoom(), c.zoom) << c.input;
  }
  // Unlinked size inputs answer 0.
  CInst* loose = f.Add(421);
  EXPECT_EQ(loose->R2L_GetFloat(1, 0), 0.0f);
}

TEST(ViewComponents, NotFiniteZoomsActAsOne) {
  InteractFixture f;
  auto* zoom = f.Add<CInstViewScale>(1109);
  auto* src = new FloatSource(f.module);
  f.Link(src, zoom, 0, 1);
  // A NaN, an infinity of either sign, or 0 from a float input each leaves the zoom at 1.
  for (float v : {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY, 0.0f}) {
    src->value = v;
    EXPECT_EQ(zoom->Zoom(), 1.0f) << v;
  }
}

TEST(ViewComponents, AMouseEventThroughPanelAndZoomIsInTheZoomedCoordinatesAndComesBackUnchanged) {
  ZoomedPanel f;
  auto* below = new ViewRecorder(f.module, "below", &f.log);
  f.Link(f.zoom, below);
  // The point (30, 15) minus the panel position (10, 5) is (20, 10), and the zoom halves that to
  // the (10, 5) that the recorder logs.
  CMouseEvent e(kMouseLeftDown, 30, 15, 8);
  f.panel->L2R_Mouse(100, e, 0);
  EXPECT_EQ(f.Take(), (Log{"below:mouse 100 kind0 10,5 in0"}));
  EXPECT_EQ(e.m_point.x, 30);
  EXPECT_EQ(e.m_point.y, 15);
  // Items below carry the zoom in their chain.
  auto* inner = f.Add<CInstModuleGui>(1191);
  f.Link(f.zoom, inner);
  CGuiItemList items;
  f.zoom->L2R_GetGuiItems(200, items, 0);
  ASSERT_EQ(items.GetCount(), 1u);
  EXPECT_EQ(items.GetAt(0), inner);
  ASSERT_EQ(items.GetTransforms(0).size(), 1u);
  // The chain's transform scales by the zoom factor: (1, 2, 3, 4) times 2 is (2, 4, 6, 8), and
  // ToInner divides back.
  EXPECT_EQ(items.GetTransforms(0)[0]->ToOuter({1, 2, 3, 4}), (CRectF{2, 4, 6, 8}));
  EXPECT_EQ(items.GetTransforms(0)[0]->ToInner({2, 4, 6, 8}), (CRectF{1, 2, 3, 4}));
}

TEST(ViewComponents, ASectionAnswersNoPositionLeftOfItButPassesTheMouseThere) {
  InteractFixture f;
  auto* section = f.Add<CInstViewSection>(84);
  f.Value(section, 1, 2)->number = 5;
  f.Value(section, 2, 2)->number = 5;
  auto* below = new ViewRecorder(f.module, "below", &f.log);
  int answer = 0;
  // This gives the recorder a recognisable pointer, so the test can check that the section hands
  // on exactly what the view below answers.
  below->info = reinterpret_cast<CMousePositionInfo*>(&answer);
  f.Link(section, below);
  EXPECT_EQ(section->L2R_GetMousePositionInfo(1, {4, 8}, 0), nullptr);
  // Both section values are 5, so x = 4 lies left of the section and gets no answer, while x = 6
  // reaches below.
  EXPECT_EQ(section->L2R_GetMousePositionInfo(2, {6, 8}, 0), below->info);
  // The log is emptied so that only the mouse entry is compared.
  f.Take();
  CMouseEvent e(kMouseLeftDown, 4, 8, 8);
  section->L2R_Mouse(3, e, 0);
  // The mouse is passed on even left of the section, shifted by (5, 5): (4, 8) becomes (-1, 3).
  EXPECT_EQ(f.Take(), (Log{"below:mouse 3 kind0 -1,3 in0"}));
  EXPECT_EQ(section->ToOuter({1, 1, 2, 2}), (CRectF{6, 6, 2, 2}));
  // Without an enclosing view nothing draws below.
  section->L2R_Draw(4, nullptr, 0, 0, 8, 0, nullptr);
  EXPECT_TRUE(f.Take().empty());
}

TEST(ViewComponents, AResizeGivesTheRootPanelItsSizeAtLeastOne) {
  struct Case {
    float width;
    float expected;
  };
  // Widths of 0, -3 and NaN rise to 1, 1e30 is held at 1 << 20, and 12 passes unchanged.
  for (const Case& c : {Case{0, 1}, Case{-3, 1}, Case{NAN, 1}, Case{1e30f, 1 << 20}, Case{12, 12}}) {
    SCOPED_TRACE(c.width);
    InteractFixture f;
    auto* panel = f.Add<CInstModuleGui>(1191);
    CInst* resize = f.Add(12);
    f.Link(panel, resize);
    auto* width = new FloatSource(f.module);
    width->value = c.width;
    f.Link(width, resize, 0, 1);
    auto* height = new FloatSource(f.module);
    height->value = 4;
    f.Link(height, resize, 0, 2);
    resize->L2R_TriggerId(1, 3);
    EXPECT_EQ(panel->GetInnerRect().w, c.expected);
    EXPECT_EQ(panel->GetInnerRect().h, 4);
    // The box width stays finite even when the width input is NaN or huge.
    EXPECT_TRUE(std::isfinite(panel->GetPanelWidth()));
  }
}

TEST(PanelAnchors, BothHorizontalBitsMoveThePanelWithTheEnclosingRightEdge) {
  InteractFixture f;
  auto* above = new ViewRecorder(f.module, "above", &f.log);
  above->area = {0, 0, 100, 50};
  auto* panel = f.Add<CInstModuleGui>(1191);
  f.Link(above, panel);
  panel->SetPanelRect(false, {60, 10, 20, 10});
  panel->SetAnchorFlag(false, 1, true);
  panel->SetAnchorFlag(true, 4, true);
  ASSERT_NE(panel->GetParentOffsets(), nullptr);
  // The rectangle (60, 10, 20, 10) in a 100 x 50 view is stored with x and y measured from the far
  // edges: 60 - 100 = -40 and 10 - 50 = -40.
  EXPECT_EQ(*panel->GetParentOffsets(), (CRectF{-40, -40, 20, 10}));
  above->area.w = 110;
  panel->L2R_ViewAreaChanged(1, 0);
  // With both horizontal bits, the view widening to 110 moves x to 110 - 40 = 70 and keeps the
  // width at 20.
  EXPECT_EQ(panel->GetPanelX(), 70);
  EXPECT_EQ(panel->GetInnerRect().w, 20);
  // The right bit alone keeps the distance to the enclosing right edge.
  panel->SetAnchorFlag(false, 1, false);
  above->area.w = 120;
  panel->L2R_ViewAreaChanged(2, 0);
  EXPECT_EQ(panel->GetPanelX(), 70);
  // At 120 the left edge stays at 70 and the width grows to 30, keeping 20 between the panel and
  // the right edge.
  EXPECT_EQ(panel->GetInnerRect().w, 30);
}

}  // namespace
