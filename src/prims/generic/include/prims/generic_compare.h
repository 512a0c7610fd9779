#pragma once
// The generic compare (=, <, <=, >, >=, the operator being the component's own type id), the
// change detector and the T-switch. The change detector and the T-switch keep one value in the
// kind of their value input's type (prims/kept_value.h) and answer it on their output.
#include <cstdint>
#include <string>

#include "prims/generic_base.h"
#include "prims/kept_value.h"

class CInstAllCompare final : public CInstAllBase {
 public:
  static constexpr int kEqualId = 1048;
  static constexpr int kLessId = 1049;
  static constexpr int kLessOrEqualId = 1050;
  static constexpr int kGreaterId = 1051;
  static constexpr int kGreaterOrEqualId = 1052;
  // An older id becomes the generic id of its operator, which the component bears from then on;
  // it fixes input 0's type.
  CInstAllCompare(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override;
  bool CanSetInputType(int32_t) override { return true; }
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  // Versions 148 to 151 hold the older one-type payload.
  void LoadData(CArchive& ar, int32_t version) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  // Both inputs pulled in input 0's type: IEEE for floats (false with a NaN), bytes for texts,
  // element-wise for lists of equal length (false for a missing list or unequal lengths).
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;

 private:
  int32_t m_lastStamp = -1;
};

// What the change detector and the T-switch share: the kept value of input 0, its value
// answers and its saved form (after the type payload, by the type of input 0).
class CInstAllKeptValue : public CInstAllBase {
 public:
  CInstAllKeptValue(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void SaveData(CArchive& ar) override;
  // Kind and value from input 0 with the stamp; true when the kind or the value changed.
  bool UpdateStoredValue(int32_t stamp);
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;
  uint32_t* R2L_GetColor(int32_t stamp, int16_t index) override;
  CRectF* R2L_GetArea(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  CIntArray* R2L_GetIntArray(int32_t stamp, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t stamp, int16_t index) override;
  const CKeptValue& GetKeptValue() const { return m_kept; }

 protected:
  // The output k has the type whose kind the store holds.
  bool Answers(int16_t index, int kind) const;
  CKeptValue m_kept;
};

// Passes a trigger on only when its input's value differs from the one it kept (a NaN always
// differs); a change of types re-reads the input without sending.
class CInstAllChanged final : public CInstAllKeptValue {
 public:
  static constexpr int kTypeId = 1058;
  CInstAllChanged(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override;
  bool CanSetInputType(int32_t) override { return true; }
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void OnTypesChanged(int32_t stamp) override;
  void LoadData(CArchive& ar, int32_t version) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
};

// Keeps a copy of its value input (input 0) each time input 1 fires, and sends it on.
class CInstAllTSwitch final : public CInstAllKeptValue {
 public:
  static constexpr int kTypeId = 1053;
  CInstAllTSwitch(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override;
  bool CanSetInputType(int32_t index) override { return index == 0; }
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
};
