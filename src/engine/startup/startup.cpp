#include "engine/startup.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

#include "engine/app_settings.h"
#include "engine/container.h"
#include "engine/folders.h"
#include "engine/run_state.h"
#include "engine/schematic_zip.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "platform/file.h"
#include "platform/module.h"

CMemFile* g_schematicStream = nullptr;
std::map<std::string, HMEMORYMODULE>& g_embeddedDlls = *new std::map<std::string, HMEMORYMODULE>;
CPluginInfo g_pluginInfo;
bool g_resourcesLoaded = false;
int32_t g_startCount = 0;
const void* g_moduleInstance = nullptr;

const std::map<int32_t, char> g_shortcutKeys = {
    {1, 'M'},   {11, 'F'},  {17, 'Z'},  {22, 'Q'},  {29, 'D'},  {88, 'S'},   {138, 'I'},  {139, 'O'},
    {154, 'C'}, {236, 'A'}, {401, 'T'}, {402, 'R'}, {406, 'B'}, {1110, 'E'}, {1191, 'G'}, {1192, 'P'},
};

namespace {

StartupHooks g_hooks;
ComponentInstaller g_componentInstaller = nullptr;
bool g_messageHookInstalled = false;

constexpr const char* kFileCorrupted = "File corrupted!";

// What the module entry found. Plain storage only: the module entry may run before the
// constructors of other static objects (g_runState among them), so it must not touch them.
char s_entryPath[4096];

// The module entry: runs when the module is loaded, before any export is called.
__attribute__((constructor)) void ModuleEntry() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ModuleEntry), &info) == 0) return;
  g_moduleInstance = info.dli_fbase;
  // The loader's name of the module (the program has none: /proc/self/exe then).
  if (info.dli_fname && *info.dli_fname) {
    std::strncpy(s_entryPath, info.dli_fname, sizeof s_entryPath - 1);
  }
}

void ReadPluginInfo(CFile* stream) {
  CPluginInfo info;
  stream->SeekToBegin();
  if (IsZipStream(stream)) {
    CSchematicZipArchive zip(stream, true, GetAppSettings().m_schematicSizeLimit);
    // A refused zip fails the start-up with its reason (the info record would read as zeros or
    // end-of-file).
    if (!zip.LoadError().empty()) throw std::runtime_error(zip.LoadError());
    info.Load(zip.Archive());
    zip.Close();
  } else {
    CArchive ar(stream, CArchive::load, 4096);
    info.Load(ar);
    ar.Close();
  }
  g_pluginInfo = std::move(info);
}

void Report(const char* text) {
  OutputDebugString(text);
  MessageBox(nullptr, text, "", MB_OK | MB_ICONERROR);
}

}  // namespace

void RecordModuleEntry() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&RecordModuleEntry), &info) != 0) g_moduleInstance = info.dli_fbase;
  std::string path = plat::ModulePathOfAddress(reinterpret_cast<const void*>(&RecordModuleEntry));
  if (path.empty()) path = s_entryPath;
  SetModulePath(path);
}

void SetStartupHooks(const StartupHooks& hooks) { g_hooks = hooks; }
const StartupHooks& GetStartupHooks() { return g_hooks; }

void SetComponentInstaller(ComponentInstaller installer) { g_componentInstaller = installer; }

void LoadEmbeddedResources() {
  if (g_resourcesLoaded) return;
  if (GetModulePath().empty()) RecordModuleEntry();
  const std::string path = GetModulePath();
  CContainerReader reader(path);
  if (reader.m_streams.empty()) throw std::runtime_error(kFileCorrupted);
  g_embeddedDlls = std::move(reader.m_dlls);
  reader.m_dlls.clear();
  g_schematicStream = reader.m_streams.front();
  reader.m_streams.pop_front();  // the reader deletes the others
  g_resourcesLoaded = true;
  // One more reference by our own path, never given back, so that the module stays loaded even
  // when the host unloads it.
  dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
  dlerror();
}

void InitRuntime() {
  SetRunMode(3);
  if (g_startCount != 0) {
    ++g_startCount;
    return;
  }
  if (!g_schematicStream) throw std::runtime_error(kFileCorrupted);
  ReadPluginInfo(g_schematicStream);
  if (g_componentInstaller) g_componentInstaller();
  if (g_hooks.startRubyThread) g_hooks.startRubyThread();
  if (g_hooks.startDrawing) g_hooks.startDrawing();
  ++g_startCount;
}

void StartRuntime() {
  if (!g_messageHookInstalled) {
    g_messageHookInstalled = true;
    if (g_hooks.installMessageHook) g_hooks.installMessageHook();
  }
  LoadEmbeddedResources();
  InitRuntime();
}

extern "C" bool InitDll() {
  try {
    StartRuntime();
    return true;
  } catch (const std::exception& e) {
    Report(e.what());
  } catch (...) {
    Report(kFileCorrupted);
  }
  return false;
}

extern "C" bool ExitDll() { return true; }

void ResetStartupForTests() {
  delete g_schematicStream;
  g_schematicStream = nullptr;
  g_embeddedDlls.clear();
  g_pluginInfo = CPluginInfo{};
  g_resourcesLoaded = false;
  g_startCount = 0;
  g_hooks = StartupHooks{};
  g_componentInstaller = nullptr;
  g_messageHookInstalled = false;
}
