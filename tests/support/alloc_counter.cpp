// The global allocation functions of a test or benchmark binary, counting the allocations
// of a thread inside CountAllocations (alloc_counter.h). Everything else passes straight to malloc.
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {

// The flag and the count are per thread, so allocations made by other threads while one thread is
// inside CountAllocations never reach its count.
thread_local bool t_counting = false;
thread_local size_t t_count = 0;

// The count goes up before malloc is tried, so a request that then throws bad_alloc is still
// counted. A zero-size request asks malloc for one byte, because malloc(0) may return null, which
// would be taken for failure.
void* Allocate(std::size_t size) {
  if (t_counting) ++t_count;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  if (t_counting) ++t_count;
  const std::size_t a = static_cast<std::size_t>(align);
  void* p = nullptr;
  // posix_memalign rejects alignments below sizeof(void*), so smaller requested alignments are
  // raised to that. It returns nonzero on failure, which becomes bad_alloc just as in Allocate.
  if (posix_memalign(&p, a < sizeof(void*) ? sizeof(void*) : a, size ? size : 1) != 0) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace alloc_counter {
// The count is zeroed before counting is switched on, so a second Begin on the same thread
// restarts the count.
void Begin() {
  t_count = 0;
  t_counting = true;
}
size_t End() {
  // Counting stops before the count is returned, so allocations the caller makes afterwards are
  // left out.
  t_counting = false;
  return t_count;
}
}  // namespace alloc_counter

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The nothrow forms catch the bad_alloc from Allocate and return null instead.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
// Every delete form ends in free, which releases blocks from both malloc and posix_memalign. The
// size and alignment arguments are ignored, and releases are never counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
