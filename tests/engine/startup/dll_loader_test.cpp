/*
 * Drives the in-memory DLL loader from both sides. Synthetic 32-bit PE images from PeImage load
 * through Recording, whose callbacks write every library load, lookup, entry call and free into a
 * Calls record that each test compares with what the image asks for. A real shared object loads
 * through LoadDllFromMemory and its default callbacks. Each test loads, checks memory, protections
 * and exports, then frees, so the order of attach and detach and the balance of loads and frees
 * can be checked. GetDllLoaderError is read right after the call whose failure it reports.
 */
#include "engine/dll_loader.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "pe_image.h"

namespace {

// The image base the PE tests write into their headers; the first test blocks it to force
// relocation, the second hopes to get it.
constexpr uint32_t kPreferred = 0x30000000;
// The only handle the fake load hands out; lookup and free ignore any other handle, so a stray
// handle resolves nothing and counts no free.
HMODULE const kHelper = reinterpret_cast<HMODULE>(0x1111);

// State shared between one test and its callbacks: the first fields record what the loader did,
// the four flags make a chosen callback fail.
struct Calls {
  std::vector<std::string> loaded;
  int freed = 0;
  std::vector<uint32_t> reasons;
  void* entry = nullptr;
  void* base = nullptr;
  bool failLoad = false;
  bool failLookup = false;
  bool entryAnswer = true;
  bool entryThrows = false;
};

DllCallbacks Recording(Calls& calls) {
  DllCallbacks cb;
  cb.userData = &calls;
  // The name is recorded before failLoad is checked, so a refused load still shows which library
  // was asked for. The unary plus turns the captureless lambda into the plain function pointer the
  // callback field holds.
  cb.load = +[](const char* name, void* user) -> HMODULE {
    auto& c = *static_cast<Calls*>(user);
    c.loaded.push_back(name);
    return c.failLoad ? nullptr : kHelper;
  };
  cb.lookup = +[](HMODULE module, const char* name, uint16_t ordinal, void* user) -> void* {
    auto& c = *static_cast<Calls*>(user);
    if (module != kHelper || c.failLookup) return nullptr;
    // A name lookup resolves only "GetAnswer" and an ordinal lookup (null name) only ordinal 7, to
    // the values the first test later finds in the import address table at 0x2050 and 0x2054.
    if (name) return std::string(name) == "GetAnswer" ? reinterpret_cast<void*>(0x12340000) : nullptr;
    return ordinal == 7 ? reinterpret_cast<void*>(0x05670000) : nullptr;
  };
  cb.free = +[](HMODULE module, void* user) {
    if (module == kHelper) ++static_cast<Calls*>(user)->freed;
  };
  cb.callEntry = +[](void* entry, void* base, uint32_t reason, void* user) -> bool {
    auto& c = *static_cast<Calls*>(user);
    c.entry = entry;
    c.base = base;
    c.reasons.push_back(reason);
    // The reason is pushed before the throw, so a throwing entry still leaves DLL_PROCESS_ATTACH
    // in reasons, as the failure cases expect.
    if (c.entryThrows) throw std::runtime_error("entry failed");
    return c.entryAnswer;
  };
  return cb;
}

uint32_t At(HMEMORYMODULE m, uint32_t rva) {
  uint32_t v;
  std::memcpy(&v, static_cast<unsigned char*>(GetMemoryModuleBase(m)) + rva, 4);
  return v;
}

// The permissions of the mapping that holds address, as /proc/self/maps shows them ("r-xp").
std::string Protection(const void* address) {
  std::ifstream maps("/proc/self/maps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  for (std::string line; std::getline(maps, line);) {
    unsigned long start = 0, end = 0;
    char perms[5] = {};
    // %4s stops at four characters so perms and its terminator fit; a line that does not parse is
    // skipped.
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) == 3 && at >= start && at < end) return perms;
  }
  return "";
}

HMEMORYMODULE Load(const PeImage& p, Calls& calls) {
  return LoadDllImageFromMemory(p.file.data(), p.file.size(), Recording(calls));
}

}  // namespace

TEST(PeLoader, RelocatesResolvesImportsAndFindsExportsIgnoringCase) {
  // Occupy the preferred base so that the image must go elsewhere.
  void* blocker = mmap(reinterpret_cast<void*>(uintptr_t{kPreferred}), 0x4000, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  Calls calls;
  HMEMORYMODULE m = Load(PeImage::Dll(kPreferred), calls);
  // The blocker is dropped only after loading; if mmap failed, the address was already in use,
  // which forces relocation just as well.
  if (blocker != MAP_FAILED) munmap(blocker, 0x4000);
  ASSERT_NE(m, nullptr) << GetDllLoaderError();
  EXPECT_EQ(GetMemoryModuleKind(m), MemoryModuleKind::pe);
  auto* base = static_cast<unsigned char*>(GetMemoryModuleBase(m));
  // Only the low 32 bits of the base are compared, because the fixed-up slots and the header's
  // image base field are four bytes wide.
  const uint32_t base32 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base));
  ASSERT_NE(base32, kPreferred);
  // The two HIGHLOW entries 0x3010 and 0x3014 add base minus kPreferred to the stored
  // kPreferred+0x2200 and kPreferred+0x1000; the entry 0xA018 has type 0xA, so the slot at 0x1018
  // keeps its value.
  EXPECT_EQ(At(m, 0x1010), base32 + 0x2200);
  EXPECT_EQ(At(m, 0x1014), base32 + 0x1000);
  EXPECT_EQ(At(m, 0x1018), 0xAABBCCDDu);
  EXPECT_EQ(At(m, PeImage::kOh + 28), base32);  // the copied header names the real base
  EXPECT_EQ(At(m, 0x2050), 0x12340000u);        // by name
  EXPECT_EQ(At(m, 0x2054), 0x05670000u);        // by ordinal
  // Both import thunks come from one descriptor, so the helper is loaded once.
  EXPECT_EQ(calls.loaded, std::vector<std::string>{"helper.dll"});
  EXPECT_EQ(calls.reasons, std::vector<uint32_t>{DLL_PROCESS_ATTACH});
  EXPECT_EQ(calls.entry, base + 0x1000);
  EXPECT_EQ(calls.base, base);
  // Sections get their own protection; code is never writable.
  EXPECT_EQ(Protection(base + 0x1000), "r-xp");
  EXPECT_EQ(Protection(base + 0x2000), "r--p");
  EXPECT_EQ(Protection(base + 0x3000), "r--p");  // discardable: released, left readable

  // Export names match regardless of case: "alpha" and "BETA" find Alpha at 0x1020 and Beta at
  // 0x1030.
  EXPECT_EQ(GetDllExportFromMemory(m, "alpha"), base + 0x1020);
  EXPECT_EQ(GetDllExportFromMemory(m, "BETA"), base + 0x1030);
  EXPECT_EQ(GetDllExportFromMemory(m, "Gamma"), nullptr);
  EXPECT_EQ(GetDllLoaderError(), ERROR_PROC_NOT_FOUND);

  FreeDllFromMemory(m);
  // Freeing sends DLL_PROCESS_DETACH through the same entry callback and releases the helper once.
  EXPECT_EQ(calls.reasons, (std::vector<uint32_t>{DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH}));
  EXPECT_EQ(calls.freed, 1);
  FreeDllFromMemory(nullptr);
}

TEST(PeLoader, ImageAtItsPreferredBaseIsNotRelocated) {
  Calls calls;
  HMEMORYMODULE m = Load(PeImage::Dll(kPreferred), calls);
  ASSERT_NE(m, nullptr);
  // Without a blocker kPreferred may still be taken; then the test is skipped rather than failed.
  if (GetMemoryModuleBase(m) != reinterpret_cast<void*>(uintptr_t{kPreferred})) {
    FreeDllFromMemory(m);
    GTEST_SKIP() << "the preferred base is taken in this process";
  }
  // With a zero delta the relocated slots keep the values PeImage wrote.
  EXPECT_EQ(At(m, 0x1010), kPreferred + 0x2200);
  EXPECT_EQ(At(m, 0x1014), kPreferred + 0x1000);
  FreeDllFromMemory(m);
}

TEST(PeLoader, FailuresReleaseWhatWasLoadedOnce) {
  // A missing library fails before anything needs freeing, so freed is 0; a missing import fails
  // after the helper loaded, so it is freed once; an entry that answers false or throws was called
  // with attach only, no detach follows, and the helper is still freed once.
  const struct {
    const char* what;
    std::function<void(Calls&)> setup;
    uint32_t error;
    int freed;
    std::vector<uint32_t> reasons;
  } cases[] = {
      {"library not found", [](Calls& c) { c.failLoad = true; }, ERROR_MOD_NOT_FOUND, 0, {}},
      {"import not found", [](Calls& c) { c.failLookup = true; }, ERROR_PROC_NOT_FOUND, 1, {}},
      {"entry answers false", [](Calls& c) { c.entryAnswer = false; }, ERROR_DLL_INIT_FAILED, 1, {DLL_PROCESS_ATTACH}},
      {"entry throws", [](Calls& c) { c.entryThrows = true; }, ERROR_DLL_INIT_FAILED, 1, {DLL_PROCESS_ATTACH}},
  };
  for (const auto& c : cases) {
    Calls calls;
    c.setup(calls);
    EXPECT_EQ(Load(PeImage::Dll(0), calls), nullptr) << c.what;
    EXPECT_EQ(GetDllLoaderError(), c.error) << c.what;
    EXPECT_EQ(calls.freed, c.freed) << c.what;
    EXPECT_EQ(calls.reasons, c.reasons) << c.what;
  }
}

TEST(PeLoader, WithoutEntryPointNoAttachOrDetach) {
  Calls calls;
  PeImage p = PeImage::Dll(0, false);
  // 0xE0000020 adds the write bit 0x80000000 to the flags of .text; the mapping must stay r-x
  // anyway.
  p.Put32(PeImage::kSections + 36, 0xE0000020);  // code that asks to be writable too
  HMEMORYMODULE m = Load(p, calls);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Protection(static_cast<unsigned char*>(GetMemoryModuleBase(m)) + 0x1000), "r-xp");
  FreeDllFromMemory(m);
  // With entry point 0 the entry callback is never called, on load or on free, yet the helper is
  // still released.
  EXPECT_TRUE(calls.reasons.empty());
  EXPECT_EQ(calls.freed, 1);
}

TEST(PeLoader, DefaultCallbacksCannotRunThirtyTwoBitCode) {
  PeImage p = PeImage::Dll(0);
  EXPECT_EQ(LoadDllFromMemory(p.file.data(), p.file.size()), nullptr);
  EXPECT_EQ(GetDllLoaderError(), ERROR_MOD_NOT_FOUND);  // no "helper.dll" on this system
  p.Put32(PeImage::kDirs + 8 + 4, 0);                   // no imports
  // With the import directory's size zero nothing needs loading, and the default callbacks then
  // fail at the entry call.
  EXPECT_EQ(LoadDllFromMemory(p.file.data(), p.file.size()), nullptr);
  EXPECT_EQ(GetDllLoaderError(), ERROR_DLL_INIT_FAILED);
}

TEST(PeLoader, MalformedImagesAreRejected) {
  using P = PeImage;
  const struct {
    const char* what;
    std::function<void(PeImage&)> damage;
    uint32_t error;
  } cases[] = {
      {"no MZ", [](P& p) { p.file[0] = 'X'; }, ERROR_BAD_EXE_FORMAT},
      {"no PE", [](P& p) { p.Put32(P::kNt, 0x00004551); }, ERROR_BAD_EXE_FORMAT},
      {"NT headers beyond the file", [](P& p) { p.Put32(0x3C, 0x7FFFFFF0); }, ERROR_BAD_EXE_FORMAT},
      {"64-bit machine", [](P& p) { p.Put16(P::kFh, 0x8664); }, ERROR_BAD_EXE_FORMAT},
      {"PE32+ optional header", [](P& p) { p.Put16(P::kOh, 0x020B); }, ERROR_BAD_EXE_FORMAT},
      {"huge size of image", [](P& p) { p.Put32(P::kOh + 56, 0xFFFFF000); }, ERROR_BAD_EXE_FORMAT},
      {"headers too small for the section table", [](P& p) { p.Put32(P::kOh + 60, 0x100); }, ERROR_BAD_EXE_FORMAT},
      {"raw data beyond the file", [](P& p) { p.Put32(P::kSections + 40 + 20, 0x10000); }, ERROR_BAD_EXE_FORMAT},
      {"section beyond the image", [](P& p) { p.Put32(P::kSections + 80 + 12, 0x3F00); }, ERROR_BAD_EXE_FORMAT},
      {"directory beyond the image", [](P& p) { p.Put32(P::kDirs + 8, 0x3FF0); }, ERROR_BAD_EXE_FORMAT},
      {"relocation block past its directory", [](P& p) { p.Put32(P::FileOf(0x3004), 0x100); }, ERROR_BAD_EXE_FORMAT},
      {"import name outside the image", [](P& p) { p.Put32(P::FileOf(0x2000) + 12, 0x9000); }, ERROR_BAD_EXE_FORMAT},
      {"lookup table outside the image", [](P& p) { p.Put32(P::FileOf(0x2000), 0x3FFE); }, ERROR_BAD_EXE_FORMAT},
      {"file cut short", [](P& p) { p.file.resize(0x900); }, ERROR_BAD_EXE_FORMAT},
      {"too short for a header", [](P& p) { p.file.resize(30); }, ERROR_BAD_EXE_FORMAT},
  };
  for (const auto& c : cases) {
    PeImage p = PeImage::Dll(0);
    c.damage(p);
    Calls calls;
    EXPECT_EQ(Load(p, calls), nullptr) << c.what;
    EXPECT_EQ(GetDllLoaderError(), c.error) << c.what;
    // Every library loaded before a rejection must have been freed, which also holds when none was
    // loaded.
    EXPECT_EQ(calls.freed, static_cast<int>(calls.loaded.size())) << c.what;
  }
}

TEST(PeLoader, ExportTablesAreCheckedOnLookup) {
  PeImage p = PeImage::Dll(0);
  // These changes touch only the export tables: the load succeeds and only the lookups below must
  // fail.
  p.Put16(PeImage::FileOf(0x2162), 5);                 // Beta's ordinal index beyond the functions
  p.Put32(PeImage::FileOf(0x2140), 0x7FFFFFFF);        // Alpha's address outside the image
  Calls calls;
  HMEMORYMODULE m = Load(p, calls);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetDllExportFromMemory(m, "Beta"), nullptr);
  EXPECT_EQ(GetDllExportFromMemory(m, "Alpha"), nullptr);
  FreeDllFromMemory(m);
}

TEST(ElfFromMemory, SharedObjectHeldInMemoryIsLoadedAndCalled) {
  const Bytes image = ReadBytes(QX_TEST_STARTUP_DLL);
  ASSERT_FALSE(image.empty());
  HMEMORYMODULE m = LoadDllFromMemory(image.data(), image.size());
  ASSERT_NE(m, nullptr) << GetDllLoaderError();
  EXPECT_EQ(GetMemoryModuleKind(m), MemoryModuleKind::elf);
  EXPECT_EQ(GetMemoryModuleBase(m), nullptr);
  auto add = reinterpret_cast<int (*)(int, int)>(GetDllExportFromMemory(m, "QxStartupTestAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(1, 2), 1003);
  EXPECT_EQ(GetDllExportFromMemory(m, "Missing"), nullptr);
  EXPECT_EQ(GetDllLoaderError(), ERROR_PROC_NOT_FOUND);
  FreeDllFromMemory(m);

  // The first 64 bytes alone must be refused as a bad format.
  Bytes broken(image.begin(), image.begin() + 64);
  EXPECT_EQ(LoadDllFromMemory(broken.data(), broken.size()), nullptr);
  EXPECT_EQ(GetDllLoaderError(), ERROR_BAD_EXE_FORMAT);
}
