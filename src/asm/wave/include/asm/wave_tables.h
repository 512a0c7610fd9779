#pragma once
// The wave tables that generated code reads by waveform name: two periods of sine (65536
// entries a period) and the band-limited sawtooth and triangle (1024 rows of 2048 entries, row k
// holding the harmonics up to k), each in float and double. Tables are built on first use and
// live until the process ends; the band-limited ones are kept in cache files in the app-data
// folder unless the run state switches the cache off.
#include <cstddef>
#include <string>
#include <string_view>

constexpr int kSinePeriod = 65536;
constexpr int kSineEntries = 2 * kSinePeriod;
constexpr int kWaveRows = 1024;
constexpr int kWaveRowLength = 2048;
constexpr size_t kWaveTableEntries = static_cast<size_t>(kWaveRows) * kWaveRowLength;

enum class WaveShape { kSawtooth, kTriangle };

const float* GetSineTable();
const double* GetSineTableDouble();
// The first call allocates and fills the table: on the calling thread when either flag is set,
// else on a worker thread, in which case the address comes back before the table is filled.
const float* GetSawTable(bool synchronous = true, bool synchronous2 = false);
const double* GetSawTableDouble(bool synchronous = true, bool synchronous2 = false);
const float* GetTriangleTable(bool synchronous = true, bool synchronous2 = false);
const double* GetTriangleTableDouble(bool synchronous = true, bool synchronous2 = false);

// The table of a waveform name ("sine", "dsine", "cosine" = sine + 16384 entries, "dcosine",
// "sawtooth", "dsawtooth", "triangle", "dtriangle"), built on first use; null for other names.
// The address is returned once the table is filled, so code never reads an unfilled table.
const void* GetWaveTableAddress(std::string_view name);
// The same address when that table is already filled; null otherwise. Builds nothing.
const void* FilledWaveTableAddress(std::string_view name);

// The cache file of a band-limited table: app data + "\vq_1024x2048_f_saw.dat" and the like.
// Empty when there is no app-data folder.
std::string WaveCacheFilePath(WaveShape shape, bool isDouble);
constexpr size_t WaveCacheFileSize(bool isDouble) { return kWaveTableEntries * (isDouble ? 8 : 4); }

// Computes a band-limited table from the sine table of the same precision.
void ComputeBandLimitedTable(WaveShape shape, float* table);
void ComputeBandLimitedTable(WaveShape shape, double* table);
// Fills a band-limited table: from its cache file when the cache is on and the file holds exactly
// the table's bytes; otherwise computed, and (cache on) written to the file, replacing a file of
// the wrong size but never a complete one. A file is written whole or not at all.
void FillBandLimitedTable(WaveShape shape, float* table, const std::string& path, bool cacheOff);
void FillBandLimitedTable(WaveShape shape, double* table, const std::string& path, bool cacheOff);
