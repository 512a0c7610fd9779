#pragma once
// The largest single allocation made while a probe is alive (the test binary replaces the global
// allocation functions): a reader must not allocate for data that is not there.
#include <cstddef>

class CLargestAllocation {
 public:
  // Writes the largest allocation into `largest` when it ends.
  explicit CLargestAllocation(size_t& largest);
  ~CLargestAllocation();
  CLargestAllocation(const CLargestAllocation&) = delete;
  CLargestAllocation& operator=(const CLargestAllocation&) = delete;

 private:
  size_t& m_largest;
};
