/*
 * Reference-counts module entry and exit under one mutex: InitDll runs only when ModuleEntry finds
 * the count at zero, and ExitDll runs only when ModuleExit brings the count back to zero. The
 * library handle is held only between those two points.
 */
#include "platform/vst3/module_entry.h"

#include <mutex>

namespace {
std::mutex g_entryMutex;
int g_entryCount = 0;
void* g_moduleHandle = nullptr;
}  // namespace

VST_EXPORT bool ModuleEntry(void* sharedLibraryHandle) {
  std::lock_guard<std::mutex> lock(g_entryMutex);
  if (g_entryCount == 0) {
    g_moduleHandle = sharedLibraryHandle;
    if (!InitDll()) {
      g_moduleHandle = nullptr;
      return false;
    }
  }
  ++g_entryCount;
  return true;
}

VST_EXPORT bool ModuleExit() {
  std::lock_guard<std::mutex> lock(g_entryMutex);
  if (g_entryCount == 0) return false;
  if (--g_entryCount == 0) {
    ExitDll();
    g_moduleHandle = nullptr;
  }
  return true;
}

namespace plat::vst3 {
void* ModuleHandle() {
  std::lock_guard<std::mutex> lock(g_entryMutex);
  return g_moduleHandle;
}
}  // namespace plat::vst3
