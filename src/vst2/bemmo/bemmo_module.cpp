// The VST2 deliverable's own code: message boxes echoed to stderr, the components installed and
// the UI thread started on the first entry call, and the two entry names. Everything else is
// the libraries'.
#include <cstdlib>
#include <mutex>

#include "engine/component_install.h"
#include "platform/diagnostics.h"
#include "platform/run_loop.h"
#include "vst2/vst2_entry.h"

namespace {

__attribute__((constructor)) void PrepareStartUp() { plat::SetMessageBoxEcho(true); }

void StopUiThread() { plat::UiRunLoop().StopOwnThread(); }

// Host loading thread.
AEffect* EntryPoint(audioMasterCallback audioMaster) {
  static std::once_flag started;
  std::call_once(started, [] {
    InstallBuiltComponents();
    // Timers and posted messages run on a thread of the project's own (no editor lets the
    // host's run loop pump them yet). It is stopped at process exit (the module stays loaded).
    plat::RunLoop& loop = plat::UiRunLoop();
    if (!loop.HostAttached() && !loop.OwnThreadRunning()) loop.StartOwnThread();
    std::atexit(&StopUiThread);
  });
  return CreateVst2Effect(audioMaster);
}

}  // namespace

VST2_EXPORT_ENTRY_POINTS(EntryPoint)
