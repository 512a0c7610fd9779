#pragma once
// Periodic calls on the UI thread. A CWindowsTimer wraps one thread timer of the UI run loop; all of
// them share WindowsTimerProc, which drops every tick while g_timersBlocked is set. Ticking
// components register with the central ticker of their period (10, 25 or 40 ms), which owns one
// timer while it has at least one ticker.
//
// Timers and ticks run on the UI thread (inside run-loop callbacks or under its lock); tickers
// register and unregister from any thread. A central ticker's tick runs under g_engineMutex.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/walk_list.h"
#include "platform/engine_lock.h"

class IWindowsTimer {
 public:
  virtual ~IWindowsTimer() = default;
  virtual void OnTimer() = 0;
};

class CWindowsTimer {
 public:
  // Starts a thread timer of `intervalMs` on the UI run loop that calls owner->OnTimer.
  CWindowsTimer(int intervalMs, IWindowsTimer* owner);
  // Kills the timer; also allowed from inside its own tick.
  ~CWindowsTimer();
  CWindowsTimer(const CWindowsTimer&) = delete;
  CWindowsTimer& operator=(const CWindowsTimer&) = delete;

  IWindowsTimer* GetOwner() const { return m_owner; }
  uintptr_t GetTimerId() const { return m_timerId; }
  int GetInterval() const { return m_interval; }

 private:
  IWindowsTimer* m_owner;
  uintptr_t m_timerId;
  int m_interval;
};

// While true, the shared timer procedure ignores its ticks (they are dropped, not queued).
extern std::atomic<bool> g_timersBlocked;

// The shared timer procedure: the owner of the matching CWindowsTimer ticks; an id that no
// CWindowsTimer owns is killed.
void WindowsTimerProc(void* window, unsigned message, uintptr_t timerId, uint32_t time);
// Number of live CWindowsTimer objects.
size_t CountWindowsTimers();

template <int N>
class IWindowsTicker {
 public:
  static constexpr int kPeriod = N;
  virtual ~IWindowsTicker() = default;
  virtual void Tick() = 0;
};

// A central ticker is process-wide: instances on several host threads register and unregister at
// once while the UI thread ticks. Its mutex (a leaf: nothing is waited for under it) guards the
// list and the timer. A pass ticks each ticker under g_engineMutex, taken before that mutex, and
// Unregister takes g_engineMutex too, so a ticker is never destroyed while it ticks and no thread
// waits for g_engineMutex while it holds the ticker's mutex.
template <class Ticker>
class CentralTicker : public IWindowsTimer {
 public:
  CentralTicker() = default;
  ~CentralTicker() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tickers.Clear();
    delete m_timer;
    m_timer = nullptr;
  }
  CentralTicker(const CentralTicker&) = delete;
  CentralTicker& operator=(const CentralTicker&) = delete;

  // Any thread. Appends the ticker (no duplicate check), starting the period's timer for the
  // first one.
  void Register(Ticker* ticker) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_timer) m_timer = new CWindowsTimer(Ticker::kPeriod, this);
    m_tickers.Add(ticker);
  }
  // Any thread, from inside a tick too. Removes every entry of the ticker; the last removal kills
  // the timer. Waits for a tick in progress on another thread (through g_engineMutex).
  void Unregister(Ticker* ticker) {
    CEngineLock engine;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tickers.RemoveAll(ticker);
    if (m_tickers.Empty() && m_timer) {
      delete m_timer;
      m_timer = nullptr;
    }
  }
  // UI thread. Ticks every registered ticker in registration order, each under g_engineMutex. A
  // tick may register and unregister tickers (itself too); one unregistered during the pass is not
  // ticked after that, one registered during it is ticked from the next pass on.
  void TickAll() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_tickers.Empty()) return;
    typename CWalkList<Ticker>::Walk walk(m_tickers);
    lock.unlock();
    for (;;) {
      CEngineLock engine;
      lock.lock();
      Ticker* ticker = walk.Next();
      lock.unlock();
      if (!ticker) break;
      ticker->Tick();
    }
    lock.lock();  // the walk leaves the list under the mutex
  }
  void OnTimer() override { TickAll(); }

  int GetCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_tickers.Size());
  }
  bool HasTimer() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timer != nullptr;
  }

 private:
  mutable std::mutex m_mutex;
  CWalkList<Ticker> m_tickers;
  CWindowsTimer* m_timer = nullptr;
};

extern CentralTicker<IWindowsTicker<10>> g_centralTicker10;
extern CentralTicker<IWindowsTicker<25>> g_centralTicker25;
extern CentralTicker<IWindowsTicker<40>> g_centralTicker40;
