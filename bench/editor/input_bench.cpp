// The run-time window's mouse move: HandleMouseMove over a front panel of 500 mouse areas (hit
// test, the hover deliveries through the panel, the cursor). Goal: at most 50 us a move, no heap
// allocation (counted by this binary's global operator new).
#include <benchmark/benchmark.h>

#include "../../tests/editor/window/editor_fixture.h"
#include "alloc_counter.h"
#include "editor/schematic_wnd.h"
#include "gui/interact_components.h"

namespace {

constexpr int kAreaType = 8, kMouseAreaType = 65;

// Answers an area on output 0.
class AreaSource : public CInst {
 public:
  AreaSource(CInstCustom* parent, CRectF r) : CInst(0, nullptr, parent, 0, 0), area(r) {
    auto* out = new CConnectorOut(this, 0, 9, 0);
    out->SetType(kAreaType);
    m_outputs.push_back(out);
    parent->GetContents().AppendChild(this);
  }
  CRectF* R2L_GetArea(int32_t, int16_t) override { return &area; }
  CRectF area;
};

// Answers true: the panel wants pointer moves.
class MovesOn : public CInst {
 public:
  explicit MovesOn(CInstCustom* parent) : CInst(0, nullptr, parent, 0, 0) {
    auto* out = new CConnectorOut(this, 0, 9, 0);
    out->SetType(15);
    m_outputs.push_back(out);
    parent->GetContents().AppendChild(this);
  }
  bool R2L_GetBoolean(int32_t, int16_t) override { return true; }
};

// A panel of 100 x 62.5 grid squares at zoom 8 (800 x 500 pixels) holding 500 mouse areas of
// 4 x 2.5 squares in a 25 x 20 grid.
struct BenchInput {
  EditorWorld world{100, 62.5f, CRectF{0, 0, 1, 1}};
  CSchematicWnd window;
  BenchInput() {
    ComponentFactory::AddRegistrar(&RegisterInteractComponentCreators);
    world.module->ConnectChildren(new MovesOn(world.module), world.panel, 0, 1);
    for (int i = 0; i < 500; ++i) {
      CInst* area = world.module->AddChild(kMouseAreaType, 2, 2);
      world.module->ConnectChildren(world.panel, area, 0, 0);
      auto* r = new AreaSource(world.module, CRectF{float(i % 25) * 4, float(i / 25) * 2.5f, 4, 2.5f});
      world.module->ConnectChildren(r, area, 0, 1);
    }
    world.ShowPanelAt(8.0f);
    window.CreateEx(0, nullptr, "Window name", WS_CHILD | WS_VISIBLE, 0, 0, 800, 500, world.Host(), nullptr);
    window.AttachEngine(world.synth.get());
    window.SetEditFlags(false, false);
  }
  ~BenchInput() { window.AttachEngine(nullptr); }
};

void BM_MoveOver500MouseAreas(benchmark::State& state) {
  BenchInput b;
  long allocations = 0;
  int x = 1;
  // The first moves settle the hover and the window-layer tracking.
  for (int i = 0; i < 4; ++i) b.window.HandleMouseMove(0, CPoint(x + i, 250), false);
  for (auto _ : state) {
    x = x >= 797 ? 1 : x + 3;
    allocations += static_cast<long>(CountAllocations([&] { b.window.HandleMouseMove(0, CPoint(x, 250), false); }));
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  if (b.window.GetHoverHandle().IsEmpty()) state.SkipWithError("the moves found no panel");
}
BENCHMARK(BM_MoveOver500MouseAreas)->Unit(benchmark::kMicrosecond);

}  // namespace
