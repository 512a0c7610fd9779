// The integer region of update and clip areas (disjoint rectangles) and the rectangle helpers of
// the platform (SetRect, IntersectRect, UnionRect, ...).
#include <algorithm>

#include "internal.h"

namespace plat::win {

// Rectangles are half-open, so a zero or negative width or height is empty. For example {5,5,5,9}
// is empty, and so is {6,6,4,4}.
bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT RectIntersect(const RECT& a, const RECT& b) {
  // The intersection takes the larger left and top and the smaller right and bottom. For
  // {0,0,10,10} and {5,5,20,20} that gives {5,5,10,10}. Disjoint inputs give an inverted
  // rectangle, such as {6,6,4,4}, which is returned as an all-zero RECT so that every empty result
  // looks the same.
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return RectEmpty(r) ? RECT{} : r;
}

RECT RectOffset(RECT r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  return r;
}

// Right and bottom edges are exclusive, so {0,0,10,10} holds x 0..9 and y 0..9.
bool RectContains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

namespace {

// p minus e, as up to four rectangles.
void SubtractInto(const RECT& p, const RECT& e, std::vector<RECT>& out) {
  // The full-width bands above and below the overlap come first, then the side strips limited to
  // the overlap's rows, so the pieces never overlap each other. For p {0,0,10,10} and e {3,3,6,6}
  // this gives {0,0,10,3}, {0,6,10,10}, {0,3,3,6} and {6,3,10,6}.
  RECT i = RectIntersect(p, e);
  if (RectEmpty(i)) {
    out.push_back(p);
    return;
  }
  if (i.top > p.top) out.push_back({p.left, p.top, p.right, i.top});
  if (i.bottom < p.bottom) out.push_back({p.left, i.bottom, p.right, p.bottom});
  if (i.left > p.left) out.push_back({p.left, i.top, i.left, i.bottom});
  if (i.right < p.right) out.push_back({i.right, i.top, p.right, i.bottom});
}

}  // namespace

// The region stays a set of disjoint rectangles: each stored rectangle is cut out of the incoming
// pieces in turn, so only uncovered parts get appended. If every piece is used up, r was already
// covered and the region is left unchanged.
void Region::Add(const RECT& r) {
  if (RectEmpty(r)) return;
  std::vector<RECT> pieces{r}, next;
  for (const RECT& e : m_rects) {
    next.clear();
    for (const RECT& p : pieces) SubtractInto(p, e, next);
    pieces.swap(next);
    if (pieces.empty()) return;
  }
  m_rects.insert(m_rects.end(), pieces.begin(), pieces.end());
  // Past kMaxRects the region collapses to its bounding box. The result still covers everything
  // and is trivially disjoint, but it may also take in area that was never added.
  if (m_rects.size() > kMaxRects) {
    RECT b = Bounds();
    m_rects.assign(1, b);
  }
}

void Region::Add(const Region& other) {
  for (const RECT& r : other.m_rects) Add(r);
}

void Region::Subtract(const RECT& r) {
  if (RectEmpty(r)) return;
  std::vector<RECT> out;
  // Every piece of a rectangle lies inside that rectangle, so splitting disjoint rectangles keeps
  // the region disjoint. The count can grow by up to three per rectangle and is not capped here.
  for (const RECT& p : m_rects) SubtractInto(p, r, out);
  m_rects.swap(out);
}

void Region::Intersect(const RECT& r) {
  std::vector<RECT> out;
  // Clipping each disjoint rectangle to r keeps them disjoint, and empty results are dropped.
  for (const RECT& p : m_rects) {
    RECT i = RectIntersect(p, r);
    if (!RectEmpty(i)) out.push_back(i);
  }
  m_rects.swap(out);
}

Region Region::Intersected(const Region& other) const {
  Region out;
  // Every pair is intersected, so the cost is the product of the two counts.
  for (const RECT& a : m_rects)
    for (const RECT& b : other.m_rects) {
      RECT i = RectIntersect(a, b);
      if (!RectEmpty(i)) out.m_rects.push_back(i);  // both sets are disjoint, so are the pieces
    }
  return out;
}

void Region::Offset(int dx, int dy) {
  for (RECT& r : m_rects) r = RectOffset(r, dx, dy);
}

RECT Region::Bounds() const {
  // An empty region reports an all-zero RECT. Otherwise the box starts from the first rectangle,
  // so no zero corner gets merged in.
  if (m_rects.empty()) return RECT{};
  RECT b = m_rects[0];
  for (const RECT& r : m_rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

}  // namespace plat::win

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(RECT* rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL IsRectEmpty(const RECT* rect) { return !rect || plat::win::RectEmpty(*rect); }

BOOL PtInRect(const RECT* rect, POINT point) { return rect && plat::win::RectContains(*rect, point); }

BOOL OffsetRect(RECT* rect, int dx, int dy) {
  if (!rect) return FALSE;
  *rect = plat::win::RectOffset(*rect, dx, dy);
  return TRUE;
}

BOOL InflateRect(RECT* rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  *out = plat::win::RectIntersect(*a, *b);
  return !plat::win::RectEmpty(*out);
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  bool ea = plat::win::RectEmpty(*a), eb = plat::win::RectEmpty(*b);
  if (ea && eb) *out = RECT{};
  else if (ea) *out = *b;
  else if (eb) *out = *a;
  else
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  return !plat::win::RectEmpty(*out);
}

BOOL EqualRect(const RECT* a, const RECT* b) { return a && b && *a == *b; }

BOOL CopyRect(RECT* out, const RECT* in) {
  if (!out || !in) return FALSE;
  *out = *in;
  return TRUE;
}
