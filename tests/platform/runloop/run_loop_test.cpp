#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/run_loop.h"

namespace {

class RunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetClock(&clock); }
  void TearDown() override {
    loop.ResetForTests();
    plat::ResetClock();
  }
  plat::ManualClock clock{1000000000};
  plat::RunLoop loop;
};

std::vector<std::string>* g_log = nullptr;
void LoggingProc(void* window, unsigned message, uintptr_t id, uint32_t) {
  EXPECT_EQ(message, WM_TIMER);
  g_log->push_back((window ? "w" : "t") + std::to_string(id));
}



TEST_F(RunLoopTest, TimersFireWhenDueAndCoalesceLateTicks) {
  int ticks = 0;
  uintptr_t id = loop.SetTimer(25, [&](uintptr_t) { ++ticks; });
  ASSERT_NE(id, 0u);
  EXPECT_EQ(loop.Pump(), 0);
  clock.AdvanceMilliseconds(24);
  loop.Pump();
  EXPECT_EQ(ticks, 0);
  clock.AdvanceMilliseconds(1);
  loop.Pump();
  loop.Pump();  // not due again in the same instant
  EXPECT_EQ(ticks, 1);
  clock.AdvanceMilliseconds(200);  // a late pump fires once, never a burst
  loop.Pump();
  EXPECT_EQ(ticks, 2);
  clock.AdvanceMilliseconds(25);
  loop.Pump();
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(loop.MillisecondsToNextTimer(), 25u);
  EXPECT_TRUE(loop.KillTimer(id));
  EXPECT_FALSE(loop.KillTimer(id));
  clock.AdvanceMilliseconds(100);
  loop.Pump();
  EXPECT_EQ(ticks, 3);
}

TEST_F(RunLoopTest, ShortIntervalsAreRaisedToTenMilliseconds) {
  int ticks = 0;
  loop.SetTimer(1, [&](uintptr_t) { ++ticks; });
  clock.AdvanceMilliseconds(9);
  loop.Pump();
  EXPECT_EQ(ticks, 0);
  clock.AdvanceMilliseconds(1);
  loop.Pump();
  EXPECT_EQ(ticks, 1);
}

TEST_F(RunLoopTest, ProcTimersWithAndWithoutWindow) {
  std::vector<std::string> log;
  g_log = &log;
  int window = 0;
  uintptr_t thread = loop.SetTimer(nullptr, 0, 10, LoggingProc);
  EXPECT_EQ(loop.SetTimer(&window, 7, 10, LoggingProc), 7u);
  EXPECT_EQ(loop.SetTimer(&window, 7, 20, LoggingProc), 7u);  // same key: replaced
  EXPECT_EQ(loop.TimerCount(), 2u);
  EXPECT_EQ(loop.SetTimer(nullptr, 0, 10, nullptr), 0u);
  clock.AdvanceMilliseconds(10);
  loop.Pump();
  clock.AdvanceMilliseconds(10);
  loop.Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"t" + std::to_string(thread), "t" + std::to_string(thread), "w7"}));
  EXPECT_TRUE(loop.KillTimer(&window, 7));
  EXPECT_FALSE(loop.HasTimer(&window, 7));
  g_log = nullptr;
}

TEST_F(RunLoopTest, CallbacksMayKillTimersOfTheSamePassAndSetNewOnes) {
  std::vector<int> order;
  uintptr_t second = 0;
  loop.SetTimer(10, [&](uintptr_t self) {
    order.push_back(1);
    loop.KillTimer(self);
    loop.KillTimer(second);
    loop.SetTimer(10, [&](uintptr_t) { order.push_back(3); });
  });
  second = loop.SetTimer(10, [&](uintptr_t) { order.push_back(2); });
  clock.AdvanceMilliseconds(10);
  loop.Pump();
  EXPECT_EQ(order, (std::vector<int>{1}));  // the new timer is due a full interval later
  clock.AdvanceMilliseconds(10);
  loop.Pump();
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST_F(RunLoopTest, PostedMessagesRunInOrderAndFilterByIdentifier) {
  std::vector<int> ran;
  loop.Post(WM_USER + 1, [&] {
    ran.push_back(1);
    loop.Post(WM_USER, [&] { ran.push_back(4); });  // next pass
  });
  loop.Post(0x0100, [&] { ran.push_back(2); });
  loop.Post(WM_USER, [&] { ran.push_back(3); });
  loop.SetTimer(10, [&](uintptr_t) { ran.push_back(99); });
  clock.AdvanceMilliseconds(10);
  EXPECT_EQ(loop.Pump(0x0112), 1);  // messages up to 0x0112 only: no timers, no user messages
  EXPECT_EQ(ran, (std::vector<int>{2}));
  loop.Pump();
  EXPECT_EQ(ran, (std::vector<int>{2, 99, 1, 3}));
  loop.Pump();
  EXPECT_EQ(ran, (std::vector<int>{2, 99, 1, 3, 4}));
  EXPECT_EQ(loop.PostedCount(), 0u);
}

TEST_F(RunLoopTest, CallbacksRunUnderTheUiLockAndMayPumpAgain) {
  bool locked = false;
  int nested = 0;
  loop.Post(WM_USER, [&] {
    locked = loop.IsLockedByCurrentThread();
    loop.Post(0x0100, [&] { ++nested; });
    loop.Pump(0x0112);  // a blocking call that lets messages run
  });
  loop.Pump();
  EXPECT_TRUE(locked);
  EXPECT_EQ(nested, 1);
  EXPECT_FALSE(loop.IsLockedByCurrentThread());

  // Another thread that holds the UI lock keeps callbacks out until it lets go.
  plat::Event taken(true), release(true);
  std::thread other([&] {
    loop.Lock();
    taken.Set();
    release.Wait(INFINITE);
    loop.Unlock();
  });
  taken.Wait(INFINITE);
  std::atomic<bool> ran{false};
  loop.Post(WM_USER, [&] { ran = true; });
  std::thread pumper([&] { loop.Pump(); });
  EXPECT_FALSE(ran.load());
  release.Set();
  pumper.join();
  other.join();
  EXPECT_TRUE(ran.load());
}

TEST_F(RunLoopTest, OwnThreadPumpsUntilTheHostTakesOver) {
  plat::ResetClock();  // the own thread waits in real time
  plat::Event done(true);
  std::atomic<std::thread::id> where{};
  loop.StartOwnThread();
  EXPECT_TRUE(loop.OwnThreadRunning());
  loop.Post(WM_USER, [&] {
    where = std::this_thread::get_id();
    done.Set();
  });
  ASSERT_EQ(done.Wait(10000), WAIT_OBJECT_0);
  EXPECT_NE(where.load(), std::this_thread::get_id());

  // The host takes over: the own thread stops, and only the host's pumps run callbacks.
  loop.AttachHost();
  EXPECT_FALSE(loop.OwnThreadRunning());
  loop.StartOwnThread();  // refused while the host pumps: never both
  EXPECT_FALSE(loop.OwnThreadRunning());
  bool hostRan = false;
  loop.Post(WM_USER, [&] { hostRan = true; });
  loop.Pump();
  EXPECT_TRUE(hostRan);

  loop.DetachHost();  // gives back: the own thread runs again
  EXPECT_TRUE(loop.OwnThreadRunning());
  EXPECT_EQ(loop.Pump(), 0);  // the test thread may not pump beside the own thread
  plat::Event stopped(true);
  loop.Post(WM_USER, [&] {
    loop.StopOwnThread();  // from its own callback: ends after the callback
    stopped.Set();
  });
  ASSERT_EQ(stopped.Wait(10000), WAIT_OBJECT_0);
  loop.StopOwnThread();
  EXPECT_FALSE(loop.OwnThreadRunning());
}

// Two editors attach their hosts; the first one to close must not give the loop back to the own
// thread while the other host still pumps.
TEST(RunLoopHost, AttachmentsAreCountedPerEditor) {
  plat::RunLoop loop;
  loop.StartOwnThread();
  loop.AttachHost();
  loop.AttachHost();
  EXPECT_EQ(loop.HostAttachCount(), 2);
  loop.DetachHost();
  EXPECT_TRUE(loop.HostAttached());
  EXPECT_FALSE(loop.OwnThreadRunning());
  bool ran = false;
  loop.Post(WM_USER, [&] { ran = true; });
  EXPECT_EQ(loop.Pump(), 1);  // the remaining host still pumps
  EXPECT_TRUE(ran);
  loop.DetachHost();
  EXPECT_FALSE(loop.HostAttached());
  EXPECT_TRUE(loop.OwnThreadRunning());
  loop.DetachHost();  // one too many: ignored
  EXPECT_EQ(loop.HostAttachCount(), 0);
  loop.StopOwnThread();
}

TEST(RunLoopHost, WakeFdIsReadableWhileAMessageWaits) {
  plat::RunLoop loop;
  loop.Post(WM_USER, [] {});
  const int fd = loop.WakeFd();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(loop.WakeFd(), fd);
  auto readable = [fd] {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  };
  EXPECT_TRUE(readable());  // posted before the fd was made
  loop.Pump();
  EXPECT_FALSE(readable());
  loop.Post(WM_USER + 5, [] {});
  EXPECT_TRUE(readable());
  loop.Pump(WM_USER);  // the message stays queued: still readable
  EXPECT_TRUE(readable());
  loop.Pump();
  EXPECT_FALSE(readable());
}

}  // namespace
