#pragma once
// Pitch to frequency (35 single, 1151 double): note numbers in, frequencies out as a fraction of
// half the sample rate, (440 / rate) * 2^((n - 57) / 12), the power of two a truncated
// exponential series in the stream code. Each component keeps its own base-frequency block
// (440 / its engine's rate), rewritten on construction, activation and sample-rate changes, so
// engines at different rates keep their own tuning.
//
// Threads: the block is written by the thread that builds, activates or changes the rate and
// read by the compiled code on the audio thread.
#include <string>

#include "dsp/stream_base.h"
#include "engine/listeners.h"

// The template texts (constants written with ten decimals).
std::string PitchToFreqTemplate(bool isDouble);

class CInstStreamPitchToFreqBase : public CInstStreamBase, public ISampleRateListener {
 public:
  ~CInstStreamPitchToFreqBase() override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void Deactivate() override;
  void Activate() override;
  void SampleRateChanged() override { WriteBlock(); }

  // Lane 0 of the block as a double.
  double GetBlockValue() const;

 protected:
  CInstStreamPitchToFreqBase(bool isDouble, int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

 private:
  void WriteBlock();

  const bool m_double;
  alignas(16) unsigned char m_block[16] = {};
};

class CInstStreamPitchToFreq final : public CInstStreamPitchToFreqBase {
 public:
  CInstStreamPitchToFreq(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstStreamPitchToFreqBase(false, typeId, engine, parent, x, y) {}
};

class CInstStreamPitchToFreqDouble final : public CInstStreamPitchToFreqBase {
 public:
  CInstStreamPitchToFreqDouble(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstStreamPitchToFreqBase(true, typeId, engine, parent, x, y) {}
};
