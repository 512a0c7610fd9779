/*
 * Checks separate behaviours of a CSynth that is built inside each test: unique-id allocation and
 * its wrap, statistics collection, dirty-rectangle merging and flushing, per-module export
 * settings, host input channel names, and how a suspension holds back ApplyChanges. Each test adds
 * any component it needs to the root module's contents before it calls into the engine. The
 * fixture puts multimedia timers into manual mode for every test and restores them afterwards.
 */
#include <gtest/gtest.h>

#include "engine/listeners.h"
#include "engine/runtime_registry.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/inst.h"
#include "model/module.h"
#include "model/values.h"
#include "platform/mm_timer.h"

namespace {

class EngineObject : public testing::Test {
 protected:
  void SetUp() override { plat::SetMultimediaTimersManualForTests(true); }
  void TearDown() override { plat::SetMultimediaTimersManualForTests(false); }
};

// Draws every id from 1 up to 32766, so the next call wraps the counter.
TEST_F(EngineObject, UniqueIdsRunUpAndStartAgainAfterTheLastOne) {
  CSynth synth;
  for (int i = 1; i <= 32766; ++i) ASSERT_EQ(synth.AllocateUniqueId(), i);
  // The counter wrapped: ids that modules of the tree carry are skipped.
  for (int16_t id : {1, 2}) {
    // These modules are appended to the root contents before the next allocation, so the wrapped
    // counter finds ids 1 and 2 in the tree and passes over them.
    auto* m = new CInstCustom(1, &synth, synth.GetRootModule(), 0, 0);
    synth.GetRootModule()->GetContents().AppendChild(m);
    m->SetSyncId(id);
  }
  EXPECT_EQ(synth.AllocateUniqueId(), 3);
  EXPECT_EQ(synth.AllocateUniqueId(), 4);
  // Clearing the modules' ids does not rewind the counter, so the next id is 5, not 1.
  synth.ClearSyncIds();
  EXPECT_EQ(synth.AllocateUniqueId(), 5);
}

TEST_F(EngineObject, StatisticsCountTheTree) {
  CSynth synth;
  auto* m = new CInstCustom(1, &synth, synth.GetRootModule(), 0, 0);
  synth.GetRootModule()->GetContents().AppendChild(m);
  CSchematicStats stats;
  // Preset to a non-zero value so the check below shows that collecting writes the links count
  // rather than adding to it.
  stats.links = 99;
  synth.CollectStatistics(stats, true, true, true, false, false);
  EXPECT_EQ(stats.links, 0);
  EXPECT_GE(stats.modules, 1);
}

TEST_F(EngineObject, DirtyRectanglesMergeOnlyWhenTheyOverlap) {
  CSynth synth;
  CInst* c = new CInst(-1, nullptr, synth.GetRootModule(), 0, 0);
  synth.GetRootModule()->GetContents().AppendChild(c);
  struct Case {
    CRectF first, second;
    int merge;
    size_t rects;
  };
  const Case cases[] = {
      {{0, 0, 4, 4}, {2, 2, 4, 4}, 1, 1},  // overlapping, merged into their bounds
      {{0, 0, 4, 4}, {4, 0, 4, 4}, 1, 2},  // touching edges stay two
      {{0, 0, 4, 4}, {2, 2, 4, 4}, 0, 2},  // without merge both are kept
  };
  for (const Case& k : cases) {
    // Each case starts with no pending rectangles, so counts from the previous case do not carry
    // over.
    synth.DiscardDirtyRects(c);
    synth.AddDirtyRect(c, k.first, k.merge);
    synth.AddDirtyRect(c, k.second, k.merge);
    EXPECT_EQ(synth.CountPendingRects(c), k.rects);
  }
  synth.DiscardDirtyRects(c);
  synth.AddDirtyRect(c, CRectF{1, 1, 0, 5}, 1);  // width 0: the whole component
  EXPECT_EQ(synth.CountPendingWholeRedraws(), 1u);
  EXPECT_EQ(synth.CountPendingRects(c), 0u);
  // While goal updates are held, a new rectangle is dropped rather than queued, so the count stays
  // at 0.
  synth.GetRuntimeRegistry()->m_holdGoalUpdates = true;  // an instance loads
  synth.AddDirtyRect(c, CRectF{0, 0, 2, 2}, 1);
  EXPECT_EQ(synth.CountPendingRects(c), 0u);
  synth.GetRuntimeRegistry()->m_holdGoalUpdates = false;
  synth.AddDirtyRect(c, CRectF{0, 0, 2, 2}, 1);
  // Flushing empties both the whole-component queue filled above and the rectangle list.
  synth.FlushRedraws();
  EXPECT_EQ(synth.CountPendingWholeRedraws(), 0u);
  EXPECT_EQ(synth.CountPendingRects(c), 0u);
}

TEST_F(EngineObject, ExportSettingsAreKeptPerModule) {
  CSynth synth;
  CInstCustom* root = synth.GetRootModule();
  EXPECT_EQ(synth.FindExeExportSettings(root), nullptr);
  // Exe and plugin settings are kept apart for the same module, so forgetting the exe entry leaves
  // the plugin entry in place.
  synth.SetExeExportSettings(root, ExportSettings{{1, 2}});
  synth.SetPluginExportSettings(root, ExportSettings{{3}});
  ASSERT_NE(synth.FindExeExportSettings(root), nullptr);
  EXPECT_EQ(synth.FindExeExportSettings(root)->bytes, (std::vector<uint8_t>{1, 2}));
  synth.ForgetExeExportSettings(root);
  EXPECT_EQ(synth.FindExeExportSettings(root), nullptr);
  EXPECT_NE(synth.FindPluginExportSettings(root), nullptr);
}

TEST_F(EngineObject, HostChannelNamesComeFromTheTrimmedLabels) {
  struct HostIn : CInst, IHostAudioInput {
    explicit HostIn(CInstCustom* parent) : CInst(-1, nullptr, parent, 0, 0) {
      // Three outputs give three host channels. Only the first two get labels, and the second
      // label is all blanks.
      for (int i = 0; i < 3; ++i) m_outputs.push_back(new CConnectorOut(this, i, 0, 0));
      m_outputs[0]->SetLabel("  Left ");
      m_outputs[1]->SetLabel("   ");
      parent->GetContents().AppendChild(this);
    }
    void SetHostInputs(float**, int, int) override {}
    int GetChannelCount() override { return 3; }
    CInst* GetInputComponent() override { return this; }
  };
  CSynth synth;
  auto* in = new HostIn(synth.GetRootModule());
  synth.SetHostAudioInput(in);
  EXPECT_EQ(synth.GetHostInputCount(), 3);
  EXPECT_EQ(synth.GetHostInputName(0), "Left");
  EXPECT_EQ(synth.GetHostInputName(1), "In2");  // blanks count as empty
  // An index beyond the channel count still gets the fallback name, built from the index plus one.
  EXPECT_EQ(synth.GetHostInputName(7), "In8");
  synth.ClearHostAudioInput(in);
  EXPECT_EQ(synth.GetHostInputCount(), 0);
}

TEST_F(EngineObject, SuspendedChangesAreNotApplied) {
  CSynth synth;
  struct Pre : IPreCompileListener {
    using IPreCompileListener::IPreCompileListener;
    int told = 0;
    void BeforeCompile() override { ++told; }
  } pre(&synth);
  pre.Register();
  synth.SuspendProcessing(true, false, false);
  // Under a suspension this call does not reach the pre-compile listener. The same call after the
  // resume reaches it once.
  synth.ApplyChanges(true, false, false);
  EXPECT_EQ(pre.told, 0);
  synth.ResumeProcessing(false, false, false);
  synth.ApplyChanges(true, false, false);
  EXPECT_EQ(pre.told, 1);
  pre.Unregister();
}

}  // namespace
