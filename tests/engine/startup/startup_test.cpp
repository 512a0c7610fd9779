/*
 * Checks how InitDll starts the engine from a container of named streams stored in the module
 * file. The fixture resets the global start-up state, the run state and the diagnostics around
 * each test. It also installs hooks that only count their calls, so each start-up step can be
 * checked without real threads. Module builds a container from the fixture's template file and
 * points the module path at it. InitDll then picks the schematic stream, reads a CPluginInfo from
 * it and reports each failure as exactly one recorded message box.
 */
#include "engine/startup.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/container.h"
#include "engine/run_state.h"
#include "engine/schematic_zip.h"
#include "helpers.h"
#include "platform/diagnostics.h"

namespace {

// Incremented only by the hooks installed in SetUp and reset there, so every test starts counting
// from zero.
int g_rubyStarts = 0, g_drawingStarts = 0, g_hookInstalls = 0, g_componentInstalls = 0;

// Builds an archived CPluginInfo with version 7, followed by `trailing` bytes 0, 1, 2 and so on.
// Tests compare the loaded stream with the whole result, so the bytes after the record must
// survive too.
Bytes InfoRecord(const std::string& name, size_t trailing = 16) {
  Bytes b = ArchiveBytes([&](CArchive& ar) {
    CPluginInfo info;
    info.m_name = name;
    info.m_version = 7;
    info.Save(ar);
    for (size_t i = 0; i < trailing; ++i) ar << static_cast<uint8_t>(i);
  });
  return b;
}

// Each test gets its own TempDir, so module files from one test never reach another.
class Startup : public ::testing::Test {
 public:
  void SetUp() override {
    ResetStartupForTests();
    ResetRunStateForTests();
    plat::ResetDiagnostics();
    g_rubyStarts = g_drawingStarts = g_hookInstalls = g_componentInstalls = 0;
    StartupHooks hooks;
    hooks.startRubyThread = [] { ++g_rubyStarts; };
    hooks.startDrawing = [] { ++g_drawingStarts; };
    hooks.installMessageHook = [] { ++g_hookInstalls; };
    SetStartupHooks(hooks);
    SetComponentInstaller([] { ++g_componentInstalls; });
    // The container writer starts from this file. The "no container" case points the module path
    // at it directly, and it holds no container.
    WriteBytes(dir / "template.bin", Bytes{'t', 'e', 'm', 'p', 'l'});
  }
  void TearDown() override {
    ResetStartupForTests();
    ResetRunStateForTests();
    plat::ResetDiagnostics();
  }

  // Writes a module file with the given schematic payloads (name, bytes) and points the module
  // path at it.
  std::string Module(const std::vector<std::pair<std::string, Bytes>>& entries) {
    // Owns every CMemFile until WriteTo at the end, because AddStream is given only a raw pointer.
    std::vector<std::unique_ptr<CMemFile>> streams;
    CContainerWriter writer(dir / "template.bin", dir.path());
    for (const auto& [name, bytes] : entries) {
      streams.push_back(std::make_unique<CMemFile>());
      // An empty payload skips Write and adds a zero-length entry, which the "empty schematic"
      // case relies on.
      if (!bytes.empty()) streams.back()->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
      // Rewinds each stream so the writer reads the payload from its first byte.
      streams.back()->SeekToBegin();
      writer.AddStream(streams.back().get(), name);
    }
    const std::string path = dir / "module.so";
    EXPECT_EQ(writer.WriteTo(path), 0);
    SetModulePath(path);
    return path;
  }

  TempDir dir;
};

}  // namespace

TEST_F(Startup, FirstCallReadsEverythingLaterCallsOnlyCount) {
  // InfoRecord with its default 16 trailing bytes.
  const std::string path = Module({{"mod.vqx", InfoRecord("Plain")}});
  ASSERT_TRUE(InitDll());
  EXPECT_EQ(GetRunMode(), 3);
  EXPECT_TRUE(g_resourcesLoaded);
  EXPECT_EQ(g_startCount, 1);
  EXPECT_EQ(g_pluginInfo.m_name, "Plain");
  EXPECT_EQ(g_pluginInfo.m_version, 7);
  ASSERT_NE(g_schematicStream, nullptr);
  EXPECT_EQ(FileBytes(*g_schematicStream), InfoRecord("Plain"));
  CMemFile* stream = g_schematicStream;

  // Clearing the mode here shows that the second InitDll sets mode 3 again instead of keeping it.
  SetRunMode(0);
  // With the module file gone, a second start that read the container would fail.
  std::filesystem::remove(path);  // the container is not read again
  EXPECT_TRUE(ExitDll());
  EXPECT_TRUE(InitDll());
  EXPECT_EQ(GetRunMode(), 3);
  EXPECT_EQ(g_startCount, 2);
  // Same pointer: the later start reuses the stream kept from the first one.
  EXPECT_EQ(g_schematicStream, stream);
  EXPECT_EQ(g_pluginInfo.m_name, "Plain");
  EXPECT_EQ(g_rubyStarts, 1);
  EXPECT_EQ(g_drawingStarts, 1);
  EXPECT_EQ(g_hookInstalls, 1);
  EXPECT_EQ(g_componentInstalls, 1);  // before the first instance, once per process
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

// Of the two .vqx entries the last one is used, and the .inf entry between them is skipped.
TEST_F(Startup, KeepsTheSchematicThatStandsLastAndReadsZippedStreams) {
  Bytes zipped;
  {
    CMemFile target;
    {
      CSchematicZipArchive zip(&target, false);
      CPluginInfo info;
      info.m_name = std::string(300, 'z');
      info.Save(zip.Archive());
      zip.Close();
    }
    zipped = FileBytes(target);
  }
  ASSERT_EQ(zipped[0], 'P');
  Module({{"early.vqx", InfoRecord("Early")}, {"note.inf", Bytes{1}}, {"mod.vqx", zipped}});
  ASSERT_TRUE(InitDll());
  EXPECT_EQ(g_pluginInfo.m_name, std::string(300, 'z'));
  // The kept stream holds the zipped bytes as stored, while g_pluginInfo holds the inflated
  // record.
  EXPECT_EQ(FileBytes(*g_schematicStream), zipped);
}

TEST_F(Startup, StreamBeginningWithPAloneIsReadPlain) {
  const Bytes record = ArchiveBytes([](CArchive& ar) {
    CPluginInfo info;
    info.m_category = 'P';
    info.m_name = "Plain P";
    info.Save(ar);
  });
  ASSERT_EQ(record[0], 'P');
  Module({{"mod.vqx", record}});
  ASSERT_TRUE(InitDll());
  EXPECT_EQ(g_pluginInfo.m_category, 'P');
  EXPECT_EQ(g_pluginInfo.m_name, "Plain P");
}

// Every case must fail without throwing, show exactly one non-empty message box, count no start
// and leave the plugin name empty. Cases with a null message check only that some text was shown.
TEST_F(Startup, FailuresAreReportedNotThrown) {
  const struct {
    const char* what;
    std::function<void(Startup&)> make;
    const char* message;
    bool resourcesLoaded;
  } cases[] = {
      {"no module file", [](Startup& t) { SetModulePath(t.dir / "missing.so"); }, "File corrupted!", false},
      {"no container",
       [](Startup& t) {
         SetModulePath(t.dir / "template.bin");
       },
       "File corrupted!", false},
      {"only ignored entries", [](Startup& t) { t.Module({{"a.inf", Bytes{1, 2}}, {"B.VQX", InfoRecord("x")}}); },
       "File corrupted!", false},
      {"empty schematic", [](Startup& t) { t.Module({{"mod.vqx", Bytes{}}}); }, "File corrupted!", false},
      {"damaged directory",
       [](Startup& t) {
         const std::string path = t.Module({{"mod.vqx", InfoRecord("x")}});
         Bytes b = ReadBytes(path);
         // Overwrites one byte of the directory near the file's end.
         b[b.size() - 8] = 0x7F;  // count beyond the file
         WriteBytes(path, b);
       },
       nullptr, false},
      {"record cut short", [](Startup& t) { t.Module({{"mod.vqx", Bytes{3, 4, 'a'}}}); }, nullptr, true},
      // Zeros read as an all-zero info record: a bomb must fail, not start with that.
      {"zip bomb declared above the limit",
       [](Startup& t) {
         // 1 << 20 zero bytes deflated, with a declared size of 1,200,000,000, which is above the
         // 268,435,456-byte limit in the message.
         ZipEntryFields bomb = DeflatedEntry(Bytes(1 << 20, 0));
         bomb.declaredSize = 1200000000;
         t.Module({{"mod.vqx", OneEntryZip(bomb)}});
       },
       "The zipped schematic declares 1200000000 bytes, more than the limit of 268435456", true},
      {"zip bomb declaring little",
       [](Startup& t) {
         // 4,194,304 zero bytes that declare 100, so inflation must stop once output passes 100
         // bytes.
         ZipEntryFields bomb = DeflatedEntry(Bytes(4 << 20, 0));
         bomb.declaredSize = 100;
         t.Module({{"mod.vqx", OneEntryZip(bomb)}});
       },
       "The zipped schematic inflates past its declared size of 100 bytes", true},
      {"zip method 12",
       [](Startup& t) {
         ZipEntryFields e = DeflatedEntry(InfoRecord("x"));
         e.method = 12;
         t.Module({{"mod.vqx", OneEntryZip(e)}});
       },
       "The zipped schematic uses compression method 12 (only 0, stored, and 8, deflate, are read)", true},
  };
  for (const auto& c : cases) {
    // All cases run inside one test, so SetUp runs once and each case must reset the start-up
    // state and the diagnostics itself.
    ResetStartupForTests();
    plat::ResetDiagnostics();
    c.make(*this);
    EXPECT_FALSE(InitDll()) << c.what;
    EXPECT_EQ(g_resourcesLoaded, c.resourcesLoaded) << c.what;
    EXPECT_EQ(g_startCount, 0) << c.what;
    EXPECT_EQ(g_pluginInfo.m_name, "") << c.what;
    const auto boxes = plat::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    if (c.message) {
      EXPECT_EQ(boxes[0].text, c.message) << c.what;
    }
    EXPECT_FALSE(boxes[0].text.empty());
  }
  // A record cut short is tried again by the next call.
  EXPECT_FALSE(InitDll());
  // The last case's module is still in place, so this call reads it again and still counts no
  // start.
  EXPECT_EQ(g_startCount, 0);
}

// Builds a real shared object from the plug-in template with an embedded helper and a schematic,
// loads it with dlopen and calls its exports.
TEST(StartupModule, ExportedModuleFindsItsOwnSchematicAndStaysLoaded) {
  TempDir dir;
  CMemFile schematic;
  const Bytes record = InfoRecord("End to end");
  schematic.Write(record.data(), static_cast<unsigned>(record.size()));
  schematic.SeekToBegin();
  CFile dll(QX_TEST_STARTUP_DLL, CFile::modeRead);
  CContainerWriter writer(QX_TEST_STARTUP_PLUGIN, dir.path());
  // The embedded helper is stored under this Windows-style name, and callEmbedded looks it up by
  // the same string.
  ASSERT_TRUE(writer.AddStream(&dll, "C:\\plug\\helper.dll"));
  ASSERT_TRUE(writer.AddStream(&schematic, "mod.vqx"));
  const std::string path = dir / "Exported.so";
  ASSERT_EQ(writer.WriteTo(path), 0);

  // RTLD_NOW resolves every symbol at load, and RTLD_LOCAL keeps the plug-in's symbols out of the
  // global namespace.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto initDll = reinterpret_cast<bool (*)()>(dlsym(module, "InitDll"));
  auto name = reinterpret_cast<const char* (*)()>(dlsym(module, "QxPluginName"));
  auto modulePath = reinterpret_cast<const char* (*)()>(dlsym(module, "QxPluginModulePath"));
  auto callEmbedded = reinterpret_cast<int (*)(const char*, const char*, int)>(dlsym(module, "QxPluginCallEmbedded"));
  auto startCount = reinterpret_cast<int (*)()>(dlsym(module, "QxPluginStartCount"));
  ASSERT_TRUE(initDll && name && modulePath && callEmbedded && startCount);
  ASSERT_TRUE(initDll());
  EXPECT_EQ(std::filesystem::path(modulePath()), std::filesystem::path(path));
  EXPECT_STREQ(name(), "End to end");
  EXPECT_EQ(startCount(), 1);
  // QxStartupTestAdd returns a + b + 1000, so 1006 shows the embedded helper was really called
  // with 5 as one of its arguments.
  EXPECT_EQ(callEmbedded("C:\\plug\\helper.dll", "QxStartupTestAdd", 5), 1006);
  // The start-up took a reference of its own: the module outlives the host's.
  dlclose(module);
  // RTLD_NOLOAD returns a handle only for a library that is already loaded. A non-null result
  // after the host's dlclose proves another reference remains, and the dlclose below drops only
  // the one this call added.
  void* again = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(again, nullptr);
  if (again) dlclose(again);
}
