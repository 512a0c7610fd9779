// A press on a pixel of the run-time view reaches the panel component drawn there, at the point
// it was drawn at, and the cursor query finds it there too: for several zooms, panel positions
// and both kinds of front panel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>

#include "editor/schematic_modifier.h"
#include "editor/view_drawing.h"
#include "editor_fixture.h"
#include "gui/mouse_position_info.h"
#include "model/inst_handle.h"

namespace {

// Fills its area (grid units of the panel) red, remembers the last mouse event that reached it
// and has a cursor item wherever its area is.
class RedTarget : public CInstViewBase {
 public:
  RedTarget(CInstCustom* parent, CRectF area) : CInstViewBase(0, nullptr, parent, 0, 0), m_area(area) {
    AddViewConnectors(*this, m_inputs, m_outputs, 1, 0);
    parent->GetContents().AppendChild(this);
    info.m_cursor = 4;
  }
  void L2R_Draw(int32_t, Gdiplus::Graphics* g, float x, float y, float s, int16_t, const CRectF*) override {
    if (!g) return;
    Gdiplus::SolidBrush red{Gdiplus::Color(kRed)};
    g->FillRectangle(&red, m_area.x * s - x, m_area.y * s - y, m_area.w * s, m_area.h * s);
  }
  void L2R_Mouse(int32_t, CMouseEvent& e, int16_t) override {
    last = e;
    ++events;
  }
  CMousePositionInfo* L2R_GetMousePositionInfo(int32_t, const CPointF& p, int16_t) override {
    return Inside(p) ? &info : nullptr;
  }
  bool Inside(const CPointF& p) const {
    return p.x >= m_area.x && p.y >= m_area.y && p.x < m_area.x + m_area.w && p.y < m_area.y + m_area.h;
  }
  CMouseEvent last;
  int events = 0;
  CMousePositionInfo info;

 private:
  CRectF m_area;
};

// Red shows in the pixel (the view around is grey).
bool Reddish(uint32_t argb) { return ((argb >> 16) & 0xFF) > ((argb >> 8) & 0xFF) + 8; }

struct Case {
  int typeId;
  float zoom;
  CPointF panel;  // position of the panel in its module
};

TEST(RunTimePanelHits, APressOnADrawnPixelReachesTheComponentAtThatPoint) {
  const CRectF area{2, 2, 4, 2};  // of the panel, grid units
  const Case cases[] = {
      {CInstModuleGui::kFrontPanel, 1.0f, {0, 0}}, {CInstModuleGui::kFrontPanel, 8.0f, {0, 0}},
      {CInstModuleGui::kFrontPanel, 1.5f, {0, 0}}, {CInstModuleGui::kFrontPanel, 1.0f, {2, 4}},
      {CInstModuleGui::kFrontPanel, 8.0f, {2, 4}}, {CInstModuleGui::kFrontPanel, 1.5f, {2, 4}},
      {16, 8.0f, {0, 0}},                          {16, 1.5f, {2, 4}},
  };
  for (const Case& c : cases) {
    std::ostringstream trace;
    trace << "type " << c.typeId << " zoom " << c.zoom << " panel " << c.panel.x << "," << c.panel.y;
    SCOPED_TRACE(trace.str());
    // The world's own module lies far outside the view; ours is at (20, 30).
    EditorWorld world(12, 8, CRectF{}, 200, 200);
    CInstCustom* root = world.synth->GetRootModule();
    auto* module = new CInstCustom(1, world.synth.get(), root, 20, 30);
    root->GetContents().AppendChild(module);
    auto* panel = static_cast<CInstModuleGui*>(module->AddChild(c.typeId, 2, 2));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(dynamic_cast<CInstModuleGuiSupersed*>(panel) != nullptr, c.typeId == 16);
    ASSERT_EQ(module->GetShownGui(), panel);
    panel->SetPanelRect(false, CRectF{c.panel.x, c.panel.y, 12, 8});
    auto* target = new RedTarget(module, area);
    module->ConnectChildren(panel, target, 0, 0);

    // The view scrolled to two grid units above and left of the module.
    const float z = c.zoom;
    root->SetZoom(z);
    root->SetView(std::floor((20 - 2) * z), std::floor((30 - 2) * z));
    CSchematicModifier modifier(nullptr);
    modifier.SetSynth(world.synth.get());
    CSchematicViewPainter painter(modifier);
    const int side = static_cast<int>(24 * z);
    Gdiplus::Bitmap view(side, side, Gdiplus::PixelFormat32bppARGB);
    {
      Gdiplus::Graphics g(&view);
      painter.DrawView(g, CRectF{0, 0, float(side), float(side)}, true);
    }
    // Fully red pixels, and pixels with any red in them (the edges are smoothed).
    int x0 = side, y0 = side, x1 = -1, y1 = -1;
    int ax0 = side, ay0 = side, ax1 = -1, ay1 = -1;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const uint32_t c = PixelAt(view, x, y);
        if (c == kRed) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        if (Reddish(c)) ax0 = std::min(ax0, x), ay0 = std::min(ay0, y), ax1 = std::max(ax1, x), ay1 = std::max(ay1, y);
      }
    ASSERT_GE(x1, 0) << "nothing red drawn";
    const CPointF scroll = modifier.GetScrollPos();
    // The area's corner lies where the red begins.
    const float left = (20 + c.panel.x + area.x) * z - scroll.x, top = (30 + c.panel.y + area.y) * z - scroll.y;
    EXPECT_LE(ax0, left);
    EXPECT_GE(x0, left);
    EXPECT_LE(ay0, top);
    EXPECT_GE(y0, top);

    // The corners of the fully red pixels and the first pixels without red diagonally outside.
    struct Probe {
      int x, y;
      bool inside;
    };
    const Probe probes[] = {{x0, y0, true},           {x1, y0, true},           {x0, y1, true},
                            {x1, y1, true},           {(x0 + x1) / 2, y0, true}, {ax0 - 1, ay0 - 1, false},
                            {ax1 + 1, ay0 - 1, false}, {ax0 - 1, ay1 + 1, false}, {ax1 + 1, ay1 + 1, false}};
    const CInstHandle handle(module);
    for (const Probe& p : probes) {
      SCOPED_TRACE(testing::Message() << "pixel " << p.x << "," << p.y);
      EXPECT_EQ(Reddish(PixelAt(view, p.x, p.y)), p.inside);
      const CPointF at{p.x + scroll.x, p.y + scroll.y};  // the window's module point
      CInstHandle hit;
      ASSERT_TRUE(modifier.HitTestComponent(at, hit));
      EXPECT_EQ(hit.Get(), module);
      target->events = 0;
      handle.SendLButtonDown(at, z);
      ASSERT_EQ(target->events, 1);
      EXPECT_EQ(target->last.m_kind, kMouseLeftDown);
      EXPECT_FLOAT_EQ(target->last.m_point.x, at.x / z - 20 - c.panel.x);
      EXPECT_FLOAT_EQ(target->last.m_point.y, at.y / z - 30 - c.panel.y);
      EXPECT_EQ(target->Inside(target->last.m_point), p.inside);
      EXPECT_EQ(handle.GetCursorInfoAt(at, z) == &target->info, p.inside);
    }
    modifier.SetSynth(nullptr);
  }
}

}  // namespace
