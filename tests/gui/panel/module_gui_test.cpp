#include <gtest/gtest.h>

#include "panel_fixture.h"

namespace {

// A stand-alone panel (no module): its margin comes from its type and its no-margin input.
CRectF Inner(CInstModuleGui& g) { return g.GetInnerRect(); }

TEST(ModuleGuiData, CurrentFormRoundTrips) {
  // Anchors with parent offsets, an inner rectangle off the margin, hidden.
  Rec stored;
  stored.f32(4.0f).f32(-2.5f).f32(12.0f).f32(7.5f);
  stored.u8(0x10 | 0x5).f32(-3.0f).f32(-1.0f).f32(8.0f).f32(5.0f);
  stored.u8(0x2).f32(2.0f).f32(1.0f).f32(5.0f).f32(3.0f);
  stored.u8(0);
  CInstModuleGui g(1191, nullptr, nullptr, 0, 0, false);
  EXPECT_EQ(Read(stored.b, [&](CArchive& ar) { g.LoadData(ar, 157); }), 0u);
  EXPECT_EQ(g.GetPanelX(), 4.0f);
  EXPECT_EQ(g.GetPanelWidth(), 12.0f);
  EXPECT_EQ(g.GetAnchorFlags(), 5);
  ASSERT_NE(g.GetParentOffsets(), nullptr);
  EXPECT_EQ(*g.GetParentOffsets(), (CRectF{-3.0f, -1.0f, 8.0f, 5.0f}));
  EXPECT_EQ(g.GetEdgeFlags(), 2);
  EXPECT_EQ(Inner(g), (CRectF{2.0f, 1.0f, 5.0f, 3.0f}));
  EXPECT_FALSE(g.IsVisible());
  EXPECT_EQ(WriteAll([&](CArchive& ar) { g.SaveData(ar); }), stored.b);
}

TEST(ModuleGuiData, AllEdgesOnTheMarginDeriveTheInnerRectangle) {
  struct Case {
    const char* name;
    int32_t version;
    Rec bytes;
    CRectF inner;
    float boxWidth, boxHeight;
  };
  // Before 155 the box size is two int32 and no anchor byte follows.
  const Case cases[] = {
      {"154, margin", 154, Rec().f32(0).f32(0).i32(9).i32(5).u8(0x0F).u8(1), {1, 1, 5, 3}, 9, 5},
      {"154, no margin", 154, Rec().f32(0).f32(0).i32(9).i32(5).u8(0x1F).u8(1), {-1, 0, 7, 5}, 9, 5},
      {"155, margin", 155, Rec().f32(0).f32(0).f32(10).f32(4).u8(0).u8(0x0F).u8(1), {1, 1, 6, 2}, 10, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CInstModuleGui g(1191, nullptr, nullptr, 0, 0, false);
    EXPECT_EQ(Read(c.bytes.b, [&](CArchive& ar) { g.LoadData(ar, c.version); }), 0u);
    EXPECT_EQ(Inner(g), c.inner);
    EXPECT_EQ(g.GetPanelWidth(), c.boxWidth);
    EXPECT_EQ(g.GetPanelHeight(), c.boxHeight);
    EXPECT_EQ(g.GetEdgeFlags(), 15);
    EXPECT_TRUE(g.IsVisible());
  }
  // Written back in the current form; the margin bit comes from the panel's present state.
  CInstModuleGui g(1191, nullptr, nullptr, 0, 0, false);
  Read(cases[1].bytes.b, [&](CArchive& ar) { g.LoadData(ar, 154); });
  EXPECT_EQ(WriteAll([&](CArchive& ar) { g.SaveData(ar); }),
            Rec().f32(0).f32(0).f32(9).f32(5).u8(0).u8(0x0F).u8(1).b);
}

TEST(ModuleGuiGeometry, SetInnerRectRoundsAndClampsIntoTheMargin) {
  struct Case {
    int typeId;
    CRectF asked, inner;
    uint8_t edges;
  };
  const Case cases[] = {
      // 6 x 3 box with a margin: the home rectangle is (1, 1, 2, 1); one pass is not enough.
      {1191, {0, 0, 50, 50}, {1, 1, 2, 1}, 15},
      // Halves go to the even neighbour: 2.5 -> 2, 1.5 -> 2; then held inside.
      {1191, {2.5f, 1.5f, 1, 1}, {2, 1, 1, 1}, 2 | 4 | 8},
      // The properties panel's 20 x 8 box leaves room: nothing on the margin.
      {1192, {3, 2, 4.4f, 3.5f}, {3, 2, 4, 4}, 0},
      {1192, {0.5f, 1, 16, 6}, {1, 1, 15, 6}, 1 | 2 | 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked.x);
    CInstModuleGui g(c.typeId, nullptr, nullptr, 0, 0, false);
    g.SetInnerRect(c.asked, true);
    EXPECT_EQ(Inner(g), c.inner);
    EXPECT_EQ(g.GetEdgeFlags(), c.edges);
  }
}

TEST(ModuleGuiGeometry, SupersededPanelsKeepTheirVariantAndSize) {
  CInstModuleGuiSupersed front(16, nullptr, nullptr, 0, 0);
  CInstModuleGuiSupersed wide(400, nullptr, nullptr, 0, 0);
  EXPECT_FALSE(front.IsWideVariant());
  EXPECT_TRUE(wide.IsWideVariant());
  EXPECT_EQ(wide.GetPanelWidth(), 20.0f);
  EXPECT_EQ(wide.GetPanelHeight(), 8.0f);
  EXPECT_EQ(front.R2L_GetFloat(0, 1), 2.0f);  // the inner width
  EXPECT_EQ(front.R2L_GetFloat(0, 2), 1.0f);
}

TEST(ModuleGuiGeometry, ContainsPointExcludesTheFarEdges) {
  CInstModuleGui g(1192, nullptr, nullptr, 0, 0, false);
  g.SetInnerRect(CRectF{2, 2, 3, 2}, false);
  EXPECT_TRUE(g.ContainsPoint(2, 2));
  EXPECT_TRUE(g.ContainsPoint(4.9f, 3.9f));
  EXPECT_FALSE(g.ContainsPoint(5, 3));
  EXPECT_FALSE(g.ContainsPoint(3, 4));
}

}  // namespace
