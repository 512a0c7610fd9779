// Pens, fonts, string formats and text measurement: the style words, the sizes made at the pull's
// scale (held to the pixel limit), family resolution against the installed fonts, and measuring
// once per stamp only with a run-time window.
#include <cmath>
#include <limits>

#include "draw_fixture.h"
#include "engine/synth.h"
#include "gui/draw_objects.h"

namespace {

// Words are matched without regard to a to z case, and digits are read as the number itself. An
// unknown word such as "dotted" reads as 0. Flag words add up: bold 1 + italic 2 = 3, underline 4
// + strikeout 8 = 12, and righttoleft 1 + vertical 2 = 3.
TEST(DrawStyleWords, ReadAfterUpperCaseOrAsNumbers) {
  struct Case {
    int (*read)(const std::string&);
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {draw::DashStyleFromText, "", 0},          {draw::DashStyleFromText, "dot", 2},
      {draw::DashStyleFromText, "dotted", 0},    {draw::DashStyleFromText, "DashDotDot", 4},
      {draw::DashStyleFromText, "3", 3},         {draw::FontStyleFromText, "Bold Italic", 3},
      {draw::FontStyleFromText, "3", 3},         {draw::FontStyleFromText, "0", 0},
      {draw::FontStyleFromText, "underline strikeout", 12},
      {draw::FormatFlagsFromText, "NoWrap", 4096}, {draw::FormatFlagsFromText, "righttoleft vertical", 3},
      {draw::HorizontalAlignmentFromText, "Centre", 1}, {draw::HorizontalAlignmentFromText, "far", 2},
      {draw::HorizontalAlignmentFromText, "left", 0}, {draw::VerticalAlignmentFromText, "Bottom", 2},
      {draw::VerticalAlignmentFromText, "down", 2}, {draw::VerticalAlignmentFromText, "center", 1},
      // Only a to z change case: a Windows-1252 letter stays as it is.
      {draw::FontStyleFromText, "bold\xE9", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.expected) << c.text;
}

struct PenFixture : DrawFixture {};

// Width is thickness × factor, so 2 at factor 8 gives 16. Zero, negative or NaN thickness falls
// back to 0.2 units, which is 1.6 at factor 8. Infinite or huge widths stop at 4096 pixels, and a
// NaN factor gives 0.
TEST_F(PenFixture, WidthIsThicknessTimesScaleWithAFloorAndALimit) {
  struct Case {
    float thickness, factor, width;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {{1, 8, 8},   {2, 8, 16},  {0, 8, 1.6f},   {-3, 8, 1.6f}, {nan, 8, 1.6f},
                        {inf, 8, 4096}, {1e30f, 8, 4096}, {1, nan, 0}};
  for (const Case& c : cases) {
    CInst* pen = Make(214);
    FloatOn(pen, 1, c.thickness);
    Gdiplus::Pen* p = pen->R2L_GetPen(Stamp(), c.factor, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->GetWidth(), c.width) << c.thickness << " at " << c.factor;
  }
}

// With no thickness linked, a pull at factor 1 gives width 0.2, the floor seen above. Each pull
// builds a new pen, so the width of 99 set on the earlier pen is gone.
TEST_F(PenFixture, ColourAndDashComeFromTheInputsAndEachPullMakesANewPen) {
  CInst* pen = Make(214);
  Gdiplus::Color c;
  pen->R2L_GetPen(Stamp(), 1, 0)->GetColor(&c);
  EXPECT_EQ(c.GetValue(), 0xFF000000u);  // unlinked: opaque black
  ColourOn(pen, 0, 0x80112233u);
  TextOn(pen, 2, "dash");
  Gdiplus::Pen* first = pen->R2L_GetPen(Stamp(), 1, 0);
  first->GetColor(&c);
  EXPECT_EQ(c.GetValue(), 0x80112233u);
  EXPECT_EQ(first->GetDashStyle(), Gdiplus::DashStyleDash);
  first->SetWidth(99);  // a receiver's change does not survive the next pull
  EXPECT_FLOAT_EQ(pen->R2L_GetPen(Stamp(), 1, 0)->GetWidth(), 0.2f);
}

// Size 0 means one grid unit, so at scale 8 the font is 8 pixels. A size of 1e30 is held to the
// same 4096-pixel limit as pens, and "italic" reads as style 2.
TEST_F(PenFixture, FontSizeAndStyleAtTheScale) {
  CInst* font = Make(215);
  Gdiplus::Font* f = font->R2L_GetFont(Stamp(), 8, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_FLOAT_EQ(f->GetSize(), 8);  // size 0: one grid unit
  EXPECT_EQ(f->GetUnit(), Gdiplus::UnitPixel);
  EXPECT_EQ(static_cast<CInstFont*>(font)->GetFamilyName(), "Arial");
  FloatOn(font, 1, 1e30f);
  TextOn(font, 2, "italic");
  f = font->R2L_GetFont(Stamp(), 8, 0);
  EXPECT_FLOAT_EQ(f->GetSize(), 4096);
  EXPECT_EQ(f->GetStyle(), 2);
}

// The first name is used if it is installed. Otherwise the comma-separated fallbacks are tried in
// order, with spaces and CR LF trimmed. If none is installed the result is Arial, and names must
// match case for case.
TEST_F(PenFixture, FamiliesResolveAgainstTheInstalledFonts) {
  EXPECT_EQ(CInstFont::ResolveFamily("Liberation Serif", ""), "Liberation Serif");
  EXPECT_EQ(CInstFont::ResolveFamily("Missing Family", "Also Missing, Liberation Sans"), "Liberation Sans");
  EXPECT_EQ(CInstFont::ResolveFamily("Missing Family", ",\r\nLiberation Mono"), "Liberation Mono");
  EXPECT_EQ(CInstFont::ResolveFamily("Missing Family", "Nothing"), "Arial");
  EXPECT_EQ(CInstFont::ResolveFamily("liberation serif", ""), "Arial");  // names match exactly

  // On the font component, input 0 gives the family and input 3 gives the fallback list.
  CInst* font = Make(215);
  TextOn(font, 0, "Missing Family");
  TextOn(font, 3, "Liberation Sans");
  font->R2L_GetFont(Stamp(), 8, 0);
  EXPECT_EQ(static_cast<CInstFont*>(font)->GetFamilyName(), "Liberation Sans");
}

// Input 0 gives the flags ("nowrap" is 4096), input 1 the horizontal alignment and input 2 the
// line alignment ("Bottom" is Far).
TEST_F(PenFixture, StringFormatFromItsThreeTexts) {
  CInst* format = Make(216);
  TextOn(format, 0, "nowrap");
  TextOn(format, 1, "Centre");
  TextOn(format, 2, "Bottom");
  Gdiplus::StringFormat* f = format->R2L_GetStringFormat(Stamp(), 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetFormatFlags(), 4096);
  EXPECT_EQ(f->GetAlignment(), Gdiplus::StringAlignmentCenter);
  EXPECT_EQ(f->GetLineAlignment(), Gdiplus::StringAlignmentFar);
}

// A runtime window whose members do nothing and which always reports itself visible. Registering
// it is all that enables measuring.
class NoWindow : public IRuntimeWindow {
 public:
  void RedrawAll() override {}
  void InvalidateLayers() override {}
  void RedrawComponent(CInst*, const CRectF&) override {}
  void RedrawRect(CInst*, const PixelRect&) override {}
  void RefreshNavigator(bool) override {}
  bool IsVisible() override { return true; }
  void SetKeyboardFocus() override {}
  void CaptureMouse() override {}
};

// With no window the area is empty and the text input is never pulled.
TEST_F(PenFixture, MeasuresOncePerStampAndOnlyWithAWindow) {
  CInst* measure = Make(1015);
  Probe* text = TextOn(measure, 0, "Wide text");
  AreaOn(measure, 1, CRectF{0, 0, 40, 10});
  const CRectF* box = measure->R2L_GetArea(Stamp(), 0);
  EXPECT_EQ(*box, CRectF());  // no window: nothing measured
  EXPECT_EQ(text->pulls, 0);

  NoWindow window;
  synth.SetRuntimeWindow(&window);
  const int32_t stamp = Stamp();
  // The 40 × 10 area centres the measured box on (20, 5). A second pull with the same stamp reuses
  // the result without pulling the text again.
  box = measure->R2L_GetArea(stamp, 0);
  EXPECT_GT(box->w, 0);
  EXPECT_GT(box->h, 0);
  EXPECT_LE(box->w, 40);
  // Centred without a format: the box lies about the area's middle.
  EXPECT_NEAR(box->x + box->w / 2, 20, 0.5);
  EXPECT_NEAR(box->y + box->h / 2, 5, 0.5);
  const int pulls = text->pulls;
  measure->R2L_GetArea(stamp, 0);
  EXPECT_EQ(text->pulls, pulls);

  // A text that starts with NUL measures as empty, even though bytes follow it.
  text->stringValue = std::string("\0hidden", 7);  // the text ends at its NUL
  EXPECT_EQ(*measure->R2L_GetArea(Stamp(), 0), CRectF());
  synth.SetRuntimeWindow(nullptr);
}

}  // namespace
