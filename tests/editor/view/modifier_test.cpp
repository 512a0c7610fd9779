// The view state: module levels, zoom and scroll with their rounding and clamps, re-centring,
// bookmarks, and stored handles that go with their components.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "engine/app_settings.h"
#include "fake_module_gui.h"
#include "view_fixture.h"

namespace {

// NaN is fed to both the zoom and the scroll calls: the zoom rounding turns it into 1, and a
// scroll axis that is NaN is left where it was.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// These match the Windows virtual-key codes for F5 and F6. The bookmark test's 111 and 136 lie
// just outside F1 (112) to F24 (135).
constexpr int kF5 = 116, kF6 = 117;

// The modifier is never given the synth, so it has no engine. The default zoom of 8 comes back,
// and every navigation, scroll and hit call returns false or empty. The scroll stays at 0 and no
// bookmark is stored.
TEST(SchematicModifier, WithoutAnEngineEveryOperationIsNeutral) {
  FakeWindow window;
  CSchematicModifier m(&window);
  CSynth synth;
  const CInstHandle module(synth.GetRootModule());
  EXPECT_EQ(m.GetZoom(), 8.0f);
  EXPECT_TRUE(m.GetCurrentModule().IsEmpty());
  EXPECT_FALSE(m.IsRunTimeMode());
  EXPECT_FALSE(m.GoToLevel(0));
  EXPECT_FALSE(m.LeaveModule());
  m.ShowModule(module);
  m.StoreBookmark(kF5);
  m.RecallBookmark(kF5);
  m.SetZoom(4.0f, true);
  m.ScrollBy(CPointF{10, 10});
  EXPECT_EQ(m.GetScrollPos().x, 0.0f);
  EXPECT_TRUE(m.GetBookmarks().empty());
  CInstHandle hit;
  int index = 7;
  EXPECT_FALSE(m.HitTestComponent(CPointF{0, 0}, hit));
  EXPECT_FALSE(m.HitTestConnector(CPointF{0, 0}, hit, index));
  // The index was set to 7 first, which shows that a failed connector hit still writes -1 into it.
  EXPECT_EQ(index, -1);
  EXPECT_TRUE(m.GetComponentsInRect(CRectF{0, 0, 1e6f, 1e6f}, false).empty());
  EXPECT_TRUE(m.GetLevelBookmarkName(0).empty());
}

TEST(SchematicModifier, EnteringTheNextLevelKeepsTheDeeperLevelsAndAnotherModuleDropsThem) {
  ViewFixture f;
  FakeNavigator nav;
  f.modifier.SetNavigator(&nav);
  ASSERT_EQ(f.PathModules(), (std::vector<CInst*>{f.root}));
  // A plain Part is not a module, so EnterModule refuses it and the path stays at the root alone.
  EXPECT_FALSE(f.modifier.EnterModule(CInstHandle(new Part(f.root, 5, 5, 4, 4))));  // no module

  ASSERT_TRUE(f.modifier.EnterModule(CInstHandle(f.a)));
  ASSERT_TRUE(f.modifier.EnterModule(CInstHandle(f.b)));
  EXPECT_EQ(f.PathModules(), (std::vector<CInst*>{f.root, f.a, f.b}));
  EXPECT_EQ(f.modifier.GetLevel(), 2);

  // Leaving selects the module left, so that entering again is one key away.
  ASSERT_TRUE(f.modifier.LeaveModule());
  // Leaving B shows its parent A one level up and selects B.
  EXPECT_EQ(f.Shown(), f.a);
  EXPECT_EQ(f.modifier.GetLevel(), 1);
  EXPECT_EQ(f.modifier.GetSelectedComponents(), (std::vector<CInst*>{f.b}));
  ASSERT_TRUE(f.modifier.LeaveModule());
  EXPECT_EQ(f.modifier.GetSelectedComponents(), (std::vector<CInst*>{f.a}));
  EXPECT_FALSE(f.modifier.LeaveModule());  // the root has no parent

  // Entering A again keeps B; entering the highlighted next level keeps its highlight.
  ASSERT_TRUE(f.modifier.EnterModule(CInstHandle(f.a)));
  // A is already level 1 of the path, so entering it keeps B below it rather than cutting the path
  // back.
  EXPECT_EQ(f.PathModules(), (std::vector<CInst*>{f.root, f.a, f.b}));
  EXPECT_EQ(f.modifier.GetSelectedComponents(), (std::vector<CInst*>{f.b}));
  // The fake navigator records which level it was asked to scroll to. Level 1 is A's entry.
  EXPECT_EQ(nav.lastScrolledLevel, 1);

  // Another module drops the deeper levels.
  CInstCustom* c = ViewFixture::AddModule(f.a, 70, 10);
  // C sits in A but is not the kept next level B, so B is replaced and the selection is cleared.
  ASSERT_TRUE(f.modifier.EnterModule(CInstHandle(c)));
  EXPECT_EQ(f.PathModules(), (std::vector<CInst*>{f.root, f.a, c}));
  EXPECT_TRUE(f.modifier.GetSelection().empty());

  // Levels by number: out of range nothing; a level above selects the module below it.
  for (int level : {-1, 3, INT_MAX, INT_MIN}) EXPECT_FALSE(f.modifier.GoToLevel(level));
  // The path is now root, A, C, so only levels 0 to 2 are valid. Going to level 0 shows the root
  // and selects A, the module beneath it on the path.
  ASSERT_TRUE(f.modifier.GoToLevel(0));
  EXPECT_EQ(f.Shown(), f.root);
  EXPECT_EQ(f.modifier.GetSelectedComponents(), (std::vector<CInst*>{f.a}));
  // The path beyond the shown level was kept, so GoToNextLevel can step back down into A.
  EXPECT_TRUE(f.modifier.GoToNextLevel());
  EXPECT_EQ(f.Shown(), f.a);

  // Showing a module off the path rebuilds the path from the engine.
  f.modifier.ShowModule(CInstHandle(f.b));
  // B is not on the path root, A, C, so the path is rebuilt from the engine's parent chain as
  // root, A, B.
  EXPECT_EQ(f.PathModules(), (std::vector<CInst*>{f.root, f.a, f.b}));
  EXPECT_EQ(f.modifier.GetLevel(), 2);
  // Truncating at A removes A and every level below it.
  f.modifier.TruncatePathAt(CInstHandle(f.a));
  EXPECT_EQ(f.PathModules(), (std::vector<CInst*>{f.root}));
  EXPECT_EQ(f.modifier.GetLevel(), 0);
}

TEST(SchematicModifier, ZoomsAreWholeNumbersOfAtLeastOneAndScrollingIsClamped) {
  ViewFixture f;
  f.modifier.EnterModule(CInstHandle(f.a));
  struct Case {
    float asked, stored;
  } zooms[] = {{0.4f, 1}, {7.5f, 8}, {2.49f, 2}, {-3.0f, 1}, {kNaN, 1}, {12.0f, 12}};
  for (const Case& c : zooms) {
    f.modifier.SetZoom(c.asked, false);
    EXPECT_EQ(f.a->GetZoom(), c.stored) << c.asked;
    f.modifier.SetZoomAndScroll(CPointF{0, 0}, c.asked);
    EXPECT_EQ(f.a->GetZoom(), c.stored) << c.asked;
  }

  f.modifier.SetZoom(4.0f, false);
  f.modifier.ScrollBy(CPointF{-1e9f, 1e9f});
  // The scroll position is clamped to 0 at the low end. The upper limit grows with the zoom, here
  // 1019 × 4 = 4076.
  EXPECT_EQ(f.modifier.GetScrollPos().x, 0.0f);
  EXPECT_EQ(f.modifier.GetScrollPos().y, 1019.0f * 4.0f);
  f.modifier.SetScroll(CPointF{10.4f, 20.6f}, CPointF{2, -1});  // rounded, then 2 and -1 grid squares
  // 10.4 rounds to 10, then 2 squares × zoom 4 are added to give 18. For y, 20.6 rounds to 21, and
  // 1 square × 4 is taken away to give 17.
  EXPECT_EQ(f.modifier.GetScrollPos().x, 18.0f);
  EXPECT_EQ(f.modifier.GetScrollPos().y, 17.0f);
  f.modifier.ScrollBy(CPointF{kNaN, 1});  // an axis that is not a number stays
  EXPECT_EQ(f.modifier.GetScrollPos().x, 18.0f);
  // The y axis is still a number, so 17 + 1 gives 18.
  EXPECT_EQ(f.modifier.GetScrollPos().y, 18.0f);
  f.modifier.SetScrollPos(CPointF{3e10f, -kNaN});  // no clamping, but saturated
  // 3e10 does not fit in an int32, so it saturates at INT32_MAX. The y of -NaN is ignored and
  // stays 18.
  EXPECT_EQ(f.modifier.GetScrollPos().x, static_cast<float>(INT32_MAX));
  EXPECT_EQ(f.modifier.GetScrollPos().y, 18.0f);

  // The conversions add and take away the shown module's offset.
  f.modifier.SetScrollPos(CPointF{30, 40});
  const CPointF v = f.modifier.ModuleToViewPoint(CPointF{100, 100});
  // A view point is the module point minus the scroll: 100 - 30 = 70 and 100 - 40 = 60.
  EXPECT_EQ(v.x, 70.0f);
  EXPECT_EQ(v.y, 60.0f);
  // The reverse conversion adds the scroll to the origin only, and leaves the size as it was.
  EXPECT_EQ(f.modifier.ViewToModule(CRectF{1, 2, 3, 4}), (CRectF{31, 42, 3, 4}));
  f.modifier.SetInsertPosition(CPointF{10, 0});
  EXPECT_EQ(f.modifier.GetInsertPosition().x, 10.0f);  // (10 + 30) / 4
  // The scroll in grid units is (30/4, 40/4) = (7.5, 10). The 800 × 600 client at zoom 4 is 200 ×
  // 150 squares.
  EXPECT_EQ(f.modifier.GetVisibleGridRect(), (CRectF{7.5f, 10, 200, 150}));

  // ResetView restores the app's default zoom and puts the scroll back to 0.
  f.modifier.ResetView();
  EXPECT_EQ(f.a->GetZoom(), GetAppSettings().m_defaultZoom);
  EXPECT_EQ(f.modifier.GetScrollPos().x, 0.0f);
}

TEST(SchematicModifier, AZoomChangeKeepsTheCentreOrBringsTheSelectionThere) {
  ViewFixture f;
  f.modifier.EnterModule(CInstHandle(f.a));
  const float oldZoom = GetAppSettings().m_defaultZoom;
  f.a->SetZoom(oldZoom);
  const float cx = 400, cy = 300;  // centre of the 800 x 600 client area

  f.modifier.SetScrollPos(CPointF{100, 50});
  f.modifier.SetZoom(11.6f, true);  // re-centred for 11.6, stored as 12
  EXPECT_EQ(f.a->GetZoom(), 12.0f);
  // The grid point under the window centre stays fixed: (100 + 400) / old × 11.6 - 400, rounded.
  // The unrounded 11.6 is used here, not the stored 12.
  EXPECT_EQ(f.modifier.GetScrollPos().x, std::round((100 + cx) / oldZoom * 11.6f - cx));
  EXPECT_EQ(f.modifier.GetScrollPos().y, std::round((50 + cy) / oldZoom * 11.6f - cy));

  // With a selection its box centre at the new zoom comes to the centre of the window.
  Part* p = new Part(f.a, 100, 80, 6, 4);
  f.modifier.SetSelected(CInstHandle(p), true);
  f.modifier.SetZoom(16.0f, false);
  // The selection's box centre is (103, 82). At zoom 16 that gives 1648 - 400 = 1248 and 1312 -
  // 300 = 1012. This happens even though the centre flag is false.
  EXPECT_EQ(f.modifier.GetScrollPos().x, (100 + 3) * 16.0f - cx);
  EXPECT_EQ(f.modifier.GetScrollPos().y, (80 + 2) * 16.0f - cy);

  // An extent narrower than the window, and a negative offset, give 0.
  f.window.client = CRectF{0, 0, 20000, 600};
  // At 20000 wide the client is wider than the extent, so x falls to 0. The y axis still centres:
  // 82 × 18 - 300 = 1176.
  f.modifier.SetZoom(18.0f, false);
  EXPECT_EQ(f.modifier.GetScrollPos().x, 0.0f);
  EXPECT_EQ(f.modifier.GetScrollPos().y, (80 + 2) * 18.0f - cy);
  // Moved to (1, 1), the box centre is (4, 3). Then 3 × 18 - 300 = -246, which becomes 0.
  p->SetPosition(1, 1);
  f.window.client = CRectF{0, 0, 800, 600};
  f.modifier.SetZoom(18.0f, false);
  EXPECT_EQ(f.modifier.GetScrollPos().y, 0.0f);

  // From a zoom below the default the offset stays.
  f.a->SetZoom(oldZoom - 1);
  f.modifier.SetScrollPos(CPointF{33, 44});
  f.modifier.SetZoom(20.0f, false);
  // The old zoom is below the default, so the offset of 33 is kept even with a part selected.
  EXPECT_EQ(f.modifier.GetScrollPos().x, 33.0f);
}

TEST(SchematicModifier, AnFKeyJumpsToItsBookmarkAndBack) {
  ViewFixture f;
  f.modifier.EnterModule(CInstHandle(f.a));
  f.modifier.StoreBookmark(kF5);  // Shift+F5 on A
  f.modifier.EnterModule(CInstHandle(f.b));
  std::vector<CInst*> shown;
  for (int i = 0; i < 3; ++i) {
    // A recall from another module jumps to A and makes B the return module. A recall while A is
    // shown goes back, so the sequence goes A, B, A.
    f.modifier.RecallBookmark(kF5);
    shown.push_back(f.Shown());
  }
  EXPECT_EQ(shown, (std::vector<CInst*>{f.a, f.b, f.a}));
  EXPECT_EQ(f.modifier.GetBookmarkName(CInstHandle(f.a)), "F5");

  // A second key for one module drops the first; keys outside F1..F24 do nothing.
  f.modifier.StoreBookmark(kF6);
  // Storing F6 on A replaces its F5, leaving one bookmark.
  EXPECT_EQ(f.modifier.GetBookmarks().size(), 1u);
  EXPECT_EQ(f.modifier.GetBookmarkName(CInstHandle(f.a)), "F6");
  for (int key : {111, 136, -1, INT_MAX}) {
    f.modifier.StoreBookmark(key);
    f.modifier.RecallBookmark(key);
  }
  EXPECT_EQ(f.modifier.GetBookmarks().size(), 1u);
  // The out-of-range keys neither stored nor recalled anything, so A is still shown.
  EXPECT_EQ(f.Shown(), f.a);

  // The level's name: only for a module with children.
  f.modifier.RebuildModulePath();
  EXPECT_EQ(f.modifier.GetLevelBookmarkName(1), "F6");
  f.modifier.ShowModule(CInstHandle(f.b));
  f.modifier.StoreBookmark(kF5);
  // B carries F5, yet its level name is empty under the children rule. Level 3 lies beyond the
  // path.
  EXPECT_EQ(f.modifier.GetLevelBookmarkName(2), "");
  EXPECT_EQ(f.modifier.GetLevelBookmarkName(3), "");
}

TEST(SchematicModifier, RemovingAModuleDropsEveryStoredHandleInsideIt) {
  ViewFixture f;
  f.modifier.EnterModule(CInstHandle(f.a));
  f.modifier.StoreBookmark(kF5);
  f.modifier.EnterModule(CInstHandle(f.b));
  f.modifier.StoreBookmark(kF6);
  Part* inB = new Part(f.b, 5, 5, 4, 4);
  f.modifier.SetSelected(CInstHandle(inB), true);
  CInstCustom* other = ViewFixture::AddModule(f.root, 200, 40);
  // Recalling F5 from B jumps to A and stores B as the return module, which the assert checks.
  f.modifier.RecallBookmark(kF5);  // return module B
  ASSERT_EQ(f.modifier.GetReturnModule().Get(), f.b);
  f.modifier.EnterModule(CInstHandle(f.b));
  f.modifier.SetSelected(CInstHandle(inB), true);
  // The other module owns no bookmark, selection or path entry, so nothing is dropped.
  f.modifier.DropBookmarksOf(CInstHandle(other));  // nothing of it is stored
  ASSERT_EQ(f.modifier.GetBookmarks().size(), 2u);

  f.root->GetContents().RemoveChild(f.a);
  // Deleting A also takes B and inB with it. Both bookmarks, the selection, the return module and
  // the levels below the root all go.
  delete f.a;
  EXPECT_TRUE(f.modifier.GetBookmarks().empty());
  EXPECT_TRUE(f.modifier.GetSelection().empty());
  EXPECT_TRUE(f.modifier.GetReturnModule().IsEmpty());
  EXPECT_EQ(f.PathModules(), (std::vector<CInst*>{f.root}));
  EXPECT_EQ(f.modifier.GetLevel(), 0);
  EXPECT_EQ(f.Shown(), f.root);
  EXPECT_TRUE(f.modifier.GoToLevel(0));
  EXPECT_FALSE(f.modifier.GoToLevel(1));
  // F5's bookmark was removed with A, so the recall leaves the root shown.
  f.modifier.RecallBookmark(kF5);
  EXPECT_EQ(f.Shown(), f.root);
}

TEST(SchematicModifier, AModifierOutlivingItsEngineLetsGoOfIt) {
  FakeWindow window;
  CSchematicModifier m(&window);
  {
    CSynth synth;
    CInstCustom* a = ViewFixture::AddModule(synth.GetRootModule(), 40, 40);
    m.SetSynth(&synth);
    m.EnterModule(CInstHandle(a));
    m.StoreBookmark(kF5);
    m.SetSelected(CInstHandle(ViewFixture::AddModule(a, 5, 5)), true);
  }
  // When the synth is destroyed at the end of the block, the modifier lets go of it and clears
  // everything it stored. Its zoom falls back to the engine-less default of 8.
  EXPECT_EQ(m.GetSynth(), nullptr);
  EXPECT_TRUE(m.GetModulePath().empty());
  EXPECT_TRUE(m.GetSelection().empty());
  EXPECT_TRUE(m.GetBookmarks().empty());
  EXPECT_EQ(m.GetZoom(), 8.0f);
}

TEST(SchematicModifier, ClearingTheSelectionClosesUnpinnedPropertiesPanels) {
  ViewFixture f;
  f.modifier.EnterModule(CInstHandle(f.a));
  FakeModuleGui front(false), properties(true);
  f.b->SetModuleGui(&front);
  f.b->SetModuleGui(&properties);
  const CInstHandle b(f.b);
  struct Case {
    bool pinned, autoClose, setting, closed;
  } cases[] = {
      {false, true, true, true}, {true, true, true, false}, {false, false, true, false}, {false, true, false, false}};
  for (const Case& c : cases) {
    // An earlier case may have closed the panel, so it is reopened before each case.
    if (!b.IsModuleGuiPropertiesPanel()) b.ShowPropertiesPanel();
    ASSERT_TRUE(f.modifier.IsSingleSelectionShowingProperties() || f.modifier.GetSelection().empty());
    f.b->SetPropertiesPinned(c.pinned);
    GetAppSettings().m_autoCloseProperties = c.setting;
    f.modifier.SetSelected(b, true);
    EXPECT_TRUE(f.modifier.IsSingleSelectionShowingProperties());
    f.modifier.ClearSelection(c.autoClose);
    EXPECT_TRUE(f.modifier.GetSelection().empty());
    EXPECT_EQ(!b.IsModuleGuiPropertiesPanel(), c.closed) << c.pinned << c.autoClose << c.setting;
  }
  // The app setting is global, so it is put back to true for the tests that follow.
  GetAppSettings().m_autoCloseProperties = true;
  // The fake GUIs are locals, so they are detached from B before they are destroyed.
  f.b->RemoveModuleGui(&properties);
  f.b->RemoveModuleGui(&front);
}

}  // namespace
