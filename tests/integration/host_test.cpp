// The command-line host driving the test plug-ins: information, processing, parameters, MIDI,
// state round trips, the order of calls and the host's errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "run_host.h"
#include "wav.h"

using qxhost::WavData;
namespace fs = std::filesystem;

namespace {

// Both plug-in paths are fixed at build time.
const std::string kVst3 = QXTEST_VST3_BUNDLE;
const std::string kVst2 = QXTEST_VST2_PLUGIN;

class HostTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Parameterised test names contain '/', which is replaced so the name can be a folder name. The
  // process id and name give each test its own folder, which TearDown removes.
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = fs::temp_directory_path() / ("qxhost_test_" + std::to_string(::getpid()) + "_" + name);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  const std::string& Plugin() const { return GetParam(); }

  // A 1 kHz sine of the given amplitude on both channels at 48 kHz, 4800 frames (0.1 s) by
  // default, written as 32-bit float to in.wav in the test's folder.
  std::string SineWav(double amplitude, int frames = 4800) {
    WavData w;
    w.sampleRate = 48000;
    w.channels.assign(2, std::vector<float>(frames));
    for (int i = 0; i < frames; ++i)
      w.channels[0][i] = w.channels[1][i] = static_cast<float>(amplitude * std::sin(2 * M_PI * 1000 * i / 48000.0));
    std::string error;
    const std::string p = Path("in.wav");
    EXPECT_TRUE(qxhost::WriteWav(p, w, qxhost::WavFormat::kFloat32, error)) << error;
    return p;
  }
  // A read failure marks the test failed, but an empty WavData is still returned.
  WavData Read(const std::string& p) {
    WavData w;
    std::string error;
    EXPECT_TRUE(qxhost::ReadWav(p, w, error)) << error;
    return w;
  }
  std::string Notes(const std::string& text) {
    const std::string p = Path("notes.txt");
    std::ofstream(p) << text;
    return p;
  }

  fs::path dir_;
};

// Largest absolute value over [from, to), with to held to the vector's size; 0 for an empty range.
double Peak(const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX) {
  double p = 0;
  for (size_t i = from; i < std::min(to, v.size()); ++i) p = std::max(p, double(std::fabs(v[i])));
  return p;
}

// Index of the first sample that is not exactly 0, or the size when every sample is 0.
size_t FirstNonZero(const std::vector<float>& v) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] != 0.f) return i;
  return v.size();
}

// Runs every HostTest once per plug-in; the tests are named Vst3 and Vst2 instead of by path.
INSTANTIATE_TEST_SUITE_P(TestPlugins, HostTest, ::testing::Values(kVst3, kVst2),
                         [](const auto& info) { return info.param == kVst3 ? "Vst3" : "Vst2"; });

}  // namespace

TEST_P(HostTest, InfoListsBusesAndParameters) {
  const HostRun r = RunHost({"info", Plugin()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The two plug-ins declare different buses, classes and parameters, so each format has its own
  // expected lines.
  if (Plugin() == kVst3) {
    EXPECT_NE(r.out.find("format: VST3"), std::string::npos);
    EXPECT_NE(r.out.find("\"QxTestSynth\" category \"Audio Module Class\" subcategories \"Fx|Instrument\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("controller: single object"), std::string::npos);
    EXPECT_NE(r.out.find("bus 0: \"Stereo In\" 2 channels main default-active"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("event inputs: 1"), std::string::npos);
    EXPECT_NE(r.out.find("parameters: 2"), std::string::npos);
    EXPECT_NE(r.out.find("id 0: \"Gain\" units \"x2\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("id 1: \"Programs\""), std::string::npos);
    EXPECT_NE(r.out.find("unit 0: \"Root\" parent -1 program list 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("program 1: \"Loud\""), std::string::npos);
  } else {
    EXPECT_NE(r.out.find("format: VST2"), std::string::npos);
    EXPECT_NE(r.out.find("effect: \"QxTestSynth2\" vendor \"qx project tests\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("unique id: 'QxT2' version 1000 vst version 2400 category 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("replacing chunks"), std::string::npos);
    EXPECT_NE(r.out.find("inputs: 2 outputs: 2"), std::string::npos);
    EXPECT_NE(r.out.find("can do: receiveVstEvents receiveVstMidiEvent receiveVstTimeInfo\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("parameter 0: \"Gain\" value 0.5 display \"1.000\" label \"x2\""), std::string::npos)
        << r.out;
  }
}

TEST_P(HostTest, ParametersScaleTheInput) {
  const std::string in = SineWav(0.5);
  const struct {
    const char* param;
    double gain;
  } cases[] = {{nullptr, 1.0}, {"Gain=0.25", 0.5}, {"0=1", 2.0}, {"Gain=0", 0.0}};
  for (const auto& c : cases) {
    // Blocks of 100 frames, 48 of them for the 4800 input frames.
    std::vector<std::string> args = {"render", Plugin(), "--in", in, "--out", Path("out.wav"), "--block", "100"};
    if (c.param) args.insert(args.end(), {"--param", c.param});
    const HostRun r = RunHost(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const WavData out = Read(Path("out.wav"));
    const WavData src = Read(in);
    ASSERT_EQ(out.channels.size(), 2u);
    ASSERT_EQ(out.frames(), 4800u);
    EXPECT_EQ(out.sampleRate, 48000);
    double worst = 0;
    for (size_t i = 0; i < out.frames(); ++i)
      worst = std::max(worst, std::fabs(out.channels[1][i] - c.gain * src.channels[1][i]));
    EXPECT_LT(worst, 1e-6) << (c.param ? c.param : "default");
  }
}

TEST_P(HostTest, NotesStartAndStopAtTheirSample) {
  // Block 64 at 48 kHz: the note on falls inside a block (sample 4800), the off at 9600. The
  // same notes come once from a note list, once from a MIDI file (480 ticks a quarter, 120 BPM).
  const std::string notes = Notes("0.1 on 1 69 127\n0.2 off 1 69\n");
  // Format 0, one track, division 0x01E0 = 480 ticks a quarter. The events are 0x60 = 96 ticks
  // apart: at 120 BPM that is 0.1 s, or 4800 frames at 48 kHz.
  const unsigned char smf[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
                               12, 0x60, 0x90, 69, 127, 0x60, 0x80, 69, 0, 0, 0xFF, 0x2F, 0};
  const std::string midi = Path("notes.mid");
  std::ofstream(midi, std::ios::binary).write(reinterpret_cast<const char*>(smf), sizeof smf);
  // The same checks run for the note list and for the MIDI file.
  for (const auto& [option, file] : {std::pair{"--notes", notes}, std::pair{"--midi", midi}}) {
    const HostRun r = RunHost({"render", Plugin(), option, file, "--seconds", "0.3", "--rate", "48000", "--block",
                               "64", "--out", Path("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    const WavData out = Read(Path("out.wav"));
    // 0.3 s at 48 kHz.
    ASSERT_EQ(out.frames(), 14400u);
    EXPECT_EQ(Peak(out.channels[0], 0, 4801), 0.0) << option;
    EXPECT_EQ(FirstNonZero(out.channels[0]), 4801u) << option;  // sin(0) at the onset itself
    EXPECT_NEAR(Peak(out.channels[0], 4800, 9600), 0.25, 0.01) << option;
    EXPECT_EQ(Peak(out.channels[0], 9600), 0.0) << option;
    // 440 Hz: about 44 cycles in 0.1 s.
    int crossings = 0;
    // Counts sign changes from 4802 to 9600; each 440 Hz cycle crosses twice, so 44 cycles give
    // about 88.
    for (size_t i = 4802; i < 9600; ++i) crossings += (out.channels[0][i - 1] < 0) != (out.channels[0][i] < 0);
    EXPECT_NEAR(crossings, 88, 2) << option;
  }
}

TEST_P(HostTest, ControllerSevenSetsTheGain) {
  // VST3 maps the controller to a parameter through IMidiMapping; VST2 receives it as MIDI.
  const std::string in = SineWav(0.5);
  const std::string notes = Notes("0.05 cc 1 7 0\n");
  const HostRun r = RunHost({"render", Plugin(), "--in", in, "--notes", notes, "--out", Path("out.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  const WavData out = Read(Path("out.wav"));
  // The input is at 48 kHz, so 0.05 s falls at frame 2400. Frames 2000 to 2600 around it are not
  // checked, and everything after must be silent.
  EXPECT_GT(Peak(out.channels[0], 0, 2000), 0.4);
  EXPECT_EQ(Peak(out.channels[0], 2600), 0.0);
}

TEST_P(HostTest, StateRoundTripsThroughAFile) {
  const std::string in = SineWav(0.5);
  // The state file's extension follows the plug-in format.
  const std::string state = Path(Plugin() == kVst3 ? "state.qxs" : "state.fxb");
  // Gain=0.1 (x0.2) is saved without rendering any samples; loading it before a 0.5 sine must give
  // a peak of 0.1.
  HostRun r = RunHost({"render", Plugin(), "--param", "Gain=0.1", "--samples", "0", "--save-state", state});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(fs::exists(state));
  r = RunHost({"render", Plugin(), "--in", in, "--load-state", state, "--out", Path("out.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  const WavData out = Read(Path("out.wav"));
  EXPECT_NEAR(Peak(out.channels[0]), 0.5 * 0.2, 1e-4);

  // A damaged state is refused with one line and a failure status.
  std::ofstream(state, std::ios::binary | std::ios::trunc) << "garbage";
  r = RunHost({"render", Plugin(), "--load-state", state, "--samples", "10"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.rfind("qxhost: " + state + ": ", 0), 0u) << r.err;
}

TEST_P(HostTest, CallsComeInTheOrderHostsUse) {
  const std::string notes = Notes("0 on 1 60 100\n");
  // The run gets QXTEST_TRACE=1 in its environment; the text after "trace: " (7 characters) is
  // collected from each trace line, in order.
  const HostRun r = RunHost({"render", Plugin(), "--notes", notes, "--seconds", "0.05", "--save-state", Path("s")},
                            {"QXTEST_TRACE=1"});
  ASSERT_EQ(r.status, 0) << r.err;
  // No "ORDER VIOLATION" may appear anywhere in the error output.
  EXPECT_EQ(r.err.find("ORDER VIOLATION"), std::string::npos) << r.err;
  std::vector<std::string> calls;
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("trace: ", 0) == 0) calls.push_back(line.substr(7));
  const std::vector<std::string> expected =
      Plugin() == kVst3
          ? std::vector<std::string>{"InitDll", "initialize", "setComponentHandler", "activateBus audio in 0 on",
                                     "activateBus audio out 0 on", "activateBus event in 0 on", "setupProcessing",
                                     "setActive on", "setProcessing on", "process", "setProcessing off",
                                     "setActive off", "getState", "setComponentHandler(null)", "terminate",
                                     "ExitDll"}
          : std::vector<std::string>{"VSTPluginMain", "effOpen", "effSetSampleRate", "effSetBlockSize", "resume",
                                     "effStartProcess", "processReplacing", "effStopProcess", "suspend", "effClose"};
  // The whole sequence is compared, so an extra, missing or reordered call fails. For VST3,
  // processing and activation end before getState, and the handler is cleared before terminate.
  EXPECT_EQ(calls, expected) << r.err;
}

TEST_P(HostTest, TransportReachesThePlugin) {
  const struct {
    std::vector<std::string> options;
    const char* line;
  } cases[] = {
      {{}, "transport: tempo 120 playing 4/4\n"},
      {{"--tempo", "93.5", "--time-sig", "7/8", "--stopped"}, "transport: tempo 93.5 stopped 7/8\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"render", Plugin(), "--samples", "64"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const HostRun r = RunHost(args, {"QXTEST_TRACE=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With no options the plug-in must see 120 BPM, playing, 4/4.
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ORDER VIOLATION"), std::string::npos) << r.err;
  }
}

TEST_P(HostTest, ProgressLineOnRequest) {
  const HostRun r = RunHost({"render", Plugin(), "--seconds", "0.2", "--progress"});
  ASSERT_EQ(r.status, 0) << r.err;
  // With --progress, the error output must include the finished 100% line.
  EXPECT_NE(r.err.find("qxhost: rendering 100%\n"), std::string::npos) << r.err;
}

TEST(HostErrors, OneLineAndANonZeroExit) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"render", "/nonexistent/Thing.vst3"}, 1, "qxhost: no such plug-in: /nonexistent/Thing.vst3\n"},
      {{"render", kVst2, "--bogus"}, 2, "qxhost: unknown option --bogus (see qxhost --help)\n"},
      {{"render", kVst2, "--param", "Gain=3"}, 2, "qxhost: --param values are normalised (0 to 1): Gain=3\n"},
      {{"render", kVst2, "--param", "Volume=0.5"}, 1, "qxhost: no parameter Volume\n"},
      {{"render", kVst3, "--block", "0"}, 2, "qxhost: --block must be 1 to 65536\n"},
      {{"render", kVst2, "--in", "/nonexistent.wav"}, 1, "qxhost: cannot open /nonexistent.wav\n"},
      {{"render", kVst2, "--notes", "/nonexistent.txt"}, 1, "qxhost: cannot open /nonexistent.txt\n"},
      {{"editor", kVst3, "--png", "x.png"}, 1, "qxhost: the plug-in has no editor (createView answered none)\n"},
      {{"editor", kVst2, "--png", "x.png"}, 1, "qxhost: the plug-in has no editor\n"},
      {{"editor", kVst3}, 2, "qxhost: editor needs --png FILE\n"},
      {{"editor", kVst3, "--png", "x.png", "--wait", "-1"}, 2, "qxhost: --wait must be 0 to 600000 milliseconds\n"},
      {{"editor", kVst3, "--png", "x.png", "--blocks", "-2"}, 2, "qxhost: --blocks must be 0 to 100000\n"},
      {{"editor", kVst3, "--png", "x.png", "--blocks", "1e12"}, 2, "qxhost: --blocks must be 0 to 100000\n"},
      {{"play", kVst3}, 2, "qxhost: unknown command play (see qxhost --help)\n"},
      {{"info", "/etc/hostname"}, 1, nullptr},
  };
  // Status 1 marks a failure at run time (missing plug-in, file or parameter, no editor) and 2
  // marks a usage error. The last case only needs one line of output, since its text is not fixed.
  for (const auto& c : cases) {
    const HostRun r = RunHost(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
    if (c.message)
      EXPECT_EQ(r.err, c.message);
    else
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST(HostVst3, SeparateControllerIsConnectedAndFollowsTheComponent) {
  const fs::path dir = fs::temp_directory_path() / ("qxhost_split_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string in = (dir / "in.wav").string(), out = (dir / "out.wav").string(),
                    state = (dir / "split.qxs").string(), other = (dir / "synth.qxs").string();
  WavData w;
  w.channels.assign(2, std::vector<float>(1000, 0.5f));
  std::string error;
  ASSERT_TRUE(qxhost::WriteWav(in, w, qxhost::WavFormat::kFloat32, error));

  // Class 1 is the variant whose controller is a separate object.
  HostRun r = RunHost({"info", kVst3, "--class", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("controller: separate"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("id 0: \"Gain\""), std::string::npos) << r.out;

  // Only controller trace lines are kept, with the text after "trace: controller " (18
  // characters).
  r = RunHost({"render", kVst3, "--class", "1", "--param", "Gain=0.1", "--samples", "0", "--save-state", state},
              {"QXTEST_TRACE=1"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> calls;
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("trace: controller", 0) == 0) calls.push_back(line.substr(18));
  // The processor announces itself on activation, before the first block brings the new gain.
  const std::vector<std::string> expected = {"initialize", "connect", "setComponentState", "notify ready 0.50",
                                             "getState", "terminate"};
  EXPECT_EQ(calls, expected) << r.err;

  // Loading the saved state into class 1 reaches the controller through setState, and the constant
  // 0.5 input comes out at 0.1.
  r = RunHost({"render", kVst3, "--class", "1", "--in", in, "--load-state", state, "--out", out}, {"QXTEST_TRACE=1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("trace: controller setState\n"), std::string::npos) << r.err;
  qxhost::WavData result;
  ASSERT_TRUE(qxhost::ReadWav(out, result, error)) << error;
  EXPECT_NEAR(result.channels[0][500], 0.1f, 1e-6);

  // A state saved from the other class is refused.
  r = RunHost({"render", kVst3, "--samples", "0", "--save-state", other});
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunHost({"render", kVst3, "--class", "1", "--load-state", other});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("belongs to another plug-in class"), std::string::npos) << r.err;
  r = RunHost({"info", kVst3, "--class", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no audio module class 2"), std::string::npos) << r.err;
  fs::remove_all(dir);
}

namespace {

void PutBe32(std::string& b, uint32_t v) {
  // Appends v most significant byte first.
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<char>(v >> (8 * i)));
}

// A preset record header: magic, size, type, version 1, unique id 'QxT2', plug-in version, count.
std::string PresetHeader(const char* type, uint32_t id, uint32_t count) {
  std::string b;
  PutBe32(b, 0x43636E4B);
  // The byte size field is left 0.
  PutBe32(b, 0);
  b.append(type, 4);
  PutBe32(b, 1);
  PutBe32(b, id);
  PutBe32(b, 1000);
  PutBe32(b, count);
  return b;
}

}  // namespace

TEST(HostVst2, DamagedPresetFilesAreRefused) {
  const fs::path dir = fs::temp_directory_path() / ("qxhost_fxp_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const uint32_t ours = 0x51785432;  // 'QxT2'
  // A parameter-list program: a header announcing one parameter, 28 zero bytes, then the one
  // value.
  std::string fxp = PresetHeader("FxCk", ours, 1) + std::string(28, '\0');
  PutBe32(fxp, 0x3F800000);  // gain 1.0
  std::string bankChunk = PresetHeader("FBCh", ours, 2);
  // A bank-chunk header padded with zero bytes to 156 in all.
  bankChunk.resize(156, '\0');
  std::string bankChunkBig = bankChunk;
  // bankChunkBig adds a length of 1000 after those 156 bytes, and its case appends only four bytes
  // behind it.
  PutBe32(bankChunkBig, 1000);  // announces more bytes than follow
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {PresetHeader("FPCh", ours, 1) + std::string(30, '\0'), "the program chunk is truncated"},
      {PresetHeader("FxCk", ours, 50) + std::string(28, '\0'), "the program record is truncated"},
      {bankChunk, "the bank chunk is truncated"},
      {bankChunkBig + "abcd", "the bank chunk is truncated"},
      {PresetHeader("FxCk", 0x41424344, 1) + std::string(32, '\0'), "another plug-in (unique id 'ABCD')"},
      {PresetHeader("Junk", ours, 1) + std::string(32, '\0'), "unknown preset file type 'Junk'"},
  };
  const std::string file = (dir / "bad.fxp").string();
  // Every case must end with status 1 and an error that contains its message.
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    const HostRun r = RunHost({"render", kVst2, "--load-state", file, "--samples", "8"});
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A parameter-list program loads: gain 1.0 doubles the input.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << fxp;
  WavData w;
  w.channels.assign(2, std::vector<float>(100, 0.25f));
  std::string error;
  const std::string in = (dir / "in.wav").string(), out = (dir / "out.wav").string();
  ASSERT_TRUE(qxhost::WriteWav(in, w, qxhost::WavFormat::kFloat32, error));
  // A 0.25 input at gain 1.0 must come out at 0.5.
  const HostRun load = RunHost({"render", kVst2, "--load-state", file, "--in", in, "--out", out});
  ASSERT_EQ(load.status, 0) << load.err;
  WavData result;
  ASSERT_TRUE(qxhost::ReadWav(out, result, error)) << error;
  EXPECT_FLOAT_EQ(result.channels[1][50], 0.5f);
  fs::remove_all(dir);
}

namespace {

const std::string kBad = QXTEST_BAD_DIR;

std::string LastLine(std::string text) {
  // Drops one trailing newline, then returns what follows the last remaining newline, or the whole
  // text when there is none.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const size_t newline = text.rfind('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

// A copy of a plug-in cut where its writable segment begins: the loader maps pages past the end of
// the file and faults (SIGBUS) when it touches them.
std::string TruncatedCopy(const std::string& from, const fs::path& dir) {
  std::ifstream in(from, std::ios::binary);
  std::string elf((std::istreambuf_iterator<char>(in)), {});
  // Little-endian readers for fields of the ELF64 header and program headers.
  auto u64 = [&](size_t at) {
    uint64_t v = 0;
    std::memcpy(&v, elf.data() + at, 8);
    return v;
  };
  auto u16 = [&](size_t at) { return uint16_t(uint8_t(elf[at]) | uint8_t(elf[at + 1]) << 8); };
  const uint64_t phoff = u64(0x20);
  uint64_t cut = elf.size() / 3;
  // The loop reads the entry count at 0x38 and the entry size at 0x36. A PT_DYNAMIC entry's file
  // offset, rounded down to a 4 KiB page, sets the cut; with none, a third of the file is kept,
  // and with several, the last one wins.
  for (unsigned i = 0; i < u16(0x38); ++i) {
    const size_t ph = phoff + size_t(i) * u16(0x36);
    if (uint8_t(elf[ph]) == 2) cut = u64(ph + 8) & ~uint64_t(0xFFF);  // PT_DYNAMIC, its page
  }
  const std::string path = (dir / "Truncated.so").string();
  std::ofstream(path, std::ios::binary).write(elf.data(), std::streamsize(cut));
  return path;
}

}  // namespace

// A plug-in that crashes ends the command with one line naming it and the call (after whatever a
// sanitizer reports), and exit status 3; a null dispatcher is refused before anything calls it.
TEST(HostErrors, CrashingPluginsEndWithOneLineNamingTheCall) {
  const fs::path dir = fs::temp_directory_path() / ("qxhost_bad_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The truncated copy is made from QxBad_wide.so.
  const std::string truncated = TruncatedCopy(kBad + "/QxBad_wide.so", dir);
  const struct {
    std::vector<std::string> args;
    const char* call;  // null: refused with an error of its own
    const char* error;
  } cases[] = {
      {{"info", kBad + "/QxBad_crash_open.so"}, "effOpen", nullptr},
      {{"render", kBad + "/QxBad_crash_process.so", "--samples", "64"}, "processReplacing", nullptr},
      {{"info", kBad + "/QxBad_crash_factory.so"}, "GetPluginFactory", nullptr},
      {{"info", truncated}, "dlopen", nullptr},
      {{"info", kBad + "/QxBad_null_dispatcher.so"}, nullptr, "the entry point returned an effect without a dispatcher"},
  };
  for (const auto& c : cases) {
    const std::string& plugin = c.args[1];
    const HostRun r = RunHost(c.args);
    const std::string last = LastLine(r.err);
    // Cases with a call must end with status 3 and a last line of the form "qxhost: PATH: crashed
    // in CALL (...)". The null-dispatcher case must end with status 1 and exactly its one message.
    if (c.call) {
      EXPECT_EQ(r.status, 3) << r.err;
      const std::string expected = "qxhost: " + plugin + ": crashed in " + c.call + " (";
      EXPECT_EQ(last.substr(0, expected.size()), expected) << r.err;
      EXPECT_EQ(last.back(), ')') << r.err;
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "qxhost: " + plugin + ": " + c.error + "\n");
    }
    size_t ours = 0;
    // Counts every "qxhost: " in the error output, moving one past each match, and exactly one is
    // allowed.
    for (size_t at = 0; (at = r.err.find("qxhost: ", at)) != std::string::npos; ++at) ++ours;
    EXPECT_EQ(ours, 1u) << r.err;
  }
  fs::remove_all(dir);
}

// A plug-in with 98 outputs renders every one; a bare file name is a file in the working folder;
// no arguments show the usage.
TEST(HostErrors, WideOutputsBareNamesAndUsage) {
  const fs::path dir = fs::temp_directory_path() / ("qxhost_wide_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string out = (dir / "wide.wav").string();
  // All 98 outputs land in the WAV, and channel 97 at sample 10 must hold 98/128.
  HostRun r = RunHost({"render", kBad + "/QxBad_wide.so", "--samples", "64", "--out", out});
  ASSERT_EQ(r.status, 0) << r.err;
  WavData w;
  std::string error;
  ASSERT_TRUE(qxhost::ReadWav(out, w, error)) << error;
  ASSERT_EQ(w.channels.size(), 98u);
  EXPECT_EQ(w.channels[97][10], 98.f / 128);

  // The bare file name is passed together with kBad as RunHost's third argument, and info must
  // find the plug-in there.
  r = RunHost({"info", "QxBad_wide.so"}, {}, kBad);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("inputs: 0 outputs: 98"), std::string::npos) << r.out;

  // With no arguments, the usage text must start the error output and the status must be 2.
  r = RunHost({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("usage: qxhost info PLUGIN", 0), 0u) << r.err;
  fs::remove_all(dir);
}
