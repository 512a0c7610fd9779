// The X11 back end's repaint of an 800 x 600 window in a host's X window: from the presented
// surface until the server has it (copy, XPutImage, XSync) at most 5 ms; the whole repaint with the
// layer's paint for comparison. A 50 x 50 partial redraw costs its rectangle, not the window.
// Without DISPLAY there is nothing to measure: no benchmark registers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "platform/cwnd.h"
#include "platform/gdiplus.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "platform/window_headless.h"
#include "platform/window_x11.h"
// Xlib last: its macros (Status, None, Bool) would clash with the layer's headers.
#include <X11/Xlib.h>

namespace {

class Panel : public CWnd {
 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    Gdiplus::SolidBrush brush{Gdiplus::Color(0xFF336699)};
    dc.Graphics()->FillRectangle(&brush, 0, 0, 800, 600);
  }
};

// A busy server may refuse a connection for a moment.
Display* Connect() {
  for (int i = 0; i < 20; ++i, usleep(10000))
    if (Display* d = XOpenDisplay(nullptr)) return d;
  return nullptr;
}

// A host window of another connection with the panel in it, as an editor in a host.
struct Host {
  Display* peer = Connect();
  ::Window window = 0;
  Panel panel;
  const char* fault = "the X display cannot be opened";
  Host() {
    if (!peer) return;
    fault = "the host window cannot be attached";
    window = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow(peer, window);
    XSync(peer, False);
    HWND foreign = plat::x11::AttachParent(window);
    if (!foreign) return;
    fault = "the panel cannot be made";
    panel.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, 0, 0, 800, 600, foreign, nullptr);
    if (panel.m_hWnd) fault = nullptr;
    for (int i = 0; i < 20; ++i) Repaint(nullptr);
  }
  ~Host() {
    if (panel.m_hWnd) panel.DestroyWindow();
    plat::x11::ResetForTests();
    plat::ResetWindowsForTests();
    if (peer) {
      XDestroyWindow(peer, window);
      XCloseDisplay(peer);
    }
  }
  void Repaint(const RECT* rect) {
    InvalidateRect(panel.m_hWnd, rect, FALSE);
    UpdateWindow(panel.m_hWnd);
    plat::HeadlessWindowBackend::PumpAll();  // the posted put
    plat::x11::Drain();
    plat::x11::SyncConnection();
  }
};

void Repaint(benchmark::State& state, const RECT* rect) {
  plat::ResetWindowsForTests();
  Host host;
  if (host.fault) {
    state.SkipWithError(host.fault);
    return;
  }
  for (auto _ : state) host.Repaint(rect);
  plat::x11::TakePutRectsForTests();
}

// From the presented surface to the server: the copy under the surface lock, the posted put
// (XPutImage) and XSync; the layer's paint is left out.
void BM_X11Put800x600(benchmark::State& state) {
  plat::ResetWindowsForTests();
  Host host;
  if (host.fault) {
    state.SkipWithError(host.fault);
    return;
  }
  Gdiplus::Bitmap surface(800, 600, Gdiplus::PixelFormat32bppPARGB);
  const plat::NativeWindow native = plat::NativeOf(host.panel.m_hWnd);
  const RECT all{0, 0, 800, 600};
  for (auto _ : state) {
    plat::WindowBackend().Present(native, surface, all);
    plat::HeadlessWindowBackend::PumpAll();
    plat::x11::SyncConnection();
  }
  plat::x11::TakePutRectsForTests();
}

void BM_X11Repaint800x600(benchmark::State& state) { Repaint(state, nullptr); }
void BM_X11PartialRepaint50x50(benchmark::State& state) {
  const RECT r{100, 100, 150, 150};
  Repaint(state, &r);
}

const bool g_registered = [] {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_platform_x11: no DISPLAY, skipped\n");
    return false;
  }
  benchmark::RegisterBenchmark("BM_X11Put800x600", BM_X11Put800x600)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_X11Repaint800x600", BM_X11Repaint800x600)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_X11PartialRepaint50x50", BM_X11PartialRepaint50x50)->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
