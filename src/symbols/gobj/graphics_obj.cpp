/*
 * Implements the base object's size, its drawing gated by visibility and its shadow colour, the
 * shape constructors, and the grid-unit text measuring behind the sizes of the standard box title
 * and labels. Drawing goes through the protected virtual Draw, which the base leaves empty.
 * DrawIfVisible and DrawShadow both skip invisible objects. The sizes of text items come from
 * MeasureGridText, so they depend on the measurer passed in and are zero without one.
 */
#include "symbols/graphics_obj.h"

#include <utility>

CGraphicsObj::~CGraphicsObj() = default;

GoSize CGraphicsObj::GetSize(ITextMeasurer*) const { return {m_rect.w, m_rect.h}; }

void CGraphicsObj::DrawIfVisible(Gdiplus::Graphics* g, float scale, float x, float y) const {
  if (m_visible) Draw(g, scale, x, y, m_colour);
}

void CGraphicsObj::DrawShadow(Gdiplus::Graphics* g, float scale, float x, float y) const {
  // The shadow is offset by the line width on both axes.
  if (m_visible) Draw(g, scale, x + m_lineWidth, y + m_lineWidth, ShadowColour(m_colour));
}

uint32_t CGraphicsObj::ShadowColour(uint32_t colour) {
  // colour >> 25 keeps the top seven alpha bits, and << 24 puts half the alpha back in the alpha
  // byte. The RGB becomes 0x808080, so 0xFF123456 gives 0x7F808080.
  return ((colour >> 25) << 24) | 0x808080u;
}

void CGraphicsObj::Draw(Gdiplus::Graphics*, float, float, float, uint32_t) const {}

CGOEllipse::CGOEllipse(const GoRect& r, uint32_t colour, float lineWidth, GoDashStyle dash)
    : CGraphicsObj(r, colour), m_dash(dash) {
  // The line width is set in the body because the base constructor takes only the rectangle and
  // the colour.
  m_lineWidth = lineWidth;
}

CGOLine::CGOLine(const GoRect& r, uint32_t colour, float lineWidth, GoDashStyle dash)
    : CGraphicsObj(r, colour), m_dash(dash) {
  m_lineWidth = lineWidth;
}

CGOArc::CGOArc(const GoRect& r, uint32_t colour, float lineWidth, float startAngle, float sweepAngle,
               GoDashStyle dash)
    : CGraphicsObj(r, colour), m_start(startAngle), m_sweep(sweepAngle), m_dash(dash) {
  m_lineWidth = lineWidth;
}

// The paths use the default base constructor, so their rectangle stays zero and the base GetSize
// answers 0 by 0.
CGOPath::CGOPath(const GoPath& path, uint32_t colour, float lineWidth, GoDashStyle dash)
    : m_path(path), m_dash(dash) {
  m_colour = colour;
  m_lineWidth = lineWidth;
}

CGOPathFilled::CGOPathFilled(const GoPath& path, uint32_t colour) : m_path(path) { m_colour = colour; }

GoSize MeasureGridText(ITextMeasurer* measurer, const std::string& text, int fontStyle, float size) {
  if (!measurer) return {};
  // The text is measured at eight times the size, in pixels, and the result is divided by 8 back
  // to grid units; a null measurer gives zero.
  GoSize px = measurer->MeasureText(text, fontStyle, size * 8.0f);
  return {px.w / 8.0f, px.h / 8.0f};
}

CGOSingleLineText::CGOSingleLineText(const GoRect& r, std::string text, int fontStyle, float size,
                                     uint32_t colour)
    : CGraphicsObj(r, colour), m_text(std::move(text)), m_fontStyle(fontStyle), m_size(size) {}

GoSize CGOSingleLineText::GetSize(ITextMeasurer* measurer) const {
  return MeasureGridText(measurer, m_text, m_fontStyle, m_size);
}

namespace {
constexpr float kTitleHeight = 1.5f;
constexpr float kLabelTextSize = 1.1f;
}  // namespace

CGOStdPrimitiveTitle::CGOStdPrimitiveTitle(const GoRect& r, std::string name, int titleFlag)
    : CGraphicsObj(r, 0xFF000000), m_name(std::move(name)), m_titleFlag(titleFlag) {
  // The height is forced to 1.5 whatever r holds, and SetRect keeps it that way.
  m_rect.h = kTitleHeight;
}

void CGOStdPrimitiveTitle::SetRect(const GoRect& r) {
  m_rect = r;
  m_rect.h = kTitleHeight;
}

GoSize CGOStdPrimitiveTitle::GetSize(ITextMeasurer* measurer) const {
  GoSize t = MeasureGridText(measurer, m_name, kFontStdTitle, kLabelTextSize);
  // The width adds 3 for title flag 0 and 1 for any other flag value; the height is always
  // kTitleHeight.
  return {t.w + (m_titleFlag == 0 ? 3.0f : 1.0f), kTitleHeight};
}

// Row n sits at y = 2n + 2.2 with height 1.6, so row 0 is at 2.2 and row 1 at 4.2. The width stays
// 0 in the rectangle; GetSize reports the measured width.
CGOStdPrimitiveLabel::CGOStdPrimitiveLabel(int row, std::string text, float extraWidth, bool output)
    : CGraphicsObj({0, 2.0f * row + 2.2f, 0, 1.6f}, 0xFF000000),
      m_row(row),
      m_text(std::move(text)),
      m_extra(extraWidth),
      m_output(output) {}

GoSize CGOStdPrimitiveLabel::GetSize(ITextMeasurer* measurer) const {
  GoSize t = MeasureGridText(measurer, m_text, kFontConnectorLabel, kLabelTextSize);
  return {t.w + 1.75f, m_rect.h};
}

CGOStdPrimitiveGroupLabel::CGOStdPrimitiveGroupLabel(int firstRow, int rowCount, std::string text,
                                                     bool output)
    : CGraphicsObj({0, 2.0f * firstRow + 2.2f, 0, 2.0f * rowCount - 0.4f}, 0xFF000000),
      m_firstRow(firstRow),
      m_rowCount(rowCount),
      m_text(std::move(text)),
      m_output(output) {}

GoSize CGOStdPrimitiveGroupLabel::GetSize(ITextMeasurer* measurer) const {
  GoSize t = MeasureGridText(measurer, m_text, kFontGroupLabel, kLabelTextSize);
  return {t.w + 1.5f, m_rect.h};
}
