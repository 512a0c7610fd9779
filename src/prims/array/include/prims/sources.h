#pragma once
// Components that depend on something outside the schematic's values: the random numbers (483)
// from a per-thread generator, pitch to frequency (283) at the engine's sample rate, and float to
// poly (19), which places a float into the data memory of compiled poly code. Random and pitch
// run on whichever thread pushes or pulls; float to poly inside the engine's compile and voice
// passes, under g_engineMutex.
#include <cstdint>
#include <optional>

#include "engine/listeners.h"
#include "model/inst.h"

namespace prims {
// The thread's random generator: state · 214013 + 2531011 (mod 2^32), answering bits 16 to 30.
// The state starts at 1 on every thread.
int32_t DrawRandom();
void SeedRandom(uint32_t seed);
}  // namespace prims

// Input 0 draws (once per stamp), input 1 seeds (0: the wall clock's seconds); output 0 the
// number. Records: int32 value, in every version.
class CInstFloatRand final : public CInst {
 public:
  CInstFloatRand(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;

 private:
  int32_t m_lastStamp = -1;
  int32_t m_value;
};

// Output 0: 2^((pitch − 57) / 12) · 440 / rate, in cycles per sample (44100 without an engine).
// Sent anew whenever the engine's sample rate changes, while active.
class CInstFloatPitchToFreq final : public CInst, public ISampleRateListener {
 public:
  CInstFloatPitchToFreq(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstFloatPitchToFreq() override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void SampleRateChanged() override;
  void Activate() override;
  void Deactivate() override;
  void InsertIntoSchematic() override;
  void RemoveFromSchematic() override;
};

// A stream component without code: 16 bytes (four lanes) of data memory per pass, filled with
// input 0 when a sound process initialises its data. Nothing is written before an offset was
// allocated or where the offset lies outside the process's data memory.
class CInstFloatToPoly final : public CInst {
 public:
  CInstFloatToPoly(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInst(typeId, engine, parent, x, y) {}
  void R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t index) override;
  int32_t R2L_GetOffset(int32_t stamp, int16_t index) override;
  void R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;

 private:
  std::optional<int32_t> m_offset;
  int32_t m_allocationPass = -1;
  int32_t m_initPass = -1;
};
