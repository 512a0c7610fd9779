// The X11 back end: the connection with its error handlers, the layer's windows as X children of
// the host's window, the presented pixels put with XPutImage, X input turned into the layer's raw
// input, pointer grabs, cursors, focus and the screen. Windows that are not in an X window stay with
// the headless back end.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/gdiplus.h"
#include "platform/run_loop.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "platform/window_headless.h"
#include "platform/window_x11.h"
#include "x11_internal.h"
#include "x11_menu.h"
// Xlib last: its macros (Status, None, Bool) would clash with the layer's headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include "x11_transfer.h"

namespace plat::x11 {
namespace {

constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                            LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
constexpr unsigned kGrabMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
constexpr size_t kMaxDamageRects = 16;  // beyond this the damage becomes its bounding box
constexpr unsigned long kXembedMapped = 1;

// ---- The connection's error handlers -----------------------------------------------------------
std::atomic<Display*> g_ours{nullptr};
std::atomic<bool> g_dead{false};
std::atomic<int> g_errors{0};
XErrorHandler g_previousError = nullptr;
XIOErrorHandler g_previousIo = nullptr;
bool g_handlersInstalled = false;

int OnError(Display* display, XErrorEvent* error) {
  if (display == g_ours.load()) {
    ++g_errors;
    return 0;
  }
  return g_previousError ? g_previousError(display, error) : 0;
}

int OnIoError(Display* display) {
  if (display == g_ours.load()) {
    g_dead = true;
    return 0;
  }
  return g_previousIo ? g_previousIo(display) : 0;
}

// Returns: the connection is left unusable and the process goes on.
void OnIoExit(Display*, void*) { g_dead = true; }

// How a visual's pixel is made from 8-bit red, green and blue (and alpha for depth 32).
struct PixelFormat {
  int depth = 0;
  int redShift = 0, greenShift = 0, blueShift = 0;
  bool direct = false;  // the masks are 0xFF0000, 0xFF00, 0xFF: the surface's words as they are
};

int ShiftOf(unsigned long mask) {
  if (!mask) return -1;
  int shift = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return mask == 0xFF ? shift : -1;  // 8 contiguous bits only
}

bool FormatOf(const Visual* visual, int depth, PixelFormat* out) {
  if (!visual || visual->c_class != TrueColor || (depth != 24 && depth != 32)) return false;
  PixelFormat f;
  f.depth = depth;
  f.redShift = ShiftOf(visual->red_mask);
  f.greenShift = ShiftOf(visual->green_mask);
  f.blueShift = ShiftOf(visual->blue_mask);
  if (f.redShift < 0 || f.greenShift < 0 || f.blueShift < 0) return false;
  f.direct = f.redShift == 16 && f.greenShift == 8 && f.blueShift == 0;
  *out = f;
  return true;
}

POINT Add(POINT a, POINT b) { return POINT{a.x + b.x, a.y + b.y}; }

RECT Union(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// A copy of the presented pixels of one own window and the damage not yet put.
struct Shadow {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::vector<RECT> damage;
  bool posted = false;
};

struct OwnWindow {
  ::Window parentX = 0;       // the X parent now (the root when parentless)
  NativeWindow parent = 0;    // the layer's parent native (0: the screen)
  RECT rect{};                // in the parent's client coordinates
  bool mapped = false;
  bool gone = false;          // destroyed by the server with its parent
  PixelFormat format;
  Visual* visual = nullptr;  // the host window's, kept after that window is given back
  GC gc = nullptr;
};

struct ForeignWindow {
  HWND handle = nullptr;
  POINT origin{};  // its client origin on the screen, as last reported to the layer
  Visual* visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;
  PixelFormat format;
};

class Backend;
Backend& TheBackend();

class Backend final : public IWindowBackend {
 public:
  // ---- Connection (UI lock) ----
  bool Open() {
    if (m_display && Alive()) return true;
    if (m_display) Close();  // lost: a new connection for the windows to come
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    m_display = d;
    g_ours = d;
    g_dead = false;
    if (!g_handlersInstalled) {
      g_previousError = XSetErrorHandler(OnError);
      g_previousIo = XSetIOErrorHandler(OnIoError);
      g_handlersInstalled = true;
    }
    XSetIOErrorExitHandler(d, OnIoExit, nullptr);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(d, True, &supported);
    m_root = DefaultRootWindow(d);
    m_xembedInfo = XInternAtom(d, "_XEMBED_INFO", False);
    m_workArea = XInternAtom(d, "_NET_WORKAREA", False);
    m_transfer.Open(d, m_root);
    // Whoever pumps the run loop drains the connection at least this often.
    m_timer = UiRunLoop().SetTimer(10, [](uintptr_t) { Drain(); });
    return true;
  }

  bool Alive() const { return m_display && !g_dead.load(); }
  Display* display() const { return m_display; }

  void Close() {
    if (m_timer) UiRunLoop().KillTimer(m_timer);
    m_timer = 0;
    for (auto& [w, own] : m_own)
      if (own.gc) XFreeGC(m_display, own.gc);  // client memory too; a dead connection sends nothing
    m_own.clear();
    m_foreign.clear();
    {
      std::lock_guard<std::mutex> lock(m_pixelLock);
      m_shadows.clear();
    }
    if (m_display) m_transfer.Close(Alive());
    if (m_display) {
      if (Alive()) {
        for (auto& [id, c] : m_cursors) XFreeCursor(m_display, c);
        XCloseDisplay(m_display);
      } else {
        m_lost.push_back(m_display);  // unusable: kept, never closed
      }
    }
    m_cursors.clear();
    m_display = nullptr;
    m_grab = 0;
    g_ours = nullptr;
    g_dead = false;
    g_errors = 0;
  }

  HWND Attach(std::uintptr_t xid) {
    if (!Open() || !xid) return nullptr;
    XWindowAttributes a;
    if (!XGetWindowAttributes(m_display, ::Window(xid), &a)) return nullptr;  // no window: the error is ours
    ForeignWindow f;
    if (!FormatOf(a.visual, a.depth, &f.format)) {
      if (!m_refusedVisual) OutputDebugString("The host's window has a visual that is not 24- or 32-bit TrueColor.\n");
      m_refusedVisual = true;
      return nullptr;
    }
    f.visual = a.visual;
    f.depth = a.depth;
    f.colormap = a.colormap;
    m_foreign[xid] = f;
    SetWindowBackend(this);
    HWND h = AttachForeignWindow(xid);
    if (!h)
      m_foreign.erase(xid);
    else
      m_foreign[xid].handle = h;
    return h;
  }

  void Detach(HWND host) {
    NativeWindow xid = NativeOf(host);
    ForeignWindowGone(host);
    m_foreign.erase(xid);
    if (Alive()) XFlush(m_display);
  }

  std::uintptr_t XWindowOf(HWND hwnd) {
    NativeWindow n = NativeOf(hwnd);
    return m_own.count(n) ? n : 0;
  }

  // The X window a layer window draws in (its own, or its nearest top-level ancestor's); 0: none.
  NativeWindow OwnWindowOf(HWND hwnd) {
    for (int depth = 0; hwnd && depth < 64; ++depth, hwnd = GetParent(hwnd))
      if (NativeWindow n = XWindowOf(hwnd)) return n;
    return 0;
  }

  // ---- IWindowBackend ----
  std::vector<MonitorInfo> Monitors() override {
    if (!Alive()) return Headless().Monitors();
    Screen* screen = DefaultScreenOfDisplay(m_display);
    MonitorInfo m;
    m.monitor = RECT{0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
    m.work = m.monitor;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, m_root, m_workArea, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && type == XA_CARDINAL && format == 32 && count >= 4) {
      const long* v = reinterpret_cast<const long*>(data);
      RECT work{LONG(v[0]), LONG(v[1]), LONG(v[0] + v[2]), LONG(v[1] + v[3])};
      work.left = std::max(work.left, m.monitor.left);
      work.top = std::max(work.top, m.monitor.top);
      work.right = std::min(work.right, m.monitor.right);
      work.bottom = std::min(work.bottom, m.monitor.bottom);
      if (!Empty(work)) m.work = work;
    }
    if (data) XFree(data);
    return {m};
  }

  NativeWindow CreateNativeWindow(NativeWindow parent, const RECT& rect, DWORD style, DWORD exStyle) override {
    const ForeignWindow* top = TopOf(parent);
    if (!top || !Alive()) return Headless().CreateNativeWindow(parent, rect, style, exStyle);
    XSetWindowAttributes attrs;
    attrs.background_pixmap = None;
    attrs.border_pixel = 0;
    attrs.colormap = top->colormap;
    attrs.event_mask = kEventMask;
    const ::Window xparent = ::Window(parent);
    const ::Window w = XCreateWindow(m_display, xparent, rect.left, rect.top, Extent(rect.right - rect.left),
                                     Extent(rect.bottom - rect.top), 0, top->depth, InputOutput, top->visual,
                                     CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attrs);
    if (!w) return Headless().CreateNativeWindow(parent, rect, style, exStyle);
    OwnWindow own;
    own.parentX = xparent;
    own.parent = parent;
    own.rect = rect;
    own.format = top->format;
    own.visual = top->visual;
    own.gc = XCreateGC(m_display, w, 0, nullptr);
    m_own[w] = own;
    SetEmbedInfo(w, false);
    m_transfer.MakeAware(w);
    {
      std::lock_guard<std::mutex> lock(m_pixelLock);
      m_shadows[w] = Shadow{};
    }
    XFlush(m_display);
    return w;
  }

  void DestroyNativeWindow(NativeWindow window) override {
    auto it = m_own.find(window);
    if (it == m_own.end()) return Headless().DestroyNativeWindow(window);
    if (m_grab == window) CapturePointer(0);
    if (it->second.gc) XFreeGC(m_display, it->second.gc);  // client memory too; a dead connection sends nothing
    if (Alive()) {
      if (!it->second.gone) XDestroyWindow(m_display, ::Window(window));
      XFlush(m_display);
    }
    m_own.erase(it);
    std::lock_guard<std::mutex> lock(m_pixelLock);
    m_shadows.erase(window);
  }

  void PlaceNativeWindow(NativeWindow window, NativeWindow parent, const RECT& rect, bool visible) override {
    auto it = m_own.find(window);
    if (it == m_own.end()) return Headless().PlaceNativeWindow(window, parent, rect, visible);
    OwnWindow& own = it->second;
    const bool known = parent == 0 || m_own.count(parent) || m_foreign.count(parent);
    const ::Window xparent = parent && known ? ::Window(parent) : m_root;
    const bool moved = own.rect.left != rect.left || own.rect.top != rect.top || own.rect.right != rect.right ||
                       own.rect.bottom != rect.bottom;
    const bool reparent = xparent != own.parentX;
    own.parent = parent && known ? parent : 0;
    own.rect = rect;
    if (!Alive() || own.gone) return;
    const ::Window w = ::Window(window);
    if (reparent) {
      if (own.mapped) XUnmapWindow(m_display, w);
      own.mapped = false;
      XReparentWindow(m_display, w, xparent, rect.left, rect.top);
      own.parentX = xparent;
    }
    if (moved || reparent)
      XMoveResizeWindow(m_display, w, rect.left, rect.top, Extent(rect.right - rect.left), Extent(rect.bottom - rect.top));
    const bool show = visible && own.parent != 0;  // parentless windows are kept off the screen
    if (show != own.mapped) {
      SetEmbedInfo(w, show);
      if (show)
        XMapWindow(m_display, w);
      else
        XUnmapWindow(m_display, w);
      own.mapped = show;
    }
    XFlush(m_display);
  }

  bool ForeignWindowRect(NativeWindow window, RECT* screen) override {
    auto it = m_foreign.find(window);
    if (it == m_foreign.end()) return Headless().ForeignWindowRect(window, screen);
    if (!Alive()) return false;
    XWindowAttributes a;
    ::Window child;
    int x = 0, y = 0;
    if (!XGetWindowAttributes(m_display, ::Window(window), &a) ||
        !XTranslateCoordinates(m_display, ::Window(window), m_root, 0, 0, &x, &y, &child))
      return false;
    it->second.origin = POINT{x, y};
    if (screen) *screen = RECT{x, y, x + a.width, y + a.height};
    return true;
  }

  DWORD ForeignWindowProcess(NativeWindow window) override {
    return m_foreign.count(window) ? DWORD(getpid()) : Headless().ForeignWindowProcess(window);
  }

  LRESULT SendToForeign(NativeWindow window, UINT message, WPARAM wParam, LPARAM lParam) override {
    return m_foreign.count(window) ? 0 : Headless().SendToForeign(window, message, wParam, lParam);
  }

  // Any thread, with the surface's lock held: copies the pixels and posts the rectangle.
  void Present(NativeWindow window, Gdiplus::Bitmap& surface, const RECT& rect) override {
    std::unique_lock<std::mutex> lock(m_pixelLock);
    auto it = m_shadows.find(window);
    if (it == m_shadows.end()) {
      lock.unlock();
      return Headless().Present(window, surface, rect);
    }
    Shadow& s = it->second;
    const int w = int(surface.GetWidth()), h = int(surface.GetHeight());
    if (w != s.width || h != s.height) {
      std::vector<uint32_t> pixels(size_t(std::max(w, 0)) * size_t(std::max(h, 0)), 0);
      for (int y = 0; y < std::min(h, s.height); ++y)
        std::memcpy(pixels.data() + size_t(y) * w, s.pixels.data() + size_t(y) * s.width, size_t(std::min(w, s.width)) * 4);
      s.pixels.swap(pixels);
      s.width = w;
      s.height = h;
    }
    const RECT r{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), std::min<LONG>(rect.right, w),
                 std::min<LONG>(rect.bottom, h)};
    if (Empty(r)) return;
    Gdiplus::BitmapData data{};
    Gdiplus::Rect area(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (surface.LockBits(&area, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppPARGB, &data) != Gdiplus::Ok) return;
    for (int y = 0; y < area.Height; ++y)
      std::memcpy(s.pixels.data() + size_t(r.top + y) * w + r.left,
                  static_cast<const uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride, size_t(area.Width) * 4);
    surface.UnlockBits(&data);
    AddDamage(s, r);
    if (s.posted) return;
    s.posted = true;
    lock.unlock();
    UiRunLoop().Post(WM_PAINT, [this, window] { Put(window); });
  }

  void WarpPointer(POINT screen) override {
    Headless().WarpPointer(screen);
    if (!Alive() || m_own.empty()) return;
    XWarpPointer(m_display, None, m_root, 0, 0, 0, 0, screen.x, screen.y);
    XFlush(m_display);
  }

  void CapturePointer(NativeWindow window) override {
    if (Alive() && m_grab && m_grab != window) {
      XUngrabPointer(m_display, CurrentTime);
      XFlush(m_display);
    }
    m_grab = 0;
    auto it = m_own.find(window);
    if (it == m_own.end() || !Alive() || it->second.gone) return Headless().CapturePointer(window);
    Headless().CapturePointer(0);
    m_grabSerial = NextRequest(m_display);
    if (XGrabPointer(m_display, ::Window(window), False, kGrabMask, GrabModeAsync, GrabModeAsync, None, None,
                     CurrentTime) == GrabSuccess)
      m_grab = window;
    XFlush(m_display);
  }

  void ShowCursorShape(int cursorId, bool visible) override {
    Headless().ShowCursorShape(cursorId, visible);
    if (!Alive()) return;
    const Cursor c = CursorFor(visible ? cursorId : -1);
    for (auto& [w, own] : m_own)
      if (!own.gone) XDefineCursor(m_display, ::Window(w), c);
    XFlush(m_display);
  }

  void FocusNative(NativeWindow window) override {
    auto it = m_own.find(window);
    if (it == m_own.end() || !Alive()) return Headless().FocusNative(window);
    if (!it->second.gone && it->second.mapped) {
      XSetInputFocus(m_display, ::Window(window), RevertToParent, CurrentTime);
      XFlush(m_display);
    }
  }

  void ClipboardSet(const TransferData& data) override {
    if (!Alive()) return Headless().ClipboardSet(data);
    m_transfer.ClipboardSet(data);
  }
  TransferData ClipboardGet() override { return Alive() ? m_transfer.ClipboardGet() : Headless().ClipboardGet(); }
  // A menu of a window in a host's X window: override-redirect windows of its visual (menu.cpp).
  int TrackMenu(const MenuItemView& menu, POINT screen, UINT flags, NativeWindow owner) override {
    const ForeignWindow* top = TopOf(owner);
    if (!top || !Alive()) return Headless().TrackMenu(menu, screen, flags, owner);
    const ForeignWindow look = *top;
    MenuHost host;
    host.display = m_display;
    host.screen = Monitors()[0].work;
    host.alive = [this] { return Alive(); };
    host.create = [this, &look](const RECT& r) { return CreatePopup(r, look); };
    host.put = [this](::Window w, const std::vector<uint32_t>& pixels, int width, int height) {
      {
        std::lock_guard<std::mutex> lock(m_pixelLock);
        auto it = m_shadows.find(w);
        if (it == m_shadows.end()) return;
        it->second.pixels = pixels;
        it->second.width = width;
        it->second.height = height;
      }
      PutRects(w, {RECT{0, 0, width, height}});
    };
    host.destroy = [this](::Window w) { DestroyNativeWindow(w); };
    host.other = [this](const XEvent& e) { Handle(e); };
    return RunMenu(menu, screen, flags, host);
  }

  // ---- Events (UI lock) ----
  int DrainEvents() {
    if (!Alive()) return 0;
    int handled = 0;
    while (Alive() && XPending(m_display) > 0) {
      XEvent e;
      XNextEvent(m_display, &e);
      if (m_transfer.Handle(e)) {  // drags and selections of other clients
        ++handled;
        continue;
      }
      if (e.type == MotionNotify) {  // only the latest position of a run of moves counts
        while (XEventsQueued(m_display, QueuedAlready) > 0) {
          XEvent next;
          XPeekEvent(m_display, &next);
          if (next.type != MotionNotify || next.xmotion.window != e.xmotion.window) break;
          XNextEvent(m_display, &e);
        }
      }
      Handle(e);
      ++handled;
    }
    if (Alive()) XFlush(m_display);
    return handled;
  }

 private:
  static unsigned Extent(LONG v) { return unsigned(std::clamp<LONG>(v, 1, 32767)); }

  // The host's window that a native is (or lies in); null for a window outside X.
  const ForeignWindow* TopOf(NativeWindow native) const {
    for (int depth = 0; native && depth < 64; ++depth) {
      auto f = m_foreign.find(native);
      if (f != m_foreign.end()) return &f->second;
      auto o = m_own.find(native);
      if (o == m_own.end()) return nullptr;
      native = o->second.parent;
    }
    return nullptr;
  }

  // Where the layer has the window's origin on its screen.
  POINT OriginOf(NativeWindow native) const {
    POINT at{0, 0};
    for (int depth = 0; native && depth < 64; ++depth) {
      auto f = m_foreign.find(native);
      if (f != m_foreign.end()) return Add(at, f->second.origin);
      auto o = m_own.find(native);
      if (o == m_own.end()) break;
      at = Add(at, POINT{o->second.rect.left, o->second.rect.top});
      native = o->second.parent;
    }
    return at;
  }

  void SetEmbedInfo(::Window w, bool mapped) {
    const long info[2] = {0, long(mapped ? kXembedMapped : 0)};
    XChangeProperty(m_display, w, m_xembedInfo, m_xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
  }

  static void AddDamage(Shadow& s, const RECT& r) {
    for (const RECT& d : s.damage)
      if (d.left <= r.left && d.top <= r.top && d.right >= r.right && d.bottom >= r.bottom) return;
    s.damage.push_back(r);
    if (s.damage.size() > kMaxDamageRects) {
      RECT all = s.damage[0];
      for (const RECT& d : s.damage) all = Union(all, d);
      s.damage.assign(1, all);
    }
  }

  // The pumping thread: puts the damaged rectangles of a window.
  void Put(NativeWindow window) {
    std::vector<RECT> damage;
    {
      std::lock_guard<std::mutex> lock(m_pixelLock);
      auto it = m_shadows.find(window);
      if (it == m_shadows.end()) return;
      damage.swap(it->second.damage);
      it->second.posted = false;
    }
    PutRects(window, damage);
  }

  void PutRects(NativeWindow window, const std::vector<RECT>& rects) {
    auto own = m_own.find(window);
    if (own == m_own.end() || own->second.gone || !Alive() || rects.empty()) return;
    const PixelFormat& f = own->second.format;
    std::lock_guard<std::mutex> lock(m_pixelLock);
    auto it = m_shadows.find(window);
    if (it == m_shadows.end()) return;
    const Shadow& s = it->second;
    Visual* visual = own->second.visual;
    for (RECT r : rects) {
      r = RECT{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, s.width),
               std::min<LONG>(r.bottom, s.height)};
      if (Empty(r)) continue;
      const int w = r.right - r.left, h = r.bottom - r.top;
      m_buffer.resize(size_t(w) * h);
      for (int y = 0; y < h; ++y) {
        const uint32_t* src = s.pixels.data() + size_t(r.top + y) * s.width + r.left;
        uint32_t* dst = m_buffer.data() + size_t(y) * w;
        if (f.direct) {
          std::memcpy(dst, src, size_t(w) * 4);
        } else {
          for (int x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            dst[x] = (((p >> 16) & 0xFF) << f.redShift) | (((p >> 8) & 0xFF) << f.greenShift) | ((p & 0xFF) << f.blueShift);
          }
        }
      }
      XImage* image = XCreateImage(m_display, visual, unsigned(f.depth), ZPixmap, 0,
                                   reinterpret_cast<char*>(m_buffer.data()), unsigned(w), unsigned(h), 32, w * 4);
      if (!image) continue;
      if (image->bits_per_pixel == 32) {
        image->byte_order = LSBFirst;  // the words as this machine holds them
        XPutImage(m_display, ::Window(window), own->second.gc, image, 0, 0, r.left, r.top, unsigned(w), unsigned(h));
        if (m_sent.size() < kMaxSentRects) m_sent.push_back(r);
      }
      image->data = nullptr;  // the buffer is ours
      XDestroyImage(image);
    }
    XFlush(m_display);
  }

  Cursor CursorFor(int id) {
    auto it = m_cursors.find(id);
    if (it != m_cursors.end()) return it->second;
    Cursor c;
    if (id < 0) {  // hidden: an empty 1 x 1 cursor
      static const char empty[1] = {0};
      Pixmap p = XCreateBitmapFromData(m_display, m_root, empty, 1, 1);
      XColor black{};
      c = XCreatePixmapCursor(m_display, p, p, &black, &black, 0, 0);
      XFreePixmap(m_display, p);
    } else {
      c = XCreateFontCursor(m_display, FontCursorOf(id));
    }
    m_cursors[id] = c;
    return c;
  }

  void Handle(const XEvent& e) {
    const NativeWindow w = NativeWindow(e.xany.window);
    auto it = m_own.find(w);
    if (it == m_own.end()) return;
    OwnWindow& own = it->second;
    const POINT origin = OriginOf(w);
    switch (e.type) {
      case Expose: {
        std::lock_guard<std::mutex> lock(m_pixelLock);
        auto s = m_shadows.find(w);
        if (s != m_shadows.end())
          AddDamage(s->second, RECT{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height});
        break;
      }
      case MotionNotify:
        QueueModifiers(e.xmotion.state);
        QueueMouseMove(Rebased(w, origin, e.xmotion.x, e.xmotion.y, e.xmotion.x_root, e.xmotion.y_root));
        break;
      case ButtonPress:
      case ButtonRelease: {
        const POINT at = Rebased(w, origin, e.xbutton.x, e.xbutton.y, e.xbutton.x_root, e.xbutton.y_root);
        const bool down = e.type == ButtonPress;
        QueueModifiers(e.xbutton.state);
        switch (e.xbutton.button) {
          case Button1: QueueMouseButton(MouseButton::Left, down, at); break;
          case Button2: QueueMouseButton(MouseButton::Middle, down, at); break;
          case Button3: QueueMouseButton(MouseButton::Right, down, at); break;
          case Button4: if (down) QueueMouseWheel(120, at); break;
          case Button5: if (down) QueueMouseWheel(-120, at); break;
          default: break;
        }
        break;
      }
      case EnterNotify:
        if (e.xcrossing.mode == NotifyUngrab && m_grab && e.xcrossing.serial >= m_grabSerial) LoseGrab();
        if (e.xcrossing.mode == NotifyNormal)
          QueueMouseMove(Rebased(w, origin, e.xcrossing.x, e.xcrossing.y, e.xcrossing.x_root, e.xcrossing.y_root));
        break;
      case LeaveNotify:
        // A grab ending that was not asked for: the capture is lost. The server ends it when its
        // window becomes unviewable (the host hid its window), with a plain leave.
        if (e.xcrossing.mode == NotifyUngrab && m_grab && e.xcrossing.serial >= m_grabSerial) LoseGrab();
        if (m_grab == w && e.xcrossing.mode == NotifyNormal && !Viewable(w)) LoseGrab();
        // Crossings of a grab starting or ending are no leave: the pointer has not moved.
        if (e.xcrossing.mode == NotifyNormal)
          QueueMouseMove(Rebased(w, origin, e.xcrossing.x, e.xcrossing.y, e.xcrossing.x_root, e.xcrossing.y_root));
        break;
      case KeyPress:
      case KeyRelease: {
        XKeyEvent key = e.xkey;
        const int vk = VirtualKeyOfKeysym(XLookupKeysym(&key, 0));
        if (vk) QueueKey(vk, e.type == KeyPress);
        break;
      }
      case FocusOut: {
        if (e.xfocus.mode != NotifyNormal || e.xfocus.detail == NotifyInferior || e.xfocus.detail == NotifyPointer) break;
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        if (m_own.count(NativeWindow(focus))) break;  // to another of ours: the layer moved it
        UiRunLoop().Post(WM_KILLFOCUS, [] {
          HWND f = GetFocus();
          if (f && XWindowOfRoot(f)) SetFocus(nullptr);
        });
        break;
      }
      case UnmapNotify:
      case DestroyNotify:
        if (e.type == DestroyNotify) own.gone = true;  // with the host's window: no request for it any more
        own.mapped = false;
        if (m_grab == w) LoseGrab();
        break;
      default:
        break;
    }
    if (e.type == Expose && e.xexpose.count == 0) Put(w);
  }

  static bool XWindowOfRoot(HWND hwnd);

  // One level of a pop-up menu: an override-redirect child of the root, mapped above the rest.
  ::Window CreatePopup(const RECT& r, const ForeignWindow& look) {
    XSetWindowAttributes attrs;
    attrs.background_pixmap = None;
    attrs.border_pixel = 0;
    attrs.colormap = look.colormap;
    attrs.override_redirect = True;
    attrs.save_under = True;
    attrs.event_mask = ExposureMask | StructureNotifyMask;
    const ::Window w = XCreateWindow(m_display, m_root, r.left, r.top, Extent(r.right - r.left), Extent(r.bottom - r.top), 0,
                                     look.depth, InputOutput, look.visual,
                                     CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWSaveUnder | CWEventMask,
                                     &attrs);
    if (!w) return 0;
    OwnWindow own;
    own.parentX = m_root;
    own.rect = r;
    own.mapped = true;
    own.format = look.format;
    own.visual = look.visual;
    own.gc = XCreateGC(m_display, w, 0, nullptr);
    m_own[w] = own;
    {
      std::lock_guard<std::mutex> lock(m_pixelLock);
      m_shadows[w] = Shadow{};
    }
    XMapRaised(m_display, w);
    XSync(m_display, False);
    return w;
  }

  // The screen point of a pointer event. The event carries both the window and the root point, so
  // a host window that moved since it was attached (its top-level dragged) shows at once: the
  // host's origin is shifted and the layer told, ahead of the input queued next.
  POINT Rebased(NativeWindow w, POINT origin, int x, int y, int xRoot, int yRoot) {
    const POINT actual{xRoot - x, yRoot - y};
    if (actual.x != origin.x || actual.y != origin.y) {
      NativeWindow n = w;
      for (int depth = 0; n && depth < 64; ++depth) {
        auto f = m_foreign.find(n);
        if (f != m_foreign.end()) {
          f->second.origin = Add(f->second.origin, POINT{actual.x - origin.x, actual.y - origin.y});
          if (HWND h = f->second.handle) UiRunLoop().Post(WM_MOVE, [h] { ForeignWindowMoved(h); });
          break;
        }
        auto o = m_own.find(n);
        if (o == m_own.end()) break;
        n = o->second.parent;
      }
    }
    return POINT{xRoot, yRoot};
  }

  // Modifiers pressed while the host had the keyboard reach the key state (MK_ flags) all the same.
  static void QueueModifiers(unsigned state) {
    QueueModifierState((state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0);
  }

  bool Viewable(NativeWindow w) {
    XWindowAttributes a;
    return XGetWindowAttributes(m_display, ::Window(w), &a) && a.map_state == IsViewable;
  }

  // The server ended our grab: the layer hears that its capture is lost.
  void LoseGrab() {
    const NativeWindow w = m_grab;
    m_grab = 0;
    UiRunLoop().Post(WM_CAPTURECHANGED, [w] {
      HWND c = GetCapture();
      if (c && TheBackend().OwnWindowOf(c) == w) ReleaseCapture();
    });
  }

  Display* m_display = nullptr;
  std::vector<Display*> m_lost;
  ::Window m_root = 0;
  Atom m_xembedInfo = 0, m_workArea = 0;
  uintptr_t m_timer = 0;
  bool m_refusedVisual = false;
  std::map<NativeWindow, OwnWindow> m_own;
  std::map<NativeWindow, ForeignWindow> m_foreign;
  std::map<int, Cursor> m_cursors;
  NativeWindow m_grab = 0;
  unsigned long m_grabSerial = 0;  // the request that made the grab: older crossings are not its end
  std::vector<uint32_t> m_buffer;  // the pixels of one XPutImage

 public:
  static constexpr size_t kMaxSentRects = 256;
  std::vector<RECT> m_sent;  // the rectangles put, for tests (the oldest kept)

 private:
  std::mutex m_pixelLock;          // a leaf: the shadows, taken from any thread
  std::map<NativeWindow, Shadow> m_shadows;
  Transfer m_transfer;
};

Backend& TheBackend() {
  static Backend* const backend = new Backend;  // never destroyed, like the layer's state
  return *backend;
}

bool Backend::XWindowOfRoot(HWND hwnd) { return TheBackend().OwnWindowOf(hwnd) != 0; }

}  // namespace

HWND AttachParent(std::uintptr_t xid) {
  UiLock ui;
  return TheBackend().Attach(xid);
}

void DetachParent(HWND host) {
  UiLock ui;
  TheBackend().Detach(host);
}

int ConnectionFd() {
  UiLock ui;
  return TheBackend().Alive() ? ConnectionNumber(TheBackend().display()) : -1;
}

int Drain() {
  UiLock ui;
  return TheBackend().DrainEvents();
}

bool ConnectionAlive() {
  UiLock ui;
  return TheBackend().Alive();
}

int SwallowedErrorCount() { return g_errors.load(); }

std::uintptr_t XWindowOf(HWND hwnd) {
  UiLock ui;
  return TheBackend().XWindowOf(hwnd);
}

void SyncConnection() {
  UiLock ui;
  if (TheBackend().Alive()) XSync(TheBackend().display(), False);
}

std::vector<RECT> TakePutRectsForTests() {
  UiLock ui;
  std::vector<RECT> sent;
  sent.swap(TheBackend().m_sent);
  return sent;
}

void ResetForTests() {
  UiLock ui;
  Backend& b = TheBackend();
  b.m_sent.clear();
  if (&WindowBackend() == &b) SetWindowBackend(nullptr);
  b.Close();
  // The handlers before ours come back unless someone installed another after ours.
  if (g_handlersInstalled) {
    XErrorHandler error = XSetErrorHandler(g_previousError);
    XIOErrorHandler io = XSetIOErrorHandler(g_previousIo);
    if (error != OnError || io != OnIoError) {
      XSetErrorHandler(error);
      XSetIOErrorHandler(io);
    } else {
      g_handlersInstalled = false;
    }
  }
}

}  // namespace plat::x11
