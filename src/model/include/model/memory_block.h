// The value of a Mem output: a block of 32-bit samples (stereo interleaved) that the producing
// component owns and lends; the pointer stays valid until the owner triggers its Mem output
// with a replacement.
#pragma once

#include <cstdint>

struct MemoryBlock {
  void* m_data = nullptr;  // first byte of the samples, 16-byte aligned; not owned by the block
  int32_t m_size = 0;      // valid bytes
  int32_t m_channels = 0;  // 1 mono, 2 stereo, 0 a slice or a mipmap wave
};
