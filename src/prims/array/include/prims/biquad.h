#pragma once
// The response of a biquad filter on a grid of frequencies: the power gain, linear or in decibels
// (356), and the phase atan2(Im, Re) in radians (357). Inputs 0 to 5 b0, b1, b2, a0, a1, a2; 6 and
// 7 start and end frequency; 8 the point count (capped at the element cap); 9 the sample rate;
// then the decibels (356 only) and the logarithmic-spacing flags. The gain rebuilds under
// g_engineMutex when the component has an engine; the phase under the caller's lock.
#include <cstdint>

#include "model/inst.h"

class CInstBiquadResponse : public CInst {
 public:
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  bool TriggerInputOnLink(int32_t) override { return false; }

 protected:
  CInstBiquadResponse(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool phase)
      : CInst(typeId, engine, parent, x, y), m_phase(phase) {}

 private:
  void Rebuild(int32_t stamp);
  bool m_phase;
  CFloatArray m_result;
  int32_t m_triggerStamp = -2;
  int32_t m_pullStamp = -1;
};

class CInstBiquadFreq final : public CInstBiquadResponse {
 public:
  CInstBiquadFreq(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstBiquadResponse(typeId, engine, parent, x, y, false) {}
};

class CInstBiquadPhase final : public CInstBiquadResponse {
 public:
  CInstBiquadPhase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstBiquadResponse(typeId, engine, parent, x, y, true) {}
};
