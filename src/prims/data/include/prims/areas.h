#pragma once
// The area components: an area split into x, y, width and height (130), four floats joined into
// an area (54) and the bounding area of two areas (133). An answered area stays valid until the
// component's next pull. Run on whichever thread pushes or pulls, under its lock.
#include <cstdint>

#include "model/inst.h"

class CInstAreaToFloat final : public CInst {
 public:
  CInstAreaToFloat(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  // Every trigger: the area re-read (a missing one keeps the last), outputs 0 to 3 sent.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;

 private:
  void Update(int32_t stamp);
  CRectF m_area;
};

class CInstFloatToArea final : public CInst {
 public:
  CInstFloatToArea(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  CRectF* R2L_GetArea(int32_t stamp, int16_t index) override;

 private:
  CRectF m_area;
};

class CInstAreaUnion final : public CInst {
 public:
  CInstAreaUnion(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  // With one area missing, the other as it came (none when both are); sizes are not normalised.
  CRectF* R2L_GetArea(int32_t stamp, int16_t index) override;

 private:
  int32_t m_lastStamp = -1;
  CRectF m_area;
};
