#pragma once
// The fixture of the X11 back-end tests: a second connection standing for the host, with a mapped
// 320 x 240 window at (50, 40) and an error handler of its own that counts the host's errors (the
// plug-in's connection must never reach it); waiting drains the back end and pumps the run loop.
// Skipped without DISPLAY (./dev test starts Xvfb).
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "platform/window_x11.h"
#include "window_fixture.h"
// Xlib last: its macros (Status, None, Bool) would clash with the layer's headers.
#include <X11/Xlib.h>

namespace x11test {

inline int g_hostErrors = 0;
inline int CountingHandler(Display*, XErrorEvent*) {
  ++g_hostErrors;
  return 0;
}

class X11PeerTest : public wintest::WindowTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./dev test starts Xvfb)";
    peer = XOpenDisplay(nullptr);
    if (!peer) GTEST_SKIP() << "the X display cannot be opened";
    WindowTest::SetUp();
    g_hostErrors = 0;
    previous = XSetErrorHandler(CountingHandler);  // the host's handler, in force before the plug-in's
    root = DefaultRootWindow(peer);
    host = XCreateSimpleWindow(peer, root, 50, 40, 320, 240, 0, 0, 0);
    XMapWindow(peer, host);
    XSync(peer, False);
  }
  void TearDown() override {
    if (!peer) return;
    WindowTest::TearDown();
    plat::x11::ResetForTests();
    if (host) XDestroyWindow(peer, host);
    XSync(peer, False);
    XSetErrorHandler(previous);
    XCloseDisplay(peer);
  }
  // Drains the back end's connection and pumps the run loop until `done` holds (at most 3 s).
  bool Until(const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
      XSync(peer, False);
      plat::x11::Drain();
      Pump();
      if (done()) return true;
      usleep(10000);
    }
    return false;
  }
  // A few passes of draining and pumping, for what must not come.
  void Settle() {
    for (int i = 0; i < 20; ++i) {
      XSync(peer, False);
      plat::x11::Drain();
      Pump();
      usleep(5000);
    }
  }
  bool Mapped(::Window w) {
    XWindowAttributes a;
    return w && XGetWindowAttributes(peer, w, &a) && a.map_state == IsViewable;
  }

  Display* peer = nullptr;
  ::Window root = 0, host = 0;
  HWND foreign = nullptr;
  XErrorHandler previous = nullptr;
};

}  // namespace x11test
