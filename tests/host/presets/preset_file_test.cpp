// The preset text and file components: program and bank files as the save component writes them
// and the load component takes or refuses them, the plain-text export and import components, and
// the list of the components in their orders.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>

#include "host/preset_file_components.h"
#include "preset_probes.h"
#include "record_bytes.h"
#include "user_world.h"

namespace {

namespace fs = std::filesystem;

// Big-endian header bytes, written independently of the components.
struct Be {
  Bytes b;
  // Each call appends and returns the builder, so a header is written as one chain of calls.
  Be& u32(uint32_t v) {
    // Most significant byte first: 52 becomes 00 00 00 34.
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  // Pads with zero bytes to the fixed field width; s must be no longer than size.
  Be& text(const std::string& s, size_t size) {
    b.insert(b.end(), s.begin(), s.end());
    b.insert(b.end(), size - s.size(), 0);
    return *this;
  }
  Be& add(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

// The whole file as bytes; a file that cannot be opened gives an empty vector.
Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncates, so a shorter case leaves none of the earlier file behind.
void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A save and a load component, each linked to the chain's Float, Array and String. Save gets a
// bank path, the names "x, y,z", a one-program flag, the id "ab" and version 7; load gets the same
// path, a flag and the id. The sinks record what each fires.
class PresetFiles : public UserWorldTest {
 protected:
  void SetUp() override {
    UserWorldTest::SetUp();
    c = std::make_unique<ProbedChain>();
    CSchematicBuilder b(*c->module);
    save = &dynamic_cast<CInstPresetSave&>(b.Add(1164, 40, 1));
    load = &dynamic_cast<CInstPresetLoad&>(b.Add(1163, 40, 10));
    for (CInst* s : std::vector<CInst*>{save, load})
      for (CInst* p : std::vector<CInst*>{c->f, c->a, c->t}) b.Link(*s, 0, *p, 0);
    // The default path is a bank under sub/dir of the test root.
    savePath = c->Source(save, 0, kString, [&](Probe& p) { p.stringValue = Path("sub/dir/bank.fxb"); });
    c->Source(save, 1, kString, [](Probe& p) { p.stringValue = "x, y,z"; });
    saveOne = c->Source(save, 2, kBoolean);
    c->Source(save, 3, kString, [](Probe& p) { p.stringValue = "ab"; });
    c->Source(save, 4, kInt, [](Probe& p) { p.intValue = 7; });
    loadPath = c->Source(load, 0, kString, [&](Probe& p) { p.stringValue = Path("sub/dir/bank.fxb"); });
    loadOne = c->Source(load, 2, kBoolean);
    loadId = c->Source(load, 3, kString, [](Probe& p) { p.stringValue = "ab"; });
    saveSink = c->Sink(save);
    loadSink = c->Sink(load);
  }
  void TearDown() override {
    // The chain goes before the base tear-down runs.
    c.reset();
    UserWorldTest::TearDown();
  }
  std::string Path(const std::string& name) const { return (fs::path(m_root) / name).string(); }
  std::vector<int> Saved() { return Take(saveSink); }
  std::vector<int> Loaded() { return Take(loadSink); }
  // Returns the outputs fired and clears them, so each call sees only what fired since the last.
  static std::vector<int> Take(Probe* sink) {
    std::vector<int> fired = ProbedChain::Fired(sink);
    sink->triggers.clear();
    return fired;
  }
  // Each trigger takes a fresh event stamp from the engine.
  void Save() { save->L2R_TriggerId(c->engine.NewEventStamp(), 5); }
  void Load() { load->L2R_TriggerId(c->engine.NewEventStamp(), 6); }
  // The chunk the chain's storage writes for these names.
  Bytes ChunkOf(bool one) {
    return WriteAll([&](CArchive& ar) {
      // Header with version 7, as on save input 4, then the programs under the names x, y and z.
      CInstPresetStorage::WriteChunkHeader(ar, 7);
      std::vector<std::string> names{"x", "y", "z"};
      c->storage->WritePrograms(ar, names, one, false);
    });
  }

  std::unique_ptr<ProbedChain> c;
  CInstPresetSave* save = nullptr;
  CInstPresetLoad* load = nullptr;
  Probe *savePath = nullptr, *saveOne = nullptr, *loadPath = nullptr, *loadOne = nullptr, *loadId = nullptr;
  Probe *saveSink = nullptr, *loadSink = nullptr;
};

// A program file holds "CcnK", a byte count, "FPCh", format 1, the id padded to four bytes,
// version 7, one program, the current program's name "z" in 28 bytes, the chunk size and the
// chunk.
TEST_F(PresetFiles, ProgramAndBankFilesCarryThePublishedHeader) {
  c->storage->GetOutputConnector(0)->L2R_SetCurrentProg(2, false);
  saveOne->boolValue = true;
  savePath->stringValue = Path("one.fxp");
  Save();
  // A successful save fires output 1 alone.
  EXPECT_EQ(Saved(), std::vector<int>{1});
  const Bytes one = ChunkOf(true);
  Be program;
  // 4 + 4 + 4 + 4 + 4 + 28 + 4 = 52 bytes follow the byte count before the chunk.
  program.text("CcnK", 4).u32(static_cast<uint32_t>(52 + one.size())).text("FPCh", 4).u32(1).text("ab  ", 4).u32(7);
  program.u32(1).text("z", 28).u32(static_cast<uint32_t>(one.size())).add(one);
  EXPECT_EQ(ReadFileBytes(Path("one.fxp")), program.b);

  // A bank of four programs for three names: the fourth is named by the writer, from 0.
  c->storage->GetOutputConnector(0)->L2R_SetNProgs(4, false);
  saveOne->boolValue = false;
  savePath->stringValue = Path("sub/dir/bank.fxb");
  Save();
  EXPECT_EQ(Saved(), std::vector<int>{1});
  const Bytes all = ChunkOf(false);
  Be bank;
  bank.text("CcnK", 4).u32(static_cast<uint32_t>(152 + all.size())).text("FBCh", 4).u32(1).text("ab  ", 4).u32(7);
  // A bank leaves the 128-byte field zero: 4 + 4 + 4 + 4 + 4 + 128 + 4 = 152 bytes follow the byte
  // count, so the chunk starts at offset 160.
  bank.u32(4).text("", 128).u32(static_cast<uint32_t>(all.size())).add(all);
  EXPECT_EQ(ReadFileBytes(Path("sub/dir/bank.fxb")), bank.b);
  const std::string text(all.begin(), all.end());
  EXPECT_NE(text.find("\x09Program 3"), std::string::npos);
}

// Saves the default bank with program 1 current, then resets and selects program 0. The load fires
// 1, 4, 2, restores every stored value, selects the bank's program 1, and gives the names and
// version 7 on its outputs.
TEST_F(PresetFiles, ABankFileWrittenBySaveLoadsBack) {
  c->storage->GetOutputConnector(0)->L2R_SetCurrentProg(1, false);
  Save();
  const PresetChain::Stored saved = c->GetStored();
  c->storage->GetOutputConnector(0)->L2R_SetNProgs(3, true);
  c->storage->GetOutputConnector(0)->L2R_SetCurrentProg(0, true);
  // Guards that the reset changed the values; otherwise the final comparison would prove nothing.
  ASSERT_NE(c->GetStored(), saved);
  Load();
  EXPECT_EQ(Loaded(), (std::vector<int>{1, 4, 2}));
  EXPECT_EQ(c->GetStored(), saved);
  EXPECT_EQ(c->f->GetCurrentProgram(), 1);  // the program the bank names
  EXPECT_FLOAT_EQ(c->f->GetLiveValue(), 0.2f);
  EXPECT_EQ(load->GetText(), "x\r\ny\r\nz");
  // Output 4 gives the version read from the file.
  EXPECT_EQ(load->R2L_GetInt(0, 4), 7);
  // The manager's programs are not the load component's business.
  EXPECT_TRUE(c->storage->GetProgramNames().empty());
  EXPECT_EQ(c->storage->GetCurrentProgram(), 0);
  // The load leaves no suspension or compile suppression behind.
  EXPECT_EQ(c->engine.GetSuspendCount(), 0);
  EXPECT_FALSE(c->engine.IsCompileSuppressed());
}

// Each case writes an unacceptable file over the bank path. The load must fire 1 and 3, keep every
// stored value, and leave its text empty and its version 0.
TEST_F(PresetFiles, FilesTheLoadRefusesChangeNothing) {
  Save();
  const Bytes good = ReadFileBytes(Path("sub/dir/bank.fxb"));
  saveOne->boolValue = true;
  savePath->stringValue = Path("one.fxp");
  Save();
  const Bytes program = ReadFileBytes(Path("one.fxp"));
  // Overwrites four bytes at offset at with v, most significant first, in a copy of the good bank.
  auto patched = [&](size_t at, uint32_t v) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    return b;
  };
  struct Case {
    std::string what;
    Bytes file;
    int low = -1;  // input 4, unlinked when negative
    std::string id = "ab";
  };
  std::vector<Case> cases = {
      {"a program file for a bank", program},
      {"a header version below the lowest", good, 8},
      {"a chunk version below the lowest", [&] { Bytes b = patched(20, 9); b[163] = 2; return b; }(), 8},
      {"another plug-in", good, -1, "abc"},
      {"a foreign magic", patched(0, 0x43636E58)},
      {"a parameter bank", patched(8, 0x4678426B)},
      {"format version 2", patched(12, 2)},
      {"a byte count beyond the file", patched(4, 0xFFFFFFF0)},
      {"a chunk size beyond the file", patched(156, 0x7FFFFFFF)},
      {"a chunk size one beyond the file", patched(156, static_cast<uint32_t>(good.size() - 160 + 1))},
  };
  // Every prefix of the good file, the empty one included, must be refused too.
  for (size_t cut = 0; cut < good.size(); ++cut)
    cases.push_back({"cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + static_cast<long>(cut))});
  Probe* low = c->Source(load, 4, kInt);
  const PresetChain::Stored before = c->GetStored();
  for (const Case& k : cases) {
    WriteFileBytes(Path("sub/dir/bank.fxb"), k.file);
    // Input 4 is linked for every case, so negative lows become 0.
    low->intValue = std::max(k.low, 0);
    loadId->stringValue = k.id;
    // Drops anything fired before this case's load.
    Loaded();
    Load();
    EXPECT_EQ(Loaded(), (std::vector<int>{1, 3})) << k.what;
    EXPECT_EQ(c->GetStored(), before) << k.what;
    EXPECT_EQ(load->GetText(), "") << k.what;
    EXPECT_EQ(load->GetVersion(), 0) << k.what;
  }
  // A missing file is refused the same way.
  loadPath->stringValue = Path("missing.fxb");
  Load();
  EXPECT_EQ(Loaded(), (std::vector<int>{1, 3}));

  // With input 5 unlinked every version from input 4 up is taken; linked, it is the highest.
  loadPath->stringValue = Path("sub/dir/bank.fxb");
  Bytes later = patched(20, 1000);
  later[163] = 0xE8;  // the chunk's version: 1000 as well
  // 0xE8 + 0x03 * 256 = 1000, least significant byte first.
  later[164] = 0x03;
  WriteFileBytes(Path("sub/dir/bank.fxb"), later);
  low->intValue = 4;
  Load();
  EXPECT_EQ(Loaded(), (std::vector<int>{1, 4, 2}));
  EXPECT_EQ(load->GetVersion(), 1000);
  // Linking input 5 with 999 caps the versions, so 1000 is refused.
  c->Source(load, 5, kInt, [](Probe& p) { p.intValue = 999; });
  Load();
  EXPECT_EQ(Loaded(), (std::vector<int>{1, 3}));
  EXPECT_EQ(load->GetVersion(), 1000);  // kept from the last file taken
}

// A save that runs out of room fires 1 and 2, leaves the old bank byte for byte, and leaves no
// second file in sub/dir.
TEST_F(PresetFiles, AFailedSaveLeavesTheFileThereWas) {
  Save();
  const Bytes old = ReadFileBytes(Path("sub/dir/bank.fxb"));
  // The old bank must exceed the 100-byte limit set below, so that the save really fails.
  ASSERT_GT(old.size(), 200u);
  c->storage->GetOutputConnector(0)->L2R_SetNProgs(3, true);
  // The file system takes no more than 100 bytes per file for a while.
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Only the soft limit drops; the hard limit stays, so the old limit can be restored.
  const rlimit small{100, limit.rlim_max};
  // Ignoring SIGXFSZ turns a write past the limit into a failed write instead of ending the
  // process.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Save();
  // Restores the limit and the handler before any check.
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(Saved(), (std::vector<int>{1, 2}));
  EXPECT_EQ(ReadFileBytes(Path("sub/dir/bank.fxb")), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("sub/dir")), fs::directory_iterator()), 1);

  // A directory, a path through a file and an empty path each fail, firing output 2 alone.
  for (const std::string& bad : {Path("sub/dir"), Path("sub/dir/bank.fxb/inside.fxb"), std::string()}) {
    savePath->stringValue = bad;
    Save();
    EXPECT_EQ(Saved(), std::vector<int>{2}) << bad;
  }
  EXPECT_EQ(ReadFileBytes(Path("sub/dir/bank.fxb")), old);
}

// The export component gives the table ExportPresetTable writes for One and Two, on its text and
// its output. Importing an edited table changes only the Float's program 1, a table of 0 programs
// is refused, and the order component lists names in two orders.
TEST_F(PresetFiles, PlainTextExportImportAndTheOrderOfTheComponents) {
  CSchematicBuilder b(*c->module);
  auto& to = dynamic_cast<CInstPresetToPlainText&>(b.Add(1160, 50, 1));
  auto& from = dynamic_cast<CInstPresetFromPlainText&>(b.Add(1159, 50, 10));
  auto& order = dynamic_cast<CInstPresetShowOrder&>(b.Add(1161, 50, 20));
  for (CInst* s : std::vector<CInst*>{&to, &from, &order})
    for (CInst* p : std::vector<CInst*>{c->f, c->a, c->t}) b.Link(*s, 0, *p, 0);
  c->Source(c->f, 2, kString, [](Probe& p) { p.stringValue = "Gain"; });
  c->Source(c->a, 4, kString, [](Probe& p) { p.stringValue = "Env"; });
  c->Source(c->t, 2, kString, [](Probe& p) { p.stringValue = "Text"; });
  c->Source(&to, 0, kString, [](Probe& p) { p.stringValue = "One,Two"; });
  Probe* toSink = c->Sink(&to);
  to.L2R_TriggerId(c->engine.NewEventStamp(), 2);
  EXPECT_EQ(Take(toSink), (std::vector<int>{1, 2}));
  std::string expected;
  std::vector<std::string> names{"One", "Two"};
  c->storage->ExportPresetTable(expected, names, false);
  EXPECT_EQ(to.GetText(), expected);
  std::string out;
  to.R2L_GetString(out, 0, 1);
  EXPECT_EQ(out, expected);

  std::string edited = expected;
  // 0.200000 is the Float's program 1 in the exported table, so replacing it is the only change
  // expected.
  edited.replace(edited.find("0.200000"), 8, "0.5");
  Probe* table = c->Source(&from, 0, kString, [&](Probe& p) { p.stringValue = edited; });
  Probe* fromSink = c->Sink(&from);
  PresetChain::Stored changed = c->GetStored();
  changed.f[1] = 0.5f;
  from.L2R_TriggerId(c->engine.NewEventStamp(), 3);
  EXPECT_EQ(Take(fromSink), (std::vector<int>{1, 2}));
  EXPECT_EQ(c->GetStored(), changed);
  // The third program, unnamed in the export, comes back as Program 2.
  EXPECT_EQ(from.GetText(), "One\r\nTwo\r\nProgram 2");
  // A table declaring 0 programs is refused with 1 and 3, changing nothing.
  table->stringValue = "Preset Table Format\r\nNumber of programs = 0\r\n";
  from.L2R_TriggerId(c->engine.NewEventStamp(), 3);
  EXPECT_EQ(Take(fromSink), (std::vector<int>{1, 3}));
  EXPECT_EQ(c->GetStored(), changed);
  EXPECT_EQ(from.GetText(), "");
  EXPECT_EQ(c->engine.GetSuspendCount(), 0);

  // The Float is not automatable and ordered first; the Array second.
  c->Source(c->f, 5, kBoolean, [](Probe& p) { p.boolValue = false; });
  c->Source(c->f, 9, kFloat, [](Probe& p) { p.floatValue = 1; });
  c->Source(c->a, 13, kFloat, [](Probe& p) { p.floatValue = 2; });
  // Input 0 true gives the host's order, automatable first: Env, Gain, Text. False gives the order
  // values: Gain 1, Env 2, then Text.
  Probe* host = c->Source(&order, 0, kBoolean, [](Probe& p) { p.boolValue = true; });
  order.L2R_TriggerId(c->engine.NewEventStamp(), 1);
  EXPECT_EQ(order.GetText(), "Env\r\nGain\r\nText");
  host->boolValue = false;
  order.L2R_TriggerId(c->engine.NewEventStamp(), 1);
  EXPECT_EQ(order.GetText(), "Gain\r\nEnv\r\nText");
}

}  // namespace
