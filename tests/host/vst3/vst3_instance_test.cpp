// The VST3 instance in this process: what the host sees of the fixture (buses, parameters,
// programs), the block cut at event offsets, MIDI conversion both ways, latency and program
// restarts, the state framing, and construction from damaged streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dsp/poly_end_point.h"
#include "engine/component_install.h"
#include "engine/host_transport.h"
#include "engine/midi_message.h"
#include "engine/sound_process.h"
#include "engine/startup.h"
#include "engine/voices_to_poly.h"
#include "engine/windows_timer.h"
#include "host/preset_manager.h"
#include "host/vst3_components.h"
#include "host/vst3_synth.h"
#include "model/factory.h"
#include "platform/vst3/host.h"
#include "user_world.h"
#include "vst3_fixture.h"

using namespace Vst;

namespace {

class Vst3Instance : public UserWorldTest {
 protected:
  // Installs the built component classes and takes the fixture's stream. CSettings then publishes
  // that stream with the plug-in information, so every Make builds from the same schematic unless
  // a test swaps the stream with UseStream.
  void SetUp() override {
    UserWorldTest::SetUp();
    InstallBuiltComponents();
    Vst3Fixture fixture;
    stream = fixture.Stream();
    CSettings();
  }
  void TearDown() override {
    // Releases every instance the test made first. It then clears the process-wide stream, host
    // transport and start-up state, so the next test begins with none of them.
    for (CVst3Synth* s : made) s->release();
    made.clear();
    delete g_schematicStream;
    g_schematicStream = nullptr;
    ResetHostTransportForTests();
    ResetStartupForTests();
    UserWorldTest::TearDown();
  }
  // g_pluginInfo as the start-up reads it, and the process-wide stream.
  void CSettings() {
    // Copies the fixture's export type, name and version into g_pluginInfo before the stream is
    // published; the export type is narrowed to a byte for the category.
    const CVst3ExportSettings s = FixtureSettings();
    g_pluginInfo.m_category = static_cast<uint8_t>(s.m_exportType);
    g_pluginInfo.m_name = s.m_pluginName;
    g_pluginInfo.m_version = s.m_pluginVersion;
    UseStream(stream);
  }
  // Replaces the process-wide stream with a fresh memory file holding these bytes and rewinds it,
  // so the next CreateVst3Synth reads from the start. An empty vector still publishes a stream,
  // only an empty one.
  void UseStream(const std::vector<uint8_t>& bytes) {
    delete g_schematicStream;
    g_schematicStream = new CMemFile;
    if (!bytes.empty()) g_schematicStream->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    g_schematicStream->SeekToBegin();
  }
  // Returns null, and records nothing, when creation fails. Every instance made is kept in made so
  // TearDown releases it. With initialize set, the host application is handed over and the
  // recording handler installed, which Restarts reads later.
  CVst3Synth* Make(bool initialize = true) {
    FUnknown* u = CreateVst3Synth(nullptr);
    if (!u) return nullptr;
    // The factory result is cast back through IAudioProcessor before the downcast to CVst3Synth.
    auto* s = static_cast<CVst3Synth*>(static_cast<IAudioProcessor*>(u));
    made.push_back(s);
    if (initialize) {
      EXPECT_EQ(s->initialize(host.get()), kResultOk);
      s->setComponentHandler(handler.get());
    }
    return s;
  }
  std::string BusName(CVst3Synth* s, MediaType type, BusDirection dir, int32 i) {
    BusInfo info{};
    // "?" marks a bus that getBusInfo refuses, so a wrong index shows up as a mismatched name
    // instead of a crash.
    if (s->getBusInfo(type, dir, i, info) != kResultTrue) return "?";
    // The UTF-16 name is read up to its terminator or 128 units, whichever comes first, then
    // converted to UTF-8 for comparison.
    return plat::Utf16ToUtf8(std::u16string_view(info.name, plat::Utf16Length(info.name, 128)));
  }
  // Counts recorded restart requests whose flags contain the given bit; other kinds of call, and
  // restarts for other bits, are not counted.
  int Restarts(int32 flag) const {
    int n = 0;
    for (const auto& c : handler->calls()) n += c.kind == plat::vst3::ComponentHandler::Call::kRestart && (c.flags & flag);
    return n;
  }

  // Bytes of the fixture's schematic, kept so tests can republish or cut them.
  std::vector<uint8_t> stream;
  // Instances created through Make, all released in TearDown.
  std::vector<CVst3Synth*> made;
  IPtr<plat::vst3::HostApplication> host{new plat::vst3::HostApplication(u"qxhost"), true};
  IPtr<plat::vst3::ComponentHandler> handler{new plat::vst3::ComponentHandler, true};
};

// Five input channels are declared in pairs: two stereo buses, then a mono bus for the odd fifth
// channel.
TEST_F(Vst3Instance, DeclaresBusesTwoChannelsAtATimeTheMidiBusesAndTheParameters) {
  CVst3Synth* s = Make();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->getBusCount(kAudio, kInput), 3);
  EXPECT_EQ(BusName(s, kAudio, kInput, 0), "A+B");
  EXPECT_EQ(BusName(s, kAudio, kInput, 1), "C+D");
  EXPECT_EQ(BusName(s, kAudio, kInput, 2), "E");
  SpeakerArrangement arr = 0;
  EXPECT_EQ(s->getBusArrangement(kInput, 2, arr), kResultTrue);
  EXPECT_EQ(arr, SpeakerArr::kMono);
  ASSERT_EQ(s->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(BusName(s, kAudio, kOutput, 0), "Out");
  EXPECT_EQ(s->getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(s->getBusCount(kEvent, kOutput), 1);
  ASSERT_EQ(s->getParameterCount(), 2);
  ParameterInfo p{};
  ASSERT_EQ(s->getParameterInfo(0, p), kResultTrue);
  EXPECT_EQ(p.id, 0u);
  EXPECT_EQ(p.stepCount, 3);  // four programs
  ASSERT_EQ(s->getParameterInfo(1, p), kResultTrue);
  // The second parameter's id is 0x8000, not 1, and its normalised value starts at 0.5.
  EXPECT_EQ(p.id, 0x8000u);
  EXPECT_DOUBLE_EQ(s->getParamNormalized(0x8000), 0.5);
  // Terminate and initialize again declare the same, with no parameter twice.
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(s->terminate(), kResultOk);
    ASSERT_EQ(s->initialize(host.get()), kResultOk);
  }
  // Had any initialize added the parameters again, the count after four rounds would be above 2.
  EXPECT_EQ(s->getParameterCount(), 2);
  EXPECT_EQ(s->getBusCount(kAudio, kInput), 3);
}

TEST_F(Vst3Instance, TheInstallerMakesEveryLibrarysClassesKnown) {
  CSynth engine;
  // Host components, presets, transport, generic, stream, data and the three host-facing ones.
  for (int type : {1117, 453, 476, 190, 189, 207, 332, 6, 331, 474, 495, 1, 138, 20, 507}) {
    // Each listed type id must create a non-null instance in a fresh engine's root module; the
    // instance is deleted at once.
    CInst* c = ComponentFactory::Create(type, &engine, engine.GetRootModule(), 0, 0);
    EXPECT_NE(c, nullptr) << type;
    delete c;
  }
}

// Records the tempo notifications of one engine.
class TempoProbe : public IPlaybackInfoListener {
 public:
  // Registers for tempo changes on construction and unregisters on destruction. As a test local it
  // is destroyed before TearDown releases the instances, so it unregisters while its engine still
  // exists.
  explicit TempoProbe(CSynth* engine) : IPlaybackInfoListener(engine) { AddPlaybackInfoListener(kTransportTempo, this); }
  ~TempoProbe() override { RemovePlaybackInfoListener(kTransportTempo, this); }
  // Only the change id is kept; the first argument is ignored.
  void PlaybackInfoChanged(int, int32_t changeId) override { ids.push_back(changeId); }
  std::vector<int32_t> ids;
};

TEST_F(Vst3Instance, EachInstanceTellsItsOwnListenersWhatChangedForIt) {
  CVst3Synth* a = Make();
  CVst3Synth* b = Make();
  TempoProbe heardByA(a->GetSynth()), heardByB(b->GetSynth());
  // Only the tempo is flagged valid, and the block carries no buffers and no samples; each call
  // just hands the transport to one instance.
  ProcessContext context{};
  context.state = ProcessContext::kTempoValid;
  context.sampleRate = 44100;
  auto run = [&](CVst3Synth* s, double tempo) {
    context.tempo = tempo;
    ProcessData data{};
    data.processContext = &context;
    EXPECT_EQ(s->process(data), kResultOk);
  };
  // The first block at 140 reaches the probe of instance a only.
  run(a, 140);
  ASSERT_EQ(heardByA.ids.size(), 1u);
  EXPECT_TRUE(heardByB.ids.empty());
  // The second instance sees the tempo the first one already wrote, and still hears of it.
  run(b, 140);
  ASSERT_EQ(heardByB.ids.size(), 1u);
  EXPECT_EQ(heardByA.ids.size(), 1u);
  // Unchanged: nobody is told again.
  run(a, 140);
  EXPECT_EQ(heardByA.ids.size(), 1u);
  // A different tempo notifies a again, with a higher change id than before.
  run(a, 90);
  ASSERT_EQ(heardByA.ids.size(), 2u);
  EXPECT_GT(heardByA.ids[1], heardByA.ids[0]);  // a new change id of that engine
}

TEST_F(Vst3Instance, TheHostNameReachesTheHostInformationValues) {
  Make();
  // Making one instance is enough for the host application's name to reach the host information;
  // vendor and version stay empty and 0.
  const HostInfo info = GetHostInfo();
  EXPECT_TRUE(info.set);
  EXPECT_EQ(info.product, "qxhost");
  EXPECT_EQ(info.vendor, "");
  EXPECT_EQ(info.version, 0);
}

TEST_F(Vst3Instance, EventsCutTheBlockAndNoneIsLostAtTheBlockEnd) {
  CVst3Synth* s = Make();
  // Blocks of 64 samples at 44.1 kHz; every row below expects slice lengths that add up to 64.
  ProcessSetup setup{kRealtime, kSample32, 64, 44100};
  ASSERT_EQ(s->setupProcessing(setup), kResultOk);
  s->setActive(true);
  struct Case {
    const char* name;
    std::vector<int32> offsets;
    std::vector<int32_t> slices;
  };
  // Offsets are listed in the order they enter the host list. In the first row, 0, 10, 10 gives 0
  // before the first event, 10 up to the second, 0 for the duplicate and 54 to the end. The third
  // row gives 30 + 0 + 34, with 200 and -5 adding no slice.
  const Case cases[] = {
      {"in order", {0, 10, 10}, {0, 10, 0, 54}},
      {"at the end, with more behind", {64, 64, 3}, {64}},
      {"out of order and past the end", {30, 10, 200, -5}, {30, 0, 34}},
      {"none", {}, {64}},
  };
  // One shared pool: blocks 0 to 4 feed the three input buses (2 + 2 + 1 channels), and the block
  // at 320 is the single output channel.
  std::vector<float> buffers(8 * 64, 0.25f);
  float* in[5] = {&buffers[0], &buffers[64], &buffers[128], &buffers[192], &buffers[256]};
  float* out[1] = {&buffers[320]};
  // Each entry is a channel count, silence flags and a channel pointer array, matching the three
  // input buses checked in the first test.
  AudioBusBuffers inputs[3] = {{2, 0, {in}}, {2, 0, {in + 2}}, {1, 0, {in + 4}}};
  AudioBusBuffers outputs[1] = {{1, 0, {out}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh event list per case, so no event from an earlier case carries over.
    IPtr<plat::vst3::EventList> events(new plat::vst3::EventList, true);
    for (int32 offset : c.offsets) {
      Event e{};
      e.type = Event::kNoteOnEvent;
      e.sampleOffset = offset;
      // Channel 0, pitch 60, no tuning, velocity 0.5, length 0 and no note id.
      e.noteOn = NoteOnEvent{0, 60, 0.f, 0.5f, 0, -1};
      events->addEvent(e);
    }
    ProcessData data{};
    data.numSamples = 64;
    data.numInputs = 3;
    data.inputs = inputs;
    data.numOutputs = 1;
    data.outputs = outputs;
    data.inputEvents = events.get();
    EXPECT_EQ(s->process(data), kResultOk);
    EXPECT_EQ(s->GetLastSlices(), c.slices);
  }
}

TEST_F(Vst3Instance, OddBuffersNeverReachOutsideTheHostsChannels) {
  CVst3Synth* s = Make();
  ProcessSetup setup{kRealtime, kSample32, 512, 48000};
  ASSERT_EQ(s->setupProcessing(setup), kResultOk);
  s->setActive(true);
  // 80 null channel pointers back a bus that claims 70 channels; the second bus claims 10 channels
  // with no pointer array at all.
  std::vector<float*> nulls(80, nullptr);
  AudioBusBuffers wide[2] = {{70, 0, {nulls.data()}}, {10, 0, {nullptr}}};
  AudioBusBuffers inactive{0, 0, {nullptr}};
  struct Case {
    const char* name;
    int32 ins;
    AudioBusBuffers* inputs;
    int32 outs;
    AudioBusBuffers* outputs;
    int32 samples;
  };
  // Each case only has to return kResultOk: more than 64 null channels, buses with no channels, no
  // buffers, and a block of zero samples.
  const Case cases[] = {
      {"no buffers", 0, nullptr, 0, nullptr, 512},
      {"over 64 null channels", 2, wide, 2, wide, 512},
      {"inactive buses", 1, &inactive, 1, &inactive, 512},
      {"no samples", 0, nullptr, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessData data{};
    data.numSamples = c.samples;
    data.numInputs = c.ins;
    data.inputs = c.inputs;
    data.numOutputs = c.outs;
    data.outputs = c.outputs;
    EXPECT_EQ(s->process(data), kResultOk);
  }
}

TEST_F(Vst3Instance, MidiVelocitiesConvertBothWays) {
  // Host to schematic: v * 127 + 0.4999999, truncated; a velocity of 0 is a note off.
  struct In {
    float velocity;
    int status, data2;
  };
  // Zero, negative and NaN velocities become a note off, 0x80 with data 0; 9.0 is held to 127; 0.5
  // is expected to give 64.
  for (const In& c : {In{0.0f, 0x80, 0}, In{1.0f, 0x90, 127}, In{0.5f, 0x90, 64}, In{-3.0f, 0x80, 0},
                      In{std::numeric_limits<float>::quiet_NaN(), 0x80, 0}, In{9.0f, 0x90, 127}}) {
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.noteOn = NoteOnEvent{2, 61, 0.f, c.velocity, 0, -1};
    const MidiMessage m = CVst3Synth::ConvertHostNoteEvent(e);
    EXPECT_EQ(m.m_status, c.status) << c.velocity;
    // Host channel 2 becomes schematic channel 3, one higher.
    EXPECT_EQ(m.m_channel, 3);
    EXPECT_EQ(m.m_data2, c.data2) << c.velocity;
  }
  // Schematic to host: d2 / 127, and every byte converts back to itself.
  for (int d2 = 0; d2 < 128; ++d2) {
    Event e{};
    // Every data byte from 0 to 127 becomes a note-on with a velocity of at least 0, and
    // converting that back must return the same byte, 0 included.
    ASSERT_TRUE(CVst3Synth::ConvertMidiToHostEvent(MidiMessage(0x90, 1, 60, static_cast<uint8_t>(d2)), e));
    ASSERT_EQ(e.type, Event::kNoteOnEvent);
    EXPECT_GE(e.noteOn.velocity, 0.0f);
    EXPECT_EQ(CVst3Synth::ConvertHostNoteEvent(e).m_data2, d2 == 0 ? 0 : d2) << d2;
  }
  Event cc{};
  // A controller message keeps its number and value, and its channel goes down by one, from 3 to
  // 2.
  ASSERT_TRUE(CVst3Synth::ConvertMidiToHostEvent(MidiMessage(0xB0, 3, 7, 100), cc));
  EXPECT_EQ(cc.type, Event::kLegacyMIDICCOutEvent);
  EXPECT_EQ(cc.midiCCOut.controlNumber, 7);
  EXPECT_EQ(cc.midiCCOut.channel, 2);
  EXPECT_EQ(cc.midiCCOut.value, 100);
  Event other{};
  // Pitch bend has no host event here, so the conversion reports false.
  EXPECT_FALSE(CVst3Synth::ConvertMidiToHostEvent(MidiMessage(0xE0, 1, 0, 64), other));
}

TEST_F(Vst3Instance, LatencyAndProgramChangesAskTheHostForARestart) {
  CVst3Synth* s = Make();
  // A latency set on the engine shows at once through getLatencySamples and produces exactly one
  // kLatencyChanged restart.
  s->GetSynth()->SetHostLatency(256);
  EXPECT_EQ(s->getLatencySamples(), 256u);
  EXPECT_EQ(Restarts(kLatencyChanged), 1);
  // A program change from the host: new preset values and kParamValuesChanged.
  ASSERT_EQ(s->setParamNormalized(0, 1.0), kResultOk);
  EXPECT_EQ(Restarts(kParamValuesChanged), 1);
  // Normalised 1.0 picks the last of the four programs, which stores 0.75 for the preset
  // parameter.
  EXPECT_DOUBLE_EQ(s->getParamNormalized(0x8000), 0.75);
  // The current program again: nothing to restart.
  ASSERT_EQ(s->setParamNormalized(0, 1.0), kResultOk);
  EXPECT_EQ(Restarts(kParamValuesChanged), 1);
  // A preset value from the host reaches the preset manager.
  ASSERT_EQ(s->setParamNormalized(0x8000, 0.125), kResultOk);
  // Id 0x8000 from the host is parameter 0 of the preset manager.
  EXPECT_FLOAT_EQ(s->GetPresetManager()->GetParameterValue(0), 0.125f);
}

TEST_F(Vst3Instance, StateRoundTripsAndDamagedStatesAreRefused) {
  CVst3Synth* s = Make();
  ASSERT_EQ(s->setParamNormalized(0x8000, 0.125), kResultOk);
  IPtr<plat::vst3::MemoryStream> saved(new plat::vst3::MemoryStream, true);
  ASSERT_EQ(s->getState(saved.get()), kResultOk);
  // At least the four-byte length plus four bytes of chunk.
  ASSERT_GE(saved->bytes().size(), 8u);
  int32_t n;
  // The state starts with a native-order 32-bit length that counts every byte after it, so the
  // total is n + 4.
  std::memcpy(&n, saved->bytes().data(), 4);
  EXPECT_EQ(static_cast<size_t>(n) + 4, saved->bytes().size());

  CVst3Synth* second = Make();
  saved->rewind();
  // A second instance loading the rewound stream takes the preset value, and its own getState must
  // give identical bytes.
  ASSERT_EQ(second->setState(saved.get()), kResultOk);
  EXPECT_DOUBLE_EQ(second->getParamNormalized(0x8000), 0.125);
  IPtr<plat::vst3::MemoryStream> again(new plat::vst3::MemoryStream, true);
  ASSERT_EQ(second->getState(again.get()), kResultOk);
  EXPECT_EQ(again->bytes(), saved->bytes());

  // Native-order bytes of a 32-bit value, laid out the way the length prefix is read above.
  auto le = [](int32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  // A length of 12 that matches the 12 bytes behind it, so only the content is wrong.
  std::vector<uint8_t> garbage = le(12);
  garbage.insert(garbage.end(), {'x', 'y', 'z', 1, 2, 3, 4, 5, 6, 7, 8, 9});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {{"empty", {}}, {"two bytes", {1, 2}}, {"negative length", le(-1)},
                             {"length beyond the limit", le(0x7fffffff)}, {"garbage chunk", garbage}};
  // Every prefix of the saved state at lengths 0, 3, 6 and so on, each shorter than the whole.
  for (size_t cut = 0; cut < saved->bytes().size(); cut += 3)
    cases.push_back({"cut", std::vector<uint8_t>(saved->bytes().begin(), saved->bytes().begin() + static_cast<long>(cut))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IPtr<plat::vst3::MemoryStream> bad(new plat::vst3::MemoryStream(c.bytes), true);
    // Every case must be refused with kResultFalse; the value loaded earlier is checked after the
    // loop.
    EXPECT_EQ(second->setState(bad.get()), kResultFalse);
  }
  // What was loaded before is still there.
  EXPECT_DOUBLE_EQ(second->getParamNormalized(0x8000), 0.125);
}

TEST_F(Vst3Instance, DamagedStreamsBuildNoInstanceAndLeaveTheTimersFree) {
  // The timers start free, and each failed construction must leave them free.
  ASSERT_FALSE(g_timersBlocked.load());
  // Every strict prefix of the fixture stream, from zero bytes to one byte short, must fail to
  // build an instance.
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    UseStream(std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<long>(cut)));
    EXPECT_EQ(CreateVst3Synth(nullptr), nullptr) << cut;
    ASSERT_FALSE(g_timersBlocked.load()) << cut;
  }
  delete g_schematicStream;
  g_schematicStream = nullptr;
  // With no stream at all, creation also answers null.
  EXPECT_EQ(CreateVst3Synth(nullptr), nullptr);
  // A schematic that names a class this build lacks (the preset manager here).
  ComponentFactory::ResetForTests();
  // Only the VST3 creators are registered after the reset, so the full stream still names a class
  // the factory cannot build.
  ComponentFactory::AddRegistrar(&RegisterVst3ComponentCreators);
  UseStream(stream);
  EXPECT_EQ(CreateVst3Synth(nullptr), nullptr);
  EXPECT_FALSE(g_timersBlocked.load());
}

// An instrument: the module's MIDI input -> MIDI to voices (365) -> voices (366), whose pitch
// output reaches the host through the packed sum (1173) and the module's Mono output.
std::vector<uint8_t> InstrumentStream() {
  // A throw-away engine only provides the root module the builder writes into; the bytes come from
  // StoredBytes of the VST3 header written for that module.
  CSynth engine;
  CSchematicBuilder root(*engine.GetRootModule());
  CSchematicBuilder m = root.AddModule(10, 10, "Instrument");
  CInst& notes = m.Add(73, 2, 2, "Notes");
  CInst& midi = m.Add(365, 10, 2);
  CInst& voices = m.Add(366, 20, 2);
  CInst& sum = m.Add(1173, 30, 2);
  CInst& out = m.Add(9, 40, 2, "Out");
  // Every link joins port 0 to port 0 along the chain from the note input to Out.
  m.Link(notes, 0, midi, 0);
  m.Link(midi, 0, voices, 0);
  m.Link(voices, 0, sum, 0);
  m.Link(sum, 0, out, 0);
  return StoredBytes([&](CArchive& ar) { WriteVst3Header(m.Module(), ar, FixtureSettings(), true); });
}

TEST_F(Vst3Instance, AHostNoteStartsAVoiceAtItsSampleOffset) {
  UseStream(InstrumentStream());
  CVst3Synth* s = Make();
  ASSERT_NE(s, nullptr);
  // The note input must count as host MIDI input, and the event input bus takes its name from that
  // component.
  ASSERT_TRUE(s->GetSynth()->HasHostMidiInput());
  EXPECT_EQ(BusName(s, kEvent, kInput, 0), "Notes");
  ProcessSetup setup{kRealtime, kSample32, 64, 44100};
  ASSERT_EQ(s->setupProcessing(setup), kResultOk);
  s->setActive(true);
  // Filled with -1, so any sample the process leaves untouched fails the check.
  std::vector<float> samples(64, -1.0f);
  float* channels[1] = {samples.data()};
  AudioBusBuffers outputs[1] = {{1, 0, {channels}}};
  IPtr<plat::vst3::EventList> events(new plat::vst3::EventList, true);
  Event e{};
  e.type = Event::kNoteOnEvent;
  e.sampleOffset = 10;
  e.noteOn = NoteOnEvent{0, 69, 0.f, 0.5f, 0, -1};
  events->addEvent(e);
  ProcessData data{};
  data.numSamples = 64;
  data.numOutputs = 1;
  data.outputs = outputs;
  data.inputEvents = events.get();
  ASSERT_EQ(s->process(data), kResultOk);
  // The voice's pitch output is the note's table frequency divided by half the sample rate, 22050
  // at 44.1 kHz.
  const float pitch = GetNoteFrequencyTable()[69] / (44100.0f * 0.5f);
  // Samples 0 to 9, before the event offset, must be exactly 0; from sample 10 on, every sample
  // holds the pitch value.
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], i < 10 ? 0.0f : pitch) << "sample " << i;
  // The voice took lane 0 of the first sound process.
  CInstVoicesToPoly* voices = nullptr;
  // Searches one level of custom modules under the root for the voices-to-poly component; the last
  // one found is kept.
  for (CInst* c : s->GetSynth()->GetRootModule()->GetContents().GetChildren())
    if (auto* module = dynamic_cast<CInstCustom*>(c))
      for (CInst* inner : module->GetContents().GetChildren())
        if (auto* v = dynamic_cast<CInstVoicesToPoly*>(inner)) voices = v;
  ASSERT_NE(voices, nullptr);
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  // One sound process, whose lane 0 carries note 69.
  EXPECT_EQ(voices->GetProcesses()[0]->GetLane(0).note, 69);
}

}  // namespace

namespace {

TEST_F(Vst3Instance, CreateViewAnswersNullWithoutAFrontPanelOrForAnotherName) {
  // The fixture's exported module holds no front panel: a 0 x 0 view, which hosts reject.
  CVst3Synth* s = Make();
  ASSERT_NE(s, nullptr);
  // The answer is null for the editor name, for any other name and for null.
  EXPECT_EQ(s->createView("editor"), nullptr);
  EXPECT_EQ(s->createView("other"), nullptr);
  EXPECT_EQ(s->createView(nullptr), nullptr);
}

}  // namespace
