// The off-screen picture's cost: drawing the cached copy of an 800 x 600 picture on a target of
// that size, under 1 ms.
#include <benchmark/benchmark.h>

#include "gui/draw_helpers.h"

namespace {

void BM_DrawCached800x600(benchmark::State& state) {
  COffscreenBuffer buffer;
  buffer.Create(800, 600);
  Gdiplus::SolidBrush brush(Gdiplus::Color(0xFF336699));
  buffer.GetGraphics()->FillRectangle(&brush, 0, 0, 800, 600);
  Gdiplus::Bitmap screen(800, 600, Gdiplus::PixelFormat32bppPARGB);
  Gdiplus::Graphics target(&screen);
  for (auto _ : state) {
    benchmark::DoNotOptimize(buffer.DrawCached(&target));
    target.Flush();
  }
}
BENCHMARK(BM_DrawCached800x600)->Unit(benchmark::kMicrosecond);

}  // namespace
