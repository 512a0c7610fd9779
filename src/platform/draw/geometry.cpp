// Matrices, paths (arcs, cardinal curves and flattening) and regions.
#include "internal.h"

#include <algorithm>
#include <cfloat>

namespace Gdiplus {
using detail::kPi;

// Equality compares the three scalar fields, then the eight bytes of Data4 one by one.
bool GUID::operator==(const GUID& o) const {
  return Data1 == o.Data1 && Data2 == o.Data2 && Data3 == o.Data3 && std::equal(Data4, Data4 + 8, o.Data4);
}

// Writes the overlap box into c even when a and b are disjoint; the width or height then comes out
// zero or negative, and the return value is whatever IsEmptyArea makes of it. Example:
// a=(0,0,10,10), b=(5,5,10,10) gives c=(5,5,5,5).
bool RectF::Intersect(RectF& c, const RectF& a, const RectF& b) {
  REAL l = std::max(a.X, b.X), t = std::max(a.Y, b.Y);
  REAL r = std::min(a.GetRight(), b.GetRight()), btm = std::min(a.GetBottom(), b.GetBottom());
  c = RectF(l, t, r - l, btm - t);
  return !c.IsEmptyArea();
}
// Produces the smallest box covering both inputs, gaps included. All four edges are read before c
// is written, so c may be the same object as a, as DataBounds relies on.
bool RectF::Union(RectF& c, const RectF& a, const RectF& b) {
  REAL l = std::min(a.X, b.X), t = std::min(a.Y, b.Y);
  REAL r = std::max(a.GetRight(), b.GetRight()), btm = std::max(a.GetBottom(), b.GetBottom());
  c = RectF(l, t, r - l, btm - t);
  return !c.IsEmptyArea();
}

// ---- Matrix ------------------------------------------------------------------------------------

namespace {
// A matrix is six doubles m11 m12 m21 m22 dx dy acting on row vectors: (x,y) maps to (x*m11 +
// y*m21 + dx, x*m12 + y*m22 + dy). The result r applies a and then b. The temporary lets r alias a
// or b.
void Mul(const double* a, const double* b, double* r) {  // r = a then b
  double t[6] = {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
                 a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
  std::copy(t, t + 6, r);
}
// Append applies o after the current transform; Prepend applies it before. Example: if m
// translates by (10,0) and o scales by 2, Append sends (1,0) to (22,0) while Prepend sends it to
// (12,0).
void Combine(double* m, const double* o, MatrixOrder order) {
  if (order == MatrixOrderAppend) Mul(m, o, m);
  else Mul(o, m, m);
}
}  // namespace

// Builds the affine map that sends rect's top-left, top-right and bottom-left corners to dst[0],
// dst[1] and dst[2], so dst needs three points. A zero width or height would divide by zero, so
// the elements are not written. Example: rect (0,0,10,5) with dst (1,1),(21,1),(1,6) gives m11=2,
// m22=1, dx=dy=1.
Matrix::Matrix(const RectF& rect, const PointF* dst) {
  if (!dst || rect.Width == 0 || rect.Height == 0) {
    SetStatus(InvalidParameter);
    return;
  }
  double m11 = (dst[1].X - dst[0].X) / rect.Width, m12 = (dst[1].Y - dst[0].Y) / rect.Width;
  double m21 = (dst[2].X - dst[0].X) / rect.Height, m22 = (dst[2].Y - dst[0].Y) / rect.Height;
  double t[6] = {m11, m12, m21, m22, dst[0].X - rect.X * m11 - rect.Y * m21, dst[0].Y - rect.X * m12 - rect.Y * m22};
  std::copy(t, t + 6, m_);
}
// Elements are narrowed from double to REAL and come out in the order SetElements takes them.
Status Matrix::GetElements(REAL* m) const {
  if (!m) return SetStatus(InvalidParameter);
  for (int i = 0; i < 6; ++i) m[i] = REAL(m_[i]);
  return Ok;
}
Status Matrix::SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) {
  double t[6] = {m11, m12, m21, m22, dx, dy};
  std::copy(t, t + 6, m_);
  return Ok;
}
Status Matrix::Reset() { return SetElements(1, 0, 0, 1, 0, 0); }
Status Matrix::Multiply(const Matrix* o, MatrixOrder order) {
  if (!o) return SetStatus(InvalidParameter);
  Combine(m_, o->m_, order);
  return Ok;
}
Status Matrix::Translate(REAL dx, REAL dy, MatrixOrder order) {
  double t[6] = {1, 0, 0, 1, dx, dy};
  Combine(m_, t, order);
  return Ok;
}
Status Matrix::Scale(REAL sx, REAL sy, MatrixOrder order) {
  double t[6] = {sx, 0, 0, sy, 0, 0};
  Combine(m_, t, order);
  return Ok;
}
// A positive angle turns (1,0) toward (0,1), which is clockwise when y points down.
Status Matrix::Rotate(REAL angle, MatrixOrder order) {
  double r = angle * kPi / 180.0, c = std::cos(r), s = std::sin(r);
  // cos(90°) computes to about 6e-17 rather than 0. Rounding makes 90, 180 and 270 degree turns
  // exact, so IsIdentity and the axis-aligned test in TransformData still hold after them.
  // Multiples beyond 360, such as 450, are caught too.
  if (std::fmod(std::fabs(angle), 90.0) == 0) {  // keep quarter turns exact
    c = std::round(c);
    s = std::round(s);
  }
  double t[6] = {c, s, -s, c, 0, 0};
  Combine(m_, t, order);
  return Ok;
}
// Both branches sandwich the rotation between moving c to the origin and moving it back. With
// Prepend each call goes in front of the previous ones, so the calls run in reverse order to build
// the same sandwich. Only the last call's status is returned.
Status Matrix::RotateAt(REAL angle, const PointF& c, MatrixOrder order) {
  if (order == MatrixOrderAppend) {
    Translate(-c.X, -c.Y, MatrixOrderAppend);
    Rotate(angle, MatrixOrderAppend);
    return Translate(c.X, c.Y, MatrixOrderAppend);
  }
  Translate(c.X, c.Y, MatrixOrderPrepend);
  Rotate(angle, MatrixOrderPrepend);
  return Translate(-c.X, -c.Y, MatrixOrderPrepend);
}
// With this layout x' = x + sx*y and y' = sy*x + y.
Status Matrix::Shear(REAL sx, REAL sy, MatrixOrder order) {
  double t[6] = {1, sy, sx, 1, 0, 0};
  Combine(m_, t, order);
  return Ok;
}
// Inverts the 2x2 part through its adjugate divided by the determinant. The new translation is the
// old one carried through that inverse and negated, so a translation by (3,4) inverts to (-3,-4).
// A zero or non-finite determinant leaves the matrix unchanged.
Status Matrix::Invert() {
  double det = m_[0] * m_[3] - m_[1] * m_[2];
  if (det == 0 || !std::isfinite(det)) return SetStatus(InvalidParameter);
  double t[6] = {m_[3] / det, -m_[1] / det, -m_[2] / det, m_[0] / det, 0, 0};
  t[4] = -(m_[4] * t[0] + m_[5] * t[2]);
  t[5] = -(m_[4] * t[1] + m_[5] * t[3]);
  std::copy(t, t + 6, m_);
  return Ok;
}
// Works in place, computing in double and narrowing to REAL. A count of 0 touches nothing.
Status Matrix::TransformPoints(PointF* pts, INT count) const {
  if (!pts || count < 0) return SetStatus(InvalidParameter);
  for (INT i = 0; i < count; ++i) {
    double x = pts[i].X, y = pts[i].Y;
    pts[i].X = REAL(x * m_[0] + y * m_[2] + m_[4]);
    pts[i].Y = REAL(x * m_[1] + y * m_[3] + m_[5]);
  }
  return Ok;
}
// Drops the translation, so it suits directions and offsets rather than positions.
Status Matrix::TransformVectors(PointF* pts, INT count) const {
  if (!pts || count < 0) return SetStatus(InvalidParameter);
  for (INT i = 0; i < count; ++i) {
    double x = pts[i].X, y = pts[i].Y;
    pts[i].X = REAL(x * m_[0] + y * m_[2]);
    pts[i].Y = REAL(x * m_[1] + y * m_[3]);
  }
  return Ok;
}
// Uses the same determinant test as Invert, so a true result means Invert will succeed.
bool Matrix::IsInvertible() const {
  double det = m_[0] * m_[3] - m_[1] * m_[2];
  return det != 0 && std::isfinite(det);
}
// Comparisons are exact, so any rounding drift from composed operations makes this false.
bool Matrix::IsIdentity() const {
  return m_[0] == 1 && m_[1] == 0 && m_[2] == 0 && m_[3] == 1 && m_[4] == 0 && m_[5] == 0;
}
// A null argument gives false; otherwise all six doubles must match exactly.
bool Matrix::Equals(const Matrix* m) const { return m && std::equal(m_, m_ + 6, m->m_); }

namespace detail {
// Applies the same mapping as TransformPoints but to doubles, without narrowing. nx holds the new
// x so that y's formula still reads the original x.
void ApplyMatrix(const Matrix& m, double& x, double& y) {
  const double* e = DrawAccess::M(m);
  double nx = x * e[0] + y * e[2] + e[4];
  y = x * e[1] + y * e[3] + e[5];
  x = nx;
}
}  // namespace detail

// ---- Paths -------------------------------------------------------------------------------------

namespace {

// Bézier points of an arc: the start point, then three points a segment. Angles in degrees,
// measured on the ellipse itself (not on its parameter), clockwise on screen.
std::vector<PointF> ArcPoints(double x, double y, double w, double h, double start, double sweep) {
  // A sweep past a full turn is clamped, so one call yields at most one full ellipse.
  sweep = std::clamp(sweep, -360.0, 360.0);
  double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
  // The point at parameter u is (cx + rx cos u, cy + ry sin u). The u whose point lies on the ray
  // at angle a from the centre satisfies tan u = rx tan a / ry. Example: with rx=100, ry=50 and
  // a=45°, u is about 63.4°.
  auto param = [&](double deg) {
    double a = deg * kPi / 180;
    return std::atan2(rx * std::sin(a), ry * std::cos(a));
  };
  // One segment per started 90 degrees, and at least one, so sweep 100 gives two 50° segments and
  // sweep 0 gives one degenerate segment. The epsilon keeps exactly 90 or 180 from gaining an
  // extra segment through rounding.
  int n = std::max(1, int(std::ceil(std::fabs(sweep) / 90.0 - 1e-9)));
  std::vector<double> t(n + 1);
  t[0] = param(start);
  for (int i = 1; i <= n; ++i) {
    double a = start + sweep * i / n;
    double v = param(a);
    // Unwrap so the parameter moves the way the sweep does.
    double expect = t[i - 1] + (sweep / n) * kPi / 180;
    while (v - expect > kPi) v -= 2 * kPi;
    while (v - expect < -kPi) v += 2 * kPi;
    t[i] = v;
  }
  // For a full turn the end angle maps back onto the start parameter. Forcing exactly ±2π makes
  // the ellipse close without drift.
  if (std::fabs(sweep) >= 360) t[n] = t[0] + (sweep > 0 ? 2 * kPi : -2 * kPi);
  std::vector<PointF> pts;
  pts.emplace_back(REAL(cx + rx * std::cos(t[0])), REAL(cy + ry * std::sin(t[0])));
  for (int i = 0; i < n; ++i) {
    // k = 4/3·tan(Δ/4) is the usual control-arm length for fitting a cubic to a circular arc,
    // about 0.5523 for 90°. The control points lie along the tangent at each end, scaled by rx and
    // ry for the ellipse.
    double t0 = t[i], t1 = t[i + 1], k = 4.0 / 3.0 * std::tan((t1 - t0) / 4);
    double x0 = cx + rx * std::cos(t0), y0 = cy + ry * std::sin(t0);
    double x3 = cx + rx * std::cos(t1), y3 = cy + ry * std::sin(t1);
    pts.emplace_back(REAL(x0 - k * rx * std::sin(t0)), REAL(y0 + k * ry * std::cos(t0)));
    pts.emplace_back(REAL(x3 + k * rx * std::sin(t1)), REAL(y3 - k * ry * std::cos(t1)));
    pts.emplace_back(REAL(x3), REAL(y3));
  }
  return pts;
}

// Béziers of a cardinal spline: tangent at point i = tension / 3 · (P[i+1] − P[i−1]).
std::vector<PointF> CurvePoints(const PointF* p, int n, double tension, bool closed) {
  // With tension 0 all tangents vanish, the control points sit on the ends, and each segment is
  // straight.
  double c = tension / 3.0;
  // Closed curves wrap the index; the double modulo also maps -1 to n-1. Open curves clamp it, so
  // with n=3 the end tangents are c·(P1−P0) and c·(P2−P1).
  auto at = [&](int i) {
    if (closed) return p[((i % n) + n) % n];
    return p[std::clamp(i, 0, n - 1)];
  };
  std::vector<PointF> tan(n);
  for (int i = 0; i < n; ++i) {
    PointF a = at(i - 1), b = at(i + 1);
    tan[i] = PointF(REAL(c * (b.X - a.X)), REAL(c * (b.Y - a.Y)));
  }
  // The output is the start point followed by three points per segment. Three open points give 7
  // points; three closed points give 10, the last being p[0] again.
  std::vector<PointF> pts{p[0]};
  int segs = closed ? n : n - 1;
  for (int i = 0; i < segs; ++i) {
    int j = (i + 1) % n;
    pts.emplace_back(p[i].X + tan[i].X, p[i].Y + tan[i].Y);
    pts.emplace_back(p[j].X - tan[j].X, p[j].Y - tan[j].Y);
    pts.push_back(p[j]);
  }
  return pts;
}

// Recursively halves the cubic until both control points lie within tol of the chord. When the
// chord is shorter than 1e-9, distance to the start point is used instead, to avoid dividing by
// zero. Only end points are appended, because the caller already holds the start. Depth 16 caps
// the output at 65536 points per curve.
void FlattenBezier(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                   double tol, std::vector<PointF>& out, int depth) {
  double dx = x3 - x0, dy = y3 - y0, len = std::hypot(dx, dy);
  double d1, d2;
  if (len < 1e-9) {
    d1 = std::hypot(x1 - x0, y1 - y0);
    d2 = std::hypot(x2 - x0, y2 - y0);
  } else {
    d1 = std::fabs((x1 - x0) * dy - (y1 - y0) * dx) / len;
    d2 = std::fabs((x2 - x0) * dy - (y2 - y0) * dx) / len;
  }
  if (depth >= 16 || std::max(d1, d2) <= tol) {
    out.emplace_back(REAL(x3), REAL(y3));
    return;
  }
  // m is the curve point at t=0.5. The left half is (p0, a, ab, m) and the right half is (m, bc,
  // c, p3).
  double ax = (x0 + x1) / 2, ay = (y0 + y1) / 2, bx = (x1 + x2) / 2, by = (y1 + y2) / 2, cx = (x2 + x3) / 2,
         cy = (y2 + y3) / 2;
  double abx = (ax + bx) / 2, aby = (ay + by) / 2, bcx = (bx + cx) / 2, bcy = (by + cy) / 2;
  double mx = (abx + bcx) / 2, my = (aby + bcy) / 2;
  FlattenBezier(x0, y0, ax, ay, abx, aby, mx, my, tol, out, depth + 1);
  FlattenBezier(mx, my, bcx, bcy, cx, cy, x3, y3, tol, out, depth + 1);
}

// One subpath as flattened points, plus whether its last point carried the close flag.
struct Figure {
  std::vector<PointF> pts;
  bool closed = false;
};

// Walks points and types in step. A Start, or any point before a figure exists, opens a figure. A
// Bézier type consumes three points and uses the figure's last point as the curve start.
// Everything else, including a Bézier with fewer than two points after it, is a line point. T must
// be at least as long as P.
std::vector<Figure> FlattenToFigures(const std::vector<PointF>& P, const std::vector<BYTE>& T, double tol) {
  std::vector<Figure> figs;
  for (size_t i = 0; i < P.size(); ++i) {
    BYTE t = T[i] & PathPointTypePathTypeMask;
    if (t == PathPointTypeStart || figs.empty()) {
      figs.push_back({});
      figs.back().pts.push_back(P[i]);
    } else if (t == PathPointTypeBezier && i + 2 < P.size()) {
      PointF a = figs.back().pts.back();
      FlattenBezier(a.X, a.Y, P[i].X, P[i].Y, P[i + 1].X, P[i + 1].Y, P[i + 2].X, P[i + 2].Y, tol, figs.back().pts, 0);
      i += 2;
    } else {
      figs.back().pts.push_back(P[i]);
    }
    // i has already moved past a Bézier's two extra points here, so the close flag is read from
    // the curve's end point.
    if (T[i] & PathPointTypeCloseSubpath) figs.back().closed = true;
  }
  return figs;
}

// Casts a ray toward +x and counts edges crossing the point's row. The half-open y test counts a
// vertex on the row once and skips horizontal edges, which also avoids dividing by zero. Edges
// going down add 1 and others subtract 1. All polygons feed one total, so two nested squares of
// the same direction give 2 inside the inner one: filled under Winding, a hole under Alternate.
bool PolysContain(const std::vector<std::vector<PointF>>& polys, FillMode fill, double x, double y) {
  int winding = 0;
  for (const auto& poly : polys) {
    size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
      const PointF& a = poly[i];
      const PointF& b = poly[(i + 1) % n];
      if ((a.Y <= y) != (b.Y <= y)) {
        double xi = a.X + (y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
        if (x < xi) winding += (b.Y > a.Y) ? 1 : -1;
      }
    }
  }
  return fill == FillModeWinding ? winding != 0 : (winding & 1) != 0;
}

}  // namespace

// The next added point starts a new figure if the copied path is empty or ends with a closed
// subpath.
GraphicsPath::GraphicsPath(const PointF* points, const BYTE* types, INT count, FillMode fillMode) : fill_(fillMode) {
  if (!points || !types || count < 0) {
    SetStatus(InvalidParameter);
    return;
  }
  points_.assign(points, points + count);
  types_.assign(types, types + count);
  newFigure_ = count == 0 || (types_.back() & PathPointTypeCloseSubpath);
}

// Appends one point and its type together, keeping points_ and types_ the same length.
void GraphicsPath::AddPoint(REAL x, REAL y, BYTE type) {
  points_.emplace_back(x, y);
  types_.push_back(type);
}
// Starts a figure when one is pending. Otherwise it adds a line point unless it exactly repeats
// the last point, so consecutive segments don't duplicate their shared end.
void GraphicsPath::AddLinePoint(REAL x, REAL y) {
  if (newFigure_ || points_.empty()) {
    AddPoint(x, y, PathPointTypeStart);
    newFigure_ = false;
  } else if (!(points_.back().X == x && points_.back().Y == y)) {
    AddPoint(x, y, PathPointTypeLine);
  }
}
// The first point goes through AddLinePoint, so the curve joins an open figure with a line or
// merges with its last point. The rest are tagged Bézier, which needs count−1 to be a multiple of
// 3 and count to be at least 1.
void GraphicsPath::AddBezierPoints(const PointF* pts, INT count) {
  AddLinePoint(pts[0].X, pts[0].Y);
  for (INT i = 1; i < count; ++i) AddPoint(pts[i].X, pts[i].Y, PathPointTypeBezier);
}

// Also returns the fill mode to Alternate.
Status GraphicsPath::Reset() {
  points_.clear();
  types_.clear();
  newFigure_ = true;
  fill_ = FillModeAlternate;
  return Ok;
}
Status GraphicsPath::SetFillMode(FillMode mode) {
  fill_ = mode;
  return Ok;
}
Status GraphicsPath::StartFigure() {
  newFigure_ = true;
  return Ok;
}
// When a new figure is already pending, the last point belongs to a finished figure and is left
// unflagged.
Status GraphicsPath::CloseFigure() {
  if (!types_.empty() && !newFigure_) types_.back() |= PathPointTypeCloseSubpath;
  newFigure_ = true;
  return Ok;
}
// A point ends a figure when it is the last point or the next point is a Start.
Status GraphicsPath::CloseAllFigures() {
  for (size_t i = 0; i < types_.size(); ++i)
    if (i + 1 == types_.size() || (types_[i + 1] & PathPointTypePathTypeMask) == PathPointTypeStart)
      types_[i] |= PathPointTypeCloseSubpath;
  newFigure_ = true;
  return Ok;
}
// The first point may merge into the open figure; the second is always added, even if it equals
// the first.
Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
  AddLinePoint(x1, y1);
  AddPoint(x2, y2, PathPointTypeLine);
  return Ok;
}
Status GraphicsPath::AddLines(const PointF* pts, INT count) {
  if (!pts || count < 1) return SetStatus(InvalidParameter);
  AddLinePoint(pts[0].X, pts[0].Y);
  for (INT i = 1; i < count; ++i) AddPoint(pts[i].X, pts[i].Y, PathPointTypeLine);
  return Ok;
}
// The arc joins the current figure through AddBezierPoints, connected by a line from its last
// point.
Status GraphicsPath::AddArc(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  if (w <= 0 || h <= 0) return SetStatus(InvalidParameter);
  auto pts = ArcPoints(x, y, w, h, start, sweep);
  AddBezierPoints(pts.data(), INT(pts.size()));
  return Ok;
}
Status GraphicsPath::AddBezier(REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4) {
  PointF p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  AddBezierPoints(p, 4);
  return Ok;
}
Status GraphicsPath::AddBeziers(const PointF* pts, INT count) {
  // Valid counts are 1 + 3k with k ≥ 1: 4, 7, 10 and so on.
  if (!pts || count < 4 || (count - 1) % 3 != 0) return SetStatus(InvalidParameter);
  AddBezierPoints(pts, count);
  return Ok;
}
Status GraphicsPath::AddCurve(const PointF* pts, INT count, REAL tension) {
  if (!pts || count < 2) return SetStatus(InvalidParameter);
  auto b = CurvePoints(pts, count, tension, false);
  AddBezierPoints(b.data(), INT(b.size()));
  return Ok;
}
// Always forms its own figure and closes it, so the last Bézier ends back on the first point.
Status GraphicsPath::AddClosedCurve(const PointF* pts, INT count, REAL tension) {
  if (!pts || count < 3) return SetStatus(InvalidParameter);
  auto b = CurvePoints(pts, count, tension, true);
  newFigure_ = true;
  AddBezierPoints(b.data(), INT(b.size()));
  return CloseFigure();
}
// Zero-size rectangles are accepted. The corners run top-left, top-right, bottom-right,
// bottom-left. newFigure_ stays set, so the next addition starts a new figure.
Status GraphicsPath::AddRectangle(const RectF& r) {
  if (r.Width < 0 || r.Height < 0) return SetStatus(InvalidParameter);
  newFigure_ = true;
  AddPoint(r.X, r.Y, PathPointTypeStart);
  AddPoint(r.X + r.Width, r.Y, PathPointTypeLine);
  AddPoint(r.X + r.Width, r.Y + r.Height, PathPointTypeLine);
  AddPoint(r.X, r.Y + r.Height, PathPointTypeLine | PathPointTypeCloseSubpath);
  return Ok;
}
// Ok is returned whatever each AddRectangle call reports.
Status GraphicsPath::AddRectangles(const RectF* rects, INT count) {
  if (!rects || count < 0) return SetStatus(InvalidParameter);
  for (INT i = 0; i < count; ++i) AddRectangle(rects[i]);
  return Ok;
}
Status GraphicsPath::AddEllipse(REAL x, REAL y, REAL w, REAL h) {
  if (w < 0 || h < 0) return SetStatus(InvalidParameter);
  // A zero width or height is widened to 1e-6 so the arc still has a nonzero radius. The 360°
  // sweep yields 13 points, the last equal to the first.
  auto pts = ArcPoints(x, y, std::max(w, 1e-6f), std::max(h, 1e-6f), 0, 360);
  newFigure_ = true;
  AddBezierPoints(pts.data(), INT(pts.size()));
  return CloseFigure();
}
// Because a figure is pending, the centre becomes a Start. A line then runs to the arc's first
// point, the arc follows, and closing returns to the centre.
Status GraphicsPath::AddPie(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  if (w <= 0 || h <= 0) return SetStatus(InvalidParameter);
  newFigure_ = true;
  AddLinePoint(x + w / 2, y + h / 2);
  auto pts = ArcPoints(x, y, w, h, start, sweep);
  AddPoint(pts[0].X, pts[0].Y, PathPointTypeLine);
  for (size_t i = 1; i < pts.size(); ++i) AddPoint(pts[i].X, pts[i].Y, PathPointTypeBezier);
  return CloseFigure();
}
// Points are added as given, with no removal of repeats.
Status GraphicsPath::AddPolygon(const PointF* pts, INT count) {
  if (!pts || count < 2) return SetStatus(InvalidParameter);
  newFigure_ = true;
  AddPoint(pts[0].X, pts[0].Y, PathPointTypeStart);
  for (INT i = 1; i < count; ++i) AddPoint(pts[i].X, pts[i].Y, PathPointTypeLine);
  return CloseFigure();
}
// Flag bits on every point are kept. The first point's type becomes a line when connect is set and
// an open figure exists, joining the two paths; otherwise its type bits are cleared. Afterwards
// the pending-figure state follows the appended path.
Status GraphicsPath::AddPath(const GraphicsPath* path, bool connect) {
  if (!path) return SetStatus(InvalidParameter);
  for (size_t i = 0; i < path->points_.size(); ++i) {
    BYTE t = path->types_[i];
    if (i == 0 && connect && !newFigure_ && !points_.empty()) t = (t & ~PathPointTypePathTypeMask) | PathPointTypeLine;
    else if (i == 0) t = (t & ~PathPointTypePathTypeMask);
    AddPoint(path->points_[i].X, path->points_[i].Y, t);
  }
  if (!path->points_.empty()) newFigure_ = path->newFigure_;
  return Ok;
}
// A null matrix is a no-op that still returns Ok.
Status GraphicsPath::Transform(const Matrix* m) {
  if (!m) return Ok;
  m->TransformPoints(points_.data(), INT(points_.size()));
  return Ok;
}
// Transforming first makes the tolerance, floored at 0.01, apply in output space. Curves become
// lines and each figure is rebuilt as one Start followed by Line points, with close flags
// restored. newFigure_ is not touched.
Status GraphicsPath::Flatten(const Matrix* m, REAL flatness) {
  if (m) Transform(m);
  auto figs = FlattenToFigures(points_, types_, std::max(flatness, 0.01f));
  points_.clear();
  types_.clear();
  for (const auto& f : figs) {
    for (size_t i = 0; i < f.pts.size(); ++i)
      AddPoint(f.pts[i].X, f.pts[i].Y, i == 0 ? PathPointTypeStart : PathPointTypeLine);
    if (f.closed && !types_.empty()) types_.back() |= PathPointTypeCloseSubpath;
  }
  return Ok;
}
// Returns only point lists. Close flags are not needed because PolysContain closes every polygon
// implicitly.
std::vector<std::vector<PointF>> GraphicsPath::FlattenedFigures(REAL flatness) const {
  std::vector<std::vector<PointF>> out;
  for (auto& f : FlattenToFigures(points_, types_, std::max(flatness, 0.01f)))
    if (!f.pts.empty()) out.push_back(std::move(f.pts));
  return out;
}
// Flattening a copy at 0.1 makes curve bulges count rather than just their control points. A pen
// widens every side by half its width. An empty path leaves the default RectF.
Status GraphicsPath::GetBounds(RectF* bounds, const Matrix* m, const Pen* pen) const {
  if (!bounds) return SetStatus(InvalidParameter);
  *bounds = RectF();
  GraphicsPath copy(*this);
  copy.Flatten(m, 0.1f);
  if (copy.points_.empty()) return Ok;
  double l = DBL_MAX, t = DBL_MAX, r = -DBL_MAX, b = -DBL_MAX;
  for (const auto& p : copy.points_) {
    l = std::min(l, double(p.X));
    t = std::min(t, double(p.Y));
    r = std::max(r, double(p.X));
    b = std::max(b, double(p.Y));
  }
  double grow = pen ? pen->GetWidth() / 2.0 : 0;
  *bounds = RectF(REAL(l - grow), REAL(t - grow), REAL(r - l + 2 * grow), REAL(b - t + 2 * grow));
  return Ok;
}
Status GraphicsPath::GetLastPoint(PointF* p) const {
  if (!p || points_.empty()) return SetStatus(InvalidParameter);
  *p = points_.back();
  return Ok;
}
// A null buffer reports InsufficientBuffer too, not InvalidParameter.
Status GraphicsPath::GetPathPoints(PointF* pts, INT count) const {
  if (!pts || count < GetPointCount()) return SetStatus(InsufficientBuffer);
  std::copy(points_.begin(), points_.end(), pts);
  return Ok;
}
Status GraphicsPath::GetPathTypes(BYTE* types, INT count) const {
  if (!types || count < GetPointCount()) return SetStatus(InsufficientBuffer);
  std::copy(types_.begin(), types_.end(), types);
  return Ok;
}
// Fill hit test using the path's own fill mode; the Graphics argument is unused.
bool GraphicsPath::IsVisible(REAL x, REAL y, const Graphics*) const {
  return PolysContain(FlattenedFigures(0.1f), fill_, x, y);
}
// The hit distance is half the pen width, never less than 0.5. Each segment is tested by
// projecting the point onto it with t clamped to [0,1]. Closed figures include the wrap-around
// segment. Example: segment (0,0)-(10,0) and point (5,0.4) with no pen gives distance 0.4, a hit.
bool GraphicsPath::IsOutlineVisible(REAL x, REAL y, const Pen* pen, const Graphics*) const {
  double half = std::max(pen ? pen->GetWidth() / 2.0 : 0.5, 0.5);
  for (const auto& f : FlattenToFigures(points_, types_, 0.1)) {
    size_t n = f.pts.size(), segs = f.closed ? n : n - 1;
    if (n == 1 && std::hypot(f.pts[0].X - x, f.pts[0].Y - y) <= half) return true;
    for (size_t i = 0; i < segs && n > 1; ++i) {
      PointF a = f.pts[i], b = f.pts[(i + 1) % n];
      double dx = b.X - a.X, dy = b.Y - a.Y, l2 = dx * dx + dy * dy;
      double t = l2 > 0 ? std::clamp(((x - a.X) * dx + (y - a.Y) * dy) / l2, 0.0, 1.0) : 0;
      if (std::hypot(a.X + t * dx - x, a.Y + t * dy - y) <= half) return true;
    }
  }
  return false;
}

// ---- Regions -----------------------------------------------------------------------------------

namespace {
using Elem = Region::Data::Elem;

// Kinds used here: 0 contains nothing, 1 contains everything, 2 holds polygons, and anything else
// defers to sub. A rectangle without positive size becomes kind 0. The rect is kept for the exact
// test, and its polygon serves transforms.
Elem RectElem(const RectF& r) {
  Elem e;
  if (r.Width <= 0 || r.Height <= 0) {
    e.kind = 0;
    return e;
  }
  e.kind = 2;
  e.isRect = true;
  e.rect = r;
  e.polys = {{{r.X, r.Y}, {r.GetRight(), r.Y}, {r.GetRight(), r.GetBottom()}, {r.X, r.GetBottom()}}};
  return e;
}

bool Contains(const Region::Data& d, double x, double y);
bool ElemContains(const Elem& e, double x, double y) {
  switch (e.kind) {
    case 0: return false;
    case 1: return true;
    // The rectangle test is half-open, so two rectangles sharing an edge never both claim it.
    case 2: return e.isRect ? (x >= e.rect.X && x < e.rect.GetRight() && y >= e.rect.Y && y < e.rect.GetBottom())
                            : PolysContain(e.polys, e.fill, x, y);
    default: return Contains(*e.sub, x, y);
  }
}
// Evaluates the chain left to right. The first element replaces, and each later element combines
// its own membership with the running answer by its op. Example: rect A, then Exclude rect B; a
// point in both is outside.
bool Contains(const Region::Data& d, double x, double y) {
  bool in = false;
  for (size_t i = 0; i < d.elems.size(); ++i) {
    bool b = ElemContains(d.elems[i], x, y);
    switch (i == 0 ? CombineModeReplace : d.elems[i].op) {
      case CombineModeReplace: in = b; break;
      case CombineModeIntersect: in = in && b; break;
      case CombineModeUnion: in = in || b; break;
      case CombineModeXor: in = in != b; break;
      case CombineModeExclude: in = in && !b; break;
      // Complement means inside the new element but outside everything before it.
      case CombineModeComplement: in = b && !in; break;
    }
  }
  return in;
}

// Either empty, infinite, or the finite box r.
struct Bounds {
  bool empty = true, inf = false;
  RectF r;
};
Bounds DataBounds(const Region::Data& d);
Bounds ElemBounds(const Elem& e) {
  Bounds b;
  if (e.kind == 1) {
    b.empty = false;
    b.inf = true;
  } else if (e.kind == 2) {
    double l = DBL_MAX, t = DBL_MAX, r = -DBL_MAX, bt = -DBL_MAX;
    for (const auto& poly : e.polys)
      for (const auto& p : poly) {
        l = std::min(l, double(p.X));
        t = std::min(t, double(p.Y));
        r = std::max(r, double(p.X));
        bt = std::max(bt, double(p.Y));
      }
    // Strict comparisons make a polygon with zero width or zero height count as empty.
    if (l < r && t < bt) {
      b.empty = false;
      b.r = RectF(REAL(l), REAL(t), REAL(r - l), REAL(bt - t));
    }
  } else if (e.kind == 3) {
    b = DataBounds(*e.sub);
  }
  return b;
}
// Follows the chain with boxes. Intersect narrows, Union and Xor widen to cover both, Exclude
// keeps the earlier box, and Complement takes the new element's box. The result can be larger than
// the covered area; a rectangle excluding itself still has a nonempty box.
Bounds DataBounds(const Region::Data& d) {
  Bounds a;
  for (size_t i = 0; i < d.elems.size(); ++i) {
    Bounds b = ElemBounds(d.elems[i]);
    switch (i == 0 ? CombineModeReplace : d.elems[i].op) {
      case CombineModeReplace: a = b; break;
      case CombineModeIntersect:
        if (a.empty || b.empty) a = Bounds{};
        else if (a.inf) a = b;
        else if (!b.inf) {
          RectF c;
          if (RectF::Intersect(c, a.r, b.r)) a.r = c;
          else a = Bounds{};
        }
        break;
      case CombineModeUnion:
      case CombineModeXor:
        if (a.empty) a = b;
        else if (b.inf) a = b;
        else if (!a.inf && !b.empty) RectF::Union(a.r, a.r, b.r);
        break;
      case CombineModeExclude: break;
      case CombineModeComplement: a = b; break;
    }
  }
  return a;
}

// Polygons are always transformed. The rect fast path survives only when the matrix has no
// rotation or shear; min and fabs normalise a negative scale.
void TransformData(Region::Data& d, const Matrix& m) {
  const double* e = DrawAccess::M(m);
  bool axis = e[1] == 0 && e[2] == 0;
  for (auto& el : d.elems) {
    if (el.kind == 2) {
      for (auto& poly : el.polys) m.TransformPoints(poly.data(), INT(poly.size()));
      if (el.isRect && axis) {
        PointF p[2] = {{el.rect.X, el.rect.Y}, {el.rect.GetRight(), el.rect.GetBottom()}};
        m.TransformPoints(p, 2);
        el.rect = RectF(std::min(p[0].X, p[1].X), std::min(p[0].Y, p[1].Y), std::fabs(p[1].X - p[0].X),
                        std::fabs(p[1].Y - p[0].Y));
      } else {
        el.isRect = false;
      }
    } else if (el.kind == 3) {
      // Nested data may be shared with other regions through shared_ptr, so it is copied before
      // transforming rather than edited in place.
      auto copy = std::make_shared<Region::Data>(*el.sub);
      TransformData(*copy, m);
      el.sub = copy;
    }
  }
}
}  // namespace

// Uses the same default Data that MakeInfinite installs.
Region::Region() : d_(std::make_shared<Data>()) {}
Region::Region(const RectF& r) : d_(std::make_shared<Data>()) { d_->elems[0] = RectElem(r); }
Region::Region(const Rect& r) : Region(RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height))) {}
// Flattens at 0.1 with the path's fill mode; a path with no points becomes an empty region.
Region::Region(const GraphicsPath* path) : d_(std::make_shared<Data>()) {
  if (!path) {
    SetStatus(InvalidParameter);
    d_->elems[0].kind = 0;
    return;
  }
  Elem e;
  e.kind = 2;
  e.fill = path->GetFillMode();
  e.polys = path->FlattenedFigures(0.1f);
  if (e.polys.empty()) e.kind = 0;
  d_->elems[0] = std::move(e);
}
// Copies share d_. Each mutator builds or installs a fresh Data rather than editing the shared
// one, so sharing is copy-on-write.
Region::Region(const Region& o) : GdiplusBase(), d_(o.d_) {}
Region& Region::operator=(const Region& o) {
  d_ = o.d_;
  return *this;
}
Region::~Region() = default;

Status Region::MakeInfinite() {
  d_ = std::make_shared<Data>();
  return Ok;
}
Status Region::MakeEmpty() {
  d_ = std::make_shared<Data>();
  d_->elems[0].kind = 0;
  return Ok;
}
Status Region::Combine(const Region& other, CombineMode mode) {
  // Replace adopts other's data outright; modes outside the enum are rejected.
  if (mode == CombineModeReplace || mode < 0 || mode > CombineModeComplement) {
    if (mode != CombineModeReplace) return SetStatus(InvalidParameter);
    d_ = other.d_;
    return Ok;
  }
  const Data& o = *other.d_;
  bool selfSingle = d_->elems.size() == 1, otherSingle = o.elems.size() == 1;
  int selfKind = d_->elems[0].kind;
  int otherKind = otherSingle ? o.elems[0].kind : -1;
  // Shortcuts that keep clip chains short.
  if (selfSingle && selfKind == 1 && mode == CombineModeIntersect) { d_ = other.d_; return Ok; }
  if (selfSingle && selfKind == 1 && mode == CombineModeUnion) return Ok;
  if (selfSingle && selfKind == 0 && (mode == CombineModeUnion || mode == CombineModeXor || mode == CombineModeComplement)) {
    d_ = other.d_;
    return Ok;
  }
  if (selfSingle && selfKind == 0 && (mode == CombineModeIntersect || mode == CombineModeExclude)) return Ok;
  if (otherKind == 1 && mode == CombineModeIntersect) return Ok;
  if (otherKind == 0 && (mode == CombineModeUnion || mode == CombineModeXor || mode == CombineModeExclude)) return Ok;
  // Otherwise the chain is copied and other is appended with the mode. A single element is copied
  // in; a longer chain is nested by reference as a kind-3 element.
  auto nd = std::make_shared<Data>(*d_);
  Elem e;
  if (otherSingle) {
    e = o.elems[0];
  } else {
    e.kind = 3;
    e.sub = other.d_;
  }
  e.op = mode;
  nd->elems.push_back(std::move(e));
  d_ = nd;
  return Ok;
}
Status Region::Translate(REAL dx, REAL dy) {
  Matrix m(1, 0, 0, 1, dx, dy);
  return Transform(&m);
}
Status Region::Transform(const Matrix* m) {
  if (!m) return SetStatus(InvalidParameter);
  auto nd = std::make_shared<Data>(*d_);
  TransformData(*nd, *m);
  d_ = nd;
  return Ok;
}
// An infinite region reports a fixed box spanning -4194304 to 4194304 on each axis.
Status Region::GetBounds(RectF* rect, const Graphics*) const {
  if (!rect) return SetStatus(InvalidParameter);
  Bounds b = DataBounds(*d_);
  if (b.inf) *rect = RectF(-4194304.0f, -4194304.0f, 8388608.0f, 8388608.0f);
  else if (b.empty) *rect = RectF();
  else *rect = b.r;
  return Ok;
}
// Emptiness comes from the conservative box. Infinity is only recognised for a one-element chain
// whose element is kind 1.
bool Region::IsEmpty(const Graphics*) const { return DataBounds(*d_).empty; }
bool Region::IsInfinite(const Graphics*) const { return d_->elems.size() == 1 && d_->elems[0].kind == 1; }
bool Region::IsVisible(REAL x, REAL y, const Graphics*) const { return Contains(*d_, x, y); }

}  // namespace Gdiplus
