// The generic compare, the change detector and the T-switch.
#include "prims/generic_compare.h"

#include "model/connector.h"
#include "model/factory.h"
#include "platform/resources.h"
#include "prims/forward_trigger.h"
#include "symbols/connector_types.h"

namespace {

// One- and two-letter aliases of the connector types, which keep the type tables below readable.
constexpr int32_t T = static_cast<int32_t>(ConnectorType::Template);
constexpr int32_t S = static_cast<int32_t>(ConnectorType::String);
constexpr int32_t F = static_cast<int32_t>(ConnectorType::Float);
constexpr int32_t I = static_cast<int32_t>(ConnectorType::Int);
constexpr int32_t B = static_cast<int32_t>(ConnectorType::Boolean);
constexpr int32_t C = static_cast<int32_t>(ConnectorType::Colour);
constexpr int32_t A = static_cast<int32_t>(ConnectorType::Area);
constexpr int32_t TR = static_cast<int32_t>(ConnectorType::Trigger);
constexpr int32_t FA = static_cast<int32_t>(ConnectorType::FloatArray);
constexpr int32_t IA = static_cast<int32_t>(ConnectorType::IntArray);
constexpr int32_t SA = static_cast<int32_t>(ConnectorType::StringArray);

// The versions whose records still hold the older one-type payload, read as version 147.
int32_t FoldVersion(int32_t version, int32_t last) { return version >= 148 && version <= last ? 147 : version; }

// ---- the comparison ----

int OperatorOf(int typeId) {
  // Ids outside the range from kEqualId to kGreaterOrEqualId fall back to kEqualId, so every
  // compare has a valid operator.
  const int id = ComponentBorneTypeId(typeId);
  return id >= CInstAllCompare::kEqualId && id <= CInstAllCompare::kGreaterOrEqualId ? id : CInstAllCompare::kEqualId;
}

// Any operator not listed, kEqualId included, is treated as equality.
template <class V>
bool Holds(int op, const V& a, const V& b) {
  switch (op) {
    case CInstAllCompare::kLessId: return a < b;
    case CInstAllCompare::kLessOrEqualId: return a <= b;
    case CInstAllCompare::kGreaterId: return a > b;
    case CInstAllCompare::kGreaterOrEqualId: return a >= b;
    default: return a == b;
  }
}

// The text comparison's result is tested against zero with the same operator, so "less" holds when
// the result is below zero.
bool HoldsText(int op, const std::string& a, const std::string& b) { return Holds(op, CompareAnsiText(a, b), 0); }

template <class List, class Eq>
bool HoldsForEvery(const List* a, const List* b, Eq holds) {
  // A null list or a length mismatch gives false under every operator, equal included. Two empty
  // lists hold, and otherwise each pair of elements must satisfy the operator.
  if (!a || !b || a->size() != b->size()) return false;
  for (size_t i = 0; i < a->size(); ++i)
    if (!holds((*a)[i], (*b)[i])) return false;
  return true;
}

struct OperatorTexts {
  int id;
  unsigned name;
  unsigned text;
};
// Pairs of resource ids for each operator's display name and description.
constexpr OperatorTexts kOperatorTexts[] = {
    {CInstAllCompare::kEqualId, 20097, 20087},   {CInstAllCompare::kLessId, 20095, 20090},
    {CInstAllCompare::kLessOrEqualId, 20093, 20088}, {CInstAllCompare::kGreaterId, 20096, 20091},
    {CInstAllCompare::kGreaterOrEqualId, 20094, 20089},
};
const OperatorTexts& TextsOf(int op) {
  for (const OperatorTexts& t : kOperatorTexts)
    if (t.id == op) return t;
  // An unknown operator gets the equality texts.
  return kOperatorTexts[0];
}

}  // namespace

// ---- CInstAllCompare ----

CInstAllCompare::CInstAllCompare(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllBase(OperatorOf(typeId), engine, parent, x, y) {
  // The base is built with the operator id rather than typeId. Each listed older id fixes input 0
  // to int, float or string; the returned payload flag is not used.
  FixOlderIdTypes(typeId, {{95, I, 0, true},
                           {309, I, 0, true},
                           {310, I, 0, true},
                           {311, I, 0, true},
                           {312, I, 0, true},
                           {208, F, 0, true},
                           {313, F, 0, true},
                           {315, F, 0, true},
                           {316, F, 0, true},
                           {317, F, 0, true},
                           {314, S, 0, true}});
}

const CTypeTable& CInstAllCompare::GetTypeTable() {
  // Both inputs share one type and the output is always boolean; the all-template row comes first
  // and wins ties.
  static const CTypeTable table{{T, T, B},   {F, F, B},   {I, I, B},   {S, S, B},
                                {B, B, B},   {FA, FA, B}, {IA, IA, B}, {SA, SA, B}};
  return table;
}

std::string CInstAllCompare::GetDisplayName() { return plat::LoadResourceString(TextsOf(GetTypeId()).name); }

std::string CInstAllCompare::GetDescription() {
  // The operator's own text is followed by a space and one description text shared by all
  // operators.
  return plat::LoadResourceString(TextsOf(GetTypeId()).text) + " " + plat::LoadResourceString(20092);
}

// Records from versions 148 to 151 are read with the single-type layout.
void CInstAllCompare::LoadData(CArchive& ar, int32_t version) { CInstAllBase::LoadData(ar, FoldVersion(version, 151)); }

void CInstAllCompare::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTriggerOnceAll(*this, stamp, m_lastStamp); }

// Dispatches on input 0's type. Fewer than two inputs, a template, a colour or an area all give
// false.
bool CInstAllCompare::R2L_GetBoolean(int32_t stamp, int16_t) {
  if (m_inputs.size() < 2) return false;
  CConnectorIn* a = m_inputs[0];
  CConnectorIn* b = m_inputs[1];
  const int op = OperatorOf(GetTypeId());
  switch (a->GetType()) {
    case F: {
      const float x = a->R2L_GetFloat(stamp);
      return Holds(op, x, b->R2L_GetFloat(stamp));
    }
    case I: {
      const int32_t x = a->R2L_GetInt(stamp);
      return Holds(op, x, b->R2L_GetInt(stamp));
    }
    case B: {
      const uint8_t x = a->R2L_GetBoolean(stamp) ? 1 : 0;
      const uint8_t y = b->R2L_GetBoolean(stamp) ? 1 : 0;
      return Holds(op, x, y);
    }
    case S: {
      std::string x, y;
      a->R2L_GetString(x, stamp);
      b->R2L_GetString(y, stamp);
      return HoldsText(op, x, y);
    }
    // The second list is pulled after the first is read: both may come from one cache.
    case FA: {
      const CFloatArray* x = a->R2L_GetFloatArray(stamp);
      const CFloatArray copy = x ? *x : CFloatArray();
      // A null first list is passed on as null, which makes the result false.
      return HoldsForEvery(x ? &copy : nullptr, b->R2L_GetFloatArray(stamp),
                           [op](float p, float q) { return Holds(op, p, q); });
    }
    case IA: {
      const CIntArray* x = a->R2L_GetIntArray(stamp);
      const CIntArray copy = x ? *x : CIntArray();
      return HoldsForEvery(x ? &copy : nullptr, b->R2L_GetIntArray(stamp),
                           [op](int32_t p, int32_t q) { return Holds(op, p, q); });
    }
    case SA: {
      const CStringArray* x = a->R2L_GetStringArray(stamp);
      const CStringArray copy = x ? *x : CStringArray();
      return HoldsForEvery(x ? &copy : nullptr, b->R2L_GetStringArray(stamp),
                           [op](const std::string& p, const std::string& q) { return HoldsText(op, p, q); });
    }
    default: return false;
  }
}

// ---- the kept value of the change detector and the T-switch ----

CInstAllKeptValue::CInstAllKeptValue(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllBase(typeId, engine, parent, x, y) {}

// The kept value is written after the type payload and keyed by input 0's type, so loading must
// restore the types before reading it.
void CInstAllKeptValue::SaveData(CArchive& ar) {
  CInstAllBase::SaveData(ar);
  m_kept.Save(ar, InputType(0));
}

bool CInstAllKeptValue::UpdateStoredValue(int32_t stamp) {
  if (m_inputs.empty()) return false;
  return m_kept.Update(*m_inputs[0], m_inputs[0]->GetType(), stamp);
}

// A getter answers only for an output whose type maps to the asked kind while the stored value
// holds that kind; otherwise it returns zero, empty or null.
bool CInstAllKeptValue::Answers(int16_t index, int kind) const {
  return IsOutput(index) && CKeptValue::KindOfType(OutputType(static_cast<size_t>(index))) == kind &&
         m_kept.GetKind() == kind;
}

float CInstAllKeptValue::R2L_GetFloat(int32_t, int16_t index) {
  return Answers(index, CKeptValue::kFloat) ? m_kept.GetFloat() : 0.0f;
}

int32_t CInstAllKeptValue::R2L_GetInt(int32_t, int16_t index) {
  return Answers(index, CKeptValue::kInt) ? m_kept.GetInt() : 0;
}

void CInstAllKeptValue::R2L_GetString(std::string& out, int32_t, int16_t index) {
  if (Answers(index, CKeptValue::kString)) {
    m_kept.GetString(out);
  } else {
    out.clear();
  }
}

bool CInstAllKeptValue::R2L_GetBoolean(int32_t, int16_t index) {
  return Answers(index, CKeptValue::kBoolean) && m_kept.GetBoolean();
}

uint32_t* CInstAllKeptValue::R2L_GetColor(int32_t, int16_t index) {
  return Answers(index, CKeptValue::kColour) ? m_kept.GetColour() : nullptr;
}

CRectF* CInstAllKeptValue::R2L_GetArea(int32_t, int16_t index) {
  return Answers(index, CKeptValue::kArea) ? m_kept.GetArea() : nullptr;
}

CFloatArray* CInstAllKeptValue::R2L_GetFloatArray(int32_t, int16_t index) {
  return Answers(index, CKeptValue::kFloats) ? m_kept.GetFloats() : nullptr;
}

CIntArray* CInstAllKeptValue::R2L_GetIntArray(int32_t, int16_t index) {
  return Answers(index, CKeptValue::kInts) ? m_kept.GetInts() : nullptr;
}

CStringArray* CInstAllKeptValue::R2L_GetStringArray(int32_t, int16_t index) {
  return Answers(index, CKeptValue::kStrings) ? m_kept.GetStrings() : nullptr;
}

// ---- CInstAllChanged ----

CInstAllChanged::CInstAllChanged(int, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllKeptValue(kTypeId, engine, parent, x, y) {}

const CTypeTable& CInstAllChanged::GetTypeTable() {
  static const CTypeTable table{{T, T}, {F, F}, {I, I}, {S, S}, {B, B}, {C, C}, {A, A}, {FA, FA}, {IA, IA}, {SA, SA}};
  return table;
}

std::string CInstAllChanged::GetDisplayName() { return plat::LoadResourceString(20086); }
std::string CInstAllChanged::GetDescription() { return plat::LoadResourceString(20085); }

// Refreshes the stored value when types change but sends no trigger.
void CInstAllChanged::OnTypesChanged(int32_t stamp) { UpdateStoredValue(stamp); }

void CInstAllChanged::LoadData(CArchive& ar, int32_t version) {
  // Versions 148 and 149 fold to the single-type layout; the kept value is read only for version
  // 132 and later.
  const int32_t folded = FoldVersion(version, 149);
  CInstAllBase::LoadData(ar, folded);
  if (folded >= 132) m_kept.Load(ar, InputType(0));
}

// A NaN differs from every value, itself too: each trigger with a NaN sends.
void CInstAllChanged::L2R_TriggerId(int32_t stamp, int16_t) {
  // Nothing is sent unless UpdateStoredValue returns true.
  if (!UpdateStoredValue(stamp)) return;
  RenewEventStamp(stamp);
  SendFirstOutput(stamp);
}

// ---- CInstAllTSwitch ----

CInstAllTSwitch::CInstAllTSwitch(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllKeptValue(kTypeId, engine, parent, x, y) {
  // Each listed older id fixes input 0 to the type of that older single-typed switch.
  FixOlderIdTypes(typeId, {{90, I, 0, true},
                           {100, F, 0, true},
                           {104, S, 0, true},
                           {129, A, 0, true},
                           {496, FA, 0, true},
                           {497, IA, 0, true},
                           {498, SA, 0, true}});
}

const CTypeTable& CInstAllTSwitch::GetTypeTable() {
  // Input 1 is always a trigger, and the output takes input 0's type.
  static const CTypeTable table{{T, TR, T},   {F, TR, F},   {I, TR, I},   {S, TR, S},   {B, TR, B},
                                {C, TR, C},   {A, TR, A},   {FA, TR, FA}, {IA, TR, IA}, {SA, TR, SA}};
  return table;
}

std::string CInstAllTSwitch::GetDisplayName() { return plat::LoadResourceString(20176); }
std::string CInstAllTSwitch::GetDescription() { return plat::LoadResourceString(20175); }

void CInstAllTSwitch::LoadData(CArchive& ar, int32_t version) {
  CInstAllBase::LoadData(ar, FoldVersion(version, 150));
  const int32_t type = InputType(0);
  // This check uses the unfolded version, unlike the call above it.
  if (type == A && version < 128) return;  // the area form came with version 128
  m_kept.Load(ar, type);
}

// Only a trigger on input 1 latches input 0 and sends, whether or not the value changed; triggers
// on other inputs are ignored.
void CInstAllTSwitch::L2R_TriggerId(int32_t stamp, int16_t index) {
  if (index != 1) return;
  UpdateStoredValue(stamp);
  RenewEventStamp(stamp);
  SendFirstOutput(stamp);
}
