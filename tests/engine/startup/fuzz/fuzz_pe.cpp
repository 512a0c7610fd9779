// The PE image loader on untrusted bytes, with callbacks that resolve every import to a
// harmless address and never run code.
#include <cstring>
#include <initializer_list>

#include "engine/dll_loader.h"
#include "fuzz_target.h"

namespace {
HMODULE const kFake = reinterpret_cast<HMODULE>(0x1000);
}

int FuzzOne(const uint8_t* data, size_t size) {
  if (size >= 4 && std::memcmp(data, "\x7F" "ELF", 4) == 0) return 0;  // the system loader's business
  DllCallbacks cb;
  cb.load = [](const char*, void*) { return kFake; };
  cb.lookup = [](HMODULE, const char* name, uint16_t ordinal, void*) -> void* {
    return reinterpret_cast<void*>(uintptr_t{0x10000} + (name ? std::strlen(name) : ordinal));
  };
  cb.free = [](HMODULE, void*) {};
  cb.callEntry = [](void*, void*, uint32_t, void*) { return true; };
  HMEMORYMODULE m = LoadDllImageFromMemory(data, size, cb);
  if (!m) return 0;
  for (const char* name : {"Alpha", "beta", "DllMain", ""}) GetDllExportFromMemory(m, name);
  FreeDllFromMemory(m);
  return 0;
}
