#pragma once
// Shared objects: loading by path or from memory, symbol lookup, and the file of the module
// that holds an address.
#include <cstddef>
#include <string>

typedef void* HMODULE;

// Loads a shared object by path (symbols resolved now, kept local). Null on failure; the
// reason is in plat::LastModuleError().
HMODULE LoadLibrary(const char* path);
// The address of an exported symbol, or null.
void* GetProcAddress(HMODULE module, const char* name);
// Drops one reference taken by LoadLibrary or plat::LoadLibraryFromMemory.
bool FreeLibrary(HMODULE module);

namespace plat {

// Loads a shared object image held in memory without writing it to disk (an anonymous
// memory file). name only labels the memory file. Null on failure, with LastModuleError().
HMODULE LoadLibraryFromMemory(const void* image, std::size_t size, const char* name = "module");

// The file of the loaded module that holds address (the program's own file for an address in
// the program); empty when no module holds it.
std::string ModulePathOfAddress(const void* address);

// Why this thread's last failed module call failed.
std::string LastModuleError();

}  // namespace plat
