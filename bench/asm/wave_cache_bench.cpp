// Wave tables built from nothing and loaded from their cache files, and the template cache's
// lookup cost.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "asm/compiled_code.h"
#include "asm/snippets.h"
#include "asm/template_cache.h"
#include "asm/wave_tables.h"
#include "engine/path_text.h"

namespace {

// Times ComputeBandLimitedTable alone, filling a vector of kWaveTableEntries values of T, with T
// picking the float or double overload. GetSineTable and GetSineTableDouble are called once before
// the timed loop, so any work those calls do falls outside the measured iterations.
template <class T>
void BuildTable(benchmark::State& state, WaveShape shape) {
  std::vector<T> table(kWaveTableEntries);
  GetSineTable();
  GetSineTableDouble();
  for (auto _ : state) {
    ComputeBandLimitedTable(shape, table.data());
    benchmark::DoNotOptimize(table.data());
  }
}
void BM_BuildSawtoothFloat(benchmark::State& s) { BuildTable<float>(s, WaveShape::kSawtooth); }
void BM_BuildSawtoothDouble(benchmark::State& s) { BuildTable<double>(s, WaveShape::kSawtooth); }
void BM_BuildTriangleFloat(benchmark::State& s) { BuildTable<float>(s, WaveShape::kTriangle); }
void BM_BuildTriangleDouble(benchmark::State& s) { BuildTable<double>(s, WaveShape::kTriangle); }
BENCHMARK(BM_BuildSawtoothFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSawtoothDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTriangleFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTriangleDouble)->Unit(benchmark::kMillisecond);

template <class T>
void LoadTable(benchmark::State& state, WaveShape shape) {
  // mkdtemp turns the XXXXXX into a fresh directory, so the cache file starts absent. The first
  // FillBandLimitedTable call then has to compute and write it. Every timed call after that finds
  // the file already there. The whole folder is removed with remove_all after the loop.
  char pattern[] = "/tmp/qx_wave_bench_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string path = plat::FromHostPath(folder + "/table.dat");
  std::vector<T> table(kWaveTableEntries);
  FillBandLimitedTable(shape, table.data(), path, false);  // computes and writes the file
  for (auto _ : state) {
    FillBandLimitedTable(shape, table.data(), path, false);  // reads it
    benchmark::DoNotOptimize(table.data());
  }
  std::filesystem::remove_all(folder);
}
void BM_LoadSawtoothFloat(benchmark::State& s) { LoadTable<float>(s, WaveShape::kSawtooth); }
void BM_LoadSawtoothDouble(benchmark::State& s) { LoadTable<double>(s, WaveShape::kSawtooth); }
void BM_LoadTriangleFloat(benchmark::State& s) { LoadTable<float>(s, WaveShape::kTriangle); }
void BM_LoadTriangleDouble(benchmark::State& s) { LoadTable<double>(s, WaveShape::kTriangle); }
BENCHMARK(BM_LoadSawtoothFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSawtoothDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTriangleFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTriangleDouble)->Unit(benchmark::kMillisecond);

// A cache holding the built-in snippets and 100 component templates, looked up by class name.
void BM_TemplateCacheLookup(benchmark::State& state) {
  // Resetting first makes the cache hold exactly these entries on every run: the built-in snippets
  // 0 to 32 (33 of them) and 100 templates named CInstStreamComponent0 to CInstStreamComponent99.
  // The key looked up is one of the 100, so every lookup finds an entry.
  ResetTemplateCacheForTests();
  for (int n = 0; n <= 32; ++n) GetBuiltinSnippet(n);
  for (int i = 0; i < 100; ++i) CompileAndCacheCode("CInstStreamComponent" + std::to_string(i), "movaps xmm0,xmm1;");
  const std::string key = "CInstStreamComponent57";
  for (auto _ : state) benchmark::DoNotOptimize(FindCachedCode(key));
}
BENCHMARK(BM_TemplateCacheLookup);

// A link snippet as the connector code pass takes it: looked up, cloned and bound.
void BM_LinkReadSnippet(benchmark::State& state) {
  // Fetched once before the loop, so any first-use work for this snippet is not part of the timed
  // GetLinkReadSnippet calls.
  GetBuiltinSnippet(13);
  for (auto _ : state) benchmark::DoNotOptimize(GetLinkReadSnippet(45, 39, 12544, 12640));
}
BENCHMARK(BM_LinkReadSnippet);

}  // namespace
