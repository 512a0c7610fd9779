// The run-time window: the panel picture it paints, its layers and timers, the redraw entry
// points' rectangles and the engine's pointer to it.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/schematic_wnd.h"
#include "editor_fixture.h"

namespace {

// Creates the window in `parent` the way the editor host does, showing the panel at `scale`.
void Open(CSchematicWnd& w, EditorWorld& world, HWND parent, float scale) {
  world.ShowPanelAt(scale);
  const CRectF p = world.module->GetFrontPanelRect();
  ASSERT_TRUE(w.CreateEx(0, nullptr, "Window name", WS_CHILD | WS_VISIBLE, 0, 0, int(p.w * scale), int(p.h * scale),
                         parent, nullptr));
  w.AttachEngine(world.synth.get());
  w.SetEditFlags(false, false);
  w.StopGuiTimer();
  w.StartGuiTimer();
  w.MarkLayersStale();
  w.RedrawAll();
}

TEST(SchematicWnd, PaintsTheFrontPanelAtTheDisplayScale) {
  EditorWorld world;
  CSchematicWnd w;
  Open(w, world, world.Host(), 1.5f);
  plat::HeadlessWindowBackend::PumpAll();
  auto pixels = plat::CopyWindowPixels(w.m_hWnd);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->GetWidth(), 60u);
  EXPECT_EQ(pixels->GetHeight(), 37u);
  // The red area (10, 5, 20, 15) is (15, 7.5, 30, 22.5) pixels.
  EXPECT_EQ(PixelAt(*pixels, 30, 18), kRed);
  EXPECT_EQ(PixelAt(*pixels, 16, 9), kRed);
  // Elsewhere the view's background with its grid lines.
  for (auto [x, y] : {std::pair{3, 3}, std::pair{50, 30}, std::pair{58, 2}}) {
    const uint32_t c = PixelAt(*pixels, x, y);
    EXPECT_TRUE(c == 0xFFD7D7D7u || c == 0xFFCDCDCDu || c == 0xFFC0C0C0u) << x << "," << y << " " << std::hex << c;
  }
  EXPECT_GE(world.red->draws, 1);
}

TEST(SchematicWnd, RunModeThreePaintsEveryTimeWithoutTheCrashTimer) {
  EditorWorld world;
  CSchematicWnd w;
  Open(w, world, world.Host(), 1.0f);
  EXPECT_TRUE(w.IsGuiTimerRunning());
  EXPECT_TRUE(w.IsRefreshTimerRunning());
  EXPECT_FALSE(w.IsCrashTimerRunning());
  plat::HeadlessWindowBackend::PumpAll();
  const int before = w.GetPaintCount();
  for (int i = 0; i < 3; ++i) {
    w.InvalidateRect(nullptr, FALSE);
    w.UpdateWindow();
  }
  EXPECT_EQ(w.GetPaintCount(), before + 3);
  // A minute of timers later only 101 and 100 run: no crash watch, no recovery save.
  for (int i = 0; i < 60; ++i) {
    world.clock.AdvanceMilliseconds(1000);
    plat::HeadlessWindowBackend::PumpAll();
  }
  const plat::RunLoop& loop = plat::UiRunLoop();
  EXPECT_TRUE(loop.HasTimer(w.m_hWnd, CSchematicWnd::kGuiTimer));
  EXPECT_TRUE(loop.HasTimer(w.m_hWnd, CSchematicWnd::kRefreshTimer));
  EXPECT_FALSE(loop.HasTimer(w.m_hWnd, CSchematicWnd::kCrashTimer));
  EXPECT_FALSE(loop.HasTimer(w.m_hWnd, 102));

  // Run mode 0 (the editor program) keeps the crash watch.
  SetRunMode(0);
  CSchematicWnd editing;
  Open(editing, world, world.Host(), 1.0f);
  EXPECT_TRUE(editing.IsCrashTimerRunning());
}

TEST(SchematicWnd, ResizingReleasesBothLayersAndAStalePaintRebuildsThem) {
  EditorWorld world;
  CSchematicWnd w;
  Open(w, world, world.Host(), 1.0f);
  w.InvalidateLayers();
  ASSERT_NE(w.GetViewLayer().GetBitmap(), nullptr);
  ASSERT_NE(w.GetBackgroundLayer().GetBitmap(), nullptr);
  w.SetWindowPos(nullptr, 0, 0, 30, 20, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
  EXPECT_EQ(w.GetViewLayer().GetBitmap(), nullptr);
  EXPECT_EQ(w.GetBackgroundLayer().GetBitmap(), nullptr);
  w.MarkLayersStale();
  w.InvalidateRect(nullptr, FALSE);
  w.UpdateWindow();
  ASSERT_NE(w.GetViewLayer().GetBitmap(), nullptr);
  EXPECT_EQ(w.GetViewLayer().GetBitmap()->GetWidth(), 30u);
  EXPECT_EQ(w.GetBackgroundLayer().GetBitmap()->GetHeight(), 20u);
  EXPECT_FALSE(w.AreLayersStale());
}

TEST(SchematicWnd, ComponentAreaGrowsByAnEighthOfTheZoom) {
  struct Case {
    float zoom;
    int grow;
  };
  for (const Case c : {Case{4, 1}, Case{8, 1}, Case{24, 3}}) {
    SCOPED_TRACE(c.zoom);
    EditorWorld world(200, 100);
    CSchematicWnd w;
    Open(w, world, world.Host(), c.zoom);
    w.RedrawComponentArea(CInstHandle(world.module), CRect(40, 50, 60, 70));
    EXPECT_EQ(w.GetLastDirectRect(), CRect(40 - c.grow, 50 - c.grow, 60 + c.grow, 70 + c.grow));
    EXPECT_TRUE(w.AreLayersStale());
  }
}

// A component with the standard box (that of the filled rectangle, 218), standing for a script or
// external-code component when `script` is set.
class ScriptLike : public CInstViewBase {
 public:
  ScriptLike(CInstCustom* parent, int x, int y, bool script) : CInstViewBase(218, nullptr, parent, x, y), m_script(script) {
    parent->GetContents().AppendChild(this);
  }
  bool IsScriptOrExternal() override { return m_script; }

 private:
  bool m_script;
};

TEST(SchematicWnd, ComponentRedrawCoversTheGrownBox) {
  // The box grows a quarter square left, up and down and three quarters right; a script or
  // external-code component's 4.25 squares more below (its connector strips).
  struct Case {
    const char* what;
    bool module, script;
    float extraBelow;  // grid squares
  };
  for (const Case c : {Case{"module", true, false, 0}, Case{"ordinary", false, false, 0}, Case{"script", false, true, 4.25f}}) {
    SCOPED_TRACE(c.what);
    EditorWorld world;
    CSchematicWnd w;
    Open(w, world, world.Host(), 8.0f);
    CInst* target = world.module;
    if (!c.module) target = new ScriptLike(world.synth->GetRootModule(), 24, 34, c.script);
    w.RedrawComponent(CInstHandle(target));
    const CRectF box = CInstHandle(target).GetBoxRectScaled(8.0f);
    const CRectF view = w.GetModifier().ModuleToView(box);
    const CRect r = w.GetLastDirectRect();
    EXPECT_EQ(r.left, int(std::lround(view.x - 2)));
    EXPECT_EQ(r.top, int(std::lround(view.y - 2)));
    EXPECT_EQ(r.Width(), int(std::lround(view.w + 8)));
    EXPECT_EQ(r.Height(), int(std::lround(view.h + 4 + c.extraBelow * 8)));
  }
}

TEST(SchematicWnd, EmptyRectangleDrawsNothingAndTakesNoLock) {
  EditorWorld world;
  CSchematicWnd w;
  Open(w, world, world.Host(), 1.0f);
  plat::HeadlessWindowBackend::PumpAll();
  const int locks = w.GetViewLockCount();
  const int presents = plat::Headless().PresentCount();
  w.RedrawRect(5, 5, 0, 10);
  w.RedrawRect(5, 5, 10, 0);
  w.RedrawRect(5, 5, -3, 10);
  EXPECT_EQ(w.GetViewLockCount(), locks);
  EXPECT_EQ(plat::Headless().PresentCount(), presents);
  w.RedrawRect(5, 5, 10, 10);
  EXPECT_GT(w.GetViewLockCount(), locks);
  EXPECT_GT(plat::Headless().PresentCount(), presents);
}

TEST(SchematicWnd, DirtyRectangleArrivesRoundedOutwards) {
  EditorWorld world;
  CSchematicWnd w;
  Open(w, world, world.Host(), 1.5f);
  // (1, 1, 2, 2) of the module at zoom 1.5 with the view at (30, 45): pixels 1.5 .. 4.5 + 0.9999,
  // truncated to 1 .. 5, grown by 1 and held to the module's box.
  world.synth->AddDirtyRect(world.module, CRectF{1, 1, 2, 2}, 0);
  world.synth->FlushRedraws();
  EXPECT_EQ(w.GetLastDirectRect(), CRect(0, 0, 6, 6));
}

TEST(SchematicWnd, EngineForgetsOnlyItsOwnWindow) {
  EditorWorld world;
  HWND host = world.Host();
  auto first = std::make_unique<CSchematicWnd>();
  auto second = std::make_unique<CSchematicWnd>();
  Open(*first, world, host, 1.0f);
  Open(*second, world, host, 1.0f);
  EXPECT_EQ(world.synth->GetRuntimeWindow(), static_cast<IRuntimeWindow*>(second.get()));
  first.reset();
  EXPECT_EQ(world.synth->GetRuntimeWindow(), static_cast<IRuntimeWindow*>(second.get()));
  second.reset();
  EXPECT_EQ(world.synth->GetRuntimeWindow(), nullptr);
}

TEST(SchematicWnd, DetachedWindowNeverRestartsTheGuiTimer) {
  EditorWorld world;
  CSchematicWnd w;
  Open(w, world, world.Host(), 1.0f);
  w.StopGuiTimer();
  w.AttachEngine(nullptr);
  EXPECT_EQ(world.synth->GetRuntimeWindow(), nullptr);
  w.InvalidateLayers();
  w.InvalidateRect(nullptr, FALSE);
  w.UpdateWindow();
  EXPECT_FALSE(w.IsGuiTimerRunning());
  // The engine may go now; the window stays usable.
  world.synth.reset();
  w.InvalidateRect(nullptr, FALSE);
  w.UpdateWindow();
  w.RedrawAll();
}

TEST(SchematicWnd, HandleRecreatedOnTheSameObject) {
  EditorWorld world;
  HWND host = world.Host();
  CSchematicWnd w;
  Open(w, world, host, 1.0f);
  w.DestroyWindow();
  EXPECT_EQ(w.m_hWnd, nullptr);
  ASSERT_TRUE(w.CreateEx(0, nullptr, "Window name", WS_CHILD | WS_VISIBLE, 0, 0, 40, 25, host, nullptr));
  EXPECT_EQ(w.GetEngine(), world.synth.get());
  w.RedrawAll();
  EXPECT_NE(w.GetViewLayer().GetBitmap(), nullptr);
}

}  // namespace
