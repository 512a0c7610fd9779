// The front panel of the picture tests shown through the X11 back end under a real X server (Xvfb
// from ./dev test; skipped without DISPLAY): the window's pixels read back from the server match
// the picture kept for the headless drawing at scale 8; and the colour chooser shown beside the
// panel in the host's window.
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "panel_fixture.h"
#include "platform/ansi.h"
#include "platform/colour_chooser.h"
#include "platform/run_loop.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "platform/window_x11.h"
// Xlib last: its macros (Status, None, Bool) would clash with the layer's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#ifndef QX_DRAW_PICTURES_DIR
#error "QX_DRAW_PICTURES_DIR names the folder of the kept pictures"
#endif

namespace {

CInst* g_panel = nullptr;  // what the window paints
std::function<int32_t()> g_stamp;

LRESULT PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;
  if (message != WM_PAINT) return DefWindowProcA(hwnd, message, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (Gdiplus::Graphics* g = plat::GetDCGraphics(dc); g && g_panel) {
    g->Clear(Gdiplus::Color(0xFFFFFFFFu));
    g_panel->L2R_Draw(g_stamp(), g, 0, 0, 8, 0, nullptr);
  }
  EndPaint(hwnd, &ps);
  return 0;
}

struct PanelInX11 : PanelFixture {
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./dev test starts Xvfb)";
    peer = XOpenDisplay(nullptr);
    if (!peer) GTEST_SKIP() << "the X display cannot be opened";
    plat::UiRunLoop().ResetForTests();
    plat::ResetWindowsForTests();
    host = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 30, 30, 400, 300, 0, 0, 0);
    XMapWindow(peer, host);
    XSync(peer, False);
  }
  void TearDown() override {
    if (!peer) return;
    g_panel = nullptr;
    g_stamp = nullptr;
    plat::ResetWindowsForTests();
    plat::x11::ResetForTests();
    plat::UiRunLoop().ResetForTests();
    XDestroyWindow(peer, host);
    XSync(peer, False);
    XCloseDisplay(peer);
  }
  // Drains the back end's connection and pumps the run loop until `done` holds (at most 3 s).
  bool Until(const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
      XSync(peer, False);
      plat::x11::Drain();
      plat::UiRunLoop().Pump();
      plat::UpdateAllWindows();
      if (done()) return true;
      usleep(10000);
    }
    return false;
  }

  Display* peer = nullptr;
  ::Window host = 0;
};

TEST_F(PanelInX11, MatchesTheKeptPicture) {
  Build();
  g_panel = first;
  g_stamp = [this] { return Stamp(); };
  const int w = 320, h = 240;  // 40 x 30 units at scale 8
  WNDCLASSA wc;
  wc.lpfnWndProc = &PanelProc;
  wc.lpszClassName = "PanelInX11";
  RegisterClassA(&wc);
  HWND foreign = plat::x11::AttachParent(host);
  ASSERT_TRUE(foreign);
  HWND panel = CreateWindowExA(0, "PanelInX11", "", WS_CHILD | WS_VISIBLE, 10, 10, w, h, foreign, nullptr, nullptr, nullptr);
  ASSERT_TRUE(panel);
  const ::Window child = ::Window(plat::x11::XWindowOf(panel));
  ASSERT_NE(child, 0u);

  const std::string kept = std::string(QX_DRAW_PICTURES_DIR) + "/panel_8.png";
  const std::u16string wide = plat::Utf16FromAnsi(kept);
  std::unique_ptr<Gdiplus::Bitmap> reference(Gdiplus::Bitmap::FromFile(wide.c_str()));
  ASSERT_TRUE(reference && reference->GetWidth() == UINT(w) && reference->GetHeight() == UINT(h)) << kept;

  // What the server shows, as opaque ARGB.
  std::string why;
  auto shown = [&] {
    XWindowAttributes a;
    if (!XGetWindowAttributes(peer, child, &a) || a.map_state != IsViewable) return false;
    XImage* image = XGetImage(peer, child, 0, 0, w, h, AllPlanes, ZPixmap);
    if (!image) return false;
    const bool same = SamePicture(
        w, h, [&](int x, int y) { return 0xFF000000u | uint32_t(XGetPixel(image, x, y) & 0xFFFFFFu); }, *reference, &why);
    XDestroyImage(image);
    return same;
  };
  const bool same = Until(shown);
  EXPECT_TRUE(same) << why;
  if (!same) plat::SaveWindowPng(panel, "panel_x11.actual.png");
}

TEST_F(PanelInX11, TheColourChooserShowsInTheHostWindowAndAnswers) {
  WNDCLASSA wc;
  wc.lpfnWndProc = &DefWindowProcA;
  wc.lpszClassName = "ChooserOwner";
  RegisterClassA(&wc);
  HWND foreign = plat::x11::AttachParent(host);
  ASSERT_TRUE(foreign);
  HWND editor = CreateWindowExA(0, "ChooserOwner", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 150, foreign, nullptr, nullptr, nullptr);
  ASSERT_TRUE(editor);
  // From inside the chooser's loop: it has the focus, is an X child of the host and mapped; Enter.
  bool seen = false;
  int tries = 0;
  std::function<void()> look = [&] {
    HWND chooser = GetFocus();
    const ::Window x = ::Window(plat::x11::XWindowOf(chooser));
    XWindowAttributes a;
    XSync(peer, False);
    if (chooser == editor || !x || !XGetWindowAttributes(peer, x, &a) || a.map_state != IsViewable) {
      if (++tries > 300) return (void)PostMessageA(chooser, WM_CLOSE, 0, 0);  // never shown: fails below
      usleep(10000);
      plat::UiRunLoop().Post(WM_USER, [&] { look(); });
      return;
    }
    ::Window r = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(peer, x, &r, &parent, &kids, &n) && kids) XFree(kids);
    EXPECT_EQ(parent, host);
    EXPECT_FALSE(IsWindowEnabled(editor));
    seen = true;
    PostMessageA(chooser, WM_KEYDOWN, VK_RETURN, 0);
  };
  plat::UiRunLoop().Post(WM_USER, [&] { look(); });
  COLORREF result = 0;
  EXPECT_TRUE(plat::ChooseColour(editor, RGB(12, 34, 56), nullptr, result));
  EXPECT_TRUE(seen);
  EXPECT_EQ(result, RGB(12, 34, 56));
  EXPECT_TRUE(IsWindowEnabled(editor));
}

}  // namespace
