/*
 * Resolves the names code may use undeclared. System names map to fixed data offsets by exact
 * comparison with the reserved-name table. Waveform names map to wave-table addresses through an
 * exchangeable lookup function.
 */
#include "asm/system_names.h"

#include <atomic>

#include "asm/wave_tables.h"

const char* const g_reservedNames[kReservedNameCount] = {
    "_CHANNEL_GATE_OFFSET", "_CHANNEL_TRIGGER_OFFSET", "_SAMPLE_POS_OFFSET", "_FRAME_POS_OFFSET",
    "_CHANNEL_MASK_OFFSET", "_CHANNEL_GLOBAL_ID_OFFSET", "_IS_POLY_PROCESS",
    "_PI", "_DPI", "_E", "_DE", "_SQRT2", "_DSQRT2"};

const char* const g_waveformNames[kWaveformNameCount] = {
    "sine", "dsine", "cosine", "dcosine", "sawtooth", "dsawtooth", "triangle", "dtriangle"};

int32_t GetSystemOffset(std::string_view name) {
  // The entries pair by position with the first seven entries of g_reservedNames.
  static const int32_t kOffsets[7] = {4112, 4128, 4144, 4160, 4176, 4192, 4240};
  for (int i = 0; i < 7; ++i) {
    if (name == g_reservedNames[i]) return kOffsets[i];
  }
  return -1;
}

bool IsWaveformName(std::string_view name) {
  for (const char* w : g_waveformNames) {
    if (name == w) return true;
  }
  return false;
}

namespace {
// The lookup is atomic so that a test can replace it while other threads read it. Null selects the
// real tables.
std::atomic<WaveTableAddressLookup> g_waveLookup{nullptr};
}

void SetWaveTableAddressLookup(WaveTableAddressLookup lookup) { g_waveLookup.store(lookup); }

uint64_t CurrentWaveTableAddress(std::string_view name) {
  // The pointer is loaded once, so the null test and the call use the same function even if
  // another thread swaps it in between.
  WaveTableAddressLookup f = g_waveLookup.load();
  if (f) return f(name);
  // Tables are built on first use, normally while code is assembled under the engine lock.
  return reinterpret_cast<uintptr_t>(GetWaveTableAddress(name));
}
