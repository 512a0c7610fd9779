#pragma once
// The engine's processing: the host and device blocks, the sound processes on the active list,
// suspend and resume, the voice component and all sound off, the sample rate and the device
// blocks' load, the code faults with their crash report, and the compile of the main output
// section with the poly sections' passes. CSynth owns it (as a base); it reaches its engine through
// ISynthProcessingEngine.
//
// Threads: every entry point says which thread calls it (see engine/synth.h).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "asm/code_fault.h"
#include "engine/synth_faces.h"
#include "engine/walk_list.h"

class CInst;
class CRuntimeRegistry;
class CSoundProcess;
class CSynthDevices;
class CTimedEventScheduler;

// What the processing needs of its engine.
class ISynthProcessingEngine {
 public:
  // The engine's scheduler and run-time registry (the registry is null once the engine has
  // dropped it while it closes).
  virtual CTimedEventScheduler& ProcessingScheduler() const = 0;
  virtual CRuntimeRegistry* ProcessingRegistry() const = 0;
  // The engine's devices: the host and sound-card components the blocks render into.
  virtual const CSynthDevices& ProcessingDevices() const = 0;
  // A new event stamp of the engine, and the counter without a new stamp. Any thread.
  virtual int32_t ProcessingNewEventStamp() = 0;
  virtual int32_t ProcessingEventStampCounter() const = 0;
  // The view-refresh hold of a suspension, taken and given back (never below 0).
  virtual void ProcessingHoldViewRefresh() = 0;
  virtual void ProcessingReleaseViewRefresh() = 0;
  // The whole view with its navigator redrawn.
  virtual void ProcessingRedrawView() = 0;
  // The plug-in wrapper (null: none).
  virtual IVstPlugin* ProcessingPlugin() const = 0;
  // The host callback with a code and argument (nothing when none is set).
  virtual void ProcessingCallHost(int32_t code, void* argument) = 0;

 protected:
  ~ISynthProcessingEngine() = default;
};

class CSynthProcessing {
 public:
  // The first data offset of the main output section's layout.
  static constexpr int32_t kFirstDataOffset = 12528;

  explicit CSynthProcessing(ISynthProcessingEngine& engine) : m_engine(engine) {}
  CSynthProcessing(const CSynthProcessing&) = delete;
  CSynthProcessing& operator=(const CSynthProcessing&) = delete;

  // ---- sound processes ----
  // Sound processes on the engine's active list. Any thread, under g_engineMutex (taken here).
  void AddSoundProcess(CSoundProcess* process);
  void RemoveSoundProcess(CSoundProcess* process);
  bool HasSoundProcess(const CSoundProcess* process) const;
  size_t CountSoundProcesses() const { return m_soundProcesses.Size(); }

  // ---- blocks ----
  // Host audio thread: one host block (the slice from firstSample on). Allocates nothing.
  void ProcessHostBlock(float** inputs, float** outputs, int firstSample, int count, bool replace);
  // Audio thread, under g_engineMutex, from the block loop.
  void RenderHostOutput(float** outputs, int firstSample, int count, bool replace);
  void UpdateSoundProcesses(int sampleCount);
  // Audio thread (host, ASIO or DirectSound), without g_engineMutex: the buffered inputs before a
  // block, the stream end points after it.
  void NotifyBufferedInputs(int sampleCount);
  void NotifyEndPointsAfterBlock(int sampleCount);
  // ASIO thread, under g_engineMutex, from the block loop.
  void EndPointsBeforeDeviceBlock(int sampleCount);
  void EndPointsAfterDeviceBlock(int sampleCount);
  // DirectSound stream thread: the stream's blocks (interleaved stereo, signed 16-bit).
  void OnDirectSoundBlock(int16_t* buffer, int frameCount);
  void OnDirectSoundInput(const int16_t* buffer, int frameCount);
  // ASIO driver thread: the ASIO block behind OnAsioBlock, for the engine that owns ASIO.
  void ProcessAsioBlock(float** inputs, float** outputs, int count, int inputChannels, int outputChannels);
  // The device blocks' load. Any thread (read); written by the device block entries above.
  const CCpuLoadMeter& GetLoadMeter() const { return m_loadMeter; }
  bool HasActiveAudioOutput() const { return true; }

  // ---- suspend and resume ----
  // UI or host thread. Suspensions nest; each resume undoes what its suspend did. A full compile
  // asked for by a resume while an outer suspension still holds runs when the last one ends.
  void SuspendProcessing(bool keepPresetOutputs, bool mute, bool resetVoices);
  void ResumeProcessing(bool recompile, bool redraw, bool fullCompile);
  // Any thread.
  bool IsCompilePending() const { return m_compilePending; }
  bool IsSuspended() const { return m_suspendCount != 0; }
  int32_t GetSuspendCount() const { return m_suspendCount; }
  int32_t GetPresetOutputHoldCount() const { return m_presetOutputHold; }
  bool IsCompileSuppressed() const { return m_compileSuppressed; }
  // UI / loading thread.
  void SetCompileSuppressed(bool on) { m_compileSuppressed = on; }
  bool AreChangesSuppressed() const { return m_changesSuppressed; }

  // ---- voices, all sound off, playing state ----
  // The voice component, recorded and forgotten under g_engineMutex (taken here). Thread of its
  // construction or destruction.
  void SetVoiceComponent(IVoiceComponent* voices);
  void ClearVoiceComponent(IVoiceComponent* voices);
  IVoiceComponent* GetVoiceComponent() const { return m_voices; }
  // MIDI device thread or audio thread (an all-sound-off message), or UI thread. Acts once until
  // the flag is cleared; answers whether it acted.
  bool AllSoundOff();
  // Any thread.
  void ClearAllSoundOffFlag();
  // The host transport's playing state: the registry keeps it and the playing-state components
  // hear of a change. Audio thread (the host transport).
  void SetHostPlayingState(bool playing);
  // Any thread, under g_engineMutex (taken here).
  void ResetPlayingStateComponents();

  // ---- code faults ----
  // UI thread: the crash report of this engine's own code fault (none when its code never faulted).
  void ReportStreamCodeCrash();
  const std::string& GetCrashReport() const { return m_crashReport; }
  // Audio thread, from CallStreamCode: a fault of code that this engine ran.
  void RecordStreamCodeFault(const CodeFaultRecord& fault);

  // ---- sample rate ----
  // Any thread.
  float GetSampleRate() const { return m_sampleRate; }
  // Refuses (false, the rate in force stays) a rate that is not finite and above 0. Host thread
  // (the host's rate) or UI thread.
  bool SetSampleRate(float rate, bool force);
  void SyncSampleRate(bool force);

  // ---- compile ----
  // Any thread (the audio thread under g_engineMutex).
  IAudioOutputProcessing* GetMainOutput() const;
  CInst* GetMainOutputComponent() const;
  CSoundProcess* GetMainSoundProcess() const;
  int64_t GetMainOutputSampleCounter() const;
  // The plug-in audio output: the last choice of main output. UI or host thread.
  void SetPluginAudioOutput(IAudioOutputProcessing* output) { m_pluginAudioOutput = output; }
  // UI or host thread (the compile takes g_engineMutex).
  void CompileMainOutput(bool resetVoices);
  void Compile();
  bool IsCompiled() const { return m_compiled; }
  // Under g_engineMutex: the re-link passes of a resume or a change.
  void ReLinkMainOutput(int32_t passId);
  void ReLinkPolyEndPoints(int32_t passId);
  // Changed under g_engineMutex; walked by the compile and the re-link passes under it. Thread of
  // the end point's construction or destruction.
  void AddPolyToMonoEndPoint(CInst* endPoint);
  void RemovePolyToMonoEndPoint(CInst* endPoint);
  // Under g_engineMutex, from the compile.
  void PreparePolyEndPoints(int32_t passId, int32_t firstDataOffset);
  void NotifyPolyStartPoints(int32_t passId);
  bool IsNotifyingPasses() const { return m_notifyingPasses; }
  // Under g_engineMutex, from the compile.
  void NotifyMainSoundProcessListeners(CSoundProcess* process);
  // UI or host thread.
  void NotifyAudioDeviceListeners();

 protected:
  // The engine closes: processing stays suspended from here on and every voice ends. Host
  // thread (the instance's destruction), under g_engineMutex.
  void StopProcessingForClose();

 private:
  void SilenceHostSlice(float** outputs, int firstSample, int count) const;
  void CompileLocked(bool resetVoices);
  void EndAllVoicesAndResetPolyStarts();

  ISynthProcessingEngine& m_engine;
  std::recursive_mutex m_suspendMutex;
  int32_t m_suspendCount = 0;
  int32_t m_presetOutputHold = 0;
  // What each open suspend did, innermost last, so that its resume undoes exactly that.
  std::vector<uint8_t> m_suspendStack;
  float m_sampleRate = 44100.0f;
  bool m_compileSuppressed = false;
  bool m_changesSuppressed = false;
  IAudioOutputProcessing* m_pluginAudioOutput = nullptr;
  CWalkList<CSoundProcess> m_soundProcesses;  // under g_engineMutex
  bool m_compilePending = false;                // under g_engineMutex
  CodeFaultRecord m_codeFault;                  // under g_engineMutex
  bool m_compiled = false;
  std::vector<CInst*> m_polyToMonoEndPoints;
  bool m_notifyingPasses = false;
  std::string m_crashReport;
  IVoiceComponent* m_voices = nullptr;
  CCpuLoadMeter m_loadMeter;
};
