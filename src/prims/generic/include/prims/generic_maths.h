#pragma once
// The two-operand generic maths base: input 0 and input 1 combined into output 0 in the output's
// resolved type, a single value for Float, Int and String outputs, an element-wise list for
// FloatArray, IntArray and StringArray outputs. Lists are built once per event stamp, under the
// engine lock when the component has an engine; scalar pulls take no lock and keep no state.
#include <cstdint>
#include <string>
#include <variant>

#include "model/values.h"
#include "prims/generic_base.h"

// The list a generic component last answered on an array pull: one list of one kind, with the
// stamp it was built for. Owned by the component; the caller reads it during its pull.
class CArrayResultCache {
 public:
  enum Kind { kNone = 0, kFloats = 1, kInts = 2, kStrings = 3 };
  int GetKind() const { return static_cast<int>(m_list.index()); }
  int32_t GetStamp() const { return m_stamp; }
  // True when the cache holds a list of that kind built for the stamp: a pull of another kind
  // rebuilds even with the same stamp.
  bool Holds(int kind, int32_t stamp) const { return GetKind() == kind && m_stamp == stamp; }
  // The list of the kind for a rebuild: a list of another kind is freed first, one of the same
  // kind is reused with its storage. Stores the stamp.
  template <class List>
  List& Rebuild(int32_t stamp) {
    m_stamp = stamp;
    if (!std::holds_alternative<List>(m_list)) m_list.template emplace<List>();
    return std::get<List>(m_list);
  }
  template <class List>
  List* Get() {
    return std::get_if<List>(&m_list);
  }
  // Frees the list: no kind, no stamp.
  void Clear() {
    m_list.emplace<std::monostate>();
    m_stamp = -1;
  }

 private:
  std::variant<std::monostate, CFloatArray, CIntArray, CStringArray> m_list;
  int32_t m_stamp = -1;
};

// One operand of an element-wise build: an array operand (a copy of the pulled list, kept with
// its storage between builds) or a scalar.
template <class T>
struct CArrayOperand {
  std::vector<T> elements;
  T scalar{};
  bool isArray = false;
  size_t Length() const { return isArray ? elements.size() : 0; }
  bool Has(size_t j) const { return !isArray || j < elements.size(); }
  const T& At(size_t j) const {
    static const T kAbsent{};
    if (!isArray) return scalar;
    return j < elements.size() ? elements[j] : kAbsent;
  }
};

class CInstAllMaths : public CInstAllBase {
 public:
  CInstAllMaths(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

  // The operation on one pair of operands; a has-flag is false only for the missing side past
  // the end of the shorter array (its value 0 or the empty string). The integer always comes
  // first in the string-with-int form.
  virtual std::string ApplyStringInt(int32_t n, const std::string& s, bool hasN, bool hasS);
  virtual std::string ApplyStrings(const std::string& a, const std::string& b, bool hasA, bool hasB);
  // By default through ApplyFloats, truncated toward zero; NaN and results outside int32 take the
  // model's float-to-int rule (FloatToIntSaturating).
  virtual int32_t ApplyInts(int32_t a, int32_t b, bool hasA, bool hasB);
  virtual float ApplyFloats(float a, float b, bool hasA, bool hasB) = 0;

  // A trigger on either input sends output 0 once per stamp.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  CIntArray* R2L_GetIntArray(int32_t stamp, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t stamp, int16_t index) override;

  int GetArrayCacheKind() const { return m_cache.GetKind(); }
  int32_t GetArrayCacheStamp() const { return m_cache.GetStamp(); }

 private:
  void BuildFloatArray(int32_t stamp);
  void BuildIntArray(int32_t stamp);
  void BuildStringArray(int32_t stamp);
  // intSide: the input that gives the integers; the other gives the strings.
  void BuildStringIntArray(int32_t stamp, size_t intSide);

  CArrayResultCache m_cache;
  CArrayOperand<float> m_floatOperands[2];
  CArrayOperand<int32_t> m_intOperands[2];
  CArrayOperand<std::string> m_stringOperands[2];
  int32_t m_lastStamp = -1;
};

// Holds the engine lock for a scope when the component has an engine.
class CEngineLockIfAny {
 public:
  explicit CEngineLockIfAny(CInst& component);
  ~CEngineLockIfAny();
  CEngineLockIfAny(const CEngineLockIfAny&) = delete;
  CEngineLockIfAny& operator=(const CEngineLockIfAny&) = delete;

 private:
  bool m_locked;
};

// Operand pulls of the element-wise builds, shared by the one-input members: the input's list
// (FloatArray, or IntArray converted) or scalar (Float, or Int converted); anything else 0.
void PullFloatOperand(CConnectorIn* in, int32_t stamp, CArrayOperand<float>& op);
void PullIntOperand(CConnectorIn* in, int32_t stamp, CArrayOperand<int32_t>& op);
void PullStringOperand(CConnectorIn* in, int32_t stamp, CArrayOperand<std::string>& op);
