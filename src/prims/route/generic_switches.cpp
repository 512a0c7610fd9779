// The generic switches: latch, select, trigger blocker and trigger switch.
#include "prims/generic_switches.h"

#include "model/connector.h"
#include "platform/archive.h"
#include "platform/resources.h"
#include "symbols/connector_types.h"

namespace {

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
constexpr int32_t PEN = static_cast<int32_t>(ConnectorType::Pen);
constexpr int32_t FONT = static_cast<int32_t>(ConnectorType::Font);
constexpr int32_t SF = static_cast<int32_t>(ConnectorType::StringFormat);
constexpr int32_t BMP = static_cast<int32_t>(ConnectorType::Bitmap);

// One table row per type t, each column either t or a fixed type (0 marks the t columns).
CTypeTable RowsOf(std::initializer_list<int32_t> types, std::initializer_list<int32_t> columns) {
  // Example: RowsOf({F, I}, {0, 0, B}) builds the rows {F, F, B} and {I, I, B}. Rows follow the
  // order of types, and each row has one entry per column.
  std::vector<CTypeTable::Row> rows;
  for (int32_t t : types) {
    CTypeTable::Row row;
    for (int32_t c : columns) row.push_back(c == 0 ? t : c);
    rows.push_back(std::move(row));
  }
  return CTypeTable(std::move(rows));
}

// The latch and the select both build their tables from this list, so their rows come in the same
// order.
constexpr std::initializer_list<int32_t> kLatchTypes = {T, F, I, S, B, C, A, FA, IA, SA};

}  // namespace

// ---- the kept-value answers of the latch and the select ----

bool CInstAllLatchBase::Requested(int16_t index, int32_t type) { return IsOutput(index) && OutputType(static_cast<size_t>(index)) == type; }

// Copies input 0 or 1 into m_kept, with that input's own type and the given stamp. Any other
// index, or one past the existing inputs, leaves the kept value as it was.
void CInstAllLatchBase::Latch(int32_t input, int32_t stamp) {
  if (input < 0 || input > 1 || static_cast<size_t>(input) >= m_inputs.size()) return;
  CConnectorIn* in = m_inputs[static_cast<size_t>(input)];
  m_kept.Update(*in, in->GetType(), stamp);
}

// A generated answer asks the subclass to refresh the kept value through PrepareAnswer only when
// the pulled output exists and has this getter's type. The value itself always comes from
// CInstAllKeptValue, whether or not a refresh ran.
#define QX_LATCH_ANSWER(RET, NAME, PARAMS, CALL, TYPE)  \
  RET CInstAllLatchBase::NAME PARAMS {                   \
    if (Requested(index, TYPE)) PrepareAnswer(stamp);    \
    return CInstAllKeptValue::NAME CALL;                 \
  }
// These getters cover the kept-value types of kLatchTypes: float, int, string, boolean, colour,
// area and the three arrays. There are none for pen, font, bitmap or string format.
QX_LATCH_ANSWER(float, R2L_GetFloat, (int32_t stamp, int16_t index), (stamp, index), F)
QX_LATCH_ANSWER(int32_t, R2L_GetInt, (int32_t stamp, int16_t index), (stamp, index), I)
QX_LATCH_ANSWER(void, R2L_GetString, (std::string & out, int32_t stamp, int16_t index), (out, stamp, index), S)
QX_LATCH_ANSWER(bool, R2L_GetBoolean, (int32_t stamp, int16_t index), (stamp, index), B)
QX_LATCH_ANSWER(uint32_t*, R2L_GetColor, (int32_t stamp, int16_t index), (stamp, index), C)
QX_LATCH_ANSWER(CRectF*, R2L_GetArea, (int32_t stamp, int16_t index), (stamp, index), A)
QX_LATCH_ANSWER(CFloatArray*, R2L_GetFloatArray, (int32_t stamp, int16_t index), (stamp, index), FA)
QX_LATCH_ANSWER(CIntArray*, R2L_GetIntArray, (int32_t stamp, int16_t index), (stamp, index), IA)
QX_LATCH_ANSWER(CStringArray*, R2L_GetStringArray, (int32_t stamp, int16_t index), (stamp, index), SA)
#undef QX_LATCH_ANSWER

// ---- CInstAllLSwitch ----

CInstAllLSwitch::CInstAllLSwitch(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllLatchBase(kTypeId, engine, parent, x, y) {
  FixOlderIdTypes(typeId, {{93, I, 0, true},
                           {97, F, 0, true},
                           {125, S, 0, true},
                           {404, C, 0, true},
                           {450, FA, 0, true},
                           {1016, IA, 0, true},
                           {1017, SA, 0, true}});
}

const CTypeTable& CInstAllLSwitch::GetTypeTable() {
  // All three columns follow the row type, so the row for F is {F, F, F}. The table is a
  // function-local static, built on the first call and shared by every instance.
  static const CTypeTable table = RowsOf(kLatchTypes, {0, 0, 0});
  return table;
}

std::string CInstAllLSwitch::GetDisplayName() { return plat::LoadResourceString(20145); }
std::string CInstAllLSwitch::GetDescription() { return plat::LoadResourceString(20144); }

void CInstAllLSwitch::LoadData(CArchive& ar, int32_t version) {
  // m_lastInput follows the base data here and in SaveData, so the two orders must change
  // together.
  CInstAllBase::LoadData(ar, version);
  ar >> m_lastInput;
}

void CInstAllLSwitch::SaveData(CArchive& ar) {
  CInstAllBase::SaveData(ar);
  ar << m_lastInput;
}

void CInstAllLSwitch::PrepareAnswer(int32_t stamp) {
  // A pull latches the last chosen input only while nothing is kept yet. A value latched by a
  // trigger is therefore never replaced by a pull.
  if (m_kept.GetKind() == CKeptValue::kNone) Latch(m_lastInput, stamp);
}

void CInstAllLSwitch::L2R_TriggerId(int32_t stamp, int16_t index) {
  // Example: a repeat trigger on input 1 with an old stamp, while m_lastInput is 1, is dropped,
  // but the same trigger on input 0 still switches. While m_sending is set, every trigger is
  // dropped.
  const bool fresh = IsNewEventStamp(stamp, m_lastStamp);
  if ((!fresh && index == m_lastInput) || m_sending) return;
  // The choice is recorded before latching, so a later PrepareAnswer with nothing kept latches the
  // same input.
  m_lastInput = static_cast<uint8_t>(index);
  Latch(index, stamp);
  RenewEventStamp(stamp);
  // Without stamp renewal the send runs unguarded. With it, m_sending stays true for the length of
  // the send.
  if (!IsStampRenewalOn()) {
    SendFirstOutput(stamp);
    return;
  }
  // The guard drops a trigger that comes back through a loop during this send.
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    // The destructor clears the flag on every way out of SendFirstOutput, including an exception.
    ~Guard() { flag = false; }
  } guard(m_sending);
  SendFirstOutput(stamp);
}

// ---- CInstAllSelect ----

CInstAllSelect::CInstAllSelect(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllLatchBase(kTypeId, engine, parent, x, y) {
  FixOlderIdTypes(typeId, {{94, S, S, true}, {101, F, F, true}, {293, I, I, true}});
}

const CTypeTable& CInstAllSelect::GetTypeTable() {
  static const CTypeTable table = RowsOf(kLatchTypes, {0, 0, B, 0});
  return table;
}

std::string CInstAllSelect::GetDisplayName() { return plat::LoadResourceString(20168); }
std::string CInstAllSelect::GetDescription() { return plat::LoadResourceString(20167); }

void CInstAllSelect::LoadData(CArchive& ar, int32_t version) {
  // The base reads a version-148 record as version 147. The selector byte follows the base data in
  // both LoadData and SaveData.
  CInstAllBase::LoadData(ar, version == 148 ? 147 : version);
  uint8_t selector = 0;
  ar >> selector;
  // Any nonzero byte reads as true, while SaveData writes only 0 or 1.
  m_lastSelector = selector != 0;
}

void CInstAllSelect::SaveData(CArchive& ar) {
  CInstAllBase::SaveData(ar);
  ar << static_cast<uint8_t>(m_lastSelector ? 1 : 0);
}

// Input 2 is pulled as a boolean. With fewer than three inputs the selector reads false, which
// selects input 0.
bool CInstAllSelect::Selector(int32_t stamp) { return m_inputs.size() > 2 && m_inputs[2]->R2L_GetBoolean(stamp); }

void CInstAllSelect::PrepareAnswer(int32_t stamp) {
  // Latching happens only when IsNewEventStamp reports the stamp as new against m_latchStamp.
  // Otherwise the value kept earlier is answered.
  if (!IsNewEventStamp(stamp, m_latchStamp)) return;
  Latch(Selector(stamp) ? 1 : 0, stamp);
}

void CInstAllSelect::L2R_TriggerId(int32_t stamp, int16_t index) {
  // A trigger from the unselected input is swallowed: with the selector true, a trigger on 0 sends
  // nothing and a trigger on 1 sends. A selector trigger sends only when the boolean differs from
  // the last seen one, which is then recorded.
  const bool selector = Selector(stamp);
  bool send = false;
  if (index == 0) {
    send = !selector;
  } else if (index == 1) {
    send = selector;
  } else if (index == 2 && selector != m_lastSelector) {
    m_lastSelector = selector;
    send = true;
  }
  if (send) SendFirstOutput(stamp);
}

// ---- pass-through answers of the blocker and the trigger switch ----

bool CInstAllPassThrough::Passes(int16_t index, int32_t type) const {
  // At least one input must exist, because every answer reads m_inputs[0]. A missing input, a
  // wrong type or a non-output index all give the neutral value.
  return IsOutput(index) && OutputType(static_cast<size_t>(index)) == type && !m_inputs.empty();
}

// The pull is forwarded to input 0 with the same stamp (and size or width factor) but without the
// output index. On a mismatch the getter returns NEUTRAL; for strings that clears out.
#define QX_PASS_ANSWER(RET, NAME, PARAMS, ARGS, TYPE, NEUTRAL) \
  RET CInstAllPassThrough::NAME PARAMS {                        \
    if (!Passes(index, TYPE)) return NEUTRAL;                   \
    return m_inputs[0]->NAME ARGS;                              \
  }
// Unlike the latch answers, these also pass pens, fonts, bitmaps and string formats, and they keep
// no value of their own.
QX_PASS_ANSWER(bool, R2L_GetBoolean, (int32_t stamp, int16_t index), (stamp), B, false)
QX_PASS_ANSWER(int32_t, R2L_GetInt, (int32_t stamp, int16_t index), (stamp), I, 0)
QX_PASS_ANSWER(float, R2L_GetFloat, (int32_t stamp, int16_t index), (stamp), F, 0.0f)
QX_PASS_ANSWER(void, R2L_GetString, (std::string & out, int32_t stamp, int16_t index), (out, stamp), S, out.clear())
QX_PASS_ANSWER(CRectF*, R2L_GetArea, (int32_t stamp, int16_t index), (stamp), A, nullptr)
QX_PASS_ANSWER(Gdiplus::StringFormat*, R2L_GetStringFormat, (int32_t stamp, int16_t index), (stamp), SF, nullptr)
QX_PASS_ANSWER(uint32_t*, R2L_GetColor, (int32_t stamp, int16_t index), (stamp), C, nullptr)
QX_PASS_ANSWER(Gdiplus::Pen*, R2L_GetPen, (int32_t stamp, float widthFactor, int16_t index), (stamp, widthFactor), PEN,
               nullptr)
QX_PASS_ANSWER(Gdiplus::Font*, R2L_GetFont, (int32_t stamp, float sizeFactor, int16_t index), (stamp, sizeFactor), FONT,
               nullptr)
QX_PASS_ANSWER(Gdiplus::Bitmap*, R2L_GetBitmap, (int32_t stamp, int16_t index), (stamp), BMP, nullptr)
QX_PASS_ANSWER(CIntArray*, R2L_GetIntArray, (int32_t stamp, int16_t index), (stamp), IA, nullptr)
QX_PASS_ANSWER(CFloatArray*, R2L_GetFloatArray, (int32_t stamp, int16_t index), (stamp), FA, nullptr)
QX_PASS_ANSWER(CStringArray*, R2L_GetStringArray, (int32_t stamp, int16_t index), (stamp), SA, nullptr)
#undef QX_PASS_ANSWER

// ---- CInstAllTriggerBlocker ----

CInstAllTriggerBlocker::CInstAllTriggerBlocker(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllPassThrough(kTypeId, engine, parent, x, y) {
  FixOlderIdTypes(typeId, {{67, F, 0, true}, {561, S, 0, true}, {562, I, 0, true}, {563, B, 0, true}});
}

const CTypeTable& CInstAllTriggerBlocker::GetTypeTable() {
  // Each row has two columns, input and output, of the same type. Trigger is not among the rows.
  static const CTypeTable table = RowsOf({T, F, I, S, B, A, C, PEN, FONT, SF, BMP, FA, IA, SA}, {0, 0});
  return table;
}

std::string CInstAllTriggerBlocker::GetDisplayName() { return plat::LoadResourceString(20172); }
std::string CInstAllTriggerBlocker::GetDescription() { return plat::LoadResourceString(20171); }

// ---- CInstAllTriggerSwitch ----

CInstAllTriggerSwitch::CInstAllTriggerSwitch(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllPassThrough(kTypeId, engine, parent, x, y) {
  FixOlderIdTypes(typeId, {{259, TR, 0, true}});
}

const CTypeTable& CInstAllTriggerSwitch::GetTypeTable() {
  static const CTypeTable table = RowsOf({T, TR, F, I, S, B, A, C, PEN, FONT, SF, BMP, FA, IA, SA}, {0, B, 0});
  return table;
}

std::string CInstAllTriggerSwitch::GetDisplayName() { return plat::LoadResourceString(20174); }
std::string CInstAllTriggerSwitch::GetDescription() { return plat::LoadResourceString(20173); }

void CInstAllTriggerSwitch::L2R_TriggerId(int32_t stamp, int16_t index) {
  // A trigger on input 0 goes on only while the gate on input 1 reads true at this stamp. Triggers
  // arriving on the gate itself are never forwarded.
  if (index == 0 && m_inputs.size() > 1 && m_inputs[1]->R2L_GetBoolean(stamp)) SendFirstOutput(stamp);
}
