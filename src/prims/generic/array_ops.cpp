// The generic array operations: append, length and sort.
#include "prims/array_ops.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/synth.h"
#include "model/connector.h"
#include "platform/engine_lock.h"
#include "platform/resources.h"
#include "prims/forward_trigger.h"
#include "symbols/connector_types.h"

namespace {

// These are shorthand for the connector type codes used in the type tables.
constexpr int32_t T = static_cast<int32_t>(ConnectorType::Template);
constexpr int32_t S = static_cast<int32_t>(ConnectorType::String);
constexpr int32_t I = static_cast<int32_t>(ConnectorType::Int);
constexpr int32_t FA = static_cast<int32_t>(ConnectorType::FloatArray);
constexpr int32_t IA = static_cast<int32_t>(ConnectorType::IntArray);
constexpr int32_t SA = static_cast<int32_t>(ConnectorType::StringArray);
// The first version whose append and length records carry the type record.
constexpr int32_t kTypeRecordVersion = 152;

// The getter is chosen at compile time from List, and the caller must pass a non-null connector.
// The result is null when the source offers no list.
template <class List>
List* Pull(CConnectorIn* in, int32_t stamp) {
  if constexpr (std::is_same_v<List, CFloatArray>) return in->R2L_GetFloatArray(stamp);
  if constexpr (std::is_same_v<List, CIntArray>) return in->R2L_GetIntArray(stamp);
  if constexpr (std::is_same_v<List, CStringArray>) return in->R2L_GetStringArray(stamp);
}

// A strict weak order for floats: numbers by less-than, every NaN after every number.
bool FloatBefore(float a, float b) {
  // NaN is tested first, so two NaNs order neither way and stay equivalent. {NaN, 2, 1} sorts to
  // {1, 2, NaN}.
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

template <class List>
void SortList(List& list) {
  if constexpr (std::is_same_v<List, CFloatArray>) {
    std::sort(list.begin(), list.end(), FloatBefore);
  } else {
    // Texts compare by unsigned bytes (the ANSI code page holds one byte per character).
    std::sort(list.begin(), list.end());
  }
}

}  // namespace

// ---- CInstAllArrayAppend ----

CInstAllArrayAppend::CInstAllArrayAppend(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllBase(kTypeId, engine, parent, x, y) {
  // The base always receives kTypeId. The typeId asked for goes only to FixOlderIdTypes.
  FixOlderIdTypes(typeId, {{1010, FA, 0, false}, {1011, SA, 0, false}, {1012, IA, 0, false}});
}

const CTypeTable& CInstAllArrayAppend::GetTypeTable() {
  // Each row lists input 0, input 1 and the output, and all three share one list type.
  static const CTypeTable table{{T, T, T}, {FA, FA, FA}, {IA, IA, IA}, {SA, SA, SA}};
  return table;
}

std::string CInstAllArrayAppend::GetDisplayName() { return plat::LoadResourceString(22565); }
std::string CInstAllArrayAppend::GetDescription() { return plat::LoadResourceString(22566); }

void CInstAllArrayAppend::LoadData(CArchive& ar, int32_t version) {
  // Only records from kTypeRecordVersion onward are told to read the type record.
  LoadTypes(ar, version, version >= kTypeRecordVersion);
}

// The engine lock is taken only when the component belongs to a synth. m_builds counts every
// build.
void CInstAllArrayAppend::Build(int32_t stamp) {
  std::optional<CEngineLock> lock;
  if (GetSynth()) lock.emplace();
  ++m_builds;
  auto join = [&](auto* tag) {
    using List = std::remove_pointer_t<decltype(tag)>;
    // Both operands are copied before the result changes: an operand may be this very list.
    List joined;
    // A missing operand adds nothing: a = {1, 2} with b missing gives {1, 2}.
    const List* a = Pull<List>(m_inputs[0], stamp);
    const List* b = Pull<List>(m_inputs[1], stamp);
    joined.reserve((a ? a->size() : 0) + (b ? b->size() : 0));
    if (a) joined.insert(joined.end(), a->begin(), a->end());
    if (b) joined.insert(joined.end(), b->begin(), b->end());
    m_result.Rebuild<List>(stamp).swap(joined);
  };
  // The type of input 0 picks the list kind. A template or any other type clears the result.
  switch (InputType(0)) {
    case FA: join(static_cast<CFloatArray*>(nullptr)); break;
    case IA: join(static_cast<CIntArray*>(nullptr)); break;
    case SA: join(static_cast<CStringArray*>(nullptr)); break;
    default: m_result.Clear(); break;
  }
}

// A new stamp builds once and sends output 0. m_triggerStamp is kept so that pulls carrying the
// same stamp do not rebuild.
void CInstAllArrayAppend::L2R_TriggerId(int32_t stamp, int16_t) {
  if (!IsNewEventStamp(stamp, m_triggerStamp)) return;
  Build(stamp);
  RenewEventStamp(stamp);
  m_triggerStamp = stamp;
  SendFirstOutput(stamp);
}

template <class List>
List* CInstAllArrayAppend::Answer(int32_t stamp, int16_t index, int32_t type, int kind) {
  // A request for another output index or another type than output 0's gets null.
  if (!IsOutput(index) || OutputType(0) != type) return nullptr;
  // A different cached kind always rebuilds. A repeated stamp returns the cache. A new stamp
  // rebuilds only if it differs from the trigger's stamp and IsDuringFanOut holds; otherwise the
  // cached list is returned as it stands.
  if (m_result.GetKind() != kind) {
    m_requestStamp = stamp;
    Build(stamp);
  } else if (stamp != m_requestStamp) {
    m_requestStamp = stamp;
    if (stamp != m_triggerStamp && IsDuringFanOut()) Build(stamp);
  }
  return m_result.Get<List>();
}

CFloatArray* CInstAllArrayAppend::R2L_GetFloatArray(int32_t stamp, int16_t index) {
  return Answer<CFloatArray>(stamp, index, FA, CArrayResultCache::kFloats);
}
CIntArray* CInstAllArrayAppend::R2L_GetIntArray(int32_t stamp, int16_t index) {
  return Answer<CIntArray>(stamp, index, IA, CArrayResultCache::kInts);
}
CStringArray* CInstAllArrayAppend::R2L_GetStringArray(int32_t stamp, int16_t index) {
  return Answer<CStringArray>(stamp, index, SA, CArrayResultCache::kStrings);
}

// ---- CInstAllLength ----

CInstAllLength::CInstAllLength(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllBase(kTypeId, engine, parent, x, y) {
  FixOlderIdTypes(typeId, {{434, S, 0, false}});
}

const CTypeTable& CInstAllLength::GetTypeTable() {
  // The output is Int whatever the input type.
  static const CTypeTable table{{T, I}, {S, I}, {FA, I}, {IA, I}, {SA, I}};
  return table;
}

std::string CInstAllLength::GetDisplayName() { return plat::LoadResourceString(21783); }
std::string CInstAllLength::GetDescription() { return plat::LoadResourceString(21784); }

void CInstAllLength::LoadData(CArchive& ar, int32_t version) {
  LoadTypes(ar, version, version >= kTypeRecordVersion);
}

void CInstAllLength::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }

int32_t CInstAllLength::R2L_GetInt(int32_t stamp, int16_t) {
  // Counts are capped at INT32_MAX, and a missing list counts as 0.
  auto count = [](const auto* list) { return list ? static_cast<int32_t>(std::min<size_t>(list->size(), INT32_MAX)) : 0; };
  switch (InputType(0)) {
    case S: {
      std::string text;
      // A string's length is its size in bytes.
      m_inputs[0]->R2L_GetString(text, stamp);
      return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    }
    case FA: return count(m_inputs[0]->R2L_GetFloatArray(stamp));
    case IA: return count(m_inputs[0]->R2L_GetIntArray(stamp));
    case SA: return count(m_inputs[0]->R2L_GetStringArray(stamp));
    default: return 0;
  }
}

// ---- CInstAllSort ----

CInstAllSort::CInstAllSort(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllBase(kTypeId, engine, parent, x, y) {
  // The value returned by FixOlderIdTypes later decides whether LoadData reads a type record.
  m_hasBaseRecord = FixOlderIdTypes(typeId, {{147, FA, 0, false}, {277, SA, 0, false}});
}

const CTypeTable& CInstAllSort::GetTypeTable() {
  static const CTypeTable table{{T, T}, {FA, FA}, {IA, IA}, {SA, SA}};
  return table;
}

std::string CInstAllSort::GetDisplayName() { return plat::LoadResourceString(20150); }
std::string CInstAllSort::GetDescription() { return plat::LoadResourceString(20151); }

void CInstAllSort::LoadData(CArchive& ar, int32_t version) { LoadTypes(ar, version, m_hasBaseRecord); }

void CInstAllSort::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTriggerOnceAll(*this, stamp, m_triggerStamp); }

template <class List>
List* CInstAllSort::Answer(int32_t stamp, int16_t index, int32_t type, int kind) {
  if (!IsOutput(index) || OutputType(0) != type) return nullptr;
  // The result is cached per stamp and kind, so repeated pulls of one event sort once.
  if (stamp == m_requestStamp && m_result.GetKind() == kind) return m_result.Get<List>();
  m_requestStamp = stamp;
  std::optional<CEngineLock> lock;
  if (GetSynth()) lock.emplace();
  List& result = m_result.Rebuild<List>(stamp);
  // When the source is this component's own result, neither branch runs, and the result is
  // returned as Rebuild left it.
  if (const List* source = Pull<List>(m_inputs[0], stamp); source && source != &result) {
    // The sort runs on a copy, which is then swapped into the cache.
    List copy(*source);
    ++m_sorts;
    SortList(copy);
    result.swap(copy);
  } else if (!source) {
    result.clear();
  }
  return &result;
}

CFloatArray* CInstAllSort::R2L_GetFloatArray(int32_t stamp, int16_t index) {
  return Answer<CFloatArray>(stamp, index, FA, CArrayResultCache::kFloats);
}
CIntArray* CInstAllSort::R2L_GetIntArray(int32_t stamp, int16_t index) {
  return Answer<CIntArray>(stamp, index, IA, CArrayResultCache::kInts);
}
CStringArray* CInstAllSort::R2L_GetStringArray(int32_t stamp, int16_t index) {
  return Answer<CStringArray>(stamp, index, SA, CArrayResultCache::kStrings);
}
