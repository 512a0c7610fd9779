// The preset chunk reader over arbitrary bytes: the chain of the chunk tests (a Float, a Float
// Array of 4 and a String holding 3 programs) reads the bytes in both forms, after the optional
// chunk header. A read either succeeds or answers -1 with every stored value and the names as
// they were; anything else stops the run.
#include <cstdlib>

#include "../preset_fixture.h"
#include "fuzz_target.h"
#include "platform/diagnostics.h"

int FuzzOne(const uint8_t* data, size_t size) {
  plat::ResetDiagnostics();
  for (bool one : {false, true}) {
    PresetChain chain;
    const PresetChain::Stored before = chain.GetStored();
    std::vector<uint8_t> bytes(data, data + size);
    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load, 4096);
    std::vector<std::string> names{"kept"};
    int32_t result = -1;
    try {
      int32_t version = 0;
      CInstPresetStorage::ReadChunkHeader(ar, version);
      result = chain.storage->ReadPrograms(ar, names, one);
    } catch (const CArchiveException&) {
      continue;  // a tag without its version
    }
    if (result == -1 && (chain.GetStored() != before || names.size() != 1)) std::abort();
    if (result != -1 && names.size() != (one ? 2u : 1u) && !(!one && names.size() >= 2 && names.size() <= 4)) {
      std::abort();
    }
  }
  return 0;
}
