#pragma once
// Calls a block of generated stream code under the fault guard. A fault inside it lands once in
// the compiled-code layer's fault record (asm/code_fault.h), which the engine's crash report
// reads, and in the fault record of the engine that ran it (its crash report reads that one);
// code that has faulted is refused from then on, and the call answers false.
#include <cstdint>

class CSynth;

// Audio thread, under g_engineMutex. engine: the engine whose code runs (null: none records it).
bool CallStreamCode(CSynth* engine, const void* entry, int32_t codeSize, int64_t sampleIndex, void* data);

// Audio thread, under g_engineMutex: the code once per sample of a block with the code's MXCSR and
// x87 control word set once around it (plat::CallCodeBlockGuarded), step(context, i) after each
// call. A fault is recorded as by CallStreamCode; no more code runs in the block, the steps run on.
// False when the code faulted or was refused.
bool CallStreamCodeBlock(CSynth* engine, const void* entry, int32_t codeSize, int64_t firstIndex, int count,
                         void* data, void (*step)(void* context, int index), void* context);
