#pragma once
// The plug-in object of the VST3 deliverable: one per plug-in instance, created by the factory and
// reference counted by the host. It is processor and controller in one (a single-component
// effect) and the owner of one engine, which it rebuilds from the process-wide exported schematic
// stream when it is constructed.
//
// Threads: construction, destruction and every controller call run on the host's UI thread (the
// controller calls under the UI lock); process, setupProcessing and setActive on the host's audio
// (or processing) thread. The engine calls the IVstPlugin operations from the thread that runs
// the schematic part that makes them.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/synth_faces.h"
#include "platform/vst3/effect.h"

class CArchive;
class CInstCustom;
class CInstPresetManager;
class CSynth;
class CVst3Editor;
struct MidiMessage;

// What a construction that cannot build its instance throws (the factory's create function
// catches it and every other exception, and answers no instance).
class CVst3LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CVst3Synth : public Vst::SingleComponentEffect, public IVstPlugin, public SynthOwnerInterface {
 public:
  static constexpr int kMaxChannels = 64;
  // Larger states are refused before anything is allocated.
  static constexpr int32_t kLargestState = 256 * 1024 * 1024;
  static constexpr Vst::ParamID kPresetParameterBit = 0x8000;
  // MIDI waiting for the host beyond this is dropped (no process call empties the queue). The
  // queue is reserved at this size, so that queuing on the audio thread never allocates.
  static constexpr size_t kLargestHostMidiQueue = 4096;

  // Host UI thread. Builds the whole instance from g_schematicStream; throws CVst3LoadError (a
  // missing or damaged stream) or the archive and model exceptions of a damaged record, after
  // putting g_timersBlocked back and deleting what it built.
  CVst3Synth();
  // Host UI thread (the host's last release).
  ~CVst3Synth() override;

  // ---- IPluginBase / IEditController / IComponent (host UI thread) ----
  Vst::tresult PLUGIN_API initialize(Vst::FUnknown* context) override;
  Vst::tresult PLUGIN_API terminate() override;
  Vst::tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override;
  // "editor": a new editor view (each view its own window); null for another name, or when the
  // exported module has no front panel (a 0 x 0 view).
  Vst::IPlugView* PLUGIN_API createView(Vst::FIDString name) override;
  Vst::tresult PLUGIN_API setState(Vst::IBStream* state) override;
  Vst::tresult PLUGIN_API getState(Vst::IBStream* state) override;
  void editorAttached(Vst::EditorView* view) override { m_editor = view; }
  void editorRemoved(Vst::EditorView* view) override {
    if (m_editor == view) m_editor = nullptr;
  }
  // The view is being destroyed: it leaves the list of views.
  void editorDestroyed(Vst::EditorView* view) override;

  // ---- IAudioProcessor / IComponent (host audio or processing thread) ----
  Vst::tresult PLUGIN_API setActive(Vst::TBool state) override;
  Vst::tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, Vst::int32 numIns,
                                             Vst::SpeakerArrangement* outputs, Vst::int32 numOuts) override;
  Vst::uint32 PLUGIN_API getLatencySamples() override { return static_cast<Vst::uint32>(m_latency.load()); }
  Vst::tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override;
  Vst::tresult PLUGIN_API setProcessing(Vst::TBool) override { return Vst::kResultOk; }
  Vst::tresult PLUGIN_API process(Vst::ProcessData& data) override;

  // ---- IVstPlugin (engine) ----
  int32_t GetVersion() override;
  void ClearFlag() override { m_outputMuted.store(false); }
  void SetFlag() override { m_outputMuted.store(true); }
  void ProgramChanged() override;
  void BeginEndEdit(int32_t parameter, bool begin) override;
  void PerformEdit(int32_t parameter, float value) override;
  // Any thread: queues the message for the next process call.
  void SendMidiToHost(const MidiMessage& message) override;
  // Any thread: the exported module's panel changed its size; the attached editor tells the host
  // on the UI thread (posted to the UI run loop from other threads).
  void ResizeEditor() override;
  // Any thread.
  void LatencyChanged(int32_t samples) override;

  // ---- SynthOwnerInterface ----
  void SetOwnerMode(int32_t) override {}

  // ---- queries (tests and the editor host) ----
  CSynth* GetSynth() const { return m_synth; }
  CInstCustom* GetModule() const { return m_module; }
  CInstPresetManager* GetPresetManager() const { return m_presetManager; }
  bool IsOutputMuted() const { return m_outputMuted.load(); }
  // The lengths of the slices the last process call ran, at most kSliceRecord of them (tests).
  static constexpr int kSliceRecord = 32;
  std::vector<int32_t> GetLastSlices() const {
    return std::vector<int32_t>(m_lastSlices, m_lastSlices + m_lastSliceCount);
  }

  // The host event as a MIDI message: note on (note off for velocity 0) and note off with the
  // velocity rounded to 0..127; any other event is the empty message.
  static MidiMessage ConvertHostNoteEvent(const Vst::Event& event);
  // The output event of a MIDI message (note on, note off, controller); false for other messages.
  static bool ConvertMidiToHostEvent(const MidiMessage& message, Vst::Event& event);

 private:
  void LoadPlugin(CArchive& ar);
  void WireHostConnectors();
  void DeleteEngine();
  void DeclareBuses();
  void UpdateParametersFromManager();
  void RedrawModule();
  void RunSlice(Vst::ProcessData& data, int32_t start, int32_t length);
  void GatherChannels(Vst::AudioBusBuffers* buses, int32_t busCount, int wanted, float** pointers) const;
  void ProcessContextUpdate(const Vst::ProcessContext& context);
  void FlushHostMidi(Vst::IEventList* out);
  void ResizeAttachedEditor();

  std::atomic<bool> m_initialized{false};
  std::atomic<bool> m_outputMuted{false};
  std::vector<Vst::Event> m_hostMidiOut;
  std::mutex m_hostMidiOutLock;
  CSynth* m_synth = nullptr;
  CInstCustom* m_module = nullptr;
  CInstPresetManager* m_presetManager = nullptr;
  bool m_inParameterUpdate = false;
  std::atomic<int32_t> m_latency{0};
  float* m_inputBuffers[kMaxChannels] = {};
  float* m_outputBuffers[kMaxChannels] = {};
  bool m_firstBlockAfterActivation = false;
  bool m_lastPlaying = false;
  bool m_sampleRateChanged = false;
  double m_lastTempo = 0.0;
  Vst::EditorView* m_editor = nullptr;
  // Every editor view made and not yet destroyed (UI thread).
  std::vector<CVst3Editor*> m_views;
  int32_t m_lastSlices[kSliceRecord] = {};
  int m_lastSliceCount = 0;
};

// The factory's create function: a new instance through its IAudioProcessor face, or null when
// it cannot be built (no exception leaves it; the reason is reported as a message box).
Vst::FUnknown* CreateVst3Synth(void* context);
// The factory of the deliverable: one class from g_pluginInfo. The first call creates it; later
// calls add a reference to the same factory until the host releases it.
Vst::IPluginFactory* GetVst3PluginFactory();
