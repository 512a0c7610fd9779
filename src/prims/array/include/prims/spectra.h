#pragma once
// The spectral arrays: the transform and its inverse (1195, 1196) and the conversions between the
// real/imaginary and the magnitude/phase forms (1197, 1198). Inputs 0 and 1 are the two arrays of
// the first form, input 2 the trigger; outputs 0 and 1 the two arrays of the result, kept and
// saved by the component. Run on whichever thread pushes the trigger, under its lock; nothing is
// locked here.
#include <cstdint>

#include "model/inst.h"

class CInstSpectrum : public CInst {
 public:
  enum class Kind { kFft, kIfft, kToMagPhase, kFromMagPhase };

  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  // Records: int32 count and the floats of the first result, then those of the second, in every
  // version.
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  const CFloatArray& First() const { return m_first; }
  const CFloatArray& Second() const { return m_second; }

 protected:
  CInstSpectrum(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, Kind kind)
      : CInst(typeId, engine, parent, x, y), m_kind(kind) {}

 private:
  // False (nothing kept, nothing sent) when there is nothing to transform or the inputs are
  // larger than the element cap.
  bool Transform(CFloatArray& a, CFloatArray& b);
  Kind m_kind;
  CFloatArray m_first;
  CFloatArray m_second;
};

class CInstFloatArrayFFT final : public CInstSpectrum {
 public:
  static constexpr int kTypeId = 1195;
  CInstFloatArrayFFT(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstSpectrum(typeId, engine, parent, x, y, Kind::kFft) {}
};
class CInstFloatArrayIFFT final : public CInstSpectrum {
 public:
  CInstFloatArrayIFFT(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstSpectrum(typeId, engine, parent, x, y, Kind::kIfft) {}
};
class CInstFloatArrayToMagPhase final : public CInstSpectrum {
 public:
  CInstFloatArrayToMagPhase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstSpectrum(typeId, engine, parent, x, y, Kind::kToMagPhase) {}
};
class CInstFloatArrayFromMagPhase final : public CInstSpectrum {
 public:
  CInstFloatArrayFromMagPhase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstSpectrum(typeId, engine, parent, x, y, Kind::kFromMagPhase) {}
};
