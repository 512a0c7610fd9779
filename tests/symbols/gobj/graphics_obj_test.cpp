/*
 * Tests symbol graphics objects. It covers the base class defaults and the shadow colour, the
 * standard title's fixed height and its measured width with and without a badge, where labels sit
 * on their rows, and swapping the text-measurer factory.
 */
#include <gtest/gtest.h>

#include "symbols/graphics_obj.h"

namespace {

TEST(GraphicsObj, DefaultsOfTheBase) {
  CGORectFilled r({1, 2, 3, 4}, 0xFF112233);
  EXPECT_TRUE(r.IsVisible());
  EXPECT_EQ(r.GetColour(), 0xFF112233u);
  EXPECT_EQ(r.GetColour2(), 0x80808080u);
  EXPECT_FLOAT_EQ(r.GetLineWidth(), 0.4f);
  // The shadow keeps half the colour's alpha, 0xFF to 0x7F and 0x80 to 0x40, with the same grey in
  // both cases.
  EXPECT_EQ(CGraphicsObj::ShadowColour(0xFF112233), 0x7F808080u);
  EXPECT_EQ(CGraphicsObj::ShadowColour(0x80112233), 0x40808080u);
}

TEST(GraphicsObj, StandardTitleKeepsItsHeightAndMeasuresWithBadge) {
  CFixedTextMeasurer m;  // half an em per byte: at size 1.1, 0.55 grid units per byte
  CGOStdPrimitiveTitle plain({0, 0, 9, 0}, "abcd", 1);
  CGOStdPrimitiveTitle badge({0, 0, 9, 0}, "abcd", 0);
  EXPECT_FLOAT_EQ(plain.GetRect().h, 1.5f);
  plain.SetRect({0, 0, 12, 7});
  // SetRect takes the position and width but keeps the height at 1.5.
  EXPECT_EQ(plain.GetRect(), (GoRect{0, 0, 12, 1.5f}));
  // The width is 0.55 per byte plus 1 for the plain title: 4 × 0.55 + 1 = 3.2. Title flag 0 adds 3
  // instead. With no measurer only the 1 is left.
  EXPECT_NEAR(plain.GetSize(&m).w, 4 * 0.55f + 1, 1e-5);
  EXPECT_NEAR(badge.GetSize(&m).w, 4 * 0.55f + 3, 1e-5);
  EXPECT_FLOAT_EQ(plain.GetSize(nullptr).w, 1.0f);
}

TEST(GraphicsObj, StandardLabelsSitOnTheirRows) {
  CFixedTextMeasurer m;
  CGOStdPrimitiveInputLabel in(2, "ab", 2.0f);
  // Row 2 sits at y 6.2 and is 1.6 high. The group label starting at row 1 sits at 4.2, and its
  // three rows are 3 × 2 − 0.4 = 5.6 high.
  EXPECT_EQ(in.GetRect(), (GoRect{0, 6.2f, 0, 1.6f}));
  EXPECT_NEAR(in.GetSize(&m).w, 2 * 0.55f + 1.75f, 1e-5);
  EXPECT_FLOAT_EQ(in.GetExtraWidth(), 2.0f);
  CGOStdPrimitiveOutputGroupLabel group(1, 3, "xyz");
  EXPECT_NEAR(group.GetRect().y, 4.2f, 1e-5);
  EXPECT_NEAR(group.GetRect().h, 5.6f, 1e-5);
  EXPECT_NEAR(group.GetSize(&m).w, 3 * 0.55f + 1.5f, 1e-5);
  EXPECT_EQ(group.GetFirstRow(), 1);
  EXPECT_EQ(group.GetRowCount(), 3);
}

std::unique_ptr<ITextMeasurer> WideMeasurer() {
  struct Wide : ITextMeasurer {
    // Measures one em per byte, twice what the fixed measurer gives.
    GoSize MeasureText(const std::string& t, int, float em) override { return {t.size() * em, em}; }
  };
  return std::make_unique<Wide>();
}

TEST(GraphicsObj, MeasurerFactoryCanBeReplaced) {
  SetTextMeasurerFactory(&WideMeasurer);
  auto m = CreateTextMeasurer();
  EXPECT_FLOAT_EQ(MeasureGridText(m.get(), "ab", kFontSymbolText, 1.0f).w, 2.0f);
  // Once the factory is set to null, the measurer created measures "ab" at 1.0, half an em per
  // byte.
  SetTextMeasurerFactory(nullptr);
  m = CreateTextMeasurer();
  EXPECT_FLOAT_EQ(MeasureGridText(m.get(), "ab", kFontSymbolText, 1.0f).w, 1.0f);
}

}  // namespace
