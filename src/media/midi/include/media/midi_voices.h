#pragma once
// The MIDI-to-voices components: a MIDI note stream in, voice operations out on one Voices
// output. Each keeps its own list of sounding voices (oldest first), a voice limit with stealing,
// a stack of stolen notes whose keys are still down (given a voice back when a key is released),
// the sustain pedal with its deferred note-offs, and a report text on its output's String value.
//
// 365 CInstMidiToVoices: one voice per note. 492 CInstMidiToMultiVoice: one voice per note and
// matching layer (note and velocity ranges per layer); the voice value is the layer.
//
// Threads: L2R_Midi comes from the thread that delivers the MIDI (normally the audio thread);
// every note, pedal and voice-end change runs under g_engineMutex (re-entrant), so the allocator's
// OnVoiceEnded callback may arrive while a note is handled. The lists reserve room when built;
// past that a note on may allocate.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/listeners.h"
#include "model/inst.h"

class ComponentFactory;

class CInstMidiVoicesBase : public CInst, public IPreCompileListener {
 public:
  struct VoiceEntry {
    int32_t id;
    uint8_t note;
    float velocity;
    int32_t layer;
  };
  struct StolenNote {
    int32_t note;
    int32_t velocity;
    int32_t layer;
  };
  struct HeldNoteOff {
    uint8_t note;
    uint8_t velocity;
  };

  ~CInstMidiVoicesBase() override;

  // Any thread that delivers MIDI.
  void L2R_Midi(int32_t stamp, const MidiMessage& message, int16_t index) override;
  void L2R_MidiAllNotesOff(int32_t stamp, int16_t index) override;
  bool IsMidiSender() override { return false; }
  // The allocator's thread (the audio thread when a lane dies away).
  void OnVoiceEnded(int32_t voice) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  void Activate() override;
  void Deactivate() override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  // IPreCompileListener: the engine resets every lane itself.
  void BeforeCompile() override { ForgetAllVoices(); }

  // For tests and the read-out.
  const std::vector<VoiceEntry>& GetVoices() const { return m_voices; }
  const std::vector<StolenNote>& GetStolenNotes() const { return m_stolen; }
  const std::vector<HeldNoteOff>& GetSustainedNoteOffs() const { return m_sustained; }
  bool IsSustained() const { return m_sustain != 0; }
  bool IsHeld(int note) const { return note >= 0 && note < 128 && m_held[note]; }
  const std::string& GetReport() const { return m_report; }

 protected:
  struct Inputs {
    int remember, attackOnSteal, attackOnReturn, freshRepeat, freshRepeatSustained;
  };
  CInstMidiVoicesBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool multi, Inputs inputs);

  // The layers the note plays on (never empty for 365; may be empty for 492).
  virtual void MatchLayers(uint8_t note, uint8_t velocity, std::vector<int32_t>& layers) = 0;
  virtual int32_t NextVoiceId() = 0;

 private:
  void NoteOn(int32_t stamp, uint8_t note, uint8_t velocity);
  void NoteOff(int32_t stamp, uint8_t note, uint8_t velocity);
  void AllNotesOff(int32_t stamp);
  void ForgetAllVoices();
  void UpdateReport();
  bool ReadBool(int32_t stamp, int input);
  // The list indices of the voices playing the note, oldest first (single) or newest first (multi).
  void VoicesOn(uint8_t note, std::vector<size_t>& out) const;
  void SendNew(const VoiceEntry& v);
  void Send(bool attack, int32_t voice, int32_t note, int32_t velocity, int32_t layer);
  void SendRelease(int32_t voice, int32_t note, int32_t velocity, int32_t layer);

  const bool m_multi;
  const Inputs m_in;
  std::vector<VoiceEntry> m_voices;
  bool m_held[128] = {};
  std::vector<StolenNote> m_stolen;
  uint8_t m_sustain = 0;
  std::vector<HeldNoteOff> m_sustained;
  std::string m_report;
  std::string m_reportScratch;  // the next report, built here (reserved once)
  // Scratch of a note on or off (reserved once).
  std::vector<int32_t> m_layers;
  std::vector<size_t> m_playing;
};

// 365: one voice per note, value 0. Input 1 unlinked: no voice limit (1000000).
class CInstMidiToVoices : public CInstMidiVoicesBase {
 public:
  CInstMidiToVoices(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

 protected:
  void MatchLayers(uint8_t note, uint8_t velocity, std::vector<int32_t>& layers) override;
  int32_t NextVoiceId() override;
};

// 492: one voice per matching layer; inputs 2 to 5 are the lowest and highest note and velocity
// of each layer. Input 1 unlinked: no voice limit (1000000).
class CInstMidiToMultiVoice : public CInstMidiVoicesBase {
 public:
  CInstMidiToMultiVoice(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void ReLinkStreamInputs() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  int32_t GetLayerCount() const { return m_layerCount; }

 protected:
  void MatchLayers(uint8_t note, uint8_t velocity, std::vector<int32_t>& layers) override;
  int32_t NextVoiceId() override;

 private:
  void ReadRange(int32_t stamp, int input);
  void CountLayers();

  std::vector<int32_t> m_ranges[4];  // lowest note, highest note, lowest velocity, highest velocity
  int32_t m_layerCount = 0;
};

// The next voice ids of the two classes back to 1 (tests).
void ResetMidiVoiceIdsForTests();

// Registers 365 and 492 (ComponentFactory::AddRegistrar).
void RegisterMidiVoiceComponentCreators(ComponentFactory& factory);
