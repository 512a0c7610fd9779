// The kept-value store: kinds by connector type, the update from an input, the value answers and
// the saved forms.
#include "prims/kept_value.h"

#include <cstring>
#include <functional>

#include "model/connector.h"
#include "platform/archive.h"
#include "symbols/connector_types.h"

namespace {

// The connector-type codes as int32 constants, so the switches below can use them as case labels
// against the int32 types that callers pass in.
constexpr int32_t kTypeString = static_cast<int32_t>(ConnectorType::String);
constexpr int32_t kTypeFloat = static_cast<int32_t>(ConnectorType::Float);
constexpr int32_t kTypeInt = static_cast<int32_t>(ConnectorType::Int);
constexpr int32_t kTypeArea = static_cast<int32_t>(ConnectorType::Area);
constexpr int32_t kTypeColour = static_cast<int32_t>(ConnectorType::Colour);
constexpr int32_t kTypeBoolean = static_cast<int32_t>(ConnectorType::Boolean);
constexpr int32_t kTypeFloatArray = static_cast<int32_t>(ConnectorType::FloatArray);
constexpr int32_t kTypeIntArray = static_cast<int32_t>(ConnectorType::IntArray);
constexpr int32_t kTypeStringArray = static_cast<int32_t>(ConnectorType::StringArray);

// Plain == is used, so a NaN equals nothing, itself included. A NaN input therefore counts as a
// change on every pull: with NaN kept and NaN pulled, Keep stores it again and returns true.
bool SameFloat(float a, float b) { return a == b; }  // NaN never equals

// Lists are the same only when their sizes match and every pair at the same position is the same
// under eq. The size is checked first, so b[i] is always in range.
template <class T, class Eq>
bool SameList(const std::vector<T>& a, const std::vector<T>& b, Eq eq) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!eq(a[i], b[i])) return false;
  return true;
}

// Stores the pulled value; true when it differs from the kept one.
template <class T, class Eq>
bool Keep(T& kept, const T& pulled, Eq eq) {
  // The kept value is only assigned when it is not the same as the pulled one, so the return value
  // tells Update whether anything was stored.
  if (eq(kept, pulled)) return false;
  kept = pulled;
  return true;
}

// A null pulled list counts as empty. For example, kept [1, 2] with a null pull differs and leaves
// the kept list empty, while kept [] with a null pull answers false.
template <class T, class Eq>
bool KeepList(std::vector<T>& kept, const std::vector<T>* pulled, Eq eq) {
  static const std::vector<T> kEmpty;
  const std::vector<T>& list = pulled ? *pulled : kEmpty;
  if (SameList(kept, list, eq)) return false;
  // If the input handed back the store's own vector, nothing is copied onto itself. This can still
  // be reached, because a float list holding a NaN is never the same as itself.
  if (&kept != &list) kept = list;
  return true;
}

// Texts are compared through CompareAnsiText, so "ab" followed by a zero byte and more characters
// is the same as "ab". In that case Keep leaves the old text in place.
bool SameText(const std::string& a, const std::string& b) { return CompareAnsiText(a, b) == 0; }

// The list is cleared before reading, then filled with read() once per counted entry, in order. A
// count of zero or below leaves it empty.
template <class T, class Read>
void LoadList(CArchive& ar, std::vector<T>& list, Read read) {
  int32_t count = 0;
  ar >> count;
  list.clear();
  for (int32_t i = 0; i < count; ++i) list.push_back(read());
}

}  // namespace

// strcmp works on c_str(), so the comparison ends at the first zero byte of either text. Only the
// sign of the result is meaningful.
int CompareAnsiText(const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()); }

// Any type not listed here, such as 0, maps to kNone, which makes Update and Load do nothing for
// it.
int CKeptValue::KindOfType(int32_t type) {
  switch (type) {
    case kTypeFloat: return Kind::kFloat;
    case kTypeInt: return Kind::kInt;
    case kTypeString: return Kind::kString;
    case kTypeBoolean: return Kind::kBoolean;
    case kTypeColour: return Kind::kColour;
    case kTypeArea: return Kind::kArea;
    case kTypeFloatArray: return Kind::kFloats;
    case kTypeIntArray: return Kind::kInts;
    case kTypeStringArray: return Kind::kStrings;
    default: return Kind::kNone;
  }
}

// Asking for the current kind keeps the value untouched. Any other kind replaces the value through
// emplace with its initial value. The kind numbers equal the variant's alternative indices (1
// float up to 9 CStringArray), and GetKind relies on that.
bool CKeptValue::SetKind(int kind) {
  if (kind == GetKind()) return false;
  switch (kind) {
    case Kind::kFloat: m_value.emplace<float>(0.0f); break;
    case Kind::kInt: m_value.emplace<int32_t>(0); break;
    case Kind::kString: m_value.emplace<std::string>(); break;
    case Kind::kBoolean: m_value.emplace<uint8_t>(0); break;
    case Kind::kColour: m_value.emplace<uint32_t>(kInitialColour); break;
    case Kind::kArea: m_value.emplace<CRectF>(); break;
    case Kind::kFloats: m_value.emplace<CFloatArray>(); break;
    case Kind::kInts: m_value.emplace<CIntArray>(); break;
    case Kind::kStrings: m_value.emplace<CStringArray>(); break;
    // A number outside the known kinds clears the store to nothing kept.
    default: m_value.emplace<std::monostate>(); break;
  }
  return true;
}

bool CKeptValue::Update(CConnectorIn& input, int32_t type, int32_t stamp) {
  // The kind is set before the switch so that the std::get calls below always match the held
  // alternative. After a kind switch the comparison runs against the fresh initial value. For
  // example, going from Int to Float and then pulling 0.0 gives differs false, but the call still
  // answers true because kindChanged is true.
  const bool kindChanged = SetKind(KindOfType(type));
  bool differs = false;
  switch (GetKind()) {
    case Kind::kFloat: differs = Keep(std::get<float>(m_value), input.R2L_GetFloat(stamp), SameFloat); break;
    case Kind::kInt:
      differs = Keep(std::get<int32_t>(m_value), input.R2L_GetInt(stamp), std::equal_to<int32_t>());
      break;
    case Kind::kString: {
      std::string s;
      input.R2L_GetString(s, stamp);
      differs = Keep(std::get<std::string>(m_value), s, SameText);
      break;
    }
    case Kind::kBoolean: {
      // The boolean is stored as 0 or 1 before comparing, so any true answer compares equal to a
      // kept 1.
      const uint8_t b = input.R2L_GetBoolean(stamp) ? 1 : 0;
      differs = Keep(std::get<uint8_t>(m_value), b, std::equal_to<uint8_t>());
      break;
    }
    case Kind::kColour: {
      const uint32_t* c = input.R2L_GetColor(stamp);
      // A null colour compares as kInitialColour. A freshly set Colour kind therefore sees no
      // difference when it gets a null pull.
      differs = Keep(std::get<uint32_t>(m_value), c ? *c : kInitialColour, std::equal_to<uint32_t>());
      break;
    }
    case Kind::kArea: {
      const CRectF* a = input.R2L_GetArea(stamp);
      // Areas are compared field by field with ==, so an area with a NaN field always differs.
      differs = Keep(std::get<CRectF>(m_value), a ? *a : CRectF{}, [](const CRectF& x, const CRectF& y) {
        return x.x == y.x && x.y == y.y && x.w == y.w && x.h == y.h;
      });
      break;
    }
    case Kind::kFloats: differs = KeepList(std::get<CFloatArray>(m_value), input.R2L_GetFloatArray(stamp), SameFloat); break;
    case Kind::kInts:
      differs = KeepList(std::get<CIntArray>(m_value), input.R2L_GetIntArray(stamp), std::equal_to<int32_t>());
      break;
    case Kind::kStrings:
      differs = KeepList(std::get<CStringArray>(m_value), input.R2L_GetStringArray(stamp), SameText);
      break;
    // Nothing is pulled for kind 0. The answer is false even when the kind has just changed from
    // another kind to nothing.
    default: return false;
  }
  return kindChanged || differs;
}

float CKeptValue::GetFloat() const {
  // Each getter uses get_if, so a kind that does not match yields the neutral answer instead of
  // throwing.
  const float* v = std::get_if<float>(&m_value);
  return v ? *v : 0.0f;
}

int32_t CKeptValue::GetInt() const {
  const int32_t* v = std::get_if<int32_t>(&m_value);
  return v ? *v : 0;
}

bool CKeptValue::GetBoolean() const {
  const uint8_t* v = std::get_if<uint8_t>(&m_value);
  return v && *v != 0;
}

void CKeptValue::GetString(std::string& out) const {
  const std::string* v = std::get_if<std::string>(&m_value);
  if (v) {
    out = *v;
  } else {
    out.clear();
  }
}

// These pointers point into the store's own value. A later Update, Load, SetKind or Clear that
// changes the kind destroys that value.
uint32_t* CKeptValue::GetColour() { return std::get_if<uint32_t>(&m_value); }
CRectF* CKeptValue::GetArea() { return std::get_if<CRectF>(&m_value); }
CFloatArray* CKeptValue::GetFloats() { return std::get_if<CFloatArray>(&m_value); }
CIntArray* CKeptValue::GetInts() { return std::get_if<CIntArray>(&m_value); }
CStringArray* CKeptValue::GetStrings() { return std::get_if<CStringArray>(&m_value); }

// The switch is on the type passed in, not on the kept kind. For example, a kept Int 7 saved as
// Float writes GetFloat(), which is 0.0.
void CKeptValue::Save(CArchive& ar, int32_t type) const {
  switch (type) {
    case kTypeString: {
      const std::string* v = std::get_if<std::string>(&m_value);
      ar << (v ? *v : std::string());
      break;
    }
    case kTypeFloat: ar << GetFloat(); break;
    case kTypeInt: ar << GetInt(); break;
    case kTypeArea: {
      const CRectF* v = std::get_if<CRectF>(&m_value);
      const CRectF a = v ? *v : CRectF{};
      ar << a.x << a.y << a.w << a.h;
      break;
    }
    case kTypeColour: {
      const uint32_t* v = std::get_if<uint32_t>(&m_value);
      // The colour is written as the int32 bit pattern of the uint32. Load casts it back, so the
      // bits round-trip unchanged.
      ar << static_cast<int32_t>(v ? *v : kInitialColour);
      break;
    }
    case kTypeBoolean: {
      const uint8_t* v = std::get_if<uint8_t>(&m_value);
      ar << static_cast<uint8_t>(v ? *v : 0);
      break;
    }
    case kTypeFloatArray: {
      const CFloatArray* v = std::get_if<CFloatArray>(&m_value);
      // The count is written even when no list of this kind is kept (it is then 0), so Load always
      // finds a count to read.
      ar << static_cast<int32_t>(v ? v->size() : 0);
      if (v)
        for (float f : *v) ar << f;
      break;
    }
    case kTypeIntArray: {
      const CIntArray* v = std::get_if<CIntArray>(&m_value);
      ar << static_cast<int32_t>(v ? v->size() : 0);
      if (v)
        for (int32_t i : *v) ar << i;
      break;
    }
    case kTypeStringArray: {
      const CStringArray* v = std::get_if<CStringArray>(&m_value);
      ar << static_cast<int32_t>(v ? v->size() : 0);
      if (v)
        for (const std::string& s : *v) ar << s;
      break;
    }
    default: break;
  }
}

void CKeptValue::Load(CArchive& ar, int32_t type) {
  // The kind is set first. A value of a different kind is dropped, while a value of the same kind
  // is overwritten in place by the reads below.
  SetKind(KindOfType(type));
  switch (GetKind()) {
    case Kind::kString: ar >> std::get<std::string>(m_value); break;
    case Kind::kFloat: ar >> std::get<float>(m_value); break;
    case Kind::kInt: ar >> std::get<int32_t>(m_value); break;
    case Kind::kArea: {
      CRectF& a = std::get<CRectF>(m_value);
      ar >> a.x >> a.y >> a.w >> a.h;
      break;
    }
    case Kind::kColour: {
      int32_t c = 0;
      ar >> c;
      // The cast reverses Save's int32 form, so the loaded colour has the same bits as the saved
      // one.
      std::get<uint32_t>(m_value) = static_cast<uint32_t>(c);
      break;
    }
    case Kind::kBoolean: ar >> std::get<uint8_t>(m_value); break;
    case Kind::kFloats:
      // Each element is read through the archive's own operator for its type, matching the order
      // Save wrote them in.
      LoadList(ar, std::get<CFloatArray>(m_value), [&] {
        float f = 0;
        ar >> f;
        return f;
      });
      break;
    case Kind::kInts:
      LoadList(ar, std::get<CIntArray>(m_value), [&] {
        int32_t i = 0;
        ar >> i;
        return i;
      });
      break;
    case Kind::kStrings:
      LoadList(ar, std::get<CStringArray>(m_value), [&] {
        std::string s;
        ar >> s;
        return s;
      });
      break;
    // Types with no kind read nothing, matching Save, which writes nothing for them.
    default: break;
  }
}
