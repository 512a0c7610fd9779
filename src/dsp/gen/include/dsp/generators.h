#pragma once
// The stream primitives that make a signal from a phase or a count: the phase ramp (32), the
// table sine (33, double 1148), the band-limited sawtooth (27, and the retired 72, 157 and 196
// that become 27; double 1149) and triangle (165, double 1150) and the sample counter (343,
// double 1144). Each is one fixed template assembled once per process under its class name; every
// component runs a clone, and all four lanes run independently.
//
// Frequencies are fractions of half the sample rate: the phase, in cycles, advances by half the
// frequency input each sample.
//
// The counter's block is state of the component, not of the sound process: every process that
// runs its code advances the same block, so in a poly section that needs several processes (the
// voices of different processes) it advances once per process per sample. It is zero at
// construction, cleared by a trigger on its reset input, and never reset by a compile, a data
// pass or a voice start.
#include <cstdint>
#include "dsp/gen_base.h"

#define QX_GENERATOR_CLASS(NAME)                                          \
  class NAME final : public CInstStreamGenBase {                        \
   public:                                                                \
    NAME(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)   \
        : CInstStreamGenBase(#NAME, typeId, engine, parent, x, y) {}      \
  };
QX_GENERATOR_CLASS(CInstStreamRamp)
QX_GENERATOR_CLASS(CInstStreamOscSine)
QX_GENERATOR_CLASS(CInstStreamOscSineDouble)
QX_GENERATOR_CLASS(CInstStreamOscSaw)
QX_GENERATOR_CLASS(CInstStreamOscSawDouble)
QX_GENERATOR_CLASS(CInstStreamOscTriangle)
QX_GENERATOR_CLASS(CInstStreamOscTriangleDouble)
#undef QX_GENERATOR_CLASS

// The sample counter: out0 is the block, then every lane of the block grows by 1. The block is
// written in place through the named address "p_counter" (16 bytes; the double variant 32).
class CInstStreamCounterBase : public CInstStreamGenBase {
 public:
  // Input 0 (any thread that delivers the trigger): every lane of the block becomes 0. Taken
  // under g_engineMutex, so a reset never meets a running block.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  const void* GetBlock() const { return m_block; }

 protected:
  CInstStreamCounterBase(const char* className, int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

 private:
  alignas(16) double m_block[4] = {};
};

class CInstStreamCounter final : public CInstStreamCounterBase {
 public:
  CInstStreamCounter(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstStreamCounterBase("CInstStreamCounter", typeId, engine, parent, x, y) {}
};
class CInstStreamCounterDouble final : public CInstStreamCounterBase {
 public:
  CInstStreamCounterDouble(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstStreamCounterBase("CInstStreamCounterDouble", typeId, engine, parent, x, y) {}
};
