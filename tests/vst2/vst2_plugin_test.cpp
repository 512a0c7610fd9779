// Exported VST2 plug-ins through the command-line host: NAME.so written from the fixture by the
// VST2 writer, read by qxhost's VST2 side (info, the host contract, a bank saved by one
// instance and loaded by another, the editor's picture against the VST3 bundle's).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/export.h"
#include "engine/component_install.h"
#include "process_run.h"
#include "user_world.h"
#include "vst2_fixture.h"

namespace fs = std::filesystem;

namespace {

// A mono 32-bit float WAV file of a ramp.
void WriteRamp(const fs::path& path, int frames) {
  // Each sample is 0.5·sin(0.01·i), a slow sine at half scale.
  std::vector<float> samples(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) samples[static_cast<size_t>(i)] = std::sin(0.01f * static_cast<float>(i)) * 0.5f;
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  // 4000 frames give 16000 data bytes, a RIFF size of 36 + 16000 = 16036 and a file of 16044
  // bytes.
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 4);
  f.write("RIFF", 4);
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  // A 16-byte fmt chunk: format 3 (IEEE float), one channel, 44100 Hz, 44100 × 4 bytes per second,
  // 4-byte frames of 32 bits.
  u32(16);
  u16(3);
  u16(1);
  u32(44100);
  u32(44100 * 4);
  u16(4);
  u16(32);
  f.write("data", 4);
  u32(bytes);
  f.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

class Vst2Plugin : public UserWorldTest {
 protected:
  void SetUp() override {
    UserWorldTest::SetUp();
    InstallBuiltComponents();
    folder = fs::path(m_root) / "out";
    // Every file the tests write and the host runs on lives under this folder.
    fs::create_directories(folder);
  }
  fs::path Write(const std::string& name, Fixture& fixture, const CVst2ExportSettings& settings) {
    const fs::path target = folder / (name + ".so");
    // The result is checked here, but the path is returned either way.
    EXPECT_EQ(WriteVst2Plugin(*fixture.module, QX_BEMMO, target.string(), settings, 2), kExportWritten);
    return target;
  }
  ProcessRun Host(std::vector<std::string> args) {
    // The host binary becomes the first argument and runs in the output folder.
    args.insert(args.begin(), QXHOST_PATH);
    return Exec(folder, args);
  }
  fs::path folder;
};

TEST_F(Vst2Plugin, TheHostReadsTheExportedRecordAndTheContractPasses) {
  Fixture fixture(false);
  const fs::path plugin = Write("Fixture", fixture, Settings());
  ProcessRun info = Host({"info", plugin.string()});
  ASSERT_EQ(info.status, 0) << info.out << info.err;
  EXPECT_NE(info.out.find("format: VST2"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("unique id: 'abcd'"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("category 2"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find(" synth"), std::string::npos) << info.out;
  // No front panel, so the editor flag is absent.
  EXPECT_EQ(info.out.find(" editor"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("inputs: 3 outputs: 1"), std::string::npos) << info.out;
  ProcessRun check = Host({"check", plugin.string()});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  // The host's contract run must pass all five of its checks.
  EXPECT_NE(check.out.find("check: 5 passed, 0 failed"), std::string::npos) << check.out;
}

TEST_F(Vst2Plugin, ABankSavedByOneInstanceLoadsIntoAnotherThatRendersTheSame) {
  Fixture fixture(false);
  const fs::path plugin = Write("Fixture", fixture, Settings());
  WriteRamp(folder / "in.wav", 4000);
  const std::string in = (folder / "in.wav").string();
  // The first render sets parameter 0 to 0.3 and saves the state, the second only loads it; equal
  // output shows the bank carried the value.
  ProcessRun first = Host({"render", plugin.string(), "--in", in, "--out", (folder / "a.wav").string(), "--param",
                           "0=0.3", "--save-state", (folder / "state.fxb").string()});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  ProcessRun second = Host({"render", plugin.string(), "--in", in, "--out", (folder / "b.wav").string(),
                            "--load-state", (folder / "state.fxb").string()});
  ASSERT_EQ(second.status, 0) << second.err;
  const std::string a = ReadText(folder / "a.wav"), b = ReadText(folder / "b.wav"), plain = ReadText(folder / "in.wav");
  // Longer than the 44-byte header, so audio was written.
  ASSERT_GT(a.size(), 44u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, plain);  // the gain took effect
  // Bytes 8 to 11 of an fxb file hold its kind; FBCh marks a bank stored as an opaque chunk.
  EXPECT_EQ(ReadText(folder / "state.fxb").substr(8, 4), "FBCh");
}

TEST_F(Vst2Plugin, TheEditorShowsThePictureOfTheVst3BundleOfTheSameModule) {
  Fixture fixture(false, CRectF{0, 0, 200, 100}, 1.5f);
  const fs::path plugin = Write("Panel", fixture, Settings());
  // The VST3 bundle's binary lives under Contents/x86_64-linux inside Panel.vst3.
  const fs::path binary = folder / "Panel.vst3" / "Contents" / "x86_64-linux";
  fs::create_directories(binary);
  CVst3ExportSettings vst3;
  vst3.m_exportType = 18;
  vst3.m_pluginName = "Fixture";
  vst3.m_vendorName = "Maker";
  vst3.m_classId = GUID{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  ASSERT_EQ(WriteVst3Plugin(*fixture.module, QX_CIRRAK, (binary / "Panel.so").string(), vst3, 2), kExportWritten);
  ProcessRun info = Host({"info", plugin.string()});
  EXPECT_NE(info.out.find(" editor"), std::string::npos) << info.out;
  ProcessRun two = Host({"editor", plugin.string(), "--png", (folder / "vst2.png").string()});
  ASSERT_EQ(two.status, 0) << two.out << two.err;
  // The 200 × 100 panel at scale 1.5 opens at 300 × 150.
  EXPECT_NE(two.out.find("300 x 150"), std::string::npos) << two.out;
  ProcessRun three = Host({"editor", (folder / "Panel.vst3").string(), "--png", (folder / "vst3.png").string()});
  ASSERT_EQ(three.status, 0) << three.out << three.err;
  const std::string a = ReadText(folder / "vst2.png"), b = ReadText(folder / "vst3.png");
  ASSERT_GT(a.size(), 8u);
  // The two PNG files must match byte for byte.
  EXPECT_EQ(a, b);
}

}  // namespace
