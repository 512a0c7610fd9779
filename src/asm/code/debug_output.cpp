#include "asm/debug_output.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_sinkMutex;
std::function<void(const std::string&)> g_sink;  // empty: stderr
}  // namespace

void AsmDebugOutput(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  if (g_sink) {
    g_sink(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
}

void SetAsmDebugOutputSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  g_sink = std::move(sink);
}
