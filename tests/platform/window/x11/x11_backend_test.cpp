// The X11 back end under a real X server (Xvfb from ./dev test; skipped without DISPLAY): the layer's
// window inside a host window of another connection, its pixels, input sent with XTest, and the
// connection's errors kept from the host.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/gdiplus.h"
#include "platform/window_x11.h"
#include "window_fixture.h"
#include "x11_peer_fixture.h"
// Xlib last: its macros (Status, None, Bool) would clash with the layer's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using wintest::TheProbe;

using x11test::g_hostErrors;

class X11Backend : public x11test::X11PeerTest {
 protected:
  bool Logged(const std::string& line) {
    return Until([&] {
      const auto log = Log();
      return std::find(log.begin(), log.end(), line) != log.end();
    });
  }
  // A panel in the host window at (10, 20), 100 x 60.
  HWND Panel(bool doubleClicks = false) {
    foreign = plat::x11::AttachParent(host);
    if (!foreign) return nullptr;
    return Make("panel", foreign, {10, 20, 110, 80}, WS_VISIBLE, doubleClicks);
  }
  ::Window XOf(HWND h) { return ::Window(plat::x11::XWindowOf(h)); }
  ::Window ParentOf(::Window w) {
    ::Window r = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(peer, w, &r, &parent, &kids, &n) && kids) XFree(kids);
    return parent;
  }
  void Click(int button, int x, int y) {
    XTestFakeMotionEvent(peer, DefaultScreen(peer), x, y, 0);
    XTestFakeButtonEvent(peer, unsigned(button), True, 0);
    XTestFakeButtonEvent(peer, unsigned(button), False, 0);
    XFlush(peer);
  }
};

// Asks for WM_MOUSELEAVE on every move.
LRESULT TrackLeave(HWND h, UINT, WPARAM, LPARAM) {
  TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, h, 0};
  TrackMouseEvent(&t);
  return 0;
}

// A paint in two colours, so that a shifted or mis-ordered picture shows.
LRESULT PaintTwoColours(HWND h, UINT, WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  Gdiplus::SolidBrush red{Gdiplus::Color(0xFFE03010)}, blue{Gdiplus::Color(0xFF2050C0)};
  plat::GetDCGraphics(dc)->FillRectangle(&red, 0, 0, 1000, 1000);
  plat::GetDCGraphics(dc)->FillRectangle(&blue, 30, 10, 40, 25);
  EndPaint(h, &ps);
  return 0;
}

TEST_F(X11Backend, ThePanelIsAChildOfTheHostWindowAndShowsTheLayersPixels) {
  TheProbe().reactions["panel PAINT"] = PaintTwoColours;
  HWND panel = Panel();
  ASSERT_TRUE(panel);
  const ::Window child = XOf(panel);
  ASSERT_NE(child, 0u);
  EXPECT_EQ(ParentOf(child), host);
  Window r;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  ASSERT_TRUE(XGetGeometry(peer, child, &r, &x, &y, &w, &h, &border, &depth));
  EXPECT_EQ((std::vector<int>{x, y, int(w), int(h)}), (std::vector<int>{10, 20, 100, 60}));
  ASSERT_TRUE(Until([&] { return Mapped(child); }));

  // _XEMBED_INFO: version 0, mapped.
  Atom info = XInternAtom(peer, "_XEMBED_INFO", False), type;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(peer, child, info, 0, 2, False, info, &type, &format, &count, &after, &data), Success);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(reinterpret_cast<long*>(data)[1], 1);
  XFree(data);

  std::unique_ptr<Gdiplus::Bitmap> picture;
  auto same = [&] {
    picture = plat::CopyWindowPixels(panel);
    XImage* image = XGetImage(peer, child, 0, 0, 100, 60, AllPlanes, ZPixmap);
    if (!picture || !image) return false;
    bool equal = true;
    for (int py = 0; py < 60 && equal; ++py)
      for (int px = 0; px < 100 && equal; ++px) {
        Gdiplus::Color c;
        picture->GetPixel(px, py, &c);
        const unsigned long p = XGetPixel(image, px, py);
        const int rgb[3][2] = {{int((p >> 16) & 0xFF), c.GetR()}, {int((p >> 8) & 0xFF), c.GetG()}, {int(p & 0xFF), c.GetB()}};
        for (const auto& ch : rgb) equal = equal && std::abs(ch[0] - ch[1]) <= 1;
      }
    XDestroyImage(image);
    return equal;
  };
  EXPECT_TRUE(Until(same));
  Gdiplus::Color c;
  picture->GetPixel(40, 20, &c);
  EXPECT_EQ(c.GetValue(), 0xFF2050C0u);  // the picture compared is the painted one

  // Taken out of the host (the editor closing): reparented to the root and unmapped; back again.
  ::SetParent(panel, nullptr);
  ShowWindow(panel, SW_HIDE);
  XSync(peer, False);
  EXPECT_EQ(ParentOf(child), root);
  EXPECT_FALSE(Mapped(child));
  ::SetParent(panel, foreign);
  ShowWindow(panel, SW_SHOW);
  SetWindowPos(panel, nullptr, 10, 20, 150, 90, SWP_NOZORDER);
  XSync(peer, False);
  EXPECT_EQ(ParentOf(child), host);
  ASSERT_TRUE(XGetGeometry(peer, child, &r, &x, &y, &w, &h, &border, &depth));
  EXPECT_EQ((std::vector<int>{int(w), int(h)}), (std::vector<int>{150, 90}));
  EXPECT_TRUE(Until([&] { return Mapped(child); }));
  EXPECT_EQ(g_hostErrors, 0);
}

TEST_F(X11Backend, PointerAndWheelBecomeTheLayersMouseMessages) {
  TheProbe().logMoves = false;
  HWND panel = Panel(true);
  ASSERT_TRUE(panel);
  ASSERT_TRUE(Until([&] { return Mapped(XOf(panel)); }));
  // The host window is at (50, 40) on the screen, the panel at (10, 20) in it.
  Click(1, 80, 75);
  EXPECT_TRUE(Logged("panel LBUTTONUP 20,15"));
  Click(1, 80, 75);
  EXPECT_TRUE(Logged("panel LBUTTONDBLCLK 20,15"));
  Click(3, 81, 76);
  EXPECT_TRUE(Logged("panel RBUTTONUP 21,16"));
  Click(4, 81, 76);
  EXPECT_TRUE(Logged("panel MOUSEWHEEL 120 at 81,76"));
  Click(5, 81, 76);
  EXPECT_TRUE(Logged("panel MOUSEWHEEL -120 at 81,76"));
  const auto log = Log();
  const std::vector<std::string> expected{"panel LBUTTONDOWN 20,15", "panel LBUTTONUP 20,15", "panel LBUTTONDBLCLK 20,15",
                                          "panel LBUTTONUP 20,15", "panel RBUTTONDOWN 21,16", "panel RBUTTONUP 21,16",
                                          "panel MOUSEWHEEL 120 at 81,76", "panel MOUSEWHEEL -120 at 81,76"};
  std::vector<std::string> mouse;
  for (const auto& l : log)
    if (l.find("BUTTON") != std::string::npos || l.find("WHEEL") != std::string::npos) mouse.push_back(l);
  EXPECT_EQ(mouse, expected);
}

TEST_F(X11Backend, ADragPastTheEdgeKeepsTheCaptureAndLeavesOnlyAfterIt) {
  TheProbe().reactions["panel LBUTTONDOWN"] = [](HWND h, UINT, WPARAM, LPARAM) -> LRESULT {
    SetCapture(h);
    return 0;
  };
  TheProbe().reactions["panel LBUTTONUP"] = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    ReleaseCapture();
    return 0;
  };
  TheProbe().reactions["panel MOUSEMOVE"] = TrackLeave;
  HWND panel = Panel();
  ASSERT_TRUE(panel);
  ASSERT_TRUE(Until([&] { return Mapped(XOf(panel)); }));
  XTestFakeMotionEvent(peer, DefaultScreen(peer), 80, 75, 0);
  XTestFakeButtonEvent(peer, 1, True, 0);
  XFlush(peer);
  ASSERT_TRUE(Logged("panel LBUTTONDOWN 20,15"));
  XTestFakeMotionEvent(peer, DefaultScreen(peer), 10, 10, 0);  // outside the panel and the host
  XFlush(peer);
  EXPECT_TRUE(Logged("panel MOUSEMOVE -50,-50"));
  auto log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "panel MOUSELEAVE"), 0);  // captured: no leave yet
  XTestFakeButtonEvent(peer, 1, False, 0);
  XFlush(peer);
  EXPECT_TRUE(Logged("panel LBUTTONUP -50,-50"));
  EXPECT_TRUE(Logged("panel MOUSELEAVE"));
  EXPECT_EQ(g_hostErrors, 0);
}

TEST_F(X11Backend, KeysArriveWithTheirVirtualKeysAndFlags) {
  HWND panel = Panel();
  ASSERT_TRUE(panel);
  ASSERT_TRUE(Until([&] { return Mapped(XOf(panel)); }));
  SetFocus(panel);
  XSync(peer, False);
  struct Case {
    KeySym keysym;
    const char* down;
    const char* up;
  };
  // Virtual key, then repeat count, scan code, extended (bit 24), previous state (30), transition (31).
  const Case cases[] = {
      {XK_a, "panel KEYDOWN 41 001E0001", "panel KEYUP 41 C01E0001"},
      {XK_F10, "panel SYSKEYDOWN 79 00440001", "panel SYSKEYUP 79 C0440001"},
      {XK_Escape, "panel KEYDOWN 1B 00010001", "panel KEYUP 1B C0010001"},
      {XK_Left, "panel KEYDOWN 25 014B0001", "panel KEYUP 25 C14B0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.down);
    const KeyCode code = XKeysymToKeycode(peer, c.keysym);
    ASSERT_NE(code, 0);
    XTestFakeKeyEvent(peer, code, True, 0);
    XTestFakeKeyEvent(peer, code, False, 0);
    XFlush(peer);
    EXPECT_TRUE(Logged(c.down));
    EXPECT_TRUE(Logged(c.up));
  }
}

TEST_F(X11Backend, ErrorsOfTheOwnConnectionNeverReachTheHost) {
  EXPECT_EQ(plat::x11::AttachParent(0x7FFFF0), nullptr);  // no window
  HWND panel = Panel();
  ASSERT_TRUE(panel);
  ASSERT_TRUE(Until([&] { return Mapped(XOf(panel)); }));
  // The host destroys its window before the editor goes: the requests for the dead child fail.
  XDestroyWindow(peer, host);
  host = 0;
  XSync(peer, False);
  plat::x11::Drain();
  SetWindowPos(panel, nullptr, 0, 0, 50, 50, SWP_NOZORDER);
  DestroyWindow(panel);
  plat::x11::DetachParent(foreign);
  Until([] { return plat::x11::SwallowedErrorCount() > 0; });
  EXPECT_GT(plat::x11::SwallowedErrorCount(), 0);
  EXPECT_EQ(g_hostErrors, 0);
  // Errors of the host's own connection still reach its handler.
  XWindowAttributes a;
  XGetWindowAttributes(peer, 0x7FFFF0, &a);
  EXPECT_EQ(g_hostErrors, 1);
  EXPECT_TRUE(plat::x11::ConnectionAlive());
}

TEST_F(X11Backend, ALostConnectionIsMarkedDeadAndTheProcessGoesOn) {
  HWND panel = Panel();
  ASSERT_TRUE(panel);
  const int fd = plat::x11::ConnectionFd();
  ASSERT_GE(fd, 0);
  shutdown(fd, SHUT_RDWR);
  plat::x11::Drain();
  EXPECT_FALSE(plat::x11::ConnectionAlive());
  EXPECT_EQ(plat::x11::ConnectionFd(), -1);
  TheProbe().reactions["panel PAINT"] = PaintTwoColours;
  InvalidateRect(panel, nullptr, TRUE);
  SetWindowPos(panel, nullptr, 0, 0, 40, 40, SWP_NOZORDER);
  Pump();
  DestroyWindow(panel);
  plat::x11::DetachParent(foreign);
  // A later editor opens a new connection.
  HWND again = plat::x11::AttachParent(host);
  EXPECT_TRUE(again);
  EXPECT_TRUE(plat::x11::ConnectionAlive());
  EXPECT_EQ(g_hostErrors, 0);
}

TEST_F(X11Backend, GrabCrossingsAreNoLeaveAndALostGrabEndsTheCapture) {
  TheProbe().reactions["panel MOUSEMOVE"] = TrackLeave;
  HWND panel = Panel();
  ASSERT_TRUE(panel);
  ASSERT_TRUE(Until([&] { return Mapped(XOf(panel)); }));
  XTestFakeMotionEvent(peer, DefaultScreen(peer), 80, 75, 0);
  XFlush(peer);
  ASSERT_TRUE(Logged("panel MOUSEMOVE 20,15"));
  ClearLog();
  // Another client grabs and ungrabs the pointer: crossings of mode NotifyGrab and NotifyUngrab.
  ASSERT_EQ(XGrabPointer(peer, host, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime), GrabSuccess);
  XSync(peer, False);
  Settle();
  XUngrabPointer(peer, CurrentTime);
  XSync(peer, False);
  Settle();
  EXPECT_EQ(Log(), std::vector<std::string>{});  // neither a leave nor a move: the pointer stayed

  // The host hides its window while the panel holds the capture: the grab ends, so does the capture.
  SetCapture(panel);
  XSync(peer, False);
  ClearLog();
  XUnmapWindow(peer, host);
  XSync(peer, False);
  EXPECT_TRUE(Logged("panel CAPTURECHANGED none"));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(X11Backend, ARunOfMovesIsOneMove) {
  HWND panel = Panel();
  ASSERT_TRUE(panel);
  ASSERT_TRUE(Until([&] { return Mapped(XOf(panel)); }));
  XTestFakeMotionEvent(peer, DefaultScreen(peer), 65, 65, 0);
  XSync(peer, False);
  ASSERT_TRUE(Logged("panel MOUSEMOVE 5,5"));
  ClearLog();
  for (int i = 1; i <= 30; ++i) XTestFakeMotionEvent(peer, DefaultScreen(peer), 65 + i, 65 + i / 2, 0);
  XSync(peer, False);
  usleep(100000);  // every move has reached the back end's connection
  EXPECT_TRUE(Logged("panel MOUSEMOVE 35,20"));
  auto log = Log();
  EXPECT_LT(log.size(), 10u);  // compressed, not one message per X event
}

TEST_F(X11Backend, ModifiersHeldWhileTheHostHadTheKeyboardReachTheButtonFlags) {
  WPARAM flags = 0;
  TheProbe().reactions["panel LBUTTONDOWN"] = [&](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
    flags = w;
    return 0;
  };
  HWND panel = Panel();
  ASSERT_TRUE(panel);
  ASSERT_TRUE(Until([&] { return Mapped(XOf(panel)); }));
  XSetInputFocus(peer, host, RevertToParent, CurrentTime);  // the host has the keyboard
  const KeyCode control = XKeysymToKeycode(peer, XK_Control_L);
  XTestFakeKeyEvent(peer, control, True, 0);
  Click(1, 80, 75);
  EXPECT_TRUE(Logged("panel LBUTTONUP 20,15"));
  EXPECT_EQ(flags, WPARAM(MK_LBUTTON | MK_CONTROL));
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  XTestFakeKeyEvent(peer, control, False, 0);
  Click(1, 80, 75);
  EXPECT_TRUE(Until([&] { return flags == WPARAM(MK_LBUTTON); }));
}

TEST_F(X11Backend, TheScreenAndItsWorkAreaComeFromTheRootWindow) {
  const long area[4] = {0, 24, 1280, 1000};  // below a 24-pixel bar
  const Atom workArea = XInternAtom(peer, "_NET_WORKAREA", False);
  XChangeProperty(peer, root, workArea, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
  XSync(peer, False);
  HWND panel = Panel();
  ASSERT_TRUE(panel);
  RECT work{};
  GetMonitorWorkArea(&work, panel);
  EXPECT_EQ(work, (RECT{0, 24, 1280, 1024}));  // x, y, width, height
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), DisplayWidth(peer, DefaultScreen(peer)));
  XDeleteProperty(peer, root, workArea);
  XSync(peer, False);
}

TEST_F(X11Backend, TheKeyboardFocusTakenByTheHostLeavesThePanel) {
  HWND panel = Panel();
  ASSERT_TRUE(panel);
  ASSERT_TRUE(Until([&] { return Mapped(XOf(panel)); }));
  SetFocus(panel);
  XSync(peer, False);
  ::Window focus = 0;
  int revert = 0;
  ASSERT_TRUE(Until([&] {
    XGetInputFocus(peer, &focus, &revert);
    return focus == XOf(panel);
  }));
  XSetInputFocus(peer, host, RevertToParent, CurrentTime);
  XSync(peer, False);
  EXPECT_TRUE(Logged("panel KILLFOCUS none"));
  EXPECT_EQ(GetFocus(), nullptr);
}

}  // namespace
