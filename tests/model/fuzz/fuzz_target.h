#pragma once
// The fuzz target defines FuzzOne; replay_main.cpp replays a seed corpus through it under ctest,
// libfuzzer_main.cpp hands it to libFuzzer.
#include <cstddef>
#include <cstdint>

int FuzzOne(const uint8_t* data, size_t size);
