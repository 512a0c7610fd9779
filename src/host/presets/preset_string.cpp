// The preset string (536): a text per program, never a host parameter.
#include <utility>

#include "engine/synth.h"
#include "host/preset_components.h"
#include "model/connector.h"
#include "platform/archive.h"
#include "platform/resources.h"
#include "preset_io.h"

namespace {

enum StringInput { kPreset = 0, kValue = 1, kName = 2, kDefault = 3, kOrder = 4, kInclude = 5 };
enum StringOutput { kLive = 0, kBefore = 1, kAfter = 2 };

}  // namespace

CInstPresetString::CInstPresetString(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstPresetBase(typeId, engine, parent, x, y) {}

std::string CInstPresetString::GetDisplayName() { return plat::LoadResourceString(24766); }
std::string CInstPresetString::GetDescription() { return plat::LoadResourceString(24765); }

bool CInstPresetString::HasValidProgram() const {
  return m_currentProgram >= 0 && static_cast<size_t>(m_currentProgram) < m_stored.size();
}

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
    if (!IsNewEventStamp(stamp, m_lastStamp) || !HasValidProgram()) return;
    FireOutput(kBefore, stamp);
    m_live = ReadStringInput(kValue, stamp);
    if (!m_locked) m_stored[static_cast<size_t>(m_currentProgram)] = m_live;
    FireOutput(kLive, stamp);
    FireOutput(kAfter, stamp);
  } else if (index == kOrder) {
    m_orderValue = ReadFloatInput(kOrder, NewEventStamp());
    RefreshPresetManagers();
  }
}

void CInstPresetString::L2R_SetNProgs(int32_t count, int16_t, bool clear) {
  const size_t n = static_cast<size_t>(count < 1 ? 1 : count);
  if (clear) m_stored.clear();
  if (m_stored.size() != n) m_stored.resize(n, n > m_stored.size() ? DefaultValue() : std::string());
}

void CInstPresetString::L2R_SetCurrentProg(int32_t program, int16_t, bool forced) {
  if (!IsStoredInPresets() || program < 0 || static_cast<size_t>(program) >= m_stored.size()) return;
  if (program == m_currentProgram && !forced) return;
  m_currentProgram = program;
  m_live = m_stored[static_cast<size_t>(program)];
  FireValueOutputs();
}

void CInstPresetString::L2R_ClearCurrentProg(int16_t, bool fire) {
  if (!HasValidProgram()) return;
  std::string& stored = m_stored[static_cast<size_t>(m_currentProgram)];
  stored = DefaultValue();
  m_live = stored;
  if (fire) FireValueOutputs();
}

void CInstPresetString::L2R_SaveCurrentProg(int16_t) {
  if (HasValidProgram()) m_stored[static_cast<size_t>(m_currentProgram)] = m_live;
}

// ---- chunk values ----

void CInstPresetString::SavePresetValues(CArchive& ar, bool oneProgram, bool liveForCurrent) {
  if (oneProgram) {
    ar << m_live;
    return;
  }
  ar << static_cast<int32_t>(m_stored.size());
  for (size_t i = 0; i < m_stored.size(); ++i) {
    ar << (liveForCurrent && static_cast<int32_t>(i) == m_currentProgram ? m_live : m_stored[i]);
  }
}

void CInstPresetString::LoadPresetValues(CArchive& ar, bool oneProgram, int32_t) {
  if (oneProgram) {
    if (!HasValidProgram()) FailPresetRead();
    ar >> m_stored[static_cast<size_t>(m_currentProgram)];
    return;
  }
  const auto count = static_cast<size_t>(ReadBoundedCount(ar, 1));
  const std::string fallback = count < m_stored.size() ? DefaultValue() : std::string();
  for (size_t i = 0; i < m_stored.size(); ++i) {
    if (i < count) {
      ar >> m_stored[i];
    } else {
      m_stored[i] = fallback;
    }
  }
  if (count > m_stored.size()) SkipStrings(ar, count - m_stored.size());
}

void CInstPresetString::ResetPresetValues(bool oneProgram) {
  if (oneProgram) {
    if (!HasValidProgram()) FailPresetRead();
    m_stored[static_cast<size_t>(m_currentProgram)] = DefaultValue();
    return;
  }
  const std::string value = DefaultValue();
  for (std::string& v : m_stored) v = value;
}

std::unique_ptr<CPresetStoredCopy> CInstPresetString::CopyStoredValues() {
  return std::make_unique<StoredValuesCopy<std::string>>(m_stored);
}

void CInstPresetString::RestoreStoredValues(const CPresetStoredCopy& copy) {
  m_stored = static_cast<const StoredValuesCopy<std::string>&>(copy).values;
}

// ---- saved record ----

void CInstPresetString::SaveData(CArchive& ar) {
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
  m_stored = std::move(stored);
  m_locked = locked != 0;
  ar >> m_live;
  LoadOrderValue(ar, version);
}
