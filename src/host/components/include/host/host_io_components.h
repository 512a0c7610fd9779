#pragma once
// The components through which audio and MIDI cross between the plug-in host and the schematic,
// as far as the engine's wiring of an exported module and its MIDI road use them: they live in
// the engine's root module and the engine keeps one reference to each kind.
//
// The audio components carry their channel connectors and the host's channel pointers of the
// current slice: the host audio input is a stream component whose code reads the host samples,
// the host audio output is the mono output section whose block function the engine runs.
#include <cstdint>

#include <vector>

#include "dsp/output_section.h"
#include "dsp/stream_base.h"
#include "engine/synth_faces.h"
#include "model/inst.h"

class ComponentFactory;

// Host audio in (type 207): one Mono output per host input channel. Its code copies the host
// sample of the current slice index into the four lanes of each output, for the first 64
// channels, and moves the index on; without host buffers or past the slice it does nothing.
class CInstStreamVstInput : public CInstStreamBase, public IHostAudioInput {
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
  // Audio thread, under g_engineMutex: the slice. Channels (the outputs, at most 64) with the
  // outputs' offsets, current index first, last index first + count, the channel pointers.
  void SetHostInputs(float** inputs, int firstSample, int count) override;
  int GetChannelCount() override { return static_cast<int>(GetOutputCount()); }
  CInst* GetInputComponent() override { return this; }

  // Read by the code through their patched addresses.
  int32_t m_channels = 0;
  int32_t m_curIndex = 0;
  int32_t m_lastIndex = 0;
  float** m_buffers = nullptr;
  int32_t m_outOffsetArray[kMaxChannels] = {};

 private:
  CSynth* m_engine;
};

// Host audio out (type 332): one Mono input per host output channel; the engine's main output
// section while it is the host audio output.
class CInstStreamVstOutput : public CInst, public IHostAudioOutput {
 public:
  static constexpr int kTypeId = 332;
  // Records itself as its engine's host audio output.
  CInstStreamVstOutput(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstStreamVstOutput() override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  // A change upstream rebuilds the section's code once per stamp (not while compiling is
  // suppressed) and runs its init code.
  void L2R_StreamReLink(int32_t stamp, bool flag, int16_t index) override;
  // The input re-resolves its type as Mono, whatever is linked to it.
  void L2R_ReLink(int32_t stamp, int16_t index) override;
  // The host output consumes every stream linked to it: a poly section feeding it is in use.
  bool L2R_StreamIsActive(int32_t, int16_t) override { return true; }

  // A new Mono input with the next index; null outside an engine.
  CConnectorIn* AddChannelInput() override;
  int GetChannelCount() override { return static_cast<int>(GetInputCount()); }
  // Audio thread, under g_engineMutex: the slice's channel pointers and the replace flag.
  void SetHostBuffers(float** outputs, bool replace) override {
    m_hostOutputs = outputs;
    m_replace = replace;
  }

  void Reserved() override {}
  void CreateSoundProcess() override { m_section.CreateSoundProcess(m_section.GetLaidOutSize()); }
  CSoundProcess* GetSoundProcess() override { return m_section.GetSoundProcess(); }
  void ResetLanes() override { m_section.ResetLanes(); }
  bool IsCodeReady() override { return m_section.IsCodeBuilt(); }
  // The section's code, then each input's source address in the process (null for an input
  // that no stream feeds).
  void BuildCode(int32_t stamp) override;
  void Compile() override { m_section.Compile(); }
  void InitData(int32_t passId) override { m_section.InitData(passId); }
  int64_t GetSampleCounter() override { return m_section.GetSampleIndex(); }
  void RunInitCode() override { m_section.RunInitCode(); }
  void ProcessBlock(int firstSample, int count, int channelCount) override {
    m_section.ProcessBlock(firstSample, count, channelCount);
  }
  // Lane 0 of each input's cell into output channel i at the sample (replaced or added); an input
  // without a source gives 0 (replace) or nothing (add); null channel pointers are skipped.
  void WriteSample(int sampleIndex, int channelCount) override;
  CInst* GetOutputComponent() override { return this; }

  bool GetReplace() const { return m_replace; }
  CMonoOutputSection& GetSection() { return m_section; }
  const std::vector<const float*>& GetSourceAddresses() const { return m_sources; }

 private:
  CSynth* m_engine;
  CMonoOutputSection m_section{this, this};
  std::vector<const float*> m_sources;
  int32_t m_lastReLinkStamp = -1;
  bool m_replace = true;
  float** m_hostOutputs = nullptr;
};

// The second-host stream input (type 500): two Mono outputs that play two 16384-sample rings in
// all four lanes, one sample per block-function call; registered with its engine.
class CInstStreamVavideIn : public CInstStreamBase {
 public:
  static constexpr int kTypeId = 500;
  static constexpr int kRingSize = 16384;
  CInstStreamVavideIn(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstStreamVavideIn() override;
  void Activate() override;
  void Deactivate() override;

  float* GetBuffer(int i) { return i ? m_buffer1 : m_buffer0; }
  int32_t GetCounter() const { return m_counter; }

 private:
  alignas(16) float m_buffer0[kRingSize] = {};
  alignas(16) float m_buffer1[kRingSize] = {};
  alignas(16) int32_t m_counter = 0;
};

// Host MIDI in (type 6): each host message leaves output 0 at the sample it arrived at.
class CInstMidiVstInput : public CInst, public IHostMidiInput {
 public:
  static constexpr int kTypeId = 6;
  // Records itself as its engine's host MIDI input when the engine has none yet (one made for an
  // exported module's MIDI input, placed in a schematic or read from a file), under the engine
  // lock; a further one stays unrecorded and receives nothing.
  CInstMidiVstInput(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  // The engine forgets it (when it is the recorded one), under the engine lock.
  ~CInstMidiVstInput() override;
  // A copy of the message, due at the scheduler's clock, aimed at output 0, on the audio-clock
  // heap; the event comes from a fixed pool while it has room (no allocation on the audio
  // thread). Nothing outside an engine.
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

// The templates of the host audio input and the second-host input.
const char* HostAudioInputTemplate();
const char* SecondHostInputTemplate();

// The component factory's registrar for the five classes (ComponentFactory::AddRegistrar).
void RegisterHostIoComponentCreators(ComponentFactory& factory);
