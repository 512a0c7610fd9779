// Redrawing a front panel: 400 x 300, 50 shapes, 20 texts and 5 bitmaps into a back buffer.
// Goal: at least 500 frames a second on one core, so that 20 ms redraw ticks never load a host.
#include "platform/gdiplus.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace Gdiplus;

namespace {

// Everything built before the timed loop (icons, pens, brushes, font and labels) is made once, so
// each iteration measures only the drawing of one frame.
void DrawPanel(benchmark::State& state) {
  Bitmap back(400, 300, PixelFormat32bppPARGB);
  std::vector<std::unique_ptr<Bitmap>> icons;
  for (int i = 0; i < 5; ++i) {
    auto b = std::make_unique<Bitmap>(32, 32, PixelFormat32bppARGB);
    Graphics g(b.get());
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    // The icon colour changes with i; for i = 4 the red byte is 160 and the blue byte 95.
    SolidBrush fill(Color(200, BYTE(40 * i), 120, BYTE(255 - 40 * i)));
    g.FillEllipse(&fill, 2.0f, 2.0f, 28.0f, 28.0f);
    icons.push_back(std::move(b));
  }
  Pen outline(Color(255, 30, 30, 30), 1.5f);
  Pen dashed(Color(255, 90, 90, 200), 2.0f);
  dashed.SetDashStyle(DashStyleDash);
  SolidBrush face(Color(255, 200, 200, 210));
  SolidBrush knob(Color(255, 60, 140, 220));
  SolidBrush text(Color::Black);
  LinearGradientBrush backdrop(RectF(0, 0, 400, 300), Color(255, 70, 70, 80), Color(255, 30, 30, 40), 90.0f);
  Font font(u"Arial", 11, FontStyleRegular, UnitPixel);
  StringFormat centred;
  centred.SetAlignment(StringAlignmentCenter);
  centred.SetLineAlignment(StringAlignmentCenter);
  std::vector<std::u16string> labels;
  for (int i = 0; i < 20; ++i) {
    std::u16string label = u"Knob ";
    label.push_back(char16_t(u'A' + i));
    labels.push_back(label);
  }

  for (auto _ : state) {
    // A fresh Graphics per frame and a full backdrop fill make every iteration repaint the whole
    // 400 × 300 buffer.
    Graphics g(&back);
    g.SetSmoothingMode(SmoothingModeHighQuality);
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    g.FillRectangle(&backdrop, 0.0f, 0.0f, 400.0f, 300.0f);
    for (int i = 0; i < 50; ++i) {
      // The 50 shapes sit on a 10-column grid, 38 px apart across and 56 px down. i % 5 picks the
      // kind, so each of the five kinds is drawn 10 times.
      float x = float(10 + (i % 10) * 38), y = float(10 + (i / 10) * 56);
      switch (i % 5) {
        case 0: g.FillRectangle(&face, x, y, 30.0f, 30.0f); break;
        case 1: g.FillEllipse(&knob, x, y, 30.0f, 30.0f); break;
        case 2: g.DrawEllipse(&outline, x, y, 30.0f, 30.0f); break;
        case 3: g.DrawLine(&dashed, x, y, x + 30, y + 30); break;
        case 4: g.DrawArc(&outline, x, y, 30.0f, 30.0f, 135.0f, 270.0f); break;
      }
    }
    for (int i = 0; i < 20; ++i)
      g.DrawString(labels[i].c_str(), -1, &font, RectF(float(10 + (i % 10) * 38), float(44 + (i / 10) * 150), 36, 14),
                   &centred, &text);
    for (int i = 0; i < 5; ++i) g.DrawImage(icons[i].get(), float(20 + i * 70), 260.0f);
    // Flush keeps any pending drawing inside the timed iteration.
    g.Flush();
  }
  // kIsRate divides the iteration count by the elapsed time, so the counter reads as frames per
  // second.
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DrawPanel)->Unit(benchmark::kMicrosecond);

}  // namespace
