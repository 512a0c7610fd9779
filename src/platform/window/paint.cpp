// Painting: update regions and invalidation, the paint pass (one WM_PAINT per window, after the
// messages queued before it), BeginPaint/EndPaint, device contexts on window surfaces (GetDC from
// any thread, under the surface's lock), the surfaces themselves and their readers.
#include <algorithm>
#include <cstring>

#include "internal.h"
#include "platform/draw_util.h"

namespace plat::win {
namespace {

using Gdiplus::Bitmap;
using Gdiplus::BitmapData;

HDC NewDc(std::unique_ptr<DeviceContext> dc) {
  // Handles advance by 4 and are not reused; dcLock lets any thread create and end contexts.
  State& s = S();
  std::lock_guard<std::mutex> lock(s.dcLock);
  uintptr_t id = s.nextDc;
  s.nextDc += 4;
  s.dcs[id] = std::move(dc);
  return reinterpret_cast<HDC>(id);
}

std::unique_ptr<DeviceContext> TakeDc(HDC hdc, bool paint) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.dcLock);
  auto it = s.dcs.find(reinterpret_cast<uintptr_t>(hdc));
  // The context kind must match, so a paint handle cannot be ended by ReleaseDC, nor a GetDC
  // handle by EndPaint. The caller takes ownership.
  if (it == s.dcs.end() || it->second->paint != paint) return nullptr;
  // The surface's recursive lock was taken by that thread, and only it can release it.
  if (!paint && it->second->thread != std::this_thread::get_id()) return nullptr;  // released by its own thread only
  auto dc = std::move(it->second);
  s.dcs.erase(it);
  return dc;
}

// A graphics clipped to `region` (client coordinates) on `target`, whose origin is at `origin`
// of the client area.
std::unique_ptr<Gdiplus::Graphics> MakeGraphics(Bitmap* target, POINT origin, const Region& region) {
  auto g = std::make_unique<Gdiplus::Graphics>(target);
  // Client point origin maps to target (0,0): with origin (10,20), drawing at client (10,20) lands
  // on the target's top-left pixel. An empty region leaves an empty clip, so nothing is drawn.
  g->TranslateTransform(Gdiplus::REAL(-origin.x), Gdiplus::REAL(-origin.y));
  Gdiplus::Region clip;
  clip.MakeEmpty();
  for (const RECT& r : region.Rects())
    clip.Union(Gdiplus::RectF(Gdiplus::REAL(r.left), Gdiplus::REAL(r.top), Gdiplus::REAL(r.right - r.left),
                              Gdiplus::REAL(r.bottom - r.top)));
  g->SetClip(&clip);
  return g;
}

// Copies the region's rectangles (surface pixels) from `buffer`, whose top-left pixel is the
// surface's `bufferAt`, onto the surface. Under the surface's lock.
void CopyOut(Bitmap& buffer, POINT bufferAt, Bitmap& surface, const Region& region) {
  BitmapData src{};
  Gdiplus::Rect whole(0, 0, Gdiplus::INT(buffer.GetWidth()), Gdiplus::INT(buffer.GetHeight()));
  // If the source cannot be read, nothing is copied.
  if (buffer.LockBits(&whole, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppPARGB, &src) != Gdiplus::Ok) return;
  const RECT bounds{0, 0, Gdiplus::INT(surface.GetWidth()), Gdiplus::INT(surface.GetHeight())};
  // The buffer's extent in surface pixels; each rectangle is clipped to it and to the surface.
  const RECT inBuffer{bufferAt.x, bufferAt.y, bufferAt.x + whole.Width, bufferAt.y + whole.Height};
  for (const RECT& r0 : region.Rects()) {
    RECT r = RectIntersect(RectIntersect(r0, bounds), inBuffer);
    if (RectEmpty(r)) continue;
    BitmapData dst{};
    dst.Stride = src.Stride;
    // Points the destination lock at the matching source pixels, so unlocking the surface copies
    // them in. With bufferAt (100,50), a rectangle at (110,60) starts 10 rows and 10 pixels (40
    // bytes) into the source.
    dst.Scan0 = static_cast<std::uint8_t*>(src.Scan0) + std::ptrdiff_t(r.top - bufferAt.y) * src.Stride +
                std::ptrdiff_t(r.left - bufferAt.x) * 4;
    Gdiplus::Rect rr(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (surface.LockBits(&rr, Gdiplus::ImageLockModeWrite | Gdiplus::ImageLockModeUserInputBuf,
                         Gdiplus::PixelFormat32bppPARGB, &dst) == Gdiplus::Ok)
      surface.UnlockBits(&dst);
  }
  buffer.UnlockBits(&src);
}

void Present(Surface& surface, const RECT& rect) {
  // Nothing is shown until the surface has both pixels and a native window.
  if (surface.bitmap && surface.native && !RectEmpty(rect)) WindowBackend().Present(surface.native, *surface.bitmap, rect);
}

// Handles rather than pointers are collected, since painting one window may destroy others.
// Parents come before their children, and roots follow the Z order.
void CollectPending(Window* w, std::vector<HWND>& out) {
  if (w->kind == Kind::Ours && !w->update.Empty()) out.push_back(w->handle);
  for (Window* c : w->children) CollectPending(c, out);
}

std::vector<HWND> PendingWindows() {
  std::vector<HWND> out;
  for (Window* r : S().roots) CollectPending(r, out);
  return out;
}

void PaintPass() {
  State& s = S();
  // Cleared first, so invalidations made during this pass schedule another one.
  s.paintPosted = false;
  if (UiRunLoop().PostedCount() > 0) {  // paint comes after the messages queued meanwhile
    SchedulePaint();
    return;
  }
  for (HWND h : PendingWindows()) {
    Window* w = LiveOurs(h);
    // Each handle is checked again, because an earlier WM_PAINT may have destroyed, validated or
    // hidden it.
    if (!w || w->update.Empty() || !w->place.shown) continue;
    MSG msg;
    msg.hwnd = h;
    msg.message = WM_PAINT;
    msg.time = NowMs();
    GetCursorPos(&msg.pt);
    // Goes through Pump, so hooks and pre-translation also see WM_PAINT.
    Pump(msg);
  }
}

void PaintNow(Window* w, bool children) {
  const HWND h = w->handle;
  // Sent directly rather than queued. The child handles are copied and looked up again, because
  // the handler may change the child list.
  if (!w->update.Empty() && w->place.shown) Deliver(w, WM_PAINT, 0, 0);
  if (!children) return;
  Window* again = LiveOurs(h);
  if (!again) return;
  std::vector<HWND> kids;
  for (Window* c : again->children) kids.push_back(c->handle);
  for (HWND k : kids)
    if (Window* c = LiveOurs(k)) PaintNow(c, true);
}

enum class Children { Default, All, None };

void Invalidate(Window* w, const Region& area, bool erase, Children mode) {
  // The area is clipped to the client size and then to the visible part (the clip moved back to
  // client coordinates), so hidden pixels never enter the update region. Children are still
  // offered the whole clipped area in their own coordinates.
  if (!w || w->kind != Kind::Ours || w->destroyed || !w->place.shown) return;
  const SIZE cs = ClientSize(*w);
  Region r = area;
  r.Intersect(RECT{0, 0, cs.cx, cs.cy});
  if (r.Empty()) return;
  Region visible = w->place.clip;
  visible.Offset(-w->place.clientInSurface.x, -w->place.clientInSurface.y);
  Region add = r.Intersected(visible);
  if (!add.Empty()) {
    w->update.Add(add);
    if (erase) w->erase = true;
    SchedulePaint();
  }
  // Default descends unless the window clips its children; All forces every level. Below a Default
  // call, children use Default again.
  const bool down = mode == Children::All || (mode == Children::Default && !(w->style & WS_CLIPCHILDREN));
  if (!down) return;
  for (Window* c : w->children) {
    RECT in = Insets(c->style, c->exStyle);
    Region rc = r;
    // A child's client origin in its parent's client coordinates is its rect corner plus its
    // insets: a child at (30,40) with a 1-pixel border is offset by (-31,-41).
    rc.Offset(-(c->rect.left + in.left), -(c->rect.top + in.top));
    Invalidate(c, rc, erase, mode == Children::All ? Children::All : Children::Default);
  }
}

void Validate(Window* w, const RECT* rect, bool children) {
  // A null rect validates everything. Once nothing is left, the pending erase is dropped too.
  if (rect)
    w->update.Subtract(*rect);
  else
    w->update.Clear();
  if (w->update.Empty()) w->erase = false;
  if (!children) return;
  for (Window* c : w->children) {
    if (!rect) {
      Validate(c, nullptr, true);
      continue;
    }
    RECT in = Insets(c->style, c->exStyle);
    RECT rc = RectOffset(*rect, -(c->rect.left + in.left), -(c->rect.top + in.top));
    Validate(c, &rc, true);
  }
}

}  // namespace

Bitmap* Surface::Ensure() {
  // A zero or negative size drops the bitmap. A size mismatch makes a new, blank bitmap.
  if (width <= 0 || height <= 0) {
    bitmap.reset();
    return nullptr;
  }
  if (!bitmap || int(bitmap->GetWidth()) != width || int(bitmap->GetHeight()) != height) {
    auto b = std::make_unique<Bitmap>(width, height, Gdiplus::PixelFormat32bppPARGB);
    // On a failed allocation, null is returned and the previous bitmap, if any, stays.
    if (b->GetLastStatus() != Gdiplus::Ok || b->GetWidth() == 0) return nullptr;
    bitmap = std::move(b);
  }
  return bitmap.get();
}

void Surface::Resize(int w, int h) {
  // Without a bitmap, only the size is recorded. Otherwise the top-left overlap is copied across:
  // 800x600 resized to 640x700 keeps 640x600 pixels. If the new bitmap cannot be made, the old
  // pixels are gone.
  if (w == width && h == height) return;
  width = w;
  height = h;
  if (!bitmap) return;
  std::unique_ptr<Bitmap> old = std::move(bitmap);
  if (!Ensure()) return;
  Region keep(RECT{0, 0, std::min(w, int(old->GetWidth())), std::min(h, int(old->GetHeight()))});
  CopyOut(*old, POINT{0, 0}, *bitmap, keep);
}

void InvalidateClient(Window* w, const Region& clientArea, bool erase, bool children) {
  Invalidate(w, clientArea, erase, children ? Children::Default : Children::None);
}

void SchedulePaint() {
  State& s = S();
  // At most one pass is queued at a time.
  if (s.paintPosted) return;
  s.paintPosted = true;
  UiRunLoop().Post(WM_PAINT, [] {
    Api api;
    PaintPass();
  });
}

void DestroyPainting(Window* w) {
  w->update.Clear();
  w->erase = false;
}

}  // namespace plat::win

using namespace plat::win;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  Api api;
  Window* w = LiveOurs(hwnd);
  if (!w) return FALSE;
  const SIZE cs = ClientSize(*w);
  // A null rect means the whole client area; children follow the WS_CLIPCHILDREN rule.
  Invalidate(w, Region(rect ? *rect : RECT{0, 0, cs.cx, cs.cy}), erase, Children::Default);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Api api;
  Window* w = LiveOurs(hwnd);
  if (!w) return FALSE;
  // Children keep their update regions.
  Validate(w, rect, false);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  Api api;
  Window* w = LiveOurs(hwnd);
  if (!w) return FALSE;
  // Reports the bounding box, not the exact region.
  if (rect) *rect = w->update.Bounds();
  return !w->update.Empty();
}

BOOL UpdateWindow(HWND hwnd) {
  Api api;
  Window* w = LiveOurs(hwnd);
  if (!w) return FALSE;
  // Only this window is painted, and only if its update region is not empty.
  PaintNow(w, false);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags) {
  Api api;
  Window* w = LiveOurs(hwnd);
  // A region argument is not supported and returns FALSE.
  if (!w || region) return FALSE;
  const SIZE cs = ClientSize(*w);
  const RECT area = rect ? *rect : RECT{0, 0, cs.cx, cs.cy};
  Children mode = (flags & RDW_ALLCHILDREN) ? Children::All : (flags & RDW_NOCHILDREN) ? Children::None : Children::Default;
  // RDW_NOERASE overrides RDW_ERASE.
  if (flags & RDW_INVALIDATE) Invalidate(w, Region(area), (flags & RDW_ERASE) && !(flags & RDW_NOERASE), mode);
  if (flags & RDW_VALIDATE) Validate(w, rect, mode != Children::None);
  // Paints now, descending into children unless RDW_NOCHILDREN is set.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) PaintNow(w, mode != Children::None);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  Api api;
  Window* w = LiveOurs(hwnd);
  if (!w || !paint) return nullptr;
  Region update;
  update.Add(w->update);
  const bool erase = w->erase;
  // The update region is taken and cleared first, so invalidations made while painting start a new
  // one.
  w->update.Clear();
  w->erase = false;

  auto dc = std::make_unique<DeviceContext>();
  dc->paint = true;
  dc->hwnd = hwnd;
  dc->surface = w->place.surface;
  dc->clientInSurface = w->place.clientInSurface;
  Region visible = w->place.clip;
  visible.Offset(-dc->clientInSurface.x, -dc->clientInSurface.y);
  // Drawing is clipped to the visible part of the update region. bounds is its box in client
  // coordinates, and region is that part in surface pixels.
  Region region = update.Intersected(visible);
  dc->bounds = region.Bounds();
  dc->region = region;
  dc->region.Offset(dc->clientInSurface.x, dc->clientInSurface.y);
  dc->thread = std::this_thread::get_id();
  if (dc->surface && !region.Empty()) {
    // The surface lock is held only while cloning the area, so the handler draws into the private
    // buffer unlocked.
    std::lock_guard<std::recursive_mutex> lock(dc->surface->lock);
    if (Gdiplus::Bitmap* bmp = dc->surface->Ensure()) {
      RECT r = RectOffset(dc->bounds, dc->clientInSurface.x, dc->clientInSurface.y);
      dc->buffer.reset(bmp->Clone(r.left, r.top, r.right - r.left, r.bottom - r.top, Gdiplus::PixelFormat32bppPARGB));
    }
  }
  // With no surface, nothing to paint or a failed clone, a 1x1 buffer with an empty clip keeps the
  // handle usable while drawing lands nowhere.
  if (!dc->buffer || dc->buffer->GetWidth() == 0) {
    dc->buffer = std::make_unique<Gdiplus::Bitmap>(1, 1, Gdiplus::PixelFormat32bppPARGB);
    region.Clear();
    dc->region.Clear();
  }
  dc->graphics = MakeGraphics(dc->buffer.get(), POINT{dc->bounds.left, dc->bounds.top}, region);
  const RECT bounds = dc->bounds;
  HDC hdc = NewDc(std::move(dc));
  paint->hdc = hdc;
  paint->rcPaint = bounds;
  paint->fErase = FALSE;
  // fErase is TRUE when WM_ERASEBKGND returns 0, meaning the background was not erased.
  if (erase) paint->fErase = Deliver(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
  return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  auto dc = TakeDc(paint->hdc, true);
  if (!dc) return FALSE;
  // The graphics is released before the buffer's pixels are read. Only the clip region is copied
  // back, so surface pixels outside it are left alone.
  dc->graphics.reset();
  if (dc->surface && !dc->region.Empty()) {
    std::lock_guard<std::recursive_mutex> lock(dc->surface->lock);
    if (Gdiplus::Bitmap* bmp = dc->surface->Ensure()) {
      POINT at{dc->bounds.left + dc->clientInSurface.x, dc->bounds.top + dc->clientInSurface.y};
      CopyOut(*dc->buffer, at, *bmp, dc->region);
      Present(*dc->surface, dc->region.Bounds());
    }
  }
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  // Callable from any thread: the placement is copied under the geometry lock.
  auto w = Find(hwnd);
  if (!w || w->kind != Kind::Ours) return nullptr;
  auto dc = std::make_unique<DeviceContext>();
  Region region;
  {
    std::lock_guard<std::mutex> lock(S().geometryLock);
    dc->surface = w->place.surface;
    dc->clientInSurface = w->place.clientInSurface;
    dc->region = w->place.clip;
  }
  if (!dc->surface) return nullptr;
  dc->hwnd = hwnd;
  dc->thread = std::this_thread::get_id();
  region = dc->region;
  region.Offset(-dc->clientInSurface.x, -dc->clientInSurface.y);
  // The surface lock is held from here until ReleaseDC, so drawing goes straight into the surface.
  // Being recursive, the same thread may still BeginPaint meanwhile.
  dc->surface->lock.lock();
  dc->locked = true;
  Gdiplus::Bitmap* target = dc->surface->Ensure();
  if (!target) {
    dc->buffer = std::make_unique<Gdiplus::Bitmap>(1, 1, Gdiplus::PixelFormat32bppPARGB);
    target = dc->buffer.get();
    region.Clear();
    dc->region.Clear();
  }
  // The negated client origin makes client (0,0) land on the surface at clientInSurface.
  dc->graphics = MakeGraphics(target, POINT{-dc->clientInSurface.x, -dc->clientInSurface.y}, region);
  return NewDc(std::move(dc));
}

int ReleaseDC(HWND, HDC hdc) {
  auto dc = TakeDc(hdc, false);
  if (!dc) return 0;
  dc->graphics.reset();
  // Shows the clip's bounds; with the 1x1 fallback the region is empty, so Present does nothing.
  Present(*dc->surface, dc->region.Bounds());
  if (dc->locked) dc->surface->lock.unlock();
  return 1;
}

namespace plat {

// The pointer belongs to the context record and stays valid until EndPaint or ReleaseDC removes
// it.
Gdiplus::Graphics* GetDCGraphics(HDC dc) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.dcLock);
  auto it = s.dcs.find(reinterpret_cast<uintptr_t>(dc));
  return it == s.dcs.end() ? nullptr : it->second->graphics.get();
}

void UpdateAllWindows() {
  Api api;
  // Pending children are already in the list, so each window is painted on its own.
  for (HWND h : PendingWindows())
    if (Window* w = LiveOurs(h)) PaintNow(w, false);
}

std::unique_ptr<Gdiplus::Bitmap> CopyWindowPixels(HWND hwnd, bool wholeWindow) {
  auto w = Find(hwnd);
  if (!w || w->kind != Kind::Ours) return nullptr;
  std::shared_ptr<Surface> surface;
  RECT area;
  {
    std::lock_guard<std::mutex> lock(S().geometryLock);
    const Placement& p = w->place;
    surface = p.surface;
    POINT o = wholeWindow ? p.windowInSurface : p.clientInSurface;
    // The whole window uses its screen rectangle's size from the window origin; otherwise the
    // client area is used.
    SIZE sz = wholeWindow ? SIZE{p.screenRect.right - p.screenRect.left, p.screenRect.bottom - p.screenRect.top} : p.clientSize;
    area = RECT{o.x, o.y, o.x + sz.cx, o.y + sz.cy};
  }
  if (!surface || RectEmpty(area)) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(surface->lock);
  Gdiplus::Bitmap* bmp = surface->Ensure();
  auto out = std::make_unique<Gdiplus::Bitmap>(area.right - area.left, area.bottom - area.top, Gdiplus::PixelFormat32bppPARGB);
  // If the surface has no pixels, the blank bitmap is returned.
  if (!bmp || out->GetLastStatus() != Gdiplus::Ok) return out;
  RECT have = RectIntersect(area, RECT{0, 0, surface->width, surface->height});
  if (RectEmpty(have)) return out;
  std::unique_ptr<Gdiplus::Bitmap> part(
      bmp->Clone(have.left, have.top, have.right - have.left, have.bottom - have.top, Gdiplus::PixelFormat32bppPARGB));
  // The clone's pixels land in the output at their offset within the area: with area at (100,50)
  // and have at (100,60), they start at output row 10.
  if (part) CopyOut(*part, POINT{have.left - area.left, have.top - area.top}, *out,
                    Region(RectOffset(have, -area.left, -area.top)));
  return out;
}

bool SaveWindowPng(HWND hwnd, const std::string& path, bool wholeWindow) {
  auto bmp = CopyWindowPixels(hwnd, wholeWindow);
  if (!bmp) return false;
  Gdiplus::UINT count = 0, size = 0;
  // Asks for the encoder list's size, then fetches it and saves through the encoder whose MIME
  // type is PNG. The result is false when there is none or saving fails.
  Gdiplus::GetImageEncodersSize(&count, &size);
  std::vector<Gdiplus::ImageCodecInfo> codecs(count);
  if (count == 0 || Gdiplus::GetImageEncoders(count, size, codecs.data()) != Gdiplus::Ok) return false;
  for (const auto& c : codecs)
    if (std::u16string(c.MimeType) == u"image/png")
      return bmp->Save(Utf8ToUtf16(path).c_str(), &c.Clsid) == Gdiplus::Ok;
  return false;
}

}  // namespace plat
