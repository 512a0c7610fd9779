#pragma once
// Periodic calls on the UI thread. A CWindowsTimer wraps one thread timer of the UI run loop; all of
// them share WindowsTimerProc, which drops every tick while g_timersBlocked is set. Ticking
// components register with the central ticker of their period (10, 25 or 40 ms), which owns one
// timer while it has at least one ticker.
//
// Everything here runs on the UI thread (inside run-loop callbacks or under its lock). A tick holds
// no lock of its own, so ticks may take g_engineMutex.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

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

template <class Ticker>
class CentralTicker : public IWindowsTimer {
 public:
  CentralTicker() = default;
  ~CentralTicker() override {
    m_tickers.clear();
    delete m_timer;
  }
  CentralTicker(const CentralTicker&) = delete;
  CentralTicker& operator=(const CentralTicker&) = delete;

  // Appends the ticker (no duplicate check), starting the period's timer for the first one.
  void Register(Ticker* ticker) {
    if (!m_timer) m_timer = new CWindowsTimer(Ticker::kPeriod, this);
    m_tickers.push_back(ticker);
  }
  // Removes every entry of the ticker; the last removal kills the timer.
  void Unregister(Ticker* ticker) {
    m_tickers.erase(std::remove(m_tickers.begin(), m_tickers.end(), ticker), m_tickers.end());
    if (m_tickers.empty() && m_timer) {
      delete m_timer;
      m_timer = nullptr;
    }
  }
  // Ticks every registered ticker in registration order. Walks a copy, so that a tick may register
  // and unregister tickers (itself too); one unregistered during the pass is not ticked after that.
  void TickAll() {
    if (m_tickers.empty()) return;
    std::vector<Ticker*> pass = m_tickers;
    for (Ticker* ticker : pass)
      if (std::find(m_tickers.begin(), m_tickers.end(), ticker) != m_tickers.end()) ticker->Tick();
  }
  void OnTimer() override { TickAll(); }

  int GetCount() const { return static_cast<int>(m_tickers.size()); }
  bool HasTimer() const { return m_timer != nullptr; }

 private:
  std::vector<Ticker*> m_tickers;
  CWindowsTimer* m_timer = nullptr;
};

extern CentralTicker<IWindowsTicker<10>> g_centralTicker10;
extern CentralTicker<IWindowsTicker<25>> g_centralTicker25;
extern CentralTicker<IWindowsTicker<40>> g_centralTicker40;
