// Teaching goals and the goal-progress display.
#include "prims/teaching_goal.h"

#include <atomic>
#include <ctime>

#include "engine/runtime_registry.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "platform/archive.h"
#include "platform/resources.h"
#include "symbols/connector_types.h"

namespace {

std::time_t SystemWallClock() { return std::time(nullptr); }
// The clock is held in an atomic pointer, so a test can swap it while the schematic thread loads
// it at each trigger.
std::atomic<GoalWallClock> g_wallClock{&SystemWallClock};

// The first version whose goal records carry the type payload.
constexpr int32_t kGoalPayloadVersion = 152;

}  // namespace

// Passing null puts the system clock back rather than storing a null pointer.
void SetGoalWallClockForTests(GoalWallClock clock) { g_wallClock.store(clock ? clock : &SystemWallClock); }

// ---- CInstAllTeachingGoal ----

CInstAllTeachingGoal::CInstAllTeachingGoal(int, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllBase(kTypeId, engine, parent, x, y) {
  // A new goal registers with its parent and joins the engine's goal list. The destructor undoes
  // both, in reverse order.
  RegisterInParent();
  if (CSynth* s = GetSynth()) s->AddTeachingGoal(this);
}

// A goal deleted without leaving the schematic first must not stay in the engine's list.
CInstAllTeachingGoal::~CInstAllTeachingGoal() {
  if (CSynth* s = GetSynth()) s->RemoveTeachingGoal(this);
  UnregisterFromParent();
}

const CTypeTable& CInstAllTeachingGoal::GetTypeTable() {
  using CT = ConnectorType;
  // The table is built once, on the first call, and shared by every goal. Its first row is
  // Trigger, followed by each value type.
  static const CTypeTable table(std::vector<CTypeTable::Row>{
      {static_cast<int32_t>(CT::Trigger)}, {static_cast<int32_t>(CT::Float)},      {static_cast<int32_t>(CT::Int)},
      {static_cast<int32_t>(CT::String)},  {static_cast<int32_t>(CT::Boolean)},    {static_cast<int32_t>(CT::Colour)},
      {static_cast<int32_t>(CT::Area)},    {static_cast<int32_t>(CT::FloatArray)}, {static_cast<int32_t>(CT::IntArray)},
      {static_cast<int32_t>(CT::StringArray)}});
  return table;
}

std::string CInstAllTeachingGoal::GetDisplayName() { return plat::LoadResourceString(25690); }
std::string CInstAllTeachingGoal::GetDescription() { return plat::LoadResourceString(25689); }

void CInstAllTeachingGoal::LoadData(CArchive& ar, int32_t version) {
  // The type payload is read only for records from version 152 on. The completed byte and the time
  // are read for every version.
  LoadTypes(ar, version, version >= kGoalPayloadVersion);
  uint8_t completed = 0;
  ar >> completed >> m_time;
  // Any nonzero byte loads as completed.
  m_completed = completed != 0;
}

void CInstAllTeachingGoal::SaveData(CArchive& ar) {
  // The base class data is written first, then the byte and the time. LoadData reads them back in
  // this order.
  CInstAllBase::SaveData(ar);
  ar << static_cast<uint8_t>(m_completed ? 1 : 0) << m_time;
}

// Leaving the schematic unregisters from the parent and the goal list before the base class runs.
// InsertIntoSchematic redoes these steps in the opposite order.
void CInstAllTeachingGoal::RemoveFromSchematic() {
  UnregisterFromParent();
  if (CSynth* s = GetSynth()) s->RemoveTeachingGoal(this);
  CInst::RemoveFromSchematic();
}

void CInstAllTeachingGoal::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  if (CSynth* s = GetSynth()) s->AddTeachingGoal(this);
  RegisterInParent();
}

void CInstAllTeachingGoal::Deactivate() {
  if (CSynth* s = GetSynth()) s->RemoveTeachingGoal(this);
  CInst::Deactivate();
}

// Activate only rejoins the goal list. Deactivate also calls CInst::Deactivate after leaving it.
void CInstAllTeachingGoal::Activate() {
  if (CSynth* s = GetSynth()) s->AddTeachingGoal(this);
}

void CInstAllTeachingGoal::L2R_TriggerId(int32_t, int16_t) {
  // The stamp and the index are ignored, so the first trigger from any source completes the goal.
  if (m_completed) return;
  CSynth* s = GetSynth();
  if (!s) return;
  m_completed = true;
  // The elapsed time is the difference, in seconds, between the current wall clock and the
  // registry's start time. For a start of 1000 and a clock of 1075, m_time becomes 75. The value
  // is converted with FloatToIntSaturating, and UpdateGoalProgress then refreshes the display.
  const double elapsed = std::difftime(g_wallClock.load()(), s->GetRuntimeRegistry()->GetStartTime());
  m_time = FloatToIntSaturating(elapsed);
  s->UpdateGoalProgress();
}

// Reopen only resets the state. Each caller notifies the engine itself.
void CInstAllTeachingGoal::Reopen() {
  m_completed = false;
  m_time = 0;
}

void CInstAllTeachingGoal::OnTypesChanged(int32_t) {
  // A goal that is still open does not notify the engine when its types change.
  if (!m_completed) return;
  Reopen();
  if (CSynth* s = GetSynth()) s->UpdateGoalProgress();
}

void CInstAllTeachingGoal::SetGoalName(const std::string& label) {
  SetLabel(label);
  if (m_completed) Reopen();
  // The progress is refreshed even for an open goal, because the goal text shows the label.
  if (CSynth* s = GetSynth()) s->UpdateGoalProgress();
}

// ---- CInstGoalProgress ----

CInstGoalProgress::CInstGoalProgress(int, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(kTypeId, engine, parent, x, y) {
  RegisterInParent();
  // The new component registers as the engine's goal-progress display. Activate, Deactivate and
  // the schematic insertion and removal set or clear it again.
  if (CSynth* s = GetSynth()) s->SetGoalProgressComponent(this);
}

// Deleted without leaving the schematic first, it must not stay the engine's display.
CInstGoalProgress::~CInstGoalProgress() {
  if (CSynth* s = GetSynth()) s->ClearGoalProgressComponent(this);
  UnregisterFromParent();
}

std::string CInstGoalProgress::GetDisplayName() { return plat::LoadResourceString(22232); }
std::string CInstGoalProgress::GetDescription() { return plat::LoadResourceString(22231); }

void CInstGoalProgress::RemoveFromSchematic() {
  UnregisterFromParent();
  if (CSynth* s = GetSynth()) s->ClearGoalProgressComponent(this);
  CInst::RemoveFromSchematic();
}

void CInstGoalProgress::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  if (CSynth* s = GetSynth()) s->SetGoalProgressComponent(this);
  RegisterInParent();
}

void CInstGoalProgress::Deactivate() {
  if (CSynth* s = GetSynth()) s->ClearGoalProgressComponent(this);
}

void CInstGoalProgress::Activate() {
  if (CSynth* s = GetSynth()) s->SetGoalProgressComponent(this);
}

void CInstGoalProgress::SendOutputs() {
  // All outputs get one shared stamp, so they fire as a single event. At most the first three
  // outputs are triggered.
  const int32_t stamp = NewEventStamp();
  for (size_t k = 0; k < m_outputs.size() && k < 3; ++k) m_outputs[k]->L2R_TriggerId(stamp);
}

void CInstGoalProgress::L2R_TriggerId(int32_t, int16_t) {
  // The completed count is zeroed even when there is no engine. The goal count is read before
  // ResetGoals, and the completed count stays 0 because every goal has just been reopened.
  m_completedCount = 0;
  CSynth* s = GetSynth();
  if (!s) return;
  m_goalCount = static_cast<int32_t>(s->CountTeachingGoals());
  s->ResetGoals();
  SendOutputs();
}

void CInstGoalProgress::SendProgress() {
  CSynth* s = GetSynth();
  // The engine's state is not read while it closes.
  if (!s || s->IsClosing()) return;
  m_goalCount = static_cast<int32_t>(s->CountTeachingGoals());
  m_completedCount = s->CountCompletedGoals();
  SendOutputs();
}

int32_t CInstGoalProgress::R2L_GetInt(int32_t, int16_t index) {
  // Only outputs 0 and 1 carry numbers. Any other index answers 0.
  if (index == 0) return m_goalCount;
  if (index == 1) return m_completedCount;
  return 0;
}

void CInstGoalProgress::R2L_GetString(std::string& out, int32_t, int16_t) {
  out.clear();
  CSynth* s = GetSynth();
  if (!s) return;
  // The lines are the engine's goal texts. Empty texts are skipped, and CR LF goes only between
  // kept lines: "A", "", "B" becomes "A", CR LF, "B".
  for (const std::string& text : s->GetGoalTexts()) {
    if (text.empty()) continue;
    if (!out.empty()) out += "\r\n";
    out += text;
  }
}
