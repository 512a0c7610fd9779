// Teaching goals and the goal-progress display against the engine's goal list.
#include <gtest/gtest.h>

#include "engine/runtime_registry.h"
#include "generic_fixture.h"
#include "prims/teaching_goal.h"

namespace {

// The fake wall clock that Now returns; At sets it relative to the engine's start time, so a goal
// reached after At(3725) records 3725 seconds.
std::time_t g_now = 0;
std::time_t Now() { return g_now; }

struct GoalFixture : GenericFixture {
  // Goals read the time through Now while the fixture lives; the destructor hands nullptr back so
  // later tests do not keep this clock.
  GoalFixture() { SetGoalWallClockForTests(&Now); }
  ~GoalFixture() { SetGoalWallClockForTests(nullptr); }
  // Each goal is a factory-made 1071 appended to the module, so it takes part in the engine's goal
  // list.
  CInstAllTeachingGoal* Goal(const std::string& label) {
    auto* g = Make<CInstAllTeachingGoal>(1071);
    g->SetLabel(label);
    return g;
  }
  // Seconds are counted from the runtime registry's start time, not from zero, which is why the
  // test times stay small.
  void At(int seconds) { g_now = synth.GetRuntimeRegistry()->GetStartTime() + seconds; }
  // Output 2 of the progress component carries the goal list as text, one goal per line joined by
  // CRLF.
  std::string Text(CInst* progress) {
    std::string s;
    progress->GetOutputConnector(2)->R2L_GetString(s, Stamp());
    return s;
  }
  // Output 0 gives the number of goals and output 1 the number completed, as the assertions below
  // use them.
  int Count(CInst* progress, int output) { return progress->GetOutputConnector(output)->R2L_GetInt(Stamp()); }
};

TEST(TeachingGoals, ProgressListsTheGoalsWithTheirTimes) {
  GoalFixture f;
  auto* progress = f.Make(1072);
  Probe* sent = f.Sink(progress, 0, kInt);
  // The empty label is shown as Goal2, its position in the list, while the others show their
  // labels.
  CInstAllTeachingGoal* goals[] = {f.Goal("First"), f.Goal(""), f.Goal("Third")};
  sent->triggers.clear();
  f.At(3725);
  // Reaching a goal at 3725 s appends its time as 01:02:05 (1 h, 2 min, 5 s) and sends exactly one
  // trigger on progress output 0.
  goals[1]->L2R_TriggerId(f.Stamp(), 0);
  EXPECT_EQ(sent->triggers.size(), 1u);
  EXPECT_EQ(f.Text(progress), "First\r\nGoal2, Completed in 01:02:05\r\nThird");
  EXPECT_EQ(f.Count(progress, 0), 3);
  EXPECT_EQ(f.Count(progress, 1), 1);

  // A second trigger changes neither the time nor the progress.
  f.At(4000);
  goals[1]->L2R_TriggerId(f.Stamp(), 0);
  EXPECT_EQ(goals[1]->GetGoalTime(), 3725);
  EXPECT_EQ(sent->triggers.size(), 1u);

  // Triggering the progress reopens every goal; each can complete again with a new time.
  goals[0]->L2R_TriggerId(f.Stamp(), 0);
  // Goal 0 is completed first so the reset below can be seen to reopen a goal other than the one
  // just timed.
  progress->L2R_TriggerId(f.Stamp(), 0);
  EXPECT_EQ(f.Count(progress, 1), 0);
  EXPECT_FALSE(goals[0]->IsGoalCompleted());
  EXPECT_FALSE(goals[1]->IsGoalCompleted());
  EXPECT_EQ(f.Text(progress), "First\r\nGoal2\r\nThird");
  f.At(61);
  goals[1]->L2R_TriggerId(f.Stamp(), 0);
  EXPECT_EQ(goals[1]->GetGoalTime(), 61);
  EXPECT_EQ(f.Count(progress, 1), 1);

  // A new label or a new input type reopens a completed goal.
  goals[1]->SetGoalName("Named");
  EXPECT_FALSE(goals[1]->IsGoalCompleted());
  EXPECT_EQ(f.Text(progress), "First\r\nNamed\r\nThird");
  goals[2]->L2R_TriggerId(f.Stamp(), 0);
  goals[2]->SetInputType(0, kFloat);
  EXPECT_FALSE(goals[2]->IsGoalCompleted());
  EXPECT_EQ(f.Count(progress, 1), 0);
}

TEST(TeachingGoals, DestroyedWithoutLeavingTheSchematicTheyLeaveTheEngine) {
  GoalFixture f;
  // Made by the factory but never appended to the contents, so registering with the engine must
  // happen at construction and unregistering at deletion.
  CInst* progress = ComponentFactory::Create(1072, &f.synth, f.module, 0, 0);
  CInst* goal = ComponentFactory::Create(1071, &f.synth, f.module, 0, 0);
  ASSERT_EQ(f.synth.CountTeachingGoals(), 1u);
  ASSERT_EQ(f.synth.GetGoalProgressComponent(), dynamic_cast<IGoalProgress*>(progress));
  delete goal;
  EXPECT_EQ(f.synth.CountTeachingGoals(), 0u);
  delete progress;
  EXPECT_EQ(f.synth.GetGoalProgressComponent(), nullptr);
  // With no progress component left, the update must find nothing to call.
  f.synth.UpdateGoalProgress();  // nothing left to call
}

TEST(TeachingGoals, RemovedDeactivatedAndBackAgain) {
  GoalFixture f;
  auto* goal = f.Goal("g");
  auto* progress = f.Make(1072);
  // Leaving the contents unregisters the goal and being inserted again registers it once more.
  f.module->GetContents().RemoveChild(goal);
  EXPECT_EQ(f.synth.CountTeachingGoals(), 0u);
  f.module->GetContents().InsertChild(goal);
  EXPECT_EQ(f.synth.CountTeachingGoals(), 1u);
  goal->Deactivate();
  EXPECT_EQ(f.synth.CountTeachingGoals(), 0u);
  goal->Activate();
  goal->Activate();  // listed once
  EXPECT_EQ(f.synth.CountTeachingGoals(), 1u);
  progress->Deactivate();
  EXPECT_EQ(f.synth.GetGoalProgressComponent(), nullptr);
  progress->Activate();
  EXPECT_NE(f.synth.GetGoalProgressComponent(), nullptr);
}

TEST(TeachingGoals, OutsideAnEngineNothingHappens) {
  SetGoalWallClockForTests(&Now);
  // With no engine, triggers change nothing and the progress text comes back empty, overwriting
  // the "x" set beforehand.
  CInstAllTeachingGoal goal(1071, nullptr, nullptr, 0, 0);
  goal.L2R_TriggerId(1, 0);
  EXPECT_FALSE(goal.IsGoalCompleted());
  CInstGoalProgress progress(1072, nullptr, nullptr, 0, 0);
  progress.L2R_TriggerId(1, 0);
  std::string text = "x";
  progress.R2L_GetString(text, 1, 2);
  EXPECT_EQ(text, "");
  SetGoalWallClockForTests(nullptr);
}

TEST(TeachingGoals, RecordsKeepReachedGoals) {
  GoalFixture f;
  auto* old = f.Goal("");
  // A version-151 record holds only the completed flag and the time; input 0 keeps the type 9
  // asserted below.
  LoadDataBytes(old, Rec().u8(1).i32(77).b, 151);  // no type payload before 152
  EXPECT_TRUE(old->IsGoalCompleted());
  EXPECT_EQ(old->GetGoalTime(), 77);
  EXPECT_EQ(old->GetInputConnector(0)->GetType(), 9);
  const Bytes saved = SaveDataBytes(old);
  // Saving always writes the current form: the type payload (input 9, no outputs, no explicit
  // indices), then the flag and the time.
  EXPECT_EQ(saved, TypePayload({9}, {}).u8(1).i32(77).b);
  auto* again = f.Goal("");
  // Loaded at 157 the payload is read back, and a second save must give the same bytes.
  LoadDataBytes(again, saved, 157);
  EXPECT_EQ(SaveDataBytes(again), saved);
}

}  // namespace
