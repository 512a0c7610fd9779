// The front panel at run time: its draw with the clip arithmetic, the routing of mouse events by
// kind with the capture link, and redraw requests turned into the engine's dirty rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "../view/view_fixture.h"
#include "model/link.h"
#include "panel_fixture.h"
#include "platform/draw_recording.h"
#include "platform/gdiplus.h"

namespace {

using Log = std::vector<std::string>;

std::string Fmt(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// A recorder that also writes down the clip a draw brings.
class ClipRecorder : public ViewRecorder {
 public:
  using ViewRecorder::ViewRecorder;
  void L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index,
                const CRectF* clip) override {
    ViewRecorder::L2R_Draw(stamp, g, x, y, scale, index, clip);
    clips.push_back(clip ? Fmt(clip->x) + "," + Fmt(clip->y) + "," + Fmt(clip->w) + "," + Fmt(clip->h) : "none");
  }
  std::vector<std::string> clips;
};

class CountingWindow : public IRuntimeWindow {
 public:
  void RedrawAll() override {}
  void InvalidateLayers() override {}
  void RedrawComponent(CInst*, const CRectF&) override {}
  void RedrawRect(CInst*, const PixelRect& r) override { rects.push_back(r); }
  void RefreshNavigator(bool) override {}
  bool IsVisible() override { return true; }
  void SetKeyboardFocus() override {}
  void CaptureMouse() override {}
  std::vector<PixelRect> rects;
};

// A 10 x 5 panel at (3, 4) of its enclosing view, at (1, 1) of its box, in a module of a running
// engine, with two recorders on its View output (a linked first).
struct RunningPanel : PanelFixture {
  Log log;
  CInstModuleGui* panel = AddGui(1191);
  ClipRecorder* a = Add("a");
  ClipRecorder* b = Add("b");
  CLink* toA = module->ConnectChildren(panel, a, 0, 0);
  CLink* toB = module->ConnectChildren(panel, b, 0, 0);
  RunningPanel() {
    panel->SetPanelWidth(20);
    panel->SetPanelHeight(10);
    panel->SetInnerRect({1, 1, 10, 5}, false);
    panel->SetPanelPosition(3, 4);
  }
  ClipRecorder* Add(const char* name) {
    return new ClipRecorder(module, name, &log);  // it joins the module itself
  }
  void Mouse(int kind, float x, float y, int32_t stamp = -5) {
    CMouseEvent e(kind, x, y, 8);
    if (stamp == -5) stamp = synth.NewEventStamp();
    panel->L2R_Mouse(stamp, e, 0);
    EXPECT_EQ(e.m_point.x, x);
    EXPECT_EQ(e.m_point.y, y);
  }
  Log Take() { return std::exchange(log, {}); }
};

TEST(PanelDraw, OncePerStampInAnEngineAndEveryTimeWithout) {
  RunningPanel f;
  plat::DrawRecording rec;
  Gdiplus::Graphics g(&rec);
  f.panel->L2R_Draw(7, &g, 0, 0, 8, 0, nullptr);
  f.panel->L2R_Draw(7, &g, 0, 0, 8, 0, nullptr);
  EXPECT_EQ(f.a->clips.size(), 1u);

  ViewModule loose;
  auto* panel = new CInstModuleGui(1191, nullptr, &loose.module, 0, 0, true);
  loose.module.GetContents().AppendChild(panel);
  Log log;
  auto* child = new ClipRecorder(&loose.module, "c", &log);
  loose.Link(panel, child);
  panel->L2R_Draw(7, &g, 0, 0, 8, 0, nullptr);
  panel->L2R_Draw(7, &g, 0, 0, 8, 0, nullptr);
  EXPECT_EQ(child->clips.size(), 2u);

  // Hidden: nothing, not even forwarded.
  panel->SetVisible(false);
  panel->L2R_Draw(8, &g, 0, 0, 8, 0, nullptr);
  EXPECT_EQ(child->clips.size(), 2u);
}

TEST(PanelDraw, ClipsToThePanelAndPassesItsOriginDown) {
  struct Case {
    const char* name;
    float scale;
    bool clipped;
    CRectF clip;
    const char* graphicsClip;  // empty: nothing drawn
    const char* childDraw;
    const char* childClip;
  };
  // The panel (3, 4, 10, 5) at scale 8 is (24, 32, 80, 40) pixels; offsets (2, 1).
  const Case cases[] = {
      {"no clip, scale 8", 8, false, {}, "SetClip (22,31,81,41) intersect", "draw 9 ptr -22,-31 8 ptr in0", "0,0,80,40"},
      {"no clip, scale 12", 12, false, {}, "SetClip (33,46,123,63) intersect", "draw 9 ptr -34,-47 12 ptr in0",
       "0,0,120,60"},
      {"inner clip", 8, true, {30, 40, 10, 10}, "SetClip (28,39,11,11) intersect", "draw 9 ptr -22,-31 8 ptr in0",
       "6,8,10,10"},
      {"touches the right edge", 8, true, {104, 32, 10, 10}, "", "", ""},
      {"touches the bottom edge", 8, true, {24, 72, 10, 10}, "", "", ""},
      {"NaN clip", 8, true, {NAN, 0, 10, 10}, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunningPanel f;
    plat::DrawRecording rec;
    Gdiplus::Graphics g(&rec);
    rec.Clear();
    f.panel->L2R_Draw(9, &g, 2, 1, c.scale, 0, c.clipped ? &c.clip : nullptr);
    if (!*c.graphicsClip) {
      EXPECT_TRUE(f.Take().empty());
      EXPECT_TRUE(rec.calls.empty());
      continue;
    }
    ASSERT_GE(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0], c.graphicsClip);
    EXPECT_EQ(rec.calls[1].rfind("SetClip region", 0), 0u);  // the saved clip back
    EXPECT_EQ(f.Take(), (Log{std::string("a:") + c.childDraw, std::string("b:") + c.childDraw}));
    EXPECT_EQ(f.a->clips, Log{c.childClip});
  }
}

TEST(PanelMouse, KindsAreRoutedByTheirRulesInPanelCoordinates) {
  RunningPanel f;
  // A click on the right edge is outside; a position query there is inside.
  f.Mouse(kMouseLeftDown, 13, 5);
  EXPECT_TRUE(f.Take().empty());
  EXPECT_EQ(f.panel->L2R_GetMousePositionInfo(f.synth.NewEventStamp(), {13, 5}, 0), nullptr);
  EXPECT_EQ(f.Take(), (Log{"b:info " + std::to_string(f.synth.GetEventStampCounter()) + " 10,1",
                           "a:info " + std::to_string(f.synth.GetEventStampCounter()) + " 10,1"}));
  f.Mouse(kMouseLeftDown, 12.5f, 8.5f, 100);
  EXPECT_EQ(f.Take(), (Log{"b:mouse 100 kind0 9.5,4.5 in0", "a:mouse 100 kind0 9.5,4.5 in0"}));
  // One pass per stamp.
  f.Mouse(kMouseLeftDown, 12.5f, 8.5f, 100);
  EXPECT_TRUE(f.Take().empty());

  // Moves wait for the mouse-moves input (unlinked: off); drags pass anywhere.
  f.Mouse(kMouseMove, 5, 5);
  EXPECT_TRUE(f.Take().empty());
  f.Mouse(kMouseDragOver, -50, 90, 101);
  f.Mouse(kMouseDragLeave, -50, 90, 102);
  EXPECT_EQ(f.Take(), (Log{"b:mouse 101 kind11 -53,86 in0", "a:mouse 101 kind11 -53,86 in0",
                           "b:mouse 102 kind12 -53,86 in0", "a:mouse 102 kind12 -53,86 in0"}));
  // Kinds outside the record's range go nowhere.
  f.Mouse(14, 5, 5);
  f.Mouse(-1, 5, 5);
  EXPECT_TRUE(f.Take().empty());
  // Hidden: nothing.
  f.panel->SetVisible(false);
  f.Mouse(kMouseLeftDown, 5, 5);
  EXPECT_TRUE(f.Take().empty());
}

TEST(PanelMouse, CapturedKindsGoOnlyToTheCaptureLinkUntilItLeaves) {
  RunningPanel f;
  // Without a capture link the captured kinds go nowhere.
  f.Mouse(kMouseCapturedMove, 5, 5);
  EXPECT_TRUE(f.Take().empty());
  // a asks for the capture: its link is marked and the panel keeps it.
  f.a->GetInputConnector(0)->R2L_CaptureMouse(50);
  EXPECT_EQ(f.panel->GetCaptureLink(), f.toA);
  f.Mouse(kMouseCapturedMove, 100, 100, 103);
  f.Mouse(kMouseLeftUpEndingCapture, 100, 100, 104);
  EXPECT_EQ(f.Take(), (Log{"a:mouse 103 kind4 97,96 in0", "a:mouse 104 kind2 97,96 in0"}));
  f.a->GetInputConnector(0)->R2L_ReleaseMouse(51);
  EXPECT_EQ(f.panel->GetCaptureLink(), nullptr);

  // A capture link that is deleted is forgotten.
  f.a->GetInputConnector(0)->R2L_CaptureMouse(52);
  f.module->GetContents().RemoveLink(f.toA);
  f.toA->Disconnect(true);
  delete f.toA;
  EXPECT_EQ(f.panel->GetCaptureLink(), nullptr);
  f.Mouse(kMouseCapturedMove, 5, 5);
  EXPECT_TRUE(f.Take().empty());
}

TEST(PanelMouse, SchematicMouseMovesByTheModuleAndPanelPosition) {
  RunningPanel f;
  CMouseEvent e(kMouseLeftDown, 30, 30, 8);
  f.panel->OnSchematicMouse(e);
  EXPECT_EQ(e.m_point.x, 30);
  EXPECT_EQ(f.synth.GetLastMouseModuleGui(), f.panel);
  const auto got = f.Take();
  ASSERT_EQ(got.size(), 2u);
  // Module at (20, 20), panel at (3, 4) of it, where the box draws it (not the inner rectangle's
  // (1, 1)): no position test.
  EXPECT_NE(got[0].find("kind0 7,6"), std::string::npos) << got[0];
}

// Counts the editor resizes the engine asks its plug-in for.
struct ResizeCounter : IVstPlugin {
  void ResizeEditor() override { ++resizes; }
  int resizes = 0;
};

TEST(PanelGeometry, SetPanelRectSetsTheBoxAndTellsTheEngine) {
  RunningPanel f;
  ResizeCounter plugin;
  f.synth.SetVstPlugin(&plugin);
  f.panel->SetPanelRect(false, {2, 3, 8, 4});
  EXPECT_EQ(f.panel->GetPanelRect(), (CRectF{2, 3, 8, 4}));
  // The inner rectangle stays at (1, 1); the margin adds 3 on the right and 1 below.
  EXPECT_EQ(f.panel->GetPanelWidth(), 12);
  EXPECT_EQ(f.panel->GetPanelHeight(), 6);
  EXPECT_EQ(f.panel->GetEdgeFlags(), CInstModuleGui::kAllEdges);
  EXPECT_EQ(plugin.resizes, 1);

  // Sizes at least 1 and finite, positions finite.
  f.panel->SetPanelRect(false, {NAN, INFINITY, -5, NAN});
  const CRectF r = f.panel->GetPanelRect();
  EXPECT_EQ(r.x, 0);
  EXPECT_TRUE(std::isfinite(r.y));
  EXPECT_EQ(r.w, 1);
  EXPECT_EQ(r.h, 1);
  f.panel->SetPanelRect(false, {0, 0, 1e30f, 2});
  EXPECT_TRUE(std::isfinite(f.panel->GetPanelWidth()));
  EXPECT_EQ(plugin.resizes, 3);

  // Storing the offsets in place of telling the engine.
  f.panel->SetPanelRect(true, {1, 1, 4, 4});
  EXPECT_EQ(plugin.resizes, 3);
  f.synth.SetVstPlugin(nullptr);
}

TEST(PanelRedraw, InvalidationsBecomeDirtyRectanglesOfTheModuleBox) {
  RunningPanel f;
  CountingWindow window;
  f.synth.SetRuntimeWindow(&window);
  // Empty and NaN areas ask for nothing.
  for (const CRectF& r : {CRectF{0, 0, 0, 5}, CRectF{0, 0, NAN, 5}, CRectF{0, 0, 5, -1}})
    f.b->GetInputConnector(0)->R2L_InvalidateArea(1, r);
  EXPECT_EQ(f.synth.CountDirtyRects(f.module), 0u);

  f.b->GetInputConnector(0)->R2L_InvalidateArea(2, {2, 3, 4, 1});
  EXPECT_EQ(f.synth.CountDirtyRects(f.module), 1u);
  f.synth.FlushRedraws();
  ASSERT_EQ(window.rects.size(), 1u);
  // The area moved by the panel position (3, 4), where the box draws the panel, in the module box
  // at (20, 20) of the shown module.
  CInstCustom* shown = f.synth.GetShownModule();
  const float z = shown->GetZoom();
  EXPECT_EQ(window.rects[0].left, static_cast<int32_t>((2 + 3 + 20) * z - shown->GetViewX()));
  EXPECT_EQ(window.rects[0].top, static_cast<int32_t>((3 + 4 + 20) * z - shown->GetViewY()));

  // A whole-panel request; nothing while processing is suspended.
  f.a->GetInputConnector(0)->R2L_Invalidate(3);
  EXPECT_EQ(f.synth.CountDirtyRects(f.module), 1u);
  f.synth.SuspendProcessing(false, true, false);
  f.a->GetInputConnector(0)->R2L_Invalidate(4);
  EXPECT_EQ(f.synth.CountDirtyRects(f.module), 1u);
  f.synth.ResumeProcessing(false, false, false);
  f.synth.SetRuntimeWindow(nullptr);
}

}  // namespace

namespace {

// A run-time window that also hosts native controls.
class HostingWindow : public CountingWindow, public ISchematicControlParent {
 public:
  HWND GetWnd() override { return nullptr; }
};

TEST(PanelWindowArea, TheCurrentPanelAnswersInWindowPixelsAndOthersAskTheirEnclosingView) {
  RunningPanel f;
  EXPECT_EQ(f.b->GetInputConnector(0)->R2L_GetWndArea(1, {1, 2, 3, 4}, 0.5f), nullptr);  // no window
  HostingWindow window;
  f.synth.SetRuntimeWindow(&window);
  f.synth.SetLastMouseModuleGui(f.panel);
  CInstCustom* shown = f.synth.GetShownModule();
  shown->SetZoom(2);
  shown->SetView(5, 6);
  CSchematicControlArea* area = f.b->GetInputConnector(0)->R2L_GetWndArea(2, {1, 2, 3, 4}, 0.5f);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->GetOwner(), f.panel);
  // Module at (20, 20), panel at (3, 4) of it.
  EXPECT_EQ(area->GetRect(), (CRectF{(20 + 1 + 3) * 2 - 5.0f, (20 + 2 + 4) * 2 - 6.0f, 6, 8}));
  EXPECT_EQ(area->GetFactor(), 0.5f);
  EXPECT_EQ(area->GetWindow(), static_cast<ISchematicControlParent*>(&window));
  // Not the current panel: the enclosing view is asked first, with the area moved by (3, 4).
  f.synth.SetLastMouseModuleGui(nullptr);
  auto* above = new ViewRecorder(f.module, "above", &f.log);
  f.module->ConnectChildren(above, f.panel, 0, 0);
  f.Take();
  EXPECT_EQ(f.b->GetInputConnector(0)->R2L_GetWndArea(3, {1, 2, 3, 4}, 0.5f), area);
  EXPECT_EQ(f.Take(), (Log{"above:wndarea 3 3 0.5"}));
  f.synth.SetRuntimeWindow(nullptr);
}

}  // namespace
