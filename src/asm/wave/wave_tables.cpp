/*
 * Builds the sine tables once through function-local statics, and builds each band-limited table
 * by additive synthesis over them. In that synthesis each row is the previous row plus one
 * harmonic, and the whole table is scaled by its peak. A band table is read from its cache file
 * when the file has exactly the table's size; otherwise it is computed and written through a
 * temporary file that is renamed into place. Four BandTable slots hold the band tables: call_once
 * allocates and publishes the address, the fill runs inline or on a worker, and the filled flag
 * with its condition variable lets GetWaveTableAddress wait.
 */
#include "asm/wave_tables.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>

#include "engine/folders.h"
#include "engine/run_state.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "platform/kernel.h"

namespace {

// ---------------------------------------------------------------- sine

template <class T>
T* BuildSine() {
  T* t = new T[kSineEntries];  // lives until the process ends
  // Each entry advances 2π/65536 radians, and kSineEntries covers two periods.
  const double step = 2.0 * std::numbers::pi / kSinePeriod;
  for (int i = 0; i < kSineEntries; ++i) t[i] = static_cast<T>(std::sin(static_cast<double>(i) * step));
  return t;
}

template <class T>
const T* Sine() {
  static const T* table = BuildSine<T>();
  return table;
}

// ---------------------------------------------------------------- band-limited rows

// Every step in the precision of T: the reciprocal coefficient, the product and the sum.
template <class T>
void Compute(WaveShape shape, T* table) {
  const T* sine = Sine<T>();
  auto row = [&](int k) { return table + static_cast<size_t>(k) * kWaveRowLength; };
  auto addHarmonic = [&](int k, int h, T coefficient) {
    const T* prev = row(k - 1);
    T* cur = row(k);
    for (int j = 0; j < kWaveRowLength; ++j) {
      // Since 65536 / 2048 = 32, entry j samples harmonic h at phase j/2048 of a period. For
      // example, h = 3 and j = 1000 gives 96000 mod 65536 = 30464. The largest product, 2047 x 32
      // x 1023, still fits in an int.
      const T product = coefficient * sine[(j * 32 * h) % kSinePeriod];
      cur[j] = prev[j] + product;
    }
  };
  // Row 0 is silence and serves as the base that row 1 adds its harmonic to.
  std::memset(row(0), 0, sizeof(T) * kWaveRowLength);
  if (shape == WaveShape::kSawtooth) {
    // Sawtooth: row k is row k-1 plus sin(kx)/k.
    for (int k = 1; k < kWaveRows; ++k) addHarmonic(k, k, T(1) / static_cast<T>(k));
  } else {
    // Triangle: only odd harmonics are added, with amplitude 1/h² and alternating sign (h = 1: +1,
    // h = 3: -1/9, h = 5: +1/25). Each even row copies the odd row below it, so row k holds the
    // harmonics up to k. Row 1024 does not exist, so the copy after h = 1023 is skipped.
    for (int h = 1; h < kWaveRows; h += 2) {
      const T reciprocal = T(1) / static_cast<T>(h * h);
      addHarmonic(h, h, h % 4 == 1 ? reciprocal : -reciprocal);
      if (h + 1 < kWaveRows) std::memcpy(row(h + 1), row(h), sizeof(T) * kWaveRowLength);
    }
  }
  T peak = 0;
  // The peak is taken over rows 1 and up (row 0 is all zero), and one scale is applied to the
  // whole table, so the rows keep their relative levels.
  for (size_t i = kWaveRowLength; i < kWaveTableEntries; ++i) peak = std::max(peak, std::fabs(table[i]));
  if (peak > 0) {
    const T scale = T(1) / peak;
    for (size_t i = kWaveRowLength; i < kWaveTableEntries; ++i) table[i] = table[i] * scale;
  }
}

// ---------------------------------------------------------------- cache files

enum class ReadResult { kRead, kMissing, kWrongSize, kFailed };

// Reads straight into the table. Missing and wrong-size files may be rewritten by Fill; a failed
// open, a short read or an exception gives kFailed. A partial read is overwritten because the
// table is recomputed.
ReadResult ReadCache(const std::string& path, void* table, size_t bytes) {
  if (!FileExists(path)) return ReadResult::kMissing;
  try {
    CFile file;
    if (!file.Open(plat::ToHostPath(path).c_str(), CFile::modeRead | CFile::typeBinary)) return ReadResult::kFailed;
    // The size is checked before any bytes are read, so a file of the wrong size never touches the
    // table.
    if (file.GetLength() != bytes) return ReadResult::kWrongSize;
    CArchive ar(&file, CArchive::load, 4096);
    const unsigned got = ar.Read(table, static_cast<unsigned>(bytes));
    ar.Close();
    return got == bytes ? ReadResult::kRead : ReadResult::kFailed;
  } catch (const CException&) {
    return ReadResult::kFailed;
  }
}

// Writes the table into a file of its own beside the cache file, then puts it in place: a
// reader never sees a partly written cache file, and a failed write leaves nothing behind.
void WriteCache(const std::string& path, const void* table, size_t bytes) {
  CreateFolderTree(GetPathFolder(path));
  const std::string host = plat::ToHostPath(path);
  // The process id in the temporary name keeps processes writing at the same time from sharing one
  // file.
  const std::string temp = host + ".part" + std::to_string(getpid());
  bool written = false;
  try {
    CFile file;
    if (file.Open(temp.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
      CArchive ar(&file, CArchive::store, 4096);
      ar.Write(table, static_cast<unsigned>(bytes));
      ar.Close();
      written = file.GetLength() == bytes;
      file.Close();
    }
  } catch (const CException&) {
    written = false;
  }
  // The temporary file is removed when the write was short or failed, or when the rename fails.
  if (!written || std::rename(temp.c_str(), host.c_str()) != 0) std::remove(temp.c_str());
}

template <class T>
void Fill(WaveShape shape, T* table, const std::string& path, bool cacheOff) {
  const size_t bytes = kWaveTableEntries * sizeof(T);
  // An empty path, meaning there is no app-data folder, turns the cache off.
  const bool useCache = !cacheOff && !path.empty();
  ReadResult r = ReadResult::kMissing;
  if (useCache) {
    r = ReadCache(path, table, bytes);
    if (r == ReadResult::kRead) return;
  }
  Compute(shape, table);
  // A complete file that could not be read this time is left alone.
  if (useCache && (r == ReadResult::kMissing || r == ReadResult::kWrongSize)) WriteCache(path, table, bytes);
}

// ---------------------------------------------------------------- the process-wide tables

struct BandTable {
  std::once_flag once;
  void* data = nullptr;  // published inside the once: readable by every caller after it
  // Set only after the fill completes, with release order, so a reader that sees true also sees
  // the filled entries.
  std::atomic<bool> filled{false};
  std::mutex mutex;
  std::condition_variable cv;
  // Holds the worker thread of an asynchronous fill.
  std::unique_ptr<plat::Thread> worker;

  void MarkFilled() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The store is made under the mutex, so a waiter between its predicate check and its wait
      // cannot miss the notification.
      filled.store(true, std::memory_order_release);
    }
    cv.notify_all();
  }
  void WaitFilled() {
    // Fast path: once the table is filled, no lock is taken.
    if (filled.load(std::memory_order_acquire)) return;
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return filled.load(std::memory_order_acquire); });
  }
};

// The index is 2 for triangle, plus 1 for double.
BandTable g_tables[4];  // sawtooth float, sawtooth double, triangle float, triangle double

template <class T>
T* Band(WaveShape shape, bool synchronous) {
  const bool isDouble = sizeof(T) == 8;
  BandTable& b = g_tables[(shape == WaveShape::kTriangle ? 2 : 0) + (isDouble ? 1 : 0)];
  // Only the first caller's synchronous choice counts. Later callers get the address at once,
  // filled or not.
  std::call_once(b.once, [&] {
    T* table = new T[kWaveTableEntries];  // lives until the process ends
    b.data = table;
    const std::string path = WaveCacheFilePath(shape, isDouble);
    // The cache switch is read once, at the first call for this table.
    const bool cacheOff = g_runState.waveCacheOff;
    // The sine table is built on the calling thread before any worker starts, since Compute reads
    // it.
    Sine<T>();
    if (synchronous) {
      Fill(shape, table, path, cacheOff);
      b.MarkFilled();
    } else {
      b.worker = std::make_unique<plat::Thread>(
          [&b, shape, table, path, cacheOff] {
            Fill(shape, table, path, cacheOff);
            b.MarkFilled();
          },
          "wave table");
    }
  });
  return static_cast<T*>(b.data);
}

BandTable& TableOf(WaveShape shape, bool isDouble) {
  return g_tables[(shape == WaveShape::kTriangle ? 2 : 0) + (isDouble ? 1 : 0)];
}

struct NameEntry {
  const char* name;
  int kind;  // 0 sine, 1 sawtooth, 2 triangle
  bool isDouble;
  // 16384 is a quarter of the 65536-entry period, so the cosine tables are the sine tables shifted
  // by a quarter period.
  size_t entryOffset;
};
constexpr NameEntry kNames[] = {
    {"sine", 0, false, 0},     {"dsine", 0, true, 0},     {"cosine", 0, false, 16384}, {"dcosine", 0, true, 16384},
    {"sawtooth", 1, false, 0}, {"dsawtooth", 1, true, 0}, {"triangle", 2, false, 0},   {"dtriangle", 2, true, 0}};

const NameEntry* FindName(std::string_view name) {
  for (const NameEntry& e : kNames) {
    if (name == e.name) return &e;
  }
  return nullptr;
}

std::atomic<bool> g_sineFilled[2];

}  // namespace

const float* GetSineTable() {
  const float* t = Sine<float>();
  // The flag is set only by these getters, so FilledWaveTableAddress reports a sine table only
  // after one of them has been called.
  g_sineFilled[0].store(true, std::memory_order_release);
  return t;
}

const double* GetSineTableDouble() {
  const double* t = Sine<double>();
  g_sineFilled[1].store(true, std::memory_order_release);
  return t;
}

const float* GetSawTable(bool s1, bool s2) { return Band<float>(WaveShape::kSawtooth, s1 || s2); }
const double* GetSawTableDouble(bool s1, bool s2) { return Band<double>(WaveShape::kSawtooth, s1 || s2); }
const float* GetTriangleTable(bool s1, bool s2) { return Band<float>(WaveShape::kTriangle, s1 || s2); }
const double* GetTriangleTableDouble(bool s1, bool s2) { return Band<double>(WaveShape::kTriangle, s1 || s2); }

const void* GetWaveTableAddress(std::string_view name) {
  const NameEntry* e = FindName(name);
  if (!e) return nullptr;
  if (e->kind == 0) {
    return e->isDouble ? static_cast<const void*>(GetSineTableDouble() + e->entryOffset)
                       : static_cast<const void*>(GetSineTable() + e->entryOffset);
  }
  const int mode = GetRunMode();
  // These run modes fill on the calling thread. Otherwise the fill goes to a worker, but
  // WaitFilled below still holds the return until it is done.
  const bool first = mode == 1 || IsVstRunMode();
  const bool second = IsHostCallbackRunMode();
  const WaveShape shape = e->kind == 1 ? WaveShape::kSawtooth : WaveShape::kTriangle;
  const void* table;
  if (shape == WaveShape::kSawtooth) {
    table = e->isDouble ? static_cast<const void*>(GetSawTableDouble(first, second))
                        : static_cast<const void*>(GetSawTable(first, second));
  } else {
    table = e->isDouble ? static_cast<const void*>(GetTriangleTableDouble(first, second))
                        : static_cast<const void*>(GetTriangleTable(first, second));
  }
  TableOf(shape, e->isDouble).WaitFilled();
  return table;
}

const void* FilledWaveTableAddress(std::string_view name) {
  const NameEntry* e = FindName(name);
  if (!e) return nullptr;
  if (e->kind == 0) {
    if (!g_sineFilled[e->isDouble ? 1 : 0].load(std::memory_order_acquire)) return nullptr;
    return e->isDouble ? static_cast<const void*>(Sine<double>() + e->entryOffset)
                       : static_cast<const void*>(Sine<float>() + e->entryOffset);
  }
  BandTable& b = TableOf(e->kind == 1 ? WaveShape::kSawtooth : WaveShape::kTriangle, e->isDouble);
  // data is read only after an acquire load of filled, which orders it after the fill.
  return b.filled.load(std::memory_order_acquire) ? b.data : nullptr;
}

std::string WaveCacheFilePath(WaveShape shape, bool isDouble) {
  const std::string folder = GetAppDataFolder();
  if (folder.empty()) return {};  // never a file at the root of the file system
  // For example, a float sawtooth table gives the folder followed by "\vq_1024x2048_f_saw.dat".
  return folder + "\\vq_" + std::to_string(kWaveRows) + "x" + std::to_string(kWaveRowLength) + (isDouble ? "_d" : "_f") +
         (shape == WaveShape::kSawtooth ? "_saw.dat" : "_tri.dat");
}

void ComputeBandLimitedTable(WaveShape shape, float* table) { Compute(shape, table); }
void ComputeBandLimitedTable(WaveShape shape, double* table) { Compute(shape, table); }

void FillBandLimitedTable(WaveShape shape, float* table, const std::string& path, bool cacheOff) {
  Fill(shape, table, path, cacheOff);
}
void FillBandLimitedTable(WaveShape shape, double* table, const std::string& path, bool cacheOff) {
  Fill(shape, table, path, cacheOff);
}
