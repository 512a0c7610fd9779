#pragma once
// Calls a block of generated stream code under the fault guard. A fault inside it lands once in
// the compiled-code layer's fault record (asm/code_fault.h), which the engine's crash report
// reads; code that has faulted is refused from then on, and the call answers false.
#include <cstdint>

bool CallStreamCode(const void* entry, int32_t codeSize, int64_t sampleIndex, void* data);
