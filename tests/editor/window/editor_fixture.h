#pragma once
// The editor tests' world: a manual clock and a fresh window layer, an engine whose root module
// holds one module with a front panel, a component on that panel that fills an area of it red,
// and a headless host window to put editors in.

#include <memory>

#include "../../gui/view/view_fixture.h"
#include "engine/run_state.h"
#include "engine/synth.h"
#include "gui/module_gui.h"
#include "model/factory.h"
#include "model/module.h"
#include "platform/clock.h"
#include "platform/gdiplus.h"
#include "platform/run_loop.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "platform/window_headless.h"

constexpr uint32_t kRed = 0xFFFF0000u;

// Fills its area (grid units of the panel) red; counts its draws.
class RedFill : public CInstViewBase {
 public:
  RedFill(CInstCustom* parent, CRectF area) : CInstViewBase(0, nullptr, parent, 0, 0), m_area(area) {
    AddViewConnectors(*this, m_inputs, m_outputs, 1, 0);
    parent->GetContents().AppendChild(this);
  }
  void L2R_Draw(int32_t, Gdiplus::Graphics* g, float x, float y, float s, int16_t, const CRectF*) override {
    ++draws;
    if (!g) return;
    Gdiplus::SolidBrush red{Gdiplus::Color(kRed)};
    g->FillRectangle(&red, m_area.x * s - x, m_area.y * s - y, m_area.w * s, m_area.h * s);
  }
  int draws = 0;

 private:
  CRectF m_area;
};

// The engine with a module at (mx, my) whose front panel is w x h grid units (no margin), and a
// red area on it.
struct EditorWorld {
  plat::ManualClock clock{1'000'000'000'000ull};
  std::unique_ptr<CSynth> synth;
  CInstCustom* module = nullptr;
  CInstModuleGui* panel = nullptr;
  RedFill* red = nullptr;

  explicit EditorWorld(float w = 40, float h = 25, CRectF redArea = {10, 5, 20, 15}, int mx = 20, int my = 30) {
    plat::SetClock(&clock);
    plat::UiRunLoop().ResetForTests();
    plat::ResetWindowsForTests();
    SetRunMode(3);
    InstallFrontPanelComponents();
    SetComponentCreator(&ComponentFactory::Create);
    synth = std::make_unique<CSynth>();
    module = new CInstCustom(1, synth.get(), synth->GetRootModule(), mx, my);
    synth->GetRootModule()->GetContents().AppendChild(module);
    panel = static_cast<CInstModuleGui*>(module->AddChild(CInstModuleGui::kFrontPanel, 2, 2));
    panel->SetPanelRect(false, CRectF{0, 0, w, h});
    red = new RedFill(module, redArea);
    module->ConnectChildren(panel, red, 0, 0);
  }
  ~EditorWorld() {
    synth.reset();
    SetComponentCreator(nullptr);
    plat::ResetWindowsForTests();
    plat::UiRunLoop().ResetForTests();
    plat::ResetClock();
    ResetRunStateForTests();
  }
  // The root module shows the module's front panel at the window's origin at this scale.
  void ShowPanelAt(float scale) {
    CInstCustom* root = synth->GetRootModule();
    const CRectF p = module->GetFrontPanelRect();
    root->SetZoom(scale);
    root->SetView((module->GetX() + p.x) * scale, (module->GetY() + p.y) * scale);
  }
  HWND Host() { return plat::Headless().CreateHostWindow(RECT{100, 100, 1100, 900}); }
};

// ARGB of a pixel of a bitmap.
inline uint32_t PixelAt(Gdiplus::Bitmap& b, int x, int y) {
  Gdiplus::Color c;
  b.GetPixel(x, y, &c);
  return c.GetValue();
}
