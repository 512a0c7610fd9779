#pragma once
// Text measurement for the graphics objects. The drawing layer plugs in a measurer of its own;
// until then a measurer with fixed metrics serves.
#include <memory>
#include <string>

struct GoSize {
  float w = 0;
  float h = 0;
};

class ITextMeasurer {
 public:
  virtual ~ITextMeasurer() = default;
  // Size in pixels of one line of ANSI text in the UI font of the style at the given em size.
  virtual GoSize MeasureText(const std::string& text, int fontStyle, float emPixels) = 0;
};

// Fixed metrics: every byte is half an em wide, a line is 1.25 em high.
class CFixedTextMeasurer : public ITextMeasurer {
 public:
  GoSize MeasureText(const std::string& text, int fontStyle, float emPixels) override;
};

using TextMeasurerFactory = std::unique_ptr<ITextMeasurer> (*)();
// Installs the factory that CreateTextMeasurer uses; null restores the fixed-metrics measurer.
void SetTextMeasurerFactory(TextMeasurerFactory factory);
std::unique_ptr<ITextMeasurer> CreateTextMeasurer();
