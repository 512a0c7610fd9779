#pragma once
// Time bases of the platform, all read through one replaceable clock.
//   GetTickCount, timeGetTime   32-bit milliseconds of a monotonic clock (wrap after 49.7 days)
//   QueryPerformanceCounter     64-bit counts at QueryPerformanceFrequency (10 MHz) per second
// Tests install a ManualClock with plat::SetClock and go back with plat::ResetClock.
#include <atomic>
#include <cstdint>

namespace plat {

class IClock {
 public:
  virtual ~IClock() = default;
  // Monotonic time in nanoseconds from an arbitrary start.
  virtual uint64_t Nanoseconds() const = 0;
};

// CLOCK_MONOTONIC (time since boot, as the platform's tick count is).
class SystemClock final : public IClock {
 public:
  uint64_t Nanoseconds() const override;
};

// A clock that moves only when told. Thread-safe.
class ManualClock final : public IClock {
 public:
  explicit ManualClock(uint64_t startNs = 0) : m_ns(startNs) {}
  uint64_t Nanoseconds() const override { return m_ns.load(std::memory_order_acquire); }
  void SetNanoseconds(uint64_t ns) { m_ns.store(ns, std::memory_order_release); }
  void AdvanceNanoseconds(uint64_t ns) { m_ns.fetch_add(ns, std::memory_order_acq_rel); }
  void AdvanceMilliseconds(uint64_t ms) { AdvanceNanoseconds(ms * 1000000u); }
  void Reset() { SetNanoseconds(0); }

 private:
  std::atomic<uint64_t> m_ns;
};

// The clock in force (the system clock unless a test installed another).
const IClock& Clock();
// Installs a clock; it must outlive its use. nullptr means the system clock.
void SetClock(const IClock* clock);
// Back to the system clock.
void ResetClock();

constexpr int64_t kPerformanceFrequency = 10000000;

}  // namespace plat

union LARGE_INTEGER {
  struct {
    uint32_t LowPart;
    int32_t HighPart;
  } u;
  int64_t QuadPart;
};

uint32_t GetTickCount();
uint64_t GetTickCount64();
uint32_t timeGetTime();
bool QueryPerformanceCounter(LARGE_INTEGER* count);
bool QueryPerformanceFrequency(LARGE_INTEGER* frequency);
