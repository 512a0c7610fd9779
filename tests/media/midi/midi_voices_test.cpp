// The MIDI-to-voices components traced as the voice operations they send: limits and stealing,
// stolen notes given back, sustain, all notes off, layers, voice ends and the report text.
#include "media/midi_voices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/midi_message.h"
#include "model/factory.h"
#include "probe.h"
#include "record_bytes.h"

namespace {

constexpr int kVoices = 42;

// Records the voice operations reaching its Voices input as "op id note velocity value".
class VoiceSink : public Probe {
 public:
  explicit VoiceSink(CInstCustom* parent) : Probe(parent, {kVoices}, {}) {}
  void L2R_VoiceNew(int32_t, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, CInst* owner,
                    int16_t) override {
    Log("new", voice, note, velocity, value);
    lastOwner = owner;
  }
  void L2R_VoiceAttack(int32_t, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t) override {
    Log("attack", voice, note, velocity, value);
  }
  void L2R_VoiceUpdate(int32_t, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t) override {
    Log("update", voice, note, velocity, value);
  }
  void L2R_VoiceRelease(int32_t, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t) override {
    Log("release", voice, note, velocity, value);
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
  std::vector<std::string> log;
  CInst* lastOwner = nullptr;

 private:
  void Log(const char* op, int32_t voice, int note, int velocity, int32_t value) {
    std::ostringstream s;
    s << op << ' ' << voice << ' ' << note << ' ' << velocity << ' ' << value;
    log.push_back(s.str());
  }
};

// Boolean, Int and IntArray values per output.
class Inputs : public Probe {
 public:
  Inputs(CInstCustom* parent, std::vector<int> types) : Probe(parent, {}, std::move(types)) {}
  bool R2L_GetBoolean(int32_t, int16_t index) override { return bools[static_cast<size_t>(index)]; }
  CIntArray* R2L_GetIntArray(int32_t, int16_t index) override { return &arrays[static_cast<size_t>(index)]; }
  bool bools[16] = {};
  CIntArray arrays[16];
};

struct MidiVoicesTest : ModelFixture, ::testing::Test {
  MidiVoicesTest() {
    ComponentFactory::AddRegistrar(&RegisterMidiVoiceComponentCreators);
    ResetMidiVoiceIdsForTests();
  }
  template <class T>
  T* Make(int typeId) {
    CInst* c = ComponentFactory::Create(typeId, &synth, module, 4, 4);
    module->GetContents().AppendChild(c);
    sink = new VoiceSink(module);
    module->ConnectChildren(c, sink, 0, 0);
    return dynamic_cast<T*>(c);
  }
  // A limit on input 1 and the switches (first switch input given) from one probe.
  Inputs* Wire(CInst* c, int limit, int firstSwitch, std::vector<bool> switches) {
    std::vector<int> types = {kInt};
    for (size_t i = 0; i < switches.size(); ++i) types.push_back(kBoolean);
    auto* in = new Inputs(module, types);
    in->intValue = limit;
    if (limit >= 0) module->ConnectChildren(in, c, 0, 1);
    for (size_t i = 0; i < switches.size(); ++i) {
      in->bools[i + 1] = switches[i];
      module->ConnectChildren(in, c, static_cast<int>(i + 1), firstSwitch + static_cast<int>(i));
    }
    return in;
  }
  void Send(CInst* c, int status, int d1, int d2) { c->L2R_Midi(synth.NewEventStamp(), MidiMessage(status, 1, d1, d2), 0); }
  void On(CInst* c, int note, int velocity = 100) { Send(c, 0x90, note, velocity); }
  void Off(CInst* c, int note, int velocity = 0) { Send(c, 0x80, note, velocity); }
  VoiceSink* sink = nullptr;
};

using Trace = std::vector<std::string>;

TEST_F(MidiVoicesTest, LimitTwoStealsTheOldestHeldVoiceAndGivesItBack) {
  auto* c = Make<CInstMidiToVoices>(365);
  // remember, attack on steal, attack on return, fresh repeat, fresh repeat sustained
  Inputs* in = Wire(c, 2, 2, {true, true, false, false, false});
  On(c, 60);
  On(c, 62);
  On(c, 64);
  EXPECT_EQ(sink->Take(), (Trace{"new 1 60 100 0", "new 2 62 100 0", "attack 1 64 100 0"}));
  EXPECT_EQ(sink->lastOwner, c);
  ASSERT_EQ(c->GetStolenNotes().size(), 1u);
  EXPECT_EQ(c->GetStolenNotes()[0].note, 60);
  Off(c, 64);
  EXPECT_EQ(sink->Take(), (Trace{"update 1 60 100 0"}));
  // Voice 1 went back to the front of the list: with both keys down it is stolen again.
  in->bools[3] = true;  // attack on return
  On(c, 65);
  Off(c, 65);
  EXPECT_EQ(sink->Take(), (Trace{"attack 1 65 100 0", "attack 1 60 100 0"}));
  Off(c, 60);
  Off(c, 62);
  EXPECT_EQ(sink->Take(), (Trace{"release 1 60 0 0", "release 2 62 0 0"}));
  EXPECT_TRUE(c->GetStolenNotes().empty());
}

TEST_F(MidiVoicesTest, WithoutRememberingTheStolenNoteIsDropped) {
  auto* c = Make<CInstMidiToVoices>(365);
  Wire(c, 2, 2, {false, false, false, false, false});
  On(c, 60);
  On(c, 62);
  On(c, 64);
  Off(c, 64);
  EXPECT_EQ(sink->Take(), (Trace{"new 1 60 100 0", "new 2 62 100 0", "update 1 64 100 0", "release 1 64 0 0"}));
}

TEST_F(MidiVoicesTest, AReleasedVoiceStillSoundingIsStolenFirst) {
  auto* c = Make<CInstMidiToVoices>(365);
  Wire(c, 2, 2, {true, true, false, false, false});
  On(c, 60);
  On(c, 62);
  Off(c, 62);
  On(c, 64);
  EXPECT_EQ(sink->Take(), (Trace{"new 1 60 100 0", "new 2 62 100 0", "release 2 62 0 0", "attack 2 64 100 0"}));
  EXPECT_TRUE(c->GetStolenNotes().empty());
  // The end of a voice frees its place: the next note gets a new voice.
  c->OnVoiceEnded(1);
  c->OnVoiceEnded(77);  // unknown: ignored
  On(c, 67);
  EXPECT_EQ(sink->Take(), (Trace{"new 3 67 100 0"}));
}

TEST_F(MidiVoicesTest, SustainDefersNoteOffsUntilThePedalRises) {
  auto* c = Make<CInstMidiToVoices>(365);
  Send(c, 0xB0, 64, 127);
  On(c, 60);
  Off(c, 60);
  On(c, 62);
  Send(c, 0x90, 62, 0);
  Send(c, 0xB0, 64, 100);  // still down
  EXPECT_EQ(sink->Take(), (Trace{"new 1 60 100 0", "new 2 62 100 0"}));
  EXPECT_EQ(c->GetSustainedNoteOffs().size(), 2u);
  Send(c, 0xB0, 64, 63);
  EXPECT_EQ(sink->Take(), (Trace{"release 1 60 0 0", "release 2 62 0 0"}));
  EXPECT_FALSE(c->IsSustained());
  EXPECT_TRUE(c->GetSustainedNoteOffs().empty());
  // A pedal flapping around 64 with nothing held sends nothing.
  for (int v : {64, 63, 65, 0, 64, 10}) Send(c, 0xB0, 64, v);
  EXPECT_TRUE(sink->Take().empty());
}

TEST_F(MidiVoicesTest, ARepeatedNoteUnderThePedalGetsAFreshVoice) {
  auto* c = Make<CInstMidiToVoices>(365);
  Wire(c, -1, 2, {false, false, false, false, true});
  Send(c, 0xB0, 64, 127);
  On(c, 60);
  Off(c, 60);
  On(c, 60, 90);
  // The deferred note-off runs first; the old voice is then told to die away.
  EXPECT_EQ(sink->Take(),
            (Trace{"new 1 60 100 0", "release 1 60 0 0", "update 1 60 0 0", "new 2 60 90 0"}));
  EXPECT_TRUE(c->GetSustainedNoteOffs().empty());
}

TEST_F(MidiVoicesTest, AllNotesOffReleasesHeldAndSilencesReleasedKeepingSustainedOffs) {
  auto* c = Make<CInstMidiToVoices>(365);
  Wire(c, 2, 2, {true, false, false, false, false});
  On(c, 60);
  On(c, 62);
  On(c, 64);  // 60 stolen
  Send(c, 0xB0, 64, 127);
  Off(c, 62);  // deferred
  sink->Take();
  Send(c, 0xB0, 123, 0);
  EXPECT_EQ(sink->Take(), (Trace{"release 2 62 0 0", "release 1 64 0 0"}));
  EXPECT_TRUE(c->GetStolenNotes().empty());
  EXPECT_FALSE(c->IsHeld(60));
  EXPECT_FALSE(c->IsHeld(64));
  EXPECT_EQ(c->GetSustainedNoteOffs().size(), 1u);
  // A second all-notes-off: keys are up now, so the voices are only silenced.
  c->L2R_MidiAllNotesOff(synth.NewEventStamp(), 0);
  EXPECT_EQ(sink->Take(), (Trace{"update 2 62 0 0", "update 1 64 0 0"}));
}

TEST_F(MidiVoicesTest, NoteOffsWithoutNotesAndAThousandHeldNotesAreHarmless) {
  auto* c = Make<CInstMidiToVoices>(365);
  Off(c, 40);
  Send(c, 0x90, 41, 0);
  EXPECT_TRUE(sink->Take().empty());
  for (int i = 0; i < 1000; ++i) On(c, i % 128);
  EXPECT_EQ(c->GetVoices().size(), 1000u);
  EXPECT_EQ(sink->Take().size(), 1000u);
  Send(c, 0xB0, 123, 0);
  const Trace offs = sink->Take();
  EXPECT_EQ(offs.size(), 1000u);
  EXPECT_TRUE(std::all_of(offs.begin(), offs.end(), [](const std::string& s) { return s.rfind("release", 0) == 0; }));
}

TEST_F(MidiVoicesTest, ReportListsStolenNotesThenVoices) {
  auto* c = Make<CInstMidiToVoices>(365);
  On(c, 60);
  On(c, 64);
  std::string text;
  c->R2L_GetString(text, synth.NewEventStamp(), 0);
  EXPECT_EQ(text, "***** Voices ***** \r\nid=1 note=60\r\nid=2 note=64\r\n");

  auto* d = Make<CInstMidiToVoices>(365);
  Wire(d, 1, 2, {true, false, false, false, false});
  On(d, 50);
  On(d, 52);
  EXPECT_EQ(d->GetReport(), "***** Stolen ***** \r\nnote=50\r\n***** Voices ***** \r\nid=3 note=52\r\n");
}

TEST_F(MidiVoicesTest, MultiVoiceStartsOneVoicePerMatchingLayer) {
  auto* c = Make<CInstMidiToMultiVoice>(492);
  auto* in = new Inputs(module, {kIntArray, kIntArray, kIntArray, kIntArray});
  in->arrays[0] = {0, 60};
  in->arrays[1] = {59, 127};
  module->ConnectChildren(in, c, 0, 2);
  module->ConnectChildren(in, c, 1, 3);
  c->ReLinkStreamInputs();
  EXPECT_EQ(c->GetLayerCount(), 2);
  On(c, 40);
  On(c, 70);
  EXPECT_EQ(sink->Take(), (Trace{"new 1 40 100 0", "new 2 70 100 1"}));
  // Overlapping layers: one voice each, newest first on release.
  in->arrays[1] = {80, 127};
  c->L2R_TriggerId(synth.NewEventStamp(), 3);
  On(c, 75);
  Off(c, 75);
  EXPECT_EQ(sink->Take(), (Trace{"new 3 75 100 0", "new 4 75 100 1", "release 4 75 0 1", "release 3 75 0 0"}));

  auto* plain = Make<CInstMidiToMultiVoice>(492);
  On(plain, 30);
  EXPECT_EQ(sink->Take(), (Trace{"new 5 30 100 0"}));  // unlinked limit: no limit
}

TEST_F(MidiVoicesTest, MultiVoiceStealsWithinItsLayerAndTakesTheNewVelocity) {
  auto* c = Make<CInstMidiToMultiVoice>(492);
  // limit 1; remember, attack on steal, attack on return, fresh repeat, fresh repeat sustained
  Wire(c, 1, 6, {true, false, true, false, false});
  On(c, 40, 90);
  On(c, 41, 70);
  Off(c, 41);
  EXPECT_EQ(sink->Take(), (Trace{"new 1 40 90 0", "update 1 41 70 0", "attack 1 40 90 0"}));
  ASSERT_EQ(c->GetVoices().size(), 1u);
  EXPECT_EQ(c->GetVoices()[0].velocity, 90.0f);
  // All notes off releases every voice, key down or not.
  Off(c, 40);
  sink->Take();
  Send(c, 0xB0, 123, 0);
  EXPECT_EQ(sink->Take(), (Trace{"release 1 40 0 0"}));
}

TEST_F(MidiVoicesTest, MultiVoiceRecordIsOneTagReadFromVersion111On) {
  auto* c = Make<CInstMidiToMultiVoice>(492);
  EXPECT_EQ(WriteAll([&](CArchive& ar) { c->SaveData(ar); }), Rec().i32(2063).b);
  ReadAll(Rec().i32(2063).b, [&](CArchive& ar) { c->LoadData(ar, 111); });
  ReadAll({}, [&](CArchive& ar) { c->LoadData(ar, 110); });
  auto* single = Make<CInstMidiToVoices>(365);
  EXPECT_TRUE(WriteAll([&](CArchive& ar) { single->SaveData(ar); }).empty());
}

}  // namespace
