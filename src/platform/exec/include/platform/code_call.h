#pragma once
// Calling generated machine code: the routine gets the sample index in rcx and the data
// memory in rdx, and runs with MXCSR kCodeMxcsr and the x87 control word
// kCodeFpuControlWord; the caller's values of both are restored when it returns.
#include <cstdint>

extern "C" std::uint64_t qx_call_code(const void* entry, std::int64_t sampleIndex, void* data);
// The same call without touching MXCSR and the x87 control word: for a caller that has set both
// around a whole run of calls (CallCodeBlockGuarded).
extern "C" std::uint64_t qx_call_code_bare(const void* entry, std::int64_t sampleIndex, void* data);

namespace plat {

// Round to nearest, all exceptions masked, no flush-to-zero, no denormals-are-zero.
inline constexpr std::uint32_t kCodeMxcsr = 0x1F80;
// 53-bit precision, round to nearest, all exceptions masked.
inline constexpr std::uint16_t kCodeFpuControlWord = 0x027F;

// Calls the routine at entry without a fault guard and returns its rax.
inline std::uint64_t CallCode(const void* entry, std::int64_t sampleIndex, void* data) {
  return qx_call_code(entry, sampleIndex, data);
}

}  // namespace plat
