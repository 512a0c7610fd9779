// The view drawing on the recording back end: the grid, the extent, and the run-time view that
// draws modules only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "editor/schematic_modifier.h"
#include "editor/view_drawing.h"
#include "editor_fixture.h"
#include "platform/draw_recording.h"

namespace {

// Keeps the recorded calls that begin with `start`: rfind with position 0 only compares at the
// front, so "DrawLine" matches a call starting with that name but not one that merely contains it.
std::vector<std::string> Matching(const plat::DrawRecording& rec, const std::string& start) {
  std::vector<std::string> out;
  for (const std::string& c : rec.calls)
    if (c.rfind(start, 0) == 0) out.push_back(c);
  return out;
}

// Counts the recorded calls that contain `part` anywhere in their text, so a colour text or an
// image size can be counted as well as a call name.
size_t Count(const plat::DrawRecording& rec, const std::string& part) {
  return std::count_if(rec.calls.begin(), rec.calls.end(), [&](const std::string& c) { return c.find(part) != std::string::npos; });
}

// Counts its schematic drawings.
class DrawProbe : public CInstViewBase {
 public:
  // Appends itself to the parent's contents so that drawing the parent's view reaches it; the
  // tests create it with new and never delete it.
  explicit DrawProbe(CInstCustom* parent) : CInstViewBase(0, nullptr, parent, 3, 3) {
    parent->GetContents().AppendChild(this);
  }
  // Only counts, so a recording holds no call from it and the count shows whether the view asked
  // for a schematic drawing.
  void DrawInSchematic(Gdiplus::Graphics*, float, float, float) override { ++draws; }
  int draws = 0;
};

// Each case checks that the darker every-fifth lines keep their place on the module as the view
// scrolls, and that the spacing between lines stays 8 pixels at zoom 8.
TEST(ViewDrawing, EveryFifthGridLineIsDarkerAndFollowsTheModule) {
  struct Case {
    float scrollX;
    std::vector<int> darkX;  // the darker vertical lines in 0 .. 100
  };
  // Zoom 8 without an engine: columns every 8 pixels, every fifth (40 pixels) darker.
  for (const Case& c : {Case{0, {0, 40, 80}}, Case{12, {28, 68}}}) {
    SCOPED_TRACE(c.scrollX);
    CSchematicModifier modifier(nullptr);
    CSchematicViewPainter painter(modifier);
    plat::DrawRecording rec;
    Gdiplus::Graphics g(&rec);
    // With a scroll of 12, the darker module lines at 40 and 80 land at 40 - 12 = 28 and 80 - 12 =
    // 68; the next one, at 108, is past the 100-pixel width and is not checked.
    painter.DrawGrid(g, 0, 0, 100, 50, CPointF{c.scrollX, 0});
    std::vector<int> dark, all;
    for (const std::string& line : Matching(rec, "DrawLine")) {
      float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      // The coordinates follow the last ") " in the call text, which skips any earlier
      // parenthesised part; sscanf must fill all four values or this case stops.
      const size_t at = line.rfind(") ");
      ASSERT_EQ(std::sscanf(line.c_str() + at + 2, "(%g,%g)-(%g,%g)", &x1, &y1, &x2, &y2), 4) << line;
      // A vertical line has the same x at both ends, so only vertical lines are kept.
      if (x1 != x2) continue;  // horizontal
      all.push_back(int(x1));
      // Every vertical line must be either the darker or the lighter grid colour; any other colour
      // fails the test.
      if (line.find("ffc0c0c0") != std::string::npos) dark.push_back(int(x1));
      else EXPECT_NE(line.find("ffcdcdcd"), std::string::npos) << line;
    }
    // Darker lines drawn past the view's edges are ignored, because how far past the edge the grid
    // reaches is not what this test fixes.
    std::vector<int> darkInside;
    for (int x : dark)
      if (x >= 0 && x <= 100) darkInside.push_back(x);
    EXPECT_EQ(darkInside, c.darkX);
    ASSERT_GE(all.size(), 2u);
    // The first two vertical lines are one column apart, which is 8 pixels at this zoom.
    EXPECT_EQ(all[1] - all[0], 8);
  }
}

TEST(ViewDrawing, OutsideTheExtentOnlyGrey) {
  CSchematicModifier modifier(nullptr);
  CSchematicViewPainter painter(modifier);
  plat::DrawRecording rec;
  Gdiplus::Graphics g(&rec);
  // The rectangle lies wholly up and to the left of the extent, so only the outside grey is
  // filled, once, and no grid line or extent grey is drawn.
  painter.DrawView(g, CRectF{-500, -400, 100, 80}, true);
  EXPECT_EQ(Count(rec, "DrawLine"), 0u);
  EXPECT_EQ(Count(rec, "ffd7d7d7"), 0u);
  EXPECT_EQ(Count(rec, "ffd8d8d8"), 1u);

  // Inside: the grey of the extent and its grid.
  rec.Clear();
  // This rectangle overlaps the extent, so one fill in the extent's grey and more than ten grid
  // lines are expected.
  painter.DrawView(g, CRectF{10, 10, 100, 80}, true);
  EXPECT_EQ(Count(rec, "ffd7d7d7"), 1u);
  EXPECT_GT(Count(rec, "DrawLine"), 10u);
}

// In run mode 3 the view draws the module's panel picture but not the primitive, while in mode 0
// it draws both; the panel picture is counted in each mode.
TEST(ViewDrawing, RunTimeViewDrawsModulesOnly) {
  for (int mode : {3, 0}) {
    SCOPED_TRACE(mode);
    EditorWorld world;
    SetRunMode(mode);
    auto* primitive = new DrawProbe(world.synth->GetRootModule());
    world.ShowPanelAt(1.0f);
    CSchematicModifier modifier(nullptr);
    modifier.SetSynth(world.synth.get());
    CSchematicViewPainter painter(modifier);
    plat::DrawRecording rec;
    Gdiplus::Graphics g(&rec);
    painter.DrawView(g, CRectF{0, 0, 40, 25}, true);
    // The probe sits in the root module, so its draw count shows whether the view drew the
    // schematic or only the module.
    EXPECT_EQ(primitive->draws, mode == 0 ? 1 : 0);
    // The module's panel picture (41 x 26) at the window's origin.
    EXPECT_EQ(Count(rec, "DrawImage 41x26"), 1u) << rec.Text();
    modifier.SetSynth(nullptr);
  }
}

}  // namespace

namespace {

// Width and height are the side times the scale, truncated, plus one: 40 x 1.5 = 60 gives 61 and
// 25 x 1.5 = 37.5 gives 38. A NaN or negative scale falls back to 1, and a too-wide panel is held
// to the largest picture side.
TEST(PanelPicture, SizeScaleAndLimits) {
  struct Case {
    float w, h, scale;
    unsigned width, height;
  };
  const Case cases[] = {
      {40, 25, 1.5f, 61, 38},  // truncated, plus one
      {40, 25, NAN, 41, 26},   // no usable scale: 1
      {40, 25, -2.0f, 41, 26},
      {100000, 25, 1.0f, CInstModuleGui::kMaxPictureSide, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    EditorWorld world(c.w, c.h);
    world.panel->RenderToCache(c.scale, nullptr);
    Gdiplus::Bitmap* picture = world.panel->GetCachedPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), c.width);
    EXPECT_EQ(picture->GetHeight(), c.height);
  }
}

// Fills the panel's top-left grid square blue while on.
class Blotch : public CInstViewBase {
 public:
  // Gives it connectors so that the test can connect the panel to it before it is appended to the
  // parent's contents.
  explicit Blotch(CInstCustom* parent) : CInstViewBase(0, nullptr, parent, 0, 0) {
    AddViewConnectors(*this, m_inputs, m_outputs, 1, 0);
    parent->GetContents().AppendChild(this);
  }
  // Drawn at (-x, -y) with side s, the fill covers the picture's top-left square; at scale 2 the
  // test reads pixel (1, 1) inside it.
  void L2R_Draw(int32_t, Gdiplus::Graphics* g, float x, float y, float s, int16_t, const CRectF*) override {
    // Returning without drawing when off lets the next render show whether the old picture's
    // pixels were cleared.
    if (!g || !on) return;
    Gdiplus::SolidBrush blue{Gdiplus::Color(0xFF0000FFu)};
    g->FillRectangle(&blue, -x, -y, s, s);
  }
  bool on = true;
};

// Renders twice at the same scale and so the same size: the second picture must start empty, not
// keep the blue from the first, while the red area is drawn again on each render.
TEST(PanelPicture, APictureOfTheSameSizeIsDrawnAgainFromEmpty) {
  EditorWorld world;
  auto* blotch = new Blotch(world.module);
  world.module->ConnectChildren(world.panel, blotch, 0, 0);
  auto pixel = [&](int x, int y) {
    Gdiplus::Color c;
    world.panel->GetCachedPicture()->GetPixel(x, y, &c);
    return c.GetValue();
  };
  world.panel->RenderToCache(2.0f, nullptr);
  ASSERT_NE(world.panel->GetCachedPicture(), nullptr);
  EXPECT_EQ(pixel(1, 1), 0xFF0000FFu);
  blotch->on = false;
  world.panel->RenderToCache(2.0f, nullptr);
  ASSERT_NE(world.panel->GetCachedPicture(), nullptr);
  EXPECT_EQ(pixel(1, 1), 0u);  // nothing left of the last picture
  EXPECT_EQ(pixel(25, 15), kRed);
  EXPECT_EQ(world.red->draws, 2);
}

// With picture refresh off, RenderToCache keeps the same bitmap object at its old size (40 + 1 =
// 41); once refresh is back on, the picture is drawn at scale 2: 40 x 2 + 1 = 81.
TEST(PanelPicture, WithPictureRefreshOffTheLastPictureIsShownAgain) {
  EditorWorld world;
  world.panel->RenderToCache(1.0f, nullptr);
  Gdiplus::Bitmap* first = world.panel->GetCachedPicture();
  ASSERT_NE(first, nullptr);
  world.synth->SetPictureRefresh(false);
  world.panel->RenderToCache(2.0f, nullptr);
  EXPECT_EQ(world.panel->GetCachedPicture(), first);
  EXPECT_EQ(first->GetWidth(), 41u);  // drawn at scale 1, not again at 2
  world.synth->SetPictureRefresh(true);
  world.panel->RenderToCache(2.0f, nullptr);
  ASSERT_NE(world.panel->GetCachedPicture(), nullptr);
  EXPECT_EQ(world.panel->GetCachedPicture()->GetWidth(), 81u);
}

// With the last argument false the panel is drawn live: the red child is drawn, no picture is
// cached, and drawing is clipped to the panel's box at scale 2, that is (3 x 2, 4 x 2, 40 x 2, 25
// x 2). The transform is moved there and back again.
TEST(PanelPicture, LiveDrawIsClippedToThePanelAndMovedToItsPlace) {
  EditorWorld world;
  plat::DrawRecording rec;
  Gdiplus::Graphics g(&rec);
  world.panel->DrawInModuleBox(3, 4, &g, 2.0f, nullptr, false);
  EXPECT_EQ(world.red->draws, 1);
  EXPECT_EQ(world.panel->GetCachedPicture(), nullptr);
  ASSERT_GE(rec.calls.size(), 3u);
  EXPECT_NE(rec.Text().find("SetClip (6,8,80,50) replace"), std::string::npos) << rec.Text();
  EXPECT_NE(rec.Text().find("TranslateTransform (6,8)"), std::string::npos);
  EXPECT_NE(rec.Text().find("TranslateTransform (-6,-8)"), std::string::npos);
  // From the picture: one image at the panel's place.
  rec.Clear();
  // With true, the panel is rendered to a picture of 40 x 2 + 1 by 25 x 2 + 1 and drawn as a
  // single image, which draws the red child a second time.
  world.panel->DrawInModuleBox(3, 4, &g, 2.0f, nullptr, true);
  EXPECT_EQ(Count(rec, "DrawImage 81x51"), 1u) << rec.Text();
  EXPECT_EQ(world.red->draws, 2);
}

}  // namespace
