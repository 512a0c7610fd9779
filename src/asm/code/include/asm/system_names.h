#pragma once
// Names that code may use without declaring them: the system values of data memory, the
// built-in constants and the waveform names of the wave tables.
#include <cstdint>
#include <string>
#include <string_view>

// Data memory of a sound process: 16-byte aligned and zero-filled, four 32-bit lanes a value.
// System values lie at 4112 to 4240 (GetSystemOffset), the signal analyser's work area from 4256,
// and component data from kFirstDataOffset upwards; offsets below 4112 are not handed out.
constexpr int32_t kAnalyserStreamOffset = 4256;      // int32: data offset of the watched stream
constexpr int32_t kAnalyserDoubleFlagOffset = 4260;  // int32: 1 for a double stream
constexpr int32_t kAnalyserWriteIndexOffset = 4264;  // int32: 0..255, -1 restarts minimum and maximum
constexpr int32_t kAnalyserMinimumOffset = 4272;     // 16 bytes (double streams: 32, lanes 2, 3 at 4288)
constexpr int32_t kAnalyserMaximumOffset = 4304;     // as the minimum (4320 for lanes 2, 3)
constexpr int32_t kAnalyserHistoryOffset = 4336;     // 256 entries of 16 (float) or 32 (double) bytes
constexpr int32_t kFirstDataOffset = kAnalyserHistoryOffset + 256 * 32;  // 12528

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
// filled yet. Tests may put a lookup of their own in place; a null function restores the tables.
using WaveTableAddressLookup = uint64_t (*)(std::string_view name);
void SetWaveTableAddressLookup(WaveTableAddressLookup lookup);
uint64_t CurrentWaveTableAddress(std::string_view name);
