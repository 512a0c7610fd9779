#pragma once
// The UI fonts: the editor surfaces draw their texts with a fixed set of fonts chosen by a small
// style index (0 to 26; any other value is the last row, regular "Arial"), each with a fallback
// family that is always present. Also the grey tag label drawn over schematic items, and the text
// measurer that lets the graphics objects of the symbols measure with these fonts.
#include <memory>
#include <string>

#include "platform/gdiplus.h"
#include "symbols/text_measure.h"

// The family of the name; when the system has no such family, the fallback's (not checked). The
// caller owns the result.
std::unique_ptr<Gdiplus::FontFamily> CreateFontFamily(const char16_t* name, const char16_t* fallback);
// The font of the style index at the size in pixels. The caller owns the result.
std::unique_ptr<Gdiplus::Font> CreateUiFont(int styleIndex, float pixels);

// The small grey label with the text over a schematic item: point and width in grid units, scale
// in pixels per grid unit. A text wider than the width is centred over it. The smoothing and text
// modes of the graphics are left as the caller set them.
void DrawTagLabel(Gdiplus::Graphics* g, const std::string& text, const Gdiplus::PointF& point, float width, float scale);

// Measures one line of text in the UI font of the style index (ITextMeasurer's font style).
class CUiTextMeasurer : public ITextMeasurer {
 public:
  CUiTextMeasurer();
  ~CUiTextMeasurer() override;
  GoSize MeasureText(const std::string& text, int fontStyle, float emPixels) override;

 private:
  std::unique_ptr<Gdiplus::Bitmap> m_surface;
  std::unique_ptr<Gdiplus::Graphics> m_graphics;
};

// Makes CreateTextMeasurer answer CUiTextMeasurer, so that handles and graphics objects measure
// with the UI fonts.
void InstallUiTextMeasurer();
