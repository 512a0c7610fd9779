/*
 * Process-wide clock with a replaceable source: Clock() returns the installed IClock, or a
 * monotonic system clock while none is installed, and SetClock and ResetClock swap it. The
 * Windows-style tick and performance-counter functions below all derive from it.
 */
#include "platform/clock.h"

#include <time.h>

namespace plat {
namespace {

const IClock& SystemInstance() {
  static const SystemClock clock;
  return clock;
}
// Only the pointer is stored, so an installed clock must stay alive until it is replaced.
std::atomic<const IClock*> g_clock{nullptr};  // nullptr: the system clock

}  // namespace

uint64_t SystemClock::Nanoseconds() const {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

const IClock& Clock() {
  const IClock* clock = g_clock.load(std::memory_order_acquire);
  return clock ? *clock : SystemInstance();
}

void SetClock(const IClock* clock) { g_clock.store(clock, std::memory_order_release); }

void ResetClock() { SetClock(nullptr); }

}  // namespace plat

uint64_t GetTickCount64() { return plat::Clock().Nanoseconds() / 1000000u; }

// Truncated to 32 bits, so it wraps after 2^32 milliseconds; timeGetTime does the same.
uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

uint32_t timeGetTime() { return static_cast<uint32_t>(GetTickCount64()); }

bool QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return false;
  // Ticks are nanoseconds divided by 1e9 / kPerformanceFrequency, and the frequency reported below
  // is that same constant.
  count->QuadPart = static_cast<int64_t>(plat::Clock().Nanoseconds() / (1000000000 / plat::kPerformanceFrequency));
  return true;
}

bool QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return false;
  frequency->QuadPart = plat::kPerformanceFrequency;
  return true;
}
