/*
 * Pins the shared connector-type table: which ids from 0 to 51 have a symbol, their names, how
 * each symbol's shapes split into background and glyph, category membership, the selectable menu
 * order, the pairwise ordering, colour shading and how a CInOutSymbol draws. All but the last test
 * read the same table through GetConnectorTypeSymbol and the other lookups, so one edited entry
 * can fail several tests at once. The last test builds its own CInOutSymbol with recording shapes,
 * so call order and arguments can be seen without a real Graphics.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "symbols/connector_types.h"

namespace {

TEST(ConnectorTypes, SlotsNamesAndEmptyEntries) {
  // Ids with no table entry. Every other id below 52 must have a symbol whose GetType returns that
  // same id, so the table is indexed by type.
  const std::set<int> missing = {10, 11, 19, 22, 26, 40};
  for (int t = 0; t < 52; ++t) {
    const CInOutSymbol* s = GetConnectorTypeSymbol(t);
    if (missing.count(t)) {
      EXPECT_EQ(s, nullptr) << t;
      EXPECT_EQ(GetConnectorTypeName(t), "") << t;
    } else {
      ASSERT_NE(s, nullptr) << t;
      EXPECT_EQ(s->GetType(), t);
    }
  }
  // Both the id just past the end and -1 converted to unsigned, the largest uint32_t, are out of
  // range and give null rather than a symbol.
  EXPECT_EQ(GetConnectorTypeSymbol(52), nullptr);
  EXPECT_EQ(GetConnectorTypeSymbol(static_cast<uint32_t>(-1)), nullptr);
  EXPECT_EQ(GetConnectorTypeName(52), "");
  // Type 0 has a symbol but an empty name, so an empty name alone does not mean the entry is
  // missing.
  EXPECT_EQ(GetConnectorTypeName(0), "");
  EXPECT_EQ(GetConnectorTypeName(49), "Float");
  EXPECT_EQ(GetConnectorTypeName(50), "Boolean");
  EXPECT_EQ(GetConnectorTypeName(39), "Stream");
  EXPECT_EQ(GetConnectorTypeName(51), "Value");
  // Types 0 and 41 exist but have no shapes and a colour of zero.
  for (int t : {0, 41}) {
    EXPECT_TRUE(GetConnectorTypeSymbol(t)->GetShapes().empty());
    EXPECT_EQ(GetConnectorTypeSymbol(t)->GetColour(), 0u);
  }
  EXPECT_EQ(GetConnectorTypeSymbol(30)->GetColour(), 0x80400000u);
}

// Expected counts for one type: shapes whose background flag is 1, and all the rest, which count
// as glyphs.
struct ShapeCount {
  int type;
  size_t background;
  size_t glyph;
};

TEST(ConnectorTypes, BackgroundAndGlyphShapes) {
  // Read as {type, background, glyph}; for example {20, 2, 0} is two background shapes and no
  // glyph.
  const ShapeCount cases[] = {
      {1, 2, 2}, {2, 2, 3}, {15, 2, 5}, {20, 2, 0}, {23, 9, 3}, {29, 9, 1},
      {35, 5, 0}, {36, 8, 0}, {37, 5, 2}, {45, 2, 2}, {48, 2, 4}, {51, 2, 2},
  };
  for (const ShapeCount& c : cases) {
    const auto& shapes = GetConnectorTypeSymbol(c.type)->GetShapes();
    // Only the value 1 counts as background; any other flag value is counted as glyph.
    size_t bg = std::count_if(shapes.begin(), shapes.end(), [](const auto& s) { return s.background == 1; });
    EXPECT_EQ(bg, c.background) << c.type;
    EXPECT_EQ(shapes.size() - bg, c.glyph) << c.type;
    // Background shapes come first.
    for (size_t i = 0; i < shapes.size(); ++i) EXPECT_EQ(shapes[i].background, i < bg ? 1 : 0) << c.type;
  }
}

TEST(ConnectorTypes, ShapeDetails) {
  // Disc: filled ellipse in the fill colour, outline in the edge colour at width 0.3.
  const auto& str = GetConnectorTypeSymbol(1)->GetShapes();
  // Each shape holds its object through obj; the dynamic_cast checks the concrete class, so
  // reordering the table's shapes fails here.
  auto* fill = dynamic_cast<const CGOEllipseFilled*>(str[0].obj.get());
  auto* edge = dynamic_cast<const CGOEllipse*>(str[1].obj.get());
  ASSERT_TRUE(fill && edge);
  // GoRect is x, y, w, h: a disc 1.8 across, centred on the origin, from -0.9 to 0.9.
  EXPECT_EQ(fill->GetRect(), (GoRect{-0.9f, -0.9f, 1.8f, 1.8f}));
  EXPECT_EQ(fill->GetColour(), 0xFF004000u);
  EXPECT_EQ(edge->GetColour(), 0xFF80C080u);
  EXPECT_FLOAT_EQ(edge->GetLineWidth(), 0.3f);
  // Index 2 is the first glyph, after the two background shapes counted for type 1 above.
  auto* arc = dynamic_cast<const CGOArc*>(str[2].obj.get());
  ASSERT_TRUE(arc);
  EXPECT_FLOAT_EQ(arc->GetStartAngle(), 90);
  EXPECT_FLOAT_EQ(arc->GetSweepAngle(), 240);
  EXPECT_FLOAT_EQ(arc->GetLineWidth(), 0.2f);
  EXPECT_EQ(arc->GetColour(), 0xFFFFFFFFu);

  // Tab: the closed path filled, then outlined.
  const auto& dbl = GetConnectorTypeSymbol(45)->GetShapes();
  auto* pf = dynamic_cast<const CGOPathFilled*>(dbl[0].obj.get());
  auto* po = dynamic_cast<const CGOPath*>(dbl[1].obj.get());
  ASSERT_TRUE(pf && po);
  EXPECT_TRUE(pf->GetPath().closed);
  // Three segments, the middle one an arc starting at -90 degrees.
  ASSERT_EQ(pf->GetPath().segments.size(), 3u);
  EXPECT_EQ(pf->GetPath().segments[1].kind, GoPathSegment::Arc);
  EXPECT_FLOAT_EQ(pf->GetPath().segments[1].startAngle, -90);
  // The outline reuses exactly the filled path, compared by value.
  EXPECT_EQ(pf->GetPath(), po->GetPath());
  EXPECT_EQ(pf->GetColour(), 0xFF404040u);
  EXPECT_EQ(po->GetColour(), 0xFF787878u);
  EXPECT_EQ(dbl[2].obj->GetColour(), 0xFF747474u);  // the Poly glyph in stream grey

  // Recoloured glyphs.
  EXPECT_EQ(GetConnectorTypeSymbol(21)->GetShapes()[2].obj->GetColour(), 0xFFD2D2D2u);
  EXPECT_EQ(GetConnectorTypeSymbol(51)->GetShapes()[1].obj->GetColour(), 0xFF602020u);
  EXPECT_EQ(GetConnectorTypeSymbol(51)->GetShapes()[2].obj->GetColour(), 0xFF400000u);
  // Memory: black plate, then four grey edges.
  const auto& mem = GetConnectorTypeSymbol(35)->GetShapes();
  // Type 35 has five background shapes: the 1.8 by 1.0 plate at index 0 and then the edges.
  EXPECT_EQ(mem[0].obj->GetRect(), (GoRect{-0.9f, -0.5f, 1.8f, 1.0f}));
  // Zero width and height 1 at x 0.9: the vertical edge on the plate's right side.
  EXPECT_EQ(mem[4].obj->GetRect(), (GoRect{0.9f, -0.5f, 0, 1}));
  EXPECT_EQ(mem[4].obj->GetColour(), 0xFF808080u);
}

// The category table as the type rules state it; unions and aliases written out.
TEST(ConnectorTypes, CategoryMembershipOfEveryType) {
  // One row per category index 0 to 15, in index order; the alias rows must list exactly the same
  // types as the rows they repeat.
  const std::vector<std::vector<int>> members = {
      {5, 6, 25, 28, 31, 34, 39, 44, 45, 46, 47, 48},  // AnyStream
      {5, 6, 28, 39},                                  // FloatStream
      {45, 46, 47, 48},                                // DoubleStream
      {25, 31, 44},                                    // BooleanStream
      {6, 28, 31, 34, 47, 48},                         // MonoStream
      {5, 25, 46},                                     // PolyStream
      {39, 44, 45},                                    // PlainStream
      {5, 6, 28},                                      // FloatMonoPoly
      {46, 47, 48},                                    // DoubleMonoPoly
      {25, 31},                                        // BooleanMonoPoly
      {5, 6, 25, 28, 31, 39, 44},                      // FloatOrBooleanStream
      {45, 46, 47, 48},                                // DoubleStreamAlias
      {5, 6, 25, 28, 31, 34, 46, 47, 48},              // MonoOrPolyStream
      {35, 36, 37, 38},                                // MemData
      {1, 2, 3, 9, 15, 23, 24, 33},                    // PlainData
      {1, 2, 3, 9, 15, 23, 24, 33},                    // PlainDataAlias
  };
  // Every type is checked against every category, so a type added to any category must be added to
  // its row here too.
  for (uint32_t c = 0; c < 16; ++c)
    for (uint32_t t = 0; t < 52; ++t) {
      bool expected = std::find(members[c].begin(), members[c].end(), static_cast<int>(t)) != members[c].end();
      EXPECT_EQ(IsTypeInCategory(t, c), expected) << "type " << t << " category " << c;
    }
  // Index 16 is past the last category and contains no type.
  for (uint32_t t = 0; t < 60; ++t) EXPECT_FALSE(IsTypeInCategory(t, 16u));
  EXPECT_FALSE(IsTypeInCategory(52, 0u));
  EXPECT_FALSE(IsTypeInCategory(static_cast<uint32_t>(-1), 0u));
  // The named enum value gives the same answer as row 6, which holds type 39.
  EXPECT_TRUE(IsTypeInCategory(39, ConnectorTypeCategory::PlainStream));
}

TEST(ConnectorTypes, SelectableTypesInMenuOrder) {
  // The menu order is not numeric; it is compared whole, so any insertion or swap fails.
  const std::vector<int32_t> expected = {20, 9, 15, 2, 3, 1, 23, 24, 33, 51, 35, 36, 39, 5, 6, 44, 25, 31, 45, 46,
                                         47, 28, 48, 4, 42, 27, 21, 7, 8, 12, 13, 43, 14, 17, 18, 16, 32, 29, 30};
  std::vector<int32_t> got = GetSelectableConnectorTypes();
  EXPECT_EQ(got, expected);
  // These types have table entries but are never offered; ids without entries are also kept out by
  // the equality above.
  for (int t : {0, 34, 37, 38, 41, 49, 50}) EXPECT_EQ(std::count(got.begin(), got.end(), t), 0) << t;
}

TEST(ConnectorTypes, GenericTypeOrder) {
  // Types 0 and 20 are each below the other, so this is not a strict order.
  EXPECT_TRUE(IsConnectorTypeBelow(20, 0));
  EXPECT_TRUE(IsConnectorTypeBelow(0, 20));
  EXPECT_FALSE(IsConnectorTypeBelow(3, 20));
  EXPECT_FALSE(IsConnectorTypeBelow(3, 0));
  EXPECT_TRUE(IsConnectorTypeBelow(2, 3));
  EXPECT_FALSE(IsConnectorTypeBelow(3, 2));
  // A negative id is accepted and is below 3.
  EXPECT_TRUE(IsConnectorTypeBelow(-5, 3));
}

TEST(ConnectorTypes, ShadedColour) {
  const CInOutSymbol* poly = GetConnectorTypeSymbol(5);
  const CInOutSymbol* flt = GetConnectorTypeSymbol(2);
  const CInOutSymbol* view = GetConnectorTypeSymbol(7);
  // A weight of 0 or less returns the base colour unchanged.
  EXPECT_EQ(flt->GetShadedColour(0), 0x8000C000u);
  EXPECT_EQ(flt->GetShadedColour(-1), 0x8000C000u);
  // For type 5 only alpha moves: weight 0.5 gives alpha 0xBF, and weight 2 reaches full alpha.
  EXPECT_EQ(poly->GetShadedColour(2), 0xFFFFFFFFu);
  EXPECT_EQ(poly->GetShadedColour(0.5f), 0xBFFFFFFFu);
  // Toward black by 0.75: alpha 128 -> 223, green 192 -> 48.
  EXPECT_EQ(flt->GetShadedColour(1), 0xDF003000u);
  // Light yellow lightens toward white.
  EXPECT_EQ(view->GetShadedColour(1), 0xFFFFFFFFu);
  // Each channel is mixed separately; halfway from 0x00 to 0xFF is 127.5 and comes out as 0x7F, so
  // the half is dropped.
  EXPECT_EQ(MixArgb(0x00000000, 0xFFFFFFFF, 0.5f), 0x7F7F7F7Fu);
}

// Logs every draw or shadow call with its tag and arguments; log refers to the test's vector,
// which must outlive the shape.
struct RecordingShape : CGraphicsObj {
  RecordingShape(std::vector<std::string>& log, std::string tag) : log(log), tag(std::move(tag)) {}
  void DrawIfVisible(Gdiplus::Graphics*, float scale, float x, float y) const override {
    log.push_back(tag + " draw " + std::to_string(scale) + " " + std::to_string(x) + " " + std::to_string(y));
  }
  void DrawShadow(Gdiplus::Graphics*, float, float, float) const override { log.push_back(tag + " shadow"); }
  std::vector<std::string>& log;
  std::string tag;
};

TEST(ConnectorTypes, DrawingOrderShadowsAndRectangles) {
  std::vector<std::string> log;
  CInOutSymbol s(2, "Float", 0x8000C000);
  s.AddShape(std::make_unique<RecordingShape>(log, "bg"), true);
  s.AddShape(std::make_unique<RecordingShape>(log, "glyph"), false);
  // With shadows on, the background shape only casts its shadow and is not drawn, while the glyph
  // is drawn at the given scale and offset.
  s.Draw(nullptr, 1, 0, 0, true);
  EXPECT_EQ(log, (std::vector<std::string>{"bg shadow", "glyph draw 1.000000 0.000000 0.000000"}));
  log.clear();
  // The scale is half the smaller side, and the rectangle's centre is divided by that scale to
  // give the offset passed to each shape.
  s.DrawInRect(nullptr, 10, 20, 8, 4, false);  // d = 2, centre (14, 22) -> (7, 11)
  EXPECT_EQ(log, (std::vector<std::string>{"bg draw 2.000000 7.000000 11.000000",
                                           "glyph draw 2.000000 7.000000 11.000000"}));
  log.clear();
  // A zero height makes the scale zero, and nothing is drawn.
  s.DrawInRect(nullptr, 10, 20, 8, 0, false);
  EXPECT_TRUE(log.empty());
}

}  // namespace
