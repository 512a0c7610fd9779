// A stand-in deliverable: the start-up code in a shared object of its own, plus a few queries
// for the end-to-end test.
#include <string>

#include "engine/run_state.h"
#include "engine/startup.h"

extern "C" const char* QxPluginName() { return g_pluginInfo.m_name.c_str(); }
extern "C" int QxPluginStartCount() { return g_startCount; }
extern "C" const char* QxPluginModulePath() {
  static std::string path;
  path = GetModulePath();
  return path.c_str();
}
extern "C" int QxPluginCallEmbedded(const char* dll, const char* function, int arg) {
  auto it = g_embeddedDlls.find(dll);
  if (it == g_embeddedDlls.end()) return -1;
  if (!it->second) return -3;
  auto f = reinterpret_cast<int (*)(int, int)>(GetDllExportFromMemory(it->second, function));
  return f ? f(arg, 1) : -2;
}
