#pragma once
// Float array transforms: normalisation to a peak of 1 (195), decibels (229), a section (168), a
// cyclic shift (454) and resampling with nearest, linear or cubic interpolation (529). Run on
// whichever thread pushes or pulls, under its lock; nothing is locked here.
#include <cstdint>

#include "model/inst.h"

// Records from version 102: int32 count and the normalised floats; older records normalise once
// the plug-in is built.
class CInstFloatArrayNorm final : public CInst {
 public:
  CInstFloatArrayNorm(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t, int16_t) override { return &m_result; }
  void ReLinkStreamInputs() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;

 private:
  void Normalise(int32_t stamp);
  CFloatArray m_result;
  int32_t m_lastStamp = -1;
  bool m_recomputeAfterLoad = false;
};

class CInstFloatArrayDecibel final : public CInst {
 public:
  CInstFloatArrayDecibel(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInst(typeId, engine, parent, x, y) {}
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t, int16_t) override { return &m_result; }

 private:
  CFloatArray m_result;
};

// Inputs 0 array, 1 count (below 1 counts as 1), 2 start (a negative start is ignored).
class CInstFloatArraySection final : public CInst {
 public:
  CInstFloatArraySection(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t, int16_t) override { return &m_result; }
  void ReLinkStreamInputs() override;

 private:
  void Cut(int32_t stamp);
  int32_t m_count = 1;
  int32_t m_start = 0;
  CFloatArray m_result;
};

// Inputs 0 array, 1 shift, 2 trigger. result[(i + k) mod n] = array[i].
class CInstFloatArrayShift final : public CInst {
 public:
  CInstFloatArrayShift(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInst(typeId, engine, parent, x, y) {}
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;

 private:
  void Shift(int32_t stamp);
  CFloatArray m_result;
  int32_t m_firstPull = -2;
};

// Inputs 0 array, 1 size (negative counts as 0, capped at the element cap), 2 mode (0 nearest,
// 1 linear, 2 cubic), 3 wrap.
class CInstFloatArrayResample final : public CInst {
 public:
  CInstFloatArrayResample(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t, int16_t) override { return &m_result; }
  void ReLinkStreamInputs() override { Resample(NewEventStamp()); }

 private:
  int32_t PullSize(int32_t stamp);
  int32_t PullMode(int32_t stamp);
  bool PullWrap(int32_t stamp);
  void Resample(int32_t stamp);
  int32_t m_size = 1;
  int32_t m_mode = 0;
  bool m_wrap = false;
  CFloatArray m_result;
};

namespace prims {
// The cyclic shift k of an array of n elements (n > 0) as 0 .. n − 1, for any k.
int32_t CyclicShift(int64_t k, size_t n);
// The resampled array (Resample's steps 3 and 4); empty for size 0.
void ResampleInto(const CFloatArray& source, size_t size, int32_t mode, bool wrap, CFloatArray& out);
}  // namespace prims
