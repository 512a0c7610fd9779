// The recording back end and GDI+'s last-status rule.
#include "platform/draw_recording.h"
#include "platform/gdiplus.h"

#include <gtest/gtest.h>

using namespace Gdiplus;

namespace {

TEST(DrawRecording, LogsCallsWithArguments) {
  plat::DrawRecording rec;
  Graphics g(&rec);
  Pen pen(Color(255, 255, 0, 0), 2);
  pen.SetDashStyle(DashStyleDot);
  SolidBrush brush(Color(128, 0, 0, 255));
  g.SetSmoothingMode(SmoothingModeHighQuality);
  g.TranslateTransform(10, 20);
  g.SetClip(RectF(0, 0, 5, 5), CombineModeIntersect);
  g.DrawLine(&pen, 1.0f, 2.0f, 3.0f, 4.0f);
  g.FillEllipse(&brush, 0.0f, 0.0f, 8.0f, 4.0f);
  g.DrawArc(&pen, RectF(0, 0, 10, 10), 90, 180);
  Font font(u"Arial", 10, FontStyleRegular, UnitPixel);
  g.DrawString(u"Hi", -1, &font, PointF(3, 4), &brush);
  // Each call is logged as one line, in order. Pens show colour, width and dash as numbers, and
  // brushes show their kind and colour.
  EXPECT_EQ(rec.Text(),
            "SetSmoothingMode 2\n"
            "TranslateTransform (10,20) prepend\n"
            "SetClip (0,0,5,5) intersect\n"
            "DrawLine pen(ffff0000,w=2,dash=2) (1,2)-(3,4)\n"
            "FillEllipse solid(800000ff) (0,0,8,4)\n"
            "DrawArc pen(ffff0000,w=2,dash=2) (0,0,10,10) 90 180\n"
            "DrawString \"Hi\" (3,4,0,0) solid(800000ff) size=10\n");

  // The clip is kept in device space and answered in world space.
  Region clip;
  // The clip was set under the translation (10, 20), so in device space it covers 10 to 15 and 20
  // to 25. Read back under the same transform, it is 0 to 5 again.
  g.GetClip(&clip);
  EXPECT_TRUE(clip.IsVisible(1, 1));
  EXPECT_FALSE(clip.IsVisible(6, 6));
  g.ResetTransform();
  // With an identity transform, world equals device, so the device rectangle shows up directly at
  // (11, 21).
  g.GetClip(&clip);
  EXPECT_TRUE(clip.IsVisible(11, 21));
  EXPECT_TRUE(g.IsVisible(12, 22));
  EXPECT_FALSE(g.IsVisible(2, 2));
}

TEST(DrawRecording, AttachedToAPixelGraphicsAndLastStatus) {
  Bitmap bmp(8, 8, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  plat::DrawRecording rec;
  // After this call, drawing on g both changes the bitmap's pixels and is logged in rec.
  plat::RecordDrawing(g, &rec);
  SolidBrush white(Color::White);
  g.FillRectangle(&white, 0.0f, 0.0f, 8.0f, 8.0f);
  ASSERT_EQ(rec.calls.size(), 1u);
  Color c;
  bmp.GetPixel(4, 4, &c);
  EXPECT_EQ(c.GetValue(), 0xFFFFFFFFu);

  // A failing call stores its status; the next call that succeeds leaves it; reading resets it.
  EXPECT_EQ(g.DrawLine(nullptr, 0.0f, 0.0f, 1.0f, 1.0f), InvalidParameter);
  EXPECT_EQ(g.FillRectangle(&white, 0.0f, 0.0f, 1.0f, 1.0f), Ok);
  EXPECT_EQ(g.GetLastStatus(), InvalidParameter);
  EXPECT_EQ(g.GetLastStatus(), Ok);
  // Only the two fills are logged; the DrawLine with a null pen was refused and not logged.
  EXPECT_EQ(rec.calls.size(), 2u);  // the refused call is not logged

  // A Graphics made on a null image carries InvalidParameter from construction, and its calls fail
  // with the same status.
  Graphics broken(static_cast<Image*>(nullptr));
  EXPECT_EQ(broken.GetLastStatus(), InvalidParameter);
  EXPECT_EQ(broken.FillRectangle(&white, 0.0f, 0.0f, 1.0f, 1.0f), InvalidParameter);

  Matrix m;
  g.RotateTransform(90);
  g.GetTransform(&m);
  PointF p(1, 0);
  // The destination space comes first, so this maps world to device: a 90-degree turn sends (1, 0)
  // to (0, 1). The next call maps the point back.
  g.TransformPoints(CoordinateSpaceDevice, CoordinateSpaceWorld, &p, 1);
  EXPECT_NEAR(p.X, 0, 1e-6);
  EXPECT_NEAR(p.Y, 1, 1e-6);
  g.TransformPoints(CoordinateSpaceWorld, CoordinateSpaceDevice, &p, 1);
  EXPECT_NEAR(p.X, 1, 1e-6);

  GraphicsState s = g.Save();
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  g.ResetTransform();
  // Restore brings back the smoothing mode and the rotation saved at this point, undoing both
  // later changes.
  g.Restore(s);
  EXPECT_EQ(g.GetSmoothingMode(), SmoothingModeNone);
  g.GetTransform(&m);
  EXPECT_FALSE(m.IsIdentity());
}

}  // namespace
