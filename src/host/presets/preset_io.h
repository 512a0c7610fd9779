#pragma once
// Reading helpers of the preset records and chunks: counts from files and hosts are checked
// against the bytes that are left before anything is allocated or skipped for them.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "host/preset_components.h"
#include "platform/archive.h"

// The failure a chunk or table reader raises for a check that fails; its top catches it.
constexpr int kPresetReadFailure = 42;
[[noreturn]] inline void FailPresetRead() { throw kPresetReadFailure; }

// Reads an int32 count whose items need at least bytesEach bytes each; a negative count, or one
// whose items cannot fit in the bytes left, raises the archive's end-of-file exception.
int32_t ReadBoundedCount(CArchive& ar, uint64_t bytesEach);
// Passes over that many floats of the data (end-of-file when they are not there).
void SkipFloats(CArchive& ar, uint64_t count);

// A copy of a component's stored values (one entry per program).
template <class T>
struct StoredValuesCopy : CPresetStoredCopy {
  explicit StoredValuesCopy(std::vector<T> v) : values(std::move(v)) {}
  std::vector<T> values;
};

// The stored values of every component of a chain, taken before a read, to put back when the read
// fails: a chunk or a table applies whole or not at all. A component reached twice is copied once.
class CStoredValuesSnapshot {
 public:
  explicit CStoredValuesSnapshot(const std::vector<CInstPresetBase*>& presets);
  void Restore();

 private:
  std::vector<std::pair<CInstPresetBase*, std::unique_ptr<CPresetStoredCopy>>> m_copies;
};
