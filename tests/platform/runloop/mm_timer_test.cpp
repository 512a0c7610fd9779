/*
 * Tests the timeSetEvent and timeKillEvent emulation. Periodic timers run their callback off the
 * test thread, and a kill returns only once no callback can run. A callback may kill its own
 * timer. In manual mode, FireMultimediaTimersForTests runs each live timer once and returns how
 * many ran. Counter is shared with the callback through its user value, so its fields are atomic.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/kernel.h"
#include "platform/mm_timer.h"

namespace {

// killFromInsideAt 0 means the callback never kills. reached is set from the third tick on.
struct Counter {
  std::atomic<int> ticks{0};
  std::atomic<uint32_t> killFromInsideAt{0};
  std::atomic<uint32_t> id{0};
  std::atomic<bool> insideAfterKill{false};
  plat::Event reached{true};
};

void Tick(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  auto* c = reinterpret_cast<Counter*>(user);
  int n = ++c->ticks;
  if (c->killFromInsideAt && static_cast<uint32_t>(n) == c->killFromInsideAt) {
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_NOERROR);
    c->insideAfterKill = true;
  }
  if (n >= 3) c->reached.Set();
}

}  // namespace

TEST(MultimediaTimer, PeriodicThreadStopsSynchronously) {
  Counter c;
  uint32_t id = timeSetEvent(10, 0, Tick, reinterpret_cast<uintptr_t>(&c), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(c.reached.Wait(10000), WAIT_OBJECT_0);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_NOERROR);
  int after = c.ticks.load();
  EXPECT_EQ(plat::MultimediaTimerCount(), 0);
  // A second kill of the same id fails, because the first one removed it.
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
  // After the kill returned nothing runs: the counter can be read (and destroyed) safely.
  EXPECT_EQ(c.ticks.load(), after);
}

TEST(MultimediaTimer, KillFromInsideItsOwnCallback) {
  Counter c;
  c.killFromInsideAt = 3;
  uint32_t id = timeSetEvent(10, 0, Tick, reinterpret_cast<uintptr_t>(&c), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(c.reached.Wait(10000), WAIT_OBJECT_0);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);  // already gone
  EXPECT_EQ(plat::MultimediaTimerCount(), 0);
  // Killing inside the third tick stops the timer, so exactly 3 ticks are counted.
  EXPECT_EQ(c.ticks.load(), 3);
}

TEST(MultimediaTimer, BadArgumentsAndManualMode) {
  Counter c;
  // A null callback or a zero delay is refused with id 0.
  EXPECT_EQ(timeSetEvent(10, 0, nullptr, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(0, 0, Tick, 0, TIME_PERIODIC), 0u);

  // Timers created while manual mode is on are fired only by FireMultimediaTimersForTests, even
  // after the mode is switched off again.
  plat::SetMultimediaTimersManualForTests(true);
  c.killFromInsideAt = 2;
  uint32_t id = timeSetEvent(10, 0, Tick, reinterpret_cast<uintptr_t>(&c), TIME_PERIODIC);
  Counter once;
  timeSetEvent(10, 0, Tick, reinterpret_cast<uintptr_t>(&once), TIME_ONESHOT);
  plat::SetMultimediaTimersManualForTests(false);
  // First call: both timers tick once, and the one-shot ends. Second call: the periodic timer
  // reaches tick 2 and kills itself. Third call: nothing is left to fire.
  EXPECT_EQ(plat::FireMultimediaTimersForTests(), 2);
  EXPECT_EQ(plat::FireMultimediaTimersForTests(), 1);  // the one-shot is gone
  EXPECT_EQ(plat::FireMultimediaTimersForTests(), 0);  // killed itself on its second tick
  EXPECT_EQ(c.ticks.load(), 2);
  EXPECT_EQ(once.ticks.load(), 1);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}
