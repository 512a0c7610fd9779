// The preset string (536): a text per program, never a host parameter.
#include <utility>

#include "engine/synth.h"
#include "host/preset_components.h"
#include "model/connector.h"
#include "platform/archive.h"
#include "platform/resources.h"
#include "preset_io.h"
#include "preset_values.h"

namespace {

// These indices name this component's inputs for the reads below and for the trigger switch.
enum StringInput { kPreset = 0, kValue = 1, kName = 2, kDefault = 3, kOrder = 4, kInclude = 5 };
enum StringOutput { kLive = 0, kBefore = 1, kAfter = 2 };

}  // namespace

CInstPresetString::CInstPresetString(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstPresetBase(typeId, engine, parent, x, y) {}

std::string CInstPresetString::GetDisplayName() { return plat::LoadResourceString(24766); }
std::string CInstPresetString::GetDescription() { return plat::LoadResourceString(24765); }

// Values are written only while the current program indexes the stored list.
bool CInstPresetString::HasValidProgram() const {
  return m_currentProgram >= 0 && static_cast<size_t>(m_currentProgram) < m_stored.size();
}

// The view binds the stored list, the live value and the current program, so the per-program steps
// below act on these three members.
ProgramValues<std::string> CInstPresetString::Values() { return {m_stored, m_live, m_currentProgram}; }

std::string CInstPresetString::DefaultValue() { return ReadStringInput(kDefault, NewEventStamp()); }

void CInstPresetString::FireValueOutputs() {
  if (MayFireValueOutputs()) FireOutput(kLive, NewEventStamp());
}

std::string CInstPresetString::GetPresetName() { return ReadStringInput(kName, NewEventStamp()); }
bool CInstPresetString::IsStoredInPresets() { return ReadFlagInput(kInclude); }

void CInstPresetString::R2L_GetString(std::string& out, int32_t, int16_t) {
  if (HasValidProgram()) {
    out = m_live;
  } else {
    out.clear();
  }
}

void CInstPresetString::L2R_TriggerId(int32_t stamp, int16_t index) {
  if (index == kValue) {
    // Before-change fires ahead of the change, after-change after it. While locked, only the live
    // value changes, and it reaches the stored list on a save.
    if (!IsNewEventStamp(stamp, m_lastStamp) || !HasValidProgram()) return;
    FireOutput(kBefore, stamp);
    m_live = ReadStringInput(kValue, stamp);
    if (!m_locked) m_stored[static_cast<size_t>(m_currentProgram)] = m_live;
    FireOutput(kLive, stamp);
    FireOutput(kAfter, stamp);
  } else if (index == kOrder) {
    // Managers are refreshed because the order value decides where this component sits in their
    // lists.
    m_orderValue = ReadFloatInput(kOrder, NewEventStamp());
    RefreshPresetManagers();
  }
}

void CInstPresetString::L2R_SetNProgs(int32_t count, int16_t, bool clear) {
  Values().SetCount(count, clear, [this] { return DefaultValue(); });
}

void CInstPresetString::L2R_SetCurrentProg(int32_t program, int16_t, bool forced) {
  // A component not included in presets ignores program changes and keeps its live value.
  if (IsStoredInPresets() && Values().Select(program, forced)) FireValueOutputs();
}

void CInstPresetString::L2R_ClearCurrentProg(int16_t, bool fire) {
  // The outputs fire only when the clear reports a change and fire is set.
  if (HasValidProgram() && Values().ClearCurrent(DefaultValue()) && fire) FireValueOutputs();
}

void CInstPresetString::L2R_SaveCurrentProg(int16_t) { Values().SaveCurrent(); }

// ---- chunk values ----

void CInstPresetString::SavePresetValues(CArchive& ar, bool oneProgram, bool liveForCurrent) {
  Values().Save(ar, oneProgram, liveForCurrent);
}

void CInstPresetString::LoadPresetValues(CArchive& ar, bool oneProgram, int32_t) {
  Values().Load(ar, oneProgram, [this] { return DefaultValue(); });
}

void CInstPresetString::ResetPresetValues(bool oneProgram) {
  Values().Reset(oneProgram, [this] { return DefaultValue(); });
}

// ---- table values ----

namespace {

void AppendValue(std::string& text, const std::string& value) { AppendEscapedText(text, value); }
std::string TakeValue(std::string& text, const std::string& fallback) {
  std::string value;
  TakeField(text, value, fallback);
  return value;
}

}  // namespace

void CInstPresetString::WritePresetText(std::string& text, bool oneProgram) {
  Values().WriteText(text, oneProgram, &AppendValue);
}

void CInstPresetString::ReadPresetText(std::string& text, bool oneProgram, bool) {
  Values().ReadText(text, oneProgram, [this] { return DefaultValue(); }, &TakeValue);
}

// Only the stored values are copied. The live value is not part of the copy.
std::unique_ptr<CPresetStoredCopy> CInstPresetString::CopyStoredValues() {
  return std::make_unique<StoredValuesCopy<std::string>>(m_stored);
}

void CInstPresetString::RestoreStoredValues(const CPresetStoredCopy& copy) {
  // The cast expects a copy made by this class's CopyStoredValues.
  m_stored = static_cast<const StoredValuesCopy<std::string>&>(copy).values;
}

// ---- saved record ----

void CInstPresetString::SaveData(CArchive& ar) {
  // The order here is count, strings, lock, live value, order value. LoadData reads them back in
  // the same order.
  ar << static_cast<int32_t>(m_stored.size());
  for (const std::string& s : m_stored) ar << s;
  ar << static_cast<uint8_t>(m_locked ? 1 : 0) << m_live << m_orderValue;
}

void CInstPresetString::LoadData(CArchive& ar, int32_t version) {
  const auto count = static_cast<size_t>(ReadBoundedCount(ar, 1));
  std::vector<std::string> stored(count);
  for (std::string& s : stored) ar >> s;
  uint8_t locked;
  ar >> locked;
  // The stored list is replaced only after every string has been read.
  m_stored = std::move(stored);
  m_locked = locked != 0;
  ar >> m_live;
  LoadOrderValue(ar, version);
}
