/*
 * Hands each libFuzzer input to FuzzOne and returns its result.
 */
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzOne(data, size); }
