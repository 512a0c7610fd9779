#pragma once
// Executable memory for generated code. A buffer is mapped read-write while it is filled and
// then sealed read-execute; it is never writable and executable at once. Sealed buffers are
// listed in the process-wide code registry, which the fault guard consults.
#include <cstddef>

namespace plat {

class CodeBuffer {
 public:
  CodeBuffer() = default;
  // Maps at least capacity bytes read-write. Throws std::invalid_argument for 0 bytes and
  // std::bad_alloc when the memory cannot be mapped.
  explicit CodeBuffer(std::size_t capacity);
  ~CodeBuffer();
  CodeBuffer(CodeBuffer&& other) noexcept;
  CodeBuffer& operator=(CodeBuffer&& other) noexcept;
  CodeBuffer(const CodeBuffer&) = delete;
  CodeBuffer& operator=(const CodeBuffer&) = delete;

  // Writable bytes while the buffer is being filled; null once sealed or when empty.
  unsigned char* Data() { return m_sealed ? nullptr : m_base; }
  // Start of the code: call it once sealed.
  const void* Entry() const { return m_base; }
  std::size_t Capacity() const { return m_capacity; }
  bool IsSealed() const { return m_sealed; }
  bool IsEmpty() const { return m_base == nullptr; }

  // Switches the buffer to read-execute and lists it as live code. Throws std::system_error
  // when the protection cannot be changed; std::logic_error when empty or already sealed.
  void Seal();
  // Unlists and unmaps the buffer; it is empty afterwards.
  void Release();

 private:
  unsigned char* m_base = nullptr;
  std::size_t m_capacity = 0;
  std::size_t m_mapped = 0;
  bool m_sealed = false;
};

// The live code range that holds address, if any: a sealed buffer's whole mapping (its
// capacity rounded up to whole pages).
struct CodeRange {
  const void* start = nullptr;
  const void* end = nullptr;
};
bool FindCodeRange(const void* address, CodeRange* range);

}  // namespace plat
