// The UI fonts by style index, the family fallback, the tag label's geometry and the text measurer
// that the symbols' graphics objects use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "gui/draw_helpers.h"
#include "engine/startup.h"
#include "gui/ui_fonts.h"
#include "platform/draw_recording.h"
#include "platform/draw_util.h"
#include "symbols/graphics_obj.h"

namespace {

using namespace Gdiplus;

// Reads the family name into a zero-filled buffer of the face-name size, so the name always ends
// in a terminator before it is converted to UTF-8.
std::string FamilyOf(const Font& font) {
  FontFamily family;
  font.GetFamily(&family);
  char16_t name[LF_FACESIZE] = {};
  family.GetFamilyName(name);
  return plat::Utf16ToUtf8(name, -1);
}

// Each row lists style indexes with the family and style they must give; every font also keeps the
// pixel unit and the 13.5 size it was asked for. The last row shows that indexes outside 0 to 26,
// down to INT32_MIN and up to INT32_MAX, fall back to regular Arial.
TEST(UiFonts, EachStyleIndexHasItsFamilyAndStyle) {
  // The drawing layer answers "Segoe UI" and "Consolas" itself; "Segoe UI Black" falls back.
  const struct {
    std::vector<int> indexes;
    const char* family;
    INT style;
  } rows[] = {
      {{0, 3, 4, 7, 14, 15, 18, 20, 22, 26}, "Segoe UI", FontStyleRegular},
      {{1, 2, 8}, "Segoe UI", FontStyleBold},
      {{5, 16, 17, 19}, "Arial", FontStyleRegular},
      {{6}, "Segoe UI", FontStyleItalic},
      {{9, 10, 11, 12, 13, 21, 23}, "Arial", FontStyleRegular},
      {{24}, "Consolas", FontStyleRegular},
      {{25}, "Arial", FontStyleBold},
      {{-1, 27, INT32_MIN, INT32_MAX}, "Arial", FontStyleRegular},
  };
  for (const auto& row : rows) {
    for (int index : row.indexes) {
      std::unique_ptr<Font> font = CreateUiFont(index, 13.5f);
      EXPECT_EQ(FamilyOf(*font), row.family) << index;
      EXPECT_EQ(font->GetStyle(), row.style) << index;
      EXPECT_EQ(font->GetUnit(), UnitPixel) << index;
      EXPECT_EQ(font->GetSize(), 13.5f) << index;
    }
  }
  // When the first family name is unknown, the second name is the family that is created.
  std::unique_ptr<FontFamily> fallback = CreateFontFamily(u"No Such Family", u"Times New Roman");
  char16_t name[LF_FACESIZE] = {};
  fallback->GetFamilyName(name);
  EXPECT_EQ(plat::Utf16ToUtf8(name, -1), "Times New Roman");
}

// Formats with %g, so whole numbers print without decimals (13 rather than 13.000000), and the
// expected call strings are built the same way on both sides.
std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

TEST(UiFonts, ATagLabelSitsOverItsItemAndAWideOneIsCentred) {
  plat::DrawRecording rec;
  Graphics g(&rec);
  const float scale = 8;
  Font font(u"Arial", 1.1f * scale, FontStyleRegular, UnitPixel);
  const RectF m = MeasureText(&g, "Label", &font, 1000);
  ASSERT_GT(m.Width, 0);
  const float h = m.Height;
  // Given widths (grid units) wider and narrower than the text.
  for (float width : {m.Width / scale + 4, m.Width / scale - 2}) {
    rec.Clear();
    DrawTagLabel(&g, "Label", PointF(10, 20), width, scale);
    // The label is shifted left by half of the width by which the text overflows the given width.
    // For example, text 100 px wide with a width of 10 units at scale 8 (80 px) moves left by 10;
    // a wider given width gives a shift of 0. The label is also raised by 0.3 of the text height,
    // and the string is drawn 0.3 height in from that corner, rounded.
    const float shift = std::max(0.0f, (m.Width - width * scale) / 2);
    const float x = m.X + 10 * scale - shift, y = 20 * scale + m.Y - 0.3f * h;
    ASSERT_EQ(rec.calls.size(), 3u) << width;
    EXPECT_EQ(rec.calls[0].rfind("FillPath linear(c8d2d2d2,c8e6e6e6,", 0), 0u) << rec.calls[0];
    EXPECT_EQ(rec.calls[1].rfind("DrawPath pen(ffc0c0c0,w=" + Num(0.05f * h) + ")", 0), 0u) << rec.calls[1];
    EXPECT_EQ(rec.calls[2], "DrawString \"Label\" (" + Num(std::round(x + 0.3f * h)) + "," +
                                Num(std::round(y + 0.3f * h)) + ",0,0) solid(ff404040) size=" + Num(1.1f * scale) +
                                " align=0/0 flags=0")
        << width;
  }
  EXPECT_EQ(g.GetSmoothingMode(), SmoothingModeNone);  // left as the caller set it
}

TEST(UiFonts, InstalledTheSymbolsMeasureWithTheUiFonts) {
  // Fixed metrics make every byte half an em wide.
  EXPECT_EQ(CreateTextMeasurer()->MeasureText("WWW", 0, 10).w, CreateTextMeasurer()->MeasureText("iii", 0, 10).w);
  // Before this install, the default measurer gives every byte the same width, so "WWW" and "iii"
  // measure alike.
  InstallUiTextMeasurer();
  std::unique_ptr<ITextMeasurer> ui = CreateTextMeasurer();
  const GoSize wide = ui->MeasureText("WWW", 0, 10);
  const GoSize narrow = ui->MeasureText("iii", 0, 10);
  EXPECT_GT(wide.w, narrow.w);
  EXPECT_GT(wide.h, 10);
  EXPECT_GT(ui->MeasureText("WWW", 1, 10).w, 0);  // bold
  // A NaN size measures as zero width rather than a NaN.
  EXPECT_EQ(ui->MeasureText("WWW", 0, std::nanf("")).w, 0);
  SetTextMeasurerFactory(nullptr);
  // With the factory cleared, the fixed metrics return: three bytes at half of 10 each give 15.
  EXPECT_EQ(CreateTextMeasurer()->MeasureText("WWW", 0, 10).w, 15);
}

// The start-up hook is empty until InstallViewDrawing sets it. The wider "WWW" shows that the
// install also put the UI measurer in place. Calling StartGdiplus a second time keeps the same
// nonzero token, so the library starts only once. ResetStartupForTests clears the hook again for
// the tests that follow.
TEST(UiFonts, TheLibrarysInstallCallStartsGdiplusOnceThroughTheStartUpHook) {
  EXPECT_EQ(GetStartupHooks().startDrawing, nullptr);
  InstallViewDrawing();
  ASSERT_EQ(GetStartupHooks().startDrawing, &StartGdiplus);
  EXPECT_GT(CreateTextMeasurer()->MeasureText("WWW", 0, 10).w, CreateTextMeasurer()->MeasureText("iii", 0, 10).w);
  SetTextMeasurerFactory(nullptr);
  GetStartupHooks().startDrawing();
  const std::uintptr_t token = GetGdiplusToken();
  EXPECT_NE(token, 0u);
  StartGdiplus();
  EXPECT_EQ(GetGdiplusToken(), token);
  ResetStartupForTests();
}

}  // namespace
