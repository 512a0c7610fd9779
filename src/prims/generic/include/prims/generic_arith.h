#pragma once
// The generic-typed arithmetic components: add, subtract, multiply, divide, maximum, minimum,
// modulo, atan2 and hypot on the two-operand base, absolute value and array sum on the generic
// base. One class per operation serves its generic id and the older ids that fix the types of
// its inputs (the constructor reads the id asked for); every one bears and saves the generic id.
//
// Integer arithmetic wraps (computed in uint32): INT_MIN / -1 = INT_MIN, INT_MIN % -1 = 0,
// |INT_MIN| = INT_MIN. Float division by 0 gives +infinity, for 0 / 0 and -1 / 0 as well; integer
// division and any modulo by 0 give 0.
#include <cstdint>
#include <string>

#include "prims/generic_maths.h"

// The two-operand members share this: older-id handling, every input typeable, the load rule.
class CInstAllArith : public CInstAllMaths {
 public:
  CInstAllArith(int genericId, int askedId, std::initializer_list<COlderTypedId> olderIds, int nameId,
                int descriptionId, CSynth* engine, CInstCustom* parent, int x, int y);
  bool CanSetInputType(int32_t) override { return true; }
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  // With the payload flag the base's record; without it (an older id marked so) nothing is read
  // and the types are scored from the connectors as they are.
  void LoadData(CArchive& ar, int32_t version) override;
  bool HasPayload() const { return m_payload; }

 protected:
  bool m_payload = true;

 private:
  int m_nameId;
  int m_descriptionId;
};

// The table of Subtract, Multiply, Divide, Max, Min and Modulo (15 rows, numbers only).
const CTypeTable& NumericTypeTable();

class CInstAllAdd final : public CInstAllArith {
 public:
  static constexpr int kTypeId = 1042;
  CInstAllAdd(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override;
  float ApplyFloats(float a, float b, bool hasA, bool hasB) override;
  int32_t ApplyInts(int32_t a, int32_t b, bool hasA, bool hasB) override;
  std::string ApplyStrings(const std::string& a, const std::string& b, bool hasA, bool hasB) override;
};

class CInstAllSubtract final : public CInstAllArith {
 public:
  static constexpr int kTypeId = 1043;
  CInstAllSubtract(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override { return NumericTypeTable(); }
  float ApplyFloats(float a, float b, bool hasA, bool hasB) override;
  int32_t ApplyInts(int32_t a, int32_t b, bool hasA, bool hasB) override;
};

class CInstAllMultiply final : public CInstAllArith {
 public:
  static constexpr int kTypeId = 1044;
  CInstAllMultiply(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override { return NumericTypeTable(); }
  float ApplyFloats(float a, float b, bool hasA, bool hasB) override;
  int32_t ApplyInts(int32_t a, int32_t b, bool hasA, bool hasB) override;
};

// Created from 174 it reads nothing at load and resolves from the links once the schematic is
// built (ReLinkStreamInputs).
class CInstAllDivide final : public CInstAllArith {
 public:
  static constexpr int kTypeId = 1045;
  CInstAllDivide(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override { return NumericTypeTable(); }
  float ApplyFloats(float a, float b, bool hasA, bool hasB) override;
  int32_t ApplyInts(int32_t a, int32_t b, bool hasA, bool hasB) override;
  void LoadData(CArchive& ar, int32_t version) override;
  void ReLinkStreamInputs() override;

 private:
  bool m_resolveAfterLoad = false;
};

class CInstAllMax final : public CInstAllArith {
 public:
  static constexpr int kTypeId = 1046;
  CInstAllMax(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override { return NumericTypeTable(); }
  float ApplyFloats(float a, float b, bool hasA, bool hasB) override;
  int32_t ApplyInts(int32_t a, int32_t b, bool hasA, bool hasB) override;
};

class CInstAllMin final : public CInstAllArith {
 public:
  static constexpr int kTypeId = 1047;
  CInstAllMin(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override { return NumericTypeTable(); }
  float ApplyFloats(float a, float b, bool hasA, bool hasB) override;
  int32_t ApplyInts(int32_t a, int32_t b, bool hasA, bool hasB) override;
};

class CInstAllModulo final : public CInstAllArith {
 public:
  static constexpr int kTypeId = 1170;
  CInstAllModulo(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override { return NumericTypeTable(); }
  float ApplyFloats(float a, float b, bool hasA, bool hasB) override;
  int32_t ApplyInts(int32_t a, int32_t b, bool hasA, bool hasB) override;
};

// atan2(input 1, input 0) in radians, computed in double precision.
class CInstAllAtan2 final : public CInstAllArith {
 public:
  static constexpr int kTypeId = 1194;
  CInstAllAtan2(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override;
  float ApplyFloats(float a, float b, bool hasA, bool hasB) override;
};

class CInstAllHypot final : public CInstAllArith {
 public:
  static constexpr int kTypeId = 1199;
  CInstAllHypot(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override;
  float ApplyFloats(float a, float b, bool hasA, bool hasB) override;
};

// One input: the absolute value of a Float or an Int, element by element of a FloatArray or an
// IntArray (lists once per stamp, under the engine lock).
class CInstAllAbs final : public CInstAllBase {
 public:
  static constexpr int kTypeId = 1166;
  CInstAllAbs(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override;
  bool CanSetInputType(int32_t) override { return true; }
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  CIntArray* R2L_GetIntArray(int32_t stamp, int16_t index) override;

 private:
  CArrayResultCache m_cache;
  int32_t m_lastStamp = -1;
  bool m_payload = true;
};

// One input: the sum of a FloatArray (Float output) or an IntArray (Int output, wrapping), once
// per stamp under the engine lock.
class CInstAllSum final : public CInstAllBase {
 public:
  static constexpr int kTypeId = 1168;
  CInstAllSum(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  const CTypeTable& GetTypeTable() override;
  bool CanSetInputType(int32_t) override { return true; }
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;

 private:
  // The total kept with its stamp and its kind (a pull of the other kind computes afresh).
  float m_floatTotal = 0.0f;
  int32_t m_intTotal = 0;
  int32_t m_totalStamp = -1;
  int m_totalKind = 0;  // 0 none, 1 float, 2 int
  int32_t m_lastStamp = -1;
  bool m_payload = true;
};
