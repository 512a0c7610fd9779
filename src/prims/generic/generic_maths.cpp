// The two-operand generic maths base: scalar pulls by the output's type and the element-wise
// list builds with their one cache.
#include "prims/generic_maths.h"

#include <algorithm>

#include "model/connector.h"
#include "platform/engine_lock.h"
#include "prims/forward_trigger.h"
#include "symbols/connector_types.h"

namespace {

// The connector type codes as plain ints, so they compare directly with GetType, InputType and
// OutputType.
constexpr int32_t kString = static_cast<int32_t>(ConnectorType::String);
constexpr int32_t kFloat = static_cast<int32_t>(ConnectorType::Float);
constexpr int32_t kInt = static_cast<int32_t>(ConnectorType::Int);
constexpr int32_t kFloatArray = static_cast<int32_t>(ConnectorType::FloatArray);
constexpr int32_t kIntArray = static_cast<int32_t>(ConnectorType::IntArray);
constexpr int32_t kStringArray = static_cast<int32_t>(ConnectorType::StringArray);

// Element j of the result from the two operands, as long as the longer array operand.
template <class R, class A, class B, class F>
void FillElementWise(std::vector<R>& out, const CArrayOperand<A>& a, const CArrayOperand<B>& b, F apply) {
  // A scalar operand has Length 0, so only array operands set the length. Arrays of 3 and 5 give 5
  // elements, and for j = 3 and 4 the shorter side passes T{} with its has-flag false. A scalar
  // with an array of 4 gives 4 elements, each paired with the scalar. Two scalars give an empty
  // list.
  const size_t n = std::max(a.Length(), b.Length());
  out.resize(n);
  // out keeps its storage from an earlier build of the same kind, and every element is overwritten
  // here.
  for (size_t j = 0; j < n; ++j) out[j] = apply(a.At(j), b.At(j), a.Has(j), b.Has(j));
}

// Makes op an array operand holding list converted element by element to T. A null list leaves an
// empty array, which adds nothing to the length and reports Has false at every index.
template <class T, class Src>
void CopyList(CArrayOperand<T>& op, const Src* list) {
  op.isArray = true;
  op.scalar = T{};
  if (!list) {
    op.elements.clear();
    return;
  }
  op.elements.resize(list->size());
  // The static_cast turns IntArray elements into floats when PullFloatOperand feeds this from an
  // IntArray input.
  for (size_t i = 0; i < list->size(); ++i) op.elements[i] = static_cast<T>((*list)[i]);
}

template <class T>
void SetScalar(CArrayOperand<T>& op, T value) {
  // A scalar reports Has true at every index, so it pairs with each element of the other operand.
  op.isArray = false;
  op.elements.clear();
  op.scalar = std::move(value);
}

}  // namespace

// ---- shared helpers ----

CEngineLockIfAny::CEngineLockIfAny(CInst& component) : m_locked(component.GetSynth() != nullptr) {
  // Locks only when GetSynth is non-null, and the destructor unlocks only in that case, so lock
  // and unlock stay paired.
  if (m_locked) LockEngine();
}

CEngineLockIfAny::~CEngineLockIfAny() {
  if (m_locked) UnlockEngine();
}

void PullFloatOperand(CConnectorIn* in, int32_t stamp, CArrayOperand<float>& op) {
  // A null input is not dereferenced; it gets type 0 and falls to the final branch.
  const int32_t type = in ? in->GetType() : 0;
  if (type == kFloatArray) {
    CopyList(op, in->R2L_GetFloatArray(stamp));
  } else if (type == kIntArray) {
    // IntArray and Int inputs are accepted here and converted to float.
    CopyList(op, in->R2L_GetIntArray(stamp));
  } else if (type == kFloat) {
    SetScalar(op, in->R2L_GetFloat(stamp));
  } else if (type == kInt) {
    SetScalar(op, static_cast<float>(in->R2L_GetInt(stamp)));
  } else {
    SetScalar(op, 0.0f);
  }
}

void PullIntOperand(CConnectorIn* in, int32_t stamp, CArrayOperand<int32_t>& op) {
  const int32_t type = in ? in->GetType() : 0;
  // Only IntArray and Int are read, so a Float or FloatArray input becomes the scalar 0 in an int
  // build.
  if (type == kIntArray) {
    CopyList(op, in->R2L_GetIntArray(stamp));
  } else if (type == kInt) {
    SetScalar(op, in->R2L_GetInt(stamp));
  } else {
    SetScalar(op, int32_t{0});
  }
}

void PullStringOperand(CConnectorIn* in, int32_t stamp, CArrayOperand<std::string>& op) {
  const int32_t type = in ? in->GetType() : 0;
  if (type == kStringArray) {
    CopyList(op, in->R2L_GetStringArray(stamp));
  } else if (type == kString) {
    std::string s;
    in->R2L_GetString(s, stamp);
    SetScalar(op, std::move(s));
  } else {
    SetScalar(op, std::string());
  }
}

// ---- CInstAllMaths ----

CInstAllMaths::CInstAllMaths(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstAllBase(typeId, engine, parent, x, y) {}

// These defaults return the empty string, so a subclass without a string operation answers empty
// text on String and StringArray outputs.
std::string CInstAllMaths::ApplyStringInt(int32_t, const std::string&, bool, bool) { return std::string(); }

std::string CInstAllMaths::ApplyStrings(const std::string&, const std::string&, bool, bool) { return std::string(); }

int32_t CInstAllMaths::ApplyInts(int32_t a, int32_t b, bool hasA, bool hasB) {
  // Operands above 2^24 in magnitude are rounded on conversion to float; for example, 16777217
  // enters as 16777216.
  return FloatToIntSaturating(ApplyFloats(static_cast<float>(a), static_cast<float>(b), hasA, hasB));
}

// Triggers on both inputs share m_lastStamp, so a stamp that arrives on both inputs sends output 0
// once.
void CInstAllMaths::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTriggerOnceAll(*this, stamp, m_lastStamp); }

float CInstAllMaths::R2L_GetFloat(int32_t stamp, int16_t index) {
  // The output must exist and be resolved to Float, and both inputs must exist. Both inputs are
  // pulled as floats whatever their types, with nothing cached, so each pull re-pulls both inputs.
  if (!IsOutput(index) || OutputType(static_cast<size_t>(index)) != kFloat || m_inputs.size() < 2) return 0.0f;
  const float a = m_inputs[0]->R2L_GetFloat(stamp);
  const float b = m_inputs[1]->R2L_GetFloat(stamp);
  return ApplyFloats(a, b, true, true);
}

int32_t CInstAllMaths::R2L_GetInt(int32_t stamp, int16_t index) {
  if (!IsOutput(index) || OutputType(static_cast<size_t>(index)) != kInt || m_inputs.size() < 2) return 0;
  const int32_t a = m_inputs[0]->R2L_GetInt(stamp);
  const int32_t b = m_inputs[1]->R2L_GetInt(stamp);
  return ApplyInts(a, b, true, true);
}

void CInstAllMaths::R2L_GetString(std::string& out, int32_t stamp, int16_t index) {
  // Clearing out first means every early return leaves it empty.
  out.clear();
  if (!IsOutput(index) || OutputType(static_cast<size_t>(index)) != kString || m_inputs.size() < 2) return;
  std::string s;
  // Input 0 is tested first, so when both inputs are Int, input 0 gives the integer and input 1 is
  // read as a string. The integer is passed first whichever side carried it.
  if (InputType(0) == kInt) {
    const int32_t n = m_inputs[0]->R2L_GetInt(stamp);
    m_inputs[1]->R2L_GetString(s, stamp);
    out = ApplyStringInt(n, s, true, true);
  } else if (InputType(1) == kInt) {
    const int32_t n = m_inputs[1]->R2L_GetInt(stamp);
    m_inputs[0]->R2L_GetString(s, stamp);
    out = ApplyStringInt(n, s, true, true);
  } else {
    std::string a;
    m_inputs[0]->R2L_GetString(a, stamp);
    m_inputs[1]->R2L_GetString(s, stamp);
    out = ApplyStrings(a, s, true, true);
  }
}

CFloatArray* CInstAllMaths::R2L_GetFloatArray(int32_t stamp, int16_t index) {
  if (!IsOutput(index) || OutputType(static_cast<size_t>(index)) != kFloatArray) return nullptr;
  // A second pull with the same stamp returns the same list without a rebuild. A pull of another
  // array kind replaces the cached list and so invalidates this pointer.
  if (!m_cache.Holds(CArrayResultCache::kFloats, stamp)) BuildFloatArray(stamp);
  return m_cache.Get<CFloatArray>();
}

CIntArray* CInstAllMaths::R2L_GetIntArray(int32_t stamp, int16_t index) {
  if (!IsOutput(index) || OutputType(static_cast<size_t>(index)) != kIntArray) return nullptr;
  if (!m_cache.Holds(CArrayResultCache::kInts, stamp)) BuildIntArray(stamp);
  return m_cache.Get<CIntArray>();
}

CStringArray* CInstAllMaths::R2L_GetStringArray(int32_t stamp, int16_t index) {
  if (!IsOutput(index) || OutputType(static_cast<size_t>(index)) != kStringArray) return nullptr;
  if (!m_cache.Holds(CArrayResultCache::kStrings, stamp)) {
    const int32_t t0 = InputType(0);
    const int32_t t1 = InputType(1);
    // Input 0 is checked for Int or IntArray before input 1, matching the scalar string pull.
    if (t0 == kInt || t0 == kIntArray) {
      BuildStringIntArray(stamp, 0);
    } else if (t1 == kInt || t1 == kIntArray) {
      BuildStringIntArray(stamp, 1);
    } else {
      BuildStringArray(stamp);
    }
  }
  return m_cache.Get<CStringArray>();
}

// Each build first marks the cache as built for the stamp (a pull that comes back through a loop
// gets the cache as it is), then copies the operands (a source may be this component) and then
// writes the cache.
void CInstAllMaths::BuildFloatArray(int32_t stamp) {
  CEngineLockIfAny lock(*this);
  // The second Rebuild at 184 finds the same kind and returns this same list, only restamping it.
  m_cache.Rebuild<CFloatArray>(stamp);
  // Slots past m_inputs.size() are pulled as null and become the scalar 0.
  for (size_t k = 0; k < 2; ++k) PullFloatOperand(k < m_inputs.size() ? m_inputs[k] : nullptr, stamp, m_floatOperands[k]);
  FillElementWise(m_cache.Rebuild<CFloatArray>(stamp), m_floatOperands[0], m_floatOperands[1],
                  [this](float a, float b, bool hasA, bool hasB) { return ApplyFloats(a, b, hasA, hasB); });
}

void CInstAllMaths::BuildIntArray(int32_t stamp) {
  CEngineLockIfAny lock(*this);
  m_cache.Rebuild<CIntArray>(stamp);
  for (size_t k = 0; k < 2; ++k) PullIntOperand(k < m_inputs.size() ? m_inputs[k] : nullptr, stamp, m_intOperands[k]);
  FillElementWise(m_cache.Rebuild<CIntArray>(stamp), m_intOperands[0], m_intOperands[1],
                  [this](int32_t a, int32_t b, bool hasA, bool hasB) { return ApplyInts(a, b, hasA, hasB); });
}

void CInstAllMaths::BuildStringArray(int32_t stamp) {
  CEngineLockIfAny lock(*this);
  m_cache.Rebuild<CStringArray>(stamp);
  for (size_t k = 0; k < 2; ++k) {
    PullStringOperand(k < m_inputs.size() ? m_inputs[k] : nullptr, stamp, m_stringOperands[k]);
  }
  FillElementWise(m_cache.Rebuild<CStringArray>(stamp), m_stringOperands[0], m_stringOperands[1],
                  [this](const std::string& a, const std::string& b, bool hasA, bool hasB) {
                    return ApplyStrings(a, b, hasA, hasB);
                  });
}

void CInstAllMaths::BuildStringIntArray(int32_t stamp, size_t intSide) {
  CEngineLockIfAny lock(*this);
  m_cache.Rebuild<CStringArray>(stamp);
  // intSide is 0 or 1, so stringSide is the other input.
  const size_t stringSide = 1 - intSide;
  auto input = [this](size_t k) { return k < m_inputs.size() ? m_inputs[k] : nullptr; };
  PullIntOperand(input(intSide), stamp, m_intOperands[intSide]);
  PullStringOperand(input(stringSide), stamp, m_stringOperands[stringSide]);
  // The int operand is always passed first, so ApplyStringInt gets (n, s) in that order whichever
  // input carried the integer.
  FillElementWise(m_cache.Rebuild<CStringArray>(stamp), m_intOperands[intSide], m_stringOperands[stringSide],
                  [this](int32_t n, const std::string& s, bool hasN, bool hasS) {
                    return ApplyStringInt(n, s, hasN, hasS);
                  });
}
