/*
 * Helpers for the code tests. SealedCode turns raw bytes into an executable CodeBuffer, and the
 * inline assembly reads and loads the SSE MXCSR register and the x87 control word. CallerFpuState
 * uses these to hold a known caller floating-point state for the length of a scope.
 */
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/code_buffer.h"

// The buffer is sized exactly to the bytes, which are copied while it is still writable, before
// Seal. An empty vector asks for CodeBuffer(0), which throws invalid_argument.
inline plat::CodeBuffer SealedCode(const std::vector<std::uint8_t>& bytes) {
  plat::CodeBuffer code(bytes.size());
  std::memcpy(code.Data(), bytes.data(), bytes.size());
  code.Seal();
  return code;
}

inline std::uint32_t ReadMxcsr() {
  std::uint32_t v;
  asm volatile("stmxcsr %0" : "=m"(v));
  return v;
}
inline std::uint16_t ReadFpuControlWord() {
  std::uint16_t v;
  asm volatile("fnstcw %0" : "=m"(v));
  return v;
}
inline void WriteMxcsr(std::uint32_t v) { asm volatile("ldmxcsr %0" : : "m"(v)); }
inline void WriteFpuControlWord(std::uint16_t v) { asm volatile("fldcw %0" : : "m"(v)); }

// Sets a caller floating-point state unlike the one generated code runs with, and puts the
// test's own back afterwards.
class CallerFpuState {
 public:
  static constexpr std::uint32_t kMxcsr = 0x9FC0;        // flush-to-zero, denormals-are-zero
  static constexpr std::uint16_t kControlWord = 0x037F;  // 64-bit precision
  // The current values are saved before they are overwritten, so the destructor can put them back.
  // Copying is deleted so that the restore happens once.
  CallerFpuState() : m_mxcsr(ReadMxcsr()), m_cw(ReadFpuControlWord()) {
    WriteMxcsr(kMxcsr);
    WriteFpuControlWord(kControlWord);
  }
  ~CallerFpuState() {
    WriteMxcsr(m_mxcsr);
    WriteFpuControlWord(m_cw);
  }
  CallerFpuState(const CallerFpuState&) = delete;
  CallerFpuState& operator=(const CallerFpuState&) = delete;

 private:
  std::uint32_t m_mxcsr;
  std::uint16_t m_cw;
};
