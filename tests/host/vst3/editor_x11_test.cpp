// The VST3 editor in a host's X11 window (Xvfb from ./dev test; skipped without DISPLAY): the view
// as a child of the host's window painted with the headless picture, the host's run loop pumping
// through the connection's and the wake-up descriptors, reattaching, two editors, a host that
// destroys its window first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "../../editor/window/editor_fixture.h"
#include "editor/schematic_wnd.h"
#include "host/vst_editor.h"
#include "platform/vst3/host.h"
#include "platform/window_x11.h"
// Xlib last: its macros would clash with the layer's headers.
#include <X11/Xlib.h>
#include "x11_tree.h"
#include <X11/Xutil.h>

using namespace Vst;

namespace {

int g_hostErrors = 0;
int CountingHandler(Display*, XErrorEvent*) {
  ++g_hostErrors;
  return 0;
}

class X11Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./dev test starts Xvfb)";
    peer = XOpenDisplay(nullptr);
    if (!peer) GTEST_SKIP() << "the X display cannot be opened";
    world = std::make_unique<EditorWorld>();
    g_hostErrors = 0;
    previous = XSetErrorHandler(CountingHandler);
    loop = new plat::vst3::RunLoop;
    frame = new plat::vst3::PlugFrame(loop);
  }
  void TearDown() override {
    if (!peer) return;
    frame->release();
    loop->release();
    world.reset();
    plat::x11::ResetForTests();
    for (::Window w : windows) XDestroyWindow(peer, w);
    XSync(peer, False);
    EXPECT_EQ(g_hostErrors, 0);  // no error of the plug-in's connection reached the host
    XSetErrorHandler(previous);
    XCloseDisplay(peer);
  }
  ::Window HostWindow() {
    ::Window w = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 30, 30, 400, 300, 0, 0, 0);
    XMapWindow(peer, w);
    XSync(peer, False);
    windows.push_back(w);
    return w;
  }
  CVst3Editor* Editor() {
    auto* e = new CVst3Editor(nullptr, world->synth.get(), world->module);
    e->setFrame(frame);
    return e;
  }
  // Pumps the host's run loop until `done` holds (at most 3 s).
  bool Until(const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
      XSync(peer, False);
      loop->pump();
      if (done()) return true;
      usleep(10000);
    }
    return false;
  }
  ::Window ChildOf(::Window host) { return x11test::OnlyChildOf(peer, host); }

  Display* peer = nullptr;
  XErrorHandler previous = nullptr;
  std::unique_ptr<EditorWorld> world;
  plat::vst3::RunLoop* loop = nullptr;
  plat::vst3::PlugFrame* frame = nullptr;
  std::vector<::Window> windows;
};

TEST_F(X11Editor, TheViewShowsTheHeadlessPictureInTheHostsWindow) {
  auto* editor = Editor();
  EXPECT_EQ(editor->attached(reinterpret_cast<void*>(0x7FFFF0), kPlatformTypeX11EmbedWindowID), kResultFalse);
  const ::Window host = HostWindow();
  ASSERT_EQ(editor->attached(reinterpret_cast<void*>(host), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(loop->timerCount(), 1u);
  EXPECT_EQ(loop->handlerCount(), 2u);  // the connection and the wake-up descriptor
  const ::Window child = ChildOf(host);
  ASSERT_NE(child, 0u);
  IEditorPixels* pixels = nullptr;
  ASSERT_EQ(editor->queryInterface(IEditorPixels::iid, reinterpret_cast<void**>(&pixels)), kResultOk);
  int32 w = 0, h = 0;
  pixels->getPixels(nullptr, 0, &w, &h);
  int32_t sw = 0, sh = 0;
  editor->GetSize(sw, sh);
  ASSERT_EQ(w, sw);
  ASSERT_EQ(h, sh);
  std::vector<uint32> picture(size_t(w) * h);
  ASSERT_EQ(pixels->getPixels(picture.data(), w * h, &w, &h), kResultTrue);
  EXPECT_EQ(picture[size_t(h / 2) * w + w / 2], kRed);  // the red area is in the middle
  auto same = [&] {
    XImage* image = XGetImage(peer, child, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return false;
    bool equal = true;
    for (int y = 0; y < h && equal; ++y)
      for (int x = 0; x < w && equal; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        const uint32 q = picture[size_t(y) * w + x];
        for (int shift : {16, 8, 0}) equal = equal && std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) <= 1;
      }
    XDestroyImage(image);
    return equal;
  };
  EXPECT_TRUE(Until(same));
  pixels->release();

  // The host's new size reaches the child window.
  ViewRect size{0, 0, 120, 80};
  ASSERT_EQ(editor->onSize(&size), kResultTrue);
  XSync(peer, False);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(peer, child, &a));
  EXPECT_EQ(a.width, 120);
  EXPECT_EQ(a.height, 80);
  ASSERT_EQ(editor->removed(), kResultOk);
  EXPECT_EQ(loop->handlerCount(), 0u);
  EXPECT_EQ(ChildOf(host), 0u);  // the view left the host's window
  editor->setFrame(nullptr);
  editor->release();
}

TEST_F(X11Editor, ReattachingTwoEditorsAndAHostThatDestroysItsWindowFirst) {
  auto* first = Editor();
  auto* second = Editor();
  const ::Window a = HostWindow(), b = HostWindow();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(first->attached(reinterpret_cast<void*>(a), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_NE(ChildOf(a), 0u);
    ASSERT_EQ(first->removed(), kResultOk);
    EXPECT_FALSE(plat::UiRunLoop().HostAttached());
  }
  ASSERT_EQ(first->attached(reinterpret_cast<void*>(a), kPlatformTypeX11EmbedWindowID), kResultOk);
  ASSERT_EQ(second->attached(reinterpret_cast<void*>(b), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(plat::UiRunLoop().HostAttachCount(), 2);
  ASSERT_EQ(first->removed(), kResultOk);
  EXPECT_TRUE(plat::UiRunLoop().HostAttached());  // the second host still pumps
  EXPECT_FALSE(plat::UiRunLoop().OwnThreadRunning());
  Until([] { return true; });

  // The second host destroys its window before removing the view.
  XDestroyWindow(peer, b);
  windows.pop_back();
  XSync(peer, False);
  Until([] { return true; });
  ViewRect size{0, 0, 60, 50};
  EXPECT_EQ(second->onSize(&size), kResultTrue);
  ASSERT_EQ(second->removed(), kResultOk);
  EXPECT_FALSE(plat::UiRunLoop().HostAttached());
  EXPECT_TRUE(plat::x11::ConnectionAlive());
  first->setFrame(nullptr);
  second->setFrame(nullptr);
  first->release();
  second->release();
}

}  // namespace
