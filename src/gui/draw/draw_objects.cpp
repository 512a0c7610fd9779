// The pen, font and string-format components, the readings of their style words, and the text
// measurement component.
#include "gui/draw_objects.h"

#include <cstdlib>
#include <vector>

#include "draw_pulls.h"
#include "engine/synth.h"
#include "engine/utilities.h"
#include "platform/ansi.h"
#include "prims/forward_trigger.h"

using namespace Gdiplus;

namespace draw {
namespace {

// Upper case by the C locale's rules: only a to z change.
std::string UpperC(const std::string& text) {
  // Works byte by byte, so code-page letters above 0x7F keep their case, for example "Dash" gives
  // "DASH".
  std::string s = text;
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}
// A substring test, so "BOLDITALIC" matches both BOLD and ITALIC, and "ITALICS" still matches
// ITALIC.
bool Has(const std::string& upper, const char* word) { return upper.find(word) != std::string::npos; }

}  // namespace

int DashStyleFromText(const std::string& text) {
  // atoi reads a leading integer, so "3x" gives 3. Any reading other than 0, negative or above 4
  // included, is returned as it is. Texts reading 0 ("0", "", words) fall through to the words
  // below.
  if (int n = std::atoi(text.c_str())) return n;
  const std::string u = UpperC(text);
  // The words are matched whole, so "dash dot" with a space matches nothing and gives solid.
  if (u == "DASH") return DashStyleDash;
  if (u == "DOT") return DashStyleDot;
  if (u == "DASHDOT") return DashStyleDashDot;
  if (u == "DASHDOTDOT") return DashStyleDashDotDot;
  return DashStyleSolid;
}

int FontStyleFromText(const std::string& text) {
  if (int n = std::atoi(text.c_str())) return n;
  const std::string u = UpperC(text);
  // Each word found sets its own bit, for example "Bold, Underline" gives 1 | 4 = 5.
  return (Has(u, "BOLD") ? 1 : 0) | (Has(u, "ITALIC") ? 2 : 0) | (Has(u, "UNDERLINE") ? 4 : 0) | (Has(u, "STRIKE") ? 8 : 0);
}

int FormatFlagsFromText(const std::string& text) {
  if (int n = std::atoi(text.c_str())) return n;
  const std::string u = UpperC(text);
  // For example "nowrap vert" gives 4096 | 2 = 4098.
  return (Has(u, "RIGHTTO") ? 1 : 0) | (Has(u, "VERT") ? 2 : 0) | (Has(u, "NOWRAP") ? 4096 : 0);
}

int HorizontalAlignmentFromText(const std::string& text) {
  if (int n = std::atoi(text.c_str())) return n;
  const std::string u = UpperC(text);
  // CENT is tested first, so "CENTRE RIGHT" gives 1, not 2.
  if (Has(u, "CENT")) return 1;
  return Has(u, "RIGHT") || Has(u, "FAR") ? 2 : 0;
}

int VerticalAlignmentFromText(const std::string& text) {
  if (int n = std::atoi(text.c_str())) return n;
  const std::string u = UpperC(text);
  if (Has(u, "CENT")) return 1;
  return Has(u, "BOTT") || Has(u, "DOWN") || Has(u, "FAR") ? 2 : 0;
}

}  // namespace draw

// ---- pen ----

Pen* CInstPen::R2L_GetPen(int32_t stamp, float widthFactor, int16_t) {
  // Input 0 is the colour, 1 the thickness and 2 the dash style. An unlinked colour gives null and
  // so opaque black.
  const uint32_t* colour = draw::PullColour(*this, 0, stamp);
  const float thickness = draw::PullFloat(*this, 1, stamp);
  const std::string dash = draw::PullString(*this, 2, stamp);
  float width = thickness * widthFactor;
  // The negated test also catches zero, negative and NaN widths. For example thickness 0 at factor
  // 8 gives 1.6, and a NaN factor stays NaN, which HoldPixels turns into 0.
  if (!(width > 0.0f)) width = 0.2f * widthFactor;
  // The previous pen is destroyed here, so the pointer handed out by the last pull is no longer
  // valid after this one.
  m_pen.reset();
  // HoldPixels caps the width, for example thickness 1000 at factor 8 gives 8000, held to 4096.
  m_pen = std::make_unique<Pen>(Color(colour ? *colour : 0xFF000000u), draw::HoldPixels(width));
  m_pen->SetDashStyle(static_cast<DashStyle>(draw::DashStyleFromText(dash)));
  return m_pen.get();
}

void CInstPen::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }

// ---- font ----

std::string CInstFont::ResolveFamily(const std::string& requested, const std::string& fallbacks) {
  // Lists the installed families on every call. R2L_GetFont calls it only when the name changes.
  InstalledFontCollection installed;
  const INT count = installed.GetFamilyCount();
  // A count of zero or less gives an empty list, found stays 0, and only the fallbacks and "Arial"
  // remain.
  std::vector<FontFamily> families(static_cast<size_t>(count > 0 ? count : 0));
  INT found = 0;
  if (count > 0) installed.GetFamilies(count, families.data(), &found);
  std::vector<std::string> names;
  for (INT i = 0; i < found; ++i) {
    char16_t name[LF_FACESIZE] = {};
    // A family whose name cannot be read is left out of the list.
    if (families[static_cast<size_t>(i)].GetFamilyName(name) == Ok) names.push_back(plat::AnsiFromUtf16(name));
  }
  auto installedName = [&](const std::string& n) {
    // An empty name never matches, so an empty request goes straight to the fallbacks.
    if (n.empty()) return false;
    for (const std::string& have : names)
      if (have == n) return true;
    return false;
  };
  if (installedName(requested)) return requested;
  if (!fallbacks.empty()) {
    std::vector<std::string> parts;
    SplitString(fallbacks, parts, ",", true, true);
    for (const std::string& p : parts)
      if (installedName(p)) return p;
  }
  // Returned without checking that it is installed.
  return "Arial";
}

Font* CInstFont::R2L_GetFont(int32_t stamp, float sizeFactor, int16_t) {
  const std::string family = draw::PullString(*this, 0, stamp);
  const float size = draw::PullFloat(*this, 1, stamp);
  const std::string style = draw::PullString(*this, 2, stamp);
  const std::string fallbacks = draw::PullString(*this, 3, stamp);
  // An empty family input keeps the current name, which starts as "Arial".
  const std::string name = family.empty() ? m_familyName : family;
  // The cache holds the resolved name, not the requested one. If "Foo" resolves to "Arial", the
  // next pull compares "Foo" with "Arial" and resolves again. A change to the fallbacks alone does
  // not lead to a new resolution.
  if (name != m_familyName) m_familyName = ResolveFamily(name, fallbacks);
  float pixels = size * sizeFactor;
  // For example size 0 at factor 8 gives 8 pixels.
  if (!(pixels > 0.0f)) pixels = sizeFactor;
  m_font.reset();
  const std::u16string wide = plat::Utf16FromAnsi(m_familyName);
  FontFamily fontFamily(wide.c_str());
  m_font = std::make_unique<Font>(&fontFamily, draw::HoldPixels(pixels), draw::FontStyleFromText(style), UnitPixel);
  return m_font.get();
}

void CInstFont::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }

// ---- string format ----

StringFormat* CInstStringFormat::R2L_GetStringFormat(int32_t stamp, int16_t) {
  const std::string flags = draw::PullString(*this, 0, stamp);
  const std::string horizontal = draw::PullString(*this, 1, stamp);
  const std::string vertical = draw::PullString(*this, 2, stamp);
  m_format.reset();
  // Starts with no flags and language 0. The flags and both alignments are then set from the
  // inputs, whose numeric readings are cast without a range check.
  m_format = std::make_unique<StringFormat>(0, 0);
  m_format->SetFormatFlags(draw::FormatFlagsFromText(flags));
  m_format->SetAlignment(static_cast<StringAlignment>(draw::HorizontalAlignmentFromText(horizontal)));
  m_format->SetLineAlignment(static_cast<StringAlignment>(draw::VerticalAlignmentFromText(vertical)));
  return m_format.get();
}

void CInstStringFormat::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }

// ---- text measurement ----

CRectF* CInstMeasureText::R2L_GetArea(int32_t stamp, int16_t) {
  // Repeated pulls within one stamp return the cached box. The stamp is recorded before measuring,
  // so a measurement that returns early is not retried until the stamp changes.
  if (stamp != m_boxStamp) {
    m_boxStamp = stamp;
    Measure(stamp);
  }
  return &m_box;
}

void CInstMeasureText::Measure(int32_t stamp) {
  CSynth* engine = GetSynth();
  // This return leaves the previous box in place.
  if (!engine || !engine->GetRuntimeWindow()) return;
  // Cleared here, so every later early return or failed measurement yields an empty box.
  m_box = CRectF();
  const std::u16string wide = draw::DrawingText(draw::PullString(*this, 0, stamp));
  const CRectF* area = draw::PullArea(*this, 1, stamp);
  if (!area || wide.empty()) return;
  // The window's metrics are the drawing layer's: measure on a picture of one pixel.
  Bitmap picture(1, 1, PixelFormat32bppPARGB);
  Graphics g(&picture);
  // Factor 1 keeps the font in grid units, like the area and the box.
  Font* font = draw::PullFont(*this, 2, stamp, 1.0f);
  StringFormat* format = draw::PullFormat(*this, 3, stamp);
  // These hold the fallback font and format for this call only.
  std::unique_ptr<Font> ownFont;
  std::unique_ptr<StringFormat> ownFormat;
  if (!font) {
    ownFont = std::make_unique<Font>(u"Arial Black", 1.0f, FontStyleRegular, UnitPixel);
    font = ownFont.get();
  }
  if (!format) {
    ownFormat = std::make_unique<StringFormat>();
    ownFormat->SetAlignment(StringAlignmentCenter);
    ownFormat->SetLineAlignment(StringAlignmentCenter);
    format = ownFormat.get();
  }
  RectF box;
  if (g.MeasureString(wide.c_str(), static_cast<INT>(wide.size()), font, RectF(area->x, area->y, area->w, area->h),
                      format, &box) == Ok)
    m_box = CRectF{box.X, box.Y, box.Width, box.Height};
}

void CInstMeasureText::L2R_TriggerId(int32_t stamp, int16_t) {
  if (IsNewEventStamp(stamp, m_lastStamp)) draw::Send(*this, 0, stamp);
}
