// The exported stream headers and the plug-in writers: the bytes of both headers and their
// shared tail, the export flags around the module's save, and a module written into a copy of a
// stand-in run-time file that the start-up finds and the loader rebuilds.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "../../host/presets/preset_fixture.h"
#include "editor/export.h"
#include "editor/schematic_builder.h"
#include "engine/container.h"
#include "engine/folders.h"
#include "engine/host_transport.h"
#include "engine/plugin_info.h"
#include "engine/runtime_registry.h"
#include "engine/schematic_zip.h"
#include "engine/synth.h"
#include "gui/bitmap_store.h"
#include "gui/view_base.h"
#include "model/factory.h"
#include "model/inst_handle.h"
#include "model/module.h"
#include "model/records.h"
#include "platform/diagnostics.h"
#include "record_bytes.h"
#include "user_world.h"

namespace {

// Records the export flags it sees while it is saved; throws there when asked to.
class FlagProbe : public CInst {
 public:
  FlagProbe(CInstCustom* parent) : CInst(27, nullptr, parent, 0, 0) { parent->GetContents().AppendChild(this); }
  void SaveData(CArchive&) override {
    // The flags are recorded at the moment of saving, so a test sees the state from inside the
    // export.
    seen.push_back({IsSchematicExporting(), IsExportSerialising(), GetExportTarget()});
    // Throwing in mid-save drives the writers down their failure path.
    if (fail) throw CArchiveException(CArchiveException::genericException);
  }
  struct Flags {
    bool exporting, serialising;
    int target;
    bool operator==(const Flags&) const = default;
  };
  std::vector<Flags> seen;
  bool fail = false;
};

// Stands in for the image file component (type 105) until it has its class: holds one picture
// of its store and saves the picture's position there, as that component does in the run time.
class StandInPictureHolder : public CInst {
 public:
  StandInPictureHolder(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) : CInst(typeId, engine, parent, x, y) {}
  ~StandInPictureHolder() override {
    // The holder gives back its reference to the store when it is destroyed, so the store's count
    // for that picture drops.
    if (picture) GetBitmapStoreOf(*this).Release(picture);
  }
  // Only the picture's position in the store is saved; loading looks that position up in the store
  // of the loading engine.
  void SaveData(CArchive& ar) override { ar << GetBitmapStoreOf(*this).IndexOf(picture); }
  void LoadData(CArchive& ar, int32_t) override {
    int32_t position;
    ar >> position;
    picture = GetBitmapStoreOf(*this).GetAt(position);
  }
  CPXBitmap* picture = nullptr;
};

void RegisterPictureStandIn(ComponentFactory& factory) {
  factory.Register("CInstBitmapFile", &CreateComponent<StandInPictureHolder>);
}

// A picture of w x h pixels, each of its own colour, with its premultiplied draw copy.
CPXBitmap* NewPicture(int w, int h, uint32_t seed) {
  auto image = std::make_unique<Gdiplus::Bitmap>(w, h, Gdiplus::PixelFormat32bppARGB);
  // The colours depend only on the seed and the pixel index, so equal arguments give equal
  // pictures, which the picture test relies on for a shared entry.
  for (int i = 0; i < w * h; ++i) image->SetPixel(i % w, i / w, Gdiplus::Color(0xFF000000u | (seed * 0x9E3779B1u + uint32_t(i) * 0x010305u) >> 8));
  auto* picture = new CPXBitmap(CopyPremultiplied(*image).release());
  picture->SetSourceImage(std::move(image));
  return picture;
}

// Reads a VST3 stream as the instance does: the header, the bitmap record into the engine's
// store, the module with its tail, then the pictures no component took are deleted.
CInstCustom* LoadVst3Stream(CSynth& engine, Bytes& archive, ExportedModuleTail& tail, CPluginInfo* info = nullptr) {
  CMemFile file(archive.data(), static_cast<unsigned>(archive.size()));
  CArchive ar(&file, CArchive::load);
  CPluginInfo read;
  read.Load(ar);
  if (info) *info = read;
  uint8_t cacheOff;
  int32_t codeBuffer, rubyTimeout;
  // Header order: the plug-in info, the cache flag, the code-buffer size, the timeout; the bitmap
  // record and the module follow.
  ar >> cacheOff >> codeBuffer >> rubyTimeout;
  engine.GetBitmapStore().Load(ar, GetSchematicVersion());
  CInstCustom* module = LoadExportedModule(engine, ar, &tail);
  // Pictures that no loaded component took are removed here, so the store keeps only the
  // referenced ones.
  engine.GetBitmapStore().RemoveUnused(true);
  uint8_t extra;
  // Reading one more byte must give nothing, so every byte of the stream was consumed.
  EXPECT_EQ(ar.Read(&extra, 1), 0u);
  return module;
}

Bytes StreamBytes(CFile& f) {
  Bytes b(static_cast<size_t>(f.GetLength()));
  // Both seeks leave the file at its start, before the read and after it.
  f.SeekToBegin();
  if (!b.empty()) f.Read(b.data(), static_cast<unsigned>(b.size()));
  f.SeekToBegin();
  return b;
}

// The plain archive bytes of a stream, unzipped when it is zipped.
Bytes ArchiveBytesOf(CMemFile& stream) {
  if (!IsZipStream(&stream)) return StreamBytes(stream);
  CSchematicZipArchive zip(&stream, true);
  Bytes out;
  uint8_t chunk[4096];
  while (unsigned n = zip.Archive().Read(chunk, sizeof chunk)) out.insert(out.end(), chunk, chunk + n);
  return out;
}

// The schematic stream of an exported file's container.
Bytes ContainerStream(const std::string& path, bool unzip) {
  CContainerReader reader(path);
  // An exported file carries exactly one stream; an empty list gives empty bytes, so the tests
  // then fail on their own checks.
  EXPECT_EQ(reader.m_streams.size(), 1u);
  if (reader.m_streams.empty()) return {};
  CMemFile* stream = reader.m_streams.front();
  return unzip ? ArchiveBytesOf(*stream) : StreamBytes(*stream);
}

class Export : public UserWorldTest {
 protected:
  void SetUp() override {
    UserWorldTest::SetUp();
    InstallPresetComponents();
    // These two settings show up in both headers as 123456 and 4321.
    SetCodeBufferSize(123456);
    GetAppSettings().m_rubyTimeout = 4321;
    engine = std::make_unique<CSynth>();
    engine->GetRuntimeRegistry()->SetTriggerLimitMode(1);
    // The zoom of 2.5 is the float that both headers carry.
    engine->GetRootModule()->SetZoom(2.5f);
    // Exported module: [0] module "Inner" with [0] a preset float and [1] the preset storage,
    // [1] the delay-compensation component.
    CSchematicBuilder root(*engine->GetRootModule());
    CSchematicBuilder m = root.AddModule(10, 10, "Export");
    module = &m.Module();
    CSchematicBuilder inner = m.AddModule(2, 2, "Inner");
    CInst& value = inner.Add(189, 20, 2, "Cutoff");
    storage = &dynamic_cast<CInstPresetManager&>(inner.Add(190, 2, 2));
    inner.Link(*storage, 0, value, 0);
    CSchematicBuilder::SetPayload(value, [](CArchive& ar) {
      ar << int32_t{1} << 0.25f << uint8_t{0} << 0.5f << FLT_MAX << uint8_t{0};
    });
    CSchematicBuilder::SetPayload(*storage, [](CArchive& ar) { ar << int32_t{0} << uint8_t{0} << int32_t{3}; });
    // The storage output is given 3 programs, matching the 3 at the end of the storage payload.
    storage->GetOutputConnector(0)->L2R_SetNProgs(3, false);
    m.Add(453, 2, 20);

    vst3.m_exportType = 5;
    vst3.m_pluginName = "Synth";
    vst3.m_vendorName = "Maker";
    vst3.m_vendorEmail = "m@x";
    vst3.m_vendorUrl = "http://x";
    vst3.m_pluginVersion = 3;
    vst3.m_classId = GUID{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    vst3.m_hostEditorResizing = true;
    vst3.m_createWaveCacheFiles = false;
    vst2.m_exportType = 1;
    vst2.m_pluginName = "Synth2";
    vst2.m_vendorName = "Maker";
    vst2.m_pluginId = "abcd";
    vst2.m_pluginVersion = 4;
  }
  void TearDown() override {
    module = nullptr;
    engine.reset();
    ResetHostTransportForTests();
    UserWorldTest::TearDown();
  }

  // Bitmaps, the module record, the preset path [1, 0] and the delay-compensation path [1].
  Bytes Tail() {
    Rec t;
    // The first 0 stands for the bitmaps; each path is then written as its length followed by its
    // indices: 2, 1, 0 and then 1, 1.
    t.i32(0);
    const Bytes record = WriteAll([&](CArchive& ar) { module->SaveToArchive(ar); });
    t.b.insert(t.b.end(), record.begin(), record.end());
    t.i32(2).i32(1).i32(0).i32(1).i32(1);
    return t.b;
  }
  std::string Path(const std::string& name) const { return (std::filesystem::path(m_root) / name).string(); }

  std::unique_ptr<CSynth> engine;
  CInstCustom* module = nullptr;
  CInstPresetManager* storage = nullptr;
  CVst3ExportSettings vst3;
  CVst2ExportSettings vst2;
};

TEST_F(Export, Vst3HeaderThenTheSharedTail) {
  Rec expected;
  expected.u8(5).str("Synth").str("Maker").str("m@x").str("http://x").i32(3);
  // The class id's first three fields are written little-endian, 01020304 as 4 3 2 1 and 0506 as 6
  // 5, while the last eight bytes keep their order.
  for (int b : {4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16}) expected.u8(static_cast<unsigned>(b));
  expected.u8(1).u8(0).f32(2.5f).i32(1);
  expected.u8(1).i32(123456).i32(4321);
  const Bytes tail = Tail();
  expected.b.insert(expected.b.end(), tail.begin(), tail.end());
  EXPECT_EQ(WriteAll([&](CArchive& ar) { WriteVst3Header(*module, ar, vst3, true); }), expected.b);
}

TEST_F(Export, Vst2HeaderThenTheSameTail) {
  Rec before;
  before.u16(3).u16(1).str("abcd").u8(1).f32(2.5f).f32(8.0f).str("Synth2").str("Maker").i32(4).u8(0);
  Rec after;
  after.u16(157).u8(0).i32(123456).i32(4321).i32(1);
  const Bytes tail = Tail();
  after.b.insert(after.b.end(), tail.begin(), tail.end());

  const std::time_t start = std::time(nullptr);
  const Bytes written = WriteAll([&](CArchive& ar) { WriteVst2Header(*module, ar, vst2, false); });
  // Between the fixed parts lie 6 bytes of date, three u16 values: day, month and year in UTC.
  ASSERT_EQ(written.size(), before.b.size() + 6 + after.b.size());
  EXPECT_EQ(Bytes(written.begin(), written.begin() + static_cast<long>(before.b.size())), before.b);
  EXPECT_EQ(Bytes(written.end() - static_cast<long>(after.b.size()), written.end()), after.b);
  auto date = [](std::time_t t) {
    std::tm utc{};
    gmtime_r(&t, &utc);
    return Rec{}.u16(static_cast<unsigned>(utc.tm_mday)).u16(static_cast<unsigned>(utc.tm_mon + 1))
        .u16(static_cast<unsigned>(utc.tm_year + 1900)).b;
  };
  const Bytes day(written.begin() + static_cast<long>(before.b.size()),
                  written.begin() + static_cast<long>(before.b.size()) + 6);
  // Either the day at the start or the day now is accepted, so a write across midnight still
  // passes.
  EXPECT_TRUE(day == date(start) || day == date(std::time(nullptr)));
}

TEST_F(Export, Vst2UniqueIdTakesTheFirstFourBytesUnsigned) {
  const struct {
    std::string text;
    bool taken;
    uint32_t id;
  } cases[] = {
      {"abcd", true, 0x61626364},
      {"abcdef", true, 0x61626364},
      {"ab", false, 0},
      {"\x80\xfe\x01\x7f", true, 0x80FE017F},
  };
  for (const auto& c : cases) {
    int32_t id = 77;
    EXPECT_EQ(Vst2UniqueIdFromText(c.text, id), c.taken) << c.text;
    EXPECT_EQ(static_cast<uint32_t>(id), c.taken ? c.id : 77u) << c.text;
  }
}

TEST_F(Export, Vst2CountsTheHeaderCannotHoldAreRefused) {
  // A preset array of 40000 automatable values behind the manager.
  CSchematicBuilder inner(*storage->GetParent());
  CInst& array = inner.Add(409, 20, 10, "Wide");
  inner.Link(*storage, 0, array, 0);
  CSchematicBuilder::SetPayload(array, [](CArchive& ar) {
    ar << int32_t{1} << int32_t{40000};
    for (int e = 0; e < 40000; ++e) ar << 0.0f;
    ar << uint8_t{0};
    for (int e = 0; e < 40000; ++e) ar << 0.0f;
    ar << FLT_MAX;
  });
  // 40000 values is more than the header's counts can hold, so the header writer throws
  // length_error.
  EXPECT_THROW(WriteAll([&](CArchive& ar) { WriteVst2Header(*module, ar, vst2, false); }), std::length_error);
  const Bytes nothing = WriteAll([&](CArchive& ar) {
    try {
      WriteVst2Header(*module, ar, vst2, false);
    } catch (const std::length_error&) {
    }
  });
  // The refusal comes before any byte is written, so the archive stays empty.
  EXPECT_TRUE(nothing.empty());
  const std::string target = Path("Refused.so");
  // The plug-in writer turns the same refusal into kExportNotSerialised and one message box, and
  // leaves no file behind.
  EXPECT_EQ(WriteVst2Plugin(*module, QX_TEST_EXPORT_RUNTIME, target, vst2, 2), kExportNotSerialised);
  EXPECT_FALSE(std::filesystem::exists(target));
  ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
}

TEST_F(Export, TheModuleIsSavedUnderTheExportFlagsAndEveryFlagIsBackAfterAFailure) {
  auto* probe = new FlagProbe(module);
  for (bool for64Bit : {true, false}) {
    WriteAll([&](CArchive& ar) { WriteVst3Header(*module, ar, vst3, for64Bit); });
    // Inside the save, both flags are set, with target 2 for a 64-bit export and 1 otherwise.
    EXPECT_EQ(probe->seen.back(), (FlagProbe::Flags{true, true, for64Bit ? 2 : 1}));
  }
  probe->fail = true;
  const std::string target = Path("Failed.so");
  EXPECT_EQ(WriteVst3Plugin(*module, QX_TEST_EXPORT_RUNTIME, target, vst3, 2), kExportNotSerialised);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(probe->seen.back(), (FlagProbe::Flags{true, true, 2}));
  // After the failed save, every flag is back, including target 1, so a later plain save sees none
  // of the export state.
  EXPECT_FALSE(IsSchematicExporting());
  EXPECT_FALSE(IsExportSerialising());
  EXPECT_EQ(GetExportTarget(), 1);
  probe->fail = false;
  WriteAll([&](CArchive& ar) { module->SaveToArchive(ar); });
  EXPECT_EQ(probe->seen.back(), (FlagProbe::Flags{false, false, 1}));
  ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedMessageBoxes()[0].text, "Couldn't create VST3 plug-in!");
}

TEST_F(Export, ZippedAndPlainStreamsCarryTheSameArchiveBytes) {
  // A 2000-character label makes the zipped stream smaller, so the zipped form is kept.
  module->SetLabel(std::string(2000, 'x'));  // a stream the zip makes smaller, so that it is kept
  const Bytes plain = WriteAll([&](CArchive& ar) { WriteVst3Header(*module, ar, vst3, true); });
  for (bool zipped : {false, true}) {
    GetAppSettings().m_fileCompression = zipped;
    const std::string target = Path(zipped ? "Zipped.so" : "Plain.so");
    ASSERT_EQ(WriteVst3Plugin(*module, QX_TEST_EXPORT_RUNTIME, target, vst3, 2), kExportWritten);
    const Bytes stream = ContainerStream(target, false);
    ASSERT_GE(stream.size(), 2u);
    // A zipped stream begins with the zip signature "PK"; unzipped, both streams equal the header
    // bytes written directly.
    EXPECT_EQ(stream[0] == 'P' && stream[1] == 'K', zipped);
    EXPECT_EQ(ContainerStream(target, true), plain) << zipped;
  }
}

TEST_F(Export, AWriterThatCannotWriteLeavesNoFile) {
  const struct {
    const char* what;
    std::string runtime;
    std::string target;
  } cases[] = {
      {"missing run-time file", Path("missing.so"), Path("Out.so")},
      {"target folder missing", QX_TEST_EXPORT_RUNTIME, Path("none/Out.so")},
  };
  for (const auto& c : cases) {
    plat::ResetDiagnostics();
    EXPECT_EQ(WriteVst3Plugin(*module, c.runtime, c.target, vst3, 2), kExportCopyFailed) << c.what;
    EXPECT_FALSE(std::filesystem::exists(c.target)) << c.what;
    EXPECT_EQ(plat::RecordedMessageBoxes().size(), 1u) << c.what;
  }
  // Only directories may remain in the root, so neither failed case left a copy of the run-time
  // file.
  for (const auto& entry : std::filesystem::directory_iterator(m_root)) {
    EXPECT_TRUE(entry.is_directory()) << entry.path();  // no copy left beside a target
  }
}

TEST_F(Export, WrittenPluginIsFoundByTheStartUpAndRebuildsTheSameModule) {
  const std::string target = Path("Exported.so");
  ASSERT_EQ(WriteVst3Plugin(*module, QX_TEST_EXPORT_RUNTIME, target, vst3, 2), kExportWritten);

  void* plugin = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(plugin, nullptr) << dlerror();
  // These are the entry points the start-up code looks up in a plug-in; the stream is returned as
  // a size and a data pointer.
  auto initDll = reinterpret_cast<bool (*)()>(dlsym(plugin, "InitDll"));
  auto name = reinterpret_cast<const char* (*)()>(dlsym(plugin, "QxPluginName"));
  auto stream = reinterpret_cast<uint64_t (*)(const uint8_t**)>(dlsym(plugin, "QxPluginStream"));
  ASSERT_TRUE(initDll && name && stream);
  ASSERT_TRUE(initDll());
  EXPECT_STREQ(name(), "Synth");
  const uint8_t* data = nullptr;
  const uint64_t size = stream(&data);
  ASSERT_GT(size, 0u);
  CMemFile found;
  found.Write(data, static_cast<unsigned>(size));
  found.SeekToBegin();
  // The found bytes are copied into a memory file, so they can be unzipped when zipped and read as
  // plain bytes otherwise.
  Bytes archive = ArchiveBytesOf(found);

  CSynth loaded;
  CPluginInfo info;
  ExportedModuleTail tail;
  CInstCustom* rebuilt = LoadVst3Stream(loaded, archive, tail, &info);
  EXPECT_EQ(info.m_name, "Synth");
  ASSERT_NE(rebuilt, nullptr);

  // Saving the rebuilt module must give the same bytes as saving the exported one.
  EXPECT_EQ(WriteAll([&](CArchive& out) { rebuilt->SaveToArchive(out); }),
            WriteAll([&](CArchive& out) { module->SaveToArchive(out); }));
  std::vector<int32_t> original, again;
  ASSERT_TRUE(CInstHandle(storage).GetIndexPathFrom(CInstHandle(module), original));
  ASSERT_NE(tail.presetManager, nullptr);
  ASSERT_TRUE(CInstHandle(tail.presetManager).GetIndexPathFrom(CInstHandle(rebuilt), again));
  // The preset storage sits at the same index path inside the rebuilt module as in the exported
  // one.
  EXPECT_EQ(again, original);
  EXPECT_EQ(rebuilt->FindPresetStorage(), dynamic_cast<CInstPresetStorage*>(tail.presetManager));
  ASSERT_NE(tail.delayCompensation, nullptr);
  EXPECT_EQ(tail.delayCompensation, rebuilt->FindChildByType(453));
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

TEST_F(Export, PicturesTravelInTheBitmapRecordAtThePositionsTheirHoldersSave) {
  ComponentFactory::AddRegistrar(&RegisterPictureStandIn);
  CBitmapStore& store = engine->GetBitmapStore();
  CPXBitmap* unused = store.Add(NewPicture(3, 3, 1));
  // Added and then released, this picture stays listed with count 0 but is left out of the export.
  store.Release(unused);  // listed with count 0: not exported
  CSchematicBuilder m(*module);
  auto& first = dynamic_cast<StandInPictureHolder&>(m.Add(105, 30, 2));
  auto& second = dynamic_cast<StandInPictureHolder&>(m.Add(105, 30, 12));
  first.picture = store.Add(NewPicture(5, 4, 2));
  second.picture = store.Add(NewPicture(2, 7, 3));
  auto& shared = dynamic_cast<StandInPictureHolder&>(m.Add(105, 30, 22));
  // An equal picture is merged into the existing entry, so first and shared hold one entry between
  // them.
  shared.picture = store.Add(NewPicture(5, 4, 2));  // equal to the first: the same entry
  ASSERT_EQ(shared.picture, first.picture);

  const std::string target = Path("Pictures.so");
  ASSERT_EQ(WriteVst3Plugin(*module, QX_TEST_EXPORT_RUNTIME, target, vst3, 2), kExportWritten);
  // During the export, the store is cut to the used pictures, and afterwards the full list of 3 is
  // back, with the unused one still at position 0.
  EXPECT_EQ(store.GetCount(), 3);  // the full list is back after the export
  EXPECT_EQ(store.IndexOf(unused), 0);
  Bytes archive = ContainerStream(target, true);
  ASSERT_GE(archive.size(), 4u);

  CSynth loaded;
  ExportedModuleTail tail;
  CInstCustom* rebuilt = LoadVst3Stream(loaded, archive, tail);
  ASSERT_NE(rebuilt, nullptr);
  std::vector<CInst*> holders;
  rebuilt->GetContents().CollectChildrenOfType(holders, 105);
  ASSERT_EQ(holders.size(), 3u);
  CBitmapStore& loadedStore = loaded.GetBitmapStore();
  // The loaded store holds only the 2 exported pictures, renumbered from 0: first and shared at 0,
  // second at 1.
  ASSERT_EQ(loadedStore.GetCount(), 2);
  const CPXBitmap* originals[] = {first.picture, second.picture, first.picture};
  for (size_t i = 0; i < holders.size(); ++i) {
    const CPXBitmap* picture = dynamic_cast<StandInPictureHolder&>(*holders[i]).picture;
    ASSERT_NE(picture, nullptr) << i;
    EXPECT_EQ(loadedStore.IndexOf(picture), i == 1 ? 1 : 0) << i;
    EXPECT_TRUE(picture->IsEqual(*originals[i])) << i;
  }
  // Two holders took entry 0, so its count is 2.
  EXPECT_EQ(loadedStore.EntryAt(0)->GetRefCount(), 2);
}

}  // namespace
