// The preset manager (190): programs, names, host parameters and the chunk of an exported plug-in.
#include "host/preset_manager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>

#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/synth.h"
#include "engine/utilities.h"
#include "host/preset_components.h"
#include "model/connector.h"
#include "model/module.h"
#include "platform/archive.h"
#include "platform/crt.h"
#include "platform/engine_lock.h"
#include "platform/resources.h"
#include "preset_inputs.h"
#include "preset_io.h"

namespace {

enum ManagerInput { kCount = 0, kSelect = 1, kName = 2, kLock = 3, kStore = 4, kNames = 5, kChangeFlags = 6,
                    kLowestVersion = 7, kHighestVersion = 8, kResetCurrent = 9, kResetAll = 10 };
enum ManagerOutput { kPresets = 0, kCurrentOut = 1, kNameOut = 2, kNamesOut = 3, kBeforeChange = 4,
                     kAfterChange = 5, kChunkLoaded = 6, kChunkFailed = 7, kChunkVersionOut = 8 };

bool IsValidProgramCount(int32_t count) { return count >= 1 && count <= CInstPresetManager::kLargestProgramCount; }

}  // namespace

// The constructor runs the same steps as InsertIntoSchematic, in the same order. It joins the
// parent and the engine list first, so the host is told about the change only once this manager is
// already registered.
CInstPresetManager::CInstPresetManager(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstPresetStorage(typeId, engine, parent, x, y) {
  Join();
  Notify();
  RegisterInParent();
  RegisterInSynthList();
}

// The destructor mirrors the constructor. Leave runs before Notify, so neither the parent nor the
// engine still points at this object when the host is told. m_chunk is the last buffer handed out
// by GetChunk and is owned here.
CInstPresetManager::~CInstPresetManager() {
  CInst::Deactivate();
  Leave();
  Notify();
  UnregisterFromParent();
  std::free(m_chunk);
}

std::string CInstPresetManager::GetDisplayName() { return plat::LoadResourceString(22960); }
std::string CInstPresetManager::GetDescription() { return plat::LoadResourceString(22961); }

// ---- activation ----

void CInstPresetManager::Join() {
  // m_listedIn is set only when AddPresetManager accepts the manager. A second Join, for example
  // Activate after construction, therefore does not add it twice, and a refused add is retried on
  // the next Join.
  if (CInstCustom* parent = GetParent()) parent->SetPresetStorage(this);
  CSynth* engine = GetSynth();
  if (engine && !m_listedIn && engine->AddPresetManager(this)) m_listedIn = engine;
}

void CInstPresetManager::Leave() {
  // The parent's storage is cleared only while it still points at this manager, so a manager that
  // has since taken the parent's place is left alone.
  if (CInstCustom* parent = GetParent(); parent && parent->FindPresetStorage() == this) parent->SetPresetStorage(nullptr);
  if (m_listedIn) {
    m_listedIn->RemovePresetManager(this);
    m_listedIn = nullptr;
  }
}

void CInstPresetManager::Deactivate() {
  CInst::Deactivate();
  Leave();
  Notify();
}

void CInstPresetManager::Activate() {
  Join();
  Notify();
}

void CInstPresetManager::RemoveFromSchematic() {
  CInst::RemoveFromSchematic();
  Deactivate();
  UnregisterFromParent();
}

void CInstPresetManager::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  Activate();
  RegisterInParent();
}

void CInstPresetManager::Notify() {
  // Notify does nothing outside the host callback run mode. It also does nothing while the engine
  // is closing, so teardown does not call into the host.
  if (!IsHostCallbackRunMode()) return;
  CSynth* engine = GetSynth();
  if (engine && !engine->IsClosing()) engine->CallHost(3, nullptr);
}

// ---- saved record ----

void CInstPresetManager::SaveData(CArchive& ar) {
  // At most m_programCount names are written, and a negative count writes none. For example, 5
  // stored names with 3 programs writes a count of 3 followed by 3 names.
  const size_t written = std::min(m_names.size(), static_cast<size_t>(std::max(m_programCount, 0)));
  ar << static_cast<int32_t>(written);
  for (size_t i = 0; i < written; ++i) ar << m_names[i];
  // The lock byte and then the program count must stay in this order. LoadData reads the lock from
  // record version 24 and the count from version 64.
  ar << static_cast<uint8_t>(m_lock ? 1 : 0) << m_programCount;
}

void CInstPresetManager::LoadData(CArchive& ar, int32_t version) {
  const auto count = static_cast<size_t>(ReadBoundedCount(ar, 1));
  std::vector<std::string> names(count);
  for (std::string& name : names) ar >> name;
  // The names replace the old ones only after every name has been read.
  m_names = std::move(names);
  if (version >= 24) {
    uint8_t lock;
    ar >> lock;
    m_lock = lock != 0;
  }
  if (version >= 64) {
    int32_t programs;
    ar >> programs;
    // A count no program change could set keeps the one there was: the plug-in always has
    // programs and a state that can be saved.
    if (IsValidProgramCount(programs)) m_programCount = programs;
  }
  // This keeps the current program inside the count that was kept or loaded. For example, current
  // 7 with 4 programs becomes 3.
  m_currentProgram = std::min(m_currentProgram, m_programCount - 1);
}

// ---- program count ----

void CInstPresetManager::ReLinkStreamInputs() { UpdateProgramCount(true); }

// The count input is raised to at least 1. A count above kLargestProgramCount changes nothing at
// all, not even the selection. Components get the new count without clearing. A selection in range
// is forwarded, and it is forced only when not quiet; ReLinkStreamInputs calls this quietly.
void CInstPresetManager::UpdateProgramCount(bool quiet) {
  if (!GetSynth()) return;
  const int32_t count = std::max(ReadIntInput(*this, kCount, NewEventStamp()), 1);
  if (count > kLargestProgramCount) return;
  m_programCount = count;
  CConnectorOut* presets = GetOutputConnector(kPresets);
  if (presets) presets->L2R_SetNProgs(count, false);
  const int32_t program = ReadIntInput(*this, kSelect, NewEventStamp());
  if (program >= 0 && program < count) {
    m_currentProgram = program;
    if (presets) presets->L2R_SetCurrentProg(program, !quiet);
  } else {
    // The current program stays one of the programs.
    m_currentProgram = std::min(m_currentProgram, count - 1);
  }
}

// The new current program is computed against the new count before the count is stored. For
// example, current 5 with a new count of 3 gives 2, and a full SelectProgram then moves the
// components there. An invalid or unchanged count does nothing.
void CInstPresetManager::SetProgramCountInput(int32_t count) {
  if (!IsValidProgramCount(count) || count == m_programCount) return;
  const int32_t current = std::clamp(m_currentProgram, 0, count - 1);
  m_programCount = count;
  if (CConnectorOut* presets = GetOutputConnector(kPresets)) presets->L2R_SetNProgs(count, false);
  if (current != m_currentProgram) SelectProgram(current, true, true);
  for (int output : {kCurrentOut, kNameOut, kNamesOut}) FireOutput(*this, output, NewEventStamp());
  Notify();
}

// When a component is newly linked on the presets output, it is given the current count and lock
// so it matches the programs already here.
void CInstPresetManager::OnOutputLinksChanged(int32_t index) {
  CInst::OnOutputLinksChanged(index);
  CConnectorOut* presets = GetOutputConnector(kPresets);
  if (index != kPresets || !presets || !presets->IsLinked()) return;
  presets->L2R_SetNProgs(m_programCount, false);
  presets->L2R_SetLock(m_lock);
}

// ---- parameter list ----

void CInstPresetManager::RebuildParameterList() {
  // Components are sorted automatable-first. Host parameter indices 0 to m_automatableCount - 1
  // are therefore exactly the automatable values. Each component receives the running total as its
  // first index, and m_parameters holds one entry per value. For example, automatable A with 2
  // values, automatable B with 3 and plain C with 1 give first indices 0, 2 and 5, the list
  // [A,A,B,B,B,C] and an automatable count of 5.
  const std::vector<CInstPresetBase*> presets = CollectPresetsSorted();
  int64_t running = 0;
  int64_t automatable = 0;
  std::vector<CInstPresetBase*> parameters;
  for (CInstPresetBase* p : presets) {
    // A negative value count is taken as zero values. Sums run in 64 bits and are clamped to
    // INT32_MAX when stored.
    const int32_t values = std::max(p->GetValueCount(), 0);
    p->SetFirstParameterIndex(static_cast<int32_t>(std::min<int64_t>(running, INT32_MAX)));
    running += values;
    if (p->IsAutomatable()) automatable += values;
    parameters.insert(parameters.end(), static_cast<size_t>(values), p);
  }
  m_parameters = std::move(parameters);
  m_automatableCount = static_cast<int32_t>(std::min<int64_t>(automatable, INT32_MAX));
}

int32_t CInstPresetManager::GetParameterCount() {
  // A negative cached count is taken as a list that has not been built yet, so the automatable
  // values are counted by walking the components.
  return m_automatableCount < 0 ? CountParameters() : m_automatableCount;
}

bool CInstPresetManager::IsHostParameter(int32_t parameter) const {
  // Both bounds are checked because the list can hold non-automatable entries past the automatable
  // count. Every host accessor below goes through this check.
  return parameter >= 0 && parameter < m_automatableCount && static_cast<size_t>(parameter) < m_parameters.size();
}

std::string CInstPresetManager::GetParameterName(int32_t parameter) {
  // The component receives the host's whole parameter index, not an offset within its own values.
  return IsHostParameter(parameter) ? m_parameters[static_cast<size_t>(parameter)]->GetParameterTitle(parameter) : "";
}

std::string CInstPresetManager::GetParameterLabel(int32_t parameter) {
  return IsHostParameter(parameter) ? m_parameters[static_cast<size_t>(parameter)]->GetParameterUnits(parameter) : "";
}

std::string CInstPresetManager::GetParameterDisplay(int32_t parameter) {
  return IsHostParameter(parameter) ? m_parameters[static_cast<size_t>(parameter)]->GetParameterDisplay(parameter)
                                    : "";
}

float CInstPresetManager::GetParameterValue(int32_t parameter) {
  return IsHostParameter(parameter) ? m_parameters[static_cast<size_t>(parameter)]->GetHostValue(parameter) : 0.0f;
}

void CInstPresetManager::SetParameterValue(int32_t parameter, float value) {
  if (IsHostParameter(parameter)) m_parameters[static_cast<size_t>(parameter)]->SetHostValue(parameter, value);
}

// A component's edit is passed to the host only for an index that is a host parameter. The
// trailing connector index is ignored.
void CInstPresetManager::R2L_PresetFloatAutomation(int32_t parameter, float value, int16_t) {
  CSynth* engine = GetSynth();
  if (engine && IsHostParameter(parameter)) engine->HostPerformEdit(parameter, value);
}

void CInstPresetManager::R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording, int16_t) {
  CSynth* engine = GetSynth();
  if (engine && IsHostParameter(parameter)) engine->HostBeginEndEdit(parameter, recording);
}

// ---- program names ----

std::string CInstPresetManager::GetProgramName(int32_t program) {
  // A missing or empty name falls back to a one-based label, so program 0 reads "Program 1".
  if (program >= 0 && static_cast<size_t>(program) < m_names.size() && !m_names[static_cast<size_t>(program)].empty()) {
    return m_names[static_cast<size_t>(program)];
  }
  return plat::Format("Program %d", program + 1);
}

std::string CInstPresetManager::GetCurrentProgramName() { return GetProgramName(m_currentProgram); }

void CInstPresetManager::SetProgramName(int32_t program, const std::string& name) {
  if (program < 0) return;
  // Indices past the last program are clamped onto it. With 4 programs, program 9 names program 3.
  // A count of 0 or less names index 0. The name list grows as needed and never shrinks here.
  const auto at = static_cast<size_t>(std::clamp(program, 0, std::max(m_programCount - 1, 0)));
  if (m_names.size() <= at) m_names.resize(at + 1);
  m_names[at] = name;
}

void CInstPresetManager::SetCurrentProgramName(const std::string& name, bool fire) {
  if (m_currentProgram < 0) return;
  SetProgramName(m_currentProgram, name);
  // With fire false the caller decides whether the name outputs fire, as the name trigger does
  // after comparing.
  if (!fire) return;
  FireOutput(*this, kNameOut, NewEventStamp());
  FireOutput(*this, kNamesOut, NewEventStamp());
}

// ---- program selection ----

void CInstPresetManager::FireStamped(int index) {
  // The stamp is kept in m_lastStamp. L2R_TriggerId passes it to IsNewEventStamp for every input
  // except kStore.
  m_lastStamp = NewEventStamp();
  FireOutput(*this, index, m_lastStamp);
}

void CInstPresetManager::SelectProgram(int32_t program, bool full, bool redraw) {
  // The program is clamped into range before anything is changed.
  if (m_programCount <= 0) return;
  program = std::clamp(program, 0, m_programCount - 1);
  CSynth* engine = GetSynth();
  bool wasChanging = false;
  if (engine) {
    CRuntimeRegistry* registry = engine->GetRuntimeRegistry();
    // The registry's program-change flag is set for the duration and then put back to its earlier
    // value, so a selection nested inside another change leaves the flag set.
    wasChanging = registry->m_programChange;
    registry->m_programChange = true;
    program_change::Suspend(*engine, full, ReadIntInput(*this, kChangeFlags, NewEventStamp()));
  }
  // m_currentProgram is updated before the before-change output fires, so anything reading the
  // current output during that event already sees the new program.
  m_currentProgram = program;
  if (full) FireStamped(kBeforeChange);
  // Components are always moved to the program with forced set. Only a full change also fires the
  // current, name and after-change outputs.
  if (CConnectorOut* presets = GetOutputConnector(kPresets)) presets->L2R_SetCurrentProg(program, true);
  if (full) {
    FireStamped(kCurrentOut);
    FireStamped(kNameOut);
    program_change::FireCompileReady(*this, engine, kAfterChange);
  }
  if (engine) {
    program_change::Resume(*engine, full, redraw, ReadIntInput(*this, kChangeFlags, NewEventStamp()));
    engine->GetRuntimeRegistry()->m_programChange = wasChanging;
  }
}

// The current program is reset with the same suspend and resume bracket as a selection, but
// without the registry flag. Components put the current program back to their defaults.
void CInstPresetManager::ResetCurrentProgram() {
  CSynth* engine = GetSynth();
  if (engine) program_change::Suspend(*engine, true, ReadIntInput(*this, kChangeFlags, NewEventStamp()));
  FireStamped(kBeforeChange);
  if (CConnectorOut* presets = GetOutputConnector(kPresets)) presets->L2R_ClearCurrentProg(true);
  program_change::FireCompileReady(*this, engine, kAfterChange);
  if (engine) program_change::Resume(*engine, true, true, ReadIntInput(*this, kChangeFlags, NewEventStamp()));
}

// ---- triggers ----

bool CInstPresetManager::TriggerInputOnLink(int32_t index) { return index != kResetCurrent && index != kResetAll; }

void CInstPresetManager::L2R_TriggerId(int32_t stamp, int16_t index) {
  // The store trigger is checked against its own stamp, so a store is not confused with this
  // manager's other fired events.
  if (!IsNewEventStamp(stamp, index == kStore ? m_lastStoreStamp : m_lastStamp)) return;
  // The lock input is read once here, before the switch, for the lock case.
  const bool lock = ReadBooleanInput(*this, kLock, NewEventStamp());
  CConnectorOut* presets = GetOutputConnector(kPresets);
  switch (index) {
    case kCount:
      if (IsInputLinked(*this, kCount)) SetProgramCountInput(ReadIntInput(*this, kCount, stamp));
      return;
    case kSelect: {
      if (!IsInputLinked(*this, kSelect)) return;
      const int32_t program = ReadIntInput(*this, kSelect, stamp);
      // A program out of range, or the one already selected, is ignored, but the host is still
      // notified.
      if (program >= 0 && program < m_programCount && program != m_currentProgram) SelectProgram(program, true, true);
      Notify();
      return;
    }
    case kName: {
      if (!IsInputLinked(*this, kName) || m_currentProgram < 0) return;
      std::string name = ReadStringInput(*this, kName, stamp);
      // The name is cut to kLargestInputNameLength before comparing. The outputs and the host
      // notification follow only when the stored name actually changes.
      if (name.size() > kLargestInputNameLength) name.resize(kLargestInputNameLength);
      const bool differs = name != GetCurrentProgramName();
      SetCurrentProgramName(name, false);
      if (!differs) return;
      FireOutput(*this, kNameOut, NewEventStamp());
      FireOutput(*this, kNamesOut, NewEventStamp());
      Notify();
      return;
    }
    case kLock:
      // Going from locked to unlocked first saves the current program's values and name, then
      // passes the new lock to the components.
      if (m_lock && !lock) {
        if (presets) presets->L2R_SaveCurrentProg();
        if (IsInputLinked(*this, kName)) SetCurrentProgramName(ReadStringInput(*this, kName, NewEventStamp()), true);
      }
      if (presets) presets->L2R_SetLock(lock);
      m_lock = lock;
      return;
    case kStore: {
      // A store saves the current program whatever the lock is.
      if (presets) presets->L2R_SaveCurrentProg();
      if (!IsInputLinked(*this, kName)) return;
      const std::string name = ReadStringInput(*this, kName, NewEventStamp());
      if (name != GetCurrentProgramName()) SetCurrentProgramName(name, true);
      return;
    }
    case kNames:
      if (!IsInputLinked(*this, kNames)) return;
      // The names are replaced as a whole by the comma-separated list from the input.
      m_names.clear();
      SplitString(ReadStringInput(*this, kNames, stamp), m_names, ",", true, true);
      FireOutput(*this, kNameOut, NewEventStamp());
      FireOutput(*this, kNamesOut, NewEventStamp());
      Notify();
      return;
    case kResetCurrent:
      ResetCurrentProgram();
      Notify();
      return;
    case kResetAll:
      // A reset of all programs clears every program in the components, then reselects the current
      // one so they load its defaults.
      if (presets) presets->L2R_SetNProgs(m_programCount, true);
      SelectProgram(m_currentProgram, true, true);
      Notify();
      return;
    default: return;
  }
}

// ---- outputs on request ----

int32_t CInstPresetManager::R2L_GetInt(int32_t, int16_t index) {
  // The presets and current outputs both give the zero-based current program, and the chunk
  // version output gives the version of the last chunk read. Any other index gives 0.
  if (index == kPresets || index == kCurrentOut) return m_currentProgram;
  return index == kChunkVersionOut ? m_chunkVersion : 0;
}

void CInstPresetManager::R2L_GetString(std::string& out, int32_t, int16_t index) {
  out.clear();
  switch (index) {
    case kPresets:
      // For example, current 2 of 5 programs gives "PRESET prog=2/4 total=5".
      out = m_programCount < 1 ? "PRESET no programs"
                               : plat::Format("PRESET prog=%d/%d total=%d", m_currentProgram, m_programCount - 1,
                                              m_programCount);
      return;
    case kNameOut: out = GetCurrentProgramName(); return;
    case kNamesOut:
      // Names are joined with CRLF and never end with a separator. Unnamed programs use the
      // fallback label.
      for (int32_t i = 0; i < m_programCount; ++i) {
        if (i > 0) out += "\r\n";
        out += GetProgramName(i);
      }
      return;
    default: return;
  }
}

// ---- chunk ----

int32_t CInstPresetManager::GetRunningVersion() {
  const int mode = GetRunMode();
  CSynth* engine = GetSynth();
  // Any other run mode, a missing engine or a missing plug-in gives 0, and so does a plug-in
  // version below 1.
  if ((mode != 2 && mode != 3) || !engine || !engine->GetVstPlugin()) return 0;
  const int32_t version = engine->GetVstPlugin()->GetVersion();
  return version < 1 ? 0 : version;
}

int32_t CInstPresetManager::GetChunk(uint8_t** bytes, bool oneProgram) {
  CMemFile file(1024);
  {
    CArchive ar(&file, CArchive::store, 4096);
    // The header carries the running version. SetChunk compares a chunk's tagged version with the
    // one running and with the version inputs.
    WriteChunkHeader(ar, GetRunningVersion());
    std::vector<std::string> names;
    if (oneProgram) {
      names.push_back(GetCurrentProgramName());
    } else {
      for (int32_t i = 0; i < m_programCount; ++i) names.push_back(GetProgramName(i));
    }
    WritePrograms(ar, names, oneProgram, true);
    // The archive is closed inside the scope so that everything it buffered is in the file before
    // the length is taken.
    ar.Close();
  }
  const auto size = static_cast<int32_t>(file.GetLength());
  // The previous buffer is freed and replaced by the detached one. The pointer handed to the
  // caller stays valid until the next GetChunk or the destructor.
  std::free(m_chunk);
  m_chunk = file.Detach();
  if (bytes) *bytes = m_chunk;
  return size;
}

bool CInstPresetManager::SetChunk(const uint8_t* bytes, int32_t size, bool oneProgram) {
  CSynth* engine = GetSynth();
  const int32_t remembered = m_currentProgram;
  int32_t select = remembered;
  bool loaded = false;
  // The chunk version is cleared up front, so a failed read leaves 0 on the version output.
  m_chunkVersion = 0;
  if (engine) engine->HoldViewRefresh();
  {
    // The audio thread waits until the chunk is read.
    std::optional<CEngineLock> lock;
    // The engine lock lives only inside this scope. It is released before SelectProgram and before
    // the outputs fire.
    if (engine) lock.emplace();
    const int32_t running = GetRunningVersion();
    // The lowest version is at least 0. The highest is at least the lowest, and it is unlimited
    // while its input is unlinked.
    const int32_t low = std::max(ReadIntInput(*this, kLowestVersion, NewEventStamp()), 0);
    const int32_t high = IsInputLinked(*this, kHighestVersion)
                             ? std::max(ReadIntInput(*this, kHighestVersion, NewEventStamp()), low)
                             : INT32_MAX;
    try {
      // A negative size, or missing bytes with a positive size, fails the read. Missing bytes with
      // size 0 read from a one-byte dummy, so the file still gets a pointer.
      if (size < 0 || (!bytes && size > 0)) FailPresetRead();
      uint8_t none = 0;
      CMemFile file(bytes ? const_cast<uint8_t*>(bytes) : &none, static_cast<unsigned>(size));
      CArchive ar(&file, CArchive::load, 4096);
      int32_t version = 0;
      const bool tagged = ReadChunkHeader(ar, version);
      // A tagged chunk of the running version is always accepted. Any other tagged version must
      // lie within the limits, so running version 3 with limits 1 to 2 accepts 3 and refuses 5.
      // Untagged chunks skip this check.
      if (tagged && version != running && (version < low || version > high)) FailPresetRead();
      // The reader puts every value back when it fails, and the names read are taken only after
      // it succeeded: a refused chunk changes nothing.
      std::vector<std::string> names;
      // ReadPrograms gives the program to select, or -1 on failure.
      const int32_t named = ReadPrograms(ar, names, oneProgram);
      if (named < 0) FailPresetRead();
      if (oneProgram) {
        if (!names.empty()) SetProgramName(m_currentProgram, names[0]);
      } else {
        // All-program names overwrite the first names.size() names. Any names beyond those are
        // kept.
        if (m_names.size() < names.size()) m_names.resize(names.size());
        std::move(names.begin(), names.end(), m_names.begin());
      }
      // A one-program chunk stays on the program that was current. An all-program chunk selects
      // the program it names.
      select = oneProgram ? remembered : named;
      m_chunkVersion = tagged ? version : 0;
      loaded = true;
    } catch (...) {
      select = remembered;
      m_chunkVersion = 0;
      loaded = false;
    }
  }
  // Without an engine no program is selected and no output fires.
  if (!engine) return loaded;
  SelectProgram(select, true, true);
  FireOutput(*this, kNamesOut, NewEventStamp());
  const int32_t stamp = NewEventStamp();
  // The version output fires before the loaded signal and with the same stamp, so a handler of the
  // loaded signal can read the new version.
  if (loaded) FireOutput(*this, kChunkVersionOut, stamp);
  FireOutput(*this, loaded ? kChunkLoaded : kChunkFailed, stamp);
  // The view refresh held above is released only while a hold is still counted.
  if (engine->GetRefreshSuspensionCount() > 0) engine->ReleaseViewRefresh();
  engine->InvalidateView(nullptr, false, nullptr, false, false);
  return loaded;
}
