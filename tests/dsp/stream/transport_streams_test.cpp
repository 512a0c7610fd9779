// The transport, frame-position and MIDI value streams: templates run on the host transport's
// cells, the MIDI blocks of the components and each component's own frame-position cell.
#include "dsp/transport_streams.h"

#include <gtest/gtest.h>

#include <bit>

#include "engine/midi_message.h"
#include "stream_fixture.h"
#include "template_run.h"

namespace {

class TransportStreams : public StreamEngine {
 protected:
  // Lane 3 of output out after one sample of the class's template with the given cells.
  template <class T>
  T Run(const char* className, const std::map<std::string, const void*>& cells, int out = 0) {
    // Run builds and steps a fresh TemplateRun on each call, so no state carries over between
    // calls.
    TemplateRun run;
    EXPECT_TRUE(run.Build(TransportStreamTemplate(className), cells)) << className;
    run.Step();
    // Lanes 0 and 3 are compared as bits of their value widened to double, which works for both
    // float and double T and treats matching NaNs as equal.
    EXPECT_EQ(std::bit_cast<uint64_t>(static_cast<double>(run.Out<T>(out, 0))),
              std::bit_cast<uint64_t>(static_cast<double>(run.Out<T>(out, 3))));
    return run.Out<T>(out, 3);
  }
  // F gives the float copy of transport cell c, and D the double copy.
  const void* F(int c) { return &g_hostTransport.floats[c]; }
  const void* D(int c) { return &g_hostTransport.values[c]; }
};

TEST_F(TransportStreams, BeforeAnyHostTransportTheDefaultsRead) {
  // Before any host transport arrives, the defaults read 120 tempo, position 0, bar start 0, a 4/4
  // signature and not playing.
  EXPECT_EQ(Run<float>("CInstStreamTempo", {{"p_address", F(kTransportTempo)}}), 120.0f);
  EXPECT_EQ(Run<double>("CInstStreamTempoDouble", {{"p_address", D(kTransportTempo)}}), 120.0);
  EXPECT_EQ(Run<float>("CInstStreamPPQPos", {{"p_address", F(kTransportProjectTime)}}), 0.0f);
  EXPECT_EQ(Run<double>("CInstStreamBarStartPosDouble", {{"p_address", D(kTransportBarStart)}}), 0.0);
  const std::map<std::string, const void*> sig = {{"p_addressNum", F(kTransportNumerator)},
                                                  {"p_addressDen", F(kTransportDenominator)}};
  EXPECT_EQ(Run<float>("CInstStreamTimeSignature", sig, 0), 4.0f);
  EXPECT_EQ(Run<float>("CInstStreamTimeSignature", sig, 1), 4.0f);
  const std::map<std::string, const void*> dsig = {{"p_addressNum", D(kTransportNumerator)},
                                                   {"p_addressDen", D(kTransportDenominator)}};
  EXPECT_EQ(Run<double>("CInstStreamTimeSignatureDouble", dsig, 1), 4.0);
  EXPECT_EQ(Run<float>("CInstStreamIsPlaying", {{"p_address", F(kTransportPlaying)}}), 0.0f);
  SetHostPlaying(true);
  const float playing = Run<float>("CInstStreamIsPlaying", {{"p_address", F(kTransportPlaying)}});
  // Playing reads as an all-ones lane mask, not 1.0, so it is compared as bits.
  EXPECT_EQ(std::bit_cast<uint32_t>(playing), 0xFFFFFFFFu);
  SetHostTempo(93.5);
  EXPECT_EQ(Run<double>("CInstStreamTempoDouble", {{"p_address", D(kTransportTempo)}}), 93.5);
}

TEST_F(TransportStreams, MidiValuesFollowTheirMessagesOnly) {
  auto* bend = static_cast<CInstStreamMidiPitchBend*>(Add(1188));
  struct Case {
    int d1, d2;
    float value;
  } cases[] = {{0, 64, 0.0f}, {127, 127, 16383.0f / 8192.0f - 1.0f}, {0, 0, -1.0f}};
  for (const Case& c : cases) {
    bend->L2R_Midi(0, MidiMessage(0xE0, 3, c.d1, c.d2), 0);
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(bend->GetBlock()[lane], c.value) << c.d1 << " " << c.d2;
  }
  // A control-change message leaves the pitch-bend block at the -1 of the last bend.
  bend->L2R_Midi(0, MidiMessage(0xB0, 1, 1, 1), 0);
  EXPECT_EQ(bend->GetBlock()[0], -1.0f);

  auto* cc = static_cast<CInstStreamMidiCC*>(Add(1186));
  auto* number = new ValueSource(root, kInt, 7);
  Link(number, 0, cc, 1);
  // Re-linking makes the component read the controller number, 7, from its linked input.
  cc->ReLinkStreamInputs();
  EXPECT_EQ(cc->GetController(), 7);
  // Controller 8 is not the linked 7, so the block stays at 0; controller 7 with 127 then sets
  // every lane to 1.0.
  cc->L2R_Midi(0, MidiMessage(0xB0, 16, 8, 127), 0);
  EXPECT_EQ(cc->GetBlock()[0], 0.0f);
  cc->L2R_Midi(0, MidiMessage(0xB0, 5, 7, 127), 0);
  EXPECT_EQ(cc->GetBlock()[2], 1.0f);

  auto* touch = static_cast<CInstStreamMidiAftertouch*>(Add(1187));
  touch->L2R_Midi(0, MidiMessage(0xD0, 1, 127, 0), 0);
  EXPECT_EQ(touch->GetBlock()[3], 1.0f);
  // The code reads the block of its own component.
  EXPECT_EQ(Run<float>("CInstStreamMidiAftertouch", {{"p_address", touch->GetBlock()}}), 1.0f);
}

TEST_F(TransportStreams, FramePositionsOfTwoEnginesStayApart) {
  out->AddChannelInput();
  auto* a = static_cast<CInstStreamSamplePosBase*>(Add(180));
  Link(a, 0, out, 0);
  Compile();
  CSoundProcess* main = synth->GetMainSoundProcess();
  ASSERT_NE(main, nullptr);
  // Once told of the main process, the component's cell points at offset 4160 of its data memory,
  // the cell the output-section test reads as the frame position.
  a->MainSoundProcessChanged(main);
  EXPECT_EQ(a->GetCell(), reinterpret_cast<const float*>(main->GetDataMemory() + 4160));

  CSynth other;
  auto* b = new CInstStreamSamplePosDouble(1152, &other, other.GetRootModule(), 0, 0);
  other.GetRootModule()->GetContents().AppendChild(b);
  // The second engine has compiled nothing and has no main process, so its component reads 0 and
  // leaves the first one's cell where it was.
  EXPECT_EQ(*b->GetCell(), 0.0f);  // no main process there
  EXPECT_EQ(a->GetCell(), reinterpret_cast<const float*>(main->GetDataMemory() + 4160));
  // Deactivating the other engine's component does not move the first one's cell either.
  b->Deactivate();
  EXPECT_EQ(a->GetCell(), reinterpret_cast<const float*>(main->GetDataMemory() + 4160));

  // The code reads through the component's own cell.
  const float position = 123456.0f;
  // The template is given the address of a pointer to the cell: it reads through the pointer, so
  // the component can move its cell without the code being patched.
  const float* cell = &position;
  EXPECT_EQ(Run<float>("CInstStreamSamplePos", {{"p_sampleIndexAddress", &cell}}), 123456.0f);
  EXPECT_EQ(Run<double>("CInstStreamSamplePosDouble", {{"p_sampleIndexAddress", &cell}}), 123456.0);
  // A class with no transport template gives an empty string.
  EXPECT_TRUE(TransportStreamTemplate("CInstStreamMath").empty());
}

}  // namespace
