#pragma once
// The kept-value store of the change detector, the T-switch and the generic switches: one value
// of the kind that a connector type selects, pulled from an input, compared with what was kept,
// answered on the value pulls and saved in the form of the type. Not locked: read and written by
// whichever thread runs the schematic.
#include <cstdint>
#include <string>
#include <variant>

#include "model/values.h"

class CArchive;
class CConnectorIn;

// Texts compare as the system code page's multibyte comparison does for its single-byte
// characters: byte values, case-sensitive, up to the first zero byte. Negative, zero, positive.
int CompareAnsiText(const std::string& a, const std::string& b);

class CKeptValue {
 public:
  // Kinds, by connector type: 1 Float, 2 Int, 3 String, 4 Boolean, 5 Colour, 6 Area,
  // 7 FloatArray, 8 IntArray, 9 StringArray; 0 nothing kept.
  enum Kind { kNone, kFloat, kInt, kString, kBoolean, kColour, kArea, kFloats, kInts, kStrings };
  static constexpr uint32_t kInitialColour = 0xFF000000u;

  static int KindOfType(int32_t connectorType);
  int GetKind() const { return static_cast<int>(m_value.index()); }
  // Changes the kind (a new kind starts from its initial value; the old value is freed). True
  // when the kind changed.
  bool SetKind(int kind);
  // The store's update from an input: the kind from the type, then the input pulled in that type
  // with the stamp (no colour: ff000000; no area: zeros; no list: empty) and kept. True when the
  // kind changed or the value differs from the kept one (a NaN always differs). Kind 0 answers
  // false without pulling.
  bool Update(CConnectorIn& input, int32_t type, int32_t stamp);
  void Clear() { m_value.emplace<std::monostate>(); }

  // The kept value when the kind matches; otherwise 0, false, empty or null.
  float GetFloat() const;
  int32_t GetInt() const;
  bool GetBoolean() const;
  void GetString(std::string& out) const;
  uint32_t* GetColour();
  CRectF* GetArea();
  CFloatArray* GetFloats();
  CIntArray* GetInts();
  CStringArray* GetStrings();

  // The saved form of a connector type (not of the kept kind): String an archive string, Float
  // 4 bytes, Int int32, Area four floats, Colour int32 ARGB, Boolean a byte, FloatArray and
  // IntArray an int32 count and the elements, StringArray a count and archive strings; any other
  // type nothing. Without a kept value of that kind the initial value is written.
  void Save(CArchive& ar, int32_t type) const;
  // Reads the form of the type into a value of its kind. Counts are read entry by entry (a
  // short record ends in the archive's exception); a negative count holds nothing.
  void Load(CArchive& ar, int32_t type);

 private:
  using Value = std::variant<std::monostate, float, int32_t, std::string, uint8_t, uint32_t, CRectF, CFloatArray,
                             CIntArray, CStringArray>;
  Value m_value;
};
