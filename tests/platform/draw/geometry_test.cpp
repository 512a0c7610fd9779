// Matrices, paths and regions.
#include "platform/gdiplus.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Gdiplus;

namespace {

PointF Apply(const Matrix& m, PointF p) {
  m.TransformPoints(&p, 1);
  return p;
}

TEST(DrawMatrix, PrependAndAppendOrders) {
  // Prepend: the new operation acts first; append: last.
  Matrix pre;
  pre.Translate(10, 0);
  pre.Scale(2, 2);  // prepend: scale first, then translate
  PointF p = Apply(pre, PointF(1, 1));
  EXPECT_FLOAT_EQ(p.X, 12);
  EXPECT_FLOAT_EQ(p.Y, 2);

  Matrix app;
  app.Translate(10, 0);
  app.Scale(2, 2, MatrixOrderAppend);  // translate first, then scale
  p = Apply(app, PointF(1, 1));
  EXPECT_FLOAT_EQ(p.X, 22);
  EXPECT_FLOAT_EQ(p.Y, 2);

  Matrix r;
  r.Rotate(90);  // clockwise on screen: +x goes to +y
  p = Apply(r, PointF(1, 0));
  EXPECT_NEAR(p.X, 0, 1e-6);
  EXPECT_NEAR(p.Y, 1, 1e-6);

  Matrix t(1, 0, 0, 1, 5, 7);
  PointF v(1, 2);
  t.TransformVectors(&v, 1);  // vectors ignore the translation
  EXPECT_FLOAT_EQ(v.X, 1);
  EXPECT_FLOAT_EQ(v.Y, 2);

  Matrix inv(2, 0, 0, 4, 6, 8);
  ASSERT_EQ(inv.Invert(), Ok);
  p = Apply(inv, PointF(8, 12));
  EXPECT_FLOAT_EQ(p.X, 1);
  EXPECT_FLOAT_EQ(p.Y, 1);
  Matrix singular(0, 0, 0, 0, 1, 1);
  EXPECT_EQ(singular.Invert(), InvalidParameter);
  EXPECT_EQ(singular.GetLastStatus(), InvalidParameter);
  EXPECT_EQ(singular.GetLastStatus(), Ok);  // read once, then reset
}

TEST(DrawPath, ArcsRunClockwiseFromPlusX) {
  GraphicsPath p;
  p.AddArc(0, 0, 100, 50, 0, 90);  // from the right end down to the bottom middle
  std::vector<PointF> pts(p.GetPointCount());
  p.GetPathPoints(pts.data(), INT(pts.size()));
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_NEAR(pts.front().X, 100, 1e-3);
  EXPECT_NEAR(pts.front().Y, 25, 1e-3);
  EXPECT_NEAR(pts.back().X, 50, 1e-3);
  EXPECT_NEAR(pts.back().Y, 50, 1e-3);

  // On an ellipse the angle is the true angle of the point, not the parameter: 45 degrees on a
  // 200 x 100 ellipse ends where the diagonal from the centre meets it.
  GraphicsPath q;
  q.AddArc(0, 0, 200, 100, 0, 45);
  PointF last;
  q.GetLastPoint(&last);
  EXPECT_NEAR(last.X - 100, last.Y - 50, 1e-3);

  GraphicsPath bad;
  EXPECT_EQ(bad.AddArc(0, 0, 0, 10, 0, 90), InvalidParameter);
}

TEST(DrawPath, CardinalCurvePassesThroughItsPointsWithGdiTension) {
  PointF pts[3] = {{0, 0}, {10, 10}, {20, 0}};
  GraphicsPath p;
  p.AddCurve(pts, 3);
  std::vector<PointF> out(p.GetPointCount());
  std::vector<BYTE> types(out.size());
  p.GetPathPoints(out.data(), INT(out.size()));
  p.GetPathTypes(types.data(), INT(types.size()));
  ASSERT_EQ(out.size(), 7u);  // start + two Béziers
  EXPECT_EQ(types[1], PathPointTypeBezier);
  EXPECT_FLOAT_EQ(out[3].X, 10);
  EXPECT_FLOAT_EQ(out[3].Y, 10);
  EXPECT_FLOAT_EQ(out[6].X, 20);
  // Tangent at the middle point: tension / 3 · (P2 − P0) = 0.5 / 3 · (20, 0).
  EXPECT_NEAR(out[4].X - out[3].X, 20 * 0.5 / 3, 1e-4);
  EXPECT_NEAR(out[4].Y - out[3].Y, 0, 1e-4);
  // Tension 0 gives straight segments.
  GraphicsPath s;
  s.AddCurve(pts, 3, 0);
  std::vector<PointF> st(s.GetPointCount());
  s.GetPathPoints(st.data(), INT(st.size()));
  EXPECT_FLOAT_EQ(st[1].X, 0);
  EXPECT_FLOAT_EQ(st[1].Y, 0);
}

TEST(DrawPath, FlattenAndFillModes) {
  GraphicsPath e;
  e.AddEllipse(0, 0, 100, 100);
  e.Flatten(nullptr, 0.25f);
  std::vector<PointF> pts(e.GetPointCount());
  e.GetPathPoints(pts.data(), INT(pts.size()));
  ASSERT_GT(pts.size(), 16u);
  for (auto& p : pts) EXPECT_NEAR(std::hypot(p.X - 50, p.Y - 50), 50, 0.3);

  // Two nested squares drawn the same way round: alternate leaves a hole, winding does not.
  GraphicsPath nested;
  nested.AddRectangle(RectF(0, 0, 30, 30));
  nested.AddRectangle(RectF(10, 10, 10, 10));
  EXPECT_TRUE(nested.IsVisible(5, 5));
  EXPECT_FALSE(nested.IsVisible(15, 15));
  nested.SetFillMode(FillModeWinding);
  EXPECT_TRUE(nested.IsVisible(15, 15));

  RectF b;
  e.GetBounds(&b);
  EXPECT_NEAR(b.Width, 100, 0.5);
  Pen pen(Color::Black, 4);
  EXPECT_TRUE(e.IsOutlineVisible(99, 50, &pen));
  EXPECT_FALSE(e.IsOutlineVisible(50, 50, &pen));
}

TEST(DrawRegion, CombineModes) {
  // A = (0,0)-(20,20), B = (10,10)-(30,30); probe inside A only, both, B only, neither.
  struct Case {
    CombineMode mode;
    bool aOnly, both, bOnly, none;
  } cases[] = {
      {CombineModeReplace, false, true, true, false}, {CombineModeIntersect, false, true, false, false},
      {CombineModeUnion, true, true, true, false},    {CombineModeXor, true, false, true, false},
      {CombineModeExclude, true, false, false, false}, {CombineModeComplement, false, false, true, false},
  };
  for (const auto& c : cases) {
    Region r(RectF(0, 0, 20, 20));
    r.Combine(Region(RectF(10, 10, 20, 20)), c.mode);
    EXPECT_EQ(r.IsVisible(5, 5), c.aOnly) << c.mode;
    EXPECT_EQ(r.IsVisible(15, 15), c.both) << c.mode;
    EXPECT_EQ(r.IsVisible(25, 25), c.bOnly) << c.mode;
    EXPECT_EQ(r.IsVisible(40, 40), c.none) << c.mode;
  }
  Region inf;
  EXPECT_TRUE(inf.IsInfinite());
  inf.Intersect(RectF(1, 2, 3, 4));
  RectF b;
  inf.GetBounds(&b);
  EXPECT_TRUE(b.Equals(RectF(1, 2, 3, 4)));
  Region empty;
  empty.MakeEmpty();
  EXPECT_TRUE(empty.IsEmpty());
  Matrix m;
  m.Translate(100, 0);
  Region moved(RectF(0, 0, 10, 10));
  moved.Transform(&m);
  EXPECT_TRUE(moved.IsVisible(105, 5));
}

}  // namespace
