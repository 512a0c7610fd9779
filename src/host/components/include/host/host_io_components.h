#pragma once
// The components through which audio and MIDI cross between the plug-in host and the schematic,
// as far as the engine's wiring of an exported module and its MIDI road use them: they live in
// the engine's root module and the engine keeps one reference to each kind.
//
// The audio components carry their channel connectors and the host's channel pointers of the
// current slice; their stream code (reading host samples into the outputs, the output section's
// block function) comes with the stream components, so until then the host audio output reports
// no code and the engine writes silence.
#include <cstdint>

#include "engine/synth_faces.h"
#include "model/inst.h"

class ComponentFactory;

// Host audio in (type 207): one Mono output per host input channel.
class CInstStreamVstInput : public CInst, public IHostAudioInput {
 public:
  static constexpr int kTypeId = 207;
  static constexpr int kMaxChannels = 64;
  // Records itself as its engine's host audio input.
  CInstStreamVstInput(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstStreamVstInput() override;
  void Activate() override;
  void Deactivate() override;
  void InsertIntoSchematic() override;

  // A new Mono output with the next index; null outside an engine.
  CConnectorOut* AddChannelOutput() override;
  // The slice: channels (the outputs, at most 64), current index first, last index first + count.
  void SetHostInputs(float** inputs, int firstSample, int count) override;
  int GetChannelCount() override { return static_cast<int>(GetOutputCount()); }
  CInst* GetInputComponent() override { return this; }

  int32_t m_channels = 0;
  int32_t m_curIndex = 0;
  int32_t m_lastIndex = 0;
  float** m_buffers = nullptr;

 private:
  CSynth* m_engine;
};

// Host audio out (type 332): one Mono input per host output channel.
class CInstStreamVstOutput : public CInst, public IHostAudioOutput {
 public:
  static constexpr int kTypeId = 332;
  // Records itself as its engine's host audio output.
  CInstStreamVstOutput(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstStreamVstOutput() override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;

  // A new Mono input with the next index; null outside an engine.
  CConnectorIn* AddChannelInput() override;
  int GetChannelCount() override { return static_cast<int>(GetInputCount()); }
  void SetHostBuffers(float** outputs, bool replace) override {
    m_hostOutputs = outputs;
    m_replace = replace;
  }

  // The output section without code of its own yet.
  void Reserved() override {}
  void CreateSoundProcess() override {}
  CSoundProcess* GetSoundProcess() override { return nullptr; }
  void ResetLanes() override {}
  bool IsCodeReady() override { return false; }
  void BuildCode(int32_t) override {}
  void Compile() override {}
  void InitData(int32_t) override {}
  int64_t GetSampleCounter() override { return 0; }
  void RunInitCode() override {}
  void ProcessBlock(int, int, int) override {}
  void WriteSample(int, int) override {}
  CInst* GetOutputComponent() override { return this; }

  bool GetReplace() const { return m_replace; }

 private:
  CSynth* m_engine;
  float** m_hostOutputs = nullptr;
  bool m_replace = true;
};

// Host MIDI in (type 6): each host message leaves output 0 at the sample it arrived at.
class CInstMidiVstInput : public CInst, public IHostMidiInput {
 public:
  static constexpr int kTypeId = 6;
  CInstMidiVstInput(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstMidiVstInput() override;
  // A copy of the message, due at the scheduler's clock, aimed at output 0, on the audio-clock
  // heap. Nothing outside an engine.
  void PostMidiMessage(const MidiMessage& message) override;

 private:
  CSynth* m_engine;
};

// Host MIDI out (type 331): every message that reaches input 0 goes to the host.
class CInstMidiVstOutput : public CInst {
 public:
  static constexpr int kTypeId = 331;
  // Records itself as its engine's host MIDI output.
  CInstMidiVstOutput(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstMidiVstOutput() override;
  void L2R_Midi(int32_t stamp, const MidiMessage& message, int16_t index) override;

 private:
  CSynth* m_engine;
};

// The component factory's registrar for the four classes (ComponentFactory::AddRegistrar).
void RegisterHostIoComponentCreators(ComponentFactory& factory);
