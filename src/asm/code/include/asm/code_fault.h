#pragma once
// The process-wide record of the last fault raised inside generated code.
#include <cstdint>

struct CodeFaultRecord {
  const void* codeStart = nullptr;     // first byte of the faulting code block
  int32_t codeSize = 0;                // its length in bytes
  const void* faultAddress = nullptr;  // the faulting instruction
};

// Stores the fault (a later fault overwrites an earlier one), writes
// "Assembler Exception at 0x%p" to the debugger output and returns 1 (abandon the guarded call).
// The fault guard calls it after it has left the signal handler, never from inside it.
int RecordCodeFault(const void* codeStart, int32_t codeSize, const void* faultAddress);

CodeFaultRecord GetCodeFault();

// Sets all three values to 0.
void ClearCodeFault();
