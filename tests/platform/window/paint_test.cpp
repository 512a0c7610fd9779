// Painting on window surfaces (update regions, clips, children, another thread drawing outside
// the paint, PNG output) and window timers on the manual clock.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/draw_util.h"
#include "platform/gdiplus.h"
#include "window_fixture.h"

namespace wintest {
namespace {

using Gdiplus::ARGB;

// Copies the window's pixels and reads one in client coordinates. It returns 0 when no copy can be
// made.
ARGB PixelAt(HWND hwnd, int x, int y) {
  auto bmp = plat::CopyWindowPixels(hwnd);
  if (!bmp) return 0;
  Gdiplus::Color c;
  bmp->GetPixel(x, y, &c);
  return c.GetValue();
}

// A paint handler that fills far beyond the window with `colour` and remembers rcPaint.
struct Painter {
  // Opaque red by default. Tests change it between paints to tell the paints apart.
  ARGB colour = 0xFFFF0000;
  int paints = 0;
  RECT last;
  // The handler captures this, so the Painter must outlive every reaction that holds the handler.
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> Handler() {
    return [this](HWND h, UINT, WPARAM, LPARAM) -> LRESULT {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
      // The fill covers far more than any window, so the colour lands only where the paint clip
      // allows.
      plat::GetDCGraphics(dc)->FillRectangle(&brush, -1000, -1000, 5000, 5000);
      EndPaint(h, &ps);
      ++paints;
      last = ps.rcPaint;
      return 0;
    };
  }
};

TEST_F(WindowTest, TwoInvalidationsGiveOnePaintClippedToTheirUnion) {
  Painter p;
  TheProbe().reactions["w PAINT"] = p.Handler();
  HWND w = Make("w", nullptr, {0, 0, 100, 100});
  Pump();
  // Showing the window invalidates all of it, so the first pump paints the whole client area.
  ASSERT_EQ(p.paints, 1);  // shown: painted whole
  EXPECT_EQ(p.last, (RECT{0, 0, 100, 100}));
  p.colour = 0xFF0000FF;
  RECT first{10, 10, 20, 20}, second{50, 60, 70, 80};
  // FALSE asks for no erase. The two rectangles stay separate in the region, but rcPaint is their
  // bounds: {10, 10, 70, 80}.
  InvalidateRect(w, &first, FALSE);
  InvalidateRect(w, &second, FALSE);
  RECT update;
  EXPECT_TRUE(GetUpdateRect(w, &update, FALSE));
  Pump();
  EXPECT_EQ(p.paints, 2);
  EXPECT_EQ(p.last, (RECT{10, 10, 70, 80}));
  EXPECT_EQ(PixelAt(w, 15, 15), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(w, 60, 70), 0xFF0000FFu);
  // (30, 30) lies inside those bounds but in neither rectangle, so the blue fill is clipped there
  // and red remains.
  EXPECT_EQ(PixelAt(w, 30, 30), 0xFFFF0000u);  // inside the bounds, outside the region
  EXPECT_EQ(PixelAt(w, 90, 90), 0xFFFF0000u);
  // EndPaint validated the region, so a further pump paints nothing.
  EXPECT_FALSE(GetUpdateRect(w, &update, FALSE));
  Pump();
  EXPECT_EQ(p.paints, 2);
}

TEST_F(WindowTest, ChildrenPaintIntoTheirTopLevelSurfaceWithinTheirOwnArea) {
  Painter outer, inner;
  outer.colour = 0xFF00FF00;
  inner.colour = 0xFF123456;
  TheProbe().reactions["top PAINT"] = outer.Handler();
  TheProbe().reactions["kid PAINT"] = inner.Handler();
  HWND top = Make("top", nullptr, {300, 300, 400, 400});
  HWND kid = Make("kid", top, {20, 20, 40, 40});
  Pump();
  EXPECT_EQ(PixelAt(top, 50, 50), 0xFF00FF00u);
  // The child paints onto top's surface at its own offset (20..40), and its copy is only its
  // 20-pixel area.
  EXPECT_EQ(PixelAt(top, 25, 25), 0xFF123456u);
  EXPECT_EQ(PixelAt(kid, 0, 0), 0xFF123456u);
  EXPECT_EQ(plat::CopyWindowPixels(kid)->GetWidth(), 20u);

  ShowWindow(kid, SW_HIDE);
  Pump();
  // Hiding the child invalidates the area it covered, and top repaints it green.
  EXPECT_EQ(PixelAt(top, 25, 25), 0xFF00FF00u);  // the parent painted the place it left
  InvalidateRect(kid, nullptr, TRUE);             // hidden: nothing to paint
  RECT r;
  EXPECT_FALSE(GetUpdateRect(kid, &r, FALSE));
}

TEST_F(WindowTest, ASecondThreadDrawsOutsideThePaintWhileTheUiThreadPaints) {
  Painter p;
  TheProbe().reactions["w PAINT"] = p.Handler();
  HWND w = Make("w", nullptr, {0, 0, 200, 100});
  Pump();  // the first, whole paint
  std::atomic<bool> go{false};
  std::thread drawer([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
      RECT client;
      // An ASSERT inside the lambda returns only from the lambda, not from the test.
      ASSERT_TRUE(GetClientRect(w, &client));
      HDC dc = GetDC(w);
      ASSERT_NE(dc, nullptr);
      Gdiplus::SolidBrush brush{Gdiplus::Color(ARGB(0xFF000000 | i))};
      // Draws only the right half (x ≥ 100), outside the left half that the UI thread invalidates.
      plat::GetDCGraphics(dc)->FillRectangle(&brush, 100, 0, client.right - 100, client.bottom);
      EXPECT_EQ(ReleaseDC(w, dc), 1);
    }
  });
  go.store(true);
  RECT left{0, 0, 100, 100};
  for (int i = 0; i < 200; ++i) {
    // Loop i puts i in the green byte here and in the blue byte on the drawer thread. Both halves
    // therefore end with the values from i = 199.
    p.colour = 0xFF000000 | (ARGB(i) << 8);
    InvalidateRect(w, &left, FALSE);
    UpdateWindow(w);
  }
  drawer.join();
  EXPECT_EQ(PixelAt(w, 50, 50), 0xFF000000u | (199u << 8));
  EXPECT_EQ(PixelAt(w, 150, 50), 0xFF000000u | 199u);
}

TEST_F(WindowTest, ASurfaceIsWrittenAsPng) {
  Painter p;
  p.colour = 0xFF336699;
  TheProbe().reactions["w PAINT"] = p.Handler();
  HWND w = Make("w", nullptr, {0, 0, 30, 20});
  Pump();
  const std::string path = (std::filesystem::temp_directory_path() / "window_surface_test.png").string();
  ASSERT_TRUE(plat::SaveWindowPng(w, path));
  // The file is read back through GDI+, which takes a UTF-16 path.
  std::unique_ptr<Gdiplus::Bitmap> back(Gdiplus::Bitmap::FromFile(plat::Utf8ToUtf16(path).c_str()));
  ASSERT_EQ(back->GetLastStatus(), Gdiplus::Ok);
  EXPECT_EQ(back->GetWidth(), 30u);
  Gdiplus::Color c;
  back->GetPixel(29, 19, &c);
  EXPECT_EQ(c.GetValue(), 0xFF336699u);
  std::filesystem::remove(path);
  DestroyWindow(w);
  // A destroyed window has no surface left to save.
  EXPECT_FALSE(plat::SaveWindowPng(w, path));
}

int g_threadTicks = 0;
// A thread timer's callback gets a null window.
void CountThreadTick(HWND hwnd, UINT message, UINT_PTR, DWORD) {
  EXPECT_EQ(hwnd, nullptr);
  EXPECT_EQ(message, WM_TIMER);
  ++g_threadTicks;
}

TEST_F(WindowTest, TimersTickOnTheManualClockAndGoWithTheirWindow) {
  HWND w = Make("w", nullptr, {0, 0, 10, 10}, 0);
  int ticks = 0;
  TheProbe().reactions["w TIMER"] = [&](HWND h, UINT, WPARAM id, LPARAM) -> LRESULT {
    if (++ticks == 3) KillTimer(h, id);  // killed in its own handler
    return 0;
  };
  ASSERT_EQ(SetTimer(w, 5, 10, nullptr), 5u);
  g_threadTicks = 0;
  // With no window, the id 0 is replaced by a nonzero one that the call returns.
  UINT_PTR thread = SetTimer(nullptr, 0, 10, CountThreadTick);
  ASSERT_NE(thread, 0u);
  // 9 ms is short of the 10 ms period, so nothing fires.
  clock.AdvanceMilliseconds(9);
  Pump();
  EXPECT_EQ(ticks, 0);
  for (int i = 1; i <= 5; ++i) {
    // The first step reaches 10 ms and each later step adds a period. The window timer stops after
    // its third tick, while the thread timer ticks all 5 times.
    clock.AdvanceMilliseconds(i == 1 ? 1 : 10);
    Pump();
    EXPECT_EQ(ticks, std::min(i, 3)) << i;
  }
  EXPECT_EQ(g_threadTicks, 5);
  KillTimer(nullptr, thread);

  // A forged timer message never calls the address it carries.
  MSG forged;
  forged.hwnd = w;
  forged.message = WM_TIMER;
  forged.wParam = 99;
  forged.lParam = reinterpret_cast<LPARAM>(&CountThreadTick);
  // The WM_TIMER carries a function address in lParam, but the count shows it is not called.
  DispatchMessageA(&forged);
  EXPECT_EQ(g_threadTicks, 5);

  // Timers and posted messages of a destroyed window go with it.
  SetTimer(w, 6, 10, nullptr);
  PostMessageA(w, WM_USER + 1, 0, 0);
  EXPECT_EQ(plat::UiRunLoop().TimerCount(), 1u);
  DestroyWindow(w);
  EXPECT_EQ(plat::UiRunLoop().TimerCount(), 0u);
  EXPECT_EQ(plat::UiRunLoop().PostedCount(), 0u);
  clock.AdvanceMilliseconds(50);
  ClearLog();
  Pump();
  EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace wintest
