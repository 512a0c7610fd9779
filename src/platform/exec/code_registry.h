#pragma once
// The process-wide list of live code ranges. A spin lock guards it so that the fault handler
// can read it too; a thread never reads it from its handler while it holds the lock itself.
#include <cstdint>

namespace plat::detail {

struct LiveCode {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  bool refused = false;
};

void RegisterCode(std::uintptr_t start, std::uintptr_t end);
void UnregisterCode(std::uintptr_t start);
bool LookupCode(std::uintptr_t address, LiveCode* code);
// Async-signal-safe form for the fault handler.
bool IsLiveCodeFromSignal(std::uintptr_t address);
// Marks the range that starts at start as refused; true when this call refused it.
bool RefuseCode(std::uintptr_t start);
void AcceptAllCode();

}  // namespace plat::detail
