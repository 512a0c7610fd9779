#pragma once
// The components that turn plain values into drawing objects: the pen (214), the font (215) and
// the string format (216), each made anew on every pull at the scale of the pulling drawing and
// kept until the next pull, and the text measurement (1015). Also the readings of their style
// words. UI thread.
#include <cstdint>
#include <memory>
#include <string>

#include "model/inst.h"
#include "platform/gdiplus.h"

namespace draw {

// Style words are upper-cased with the C locale's rules first; a text whose integer reading is
// not 0 is that number.
// Dash style: "" 0, "1"/"DASH" 1, "2"/"DOT" 2, "3"/"DASHDOT" 3, "4"/"DASHDOTDOT" 4, else 0.
int DashStyleFromText(const std::string& text);
// Font style: the sum of 1 BOLD, 2 ITALIC, 4 UNDERLINE, 8 STRIKE found in the text.
int FontStyleFromText(const std::string& text);
// String format flags: 1 RIGHTTO, 2 VERT, 4096 NOWRAP found in the text.
int FormatFlagsFromText(const std::string& text);
// Alignment: 1 with CENT, else 2 with RIGHT or FAR (horizontal) / BOTT, DOWN or FAR (vertical),
// else 0.
int HorizontalAlignmentFromText(const std::string& text);
int VerticalAlignmentFromText(const std::string& text);

}  // namespace draw

class CInstPen final : public CInst {
 public:
  using CInst::CInst;
  // Width = thickness x factor, 0.2 x factor when that is not above 0, held to 4096 pixels.
  Gdiplus::Pen* R2L_GetPen(int32_t stamp, float widthFactor, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;

 private:
  std::unique_ptr<Gdiplus::Pen> m_pen;
};

class CInstFont final : public CInst {
 public:
  using CInst::CInst;
  // Size = size x factor, the factor itself when that is not above 0, held to 4096 pixels.
  Gdiplus::Font* R2L_GetFont(int32_t stamp, float sizeFactor, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;

  // The requested name when an installed family bears it exactly, else the first installed name
  // of the comma-separated fallbacks, else "Arial".
  static std::string ResolveFamily(const std::string& requested, const std::string& fallbacks);
  const std::string& GetFamilyName() const { return m_familyName; }

 private:
  std::unique_ptr<Gdiplus::Font> m_font;
  std::string m_familyName = "Arial";
};

class CInstStringFormat final : public CInst {
 public:
  using CInst::CInst;
  Gdiplus::StringFormat* R2L_GetStringFormat(int32_t stamp, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;

 private:
  std::unique_ptr<Gdiplus::StringFormat> m_format;
};

// Measures once per stamp, and only while its engine has a run-time window; the box is in grid
// units, in the layout area's coordinates.
class CInstMeasureText final : public CInst {
 public:
  using CInst::CInst;
  CRectF* R2L_GetArea(int32_t stamp, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;

 private:
  void Measure(int32_t stamp);
  CRectF m_box;
  int32_t m_boxStamp = -1;
  int32_t m_lastStamp = -1;
};
