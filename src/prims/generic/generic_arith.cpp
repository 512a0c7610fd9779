// The generic-typed arithmetic components: their type tables, older ids, operations and load
// rules.
#include "prims/generic_arith.h"

#include <cmath>
#include <limits>

#include "model/connector.h"
#include "platform/resources.h"
#include "prims/forward_trigger.h"
#include "symbols/connector_types.h"

namespace {

constexpr int32_t T = static_cast<int32_t>(ConnectorType::Template);
constexpr int32_t S = static_cast<int32_t>(ConnectorType::String);
constexpr int32_t F = static_cast<int32_t>(ConnectorType::Float);
constexpr int32_t I = static_cast<int32_t>(ConnectorType::Int);
constexpr int32_t FA = static_cast<int32_t>(ConnectorType::FloatArray);
constexpr int32_t IA = static_cast<int32_t>(ConnectorType::IntArray);
constexpr int32_t SA = static_cast<int32_t>(ConnectorType::StringArray);

// Wrapping int32 arithmetic: computed on the unsigned bits.
int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
// Example: 2147483647 + 1 gives -2147483648.
int32_t AddWrapping(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// The rows of the numeric table in order; Add inserts its string rows after rows 7 and 15.
std::vector<CTypeTable::Row> NumericRows(bool withStrings) {
  // Each row lists input 0, input 1 and the output. Mixing float and int arrays gives a float
  // array, as in {IA, F, FA}.
  std::vector<CTypeTable::Row> rows = {
      {T, T, T},    {F, F, F},    {F, FA, FA},  {F, IA, FA},  {I, I, I},
      {I, IA, IA},  {I, FA, FA},  {FA, FA, FA}, {FA, F, FA},  {FA, IA, FA},
      {FA, I, FA},  {IA, IA, IA}, {IA, I, IA},  {IA, F, FA},  {IA, FA, FA},
  };
  if (withStrings) {
    // Row 15 is filled first, so the insertion at 7 does not shift it. The text rows end up at 7
    // and 8 and the string-array rows at 17 and 18.
    rows.insert(rows.begin() + 15, {{SA, SA, SA}, {SA, S, SA}});
    rows.insert(rows.begin() + 7, {{S, S, S}, {S, SA, SA}});
  }
  return rows;
}

// Max and Min: with both operands the chosen one; past the end of the shorter array the one
// that is there.
template <class V, class Pick>
V PickPresent(V a, V b, bool hasA, bool hasB, Pick pickB) {
  // For arrays of lengths 3 and 2, index 2 has only a, so a is returned. With neither operand
  // present, b is returned.
  if (hasA && hasB) return pickB(a, b) ? b : a;
  return hasA ? a : b;
}

}  // namespace

// This is the numeric table without string rows; Add builds its own table with them.
const CTypeTable& NumericTypeTable() {
  static const CTypeTable table(NumericRows(false));
  return table;
}

// ---- shared two-operand member ----

CInstAllArith::CInstAllArith(int genericId, int askedId, std::initializer_list<COlderTypedId> olderIds, int nameId,
                             int descriptionId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllMaths(genericId, engine, parent, x, y), m_nameId(nameId), m_descriptionId(descriptionId) {
  // m_payload holds what FixOlderIdTypes returned and is later passed to LoadTypes.
  m_payload = FixOlderIdTypes(askedId, olderIds);
}

std::string CInstAllArith::GetDisplayName() { return plat::LoadResourceString(static_cast<unsigned>(m_nameId)); }

std::string CInstAllArith::GetDescription() {
  return plat::LoadResourceString(static_cast<unsigned>(m_descriptionId));
}

void CInstAllArith::LoadData(CArchive& ar, int32_t version) { LoadTypes(ar, version, m_payload); }

// ---- Add ----

CInstAllAdd::CInstAllAdd(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllArith(kTypeId, typeId,
                    {{59, F, F, true},
                     {127, 0, 0, true},
                     {128, S, S, false},
                     {292, I, I, true},
                     {359, FA, F, false},
                     {360, FA, FA, true}},
                    20082, 20081, engine, parent, x, y) {}

const CTypeTable& CInstAllAdd::GetTypeTable() {
  static const CTypeTable table(NumericRows(true));
  return table;
}

float CInstAllAdd::ApplyFloats(float a, float b, bool, bool) { return a + b; }
// INT32_MAX + 1 gives INT32_MIN.
int32_t CInstAllAdd::ApplyInts(int32_t a, int32_t b, bool, bool) { return AddWrapping(a, b); }
// Strings are joined with a first: "ab" + "c" gives "abc".
std::string CInstAllAdd::ApplyStrings(const std::string& a, const std::string& b, bool, bool) { return a + b; }

// ---- Subtract ----

CInstAllSubtract::CInstAllSubtract(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllArith(kTypeId, typeId,
                    {{63, F, F, true}, {291, I, I, true}, {548, FA, F, false}, {549, FA, FA, true}}, 20170, 20169,
                    engine, parent, x, y) {}

float CInstAllSubtract::ApplyFloats(float a, float b, bool, bool) { return a - b; }
// INT32_MIN - 1 gives INT32_MAX.
int32_t CInstAllSubtract::ApplyInts(int32_t a, int32_t b, bool, bool) {
  return Wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// ---- Multiply ----

CInstAllMultiply::CInstAllMultiply(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllArith(kTypeId, typeId,
                    {{56, F, F, true}, {164, 0, 0, true}, {289, I, I, true}, {358, FA, F, false}, {502, FA, FA, true}},
                    20162, 20161, engine, parent, x, y) {}

float CInstAllMultiply::ApplyFloats(float a, float b, bool, bool) { return a * b; }
int32_t CInstAllMultiply::ApplyInts(int32_t a, int32_t b, bool, bool) {
  // The low 32 bits of the product are kept: 65536 * 65536 gives 0.
  return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// ---- Divide ----

namespace {
constexpr int32_t kDivideResolvedAfterLoad = 174;
}

CInstAllDivide::CInstAllDivide(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllArith(kTypeId, typeId,
                    {{66, F, F, false}, {kDivideResolvedAfterLoad, 0, 0, false}, {290, I, I, false}}, 20101, 20100,
                    engine, parent, x, y),
      m_resolveAfterLoad(typeId == kDivideResolvedAfterLoad) {}

// Division by 0 gives +infinity whatever the dividend (0 / 0 and -1 / 0 too), as stored
// schematics expect.
float CInstAllDivide::ApplyFloats(float a, float b, bool, bool) {
  if (b == 0.0f) return std::numeric_limits<float>::infinity();
  return a / b;
}

int32_t CInstAllDivide::ApplyInts(int32_t a, int32_t b, bool, bool) {
  // An integer division by 0 gives 0, unlike the float case.
  if (b == 0) return 0;
  if (b == -1) return Wrap(0u - static_cast<uint32_t>(a));  // INT_MIN / -1 = INT_MIN
  // The quotient truncates toward zero: -7 / 2 gives -3.
  return a / b;
}

void CInstAllDivide::LoadData(CArchive& ar, int32_t version) {
  // When asked as kDivideResolvedAfterLoad without a payload, nothing is read and
  // ReLinkStreamInputs resolves the types.
  if (!m_payload && m_resolveAfterLoad) return;
  CInstAllArith::LoadData(ar, version);
}

void CInstAllDivide::ReLinkStreamInputs() {
  if (m_resolveAfterLoad) ResolveTypes(true, -1);
}

// ---- Max and Min ----

CInstAllMax::CInstAllMax(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllArith(kTypeId, typeId, {{58, F, F, true}, {299, I, I, true}}, 20156, 20155, engine, parent, x, y) {}

float CInstAllMax::ApplyFloats(float a, float b, bool hasA, bool hasB) {
  // b is picked only when strictly greater, so equal values and any NaN comparison keep a.
  return PickPresent(a, b, hasA, hasB, [](float x, float y) { return y > x; });
}

int32_t CInstAllMax::ApplyInts(int32_t a, int32_t b, bool hasA, bool hasB) {
  return PickPresent(a, b, hasA, hasB, [](int32_t x, int32_t y) { return x < y; });
}

CInstAllMin::CInstAllMin(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllArith(kTypeId, typeId, {{57, F, F, true}, {300, I, I, true}}, 20158, 20157, engine, parent, x, y) {}

float CInstAllMin::ApplyFloats(float a, float b, bool hasA, bool hasB) {
  // b is picked only when a is greater, so equal values and any NaN comparison keep a.
  return PickPresent(a, b, hasA, hasB, [](float x, float y) { return x > y; });
}

int32_t CInstAllMin::ApplyInts(int32_t a, int32_t b, bool hasA, bool hasB) {
  return PickPresent(a, b, hasA, hasB, [](int32_t x, int32_t y) { return y < x; });
}

// ---- Modulo ----

CInstAllModulo::CInstAllModulo(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllArith(kTypeId, typeId, {{173, 0, 0, false}, {301, I, I, false}}, 20160, 20159, engine, parent, x, y) {}

float CInstAllModulo::ApplyFloats(float a, float b, bool, bool) {
  // A zero divisor gives 0.
  if (b == 0.0f) return 0.0f;
  // The result takes the sign of the dividend: fmod(-7, 3) gives -1.
  return static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(b)));
}

int32_t CInstAllModulo::ApplyInts(int32_t a, int32_t b, bool, bool) {
  if (b == 0 || b == -1) return 0;  // INT_MIN % -1 = 0
  // The remainder has the sign of the dividend: -7 % 3 gives -1.
  return a % b;
}

// ---- Atan2 and Hypot ----

namespace {
const CTypeTable& TwoFloatTable() {
  // Each row lists input 0, input 1 and the output, using float types only.
  static const CTypeTable table{{T, T, T}, {F, F, F}, {F, FA, FA}, {FA, FA, FA}, {FA, F, FA}};
  return table;
}
}  // namespace

CInstAllAtan2::CInstAllAtan2(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllArith(kTypeId, typeId, {}, 20431, 20430, engine, parent, x, y) {}

const CTypeTable& CInstAllAtan2::GetTypeTable() { return TwoFloatTable(); }

float CInstAllAtan2::ApplyFloats(float a, float b, bool, bool) {
  // Input 1 is the y argument and input 0 is x, so a = 0 and b = 1 give about 1.5708.
  return static_cast<float>(std::atan2(static_cast<double>(b), static_cast<double>(a)));
}

CInstAllHypot::CInstAllHypot(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllArith(kTypeId, typeId, {}, 20593, 20594, engine, parent, x, y) {}

const CTypeTable& CInstAllHypot::GetTypeTable() { return TwoFloatTable(); }

// The math is done in float. Hypot(3, 4) gives 5.
float CInstAllHypot::ApplyFloats(float a, float b, bool, bool) { return std::hypot(a, b); }

// ---- Abs ----

CInstAllAbs::CInstAllAbs(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllBase(kTypeId, engine, parent, x, y) {
  m_payload = FixOlderIdTypes(typeId, {{302, I, 0, false}, {304, F, 0, false}, {547, FA, 0, false}});
}

const CTypeTable& CInstAllAbs::GetTypeTable() {
  static const CTypeTable table{{T, T}, {F, F}, {I, I}, {FA, FA}, {IA, IA}};
  return table;
}

std::string CInstAllAbs::GetDisplayName() { return plat::LoadResourceString(20146); }
std::string CInstAllAbs::GetDescription() { return plat::LoadResourceString(20147); }
void CInstAllAbs::LoadData(CArchive& ar, int32_t version) { LoadTypes(ar, version, m_payload); }
// The trigger is forwarded by ForwardTriggerOnceAll, with m_lastStamp as the stamp record.
void CInstAllAbs::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTriggerOnceAll(*this, stamp, m_lastStamp); }

namespace {
int32_t AbsInt(int32_t v) { return v < 0 ? Wrap(0u - static_cast<uint32_t>(v)) : v; }  // |INT_MIN| = INT_MIN
}

float CInstAllAbs::R2L_GetFloat(int32_t stamp, int16_t index) {
  // A wrong output index, a type other than Float, or no inputs gives 0.
  if (!IsOutput(index) || OutputType(static_cast<size_t>(index)) != F || m_inputs.empty()) return 0.0f;
  return std::fabs(m_inputs[0]->R2L_GetFloat(stamp));
}

int32_t CInstAllAbs::R2L_GetInt(int32_t stamp, int16_t index) {
  if (!IsOutput(index) || OutputType(static_cast<size_t>(index)) != I || m_inputs.empty()) return 0;
  return AbsInt(m_inputs[0]->R2L_GetInt(stamp));
}

CFloatArray* CInstAllAbs::R2L_GetFloatArray(int32_t stamp, int16_t index) {
  if (!IsOutput(index) || OutputType(static_cast<size_t>(index)) != FA || m_inputs.empty()) return nullptr;
  // The cache holds one result per kind and stamp, so the array is rebuilt at most once per event.
  if (!m_cache.Holds(CArrayResultCache::kFloats, stamp)) {
    CEngineLockIfAny lock(*this);
    m_cache.Rebuild<CFloatArray>(stamp);
    const CFloatArray* src = m_inputs[0]->R2L_GetFloatArray(stamp);
    // Element by element, so that a source that is this cache is read before it is written.
    CFloatArray& out = m_cache.Rebuild<CFloatArray>(stamp);
    const size_t n = src ? src->size() : 0;
    out.resize(n);
    // An absent source gives an empty array.
    for (size_t i = 0; i < n; ++i) out[i] = std::fabs((*src)[i]);
  }
  return m_cache.Get<CFloatArray>();
}

CIntArray* CInstAllAbs::R2L_GetIntArray(int32_t stamp, int16_t index) {
  if (!IsOutput(index) || OutputType(static_cast<size_t>(index)) != IA || m_inputs.empty()) return nullptr;
  if (!m_cache.Holds(CArrayResultCache::kInts, stamp)) {
    CEngineLockIfAny lock(*this);
    m_cache.Rebuild<CIntArray>(stamp);
    const CIntArray* src = m_inputs[0]->R2L_GetIntArray(stamp);
    CIntArray& out = m_cache.Rebuild<CIntArray>(stamp);
    const size_t n = src ? src->size() : 0;
    out.resize(n);
    // Each element goes through AbsInt, so INT32_MIN stays INT32_MIN.
    for (size_t i = 0; i < n; ++i) out[i] = AbsInt((*src)[i]);
  }
  return m_cache.Get<CIntArray>();
}

// ---- Sum ----

CInstAllSum::CInstAllSum(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllBase(kTypeId, engine, parent, x, y) {
  m_payload = FixOlderIdTypes(typeId, {{148, FA, 0, false}});
}

const CTypeTable& CInstAllSum::GetTypeTable() {
  static const CTypeTable table{{T, T}, {FA, F}, {IA, I}};
  return table;
}

std::string CInstAllSum::GetDisplayName() { return plat::LoadResourceString(20148); }
std::string CInstAllSum::GetDescription() { return plat::LoadResourceString(20149); }
void CInstAllSum::LoadData(CArchive& ar, int32_t version) { LoadTypes(ar, version, m_payload); }
void CInstAllSum::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTriggerOnceAll(*this, stamp, m_lastStamp); }

float CInstAllSum::R2L_GetFloat(int32_t stamp, int16_t) {
  // Float and int totals share one stamp slot. Pulling a float total and then an int total for the
  // same stamp computes each once, but alternating back and forth recomputes every time.
  if (m_totalKind == 1 && m_totalStamp == stamp) return m_floatTotal;
  m_totalKind = 1;
  m_totalStamp = stamp;
  CEngineLockIfAny lock(*this);
  float total = 0.0f;
  if (const CFloatArray* list = m_inputs.empty() ? nullptr : m_inputs[0]->R2L_GetFloatArray(stamp)) {
    // The elements are added in order. An empty or missing list gives 0.
    for (float v : *list) total = v + total;
  }
  m_floatTotal = total;
  return total;
}

int32_t CInstAllSum::R2L_GetInt(int32_t stamp, int16_t) {
  if (m_totalKind == 2 && m_totalStamp == stamp) return m_intTotal;
  m_totalKind = 2;
  m_totalStamp = stamp;
  CEngineLockIfAny lock(*this);
  int32_t total = 0;
  if (const CIntArray* list = m_inputs.empty() ? nullptr : m_inputs[0]->R2L_GetIntArray(stamp)) {
    // The sum wraps: {INT32_MAX, 1} gives INT32_MIN.
    for (int32_t v : *list) total = AddWrapping(v, total);
  }
  m_intTotal = total;
  return total;
}
