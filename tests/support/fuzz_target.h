#pragma once
// Every fuzz target defines FuzzOne; fuzz_replay_main.cpp replays a seed corpus through it under
// ctest, fuzz_libfuzzer_main.cpp hands it to libFuzzer.
#include <cstddef>
#include <cstdint>

int FuzzOne(const uint8_t* data, size_t size);
