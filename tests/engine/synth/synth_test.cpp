#include <gtest/gtest.h>

#include "engine/app_settings.h"
#include "engine/runtime_registry.h"
#include "engine/scheduler.h"
#include "engine/synth.h"
#include "engine/timed_event.h"
#include "model/module.h"
#include "platform/mm_timer.h"
#include "record_bytes.h"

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
  EXPECT_EQ(synth.GetFanOutCounter(), 0);

  synth.AddToReLinkList(child);
  synth.AddToReLinkList(child);
  EXPECT_EQ(synth.GetReLinkList().size(), 1u);
  synth.RemoveFromReLinkList(child);
  EXPECT_TRUE(synth.GetReLinkList().empty());

  synth.AddDirtyRect(child, CRectF{}, 0);
  EXPECT_EQ(synth.CountDirtyRects(child), 1u);
  child->Deactivate();
  EXPECT_EQ(synth.CountDirtyRects(child), 0u);
  synth.HoldViewRefresh();
  synth.AddDirtyRect(child, CRectF{}, 0);
  EXPECT_EQ(synth.CountDirtyRects(child), 0u);
}

// A component with a Mono input joins the re-link list while the engine collects; deleted (after
// an ordinary delete or inside a failed load) it must leave that list and every other list of
// the engine, or the next re-link and the next block read freed memory.
TEST(ComponentLifetime, ADestroyedComponentLeavesEveryListOfItsEngine) {
  plat::SetMultimediaTimersManualForTests(true);
  {
    CSynth synth;
    CInstCustom* root = synth.GetRootModule();
    synth.SetCollecting(true);
    auto add = [root](int y) {
      CInst* c = new CInst(227, root->GetSynth(), root, 1, y);  // a Mono input
      root->GetContents().AppendChild(c);
      return c;
    };
    CInst* kept = add(1);
    CInst* doomed = add(5);
    ASSERT_EQ(synth.GetReLinkList(), (std::vector<CInst*>{kept, doomed}));
    CRuntimeRegistry* registry = synth.GetRuntimeRegistry();
    synth.AddPolyToMonoEndPoint(doomed);
    synth.AddMouseCaptureComponent(doomed);
    synth.SetMouseOwner(doomed);
    synth.AddDirtyRect(doomed, CRectF{}, 0);
    registry->AddPlayingStateComponent(doomed);
    registry->SetEditorComponent(1, doomed);
    synth.ScheduleEvent(new CTimedEventBase(doomed, 1.0));
    synth.ScheduleEvent(new CTimedEventBase(kept, 1.0));

    root->GetContents().RemoveChild(doomed);
    delete doomed;
    EXPECT_EQ(synth.GetReLinkList(), (std::vector<CInst*>{kept}));
    EXPECT_EQ(synth.CountMouseCaptures(), 0u);
    EXPECT_EQ(synth.GetMouseOwner(), nullptr);
    EXPECT_EQ(synth.CountDirtyRects(doomed), 0u);
    EXPECT_TRUE(registry->GetPlayingStateComponents().empty());
    EXPECT_EQ(registry->GetEditorComponent(1), nullptr);
    EXPECT_EQ(synth.GetScheduler()->AudioEventCount(), 1u);  // the kept component's event stays
    synth.ReLinkRegisteredStreams();

    // A load that fails after it made a component: the half-loaded child goes, and with it its entry.
    Rec truncated;
    truncated.u8(1).u16(227);  // one child of type 227, then the bytes end
    Bytes bytes = truncated.b;
    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load, 4096);
    SetComponentCreator([](int type, CSynth* engine, CInstCustom* parent, int x, int y) {
      return new CInst(type, engine, parent, x, y);
    });
    EXPECT_ANY_THROW(root->GetContents().Load(ar, CSynth::kSchematicVersion));
    SetComponentCreator(nullptr);
    EXPECT_EQ(synth.GetReLinkList(), (std::vector<CInst*>{kept}));
    synth.ReLinkRegisteredStreams();
  }
  plat::SetMultimediaTimersManualForTests(false);
}

}  // namespace
