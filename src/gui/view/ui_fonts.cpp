// The UI font table, the tag label and the UI-font text measurer.
#include "gui/ui_fonts.h"

#include <cmath>

#include "gui/draw_helpers.h"
#include "platform/ansi.h"

using namespace Gdiplus;

namespace {

// One table row: the family tried first, the family used when the system lacks it, and the GDI+
// style bits.
struct UiFontRow {
  const char16_t* family;
  const char16_t* fallback;
  INT style;
};

// Shared rows. Several style indexes reuse one row; for example, indexes 1, 2 and 8 all give bold
// "Segoe UI".
constexpr UiFontRow kRegular{u"Segoe UI", u"Arial", FontStyleRegular};
constexpr UiFontRow kBold{u"Segoe UI", u"Arial", FontStyleBold};
constexpr UiFontRow kBlack{u"Segoe UI Black", u"Arial", FontStyleRegular};
constexpr UiFontRow kItalic{u"Segoe UI", u"Arial", FontStyleItalic};
constexpr UiFontRow kArial{u"Arial", u"Arial", FontStyleRegular};
constexpr UiFontRow kCode{u"Consolas", u"Times New Roman", FontStyleRegular};
constexpr UiFontRow kArialBold{u"Arial", u"Arial", FontStyleBold};

// By style index; indexes outside the table take regular "Arial".
constexpr UiFontRow kUiFonts[27] = {
    kRegular, kBold,  kBold,    kRegular, kRegular, kBlack,    kItalic,  kRegular, kBold,
    kArial,   kArial, kArial,   kArial,   kArial,   kRegular,  kRegular, kBlack,   kBlack,
    kRegular, kBlack, kRegular, kArial,   kRegular, kArial,    kCode,    kArialBold, kRegular,
};

// The range check keeps any index from reading outside the table. For example, -1 or 27 both give
// the regular "Arial" row.
const UiFontRow& UiFontRowOf(int styleIndex) {
  return styleIndex >= 0 && styleIndex < 27 ? kUiFonts[styleIndex] : kArial;
}

}  // namespace

// The first family is kept only when GDI+ reports it available. Otherwise the fallback family
// replaces it and is returned as it is.
std::unique_ptr<FontFamily> CreateFontFamily(const char16_t* name, const char16_t* fallback) {
  auto family = std::make_unique<FontFamily>(name);
  if (!family->IsAvailable()) family = std::make_unique<FontFamily>(fallback);
  return family;
}

// The size is in pixels (UnitPixel), so it follows the target's pixel scale rather than points.
std::unique_ptr<Font> CreateUiFont(int styleIndex, float pixels) {
  const UiFontRow& row = UiFontRowOf(styleIndex);
  std::unique_ptr<FontFamily> family = CreateFontFamily(row.family, row.fallback);
  return std::make_unique<Font>(family.get(), pixels, row.style, UnitPixel);
}

// Worked example at scale 10: the font is 11 px and the anchor is the point times 10. If the text
// measures 50 px and the width is 4 grid units (40 px), the excess is 10, so the anchor moves 5 px
// left and the label is centred over the item.
void DrawTagLabel(Graphics* g, const std::string& text, const PointF& point, float width, float scale) {
  if (!g) return;
  PointF anchor(point.X * scale, point.Y * scale);
  std::unique_ptr<FontFamily> family = CreateFontFamily(u"Arial", u"Arial");
  Font font(family.get(), 1.1f * scale, FontStyleRegular, UnitPixel);
  // A layout width of 1000 keeps ordinary tag texts on one line.
  const RectF m = MeasureText(g, text, &font, 1000);
  const REAL excess = m.Width - width * scale;
  if (excess > 0) anchor.X -= excess / 2;
  const REAL h = m.Height;
  // The box keeps the measured offsets. It starts 0.3h above the text, is 0.6h wider than the text
  // and is 1.4h high. For example, h = 13 gives a height of 18.2 and a padding of 3.9.
  const RectF r(m.X + anchor.X, anchor.Y + m.Y - 0.3f * h, m.Width + 0.6f * h, 1.4f * h);
  // Both gradient colours have alpha 0xC8 of 0xFF, so the item below partly shows through the
  // label.
  LinearGradientBrush brush(r, Color(0xC8D2D2D2), Color(0xC8E6E6E6), 270.0f, false);
  FillRoundRect(g, &brush, r, 0.2f * r.Height);
  Pen pen(Color(0xFFC0C0C0), 0.05f * h);
  DrawRoundRect(g, &pen, r, 0.2f * r.Height);
  // The text origin is rounded to whole pixels inside the 0.3h padding, so the glyphs sit on the
  // pixel grid.
  DrawTextAtPoint(g, PointF(std::round(r.X + 0.3f * h), std::round(r.Y + 0.3f * h)), text, &font, 0xFF404040,
                  StringAlignmentNear, StringAlignmentNear);
}

// The 1 x 1 bitmap only gives the measurer a Graphics to call MeasureString on; nothing is drawn
// on it.
CUiTextMeasurer::CUiTextMeasurer()
    : m_surface(std::make_unique<Bitmap>(1, 1, PixelFormat32bppPARGB)),
      m_graphics(std::make_unique<Graphics>(m_surface.get())) {}

CUiTextMeasurer::~CUiTextMeasurer() = default;

// `!(emPixels > 0)` also catches NaN, so non-positive, NaN or infinite sizes give a zero size
// without making a font. A font is made anew from the table on each call, and the ANSI text is
// widened to UTF-16 first.
GoSize CUiTextMeasurer::MeasureText(const std::string& text, int fontStyle, float emPixels) {
  if (!(emPixels > 0) || !std::isfinite(emPixels)) return {};
  std::unique_ptr<Font> font = CreateUiFont(fontStyle, emPixels);
  const std::u16string wide = plat::Utf16FromAnsi(text);
  RectF box;
  // One line: an unbounded layout.
  if (m_graphics->MeasureString(wide.c_str(), -1, font.get(), RectF(0, 0, 0, 0), &box) != Ok) return {};
  // A failed measurement also answers a zero size.
  return {box.Width, box.Height};
}

void InstallUiTextMeasurer() {
  // Each use of the factory gets its own measurer with its own surface.
  SetTextMeasurerFactory([]() -> std::unique_ptr<ITextMeasurer> { return std::make_unique<CUiTextMeasurer>(); });
}

void InstallViewDrawing() {
  InstallDrawingStartHook();
  InstallUiTextMeasurer();
}
