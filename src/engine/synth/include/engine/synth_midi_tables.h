#pragma once
// The engine's MIDI tables: the input and output device tables with the listener that claimed
// each entry, the receiver that the MIDI device layer delivers to, the PC keyboard's notes and the
// MIDI output route. CSynth owns it (as a base); it reaches its engine through ISynthMidiEngine.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/synth_faces.h"

class IMidiInputListener;
class IMidiOutputListener;
struct MidiMessage;

// One entry of the engine's MIDI input or output table.
struct MidiDeviceEntry {
  std::string name;
  void* listener = nullptr;  // IMidiInputListener* or IMidiOutputListener*
  bool available = false;
};

// What the MIDI tables need of their engine. Every call but MidiCallHost runs under
// g_engineMutex.
class ISynthMidiEngine {
 public:
  // The engine's MIDI input (output) listeners hear that a claim changed.
  virtual void MidiInputsChanged() = 0;
  virtual void MidiOutputsChanged() = 0;
  // The engine's all sound off (acts once until its flag is cleared).
  virtual bool MidiAllSoundOff() = 0;
  // A table was built again: the engine forgets its host MIDI input (output) component.
  virtual void MidiForgetHostInput() = 0;
  virtual void MidiForgetHostOutput() = 0;
  // The host callback with a code and argument; false (nothing called) when none is set.
  virtual bool MidiCallHost(int32_t code, void* argument) = 0;

 protected:
  ~ISynthMidiEngine() = default;
};

class CSynthMidiTables : public IMIDIInReceiver {
 public:
  static constexpr int kMidiTableSize = 101;

  explicit CSynthMidiTables(ISynthMidiEngine& engine) : m_engine(engine) {}
  CSynthMidiTables(const CSynthMidiTables&) = delete;
  CSynthMidiTables& operator=(const CSynthMidiTables&) = delete;

  // The claim tables change (build, open, close, release) on the UI or host thread and are read by
  // ReceiveMidi on the MIDI device thread, all under g_engineMutex: a listener that has been closed
  // or released is never told again once the call returns.
  void BuildMidiInputTable();
  void BuildMidiOutputTable();
  // UI or host thread.
  int GetMidiInputCount() const { return m_midiInCount; }
  int GetMidiOutputCount() const { return m_midiOutCount; }
  const MidiDeviceEntry& GetMidiInputEntry(int i) const { return m_midiIn[static_cast<size_t>(i)]; }
  const MidiDeviceEntry& GetMidiOutputEntry(int i) const { return m_midiOut[static_cast<size_t>(i)]; }
  void GetMidiInputNames(std::vector<std::string>& names) const;
  void GetMidiOutputNames(std::vector<std::string>& names) const;
  bool IsMidiInputFree(int index) const;
  bool IsMidiOutputFree(int index) const;
  bool OpenMidiInput(int index, IMidiInputListener* listener);
  bool OpenMidiOutput(int index, IMidiOutputListener* listener);
  bool CloseMidiInput(int index, IMidiInputListener* listener);
  bool CloseMidiOutput(int index, IMidiOutputListener* listener);
  bool ReleaseMidiInputs(IMidiInputListener* listener);
  bool ReleaseMidiOutputs(IMidiOutputListener* listener);
  void ReopenMidiDevices();
  // MIDI device thread.
  void ReceiveMidi(int device, const MidiMessage& message) override;
  // UI thread: whether a listener claimed the PC keyboard's pseudo entry.
  bool IsPcKeyboardClaimed() const;
  // UI thread. Outside the plug-in run modes: the listener of the pseudo entry is told to reset its
  // keyboard (entry 0). The MIDI input selector reset for an unclaimed keyboard comes with the
  // selector component.
  void ResetKeyboardMidiInput();
  // Any thread that sends MIDI (audio, MIDI device or UI): a message to the output entry.
  bool SendMidiOutput(int index, const MidiMessage& message);

 protected:
  // UI thread: a PC key went down (up) in the run-time window; outside the plug-in run modes a
  // note key plays its note to the listener of the pseudo entry, once per press.
  void PlayPcKey(int virtualKey, bool down);

 private:
  bool HasPseudoMidiDevice() const;

  ISynthMidiEngine& m_engine;
  std::vector<MidiDeviceEntry> m_midiIn = std::vector<MidiDeviceEntry>(kMidiTableSize);
  std::vector<MidiDeviceEntry> m_midiOut = std::vector<MidiDeviceEntry>(kMidiTableSize);
  int m_midiInCount = 0;
  int m_midiOutCount = 0;
  uint8_t m_keyState[256] = {};
};
