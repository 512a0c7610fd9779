// Font families, fonts and text measuring.
#include "platform/draw_recording.h"
#include "platform/draw_util.h"
#include "platform/gdiplus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Gdiplus;

namespace {

// The name is copied out of the LF_FACESIZE buffer up to its first null character.
std::u16string NameOf(const FontFamily& f) {
  char16_t name[LF_FACESIZE];
  f.GetFamilyName(name);
  return name;
}

// A family asked for by its Windows name reports that name, while SubstituteName gives the
// installed font in use, matched ignoring case. Its em height and line spacing are the Windows
// font's own design units.
TEST(DrawFonts, WindowsFamiliesMapToInstalledStandIns) {
  FontFamily arial(u"Arial");
  ASSERT_TRUE(arial.IsAvailable());
  EXPECT_EQ(NameOf(arial), u"Arial");
  EXPECT_EQ(arial.SubstituteName(), "Liberation Sans");
  EXPECT_EQ(FontFamily(u"times new roman").SubstituteName(), "Liberation Serif");  // names match ignoring case
  EXPECT_EQ(arial.GetEmHeight(FontStyleRegular), 2048);
  EXPECT_EQ(arial.GetLineSpacing(FontStyleRegular), 2355);  // Arial's own line spacing

  // An unknown family is unavailable, yet a Font made from the same name succeeds by falling back
  // to another family. Only a Font made from the unavailable FontFamily object fails, and that is
  // checked at the end.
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
  // GetFamilyCount sizes the array, and `found` tells how many entries GetFamilies filled. The
  // wanted list mixes Windows names with installed fonts, so both kinds must be enumerated.
  std::vector<FontFamily> families(n);
  INT found = 0;
  ASSERT_EQ(installed.GetFamilies(n, families.data(), &found), Ok);
  std::vector<std::u16string> names;
  for (INT i = 0; i < found; ++i) names.push_back(NameOf(families[i]));
  for (const char16_t* want : {u"Arial", u"Courier New", u"Liberation Sans", u"DejaVu Sans"})
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << plat::Utf16ToUtf8(want, -1);

  // Height is size times line spacing over em height: 12 * 2355 / 2048 ≈ 13.80 px at 96 dpi. The
  // next check converts points: 9 pt * 96 / 72 = 12 px.
  EXPECT_NEAR(Font(u"Arial", 12, FontStyleRegular, UnitPixel).GetHeight(96.0f), 12 * 2355 / 2048.0, 0.01);
  EXPECT_NEAR(Font(u"Arial", 9, FontStyleRegular, UnitPoint).SizeInPixels(), 12, 1e-4);
  EXPECT_EQ(Font(&missing, 12).GetLastStatus(), InvalidParameter);
}

// Each width is the sum of advances scaled from 2048 units to a 12 px em. "Hello" is 4667 units,
// so 4667 * 12 / 2048 ≈ 27.35 px, allowed one pixel of error.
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
  // The 4 by 4 bitmap only gives the Graphics a target to measure with.
  Bitmap bmp(4, 4, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  Font font(u"Arial", 12, FontStyleRegular, UnitPixel);
  for (const auto& c : cases) {
    RectF box;
    ASSERT_EQ(g.MeasureString(c.text, -1, &font, PointF(0, 0), &box), Ok);
    EXPECT_NEAR(box.Width, c.units * 12 / 2048.0, 1.0) << plat::Utf16ToUtf8(c.text, -1);
    EXPECT_NEAR(box.Height, font.GetHeight(96.0f), 0.01);  // one line: the font's line spacing
  }
  // The box starts at non-zero values, so the zero results show that the call wrote an empty size
  // rather than leaving the box alone.
  RectF empty(1, 1, 1, 1);
  ASSERT_EQ(g.MeasureString(u"", 0, &font, RectF(5, 6, 100, 100), nullptr, &empty), Ok);
  EXPECT_EQ(empty.Width, 0);
  EXPECT_EQ(empty.Height, 0);
  // A null string is refused even with length 0.
  EXPECT_EQ(g.MeasureString(nullptr, 0, &font, PointF(0, 0), &empty), InvalidParameter);
}

TEST(DrawText, WrappingAlignmentAndDirection) {
  Bitmap bmp(4, 4, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  Font font(u"Arial", 12, FontStyleRegular, UnitPixel);
  const char16_t* text = u"one two three four";
  // The 40 px rectangle is narrower than the text, so it must wrap. The box must start at the
  // rectangle's corner, stay within its width and be exactly one line height per reported line.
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
  // With NoWrap the same text becomes one line over 80 px, so the 40 px width no longer limits it.
  ASSERT_EQ(g.MeasureString(text, -1, &font, rect, &noWrap, &box, nullptr, &lines), Ok);
  EXPECT_EQ(lines, 1);
  EXPECT_GT(box.Width, 80);

  // Unbounded layout: aligned about the point.
  StringFormat far;
  // Far puts the box's right edge at the point's x (100), and center puts its vertical middle at
  // the point's y (50).
  far.SetAlignment(StringAlignmentFar);
  far.SetLineAlignment(StringAlignmentCenter);
  ASSERT_EQ(g.MeasureString(u"Hello", -1, &font, PointF(100, 50), &far, &box), Ok);
  EXPECT_NEAR(box.GetRight(), 100, 1e-3);
  EXPECT_NEAR(box.Y + box.Height / 2, 50, 1e-3);

  // Right to left: "near" is the right edge.
  StringFormat rtl(StringFormatFlagsDirectionRightToLeft);
  // Near alignment under right to left is the rectangle's right edge, so the box ends at 200,
  // within half a pixel.
  ASSERT_EQ(g.MeasureString(u"Hello", -1, &font, RectF(0, 0, 200, 50), &rtl, &box), Ok);
  EXPECT_NEAR(box.GetRight(), 200, 0.5);

  // Vertical: the line runs down the rectangle.
  RectF across;
  // The horizontal measure gives the expected size: the vertical box has width and height swapped
  // and lies against the rectangle's right edge at 100.
  g.MeasureString(u"Hello", -1, &font, RectF(0, 0, 100, 100), nullptr, &across);
  StringFormat vertical(StringFormatFlagsDirectionVertical);
  ASSERT_EQ(g.MeasureString(u"Hello", -1, &font, RectF(0, 0, 100, 100), &vertical, &box), Ok);
  EXPECT_NEAR(box.Height, across.Width, 1e-3);
  EXPECT_NEAR(box.Width, across.Height, 1e-3);
  EXPECT_NEAR(box.GetRight(), 100, 1e-3);

  // Control characters take no room unless the format shows them.
  RectF plain, controls;
  g.MeasureString(u"ab", -1, &font, PointF(0, 0), &plain);
  // "\x01\x02" must add no width, but with DisplayFormatControl the same string must come out
  // wider than "ab".
  g.MeasureString(u"a\x01\x02" u"b", -1, &font, PointF(0, 0), &controls);
  EXPECT_FLOAT_EQ(plain.Width, controls.Width);
  StringFormat show(StringFormatFlagsDisplayFormatControl);
  g.MeasureString(u"a\x01\x02" u"b", -1, &font, PointF(0, 0), &show, &controls);
  EXPECT_GT(controls.Width, plain.Width);
}

// A text of words (1 to 12 letters, digits, '.', ',' and '\'', a letter or digit first) and 1 to 3 spaces, with a line feed
// now and then (`feeds` in 1000 words, two in a row or after spaces now and then), `length`
// characters long.
std::u16string Words(size_t length, unsigned seed, int feeds) {
  // The first 62 entries are the letters and digits (26 + 26 + 10) used to start a word. The tail
  // adds punctuation and extra i, l, W and M, which appear only after a word's first character and
  // occur more often there.
  static const char16_t kLetters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,'iiilllWWM";
  std::u16string t;
  // next is a linear congruential step that returns the bits above the low 8, reduced modulo n.
  // The same seed always yields the same text, so both draws of a case get identical input.
  std::uint32_t r = seed * 2654435761u + 1;
  auto next = [&r](std::uint32_t n) {
    r = r * 1664525u + 1013904223u;
    return (r >> 8) % n;
  };
  while (t.size() < length) {
    t += kLetters[next(62)];  // a letter or digit first: a break before it
    // n runs from 1 to 12: the first character plus n - 1 more from the whole table. sizeof
    // kLetters / 2 - 1 is its character count without the terminator.
    for (std::uint32_t k = 1, n = 1 + next(12); k < n; ++k) t += kLetters[next(sizeof kLetters / 2 - 1)];
    // With chance feeds/1000 a line break follows the word. Three times in four it is one feed (a
    // third of those preceded by two spaces), otherwise two feeds. Else 1 + next(3)/2 + next(2) *
    // next(2) spaces follow: next(3)/2 is 1 only for next(3) = 2, and the product is 1 only when
    // both draws are 1, giving 1 to 3 spaces.
    if (next(1000) < std::uint32_t(feeds)) t += next(4) ? (next(3) ? u"\n" : u"  \n") : u"\n\n";
    else t.append(1 + next(3) / 2 + next(2) * next(2), u' ');
  }
  // resize cuts the last word or its spaces to exactly `length`. The loop after it turns the digit
  // in a ".5" or ",7" not preceded by a digit into 'q', so "ab.5" becomes "ab.q" while "1.5"
  // stays.
  t.resize(length);
  // '.' or ',' then a digit only inside a number (elsewhere a line may break between them).
  for (size_t i = 1; i + 1 < t.size(); ++i)
    if ((t[i] == u'.' || t[i] == u',') && t[i + 1] >= u'0' && t[i + 1] <= u'9' && !(t[i - 1] >= u'0' && t[i - 1] <= u'9'))
      t[i + 1] = u'q';
  return t;
}

// One row of the long-text tests: font family, pixel size and style, layout rectangle, horizontal
// and vertical alignment, line feeds per 1000 words for Words, and whether to antialias.
struct LongTextCase {
  const char16_t* family;
  float size;
  INT style;
  RectF rect;
  StringAlignment h, v;
  int feeds;
  bool antialias;
};

// The picture of a text drawn with culling on or off; `culled` tells whether it took the culled path.
std::vector<std::uint32_t> DrawLong(const std::u16string& text, const LongTextCase& c, bool culling, bool* culled,
                                    const Matrix* world = nullptr) {
  // The previous culling setting is returned here and restored after drawing, so later draws see
  // it unchanged.
  bool before = plat::SetTextCulling(culling);
  Bitmap bmp(120, 90, PixelFormat32bppPARGB);
  {
    Graphics g(&bmp);
    g.Clear(Color::White);
    g.SetTextRenderingHint(c.antialias ? TextRenderingHintAntiAlias : TextRenderingHintSingleBitPerPixel);
    if (world) g.SetTransform(world);
    Font font(c.family, c.size, c.style, UnitPixel);
    StringFormat fmt;
    fmt.SetAlignment(c.h);
    fmt.SetLineAlignment(c.v);
    SolidBrush ink(Color(255, 20, 30, 160));
    // The culled path is detected by the culled-draw counter growing across this one DrawString
    // call.
    std::uint64_t count = plat::CulledTextDraws();
    EXPECT_EQ(g.DrawString(text.c_str(), INT(text.size()), &font, c.rect, &fmt, &ink), Ok);
    if (culled) *culled = plat::CulledTextDraws() > count;
  }
  plat::SetTextCulling(before);
  // The inner scope ends the Graphics before the pixels are read. The copy is the full 120 * 90
  // picture.
  const std::uint32_t* px = plat::BitmapBits(bmp);
  return std::vector<std::uint32_t>(px, px + 120 * 90);
}

TEST(DrawText, LongWrappedTextDrawsOnlyWhatShowsAndTheSamePixels) {
  // Each case draws a 20000-character text with and without culling and requires identical
  // pictures. `whole` starts true, so the unculled draw must clear it. The non-white check keeps
  // the comparison from passing on two blank pictures.
  const LongTextCase cases[] = {
      {u"Arial Black", 8, FontStyleRegular, RectF(10, 10, 100, 70), StringAlignmentCenter, StringAlignmentCenter, 0, true},
      {u"Arial", 11, FontStyleRegular, RectF(0, 0, 120, 90), StringAlignmentNear, StringAlignmentNear, 30, true},
      {u"Arial", 9.5f, FontStyleBold, RectF(5, 3, 113.3f, 80), StringAlignmentFar, StringAlignmentFar, 80, true},
      {u"Times New Roman", 12, FontStyleItalic, RectF(-20, 5, 130, 60), StringAlignmentCenter, StringAlignmentNear, 10, true},
      {u"Courier New", 7, FontStyleUnderline, RectF(2, -30, 115, 100), StringAlignmentNear, StringAlignmentCenter, 300, false},
      {u"Verdana", 8, FontStyleRegular, RectF(4, 4, 112, 50), StringAlignmentFar, StringAlignmentCenter, 5, true},
  };
  // The seed grows per case, so every case draws a different text.
  unsigned seed = 1;
  for (const LongTextCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << plat::Utf16ToUtf8(c.family, -1) << " size " << c.size);
    const std::u16string text = Words(20000, seed++, c.feeds);
    bool culled = false, whole = true;
    auto quick = DrawLong(text, c, true, &culled);
    auto full = DrawLong(text, c, false, &whole);
    EXPECT_TRUE(culled);
    EXPECT_FALSE(whole);
    EXPECT_TRUE(quick == full);
    EXPECT_TRUE(std::any_of(full.begin(), full.end(), [](std::uint32_t p) { return p != 0xFFFFFFFFu; }));
  }
  // Taller than 2^24 layout units (16384 px), where the layout's line steps round.
  {
    const LongTextCase c = cases[0];
    // 80000 characters with no feeds give the tall layout the comment above calls for.
    const std::u16string text = Words(80000, 77, 0);
    bool culled = false;
    EXPECT_TRUE(DrawLong(text, c, true, &culled) == DrawLong(text, c, false, nullptr));
    EXPECT_TRUE(culled);
  }
  // Under a world transform (the clip is where the text lands on the picture).
  {
    const LongTextCase c = cases[1];
    const std::u16string text = Words(20000, 99, c.feeds);
    // A scale of 1.5 and a shift of -2000 show layout rows from (0 + 2000) / 1.5 ≈ 1333 to (90 +
    // 2000) / 1.5 ≈ 1393. Culling must choose lines by where they land after the transform.
    Matrix world(1.5f, 0, 0, 1.5f, -40, -2000);
    bool culled = false;
    EXPECT_TRUE(DrawLong(text, c, true, &culled, &world) == DrawLong(text, c, false, nullptr, &world));
    EXPECT_TRUE(culled);
  }
  // A word wider than the line, a character outside the simple set and a short text are laid out whole.
  const LongTextCase& c = cases[0];
  std::u16string wide = Words(20000, 7, 0);
  // Forty W's overwrite characters 9000 to 9039, making one word wider than the line.
  wide.replace(9000, 40, std::u16string(40, u'W'));
  std::u16string dash = Words(20000, 8, 0);
  dash[12000] = u'-';
  for (const std::u16string& text : {wide, dash, Words(3000, 9, 0)}) {
    // culled starts true, so each culled draw must report that it laid the text out whole.
    bool culled = true;
    EXPECT_TRUE(DrawLong(text, c, true, &culled) == DrawLong(text, c, false, nullptr));
    EXPECT_FALSE(culled);
  }
}

// Measuring 30000 characters with culling on must give exactly the same box and line count as the
// whole layout, and must report every character fitted.
TEST(DrawText, LongTextMeasuresAsTheWholeLayout) {
  Bitmap bmp(4, 4, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  struct Case {
    const char16_t* family;
    float size;
    INT style;
    float width;
    StringAlignment h, v;
    int feeds;
    bool noWrap = false;
  } cases[] = {
      {u"Arial Black", 8, FontStyleRegular, 100, StringAlignmentCenter, StringAlignmentCenter, 0},
      {u"Arial", 11, FontStyleBold, 131.7f, StringAlignmentFar, StringAlignmentNear, 60},
      {u"Times New Roman", 9, FontStyleItalic, 95, StringAlignmentNear, StringAlignmentFar, 200},
      {u"Courier New", 7, FontStyleRegular, 120, StringAlignmentCenter, StringAlignmentNear, 20},
      {u"Arial", 10, FontStyleRegular, 100, StringAlignmentCenter, StringAlignmentCenter, 30, true},
      {u"Verdana", 9, FontStyleBold, 0, StringAlignmentFar, StringAlignmentFar, 60, true},
  };
  unsigned seed = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << plat::Utf16ToUtf8(c.family, -1));
    const std::u16string text = Words(30000, seed++, c.feeds);
    Font font(c.family, c.size, c.style, UnitPixel);
    StringFormat fmt(c.noWrap ? StringFormatFlagsNoWrap : 0);
    fmt.SetAlignment(c.h);
    fmt.SetLineAlignment(c.v);
    RectF quick, whole;
    INT quickLines = 0, wholeLines = 0, fitted = 0;
    // The rectangle is offset to (3.5, -7). The width-0 row also gets height 0, a layout rectangle
    // with no size.
    const RectF area(3.5f, -7, c.width, c.width > 0 ? 90 : 0);
    ASSERT_EQ(g.MeasureString(text.c_str(), INT(text.size()), &font, area, &fmt, &quick, &fitted, &quickLines), Ok);
    bool before = plat::SetTextCulling(false);
    ASSERT_EQ(g.MeasureString(text.c_str(), INT(text.size()), &font, area, &fmt, &whole, nullptr, &wholeLines), Ok);
    plat::SetTextCulling(before);
    EXPECT_EQ(quick.X, whole.X);
    EXPECT_EQ(quick.Y, whole.Y);
    EXPECT_EQ(quick.Width, whole.Width);
    EXPECT_EQ(quick.Height, whole.Height);
    EXPECT_EQ(quickLines, wholeLines);
    // With NoWrap only line feeds start new lines, so fewer lines are required than when wrapping.
    EXPECT_GT(wholeLines, c.noWrap ? 20 : 100);
    // fitted is asked for only from the culled measure, and it must count all 30000 characters.
    EXPECT_EQ(fitted, 30000);
  }
}

TEST(DrawText, Utf16Conversions) {
  // The emoji is a surrogate pair and becomes 4 UTF-8 bytes. A lone high surrogate becomes EF BF
  // BD, the UTF-8 for U+FFFD, and a stray 0xFF byte decodes to U+FFFD; the characters that follow
  // are kept.
  std::u16string s = u"A\u00e9\u20ac\U0001F600";
  EXPECT_EQ(plat::Utf16ToUtf8(s.data(), int(s.size())), "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  EXPECT_EQ(plat::Utf8ToUtf16("A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), s);
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(plat::Utf16ToUtf8(lone, -1), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(plat::Utf8ToUtf16("\xff" "a"), u"\uFFFDa");
}

}  // namespace
