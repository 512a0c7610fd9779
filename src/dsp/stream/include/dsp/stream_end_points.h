#pragma once
// Stream end points that turn samples into event-level values: the latest sample of a mono
// stream as a Float (type 227), and the last n samples of one to eight mono streams as float
// arrays (types 233, 553, 554, 555 for 1, 2, 4 and 8 channels). Their code writes into state of
// the component (named addresses patched into its clone); they join the engine's end-point list
// while active, so the main output section lays them out, compiles and initialises them.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/stream_base.h"
#include "engine/listeners.h"

// The templates: the float end point's and the array recorder's for 1 to 8 channels.
const char* StreamToFloatTemplate();
std::string StreamToFloatArrayTemplate(int channels);

// The code-facing end-point passes forward to the component's own passes.
#define QX_END_POINT_PASSES                                                                              \
  void Compile(int32_t pass, int32_t stageIndex, uint8_t* code, int32_t& position) override {          \
    CompilePass(pass, stageIndex, code, position);                                                       \
  }                                                                                                      \
  void AllocateOffsets(int32_t pass, int32_t& cursor) override { AllocateOffsetsPass(pass, cursor); }   \
  void InitData(int32_t pass, CSoundProcess* process) override { InitDataPass(pass, process); }

class CInstStreamToFloat final : public CInstStreamBase, public IStreamEndPoint {
 public:
  static constexpr int kTypeId = 227;
  CInstStreamToFloat(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstStreamToFloat() override;

  QX_END_POINT_PASSES
  void Deactivate() override;
  void Activate() override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  // Any input: sends the current sample on output 0 when it differs from the last one sent (a NaN
  // always does) or nothing was sent yet.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void L2R_StreamReLink(int32_t pass, bool flag, int16_t index) override;
  bool L2R_StreamIsActive(int32_t, int16_t) override { return true; }

  // The value the code stored last (read on the trigger's thread without a lock).
  float GetCurrent() const;

 private:
  alignas(16) float m_current = 0.0f;
  float m_lastSent = 0.0f;
  bool m_sendNext = true;
};

class CInstStreamToFloatArray final : public CInstStreamBase, public IStreamEndPoint {
 public:
  static constexpr int32_t kMaxSamples = 44100;
  static constexpr int32_t kDefaultSamples = 1024;
  CInstStreamToFloatArray(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstStreamToFloatArray() override;

  QX_END_POINT_PASSES
  void Deactivate() override;
  void Activate() override;
  void ReLinkStreamInputs() override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  // Input n + 1: the last count samples of every channel, oldest first, sent on outputs 0 to n - 1.
  // Input n: the count update.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void L2R_StreamReLink(int32_t pass, bool flag, int16_t index) override;
  bool L2R_StreamIsActive(int32_t, int16_t) override { return true; }

  int GetChannelCount() const { return m_channels; }
  int32_t GetSampleCount() const { return m_sampleCount; }

 private:
  void UpdateCount(int32_t stamp);

  int m_channels;
  std::vector<float> m_recording;
  std::vector<float> m_snapshot;
  alignas(16) int32_t m_writeIndex = 0;
  alignas(16) int32_t m_sampleCount = kDefaultSamples;
  CFloatArray m_arrays[8];
};

#undef QX_END_POINT_PASSES
