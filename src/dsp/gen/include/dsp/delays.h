#pragma once
// Delays: the one-sample delay (30, double 1143), which reads in the section's first stage what
// it stored in the last one, so its output never depends on the current sample of its input; and
// the ring delay (77, double 1141) through a ring of 262,144 slots of four lanes that the
// component owns. A setting n on input 1 delays by n + 1 samples (n clamped to 1..262143); every
// reading of the setting clears the ring, and so does every voice set-up and data pass.
//
// Kept as the stored schematics expect: the ring is shared by every sound process that runs the
// component's code, each at its own read position, so in a poly section the voices of different
// processes read and write one ring. Only lane 0 of the read position is used: one position for
// all four lanes.
#include <cstdint>
#include <memory>

#include "dsp/gen_base.h"

class CInstStreamDelaySample final : public CInstStreamGenBase {
 public:
  CInstStreamDelaySample(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstStreamGenBase("CInstStreamDelaySample", typeId, engine, parent, x, y) {}
};
class CInstStreamDelaySampleDouble final : public CInstStreamGenBase {
 public:
  CInstStreamDelaySampleDouble(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstStreamGenBase("CInstStreamDelaySampleDouble", typeId, engine, parent, x, y) {}
};

class CInstStreamRingDelay : public CInstStreamGenBase {
 public:
  static constexpr int32_t kSlots = 262144;
  static constexpr int32_t kMaxSetting = kSlots - 1;
  static constexpr int32_t kInitialSetting = 40;

  // The compiling thread after a plug-in schematic is built (the engine's re-link list): the
  // stream re-link from input 0, then the setting read with the same stamp.
  void ReLinkStreamInputs() override;
  // Any input, on the thread that delivers the trigger: the setting read with its stamp.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void R2L_InitSound(int32_t pass, CPolyVoiceSetup* setup, int16_t index) override;
  void R2L_InitData(int32_t pass, CSoundProcess* process, int16_t index) override;

  int32_t GetDelayBytes() const { return m_delayBytes; }
  int32_t GetSlotBytes() const { return m_slotBytes; }

 protected:
  CInstStreamRingDelay(const char* className, int32_t slotBytes, int typeId, CSynth* engine, CInstCustom* parent,
                       int x, int y);

 private:
  // Under g_engineMutex: n from input 1 (0 unlinked) clamped to 1..262143, the delay bytes n
  // slots, the ring cleared. Nothing without an engine.
  void ReadDelaySetting(int32_t stamp);
  void ClearRing();

  int32_t m_slotBytes;
  std::unique_ptr<uint8_t[]> m_storage;
  uint8_t* m_ring = nullptr;  // m_storage aligned to 32 bytes
  alignas(16) int32_t m_delayBytes;
};

class CInstStreamDelay final : public CInstStreamRingDelay {
 public:
  CInstStreamDelay(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstStreamRingDelay("CInstStreamDelay", 16, typeId, engine, parent, x, y) {}
};
class CInstStreamDelayDouble final : public CInstStreamRingDelay {
 public:
  CInstStreamDelayDouble(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstStreamRingDelay("CInstStreamDelayDouble", 32, typeId, engine, parent, x, y) {}
};
