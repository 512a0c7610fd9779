#pragma once
// The voices engine of the voice tests: MIDI to voices (365) -> voices (366) -> a DSP code sine
// of each lane's pitch -> packed sum (1173) -> host output, the inverted gate finishing an
// envelope (481); with the unpacked form, the notes come from the host MIDI input (6), which
// records itself with the engine.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <vector>

#include "asm/wave_tables.h"
#include "engine/midi_message.h"
#include "engine/voices_to_poly.h"
#include "media/midi_voices.h"
#include "poly_fixture.h"

class BoolSource : public CInst {
 public:
  explicit BoolSource(CInstCustom* parent) : CInst(-1, nullptr, parent, 0, 0) {
    auto* out = new CConnectorOut(this, 0, 0, 0);
    out->SetType(15);
    m_outputs.push_back(out);
    parent->GetContents().AppendChild(this);
  }
  bool R2L_GetBoolean(int32_t, int16_t) override { return true; }
};

inline float LaneFrequency(int note) { return GetNoteFrequencyTable()[static_cast<size_t>(note)] / (44100.0f * 0.5f); }
inline float TableSine(float phase) { return GetSineTable()[static_cast<int32_t>(phase * 65536.0f) & 65535]; }

// MIDI (365) -> voices (366): pitch -> sine code -> packed sum (1173) -> host output; the gate,
// inverted, finishes the envelope (481) whose stage the sine code reads (times zero).
class VoicesEngine : public PolyEngine {
 protected:
  void SetUp() override {
    PolyEngine::SetUp();
    ComponentFactory::AddRegistrar(&RegisterVoiceComponentCreators);
    ComponentFactory::AddRegistrar(&RegisterMidiVoiceComponentCreators);
    ResetMidiVoiceIdsForTests();
    midi = static_cast<CInstMidiToVoices*>(Add(365));
    voices = static_cast<CInstVoicesToPoly*>(Add(366));
    auto* inverter = Code("polyboolin g; polyboolout off; off = !g;");
    envelope = Add(481);
    auto* sine = Code("polyin f; polyin s; polyout y; float p; y = sin1(p) + s * 0; p = p + f;");
    end = static_cast<CInstStreamPolyToMonoBase*>(Add(1173));
    Link(midi, 0, voices, 0);
    Link(voices, 0, sine, 0);
    Link(voices, 3, inverter, 0);
    Link(inverter, 1, envelope, 0);
    Link(new BoolSource(root), 0, envelope, 1);
    Link(envelope, 0, sine, 1);
    Link(sine, 1, end, 0);
    if (unpack) {
      // Lanes 0 and 1 of the packed sum on host channels 0 and 1, the notes from the host MIDI.
      out->AddChannelInput();
      auto* split = Add(206);
      Link(end, 0, split, 0);
      Link(split, 0, out, 0);
      Link(split, 1, out, 1);
      hostMidi = static_cast<CInstMidiVstInput*>(Add(6));
      Link(hostMidi, 0, midi, 0);
    } else {
      Link(end, 0, out, 0);
    }
    Compile();
  }
  void Note(int status, int note) { midi->L2R_Midi(synth->NewEventStamp(), MidiMessage(status, 1, note, 100), 0); }
  // Samples rendered; each lane of every listed note compared with its sine.
  void Render(int samples, const std::vector<int>& notes) {
    for (int s = 0; s < samples; ++s) {
      const std::array<float, 4> got = Sample(end);
      for (size_t lane = 0; lane < notes.size(); ++lane) {
        ASSERT_EQ(std::bit_cast<uint32_t>(got[lane]), std::bit_cast<uint32_t>(TableSine(phase[lane])))
            << "sample " << s << " lane " << lane;
        phase[lane] += LaneFrequency(notes[lane]);
      }
    }
  }
  CInstMidiToVoices* midi = nullptr;
  CInstMidiVstInput* hostMidi = nullptr;
  CInstVoicesToPoly* voices = nullptr;
  CInst* envelope = nullptr;
  CInstStreamPolyToMonoBase* end = nullptr;
  std::array<float, 4> phase{};
  bool unpack = false;
};

class HostMidiVoices : public VoicesEngine {
 protected:
  HostMidiVoices() { unpack = true; }
};
