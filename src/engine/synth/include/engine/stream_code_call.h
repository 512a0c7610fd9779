#pragma once
// Calls a block of generated stream code under the fault guard. A fault inside it lands once in
// the compiled-code layer's fault record (asm/code_fault.h), which the engine's crash report
// reads, and in the fault record of the engine that ran it (its crash report reads that one);
// code that has faulted is refused from then on, and the call answers false.
#include <cstdint>

class CSynth;

// Audio thread, under g_engineMutex. engine: the engine whose code runs (null: none records it).
bool CallStreamCode(CSynth* engine, const void* entry, int32_t codeSize, int64_t sampleIndex, void* data);
