#pragma once
// The generic array operations on arrays of whatever element type is linked: append (the
// elements of input 0 followed by those of input 1), length (of an array, or of a text in bytes)
// and sort (ascending). Append and sort own the array they answer (valid until their next
// rebuild) and build it under the engine lock when they have an engine; length keeps nothing.
//
// Records: the generic base's type record, from version 152 on for append and length; sort
// reads it unless it was made under one of its older ids (147, 277), whose records carry none.
#include <cstdint>
#include <string>

#include "prims/generic_base.h"
#include "prims/generic_maths.h"

class CInstAllArrayAppend final : public CInstAllBase {
 public:
  static constexpr int kTypeId = 1171;
  // 1010, 1011 and 1012 fix input 0 as FloatArray, StringArray and IntArray.
  CInstAllArrayAppend(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override;
  bool CanSetInputType(int32_t) override { return true; }
  bool CanSetOutputType(int32_t) override { return false; }
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void LoadData(CArchive& ar, int32_t version) override;
  // Once per stamp: rebuild, then send output 0 (with a renewed stamp outside trigger mode 1).
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  CIntArray* R2L_GetIntArray(int32_t stamp, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t stamp, int16_t index) override;
  int GetBuildCount() const { return m_builds; }

 private:
  void Build(int32_t stamp);
  template <class List>
  List* Answer(int32_t stamp, int16_t index, int32_t type, int kind);

  CArrayResultCache m_result;
  int32_t m_triggerStamp = -1;
  int32_t m_requestStamp = -1;
  int m_builds = 0;
};

class CInstAllLength final : public CInstAllBase {
 public:
  static constexpr int kTypeId = 1172;
  // 434 fixes input 0 as String.
  CInstAllLength(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override;
  bool CanSetInputType(int32_t) override { return true; }
  bool CanSetOutputType(int32_t) override { return false; }
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
};

class CInstAllSort final : public CInstAllBase {
 public:
  static constexpr int kTypeId = 1169;
  // 147 and 277 fix input 0 as FloatArray and StringArray; their records carry no type record.
  CInstAllSort(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override;
  bool CanSetInputType(int32_t) override { return true; }
  bool CanSetOutputType(int32_t) override { return false; }
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  // Floats ascending with NaN after every number; ints signed; texts by unsigned bytes.
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  CIntArray* R2L_GetIntArray(int32_t stamp, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t stamp, int16_t index) override;
  bool HasBaseRecord() const { return m_hasBaseRecord; }
  int GetSortCount() const { return m_sorts; }

 private:
  template <class List>
  List* Answer(int32_t stamp, int16_t index, int32_t type, int kind);

  CArrayResultCache m_result;
  int32_t m_requestStamp = -1;
  int32_t m_triggerStamp = -1;
  bool m_hasBaseRecord = true;
  int m_sorts = 0;
};
