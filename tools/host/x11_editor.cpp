// qxhost's X11 editor window: a top-level window at the editor's size, the editor inside it, the
// host's loop pumped while the input script is sent with XTest, and the window's pixels read back
// as the picture (opaque, premultiplied ARGB). The format's own calls (VST3 view, VST2 dispatcher)
// come in through X11EditorCalls.
#include "x11_editor.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "contain.h"
#include "platform/vst3/view.h"
// Xlib last: its macros (Status, None, Bool) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace Vst;

namespace qxhost {
namespace {

// Bounds either side of the window: checked on the first size, on every resize the editor asks
// for, and on the VST3 view's reported size.
constexpr int kLargestSide = 16384;

// The keysym of a virtual key of the input script (0: none).
KeySym KeysymOf(int vk) {
  // Letters map to lowercase keysyms by offset. For example, 'C' (0x43) gives XK_a + 2, which is
  // XK_c. The digit, function-key and keypad ranges shift from their first keysym the same way.
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);  // F1 .. F24
  if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
  struct Row {
    int vk;
    KeySym keysym;
  };
  // Codes outside the ranges above are looked up here. 0x10, 0x11 and 0x12 give the left Shift,
  // Control and Alt. 0xA0 to 0xA5 name the left and right variants separately.
  static constexpr Row kRows[] = {
      {0x08, XK_BackSpace}, {0x09, XK_Tab},    {0x0D, XK_Return},  {0x10, XK_Shift_L}, {0x11, XK_Control_L},
      {0x12, XK_Alt_L},     {0x1B, XK_Escape}, {0x20, XK_space},   {0x21, XK_Prior},   {0x22, XK_Next},
      {0x23, XK_End},       {0x24, XK_Home},   {0x25, XK_Left},    {0x26, XK_Up},      {0x27, XK_Right},
      {0x28, XK_Down},      {0x2D, XK_Insert}, {0x2E, XK_Delete},  {0xA0, XK_Shift_L}, {0xA1, XK_Shift_R},
      {0xA2, XK_Control_L}, {0xA3, XK_Control_R}, {0xA4, XK_Alt_L}, {0xA5, XK_Alt_R},
  };
  for (const Row& r : kRows)
    if (r.vk == vk) return r.keysym;
  return 0;
}

// Holds the display connection and the window for one editor run. open() must succeed before
// resize(), pump(), send() or screenshot(), since they all use display_.
class Session {
 public:
  explicit Session(const X11EditorCalls& calls) : calls_(calls) {}
  // The window is destroyed before the connection it was made on is closed. When no display could
  // be opened, display_ is null and nothing is released.
  ~Session() {
    if (display_) {
      if (window_) XDestroyWindow(display_, window_);
      XCloseDisplay(display_);
    }
  }

  bool open(int width, int height, std::string& error) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return error = "no X display to show the editor on (DISPLAY)", false;
    int event = 0, errorBase = 0, major = 0, minor = 0;
    // Without XTest the window is still made; only send() refuses events other than waits.
    xtest_ = XTestQueryExtension(display_, &event, &errorBase, &major, &minor);
    XSetWindowAttributes attrs;
    attrs.background_pixel = BlackPixel(display_, DefaultScreen(display_));
    attrs.override_redirect = True;  // placed where asked, whatever window manager runs
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, unsigned(width), unsigned(height), 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attrs);
    width_ = width;
    height_ = height;
    XStoreName(display_, window_, "qxhost editor");
    XMapRaised(display_, window_);
    // Waits for the server, so the window is mapped before the plug-in is handed its id.
    XSync(display_, False);
    return true;
  }

  Window window() const { return window_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The editor asked for a new size: the window follows.
  void resize(int width, int height) {
    // Zero, negative or oversized requests are ignored, and the window and the stored size stay as
    // they were.
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return;
    width_ = width;
    height_ = height;
    XResizeWindow(display_, window_, unsigned(width), unsigned(height));
    XSync(display_, False);
  }

  // Pumps the host's run loop for `ms` milliseconds, at least once.
  void pump(int ms) {
    // A negative wait counts as zero, which gives exactly one pass. For example, 20 ms gives an
    // idle pass about every 5 ms, roughly four or five in all.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    do {
      XSync(display_, False);
      calls_.idle();
      if (std::chrono::steady_clock::now() >= until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (true);
  }

  bool send(const EditorInputEvent& e, std::string& error) {
    if (e.kind == EditorInputEvent::Kind::kWait) return pump(e.waitMs), true;
    if (!xtest_) return error = "the X display has no XTest: the input script cannot be sent", false;
    if (e.kind == EditorInputEvent::Kind::kDrop) return error = "drops are not sent to an X11 editor", false;
    // Script button 1 is sent as X button 3, and 2 as X button 2. Any other value, 0 included, is
    // X button 1, in X's usual right, middle and left numbering.
    const unsigned button = e.button == 1 ? 3u : e.button == 2 ? 2u : 1u;
    auto moveTo = [&] {
      Window child;
      int x = 0, y = 0;
      // XTest moves the pointer in root coordinates, so the event's point, relative to the window,
      // is translated first. With the window at the root's origin, (10, 20) stays (10, 20).
      XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), e.x, e.y, &x, &y, &child);
      XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, 0);
    };
    auto key = [&](bool down) {
      const KeySym sym = KeysymOf(e.key);
      // A keysym that no key of the current keyboard map produces gives keycode 0 and fails like
      // an unknown code.
      const KeyCode code = sym ? XKeysymToKeycode(display_, sym) : 0;
      if (!code) return false;
      XTestFakeKeyEvent(display_, code, down, 0);
      return true;
    };
    switch (e.kind) {
      case EditorInputEvent::Kind::kMove: moveTo(); break;
      case EditorInputEvent::Kind::kPress: moveTo(); XTestFakeButtonEvent(display_, button, True, 0); break;
      case EditorInputEvent::Kind::kRelease: moveTo(); XTestFakeButtonEvent(display_, button, False, 0); break;
      case EditorInputEvent::Kind::kDoubleClick:
        moveTo();
        for (int i = 0; i < 2; ++i) {
          XTestFakeButtonEvent(display_, button, True, 0);
          XTestFakeButtonEvent(display_, button, False, 0);
        }
        break;
      case EditorInputEvent::Kind::kWheel: {
        moveTo();
        // Zero or positive deltas use X button 4 and negative ones X button 5, the usual wheel up
        // and down.
        const unsigned wheel = e.delta >= 0 ? 4u : 5u;
        // Sends one click per 120 of delta, at least 1 and at most 100. 360 gives 3, -60 gives 1
        // on button 5, and 50000 is capped at 100.
        for (int n = std::max(1, std::min(std::abs(e.delta) / 120, 100)); n > 0; --n) {
          XTestFakeButtonEvent(display_, wheel, True, 0);
          XTestFakeButtonEvent(display_, wheel, False, 0);
        }
        break;
      }
      case EditorInputEvent::Kind::kKeyDown:
      case EditorInputEvent::Kind::kKeyUp:
        if (!key(e.kind == EditorInputEvent::Kind::kKeyDown))
          return error = "the key " + std::to_string(e.key) + " has no X key", false;
        break;
      default: break;
    }
    XSync(display_, False);
    pump(20);  // the plug-in sees each event before the next one
    return true;
  }

  bool screenshot(int width, int height, EditorPicture& picture) {
    // Reads the rectangle from the window's top-left, sized by RunX11Editor within the window. A
    // failed read returns false and leaves picture untouched.
    XImage* image = XGetImage(display_, window_, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return false;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(size_t(width) * height, 0);
    const unsigned long rm = image->red_mask, gm = image->green_mask, bm = image->blue_mask;
    // Shifts the mask down to its lowest set bit: mask 0xFF0000 on pixel 0x123456 gives 0x12. An
    // empty mask gives 0, which also keeps the bit search from running forever.
    auto channel = [](unsigned long p, unsigned long mask) {
      if (!mask) return 0u;
      int shift = 0;
      while (!((mask >> shift) & 1)) ++shift;
      return unsigned(((p & mask) >> shift) & 0xFF);
    };
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        // Alpha is fixed at 0xFF, so each pixel is opaque and its premultiplied form equals the
        // plain colour.
        picture.pixels[size_t(y) * width + x] =
            0xFF000000u | (channel(p, rm) << 16) | (channel(p, gm) << 8) | channel(p, bm);
      }
    XDestroyImage(image);
    return true;
  }

 private:
  const X11EditorCalls& calls_;
  Display* display_ = nullptr;
  int width_ = 0, height_ = 0;
  Window window_ = 0;
  bool xtest_ = false;
};

}  // namespace

bool RunX11Editor(int width, int height, const X11EditorCalls& calls, const EditorRequest& request,
                  EditorPicture& picture, std::string& error) {
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) {
    error = "the plug-in's editor has a size of zero";
    return false;
  }
  Session session(calls);
  if (!session.open(width, height, error)) return false;
  if (calls.resizer) *calls.resizer = [&session](int w, int h) { session.resize(w, h); };
  // Clears the hook on every return path. It is declared after session, so it is destroyed first,
  // and the plug-in cannot reach a destroyed session through the hook.
  struct Unhook {
    std::function<void(int, int)>* hook;
    ~Unhook() {
      if (hook) *hook = nullptr;
    }
  } unhook{calls.resizer};
  // A refused open returns without calling close.
  if (!calls.open(static_cast<unsigned long>(session.window()))) {
    error = "the plug-in's editor could not be opened in an X11 window";
    return false;
  }
  session.pump(request.waitMs);
  bool ok = true;
  for (const EditorInputEvent& e : request.events)
    if (!(ok = session.send(e, error))) break;
  // The second wait lets the editor redraw after the input. It is skipped when the script was
  // empty or an event failed.
  if (ok && !request.events.empty()) session.pump(request.waitMs);
  // The editor's size now, inside the window.
  int w = session.width(), h = session.height();
  if (calls.size) calls.size(w, h);
  // Clamped into 1..window size, so XGetImage never reads past the window. An editor reporting 900
  // x 0 in a 640 x 480 window is read as 640 x 1.
  w = std::clamp(w, 1, session.width());
  h = std::clamp(h, 1, session.height());
  // No picture is taken after a failed event, but close still runs below.
  if (ok && !(ok = session.screenshot(w, h, picture))) error = "the X11 editor window could not be read";
  calls.close();
  return ok;
}

bool X11EditorPicture(IPlugView* view, plat::vst3::RunLoop& runLoop, const EditorRequest& request,
                      EditorPicture& picture, std::string& error) {
  if (QX_PLUGIN_CALL("isPlatformTypeSupported", view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID)) !=
      kResultTrue) {
    error = "the plug-in's editor cannot be shown in an X11 window";
    return false;
  }
  ViewRect size;
  if (QX_PLUGIN_CALL("getSize", view->getSize(&size)) != kResultTrue || size.getWidth() <= 0 || size.getHeight() <= 0 ||
      size.getWidth() > kLargestSide || size.getHeight() > kLargestSide) {
    error = "the plug-in's editor has a size of zero";
    return false;
  }
  IPtr<plat::vst3::PlugFrame> frame(new plat::vst3::PlugFrame(&runLoop), true);
  X11EditorCalls calls;
  calls.open = [&](unsigned long window) {
    // The frame is set before attached and withdrawn when attached does not return kResultOk, so a
    // refused view keeps no frame.
    QX_PLUGIN_CALL("setFrame", view->setFrame(frame.get()));
    if (QX_PLUGIN_CALL("attached", view->attached(reinterpret_cast<void*>(window), kPlatformTypeX11EmbedWindowID)) ==
        kResultOk)
      return true;
    QX_PLUGIN_CALL("setFrame", view->setFrame(nullptr));
    return false;
  };
  calls.idle = [&] { QX_PLUGIN_CALL("onTimer", runLoop.pump()); };
  calls.size = [&](int& w, int& h) {
    // Starts from the first size, so a getSize that leaves the rect unchanged yields the window's
    // first size.
    ViewRect now = size;
    QX_PLUGIN_CALL("getSize", view->getSize(&now));
    w = now.getWidth();
    h = now.getHeight();
  };
  calls.close = [&] {
    QX_PLUGIN_CALL("removed", view->removed());
    QX_PLUGIN_CALL("setFrame", view->setFrame(nullptr));
  };
  // calls.resizer stays null here, so no resize hook is installed and the window keeps the view's
  // first size.
  return RunX11Editor(size.getWidth(), size.getHeight(), calls, request, picture, error);
}

}  // namespace qxhost
