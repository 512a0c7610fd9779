// The shared GDI+ helpers: scopes, the off-screen picture, the double-buffered context, paths,
// faded images, text, alignment and the start of GDI+.
#include "gui/draw_helpers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "engine/startup.h"
#include "platform/ansi.h"
#include "platform/draw_util.h"

using namespace Gdiplus;

namespace {

// Used to reject NaN or infinite geometry before any path, picture or text layout is built from
// it.
bool Finite(float v) { return std::isfinite(v); }
bool Finite(const RectF& r) { return Finite(r.X) && Finite(r.Y) && Finite(r.Width) && Finite(r.Height); }

// GDI+ string and font calls take UTF-16, so every text and family name passes through this
// conversion first.
std::u16string Wide(const std::string& ansi) { return plat::Utf16FromAnsi(ansi); }

// Holds the token from a successful GdiplusStartup; it stays 0 if start-up was never run or
// failed. It is atomic so that a read on another thread sees the stored value.
std::atomic<std::uintptr_t> g_gdiplusToken{0};

}  // namespace

// ---- scopes ----

CSmoothingScope::CSmoothingScope(Graphics& g, SmoothingMode mode, TextRenderingHint hint)
    : m_g(g), m_savedMode(g.GetSmoothingMode()), m_savedHint(g.GetTextRenderingHint()) {
  // The old mode and hint are captured in the initializer list before they are changed here, so
  // the destructor can put them back.
  m_g.SetSmoothingMode(mode);
  m_g.SetTextRenderingHint(hint);
}

// Smoothing is always high quality; the flag chooses ClearType grid-fitting for text, and plain
// antialiasing otherwise.
CSmoothingScope::CSmoothingScope(Graphics& g, bool clearType)
    : CSmoothingScope(g, SmoothingModeHighQuality,
                      clearType ? TextRenderingHintClearTypeGridFit : TextRenderingHintAntiAlias) {}

// Restoring on destruction means nested scopes unwind in reverse order, and each leaves the
// settings as it found them.
CSmoothingScope::~CSmoothingScope() {
  m_g.SetSmoothingMode(m_savedMode);
  m_g.SetTextRenderingHint(m_savedHint);
}

// Turns shape smoothing off; text uses the system default hint unless ClearType is asked for.
CNoSmoothingScope::CNoSmoothingScope(Graphics& g, bool clearType)
    : CSmoothingScope(g, SmoothingModeNone,
                      clearType ? TextRenderingHintClearTypeGridFit : TextRenderingHintSystemDefault) {}

// SetClip with a rectangle replaces the clip rather than intersecting it, so the new clip can
// reach outside the old one. The copy saved first is what the destructor restores.
CClipScope::CClipScope(Graphics& g, const RectF& rect) : m_g(g), m_saved(std::make_unique<Region>()) {
  m_g.GetClip(m_saved.get());
  m_g.SetClip(rect);
}

CClipScope::~CClipScope() { m_g.SetClip(m_saved.get()); }

// ---- off-screen picture ----

Status COffscreenBuffer::Create(int32_t width, int32_t height) {
  // A picture of this size already held is drawn into again, cleared to the fresh picture's
  // transparent black, with a fresh graphics.
  std::unique_ptr<Bitmap> reuse = m_bitmap ? std::move(m_bitmap) : std::move(m_spareBitmap);
  // The cached bitmap is picked the same way, current before spare. It is kept only if the bitmap
  // it belongs to is reused.
  std::unique_ptr<CachedBitmap> cached = m_cached ? std::move(m_cached) : std::move(m_spareCached);
  // Release drops the graphics bound to the old bitmap and both spares, so the only survivors are
  // the two pointers moved out above.
  Release();
  // The size is recorded even when creation later fails, so Recreate can retry with the same size.
  m_width = width;
  m_height = height;
  const bool same = reuse && reuse->GetLastStatus() == Ok && reuse->GetWidth() == UINT(width) &&
                    reuse->GetHeight() == UINT(height) && width > 0 && height > 0;
  if (same) {
    m_bitmap = std::move(reuse);
    // The cached copy goes to the spare slot, not the current one, because it still holds the old
    // contents. DrawCached then finds no current cache, and MakeCached refreshes this object from
    // the cleared bitmap instead of showing stale pixels.
    m_spareCached = std::move(cached);
    m_graphics = std::make_unique<Graphics>(m_bitmap.get());
    // The clear is skipped if the graphics failed; the status is returned either way.
    if (m_graphics->GetLastStatus() == Ok) m_graphics->Clear(Color(0, 0, 0, 0));
    return m_graphics->GetLastStatus();
  }
  // On a size change the old picture and cache are freed before the new bitmap is allocated, so
  // the two are never held at once.
  reuse.reset();
  cached.reset();
  m_bitmap = std::make_unique<Bitmap>(width, height, PixelFormat32bppPARGB);
  m_graphics = std::make_unique<Graphics>(m_bitmap.get());
  return m_graphics->GetLastStatus();
}

// Does nothing until a size has been set; otherwise builds the picture again, reusing a spare of
// the same size if one is held.
void COffscreenBuffer::Recreate() {
  if (m_width != 0 && m_height != 0) Create(m_width, m_height);
}

// An existing cache object, current or spare, is refreshed in place for this target when a bitmap
// and target exist. Otherwise a new CachedBitmap is built for the target's device.
void COffscreenBuffer::MakeCached(Graphics* target) {
  std::unique_ptr<CachedBitmap> reuse = m_cached ? std::move(m_cached) : std::move(m_spareCached);
  if (reuse && m_bitmap && target) {
    plat::UpdateCachedBitmap(*reuse, m_bitmap.get(), target);
    m_cached = std::move(reuse);
    return;
  }
  m_cached = std::make_unique<CachedBitmap>(m_bitmap.get(), target);
}

// A missing bitmap is rebuilt but not drawn, and false tells the caller the new picture is empty
// and must be painted again.
bool COffscreenBuffer::Draw(Graphics* target) {
  if (!m_bitmap) {
    Recreate();
    return false;
  }
  if (target) target->DrawImage(m_bitmap.get(), 0.0f, 0.0f);
  return true;
}

// The edges become an origin and extent. For example, left 10, top 20, right 50 and bottom 60 give
// the rect 10, 20, 40, 40.
bool COffscreenBuffer::Draw(Graphics* target, int left, int top, int right, int bottom) {
  const RectF rect(REAL(left), REAL(top), REAL(right) - REAL(left), REAL(bottom) - REAL(top));
  return DrawSection(target, &rect);
}

// The request is cut to the picture first. Rect (-10, 0, 30, 20) on a 100x50 picture gives part
// (0, 0, 20, 20), which is cloned and drawn at that same position. With no target, a non-finite
// rect or no overlap, nothing is drawn but the call still returns true; only a missing bitmap
// gives false.
bool COffscreenBuffer::DrawSection(Graphics* target, const RectF* rect) {
  if (!m_bitmap) {
    Recreate();
    return false;
  }
  const RectF whole(0, 0, REAL(m_width), REAL(m_height));
  RectF part;
  if (!target || (rect && !Finite(*rect)) || !RectF::Intersect(part, rect ? *rect : whole, whole)) return true;
  std::unique_ptr<Bitmap> clone(m_bitmap->Clone(part, PixelFormat32bppPARGB));
  if (clone) target->DrawImage(clone.get(), part.X, part.Y);
  return true;
}

// A zero size counts as success with nothing to draw. When drawing the cache fails, everything is
// rebuilt at the same size and false is returned, because the new picture is empty.
bool COffscreenBuffer::DrawCached(Graphics* target) {
  if (m_width == 0 || m_height == 0) return true;
  if (!target) return false;
  if (!m_cached) MakeCached(target);
  if (target->DrawCachedBitmap(m_cached.get(), 0, 0) == Ok) return true;
  Release();
  Create(m_width, m_height);
  return false;
}

// The graphics goes first because it draws into the bitmap; the spares are freed too, so nothing
// is left for reuse.
void COffscreenBuffer::Release() {
  m_graphics.reset();
  m_bitmap.reset();
  m_cached.reset();
  m_spareBitmap.reset();
  m_spareCached.reset();
}

// The size is kept and the pictures become spares, so the next Draw finds no bitmap, calls
// Recreate, and Create reuses the spare if the size still matches.
void COffscreenBuffer::Discard() {
  m_graphics.reset();
  if (m_bitmap) m_spareBitmap = std::move(m_bitmap);
  if (m_cached) m_spareCached = std::move(m_cached);
}

// An unchanged size keeps the current picture. Any change frees everything, spares included, since
// none of them fit the new size.
void COffscreenBuffer::SetSize(int32_t width, int32_t height) {
  if (width == m_width && height == m_height) return;
  m_width = width;
  m_height = height;
  Release();
}

// ---- double-buffered context ----

namespace Gdiplus {

// When no area can be worked out, m_memory stays false and the destructor copies nothing.
CFlickerFreeDC::CFlickerFreeDC(Graphics* target, const Rect* rect) : m_target(target) {
  if (!target) return;
  RectF covered;
  if (rect) {
    covered = RectF(REAL(rect->X), REAL(rect->Y), REAL(rect->Width), REAL(rect->Height));
  } else {
    Region clip;
    target->GetClip(&clip);
    // An infinite clip has no bounds to size a picture by, so no buffering is set up.
    if (clip.IsInfinite()) return;
    target->GetClipBounds(&covered);
  }
  if (!Finite(covered) || covered.IsEmptyArea()) return;
  // The rectangle in device pixels: the picture's size and where it goes at the end.
  Matrix world;
  target->GetTransform(&world);
  PointF corners[4] = {{covered.X, covered.Y},
                       {covered.GetRight(), covered.Y},
                       {covered.X, covered.GetBottom()},
                       {covered.GetRight(), covered.GetBottom()}};
  // Mapping all four corners covers rotated or skewed areas by their bounding box in device
  // pixels.
  world.TransformPoints(corners, 4);
  double left = corners[0].X, top = corners[0].Y, right = left, bottom = top;
  for (const PointF& p : corners) {
    left = std::min<double>(left, p.X);
    top = std::min<double>(top, p.Y);
    right = std::max<double>(right, p.X);
    bottom = std::max<double>(bottom, p.Y);
  }
  // Rounding outward takes in partly covered pixels. Left 10.4 and right 20.6 become 10 and 21, a
  // width of 11.
  left = std::floor(left);
  top = std::floor(top);
  right = std::ceil(right);
  bottom = std::ceil(bottom);
  // Sides of 65536 or more, or an origin beyond 1e9, are refused, so the conversion to INT below
  // cannot overflow.
  if (!(right - left < 65536 && bottom - top < 65536) || std::fabs(left) > 1e9 || std::fabs(top) > 1e9) return;
  m_rect = Rect(INT(left), INT(top), INT(right - left), INT(bottom - top));
  m_bitmap = std::make_unique<Bitmap>(m_rect.Width, m_rect.Height, PixelFormat32bppPARGB);
  // A width of 0 means the bitmap could not be allocated.
  if (m_bitmap->GetWidth() == 0) {
    m_bitmap.reset();
    return;
  }
  m_memoryGraphics = std::make_unique<Graphics>(m_bitmap.get());
  // The picture starts opaque white, and because the destructor copies it with SourceCopy, that
  // white replaces the target's pixels wherever nothing is drawn.
  m_memoryGraphics->Clear(Color(Color::White));
  // Drawing code keeps the target's coordinates: its transform, moved to the picture's origin.
  m_memoryGraphics->SetTransform(&world);
  // Appending applies the shift after the world transform, in device pixels. A point the world
  // maps to (110, 55), with the rect at (100, 50), lands at (10, 5) in the picture.
  m_memoryGraphics->TranslateTransform(-REAL(m_rect.X), -REAL(m_rect.Y), MatrixOrderAppend);
  m_memory = true;
}

// The memory graphics is released before its bitmap is drawn. Save and Restore keep the target's
// transform and compositing mode, and the identity transform puts the picture at its device-pixel
// rect.
CFlickerFreeDC::~CFlickerFreeDC() {
  if (!m_memory) return;
  m_memoryGraphics.reset();
  const GraphicsState state = m_target->Save();
  m_target->ResetTransform();
  m_target->SetCompositingMode(CompositingModeSourceCopy);
  m_target->DrawImage(m_bitmap.get(), REAL(m_rect.X), REAL(m_rect.Y));
  m_target->Restore(state);
}

}  // namespace Gdiplus

// ---- paths and shapes ----

void AddRoundRectToPath(GraphicsPath& path, const RectF& rect, float d, bool squareBottomLeft) {
  // d is the arc diameter. Straight edges are added only where the side is longer than the arcs
  // take, so a rect narrower than 2d gets arcs alone.
  if (!Finite(rect) || !Finite(d)) return;
  const REAL x = rect.X, y = rect.Y, w = rect.Width, h = rect.Height;
  path.StartFigure();
  path.AddArc(x, y, d, d, 180, 90);
  if (w - 2 * d > 0) path.AddLine(x + d, y, x + w - d, y);
  path.AddArc(x + w - d, y, d, d, 270, 90);
  if (h - 2 * d > 0) path.AddLine(x + w, y + d, x + w, y + h - d);
  path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
  // The bottom edge runs on to x and the left edge rises to y + d, with no arc at that corner.
  if (squareBottomLeft) {
    if (w - d > 0) path.AddLine(x + w - d, y + h, x, y + h);
    if (h - d > 0) path.AddLine(x, y + h, x, y + d);
  } else {
    if (w - 2 * d > 0) path.AddLine(x + w - d, y + h, x + d, y + h);
    path.AddArc(x, y + h - d, d, d, 90, 90);
    if (h - 2 * d > 0) path.AddLine(x, y + h - d, x, y + d);
  }
  path.CloseFigure();
}

namespace {

// A rejected rect or diameter leaves the path empty, and nothing is drawn.
void OutlineRoundRect(Graphics* g, const Pen* pen, const RectF& rect, float d, bool squareBottomLeft) {
  if (!g || !pen) return;
  GraphicsPath path;
  AddRoundRectToPath(path, rect, d, squareBottomLeft);
  if (path.GetPointCount() > 0) g->DrawPath(pen, &path);
}

void FillRoundRectPath(Graphics* g, const Brush* brush, const RectF& rect, float d, bool squareBottomLeft) {
  if (!g || !brush) return;
  GraphicsPath path;
  AddRoundRectToPath(path, rect, d, squareBottomLeft);
  if (path.GetPointCount() > 0) g->FillPath(brush, &path);
}

}  // namespace

void DrawRoundRect(Graphics* g, const Pen* pen, const RectF& rect, float d) { OutlineRoundRect(g, pen, rect, d, false); }
void DrawRoundRectSquareCorner(Graphics* g, const Pen* pen, const RectF& rect, float d) {
  OutlineRoundRect(g, pen, rect, d, true);
}
void FillRoundRect(Graphics* g, const Brush* brush, const RectF& rect, float d) { FillRoundRectPath(g, brush, rect, d, false); }
void FillRoundRectSquareCorner(Graphics* g, const Brush* brush, const RectF& rect, float d) {
  FillRoundRectPath(g, brush, rect, d, true);
}

// a is the share of the length taken by the head, and b the shaft thickness as a share of half the
// cross-size. Directions 1 and 4 are horizontal and all others vertical. For w=20, h=10, a=0.5 and
// b=0.4, the shaft spans y 3 to 7, the head starts at x 10, and the tip is at (20, 5).
void AddArrowToPath(GraphicsPath& path, const RectF& rect, int direction, float a, float b) {
  if (!Finite(rect) || !Finite(a) || !Finite(b)) return;
  const REAL w = rect.Width, h = rect.Height;
  PointF p[7];
  if (direction == 1 || direction == 4) {  // pointing right
    const REAL m = h / 2, head = (1 - a) * w;
    p[0] = {0, (1 - b) * m};
    p[1] = {head, (1 - b) * m};
    p[2] = {head, 0};
    p[3] = {w, m};
    p[4] = {head, h};
    p[5] = {head, (1 + b) * m};
    p[6] = {0, (1 + b) * m};
  } else {  // pointing down
    const REAL m = w / 2, head = (1 - a) * h;
    p[0] = {(1 - b) * m, 0};
    p[1] = {(1 - b) * m, head};
    p[2] = {0, head};
    p[3] = {m, h};
    p[4] = {w, head};
    p[5] = {(1 + b) * m, head};
    p[6] = {(1 + b) * m, 0};
  }
  for (PointF& q : p) {
    // Directions 1 and 2 mirror both axes inside the rect, turning the arrow to point left or up.
    if (direction == 1 || direction == 2) q = {rect.X + w - q.X, rect.Y + h - q.Y};  // turned by 180 degrees
    else q = {rect.X + q.X, rect.Y + q.Y};
  }
  path.StartFigure();
  path.AddLines(p, 7);
  path.CloseFigure();
}

void FillArrow(Graphics* g, const Brush* brush, const RectF& rect, int direction, float a, float b) {
  if (!g || !brush) return;
  GraphicsPath path;
  AddArrowToPath(path, rect, direction, a, b);
  if (path.GetPointCount() > 0) g->FillPath(brush, &path);
}

// An alignment of 0 puts the rect at the start and 2 at the end, and any other value centres it. A
// width of 20 centred in X=0, W=100 lands at 40; a size larger than the container gives a negative
// offset.
RectF AlignRectInRect(const SizeF& size, const RectF& container, int horizontal, int vertical) {
  auto place = [](REAL start, REAL extent, REAL length, int alignment) {
    if (alignment == 0) return start;
    if (alignment == 2) return start + extent - length;
    return start + (extent - length) / 2;
  };
  return RectF(place(container.X, container.Width, size.Width, horizontal),
               place(container.Y, container.Height, size.Height, vertical), size.Width, size.Height);
}

// Grows the rect just enough to take in the point. Rect (0, 0, 10, 10) and point (15, -5) give (0,
// -5, 15, 15).
RectF UnionRectPoint(const RectF& rect, const PointF& point) {
  const REAL x = std::min(point.X, rect.X);
  const REAL y = std::min(point.Y, rect.Y);
  return RectF(x, y, std::max(rect.X + rect.Width, point.X) - x, std::max(rect.Y + rect.Height, point.Y) - y);
}

// ---- images ----

void DrawImageFaded(Graphics* g, Image* image, float x, float y, float opacity, float grey) {
  // An opacity of zero, below zero or NaN draws nothing.
  if (!g || !image || !(opacity > 0)) return;
  if (!(grey > 0)) grey = 0;  // not a number: no greying
  if (opacity >= 1 && grey <= 0) {
    g->DrawImage(image, x, y);
    return;
  }
  opacity = std::min(opacity, 1.0f);
  const REAL d = std::min(grey, 1.0f);
  // Each colour channel becomes e times its own value plus d times each other channel. Every row
  // sums to e(1+2d)=1, so white stays white. At d=1, e=1/3, and all three channels become their
  // average, which is full grey.
  const REAL e = 1 / (2 * d + 1);
  ColorMatrix m{};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) m.m[row][column] = row == column ? e : e * d;
  // Alpha is scaled by opacity, and the last diagonal must be 1 for the matrix to be valid.
  m.m[3][3] = opacity;
  m.m[4][4] = 1;
  ImageAttributes attributes;
  attributes.SetColorMatrix(&m);
  const REAL w = REAL(image->GetWidth()), h = REAL(image->GetHeight());
  g->DrawImage(image, RectF(x, y, w, h), 0, 0, w, h, UnitPixel, &attributes);
}

// ---- text ----

void DrawTextAtPoint(Graphics* g, const PointF& point, const std::string& text, const Font* font, ARGB colour,
                     int horizontal, int vertical) {
  // The ints are cast straight to StringAlignment, so 0 is near, 1 centre and 2 far. A zero-size
  // layout rect places the text around the point and never wraps it.
  if (!g || !font) return;
  StringFormat format;
  format.SetAlignment(StringAlignment(horizontal));
  format.SetLineAlignment(StringAlignment(vertical));
  SolidBrush brush{Color(colour)};
  const std::u16string wide = Wide(text);
  g->DrawString(wide.c_str(), -1, font, RectF(point.X, point.Y, 0, 0), &format, &brush);
}

// A font is built for each call, sized in pixels.
void DrawTextAtPointWithFontName(Graphics* g, const PointF& point, const std::string& text, const std::string& family,
                                 float size, int style, ARGB colour, int horizontal, int vertical) {
  const std::u16string name = Wide(family);
  Font font(name.c_str(), size, style, UnitPixel);
  DrawTextAtPoint(g, point, text, &font, colour, horizontal, vertical);
}

void DrawTextInRect(Graphics* g, const RectF& rect, const std::string& text, const Font* font, ARGB colour,
                    int horizontal, int vertical, bool wrap) {
  if (!g || !font || !Finite(rect)) return;
  // Without wrap the text stays on one line, and anything past the rect is clipped.
  StringFormat format(wrap ? 0 : StringFormatFlagsNoWrap);
  format.SetAlignment(StringAlignment(horizontal));
  format.SetLineAlignment(StringAlignment(vertical));
  SolidBrush brush{Color(colour)};
  const std::u16string wide = Wide(text);
  g->DrawString(wide.c_str(), -1, font, rect, &format, &brush);
}

void DrawTextInRectWithFontName(Graphics* g, const RectF& rect, const std::string& text, const std::string& family,
                                float size, int style, ARGB colour, int horizontal, int vertical, bool wrap) {
  const std::u16string name = Wide(family);
  Font font(name.c_str(), size, style, UnitPixel);
  DrawTextInRect(g, rect, text, &font, colour, horizontal, vertical, wrap);
}

// The layout height is fixed at 1000. A null argument, a non-finite width or a failed measure
// gives an empty rect.
RectF MeasureText(Graphics* g, const std::string& text, const Font* font, float layoutWidth) {
  RectF box;
  if (!g || !font || !Finite(layoutWidth)) return box;
  const std::u16string wide = Wide(text);
  if (g->MeasureString(wide.c_str(), -1, font, RectF(0, 0, layoutWidth, 1000), &box) != Ok) box = RectF();
  return box;
}

RectF MeasureTextWithFamily(Graphics* g, const std::string& text, const FontFamily* family, float size, int style,
                            float layoutWidth) {
  if (!family) return RectF();
  Font font(family, size, style, UnitPixel);
  return MeasureText(g, text, &font, layoutWidth);
}

RectF MeasureTextWithFontName(Graphics* g, const std::string& text, const std::string& family, float size, int style,
                              float layoutWidth) {
  const std::u16string name = Wide(family);
  FontFamily f(name.c_str());
  return MeasureTextWithFamily(g, text, &f, size, style, layoutWidth);
}

// ---- start-up ----

void StartGdiplus() {
  // call_once runs start-up once per process even across threads. Later calls do nothing, even if
  // the first one failed and the token stayed 0.
  static std::once_flag once;
  std::call_once(once, [] {
    GdiplusStartupInput input;  // version 1, no debug callback, nothing suppressed
    std::uintptr_t token = 0;
    if (GdiplusStartup(&token, &input, nullptr) == Ok) g_gdiplusToken.store(token);
  });
}

std::uintptr_t GetGdiplusToken() { return g_gdiplusToken.load(); }

// The current hooks are copied and only startDrawing is replaced, so the other hooks are written
// back unchanged.
void InstallDrawingStartHook() {
  StartupHooks hooks = GetStartupHooks();
  hooks.startDrawing = &StartGdiplus;
  SetStartupHooks(hooks);
}
