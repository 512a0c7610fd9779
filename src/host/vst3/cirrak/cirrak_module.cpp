// The VST3 deliverable's own code: it makes the component installer the start-up's, echoes
// message boxes to stderr, and hands the host the factory. Everything else is the libraries'.
#include <cstdlib>
#include <mutex>

#include "engine/component_install.h"
#include "engine/startup.h"
#include "host/vst3_synth.h"
#include "platform/diagnostics.h"
#include "platform/run_loop.h"
#include "platform/vst3/module_entry.h"

namespace {

// Runs when the host loads the module, before its first ModuleEntry (and so before InitDll).
__attribute__((constructor)) void PrepareStartUp() {
  SetComponentInstaller(&InstallBuiltComponents);
  plat::SetMessageBoxEcho(true);
}

void StopUiThread() { plat::UiRunLoop().StopOwnThread(); }

}  // namespace

// Host loading thread, after ModuleEntry.
VST_EXPORT Vst::IPluginFactory* GetPluginFactory() {
  // Timers and posted messages run on a thread of the project's own until an editor lets the
  // host's run loop pump them. It is stopped at process exit (the module is never unloaded).
  static std::once_flag started;
  std::call_once(started, [] {
    plat::RunLoop& loop = plat::UiRunLoop();
    if (!loop.HostAttached() && !loop.OwnThreadRunning()) loop.StartOwnThread();
    std::atexit(&StopUiThread);
  });
  return GetVst3PluginFactory();
}
