#include "asm/code_fault.h"

#include <atomic>
#include <cstdio>

#include "asm/debug_output.h"

namespace {
// Written on the thread that ran the code, read on the user-interface thread. The fault
// address is stored last with release order, so a reader that sees it sees start and size.
std::atomic<const void*> g_codeStart{nullptr};
std::atomic<int32_t> g_codeSize{0};
std::atomic<const void*> g_faultAddress{nullptr};
}  // namespace

int RecordCodeFault(const void* codeStart, int32_t codeSize, const void* faultAddress) {
  g_faultAddress.store(nullptr, std::memory_order_release);
  g_codeStart.store(codeStart, std::memory_order_relaxed);
  g_codeSize.store(codeSize, std::memory_order_relaxed);
  g_faultAddress.store(faultAddress, std::memory_order_release);
  // The address is written the way the Windows C library writes %p: upper-case hexadecimal
  // with all digits of a pointer, after the literal "0x" (glibc's %p would add its own "0x").
  char line[64];
  std::snprintf(line, sizeof line, "Assembler Exception at 0x%0*llX\r\n", int(2 * sizeof(void*)),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(faultAddress)));
  AsmDebugOutput(line);
  return 1;
}

CodeFaultRecord GetCodeFault() {
  CodeFaultRecord r;
  r.faultAddress = g_faultAddress.load(std::memory_order_acquire);
  r.codeStart = g_codeStart.load(std::memory_order_relaxed);
  r.codeSize = g_codeSize.load(std::memory_order_relaxed);
  return r;
}

void ClearCodeFault() {
  g_faultAddress.store(nullptr, std::memory_order_release);
  g_codeStart.store(nullptr, std::memory_order_relaxed);
  g_codeSize.store(0, std::memory_order_relaxed);
}
