#pragma once
// Counts the allocations that the calling thread makes while a function runs. The test binary
// (or benchmark) that links alloc_counter.cpp replaces the global allocation functions; they count only on a
// thread that is inside CountAllocations.
#include <cstddef>

namespace alloc_counter {
void Begin();
size_t End();
}  // namespace alloc_counter

template <class F>
size_t CountAllocations(F&& f) {
  alloc_counter::Begin();
  f();
  return alloc_counter::End();
}
