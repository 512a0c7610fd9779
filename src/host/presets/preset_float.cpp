// The preset float (189): one float per program.
#include <utility>

#include "engine/host_change.h"
#include "engine/synth.h"
#include "host/preset_components.h"
#include "model/connector.h"
#include "platform/archive.h"
#include "platform/resources.h"
#include "preset_io.h"
#include "preset_values.h"

namespace {

// Input connector positions this component reads, passed as the index to the Read...Input calls
// and received as the index in L2R_TriggerId.
enum FloatInput { kPreset = 0, kValue = 1, kName = 2, kDisplay = 3, kUnits = 4, kAutomate = 5, kInclude = 6,
                  kDefault = 7, kRecording = 8, kOrder = 9 };
// Output connector positions; Before and After bracket each value change, and Live carries the new
// value.
enum FloatOutput { kLive = 0, kBefore = 1, kAfter = 2 };

}  // namespace

CInstPresetFloat::CInstPresetFloat(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstPresetBase(typeId, engine, parent, x, y) {}

std::string CInstPresetFloat::GetDisplayName() { return plat::LoadResourceString(20307); }
std::string CInstPresetFloat::GetDescription() { return plat::LoadResourceString(20306); }

// A program is usable only when its index lies inside m_stored; each direct write to
// m_stored[m_currentProgram] in this file is placed behind this check.
bool CInstPresetFloat::HasValidProgram() const {
  return m_currentProgram >= 0 && static_cast<size_t>(m_currentProgram) < m_stored.size();
}

// Hands the stored list, the live value and the current program to ProgramValues, which the
// program-count, program-change, chunk and table calls below all go through.
ProgramValues<float> CInstPresetFloat::Values() { return {m_stored, m_live, m_currentProgram}; }

// Read from the Default input with a fresh stamp on each call, so a changed connection is seen
// without a cached copy.
float CInstPresetFloat::DefaultValue() { return ReadFloatInput(kDefault, NewEventStamp()); }

void CInstPresetFloat::FireValueOutputs() {
  if (MayFireValueOutputs()) FireOutput(kLive, NewEventStamp());
}

std::string CInstPresetFloat::GetPresetName() { return ReadStringInput(kName, NewEventStamp()); }
bool CInstPresetFloat::IsStoredInPresets() { return ReadFlagInput(kInclude); }
bool CInstPresetFloat::IsAutomatable() { return ReadFlagInput(kAutomate); }
float CInstPresetFloat::GetHostValue(int32_t) { return m_live; }
std::string CInstPresetFloat::GetParameterDisplay(int32_t) { return ReadStringInput(kDisplay, NewEventStamp()); }
std::string CInstPresetFloat::GetParameterUnits(int32_t) { return ReadStringInput(kUnits, NewEventStamp()); }

// Reports 0 instead of the live value while no program index is inside the stored list.
float CInstPresetFloat::R2L_GetFloat(int32_t, int16_t) { return HasValidProgram() ? m_live : 0.0f; }

void CInstPresetFloat::L2R_TriggerId(int32_t stamp, int16_t index) {
  switch (index) {
    case kValue: {
      // m_lastStamp is also set by SetHostValue to its own stamp, so a Value trigger carrying a
      // stamp already taken here or there is dropped.
      if (!IsNewEventStamp(stamp, m_lastStamp) || !HasValidProgram()) return;
      FireOutput(kBefore, stamp);
      m_live = ReadFloatInput(kValue, stamp);
      // When locked, only the live value follows the input and the program's stored value stays as
      // it was.
      if (!m_locked) m_stored[static_cast<size_t>(m_currentProgram)] = m_live;
      // m_busy guards re-entry: if firing Live leads back into this component, SetHostValue
      // returns at once and a nested Value trigger neither fires Live again nor relays automation.
      if (!m_busy) {
        m_busy = true;
        FireOutput(kLive, stamp);
        m_busy = false;
      }
      FireOutput(kAfter, stamp);
      // Automation goes to the host under local index 0, and only when no other firing or relay of
      // this component is in progress.
      if (IsAutomatable() && !m_busy) {
        m_busy = true;
        RelayAutomation(GetGlobalIndex(0), m_live);
        m_busy = false;
      }
      return;
    }
    case kRecording:
      // While recording is on, SetHostValue ignores every value the host sends.
      m_recording = ReadBooleanInput(kRecording, NewEventStamp());
      if (IsAutomatable()) RelayRecording(GetGlobalIndex(0), m_recording);
      RefreshPresetManagers();
      return;
    case kOrder:
      m_orderValue = ReadFloatInput(kOrder, NewEventStamp());
      RefreshPresetManagers();
      return;
    default: return;
  }
}

void CInstPresetFloat::SetHostValue(int32_t, float value) {
  // Host values are dropped while a change is being passed on, while recording, when equal to the
  // live value, and when no program is valid.
  if (m_busy || m_recording || value == m_live || !HasValidProgram()) return;
  m_busy = true;
  {
    // The host change scope spans the whole Before, Live, After sequence; m_lastStamp takes the
    // new stamp first so a Value trigger echoing it back is dropped.
    CHostChangeScope hostChange;
    const int32_t stamp = NewEventStamp();
    m_lastStamp = stamp;
    FireOutput(kBefore, stamp);
    m_live = value;
    if (!m_locked) m_stored[static_cast<size_t>(m_currentProgram)] = value;
    FireOutput(kLive, stamp);
    FireOutput(kAfter, stamp);
  }
  m_busy = false;
}

void CInstPresetFloat::L2R_SetNProgs(int32_t count, int16_t, bool clear) {
  // The Default input is passed as a callback, so SetCount gets the value from it at the time it
  // fills slots.
  Values().SetCount(count, clear, [this] { return DefaultValue(); });
}

void CInstPresetFloat::L2R_SetCurrentProg(int32_t program, int16_t, bool forced) {
  // Components kept out of presets ignore program changes; outputs fire only when Select reports
  // true.
  if (IsStoredInPresets() && Values().Select(program, forced)) FireValueOutputs();
}

void CInstPresetFloat::L2R_ClearCurrentProg(int16_t, bool fire) {
  // Outputs fire only when fire is set and ClearCurrent reports true.
  if (HasValidProgram() && Values().ClearCurrent(DefaultValue()) && fire) FireValueOutputs();
}

void CInstPresetFloat::L2R_SaveCurrentProg(int16_t) { Values().SaveCurrent(); }

void CInstPresetFloat::ReLinkStreamInputs() {
  // m_oldRecord is set by LoadData for records older than 101, which hold no recording byte, so
  // the flag comes from the Recording input once inputs are linked.
  if (m_oldRecord) m_recording = ReadBooleanInput(kRecording, NewEventStamp());
}

// ---- chunk values ----

void CInstPresetFloat::SavePresetValues(CArchive& ar, bool oneProgram, bool liveForCurrent) {
  Values().Save(ar, oneProgram, liveForCurrent);
}

void CInstPresetFloat::LoadPresetValues(CArchive& ar, bool oneProgram, int32_t) {
  Values().Load(ar, oneProgram, [this] { return DefaultValue(); });
}

void CInstPresetFloat::ResetPresetValues(bool oneProgram) {
  Values().Reset(oneProgram, [this] { return DefaultValue(); });
}

// ---- table values ----

namespace {

// Adapters in the shape that WriteText and ReadText take, forwarding one float to the shared text
// helpers.
void AppendValue(std::string& text, const float& value) { AppendFloatText(text, value); }
float TakeValue(std::string& text, const float& fallback) {
  float value;
  ParseFloatField(text, value, fallback);
  return value;
}

}  // namespace

void CInstPresetFloat::WritePresetText(std::string& text, bool oneProgram) {
  Values().WriteText(text, oneProgram, &AppendValue);
}

void CInstPresetFloat::ReadPresetText(std::string& text, bool oneProgram, bool) {
  Values().ReadText(text, oneProgram, [this] { return DefaultValue(); }, &TakeValue);
}

std::unique_ptr<CPresetStoredCopy> CInstPresetFloat::CopyStoredValues() {
  return std::make_unique<StoredValuesCopy<float>>(m_stored);
}

void CInstPresetFloat::RestoreStoredValues(const CPresetStoredCopy& copy) {
  // The copy must be the StoredValuesCopy<float> that CopyStoredValues makes; static_cast does no
  // check of the type.
  m_stored = static_cast<const StoredValuesCopy<float>&>(copy).values;
}

// ---- saved record ----

void CInstPresetFloat::SaveData(CArchive& ar) {
  // Record layout: int32 count, that many floats, a locked byte, the live float, the order float,
  // a recording byte; LoadData reads the same order, with later fields gated by version.
  ar << static_cast<int32_t>(m_stored.size());
  for (float v : m_stored) ar << v;
  ar << static_cast<uint8_t>(m_locked ? 1 : 0) << m_live << m_orderValue << static_cast<uint8_t>(m_recording ? 1 : 0);
}

void CInstPresetFloat::LoadData(CArchive& ar, int32_t version) {
  // Each stored float needs 4 bytes, so a count larger than the bytes left throws end-of-file
  // before the vector is allocated.
  const auto count = static_cast<size_t>(ReadBoundedCount(ar, 4));
  std::vector<float> stored(count);
  for (float& v : stored) ar >> v;
  // m_stored is replaced only after every float is read, so a throw while reading them leaves the
  // old list.
  m_stored = std::move(stored);
  if (version >= 23) {
    uint8_t locked;
    ar >> locked;
    m_locked = locked != 0;
  }
  if (version >= 72) {
    ar >> m_live;
  } else {
    // Records before 72 hold no live value; it is taken from the current program's stored value,
    // or 0 when that index is outside the loaded list.
    m_live = HasValidProgram() ? m_stored[static_cast<size_t>(m_currentProgram)] : 0.0f;
  }
  if (version >= 83) LoadOrderValue(ar, version);
  if (version >= 101) {
    uint8_t recording;
    ar >> recording;
    m_recording = recording != 0;
  } else {
    // The recording byte is absent here, so ReLinkStreamInputs reads it from the input later.
    m_oldRecord = true;
    RegisterInSynthList();
  }
}
