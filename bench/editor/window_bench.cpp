// The run-time window's redraws: the whole 800 x 500 editor over 100 drawing components, one
// 48 x 48 knob's area, and the ticks of timers 101 and 100 with nothing to redraw.
#include <benchmark/benchmark.h>

#include "../../tests/editor/window/editor_fixture.h"
#include "editor/schematic_wnd.h"

namespace {

// A panel of 100 x 62.5 grid squares at zoom 8 (800 x 500 pixels) with 100 filled areas.
struct BenchEditor {
  EditorWorld world{100, 62.5f, CRectF{0, 0, 6, 6}};
  CSchematicWnd window;
  BenchEditor() {
    for (int i = 1; i < 100; ++i) {
      auto* fill = new RedFill(world.module, CRectF{float(i % 10) * 10, float(i / 10) * 6, 6, 6});
      world.module->ConnectChildren(world.panel, fill, 0, 0);
    }
    world.ShowPanelAt(8.0f);
    window.CreateEx(0, nullptr, "Window name", WS_CHILD | WS_VISIBLE, 0, 0, 800, 500, world.Host(), nullptr);
    window.AttachEngine(world.synth.get());
    window.SetEditFlags(false, false);
    window.RedrawAll();
  }
};

void BM_RedrawAll(benchmark::State& state) {
  BenchEditor e;
  for (auto _ : state) e.window.RedrawAll();
}
BENCHMARK(BM_RedrawAll)->Unit(benchmark::kMillisecond);

void BM_RedrawKnobArea(benchmark::State& state) {
  BenchEditor e;
  const CInstHandle module(e.world.module);
  for (auto _ : state) e.window.RedrawComponentArea(module, CRect(100, 100, 148, 148));
}
BENCHMARK(BM_RedrawKnobArea)->Unit(benchmark::kMicrosecond);

void BM_IdleTimerTicks(benchmark::State& state) {
  BenchEditor e;
  for (auto _ : state) {
    e.window.SendMessage(WM_TIMER, CSchematicWnd::kGuiTimer);
    e.window.SendMessage(WM_TIMER, CSchematicWnd::kRefreshTimer);
  }
}
BENCHMARK(BM_IdleTimerTicks)->Unit(benchmark::kMicrosecond);

}  // namespace
