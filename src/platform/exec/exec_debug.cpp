/*
 * Sends debug text to an atomically swappable sink, or to stderr while no sink is set.
 */
#include "platform/exec_debug.h"

#include <atomic>
#include <cstdio>

namespace plat {
namespace {
std::atomic<ExecDebugSink> g_sink{nullptr};
}

void ExecDebugText(const char* text) {
  if (ExecDebugSink sink = g_sink.load(std::memory_order_acquire)) {
    sink(text);
    return;
  }
  std::fputs(text, stderr);
}

// Returns the previous sink, so a caller can restore it later.
ExecDebugSink SetExecDebugSink(ExecDebugSink sink) { return g_sink.exchange(sink); }

}  // namespace plat
