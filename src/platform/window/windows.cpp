// Windows: the process-wide state and registry, window classes, creation and destruction, the
// tree (parents, owners, Z order, SetParent), geometry (SetWindowPos, ShowWindow, rectangles,
// coordinate mapping, hit testing, placements of surfaces), window longs and texts, foreign
// (host) windows and the desktop stand-in.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "internal.h"
#include "platform/cwnd.h"

namespace plat::win {
namespace {

// Counts the Api scopes nested on this thread, so the graveyard is emptied only when the outermost
// scope ends.
thread_local int t_apiDepth = 0;

// Hands out small sequential numbers starting at 1, fixed for each thread on its first call. They
// are not operating-system thread ids.
DWORD CurrentThreadNumber() {
  static std::atomic<DWORD> next{1};
  thread_local DWORD mine = next.fetch_add(1);
  return mine;
}

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// The union of all monitor rectangles, starting from the first one so that an unused zero origin
// is not merged in. With no monitors the result is all zero.
RECT VirtualScreen() {
  auto monitors = WindowBackend().Monitors();
  RECT r = monitors.empty() ? RECT{0, 0, 0, 0} : monitors[0].monitor;
  for (const auto& m : monitors) UnionRect(&r, &r, &m.monitor);
  return r;
}

// A window of ours with no parent, or one hosted in a foreign window, is a root. Roots are the
// windows that get their own surface and native window in MakeRoot.
bool IsRoot(const Window* w) { return w->kind == Kind::Ours && (!w->parent || w->parent->kind == Kind::Foreign); }

// Counts the window itself, so a window without a parent has depth 1.
int Depth(const Window* w) {
  int d = 0;
  for (; w; w = w->parent) ++d;
  return d;
}

// A leaf has height 1. SetParent adds this to the new parent's depth to bound the depth of the
// moved subtree.
int Height(const Window* w) {
  int h = 0;
  for (const Window* c : w->children) h = std::max(h, Height(c));
  return h + 1;
}

// Windows without a parent, foreign ones included, are siblings in S().roots. The front of every
// list is the top of the Z order.
std::vector<Window*>& Siblings(Window* w) { return w->parent ? w->parent->children : S().roots; }

void Unlink(Window* w) {
  auto& list = Siblings(w);
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

// Index of the first window of the non-topmost band in a root list.
size_t BandStart(const std::vector<Window*>& list) {
  // Assumes the topmost roots sit together at the front of the list, which LinkTop, Restack and
  // AttachForeignWindow maintain.
  size_t i = 0;
  while (i < list.size() && (list[i]->exStyle & WS_EX_TOPMOST)) ++i;
  return i;
}

void LinkTop(Window* w) {
  auto& list = Siblings(w);
  // A non-topmost root goes to the top of the non-topmost band, just under the topmost windows.
  // Children and topmost roots go to index 0.
  size_t at = (!w->parent && !(w->exStyle & WS_EX_TOPMOST)) ? BandStart(list) : 0;
  list.insert(list.begin() + at, w);
}

// The back of the list is the bottom of the Z order.
void LinkBottom(Window* w) { Siblings(w).push_back(w); }

// Z order: after = HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST or a sibling.
void Restack(Window* w, HWND after) {
  auto& list = Siblings(w);
  const bool root = !w->parent;
  // The parent does not change, so list still refers to the right container after w is removed.
  // Positions below are computed without w in the list.
  Unlink(w);
  if (after == HWND_TOPMOST) {
    // Only roots carry the topmost flag; for a child, HWND_TOPMOST just moves it to the front.
    if (root) w->exStyle |= WS_EX_TOPMOST;
    list.insert(list.begin(), w);
  } else if (after == HWND_NOTOPMOST) {
    if (root) w->exStyle &= ~WS_EX_TOPMOST;
    list.insert(list.begin() + (root ? BandStart(list) : 0), w);
  } else if (after == HWND_BOTTOM) {
    if (root) w->exStyle &= ~WS_EX_TOPMOST;
    list.push_back(w);
  } else if (after == HWND_TOP) {
    list.insert(list.begin() + ((root && !(w->exStyle & WS_EX_TOPMOST)) ? BandStart(list) : 0), w);
  } else {
    auto it = std::find_if(list.begin(), list.end(), [&](Window* s) { return s->handle == after; });
    // A sibling handle means placing w just below that sibling; an unknown handle puts w at the
    // top.
    size_t at = it == list.end() ? 0 : size_t(it - list.begin()) + 1;
    if (root) {
      size_t band = BandStart(list);
      // Keeps a root inside its band. For roots [T1,T2,A,B] with band 2, a non-topmost w placed
      // after T1 gets at=1, max(1,2)=2, and lands before A; a topmost w placed after B is pulled
      // back to index 2.
      at = (w->exStyle & WS_EX_TOPMOST) ? std::min(at, band) : std::max(at, band);
    }
    list.insert(list.begin() + std::min(at, list.size()), w);
  }
}

NativeWindow ParentNative(const Window* w) { return w->parent ? w->parent->native : 0; }

void MakeRoot(Window* w) {
  // The surface covers the whole window rectangle, frame included. Its fields are filled under its
  // lock, so a thread holding the surface sees width, height and native change together.
  auto surface = std::make_shared<Surface>();
  NativeWindow native = WindowBackend().CreateNativeWindow(ParentNative(w), w->rect, w->style, w->exStyle);
  {
    std::lock_guard<std::recursive_mutex> lock(surface->lock);
    surface->width = w->rect.right - w->rect.left;
    surface->height = w->rect.bottom - w->rect.top;
    surface->native = native;
  }
  w->surface = surface;
  w->native = native;
}

void UnmakeRoot(Window* w) {
  // Windows that are not roots have no surface, so there is nothing to undo. The native window is
  // destroyed before surface->native is cleared under the lock, so other holders of the surface
  // read 0 afterwards.
  if (!w->surface) return;
  WindowBackend().DestroyNativeWindow(w->native);
  {
    std::lock_guard<std::recursive_mutex> lock(w->surface->lock);
    w->surface->native = 0;
  }
  w->surface.reset();
  w->native = 0;
}

void SyncNative(Window* w) {
  // Only roots that have a native window are pushed to the backend, together with the shown state
  // computed by the last RefreshPlacements.
  if (IsRoot(w) && w->native) WindowBackend().PlaceNativeWindow(w->native, ParentNative(w), w->rect, w->place.shown);
}

void PlaceTree(Window* w, POINT windowScreen, POINT windowInSurface, const std::shared_ptr<Surface>& surface,
               const Region* parentInner, bool parentShown) {
  // Fills this window's placement and recurses into its children. Screen coordinates and surface
  // coordinates are tracked separately, because every child draws into its root's surface at an
  // offset.
  Placement& p = w->place;
  const RECT in = Insets(w->style, w->exStyle);
  const SIZE cs = ClientSize(*w);
  const int ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
  p.surface = surface;
  p.screenRect = RECT{windowScreen.x, windowScreen.y, windowScreen.x + ww, windowScreen.y + wh};
  p.clientScreen = POINT{windowScreen.x + in.left, windowScreen.y + in.top};
  p.clientSize = cs;
  // A window counts as shown only if its parent chain is shown and its own WS_VISIBLE is set.
  p.shown = parentShown && (w->style & WS_VISIBLE);
  p.windowInSurface = windowInSurface;
  p.clientInSurface = POINT{windowInSurface.x + in.left, windowInSurface.y + in.top};
  // For a 100x80 window with WS_THICKFRAME and WS_CAPTION the insets are {8,31,8,8}, so with the
  // surface origin at 0,0 the client is {8,31,92,72}.
  const RECT client{p.clientInSurface.x, p.clientInSurface.y, p.clientInSurface.x + cs.cx, p.clientInSurface.y + cs.cy};
  p.inner.Clear();
  if (p.shown) {
    if (parentInner) {
      // A child's visible area is its client rectangle cut to whatever of the parent's client area
      // is visible.
      p.inner = parentInner->Intersected(Region(client));
    } else {
      // A root has no parent area, so its client is only cut to its own surface bounds.
      p.inner.Add(RectIntersect(client, RECT{0, 0, ww, wh}));
    }
  }
  // clip starts from inner and then loses the parts covered by siblings above and by children,
  // depending on the clip styles.
  p.clip = p.inner;
  auto rectInSurface = [&](const Window* o, POINT origin) {
    return RectOffset(o->rect, origin.x, origin.y);
  };
  if ((w->style & WS_CLIPSIBLINGS) && w->parent && w->parent->kind == Kind::Ours) {
    POINT origin = w->parent->place.clientInSurface;
    for (Window* s : w->parent->children) {
      // Siblings before w in the list lie above it in the Z order, so the loop stops at w. The
      // test uses each sibling's own WS_VISIBLE, not its computed shown state.
      if (s == w) break;
      // Sibling rectangles are in parent client coordinates; the parent's clientInSurface turns
      // them into surface coordinates.
      if (s->style & WS_VISIBLE) p.clip.Subtract(rectInSurface(s, origin));
    }
  }
  if (w->style & WS_CLIPCHILDREN)
    for (Window* c : w->children)
      if (c->style & WS_VISIBLE) p.clip.Subtract(rectInSurface(c, p.clientInSurface));
  // Children are placed after their parent, so a child reads the parent's finished inner region
  // and client origins.
  for (Window* c : w->children)
    PlaceTree(c, POINT{p.clientScreen.x + c->rect.left, p.clientScreen.y + c->rect.top},
              POINT{p.clientInSurface.x + c->rect.left, p.clientInSurface.y + c->rect.top}, surface, &p.inner, p.shown);
}

void PlaceForeign(Window* f) {
  Placement& p = f->place;
  // A foreign window has no surface of ours, and its whole rectangle counts as its client area.
  p.surface.reset();
  p.screenRect = f->rect;
  p.clientScreen = POINT{f->rect.left, f->rect.top};
  p.clientSize = SIZE{f->rect.right - f->rect.left, f->rect.bottom - f->rect.top};
  p.shown = (f->style & WS_VISIBLE) != 0;
  // Our windows inside a foreign host are roots. Each starts at surface origin 0,0 in its own
  // surface, with no parent region to clip against.
  for (Window* c : f->children)
    PlaceTree(c, POINT{p.clientScreen.x + c->rect.left, p.clientScreen.y + c->rect.top}, POINT{0, 0}, c->surface, nullptr,
              p.shown);
}

HWND NewHandle() {
  State& s = S();
  // Handles rise by 4 from nextHandle, which S() sets just past the desktop's handle.
  uintptr_t v = s.nextHandle;
  s.nextHandle += 4;
  return reinterpret_cast<HWND>(v);
}

std::shared_ptr<WindowClass> FindClass(LPCSTR name) {
  if (!name) return nullptr;
  for (auto& c : S().classes) {
    // An integer-resource name is matched against the atom; a string name is matched
    // case-insensitively. The search is linear in the number of classes.
    if (IS_INTRESOURCE(name)) {
      if (c->atom == ATOM(reinterpret_cast<uintptr_t>(name))) return c;
    } else if (strcasecmp(c->name.c_str(), name) == 0) {
      return c;
    }
  }
  return nullptr;
}

void Register(const std::shared_ptr<Window>& w) {
  std::lock_guard<std::mutex> lock(S().registryLock);
  // The registry holds the owning shared_ptr, keyed by the handle's value.
  S().registry[reinterpret_cast<uintptr_t>(w->handle)] = w;
}

// Every window below w (owned windows not included), leaves last.
void Collect(Window* w, std::vector<HWND>& out) {
  // Pre-order: the window first, then each child's subtree in Z order from the top.
  out.push_back(w->handle);
  for (Window* c : w->children) Collect(c, out);
}

void KillFocusAndCaptureIn(Window* w) {
  State& s = S();
  // Capture and focus are cleared before the message goes out, so a handler that reenters already
  // sees them released.
  if (Window* c = Live(s.capture); c && (c == w || IsBelow(w, c))) {
    s.capture = nullptr;
    WindowBackend().CapturePointer(0);
    Deliver(c, WM_CAPTURECHANGED, 0, 0);
  }
  if (Window* f = Live(s.focus); f && (f == w || IsBelow(w, f))) {
    s.focus = nullptr;
    WindowBackend().FocusNative(0);
    Deliver(f, WM_KILLFOCUS, 0, 0);
  }
}

void SendDestroy(Window* w) {
  // destroySent keeps WM_DESTROY to one delivery per window even when DestroyWindow reenters.
  if (w->destroySent) return;
  w->destroySent = true;
  w->destroying = true;
  Deliver(w, WM_DESTROY, 0, 0);
  // WM_DESTROY reaches a parent before its children. Handles are copied first and rechecked with
  // Live, because handlers can change or remove the children.
  std::vector<HWND> kids;
  for (Window* c : w->children) kids.push_back(c->handle);
  for (HWND h : kids)
    if (Window* c = Live(h)) SendDestroy(c);
}

void Cleanup(Window* w) {
  State& s = S();
  // Children are already finalized here, since Finalize runs them first, so only stale links are
  // left to clear.
  OnWindowGone(w);
  DestroyPainting(w);
  for (Window* c : w->children) c->parent = nullptr;  // children are already gone; keep no dangling links
  w->children.clear();
  Unlink(w);
  UnmakeRoot(w);
  w->destroyed = true;
  // The shared_ptr moves to the graveyard rather than being released. Lookups by handle now fail,
  // but the Window object lives until the outermost Api scope ends, so raw pointers held by
  // callers up the stack stay usable.
  std::lock_guard<std::mutex> lock(s.registryLock);
  auto it = s.registry.find(reinterpret_cast<uintptr_t>(w->handle));
  if (it != s.registry.end()) {
    s.graveyard.push_back(std::move(it->second));
    s.registry.erase(it);
  }
}

void Finalize(Window* w) {
  if (w->destroyed) return;
  std::vector<HWND> kids;
  for (Window* c : w->children) kids.push_back(c->handle);
  // Children are finalized before the parent, so WM_NCDESTROY runs leaf-first, the reverse of
  // WM_DESTROY. The parent check skips a child that a handler has moved elsewhere.
  for (HWND h : kids)
    if (Window* c = Live(h); c && c->parent == w) Finalize(c);
  // A child's handler may have finalized w already, so destroyed is checked again before
  // delivering.
  if (w->destroyed) return;
  Deliver(w, WM_NCDESTROY, 0, 0);
  Cleanup(w);
}

std::vector<Window*> OwnedBy(Window* w) {
  std::vector<Window*> out;
  std::lock_guard<std::mutex> lock(S().registryLock);
  // Windows already being destroyed are left out, so DestroyWindow does not recurse into an owned
  // window that is already on its way.
  for (auto& [key, other] : S().registry)
    if (other->owner == w && !other->destroying) out.push_back(other.get());
  return out;
}

// The window's area in its parent's client coordinates invalidated there (with the children).
void InvalidateInParent(Window* w, const RECT& area) {
  if (w->parent && w->parent->kind == Kind::Ours) InvalidateClient(w->parent, Region(area), true, true);
}

void InvalidateWhole(Window* w) {
  SIZE cs = ClientSize(*w);
  // Client coordinates start at 0,0, so the whole client is {0,0,cx,cy}.
  InvalidateClient(w, Region(RECT{0, 0, cs.cx, cs.cy}), true, true);
}

void ChangeSurfaceSize(Window* w) {
  // Only roots own a surface, and the new size is the whole window rectangle, frame included.
  if (!w->surface) return;
  std::lock_guard<std::recursive_mutex> lock(w->surface->lock);
  w->surface->Resize(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
}

}  // namespace

Api::Api() {
  // Each public entry point holds the UI run-loop lock for its whole duration and records its
  // nesting on this thread.
  UiRunLoop().Lock();
  ++t_apiDepth;
}

Api::~Api() {
  if (--t_apiDepth == 0 && !S().graveyard.empty()) {
    // The windows are swapped into a local vector and released at the end of this block, while the
    // run-loop lock is still held.
    std::vector<std::shared_ptr<Window>> doomed;
    doomed.swap(S().graveyard);
  }
  UiRunLoop().Unlock();
}

State& S() {
  static State* const state = [] {
    // The desktop is the first registered window, with a fixed handle; later handles are allocated
    // after it.
    auto* s = new State;  // never destroyed: windows may be touched by static objects at exit
    auto desktop = std::make_shared<Window>();
    desktop->kind = Kind::Desktop;
    desktop->handle = reinterpret_cast<HWND>(uintptr_t(0x10010));
    s->nextHandle = 0x10014;
    desktop->style = WS_VISIBLE;
    desktop->processId = DWORD(getpid());
    s->desktop = desktop;
    s->registry[reinterpret_cast<uintptr_t>(desktop->handle)] = desktop;
    return s;
  }();
  return *state;
}

// Returns an owning pointer, so the result stays valid after the registry lock is released, even
// on a thread without an Api scope.
std::shared_ptr<Window> Find(HWND hwnd) {
  if (!hwnd) return nullptr;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.registryLock);
  auto it = s.registry.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == s.registry.end() ? nullptr : it->second;
}

// A raw pointer. A window removed during the current Api scope waits in the graveyard, so the
// pointer can be used until the outermost scope ends.
Window* Live(HWND hwnd) {
  if (!hwnd) return nullptr;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.registryLock);
  auto it = s.registry.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == s.registry.end() ? nullptr : it->second.get();
}

// Leaves out the desktop and foreign windows, so the calls that change windows refuse them.
Window* LiveOurs(HWND hwnd) {
  Window* w = Live(hwnd);
  return w && w->kind == Kind::Ours ? w : nullptr;
}

HWND HandleOf(const Window* w) { return w ? w->handle : nullptr; }

RECT Insets(DWORD style, DWORD exStyle) {
  int b = 0;
  // Only one frame kind applies, in the order sizing, dialog, border; the edge styles then add to
  // it. WS_THICKFRAME with WS_EX_CLIENTEDGE gives 10 on each side.
  if (style & WS_THICKFRAME)
    b = 8;  // sizing frame with its padding
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    b = 3;
  else if (style & WS_BORDER)
    b = 1;
  if (exStyle & WS_EX_CLIENTEDGE) b += 2;
  if (exStyle & WS_EX_STATICEDGE) b += 1;
  RECT in{b, b, b, b};
  // The caption band is added only when every WS_CAPTION bit is set, so WS_BORDER alone adds none.
  // Scroll bars take 17 on the right and the bottom.
  if ((style & WS_CAPTION) == WS_CAPTION) in.top += 23;
  if (style & WS_VSCROLL) in.right += 17;
  if (style & WS_HSCROLL) in.bottom += 17;
  return in;
}

SIZE ClientSize(const Window& w) {
  // Desktop and foreign windows have no frame of ours, so their client area is their whole
  // rectangle.
  if (w.kind != Kind::Ours) return SIZE{w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  RECT in = Insets(w.style, w.exStyle);
  // Clamped at 0, so a window smaller than its frame gets an empty client area instead of a
  // negative size.
  return SIZE{std::max(0, int(w.rect.right - w.rect.left - in.left - in.right)),
              std::max(0, int(w.rect.bottom - w.rect.top - in.top - in.bottom))};
}

void RefreshPlacements() {
  State& s = S();
  // Every window's placement is recomputed from scratch on each call, under geometryLock, which
  // PlacementOf also takes for its reads. The desktop is resized to the current virtual screen
  // first.
  std::lock_guard<std::mutex> lock(s.geometryLock);
  RECT screen = VirtualScreen();
  s.desktop->rect = screen;
  s.desktop->place.screenRect = screen;
  s.desktop->place.clientScreen = POINT{screen.left, screen.top};
  s.desktop->place.clientSize = SIZE{screen.right - screen.left, screen.bottom - screen.top};
  s.desktop->place.shown = true;
  for (Window* r : s.roots) {
    if (r->kind == Kind::Foreign)
      PlaceForeign(r);
    else
      PlaceTree(r, POINT{r->rect.left, r->rect.top}, POINT{0, 0}, r->surface, nullptr, true);
  }
}

Window* RootOf(Window* w) {
  while (w && w->kind == Kind::Ours && !IsRoot(w)) w = w->parent;
  return w && w->kind == Kind::Ours ? w : nullptr;
}

bool IsBelow(const Window* ancestor, const Window* w) {
  // The walk starts at w's parent, so a window is never below itself.
  for (const Window* p = w ? w->parent : nullptr; p; p = p->parent)
    if (p == ancestor) return true;
  return false;
}

namespace {
Window* Descend(Window* w, POINT pt) {
  const Placement& p = w->place;
  // A disabled window fails the test together with its subtree, so the point falls through to
  // later siblings or to the parent.
  if (!p.shown || !RectContains(p.screenRect, pt) || (w->style & WS_DISABLED)) return nullptr;
  RECT client{p.clientScreen.x, p.clientScreen.y, p.clientScreen.x + p.clientSize.cx, p.clientScreen.y + p.clientSize.cy};
  // Children are searched only when the point is in the client area, so a point on the frame hits
  // the window itself. Children are tried from the top of the Z order.
  if (RectContains(client, pt))
    for (Window* c : w->children)
      if (Window* hit = Descend(c, pt)) return hit;
  return w;
}
}  // namespace

Window* HitTest(POINT pt) {
  // Roots are tried from the top of the Z order. In a foreign root, our child windows win, and the
  // foreign window itself is returned for the rest of its area.
  for (Window* r : S().roots) {
    if (!r->place.shown || !RectContains(r->place.screenRect, pt)) continue;
    if (r->kind == Kind::Foreign) {
      for (Window* c : r->children)
        if (Window* hit = Descend(c, pt)) return hit;
      return r;
    }
    if (Window* hit = Descend(r, pt)) return hit;
  }
  return nullptr;
}

}  // namespace plat::win

using namespace plat::win;

namespace {
// A copy of the window's placement; the desktop's is the virtual screen. Any thread.
bool PlacementOf(HWND hwnd, Placement* out) {
  // Find's owning pointer keeps the window alive without an Api scope. Only the four geometry
  // fields are copied; the regions and the surface are not.
  auto w = Find(hwnd);
  if (!w) return false;
  if (w->kind == Kind::Desktop) {
    // The desktop is measured afresh from the monitors rather than read from its placement.
    RECT v = VirtualScreen();
    out->screenRect = v;
    out->clientScreen = POINT{v.left, v.top};
    out->clientSize = SIZE{v.right - v.left, v.bottom - v.top};
    out->shown = true;
    return true;
  }
  std::lock_guard<std::mutex> lock(S().geometryLock);
  out->screenRect = w->place.screenRect;
  out->clientScreen = w->place.clientScreen;
  out->clientSize = w->place.clientSize;
  out->shown = w->place.shown;
  return true;
}

bool ClientOrigin(HWND hwnd, POINT* origin) {
  Placement p;
  // A null handle stands for screen coordinates, so MapWindowPoints can map to or from the screen.
  if (!hwnd) {
    *origin = POINT{0, 0};
    return true;
  }
  if (!PlacementOf(hwnd, &p)) return false;
  *origin = p.clientScreen;
  return true;
}
}  // namespace

// ---- Classes -----------------------------------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* wc) {
  Api api;
  // Rejects a missing procedure or name, atom-style names, an empty name and, below, a name
  // already registered in any letter case.
  if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName)
    return 0;
  if (FindClass(wc->lpszClassName)) return 0;
  State& s = S();
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  // Atoms count up from nextAtom; once it reaches 0xFFFF, every later registration fails with 0.
  c->atom = s.nextAtom == 0xFFFF ? 0 : s.nextAtom++;
  if (!c->atom) return 0;
  c->wc = *wc;
  // The stored copy keeps no pointers into the caller's strings; GetClassInfoA puts the caller's
  // own class name back.
  c->wc.lpszClassName = nullptr;  // the name lives in c->name
  c->wc.lpszMenuName = nullptr;
  s.classes.push_back(c);
  return c->atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  Api api;
  auto c = FindClass(className);
  if (!c) return FALSE;
  {
    std::lock_guard<std::mutex> lock(S().registryLock);
    // Any window in the registry still using the class blocks the removal; windows in the
    // graveyard are no longer counted.
    for (auto& [key, w] : S().registry)
      if (w->cls == c) return FALSE;  // windows of the class exist
  }
  auto& list = S().classes;
  list.erase(std::remove(list.begin(), list.end(), c), list.end());
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* out) {
  Api api;
  auto c = FindClass(className);
  if (!c || !out) return FALSE;
  *out = c->wc;
  // Echoes the caller's argument, which may be an atom rather than a string.
  out->lpszClassName = className;
  return TRUE;
}

// ---- Creation and destruction ------------------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  Api api;
  State& s = S();
  // The pending attachment is taken before any early return, so a failed creation drops it rather
  // than passing it to the next window.
  CWnd* attach = TakePendingAttach();
  auto cls = FindClass(className);
  if (!cls) return nullptr;
  Window* p = nullptr;
  // Passing the desktop handle as parent is the same as passing none.
  if (parent && parent != s.desktop->handle) {
    p = Live(parent);
    if (!p || p->destroying) return nullptr;
    // Creation is refused under any ancestor that is being destroyed, since the new window would
    // be left outside the destruction walk.
    for (Window* a = p; a; a = a->parent)
      if (a->destroying) return nullptr;
  }
  Window* treeParent = nullptr;
  Window* owner = nullptr;
  if (style & WS_CHILD) {
    if (!parent) return nullptr;  // a child window needs a parent
    treeParent = p;
    if (p && Depth(p) >= kMaxTreeDepth) return nullptr;
  } else if (p) {
    // A parent given to a non-child window becomes its owner, moved up past WS_CHILD windows to
    // the first window above them.
    owner = p;
    while (owner->parent && owner->kind == Kind::Ours && (owner->style & WS_CHILD)) owner = owner->parent;
  }
  // CW_USEDEFAULT in x also resets y, and in width also resets height; both pairs become 0.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  x = Clamp(x, -kMaxCoordinate, kMaxCoordinate);
  y = Clamp(y, -kMaxCoordinate, kMaxCoordinate);
  width = Clamp(width, 0, plat::kMaxWindowExtent);
  height = Clamp(height, 0, plat::kMaxWindowExtent);

  auto w = std::make_shared<Window>();
  w->handle = NewHandle();
  w->cls = cls;
  w->proc = cls->wc.lpfnWndProc;
  w->parent = treeParent;
  w->owner = owner;
  // WS_VISIBLE is held back until WM_CREATE has succeeded and is applied in the block further
  // down.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->rect = RECT{x, y, x + width, y + height};
  w->text = windowName ? windowName : "";
  // For child windows, the menu argument carries the control id.
  w->id = (style & WS_CHILD) ? LONG_PTR(reinterpret_cast<uintptr_t>(menu)) : 0;
  w->threadId = CurrentThreadNumber();
  w->processId = DWORD(getpid());
  if (attach) {
    w->cwnd = attach;
    // The CWnd is given the handle and the class procedure, and messages then enter through
    // AfxWndProc.
    CWndAccess::Attach(attach, w->handle, w->proc);
    w->proc = AfxWndProc;
  }
  // New children go to the bottom of their siblings; new top-level windows go to the top of their
  // band.
  if (treeParent)
    LinkBottom(w.get());
  else
    LinkTop(w.get());
  // Registration comes before any message, so handlers can look up the new handle.
  Register(w);
  if (IsRoot(w.get())) MakeRoot(w.get());
  RefreshPlacements();
  SyncNative(w.get());

  const HWND h = w->handle;
  CREATESTRUCTA cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = LONG(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // WM_NCCREATE returning 0, or WM_CREATE returning -1, aborts creation; the destroyed checks
  // cover handlers that destroy the window themselves.
  if (!Deliver(w.get(), WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) || w->destroyed) {
    DestroyWindow(h);
    return nullptr;
  }
  if (Deliver(w.get(), WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || w->destroyed) {
    DestroyWindow(h);
    return nullptr;
  }
  SIZE c = ClientSize(*w);
  RECT in = Insets(w->style, w->exStyle);
  Deliver(w.get(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.cx, c.cy));
  if (w->destroyed) return nullptr;
  // WM_MOVE reports the client origin, which is the window position plus the frame insets.
  Deliver(w.get(), WM_MOVE, 0, MAKELPARAM(w->rect.left + in.left, w->rect.top + in.top));
  if (w->destroyed) return nullptr;
  if (style & WS_VISIBLE) {
    w->style |= WS_VISIBLE;
    RefreshPlacements();
    SyncNative(w.get());
    InvalidateWhole(w.get());
  }
  return h;
}

BOOL DestroyWindow(HWND hwnd) {
  Api api;
  Window* w = LiveOurs(hwnd);
  if (!w) return FALSE;
  // A second call made while destruction is under way reports success without repeating it.
  if (w->destroying) return TRUE;  // already on its way (a second call from its own handlers)
  w->destroying = true;
  // Hiding comes first, so the parent repaints the uncovered area before any destroy message is
  // delivered.
  if (w->style & WS_VISIBLE) {
    bool shown = w->place.shown;
    w->style &= ~WS_VISIBLE;
    RefreshPlacements();
    SyncNative(w);
    if (shown) InvalidateInParent(w, w->rect);
  }
  // Owned windows go before this window's own messages. After each step the destroyed flag is
  // checked, because handlers can finish the destruction early.
  for (Window* o : OwnedBy(w)) DestroyWindow(o->handle);
  if (!w->destroyed) KillFocusAndCaptureIn(w);
  if (!w->destroyed) SendDestroy(w);
  if (!w->destroyed) Finalize(w);
  RefreshPlacements();
  return TRUE;
}

// Desktop and foreign windows count; a window that has reached the graveyard does not.
BOOL IsWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

HWND GetDesktopWindow() { return S().desktop->handle; }

// ---- Tree ------------------------------------------------------------------------------------------

HWND SetParent(HWND child, HWND newParent) {
  Api api;
  State& s = S();
  Window* c = LiveOurs(child);
  if (!c || c->destroying) return nullptr;
  Window* np = nullptr;
  if (newParent && newParent != s.desktop->handle) {
    np = Live(newParent);
    // Rejects a move under the window itself or under one of its descendants, which would make a
    // cycle.
    if (!np || np->destroying || np == c || IsBelow(c, np)) return nullptr;
    // With the new parent at depth 3 and a subtree of height 2, the new total of 5 must not exceed
    // kMaxTreeDepth.
    if (Depth(np) + Height(c) > kMaxTreeDepth) return nullptr;
  }
  HWND old = c->parent ? c->parent->handle : s.desktop->handle;
  if (np == c->parent) return old;
  // A visible child detached to the desktop is hidden, after WM_SHOWWINDOW FALSE has been
  // delivered.
  if (!np && (c->style & WS_CHILD) && (c->style & WS_VISIBLE)) {
    Deliver(c, WM_SHOWWINDOW, FALSE, 0);  // detached children are hidden
    if (c->destroyed) return nullptr;
    c->style &= ~WS_VISIBLE;
  }
  // The old position is invalidated in the old parent before the window is unlinked from it.
  if (c->place.shown) InvalidateInParent(c, c->rect);
  const bool wasRoot = IsRoot(c);
  Unlink(c);
  c->parent = np;
  LinkTop(c);
  const bool isRoot = IsRoot(c);
  // Moving in or out of the root position creates or removes the surface and native window.
  if (wasRoot && !isRoot) UnmakeRoot(c);
  if (!wasRoot && isRoot) MakeRoot(c);
  RefreshPlacements();
  SyncNative(c);
  if (c->place.shown) InvalidateWhole(c);
  return old;
}

HWND GetParent(HWND hwnd) {
  Api api;
  Window* w = Live(hwnd);
  if (!w) return nullptr;
  // Child windows report their parent; other windows report their owner.
  if (w->style & WS_CHILD) return HandleOf(w->parent);
  return HandleOf(w->owner);
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Api api;
  Window* w = Live(hwnd);
  if (!w || w->kind == Kind::Desktop) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return w->parent ? w->parent->handle : S().desktop->handle;
    case GA_ROOT:
    case GA_ROOTOWNER: {
      while (w->parent) w = w->parent;
      if (flags == GA_ROOTOWNER)
        for (int guard = 0; w->owner && guard < kMaxTreeDepth; ++guard) {
          w = w->owner;
          while (w->parent) w = w->parent;
        }
      return w->handle;
    }
    default:
      return nullptr;
  }
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  Api api;
  Window* w = Live(hwnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
  if (cmd == GW_OWNER) return HandleOf(w->owner);
  // The desktop has no sibling list to walk.
  if (w->kind == Kind::Desktop) return nullptr;
  auto& list = Siblings(w);
  auto it = std::find(list.begin(), list.end(), w);
  if (it == list.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST:
      return list.front()->handle;
    case GW_HWNDLAST:
      return list.back()->handle;
    case GW_HWNDNEXT:
      return it + 1 == list.end() ? nullptr : (*(it + 1))->handle;
    case GW_HWNDPREV:
      return it == list.begin() ? nullptr : (*(it - 1))->handle;
    default:
      return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  Api api;
  // A null handle or the desktop stands for the top-level list, and its first entry is the top of
  // the Z order.
  if (!hwnd || hwnd == S().desktop->handle) return S().roots.empty() ? nullptr : S().roots.front()->handle;
  return GetWindow(hwnd, GW_CHILD);
}

BOOL IsChild(HWND parent, HWND hwnd) {
  Api api;
  Window* p = Live(parent);
  Window* w = Live(hwnd);
  if (!p || !w) return FALSE;
  // Only WS_CHILD links are followed, so ownership or a parent reached through a non-child window
  // never counts.
  for (Window* a = w; a && (a->style & WS_CHILD) && a->parent; a = a->parent)
    if (a->parent == p) return TRUE;
  return FALSE;
}

HWND GetDlgItem(HWND parent, int id) {
  Api api;
  Window* p = Live(parent);
  if (!p) return nullptr;
  // Searches direct children only and returns the first match from the top of the Z order.
  for (Window* c : p->children)
    if (c->id == id) return c->handle;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Api api;
  Window* w = Live(hwnd);
  return w && (w->style & WS_CHILD) ? int(w->id) : 0;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  Api api;
  Window* p = Live(parent);
  if (!p || !proc) return FALSE;
  std::vector<HWND> all;
  // All descendants are gathered before the callback runs. Windows destroyed during the
  // enumeration are skipped, and TRUE is returned even when the callback stops early.
  for (Window* c : p->children) Collect(c, all);
  for (HWND h : all)
    if (Live(h) && !proc(h, lParam)) break;
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  Api api;
  Window* w = Live(hwnd);
  if (!w) return 0;
  if (processId) *processId = w->processId;
  // Windows without a recorded thread, such as the desktop and foreign windows, report the calling
  // thread's number.
  return w->threadId ? w->threadId : CurrentThreadNumber();
}

// ---- Visibility and position -------------------------------------------------------------------------

BOOL ShowWindow(HWND hwnd, int cmd) {
  Api api;
  Window* w = LiveOurs(hwnd);
  if (!w) return FALSE;
  const bool was = (w->style & WS_VISIBLE) != 0;
  // Every command other than SW_HIDE shows the window. With no change, nothing is sent, and the
  // previous visibility is returned.
  const bool show = cmd != SW_HIDE;
  if (show == was) return was;
  Deliver(w, WM_SHOWWINDOW, show, 0);
  if (w->destroyed) return was;
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  return was;
}

BOOL IsWindowVisible(HWND hwnd) {
  Placement p;
  // Reads the computed shown state, so a hidden ancestor makes this FALSE even when WS_VISIBLE is
  // set.
  return PlacementOf(hwnd, &p) && p.shown;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Api api;
  Window* w = LiveOurs(hwnd);
  if (!w) return FALSE;
  const bool wasDisabled = (w->style & WS_DISABLED) != 0;
  // Returns the previous disabled state; WM_ENABLE is sent only when that state changes.
  if (wasDisabled == !enable) return wasDisabled;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  Deliver(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Api api;
  Window* w = Live(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Api api;
  State& s = S();
  Window* w = LiveOurs(hwnd);
  if (!w || w->destroying) return FALSE;
  WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
  // For SWP_NOMOVE and SWP_NOSIZE the current values fill pos, so WM_WINDOWPOSCHANGING shows real
  // numbers.
  if (flags & SWP_NOMOVE) {
    pos.x = w->rect.left;
    pos.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    pos.cx = w->rect.right - w->rect.left;
    pos.cy = w->rect.bottom - w->rect.top;
  }
  if (!(flags & SWP_NOSENDCHANGING)) {
    Deliver(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (w->destroyed || w->destroying) return FALSE;
  }
  // The handler may have edited pos, its flags included, and the edited values are what gets
  // applied.
  flags = pos.flags;
  const RECT old = w->rect;
  const bool oldShown = w->place.shown;
  RECT nr = old;
  if (!(flags & SWP_NOMOVE)) {
    int nx = Clamp(pos.x, -kMaxCoordinate, kMaxCoordinate), ny = Clamp(pos.y, -kMaxCoordinate, kMaxCoordinate);
    nr = RectOffset(nr, nx - nr.left, ny - nr.top);
  }
  if (!(flags & SWP_NOSIZE)) {
    nr.right = nr.left + Clamp(pos.cx, 0, plat::kMaxWindowExtent);
    nr.bottom = nr.top + Clamp(pos.cy, 0, plat::kMaxWindowExtent);
  }
  const bool moved = nr.left != old.left || nr.top != old.top;
  const bool sized = (nr.right - nr.left) != (old.right - old.left) || (nr.bottom - nr.top) != (old.bottom - old.top);
  // The flags are rewritten from what actually changed, so WM_WINDOWPOSCHANGED reports NOMOVE or
  // NOSIZE when nothing moved.
  if (!moved) flags |= SWP_NOMOVE;
  if (!sized) flags |= SWP_NOSIZE;
  w->rect = nr;
  bool restacked = false;
  if (!(flags & SWP_NOZORDER)) {
    Restack(w, pos.hwndInsertAfter);
    restacked = true;
  }
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  if (sized) ChangeSurfaceSize(w);
  RefreshPlacements();
  SyncNative(w);
  const bool newShown = w->place.shown;
  if (!(flags & SWP_NOREDRAW)) {
    // The old rectangle is repainted in the parent whenever the window was shown and moved,
    // resized, was hidden or changed stacking.
    if (oldShown && (moved || sized || !newShown || restacked)) InvalidateInParent(w, old);
    // A top-level window's surface moves with it; a child's pixels are its parent's.
    const bool root = IsRoot(w);
    // A resize or a new show repaints the whole window. A moved or restacked child is repainted
    // too, but a moved root keeps its surface contents.
    if (newShown && (sized || !oldShown || (!root && (moved || restacked)))) InvalidateWhole(w);
  }
  if (!newShown) {
    // Focus inside a window that is no longer shown is dropped, whether it is on the window or a
    // descendant.
    if (Window* f = Live(s.focus); f && (f == w || IsBelow(w, f))) {
      s.focus = nullptr;
      WindowBackend().FocusNative(0);
      Deliver(f, WM_KILLFOCUS, 0, 0);
    }
  }
  pos.flags = flags;
  // WM_WINDOWPOSCHANGED receives the final clamped rectangle.
  pos.x = nr.left;
  pos.y = nr.top;
  pos.cx = nr.right - nr.left;
  pos.cy = nr.bottom - nr.top;
  if (!w->destroyed) Deliver(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  // Geometry changed, so the window under the pointer may have changed as well.
  CheckMouseLeave();
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Without SWP_NOACTIVATE, unlike MoveWindow.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// ---- Longs and texts ---------------------------------------------------------------------------------

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  Api api;
  Window* w = Live(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE:
      return LONG_PTR(w->style);
    case GWL_EXSTYLE:
      return LONG_PTR(w->exStyle);
    case GWLP_ID:
      return w->id;
    case GWLP_USERDATA:
      return w->userData;
    default:
      // Unknown indexes return 0.
      return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Api api;
  Window* w = LiveOurs(hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWL_STYLE:
      old = LONG_PTR(w->style);
      w->style = DWORD(value);
      break;
    case GWL_EXSTYLE:
      old = LONG_PTR(w->exStyle);
      w->exStyle = DWORD(value);
      break;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      // The id and user data need no new placement, so they return early; style changes fall
      // through to the refresh. No style messages are sent.
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    default:
      return 0;
  }
  RefreshPlacements();
  SyncNative(w);
  return old;
}

LONG GetWindowLongA(HWND hwnd, int index) { return LONG(GetWindowLongPtrA(hwnd, index)); }
LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  // Styles go through DWORD so the top bit is not sign-extended. A LONG with only the top bit set
  // becomes a positive LONG_PTR on 64-bit builds.
  LONG_PTR v = (index == GWL_STYLE || index == GWL_EXSTYLE) ? LONG_PTR(DWORD(value)) : LONG_PTR(value);
  return LONG(SetWindowLongPtrA(hwnd, index, v));
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  // The text goes through WM_SETTEXT, so window procedures can handle it, and a null text becomes
  // an empty string.
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  // The buffer starts empty in case the handler writes nothing.
  buffer[0] = 0;
  return int(SendMessageA(hwnd, WM_GETTEXT, WPARAM(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) { return int(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

// ---- Geometry ----------------------------------------------------------------------------------------


BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  Placement p;
  // Returns screen coordinates; for the desktop that is the virtual screen.
  if (!rect || !PlacementOf(hwnd, &p)) return FALSE;
  *rect = p.screenRect;
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  Placement p;
  if (!rect || !PlacementOf(hwnd, &p)) return FALSE;
  *rect = RECT{0, 0, p.clientSize.cx, p.clientSize.cy};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  POINT o;
  if (!hwnd || !point || !ClientOrigin(hwnd, &o)) return FALSE;
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  POINT o;
  if (!hwnd || !point || !ClientOrigin(hwnd, &o)) return FALSE;
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a, b;
  if (!ClientOrigin(from, &a) || !ClientOrigin(to, &b)) return 0;
  const int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Returns dx in the low word and dy in the high word. From a client origin of (100,50) to one of
  // (40,20), points move by (60,30).
  return int(DWORD(MAKELPARAM(dx, dy)));
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  // The reverse of ClientSize's insets; a menu adds SM_CYMENU above the client area.
  RECT in = Insets(style, exStyle);
  rect->left -= in.left;
  rect->top -= in.top + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

HWND WindowFromPoint(POINT point) {
  Api api;
  return HandleOf(HitTest(point));
}

HWND ChildWindowFromPoint(HWND parent, POINT clientPoint) {
  Api api;
  Window* p = Live(parent);
  if (!p) return nullptr;
  SIZE cs = ClientSize(*p);
  // A point outside the client area gives nullptr; a point in the client but on no child gives the
  // parent itself.
  if (!RectContains(RECT{0, 0, cs.cx, cs.cy}, clientPoint)) return nullptr;
  for (Window* c : p->children)
    if (RectContains(c->rect, clientPoint)) return c->handle;
  return parent;
}

// ---- Foreign windows ---------------------------------------------------------------------------------

namespace plat {

HWND AttachForeignWindow(NativeWindow native) {
  Api api;
  State& s = S();
  if (!native) return nullptr;
  // Attaching the same native window again returns the existing handle.
  for (Window* r : s.roots)
    if (r->kind == Kind::Foreign && r->native == native) return r->handle;
  RECT screen;
  if (!WindowBackend().ForeignWindowRect(native, &screen)) return nullptr;
  auto w = std::make_shared<Window>();
  w->handle = NewHandle();
  w->kind = Kind::Foreign;
  w->native = native;
  w->style = WS_VISIBLE;
  w->rect = screen;
  w->processId = WindowBackend().ForeignWindowProcess(native);
  // A foreign window enters at the top of the non-topmost band. It gets no surface and no thread
  // number.
  s.roots.insert(s.roots.begin() + BandStart(s.roots), w.get());
  Register(w);
  RefreshPlacements();
  return w->handle;
}

void ForeignWindowGone(HWND foreign) {
  Api api;
  Window* f = Live(foreign);
  if (!f || f->kind != Kind::Foreign) return;
  std::vector<HWND> kids;
  for (Window* c : f->children) kids.push_back(c->handle);
  // Our windows hosted in it are destroyed first; any children left after that are only detached.
  for (HWND h : kids) DestroyWindow(h);
  for (Window* c : f->children) c->parent = nullptr;
  f->children.clear();
  OnWindowGone(f);
  Unlink(f);
  f->destroyed = true;
  {
    std::lock_guard<std::mutex> lock(S().registryLock);
    auto it = S().registry.find(reinterpret_cast<uintptr_t>(foreign));
    // Like Cleanup, the window waits in the graveyard until the outermost Api scope ends.
    S().graveyard.push_back(std::move(it->second));
    S().registry.erase(it);
  }
  RefreshPlacements();
}

void ForeignWindowMoved(HWND foreign) {
  Api api;
  Window* f = Live(foreign);
  if (!f || f->kind != Kind::Foreign) return;
  RECT screen;
  // If the backend cannot report a rectangle, the old one is kept, but placements are still
  // refreshed.
  if (WindowBackend().ForeignWindowRect(f->native, &screen)) f->rect = screen;
  RefreshPlacements();
  CheckMouseLeave();
}

NativeWindow NativeOf(HWND hwnd) {
  Api api;
  Window* w = Live(hwnd);
  // In the shown code only roots, through MakeRoot, and foreign windows are given a native window.
  return w ? w->native : 0;
}

}  // namespace plat
