// Internals of the window layer shared by its sources: the window records and their tree, the
// integer region of update and clip areas, window surfaces, device contexts and the process-wide
// state with its locks. Never included by users of the layer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cwnd.h"
#include "platform/gdiplus.h"
#include "platform/window.h"
#include "platform/window_backend.h"

class COleDropTarget;

// The window layer's access to a CWnd's attachment.
struct CWndAccess {
  static void Attach(CWnd* wnd, HWND hwnd, WNDPROC super) {
    wnd->m_hWnd = hwnd;
    wnd->m_pfnSuper = super;
  }
  static WNDPROC Super(const CWnd* wnd) { return wnd->m_pfnSuper; }
};

namespace plat::win {

// A set of pixels as disjoint rectangles (integer, right and bottom exclusive).
class Region {
 public:
  Region() = default;
  explicit Region(const RECT& r) { Add(r); }
  void Add(const RECT& r);
  void Add(const Region& other);
  void Subtract(const RECT& r);
  void Intersect(const RECT& r);
  Region Intersected(const Region& other) const;
  void Offset(int dx, int dy);
  void Clear() { m_rects.clear(); }
  bool Empty() const { return m_rects.empty(); }
  RECT Bounds() const;
  const std::vector<RECT>& Rects() const { return m_rects; }
  static constexpr size_t kMaxRects = 256;  // beyond this the region becomes its bounding box

 private:
  std::vector<RECT> m_rects;
};

bool RectEmpty(const RECT& r);
RECT RectIntersect(const RECT& a, const RECT& b);
RECT RectOffset(RECT r, int dx, int dy);
bool RectContains(const RECT& r, POINT p);

// The pixels of one top-level window (and the children drawn into it). `lock` guards the bitmap;
// it is a leaf: nothing but the drawing layer's own font lock is taken under it.
struct Surface {
  std::recursive_mutex lock;
  std::unique_ptr<Gdiplus::Bitmap> bitmap;  // made on first use, at width x height (none when empty)
  int width = 0, height = 0;
  NativeWindow native = 0;
  // Under `lock`: the bitmap at the current size, made when needed; null for an empty size.
  Gdiplus::Bitmap* Ensure();
  // Under `lock`: a new size; the pixels that remain keep their place.
  void Resize(int w, int h);
};

// Where a window draws, computed by RefreshPlacements under the geometry lock and read there by
// the calls that other threads may make.
struct Placement {
  std::shared_ptr<Surface> surface;  // the root's surface (null for the desktop and foreign windows)
  POINT windowInSurface;             // window origin in surface pixels
  POINT clientInSurface;             // client origin in surface pixels
  Region clip;                       // visible client part in surface pixels (children and siblings cut per style)
  Region inner;                      // visible client part before those cuts (what children are clipped to)
  RECT screenRect;                   // window rectangle on the screen
  POINT clientScreen;                // client origin on the screen
  SIZE clientSize;
  bool shown = false;                // the window and every ancestor visible
};

enum class Kind { Ours, Desktop, Foreign };

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  WNDCLASSA wc;
};

struct Window {
  HWND handle = nullptr;
  Kind kind = Kind::Ours;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  CWnd* cwnd = nullptr;  // the class-library object that handles its messages (AfxWndProc)
  Window* parent = nullptr;  // null: top-level (the desktop's child)
  Window* owner = nullptr;
  std::vector<Window*> children;  // top of the Z order first
  DWORD style = 0, exStyle = 0;
  RECT rect;  // in the parent's client coordinates (the screen for top-level windows)
  std::string text;
  LONG_PTR id = 0, userData = 0;
  DWORD threadId = 0, processId = 0;
  NativeWindow native = 0;  // of a foreign window, or of a root's surface
  std::shared_ptr<Surface> surface;  // roots only
  Region update;  // client coordinates
  bool erase = false;
  bool destroying = false, destroyed = false;
  bool destroySent = false;
  Placement place;  // under the geometry lock
};

struct DeviceContext {
  bool paint = false;
  HWND hwnd = nullptr;
  std::shared_ptr<Surface> surface;
  std::unique_ptr<Gdiplus::Bitmap> buffer;  // paint: the picture of `bounds`, copied out at EndPaint
  std::unique_ptr<Gdiplus::Graphics> graphics;
  POINT clientInSurface;
  Region region;  // surface pixels that the context draws on
  RECT bounds;    // client coordinates (paint)
  std::thread::id thread;
  bool locked = false;
};

struct Hook {
  HHOOK handle = nullptr;
  HOOKPROC proc = nullptr;
  bool alive = true;
};

struct ClickRecord {
  HWND hwnd = nullptr;
  int button = -1;
  POINT pt;
  uint64_t timeMs = 0;
};

constexpr int kMaxTreeDepth = 64;        // windows nest at most this deep
constexpr int kMaxCoordinate = 1 << 20;  // positions are held to +-this

// The guard of every UI-side call: holds the UI lock; when the thread's outermost guard ends, the
// window records destroyed meanwhile are freed (a window may be destroyed inside its own handler).
class Api {
 public:
  Api();
  ~Api();
  Api(const Api&) = delete;
  Api& operator=(const Api&) = delete;
};

struct State {
  // Locks: the registry lock (handle -> window), the geometry lock (placements) and the context lock
  // (live device contexts) are short leaves; everything else is under the UI lock.
  mutable std::mutex registryLock;
  std::map<uintptr_t, std::shared_ptr<Window>> registry;
  uintptr_t nextHandle = 0x10010;
  mutable std::mutex geometryLock;
  mutable std::mutex dcLock;
  std::map<uintptr_t, std::unique_ptr<DeviceContext>> dcs;
  uintptr_t nextDc = 0x20010;

  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
  std::vector<Window*> roots;  // top-level windows, top of the Z order first (topmost ones before the rest)
  std::shared_ptr<Window> desktop;
  std::vector<std::shared_ptr<Window>> graveyard;  // destroyed records, freed by the outermost Api

  HWND capture = nullptr;
  HWND focus = nullptr;
  HWND tracking = nullptr;  // TrackMouseEvent's window
  std::vector<Hook> hooks;  // newest first
  uintptr_t nextHook = 0x30010;
  std::map<std::pair<uintptr_t, UINT_PTR>, ::TIMERPROC> timerProcs;
  bool paintPosted = false;

  uint8_t keys[256] = {};  // as of the message in process: 0x80 down, 0x01 toggled
  std::atomic<uint8_t> asyncKeys[256] = {};
  std::atomic<int64_t> cursor{0};  // packed x (low 32 bits), y
  int showCount = 0;
  int cursorId = 0;
  ClickRecord lastClick;

  std::map<uintptr_t, std::pair<COleDropTarget*, HWND>> dropTargets;  // by window
};

State& S();

// Registry (any thread).
std::shared_ptr<Window> Find(HWND hwnd);  // null for a dead or unknown handle
Window* Live(HWND hwnd);                  // UI thread: the live record or null
Window* LiveOurs(HWND hwnd);              // ... of one of our own windows
HWND HandleOf(const Window* w);

// Tree and geometry (UI thread).
RECT Insets(DWORD style, DWORD exStyle);
SIZE ClientSize(const Window& w);
void RefreshPlacements();
Window* RootOf(Window* w);  // the window that owns the surface w draws on (null: none)
bool IsBelow(const Window* ancestor, const Window* w);
Window* HitTest(POINT screen);  // WindowFromPoint's window

// Messages (UI thread).
LRESULT Deliver(Window* w, UINT message, WPARAM wParam, LPARAM lParam);
// One message as if taken from the queue: hooks, pre-translation, translation, dispatch.
void Pump(MSG msg);
void PostToRunLoop(const MSG& msg);
DWORD NowMs();

// Painting.
void InvalidateClient(Window* w, const Region& clientArea, bool erase, bool children);
void SchedulePaint();
void DestroyPainting(Window* w);

// Input.
void OnWindowGone(Window* w);  // capture, focus, tracking, timers, drop targets
void CheckMouseLeave();
void ReleaseCaptureQuietly(HWND newCapture);

// CWnd glue (cwnd.cpp).
LRESULT AfxWndProcBase(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
CWnd* TakePendingAttach();
void ForgetTemporaryCWnd(HWND hwnd);
void ResetTemporaryCWnds();
bool PreTranslateThroughCWnds(MSG* msg);

// A GDI bitmap of the pixels (clipboard.cpp); null for a malformed picture.
HBITMAP GdiBitmapFromPixels(const plat::ImagePixels& pixels);

// Other parts' resets.
void ResetMenus();
void ResetClipboard();
void ResetDrops();
void ForgetDropTarget(HWND hwnd);

}  // namespace plat::win

// The platform names the layer's own global functions use.
using plat::UiRunLoop;
using plat::WindowBackend;
