// The host's crash containment: a child process for the plug-in, a shared page naming the call
// under way, and the parent's one-line report.
#include "contain.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

namespace qxhost {
namespace {

// Sits in the anonymous shared page that RunContained creates, so the parent can read what the
// child wrote after the child has ended. It holds only fixed-size arrays and no pointers into the
// child's memory.
struct CallRecord {
  volatile int inCall;  // a call was made and has not returned
  char call[64];
  char plugin[4096];
};

// Stays null in the parent, so PluginCall and NotePluginPath do nothing when they run there.
CallRecord* g_record = nullptr;  // the shared page, in the child only

// Copies at most size-1 bytes and always writes the terminator, because strncpy leaves none when
// `from` fills the buffer.
void CopyText(char* to, size_t size, const char* from) {
  std::strncpy(to, from, size - 1);
  to[size - 1] = 0;
}

}  // namespace

void NotePluginPath(const std::string& path) {
  if (g_record) CopyText(g_record->plugin, sizeof g_record->plugin, path.c_str());
}

// Saves the outer call's name and flag before overwriting them, so the destructor can put them
// back. For example, a call made inside "process" shows its own name while it runs, then restores
// "process" with inCall still 1.
PluginCall::PluginCall(const char* name) : previous_{}, wasInCall_(false) {
  if (!g_record) return;
  std::memcpy(previous_, g_record->call, sizeof previous_);
  wasInCall_ = g_record->inCall != 0;
  CopyText(g_record->call, sizeof g_record->call, name);
  g_record->inCall = 1;
}

PluginCall::~PluginCall() {
  if (!g_record) return;
  std::memcpy(g_record->call, previous_, sizeof previous_);
  g_record->inCall = wasInCall_ ? 1 : 0;
}

int RunContained(const std::string& plugin, const std::function<int()>& work) {
  void* page = mmap(nullptr, sizeof(CallRecord), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    std::fprintf(stderr, "qxhost: cannot share memory with the plug-in process: %s\n", std::strerror(errno));
    return 1;
  }
  // Placement-new with braces zeroes inCall and both strings before the plug-in path is copied in.
  auto* record = new (page) CallRecord{};
  CopyText(record->plugin, sizeof record->plugin, plugin.c_str());
  // Both stream layers are flushed before fork, so that output still buffered in the parent is not
  // copied into the child and printed twice.
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "qxhost: cannot start the plug-in process: %s\n", std::strerror(errno));
    return 1;
  }
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the command
    g_record = record;
    const int status = work();
    std::cout.flush();
    // Exits here instead of returning, so the child never carries on in RunContained's caller;
    // work's result becomes the exit status.
    std::exit(status);
  }
  int status = 0;
  // Retries only when a signal interrupted the wait; any other failure leaves status at 0 and
  // reads as a clean exit.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const bool signalled = WIFSIGNALED(status);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  // A normal exit outside every plug-in call passes the child's own exit code through unchanged.
  if (!signalled && !record->inCall) return code;
  char how[64];
  if (signalled) {
    const char* name = sigabbrev_np(WTERMSIG(status));
    std::snprintf(how, sizeof how, "SIG%s", name ? name : std::to_string(WTERMSIG(status)).c_str());
  } else {
    std::snprintf(how, sizeof how, "exit status %d", code);
  }
  // The child may have died partway through writing these strings, so both are terminated again
  // before they are printed.
  record->plugin[sizeof record->plugin - 1] = 0;
  record->call[sizeof record->call - 1] = 0;
  if (record->inCall)
    std::fprintf(stderr, "qxhost: %s: crashed in %s (%s)\n", record->plugin, record->call, how);
  else
    std::fprintf(stderr, "qxhost: %s: the host crashed outside the plug-in's calls (%s)\n", record->plugin, how);
  return kCrashStatus;
}

}  // namespace qxhost
