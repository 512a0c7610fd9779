// The preset float array (409): an array of floats per program, each element one host parameter.
#include <algorithm>
#include <functional>
#include <utility>

#include "engine/host_change.h"
#include "engine/run_state.h"
#include "engine/synth.h"
#include "host/preset_components.h"
#include "host/preset_text.h"
#include "model/connector.h"
#include "platform/archive.h"
#include "platform/crt.h"
#include "platform/resources.h"
#include "preset_io.h"

namespace {

enum ArrayInput { kPreset = 0, kSize = 1, kSelect = 2, kElement = 3, kName = 4, kDisplay = 5, kUnits = 6,
                  kAutomate = 7, kInclude = 8, kDefault = 9, kWhole = 10, kReset = 11, kRecording = 12, kOrder = 13 };
// Output positions; kLive also selects the array R2L_GetFloatArray returns, and kSelectedValue and
// kSelected select what R2L_GetFloat and R2L_GetInt return.
enum ArrayOutput { kLive = 0, kSelectedValue = 1, kSelected = 2, kBefore = 3, kAfter = 4 };

// Program counts beyond the largest a storage sends must be backed by data of their own.
constexpr int32_t kLargestProgramCount = 9999;

// Element e of the array, the default beyond its end.
float ElementOr(const CFloatArray& a, size_t e, float fallback) { return e < a.size() ? a[e] : fallback; }

}  // namespace

CInstPresetFloatArray::CInstPresetFloatArray(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstPresetBase(typeId, engine, parent, x, y) {
  // Registered at construction, whereas the single float component registers only when loading an
  // old record.
  RegisterInSynthList();
}

std::string CInstPresetFloatArray::GetDisplayName() { return plat::LoadResourceString(20332); }
std::string CInstPresetFloatArray::GetDescription() { return plat::LoadResourceString(20331); }

bool CInstPresetFloatArray::HasValidProgram() const {
  return m_currentProgram >= 0 && static_cast<size_t>(m_currentProgram) < m_stored.size();
}

float CInstPresetFloatArray::DefaultValue() { return ReadFloatInput(kDefault, NewEventStamp()); }

void CInstPresetFloatArray::FireValueOutputs() {
  if (!MayFireValueOutputs()) return;
  const int32_t stamp = NewEventStamp();
  FireOutput(kLive, stamp);
  FireOutput(kSelectedValue, stamp);
}

// The first program's length stands for all of them; 0 when there are no programs.
int32_t CInstPresetFloatArray::GetValueCount() {
  return m_stored.empty() ? 0 : static_cast<int32_t>(m_stored[0].size());
}

std::string CInstPresetFloatArray::GetPresetName() { return ReadStringInput(kName, NewEventStamp()); }
bool CInstPresetFloatArray::IsStoredInPresets() { return ReadFlagInput(kInclude); }
bool CInstPresetFloatArray::IsAutomatable() { return ReadFlagInput(kAutomate); }

// The bare name for an index outside this component, else the name, a dash and the 1-based
// element: local 2 of "Gain" gives "Gain-3".
std::string CInstPresetFloatArray::GetParameterTitle(int32_t globalIndex) {
  const int32_t local = GetLocalIndex(globalIndex);
  const std::string name = GetPresetName();
  if (local < 0) return name;
  return plat::Format("%s-%d", name.c_str(), local + 1);
}

std::string CInstPresetFloatArray::GetParameterDisplay(int32_t) { return ReadStringInput(kDisplay, NewEventStamp()); }
std::string CInstPresetFloatArray::GetParameterUnits(int32_t) { return ReadStringInput(kUnits, NewEventStamp()); }

float CInstPresetFloatArray::GetHostValue(int32_t globalIndex) {
  const int32_t local = GetLocalIndex(globalIndex);
  // An index outside the live array yields the Default input value instead.
  if (local < 0 || static_cast<size_t>(local) >= m_live.size()) return DefaultValue();
  return m_live[static_cast<size_t>(local)];
}

void CInstPresetFloatArray::SetHostValue(int32_t globalIndex, float value) {
  // Unlike the single float, no valid program is needed: the live element still changes, and the
  // stored one follows only when a program is valid, not locked, and long enough.
  if (m_busy || m_recording) return;
  const int32_t e = GetLocalIndex(globalIndex);
  if (e < 0 || static_cast<size_t>(e) >= m_live.size() || m_live[static_cast<size_t>(e)] == value) return;
  m_busy = true;
  {
    CHostChangeScope hostChange;
    const int32_t stamp = NewEventStamp();
    m_lastStamp = stamp;
    FireOutput(kBefore, stamp);
    m_live[static_cast<size_t>(e)] = value;
    if (!m_locked && HasValidProgram()) {
      CFloatArray& stored = m_stored[static_cast<size_t>(m_currentProgram)];
      if (static_cast<size_t>(e) < stored.size()) stored[static_cast<size_t>(e)] = value;
    }
    // FireValueOutputs fires Live and SelectedValue with a stamp of its own, not this one; Before
    // and After use this stamp.
    FireValueOutputs();
    FireOutput(kAfter, stamp);
  }
  m_busy = false;
}

int32_t CInstPresetFloatArray::R2L_GetInt(int32_t, int16_t index) { return index == kSelected ? m_selected : 0; }

float CInstPresetFloatArray::R2L_GetFloat(int32_t, int16_t index) {
  if (index != kSelectedValue || m_selected < 0 || static_cast<size_t>(m_selected) >= m_live.size()) return 0.0f;
  return m_live[static_cast<size_t>(m_selected)];
}

CFloatArray* CInstPresetFloatArray::R2L_GetFloatArray(int32_t, int16_t index) {
  return index == kLive ? &m_live : nullptr;
}

void CInstPresetFloatArray::SelectElement(int32_t element) {
  // Clamps into 0..count-1; with 0 elements min gives -1 and max lifts it to 0, and R2L_GetFloat's
  // range check then returns 0 for it.
  m_selected = std::max(std::min(element, GetValueCount() - 1), 0);
}

void CInstPresetFloatArray::RelayEveryElement() {
  // Each live element is relayed under its own global index; m_busy stays set across the loop so
  // host values echoed back are dropped by SetHostValue.
  if (!IsAutomatable() || m_busy) return;
  m_busy = true;
  for (size_t i = 0; i < m_live.size(); ++i) RelayAutomation(GetGlobalIndex(static_cast<int32_t>(i)), m_live[i]);
  m_busy = false;
}

void CInstPresetFloatArray::L2R_TriggerId(int32_t stamp, int16_t index) {
  if (index == kSelect) {
    // Selection keeps its own stamp field, so a selection and a value change carrying the same
    // stamp both take effect.
    if (!IsNewEventStamp(stamp, m_lastIndexStamp)) return;
    SelectElement(ReadIntInput(kSelect, stamp));
    FireOutput(kSelected, stamp);
    return;
  }
  if (!IsNewEventStamp(stamp, m_lastStamp)) return;
  // Worked out once for the cases below that write values: they need a valid program and at least
  // one element.
  const bool takesValues = HasValidProgram() && GetValueCount() > 0;
  switch (index) {
    case kSize: {
      const int mode = GetRunMode();
      // Size changes are ignored while GetRunMode returns 1, 2 or 3.
      if (mode >= 1 && mode <= 3) return;
      FireOutput(kBefore, stamp);
      // Negative sizes become 0; existing elements stay and new ones take the default, so size 3
      // to 5 with default 0.5 appends two 0.5 values to each program and to live.
      const auto size = static_cast<size_t>(std::max(ReadIntInput(kSize, stamp), 0));
      const float fallback = DefaultValue();
      for (CFloatArray& a : m_stored) a.resize(size, fallback);
      m_live.resize(size, fallback);
      FireValueOutputs();
      FireOutput(kAfter, stamp);
      return;
    }
    case kElement: {
      if (!takesValues) return;
      FireOutput(kBefore, stamp);
      const float value = ReadFloatInput(kElement, stamp);
      // m_selected is not tied to the current lengths, so the live and stored writes are each
      // range-checked.
      const auto e = static_cast<size_t>(m_selected);
      if (e < m_live.size()) m_live[e] = value;
      CFloatArray& stored = m_stored[static_cast<size_t>(m_currentProgram)];
      if (!m_locked && e < stored.size()) stored[e] = value;
      if (!m_busy) {
        m_busy = true;
        FireValueOutputs();
        m_busy = false;
      }
      FireOutput(kAfter, stamp);
      if (IsAutomatable() && !m_busy) {
        m_busy = true;
        // Only the selected element is relayed, under its own global index.
        RelayAutomation(GetGlobalIndex(m_selected), value);
        m_busy = false;
      }
      return;
    }
    case kWhole: {
      if (!takesValues) return;
      FireOutput(kBefore, stamp);
      CConnectorIn* in = GetInputConnector(kWhole);
      const CFloatArray* given = in ? in->R2L_GetFloatArray(stamp) : nullptr;
      // With no linked connector or an empty array the values stay as they are.
      if (!given || given->empty()) return;
      CFloatArray copy = *given;
      // The incoming array is fitted to the element count: a 2-element input into 4 elements gives
      // the two values and then two defaults, a longer one is cut.
      copy.resize(static_cast<size_t>(GetValueCount()), DefaultValue());
      m_live = copy;
      if (!m_locked) m_stored[static_cast<size_t>(m_currentProgram)] = std::move(copy);
      FireValueOutputs();
      FireOutput(kAfter, stamp);
      RelayEveryElement();
      return;
    }
    case kReset: {
      if (!takesValues) return;
      FireOutput(kBefore, stamp);
      // Every live element takes the default, and the stored program follows unless locked.
      std::fill(m_live.begin(), m_live.end(), DefaultValue());
      if (!m_locked) m_stored[static_cast<size_t>(m_currentProgram)] = m_live;
      FireValueOutputs();
      FireOutput(kAfter, stamp);
      RelayEveryElement();
      return;
    }
    case kRecording:
      m_recording = ReadBooleanInput(kRecording, stamp);
      // The recording flag is relayed under the selected element's global index only.
      if (IsAutomatable()) RelayRecording(GetGlobalIndex(m_selected), m_recording);
      RefreshPresetManagers();
      return;
    case kOrder:
      m_orderValue = ReadFloatInput(kOrder, stamp);
      RefreshPresetManagers();
      return;
    default: return;
  }
}

void CInstPresetFloatArray::L2R_SetNProgs(int32_t count, int16_t, bool clear) {
  // At least one program is always kept; a count of 0 or below gives 1.
  const size_t n = static_cast<size_t>(count < 1 ? 1 : count);
  // Shrinking or keeping the size without clear only drops trailing programs and keeps every
  // value.
  if (!clear && m_stored.size() >= n) {
    m_stored.resize(n);
    return;
  }
  // The element count is taken before clearing, so refilled and new programs get the same length
  // as before.
  const size_t values = m_stored.empty() ? 0 : m_stored[0].size();
  if (clear) m_stored.clear();
  // old counts the programs that keep their arrays, 0 after a clear; growing 3 programs of 4
  // elements to 5 fills programs 3 and 4 with four defaults each.
  const size_t old = std::min(m_stored.size(), n);
  m_stored.resize(n);
  // With no elements known, the new programs stay empty arrays.
  if (values > 0) {
    const float fallback = DefaultValue();
    for (size_t i = old; i < n; ++i) m_stored[i].assign(values, fallback);
  }
}

void CInstPresetFloatArray::L2R_SetCurrentProg(int32_t program, int16_t, bool forced) {
  if (!IsStoredInPresets() || program < 0 || static_cast<size_t>(program) >= m_stored.size()) return;
  // Selecting the current program again does nothing unless forced; otherwise live becomes a copy
  // of that program's stored array.
  if (program == m_currentProgram && !forced) return;
  m_currentProgram = program;
  m_live = m_stored[static_cast<size_t>(program)];
  FireValueOutputs();
}

void CInstPresetFloatArray::L2R_ClearCurrentProg(int16_t, bool fire) {
  if (!HasValidProgram()) return;
  CFloatArray& stored = m_stored[static_cast<size_t>(m_currentProgram)];
  // The stored array is cleared even when locked, and only Live fires, not SelectedValue.
  std::fill(stored.begin(), stored.end(), DefaultValue());
  m_live = stored;
  if (fire && MayFireValueOutputs()) FireOutput(kLive, NewEventStamp());
}

void CInstPresetFloatArray::L2R_SaveCurrentProg(int16_t) {
  if (HasValidProgram()) m_stored[static_cast<size_t>(m_currentProgram)] = m_live;
}

void CInstPresetFloatArray::ReLinkStreamInputs() {
  // With no engine nothing is read; otherwise recording and selection are taken from the inputs
  // and the value outputs fire.
  if (!GetSynth()) return;
  m_recording = ReadBooleanInput(kRecording, NewEventStamp());
  SelectElement(ReadIntInput(kSelect, NewEventStamp()));
  m_lastStamp = NewEventStamp();
  FireValueOutputs();
}

// ---- chunk values ----

void CInstPresetFloatArray::SavePresetValues(CArchive& ar, bool oneProgram, bool liveForCurrent) {
  // Each array is written as an int32 length followed by its floats.
  auto write = [&ar](const CFloatArray& a) {
    ar << static_cast<int32_t>(a.size());
    for (float v : a) ar << v;
  };
  // A one-program chunk is just the live array, with no program count ahead of it.
  if (oneProgram) {
    write(m_live);
    return;
  }
  ar << static_cast<int32_t>(m_stored.size());
  for (size_t i = 0; i < m_stored.size(); ++i) {
    // With liveForCurrent the live array stands in for the current program's stored one, so edits
    // not yet saved into it go into the chunk.
    write(liveForCurrent && static_cast<int32_t>(i) == m_currentProgram ? m_live : m_stored[i]);
  }
}

namespace {

// One array entry of a chunk record into the array: int32 count, then the elements; elements
// beyond the count get the default, elements beyond the array are passed over.
void ReadArrayEntry(CArchive& ar, CFloatArray& a, float fallback) {
  // Bounded by 4 bytes per element; with 4 elements a count of 6 reads four and skips two, a count
  // of 2 reads two and sets two to the default.
  const auto count = static_cast<size_t>(ReadBoundedCount(ar, 4));
  for (size_t e = 0; e < a.size(); ++e) {
    if (e < count) {
      ar >> a[e];
    } else {
      a[e] = fallback;
    }
  }
  if (count > a.size()) SkipFloats(ar, count - a.size());
}

}  // namespace

void CInstPresetFloatArray::LoadPresetValues(CArchive& ar, bool oneProgram, int32_t) {
  const float fallback = DefaultValue();
  if (oneProgram) {
    // FailPresetRead throws, so the stored list is never indexed with a program outside it; the
    // entry goes into the stored program, not the live array.
    if (!HasValidProgram()) FailPresetRead();
    ReadArrayEntry(ar, m_stored[static_cast<size_t>(m_currentProgram)], fallback);
    return;
  }
  // Programs the chunk lacks are set to the default; extra programs in the chunk are skipped entry
  // by entry, each with its own bounded count.
  const auto programs = static_cast<size_t>(ReadBoundedCount(ar, 4));
  for (size_t i = 0; i < m_stored.size(); ++i) {
    if (i < programs) {
      ReadArrayEntry(ar, m_stored[i], fallback);
    } else {
      std::fill(m_stored[i].begin(), m_stored[i].end(), fallback);
    }
  }
  for (size_t i = m_stored.size(); i < programs; ++i) SkipFloats(ar, static_cast<uint64_t>(ReadBoundedCount(ar, 4)));
}

void CInstPresetFloatArray::ResetPresetValues(bool oneProgram) {
  // The check comes first so an invalid current program throws before any default is read or any
  // array is touched.
  if (oneProgram && !HasValidProgram()) FailPresetRead();
  const float fallback = DefaultValue();
  if (oneProgram) {
    CFloatArray& a = m_stored[static_cast<size_t>(m_currentProgram)];
    std::fill(a.begin(), a.end(), fallback);
    return;
  }
  for (CFloatArray& a : m_stored) std::fill(a.begin(), a.end(), fallback);
}

// ---- table values ----

void CInstPresetFloatArray::WritePresetText(std::string& text, bool oneProgram) {
  const auto values = static_cast<size_t>(GetValueCount());
  const float fallback = DefaultValue();
  // Layout: "(n)", then per element a line with its 1-based number and two tabs before the first
  // value; 2 elements over 3 programs give "(2)", "1\t\ta\tb\tc", "2\t\td\te\tf".
  text += plat::Format("(%d)", static_cast<int>(values));
  for (size_t e = 0; e < values; ++e) {
    if (oneProgram) {
      text += plat::Format("\r\n%d\t\t", static_cast<int>(e + 1));
      AppendFloatText(text, ElementOr(m_live, e, fallback));
      continue;
    }
    text += plat::Format("\r\n%d\t", static_cast<int>(e + 1));
    for (const CFloatArray& a : m_stored) {
      text += '\t';
      AppendFloatText(text, ElementOr(a, e, fallback));
    }
  }
}

void CInstPresetFloatArray::ReadPresetText(std::string& text, bool oneProgram, bool) {
  // A negative row count is read as 0; rows tracks the element lines left, and elements past them
  // take the default.
  int64_t rows = std::max(TakeArrayRowCount(text), 0);
  if (oneProgram && !HasValidProgram()) FailPresetRead();
  const float fallback = DefaultValue();
  std::string rest;
  // One element line: its number is passed over, then one value per program read.
  auto readLine = [&](const std::function<void()>& values) {
    BeginArrayElementLine(text);
    --rows;
    values();
    TakeLine(text, rest, {});
  };
  if (oneProgram) {
    // A one-program table fills the current stored program, not the live array.
    for (float& v : m_stored[static_cast<size_t>(m_currentProgram)]) {
      if (rows > 0) {
        readLine([&] { ParseFloatField(text, v, fallback); });
      } else {
        v = fallback;
      }
    }
  } else {
    const auto values = static_cast<size_t>(GetValueCount());
    for (size_t e = 0; e < values; ++e) {
      if (rows > 0) {
        readLine([&] {
          for (CFloatArray& a : m_stored) {
            float v;
            ParseFloatField(text, v, fallback);
            // A value is parsed for every program even where e lies beyond its array, so the line
            // is consumed column by column as written.
            if (e < a.size()) a[e] = v;
          }
        });
      } else {
        for (CFloatArray& a : m_stored) {
          if (e < a.size()) a[e] = fallback;
        }
      }
    }
  }
  // Lines for elements this component does not have are passed over, so that the next row starts
  // where it was written.
  SkipArrayElementLines(text, rows);
}

std::unique_ptr<CPresetStoredCopy> CInstPresetFloatArray::CopyStoredValues() {
  return std::make_unique<StoredValuesCopy<CFloatArray>>(m_stored);
}

void CInstPresetFloatArray::RestoreStoredValues(const CPresetStoredCopy& copy) {
  // The copy must be the StoredValuesCopy<CFloatArray> that CopyStoredValues makes; static_cast
  // does no check.
  m_stored = static_cast<const StoredValuesCopy<CFloatArray>&>(copy).values;
}

// ---- saved record ----

void CInstPresetFloatArray::SaveData(CArchive& ar) {
  // Record: int32 programs, int32 elements, programs×elements floats with short arrays padded by
  // the default, a locked byte, the live floats, the order float; padding keeps the grid LoadData
  // reads.
  const auto values = static_cast<size_t>(GetValueCount());
  const float fallback = DefaultValue();
  ar << static_cast<int32_t>(m_stored.size()) << static_cast<int32_t>(values);
  for (const CFloatArray& a : m_stored) {
    for (size_t e = 0; e < values; ++e) ar << ElementOr(a, e, fallback);
  }
  ar << static_cast<uint8_t>(m_locked ? 1 : 0);
  for (size_t e = 0; e < values; ++e) ar << ElementOr(m_live, e, fallback);
  ar << m_orderValue;
}

void CInstPresetFloatArray::LoadData(CArchive& ar, int32_t version) {
  int32_t programs, values;
  ar >> programs >> values;
  // Negative counts are treated as a truncated record.
  if (programs < 0 || values < 0) throw CArchiveException(CArchiveException::endOfFile);
  ar.RequireBytesLeft(static_cast<uint64_t>(values), 4);
  // Both checks run before any allocation: elements×4 bytes for one array, and that much again per
  // program.
  ar.RequireBytesLeft(static_cast<uint64_t>(programs), static_cast<uint64_t>(values) * 4);
  // With 0 elements the program arrays need no bytes, so beyond the largest count a byte per
  // program is required before that many empty arrays are allocated.
  if (programs > kLargestProgramCount) ar.RequireBytesLeft(static_cast<uint64_t>(programs), 1);
  std::vector<CFloatArray> stored(static_cast<size_t>(programs), CFloatArray(static_cast<size_t>(values)));
  for (CFloatArray& a : stored) {
    for (float& v : a) ar >> v;
  }
  uint8_t locked;
  ar >> locked;
  // The fields are set only after every float and the locked byte are read, so a throw leaves the
  // old values.
  m_stored = std::move(stored);
  m_locked = locked != 0;
  // Live starts as the first program's array, or zeros with no programs, so it has the element
  // count; records from 72 on overwrite it with the saved live floats.
  m_live = m_stored.empty() ? CFloatArray(static_cast<size_t>(values), 0.0f) : m_stored[0];
  if (version >= 72) {
    for (float& v : m_live) ar >> v;
  }
  if (version >= 83) LoadOrderValue(ar, version);
}
