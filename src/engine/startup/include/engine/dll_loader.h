#pragma once
// Loading DLLs held in memory, never written to disk.
//
// Two kinds of image are accepted, told apart by their first bytes:
//  - a 32-bit PE DLL ("MZ"): mapped, relocated and linked by our own loader; its imports are
//    resolved through callbacks. 32-bit code cannot run in this 64-bit process, so the default
//    entry-point caller refuses to run it (see CallDllEntry below).
//  - an ELF shared object ("\x7F" "ELF"): loaded by the system loader from an anonymous memory file.
// The loaded-module record remembers which kind it holds; every lookup uses the matching kind.
#include <cstddef>
#include <cstdint>

typedef void* HMODULE;
struct MemoryModule;
typedef MemoryModule* HMEMORYMODULE;

// Reasons passed to a DLL's entry point.
constexpr uint32_t DLL_PROCESS_DETACH = 0;
constexpr uint32_t DLL_PROCESS_ATTACH = 1;

// Why the last load or lookup on this thread failed.
constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_OUTOFMEMORY = 14;
constexpr uint32_t ERROR_MOD_NOT_FOUND = 126;
constexpr uint32_t ERROR_PROC_NOT_FOUND = 127;
constexpr uint32_t ERROR_BAD_EXE_FORMAT = 193;
constexpr uint32_t ERROR_DLL_INIT_FAILED = 1114;

// Loads an imported library by name; null when it cannot be found.
typedef HMODULE (*DllLoadCallback)(const char* name, void* userData);
// The address of an import: by name, or by ordinal when name is null. Null when not found.
typedef void* (*DllLookupCallback)(HMODULE module, const char* name, uint16_t ordinal, void* userData);
typedef void (*DllFreeCallback)(HMODULE module, void* userData);
// Calls a PE image's entry point with (image base, reason, null); returns its answer. An
// exception escaping it counts as false.
typedef bool (*DllEntryCallback)(void* entry, void* imageBase, uint32_t reason, void* userData);

struct DllCallbacks {
  DllLoadCallback load = nullptr;      // null: the system's library loader
  DllLookupCallback lookup = nullptr;  // null: the system's symbol lookup (names only)
  DllFreeCallback free = nullptr;      // null: the system's library release
  DllEntryCallback callEntry = nullptr;  // null: refuses (the code is 32-bit), so loading fails
  void* userData = nullptr;
};

// Either kind of image, with the default callbacks. Null on failure (see GetDllLoaderError).
HMEMORYMODULE LoadDllFromMemory(const void* image, std::size_t size);
// A PE image with the given callbacks; also accepts an ELF image (the callbacks are then unused).
HMEMORYMODULE LoadDllImageFromMemory(const void* image, std::size_t size, const DllCallbacks& callbacks);
// The address of a named export, or null (ERROR_PROC_NOT_FOUND). PE exports are matched
// ignoring letter case; ELF symbols exactly, as the system loader knows them.
void* GetDllExportFromMemory(HMEMORYMODULE module, const char* name);
// Detaches (PE: entry point with DLL_PROCESS_DETACH when it was initialised) and frees. Null is
// ignored.
void FreeDllFromMemory(HMEMORYMODULE module);

enum class MemoryModuleKind { pe, elf };
MemoryModuleKind GetMemoryModuleKind(HMEMORYMODULE module);
// PE only: start of the mapped image (null for ELF).
void* GetMemoryModuleBase(HMEMORYMODULE module);

// The last error of this thread's loader calls (ERROR_SUCCESS after a success).
uint32_t GetDllLoaderError();
