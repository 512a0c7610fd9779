// The GDI+ helpers: path point lists, alignment, faded images, the off-screen picture and its
// cached copy, the double-buffered context, the scopes, and rectangles that are not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gui/draw_helpers.h"
#include "platform/draw_recording.h"

namespace {

using namespace Gdiplus;

// Quiet NaN used to build positions, sizes, radii and layout widths that are not finite.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The points a path passes through: figure starts, line ends and the end of every curve piece.
std::vector<PointF> Anchors(const GraphicsPath& path) {
  // Keeps only the points a path passes through. Bezier points come in threes (two control points
  // and then an end point), so the counter keeps every third one. Any other kind of point resets
  // the counter, so the next curve starts counting afresh. For example, a start point followed by
  // b1, b2, b3 gives the anchors start and b3. The mask strips flags such as close-subpath from
  // the point type.
  const INT n = path.GetPointCount();
  std::vector<PointF> points(static_cast<size_t>(n));
  std::vector<BYTE> types(static_cast<size_t>(n));
  path.GetPathPoints(points.data(), n);
  path.GetPathTypes(types.data(), n);
  std::vector<PointF> anchors;
  int bezier = 0;
  for (INT i = 0; i < n; ++i) {
    const BYTE kind = types[size_t(i)] & PathPointTypePathTypeMask;
    if (kind == PathPointTypeBezier && ++bezier % 3 != 0) continue;
    if (kind != PathPointTypeBezier) bezier = 0;
    anchors.push_back(points[size_t(i)]);
  }
  return anchors;
}

// The size check is an ASSERT, so on a mismatch the helper returns before indexing. The 1e-3
// tolerance absorbs float error in the computed arc points.
void ExpectPoints(const std::vector<PointF>& got, const std::vector<PointF>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].X, want[i].X, 1e-3) << what << " point " << i;
    EXPECT_NEAR(got[i].Y, want[i].Y, 1e-3) << what << " point " << i;
  }
}

// The expected anchors run clockwise from the left edge near the top-left corner, and each figure
// must end with the close-subpath flag. With a square bottom-left corner, that arc is dropped and
// the figure runs straight from (10, 70) up to (10, 30).
TEST(DrawHelpers, RoundedRectangleFigures) {
  const struct {
    const char* what;
    RectF rect;
    bool squareBottomLeft;
    std::vector<PointF> anchors;
  } cases[] = {
      {"straight edges between the arcs", {0, 0, 100, 50}, false,
       {{0, 5}, {5, 0}, {10, 0}, {90, 0}, {95, 0}, {100, 5}, {100, 10}, {100, 40}, {100, 45}, {95, 50},
        {90, 50}, {10, 50}, {5, 50}, {0, 45}, {0, 40}, {0, 10}}},
      {"no top or bottom edge at most twice the diameter wide", {0, 0, 20, 50}, false,
       {{0, 5}, {5, 0}, {15, 0}, {20, 5}, {20, 10}, {20, 40}, {20, 45}, {15, 50}, {5, 50}, {0, 45}, {0, 40},
        {0, 10}}},
      {"square bottom-left corner", {10, 20, 100, 50}, true,
       {{10, 25}, {15, 20}, {20, 20}, {100, 20}, {105, 20}, {110, 25}, {110, 30}, {110, 60}, {110, 65},
        {105, 70}, {100, 70}, {10, 70}, {10, 30}}},
  };
  for (const auto& c : cases) {
    GraphicsPath path;
    AddRoundRectToPath(path, c.rect, 10, c.squareBottomLeft);
    ExpectPoints(Anchors(path), c.anchors, c.what);
    std::vector<BYTE> types(size_t(path.GetPointCount()));
    path.GetPathTypes(types.data(), path.GetPointCount());
    EXPECT_TRUE(types.back() & PathPointTypeCloseSubpath) << c.what;
  }
}

// The direction codes are 1 left, 2 up, 3 down and 4 right. The head takes 0.5 of the length along
// the direction, and the shaft 0.5 of the head's width. For right: the head spans x 30 to 50 at
// the full height of 20, and the shaft spans y 25 to 35. For down: the head spans y 30 to 40 at
// the full width of 40, and the shaft spans x 20 to 40.
TEST(DrawHelpers, ArrowPolygonsInEveryDirection) {
  const RectF r(10, 20, 40, 20);  // head half the length, shaft half the head's width
  const struct {
    int direction;
    std::vector<PointF> points;
  } cases[] = {
      {4, {{10, 25}, {30, 25}, {30, 20}, {50, 30}, {30, 40}, {30, 35}, {10, 35}}},  // right
      {1, {{50, 35}, {30, 35}, {30, 40}, {10, 30}, {30, 20}, {30, 25}, {50, 25}}},  // left
      {3, {{20, 20}, {20, 30}, {10, 30}, {30, 40}, {50, 30}, {40, 30}, {40, 20}}},  // down
      {2, {{40, 40}, {40, 30}, {50, 30}, {30, 20}, {10, 30}, {20, 30}, {20, 40}}},  // up
  };
  for (const auto& c : cases) {
    GraphicsPath path;
    AddArrowToPath(path, r, c.direction, 0.5f, 0.5f);
    ExpectPoints(Anchors(path), c.points, ("direction " + std::to_string(c.direction)).c_str());
  }
}

// An alignment of 0 puts the rectangle at the start, 1 centres it and 2 puts it at the end.
// Centred on the 100 x 50 box at (10, 20): x = 10 + (100 - 30) / 2 = 45 and y = 20 + (50 - 10) / 2
// = 40. At the end: 10 + 100 - 30 = 80 and 20 + 50 - 10 = 60. The values 5 and -1 centre the
// rectangle as 1 does.
TEST(DrawHelpers, AlignmentAndUnion) {
  const RectF box(10, 20, 100, 50);
  const struct {
    int h, v;
    RectF want;
  } cases[] = {{0, 0, {10, 20, 30, 10}}, {2, 2, {80, 60, 30, 10}}, {1, 1, {45, 40, 30, 10}}, {5, -1, {45, 40, 30, 10}}};
  for (const auto& c : cases) EXPECT_TRUE(AlignRectInRect(SizeF(30, 10), box, c.h, c.v).Equals(c.want)) << c.h;
  // The point (0, 100) stretches the box to x 0 to 110 and y 20 to 100; a point already inside
  // leaves the box unchanged.
  EXPECT_TRUE(UnionRectPoint(box, PointF(0, 100)).Equals(RectF(0, 20, 110, 80)));
  EXPECT_TRUE(UnionRectPoint(box, PointF(50, 30)).Equals(box));
}

// A target of 2 x 1 transparent pixels, drawn on with the image of red and half-transparent blue.
struct Faded {
  Bitmap target{2, 1, PixelFormat32bppARGB};
  Bitmap image{2, 1, PixelFormat32bppARGB};
  plat::DrawRecording rec;
  Faded() {
    image.SetPixel(0, 0, Color(0xFFFF0000));
    image.SetPixel(1, 0, Color(0x800000FF));
  }
  // Clears the target to transparent on every call, so each result shows only this one draw. The
  // calls are also added to the recording, which keeps accumulating until it is cleared.
  std::vector<uint32_t> Draw(float opacity, float grey) {
    Graphics g(&target);
    g.Clear(Color(0));
    plat::RecordDrawing(g, &rec);
    DrawImageFaded(&g, &image, 0, 0, opacity, grey);
    g.Flush();
    std::vector<uint32_t> px(2);
    for (int x = 0; x < 2; ++x) {
      Color c;
      target.GetPixel(x, 0, &c);
      px[size_t(x)] = c.GetValue();
    }
    return px;
  }
};

TEST(DrawHelpers, FadedImages) {
  Faded f;
  EXPECT_EQ(f.Draw(1, 0), (std::vector<uint32_t>{0xFFFF0000, 0x800000FF}));
  // An opacity above 1 and a grey below 0 give the same plain draw as 1 and 0, with no colour
  // matrix recorded.
  EXPECT_EQ(f.Draw(2, -1), (std::vector<uint32_t>{0xFFFF0000, 0x800000FF}));
  EXPECT_EQ(f.rec.Text(), "DrawImage 2x1 (0,0,2,1) src(0,0,2,1)\nDrawImage 2x1 (0,0,2,1) src(0,0,2,1)\n");
  f.rec.Clear();
  // An opacity of zero, a negative opacity or a NaN draws nothing and records no call.
  for (float nothing : {0.0f, -1.0f, kNaN}) EXPECT_EQ(f.Draw(nothing, 0.5f), (std::vector<uint32_t>{0, 0}));
  EXPECT_TRUE(f.rec.calls.empty());

  const std::vector<uint32_t> grey = f.Draw(1, 1);  // every channel the mean of the three
  EXPECT_EQ(f.rec.calls.back(), "DrawImage 2x1 (0,0,2,1) src(0,0,2,1) colormatrix");
  Color red(grey[0]), blue(grey[1]);
  // Red (255, 0, 0) and blue (0, 0, 255) both average to 85, while each pixel keeps its own alpha.
  for (BYTE v : {red.GetR(), red.GetG(), red.GetB(), blue.GetR(), blue.GetG(), blue.GetB()}) EXPECT_NEAR(v, 85, 1);
  EXPECT_EQ(red.GetA(), 255);
  EXPECT_NEAR(blue.GetA(), 128, 1);

  // Half opacity halves alpha (255 to about 128, 128 to about 64) and leaves the colour as it is.
  const std::vector<uint32_t> half = f.Draw(0.5f, 0);
  EXPECT_NEAR(Color(half[0]).GetA(), 128, 1);
  EXPECT_NEAR(Color(half[0]).GetR(), 255, 1);
  EXPECT_NEAR(Color(half[1]).GetA(), 64, 1);
}

// Returns the pixel as a packed ARGB value, 0xAARRGGBB.
uint32_t PixelOf(Bitmap& b, int x, int y) {
  Color c;
  b.GetPixel(x, y, &c);
  return c.GetValue();
}

// At 0 x 0, DrawCached reports success with nothing drawn. After SetSize, the first Draw creates
// the PARGB bitmap and returns false without drawing, so the caller paints it first. A section (4,
// 2, 20, 3) is cut to the 8 x 6 bitmap, giving 4 x 1 at (4, 2); a section wholly outside draws
// nothing but still returns true.
TEST(OffscreenBuffer, DrawsMakeTheBitmapFirstAndSectionsDrawTheirPart) {
  COffscreenBuffer buffer;
  plat::DrawRecording rec;
  Graphics target(&rec);
  EXPECT_TRUE(buffer.DrawCached(&target));  // nothing to draw at 0 x 0
  buffer.SetSize(8, 6);
  EXPECT_FALSE(buffer.Draw(&target));  // made now; the caller paints it
  ASSERT_NE(buffer.GetGraphics(), nullptr);
  EXPECT_EQ(buffer.GetBitmap()->GetWidth(), 8u);
  EXPECT_EQ(buffer.GetBitmap()->GetPixelFormat(), PixelFormat32bppPARGB);
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_TRUE(buffer.Draw(&target));
  EXPECT_TRUE(buffer.Draw(&target, 4, 2, 20, 3));  // clipped to the bitmap
  EXPECT_TRUE(buffer.Draw(&target, 10, 10, 20, 20));  // outside: nothing drawn
  EXPECT_EQ(rec.Text(), "DrawImage 8x6 (0,0,8,6) src(0,0,8,6)\nDrawImage 4x1 (4,2,4,1) src(0,0,4,1)\n");

  // Asking for a different size drops the bitmap and keeps only the new width, and the next Draw
  // builds the bitmap at that width.
  buffer.SetSize(8, 6);  // the same size keeps the bitmap
  EXPECT_NE(buffer.GetBitmap(), nullptr);
  buffer.SetSize(9, 6);
  EXPECT_EQ(buffer.GetBitmap(), nullptr);
  EXPECT_EQ(buffer.GetWidth(), 9);
}

TEST(OffscreenBuffer, ACachedCopyThatTheTargetRefusesIsMadeAgainOnce) {
  COffscreenBuffer buffer;
  ASSERT_EQ(buffer.Create(4, 4), Ok);
  SolidBrush green(Color(0xFF00FF00));
  buffer.GetGraphics()->FillRectangle(&green, 0, 0, 4, 4);
  // A zero-size bitmap gives a Graphics on which drawing fails, which makes DrawCached fail.
  Bitmap gone(0, 0);
  Graphics refusing(&gone);  // a target that draws nothing, as after a display change
  EXPECT_FALSE(buffer.DrawCached(&refusing));
  EXPECT_FALSE(buffer.HasCache());
  ASSERT_NE(buffer.GetBitmap(), nullptr);
  EXPECT_EQ(PixelOf(*buffer.GetBitmap(), 1, 1), 0u);  // a new, empty picture to repaint

  // Repainted after the refusal, the picture is cached again on the first DrawCached to a working
  // target, and the second call reuses that copy; both return true.
  buffer.GetGraphics()->FillRectangle(&green, 0, 0, 4, 4);
  Bitmap screen(4, 4, PixelFormat32bppARGB);
  Graphics target(&screen);
  EXPECT_TRUE(buffer.DrawCached(&target));
  EXPECT_TRUE(buffer.DrawCached(&target));
  target.Flush();
  EXPECT_EQ(PixelOf(screen, 3, 3), 0xFF00FF00u);
}

TEST(OffscreenBuffer, ADiscardedPictureIsDrawnAgainInItsOwnStorageCleared) {
  COffscreenBuffer buffer;
  ASSERT_EQ(buffer.Create(4, 4), Ok);
  Bitmap* storage = buffer.GetBitmap();
  SolidBrush green(Color(0xFF00FF00)), red(Color(0xFFFF0000));
  buffer.GetGraphics()->TranslateTransform(2, 2);  // state of the old graphics is not carried over
  buffer.GetGraphics()->FillRectangle(&green, -2, -2, 4, 4);
  Bitmap screen(4, 4, PixelFormat32bppARGB);
  Graphics target(&screen);
  ASSERT_TRUE(buffer.DrawCached(&target));

  // Discard keeps the width and the storage, so Recreate can hand back the same Bitmap, cleared,
  // with a new Graphics. The translation set earlier is therefore gone, and drawing at (0, 0)
  // lands at the corner.
  buffer.Discard();  // reads as released
  EXPECT_EQ(buffer.GetBitmap(), nullptr);
  EXPECT_EQ(buffer.GetGraphics(), nullptr);
  EXPECT_FALSE(buffer.HasCache());
  EXPECT_EQ(buffer.GetWidth(), 4);
  buffer.Recreate();
  ASSERT_EQ(buffer.GetBitmap(), storage);
  EXPECT_EQ(PixelOf(*storage, 0, 0), 0u);  // cleared as a fresh picture
  EXPECT_EQ(PixelOf(*storage, 3, 3), 0u);
  buffer.GetGraphics()->FillRectangle(&red, 0, 0, 1, 1);
  // MakeCached rebuilds the copy from the new picture. Its transparent pixels leave the white
  // target as it is, which is why (3, 3) stays white.
  buffer.MakeCached(&target);
  target.Clear(Color(0xFFFFFFFF));
  ASSERT_TRUE(buffer.DrawCached(&target));
  target.Flush();
  EXPECT_EQ(PixelOf(screen, 0, 0), 0xFFFF0000u);  // the cached copy holds the new picture
  EXPECT_EQ(PixelOf(screen, 3, 3), 0xFFFFFFFFu);

  // Another size, or a release, lets the storage go.
  buffer.Discard();
  // Creating at another size after Discard builds a new, cleared 5-wide bitmap. A Release after a
  // Discard still lets Recreate give a cleared picture.
  buffer.Create(5, 4);
  EXPECT_EQ(buffer.GetBitmap()->GetWidth(), 5u);
  EXPECT_EQ(PixelOf(*buffer.GetBitmap(), 0, 0), 0u);
  buffer.Discard();
  buffer.Release();
  buffer.Recreate();
  EXPECT_EQ(PixelOf(*buffer.GetBitmap(), 0, 0), 0u);
}

// Drawing goes to memory, in the target's coordinates, and is copied out only when dc is destroyed
// at the end of the scope. The covered area 5 to 14 is copied with its white background, so (10,
// 10) turns white while (4, 4) and (15, 15) stay red.
TEST(FlickerFree, DrawsInMemoryInTheTargetsCoordinatesAndCopiesAtTheEnd) {
  Bitmap screen(20, 20, PixelFormat32bppARGB);
  Graphics target(&screen);
  target.Clear(Color(0xFFFF0000));
  {
    const Rect covered(5, 5, 10, 10);
    CFlickerFreeDC dc(&target, &covered);
    ASSERT_TRUE(dc.DrawsIntoMemory());
    SolidBrush blue(Color(0xFF0000FF));
    dc.GetGraphics()->FillRectangle(&blue, 6, 6, 2, 2);
    target.Flush();
    EXPECT_EQ(PixelOf(screen, 6, 6), 0xFFFF0000u);  // nothing on the target yet
  }
  target.Flush();
  EXPECT_EQ(PixelOf(screen, 6, 6), 0xFF0000FFu);
  EXPECT_EQ(PixelOf(screen, 10, 10), 0xFFFFFFFFu);  // the background of the covered part
  EXPECT_EQ(PixelOf(screen, 4, 4), 0xFFFF0000u);
  EXPECT_EQ(PixelOf(screen, 15, 15), 0xFFFF0000u);

  // Without a rectangle: the clip box; an unbounded clip or a rectangle that is not finite draws
  // straight on the target.
  target.SetClip(RectF(0, 0, 4, 4));
  {
    CFlickerFreeDC dc(&target);
    EXPECT_TRUE(dc.DrawsIntoMemory());
    // With no rectangle given, the clip bounds set just before (4 wide) become the memory area.
    EXPECT_EQ(dc.GetRect().Width, 4);
  }
  target.ResetClip();
  CFlickerFreeDC direct(&target);
  EXPECT_FALSE(direct.DrawsIntoMemory());
  EXPECT_EQ(direct.GetGraphics(), &target);
  const Rect huge(0, 0, 1 << 30, 1 << 30);
  CFlickerFreeDC tooBig(&target, &huge);
  EXPECT_FALSE(tooBig.DrawsIntoMemory());
  CFlickerFreeDC none(nullptr);
  EXPECT_EQ(none.GetGraphics(), nullptr);
}

// Scopes are destroyed in reverse order. n first puts back the settings s made, and then s puts
// back AntiAlias and AntiAliasGridFit. s with true sets HighQuality and ClearTypeGridFit, while n
// sets None and SystemDefault.
TEST(DrawHelpers, ScopesPutBackWhatTheyChanged) {
  plat::DrawRecording rec;
  Graphics g(&rec);
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
  {
    CSmoothingScope s(g, true);
    EXPECT_EQ(g.GetSmoothingMode(), SmoothingModeHighQuality);
    EXPECT_EQ(g.GetTextRenderingHint(), TextRenderingHintClearTypeGridFit);
    CNoSmoothingScope n(g, false);
    EXPECT_EQ(g.GetSmoothingMode(), SmoothingModeNone);
    EXPECT_EQ(g.GetTextRenderingHint(), TextRenderingHintSystemDefault);
  }
  EXPECT_EQ(g.GetSmoothingMode(), SmoothingModeAntiAlias);
  EXPECT_EQ(g.GetTextRenderingHint(), TextRenderingHintAntiAliasGridFit);

  g.SetClip(RectF(1, 2, 30, 40));
  {
    // Inside the scope the clip is the given rectangle; when the scope ends, the earlier clip (1,
    // 2, 30, 40) returns.
    CClipScope clip(g, RectF(5, 5, 5, 5));
    RectF b;
    g.GetClipBounds(&b);
    EXPECT_TRUE(b.Equals(RectF(5, 5, 5, 5)));
  }
  RectF b;
  g.GetClipBounds(&b);
  EXPECT_TRUE(b.Equals(RectF(1, 2, 30, 40)));
}

TEST(DrawHelpers, RectanglesThatAreNotFiniteDrawNothing) {
  plat::DrawRecording rec;
  Graphics g(&rec);
  SolidBrush brush(Color(0xFF000000));
  Pen pen(Color(0xFF000000));
  Font font(u"Arial", 10, FontStyleRegular, UnitPixel);
  const float inf = std::numeric_limits<float>::infinity();
  // -kNaN is still a NaN, so the three rectangles have a NaN position, an infinite width and a NaN
  // height. No helper adds path points or records a call for any of them.
  for (const RectF& r : {RectF(kNaN, 0, 10, 10), RectF(0, 0, inf, 10), RectF(0, 0, 10, -kNaN)}) {
    GraphicsPath path;
    AddRoundRectToPath(path, r, 2, false);
    AddArrowToPath(path, r, 1, 0.5f, 0.5f);
    EXPECT_EQ(path.GetPointCount(), 0);
    FillRoundRect(&g, &brush, r, 2);
    DrawRoundRectSquareCorner(&g, &pen, r, 2);
    FillArrow(&g, &brush, r, 3, 0.5f, 0.5f);
    DrawTextInRect(&g, r, "text", &font, 0xFF000000, 0, 0, true);
  }
  GraphicsPath path;
  // A NaN radius also leaves the path empty, even with a finite rectangle.
  AddRoundRectToPath(path, RectF(0, 0, 10, 10), kNaN, false);
  EXPECT_EQ(path.GetPointCount(), 0);
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_TRUE(MeasureText(&g, "text", &font, kNaN).Equals(RectF()));
  COffscreenBuffer buffer;
  buffer.Create(4, 4);
  const RectF bad(kNaN, 0, 2, 2);
  // A section that is not finite counts as done (true) and draws nothing.
  EXPECT_TRUE(buffer.DrawSection(&g, &bad));
  EXPECT_TRUE(rec.calls.empty());
}

TEST(DrawHelpers, TextAtAPointAndInARectangle) {
  plat::DrawRecording rec;
  Graphics g(&rec);
  // The single byte 0xE9 in the input is recorded as the UTF-8 pair C3 A9. The point draw records
  // a zero-size rectangle and passes the alignment 1/2 through.
  DrawTextAtPointWithFontName(&g, PointF(3, 4), "caf\xE9", "Arial", 12, FontStyleBold, 0xFF112233, 1, 2);
  DrawTextInRectWithFontName(&g, RectF(0, 0, 50, 20), "a long text", "Arial", 10, FontStyleRegular, 0xFF000000, 0, 0,
                             false);
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0], "DrawString \"caf\xC3\xA9\" (3,4,0,0) solid(ff112233) size=12 align=1/2 flags=0");
  EXPECT_EQ(rec.calls[1], "DrawString \"a long text\" (0,0,50,20) solid(ff000000) size=10 align=0/0 flags=4096");

  Font font(u"Arial", 10, FontStyleRegular, UnitPixel);
  const RectF one = MeasureText(&g, "word", &font, 1000);
  const RectF two = MeasureTextWithFontName(&g, "word word", "Arial", 10, FontStyleRegular, 1000);
  EXPECT_GT(one.Width, 0);
  EXPECT_GT(two.Width, one.Width);
  // A layout width just over one word forces "word word" onto two lines, so the measured height
  // grows.
  const RectF wrapped = MeasureTextWithFontName(&g, "word word", "Arial", 10, FontStyleRegular, one.Width + 1);
  EXPECT_GT(wrapped.Height, one.Height);  // the layout width wraps it onto two lines
}

}  // namespace
