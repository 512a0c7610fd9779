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

// One step of a block run: called after the code for sample index (0 to count - 1).
using CodeBlockStep = void (*)(void* context, int index);

// Runs live code once per sample of a block. MXCSR kCodeMxcsr and the x87 control word
// kCodeFpuControlWord are set once and the guard is armed once; for each index i from 0 to
// count - 1 the code is called with (firstIndex + i, data) through an entry that leaves both
// alone, then step(context, i) runs. A fault abandons that call and every later call of the
// block, is recorded as by CallCodeGuarded, and the steps run on to the end of the block (kFaulted).
// kRefused: entry is not live code or has faulted before; no call, every step runs. The caller's
// MXCSR and control word are back on every exit, a fault included; steps run under the code's
// values until a fault.
CodeCallResult CallCodeBlockGuarded(const void* entry, void* data, std::int64_t firstIndex, int count,
                                    CodeBlockStep step, void* context);

// The faults recorded so far, oldest first.
std::vector<CodeFault> GetCodeFaults();
// Forgets the recorded faults and accepts refused code again.
void ClearCodeFaults();

}  // namespace plat
