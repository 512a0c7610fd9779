// The front panel at run time. A captured move through a panel of 20 mouse areas with 200 mouse
// components behind them (goal: under 10 us, no heap allocation), and one draw pass through 200
// view components on the recording back end, routing only (goal: under 50 us).
#include <benchmark/benchmark.h>


#include "engine/synth.h"
#include "gui/draw_components.h"
#include "gui/interact_components.h"
#include "gui/module_gui.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/module.h"
#include "model/mouse_event.h"
#include "platform/draw_recording.h"
#include "platform/gdiplus.h"
#include "alloc_counter.h"


namespace {

constexpr int kAreaType = 8, kFloatType = 2;

// Answers an area on output 0 and a number on output 1.
class Values : public CInst {
 public:
  explicit Values(CInstCustom* parent) : CInst(0, nullptr, parent, 0, 0) {
    const int types[] = {kAreaType, kFloatType};
    for (int i = 0; i < 2; ++i) {
      auto* out = new CConnectorOut(this, i, 9, 2 * i);
      out->SetType(types[i]);
      m_outputs.push_back(out);
    }
    parent->GetContents().AppendChild(this);
  }
  CRectF* R2L_GetArea(int32_t, int16_t) override { return &area; }
  float R2L_GetFloat(int32_t, int16_t) override { return number; }
  CRectF area;
  float number = 1;
};

// A 200 x 100 front panel in a module of a running engine.
struct RunningPanel {
  CSynth synth;
  CInstCustom* module;
  CInstModuleGui* panel;
  RunningPanel() {
    InstallFrontPanelComponents();
    ComponentFactory::AddRegistrar(&RegisterInteractComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterDrawComponentCreators);
    SetComponentCreator(&ComponentFactory::Create);
    module = new CInstCustom(1, &synth, synth.GetRootModule(), 20, 20);
    synth.GetRootModule()->GetContents().AppendChild(module);
    panel = static_cast<CInstModuleGui*>(module->AddChild(CInstModuleGui::kFrontPanel, 2, 2));
    panel->SetPanelWidth(204);
    panel->SetPanelHeight(102);
    panel->SetInnerRect({1, 1, 200, 100}, false);
  }
  ~RunningPanel() { SetComponentCreator(nullptr); }
  CInst* Add(int type) { return module->AddChild(type, 2, 2); }
  void Link(CInst* from, CInst* to, int out = 0, int in = 0) { module->ConnectChildren(from, to, out, in); }
};

void BM_CapturedMoveThrough20AreasAnd200Components(benchmark::State& state) {
  RunningPanel f;
  static const int kBehind[] = {89, 213, 222, 1111, 499};
  CInst* knob = nullptr;
  for (int a = 0; a < 20; ++a) {
    CInst* area = f.Add(65);
    f.Link(f.panel, area);
    auto* v = new Values(f.module);
    v->area = CRectF{float(a % 5) * 40, float(a / 5) * 25, 40, 25};
    f.Link(v, area, 0, 1);
    for (int k = 0; k < 10; ++k) {
      // The first area's first component is the drag that holds the capture.
      CInst* c = a == 0 && k == 0 ? f.Add(110) : f.Add(kBehind[k % 5]);
      if (!knob) knob = c;
      f.Link(area, c);
      if (c->GetTypeId() == 499) f.Link(v, c, 0, 1);
    }
  }
  auto* limits = new Values(f.module);
  limits->number = 100;
  f.Link(limits, knob, 1, 2);
  f.Link(limits, knob, 1, 3);
  CMouseEvent press(kMouseLeftDown, 15, 5, 8);
  f.panel->L2R_Mouse(f.synth.NewEventStamp(), press, 0);
  if (f.synth.GetMouseOwner() != knob) state.SkipWithError("the drag did not take the capture");
  long allocations = 0;
  float x = 16;
  for (auto _ : state) {
    CMouseEvent move(kMouseCapturedMove, x, 7, 8);
    x = x > 150 ? 16 : x + 0.5f;
    allocations += static_cast<long>(CountAllocations([&] { f.panel->L2R_Mouse(f.synth.NewEventStamp(), move, 0); }));
    benchmark::DoNotOptimize(move.m_handled);
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  if (knob->R2L_GetFloat(0, 0) <= 0) state.SkipWithError("the moves did not reach the drag");
  CMouseEvent release(kMouseLeftUpEndingCapture, x, 7, 8);
  f.panel->L2R_Mouse(f.synth.NewEventStamp(), release, 0);
}
BENCHMARK(BM_CapturedMoveThrough20AreasAnd200Components)->Unit(benchmark::kMicrosecond);

void BM_DrawPassThrough200ViewComponents(benchmark::State& state) {
  RunningPanel f;
  // 20 view scales under the panel, each with 9 more below it.
  for (int a = 0; a < 20; ++a) {
    CInst* outer = f.Add(1109);
    f.Link(f.panel, outer);
    for (int k = 0; k < 9; ++k) f.Link(outer, f.Add(1109));
  }
  plat::DrawRecording rec;
  Gdiplus::Graphics g(&rec);
  for (auto _ : state) {
    f.panel->L2R_Draw(f.synth.NewEventStamp(), &g, 0, 0, 8, 0, nullptr);
    rec.Clear();
  }
}
BENCHMARK(BM_DrawPassThrough200ViewComponents)->Unit(benchmark::kMicrosecond);

}  // namespace
