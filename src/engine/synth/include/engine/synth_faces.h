#pragma once
// The faces through which the engine talks to its plug-in wrapper, its owner, its output
// sections, the host audio components, the MIDI device layer and the sound cards.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/block_target.h"  // CChannelArrayView, the device blocks' buffers
#include "engine/utilities.h"     // CCpuLoadMeter, which the device blocks feed

class CConnectorIn;
class CConnectorOut;
class CInst;
class CSynth;
class CSoundProcess;
class IPolyStreamStartPoint;
struct MidiMessage;

// Implemented by the plug-in wrapper; every operation defaults to nothing.
class IVstPlugin {
 public:
  virtual ~IVstPlugin() = default;
  virtual int32_t GetVersion() { return 1; }
  virtual void Reserved() {}
  virtual void ClearFlag() {}         // the engine resumed: stop muting
  virtual void SetFlag() {}           // the engine is suspended: mute
  virtual void ProgramChanged() {}
  virtual void ResizeEditor() {}
  virtual void BeginEndEdit(int32_t /*parameter*/, bool /*begin*/) {}
  virtual void PerformEdit(int32_t /*parameter*/, float /*value*/) {}
  virtual void SendMidiToHost(const MidiMessage&) {}
  virtual void LatencyChanged(int32_t /*samples*/) {}
};

// The object that owns an engine.
class SynthOwnerInterface {
 public:
  virtual ~SynthOwnerInterface() = default;
  virtual void SetOwnerMode(int32_t mode) = 0;
  virtual std::pair<int32_t, int32_t> GetOwnerInfo() { return {0, 0}; }
  // Focus mode on or off (the window's Escape key leaves it); the plug-ins do nothing.
  virtual void SetFocusMode(bool /*on*/) {}
};

// The face of every audio output section (host audio output, sound-card outputs, plug-in output).
class IAudioOutputProcessing {
 public:
  virtual ~IAudioOutputProcessing() = default;
  virtual void Reserved() = 0;
  virtual void CreateSoundProcess() = 0;
  virtual CSoundProcess* GetSoundProcess() = 0;
  virtual void ResetLanes() = 0;
  virtual bool IsCodeReady() = 0;
  virtual void BuildCode(int32_t stamp) = 0;
  virtual void Compile() = 0;
  virtual void InitData(int32_t passId) = 0;
  virtual int64_t GetSampleCounter() = 0;
  virtual void RunInitCode() = 0;
  virtual void ProcessBlock(int firstSample, int count, int channelCount) = 0;
  virtual void WriteSample(int sampleIndex, int channelCount) = 0;
  // The component that carries the section (its stream re-link runs on it).
  virtual CInst* GetOutputComponent() = 0;
};

// The host audio output component: an output section that writes into the host's buffers.
class IHostAudioOutput : public IAudioOutputProcessing {
 public:
  virtual void SetHostBuffers(float** outputs, bool replace) = 0;
  // The number of its inputs (host output channels).
  virtual int GetChannelCount() = 0;
  // One more Mono input (one more host output channel); null when it cannot take one.
  virtual CConnectorIn* AddChannelInput() { return nullptr; }
};

// The host audio input component.
class IHostAudioInput {
 public:
  virtual ~IHostAudioInput() = default;
  virtual void SetHostInputs(float** inputs, int firstSample, int count) = 0;
  // The number of its outputs (host input channels).
  virtual int GetChannelCount() = 0;
  virtual CInst* GetInputComponent() = 0;
  // One more Mono output (one more host input channel); null when it cannot take one.
  virtual CConnectorOut* AddChannelOutput() { return nullptr; }
};

// The host MIDI input component: queues a host message for its sample offset.
class IHostMidiInput {
 public:
  virtual ~IHostMidiInput() = default;
  virtual void PostMidiMessage(const MidiMessage& message) = 0;
};

// The engine's voice component (the host-driven voice allocation): told to end every voice
// whenever the engine resets its voices, under g_engineMutex.
class IVoiceComponent {
 public:
  virtual ~IVoiceComponent() = default;
  virtual void EndAllVoices() = 0;
};

// The MIDI device layer as the engine uses it. Until one is installed the system has no devices.
class IMIDIInReceiver;
class IMidiDeviceLayer {
 public:
  virtual ~IMidiDeviceLayer() = default;
  virtual int GetMidiInDeviceCount() = 0;
  virtual std::string GetMidiInDeviceName(int device) = 0;
  virtual int GetMidiOutDeviceCount() = 0;
  virtual std::string GetMidiOutDeviceName(int device) = 0;
  virtual bool OpenMidiInDevice(IMIDIInReceiver* receiver, int device) = 0;
  virtual bool OpenMidiOutDevice(int device) = 0;
  virtual void SendMidiOut(int device, const MidiMessage& message) = 0;
  virtual void DetachMidiInReceiver(IMIDIInReceiver* receiver) = 0;
};
// The installed layer or null (not owned).
IMidiDeviceLayer* GetMidiDeviceLayer();
void SetMidiDeviceLayer(IMidiDeviceLayer* layer);

// What a MIDI input device delivers to.
class IMIDIInReceiver {
 public:
  virtual ~IMIDIInReceiver() = default;
  virtual void ReceiveMidi(int device, const MidiMessage& message) = 0;
  virtual void ReceiveMidiError(int /*device*/, const MidiMessage&) {}
};

// A playing-state component as the engine tells it about the host transport: the state changed
// (it marks itself and queues the value for its sample), and all sound off (under g_engineMutex).
class IPlayingStateReceiver {
 public:
  virtual ~IPlayingStateReceiver() = default;
  virtual void PlayingStateChanged(bool playing) = 0;
  virtual void OnAllSoundOff() = 0;
};

// The end point of a poly section: it lays the section out, owns its poly block and init
// functions and the sound processes' table, and is driven by the engine's compile and by its start
// point. Slot order is fixed; every call but IsSignalAnalyser defaults to nothing (or false / 0).
// All calls run under g_engineMutex (taken by the caller or by the end point itself) on the
// compiling thread or on the thread that delivers voice events (the audio thread in the plug-ins).
class IPolyStreamEndPoint {
 public:
  virtual ~IPolyStreamEndPoint() = default;
  // True for the signal analyser, false for the poly-to-mono end points.
  virtual bool IsSignalAnalyser() = 0;
  virtual void SetStartPoint(IPolyStreamStartPoint* /*startPoint*/) {}
  virtual bool IsActive() { return false; }
  // The poly functions rebuilt and the voice set-up collected again.
  virtual void Rebuild(int32_t /*stamp*/) {}
  virtual void BuildPolyCode(int32_t /*pass*/) {}
  virtual void CollectVoiceSetup(int32_t /*stamp*/, bool /*reset*/) {}
  // Lays the section's data out from cursor on and leaves cursor after it.
  virtual void LayoutPolySection(int32_t /*pass*/, int32_t& /*cursor*/) {}
  // Bytes of a process of this section.
  virtual int32_t GetPolyDataSize() { return 0; }
  // A voice starts in the lane: voice values, per-voice variables, envelopes.
  virtual void StartVoice(int32_t /*stamp*/, CSoundProcess* /*process*/, int /*lane*/) {}
  // The init function run for one lane only (the other lanes keep their data).
  virtual void InitLane(int32_t /*stamp*/, CSoundProcess* /*process*/, int /*lane*/) {}
  virtual void InitProcess(int32_t /*stamp*/, CSoundProcess* /*process*/) {}
  // The lane's voice values and the four sample-position cells.
  virtual void SetLaneValues(int32_t /*stamp*/, CSoundProcess* /*process*/, int /*lane*/) {}
  // The process joins the section (once); the end point listens for its release.
  virtual void AddProcess(CSoundProcess* /*process*/) {}
  // Every occupied lane's envelopes told again (after a rebuild).
  virtual void FireOccupiedLanes(int32_t /*stamp*/) {}
  // The initial lane values of the section's value connectors written into a data image.
  virtual void InitConnectorCells(uint8_t* /*image*/, int32_t /*size*/) {}
};

// The result of an end-point search: each end point once, in the order found.
class CPolyEndPointList : public std::vector<IPolyStreamEndPoint*> {
 public:
  void AddUnique(IPolyStreamEndPoint* endPoint) {
    for (IPolyStreamEndPoint* e : *this)
      if (e == endPoint) return;
    push_back(endPoint);
  }
};

// A sound-card input component (ASIO or DirectSound).
class ISoundCardInput {
 public:
  virtual ~ISoundCardInput() = default;
  // The selected device index, -1 for none.
  virtual int GetSelectedDevice() = 0;
  // ASIO driver thread, under g_engineMutex: an input block, one float buffer per channel.
  virtual void TakeAsioInput(const CChannelArrayView& /*buffers*/) {}
  // DirectSound stream thread, under g_engineMutex: an input block, interleaved stereo, signed
  // 16-bit.
  virtual void TakeDirectSoundInput(const int16_t* /*buffer*/, int /*frames*/) {}
};

// A sound-card output component: an output section that copies its rendered block into the
// device's buffers.
class ISoundCardOutput : public IAudioOutputProcessing {
 public:
  virtual int GetSelectedDevice() = 0;
  // ASIO driver thread, under g_engineMutex: one float buffer per channel, frameCount samples.
  virtual void CopyAsioOutput(const CChannelArrayView& /*buffers*/) {}
  // DirectSound stream thread, under g_engineMutex: interleaved stereo, signed 16-bit, scaled by
  // 32767.
  virtual void CopyDirectSoundOutput(int16_t* /*buffer*/, int /*frames*/) {}
};

// The process's sound-card streams (one ASIO driver, one DirectSound duplex stream) as the
// engine uses them. Until one is installed no device runs.
class ISoundCardLayer {
 public:
  enum DeviceState { kNone = 0, kDirectSoundRunning = 1, kAsioRunning = 2 };
  virtual ~ISoundCardLayer() = default;
  virtual int GetDeviceState() = 0;
  // Nested suspension of both streams; the resume that brings the count back to 0 restarts them.
  virtual void SuspendStreams() = 0;
  virtual void ResumeStreams() = 0;
  // Closes the ASIO driver and the DirectSound stream where that engine owns them.
  virtual void CloseForEngine(CSynth* /*engine*/) {}
};
// The installed layer or null (not owned).
ISoundCardLayer* GetSoundCardLayer();
void SetSoundCardLayer(ISoundCardLayer* layer);

// ASIO driver thread: the driver's block reaches the engine that owns ASIO (silence without one).
void OnAsioBlock(float** inputs, float** outputs, int count, int inputChannels, int outputChannels);
// The engine whose ASIO components the driver's blocks reach; null for none.
CSynth* GetAsioOwner();
void SetAsioOwner(CSynth* engine);
