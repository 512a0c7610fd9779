#pragma once
// The graphics objects that primitive symbols and connector types own as graphic items: their data
// (rectangle in grid units, colours, line width, texts) and their layout rules. Drawing belongs to
// the editor graphics; here the drawing operations are virtuals that do nothing yet.
#include <cstdint>
#include <string>
#include <vector>

#include "symbols/text_measure.h"

namespace Gdiplus {
class Graphics;
}

struct GoRect {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  bool operator==(const GoRect&) const = default;
};

enum class GoDashStyle : int { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4 };

// Horizontal alignment of one-line texts.
enum GoTextAlign : int { kAlignNear = 0, kAlignCentre = 1, kAlignFar = 2 };

// Font style indexes of the UI font factory used by the graphics objects.
enum GoFontStyle : int {
  kFontStdTitle = 9,
  kFontConnectorLabel = 11,
  kFontGroupLabel = 12,
  kFontSymbolText = 13,
};

class CGraphicsObj {
 public:
  CGraphicsObj() = default;
  CGraphicsObj(const GoRect& rect, uint32_t colour) : m_rect(rect), m_colour(colour) {}
  virtual ~CGraphicsObj();
  CGraphicsObj(const CGraphicsObj&) = delete;
  CGraphicsObj& operator=(const CGraphicsObj&) = delete;

  // Subclasses re-lay out their parts when the rectangle changes.
  virtual void SetRect(const GoRect& rect) { m_rect = rect; }
  virtual GoRect GetRect() const { return m_rect; }
  // Measured width and height in grid units; the plain shapes answer their rectangle's size.
  virtual GoSize GetSize(ITextMeasurer* measurer) const;
  // Draws when visible, at scale with the offset in grid units.
  virtual void DrawIfVisible(Gdiplus::Graphics* g, float scale, float x, float y) const;
  // When visible: the object in grey 0x808080 at half its alpha, offset by its line width.
  virtual void DrawShadow(Gdiplus::Graphics* g, float scale, float x, float y) const;
  virtual int GetTypeNumber() const { return 0; }

  bool IsVisible() const { return m_visible; }
  void SetVisible(bool v) { m_visible = v; }
  uint32_t GetColour() const { return m_colour; }
  void SetColour(uint32_t c) { m_colour = c; }
  uint32_t GetColour2() const { return m_colour2; }
  void SetColour2(uint32_t c) { m_colour2 = c; }
  float GetLineWidth() const { return m_lineWidth; }
  void SetLineWidth(float w) { m_lineWidth = w; }
  // The shadow colour of a colour: grey 0x808080 at half the colour's alpha.
  static uint32_t ShadowColour(uint32_t colour);

 protected:
  // Draws the object in the given colour at scale and offset (nothing until the drawing layer lands).
  virtual void Draw(Gdiplus::Graphics* g, float scale, float x, float y, uint32_t colour) const;

  bool m_visible = true;
  GoRect m_rect;
  uint32_t m_colour = 0xFF000000;
  uint32_t m_colour2 = 0x80808080;
  float m_lineWidth = 0.4f;
};

class CGOEllipse : public CGraphicsObj {
 public:
  CGOEllipse(const GoRect& r, uint32_t colour, float lineWidth, GoDashStyle dash = GoDashStyle::Solid);
  GoDashStyle GetDashStyle() const { return m_dash; }

 private:
  GoDashStyle m_dash;
};

class CGOEllipseFilled : public CGraphicsObj {
 public:
  CGOEllipseFilled(const GoRect& r, uint32_t colour) : CGraphicsObj(r, colour) {}
};

// The rectangle is read as x, y, dx, dy: a line from (x, y) to (x + dx, y + dy) with round caps.
class CGOLine : public CGraphicsObj {
 public:
  CGOLine(const GoRect& r, uint32_t colour, float lineWidth, GoDashStyle dash = GoDashStyle::Solid);
  GoDashStyle GetDashStyle() const { return m_dash; }

 private:
  GoDashStyle m_dash;
};

class CGOArc : public CGraphicsObj {
 public:
  CGOArc(const GoRect& r, uint32_t colour, float lineWidth, float startAngle, float sweepAngle,
         GoDashStyle dash = GoDashStyle::Solid);
  float GetStartAngle() const { return m_start; }
  float GetSweepAngle() const { return m_sweep; }
  GoDashStyle GetDashStyle() const { return m_dash; }

 private:
  float m_start;
  float m_sweep;
  GoDashStyle m_dash;
};

// The data of a path: figures of lines and elliptic arcs (angles in degrees).
struct GoPathSegment {
  enum Kind : int { Line = 0, Arc = 1 } kind = Line;
  GoRect r;  // Line: x1, y1, x2, y2; Arc: the ellipse's rectangle
  float startAngle = 0;
  float sweepAngle = 0;
  bool operator==(const GoPathSegment&) const = default;
};
struct GoPath {
  std::vector<GoPathSegment> segments;
  bool closed = false;
  bool operator==(const GoPath&) const = default;
};

class CGOPath : public CGraphicsObj {
 public:
  CGOPath(const GoPath& path, uint32_t colour, float lineWidth, GoDashStyle dash = GoDashStyle::Solid);
  const GoPath& GetPath() const { return m_path; }

 private:
  GoPath m_path;
  GoDashStyle m_dash;
};

class CGOPathFilled : public CGraphicsObj {
 public:
  CGOPathFilled(const GoPath& path, uint32_t colour);
  const GoPath& GetPath() const { return m_path; }

 private:
  GoPath m_path;
};

class CGORectFilled : public CGraphicsObj {
 public:
  CGORectFilled(const GoRect& r, uint32_t colour) : CGraphicsObj(r, colour) {}
};

class CGORoundRectFilled : public CGraphicsObj {
 public:
  CGORoundRectFilled(const GoRect& r, uint32_t colour) : CGraphicsObj(r, colour) {}
};

// One line of text without wrapping, vertically centred in the rectangle.
class CGOSingleLineText : public CGraphicsObj {
 public:
  CGOSingleLineText(const GoRect& r, std::string text, int fontStyle, float size, uint32_t colour);
  void SetAlignment(int align) { m_align = align; }
  int GetAlignment() const { return m_align; }
  const std::string& GetText() const { return m_text; }
  int GetFontStyle() const { return m_fontStyle; }
  float GetTextSize() const { return m_size; }
  // The text measured at 8 pixels per grid unit, in grid units.
  GoSize GetSize(ITextMeasurer* measurer) const override;

 private:
  std::string m_text;
  int m_fontStyle;
  float m_size;
  int m_align = kAlignNear;
};

// Measures a text at 8 pixels per grid unit and answers grid units; zero without a measurer.
GoSize MeasureGridText(ITextMeasurer* measurer, const std::string& text, int fontStyle, float size);

inline constexpr uint32_t kStdPrimitiveGrey = 0xFF606060;

class CGOStdPrimitiveBackground : public CGraphicsObj {
 public:
  explicit CGOStdPrimitiveBackground(const GoRect& r) : CGraphicsObj(r, kStdPrimitiveGrey) {}
  int GetTypeNumber() const override { return 20; }
};

// The title of a standard box; its height is always 1.5.
class CGOStdPrimitiveTitle : public CGraphicsObj {
 public:
  CGOStdPrimitiveTitle(const GoRect& r, std::string name, int titleFlag);
  void SetRect(const GoRect& r) override;
  // Text width + 1 (title flag 1) or + 3 (flag 0, with the "32" badge); height 1.5.
  GoSize GetSize(ITextMeasurer* measurer) const override;
  const std::string& GetName() const { return m_name; }
  int GetTitleFlag() const { return m_titleFlag; }

 private:
  std::string m_name;
  int m_titleFlag;
};

// Connector label of one row of a standard box (row from 0).
class CGOStdPrimitiveLabel : public CGraphicsObj {
 public:
  CGOStdPrimitiveLabel(int row, std::string text, float extraWidth, bool output);
  // Text width + 1.75.
  GoSize GetSize(ITextMeasurer* measurer) const override;
  int GetRow() const { return m_row; }
  float GetExtraWidth() const { return m_extra; }
  const std::string& GetText() const { return m_text; }
  bool IsOutput() const { return m_output; }

 private:
  int m_row;
  std::string m_text;
  float m_extra;
  bool m_output;
};
class CGOStdPrimitiveInputLabel : public CGOStdPrimitiveLabel {
 public:
  CGOStdPrimitiveInputLabel(int row, std::string text, float extra)
      : CGOStdPrimitiveLabel(row, std::move(text), extra, false) {}
};
class CGOStdPrimitiveOutputLabel : public CGOStdPrimitiveLabel {
 public:
  CGOStdPrimitiveOutputLabel(int row, std::string text, float extra)
      : CGOStdPrimitiveLabel(row, std::move(text), extra, true) {}
};

// A label that spans rows of a standard box (first row from 0).
class CGOStdPrimitiveGroupLabel : public CGraphicsObj {
 public:
  CGOStdPrimitiveGroupLabel(int firstRow, int rowCount, std::string text, bool output);
  // Text width + 1.5.
  GoSize GetSize(ITextMeasurer* measurer) const override;
  int GetFirstRow() const { return m_firstRow; }
  int GetRowCount() const { return m_rowCount; }
  const std::string& GetText() const { return m_text; }
  bool IsOutput() const { return m_output; }

 private:
  int m_firstRow;
  int m_rowCount;
  std::string m_text;
  bool m_output;
};
class CGOStdPrimitiveInputGroupLabel : public CGOStdPrimitiveGroupLabel {
 public:
  CGOStdPrimitiveInputGroupLabel(int firstRow, int rowCount, std::string text)
      : CGOStdPrimitiveGroupLabel(firstRow, rowCount, std::move(text), false) {}
};
class CGOStdPrimitiveOutputGroupLabel : public CGOStdPrimitiveGroupLabel {
 public:
  CGOStdPrimitiveOutputGroupLabel(int firstRow, int rowCount, std::string text)
      : CGOStdPrimitiveGroupLabel(firstRow, rowCount, std::move(text), true) {}
};
