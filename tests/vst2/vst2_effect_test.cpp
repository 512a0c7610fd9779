// The VST2 effect in this process, driven through its AEffect record as a host drives it: what
// the host reads of the fixture, programs, parameters and chunks, the block cut at event
// offsets, the transport, MIDI both ways, muting, and the entry point's refusals.
#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "vst2_effect_fixture.h"

namespace {

TEST_F(Vst2Effect, TheHostReadsTheFixturesRecordNamesPinsAndCapabilities) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  // effOpen comes first, as a host sends it before querying.
  Call(e, effOpen);
  EXPECT_EQ(e->magic, kEffectMagic);
  EXPECT_EQ(e->numPrograms, 4);
  EXPECT_EQ(e->numParams, 1);
  EXPECT_EQ(e->numInputs, 3);
  EXPECT_EQ(e->numOutputs, 1);
  // The default id "abcd" packed as four characters with 'a' in the top byte.
  EXPECT_EQ(e->uniqueID, 0x61626364);
  EXPECT_EQ(e->flags & (effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks),
            effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks);
  EXPECT_EQ(e->flags & effFlagsHasEditor, 0);  // no front panel, no editor
  EXPECT_EQ(Call(e, effGetPlugCategory), kPlugCategSynth);
  EXPECT_EQ(Call(e, effGetVendorVersion), 7);
  EXPECT_EQ(Call(e, effGetVstVersion), 2400);
  EXPECT_EQ(Text(e, effGetEffectName), "Fixture");
  EXPECT_EQ(Text(e, effGetProductString), "Fixture");
  EXPECT_EQ(Text(e, effGetVendorString), "Maker");
  // The product name was read from the host callback when the effect was made.
  EXPECT_EQ(GetHostInfo().product, "qxtest");

  VstPinProperties pin{};
  ASSERT_EQ(Call(e, effGetInputProperties, 2, 0, &pin), 1);
  EXPECT_STREQ(pin.label, "C");
  EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);  // three pins
  ASSERT_EQ(Call(e, effGetOutputProperties, 0, 0, &pin), 1);
  EXPECT_STREQ(pin.label, "Out");
  EXPECT_EQ(pin.flags, kVstPinIsActive);  // one pin
  // Input pins run 0 to 2, so -1 and 3 are refused.
  for (VstInt32 bad : {-1, 3}) EXPECT_EQ(Call(e, effGetInputProperties, bad, 0, &pin), 0) << bad;
  EXPECT_EQ(Call(e, effGetOutputProperties, 0, 0, nullptr), 0);

  const struct {
    const char* text;
    VstIntPtr answer;
  } canDo[] = {{"receiveVstEvents", 1},   {"receiveVstMidiEvent", 1}, {"sendVstMidiEvent", 1},
               {"sendVstEvents", 1},      {"receiveVstTimeInfo", 1},  {"ReceiveVstEvents", -1},
               {"offline", -1},           {"", -1}};
  // The match is case-sensitive: "ReceiveVstEvents" gets -1 like an unknown or empty text, while a
  // null pointer gets 0.
  for (const auto& c : canDo) {
    // Copied because the dispatcher takes a writable pointer.
    std::string text = c.text;
    EXPECT_EQ(Call(e, effCanDo, 0, 0, text.data()), c.answer) << c.text;
  }
  EXPECT_EQ(Call(e, effCanDo, 0, 0, nullptr), 0);

  // Only parameter 0 exists, so indices 1 and -1 are not automatable.
  EXPECT_EQ(Call(e, effCanBeAutomated, 0), 1);
  EXPECT_EQ(Call(e, effCanBeAutomated, 1), 0);
  EXPECT_EQ(Call(e, effCanBeAutomated, -1), 0);
}

TEST_F(Vst2Effect, ProgramsAndParametersGoThroughThePresetManager) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Call(e, effGetProgram), 0);
  // Program 0 starts selected and gives the parameter 0.5; selecting program 2 gives 1.0.
  EXPECT_FLOAT_EQ(e->getParameter(e, 0), 0.5f);
  Call(e, effSetProgram, 0, 2);
  EXPECT_EQ(Call(e, effGetProgram), 2);
  EXPECT_FLOAT_EQ(e->getParameter(e, 0), 1.0f);
  // -1 and 4 fall outside the four programs and leave program 2 selected.
  for (VstIntPtr bad : {VstIntPtr{-1}, VstIntPtr{4}}) {
    Call(e, effSetProgram, 0, bad);
    EXPECT_EQ(Call(e, effGetProgram), 2) << bad;
  }
  char name[] = "A name longer than twenty-four characters";
  Call(e, effSetProgramName, 0, 0, name);
  // The stored name keeps only its first 24 characters.
  EXPECT_EQ(Text(e, effGetProgramName), std::string(name, 24));
  char indexed[64];
  // Filled with 'x' so a missing terminator would show in the string comparisons.
  std::memset(indexed, 'x', sizeof indexed);
  EXPECT_EQ(Call(e, effGetProgramNameIndexed, 1, 0, indexed), 1);
  EXPECT_STREQ(indexed, "Program 2");
  EXPECT_EQ(Call(e, effGetProgramNameIndexed, 4, 0, indexed), 0);  // past the count: the text, false
  // Program names count from 1, so index 4 reads "Program 5".
  EXPECT_STREQ(indexed, "Program 5");
  EXPECT_EQ(Call(e, effGetProgramNameIndexed, -1, 0, indexed), 0);
  EXPECT_EQ(Call(e, effGetProgramNameIndexed, 0, 0, nullptr), 0);

  e->setParameter(e, 0, 0.3f);
  EXPECT_FLOAT_EQ(e->getParameter(e, 0), 0.3f);
  char number[] = "0.125", none[] = "gain";
  // A number is parsed into the value; "gain" and a null text return 0 and leave 0.125.
  EXPECT_EQ(Call(e, effString2Parameter, 0, 0, number), 1);
  EXPECT_FLOAT_EQ(e->getParameter(e, 0), 0.125f);
  EXPECT_EQ(Call(e, effString2Parameter, 0, 0, none), 0);
  EXPECT_EQ(Call(e, effString2Parameter, 0, 0, nullptr), 0);
  EXPECT_FLOAT_EQ(e->getParameter(e, 0), 0.125f);
  // Indices outside the list: no crash, nothing changes.
  e->setParameter(e, -1, 0.9f);
  e->setParameter(e, 7, 0.9f);
  // An index outside the list reads as 0.
  EXPECT_FLOAT_EQ(e->getParameter(e, -1), 0.0f);
  EXPECT_FLOAT_EQ(e->getParameter(e, 0), 0.125f);
}

TEST_F(Vst2Effect, WithoutPresetStorageTheHostGetsOneOfEachAndTheDefaultTexts) {
  // The bare fixture exported with kind 0 and a two-character id: not a synth, category effect,
  // with one placeholder program and parameter.
  AEffect* e = Make(Fixture(true).Stream(Settings("ab", 0)));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->numPrograms, 1);
  EXPECT_EQ(e->numParams, 1);
  EXPECT_EQ(e->uniqueID, kKitDefaultUniqueId);  // an id of fewer than four characters
  EXPECT_EQ(e->flags & effFlagsIsSynth, 0);
  EXPECT_EQ(Call(e, effGetPlugCategory), kPlugCategEffect);
  EXPECT_EQ(Text(e, effGetProgramName), "<no programs>");
  EXPECT_EQ(Text(e, effGetParamName, 0), "<no parameters>");
  EXPECT_EQ(Text(e, effGetParamLabel, 0), "<no parameters>");
  EXPECT_EQ(Text(e, effGetParamDisplay, 0), "0.0");
  void* chunk = nullptr;
  // Without presets there is no chunk to give.
  EXPECT_EQ(Call(e, effGetChunk, 0, 0, &chunk), 0);
  VstPinProperties pin{};
  ASSERT_EQ(Call(e, effGetInputProperties, 0, 0, &pin), 1);
  EXPECT_EQ(pin.flags, kVstPinIsActive);
  EXPECT_STREQ(pin.label, "In");
  VstParameterProperties p;
  // 0x7F everywhere, so any field the call leaves alone would show as nonzero.
  std::memset(&p, 0x7F, sizeof p);
  ASSERT_EQ(Call(e, effGetParameterProperties, 0, 0, &p), 1);
  EXPECT_FLOAT_EQ(p.stepFloat, 0.01f);
  EXPECT_FLOAT_EQ(p.smallStepFloat, 0.001f);
  EXPECT_FLOAT_EQ(p.largeStepFloat, 0.01f);
  EXPECT_STREQ(p.label, "<no parameters>");
  EXPECT_STREQ(p.shortLabel, "<no par");  // seven characters and the zero
  EXPECT_EQ(p.flags, kVstParameterUsesFloatStep);
  // The OR of the integer fields is 0 only if each of them is 0.
  EXPECT_EQ(p.minInteger | p.maxInteger | p.stepInteger | p.largeStepInteger | p.category, 0);
  EXPECT_EQ(Call(e, effGetParameterProperties, 0, 0, nullptr), 0);
}

TEST_F(Vst2Effect, ABankAndAProgramChunkCarryTheStateIntoAnotherInstance) {
  AEffect* a = Make();
  ASSERT_NE(a, nullptr);
  // The bank chunk (index 0) is taken with program 3 selected and the parameter at 0.8; the
  // program chunk (index 1) after switching to program 1.
  Call(a, effSetProgram, 0, 3);
  a->setParameter(a, 0, 0.8f);
  void* data = nullptr;
  const VstIntPtr size = Call(a, effGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  // The bytes are copied out at once, so what was saved stays fixed whatever the effect does with
  // its buffer later.
  const std::vector<uint8_t> bank(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  Call(a, effSetProgram, 0, 1);
  const VstIntPtr programSize = Call(a, effGetChunk, 1, 0, &data);
  ASSERT_GT(programSize, 0);
  const std::vector<uint8_t> program(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + programSize);

  AEffect* b = Make();
  ASSERT_NE(b, nullptr);
  // A copy, since effSetChunk takes writable data.
  std::vector<uint8_t> copy = bank;
  EXPECT_EQ(Call(b, effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data()), 1);
  EXPECT_EQ(Call(b, effGetProgram), 3);
  EXPECT_FLOAT_EQ(b->getParameter(b, 0), 0.8f);
  copy = program;
  EXPECT_EQ(Call(b, effSetChunk, 1, static_cast<VstIntPtr>(copy.size()), copy.data()), 1);
  // Loading program 1's chunk sets the parameter to 0.25, the value that program held when the
  // chunk was taken.
  EXPECT_FLOAT_EQ(b->getParameter(b, 0), 0.25f);
  // Sizes of 0, negative or cut short, and no data: refused, the state as it was.
  copy = bank;
  // 10 bytes is a bank cut short.
  for (VstIntPtr bad : {VstIntPtr{0}, VstIntPtr{-4}, VstIntPtr{10}})
    EXPECT_EQ(Call(b, effSetChunk, 0, bad, copy.data()), 0) << bad;
  EXPECT_EQ(Call(b, effSetChunk, 0, 16, nullptr), 0);
  EXPECT_EQ(Call(b, effGetChunk, 0, 0, nullptr), 0);
  EXPECT_FLOAT_EQ(b->getParameter(b, 0), 0.25f);
}

TEST_F(Vst2Effect, QueuedEventsCutTheBlockAtTheirOffsets) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  // Resumed first so the blocks below are processed.
  Call(e, effMainsChanged, 0, 1);
  const struct Case {
    const char* name;
    std::vector<int32_t> offsets;
    int frames;
    std::vector<int32_t> slices;
    std::vector<int32_t> nextSlices;  // the next block of the same size
  } cases[] = {
      {"equal offsets", {5, 5}, 64, {5, 0, 59}, {64}},
      {"past the block: counted from the next block", {700}, 512, {512}, {188, 324}},
      {"due now: before the block", {0, -3}, 64, {64}, {64}},
      {"out of order: at the position", {30, 10}, 64, {30, 0, 34}, {64}},
      {"a block of no frames", {3}, 0, {}, {}},
  };
  // Slices are the frame runs between cuts. Equal offsets 5 and 5 give 5, an empty 0 and 59.
  // Offset 700 in a 512-frame block leaves that block whole and cuts the next at 700 - 512 = 188,
  // leaving 324. Offsets 0 and -3 are applied before the block without a cut. Out of order, the 10
  // listed after 30 is taken at position 30, giving 30, 0, 34.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int32_t, uint8_t>> events;
    for (int32_t offset : c.offsets) events.emplace_back(offset, 0x90);
    Events(e, events);
    Block(e, c.frames);
    EXPECT_EQ(Of(e)->GetLastSlices(), c.slices);
    Block(e, c.frames);
    // A zero-frame block makes no slices; the loop below runs 64-frame blocks until nothing is
    // queued, so each case starts empty.
    EXPECT_EQ(Of(e)->GetLastSlices(), c.nextSlices);
    while (Of(e)->QueuedEventCount() > 0) Block(e, 64);
  }
  // A huge block and a null event list are taken as they come.
  Block(e, 1000000);
  // A null event list answers 0; the million-frame block before it grows the buffers to four
  // million floats.
  EXPECT_EQ(Call(e, effProcessEvents, 0, 0, nullptr), 0);
}

TEST_F(Vst2Effect, TheTransportReachesTheEngineAndAStopSendsOneSoundOff) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  // At 44100 Hz and the host's 120 beats per minute, beats per sample is 120 / (60 × 44100) = 120
  // / 2646000.
  Call(e, effSetSampleRate, 0, 0, nullptr, 44100.f);
  Call(e, effMainsChanged, 0, 1);
  Block(e, 64);
  EXPECT_DOUBLE_EQ(Of(e)->GetSynth()->GetBeatsPerSample(), 120.0 / 2646000.0);
  EXPECT_EQ(SoundOffsReceived(), 1);  // stopped on the first block
  Block(e, 64);
  // The same stopped state on the next block sends no further sound off.
  EXPECT_EQ(SoundOffsReceived(), 1);
  // The playing bit without the changed bit is not read.
  host.time.flags = kVstTransportPlaying | kVstTempoValid;
  Block(e, 64);
  // Without kVstTransportChanged the playing flag is ignored, so the registry stays stopped.
  EXPECT_FALSE(Of(e)->GetSynth()->GetRuntimeRegistry()->IsPlaying());
  host.time.flags = kVstTransportChanged | kVstTransportPlaying | kVstTempoValid;
  Block(e, 64);
  EXPECT_TRUE(Of(e)->GetSynth()->GetRuntimeRegistry()->IsPlaying());
  // Stopped again after a suspension: one more.
  host.time.flags = kVstTransportChanged | kVstTempoValid;
  Block(e, 64);
  // Suspend and resume: across the stop and the suspension only one more sound off arrives.
  Call(e, effMainsChanged, 0, 0);
  Call(e, effMainsChanged, 0, 1);
  Block(e, 64);
  EXPECT_EQ(SoundOffsReceived(), 2);
  // No time info: the block is still processed.
  host.giveTime = false;
  // With no time info the block still runs whole, as a single slice of 64.
  Block(e, 64);
  EXPECT_EQ(Of(e)->GetLastSlices(), std::vector<int32_t>{64});
}

TEST_F(Vst2Effect, MidiOfTheSchematicReachesTheHostAsThirtyTwoByteEvents) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  Call(e, effMainsChanged, 0, 1);
  // The first block's sound off is cleared so only the echoed note remains.
  Block(e, 16);
  host.received.clear();
  Events(e, {{0, 0x92}});  // note on, channel 3
  Block(e, 16);
  ASSERT_EQ(host.received.size(), 1u);
  const VstMidiEvent& m = host.received[0];
  EXPECT_EQ(m.type, kVstMidiType);
  EXPECT_EQ(m.byteSize, 32);
  // The status and data bytes are those Events sent, passed through from the MIDI input to the
  // MIDI output.
  EXPECT_EQ(static_cast<uint8_t>(m.midiData[0]), 0x92);
  EXPECT_EQ(m.midiData[1], 60);
  EXPECT_EQ(m.midiData[2], 100);
  EXPECT_EQ(m.deltaFrames, 0);
  const int blocks = host.eventBlocks;
  Block(e, 16);
  EXPECT_EQ(host.eventBlocks, blocks);  // nothing queued: no block
  // A message without a channel adds nothing to the status.
  EXPECT_EQ(static_cast<uint8_t>(CVst2Synth::ConvertMidiToHostEvent(MidiMessage()).midiData[0]), 0);
}

TEST_F(Vst2Effect, ABlockWithQueuedEventsAndMidiToTheHostAllocatesNothing) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  Call(e, effMainsChanged, 0, 1);
  // Ten events at offsets 3, 9, … 57, alternating note on and note off, all inside one 64-frame
  // block.
  std::vector<VstMidiEvent> midi(10);
  std::vector<uint8_t> block(sizeof(VstEvents) + midi.size() * sizeof(VstEvent*));
  auto* events = reinterpret_cast<VstEvents*>(block.data());
  events->numEvents = 10;
  for (int i = 0; i < 10; ++i) {
    midi[size_t(i)] = VstMidiEvent{kVstMidiType, sizeof(VstMidiEvent), 3 + 6 * i};
    midi[size_t(i)].midiData[0] = static_cast<char>(i % 2 ? 0x80 : 0x90);
    midi[size_t(i)].midiData[1] = 60;
    events->events[i] = reinterpret_cast<VstEvent*>(&midi[size_t(i)]);
  }
  Block(e, 64);  // the buffers made once
  // Kept events would grow host.received and count as allocations; from here only eventBlocks is
  // counted.
  host.keepReceived = false;
  const int blocks = host.eventBlocks;
  // The same layout Block uses for 64 frames, reused so the measured calls build nothing.
  float* in[3] = {&buffers[0], &buffers[64], &buffers[128]};
  float* out[1] = {&buffers[192]};
  for (int round = 0; round < 3; ++round)
    EXPECT_EQ(CountAllocations([&] {
                Call(e, effProcessEvents, 0, 0, events);
                e->processReplacing(e, in, out, 64);
              }),
              0u)
        << round;
  EXPECT_EQ(host.eventBlocks, blocks + 3);  // the echo reached the host every time
}

TEST_F(Vst2Effect, AFrontPanelEditReachesTheHostOnceAndDoesNotComeBack) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  const float before = e->getParameter(e, 0);
  // A front-panel edit of parameter 0 to 0.9 reaches the host as one automate call.
  Of(e)->PerformEdit(0, 0.9f);
  ASSERT_EQ(host.automated.size(), 1u);
  EXPECT_EQ(host.automated[0].first, 0);
  EXPECT_FLOAT_EQ(host.automated[0].second, 0.9f);
  EXPECT_FLOAT_EQ(e->getParameter(e, 0), before);  // the guard dropped the echo
  e->setParameter(e, 0, 0.4f);                        // the guard is open again
  EXPECT_FLOAT_EQ(e->getParameter(e, 0), 0.4f);
}

TEST_F(Vst2Effect, AMutedEngineSilencesAReplacingBlockAndAddsNothingToAnAccumulatingOne) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  Call(e, effMainsChanged, 0, 1);
  // SetFlag mutes the output.
  Of(e)->SetFlag();
  Block(e, 32, true);
  // Replacing overwrites the output with zeros.
  EXPECT_EQ(Output(32), std::vector<float>(32, 0.0f));
  Block(e, 32, false);
  // Accumulating adds nothing, so Block's fill of 1.0 is left as it was.
  EXPECT_EQ(Output(32), std::vector<float>(32, 1.0f));
  Of(e)->ClearFlag();
  EXPECT_FALSE(Of(e)->IsOutputMuted());
}

TEST_F(Vst2Effect, NullPointersAndIndicesOutsideTheCountsAreRefusedCleanly) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  // Before effOpen, as hosts scanning do.
  const VstInt32 withPointer[] = {effGetProgramName, effGetParamLabel, effGetParamDisplay, effGetParamName,
                                  effGetChunk, effSetChunk, effProcessEvents, effString2Parameter,
                                  effGetProgramNameIndexed, effGetInputProperties, effGetOutputProperties,
                                  effGetEffectName, effGetVendorString, effGetProductString, effCanDo,
                                  effGetParameterProperties, effSetProgramName, effEditGetRect, effEditOpen,
                                  effGetSpeakerArrangement, effSetSpeakerArrangement, effBeginLoadBank,
                                  effBeginLoadProgram};
  // Each opcode gets value 8 and a null pointer before effOpen, and each answers 0.
  for (VstInt32 opcode : withPointer) EXPECT_EQ(Call(e, opcode, 0, 8, nullptr), 0) << opcode;
  Call(e, effOpen);
  for (VstInt32 index : {-1, 1, 1000}) {
    char text[64];
    std::memset(text, 'x', sizeof text);
    // The buffer starts empty with 'x' after it, so a write not terminated within the buffer would
    // make strnlen exceed 24.
    text[0] = 0;
    Call(e, effGetParamName, index, 0, text);
    Call(e, effGetParamDisplay, index, 0, text);
    Call(e, effGetParamLabel, index, 0, text);
    EXPECT_LT(strnlen(text, sizeof text), 25u) << index;
  }
  EXPECT_FLOAT_EQ(e->getParameter(e, -1), 0.0f);
  // No front panel: every editor call answers as a plug-in without an editor.
  ERect* rect = nullptr;
  // The fixture has no panel, so the rect, open and close calls all answer 0.
  EXPECT_EQ(Call(e, effEditGetRect, 0, 0, &rect), 0);
  EXPECT_EQ(Call(e, effEditClose), 0);
  EXPECT_EQ(Call(e, effEditOpen, 0, 0, reinterpret_cast<void*>(0x1234)), 0);
  EXPECT_EQ(Call(e, effEditOpen, 0, 0, reinterpret_cast<void*>(0x1234)), 0);
  // Outside WaveLab an arrangement is refused; in it, three inputs offered two become two.
  VstSpeakerArrangement two{};
  two.numChannels = 2;
  // The same arrangement is passed as the input (value) and the output (ptr).
  EXPECT_EQ(Call(e, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&two), &two), 0);
  host.product = "WaveLab 11";
  // With a WaveLab product name the two channels are accepted and numInputs drops from 3 to 2.
  EXPECT_EQ(Call(e, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&two), &two), 1);
  EXPECT_EQ(e->numInputs, 2);
  VstSpeakerArrangement* in = nullptr;
  VstSpeakerArrangement* out = nullptr;
  // The arrangements come back through the pointers passed in value (input) and ptr (output).
  EXPECT_EQ(Call(e, effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
  EXPECT_EQ(in->numChannels, 2);
  // The host now passes two input channels: the third is not read.
  std::vector<float> samples(4 * 16, 0.5f);
  float* ins[2] = {&samples[0], &samples[16]};
  float* outs[2] = {&samples[32], &samples[48]};
  Call(e, effMainsChanged, 0, 1);
  e->processReplacing(e, ins, outs, 16);
  e->processReplacing(e, nullptr, nullptr, 16);
}

TEST_F(Vst2Effect, TheEntryRefusesHostVersionZeroAndEveryCutStream) {
  host.version = 0;
  EXPECT_EQ(Make(), nullptr);
  // A refused entry leaves no live effect behind.
  EXPECT_EQ(CVst2Synth::LiveEffectCount(), 0);
  host.version = 2400;
  // Every length below the whole stream: no effect, nothing thrown, nothing left alive.
  for (size_t n = 0; n < stream.size(); n += (n < 128 ? 1 : 61)) {
    // Each prefix of the stream, every length up to 128 and then every 61st, is refused.
    const std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(Make(cut), nullptr) << n;
  }
  EXPECT_EQ(CVst2Synth::LiveEffectCount(), 0);
  // The whole stream still makes an effect afterwards, the only one alive.
  EXPECT_NE(Make(), nullptr);
  EXPECT_EQ(CVst2Synth::LiveEffectCount(), 1);
}

TEST_F(Vst2Effect, EightThreadsMakeEffectsFromTheModuleFileAtOnce) {
  // A module file with the stream appended as the deliverable carries it.
  const std::string templ = m_root + "/runtime.so", plugin = m_root + "/Fixture.so";
  // Any bytes do as the module file; the stream is appended behind them under the name mod.vqx.
  std::ofstream(templ) << "not a real module";
  CMemFile memory;
  memory.Write(stream.data(), static_cast<unsigned>(stream.size()));
  memory.SeekToBegin();
  CContainerWriter writer(templ, m_root);
  ASSERT_TRUE(writer.AddStream(&memory, "mod.vqx"));
  ASSERT_EQ(writer.WriteTo(plugin), 0);
  // From here the entry point reads the stream out of this file rather than from a Make call.
  SetModulePath(plugin);
  std::vector<AEffect*> effects(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < effects.size(); ++i)
    threads.emplace_back([&effects, i] { effects[i] = CreateVst2Effect(&HostCallback); });
  for (std::thread& t : threads) t.join();
  for (AEffect* e : effects) {
    ASSERT_NE(e, nullptr);
    // Kept so TearDown closes them.
    made.push_back(e);
    EXPECT_EQ(e->numInputs, 3);
  }
  EXPECT_EQ(CVst2Synth::LiveEffectCount(), 8);
}

}  // namespace
