// The component hit test of the run-time view over a module of 1000 labelled children (the goal:
// under 100 us per test). Each label is measured once per text and zoom; the test point misses
// every child, so that every box and label is tried.
#include <benchmark/benchmark.h>

#include <string>

#include "editor/schematic_modifier.h"
#include "engine/run_state.h"
#include "engine/synth.h"
#include "model/module.h"

namespace {

struct NoWindow : ISchematicViewWindow {
  CRectF GetClientArea() const override { return CRectF{0, 0, 800, 600}; }
  void RedrawAll() override {}
  void DropPanelEditFrame() override {}
  void RefreshToolbox() override {}
  bool IsCtrlHeld() const override { return false; }
};

void BM_RunTimeHitTestOverLabelledChildren(benchmark::State& state) {
  SetRunMode(3);
  NoWindow window;
  CSynth synth;
  CInstCustom* shown = synth.GetRootModule();
  for (int i = 0; i < 1000; ++i) {
    CInst* c = shown->AddChild(1, 10 + (i % 40) * 20, 10 + (i / 40) * 20);
    c->SetLabel("Module " + std::to_string(i));
  }
  CSchematicModifier modifier(&window);
  modifier.SetSynth(&synth);
  CInstHandle hit;
  // Between the rows: below every label band, above the next row's labels.
  const CPointF point{3.0f, 9.0f * modifier.GetZoom()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(modifier.HitTestComponent(point, hit));
  }
  SetRunMode(0);
}
BENCHMARK(BM_RunTimeHitTestOverLabelledChildren)->Unit(benchmark::kMicrosecond);

}  // namespace
