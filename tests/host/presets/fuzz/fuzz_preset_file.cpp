// The preset file reader of the load component over arbitrary bytes: the chain of the chunk tests
// (a Float, a Float Array of 4 and a String holding 3 programs) behind a load component reads the
// bytes as a program file and as a bank file of the id "ab  ". A read either succeeds or answers
// false with every stored value as it was; anything else stops the run.
#include <climits>
#include <cstdlib>

#include "../preset_fixture.h"
#include "fuzz_target.h"
#include "host/preset_file_components.h"
#include "platform/diagnostics.h"

int FuzzOne(const uint8_t* data, size_t size) {
  plat::ResetDiagnostics();
  for (bool one : {false, true}) {
    PresetChain chain;
    CSchematicBuilder b(*chain.module);
    auto& load = dynamic_cast<CInstPresetLoad&>(b.Add(1163, 40, 10));
    for (CInst* p : std::vector<CInst*>{chain.f, chain.a, chain.t}) b.Link(load, 0, *p, 0);
    const PresetChain::Stored before = chain.GetStored();
    std::vector<uint8_t> bytes(data, data + size);
    uint8_t none = 0;
    CMemFile file(bytes.empty() ? &none : bytes.data(), static_cast<unsigned>(bytes.size()));
    std::vector<std::string> names;
    int32_t version = -5, program = -5;
    const bool read = load.ReadPresetFile(file, one, "ab", 0, INT32_MAX, names, version, program);
    if (!read && chain.GetStored() != before) std::abort();
    if (read && (version < 0 || (one ? program != -1 : program < 0) || names.empty() || names.size() > 3)) {
      std::abort();
    }
  }
  return 0;
}
