// Brushes (solid, hatch, texture, linear and path gradients) and pens, and how they become cairo
// sources and strokes.
#include "internal.h"

#include <algorithm>
#include <cstdio>

namespace Gdiplus {
using detail::kPi;

namespace {

// ARGB keeps alpha in the top byte, then red, green and blue. Each byte is scaled to 0..1 as the
// straight (not premultiplied) colour of a cairo stop.
void SetRgba(cairo_pattern_t* p, double offset, ARGB c) {
  cairo_pattern_add_color_stop_rgba(p, offset, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0,
                                    (c >> 24) / 255.0);
}
// Interpolates each of the four bytes separately with t held to 0..1, e.g. 0xFF000000 to
// 0xFFFFFFFF at t 0.5 gives 0xFF808080, because 127.5 rounds to 128.
ARGB Lerp(ARGB a, ARGB b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  ARGB r = 0;
  for (int s = 0; s < 32; s += 8) {
    double va = (a >> s) & 255, vb = (b >> s) & 255;
    r |= ARGB(std::lround(va + (vb - va) * t)) << s;
  }
  return r;
}
// A blend needs at least two points, with the first position exactly 0 and the last exactly 1.
Status CheckBlend(const REAL* factors, const REAL* positions, INT count) {
  if (!factors || !positions || count < 2) return InvalidParameter;
  if (positions[0] != 0.0f || positions[count - 1] != 1.0f) return InvalidParameter;
  return Ok;
}
void TriangularBlend(REAL focus, REAL scale, std::vector<REAL>& f, std::vector<REAL>& p) {
  focus = std::clamp(focus, 0.0f, 1.0f);
  scale = std::clamp(scale, 0.0f, 1.0f);
  // A focus at either end needs only two points; otherwise the peak sits at the focus, e.g. focus
  // 0.25 with scale 1 gives factors 0, 1, 0 at positions 0, 0.25, 1.
  if (focus <= 0) f = {scale, 0}, p = {0, 1};
  else if (focus >= 1) f = {0, scale}, p = {0, 1};
  else f = {0, scale, 0}, p = {0, focus, 1};
}
void BellBlend(REAL focus, REAL scale, std::vector<REAL>& f, std::vector<REAL>& p) {
  focus = std::clamp(focus, 0.0f, 1.0f);
  scale = std::clamp(scale, 0.0f, 1.0f);
  f.clear();
  p.clear();
  // Each side of the focus gets 16 steps of a raised cosine, going from 0 at the ends to the scale
  // at the focus.
  const int n = 16;
  for (int i = 0; i <= 2 * n; ++i) {
    double pos = i <= n ? focus * i / n : focus + (1 - focus) * (i - n) / n;
    double u = i <= n ? double(i) / n : double(2 * n - i) / n;  // 0 at the ends, 1 at the focus
    double v = 0.5 - 0.5 * std::cos(kPi * u);
    // Skips positions that do not advance. This happens on a side of zero length when the focus is
    // 0 or 1, and it keeps the positions strictly rising.
    if (!p.empty() && REAL(pos) <= p.back()) continue;
    p.push_back(REAL(pos));
    f.push_back(REAL(scale * v));
  }
  // Pins the end to exactly 1, because focus plus the rest computed in floating point may land
  // slightly off and CheckBlend's rule needs exactly 1.
  p.back() = 1;
}
// A singular transform falls back to the identity, so the pattern still gets a usable matrix.
cairo_matrix_t InverseOf(const Matrix& m) {
  cairo_matrix_t c = detail::ToCairo(m);
  if (cairo_matrix_invert(&c) != CAIRO_STATUS_SUCCESS) cairo_matrix_init_identity(&c);
  return c;
}

// 8 x 8 hatch cells: one byte a row, the high bit at the left.
const BYTE kHatch[HatchStyleTotal][8] = {
    {0xFF, 0, 0, 0, 0, 0, 0, 0}, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    {0x80, 0, 0, 0, 0x08, 0, 0, 0}, {0x80, 0, 0x08, 0, 0x80, 0, 0x08, 0},
    {0x88, 0, 0x22, 0, 0x88, 0, 0x22, 0}, {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22},
    {0xAA, 0x44, 0xAA, 0x11, 0xAA, 0x44, 0xAA, 0x11}, {0xAA, 0x55, 0xAA, 0x51, 0xAA, 0x55, 0xAA, 0x15},
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, {0xEE, 0x55, 0xBB, 0x55, 0xEE, 0x55, 0xBB, 0x55},
    {0xEE, 0x77, 0xBB, 0xDD, 0xEE, 0x77, 0xBB, 0xDD}, {0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB},
    {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF}, {0x7F, 0xFF, 0xF7, 0xFF, 0x7F, 0xFF, 0xF7, 0xFF},
    {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11}, {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},
    {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99}, {0x33, 0x66, 0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99},
    {0xC1, 0xE0, 0x70, 0x38, 0x1C, 0x0E, 0x07, 0x83}, {0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1},
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0},
    {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}, {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0},
    {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0},
    {0, 0, 0x88, 0x44, 0x22, 0x11, 0, 0}, {0, 0, 0x11, 0x22, 0x44, 0x88, 0, 0},
    {0xF0, 0, 0, 0, 0x0F, 0, 0, 0}, {0x80, 0x80, 0x80, 0x80, 0x08, 0x08, 0x08, 0x08},
    {0x80, 0x08, 0x40, 0x02, 0x10, 0x01, 0x20, 0x04}, {0xB1, 0x30, 0x03, 0x1B, 0xD8, 0xC0, 0x0C, 0x8D},
    {0x81, 0x42, 0x24, 0x18, 0x81, 0x42, 0x24, 0x18}, {0x00, 0x18, 0xA4, 0x03, 0x00, 0x18, 0xA4, 0x03},
    {0x01, 0x02, 0x04, 0x08, 0x18, 0x24, 0x42, 0x81}, {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08},
    {0x88, 0x54, 0x22, 0x45, 0x88, 0x14, 0x22, 0x51}, {0xAA, 0x55, 0xAA, 0x55, 0xF0, 0xF0, 0xF0, 0xF0},
    {0x00, 0x20, 0x10, 0x20, 0x00, 0x04, 0x08, 0x04}, {0xAA, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00},
    {0x80, 0x00, 0x22, 0x00, 0x08, 0x00, 0x22, 0x00}, {0x03, 0x84, 0x48, 0x30, 0x0C, 0x02, 0x01, 0x01},
    {0xFF, 0x66, 0xFF, 0x99, 0xFF, 0x66, 0xFF, 0x99}, {0x77, 0x89, 0x8F, 0x8F, 0x77, 0x98, 0xF8, 0xF8},
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88}, {0x99, 0x66, 0x66, 0x99, 0x99, 0x66, 0x66, 0x99},
    {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}, {0x82, 0x44, 0x28, 0x10, 0x28, 0x44, 0x82, 0x01},
    {0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10, 0x00},
};

}  // namespace

// ---- Solid and hatch ---------------------------------------------------------------------------

Status SolidBrush::GetColor(Color* c) const {
  if (!c) return SetStatus(InvalidParameter);
  *c = color_;
  return Ok;
}

HatchBrush::HatchBrush(HatchStyle style, const Color& fore, const Color& back)
    : Brush(BrushTypeHatchFill), style_(style), fore_(fore), back_(back) {
  // An out-of-range style is replaced by horizontal, so the later table lookup by style stays
  // inside the table's rows; the brush records InvalidParameter.
  if (style < HatchStyleMin || style > HatchStyleMax) {
    style_ = HatchStyleHorizontal;
    SetStatus(InvalidParameter);
  }
}
Status HatchBrush::GetForegroundColor(Color* c) const {
  if (!c) return SetStatus(InvalidParameter);
  *c = fore_;
  return Ok;
}
Status HatchBrush::GetBackgroundColor(Color* c) const {
  if (!c) return SetStatus(InvalidParameter);
  *c = back_;
  return Ok;
}

// ---- Texture -----------------------------------------------------------------------------------

TextureBrush::TextureBrush(Image* image, WrapMode wrapMode) : Brush(BrushTypeTextureFill), wrap_(wrapMode) {
  // Only a valid Bitmap can serve as a texture. Anything else leaves the brush without an image
  // and with InvalidParameter.
  auto* b = dynamic_cast<Bitmap*>(image);
  if (!b || !DrawAccess::D(*b)->valid) {
    SetStatus(InvalidParameter);
    return;
  }
  // The brush owns this clone in the premultiplied 32-bit format, and Pattern draws from it.
  image_.reset(b->Clone(0, 0, INT(b->GetWidth()), INT(b->GetHeight()), PixelFormat32bppPARGB));
}
TextureBrush::TextureBrush(Image* image, WrapMode wrapMode, const RectF& r) : Brush(BrushTypeTextureFill), wrap_(wrapMode) {
  auto* b = dynamic_cast<Bitmap*>(image);
  if (!b || !DrawAccess::D(*b)->valid) {
    SetStatus(InvalidParameter);
    return;
  }
  image_.reset(b->Clone(r, PixelFormat32bppPARGB));
  // A null clone leaves the brush without an image and marks it InvalidParameter; Pattern then
  // returns null for it.
  if (!image_) SetStatus(InvalidParameter);
}
TextureBrush::TextureBrush(const TextureBrush& o) : Brush(o), wrap_(o.wrap_), transform_(o.transform_) {
  // A copy clones the image as well, so each brush owns its own image.
  if (o.image_) image_.reset(o.image_->Clone(0, 0, INT(o.image_->GetWidth()), INT(o.image_->GetHeight()), PixelFormat32bppPARGB));
}
TextureBrush::~TextureBrush() = default;
Status TextureBrush::SetWrapMode(WrapMode mode) {
  if (mode < WrapModeTile || mode > WrapModeClamp) return SetStatus(InvalidParameter);
  wrap_ = mode;
  return Ok;
}
Status TextureBrush::SetTransform(const Matrix* m) {
  if (!m) return SetStatus(InvalidParameter);
  transform_ = *m;
  return Ok;
}
Status TextureBrush::GetTransform(Matrix* m) const {
  if (!m) return SetStatus(InvalidParameter);
  *m = transform_;
  return Ok;
}
Status TextureBrush::MultiplyTransform(const Matrix* m, MatrixOrder order) { return transform_.Multiply(m, order); }
// Returns a new clone that the caller owns, or null when the brush has no image.
Image* TextureBrush::GetImage() const { return image_ ? image_->Image::Clone() : nullptr; }

// ---- Gradients: what both share --------------------------------------------------------------

Status GradientBrushBase::SetBlend(const REAL* f, const REAL* p, INT n) {
  // A nonzero Status means failure, so a bad blend is both recorded and returned. A valid blend
  // drops preset colours, because Pattern prefers presets over factors.
  if (Status s = CheckBlend(f, p, n)) return SetStatus(s);
  blendFactors_.assign(f, f + n);
  blendPositions_.assign(p, p + n);
  presetColors_.clear();
  return Ok;
}
Status GradientBrushBase::SetInterpolationColors(const Color* c, const REAL* p, INT n) {
  // Follows the same rule as a blend: at least two positions, running from exactly 0 to exactly 1.
  // The blend factors are kept, but Pattern ignores them while preset colours exist.
  if (!c || !p || n < 2 || p[0] != 0.0f || p[n - 1] != 1.0f) return SetStatus(InvalidParameter);
  presetColors_.clear();
  for (INT i = 0; i < n; ++i) presetColors_.push_back(c[i].GetValue());
  presetPositions_.assign(p, p + n);
  return Ok;
}
Status GradientBrushBase::SetBlendTriangularShape(REAL focus, REAL scale) {
  // The computed shape replaces the blend, and dropping the preset colours lets the shape take
  // effect.
  TriangularBlend(focus, scale, blendFactors_, blendPositions_);
  presetColors_.clear();
  return Ok;
}
Status GradientBrushBase::SetBlendBellShape(REAL focus, REAL scale) {
  BellBlend(focus, scale, blendFactors_, blendPositions_);
  presetColors_.clear();
  return Ok;
}
Status GradientBrushBase::SetTransform(const Matrix* m) {
  if (!m) return SetStatus(InvalidParameter);
  transform_ = *m;
  return Ok;
}
Status GradientBrushBase::GetTransform(Matrix* m) const {
  if (!m) return SetStatus(InvalidParameter);
  *m = transform_;
  return Ok;
}
Status GradientBrushBase::MultiplyTransform(const Matrix* m, MatrixOrder order) { return transform_.Multiply(m, order); }

// ---- Linear gradient ---------------------------------------------------------------------------

LinearGradientBrush::LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2)
    : GradientBrushBase(BrushTypeLinearGradient, WrapModeTile), start_(p1), end_(p2), c1_(c1), c2_(c2) {
  // The rectangle spans the two points, so it has zero width for a vertical line and zero height
  // for a horizontal one.
  rect_ = RectF(std::min(p1.X, p2.X), std::min(p1.Y, p2.Y), std::fabs(p2.X - p1.X), std::fabs(p2.Y - p1.Y));
  if (p1.Equals(p2)) SetStatus(OutOfMemory);  // GDI+ refuses a gradient without length
}
LinearGradientBrush::LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2, LinearGradientMode mode)
    : GradientBrushBase(BrushTypeLinearGradient, WrapModeTile), c1_(c1), c2_(c2) {
  // Indexed by LinearGradientMode: horizontal 0 degrees, vertical 90, forward diagonal 45,
  // backward diagonal 135. Only the two diagonal modes are stretched with the rectangle.
  static const REAL angles[4] = {0, 90, 45, 135};
  if (mode < 0 || mode > 3) {
    SetStatus(InvalidParameter);
    mode = LinearGradientModeHorizontal;
  }
  InitAngle(rect, angles[mode], mode >= LinearGradientModeForwardDiagonal);
}
LinearGradientBrush::LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2, REAL angle, bool scalable)
    : GradientBrushBase(BrushTypeLinearGradient, WrapModeTile), c1_(c1), c2_(c2) {
  InitAngle(rect, angle, scalable);
}
void LinearGradientBrush::InitAngle(const RectF& rect, REAL angleDeg, bool scalable) {
  rect_ = rect;
  // A rectangle without width or height is recorded as OutOfMemory, but the gradient line is still
  // computed.
  if (rect.Width == 0 || rect.Height == 0) SetStatus(OutOfMemory);
  double a = std::fmod(double(angleDeg), 360.0);
  if (a < 0) a += 360;
  double rad = a * kPi / 180;
  double dx = std::cos(rad), dy = std::sin(rad);
  // Multiples of 90 degrees are rounded so that no tiny cosine or sine remains, e.g. 90 degrees
  // gives the direction (0, 1) exactly.
  if (std::fmod(a, 90.0) == 0) {
    dx = std::round(dx);
    dy = std::round(dy);
  }
  // For example, 45 degrees over a 200 by 100 rectangle gives (0.707/200, 0.707/100), which
  // normalises to about (0.447, 0.894).
  if (scalable && rect.Width != 0 && rect.Height != 0) {
    // The angle holds in the unit square; stretched with the rectangle, the gradient's normal is
    // (cos / width, sin / height).
    double nx = dx / rect.Width, ny = dy / rect.Height, len = std::hypot(nx, ny);
    dx = nx / len;
    dy = ny / len;
  }
  // The start line passes through the corner least far along the direction, the end line through
  // the farthest one.
  PointF corners[4] = {{rect.X, rect.Y}, {rect.GetRight(), rect.Y}, {rect.GetRight(), rect.GetBottom()}, {rect.X, rect.GetBottom()}};
  double lo = 1e300, hi = -1e300;
  for (auto& c : corners) {
    double d = c.X * dx + c.Y * dy;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  // Start and end are the centre moved along the direction to the two extremes, e.g. angle 0 over
  // x 10 to 110 gives start (10, cy) and end (110, cy).
  double cx = rect.X + rect.Width / 2.0, cy = rect.Y + rect.Height / 2.0, dc = cx * dx + cy * dy;
  start_ = PointF(REAL(cx + (lo - dc) * dx), REAL(cy + (lo - dc) * dy));
  end_ = PointF(REAL(cx + (hi - dc) * dx), REAL(cy + (hi - dc) * dy));
}
Status LinearGradientBrush::SetLinearColors(const Color& c1, const Color& c2) {
  c1_ = c1;
  c2_ = c2;
  return Ok;
}
Status LinearGradientBrush::GetLinearColors(Color* colors) const {
  if (!colors) return SetStatus(InvalidParameter);
  colors[0] = c1_;
  colors[1] = c2_;
  return Ok;
}
Status LinearGradientBrush::GetRectangle(RectF* r) const {
  if (!r) return SetStatus(InvalidParameter);
  *r = rect_;
  return Ok;
}
Status LinearGradientBrush::GetGradientLine(PointF* s, PointF* e) const {
  if (!s || !e) return SetStatus(InvalidParameter);
  *s = start_;
  *e = end_;
  return Ok;
}
Status LinearGradientBrush::SetWrapMode(WrapMode mode) {
  if (mode < WrapModeTile || mode >= WrapModeClamp) return SetStatus(InvalidParameter);
  wrap_ = mode;
  return Ok;
}

// ---- Path gradient -----------------------------------------------------------------------------

PathGradientBrush::PathGradientBrush(const PointF* points, INT count, WrapMode wrapMode)
    : GradientBrushBase(BrushTypePathGradient, wrapMode) {
  // Fewer than two points cannot form a boundary, so the brush stays empty with OutOfMemory and
  // Pattern returns null for it.
  if (!points || count < 2) {
    SetStatus(OutOfMemory);
    return;
  }
  boundary_.assign(points, points + count);
  InitCenter();
}
PathGradientBrush::PathGradientBrush(const GraphicsPath* path) : GradientBrushBase(BrushTypePathGradient, WrapModeClamp) {
  if (!path) {
    SetStatus(InvalidParameter);
    return;
  }
  // Every figure, flattened with a tolerance of 0.25, is appended to one list, so several figures
  // form a single boundary polygon.
  for (auto& fig : path->FlattenedFigures(0.25f)) boundary_.insert(boundary_.end(), fig.begin(), fig.end());
  // InitCenter still runs here; with no points at all, it leaves the centre point unchanged.
  if (boundary_.size() < 2) SetStatus(OutOfMemory);
  InitCenter();
}
void PathGradientBrush::InitCenter() {
  // The centroid of the boundary polygon; the mean of its points when it has no area.
  double a = 0, cx = 0, cy = 0, mx = 0, my = 0;
  size_t n = boundary_.size();
  for (size_t i = 0; i < n; ++i) {
    const PointF& p = boundary_[i];
    const PointF& q = boundary_[(i + 1) % n];
    // Shoelace sums: a collects twice the signed area and cx, cy the first moments, so the
    // centroid is the moment over 3a in either winding. For the square (0,0), (2,0), (2,2), (0,2),
    // a is 8, cx is 24, and the centre x is 24 / 24 = 1.
    double cr = double(p.X) * q.Y - double(q.X) * p.Y;
    a += cr;
    cx += (p.X + q.X) * cr;
    cy += (p.Y + q.Y) * cr;
    mx += p.X;
    my += p.Y;
  }
  // A boundary without area, such as two points or points on one line, uses the mean of its points
  // instead.
  if (std::fabs(a) > 1e-9) centerPoint_ = PointF(REAL(cx / (3 * a)), REAL(cy / (3 * a)));
  else if (n) centerPoint_ = PointF(REAL(mx / n), REAL(my / n));
}
Status PathGradientBrush::GetCenterColor(Color* c) const {
  if (!c) return SetStatus(InvalidParameter);
  *c = center_;
  return Ok;
}
Status PathGradientBrush::SetCenterColor(const Color& c) {
  center_ = c;
  return Ok;
}
Status PathGradientBrush::GetCenterPoint(PointF* p) const {
  if (!p) return SetStatus(InvalidParameter);
  *p = centerPoint_;
  return Ok;
}
Status PathGradientBrush::SetCenterPoint(const PointF& p) {
  centerPoint_ = p;
  return Ok;
}
Status PathGradientBrush::GetSurroundColors(Color* colors, INT* count) const {
  // The caller's count must have room for every surround colour; on success it is set to the
  // number written.
  if (!colors || !count || *count < INT(surround_.size())) return SetStatus(InvalidParameter);
  for (size_t i = 0; i < surround_.size(); ++i) colors[i] = surround_[i];
  *count = INT(surround_.size());
  return Ok;
}
Status PathGradientBrush::SetSurroundColors(const Color* colors, INT* count) {
  // At most one colour per boundary point. Pattern gives points past the list the last colour,
  // e.g. a single colour for a square colours all four corners alike.
  if (!colors || !count || *count < 1 || *count > INT(boundary_.size())) return SetStatus(InvalidParameter);
  surround_.clear();
  for (INT i = 0; i < *count; ++i) surround_.push_back(colors[i].GetValue());
  return Ok;
}
Status PathGradientBrush::GetFocusScales(REAL* x, REAL* y) const {
  if (!x || !y) return SetStatus(InvalidParameter);
  *x = focusX_;
  *y = focusY_;
  return Ok;
}
Status PathGradientBrush::SetFocusScales(REAL x, REAL y) {
  focusX_ = x;
  focusY_ = y;
  return Ok;
}
Status PathGradientBrush::SetWrapMode(WrapMode mode) {
  if (mode < WrapModeTile || mode > WrapModeClamp) return SetStatus(InvalidParameter);
  wrap_ = mode;
  return Ok;
}
Status PathGradientBrush::GetRectangle(RectF* r) const {
  if (!r) return SetStatus(InvalidParameter);
  GraphicsPath p;
  // Returns the bounds of the boundary polygon; with fewer than two points it returns the bounds
  // of an empty path.
  if (boundary_.size() >= 2) p.AddPolygon(boundary_.data(), INT(boundary_.size()));
  return p.GetBounds(r);
}

// ---- Pens --------------------------------------------------------------------------------------

Pen::Pen(const Color& color, REAL width) : color_(color), width_(width) {}
Pen::Pen(const Brush* brush, REAL width) : width_(width) {
  if (!brush) {
    SetStatus(InvalidParameter);
    return;
  }
  // SetBrush turns a solid brush into the pen's colour and clones any other brush.
  SetBrush(brush);
}
// The copy clones the brush, so each pen owns its own brush.
Pen::Pen(const Pen& o)
    : GdiplusBase(), color_(o.color_), brush_(o.brush_ ? o.brush_->Clone() : nullptr), width_(o.width_), dash_(o.dash_),
      pattern_(o.pattern_), dashOffset_(o.dashOffset_), startCap_(o.startCap_), endCap_(o.endCap_), dashCap_(o.dashCap_),
      join_(o.join_), miter_(o.miter_), align_(o.align_), transform_(o.transform_) {}
Pen::~Pen() = default;
Status Pen::SetColor(const Color& color) {
  color_ = color;
  // Setting a colour drops any brush, so PenSource falls back to the colour.
  brush_.reset();
  return Ok;
}
Status Pen::GetColor(Color* c) const {
  if (!c) return SetStatus(InvalidParameter);
  // A pen with a patterned brush has no single colour, so GetColor refuses.
  if (brush_) return SetStatus(InvalidParameter);
  *c = color_;
  return Ok;
}
Status Pen::SetBrush(const Brush* brush) {
  if (!brush) return SetStatus(InvalidParameter);
  if (brush->GetType() == BrushTypeSolidColor) {
    // A solid brush is folded into the colour, so brush_ holds only non-solid brushes and GetColor
    // keeps working.
    color_ = DrawAccess::SolidColor(static_cast<const SolidBrush&>(*brush));
    brush_.reset();
  } else {
    brush_.reset(brush->Clone());
  }
  return Ok;
}
// A pen with only a colour hands out a new solid brush of that colour; the caller owns the result
// either way.
Brush* Pen::GetBrush() const { return brush_ ? brush_->Clone() : new SolidBrush(color_); }
Status Pen::SetWidth(REAL width) {
  width_ = width;
  return Ok;
}
Status Pen::SetDashStyle(DashStyle style) {
  if (style < DashStyleSolid || style > DashStyleCustom) return SetStatus(InvalidParameter);
  dash_ = style;
  return Ok;
}
Status Pen::SetDashPattern(const REAL* p, INT n) {
  if (!p || n <= 0) return SetStatus(InvalidParameter);
  // Every dash and every gap must be positive. A zero or negative entry rejects the whole pattern
  // and keeps the old one.
  for (INT i = 0; i < n; ++i)
    if (p[i] <= 0) return SetStatus(InvalidParameter);
  pattern_.assign(p, p + n);
  // Setting a pattern switches the style to custom, which is the case where DashPatternOf returns
  // it.
  dash_ = DashStyleCustom;
  return Ok;
}
namespace {
std::vector<REAL> DashPatternOf(DashStyle s, const std::vector<REAL>& custom) {
  switch (s) {
    // Lengths are in pen widths and Stroke multiplies them by the line width, e.g. Dash on a pen 2
    // wide gives dashes of 6 and gaps of 2.
    case DashStyleDash: return {3, 1};
    case DashStyleDot: return {1, 1};
    case DashStyleDashDot: return {3, 1, 1, 1};
    case DashStyleDashDotDot: return {3, 1, 1, 1, 1, 1};
    case DashStyleCustom: return custom;
    // Solid and any other style give an empty pattern, which Stroke draws as an undashed line.
    default: return {};
  }
}
}  // namespace
INT Pen::GetDashPatternCount() const { return INT(DashPatternOf(dash_, pattern_).size()); }
Status Pen::GetDashPattern(REAL* p, INT n) const {
  auto pat = DashPatternOf(dash_, pattern_);
  // The buffer must hold the whole pattern; a solid pen has a count of 0, so any non-null buffer
  // is accepted.
  if (!p || n < INT(pat.size())) return SetStatus(InvalidParameter);
  std::copy(pat.begin(), pat.end(), p);
  return Ok;
}
Status Pen::SetLineCap(LineCap start, LineCap end, DashCap dash) {
  startCap_ = start;
  endCap_ = end;
  dashCap_ = dash;
  return Ok;
}
Status Pen::SetTransform(const Matrix* m) {
  if (!m) return SetStatus(InvalidParameter);
  // A singular transform is refused and the current transform is kept.
  if (!m->IsInvertible()) return SetStatus(InvalidParameter);
  transform_ = *m;
  return Ok;
}
Status Pen::GetTransform(Matrix* m) const {
  if (!m) return SetStatus(InvalidParameter);
  *m = transform_;
  return Ok;
}

// ---- Cairo sources -----------------------------------------------------------------------------

cairo_pattern_t* DrawAccess::Pattern(const Brush& brush, const Matrix& ctm) {
  switch (brush.GetType()) {
    case BrushTypeSolidColor: {
      // A solid colour becomes a plain source that does not depend on the matrix.
      ARGB c = static_cast<const SolidBrush&>(brush).color_.GetValue();
      return cairo_pattern_create_rgba(((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0,
                                       (c >> 24) / 255.0);
    }
    case BrushTypeHatchFill: {
      const auto& h = static_cast<const HatchBrush&>(brush);
      // Builds one 8 by 8 tile of premultiplied pixels, repeated with nearest filtering so the
      // hatch keeps hard edges.
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
      // Flushed before the pixels are written directly and marked dirty afterwards, as cairo
      // requires for direct access to image data.
      cairo_surface_flush(s);
      auto* data = cairo_image_surface_get_data(s);
      int stride = cairo_image_surface_get_stride(s);
      std::uint32_t fore = detail::Premultiply(h.fore_.GetValue()), back = detail::Premultiply(h.back_.GetValue());
      // Bit 7 - x of a row's byte picks the foreground colour, e.g. a row byte of 0x80 sets only x
      // 0.
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          reinterpret_cast<std::uint32_t*>(data + y * stride)[x] = (kHatch[h.style_][y] & (0x80 >> x)) ? fore : back;
      cairo_surface_mark_dirty(s);
      cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
      // The pattern keeps its own reference to the surface, so the local reference is released
      // here.
      cairo_surface_destroy(s);
      cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
      cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
      cairo_matrix_t m = detail::ToCairo(ctm);  // hatches stay aligned to the device's pixels
      cairo_pattern_set_matrix(p, &m);
      return p;
    }
    case BrushTypeTextureFill: {
      const auto& t = static_cast<const TextureBrush&>(brush);
      // A texture without an image produces no pattern, and the caller gets null.
      if (!t.image_) return nullptr;
      Image::Data* d = DrawAccess::D(*t.image_);
      cairo_surface_t* src = d->Surface();
      if (!src) return nullptr;
      // Takes a reference so that both paths end by destroying tile exactly once.
      cairo_surface_t* tile = cairo_surface_reference(src);
      if (t.wrap_ == WrapModeTileFlipX || t.wrap_ == WrapModeTileFlipY) {
        bool fx = t.wrap_ == WrapModeTileFlipX;
        // Cairo's reflect mirrors both axes, so a flip mode that mirrors one axis needs a
        // double-size tile holding the image and its mirror. For example, a 16 by 8 image with
        // flip X gives a tile of 32 by 8.
        int w = d->w * (fx ? 2 : 1), h = d->h * (fx ? 1 : 2);
        cairo_surface_destroy(tile);
        tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* c = cairo_create(tile);
        cairo_set_source_surface(c, src, 0, 0);
        cairo_paint(c);
        cairo_matrix_t mirror;
        // The mirror maps x to 2w - x, so the second paint fills the right half with the image
        // reversed; flip Y does the same on the lower half.
        if (fx) cairo_matrix_init(&mirror, -1, 0, 0, 1, 2 * d->w, 0);
        else cairo_matrix_init(&mirror, 1, 0, 0, -1, 0, 2 * d->h);
        cairo_transform(c, &mirror);
        cairo_set_source_surface(c, src, 0, 0);
        cairo_paint(c);
        cairo_destroy(c);
      }
      cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
      cairo_surface_destroy(tile);
      cairo_pattern_set_extend(p, t.wrap_ == WrapModeClamp ? CAIRO_EXTEND_NONE
                                  : t.wrap_ == WrapModeTileFlipXY ? CAIRO_EXTEND_REFLECT
                                                                  : CAIRO_EXTEND_REPEAT);
      // Cairo's pattern matrix maps user space to pattern space, so the brush transform is
      // inverted.
      cairo_matrix_t m = InverseOf(t.transform_);
      cairo_pattern_set_matrix(p, &m);
      return p;
    }
    case BrushTypeLinearGradient: {
      const auto& l = static_cast<const LinearGradientBrush&>(brush);
      cairo_pattern_t* p = cairo_pattern_create_linear(l.start_.X, l.start_.Y, l.end_.X, l.end_.Y);
      ARGB a = l.c1_.GetValue(), b = l.c2_.GetValue();
      // Preset colours take precedence over blend factors, and blend factors over the two plain
      // end colours.
      if (!l.presetColors_.empty()) {
        for (size_t i = 0; i < l.presetColors_.size(); ++i) SetRgba(p, l.presetPositions_[i], l.presetColors_[i]);
      } else if (!l.blendFactors_.empty()) {
        // Each factor picks a colour between c1 and c2 at its position, e.g. factor 0.5 at
        // position 0.5 puts the halfway colour in the middle of the line.
        for (size_t i = 0; i < l.blendFactors_.size(); ++i) SetRgba(p, l.blendPositions_[i], Lerp(a, b, l.blendFactors_[i]));
      } else {
        SetRgba(p, 0, a);
        SetRgba(p, 1, b);
      }
      // Tile repeats the gradient beyond its line; every other mode reflects it.
      cairo_pattern_set_extend(p, l.wrap_ == WrapModeTile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_REFLECT);
      cairo_matrix_t m = InverseOf(l.transform_);
      cairo_pattern_set_matrix(p, &m);
      return p;
    }
    case BrushTypePathGradient: {
      const auto& g = static_cast<const PathGradientBrush&>(brush);
      size_t n = g.boundary_.size();
      if (n < 2) return nullptr;
      // Rings from the boundary (t = 0) to the focus outline (t = 1), one mesh patch an edge a ring;
      // the focus outline itself is filled with the centre colour.
      std::vector<REAL> ts{0, 1};
      // Ring positions come from the preset colours or from the blend; with neither, there is one
      // ring from the boundary to the focus outline.
      if (!g.presetColors_.empty()) ts = g.presetPositions_;
      else if (!g.blendPositions_.empty()) ts = g.blendPositions_;
      ARGB centre = g.center_.GetValue();
      auto colourAt = [&](size_t k, ARGB surround) -> ARGB {
        if (!g.presetColors_.empty()) return g.presetColors_[k];
        // Blend factors run from the surround colour at 0 to the centre colour at 1.
        if (!g.blendFactors_.empty()) return Lerp(surround, centre, g.blendFactors_[k]);
        return k == 0 ? surround : centre;
      };
      // Boundary points beyond the surround list take the list's last colour.
      auto surroundOf = [&](size_t i) { return g.surround_[std::min(i, g.surround_.size() - 1)]; };
      PointF c = g.centerPoint_;
      auto inner = [&](const PointF& p) {
        // The focus outline is the boundary scaled toward the centre by the focus scales; with
        // both scales at 0, it collapses to the centre point.
        return PointF(c.X + g.focusX_ * (p.X - c.X), c.Y + g.focusY_ * (p.Y - c.Y));
      };
      auto at = [&](const PointF& p, double t) {
        PointF q = inner(p);
        return PointF(REAL(p.X + (q.X - p.X) * t), REAL(p.Y + (q.Y - p.Y) * t));
      };
      cairo_pattern_t* mesh = cairo_pattern_create_mesh();
      auto corner = [&](int idx, ARGB col) {
        cairo_mesh_pattern_set_corner_color_rgba(mesh, idx, ((col >> 16) & 255) / 255.0, ((col >> 8) & 255) / 255.0,
                                                 (col & 255) / 255.0, (col >> 24) / 255.0);
      };
      for (size_t i = 0; i < n; ++i) {
        const PointF& p0 = g.boundary_[i];
        const PointF& p1 = g.boundary_[(i + 1) % n];
        ARGB s0 = surroundOf(i), s1 = surroundOf((i + 1) % n);
        // One four-sided patch per ring per edge: corners 0 and 1 lie on the outer ring and
        // corners 2 and 3 on the inner ring, each coloured for its ring and boundary point.
        for (size_t k = 0; k + 1 < ts.size(); ++k) {
          PointF a0 = at(p0, ts[k]), a1 = at(p1, ts[k]), b1 = at(p1, ts[k + 1]), b0 = at(p0, ts[k + 1]);
          cairo_mesh_pattern_begin_patch(mesh);
          cairo_mesh_pattern_move_to(mesh, a0.X, a0.Y);
          cairo_mesh_pattern_line_to(mesh, a1.X, a1.Y);
          cairo_mesh_pattern_line_to(mesh, b1.X, b1.Y);
          cairo_mesh_pattern_line_to(mesh, b0.X, b0.Y);
          corner(0, colourAt(k, s0));
          corner(1, colourAt(k, s1));
          corner(2, colourAt(k + 1, s1));
          corner(3, colourAt(k + 1, s0));
          cairo_mesh_pattern_end_patch(mesh);
        }
        // With a nonzero focus scale the inner outline has area, so a triangle from the centre to
        // each edge of the outline fills it with the innermost ring colour.
        if (g.focusX_ != 0 || g.focusY_ != 0) {
          PointF q0 = inner(p0), q1 = inner(p1);
          ARGB last = colourAt(ts.size() - 1, s0);
          cairo_mesh_pattern_begin_patch(mesh);
          cairo_mesh_pattern_move_to(mesh, c.X, c.Y);
          cairo_mesh_pattern_line_to(mesh, q0.X, q0.Y);
          cairo_mesh_pattern_line_to(mesh, q1.X, q1.Y);
          for (int j = 0; j < 3; ++j) corner(j, last);
          cairo_mesh_pattern_end_patch(mesh);
        }
      }
      cairo_matrix_t m = InverseOf(g.transform_);
      cairo_pattern_set_matrix(mesh, &m);
      return mesh;
    }
  }
  return nullptr;
}

void DrawAccess::PenSource(cairo_t* cr, const Pen& pen, const Matrix& ctm) {
  // Only non-solid brushes reach brush_; when no pattern can be made, the pen's colour is used
  // instead.
  cairo_pattern_t* src = pen.brush_ ? Pattern(*pen.brush_, ctm) : nullptr;
  if (src) {
    cairo_set_source(cr, src);
    // Cairo_set_source takes its own reference, so the local reference is released.
    cairo_pattern_destroy(src);
  } else {
    ARGB c = pen.color_.GetValue();
    cairo_set_source_rgba(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0, (c >> 24) / 255.0);
  }
}

void DrawAccess::Stroke(cairo_t* cr, const Pen& pen, double minDeviceWidth) {
  // The pen transform is applied before the width is measured, so it also scales the line.
  if (!pen.transform_.IsIdentity()) {
    cairo_matrix_t pm = detail::ToCairo(pen.transform_);
    cairo_transform(cr, &pm);
  }
  double w = std::fabs(pen.width_);
  double ux = w, uy = 0, vx = 0, vy = w;
  cairo_user_to_device_distance(cr, &ux, &uy);
  cairo_user_to_device_distance(cr, &vx, &vy);
  // The width is measured by the shorter of its two device lengths, e.g. width 1 under a scale of
  // 0.5 is 0.5 device pixels.
  double dev = std::min(std::hypot(ux, uy), std::hypot(vx, vy));
  if (dev < minDeviceWidth) {
    // Thinner than a pixel: one pixel wide, whatever the transform.
    double ax = minDeviceWidth, ay = 0;
    cairo_device_to_user_distance(cr, &ax, &ay);
    // Converts the device length back to user units, so the line comes out minDeviceWidth pixels
    // wide along the device x axis.
    w = std::hypot(ax, ay);
  }
  cairo_set_line_width(cr, w);
  auto pattern = DashPatternOf(pen.dash_, pen.pattern_);
  if (!pattern.empty()) {
    std::vector<double> d;
    for (REAL v : pattern) d.push_back(v * w);
    // Dash lengths and the offset are scaled by the final width, so dashes grow with thick pens.
    cairo_set_dash(cr, d.data(), int(d.size()), pen.dashOffset_ * w);
    // Dashed lines use the dash cap at every dash end. Undashed lines use the start cap for both
    // ends, since cairo has a single cap.
    cairo_set_line_cap(cr, pen.dashCap_ == DashCapRound ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  } else {
    LineCap cap = pen.startCap_;
    cairo_set_line_cap(cr, cap == LineCapRound || cap == LineCapRoundAnchor ? CAIRO_LINE_CAP_ROUND
                           : cap == LineCapSquare || cap == LineCapSquareAnchor ? CAIRO_LINE_CAP_SQUARE
                                                                                : CAIRO_LINE_CAP_BUTT);
  }
  cairo_set_line_join(cr, pen.join_ == LineJoinRound ? CAIRO_LINE_JOIN_ROUND
                          : pen.join_ == LineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                       : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, pen.miter_);
  cairo_stroke(cr);
}

// ---- Descriptions for the recording back end ---------------------------------------------------

namespace detail {
std::string Hex(ARGB c) {
  char b[12];
  // Eight lower-case hex digits, with alpha first.
  std::snprintf(b, sizeof b, "%08x", c);
  return b;
}
std::string Num(double v) {
  char b[32];
  // %g keeps the text short, e.g. 2.5 prints as 2.5 and 1e-7 as 1e-07.
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
}  // namespace detail

std::string DrawAccess::DescribeBrush(const Brush* b) {
  using detail::Hex;
  using detail::Num;
  // A null brush is described as "null", so the recording back end always gets text.
  if (!b) return "null";
  switch (b->GetType()) {
    case BrushTypeSolidColor: return "solid(" + Hex(static_cast<const SolidBrush*>(b)->color_.GetValue()) + ")";
    case BrushTypeHatchFill: {
      auto* h = static_cast<const HatchBrush*>(b);
      return "hatch(" + std::to_string(h->style_) + "," + Hex(h->fore_.GetValue()) + "," + Hex(h->back_.GetValue()) + ")";
    }
    case BrushTypeTextureFill: {
      auto* t = static_cast<const TextureBrush*>(b);
      return "texture(" + (t->image_ ? std::to_string(t->image_->GetWidth()) + "x" + std::to_string(t->image_->GetHeight()) : "none") +
             ",wrap=" + std::to_string(t->wrap_) + ")";
    }
    case BrushTypeLinearGradient: {
      auto* l = static_cast<const LinearGradientBrush*>(b);
      return "linear(" + Hex(l->c1_.GetValue()) + "," + Hex(l->c2_.GetValue()) + ",(" + Num(l->start_.X) + "," +
             Num(l->start_.Y) + ")-(" + Num(l->end_.X) + "," + Num(l->end_.Y) + "))";
    }
    case BrushTypePathGradient: {
      auto* g = static_cast<const PathGradientBrush*>(b);
      return "pathgradient(" + std::to_string(g->boundary_.size()) + " points,centre=" + Hex(g->center_.GetValue()) +
             ",focus=" + Num(g->focusX_) + "," + Num(g->focusY_) + ")";
    }
  }
  return "?";
}
std::string DrawAccess::DescribePen(const Pen* p) {
  if (!p) return "null";
  // A pen shows its brush description if it has a brush, otherwise its colour, and then its width.
  // Dash, caps and join are added only when they differ from the defaults.
  std::string s = "pen(" + (p->brush_ ? DescribeBrush(p->brush_.get()) : detail::Hex(p->color_.GetValue())) + ",w=" + detail::Num(p->width_);
  if (p->dash_ != DashStyleSolid) s += ",dash=" + std::to_string(p->dash_);
  if (p->startCap_ != LineCapFlat || p->endCap_ != LineCapFlat) s += ",caps=" + std::to_string(p->startCap_) + "/" + std::to_string(p->endCap_);
  if (p->join_ != LineJoinMiter) s += ",join=" + std::to_string(p->join_);
  return s + ")";
}

}  // namespace Gdiplus
