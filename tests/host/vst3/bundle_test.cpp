// Exported bundles through the command-line host: a bundle written from the fixture by the VST3
// writer, and by qxexport from a schematic file; damaged and missing schematics; the editor's
// picture of a front panel with a test component (the test variant of the deliverable); an editor
// script that drags the panel's knob.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/component_install.h"
#include "gui/module_gui.h"
#include "model/factory.h"
#include "model/module.h"
#include "model/records.h"
#include "platform/draw_util.h"
#include "platform/gdiplus.h"
#include "red_fill.h"
#include "process_run.h"
#include "user_world.h"
#include "vst3_fixture.h"

namespace fs = std::filesystem;

namespace {

// Each test gets the user world from UserWorldTest and the built components installed. Bundles,
// schematics, WAV files and scripts are all written in an "out" folder under the test's root.
class Bundle : public UserWorldTest {
 protected:
  void SetUp() override {
    UserWorldTest::SetUp();
    InstallBuiltComponents();
    folder = fs::path(m_root) / "out";
    fs::create_directories(folder);
  }
  // NAME.vst3 with the run-time file and the given stream appended by the writer.
  fs::path Write(const std::string& name, Vst3Fixture& fixture, const char* runtime = QX_CIRRAK) {
    // The library goes in Contents/x86_64-linux inside the bundle folder and is named after the
    // bundle. The bundle folder, not the library, is returned, since that is what qxhost is given.
    const fs::path binary = folder / (name + ".vst3") / "Contents" / "x86_64-linux";
    fs::create_directories(binary);
    EXPECT_EQ(WriteVst3Plugin(*fixture.module, runtime, (binary / (name + ".so")).string(), FixtureSettings(), 2),
              kExportWritten);
    return folder / (name + ".vst3");
  }
  // The fixture's module record as the project's writer saves it (a schematic file for qxexport).
  fs::path SaveSchematic(Vst3Fixture& fixture, const std::string& name) {
    // The archive writes through a 4096-byte buffer. It is closed before the path is returned, so
    // the buffered bytes reach the file before qxexport reads it.
    const fs::path path = folder / name;
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store, 4096);
    fixture.module->SaveToArchive(ar);
    ar.Close();
    return path;
  }
  // qxhost's path is put first, so callers pass only its subcommand and arguments. It runs in the
  // test's folder.
  ProcessRun Host(std::vector<std::string> args) {
    args.insert(args.begin(), QXHOST_PATH);
    return Exec(folder, args);
  }
  fs::path folder;
};

// Each expected line must appear somewhere in qxhost's report. 32768 is the parameter id that the
// render cases set with --param.
TEST_F(Bundle, InfoShowsTheClassBusesParametersAndPrograms) {
  Vst3Fixture fixture;
  const ProcessRun r = Host({"info", Write("Fixture", fixture).string()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* text : {"class 0: \"Fixture\" category \"Audio Module Class\" subcategories \"Fx|Tools\" version \"1.7.0.0\"",
                           "cid 0403020106050807090A0B0C0D0E0F10", "controller: single object",
                           "bus 0: \"A+B\" 2 channels", "bus 1: \"C+D\" 2 channels", "bus 2: \"E\" 1 channels",
                           "bus 0: \"Out\" 1 channels", "event inputs: 1", "event outputs: 1", "id 0: \"Programs\"",
                           "id 32768:", "list 0: \"Programs\" 4 programs", "unit 0: \"Root\""})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

// The check report must count 6 passed and 0 failed. A program change must show up as a
// restartComponent call with 4.
TEST_F(Bundle, TheHostContractChecksPassAndAProgramChangeIsReported) {
  Vst3Fixture fixture;
  const ProcessRun r = Host({"check", Write("Fixture", fixture).string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("check: 6 passed, 0 failed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("restartComponent(4)"), std::string::npos) << r.out;
}

// A mono 32-bit float WAV of the samples.
void WriteMonoWav(const fs::path& path, const std::vector<float>& samples) {
  auto u32 = [](std::string& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::string& b, uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
  std::string b = "RIFF";
  const auto bytes = static_cast<uint32_t>(samples.size() * 4);
  // The RIFF size counts everything after its own field: 4 for WAVE, 24 for the fmt chunk and 8
  // for the data chunk's header. So 1000 samples give 4000 + 36 = 4036.
  u32(b, 36 + bytes);
  b += "WAVEfmt ";
  u32(b, 16);
  // Format 3 is IEEE float in the WAV format, with one channel at 44100 Hz. The byte rate of 44100
  // × 4 and the block align of 4 follow from 4 bytes per frame.
  u16(b, 3);
  u16(b, 1);
  u32(b, 44100);
  u32(b, 44100 * 4);
  u16(b, 4);
  u16(b, 32);
  b += "data";
  u32(b, bytes);
  b.append(reinterpret_cast<const char*>(samples.data()), bytes);
  std::ofstream(path, std::ios::binary) << b;
}

// The samples of a mono 32-bit float WAV that qxhost wrote.
std::vector<float> ReadMonoWav(const fs::path& path) {
  const std::string b = ReadText(path);
  // The samples start 8 bytes after "data", past the chunk's tag and size. The size field is not
  // read, so every byte to the end of the file is taken, 4 per sample. With the 44-byte header
  // above, "data" is at 36, and 1000 samples give (4044 − 36 − 8) / 4 = 1000.
  const size_t at = b.find("data");
  if (at == std::string::npos) return {};
  std::vector<float> out((b.size() - at - 8) / 4);
  std::memcpy(out.data(), b.data() + at + 8, out.size() * 4);
  return out;
}

TEST_F(Bundle, RenderGivesTheSchematicsSamplesAndTheParameterReachesItsPreset) {
  Vst3Fixture fixture;
  const std::string bundle = Write("Fixture", fixture).string();
  std::vector<float> in(1000);
  // A ramp that repeats every 17 samples, from −0.5 up to 16/17 − 0.5.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i % 17) / 17.0f - 0.5f;
  WriteMonoWav(folder / "in.wav", in);
  struct Case {
    std::vector<std::string> extra;
    float gain;
  };
  // The default run gives a gain of 0.5, and --param 32768=0.125 sets it to 0.125. --block 37
  // changes only how the samples are split into blocks, so its output must match the 0.5 case
  // exactly.
  for (const Case& c : {Case{{}, 0.5f}, Case{{"--param", "32768=0.125"}, 0.125f}, Case{{"--block", "37"}, 0.5f}}) {
    std::vector<std::string> args = {"render", bundle, "--in", (folder / "in.wav").string(), "--out",
                                     (folder / "out.wav").string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProcessRun r = Host(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<float> out = ReadMonoWav(folder / "out.wav");
    ASSERT_EQ(out.size(), in.size());
    // Compared exactly: each output sample must be the input sample times the gain, with no other
    // change.
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i] * c.gain) << i << " gain " << c.gain;
  }
}

TEST_F(Bundle, SchematicMidiReachesTheHostAsNotesWhoseVelocityRoundTrips) {
  Vst3Fixture fixture;
  const std::string bundle = Write("Fixture", fixture).string();
  // Three events at 0, 1 and 2 ms. The second note-on has velocity 1, the lowest a note-on can
  // carry, and it must come back unchanged.
  std::ofstream(folder / "notes.txt") << "0 on 1 60 100\n0.001 on 3 64 1\n0.002 off 3 64\n";
  const ProcessRun r = Host({"render", bundle, "--notes", (folder / "notes.txt").string(), "--samples", "4096",
                             "--midi-out", (folder / "sent.txt").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string sent = ReadText(folder / "sent.txt");
  // The note-off is reported with a velocity of 0, though the notes file gave none.
  for (const char* line : {" on 1 60 100\n", " on 3 64 1\n", " off 3 64 0\n"})
    EXPECT_NE(sent.find(line), std::string::npos) << line << "\n" << sent;
}

TEST_F(Bundle, StateSavedByOneInstanceLoadsIntoAnotherThatRendersTheSame) {
  Vst3Fixture fixture;
  const std::string bundle = Write("Fixture", fixture).string();
  std::vector<float> in(512);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i) / 512.0f;
  WriteMonoWav(folder / "in.wav", in);
  const std::string state = (folder / "state.bin").string(), again = (folder / "again.bin").string();
  ProcessRun r = Host({"render", bundle, "--in", (folder / "in.wav").string(), "--out", (folder / "first.wav").string(),
                       "--param", "32768=0.125", "--save-state", state});
  ASSERT_EQ(r.status, 0) << r.err;
  // The second run sets no parameter and loads the first run's state. Saving that state again must
  // give the same bytes, and its output must equal the first run's.
  r = Host({"render", bundle, "--in", (folder / "in.wav").string(), "--out", (folder / "second.wav").string(),
            "--load-state", state, "--save-state", again});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(state), ReadText(again));
  const std::vector<float> first = ReadMonoWav(folder / "first.wav");
  EXPECT_EQ(ReadMonoWav(folder / "second.wav"), first);
  ASSERT_EQ(first.size(), in.size());
  // The parameter from the first run survives through the state: in[256] is 0.5, so the sample is
  // 0.0625.
  EXPECT_EQ(first[256], in[256] * 0.125f);
}

TEST_F(Bundle, DamagedOrMissingSchematicsAreRefusedWithOneLine) {
  // The run-time file alone: the module refuses to start.
  const fs::path bare = folder / "Bare.vst3" / "Contents" / "x86_64-linux";
  // This bundle holds only the run-time library, with nothing appended by the writer. It fails at
  // module entry, and qxhost exits with 1.
  fs::create_directories(bare);
  fs::copy_file(QX_CIRRAK, bare / "Bare.so");
  ProcessRun r = Host({"info", (folder / "Bare.vst3").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ModuleEntry failed"), std::string::npos) << r.err;

  // A schematic file cut short: qxexport says so and writes nothing.
  Vst3Fixture fixture;
  const fs::path schematic = SaveSchematic(fixture, "cut.qxm");
  // Halving the file's length cuts the schematic short.
  fs::resize_file(schematic, fs::file_size(schematic) / 2);
  r = Exec(folder, {QXEXPORT_PATH, schematic.string(), (folder / "x").string(), "--name", "Cut"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cut short or damaged"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(folder / "x" / "Cut.vst3" / "Contents" / "x86_64-linux" / "Cut.so"));
  // Without --name, qxexport exits with 2, as distinct from the 1 it gives for a damaged file.
  r = Exec(folder, {QXEXPORT_PATH, schematic.string(), (folder / "x").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--name is required"), std::string::npos) << r.err;
}

TEST_F(Bundle, QxexportMakesABundleTheHostLoads) {
  Vst3Fixture fixture;
  const fs::path schematic = SaveSchematic(fixture, "fixture.qxm");
  ProcessRun r = Exec(folder, {QXEXPORT_PATH, schematic.string(), (folder / "x").string(), "--name", "My/Plug?", "--version",
                        "9", "--category", "24", "--class-id", "00112233445566778899AABBCCDDEEFF"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Host({"info", (folder / "x" / "MyPlug.vst3").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("class 0: \"My/Plug?\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("subcategories \"Instrument|Synth\" version \"1.9.0.0\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cid 00112233445566778899AABBCCDDEEFF"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("list 0: \"Programs\" 4 programs"), std::string::npos) << r.out;
}

// The fixture with a front panel of 40 x 25 grid squares at display scale 1.5 and the test
// component's red area (10, 5, 20, 15) on it, written with the test variant of the deliverable.
TEST_F(Bundle, EditorPictureIsThePanelAtTheDisplayScaleWithTheTestComponentsRedArea) {
  // Registers the test component creators so that the red-fill type can be added.
  ComponentFactory::AddRegistrar(&RegisterTestComponentCreators);
  Vst3Fixture fixture;
  // At zoom 1.5 the 40 x 25 panel is 60 x 37.5 pixels, reported and drawn as 60 x 37.
  fixture.engine->GetRootModule()->SetZoom(1.5f);
  CSchematicBuilder m(*fixture.module);
  auto& panel = static_cast<CInstModuleGui&>(m.Add(CInstModuleGui::kFrontPanel, 50, 2));
  panel.SetPanelRect(false, CRectF{0, 0, 40, 25});
  CInst& red = m.Add(kRedFillTypeId, 50, 30);
  ASSERT_NE(dynamic_cast<CInstRedFill*>(&red), nullptr);
  // The payload is x, y, width and height. 10 and 5 scale to 15 and 7.5, and the far edges 30 and
  // 20 scale to 45 and 30, as the comment below gives them.
  CSchematicBuilder::SetPayload(red, [](CArchive& ar) { ar << 10.0f << 5.0f << 20.0f << 15.0f; });
  m.Link(panel, 0, red, 0);
  const std::string bundle = Write("Panel", fixture, QX_CIRRAK_TEST).string();

  struct Case {
    std::vector<std::string> extra;
    int renderedFrames;  // frames of --out, -1 without
  };
  const std::string wav = (folder / "blocks.wav").string();
  // Without extra arguments only the picture is made. The second case also renders 3 blocks of 64
  // frames, so its WAV holds 192 frames.
  for (const Case& c : {Case{{}, -1}, Case{{"--blocks", "3", "--block", "64", "--out", wav}, 192}}) {
    SCOPED_TRACE(c.renderedFrames);
    const fs::path png = folder / "panel.png";
    // Removing the previous picture keeps a stale file from passing the checks.
    fs::remove(png);
    std::vector<std::string> args = {"editor", bundle, "--png", png.string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProcessRun r = Host(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("editor: 60 x 37 written to"), std::string::npos) << r.out;
    if (c.renderedFrames >= 0) {
      EXPECT_EQ(ReadMonoWav(wav).size(), size_t(c.renderedFrames));
    }

    Gdiplus::Bitmap picture(plat::Utf8ToUtf16(png.string()).c_str());
    ASSERT_EQ(picture.GetLastStatus(), Gdiplus::Ok);
    ASSERT_EQ(picture.GetWidth(), 60u);
    ASSERT_EQ(picture.GetHeight(), 37u);
    // The red area is pixels (15, 7.5) to (45, 30): red inside, its edge pixels blended or not.
    // Elsewhere the view's greys: the grid lines (every square 1.5 pixels, every fifth darker)
    // over the lighter background; both kinds must show.
    int mismatched = 0, grid = 0, background = 0;
    for (int y = 0; y < 37; ++y)
      for (int x = 0; x < 60; ++x) {
        Gdiplus::Color px;
        picture.GetPixel(x, y, &px);
        // "inside" takes only whole pixels within 15..45 by 7.5..30. The one-pixel ring around it
        // is skipped, because it may be blended with the grey.
        const bool inside = x >= 16 && x < 45 && y >= 8 && y < 30;
        const bool edge = !inside && x >= 14 && x <= 46 && y >= 7 && y <= 30;
        if (edge) continue;
        // A view grey is opaque, with equal channels between 0xB0 and 0xE0. Values up to 0xCD
        // count as the darker grid lines, and values above as background.
        const bool grey = px.GetA() == 255 && px.GetR() == px.GetG() && px.GetG() == px.GetB() && px.GetR() >= 0xB0 &&
                          px.GetR() <= 0xE0;
        if (inside ? px.GetValue() != kTestRed : !grey) ++mismatched;
        if (!inside && grey) ++(px.GetR() <= 0xCD ? grid : background);
      }
    // Up to 4 stray pixels are tolerated. The grid and background counts show that both greys are
    // drawn.
    EXPECT_LE(mismatched, 4);
    EXPECT_GT(grid, 500);
    EXPECT_GT(background, 50);
    Gdiplus::Color centre;
    // (30, 18) lies well inside the red area.
    picture.GetPixel(30, 18, &centre);
    EXPECT_EQ(centre.GetValue(), kTestRed);
  }
}

TEST_F(Bundle, AnEditorScriptDragsTheKnobAndTheFocusStaysWithTheHost) {
  Vst3Fixture fixture;
  CSchematicBuilder m(*fixture.module);
  // A 40 x 20 panel (320 x 160 pixels at the editor's zoom of 8) whose whole area is a knob (a horizontal drag feeding the preset "Gain") and a
  // file drop area.
  auto& panel = static_cast<CInstModuleGui&>(m.Add(CInstModuleGui::kFrontPanel, 2, 60));
  panel.SetPanelRect(false, CRectF{0, 0, 40, 20});
  CInst& view = m.Add(420, 10, 60);  // the view's area
  CInst& area = m.Add(65, 20, 60);   // mouse area
  CInst& drag = m.Add(110, 30, 60);  // horizontal drag
  CInst& drop = m.Add(662, 20, 70);  // file drop
  m.Link(panel, 0, view, 0);
  m.Link(panel, 0, area, 0);
  m.Link(view, 0, area, 1);
  m.Link(area, 0, drag, 0);
  m.Link(panel, 0, drop, 0);
  m.Link(view, 0, drop, 1);
  CInst* gain = nullptr;
  // The last child with type id 189 is taken. The drag's output feeds its input 1, so the drag
  // changes parameter 32768, which qxhost reports.
  for (CInst* c : fixture.module->GetContents().GetChildren())
    if (c->GetTypeId() == 189) gain = c;
  ASSERT_NE(gain, nullptr);
  m.Link(drag, 0, *gain, 1);
  const std::string bundle = Write("Fixture", fixture).string();
  {
    std::ofstream script(folder / "drag.txt");
    // The drag runs from x 40 to 400, past the panel's 320-pixel width. The drop line ends in a
    // path with a space, and key 65 is pressed and released before the focus report.
    script << "# a drag to the right, out of the view\n"
              "move 40 40\npress 40 40\nmove 80 40\nmove 160 40\nmove 240 40\nmove 400 40\nrelease 400 40\n"
              "move 48 48\nwheel 48 48 -120\ndrop 100 80 /samples/kick one.wav\nkeydown 65\nkeyup 65\nwait 20\n";
  }
  ProcessRun r = Host({"editor", bundle, "--png", (folder / "drag.png").string(), "--wait", "50", "--events",
                       (folder / "drag.txt").string()});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("editor: parameter 32768 set to"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("editor: keyboard focus with the host window"), std::string::npos) << r.out;

  // Scripts with faults are refused with the line's number.
  for (const char* bad : {"press 5\n", "wheel 1 2 40000\n", "jump 1 2\n", "press 1 2 thumb\n", "drop 1 2\n"}) {
    std::ofstream(folder / "bad.txt") << "move 1 1\n" << bad;
    r = Host({"editor", bundle, "--png", (folder / "bad.png").string(), "--events", (folder / "bad.txt").string()});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("bad.txt:2: "), std::string::npos) << r.err;
  }
}

}  // namespace
