#pragma once
// Crash containment for the host's commands: the plug-in is loaded and called in a child process,
// so that a plug-in that crashes (in its loading, its factory, effOpen, process or anywhere else)
// or ends the process ends the command with one line naming it and the call, never silently.
//
// The child notes each plug-in call in a page shared with the parent before making it; the parent
// waits for the child and reads the page when the child did not come back from a call.
#include <functional>
#include <string>

namespace qxhost {

// The exit status of a command whose plug-in crashed.
constexpr int kCrashStatus = 3;

// Runs `work` in a child process and returns its exit status. When the child dies by a signal,
// or exits while inside a plug-in call, prints "qxhost: PLUGIN: crashed in CALL (...)" on
// stderr and returns kCrashStatus. `plugin` names the plug-in until the child names its module.
int RunContained(const std::string& plugin, const std::function<int()>& work);

// Child side: the module's path, for the crash line.
void NotePluginPath(const std::string& path);

// Child side: marks a call into the plug-in for the time it runs (calls may nest).
class PluginCall {
 public:
  explicit PluginCall(const char* name);
  ~PluginCall();
  PluginCall(const PluginCall&) = delete;
  PluginCall& operator=(const PluginCall&) = delete;

 private:
  char previous_[64];
  bool wasInCall_;
};

}  // namespace qxhost

// Evaluates `expr` (a call into the plug-in) marked as the call `name`.
#define QX_PLUGIN_CALL(name, expr)                 \
  ([&]() -> decltype(auto) {                        \
    ::qxhost::PluginCall qx_plugin_call_(name);     \
    return expr;                                    \
  }())
