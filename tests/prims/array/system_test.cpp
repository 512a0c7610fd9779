// System folders (544), fonts (443), the clock (484), text load and save (288, 287) and the web
// address (455), in a temporary user world with a fake program folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "data_fixture.h"
#include "prims/system_utils.h"
#include "user_world.h"

namespace {

namespace fs = std::filesystem;

class FixedClock final : public prims::IWallClock {
 public:
  int64_t SecondsSince1970() const override { return 1234; }
  prims::LocalTime Local() const override { return now; }
  prims::LocalTime now{2, 15, 6, 2026, 10, 15, 30, 500};
};

std::vector<std::string> g_opened;
void RecordOpen(const std::string& address) { g_opened.push_back(address); }

struct SystemTest : UserWorldTest, DataFixture {
  void SetUp() override {
    UserWorldTest::SetUp();
    fs::create_directories(m_root + "/prog");
    synth.SetLoadedFilePath(plat::FromHostPath(m_root + "/prog/schematic.vqx"));
    prims::SetWallClockForTests(&clock);
    prims::SetLauncherForTests(&RecordOpen);
    g_opened.clear();
  }
  void TearDown() override {
    prims::SetWallClockForTests(nullptr);
    prims::SetLauncherForTests(nullptr);
    UserWorldTest::TearDown();
  }
  std::string Host(const std::string& relative) const { return m_root + "/" + relative; }
  std::string Read(const std::string& relative) const {
    std::ifstream f(Host(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  void Write(const std::string& relative, const std::string& bytes) const {
    std::ofstream(Host(relative), std::ios::binary) << bytes;
  }
  // A text component with string sources on its inputs; the sinks log its sends.
  CInst* Text(int typeId, std::vector<Probe*>& sources, size_t strings) {
    CInst* c = Make(typeId);
    for (size_t i = 0; i < strings; ++i) sources.push_back(Source(c, static_cast<int>(i), kString));
    SinkAll(c);
    TakeSent();
    return c;
  }
  FixedClock clock;
};

TEST_F(SystemTest, FoldersFontsAndClock) {
  CInst* f = Make(544);
  Probe* number = Source(f, 0, kInt, [](Probe& p) { p.intValue = 5; });
  std::string s;
  f->R2L_GetString(s, Stamp(), 0);
  EXPECT_EQ(s, GetDocumentsFolder());
  f->R2L_GetString(s, Stamp(), 2);
  EXPECT_EQ(s, GetDocumentsFolder());
  number->intValue = -1;
  SetRunMode(3);
  f->R2L_GetString(s, Stamp(), 2);
  EXPECT_EQ(s, "");  // no install folder in the plug-ins
  SetRunMode(0);
  number->intValue = 12345;
  f->R2L_GetString(s, Stamp(), 2);
  EXPECT_EQ(s, "");

  CInst* fonts = Make(443);
  const CStringArray* names = fonts->R2L_GetStringArray(Stamp(), 0);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(fonts->R2L_GetInt(Stamp(), 2), static_cast<int32_t>(names->size()));
  fonts->R2L_GetString(s, Stamp(), 1);
  if (!names->empty()) {
    EXPECT_EQ(s.substr(s.size() - 2), "\r\n");
  }

  CInst* t = Make(484);
  SinkAll(t);
  EXPECT_EQ(t->R2L_GetInt(Stamp(), 4), 10);  // read at creation
  clock.now.hour = 11;
  EXPECT_EQ(t->R2L_GetInt(Stamp(), 4), 10);  // pulling does not read the clock
  Fire(t, 0);
  EXPECT_EQ(t->R2L_GetInt(Stamp(), 4), 11);
  EXPECT_EQ(TakeSent(), "01234567");
  const Bytes saved = SaveDataBytes(t);
  EXPECT_EQ(saved, Rec().u16(2).u16(15).u16(6).u16(2026).u16(11).u16(15).u16(30).u16(500).b);
  CInst* loaded = Make(484);
  LoadDataBytes(loaded, Rec().u16(1).u16(2).u16(3).u16(2000).u16(10).u16(15).u16(0).u16(0).b, 100);
  EXPECT_EQ(loaded->R2L_GetInt(Stamp(), 4), 10);
  EXPECT_EQ(loaded->R2L_GetInt(Stamp(), 5), 15);
  EXPECT_EQ(loaded->R2L_GetInt(Stamp(), 8), 0);
}

TEST_F(SystemTest, TimeIgnoresTheStampItSent) {
  CInst* t = Make(484);
  Probe* sink = SinkAll(t)[0];
  Fire(t, 0);
  ASSERT_EQ(sink->triggers.size(), 1u);
  const int32_t sent = sink->triggers[0].stamp;
  TakeSent();
  clock.now.minute = 59;
  t->L2R_TriggerId(sent, 0);
  EXPECT_EQ(TakeSent(), "");
  EXPECT_EQ(t->R2L_GetInt(Stamp(), 5), 15);
}

TEST_F(SystemTest, TextSavedAndLoadedBesideTheProgram) {
  std::vector<Probe*> save, load;
  CInst* saver = Text(287, save, 2);
  CInst* loader = Text(288, load, 1);
  const std::string bytes = std::string("line\r\n\0after", 12);
  save[0]->stringValue = bytes;
  save[1]->stringValue = "sub\\notes.txt";  // the folder is created
  Fire(saver, 2);
  EXPECT_EQ(TakeSent(), "0");
  EXPECT_EQ(Read("prog/sub/notes.txt"), bytes);

  load[0]->stringValue = "sub\\notes.txt";
  Fire(loader, 1);
  EXPECT_EQ(TakeSent(), "01");
  std::string text;
  loader->R2L_GetString(text, Stamp(), 0);
  EXPECT_EQ(text, bytes);  // every byte, the NUL included

  // A bare name lands in the program folder; an empty text empties the file and still sends.
  save[0]->stringValue = "";
  save[1]->stringValue = "notes.txt";
  Write("prog/notes.txt", "old");
  Fire(saver, 2);
  EXPECT_EQ(TakeSent(), "0");
  EXPECT_EQ(Read("prog/notes.txt"), "");

  // A missing file: empty text, nothing sent.
  load[0]->stringValue = "missing.txt";
  Fire(loader, 1);
  EXPECT_EQ(TakeSent(), "");
  loader->R2L_GetString(text, Stamp(), 0);
  EXPECT_EQ(text, "");
}

TEST_F(SystemTest, FailedSaveKeepsTheOldFileAndSendsNothing) {
  std::vector<Probe*> save;
  CInst* saver = Text(287, save, 2);
  fs::create_directories(Host("prog/taken/inner"));  // the target is a folder
  save[0]->stringValue = "new";
  save[1]->stringValue = "taken";
  Fire(saver, 2);
  EXPECT_EQ(TakeSent(), "");
  EXPECT_TRUE(fs::is_directory(Host("prog/taken/inner")));
  // No temporary file is left behind.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(Host("prog"))) files += e.is_regular_file();
  EXPECT_EQ(files, 0u);

  // A file below a path whose folder part is a file: the folder cannot be made.
  Write("prog/plain", "keep");
  save[1]->stringValue = "plain\\x.txt";
  Fire(saver, 2);
  EXPECT_EQ(TakeSent(), "");
  EXPECT_EQ(Read("prog/plain"), "keep");
}

TEST_F(SystemTest, WebAddressesOpenThroughTheLauncher) {
  std::vector<Probe*> in;
  CInst* web = Text(455, in, 1);
  Probe* trigger = Source(web, 1, kTrigger);
  EXPECT_TRUE(g_opened.empty());  // linking opens nothing
  (void)trigger;
  for (const char* address : {"", "-n", "https://example.invalid/a b"}) {
    in[0]->stringValue = address;
    Fire(web, 1);
  }
  EXPECT_EQ(g_opened, (std::vector<std::string>{"https://example.invalid/a b"}));
  Fire(web, 0);
  EXPECT_EQ(g_opened.size(), 1u);
}

}  // namespace
