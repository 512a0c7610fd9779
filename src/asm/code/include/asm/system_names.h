#pragma once
// Names that code may use without declaring them: the system values of data memory, the
// built-in constants and the waveform names of the wave tables.
#include <cstdint>
#include <string>
#include <string_view>

// 4112 .. 4240 for the seven system names (exact, case-sensitive), -1 for every other name.
int32_t GetSystemOffset(std::string_view name);

// The 13 reserved names, in order: the seven system names, then _PI, _DPI, _E, _DE, _SQRT2, _DSQRT2.
constexpr int kReservedNameCount = 13;
extern const char* const g_reservedNames[kReservedNameCount];

// The 8 waveform names: "sine", "dsine", "cosine", "dcosine", "sawtooth", "dsawtooth",
// "triangle", "dtriangle" ("d": float64 tables).
constexpr int kWaveformNameCount = 8;
extern const char* const g_waveformNames[kWaveformNameCount];
bool IsWaveformName(std::string_view name);

// Current address of the wave table of a waveform name, 0 for other names and for tables not
// built yet. The wave tables install the lookup; a null function restores "no tables".
using WaveTableAddressLookup = uint64_t (*)(std::string_view name);
void SetWaveTableAddressLookup(WaveTableAddressLookup lookup);
uint64_t CurrentWaveTableAddress(std::string_view name);
