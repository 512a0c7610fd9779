/*
 * Exercises the central tickers, which share one UI run-loop timer among all tickers registered
 * for the same period. Each test installs a manual clock. Advance moves that clock forward and
 * pumps the run loop, so every timer now due fires on the test thread. Ticker counts its ticks and
 * can run a callback inside a tick to unregister tickers mid-pass. The global g_timersBlocked flag
 * makes ticks be dropped, and WindowsTimerProc kills any timer whose id no ticker owns.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/windows_timer.h"
#include "platform/clock.h"
#include "platform/run_loop.h"

namespace {

template <int N>
struct Ticker : IWindowsTicker<N> {
  int ticks = 0;
  std::function<void()> onTick;
  void Tick() override {
    ++ticks;
    if (onTick) onTick();
  }
};

class TickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetClock(&clock);
    // The run loop may already hold timers set up by other code, so the tests compare timer counts
    // against this base.
    baseTimers = plat::UiRunLoop().TimerCount();
  }
  void TearDown() override {
    // Cleared here so that a test failing while ticks are blocked does not leave later tests with
    // their ticks dropped.
    g_timersBlocked = false;
    plat::ResetClock();
  }
  void Advance(uint64_t ms) {
    clock.AdvanceMilliseconds(ms);
    plat::UiRunLoop().Pump();
  }
  plat::ManualClock clock{1000000000};
  size_t baseTimers = 0;
};

}  // namespace

TEST_F(TickerTest, FirstRegistrationStartsTheTimerAndTheLastStopsIt) {
  Ticker<10> a, b;
  g_centralTicker10.Register(&a);
  EXPECT_TRUE(g_centralTicker10.HasTimer());
  EXPECT_EQ(CountWindowsTimers(), 1u);
  g_centralTicker10.Register(&b);
  EXPECT_EQ(CountWindowsTimers(), 1u);  // one timer per period
  EXPECT_EQ(plat::UiRunLoop().TimerCount(), baseTimers + 1);
  Advance(10);
  EXPECT_EQ(a.ticks, 1);
  EXPECT_EQ(b.ticks, 1);
  g_centralTicker10.Unregister(&a);
  EXPECT_TRUE(g_centralTicker10.HasTimer());
  g_centralTicker10.Unregister(&b);
  EXPECT_FALSE(g_centralTicker10.HasTimer());
  EXPECT_EQ(CountWindowsTimers(), 0u);
  EXPECT_EQ(plat::UiRunLoop().TimerCount(), baseTimers);
  Advance(10);
  EXPECT_EQ(a.ticks, 1);
}

TEST_F(TickerTest, EachPeriodTicksOnItsOwnTimer) {
  Ticker<25> slow;
  Ticker<40> slower;
  g_centralTicker25.Register(&slow);
  g_centralTicker40.Register(&slower);
  g_centralTicker25.Register(&slow);  // no duplicate check: it ticks twice a pass
  // Eight 5 ms steps make 40 ms. The 25 ms timer fires once, at 25 ms, and ticks slow twice
  // because it is registered twice. The 40 ms timer fires once, at 40 ms.
  for (int i = 0; i < 8; ++i) Advance(5);
  EXPECT_EQ(slow.ticks, 2);
  EXPECT_EQ(slower.ticks, 1);
  g_centralTicker25.Unregister(&slow);  // every entry goes
  g_centralTicker40.Unregister(&slower);
  EXPECT_EQ(CountWindowsTimers(), 0u);
}

TEST_F(TickerTest, UnregisteringInsideATickIsSafe) {
  Ticker<10> first, second, third;
  first.onTick = [&] {
    g_centralTicker10.Unregister(&second);  // not ticked in this pass any more
    g_centralTicker10.Unregister(&first);
  };
  third.onTick = [&] { g_centralTicker10.Unregister(&third); };  // the last one: kills the running timer
  for (auto* t : {&first, &second, &third}) g_centralTicker10.Register(t);
  Advance(10);
  EXPECT_EQ(first.ticks, 1);
  EXPECT_EQ(second.ticks, 0);
  EXPECT_EQ(third.ticks, 1);
  EXPECT_FALSE(g_centralTicker10.HasTimer());
  Advance(10);
  // After the first pass every ticker is unregistered and the timer is gone, so the total stays at
  // 1 + 0 + 1.
  EXPECT_EQ(first.ticks + second.ticks + third.ticks, 2);
}

TEST_F(TickerTest, BlockedTicksAreDroppedAndForeignIdsKilled) {
  Ticker<10> t;
  g_centralTicker10.Register(&t);
  g_timersBlocked = true;
  Advance(10);
  Advance(10);
  EXPECT_EQ(t.ticks, 0);
  g_timersBlocked = false;
  Advance(10);
  EXPECT_EQ(t.ticks, 1);  // dropped ticks do not come later
  g_centralTicker10.Unregister(&t);

  // This timer id belongs to no ticker but is routed to the shared timer procedure, which removes
  // it when it fires.
  uintptr_t stray = plat::UiRunLoop().SetTimer(nullptr, 0, 10, WindowsTimerProc);
  Advance(10);
  EXPECT_FALSE(plat::UiRunLoop().HasTimer(nullptr, stray));
}
