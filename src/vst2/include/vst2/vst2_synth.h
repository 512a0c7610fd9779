#pragma once
// The plug-in object of the VST2 deliverable: one per plug-in instance, made by the entry point
// and deleted by the kit when the host closes it. It owns one engine, built from the exported
// schematic stream with the load the VST3 face uses (host/plugin_load.h), and answers the host
// on programs, parameters, chunks, pins, names and capabilities through the module's preset
// manager.
//
// Threads: construction, destruction, programs, parameters, chunks, names and the editor calls
// come on the host's UI thread; processEvents, process, processReplacing, suspend and resume on
// its audio thread (they never overlap each other). The engine calls the IVstPlugin operations
// from the thread that runs the schematic part that makes them.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/synth_faces.h"
#include "platform/vst2/audioeffectx.h"

class CArchive;
class CInstCustom;
class CInstPresetManager;
class CSynth;
struct MidiMessage;

// What a construction that cannot build its instance throws (the entry point catches it and
// every other exception, and answers no effect).
class CVst2LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CVst2Synth : public AudioEffectX, public IVstPlugin, public SynthOwnerInterface {
 public:
  // Host events waiting for their sample and MIDI waiting for the host beyond these are dropped;
  // both are reserved at this size, so the audio thread never allocates.
  static constexpr size_t kLargestEventQueue = 4096;
  static constexpr size_t kLargestMidiOutQueue = 4096;
  // Host channels on either side; a module with more audio pins is refused.
  static constexpr int kMaxChannels = 256;
  // Request mask of the time info: transport changed and playing, musical position, tempo, bars
  // and time signature valid.
  static constexpr VstInt32 kTimeInfoRequest = 0x2E03;
  // The longest `close` waits for a listener that holds it.
  static constexpr int kCloseWaitMs = 5000;
  // Texts that fill their buffer: program names and parameter texts take at most this many
  // characters before their terminating zero.
  static constexpr size_t kProgramTextLength = 24;
  static constexpr size_t kParameterTextLength = 24;

  // Host UI thread. Reads g_schematicStream from its start, then releases it and clears the
  // container-loaded flag. Throws CVst2LoadError (no stream) or the archive and model exceptions
  // of a damaged record, after deleting what it built. Counts below 0 are taken as 0.
  CVst2Synth(audioMasterCallback audioMaster, VstInt32 programs, VstInt32 parameters);
  ~CVst2Synth() override;

  // ---- kit operations, host UI thread ----
  void close() override;
  void setParameter(VstInt32 index, float value) override;  // also the host's audio thread
  float getParameter(VstInt32 index) override;
  VstInt32 getProgram() override;
  void setProgram(VstInt32 program) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  void getParameterLabel(VstInt32 index, char* label) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterName(VstInt32 index, char* text) override;
  VstInt32 getChunk(void** data, bool isPreset) override;
  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
  bool canParameterBeAutomated(VstInt32 index) override;
  bool string2parameter(VstInt32 index, char* text) override;
  bool getParameterProperties(VstInt32 index, VstParameterProperties* p) override;
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
  bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output) override;
  bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) override;
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override { return m_vendorVersion; }
  VstInt32 zodIz(char* text) override;
  VstPlugCategory getPlugCategory() override { return static_cast<VstPlugCategory>(m_category); }
  // The editor calls of platform/vst2/editor_pixels.h (index kQxVendorEditor); 0 for any other.
  VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

  // ---- kit operations, host audio thread ----
  void suspend() override;
  void resume() override;
  void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
  void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
  VstInt32 processEvents(VstEvents* events) override;

  // ---- IVstPlugin (engine) ----
  int32_t GetVersion() override { return m_vendorVersion; }
  void ClearFlag() override { m_outputMuted.store(false); }
  void SetFlag() override { m_outputMuted.store(true); }
  void ProgramChanged() override { updateDisplay(); }
  // Any thread: the host hears the editor's new size (sizeWindow) on the UI thread, posted there
  // from any other; the window follows.
  void ResizeEditor() override;
  void BeginEndEdit(int32_t parameter, bool begin) override;
  void PerformEdit(int32_t parameter, float value) override;
  // Any thread: queues the message for the end of the next block call.
  void SendMidiToHost(const MidiMessage& message) override;
  void LatencyChanged(int32_t samples) override;

  // The host's UI thread: sizeWindow with the editor's rectangle, the window resized to it.
  void ResizeEditorWindow();

  // ---- SynthOwnerInterface ----
  void SetOwnerMode(int32_t) override {}

  // ---- queries (tests) ----
  CSynth* GetSynth() const { return m_synth; }
  CInstCustom* GetModule() const { return m_module; }
  CInstPresetManager* GetPresetManager() const { return m_presetManager; }
  bool IsOutputMuted() const { return m_outputMuted.load(); }
  // Whether the exported module shows a front panel (of a size above 0 x 0): the effect then
  // has an editor, or the entry point refuses it.
  bool HasFrontPanel() const;
  // The lengths of the slices the last block call ran, at most kSliceRecord of them (tests).
  static constexpr int kSliceRecord = 32;
  std::vector<int32_t> GetLastSlices() const {
    return std::vector<int32_t>(m_lastSlices, m_lastSlices + m_lastSliceCount);
  }
  size_t QueuedEventCount() const { return m_events.size() - m_eventHead; }
  // Effects of the process that are alive (made and not yet destroyed).
  static int LiveEffectCount();

  // A host MIDI event as the engine's message: status = byte 0 & 0xF0, channel = (byte 0 & 0x0F)
  // + 1, data bytes & 0x7F.
  static MidiMessage ConvertHostMidiEvent(const VstMidiEvent& event);
  // A message as the event the host gets: type 1, byte size 32, data byte 0 = status | (channel
  // - 1) & 0x0F (channel 0 adds nothing), data bytes 1 and 2; everything else 0.
  static VstMidiEvent ConvertMidiToHostEvent(const MidiMessage& message);

 private:
  void LoadPlugin(CArchive& ar);
  void DeleteEngine();
  bool ProgramsAvailable() const;
  void UpdateTimeInfo();
  void ProcessBlock(float** inputs, float** outputs, VstInt32 frames, bool replacing);
  void ProcessSubBlock(float** inputs, float** outputs, int32_t start, int32_t length, bool replacing);
  void DeliverEvent(const VstMidiEvent& event);
  void FlushMidiOut();

  bool m_counted = false;
  bool m_resumePending = true;
  bool m_soundOffPending = true;
  std::atomic<bool> m_parameterGuard{false};
  bool m_lastPlaying = false;
  double m_lastSampleRate = 0.0;
  double m_lastTempo = 0.0;
  VstInt32 m_hostReceivesMidi = 0;
  std::atomic<bool> m_outputMuted{false};
  int16_t m_programCount = 0;
  int16_t m_parameterCount = 0;
  std::string m_effectName;
  std::string m_vendor;
  int32_t m_category = kPlugCategEffect;
  int32_t m_initialDelay = 0;
  int32_t m_vendorVersion = 0;
  CSynth* m_synth = nullptr;
  CInstCustom* m_module = nullptr;
  CInstPresetManager* m_presetManager = nullptr;
  std::vector<std::string> m_inputPins;
  std::vector<std::string> m_outputPins;
  // Host events waiting for their sample, in arrival order from m_eventHead on.
  std::vector<VstMidiEvent> m_events;
  size_t m_eventHead = 0;
  // Filled by SendMidiToHost under m_midiOutLock; swapped into the block storage by the flush.
  std::vector<VstMidiEvent> m_midiOut;
  std::mutex m_midiOutLock;
  std::vector<VstMidiEvent> m_sentEvents;     // what the last event block points to
  std::vector<uint8_t> m_sentBlock;           // the VstEvents record handed to the host
  float* m_inputBuffers[kMaxChannels] = {};
  float* m_outputBuffers[kMaxChannels] = {};
  int32_t m_lastSlices[kSliceRecord] = {};
  int m_lastSliceCount = 0;
  VstSpeakerArrangement m_inputArrangement{};
  VstSpeakerArrangement m_outputArrangement{};
};
