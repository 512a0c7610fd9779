// The window layer's costs. A mouse move from the hook chain to its handler: under 1 us (one
// message through a hook, pre-translation and a class-library handler; also the whole raw move
// with hit test and WM_SETCURSOR). A 50 x 50 paint in a 1200 x 800 window costs what that rectangle
// costs, not the window (compare the two paint benchmarks).
#include <benchmark/benchmark.h>

#include "platform/cwnd.h"
#include "platform/gdiplus.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "platform/window_headless.h"

namespace {

class Target : public CWnd {
 public:
  long moves = 0;
  int size = 0;

 protected:
  void OnMouseMove(UINT, CPoint) override { ++moves; }
  void OnPaint() override {
    CPaintDC dc(this);
    Gdiplus::SolidBrush brush{Gdiplus::Color(0xFF336699)};
    dc.Graphics()->FillRectangle(&brush, 0, 0, 1200, 800);
  }
};

LRESULT PassOn(int code, WPARAM wParam, LPARAM lParam) { return CallNextHookEx(nullptr, code, wParam, lParam); }

void BM_MouseMoveThroughHookToHandler(benchmark::State& state) {
  plat::ResetWindowsForTests();
  Target t;
  t.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 800, nullptr, nullptr);
  HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, PassOn, nullptr, 0);
  MSG msg;
  msg.hwnd = t.m_hWnd;
  msg.message = WM_MOUSEMOVE;
  int x = 0;
  for (auto _ : state) {
    msg.lParam = MAKELPARAM(x++ & 1023, 10);
    plat::DeliverQueued(msg);
  }
  benchmark::DoNotOptimize(t.moves);
  UnhookWindowsHookEx(hook);
}
BENCHMARK(BM_MouseMoveThroughHookToHandler);

void BM_RawMouseMoveToHandler(benchmark::State& state) {
  plat::ResetWindowsForTests();
  Target t;
  t.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 800, nullptr, nullptr);
  plat::HeadlessWindowBackend::PumpAll();
  int x = 0;
  for (auto _ : state) {
    plat::QueueMouseMove(POINT{x++ & 1023, 10});
    plat::UiRunLoop().Pump();
  }
  benchmark::DoNotOptimize(t.moves);
}
BENCHMARK(BM_RawMouseMoveToHandler);

void Paint(benchmark::State& state, RECT area) {
  plat::ResetWindowsForTests();
  Target t;
  t.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 800, nullptr, nullptr);
  plat::HeadlessWindowBackend::PumpAll();
  for (auto _ : state) {
    InvalidateRect(t.m_hWnd, &area, FALSE);
    UpdateWindow(t.m_hWnd);
  }
  state.SetItemsProcessed(state.iterations() * (area.right - area.left) * (area.bottom - area.top));
}

void BM_Paint50x50In1200x800(benchmark::State& state) { Paint(state, RECT{600, 400, 650, 450}); }
BENCHMARK(BM_Paint50x50In1200x800);

void BM_PaintWhole1200x800(benchmark::State& state) { Paint(state, RECT{0, 0, 1200, 800}); }
BENCHMARK(BM_PaintWhole1200x800);

}  // namespace
