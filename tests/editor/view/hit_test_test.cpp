// Which component, label or connector lies under a point, the rectangle selections, the connector
// label strips and the shortcut letters.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "editor/shortcut_keys.h"
#include "view_fixture.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Shows module A at zoom 10 with fixed text metrics.
struct HitFixture : ViewFixture {
  static constexpr float z = 10.0f;
  HitFixture() {
    modifier.EnterModule(CInstHandle(a));
    a->SetZoom(z);
    modifier.SetTextMeasurer(std::make_unique<CFixedTextMeasurer>());
  }
  CInst* Hit(float x, float y) {
    CInstHandle h;
    return modifier.HitTestComponent(CPointF{x, y}, h) ? h.Get() : nullptr;
  }
};

TEST(SchematicHitTest, EditingHitsBoxesAndTheRunTimeViewOnlyModulesAndLabels) {
  HitFixture f;
  Part* part = new Part(f.a, 10, 10, 4, 4);
  part->SetLabel("Gain");
  Part* quiet = new Part(f.a, 30, 10, 4, 4);
  CInstCustom* module = ViewFixture::AddModule(f.a, 60, 10);
  const CRectF label = CInstHandle(part).GetLabelRect(f.z, nullptr);
  const CPointF inLabel{label.x + 1, label.y + 1};

  struct Case {
    int runMode;
    CPointF at;
    CInst* hit;
  } cases[] = {
      {0, {120, 120}, part},       {0, {320, 120}, quiet},  {0, inLabel, part},
      {0, {595, 120}, module},     {0, {kNaN, 120}, nullptr},
      {1, {120, 120}, nullptr},    {1, {320, 120}, nullptr}, {1, inLabel, part},
      {1, {595, 120}, module},     {3, {120, 120}, nullptr},
  };
  for (const Case& c : cases) {
    SetRunMode(c.runMode);
    EXPECT_EQ(f.Hit(c.at.x, c.at.y), c.hit) << c.runMode << " " << c.at.x << "," << c.at.y;
  }
  SetRunMode(0);
  // With Ctrl an empty label counts too.
  const CRectF quietLabel = CInstHandle(quiet).GetLabelRect(f.z, nullptr);
  EXPECT_EQ(f.Hit(quietLabel.x + 1, quietLabel.y + 1), nullptr);
  f.window.ctrl = true;
  EXPECT_EQ(f.Hit(quietLabel.x + 1, quietLabel.y + 1), quiet);
}

TEST(SchematicHitTest, SelectedItemsComeFirstAndLaterChildrenLieOnTop) {
  HitFixture f;
  Part* under = new Part(f.a, 10, 10, 6, 6);
  Part* over = new Part(f.a, 12, 12, 6, 6);
  Part* third = new Part(f.a, 13, 13, 6, 6);
  EXPECT_EQ(f.Hit(140, 140), third);
  f.modifier.SetSelected(CInstHandle(under), true);
  f.modifier.SetSelected(CInstHandle(over), true);
  EXPECT_EQ(f.Hit(140, 140), over);  // the last selected first
  EXPECT_EQ(f.Hit(110, 110), under);

  // SelectAt: a plain click selects only the hit, an extending one toggles it.
  EXPECT_TRUE(f.modifier.SelectAt(185, 185, false));
  EXPECT_EQ(f.modifier.GetSelectedComponents(), (std::vector<CInst*>{third}));
  EXPECT_TRUE(f.modifier.SelectAt(105, 105, true));
  EXPECT_TRUE(f.modifier.SelectAt(185, 185, true));
  EXPECT_EQ(f.modifier.GetSelectedComponents(), (std::vector<CInst*>{under}));
  EXPECT_FALSE(f.modifier.SelectAt(5, 5, false));
  EXPECT_EQ(f.modifier.GetSelection().size(), 1u);
}

TEST(SchematicHitTest, ConnectorsUnderAPointAndTheInvisibleOneNever) {
  HitFixture f;
  Part* p = new Part(f.a, 10, 10, 6, 4, {kFloatType, kInvisibleType}, {kFloatType});
  CInstHandle h;
  int index = 9;
  // Input 0 at (10, 11): its rectangle is (9, 10, 2, 2); only the part inside the box counts.
  ASSERT_TRUE(f.modifier.HitTestConnector(CPointF{105, 115}, h, index));
  EXPECT_EQ(h.Get(), p);
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(f.modifier.HitTestConnector(CPointF{95, 115}, h, index));
  EXPECT_EQ(index, -1);
  EXPECT_FALSE(f.modifier.HitTestConnector(CPointF{105, 135}, h, index));  // input 1: Invisible
  ASSERT_TRUE(f.modifier.HitTestConnector(CPointF{155, 115}, h, index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(f.modifier.HitTestConnector(CPointF{kNaN, kNaN}, h, index));
}

TEST(SchematicHitTest, RectangleSelectionsNormaliseAndExtendingInvertsTheBand) {
  HitFixture f;
  Part* left = new Part(f.a, 10, 10, 4, 4);
  Part* middle = new Part(f.a, 20, 10, 4, 4);
  Part* right = new Part(f.a, 30, 10, 4, 4);
  // Drawn right to left, from x 320 back to 95: holds left and middle wholly, touches right.
  const CRectF band{320, 95, -225, 60};
  EXPECT_EQ(f.modifier.GetComponentsInRect(band, true).size(), 2u);
  f.modifier.SelectTouchingRect(band, false);
  EXPECT_EQ(f.modifier.GetSelectedComponents(), (std::vector<CInst*>{left, middle, right}));
  f.modifier.SelectInsideRect(band, false);
  EXPECT_EQ(f.modifier.GetSelectedComponents(), (std::vector<CInst*>{left, middle}));

  // Extending toggles each: the selected ones leave, the others join.
  f.modifier.SetSelected(CInstHandle(middle), false);
  f.modifier.SelectTouchingRect(band, true);
  EXPECT_EQ(f.modifier.GetSelectedComponents(), (std::vector<CInst*>{middle, right}));
  // A rectangle that only touches an edge does not overlap.
  EXPECT_TRUE(f.modifier.GetComponentsInRect(CRectF{140, 100, 60, 40}, false).empty());
}

TEST(SchematicHitTest, ConnectorLabelStripsOfASelectedScriptComponent) {
  HitFixture f;
  Part* script = new Part(f.a, 40, 10, 6, 6, {kFloatType, kFloatType}, {kFloatType});
  script->script = true;
  script->Inputs()[1]->SetLabel("freq");
  script->Outputs()[0]->SetLabel("x\\nout");  // only the part after the marker is shown
  const CInstHandle h(script);
  const float em = 1.1f * f.z, line = 1.25f * em;

  const CRectF in1 = f.modifier.GetConnectorLabelRect(h, 1);
  EXPECT_EQ(in1, (CRectF{400 - 4 * 0.5f * em - 2 * f.z, 130 - f.z, 4 * 0.5f * em + 0.86f * f.z, line + f.z / 2}));
  const CRectF out = f.modifier.GetConnectorLabelRect(h, 2);
  EXPECT_EQ(out.x, 460 + 1.14f * f.z);
  EXPECT_EQ(out.w, 3 * 0.5f * em + f.z);
  EXPECT_EQ(f.modifier.GetConnectorLabelRect(h, 0).w, 8 * 0.5f * em + 0.86f * f.z);  // "New Name"

  // The union skips the empty label of input 0.
  EXPECT_EQ(f.modifier.GetInputLabelsRect(h), in1);
  EXPECT_EQ(f.modifier.GetOutputLabelsRect(h), out);
  EXPECT_EQ(f.modifier.GetOutputLabelsRect(CInstHandle(new Part(f.a, 5, 5, 2, 2))), CRectF{});

  // The strips hit only while the component is selected, and an empty one only with Ctrl.
  const CPointF onStrip{in1.x + 1, in1.y + 1};
  EXPECT_EQ(f.Hit(onStrip.x, onStrip.y), nullptr);
  f.modifier.SetSelected(h, true);
  EXPECT_EQ(f.Hit(onStrip.x, onStrip.y), script);
  const CRectF in0 = f.modifier.GetConnectorLabelRect(h, 0);
  EXPECT_EQ(f.Hit(in0.x + 1, in0.y + 1), nullptr);
}

TEST(SchematicHitTest, BoundsUniteBoxesAndNonEmptyLabels) {
  HitFixture f;
  Part* p = new Part(f.a, 10, 10, 4, 4);
  Part* q = new Part(f.a, 20, 30, 2, 2);
  const std::vector<CInstHandle> both{CInstHandle(p), CInstHandle(q)};
  EXPECT_EQ(f.modifier.GetBounds(both, false), (CRectF{100, 100, 120, 220}));
  EXPECT_EQ(f.modifier.GetBounds(both, true), (CRectF{100, 100, 120, 220}));  // no labels
  q->SetLabel("a very long label");
  const CRectF label = CInstHandle(q).GetLabelRect(f.z, nullptr);
  const CRectF withLabel = f.modifier.GetBounds(both, true);
  EXPECT_EQ(withLabel.x, std::min(100.0f, label.x));
  EXPECT_EQ(withLabel.x + withLabel.w, label.x + label.w);
  EXPECT_EQ(f.modifier.GetBounds({}, true), CRectF{});
  f.modifier.SetSelected(CInstHandle(p), true);
  EXPECT_EQ(f.modifier.GetSelectionBox(false), (CRectF{100, 100, 40, 40}));
}

TEST(ShortcutKeys, EveryPairBothWaysAndNothingElse) {
  const std::pair<char, int> pairs[] = {{'A', 236}, {'B', 406}, {'C', 154}, {'D', 29},  {'E', 1110}, {'F', 11},
                                        {'G', 1191}, {'I', 138}, {'M', 1},   {'O', 139}, {'P', 1192}, {'Q', 22},
                                        {'R', 402},  {'S', 88},  {'T', 401}, {'Z', 17}};
  for (const auto& [key, type] : pairs) {
    EXPECT_EQ(GetTypeForShortcutKey(key), type) << key;
    EXPECT_EQ(GetShortcutKeyForType(type), key) << type;
  }
  for (int key : {int('H'), int('m'), int('i'), 0, -1, INT_MIN}) EXPECT_EQ(GetTypeForShortcutKey(key), -1) << key;
  EXPECT_EQ(GetTypeForShortcutKey(0x14D), 1);  // only the low byte counts
  for (int type : {25, 0, -1, 2}) EXPECT_EQ(GetShortcutKeyForType(type), 0) << type;
}

}  // namespace
