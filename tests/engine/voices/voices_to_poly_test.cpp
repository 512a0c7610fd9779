// The voice layer through the engine: MIDI notes into the MIDI-to-voices component, its voices
// into lanes of the voices-to-poly start point, a DSP code sine of each lane's pitch rendered by
// the host block, envelopes that end released voices; offsets, the voice-index bases, the text
// and the voice filter layer.
#include "engine/voices_to_poly.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "asm/wave_tables.h"
#include "dsp/mono_to_poly.h"
#include "dsp/stream_envelope.h"
#include "engine/midi_message.h"
#include "media/midi_voices.h"
#include "voices_fixture.h"

namespace {

TEST_F(HostMidiVoices, EachVoiceSoundsInItsLaneFromItsNotesSampleOffset) {
  Block(0, 10);
  synth->OnHostMidiEvent(MidiMessage(0x90, 1, 60, 100));
  Block(10, 15);
  synth->OnHostMidiEvent(MidiMessage(0x90, 1, 67, 100));
  Block(25, 39);
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  // These are the offsets at which the two notes reach the engine: the first block covers samples
  // 0 to 9 and the second samples 10 to 24. The three blocks make the 64 samples checked below.
  const int starts[2] = {10, 25};
  const int notes[2] = {60, 67};
  for (int channel = 0; channel < 2; ++channel) {
    float p = 0.0f;
    for (int i = 0; i < 64; ++i) {
      const float expected = i < starts[channel] ? 0.0f : TableSine(p);
      // Compares bit patterns, so the output must equal the table lookup exactly, with +0 and -0
      // told apart.
      ASSERT_EQ(std::bit_cast<uint32_t>(hostOut[static_cast<size_t>(channel)][static_cast<size_t>(i)]),
                std::bit_cast<uint32_t>(expected))
          << "channel " << channel << " sample " << i;
      // The phase advances only from the note's start, so the first sounding sample is the sine of
      // phase 0.
      if (i >= starts[channel]) p += LaneFrequency(notes[channel]);
    }
  }
}

TEST_F(HostMidiVoices, OnlyTheFirstHostMidiInputIsRecordedAndDeletingItForgetsIt) {
  ASSERT_TRUE(synth->HasHostMidiInput());
  // A second one (a copy placed beside it) gets nothing; the recorded one still plays.
  CInst* second = Add(6);
  auto* other = static_cast<CInstMidiToVoices*>(Add(365));
  Link(second, 0, other, 0);
  Block(0, 4);
  synth->OnHostMidiEvent(MidiMessage(0x90, 1, 60, 100));
  Block(4, 4);
  EXPECT_EQ(midi->GetVoices().size(), 1u);
  EXPECT_TRUE(other->GetVoices().empty());
  // Deleting the recorded one leaves the engine without a host MIDI input; later messages drop.
  root->GetContents().RemoveChild(hostMidi);
  delete hostMidi;
  EXPECT_FALSE(synth->HasHostMidiInput());
  synth->OnHostMidiEvent(MidiMessage(0x90, 1, 62, 100));
  Block(8, 4);
  // Still one voice, because note 62 had no recorded input to go through.
  EXPECT_EQ(midi->GetVoices().size(), 1u);
  EXPECT_TRUE(other->GetVoices().empty());
}

TEST_F(VoicesEngine, FourNotesPlayOneLaneEachAndEndWithTheirEnvelopes) {
  ASSERT_EQ(voices->GetEndPoints().size(), 1u);
  ASSERT_TRUE(end->IsPolyCodeBuilt());
  const std::vector<int> notes = {60, 64, 67, 72};
  // Four note-ons fill the four lanes of one process in order. Each lane's voice index equals its
  // lane number, and each lane has one envelope stage registered.
  for (int n : notes) Note(0x90, n);
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  CSoundProcess* p = voices->GetProcesses()[0];
  for (int lane = 0; lane < 4; ++lane) {
    EXPECT_EQ(p->GetLane(lane).note, notes[static_cast<size_t>(lane)]);
    EXPECT_EQ(p->GetLane(lane).voiceIndex, static_cast<float>(lane));
    EXPECT_EQ(p->GetLane(lane).stages[0].size(), 1u) << lane;
  }
  Render(64, notes);

  // A fifth note opens a second process with voice indices 4 to 7.
  Note(0x90, 74);
  ASSERT_EQ(voices->GetProcesses().size(), 2u);
  for (int lane = 0; lane < 4; ++lane)
    EXPECT_EQ(voices->GetProcesses()[1]->GetLane(lane).voiceIndex, static_cast<float>(4 + lane));

  for (int n : {60, 64, 67, 72, 74}) Note(0x80, n);
  // The released gates, inverted, end the envelopes. After these four one-sample blocks no
  // process, voice or engine sound process may remain.
  for (int s = 0; s < 4; ++s) Block(0, 1);
  EXPECT_TRUE(voices->GetProcesses().empty());
  EXPECT_TRUE(midi->GetVoices().empty());
  EXPECT_EQ(synth->CountSoundProcesses(), 0u);
  std::string text;
  voices->R2L_GetString(text, synth->NewEventStamp(), 0);
  EXPECT_EQ(text, "No Sound Processes");
}

TEST_F(VoicesEngine, AFreedLaneIsReusedAndADeadProcessFreesItsVoiceIndexBase) {
  // The first four notes fill process 0 with voice indices 0 to 3. Note 64 opens a second process
  // with base 4 in its lane 0.
  for (int n : {60, 61, 62, 63, 64}) Note(0x90, n);
  ASSERT_EQ(voices->GetProcesses().size(), 2u);
  CSoundProcess* second = voices->GetProcesses()[1];
  // The first process dies once its four voices have died away.
  for (int n : {60, 61, 62, 63}) Note(0x80, n);
  for (int s = 0; s < 4; ++s) Block(0, 1);
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  EXPECT_EQ(voices->GetProcesses()[0], second);
  // Three more fill the second process; the next one opens a process with base 0 again.
  for (int n : {65, 66, 67, 68}) Note(0x90, n);
  ASSERT_EQ(voices->GetProcesses().size(), 2u);
  EXPECT_EQ(second->GetLane(3).note, 67);
  CSoundProcess* third = voices->GetProcesses()[1];
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(third->GetLane(lane).voiceIndex, static_cast<float>(lane));
  EXPECT_EQ(third->GetLane(0).note, 68);

  std::string text;
  voices->R2L_GetString(text, synth->NewEventStamp(), 0);
  // rfind at position 0 is a prefix test: only the start of the text is checked. That start lists
  // the surviving process, whose lane 0 holds note 64 with voice index 4.
  EXPECT_EQ(text.rfind("Sound Processes = 2\r\n\r\n***** Process 1 : Notes = 4 ****\r\n\r\nChannel 1 midi=64 note=On "
                       "tag=0.000000 chanId=4.000000 channel=Used releases=1\r\n",
                       0),
            0u)
      << text;
}

TEST_F(VoicesEngine, ASourceRemovedWhileItsVoicesSoundIsNotToldOfTheirEnd) {
  Note(0x90, 60);
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  root->GetContents().RemoveChild(midi);
  delete midi;
  midi = nullptr;
  // Deleting the MIDI-to-voices source leaves the process with no voice owner.
  EXPECT_EQ(voices->GetProcesses()[0]->GetVoiceOwner(), nullptr);
  // The release is sent straight to the voices component. The process still dies with its envelope
  // even though it has no owner to tell.
  voices->L2R_VoiceRelease(synth->NewEventStamp(), 1, 60, 0, 0, 0);
  for (int s = 0; s < 4; ++s) Block(0, 1);
  EXPECT_TRUE(voices->GetProcesses().empty());
}

TEST_F(VoicesEngine, CompilingTheVoicesRegistersEachStageOnceAndKeepsReleasedLanesReleased) {
  Note(0x90, 60);
  Note(0x90, 62);
  Block(0, 4);
  Note(0x80, 62);
  CSoundProcess* p = voices->GetProcesses()[0];
  // Recompiling must not register a second stage entry per lane, and it must not bring lane 1,
  // released just before, out of its release stage.
  voices->CompileVoices(synth->NewEventStamp());
  EXPECT_EQ(p->GetLane(0).stages[0].size(), 1u);
  ASSERT_EQ(p->GetLane(1).stages[0].size(), 1u);
  EXPECT_GE(*p->GetLane(1).stages[0][0].stage, CSoundProcess::kReleaseStage);
  EXPECT_EQ(*p->GetLane(0).stages[0][0].stage, 3.0f);
}

TEST_F(VoicesEngine, UnknownVoicesAndOutOfRangeBytesAreHarmless) {
  // Voice 999 was never created, so the release and the attack change nothing. Only VoiceNew makes
  // a process, with its note of 200 and its velocity of 255 stored as 127.
  voices->L2R_VoiceRelease(synth->NewEventStamp(), 999, 60, 0, 0, 0);
  voices->L2R_VoiceAttack(synth->NewEventStamp(), 999, 60, 100, 0, 0);
  voices->L2R_VoiceNew(synth->NewEventStamp(), 5000, 200, 255, 0, nullptr, 0);
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  EXPECT_EQ(voices->GetProcesses()[0]->GetLane(0).note, 127);
  EXPECT_EQ(voices->GetProcesses()[0]->GetLane(0).velocity, 127);
  Block(0, 8);
  voices->ResetVoices();
  EXPECT_TRUE(voices->GetProcesses().empty());
}

TEST_F(VoicesEngine, FixedOutputsAnswerTheProcessOffsetsAndOthersTheirAllocation) {
  const int32_t pass = synth->NewEventStamp();
  // Outputs 3, 4 and 8 answer fixed process offsets. Outputs 0 and 1 get allocated offsets 16
  // apart, starting at or above the first poly offset.
  EXPECT_EQ(voices->R2L_GetOffset(pass, 3), CSoundProcess::kGateOffset);
  EXPECT_EQ(voices->R2L_GetOffset(pass, 4), CSoundProcess::kTriggerOffset);
  EXPECT_EQ(voices->R2L_GetOffset(pass, 8), CSoundProcess::kGlobalIdOffset);
  EXPECT_GE(voices->R2L_GetOffset(pass, 0), CInstStreamPolyToMonoBase::kFirstPolyOffset);
  EXPECT_EQ(voices->R2L_GetOffset(pass, 1), voices->R2L_GetOffset(pass, 0) + 16);
  // Clears message boxes recorded earlier so the count below sees only the one for output 9, which
  // lies past the nine-entry offset table and answers -1.
  plat::ResetDiagnostics();
  EXPECT_EQ(voices->R2L_GetOffset(pass, 9), -1);
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "CInstMidiToPoly::R2L_GetOffset> m_outOffsets.GetSize()=9 outIndex=9");
}

TEST(VoicesToPoly, WithoutOffsetsASectionGetsNoVoiceValuesAndNoThrow) {
  // Built with no parent. Two InitSound passes must leave the frequency offset at -1 and must not
  // throw.
  CInstVoicesToPoly voices(366, nullptr, nullptr, 0, 0);
  CPolyVoiceSetup setup;
  setup.Clear();
  voices.R2L_InitSound(1, &setup, 0);
  voices.R2L_InitSound(2, &setup, 0);
  EXPECT_EQ(setup.frequencyOffset, -1);
}

// ---- the voice filter layer ----

class VoiceRecorder : public CInst {
 public:
  // Has one input of type 42 and records the value argument of each voice message, so the test
  // sees the tag the filter layer forwards.
  explicit VoiceRecorder(CInstCustom* parent) : CInst(-1, nullptr, parent, 0, 0) {
    auto* in = new CConnectorIn(this, 0, 0, 0);
    in->SetType(42);
    m_inputs.push_back(in);
    parent->GetContents().AppendChild(this);
  }
  void L2R_VoiceNew(int32_t, int32_t, uint8_t, uint8_t, int32_t value, CInst*, int16_t) override {
    values.push_back(value);
  }
  void L2R_PolyVoiceAssign(int32_t, int32_t, float, float, int32_t value, uint8_t, CInst*, int16_t) override {
    values.push_back(value);
  }
  std::vector<int32_t> values;
};

class ArraySource : public CInst {
 public:
  // Five int-array outputs. Each answers with the array at its index, so the test can change
  // ranges in place and relink.
  explicit ArraySource(CInstCustom* parent) : CInst(-1, nullptr, parent, 0, 0) {
    for (int i = 0; i < 5; ++i) {
      auto* out = new CConnectorOut(this, i, 0, 2 * i);
      out->SetType(24);
      m_outputs.push_back(out);
    }
    parent->GetContents().AppendChild(this);
  }
  CIntArray* R2L_GetIntArray(int32_t, int16_t index) override { return &arrays[static_cast<size_t>(index)]; }
  CIntArray arrays[5];
};

TEST_F(VoicesEngine, TheFilterLayerTagsVoicesByNoteAndVelocityRanges) {
  auto* layer = static_cast<CInstVoiceFilterLayer*>(Add(488));
  auto* sink = new VoiceRecorder(root);
  Link(layer, 0, sink, 0);
  auto* ranges = new ArraySource(root);
  // With no range inputs linked, every note maps to -1.
  EXPECT_EQ(layer->LayerOf(64, 100), -1);  // no layer defined
  ranges->arrays[0] = {0, 60};
  ranges->arrays[1] = {59, 127};
  ranges->arrays[4] = {10, 20};
  // The cases read array 0 as per-layer low notes, array 1 as high notes and array 4 as layer
  // values. This gives layer 0 notes 0 to 59 with value 10, and layer 1 notes 60 to 127 with value
  // 20. So 59.5 falls in no layer.
  for (int i = 0; i < 5; ++i) Link(ranges, i, layer, i + 1);
  layer->ReLinkStreamInputs();
  struct Case {
    float note;
    int velocity;
    int32_t layer;
  } cases[] = {{64, 100, 20}, {30, 100, 10}, {59.5f, 100, -1}, {127, 0, 20}};
  for (const Case& c : cases) EXPECT_EQ(layer->LayerOf(c.note, c.velocity), c.layer) << c.note;
  // Velocity bounds of layer 0 only; the layer values array shorter than the layers.
  ranges->arrays[2] = {50};
  ranges->arrays[4] = {};
  layer->ReLinkStreamInputs();
  EXPECT_EQ(layer->LayerOf(30, 40), -1);
  // Only layer 0 has a velocity low bound, 50. With the values array empty, a match answers its
  // layer index: 30/40 fails the bound, 30/60 gives 0 and 70/10 gives 1.
  EXPECT_EQ(layer->LayerOf(30, 60), 0);
  EXPECT_EQ(layer->LayerOf(70, 10), 1);
  layer->L2R_VoiceNew(synth->NewEventStamp(), 1, 70, 10, 99, nullptr, 0);
  layer->L2R_PolyVoiceAssign(synth->NewEventStamp(), 2, 30.0f, 0.0f, 99, 60, nullptr, 0);
  // The value 99 passed in is replaced by the layer of each voice's note and velocity: 70/10 gives
  // 1 and 30/60 gives 0.
  EXPECT_EQ(sink->values, (std::vector<int32_t>{1, 0}));
}

// ---- the mono-to-poly converter in a poly section ----

TEST_F(PolyEngine, MonoToPolyGivesEveryLaneThePreviousMonoSample) {
  in->AddChannelOutput();
  auto* convert = static_cast<CInstStreamMonoToPoly*>(Add(1167));
  auto* code = Code("polyin f; polyin m; polyout y; y = m + f * 0;");
  auto* end = Section(1173, code);
  Link(in, 0, convert, 0);
  Link(convert, 0, code, 1);
  Compile();
  ASSERT_TRUE(end->IsPolyCodeBuilt());
  // The search for end points passes through the converter both ways.
  CPolyEndPointList found;
  // The end-point search starting at the converter's output passes through it and finds the
  // section's one end.
  convert->Outputs()[0]->L2R_GetPolyStreamEndPoints(synth->NewEventStamp(), found);
  EXPECT_EQ(found.size(), 1u);
  start->StartProcess({60, 62, 64, 65});
  float previous = 0.0f;
  for (int sample = 0; sample < 6; ++sample) {
    // The input takes the values 0.25, 0.5 and so on. The code ignores f, so each lane must read
    // the previous sample's input, which is 0 at sample 0.
    hostIn[0][0] = static_cast<float>(sample + 1) * 0.25f;
    const std::array<float, 4> got = Sample(end);
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(got[lane], previous) << "sample " << sample << " lane " << lane;
    previous = hostIn[0][0];
  }
}

}  // namespace
