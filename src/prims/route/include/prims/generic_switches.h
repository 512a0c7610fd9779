#pragma once
// The generic switches: the latch "L" (1054) passes the input triggered last, keeping its value
// at the trigger; the select "S" (1057) passes input 1 while its Boolean input 2 is true, else
// input 0; the trigger blocker ">>>" (1056) passes values but never a trigger; the trigger switch
// ">>" (1060) passes values, and a trigger on input 0 while its Boolean input 1 is true. Older
// ids make the same classes with the type of input 0 (the select: inputs 0 and 1) fixed.
//
// Records: the generic base's record; the latch adds a byte (the last input), the select a byte
// (the last selector value) and reads a version-148 record as 147.
//
// No lock: they run on the thread of the push or pull that reaches them.
#include <cstdint>
#include <string>

#include "prims/generic_compare.h"

// The latch and the select: value pulls answered from the kept value once PrepareAnswer has
// latched what the request needs.
class CInstAllLatchBase : public CInstAllKeptValue {
 public:
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;
  uint32_t* R2L_GetColor(int32_t stamp, int16_t index) override;
  CRectF* R2L_GetArea(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  CIntArray* R2L_GetIntArray(int32_t stamp, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t stamp, int16_t index) override;
  // Latches an input's value with the stamp in the kind of the input's type (inputs 0 and 1).
  void Latch(int32_t input, int32_t stamp);

 protected:
  using CInstAllKeptValue::CInstAllKeptValue;
  // Called when a request passed the type check, before the kept value is answered.
  virtual void PrepareAnswer(int32_t stamp) = 0;

 private:
  // Output `index` has a type that the request of this connector type reads.
  bool Requested(int16_t index, int32_t type);
};

class CInstAllLSwitch final : public CInstAllLatchBase {
 public:
  static constexpr int kTypeId = 1054;
  CInstAllLSwitch(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override;
  bool CanSetInputType(int32_t) override { return true; }
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  // A repeated stamp on the last input, or a trigger during the switch's own send, is dropped.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  int32_t GetLastInput() const { return m_lastInput; }

 protected:
  void PrepareAnswer(int32_t stamp) override;

 private:
  int32_t m_lastStamp = -1;
  uint8_t m_lastInput = 0;
  bool m_sending = false;
};

class CInstAllSelect final : public CInstAllLatchBase {
 public:
  static constexpr int kTypeId = 1057;
  CInstAllSelect(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override;
  bool CanSetInputType(int32_t index) override { return index < 2; }
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  bool GetLastSelector() const { return m_lastSelector; }

 protected:
  void PrepareAnswer(int32_t stamp) override;

 private:
  bool Selector(int32_t stamp);
  int32_t m_latchStamp = -1;
  bool m_lastSelector = false;
};

// The blocker and the trigger switch: value pulls of output 0 in its type answered by input 0
// with the same stamp, nothing cached.
class CInstAllPassThrough : public CInstAllBase {
 public:
  bool CanSetOutputType(int32_t) override { return true; }
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  CRectF* R2L_GetArea(int32_t stamp, int16_t index) override;
  Gdiplus::StringFormat* R2L_GetStringFormat(int32_t stamp, int16_t index) override;
  uint32_t* R2L_GetColor(int32_t stamp, int16_t index) override;
  Gdiplus::Pen* R2L_GetPen(int32_t stamp, float widthFactor, int16_t index) override;
  Gdiplus::Font* R2L_GetFont(int32_t stamp, float sizeFactor, int16_t index) override;
  Gdiplus::Bitmap* R2L_GetBitmap(int32_t stamp, int16_t index) override;
  CIntArray* R2L_GetIntArray(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t stamp, int16_t index) override;

 protected:
  using CInstAllBase::CInstAllBase;

 private:
  // Output `index` exists and has the type.
  bool Passes(int16_t index, int32_t type) const;
};

class CInstAllTriggerBlocker final : public CInstAllPassThrough {
 public:
  static constexpr int kTypeId = 1056;
  CInstAllTriggerBlocker(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override;
  bool CanSetInputType(int32_t) override { return true; }
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void L2R_TriggerId(int32_t, int16_t) override {}
};

class CInstAllTriggerSwitch final : public CInstAllPassThrough {
 public:
  static constexpr int kTypeId = 1060;
  CInstAllTriggerSwitch(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override;
  bool CanSetInputType(int32_t index) override { return index == 0; }
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
};
