#pragma once
// The engine's devices: the sound-card components (ASIO and DirectSound, input and output), the
// host audio and MIDI components with the links from the exported module's connectors to them,
// and the second-host stream input. CSynth owns it (as a base); it reaches its engine through
// ISynthDeviceEngine. The device blocks themselves run in the engine's processing.
#include <cstdint>
#include <string>

#include "engine/synth_faces.h"

class CConnectorIn;
class CConnectorOut;
class CInst;
class CInstCustom;

// What the devices need of their engine.
class ISynthDeviceEngine {
 public:
  // The root module, null while the engine closes.
  virtual CInstCustom* DeviceRootModule() const = 0;
  // A new component of the type for the root module at grid x, y (not yet a child of it; the
  // caller owns it), or null.
  virtual CInst* CreateHostComponent(int typeId, int x, int y) = 0;

 protected:
  ~ISynthDeviceEngine() = default;
};

class CSynthDevices {
 public:
  explicit CSynthDevices(ISynthDeviceEngine& engine) : m_engine(engine) {}
  CSynthDevices(const CSynthDevices&) = delete;
  CSynthDevices& operator=(const CSynthDevices&) = delete;

  // ---- sound-card devices ----
  // The sound-card components of the schematic, recorded and forgotten under g_engineMutex (taken
  // here). UI or loading thread; read on the device threads under g_engineMutex.
  void SetAsioInput(ISoundCardInput* input);
  void SetAsioOutput(ISoundCardOutput* output);
  void SetDirectSoundInput(ISoundCardInput* input);
  void SetDirectSoundOutput(ISoundCardOutput* output);
  void ClearAsioInput(ISoundCardInput* input);
  void ClearAsioOutput(ISoundCardOutput* output);
  void ClearDirectSoundInput(ISoundCardInput* input);
  void ClearDirectSoundOutput(ISoundCardOutput* output);
  ISoundCardInput* GetAsioInput() const { return m_asioInput; }
  ISoundCardOutput* GetAsioOutput() const { return m_asioOutput; }
  ISoundCardInput* GetDirectSoundInput() const { return m_directSoundInput; }
  ISoundCardOutput* GetDirectSoundOutput() const { return m_directSoundOutput; }

  // ---- host audio and MIDI components ----
  // The exported module's connectors wired to the host components of the root module, each
  // created on first use (input and MIDI input at grid 1, 10; audio output at 200, 10; MIDI
  // output at 1, 10). An audio connector gets a channel of its own with the label; the MIDI
  // components take the label of the first connector wired to them. UI or loading thread.
  static constexpr int kHostAudioInputType = 207;
  static constexpr int kHostAudioOutputType = 332;
  static constexpr int kHostMidiInputType = 6;
  static constexpr int kHostMidiOutputType = 331;
  void AddHostAudioInputLink(CConnectorIn* target, const std::string& label);
  void AddHostAudioOutputLink(CConnectorOut* source, const std::string& label);
  void AddHostMidiInputLink(CConnectorIn* target, const std::string& label);
  void AddHostMidiOutputLink(CConnectorOut* source, const std::string& label);
  // The host components record and forget themselves while they are made and destroyed (thread
  // of the construction or destruction); the audio ones and the MIDI input under g_engineMutex
  // (taken here), since the host's audio thread reads them under it.
  void SetHostAudioInput(IHostAudioInput* input);
  void SetHostAudioOutput(IHostAudioOutput* output);
  void ClearHostAudioInput(IHostAudioInput* input);
  void ClearHostAudioOutput(IHostAudioOutput* output);
  void SetHostMidiInput(IHostMidiInput* input);
  void ClearHostMidiInput(IHostMidiInput* input);
  void SetHostMidiOutput(CInst* output) { m_hostMidiOutput = output; }
  void ClearHostMidiOutput(CInst* output) {
    if (m_hostMidiOutput == output) m_hostMidiOutput = nullptr;
  }
  // The second-host stream input (type 500), recorded and forgotten under g_engineMutex (taken
  // here).
  void SetSecondHostInput(CInst* input);
  void ClearSecondHostInput(CInst* input);
  CInst* GetSecondHostInput() const { return m_secondHostInput; }
  // Any thread (the audio thread reads them under g_engineMutex).
  bool HasHostMidiInput() const { return m_hostMidiInput != nullptr; }
  bool HasHostMidiOutput() const { return m_hostMidiOutput != nullptr; }
  IHostMidiInput* GetHostMidiInput() const { return m_hostMidiInput; }
  IHostAudioInput* GetHostAudioInput() const { return m_hostAudioInput; }
  IHostAudioOutput* GetHostAudioOutput() const { return m_hostAudioOutput; }
  // The host's channel counts and names (a channel's label, else In1 / Out1 ...; MidiIn and
  // MidiOut). UI or host thread.
  int GetHostInputCount() const;
  int GetHostOutputCount() const;
  std::string GetHostInputName(int channel) const;
  std::string GetHostOutputName(int channel) const;
  std::string GetHostMidiInputName() const;
  std::string GetHostMidiOutputName() const;

 private:
  ISynthDeviceEngine& m_engine;
  ISoundCardInput* m_asioInput = nullptr;
  ISoundCardOutput* m_asioOutput = nullptr;
  ISoundCardInput* m_directSoundInput = nullptr;
  ISoundCardOutput* m_directSoundOutput = nullptr;
  IHostAudioInput* m_hostAudioInput = nullptr;
  IHostAudioOutput* m_hostAudioOutput = nullptr;
  IHostMidiInput* m_hostMidiInput = nullptr;
  CInst* m_hostMidiOutput = nullptr;
  CInst* m_secondHostInput = nullptr;
};
