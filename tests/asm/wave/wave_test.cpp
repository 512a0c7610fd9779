/*
 * Tests the wave tables in three parts. First, a shared sine table of two periods in float and
 * double, where the cosine is an offset into the same table. Second, band-limited sawtooth and
 * triangle tables, recomputed here harmonic by harmonic and compared for exact equality. Third,
 * the cache files that hold computed tables on disk: names and sizes, a complete file being read
 * instead of computed, a truncated, overlong or empty file being replaced by a whole one, and
 * nothing written when the cache is off.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "../code/asm_test_world.h"
#include "asm/wave_tables.h"

namespace {

template <class T>
T SineRef(long long i) {
  // One period spans 65536 indices, so index 16384 is a quarter period and gives 1.
  return static_cast<T>(std::sin(static_cast<double>(i) * (2.0 * 3.141592653589793 / 65536.0)));
}

TEST(WaveTables, SineAndCosineShareOneTableOfTwoPeriods) {
  // Returns null because nothing in the process has filled dsine yet; the GetSine calls below
  // build the tables.
  EXPECT_EQ(FilledWaveTableAddress("dsine"), nullptr);  // nothing built yet
  const float* s = GetSineTable();
  const double* d = GetSineTableDouble();
  EXPECT_EQ(GetWaveTableAddress("sine"), s);
  // The cosine is the sine read a quarter period (16384 entries) later, which is why the table
  // holds two periods.
  EXPECT_EQ(GetWaveTableAddress("cosine"), s + 16384);
  EXPECT_EQ(GetWaveTableAddress("dcosine"), d + 16384);
  EXPECT_EQ(FilledWaveTableAddress("dsine"), d);
  EXPECT_EQ(s[16384], 1.0f);
  EXPECT_EQ(d[16384], 1.0);
  EXPECT_EQ(s[0], 0.0f);
  // 131071 is the last entry of the second period.
  for (int i : {1, 1000, 32768 + 5, 65536 + 16384, 131071}) {
    EXPECT_EQ(s[i], SineRef<float>(i)) << i;
    EXPECT_EQ(d[i], SineRef<double>(i)) << i;
  }
  // Names match case-sensitively, and only known names resolve.
  EXPECT_EQ(GetWaveTableAddress("Sine"), nullptr);
  EXPECT_EQ(GetWaveTableAddress("square"), nullptr);
}

// The table recomputed entry by entry: for each phase j the harmonics are added in order, so the
// running sum after harmonic k is row k before normalisation; p is the largest magnitude met.
template <class T>
void ExpectMatchesFormulas(WaveShape shape) {
  std::vector<T> table(kWaveTableEntries);
  ComputeBandLimitedTable(shape, table.data());
  std::vector<T> raw(kWaveTableEntries, T(0));
  T p = 0;
  // Row k at phase j uses sine index j * 32 * k mod 65536, so harmonic k turns k times faster; for
  // j = 5 and k = 3 the index is 480.
  for (int j = 0; j < kWaveRowLength; ++j) {
    T sum = 0;
    for (int k = 1; k < kWaveRows; ++k) {
      if (shape == WaveShape::kSawtooth) {
        sum = sum + (T(1) / static_cast<T>(k)) * SineRef<T>((static_cast<long long>(j) * 32 * k) % 65536);
      } else if (k % 2 == 1) {
        const T c = T(1) / static_cast<T>(k * k);
        sum = sum + (k % 4 == 1 ? c : -c) * SineRef<T>((static_cast<long long>(j) * 32 * k) % 65536);
      }
      // An even row keeps the running sum of the odd row before it, so triangle rows 1 and 2 are
      // equal.
      raw[static_cast<size_t>(k) * kWaveRowLength + j] = sum;
      p = std::max(p, std::fabs(sum));
    }
  }
  // One scale serves the whole table: every row is divided by the peak of all running sums, so
  // only the largest sum reaches magnitude 1.
  const T scale = T(1) / p;
  for (int j = 0; j < kWaveRowLength; ++j) ASSERT_EQ(table[j], T(0));  // row 0
  // Equality is exact, so the table must add the harmonics in this order and precision.
  for (int k : {1, 2, 3, 4, 5, 100, 511, 1022, 1023}) {
    const T* row = table.data() + static_cast<size_t>(k) * kWaveRowLength;
    EXPECT_EQ(row[0], T(0)) << "row " << k;  // phase 0
    for (int j : {1, 7, 256, 1000, 2047}) {
      EXPECT_EQ(row[j], raw[static_cast<size_t>(k) * kWaveRowLength + j] * scale) << "row " << k << " entry " << j;
    }
  }
  if (shape == WaveShape::kSawtooth) {
    // Row 1 is sin(x) / p, row 2 (sin(x) + sin(2x) / 2) / p.
    EXPECT_EQ(table[kWaveRowLength + 5], SineRef<T>(160) * scale);
    EXPECT_EQ(table[2 * kWaveRowLength + 5], (SineRef<T>(160) + (T(1) / T(2)) * SineRef<T>(320)) * scale);
  } else {
    // Rows h and h + 1 are equal; row 3 holds the -1/9 third harmonic.
    EXPECT_EQ(std::memcmp(&table[kWaveRowLength], &table[2 * kWaveRowLength], sizeof(T) * kWaveRowLength), 0);
    EXPECT_EQ(std::memcmp(&table[3 * kWaveRowLength], &table[4 * kWaveRowLength], sizeof(T) * kWaveRowLength), 0);
    EXPECT_EQ(table[3 * kWaveRowLength + 5], (SineRef<T>(160) + (-(T(1) / T(9))) * SineRef<T>(480)) * scale);
  }
}

TEST(WaveTables, FloatSawtoothFollowsTheFormulaInFloat) { ExpectMatchesFormulas<float>(WaveShape::kSawtooth); }
TEST(WaveTables, DoubleSawtoothFollowsTheFormulaInDouble) { ExpectMatchesFormulas<double>(WaveShape::kSawtooth); }
TEST(WaveTables, FloatTriangleFollowsTheFormulaInFloat) { ExpectMatchesFormulas<float>(WaveShape::kTriangle); }
TEST(WaveTables, DoubleTriangleFollowsTheFormulaInDouble) { ExpectMatchesFormulas<double>(WaveShape::kTriangle); }

class WaveCacheTest : public AsmWorldTest {
 protected:
  static std::vector<float> Computed() {
    std::vector<float> t(kWaveTableEntries);
    ComputeBandLimitedTable(WaveShape::kSawtooth, t.data());
    return t;
  }
  // Converts a path as the code stores it into one the test's file streams can open.
  std::string Host(const std::string& stored) const { return plat::ToHostPath(stored); }
  std::vector<float> ReadBack(const std::string& path) const {
    std::ifstream in(Host(path), std::ios::binary);
    std::vector<float> v(kWaveTableEntries);
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
    // gcount trims the vector to what was read, so a short file gives a short vector.
    v.resize(static_cast<size_t>(in.gcount()) / 4);
    return v;
  }
  void WriteFloats(const std::string& path, const std::vector<float>& v, size_t count) const {
    std::ofstream(Host(path), std::ios::binary).write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(count * 4));
  }
};

TEST_F(WaveCacheTest, FileNamesAndSizes) {
  const std::string folder = GetAppDataFolder();
  ASSERT_FALSE(folder.empty());
  // Names and sizes follow 1024 rows by 2048 entries stored raw: 2097152 entries at 4 bytes for
  // float and 8 for double.
  EXPECT_EQ(WaveCacheFilePath(WaveShape::kSawtooth, false), folder + "\\vq_1024x2048_f_saw.dat");
  EXPECT_EQ(WaveCacheFilePath(WaveShape::kSawtooth, true), folder + "\\vq_1024x2048_d_saw.dat");
  EXPECT_EQ(WaveCacheFilePath(WaveShape::kTriangle, false), folder + "\\vq_1024x2048_f_tri.dat");
  EXPECT_EQ(WaveCacheFilePath(WaveShape::kTriangle, true), folder + "\\vq_1024x2048_d_tri.dat");
  EXPECT_EQ(WaveCacheFileSize(false), 8388608u);
  EXPECT_EQ(WaveCacheFileSize(true), 16777216u);

  // The process-wide table writes its file once, raw bytes without a header.
  const double* tri = GetTriangleTableDouble(true, false);
  const std::string path = WaveCacheFilePath(WaveShape::kTriangle, true);
  EXPECT_EQ(std::filesystem::file_size(Host(path)), 16777216u);
  std::ifstream in(Host(path), std::ios::binary);
  std::vector<double> bytes(kWaveTableEntries);
  in.read(reinterpret_cast<char*>(bytes.data()), 16777216);
  EXPECT_EQ(std::memcmp(bytes.data(), tri, 16777216), 0);
  EXPECT_EQ(GetWaveTableAddress("dtriangle"), tri);
  // Only the requested table writes its file.
  EXPECT_FALSE(std::filesystem::exists(Host(WaveCacheFilePath(WaveShape::kSawtooth, false))));
}

TEST_F(WaveCacheTest, AWrittenFileIsReadBackAndABadOneReplaced) {
  const std::vector<float> computed = Computed();
  const std::string path = WaveCacheFilePath(WaveShape::kSawtooth, false);
  std::vector<float> t(kWaveTableEntries);

  FillBandLimitedTable(WaveShape::kSawtooth, t.data(), path, false);  // no file: computed, written
  EXPECT_EQ(t, computed);
  EXPECT_EQ(ReadBack(path), computed);

  std::vector<float> marked = computed;
  marked[5000] = 42.0f;
  WriteFloats(path, marked, marked.size());
  // The 42 at entry 5000 shows the file was read, since computing would give the formula's value
  // there.
  FillBandLimitedTable(WaveShape::kSawtooth, t.data(), path, false);  // a complete file is read, not computed
  EXPECT_EQ(t[5000], 42.0f);

  FillBandLimitedTable(WaveShape::kSawtooth, t.data(), path, true);  // cache off: neither read nor written
  EXPECT_EQ(t, computed);
  EXPECT_EQ(ReadBack(path)[5000], 42.0f);

  for (size_t size : {kWaveTableEntries - 25, kWaveTableEntries + 1, size_t(0)}) {
    std::vector<float> bigger = marked;
    // The extra entry, filled with 7, gives the overlong write data past the end of the table.
    bigger.resize(kWaveTableEntries + 1, 7.0f);
    WriteFloats(path, bigger, size);  // truncated, too long, empty
    std::fill(t.begin(), t.end(), -1.0f);
    FillBandLimitedTable(WaveShape::kSawtooth, t.data(), path, false);
    EXPECT_EQ(t, computed) << size;  // never a half-filled table
    EXPECT_EQ(ReadBack(path), computed) << size;  // the bad file is replaced by a whole one
    EXPECT_EQ(std::filesystem::file_size(Host(path)), 8388608u);
  }
  // Nothing but the cache file is left in the folder.
  int files = 0;
  // Counts regular files next to the cache file, so a leftover temporary file from a replacement
  // would raise the count.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(Host(path)).parent_path())) {
    files += e.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(WaveCacheTest, CacheOffCreatesNoFile) {
  // Sets the process-wide flag so the shared sawtooth table below is also built without writing
  // its file.
  g_runState.waveCacheOff = true;
  const std::string path = WaveCacheFilePath(WaveShape::kSawtooth, false);
  std::vector<float> t(kWaveTableEntries);
  FillBandLimitedTable(WaveShape::kSawtooth, t.data(), path, true);
  EXPECT_FALSE(std::filesystem::exists(Host(path)));
  // In run mode 0 the process-wide table fills on a worker thread; the address is handed out
  // only once it is filled.
  const auto* saw = static_cast<const float*>(GetWaveTableAddress("sawtooth"));
  ASSERT_NE(saw, nullptr);
  EXPECT_EQ(FilledWaveTableAddress("sawtooth"), saw);
  // The shared table must hold the same bytes as the one computed with the cache off.
  EXPECT_EQ(std::memcmp(saw, t.data(), kWaveTableEntries * 4), 0);
  EXPECT_FALSE(std::filesystem::exists(Host(path)));
}

}  // namespace
