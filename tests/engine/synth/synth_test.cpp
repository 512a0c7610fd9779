#include <gtest/gtest.h>

#include "engine/app_settings.h"
#include "engine/runtime_registry.h"
#include "engine/synth.h"
#include "model/module.h"

namespace {

TEST(RuntimeRegistry, TriggerLimitModeSetsTheProcessWideLimits) {
  struct Case {
    int32_t mode, limit, allowance;
  };
  CRuntimeRegistry r;
  for (const Case& c : {Case{1, 1000, 10}, Case{0, 20, 1}, Case{2, 20, 1}, Case{1000, 20, 1}, Case{-1, 20, 1}}) {
    r.SetTriggerLimitMode(c.mode);
    EXPECT_EQ(r.GetTriggerLimitMode(), c.mode);
    EXPECT_EQ(g_linkDepthLimit, c.limit) << c.mode;
    EXPECT_EQ(g_linkDepthAllowance, c.allowance) << c.mode;
  }
  ResetLinkDepthLimitsForTests();
}

TEST(RuntimeRegistry, ANewRegistryTakesTheSettingAndTheLastOneWins) {
  GetAppSettings().m_triggerLimit = 1;
  CRuntimeRegistry first;
  EXPECT_EQ(first.GetTriggerLimitMode(), 1);
  EXPECT_EQ(g_linkDepthLimit, 1000);
  ResetAppSettingsForTests();
  CRuntimeRegistry second;
  EXPECT_EQ(second.GetTriggerLimitMode(), 1000);
  EXPECT_EQ(g_linkDepthLimit, 20);
  EXPECT_EQ(g_linkDepthAllowance, 1);
}

TEST(Synth, ANewEngineOwnsItsRootModuleAndCountsStampsFromZero) {
  CSynth synth;
  EXPECT_EQ(synth.GetEventStampCounter(), 0);
  EXPECT_EQ(synth.NewEventStamp(), 1);
  EXPECT_EQ(synth.NewEventStamp(), 2);
  CInstCustom* root = synth.GetRootModule();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetParent(), nullptr);
  EXPECT_EQ(root->GetSynth(), &synth);
  EXPECT_EQ(root->GetX(), 10);
  CInst* child = root->AddChild(170, 1, 1);  // a module help component, made by the factory
  EXPECT_EQ(child->GetSynth(), &synth);
  EXPECT_TRUE(child->IsInRootModule());
  EXPECT_FALSE(synth.IsClosing());
  EXPECT_EQ(synth.m_fanOutCounter, 0);

  synth.AddToReLinkList(child);
  synth.AddToReLinkList(child);
  EXPECT_EQ(synth.GetReLinkList().size(), 1u);
  synth.RemoveFromReLinkList(child);
  EXPECT_TRUE(synth.GetReLinkList().empty());

  synth.AddDirtyRect(child, CRectF{}, 0);
  EXPECT_EQ(synth.CountDirtyRects(child), 1u);
  child->Deactivate();
  EXPECT_EQ(synth.CountDirtyRects(child), 0u);
  synth.m_viewRefreshHold = 1;
  synth.AddDirtyRect(child, CRectF{}, 0);
  EXPECT_EQ(synth.CountDirtyRects(child), 0u);
}

}  // namespace
