/*
 * Emulates multimedia timers with a global table of TimerState entries under nonzero ids. Unless
 * manual mode is on, each timer gets its own thread, which sleeps until the next due time and
 * calls the callback. timeKillEvent removes the entry, sets stop and joins that thread. In manual
 * mode no thread is made, and tests fire the threadless entries through
 * FireMultimediaTimersForTests.
 */
#include "platform/mm_timer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel.h"

namespace {

// Held by shared_ptr in both the table and the timer thread, so the state outlives its table entry
// while the thread finishes.
struct TimerState {
  uint32_t id = 0;
  uint32_t delayMs = 0;
  bool periodic = true;
  LPTIMECALLBACK callback = nullptr;
  uintptr_t user = 0;
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;  // empty for manual timers
};

std::mutex g_lock;  // the table; never held while a callback runs
std::map<uint32_t, std::shared_ptr<TimerState>> g_timers;
uint32_t g_nextId = 1;
bool g_manual = false;

void RunTimer(std::shared_ptr<TimerState> t) {
  plat::SetCurrentThreadName("mm timer");
  using Clock = std::chrono::steady_clock;
  auto next = Clock::now() + std::chrono::milliseconds(t->delayMs);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(t->lock);
      // Returns true only when stop was set. A timeout with stop still false falls through to the
      // callback, which runs without t->lock held.
      if (t->wake.wait_until(lock, next, [&] { return t->stop; })) return;
    }
    t->callback(t->id, 0, t->user, 0, 0);
    if (!t->periodic) {
      std::lock_guard<std::mutex> lock(g_lock);
      auto it = g_timers.find(t->id);
      // Erases only if the id still maps to this timer. The thread detaches itself because a
      // thread cannot join itself.
      if (it != g_timers.end() && it->second == t) {
        it->second->thread.detach();
        g_timers.erase(it);
      }
      return;
    }
    // Periodic on the original grid; a late callback skips the ticks it overran.
    next += std::chrono::milliseconds(t->delayMs);
    auto now = Clock::now();
    // Example: delay 10, next 100, callback returns at 125: next becomes 110, which is behind 125,
    // so the next tick is at 125.
    if (next < now) next = now;
  }
}

}  // namespace

uint32_t timeSetEvent(uint32_t delayMs, uint32_t /*resolutionMs*/, LPTIMECALLBACK callback, uintptr_t user,
                      uint32_t flags) {
  // 0 is never handed out as an id, so it doubles as the failure result.
  if (!callback || delayMs == 0) return 0;
  auto t = std::make_shared<TimerState>();
  t->delayMs = delayMs;
  t->periodic = (flags & TIME_PERIODIC) != 0;
  t->callback = callback;
  t->user = user;
  std::lock_guard<std::mutex> lock(g_lock);
  t->id = g_nextId++;
  // Skips 0 on wraparound.
  if (g_nextId == 0) g_nextId = 1;
  if (!g_manual) {
    try {
      t->thread = std::thread(RunTimer, t);
    } catch (...) {
      return 0;
    }
  }
  // g_lock is held from the thread's start until this insert, so a one-shot thread that fires
  // early still waits for g_lock and then finds its entry.
  g_timers[t->id] = t;
  return t->id;
}

uint32_t timeKillEvent(uint32_t timerId) {
  std::shared_ptr<TimerState> t;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_timers.find(timerId);
    if (it == g_timers.end()) return MMSYSERR_INVALPARAM;
    t = it->second;
    g_timers.erase(it);
  }
  {
    std::lock_guard<std::mutex> lock(t->lock);
    t->stop = true;
  }
  t->wake.notify_all();
  if (t->thread.joinable()) {
    if (t->thread.get_id() == std::this_thread::get_id())
      t->thread.detach();  // from its own callback: the thread ends when the callback returns
    else
      t->thread.join();
  }
  return MMSYSERR_NOERROR;
}

namespace plat {

void SetMultimediaTimersManualForTests(bool manual) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_manual = manual;
}

int FireMultimediaTimersForTests() {
  std::vector<std::shared_ptr<TimerState>> manual;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    for (auto& [id, t] : g_timers)
      if (!t->thread.joinable()) manual.push_back(t);
  }
  int ran = 0;
  for (auto& t : manual) {
    {
      std::lock_guard<std::mutex> lock(t->lock);
      if (t->stop) continue;  // killed by an earlier callback of this round
    }
    t->callback(t->id, 0, t->user, 0, 0);
    ++ran;
    // A one-shot fires once and is then removed like a kill.
    if (!t->periodic) timeKillEvent(t->id);
  }
  return ran;
}

int MultimediaTimerCount() {
  std::lock_guard<std::mutex> lock(g_lock);
  return static_cast<int>(g_timers.size());
}

}  // namespace plat
