#pragma once
// Start-up of the module: what runs before the first plug-in instance exists, and the
// process-wide results every instance reads.
//
// All of it runs on the host thread that loads the module; none of it takes a lock.
#include <cstdint>
#include <map>
#include <string>

#include "engine/dll_loader.h"
#include "engine/plugin_info.h"

class CMemFile;

// The exported schematic stream (the first schematic stream of the container); owned, never freed.
extern CMemFile* g_schematicStream;
// The container's DLLs by entry name (byte-wise order). The map and the modules are never freed,
// not even at process end (the modules may still be in use by other static objects' destructors).
extern std::map<std::string, HMEMORYMODULE>& g_embeddedDlls;
extern CPluginInfo g_pluginInfo;
extern bool g_resourcesLoaded;
extern int32_t g_startCount;
// Editor shortcut letters by component type id.
extern const std::map<int32_t, char> g_shortcutKeys;
// Start of the module that holds the start-up code, recorded at load time (null before).
extern const void* g_moduleInstance;

// The exports. InitDll catches every error: a failure is reported (debugger output and a message
// box with the error text) and answered with false.
extern "C" bool InitDll();
extern "C" bool ExitDll();

// LoadEmbeddedResources, then InitRuntime. Errors propagate.
void StartRuntime();
// Reads the module's container once per process. Throws std::runtime_error("File corrupted!")
// when it holds no schematic.
void LoadEmbeddedResources();
// Sets the run mode on every call; the first completed call reads the info record and runs the
// start hooks.
void InitRuntime();

// Start hooks, filled by the subsystems that own them; each is empty by default.
struct StartupHooks {
  void (*startRubyThread)() = nullptr;   // the Ruby interpreter's thread
  void (*startDrawing)() = nullptr;      // the drawing layer
  void (*installMessageHook)() = nullptr;  // the window layer's wheel-message hook, once, on the loading thread
};
void SetStartupHooks(const StartupHooks& hooks);
// The hooks in force, so that one subsystem can fill its own entry and keep the others'.
const StartupHooks& GetStartupHooks();

// The module's component installer (engine/component_install.h), set by the module's own code
// before the first start-up; the first completed InitRuntime calls it once. Null: none.
using ComponentInstaller = void (*)();
void SetComponentInstaller(ComponentInstaller installer);

// Records the path of the module that holds the start-up code in g_runState. The module entry
// (a load-time constructor) only notes the module instance: it may run before g_runState exists,
// so the start-up records the path on its first call when nothing has set one.
void RecordModuleEntry();

// Tests only: forgets the start-up (frees the stream; the DLLs stay loaded) and the hooks.
void ResetStartupForTests();
