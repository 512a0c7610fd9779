#include "engine/windows_timer.h"

#include <list>
#include <mutex>

#include "platform/run_loop.h"

std::atomic<bool> g_timersBlocked{false};

namespace {

// The live timers in creation order. The mutex keeps the list whole; lookups and ticks happen on
// the UI thread.
std::mutex g_windowsTimersLock;
std::list<CWindowsTimer*> g_windowsTimers;

}  // namespace

// After the list, so that they are destroyed before it.
CentralTicker<IWindowsTicker<10>> g_centralTicker10;
CentralTicker<IWindowsTicker<25>> g_centralTicker25;
CentralTicker<IWindowsTicker<40>> g_centralTicker40;

CWindowsTimer::CWindowsTimer(int intervalMs, IWindowsTimer* owner) : m_owner(owner), m_interval(intervalMs) {
  m_timerId = plat::UiRunLoop().SetTimer(nullptr, 0, static_cast<uint32_t>(std::max(intervalMs, 0)), WindowsTimerProc);
  std::lock_guard<std::mutex> lock(g_windowsTimersLock);
  g_windowsTimers.push_back(this);
}

CWindowsTimer::~CWindowsTimer() {
  {
    std::lock_guard<std::mutex> lock(g_windowsTimersLock);
    g_windowsTimers.remove(this);
  }
  plat::UiRunLoop().KillTimer(nullptr, m_timerId);
}

void WindowsTimerProc(void* window, unsigned, uintptr_t timerId, uint32_t) {
  if (g_timersBlocked.load()) return;
  IWindowsTimer* owner = nullptr;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(g_windowsTimersLock);
    for (CWindowsTimer* t : g_windowsTimers)
      if (t->GetTimerId() == timerId) {
        owner = t->GetOwner();
        found = true;
        break;
      }
  }
  if (!found) {
    plat::UiRunLoop().KillTimer(window, timerId);
    return;
  }
  if (owner) owner->OnTimer();
}

size_t CountWindowsTimers() {
  std::lock_guard<std::mutex> lock(g_windowsTimersLock);
  return g_windowsTimers.size();
}
