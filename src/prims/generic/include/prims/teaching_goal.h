#pragma once
// Teaching goals and the goal-progress display. A goal is completed, with the seconds it took
// since the run-time registry's start time, the first time its input fires; the goal-progress
// component reports the number of goals, the number completed and a text listing them, and
// reopens every goal when triggered. The goals are listed in the engine, which tells the
// goal-progress component whenever the list or a goal changes.
//
// Both join the engine's lists when made and leave them when removed from the schematic,
// deactivated or destroyed. Triggers arrive on whichever thread runs the schematic; the lists
// change on the thread that edits or loads it.
#include <cstdint>
#include <ctime>
#include <string>

#include "engine/view_faces.h"
#include "prims/generic_base.h"

class CInstAllTeachingGoal final : public CInstAllBase, public ITeachingGoal {
 public:
  static constexpr int kTypeId = 1071;
  CInstAllTeachingGoal(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstAllTeachingGoal() override;
  const CTypeTable& GetTypeTable() override;
  bool CanSetInputType(int32_t) override { return true; }
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  // Before version 152 no type payload; then the completed byte and the int32 time.
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void Deactivate() override;
  void Activate() override;
  // The first trigger completes the goal; later ones do nothing. Nothing without an engine.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  // A new input type reopens a completed goal.
  void OnTypesChanged(int32_t stamp) override;
  // A new label (the goal's name) reopens a completed goal and refreshes the progress.
  void SetGoalName(const std::string& label);

  std::string GetGoalLabel() override { return GetLabel(); }
  bool IsGoalCompleted() override { return m_completed; }
  void SetGoalCompleted(bool completed) override { m_completed = completed; }
  int32_t GetGoalTime() override { return m_time; }

 private:
  void Reopen();
  bool m_completed = false;
  int32_t m_time = 0;
};

// Outputs: 0 the goal count (Int), 1 the completed count (Int), 2 the goals' text (String).
class CInstGoalProgress final : public CInst, public IGoalProgress {
 public:
  static constexpr int kTypeId = 1072;
  CInstGoalProgress(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstGoalProgress() override;
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void Deactivate() override;
  void Activate() override;
  // Reopens every goal and sends the numbers.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  // One line per goal (CR LF between them): its label or "Goal<n>", and ", Completed in
  // hh:mm:ss" once completed.
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  // Reads the engine's goals again and sends the numbers (nothing while the engine closes).
  void SendProgress() override;

 private:
  void SendOutputs();
  int32_t m_goalCount = 0;
  int32_t m_completedCount = 0;
};

// The wall clock the goals read their completion time from (time(nullptr) unless a test put
// another in place; null restores it). Process-wide.
using GoalWallClock = std::time_t (*)();
void SetGoalWallClockForTests(GoalWallClock clock);
