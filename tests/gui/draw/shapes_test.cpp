// The shape, text and bitmap drawers: what they ask of the drawing layer at a scale (recorded),
// what lands on a small picture (pixels), forwarding to what is linked below, and bad values.
#include <cmath>
#include <limits>

#include "draw_fixture.h"
#include "gui/shapes.h"

namespace {

// Shape drawers here take their pen as a component linked to input 2; the pen's float input 1
// holds the thickness in grid units and its colour input 0 holds the colour.
struct ShapeFixture : DrawFixture {
  // A pen component of the thickness on input 2 of the drawer.
  CInst* PenOn(CInst* drawer, float thickness, uint32_t argb = 0xFF000000u) {
    CInst* pen = Make(214);
    FloatOn(pen, 1, thickness);
    ColourOn(pen, 0, argb);
    Link(pen, 0, drawer, 2);
    return pen;
  }
};

// Each case is a type id, an area in grid units, a pen thickness and a scale, with the one call
// the recorder must log. For DrawLine, area {2, 2, -1, 3} at scale 8 runs from (2*8, 2*8) = (16,
// 16) to ((2-1)*8, (2+3)*8) = (8, 40), so a negative width draws leftwards. Thickness 1 becomes an
// 8 px pen.
TEST_F(ShapeFixture, OutlinesAtTheScaleInGridUnits) {
  struct Case {
    int type;
    CRectF area;
    float thickness, scale;
    const char* call;
  };
  // A zero thickness is expected as 1.6 px at scale 8, which is 0.2 grid units. At scale 16,
  // thickness 0.5 gives w=8 and area {1, 1, 2, 2} gives (16, 16, 32, 32). The arc logs both angles
  // as 0 when nothing is linked to them.
  const Case cases[] = {
      {62, {2, 2, -1, 3}, 1, 8, "DrawLine pen(ff000000,w=8) (16,16)-(8,40)"},
      {62, {2, 2, -1, 3}, 0, 8, "DrawLine pen(ff000000,w=1.6) (16,16)-(8,40)"},
      {219, {1, 1, 2, 2}, 0.5f, 16, "DrawRectangle pen(ff000000,w=8) (16,16,32,32)"},
      {221, {0, 0, 4, 2}, 1, 8, "DrawEllipse pen(ff000000,w=8) (0,0,32,16)"},
      {109, {0, 0, 4, 4}, 1, 8, "DrawArc pen(ff000000,w=8) (0,0,32,32) 0 0"},
  };
  for (const Case& c : cases) {
    CInst* shape = Make(c.type);
    AreaOn(shape, 1, c.area);
    PenOn(shape, c.thickness);
    const auto calls = Record(shape, c.scale);
    ASSERT_EQ(calls.size(), 1u) << c.type;
    EXPECT_EQ(calls[0], c.call);
  }
}

// Each type is drawn twice, first with nothing linked and then with only an area. Neither draw may
// reach the drawing layer, yet the counter below must see both, so a shape that cannot draw still
// forwards the draw down its chain.
TEST_F(ShapeFixture, WithoutAreaOrPenNothingIsDrawnButTheChainBelowIs) {
  for (int type : {62, 219, 218, 221, 220, 98, 53, 109}) {
    CInst* shape = Make(type);
    DrawCounter* below = CounterBelow(shape);
    EXPECT_TRUE(Record(shape, 8).empty()) << type;
    AreaOn(shape, 1, CRectF{0, 0, 2, 2});
    EXPECT_TRUE(Record(shape, 8).empty()) << type;  // no pen or colour
    EXPECT_EQ(below->draws, 2) << type;
  }
}

TEST_F(ShapeFixture, FillsPaintTheirAreaInTheColour) {
  CInst* rect = Make(218);
  AreaOn(rect, 1, CRectF{1, 1, 2, 1});
  ColourOn(rect, 2, 0xFFFF0000u);
  // Area {1, 1, 2, 1} at scale 8 covers pixels x 8..23 and y 8..15. So (23, 15) is the last red
  // pixel, and (24, 10) and (7, 10) lie just outside it on each side.
  Picture pic(40, 24);
  rect->L2R_Draw(Stamp(), &pic.g, 0, 0, 8, 0, nullptr);
  EXPECT_EQ(Hex(pic.At(10, 10)), "ffff0000");
  EXPECT_EQ(Hex(pic.At(23, 15)), "ffff0000");
  EXPECT_EQ(Hex(pic.At(24, 10)), "ffffffff");
  EXPECT_EQ(Hex(pic.At(7, 10)), "ffffffff");

  // Offsets move the picture: the pixel rectangle is the grid value times the scale minus them.
  Picture moved(40, 24);
  // With offsets 8, 8 the same area covers x 0..15 and y 0..7. Here (15, 7) is the last red
  // corner, (10, 8) is one row below it and (17, 2) is past the right edge.
  rect->L2R_Draw(Stamp(), &moved.g, 8, 8, 8, 0, nullptr);
  EXPECT_EQ(Hex(moved.At(2, 2)), "ffff0000");
  EXPECT_EQ(Hex(moved.At(15, 7)), "ffff0000");
  EXPECT_EQ(Hex(moved.At(10, 8)), "ffffffff");
  EXPECT_EQ(Hex(moved.At(17, 2)), "ffffffff");

  CInst* ellipse = Make(220);
  AreaOn(ellipse, 1, CRectF{0, 0, 4, 2});
  ColourOn(ellipse, 2, 0xFF0000FFu);
  Picture round(32, 16);
  ellipse->L2R_Draw(Stamp(), &round.g, 0, 0, 8, 0, nullptr);
  EXPECT_EQ(Hex(round.At(16, 8)), "ff0000ff");
  EXPECT_EQ(Hex(round.At(1, 1)), "ffffffff");
}

TEST_F(ShapeFixture, RoundedCornersAreOneGridUnitUnlessLinked) {
  // A filled rounded rectangle over the whole picture: the corner pixel stays white while the arc
  // is wide enough to leave it out.
  auto cornerIsWhite = [&](bool linked, float value, float scale) {
    // When linked, input 3 sets the corner size in grid units. The picture is 4 units square, so
    // 32 px at scale 8, and its centre must be black in every case so that a blank drawing cannot
    // pass.
    CInst* rrect = Make(53);
    AreaOn(rrect, 1, CRectF{0, 0, 4, 4});
    ColourOn(rrect, 2, 0xFF000000u);
    if (linked) FloatOn(rrect, 3, value);
    const int size = static_cast<int>(4 * scale);
    Picture pic(size, size);
    rrect->L2R_Draw(Stamp(), &pic.g, 0, 0, scale, 0, nullptr);
    EXPECT_EQ(Hex(pic.At(size / 2, size / 2)), "ff000000");
    return pic.At(1, 1) == 0xFFFFFFFFu;
  };
  EXPECT_TRUE(cornerIsWhite(false, 0, 8));       // diameter 8 px: (1, 1) lies outside the arc
  EXPECT_FALSE(cornerIsWhite(true, 0.1f, 8));  // 0.8 px: nearly square
  // A corner of 2 units is 16 px at scale 8, wider than the default, so (1, 1) is left out again.
  EXPECT_TRUE(cornerIsWhite(true, 2, 8));
}

// A NaN coordinate or an infinite width must give no call at all. A negative size goes on to the
// drawing layer and only has to draw without crashing.
TEST_F(ShapeFixture, BadNumbersDrawNothingOrStayInBounds) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  CInst* rect = Make(218);
  DrawProbe* area = AreaOn(rect, 1, CRectF{nan, 0, 2, 2});
  ColourOn(rect, 2, 0xFFFF0000u);
  EXPECT_TRUE(Record(rect, 8).empty());
  area->area = CRectF{0, 0, inf, 2};
  EXPECT_TRUE(Record(rect, 8).empty());
  area->area = CRectF{0, 0, -2, -2};
  Picture pic(16, 16);
  rect->L2R_Draw(Stamp(), &pic.g, 0, 0, 8, 0, nullptr);  // the drawing layer's result, no crash

  CInst* line = Make(62);
  AreaOn(line, 1, CRectF{0, 0, 1, 1});
  // A thickness of 1e30 units would be 8e30 px at scale 8, but the logged pen is capped at 4096
  // px. The area {0, 0, 1, 1} still maps to (0, 0)-(8, 8).
  PenOn(line, 1e30f);
  const auto calls = Record(line, 8);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "DrawLine pen(ff000000,w=4096) (0,0)-(8,8)");

  CInst* arc = Make(109);
  AreaOn(arc, 1, CRectF{0, 0, 1, 1});
  PenOn(arc, 1);
  FloatOn(arc, 3, nan);
  EXPECT_TRUE(Record(arc, 8).empty());
}

// Input 1 is the area, 2 the colour and 3 the text; 4 takes an optional font component and 5 an
// optional format component.
TEST_F(ShapeFixture, TextWithoutFontIsArialBlackOneUnitHighCentred) {
  CInst* text = Make(96);
  AreaOn(text, 1, CRectF{1, 1, 10, 2});
  ColourOn(text, 2, 0xFF112233u);
  Probe* words = TextOn(text, 3, "Hi\x80");
  DrawCounter* below = CounterBelow(text);
  auto calls = Record(text, 8);
  ASSERT_EQ(calls.size(), 1u);
  // Area {1, 1, 10, 2} at scale 8 gives (8, 8, 80, 16). Without a font the size is one grid unit
  // (8 px) and the alignment is centred (1/1). The Windows-1252 byte 0x80 arrives as its
  // three-byte UTF-8 form.
  EXPECT_EQ(calls[0], "DrawString \"Hi\xE2\x82\xAC\" (8,8,80,16) solid(ff112233) size=8 align=1/1 flags=0");

  CInst* font = Make(215);
  FloatOn(font, 1, 2);
  Link(font, 0, text, 4);
  CInst* format = Make(216);
  TextOn(format, 1, "right");
  Link(format, 0, text, 5);
  words->stringValue = std::string("cut\0here", 8);
  calls = Record(text, 12);
  ASSERT_EQ(calls.size(), 1u);
  // The text holds a NUL after "cut", and only the part before it is drawn. At scale 12 the font's
  // size 2 gives 24 px, the area becomes (12, 12, 120, 24), and "right" sets the alignment to 2/0.
  // Each Record drew the counter below once, hence 2.
  EXPECT_EQ(calls[0], "DrawString \"cut\" (12,12,120,24) solid(ff112233) size=24 align=2/0 flags=0");
  EXPECT_EQ(below->draws, 2);

  // Drawn pixels: some of the text colour inside the area, none outside it.
  words->stringValue = "HHHH";
  Picture pic(100, 40);
  text->L2R_Draw(Stamp(), &pic.g, 0, 0, 8, 0, nullptr);
  // Every non-white pixel must lie inside the area's box, x 8..87 and y 8..23. More than 20 must
  // be inked, so text drawn nowhere fails.
  int inked = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x)
      if (pic.At(x, y) != 0xFFFFFFFFu) {
        ++inked;
        EXPECT_TRUE(x >= 8 && x < 88 && y >= 8 && y < 24) << x << "," << y;
      }
  EXPECT_GT(inked, 20);

  // Bytes that Windows-1252 leaves undefined or maps to punctuation, and a control byte: drawn
  // or not, without a fault or a warning of the text layout.
  words->stringValue = "\x81\x8D\x8F\x90\x9D\x9F\x85\x01";
  Picture odd(100, 40);
  text->L2R_Draw(Stamp(), &odd.g, 0, 0, 8, 0, nullptr);
}

TEST_F(ShapeFixture, BitmapsWithoutAreaKeepTheirSizeAtTheNormalScale) {
  // Without an area the bitmap keeps its 100 x 50 size at scale 8 and grows by scale/8 at other
  // scales. At 16 it becomes 200 x 100, and offsets 4, 2 move it to (-4, -2). With area {1, 1, 2,
  // 2} it is stretched to (8, 8, 16, 16). The source is always the whole bitmap.
  CInst* draw = Make(106);
  BitmapOn(draw, 2, 100, 50, 0xFF00FF00u);
  auto calls = Record(draw, 8);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "DrawImage 100x50 (0,0,100,50) src(0,0,100,50)");
  calls = Record(draw, 16, 4, 2);
  EXPECT_EQ(calls[0], "DrawImage 100x50 (-4,-2,200,100) src(0,0,100,50)");
  AreaOn(draw, 1, CRectF{1, 1, 2, 2});
  calls = Record(draw, 8);
  EXPECT_EQ(calls[0], "DrawImage 100x50 (8,8,16,16) src(0,0,100,50)");

  CInst* rc = Make(372);
  BitmapOn(rc, 2, 100, 50, 0xFF00FF00u);
  calls = Record(rc, 16);
  EXPECT_EQ(calls[0], "DrawImage 100x50 (0,0,200,100) src(0,0,100,50)");
}

TEST_F(ShapeFixture, OpacityScalesTheBitmapsAlpha) {
  struct Case {
    int opacity;  // -1: unlinked
    uint32_t pixel;
  };
  // A black 4 x 4 bitmap is drawn over white. Opacity 255 or unlinked gives black, while 0 and -5
  // both give white. 128 gives about 0x7F per channel, and red, green and blue are each checked
  // within 1.
  const Case cases[] = {{-1, 0xFF000000u}, {255, 0xFF000000u}, {0, 0xFFFFFFFFu}, {-5, 0xFFFFFFFFu}, {128, 0xFF7F7F7Fu}};
  for (const Case& c : cases) {
    CInst* draw = Make(106);
    BitmapOn(draw, 2, 4, 4, 0xFF000000u);
    if (c.opacity != -1) IntOn(draw, 3, c.opacity);
    Picture pic(8, 8);
    draw->L2R_Draw(Stamp(), &pic.g, 0, 0, 8, 0, nullptr);
    const uint32_t got = pic.At(1, 1);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((c.pixel >> shift) & 0xFF), 1) << c.opacity;
    EXPECT_EQ(Hex(pic.At(5, 5)), "ffffffff");
  }
}

TEST_F(ShapeFixture, BitmapAreaDrawsTheSourceRectangle) {
  // Input 1 is the bitmap, 2 a source rectangle in bitmap pixels and 3 the destination in grid
  // units. Source (2, 2, 1, 1) is the single red pixel, drawn into (0, 0, 8, 8) at scale 8.
  CInst* draw = Make(172);
  DrawProbe* bitmap = BitmapOn(draw, 1, 4, 4, 0xFF0000FFu);
  bitmap->bitmap->SetPixel(2, 2, Gdiplus::Color(0xFFFF0000u));
  AreaOn(draw, 2, CRectF{2, 2, 1, 1});
  AreaOn(draw, 3, CRectF{0, 0, 1, 1});
  Picture pic(16, 16);
  // Nearest-neighbour interpolation keeps the stretched pixel from blending with its blue
  // neighbours.
  pic.g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
  draw->L2R_Draw(Stamp(), &pic.g, 0, 0, 8, 0, nullptr);
  EXPECT_EQ(Hex(pic.At(4, 4)), "ffff0000");  // one source pixel over the 8 x 8 destination
  EXPECT_EQ(Hex(pic.At(12, 12)), "ffffffff");
}

TEST_F(ShapeFixture, PlaceholderDrawsAndForwardsNothing) {
  CInst* custom = Make(370);
  // The counter is linked straight to the placeholder's output 0, and neither a call nor a
  // forwarded draw may come out.
  DrawCounter* below = new DrawCounter(module);
  Link(custom, 0, below, 0);
  EXPECT_TRUE(Record(custom, 8).empty());
  EXPECT_EQ(below->draws, 0);
}

}  // namespace
