/*
 * Supplies the fixed-metrics measurer and a process-wide factory hook held atomically;
 * CreateTextMeasurer calls the installed factory, or falls back to fixed metrics when none is set.
 */
#include "symbols/text_measure.h"

#include <atomic>

GoSize CFixedTextMeasurer::MeasureText(const std::string& text, int, float emPixels) {
  return {static_cast<float>(text.size()) * emPixels * 0.5f, emPixels * 1.25f};
}

namespace {
std::atomic<TextMeasurerFactory> g_measurerFactory{nullptr};
}

void SetTextMeasurerFactory(TextMeasurerFactory factory) { g_measurerFactory.store(factory); }

std::unique_ptr<ITextMeasurer> CreateTextMeasurer() {
  if (TextMeasurerFactory f = g_measurerFactory.load()) return f();
  return std::make_unique<CFixedTextMeasurer>();
}
