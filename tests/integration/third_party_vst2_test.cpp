// The host's VST2 side against third-party plug-ins from Debian (lsp-plugins-vst,
// dpf-plugins-vst): they load, report their parameters and process a signal into finite,
// non-silent output. Skipped when a package's files are missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "run_host.h"
#include "wav.h"

namespace fs = std::filesystem;

namespace {

// One plug-in case: the path of its file, a parameter name that must appear in quotes in the info
// output, and an optional --param setting whose render must have under half the default energy.
struct ThirdParty {
  const char* path;
  const char* parameter;  // a name the plug-in must report
  const char* quieter;    // a parameter setting that lowers the level, or null
};

// Makes gtest print the path instead of the raw bytes of the struct.
void PrintTo(const ThirdParty& p, std::ostream* os) { *os << p.path; }

class ThirdPartyVst2 : public ::testing::TestWithParam<ThirdParty> {};

// The test name comes from the file stem with every non-alphanumeric character turned into '_', so
// "para-equalizer-x16-stereo.so" becomes "para_equalizer_x16_stereo".
std::string TestName(const ::testing::TestParamInfo<ThirdParty>& info) {
  std::string s = fs::path(info.param.path).stem().string();
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

}  // namespace

TEST_P(ThirdPartyVst2, LoadsReportsParametersAndProcesses) {
  const ThirdParty& p = GetParam();
  if (!fs::exists(p.path)) GTEST_SKIP() << p.path << " is not installed";
  // LeakSanitizer reports leaks through a nonzero exit status, which the status assertion would
  // then see.
  const HostRun info = RunHost({"info", p.path}, {"ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("format: VST2"), std::string::npos);
  const size_t at = info.out.find("parameters: ");
  ASSERT_NE(at, std::string::npos);
  // The offset 12 skips "parameters: ", and stoi reads the count that follows it.
  EXPECT_GT(std::stoi(info.out.substr(at + 12)), 0) << info.out;
  EXPECT_NE(info.out.find(std::string("\"") + p.parameter + "\""), std::string::npos) << info.out;

  // The pid and test name make the folder unique per process and case, so concurrent runs do not
  // share in.wav and out.wav.
  const fs::path dir = fs::temp_directory_path() / ("qxhost_3p_" + std::to_string(::getpid()) + TestName({p, 0}));
  fs::create_directories(dir);
  qxhost::WavData in;
  in.sampleRate = 48000;
  in.channels.assign(2, std::vector<float>(48000));
  // A fixed seed makes the noise the same on every run. seed >> 8 keeps 24 bits, which the
  // division scales into [0,1); after the offset and scaling, the noise lies in [-0.1, 0.1). It
  // rides on a 0.3 sine at 220 Hz, one second at 48 kHz, identical in both channels.
  uint32_t seed = 12345;
  for (int i = 0; i < 48000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float noise = (static_cast<float>(seed >> 8) / 16777216.f - 0.5f) * 0.2f;
    in.channels[0][i] = in.channels[1][i] = 0.3f * std::sin(2 * M_PI * 220 * i / 48000.0) + noise;
  }
  std::string error;
  ASSERT_TRUE(qxhost::WriteWav((dir / "in.wav").string(), in, qxhost::WavFormat::kFloat32, error));
  // Each call overwrites out.wav. Its checks are non-fatal, so a failed render still returns
  // whatever could be read.
  auto render = [&](const char* param) {
    std::vector<std::string> args = {"render", p.path, "--in", (dir / "in.wav").string(), "--out",
                                     (dir / "out.wav").string(), "--block", "256"};
    if (param) args.insert(args.end(), {"--param", param});
    const HostRun r = RunHost(args, {"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(r.status, 0) << r.err;
    qxhost::WavData out;
    EXPECT_TRUE(qxhost::ReadWav((dir / "out.wav").string(), out, error)) << error;
    return out;
  };
  const qxhost::WavData out = render(nullptr);
  ASSERT_GT(out.channels.size(), 0u);
  EXPECT_EQ(out.frames(), 48000u);
  double energy = 0;
  bool finite = true;
  for (const auto& ch : out.channels)
    for (float v : ch) {
      finite = finite && std::isfinite(v);
      energy += double(v) * v;
    }
  EXPECT_TRUE(finite);
  // Energy is the sum of squares over every sample of every channel, computed in double.
  EXPECT_GT(energy, 1e-3) << "silent output";
  if (p.quieter) {
    const qxhost::WavData quiet = render(p.quieter);
    double quietEnergy = 0;
    for (const auto& ch : quiet.channels)
      for (float v : ch) quietEnergy += double(v) * v;
    EXPECT_LT(quietEnergy, 0.5 * energy) << p.quieter;
  }
  fs::remove_all(dir);
}

// Rows whose files are absent skip at run time instead of failing.
INSTANTIATE_TEST_SUITE_P(
    Debian, ThirdPartyVst2,
    ::testing::Values(ThirdParty{"/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so", "g_out", "g_out=0.5"},
                      ThirdParty{"/usr/lib/vst/lsp-plugins/compressor-stereo.so", "g_in", "g_out=0.4"},
                      ThirdParty{"/usr/lib/vst/3BandEQ-vst.so", "Master", "Master=0"},
                      ThirdParty{"/usr/lib/vst/MaFreeverb-vst.so", "damp", nullptr}),
    TestName);
