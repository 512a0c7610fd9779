// Pop-up menus, cursors, a moved host window and partial puts under a real X server (skipped
// without DISPLAY): the menus
// in TrackPopupMenu's nested loop driven by XTest from a second connection, as a user would.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdiplus.h"
#include "platform/menu.h"
#include "platform/window_x11.h"
#include "window_fixture.h"
#include "x11_peer_fixture.h"
#include "x11_internal.h"
// Xlib last: its macros (Status, None, Bool) would clash with the layer's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using x11test::g_hostErrors;

class X11Host : public x11test::X11PeerTest {
 protected:
  void SetUp() override {
    X11PeerTest::SetUp();
    if (IsSkipped()) return;
    foreign = plat::x11::AttachParent(host);
    ASSERT_TRUE(foreign);
    panel = Make("panel", foreign, {10, 20, 110, 80}, WS_VISIBLE);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(Until([&] { return Mapped(::Window(plat::x11::XWindowOf(panel))); }));
  }
  // A click at the screen point (x, y) that the panel gets at its client point (20, 15).
  bool ClickReachesThePanel(int x, int y) {
    ClearLog();
    XTestFakeMotionEvent(peer, DefaultScreen(peer), x, y, 0);
    XTestFakeButtonEvent(peer, 1, True, 0);
    XTestFakeButtonEvent(peer, 1, False, 0);
    XFlush(peer);
    return Until([&] {
      const auto log = Log();
      return std::find(log.begin(), log.end(), "panel LBUTTONUP 20,15") != log.end();
    });
  }

  HWND panel = nullptr;
};

// What a user does to the shown menu, from a connection of its own; `at` is the menu's screen
// rectangle (left, top, right, bottom).
struct User {
  Display* d;
  RECT at;
  void Move(int x, int y) {
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, 0);
    XSync(d, False);
    usleep(20000);
  }
  void Click(int x, int y) {
    Move(x, y);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XSync(d, False);
    usleep(20000);
  }
  void Key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XSync(d, False);
    usleep(20000);
  }
  // The centre of item row `row` of the first level (rows 22 high from y 2, separators 8).
  POINT Row(int itemsAbove, int separatorsAbove = 0) const {
    return POINT{at.left + 40, at.top + 2 + 22 * itemsAbove + 8 * separatorsAbove + 11};
  }
};

// Open, Grey (greyed), a separator, Save, More > Deep.
HMENU TestMenu() {
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 201, "&Deep");
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING, 101, "&Open");
  AppendMenuA(m, MF_STRING | MF_GRAYED, 102, "&Grey");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, 103, "&Save\tCtrl+S");
  AppendMenuA(m, MF_POPUP, UINT_PTR(sub), "&More");
  return m;
}

// Runs TrackPopupMenu at (100, 100) while `script` acts; a menu left open is cancelled with
// Escape so that a fault fails the test instead of hanging it.
int Track(const std::function<void(User&)>& script, HWND owner, UINT flags = TPM_RETURNCMD) {
  HMENU menu = TestMenu();
  std::thread user([&] {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    for (int i = 0; i < 300 && !plat::x11::ShownMenuWindow(); ++i) usleep(10000);
    ::Window w = ::Window(plat::x11::ShownMenuWindow()), r;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border, depth;
    if (w && XGetGeometry(d, w, &r, &x, &y, &width, &height, &border, &depth)) {
      User u{d, RECT{x, y, x + int(width), y + int(height)}};
      script(u);
      for (int i = 0; i < 100 && plat::x11::ShownMenuWindow(); ++i) usleep(10000);
      if (plat::x11::ShownMenuWindow()) {
        ADD_FAILURE() << "the menu stayed open";
        while (plat::x11::ShownMenuWindow()) u.Key(XK_Escape);
      }
    }
    XCloseDisplay(d);
  });
  const int answer = TrackPopupMenu(menu, flags, 100, 100, 0, owner, nullptr);
  user.join();
  DestroyMenu(menu);
  return answer;
}

TEST_F(X11Host, ClicksAndKeysChooseEscapeAndOutsideCancel) {
  struct Case {
    const char* what;
    std::function<void(User&)> script;
    int expected;
  };
  const std::vector<Case> cases = {
      {"click on Open", [](User& u) { const POINT p = u.Row(0); u.Click(p.x, p.y); }, 101},
      {"click past the separator", [](User& u) { const POINT p = u.Row(2, 1); u.Click(p.x, p.y); }, 103},
      {"Escape", [](User& u) { u.Key(XK_Escape); }, 0},
      {"a press outside", [](User& u) { u.Click(u.at.right + 40, u.at.bottom + 40); }, 0},
      {"a greyed item is no choice",
       [](User& u) {
         const POINT p = u.Row(1);
         u.Click(p.x, p.y);
         u.Key(XK_Return);
         u.Key(XK_Escape);
       },
       0},
      {"Down skips the separator", [](User& u) { u.Key(XK_Down); u.Key(XK_Down); u.Key(XK_Down); u.Key(XK_Return); }, 103},
      {"Up wraps to the last item, Right opens it",
       [](User& u) { u.Key(XK_Up); u.Key(XK_Right); u.Key(XK_Return); }, 201},
      {"a mnemonic", [](User& u) { u.Key(XK_s); }, 103},
      {"Escape closes the submenu first",
       [](User& u) { u.Key(XK_m); u.Key(XK_Escape); u.Key(XK_o); }, 101},
      {"the pointer opens the submenu",
       [](User& u) {
         const POINT more = u.Row(3, 1);
         u.Move(more.x, more.y);
         // The submenu lies right of the menu, its first row level with More.
         u.Click(u.at.right + 30, more.y + 1);
       },
       201},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Track(c.script, panel), c.expected) << c.what;
    EXPECT_EQ(plat::x11::ShownMenuWindow(), 0u) << c.what;
  }
  // Every level was destroyed and the grabs let go: the panel gets the next click again.
  EXPECT_TRUE(ClickReachesThePanel(80, 75));
  EXPECT_EQ(g_hostErrors, 0);
}

TEST_F(X11Host, TheMenuIsAnOverrideRedirectWindowDrawnWithTheSelection) {
  bool overrideRedirect = false, banded = false, plain = false;
  const int answer = Track(
      [&](User& u) {
        XWindowAttributes a;
        const ::Window w = ::Window(plat::x11::ShownMenuWindow());
        overrideRedirect = XGetWindowAttributes(u.d, w, &a) && a.override_redirect;
        auto pixel = [&](int x, int y) {
          XImage* image = XGetImage(u.d, w, x, y, 1, 1, AllPlanes, ZPixmap);
          const unsigned long p = image ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0;
          if (image) XDestroyImage(image);
          return p;
        };
        u.Key(XK_Down);  // Open selected: its row shows the selection band, Save's does not
        for (int i = 0; i < 100 && !banded; ++i, usleep(10000)) banded = pixel(4, 2 + 11) == 0x3070D0;
        plain = pixel(4, 2 + 22 * 2 + 8 + 11) == 0xF2F2F2;
        u.Key(XK_Escape);
      },
      panel, 0);
  EXPECT_EQ(answer, TRUE);  // shown and cancelled: no command
  EXPECT_TRUE(overrideRedirect);
  EXPECT_TRUE(banded);
  EXPECT_TRUE(plain);
}

TEST_F(X11Host, PointerPositionsFollowAHostWindowMovedAfterAttach) {
  XMoveWindow(peer, host, 150, 90);
  XSync(peer, False);
  // The panel now lies at (160, 110) on the screen.
  EXPECT_TRUE(ClickReachesThePanel(180, 125));
  RECT r;
  GetWindowRect(panel, &r);
  EXPECT_EQ((std::vector<LONG>{r.left, r.top}), (std::vector<LONG>{160, 110}));
}

LRESULT PaintGreen(HWND h, UINT, WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  Gdiplus::SolidBrush green{Gdiplus::Color(0xFF20A040)};
  plat::GetDCGraphics(dc)->FillRectangle(&green, 0, 0, 1000, 1000);
  EndPaint(h, &ps);
  return 0;
}

TEST_F(X11Host, APartialRedrawPutsOnlyItsRectangles) {
  wintest::TheProbe().reactions["panel PAINT"] = PaintGreen;
  InvalidateRect(panel, nullptr, FALSE);
  UpdateWindow(panel);
  ASSERT_TRUE(Until([&] { return !plat::x11::TakePutRectsForTests().empty(); }));
  for (int i = 0; i < 10; ++i) Until([] { return true; });  // the first picture and its exposures settle
  plat::x11::TakePutRectsForTests();
  const RECT a{10, 10, 30, 20}, b{60, 40, 90, 55};
  InvalidateRect(panel, &a, FALSE);
  UpdateWindow(panel);
  InvalidateRect(panel, &b, FALSE);
  UpdateWindow(panel);
  std::vector<RECT> sent;
  Until([&] {
    for (const RECT& r : plat::x11::TakePutRectsForTests()) sent.push_back(r);
    return sent.size() >= 2;
  });
  auto text = [](const std::vector<RECT>& rects) {
    std::string t;
    for (const RECT& r : rects) t += std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," + std::to_string(r.bottom) + " ";
    return t;
  };
  EXPECT_EQ(text(sent), text({a, b}));
}

TEST(X11Cursors, EveryCursorIdHasAFontCursorShape) {
  // Font cursor shapes are even glyph indices below XC_num_glyphs; the module's ids without a use
  // keep the arrow.
  for (int id = plat::kFirstModuleCursor; id <= plat::kLastModuleCursor; ++id) {
    const unsigned shape = plat::x11::FontCursorOf(id);
    EXPECT_TRUE(shape < XC_num_glyphs && shape % 2 == 0) << id;
  }
  EXPECT_EQ(plat::x11::FontCursorOf(5022), unsigned(XC_sb_h_double_arrow));
  EXPECT_EQ(plat::x11::FontCursorOf(5007), unsigned(XC_left_ptr));
  EXPECT_EQ(plat::x11::FontCursorOf(32513), unsigned(XC_xterm));
}

}  // namespace
