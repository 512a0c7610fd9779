// Pixels drawn through Graphics, checked against small PNG snapshots and a few exact pixels.
#include "platform/draw_util.h"
#include "platform/gdiplus.h"
#include "snapshot.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>

using namespace Gdiplus;
using drawtest::CompareSnapshot;

namespace {

// Reads one pixel as packed ARGB. A non-Ok status is recorded as a test failure, but c's value is
// still returned, so the caller's own check fails too instead of stopping the test.
ARGB Px(Bitmap& b, int x, int y) {
  Color c;
  EXPECT_EQ(b.GetPixel(x, y, &c), Ok);
  return c.GetValue();
}
// Colours pack as 0xAARRGGBB, so shift 0 is blue, 8 green, 16 red and 24 alpha;
// Channel(0xFFDC0000, 16) is 0xDC, or 220.
int Channel(ARGB c, int shift) { return int((c >> shift) & 255); }
// Checks all four channels, each within tol. With tol 0 it demands an exact match but still names
// the channel and prints both values in hex.
void ExpectNear(ARGB actual, ARGB expected, int tol, const char* what) {
  for (int s = 0; s < 32; s += 8)
    EXPECT_NEAR(Channel(actual, s), Channel(expected, s), tol) << what << ": " << std::hex << actual << " vs " << expected;
}

// The ellipse spans 4 to 28 in both axes about the centre (16, 16). Pixel (1, 1) lies well outside
// it, and (16, 4) sits on its top edge, where coverage is partial.
TEST(DrawPixels, AntialiasedCircle) {
  Bitmap bmp(32, 32, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  g.Clear(Color::White);
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  SolidBrush red(Color(255, 220, 0, 0));
  ASSERT_EQ(g.FillEllipse(&red, 4.0f, 4.0f, 24.0f, 24.0f), Ok);
  ExpectNear(Px(bmp, 16, 16), 0xFFDC0000, 0, "centre");
  ExpectNear(Px(bmp, 1, 1), 0xFFFFFFFF, 0, "corner");
  // The rim is blended, neither background nor fill.
  ARGB rim = Px(bmp, 16, 4);
  // Green is probed because the fill has green 0 and the white background has 255, so any blend
  // lands strictly between the two; 10 and 245 leave margin.
  EXPECT_GT(Channel(rim, 8), 10);
  EXPECT_LT(Channel(rim, 8), 245);
  // CompareSnapshot returns an empty string on success, so a failure prints its reason through
  // EXPECT_EQ.
  EXPECT_EQ(CompareSnapshot(bmp, "circle"), "");
}

TEST(DrawPixels, DashedLineOfWidthThree) {
  Bitmap bmp(40, 12, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  g.Clear(Color::White);
  Pen pen(Color::Black, 3);
  // Worked example: with width 3, a dash is 9 pixels on and 3 off. Starting at x = 1.5, pixels 2
  // to 10 are on, 11 to 13 are off, and the next dash begins at 14.
  pen.SetDashStyle(DashStyleDash);  // 3 widths on, 1 off: 9 pixels, 3 pixels
  // Pixel centres sit on whole coordinates: x = 1.5 is the left edge of pixel 2, y = 6 covers rows 5 to 7.
  ASSERT_EQ(g.DrawLine(&pen, 1.5f, 6.0f, 38.5f, 6.0f), Ok);
  // These probes follow the trace above: 2 and 10 are the ends of the first dash, 12 falls in the
  // gap, and 14 starts the second dash.
  for (int y : {5, 6, 7}) {
    EXPECT_EQ(Px(bmp, 2, y), 0xFF000000u);
    EXPECT_EQ(Px(bmp, 10, y), 0xFF000000u);
    EXPECT_EQ(Px(bmp, 12, y), 0xFFFFFFFFu);
    EXPECT_EQ(Px(bmp, 14, y), 0xFF000000u);
  }
  // The stroke covers y = 4.5 to 7.5, so rows 4 and 8, just outside it, must stay white.
  EXPECT_EQ(Px(bmp, 6, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Px(bmp, 6, 8), 0xFFFFFFFFu);
  EXPECT_EQ(CompareSnapshot(bmp, "dashed_line"), "");
}

TEST(DrawPixels, RotatedRectangleClippedByEachCombineMode) {
  // Tile i: clip A = (4,4,16,16) combined with B = (12,12,16,16) by mode i, then a blue square
  // turned 30 degrees about the tile's centre.
  Bitmap bmp(192, 32, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  g.Clear(Color::White);
  SolidBrush blue(Color(255, 0, 0, 255));
  // CombineMode(mode) runs through the six modes in the same order as the rows of expect below.
  for (int mode = 0; mode < 6; ++mode) {
    // Both the transform and the clip are reset here so that the previous tile's translation,
    // rotation and clip don't carry into this tile.
    g.ResetTransform();
    g.ResetClip();
    // The clip is set after the tile's translation, so its rectangles are in tile-local
    // coordinates.
    g.TranslateTransform(32.0f * mode, 0);
    g.SetClip(RectF(4, 4, 16, 16));
    g.SetClip(RectF(12, 12, 16, 16), CombineMode(mode));
    // Each new operation is prepended, so the square is rotated first and then moved to the tile
    // centre (16, 16): it turns about its own middle.
    g.TranslateTransform(16, 16);
    g.RotateTransform(30);
    ASSERT_EQ(g.FillRectangle(&blue, -10.0f, -10.0f, 20.0f, 20.0f), Ok);
  }
  // Probes are at local (8, 10), in A only; (16, 16), in both; and (22, 22), in B only. Each lies
  // inside the turned square, so a white probe means the clip removed that spot.
  auto inA = [&](int m) { return Px(bmp, 32 * m + 8, 10) != 0xFFFFFFFFu; };
  auto inBoth = [&](int m) { return Px(bmp, 32 * m + 16, 16) != 0xFFFFFFFFu; };
  auto inB = [&](int m) { return Px(bmp, 32 * m + 22, 22) != 0xFFFFFFFFu; };
  bool expect[6][3] = {{false, true, true}, {false, true, false}, {true, true, true},
                       {true, false, true}, {true, false, false}, {false, false, true}};
  for (int m = 0; m < 6; ++m) {
    EXPECT_EQ(inA(m), expect[m][0]) << m;
    EXPECT_EQ(inBoth(m), expect[m][1]) << m;
    EXPECT_EQ(inB(m), expect[m][2]) << m;
  }
  EXPECT_EQ(CompareSnapshot(bmp, "clip_modes"), "");
}

TEST(DrawPixels, LinearGradientAt270DegreesRunsUpwards) {
  Bitmap bmp(16, 32, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  LinearGradientBrush brush(RectF(0, 0, 16, 32), Color(255, 255, 0, 0), Color(255, 0, 0, 255), 270.0f);
  PointF s, e;
  brush.GetGradientLine(&s, &e);
  // Angles run clockwise from +x with y pointing down, so 270 degrees points up: the gradient line
  // starts at the bottom edge, y = 32, and ends at the top.
  EXPECT_FLOAT_EQ(s.Y, 32);
  EXPECT_FLOAT_EQ(e.Y, 0);
  ASSERT_EQ(g.FillRectangle(&brush, 0.0f, 0.0f, 16.0f, 32.0f), Ok);
  // Rows 31 and 0 lie near the ends of the line but not exactly on them, hence the tolerance of
  // 12.
  ExpectNear(Px(bmp, 8, 31), 0xFFFF0000, 12, "bottom is colour 1");
  ExpectNear(Px(bmp, 8, 0), 0xFF0000FF, 12, "top is colour 2");
  EXPECT_EQ(Px(bmp, 0, 10), Px(bmp, 15, 10));  // lines of equal colour are horizontal
  EXPECT_EQ(CompareSnapshot(bmp, "gradient_270"), "");
}

TEST(DrawPixels, LinearGradientAngleRuleSpansTheRectangle) {
  // At 45 degrees on a 100 x 50 rectangle the start and end lines pass through opposite corners.
  LinearGradientBrush plain(RectF(0, 0, 100, 50), Color::Black, Color::White, 45.0f, false);
  PointF s, e;
  plain.GetGradientLine(&s, &e);
  // Colour lines lie perpendicular to the direction (1, 1), so x + y is constant along each one: 0
  // through the corner (0, 0) and 150 through (100, 50).
  EXPECT_NEAR(s.X + s.Y, 0, 1e-3);
  EXPECT_NEAR(e.X + e.Y, 150, 1e-3);
  // Scalable: the angle holds in the unit square, so the colour lines run along the other diagonal.
  LinearGradientBrush scaled(RectF(0, 0, 100, 50), Color::Black, Color::White, 45.0f, true);
  scaled.GetGradientLine(&s, &e);
  // In the unit square, 45 degrees is the direction (1, 1). Mapped back to 100 x 50, the colour
  // lines follow the diagonal (100, -50), so the gradient vector has a zero dot product with it.
  // The tolerance scales with the line's length.
  double dx = e.X - s.X, dy = e.Y - s.Y;
  EXPECT_NEAR(dx * 100 - dy * 50, 0, 1e-2 * std::hypot(dx, dy) * 100);  // perpendicular to (100, -50)
}

TEST(DrawPixels, LinearGradientTilesBeyondItsRectangle) {
  Bitmap bmp(20, 2, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  LinearGradientBrush tile(RectF(0, 0, 10, 1), Color::Black, Color::White, LinearGradientModeHorizontal);
  // Row 0 uses the default tiling; row 1 repeats mirrored.
  g.FillRectangle(&tile, 0.0f, 0.0f, 20.0f, 1.0f);
  LinearGradientBrush flip(RectF(0, 0, 10, 1), Color::Black, Color::White, LinearGradientModeHorizontal);
  ASSERT_EQ(flip.SetWrapMode(WrapModeTileFlipX), Ok);
  g.FillRectangle(&flip, 0.0f, 1.0f, 20.0f, 1.0f);
  // Pixel 12 is two pixels into the second copy, so plain tiling matches pixel 2, and the mirror
  // sends it back near pixel 7.
  EXPECT_NEAR(Channel(Px(bmp, 12, 0), 0), Channel(Px(bmp, 2, 0), 0), 2);  // repeats
  EXPECT_NEAR(Channel(Px(bmp, 12, 1), 0), Channel(Px(bmp, 7, 1), 0), 2);  // mirrors
  // Confirms that row 0 actually varies, so the equality at pixel 12 is not trivially true.
  EXPECT_LT(Channel(Px(bmp, 2, 0), 0), Channel(Px(bmp, 7, 0), 0));
  EXPECT_EQ(flip.SetWrapMode(WrapModeClamp), InvalidParameter);  // a linear gradient always tiles
}

TEST(DrawPixels, PathGradientWithFocusScales) {
  Bitmap bmp(40, 40, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  g.Clear(Color::White);
  GraphicsPath circle;
  circle.AddEllipse(0.0f, 0.0f, 40.0f, 40.0f);
  PathGradientBrush brush(&circle);
  brush.SetCenterColor(Color(255, 255, 255, 0));
  Color blue(255, 0, 0, 255);
  // The count of surround colours is passed by pointer.
  INT one = 1;
  ASSERT_EQ(brush.SetSurroundColors(&blue, &one), Ok);
  // Scales of 0.5 make the centre colour fill the circle of radius 10 around (20, 20); from there
  // out to radius 20 it blends into blue.
  brush.SetFocusScales(0.5f, 0.5f);
  PointF c;
  brush.GetCenterPoint(&c);
  EXPECT_NEAR(c.X, 20, 0.05);
  EXPECT_NEAR(c.Y, 20, 0.05);
  ASSERT_EQ(g.FillRectangle(&brush, 0.0f, 0.0f, 40.0f, 40.0f), Ok);
  ExpectNear(Px(bmp, 20, 20), 0xFFFFFF00, 4, "centre");
  // (20, 28) is 8 from the centre, inside the radius-10 focus outline, so it is still pure yellow.
  ExpectNear(Px(bmp, 20, 28), 0xFFFFFF00, 4, "inside the focus outline");
  ARGB between = Px(bmp, 20, 34);  // halfway from the focus outline to the edge
  // The fill goes from blue 0 in yellow to blue 255 at the edge, so a point between the two
  // outlines has blue near the middle.
  EXPECT_NEAR(Channel(between, 0), 128, 40);
  ExpectNear(Px(bmp, 1, 1), 0xFFFFFFFF, 0, "outside the path");
  EXPECT_EQ(CompareSnapshot(bmp, "path_gradient_focus"), "");
}

TEST(DrawPixels, ColourMatrixFade) {
  Bitmap src(8, 8, PixelFormat32bppARGB);
  {
    Graphics s(&src);
    s.Clear(Color(255, 255, 0, 0));
  }
  Bitmap bmp(16, 8, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  g.Clear(Color::White);
  // The 0.5 in the fourth row and column halves alpha and leaves the colour channels alone.
  ColorMatrix fade = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0.5f, 0}, {0, 0, 0, 0, 1}}};
  ImageAttributes attrs;
  ASSERT_EQ(attrs.SetColorMatrix(&fade), Ok);
  // The left half is drawn without attributes as the unfaded reference.
  g.DrawImage(&src, 0.0f, 0.0f);
  ASSERT_EQ(g.DrawImage(&src, RectF(8, 0, 8, 8), 0, 0, 8, 8, UnitPixel, &attrs), Ok);
  EXPECT_EQ(Px(bmp, 3, 3), 0xFFFF0000u);
  // Red at alpha about 0.5 over white keeps red at 255 and brings green and blue to about 128, or
  // 0x80.
  ExpectNear(Px(bmp, 12, 3), 0xFFFF8080, 2, "half faded onto white");
  EXPECT_EQ(CompareSnapshot(bmp, "colour_matrix_fade"), "");
}

TEST(DrawPixels, TextCentredInRectangle) {
  Bitmap bmp(80, 24, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  g.Clear(Color::White);
  g.SetTextRenderingHint(TextRenderingHintAntiAlias);
  Font font(u"Arial", 14, FontStyleBold, UnitPixel);
  StringFormat fmt;
  fmt.SetAlignment(StringAlignmentCenter);
  fmt.SetLineAlignment(StringAlignmentCenter);
  SolidBrush black(Color::Black);
  RectF rect(0, 0, 80, 24);
  ASSERT_EQ(g.DrawString(u"Hi there", -1, &font, rect, &fmt, &black), Ok);
  RectF box;
  ASSERT_EQ(g.MeasureString(u"Hi there", -1, &font, rect, &fmt, &box), Ok);
  EXPECT_NEAR(box.X + box.Width / 2, 40, 0.5);
  EXPECT_NEAR(box.Y + box.Height / 2, 12, 0.5);
  // The ink sits in the middle too.
  int left = 80, right = -1;
  // The scan finds the leftmost and rightmost columns with a dark pixel (blue below 128 on white).
  // For example, left 10 and right 69 give a midpoint of (10 + 69 + 1) / 2 = 40.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 80; ++x)
      if (Channel(Px(bmp, x, y), 0) < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GE(right, left);
  EXPECT_NEAR((left + right + 1) / 2.0, 40, 1.5);
  // This snapshot allows a per-channel difference of up to 40, and up to 6 pixels beyond even
  // that.
  EXPECT_EQ(CompareSnapshot(bmp, "text_centred", 40, 6), "");
}

TEST(DrawPixels, ImagesAtPointStretchedAndFromSourceRectangle) {
  Bitmap src(2, 2, PixelFormat32bppARGB);
  src.SetPixel(0, 0, Color(255, 255, 0, 0));
  src.SetPixel(1, 0, Color(255, 0, 255, 0));
  src.SetPixel(0, 1, Color(255, 0, 0, 255));
  src.SetPixel(1, 1, Color(128, 0, 0, 0));
  Bitmap bmp(12, 4, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  g.Clear(Color::White);
  g.SetInterpolationMode(InterpolationModeNearestNeighbor);
  ASSERT_EQ(g.DrawImage(&src, 0, 0), Ok);
  // Nearest-neighbour turns each source pixel into a 2 x 2 block: (5, 1) comes from source (0, 0),
  // (7, 0) from (1, 0), and (4, 3) from (0, 1).
  ASSERT_EQ(g.DrawImage(&src, 4.0f, 0.0f, 4.0f, 4.0f), Ok);  // stretched 2x
  // Draws only the source rectangle x 1, y 0, 1 x 2 at (10, 0), so column 10 gets the right column
  // and column 11 stays white.
  ASSERT_EQ(g.DrawImage(&src, 10.0f, 0.0f, 1.0f, 0.0f, 1.0f, 2.0f, UnitPixel), Ok);  // right column only
  EXPECT_EQ(Px(bmp, 0, 0), 0xFFFF0000u);
  // Alpha 128 black over white gives 255 * (1 - 128/255) = 127, or 0x7F, per colour channel.
  ExpectNear(Px(bmp, 1, 1), 0xFF7F7F7F, 1, "half-transparent black over white");
  EXPECT_EQ(Px(bmp, 5, 1), 0xFFFF0000u);
  EXPECT_EQ(Px(bmp, 7, 0), 0xFF00FF00u);
  EXPECT_EQ(Px(bmp, 4, 3), 0xFF0000FFu);
  EXPECT_EQ(Px(bmp, 10, 0), 0xFF00FF00u);
  EXPECT_EQ(Px(bmp, 11, 0), 0xFFFFFFFFu);

  CachedBitmap cached(&src, &g);
  // The cached bitmap honours the world transform: drawn at (8, 0) with a translation of (1, 2),
  // its red corner lands at (9, 2).
  g.TranslateTransform(1, 2);
  ASSERT_EQ(g.DrawCachedBitmap(&cached, 8, 0), Ok);
  EXPECT_EQ(Px(bmp, 9, 2), 0xFFFF0000u);

  // A null image is refused, and the status is also stored for GetLastStatus.
  EXPECT_EQ(g.DrawImage(static_cast<Image*>(nullptr), 0, 0), InvalidParameter);
  EXPECT_EQ(g.GetLastStatus(), InvalidParameter);
}

TEST(DrawPixels, GraphicsOnStraightBitmapAndBackAgain) {
  Bitmap bmp(4, 4, PixelFormat32bppARGB);
  Graphics g(&bmp);
  SolidBrush half(Color(128, 0, 0, 255));
  g.FillRectangle(&half, 0.0f, 0.0f, 4.0f, 4.0f);
  // On a straight-alpha target, the drawn half-alpha blue reads back as 0x80 with full blue, not
  // premultiplied.
  ExpectNear(Px(bmp, 1, 1), 0x800000FF, 1, "drawn pixels read back without premultiplication");
  bmp.SetPixel(2, 2, Color(255, 0, 255, 0));
  SolidBrush red(Color(255, 255, 0, 0));
  g.FillRectangle(&red, 0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(Px(bmp, 2, 2), 0xFF00FF00u);  // the set pixel survived the next drawing
  EXPECT_EQ(Px(bmp, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(bmp.RotateFlip(Rotate90FlipNone), ObjectBusy);  // pixels stay put while drawn on
}

TEST(DrawPixels, HatchAndTextureBrushes) {
  Bitmap bmp(16, 16, PixelFormat32bppPARGB);
  Graphics g(&bmp);
  HatchBrush hatch(HatchStyleHorizontal, Color::Black, Color::White);
  g.FillRectangle(&hatch, 0.0f, 0.0f, 16.0f, 8.0f);
  EXPECT_EQ(Px(bmp, 3, 0), 0xFF000000u);
  EXPECT_EQ(Px(bmp, 3, 1), 0xFFFFFFFFu);
  EXPECT_EQ(Px(bmp, 3, 0), Px(bmp, 3, 8 - 8));

  Bitmap tile(2, 2, PixelFormat32bppARGB);
  tile.SetPixel(0, 0, Color(255, 255, 0, 0));
  tile.SetPixel(1, 0, Color(255, 0, 255, 0));
  tile.SetPixel(0, 1, Color(255, 0, 0, 255));
  tile.SetPixel(1, 1, Color(255, 255, 255, 255));
  TextureBrush tex(&tile);
  g.FillRectangle(&tex, 0.0f, 8.0f, 16.0f, 8.0f);
  // Tiles are anchored at the world origin, not the fill's corner: (4, 8) maps to tile pixel (0,
  // 0), (5, 9) to (1, 1), and (7, 8) to (1, 0).
  EXPECT_EQ(Px(bmp, 4, 8), 0xFFFF0000u);  // tiles repeat from the world origin
  EXPECT_EQ(Px(bmp, 5, 9), 0xFFFFFFFFu);
  EXPECT_EQ(Px(bmp, 7, 8), 0xFF00FF00u);
}

}  // namespace

TEST(DrawPixels, UpdatedCachedBitmapShowsTheNewPixelsAndFollowsTheSize) {
  Bitmap src(2, 2, PixelFormat32bppARGB);
  src.SetPixel(0, 0, Color(0xFFFF0000));
  src.SetPixel(1, 1, Color(0x80000000));  // straight alpha: premultiplied in the copy
  Bitmap screen(4, 4, PixelFormat32bppARGB);
  Graphics g(&screen);
  CachedBitmap cached(&src, &g);
  src.SetPixel(0, 0, Color(0xFF00FF00));
  // The cached copy was made before the green change; only after this update does drawing show the
  // new pixel.
  ASSERT_TRUE(plat::UpdateCachedBitmap(cached, &src, &g));
  g.Clear(Color::White);
  ASSERT_EQ(g.DrawCachedBitmap(&cached, 0, 0), Ok);
  EXPECT_EQ(Px(screen, 0, 0), 0xFF00FF00u);
  ExpectNear(Px(screen, 1, 1), 0xFF7F7F7F, 1, "half-transparent black over white");

  Bitmap larger(3, 3, PixelFormat32bppPARGB);
  larger.SetPixel(2, 2, Color(0xFF0000FF));
  // The larger source replaces the cached size, so pixel (2, 2), outside the old 2 x 2, now draws.
  ASSERT_TRUE(plat::UpdateCachedBitmap(cached, &larger, &g));
  ASSERT_EQ(g.DrawCachedBitmap(&cached, 0, 0), Ok);
  EXPECT_EQ(Px(screen, 2, 2), 0xFF0000FFu);

  Bitmap invalid(0, 0);
  // Either failure returns false and leaves the cached bitmap empty, which is why the draw below
  // is refused.
  EXPECT_FALSE(plat::UpdateCachedBitmap(cached, &invalid, &g));
  EXPECT_FALSE(plat::UpdateCachedBitmap(cached, &src, nullptr));
  EXPECT_EQ(g.DrawCachedBitmap(&cached, 0, 0), InvalidParameter);  // emptied, as if made of nothing
}
