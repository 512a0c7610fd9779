// Bounded reading of preset records and chunks.
#include "preset_io.h"

#include <algorithm>

namespace {

[[noreturn]] void ThrowEndOfFile() { throw CArchiveException(CArchiveException::endOfFile); }

}  // namespace

int32_t ReadBoundedCount(CArchive& ar, uint64_t bytesEach) {
  int32_t count;
  ar >> count;
  if (count < 0) ThrowEndOfFile();
  // The count is checked against the bytes left before any caller allocates or loops over that
  // many items.
  ar.RequireBytesLeft(static_cast<uint64_t>(count), bytesEach);
  return count;
}

void SkipFloats(CArchive& ar, uint64_t count) {
  // The whole run is checked up front, so a huge count throws at once instead of after reading up
  // to the end.
  ar.RequireBytesLeft(count, 4);
  float v;
  for (uint64_t i = 0; i < count; ++i) ar >> v;
}

CStoredValuesSnapshot::CStoredValuesSnapshot(const std::vector<CInstPresetBase*>& presets) {
  for (CInstPresetBase* p : presets) {
    // A linear search keeps one copy per component, so Restore writes each component once.
    const bool copied = std::any_of(m_copies.begin(), m_copies.end(), [p](const auto& c) { return c.first == p; });
    if (!copied) m_copies.emplace_back(p, p->CopyStoredValues());
  }
}

void CStoredValuesSnapshot::Restore() {
  for (const auto& [p, copy] : m_copies) {
    // Components whose copy is null are passed over.
    if (copy) p->RestoreStoredValues(*copy);
  }
}
