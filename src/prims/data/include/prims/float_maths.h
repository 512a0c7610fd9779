#pragma once
// The float maths components: the trigonometric and hyperbolic functions (410 to 418, and 39,
// which becomes the tangent 412), the guarded decimal logarithm (240), negation (305), the
// reciprocal (306), the power (99) and the float-to-trigger converter (37). Functions run in
// double precision on the widened input and are rounded back to single precision. No saved data;
// run on whichever thread pushes or pulls, under its lock.
#include <cfloat>
#include <cstdint>

#include "model/inst.h"

class CInstFloatMaths final : public CInst {
 public:
  // Type 39 is made as 412 (the tangent) and saved so.
  CInstFloatMaths(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  // f of the type id on x (0 for an id without a function).
  static float Apply(int typeId, float x);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  void OnInputLinksChanged(int32_t index) override;

 private:
  void Recompute(int32_t stamp);
  int32_t m_lastStamp = -2;
  float m_value = 0;
};

class CInstFloatLog final : public CInst {
 public:
  CInstFloatLog(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  // log10 x; 0 for x <= 0 (a NaN passes the guard and gives NaN).
  static float Apply(float x);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  // Only the first pull computes; later values come from triggers.
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  void OnInputLinksChanged(int32_t index) override;

 private:
  int32_t m_lastStamp = -2;
  float m_value = 0;
};

// Negation and the reciprocal: a trigger is passed on once per stamp; the answer is computed
// on every pull, nothing is kept.
class CInstFloatPerPull : public CInst {
 public:
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;

 protected:
  CInstFloatPerPull(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, float (*f)(float));

 private:
  float (*m_f)(float);
  int32_t m_lastStamp = -1;
};

// Negation: +0 for either zero, else -x.
class CInstFloatInv final : public CInstFloatPerPull {
 public:
  CInstFloatInv(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstFloatPerPull(typeId, engine, parent, x, y, &Apply) {}
  static float Apply(float x) { return x == 0.0f ? 0.0f : -x; }
};

// Reciprocal: the largest finite float for either zero, else 1/x.
class CInstFloatInvert final : public CInstFloatPerPull {
 public:
  CInstFloatInvert(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstFloatPerPull(typeId, engine, parent, x, y, &Apply) {}
  static float Apply(float x) { return x == 0.0f ? FLT_MAX : 1.0f / x; }
};

// pow(base, exponent): the base from input 1, the exponent from input 0.
class CInstFloatPow final : public CInst {
 public:
  CInstFloatPow(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;

 private:
  void Recompute(int32_t stamp);
  int32_t m_triggerStamp = -2;
  int32_t m_pullStamp = -1;
  float m_value = 0;
};

// Passes every trigger on, a repeated stamp too.
class CInstFloatToTrigger final : public CInst {
 public:
  CInstFloatToTrigger(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
};
