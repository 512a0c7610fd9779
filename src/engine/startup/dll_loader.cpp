/*
 * Loads a DLL from a buffer in memory. ELF images go to the platform loader; PE32 images for i386
 * are handled here: the headers are checked against the buffer, the image is mapped in low memory,
 * sections are copied, base relocations applied, imports resolved through replaceable callbacks,
 * section protections set and the entry point called. A MemoryModule keeps what export lookup and
 * FreeDllFromMemory need later. Every public call leaves its outcome in a per-thread error code,
 * which GetDllLoaderError returns.
 */
#include "engine/dll_loader.h"

#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <vector>

#include "platform/module.h"

// The PE32 image format, as far as the loader reads it. Offsets are in bytes.
namespace pe {
constexpr uint16_t kDosMagic = 0x5A4D;  // "MZ"
constexpr uint32_t kNtSignature = 0x00004550;  // "PE\0\0"
// Only i386 images are accepted.
constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kOptionalMagicPe32 = 0x010B;
constexpr uint32_t kDosLfanew = 0x3C;
constexpr uint32_t kFileHeaderSize = 20;
// Within the file header (after the signature).
constexpr uint32_t kFhMachine = 0, kFhSections = 2, kFhOptionalSize = 16;
// Within the optional header.
constexpr uint32_t kOhMagic = 0, kOhSizeOfInitializedData = 8, kOhSizeOfUninitializedData = 12,
                   kOhEntryPoint = 16, kOhImageBase = 28, kOhSectionAlignment = 32, kOhSizeOfImage = 56,
                   kOhSizeOfHeaders = 60, kOhDirectoryCount = 92, kOhDirectories = 96;
constexpr uint32_t kDirExport = 0, kDirImport = 1, kDirBaseReloc = 5;
constexpr uint32_t kSectionHeaderSize = 40;
// Within a section header.
constexpr uint32_t kShVirtualAddress = 12, kShRawSize = 16, kShRawPointer = 20, kShCharacteristics = 36;
constexpr uint32_t kScnInitializedData = 0x00000040, kScnUninitializedData = 0x00000080,
                   kScnDiscardable = 0x02000000, kScnExecute = 0x20000000, kScnRead = 0x40000000,
                   kScnWrite = 0x80000000;
constexpr uint32_t kImportDescriptorSize = 20;
// Base relocation type for a 32-bit field that is adjusted by the whole load delta.
constexpr uint32_t kRelocHighLow = 3;
// Largest image the loader maps.
constexpr uint32_t kMaxImageSize = 256u << 20;
}  // namespace pe

// Shared by both kinds: an ELF module uses only `kind` and `elf`; every other field is for PE.
struct MemoryModule {
  MemoryModuleKind kind = MemoryModuleKind::pe;
  HMODULE elf = nullptr;
  // PE
  unsigned char* base = nullptr;  // start of the mapped image
  // sizeOfImage rounded up to whole pages; munmap needs this length.
  std::size_t mapped = 0;
  uint32_t sizeOfImage = 0;
  uint32_t entryRva = 0;
  // Kept from the headers as they were at load time, for PeExport.
  uint32_t exportRva = 0;
  uint32_t exportSize = 0;
  std::vector<HMODULE> imported;  // in the order the imports were resolved
  // Set only after a successful attach, so that a detach is sent only to an image that was
  // attached.
  bool initialised = false;
  DllCallbacks callbacks;
};

namespace {

// Per thread, so that loads on different threads do not overwrite each other's error.
thread_local uint32_t t_error = ERROR_SUCCESS;

// memcpy allows unaligned reads; there is no bounds check, so every caller must check first.
template <class T>
T Get(const unsigned char* p, std::size_t offset) {
  T v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

// Range checks inside the mapped image.
bool InImage(const MemoryModule& m, uint64_t rva, uint64_t size) {
  // Checks rva first, so that sizeOfImage - rva cannot wrap.
  return rva <= m.sizeOfImage && size <= m.sizeOfImage - rva;
}
bool Read32(const MemoryModule& m, uint64_t rva, uint32_t& v) {
  if (!InImage(m, rva, 4)) return false;
  v = Get<uint32_t>(m.base, rva);
  return true;
}
bool Read16(const MemoryModule& m, uint64_t rva, uint16_t& v) {
  if (!InImage(m, rva, 2)) return false;
  v = Get<uint16_t>(m.base, rva);
  return true;
}
// A zero-terminated text that lies wholly inside the image.
const char* TextAt(const MemoryModule& m, uint64_t rva) {
  if (rva >= m.sizeOfImage) return nullptr;
  // The search for the terminator stops at the end of the image.
  const void* end = std::memchr(m.base + rva, 0, m.sizeOfImage - rva);
  return end ? reinterpret_cast<const char*>(m.base + rva) : nullptr;
}

HMODULE DefaultLoad(const char* name, void*) { return LoadLibrary(name); }
void* DefaultLookup(HMODULE module, const char* name, uint16_t, void*) {
  return name ? GetProcAddress(module, name) : nullptr;  // the system loader has no ordinals
}
void DefaultFree(HMODULE module, void*) { FreeLibrary(module); }
// A PE image holds 32-bit code, which cannot run in this 64-bit process.
bool RefuseEntry(void*, void*, uint32_t, void*) { return false; }

// An exception thrown by the entry callback counts as a failed call.
bool CallEntry(MemoryModule& m, uint32_t reason) {
  try {
    return m.callbacks.callEntry(m.base + m.entryRva, m.base, reason, m.callbacks.userData);
  } catch (...) {
    return false;
  }
}

// Frees a module that is only partly built, releasing the imports loaded so far and unmapping the
// image; returns null so that callers can return the result directly.
HMEMORYMODULE Fail(uint32_t error, MemoryModule* m = nullptr) {
  if (m) FreeDllFromMemory(m);
  t_error = error;
  return nullptr;
}

struct DataDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
};

long PageSize() {
  // Computed once and cached.
  static const long size = sysconf(_SC_PAGESIZE);
  return size;
}

// Maps size bytes read-write at the preferred base when it is free, else anywhere in the low
// 2 GB, so that 32-bit addresses inside the image stay meaningful.
unsigned char* MapImage(uint32_t preferred, std::size_t size) {
  void* want = reinterpret_cast<void*>(static_cast<uintptr_t>(preferred));
  // The fixed address is tried only when it is page-aligned; MAP_FIXED_NOREPLACE fails rather than
  // replace an existing mapping, and a kernel that treats it as a hint may return another address,
  // which is unmapped again.
  if (preferred != 0 && preferred % PageSize() == 0) {
    void* p = mmap(want, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == want) return static_cast<unsigned char*>(p);
    if (p != MAP_FAILED) munmap(p, size);
  }
  // MAP_32BIT asks for an address in the low 2 GB on x86-64 Linux.
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

// Execute wins over write, and read is always set.
int SectionProtection(uint32_t characteristics) {
  const bool x = characteristics & pe::kScnExecute;
  const bool w = characteristics & pe::kScnWrite;
  // Every page stays readable: the loader reads its own tables later. Code is never writable
  // and executable at once.
  if (x) return PROT_READ | PROT_EXEC;
  if (w) return PROT_READ | PROT_WRITE;
  return PROT_READ;
}

HMEMORYMODULE LoadPe(const unsigned char* data, std::size_t size, const DllCallbacks& given) {
  using namespace pe;
  // Headers, checked against the bytes given before anything is mapped.
  if (size < 64 || Get<uint16_t>(data, 0) != kDosMagic) return Fail(ERROR_BAD_EXE_FORMAT);
  const uint32_t nt = Get<uint32_t>(data, kDosLfanew);
  // nt > size is checked first so that size - nt cannot wrap.
  if (nt > size || size - nt < 4 + kFileHeaderSize || Get<uint32_t>(data, nt) != kNtSignature)
    return Fail(ERROR_BAD_EXE_FORMAT);
  const uint32_t fh = nt + 4;
  if (Get<uint16_t>(data, fh + kFhMachine) != kMachineI386) return Fail(ERROR_BAD_EXE_FORMAT);
  const uint16_t sectionCount = Get<uint16_t>(data, fh + kFhSections);
  const uint16_t optionalSize = Get<uint16_t>(data, fh + kFhOptionalSize);
  const uint64_t oh = fh + kFileHeaderSize;
  // The optional header must reach at least the start of the directory array, at 96.
  if (optionalSize < kOhDirectories || oh + optionalSize > size) return Fail(ERROR_BAD_EXE_FORMAT);
  if (Get<uint16_t>(data, oh + kOhMagic) != kOptionalMagicPe32) return Fail(ERROR_BAD_EXE_FORMAT);
  const uint32_t imageBase = Get<uint32_t>(data, oh + kOhImageBase);
  const uint32_t sectionAlignment = Get<uint32_t>(data, oh + kOhSectionAlignment);
  const uint32_t sizeOfImage = Get<uint32_t>(data, oh + kOhSizeOfImage);
  const uint32_t sizeOfHeaders = Get<uint32_t>(data, oh + kOhSizeOfHeaders);
  const uint32_t entryRva = Get<uint32_t>(data, oh + kOhEntryPoint);
  const uint32_t initializedSize = Get<uint32_t>(data, oh + kOhSizeOfInitializedData);
  const uint32_t uninitializedSize = Get<uint32_t>(data, oh + kOhSizeOfUninitializedData);
  // Images of 0 bytes or of more than 256 MiB are refused, and the entry point must lie inside the
  // image.
  if (sizeOfImage == 0 || sizeOfImage > kMaxImageSize || sizeOfHeaders > sizeOfImage || sizeOfHeaders > size ||
      entryRva >= sizeOfImage)
    return Fail(ERROR_BAD_EXE_FORMAT);
  uint32_t directoryCount = Get<uint32_t>(data, oh + kOhDirectoryCount);
  // The count is clamped to what the optional header holds: 224 bytes hold (224 - 96) / 8 = 16
  // entries.
  directoryCount = std::min<uint32_t>(directoryCount, (optionalSize - kOhDirectories) / 8);
  auto directory = [&](uint32_t index) {
    DataDirectory d;
    if (index < directoryCount) {
      d.rva = Get<uint32_t>(data, oh + kOhDirectories + 8 * index);
      d.size = Get<uint32_t>(data, oh + kOhDirectories + 8 * index + 4);
    }
    return d;
  };
  const uint64_t sections = oh + optionalSize;
  // The header block must hold the section table (it is what gets copied into the image).
  if (sections + uint64_t{sectionCount} * kSectionHeaderSize > sizeOfHeaders) return Fail(ERROR_BAD_EXE_FORMAT);
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const unsigned char* sh = data + sections + i * kSectionHeaderSize;
    const uint64_t va = Get<uint32_t>(sh, kShVirtualAddress);
    const uint64_t raw = Get<uint32_t>(sh, kShRawSize);
    const uint64_t pointer = Get<uint32_t>(sh, kShRawPointer);
    // A section with no raw data must still fit one alignment unit inside the image.
    const uint64_t span = raw ? raw : sectionAlignment;
    if (va + span > sizeOfImage || (raw && pointer + raw > size)) return Fail(ERROR_BAD_EXE_FORMAT);
  }
  for (uint32_t d : {kDirExport, kDirImport, kDirBaseReloc}) {
    const DataDirectory dir = directory(d);
    if (dir.size && uint64_t{dir.rva} + dir.size > sizeOfImage) return Fail(ERROR_BAD_EXE_FORMAT);
  }

  // With 4096-byte pages, a sizeOfImage of 0x5001 maps 0x6000 bytes.
  const std::size_t mapped = (uint64_t{sizeOfImage} + PageSize() - 1) / PageSize() * PageSize();
  unsigned char* base = MapImage(imageBase, mapped);
  if (!base) return Fail(ERROR_OUTOFMEMORY);
  auto* m = new (std::nothrow) MemoryModule;
  if (!m) {
    munmap(base, mapped);
    return Fail(ERROR_OUTOFMEMORY);
  }
  m->base = base;
  m->mapped = mapped;
  m->sizeOfImage = sizeOfImage;
  m->entryRva = entryRva;
  m->exportRva = directory(kDirExport).rva;
  m->exportSize = directory(kDirExport).size;
  m->callbacks = given;
  if (!m->callbacks.load) m->callbacks.load = DefaultLoad;
  if (!m->callbacks.lookup) m->callbacks.lookup = DefaultLookup;
  if (!m->callbacks.free) m->callbacks.free = DefaultFree;
  // The default entry callback refuses, so a PE with an entry point loads only when callEntry is
  // supplied.
  if (!m->callbacks.callEntry) m->callbacks.callEntry = RefuseEntry;

  // Headers and sections. The mapping is zero-filled already.
  std::memcpy(base, data, sizeOfHeaders);
  // The mapping lies below 4 GB, so keeping only the low 32 bits loses nothing.
  const uint32_t actualBase = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base));
  std::memcpy(base + oh + kOhImageBase, &actualBase, 4);
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const unsigned char* sh = data + sections + i * kSectionHeaderSize;
    const uint32_t raw = Get<uint32_t>(sh, kShRawSize);
    // Sections are copied after the headers, so a section that overlaps them overwrites the copied
    // header bytes.
    if (raw) std::memcpy(base + Get<uint32_t>(sh, kShVirtualAddress), data + Get<uint32_t>(sh, kShRawPointer), raw);
  }

  // Base relocations, when not at the preferred base.
  const uint32_t delta = actualBase - imageBase;
  if (delta != 0) {
    const DataDirectory relocs = directory(kDirBaseReloc);
    uint64_t at = relocs.rva;
    const uint64_t end = uint64_t{relocs.rva} + relocs.size;
    // Blocks are read from the mapped image, where the sections have already put them.
    while (relocs.size && at + 8 <= end) {
      const uint32_t blockRva = Get<uint32_t>(base, at);
      const uint32_t blockSize = Get<uint32_t>(base, at + 4);
      // A block with RVA 0 ends the table.
      if (blockRva == 0) break;
      if (blockSize < 8 || at + blockSize > end) return Fail(ERROR_BAD_EXE_FORMAT, m);
      for (uint64_t e = at + 8; e + 2 <= at + blockSize; e += 2) {
        const uint16_t entry = Get<uint16_t>(base, e);
        // Any other type, padding entries of type 0 included, is skipped.
        if ((entry >> 12) != kRelocHighLow) continue;
        const uint64_t target = uint64_t{blockRva} + (entry & 0xFFF);
        if (!InImage(*m, target, 4)) return Fail(ERROR_BAD_EXE_FORMAT, m);
        const uint32_t value = Get<uint32_t>(base, target) + delta;
        std::memcpy(base + target, &value, 4);
      }
      at += blockSize;
    }
  }

  // Imports.
  const DataDirectory imports = directory(kDirImport);
  if (imports.size) {
    // Descriptors are read until one has a zero name or the next one would pass the end of the
    // image.
    for (uint64_t d = imports.rva; InImage(*m, d, kImportDescriptorSize); d += kImportDescriptorSize) {
      const uint32_t lookupTable = Get<uint32_t>(base, d);
      const uint32_t nameRva = Get<uint32_t>(base, d + 12);
      const uint32_t addressTable = Get<uint32_t>(base, d + 16);
      if (nameRva == 0) break;
      const char* name = TextAt(*m, nameRva);
      if (!name) return Fail(ERROR_BAD_EXE_FORMAT, m);
      HMODULE library = m->callbacks.load(name, m->callbacks.userData);
      if (!library) return Fail(ERROR_MOD_NOT_FOUND, m);
      try {
        // Recorded before its thunks are resolved, so that any later Fail releases it too.
        m->imported.push_back(library);
      } catch (const std::bad_alloc&) {
        m->callbacks.free(library, m->callbacks.userData);
        return Fail(ERROR_OUTOFMEMORY, m);
      }
      // Without a lookup table, the address table is both read and written; entry j is read before
      // slot j is overwritten.
      const uint64_t thunks = lookupTable ? lookupTable : addressTable;
      for (uint64_t j = 0;; ++j) {
        uint32_t entry;
        if (!Read32(*m, thunks + 4 * j, entry)) return Fail(ERROR_BAD_EXE_FORMAT, m);
        if (entry == 0) break;
        const uint64_t slot = uint64_t{addressTable} + 4 * j;
        if (!InImage(*m, slot, 4)) return Fail(ERROR_BAD_EXE_FORMAT, m);
        void* address;
        // With the top bit set, the low 16 bits are an ordinal; the default lookup returns null
        // for it, which fails the load with ERROR_PROC_NOT_FOUND.
        if (entry & 0x80000000u) {
          address = m->callbacks.lookup(library, nullptr, static_cast<uint16_t>(entry & 0xFFFF), m->callbacks.userData);
        } else {
          // The first two bytes at the RVA are the hint, which is skipped.
          const char* procName = TextAt(*m, uint64_t{entry} + 2);
          if (!procName) return Fail(ERROR_BAD_EXE_FORMAT, m);
          address = m->callbacks.lookup(library, procName, 0, m->callbacks.userData);
        }
        // A 32-bit slot can hold only an address below 4 GB.
        const uintptr_t value = reinterpret_cast<uintptr_t>(address);
        if (!address || value > 0xFFFFFFFFu) return Fail(ERROR_PROC_NOT_FOUND, m);
        const uint32_t value32 = static_cast<uint32_t>(value);
        std::memcpy(base + slot, &value32, 4);
      }
    }
  }

  // Section protections; only where sections own whole pages.
  if (sectionAlignment % PageSize() == 0) {
    for (uint32_t i = 0; i < sectionCount; ++i) {
      const unsigned char* sh = data + sections + i * kSectionHeaderSize;
      const uint32_t va = Get<uint32_t>(sh, kShVirtualAddress);
      const uint32_t characteristics = Get<uint32_t>(sh, kShCharacteristics);
      uint64_t length = Get<uint32_t>(sh, kShRawSize);
      if (length == 0) {
        // A section without raw data takes the optional header's total for its kind of data.
        if (characteristics & kScnInitializedData) length = initializedSize;
        else if (characteristics & kScnUninitializedData) length = uninitializedSize;
      }
      if (length == 0 || va % PageSize() != 0) continue;
      // Rounded up to whole pages and clamped so it never passes the end of the mapping.
      length = std::min<uint64_t>((length + PageSize() - 1) / PageSize() * PageSize(), mapped - va);
      if (characteristics & kScnDiscardable) {
        // Released; reads give zeros.
        madvise(base + va, length, MADV_DONTNEED);
        // Discardable sections end up as read-only zero pages.
        mprotect(base + va, length, PROT_READ);
      } else {
        mprotect(base + va, length, SectionProtection(characteristics));
      }
    }
  }

  // DLL_PROCESS_ATTACH is sent only when the image has an entry point; a refusal frees the module
  // with ERROR_DLL_INIT_FAILED.
  if (entryRva != 0) {
    if (!CallEntry(*m, DLL_PROCESS_ATTACH)) return Fail(ERROR_DLL_INIT_FAILED, m);
    m->initialised = true;
  }
  t_error = ERROR_SUCCESS;
  return m;
}

void* PeExport(const MemoryModule& m, const char* name) {
  using namespace pe;
  // The directory as the headers named it at load time: sections may overlay the mapped headers.
  const uint32_t dirRva = m.exportRva;
  const uint32_t dirSize = m.exportSize;
  if (dirSize == 0 || !InImage(m, dirRva, 40)) return nullptr;
  // NumberOfFunctions, NumberOfNames and the RVAs of the function, name and ordinal tables, at
  // offsets 20 to 36 of the export directory.
  const uint32_t functionCount = Get<uint32_t>(m.base, uint64_t{dirRva} + 20);
  const uint32_t nameCount = Get<uint32_t>(m.base, uint64_t{dirRva} + 24);
  const uint32_t functions = Get<uint32_t>(m.base, uint64_t{dirRva} + 28);
  const uint32_t names = Get<uint32_t>(m.base, uint64_t{dirRva} + 32);
  const uint32_t ordinals = Get<uint32_t>(m.base, uint64_t{dirRva} + 36);
  if (functionCount == 0 || nameCount == 0) return nullptr;
  for (uint64_t i = 0; i < nameCount; ++i) {
    uint32_t nameRva;
    if (!Read32(m, names + 4 * i, nameRva)) return nullptr;
    const char* exported = TextAt(m, nameRva);
    if (!exported) return nullptr;
    // Names are compared without case; the first match wins.
    if (strcasecmp(exported, name) != 0) continue;
    uint16_t index;
    uint32_t functionRva;
    // Name i gives an index into the function table through the ordinal table, and each step is
    // range-checked.
    if (!Read16(m, ordinals + 2 * i, index) || index >= functionCount || !Read32(m, functions + 4ull * index, functionRva) ||
        functionRva >= m.sizeOfImage)
      return nullptr;
    return m.base + functionRva;
  }
  return nullptr;
}

}  // namespace

HMEMORYMODULE LoadDllFromMemory(const void* image, std::size_t size) {
  return LoadDllImageFromMemory(image, size, DllCallbacks{});
}

HMEMORYMODULE LoadDllImageFromMemory(const void* image, std::size_t size, const DllCallbacks& callbacks) {
  const auto* data = static_cast<const unsigned char*>(image);
  // Fewer than 4 bytes cannot hold either magic.
  if (!data || size < 4) return Fail(ERROR_BAD_EXE_FORMAT);
  // An ELF image goes to the platform loader whole; the callbacks apply only to PE images.
  if (std::memcmp(data, "\x7F" "ELF", 4) == 0) {
    HMODULE elf = plat::LoadLibraryFromMemory(image, size, "embedded-dll");
    if (!elf) return Fail(ERROR_BAD_EXE_FORMAT);
    auto* m = new (std::nothrow) MemoryModule;
    if (!m) {
      FreeLibrary(elf);
      return Fail(ERROR_OUTOFMEMORY);
    }
    m->kind = MemoryModuleKind::elf;
    m->elf = elf;
    t_error = ERROR_SUCCESS;
    return m;
  }
  return LoadPe(data, size, callbacks);
}

void* GetDllExportFromMemory(HMEMORYMODULE module, const char* name) {
  void* address = nullptr;
  if (module && name) {
    address = module->kind == MemoryModuleKind::elf ? GetProcAddress(module->elf, name) : PeExport(*module, name);
  }
  // Every call sets the error, clearing it on success.
  t_error = address ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND;
  return address;
}

// The detach is sent before imports are released and the image is unmapped, since entry code may
// still use both; imports are released in the order they were loaded.
void FreeDllFromMemory(HMEMORYMODULE module) {
  if (!module) return;
  if (module->kind == MemoryModuleKind::elf) {
    FreeLibrary(module->elf);
  } else {
    if (module->initialised) {
      CallEntry(*module, DLL_PROCESS_DETACH);
      module->initialised = false;
    }
    for (HMODULE h : module->imported)
      if (h) module->callbacks.free(h, module->callbacks.userData);
    if (module->base) munmap(module->base, module->mapped);
  }
  delete module;
}

// The handle must not be null.
MemoryModuleKind GetMemoryModuleKind(HMEMORYMODULE module) { return module->kind; }
// An ELF module has no base of its own here and gives null.
void* GetMemoryModuleBase(HMEMORYMODULE module) { return module->kind == MemoryModuleKind::pe ? module->base : nullptr; }
uint32_t GetDllLoaderError() { return t_error; }
