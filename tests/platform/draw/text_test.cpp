// Font families, fonts and text measuring.
#include "platform/draw_recording.h"
#include "platform/draw_util.h"
#include "platform/gdiplus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Gdiplus;

namespace {

std::u16string NameOf(const FontFamily& f) {
  char16_t name[LF_FACESIZE];
  f.GetFamilyName(name);
  return name;
}

TEST(DrawFonts, WindowsFamiliesMapToInstalledStandIns) {
  FontFamily arial(u"Arial");
  ASSERT_TRUE(arial.IsAvailable());
  EXPECT_EQ(NameOf(arial), u"Arial");
  EXPECT_EQ(arial.SubstituteName(), "Liberation Sans");
  EXPECT_EQ(FontFamily(u"times new roman").SubstituteName(), "Liberation Serif");  // names match ignoring case
  EXPECT_EQ(arial.GetEmHeight(FontStyleRegular), 2048);
  EXPECT_EQ(arial.GetLineSpacing(FontStyleRegular), 2355);  // Arial's own line spacing

  FontFamily missing(u"No Such Family");
  EXPECT_FALSE(missing.IsAvailable());
  EXPECT_EQ(missing.GetLastStatus(), FontFamilyNotFound);
  Font fallback(u"No Such Family", 12, FontStyleRegular, UnitPixel);
  EXPECT_TRUE(fallback.IsAvailable());
  FontFamily used;
  fallback.GetFamily(&used);
  EXPECT_EQ(NameOf(used), u"Microsoft Sans Serif");

  InstalledFontCollection installed;
  INT n = installed.GetFamilyCount();
  ASSERT_GT(n, 3);
  std::vector<FontFamily> families(n);
  INT found = 0;
  ASSERT_EQ(installed.GetFamilies(n, families.data(), &found), Ok);
  std::vector<std::u16string> names;
  for (INT i = 0; i < found; ++i) names.push_back(NameOf(families[i]));
  for (const char16_t* want : {u"Arial", u"Courier New", u"Liberation Sans", u"DejaVu Sans"})
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << plat::Utf16ToUtf8(want, -1);

  EXPECT_NEAR(Font(u"Arial", 12, FontStyleRegular, UnitPixel).GetHeight(96.0f), 12 * 2355 / 2048.0, 0.01);
  EXPECT_NEAR(Font(u"Arial", 9, FontStyleRegular, UnitPoint).SizeInPixels(), 12, 1e-4);
  EXPECT_EQ(Font(&missing, 12).GetLastStatus(), InvalidParameter);
}

TEST(DrawText, MeasuredWidthsAreTheFontsAdvanceSums) {
  // Advance widths of the metric-compatible font, in units of 2048 to the em.
  struct Case {
    const char16_t* text;
    int units;
  } cases[] = {
      {u"Hello", 1479 + 1139 + 455 + 455 + 1139},
      {u"Arial", 1366 + 682 + 455 + 1139 + 455},
      {u"1234567890", 10 * 1139},
      {u"WAVE", 1933 + 1366 + 1366 + 1366},  // no kerning
  };
  Bitmap bmp(4, 4, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  Font font(u"Arial", 12, FontStyleRegular, UnitPixel);
  for (const auto& c : cases) {
    RectF box;
    ASSERT_EQ(g.MeasureString(c.text, -1, &font, PointF(0, 0), &box), Ok);
    EXPECT_NEAR(box.Width, c.units * 12 / 2048.0, 1.0) << plat::Utf16ToUtf8(c.text, -1);
    EXPECT_NEAR(box.Height, font.GetHeight(96.0f), 0.01);  // one line: the font's line spacing
  }
  RectF empty(1, 1, 1, 1);
  ASSERT_EQ(g.MeasureString(u"", 0, &font, RectF(5, 6, 100, 100), nullptr, &empty), Ok);
  EXPECT_EQ(empty.Width, 0);
  EXPECT_EQ(empty.Height, 0);
  EXPECT_EQ(g.MeasureString(nullptr, 0, &font, PointF(0, 0), &empty), InvalidParameter);
}

TEST(DrawText, WrappingAlignmentAndDirection) {
  Bitmap bmp(4, 4, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  Font font(u"Arial", 12, FontStyleRegular, UnitPixel);
  const char16_t* text = u"one two three four";
  RectF rect(10, 20, 40, 200);
  RectF box;
  INT lines = 0;
  ASSERT_EQ(g.MeasureString(text, -1, &font, rect, nullptr, &box, nullptr, &lines), Ok);
  EXPECT_GT(lines, 1);
  EXPECT_NEAR(box.Height, lines * font.GetHeight(96.0f), 0.01);
  EXPECT_LE(box.Width, 40);
  EXPECT_FLOAT_EQ(box.X, 10);
  EXPECT_FLOAT_EQ(box.Y, 20);

  StringFormat noWrap(StringFormatFlagsNoWrap);
  ASSERT_EQ(g.MeasureString(text, -1, &font, rect, &noWrap, &box, nullptr, &lines), Ok);
  EXPECT_EQ(lines, 1);
  EXPECT_GT(box.Width, 80);

  // Unbounded layout: aligned about the point.
  StringFormat far;
  far.SetAlignment(StringAlignmentFar);
  far.SetLineAlignment(StringAlignmentCenter);
  ASSERT_EQ(g.MeasureString(u"Hello", -1, &font, PointF(100, 50), &far, &box), Ok);
  EXPECT_NEAR(box.GetRight(), 100, 1e-3);
  EXPECT_NEAR(box.Y + box.Height / 2, 50, 1e-3);

  // Right to left: "near" is the right edge.
  StringFormat rtl(StringFormatFlagsDirectionRightToLeft);
  ASSERT_EQ(g.MeasureString(u"Hello", -1, &font, RectF(0, 0, 200, 50), &rtl, &box), Ok);
  EXPECT_NEAR(box.GetRight(), 200, 0.5);

  // Vertical: the line runs down the rectangle.
  RectF across;
  g.MeasureString(u"Hello", -1, &font, RectF(0, 0, 100, 100), nullptr, &across);
  StringFormat vertical(StringFormatFlagsDirectionVertical);
  ASSERT_EQ(g.MeasureString(u"Hello", -1, &font, RectF(0, 0, 100, 100), &vertical, &box), Ok);
  EXPECT_NEAR(box.Height, across.Width, 1e-3);
  EXPECT_NEAR(box.Width, across.Height, 1e-3);
  EXPECT_NEAR(box.GetRight(), 100, 1e-3);

  // Control characters take no room unless the format shows them.
  RectF plain, controls;
  g.MeasureString(u"ab", -1, &font, PointF(0, 0), &plain);
  g.MeasureString(u"a\x01\x02" u"b", -1, &font, PointF(0, 0), &controls);
  EXPECT_FLOAT_EQ(plain.Width, controls.Width);
  StringFormat show(StringFormatFlagsDisplayFormatControl);
  g.MeasureString(u"a\x01\x02" u"b", -1, &font, PointF(0, 0), &show, &controls);
  EXPECT_GT(controls.Width, plain.Width);
}

TEST(DrawText, Utf16Conversions) {
  std::u16string s = u"A\u00e9\u20ac\U0001F600";
  EXPECT_EQ(plat::Utf16ToUtf8(s.data(), int(s.size())), "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  EXPECT_EQ(plat::Utf8ToUtf16("A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), s);
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(plat::Utf16ToUtf8(lone, -1), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(plat::Utf8ToUtf16("\xff" "a"), u"\uFFFDa");
}

}  // namespace
