#pragma once
// The fault guard around calls of generated code. A processor fault (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE) whose instruction lies in live code while this thread is inside a guarded call
// abandons the call; the fault is recorded once, written to the debugger output as
// "Assembler Exception at 0x<address>", and the called code is refused from then on. Every
// other fault goes on to the handler installed before the guard's (a default action still
// ends the process).
#include <cstdint>
#include <vector>

namespace plat {

enum class CodeCallResult { kReturned, kFaulted, kRefused };

struct CodeFault {
  const void* codeStart = nullptr;      // the called code's live range
  const void* codeEnd = nullptr;
  const void* faultAddress = nullptr;   // the faulting instruction
  const void* accessAddress = nullptr;  // the address the fault reports (the memory touched)
  int signal = 0;
};

// Installs the process's fault handlers once and gives the calling thread an alternate
// signal stack if it has none, so that a stack overflow in generated code is caught too.
// CallCodeGuarded does this itself.
void InstallCodeFaultGuard();

// Calls live code like CallCode under the guard. kRefused, without calling, when entry is not
// in live code or its code has faulted before. result receives rax when the call returned.
CodeCallResult CallCodeGuarded(const void* entry, std::int64_t sampleIndex, void* data,
                               std::uint64_t* result = nullptr);

// The faults recorded so far, oldest first.
std::vector<CodeFault> GetCodeFaults();
// Forgets the recorded faults and accepts refused code again.
void ClearCodeFaults();

}  // namespace plat
