// The plain-text preset table reader over arbitrary text: the named chain of the table tests (a
// Float "Gain", a Float Array "Env" of 4 and a String "Text", 3 programs) reads the text in both
// forms. A read either succeeds or answers false with every stored value and the names as they
// were; anything else stops the run.
#include <cstdlib>

#include "../preset_probes.h"
#include "fuzz_target.h"
#include "platform/diagnostics.h"

int FuzzOne(const uint8_t* data, size_t size) {
  plat::ResetDiagnostics();
  for (bool one : {false, true}) {
    ProbedChain chain;
    chain.Source(chain.f, 2, kString, [](Probe& p) { p.stringValue = "Gain"; });
    chain.Source(chain.a, 4, kString, [](Probe& p) { p.stringValue = "Env"; });
    chain.Source(chain.t, 2, kString, [](Probe& p) { p.stringValue = "Text"; });
    const PresetChain::Stored before = chain.GetStored();
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names{"kept"};
    const bool read = chain.storage->ImportPresetTable(text, names, one);
    if (!read && (chain.GetStored() != before || names.size() != 1)) std::abort();
    const PresetChain::Stored after = chain.GetStored();
    if (after.f.size() != 3 || after.a.size() != 3 || after.t.size() != 3) std::abort();
    for (const CFloatArray& a : after.a)
      if (a.size() != 4) std::abort();
  }
  return 0;
}
