/*
 * Builds and serves the process-wide connector type table, in which each of the 52 type numbers
 * maps to a CInOutSymbol holding its name, its type colour and an ordered list of shapes:
 * background first, glyph strokes after. BuildConnectorTypeSymbols fills the table once, on the
 * first GetConnectorTypeSymbol call, through std::call_once, and after that the table is only
 * read. Drawing walks a symbol's shape list, and in shadow mode the background shapes draw their
 * shadows instead. Category membership is a constant table of 64-bit masks, one bit per type
 * number, and does not depend on the symbol table.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

#include "symbols/connector_types.h"

CInOutSymbol::CInOutSymbol(int type, std::string name, uint32_t colour)
    : m_type(type), m_name(std::move(name)), m_colour(colour) {}

CInOutSymbol::~CInOutSymbol() = default;

// Stores the background flag as 1 or 0. Shapes keep insertion order, which is also their drawing
// order, so shapes added later paint over earlier ones.
void CInOutSymbol::AddShape(std::unique_ptr<CGraphicsObj> obj, bool background) {
  m_shapes.push_back({std::move(obj), static_cast<uint8_t>(background ? 1 : 0)});
}

void CInOutSymbol::Draw(Gdiplus::Graphics* g, float scale, float x, float y, bool shadow) const {
  for (const Shape& s : m_shapes) {
    // Only background shapes switch to DrawShadow. Glyph shapes still draw normally, so a shadow
    // pass paints the glyphs as well.
    if (shadow && s.background)
      s.obj->DrawShadow(g, scale, x, y);
    else
      s.obj->DrawIfVisible(g, scale, x, y);
  }
}

void CInOutSymbol::DrawInRect(Gdiplus::Graphics* g, float x, float y, float w, float h, bool shadow) const {
  // d is half the shorter side and becomes the scale, and the centre is passed divided by d. For
  // example, a 20 by 10 rectangle at (0,0) gives d 5 and centre (2,1). A zero or negative width or
  // height leaves d not positive, and nothing is drawn.
  float d = std::min(w, h) / 2.0f;
  if (d > 0) Draw(g, d, (x + w / 2) / d, (y + h / 2) / d, shadow);
}

// Works over the four bytes one channel at a time, alpha included. Each result is clamped to
// 0..255 and then truncated: 128 mixed toward 255 at t 0.5 is 191.5 and is stored as 191. A t
// outside 0..1 extrapolates, and the clamp keeps every channel in range.
uint32_t MixArgb(uint32_t own, uint32_t target, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float a = static_cast<float>((own >> shift) & 0xFF);
    float b = static_cast<float>((target >> shift) & 0xFF);
    float v = std::clamp(a + (b - a) * t, 0.0f, 255.0f);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

// An amount of zero or below returns the colour unchanged, and amounts above 1 act as 1. Types
// with red and green at 255 and blue at 255 or 128 mix toward opaque white by t. All others mix
// toward opaque black by 0.75 t, which also raises alpha. For example, kGreen 0x8000C000 at amount
// 1 gives alpha 128+127*0.75=223 and green 192-144=48, so the result is 0xDF003000.
uint32_t CInOutSymbol::GetShadedColour(float amount) const {
  if (amount <= 0) return m_colour;
  float t = std::min(amount, 1.0f);
  uint32_t r = (m_colour >> 16) & 0xFF, gr = (m_colour >> 8) & 0xFF, b = m_colour & 0xFF;
  if (r == 255 && gr == 255 && (b == 255 || b == 128)) return MixArgb(m_colour, 0xFFFFFFFF, t);
  return MixArgb(m_colour, 0xFF000000, 0.75f * t);
}

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
// Stroke width of glyph lines and arcs; the background edges use 0.3.
constexpr float kGlyphWidth = 0.2f;

// One glyph shape: line, arc or filled disc.
struct Glyph {
  char kind;  // 'L', 'A', 'D'
  // a and s are read only for 'A' entries and are passed on to CGOArc; line and disc entries leave
  // them zero.
  float x, y, w, h, a, s;
};
using GlyphList = std::vector<Glyph>;

// Glyphs are added as non-background shapes, so a shadow pass still draws them normally. Any kind
// other than 'L' or 'A' becomes a filled disc. The colour defaults to white, and a few types pass
// their own.
void AddGlyphs(CInOutSymbol& sym, const GlyphList& glyphs, uint32_t colour = kWhite) {
  for (const Glyph& gl : glyphs) {
    GoRect r{gl.x, gl.y, gl.w, gl.h};
    switch (gl.kind) {
      case 'L': sym.AddShape(std::make_unique<CGOLine>(r, colour, kGlyphWidth), false); break;
      case 'A': sym.AddShape(std::make_unique<CGOArc>(r, colour, kGlyphWidth, gl.a, gl.s), false); break;
      default: sym.AddShape(std::make_unique<CGOEllipseFilled>(r, colour), false); break;
    }
  }
}

// Adds a filled circle and then its outline over the -0.9..0.9 square; both are background shapes,
// so they are the ones that cast the shadow.
void AddStandardDiscShapes(CInOutSymbol& sym, uint32_t fill, uint32_t edge) {
  GoRect r{-0.9f, -0.9f, 1.8f, 1.8f};
  sym.AddShape(std::make_unique<CGOEllipseFilled>(r, fill), true);
  sym.AddShape(std::make_unique<CGOEllipse>(r, edge, 0.3f), true);
}

// All four quadrant fills go in before any outline, so no fill covers a neighbour's edge. The
// centre disc is added last and paints over the inner parts of the outlines.
void AddArrayDiscShapes(CInOutSymbol& sym, uint32_t fill, uint32_t edge) {
  const GoRect quads[4] = {{-1, -1, 1, 1}, {0, -1, 1, 1}, {0, 0, 1, 1}, {-1, 0, 1, 1}};
  for (const GoRect& r : quads) sym.AddShape(std::make_unique<CGOEllipseFilled>(r, fill), true);
  for (const GoRect& r : quads) sym.AddShape(std::make_unique<CGOEllipse>(r, edge, 0.3f), true);
  sym.AddShape(std::make_unique<CGOEllipseFilled>(GoRect{-0.7f, -0.7f, 1.4f, 1.4f}, fill), true);
}

// The same closed path of a line, an arc and a line is added first filled and then outlined; both
// are background shapes.
void AddDoubleTabShapes(CInOutSymbol& sym, uint32_t fill, uint32_t edge) {
  GoPath path;
  path.segments.push_back({GoPathSegment::Line, {-0.8f, -0.9f, 0.0f, -0.9f}});
  path.segments.push_back({GoPathSegment::Arc, {-0.9f, -0.9f, 1.8f, 1.8f}, -90.0f, 180.0f});
  path.segments.push_back({GoPathSegment::Line, {0.0f, 0.9f, -0.8f, 0.9f}});
  path.closed = true;
  sym.AddShape(std::make_unique<CGOPathFilled>(path, fill), true);
  sym.AddShape(std::make_unique<CGOPath>(path, edge, 0.3f), true);
}

// Uses a fixed black body and grey edge lines, whatever type colour was passed to make.
void AddMemoryShapes(CInOutSymbol& sym) {
  sym.AddShape(std::make_unique<CGORectFilled>(GoRect{-0.9f, -0.5f, 1.8f, 1.0f}, 0xFF000000), true);
  const GoRect edges[4] = {{-0.9f, -0.5f, 1.8f, 0}, {-0.9f, 0.5f, 1.8f, 0}, {-0.9f, -0.5f, 0, 1}, {0.9f, -0.5f, 0, 1}};
  for (const GoRect& r : edges) sym.AddShape(std::make_unique<CGOLine>(r, 0xFF808080, 0.3f), true);
}

// Two offset black rectangles, with the second fill added after the first. Only the back
// rectangle's top and left edges are outlined, while the front one gets all four.
void AddMemArrayShapes(CInOutSymbol& sym) {
  sym.AddShape(std::make_unique<CGORectFilled>(GoRect{-0.9f, -0.5f, 1.4f, 0.8f}, 0xFF000000), true);
  sym.AddShape(std::make_unique<CGORectFilled>(GoRect{-0.5f, -0.1f, 1.4f, 0.8f}, 0xFF000000), true);
  const GoRect lines[6] = {{-0.9f, -0.5f, 1.4f, 0}, {-0.9f, -0.5f, 0, 0.8f}, {-0.5f, -0.1f, 1.4f, 0},
                           {-0.5f, 0.7f, 1.4f, 0},  {-0.5f, -0.1f, 0, 0.8f}, {0.9f, -0.1f, 0, 0.8f}};
  for (const GoRect& r : lines) sym.AddShape(std::make_unique<CGOLine>(r, 0xFF808080, 0.3f), true);
}

// Glyph lists shared by several types: kGlyphFloat serves Float and FloatArray, and kGlyphBoolean
// serves Boolean, PolyBoolean, MonoBoolean and StreamBoolean.
const GlyphList kGlyphString = {{'A', -0.2f, -0.4f, 0.4f, 0.4f, 90, 240}, {'A', -0.2f, 0, 0.4f, 0.4f, -90, 240}};
const GlyphList kGlyphFloat = {{'L', -0.1f, -0.5f, 0, 1}, {'L', -0.1f, -0.5f, 0.4f, 0}, {'L', -0.1f, 0, 0.3f, 0}};
const GlyphList kGlyphInt = {{'L', 0, -0.5f, 0, 1}, {'L', -0.2f, -0.5f, 0.4f, 0}, {'L', -0.2f, 0.5f, 0.4f, 0}};
const GlyphList kGlyphPoly = {{'A', -0.6f, -0.3f, 0.6f, 0.6f, 180, 180}, {'A', 0, -0.3f, 0.5f, 0.5f, 0, 180}};
const GlyphList kGlyphMono = {{'D', -0.2f, -0.2f, 0.4f, 0.4f}};
const GlyphList kGlyphBoolean = {{'L', -0.5f, 0.3f, 0.3f, 0}, {'L', -0.2f, 0.3f, 0, -0.6f}, {'L', -0.2f, -0.3f, 0.4f, 0},
                                 {'L', 0.2f, -0.3f, 0, 0.6f}, {'L', 0.2f, 0.3f, 0.3f, 0}};
const GlyphList kGlyphBitmap = {{'L', -0.4f, -0.4f, 0.8f, 0}, {'L', -0.4f, -0.4f, 0, 0.8f}, {'L', 0.4f, 0.4f, 0, -0.8f},
                                {'L', 0.4f, 0.4f, -0.8f, 0}};
const GlyphList kGlyphMono4 = {{'D', -0.45f, -0.45f, 0.4f, 0.4f}, {'D', 0.05f, -0.45f, 0.4f, 0.4f},
                               {'D', -0.45f, 0.05f, 0.4f, 0.4f}, {'D', 0.05f, 0.05f, 0.4f, 0.4f}};

// The Fill and Edge colours go to the disc shapes. The unsuffixed colours, with alpha 0x80, are
// the type colours stored in the symbol and read by GetShadedColour.
constexpr uint32_t kGreenFill = 0xFF004000, kGreenEdge = 0xFF80C080, kGreen = 0x8000C000;
constexpr uint32_t kYellowEdge = 0xFFFFFF00, kYellow = 0x80FFFF80;
constexpr uint32_t kRedFill = 0xFF600000, kRedEdge = 0xFFFF8080;
constexpr uint32_t kGreyFill = 0xFF606060;
constexpr uint32_t kBlueFill = 0xFF000080, kBlueEdge = 0xFF8080FF, kBlue = 0x800000FF;
constexpr uint32_t kStreamFill = 0xFF404040, kStreamEdge = 0xFF787878, kStreamGlyph = 0xFF747474;

using Table = std::array<std::unique_ptr<CInOutSymbol>, kConnectorTypeCount>;

void BuildConnectorTypeSymbols(Table& t) {
  // Every slot is reset first, so the numbers never passed to make (10, 11, 19, 22, 26, 40) stay
  // null, and GetConnectorTypeSymbol returns null for them.
  for (auto& p : t) p.reset();
  // make stores the symbol in slot n and returns a reference to it; the object lives on the heap,
  // so the reference stays valid while later slots are filled. disc, array and tab add their
  // background shapes before the caller adds glyphs, which keeps the glyphs drawn on top.
  auto make = [&](int n, const char* name, uint32_t colour) -> CInOutSymbol& {
    t[n] = std::make_unique<CInOutSymbol>(n, name, colour);
    return *t[n];
  };
  auto disc = [&](int n, const char* name, uint32_t colour, uint32_t f, uint32_t e) -> CInOutSymbol& {
    CInOutSymbol& s = make(n, name, colour);
    AddStandardDiscShapes(s, f, e);
    return s;
  };
  auto array = [&](int n, const char* name, uint32_t colour, uint32_t f, uint32_t e) -> CInOutSymbol& {
    CInOutSymbol& s = make(n, name, colour);
    AddArrayDiscShapes(s, f, e);
    return s;
  };
  auto tab = [&](int n, const char* name, uint32_t colour, uint32_t f, uint32_t e) -> CInOutSymbol& {
    CInOutSymbol& s = make(n, name, colour);
    AddDoubleTabShapes(s, f, e);
    return s;
  };
  // None, like Invisible below, gets a fully transparent colour and no shapes.
  make(0, "", 0x00000000);
  AddGlyphs(disc(1, "String", kGreen, kGreenFill, kGreenEdge), kGlyphString);
  AddGlyphs(disc(2, "Float", kGreen, kGreenFill, kGreenEdge), kGlyphFloat);
  AddGlyphs(disc(3, "Int", kGreen, kGreenFill, kGreenEdge), kGlyphInt);
  AddGlyphs(disc(4, "Midi", 0x80FF0000, kRedFill, kRedEdge),
            {{'L', -0.3f, -0.3f, 0, 0.6f}, {'L', -0.3f, -0.3f, 0.3f, 0.3f}, {'L', 0, 0, 0.3f, -0.3f}, {'L', 0.3f, -0.3f, 0, 0.6f}});
  AddGlyphs(disc(5, "Poly", 0x80FFFFFF, kGreyFill, kWhite), kGlyphPoly);
  AddGlyphs(disc(6, "Mono", kBlue, kBlueFill, kBlueEdge), kGlyphMono);
  AddGlyphs(disc(7, "View", kYellow, kGreenFill, kYellowEdge), {{'L', -0.4f, -0.4f, 0.4f, 0.8f}, {'L', 0.4f, -0.4f, -0.4f, 0.8f}});
  AddGlyphs(disc(8, "Area", kYellow, kGreenFill, kYellowEdge),
            {{'L', 0, -0.5f, -0.3f, 0.7f}, {'L', 0, -0.5f, 0.3f, 0.7f}, {'L', -0.1f, 0, 0.3f, 0}});
  AddGlyphs(disc(9, "Trigger", kGreen, kGreenFill, kGreenEdge), {{'L', -0.5f, 0.3f, 1, 0}, {'L', 0, 0.3f, 0, -0.6f}});
  AddGlyphs(disc(12, "Mouse", kYellow, kGreenFill, kYellowEdge), {{'L', -0.5f, 0.3f, 1, 0}, {'A', -0.5f, -0.5f, 1, 1.5f, -180, 180}});
  AddGlyphs(disc(13, "Colour", kYellow, kGreenFill, kYellowEdge), {{'A', -0.4f, -0.4f, 0.8f, 0.8f, 45, 270}});
  AddGlyphs(disc(14, "Pen", kYellow, kGreenFill, kYellowEdge),
            {{'L', -0.2f, -0.5f, 0, 0.8f}, {'L', 0.2f, -0.5f, 0, 0.8f}, {'L', -0.2f, -0.5f, 0.4f, 0}, {'L', -0.2f, 0.3f, 0.2f, 0.2f},
             {'L', 0.2f, 0.3f, -0.2f, 0.2f}});
  AddGlyphs(disc(15, "Boolean", kGreen, kGreenFill, kGreenEdge), kGlyphBoolean);
  AddGlyphs(disc(16, "Bitmap", kYellow, kGreenFill, kYellowEdge), kGlyphBitmap);
  AddGlyphs(disc(17, "Font", kYellow, kGreenFill, kYellowEdge),
            {{'L', -0.2f, 0.4f, 0.4f, 0}, {'L', -0.2f, -0.1f, 0.4f, 0}, {'L', 0, -0.4f, 0, 0.8f}, {'A', 0, -0.5f, 0.3f, 0.3f, 180, 180}});
  AddGlyphs(disc(18, "StringFormat", kYellow, kGreenFill, kYellowEdge),
            {{'A', -0.4f, -0.4f, 0.3f, 0.4f, 90, 240}, {'A', -0.4f, 0, 0.3f, 0.4f, -90, 240}, {'L', 0.2f, -0.4f, 0, 0.8f},
             {'L', 0.2f, -0.4f, 0.2f, 0}, {'L', 0.2f, 0, 0.1f, 0}});
  // Template and Rule get a disc but no glyph.
  disc(20, "Template", 0xFF404040, 0xFF404040, 0xFF787878);
  // Bus draws its glyph in light grey on a black disc instead of the white default.
  AddGlyphs(disc(21, "Bus", 0x80000000, 0xFF000000, kWhite),
            {{'L', -0.2f, -0.4f, 0, 0.8f}, {'A', -0.2f, -0.4f, 0.4f, 0.4f, -90, 180}, {'A', -0.2f, 0, 0.4f, 0.4f, -90, 180}},
            0xFFD2D2D2);
  AddGlyphs(array(23, "FloatArray", kGreen, kGreenFill, kGreenEdge), kGlyphFloat);
  AddGlyphs(array(24, "IntArray", kGreen, kGreenFill, kGreenEdge), kGlyphInt);
  AddGlyphs(disc(25, "PolyBoolean", 0x80FFFFFF, kGreyFill, kWhite), kGlyphBoolean);
  AddGlyphs(disc(27, "Preset", kGreen, kGreenFill, kGreenEdge), {{'L', -0.1f, -0.5f, 0, 1}, {'A', -0.4f, -0.5f, 0.6f, 0.6f, -90, 180}});
  AddGlyphs(disc(28, "Mono4", kBlue, kBlueFill, kBlueEdge), kGlyphMono4);
  AddGlyphs(array(29, "PointArray", kYellow, kGreenFill, kYellowEdge), {{'D', -0.3f, -0.3f, 0.6f, 0.6f}});
  disc(30, "Rule", 0x80400000, kWhite, 0xFF400000);
  AddGlyphs(disc(31, "MonoBoolean", kBlue, kBlueFill, kBlueEdge), kGlyphBoolean);
  AddGlyphs(array(32, "BitmapArray", kYellow, kGreenFill, kYellowEdge), kGlyphBitmap);
  AddGlyphs(array(33, "StringArray", kGreen, kGreenFill, kGreenEdge), kGlyphString);
  AddGlyphs(disc(34, "MonoInt", kBlue, kBlueFill, kBlueEdge), kGlyphInt);
  // The memory types skip the disc helpers; MemStereo and MemMono add a white glyph over the
  // memory body.
  AddMemoryShapes(make(35, "Mem", 0x80000000));
  AddMemArrayShapes(make(36, "MemArray", 0x80000000));
  {
    CInOutSymbol& s = make(37, "MemStereo", 0x80000000);
    AddMemoryShapes(s);
    AddGlyphs(s, {{'D', -0.5f, -0.2f, 0.4f, 0.4f}, {'D', 0.1f, -0.2f, 0.4f, 0.4f}});
  }
  {
    CInOutSymbol& s = make(38, "MemMono", 0x80000000);
    AddMemoryShapes(s);
    AddGlyphs(s, kGlyphMono);
  }
  // The stream types pass kStreamGlyph as the third argument, so their glyphs are grey instead of
  // white.
  AddGlyphs(disc(39, "Stream", 0x80000000, kStreamFill, kStreamEdge), kGlyphPoly, kStreamGlyph);
  make(41, "Invisible", 0x00000000);
  AddGlyphs(disc(42, "Voices", 0x80FF0000, kRedFill, kRedEdge), {{'L', -0.3f, -0.3f, 0.3f, 0.6f}, {'L', 0.3f, -0.3f, -0.3f, 0.6f}});
  AddGlyphs(disc(43, "ColourMatrix", kYellow, kGreenFill, kYellowEdge), {{'L', -0.35f, -0.3f, 0, 0.6f}, {'L', 0.35f, -0.3f, 0, 0.6f}});
  AddGlyphs(disc(44, "StreamBoolean", 0x80000000, kStreamFill, kStreamEdge), kGlyphBoolean, kStreamGlyph);
  // StreamDouble, PolyDouble, MonoDouble and Mono4Double reuse the glyphs of their single
  // counterparts on the tab shape.
  AddGlyphs(tab(45, "StreamDouble", 0x80000000, kStreamFill, kStreamEdge), kGlyphPoly, kStreamGlyph);
  AddGlyphs(tab(46, "PolyDouble", 0x80FFFFFF, kGreyFill, kWhite), kGlyphPoly);
  AddGlyphs(tab(47, "MonoDouble", kBlue, kBlueFill, kBlueEdge), kGlyphMono);
  AddGlyphs(tab(48, "Mono4Double", kBlue, kBlueFill, kBlueEdge), kGlyphMono4);
  // Types 49 and 50 reuse the names Float and Boolean, so GetConnectorTypeName returns the same
  // text for 49 as for 2 and for 50 as for 15. They differ by their grey fill and by having no
  // glyph.
  disc(49, "Float", kGreen, kGreyFill, 0xC8A0A0A0);
  disc(50, "Boolean", kGreen, kGreyFill, 0xC8A0A0A0);
  AddGlyphs(disc(51, "Value", 0x80400000, kWhite, 0xFF602020),
            {{'L', -0.4f, -0.4f, 0.4f, 0.8f}, {'L', 0.4f, -0.4f, -0.4f, 0.8f}}, 0xFF400000);
}

// Built once on first use; read-only afterwards; released at process exit.
struct ConnectorTypeTable {
  std::once_flag once;
  Table table;
};
ConnectorTypeTable& TheConnectorTypes() {
  static ConnectorTypeTable t;
  // call_once runs the build exactly once, even when several threads make the first call together,
  // and later calls only read. Nothing here rebuilds the table, so returned pointers stay valid
  // until process exit.
  std::call_once(t.once, [] { BuildConnectorTypeSymbols(t.table); });
  return t;
}

// Sets bit t for each number given, and each number must be below 64; for example, Bits({5, 6}) is
// 0x60.
constexpr uint64_t Bits(std::initializer_list<int> types) {
  uint64_t m = 0;
  for (int t : types) m |= uint64_t{1} << t;
  return m;
}
constexpr uint64_t kFloatStream = Bits({5, 6, 28, 39});
constexpr uint64_t kDoubleStream = Bits({45, 46, 47, 48});
constexpr uint64_t kBooleanStream = Bits({25, 31, 44});
constexpr uint64_t kMonoStream = Bits({6, 28, 31, 34, 47, 48});
constexpr uint64_t kPolyStream = Bits({5, 25, 46});
constexpr uint64_t kPlainData = Bits({1, 2, 3, 9, 15, 23, 24, 33});
// Indexed by ConnectorTypeCategory. Entry 0 equals the union of the five stream masks that follow
// it, entry 11 repeats entry 2, entry 15 repeats entry 14, and entry 13 holds the four memory
// types.
constexpr uint64_t kCategories[16] = {
    Bits({5, 6, 25, 28, 31, 34, 39, 44, 45, 46, 47, 48}),
    kFloatStream,
    kDoubleStream,
    kBooleanStream,
    kMonoStream,
    kPolyStream,
    Bits({39, 44, 45}),
    Bits({5, 6, 28}),
    Bits({46, 47, 48}),
    Bits({25, 31}),
    kFloatStream | kBooleanStream,
    kDoubleStream,
    kMonoStream | kPolyStream,
    Bits({35, 36, 37, 38}),
    kPlainData,
    kPlainData,
};

}  // namespace

const CInOutSymbol* GetConnectorTypeSymbol(uint32_t type) {
  // The range test runs before TheConnectorTypes, so an out-of-range number never starts the
  // build.
  if (type >= kConnectorTypeCount) return nullptr;
  return TheConnectorTypes().table[type].get();
}

std::string GetConnectorTypeName(uint32_t type) {
  const CInOutSymbol* s = GetConnectorTypeSymbol(type);
  // Returns empty text for out-of-range numbers and for the six empty slots; type 0 also has an
  // empty name.
  return s ? s->GetName() : std::string();
}

bool IsTypeInCategory(uint32_t type, uint32_t category) {
  // Categories 16 and up and types 64 and up return false without shifting, and types 52 to 63
  // pass the test but have no bits set. For example, type 28 in category 7 reads bit 28 of
  // Bits({5, 6, 28}), which is 1.
  if (category >= 16 || type >= 64) return false;
  return (kCategories[category] >> type) & 1;
}

// Builds a new vector on each call. Of the 46 types that have symbols, it leaves out None,
// MonoInt, MemStereo, MemMono, Invisible, 49 and 50.
std::vector<int32_t> GetSelectableConnectorTypes() {
  return {20, 9, 15, 2, 3, 1, 23, 24, 33, 51, 35, 36, 39, 5, 6, 44, 25, 31, 45, 46,
          47, 28, 48, 4, 42, 27, 21, 7, 8, 12, 13, 43, 14, 17, 18, 16, 32, 29, 30};
}

bool IsConnectorTypeBelow(int32_t a, int32_t b) {
  // Template and None rank below everything else. Examples: (20, 3) is true, (3, 0) is false, (3,
  // 5) is true and (7, 4) is false.
  if (a == 20 || a == 0) return true;
  if (b == 20 || b == 0) return false;
  return a < b;
}
