#pragma once
// The UI run loop: one per process. It owns the thread timers and window timers and the posted
// messages, and runs every UI-side callback serialised under its lock.
//
// Who pumps it: a thread of the project's own (StartOwnThread) by default; while the host drives it
// (AttachHost, an editor is open; attachments are counted, one per open editor) the host's run loop
// calls Pump and the own thread is stopped; never both at once. A host run loop that waits on file
// descriptors watches WakeFd, which every Post makes readable. Tests pump by hand: they start no thread and install a plat::ManualClock.
//
// Timer semantics follow the platform: a timer is due every `interval` milliseconds of the clock in
// force (platform/clock.h); a late pump fires a due timer once (ticks are coalesced, never queued).
// Callbacks may set and kill timers (their own too), post messages and pump again.
#include <cstdint>
#include <functional>

constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_USER = 0x0400;

namespace plat {

// The platform's timer procedure: (window, WM_TIMER, timer id, tick count).
using TIMERPROC = void (*)(void* window, unsigned message, uintptr_t timerId, uint32_t time);

class RunLoop {
 public:
  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // A timer without window gets a new id (never 0). A window timer is keyed by (window, id); setting
  // it again replaces it and keeps the id. Returns 0 for an interval callback that is empty.
  uintptr_t SetTimer(void* window, uintptr_t id, uint32_t intervalMs, TIMERPROC proc);
  uintptr_t SetTimer(uint32_t intervalMs, std::function<void(uintptr_t timerId)> callback);
  bool KillTimer(void* window, uintptr_t id);
  bool KillTimer(uintptr_t id) { return KillTimer(nullptr, id); }
  bool HasTimer(void* window, uintptr_t id) const;
  size_t TimerCount() const;

  // Queues a message for the next pump; callable from any thread. A message posted for a window
  // is dropped with DropPosted(window).
  void Post(unsigned message, std::function<void()> callback, const void* window = nullptr);
  size_t PostedCount() const;
  // Drops the queued messages of a window (they are destroyed outside the loop's lock); returns
  // how many.
  size_t DropPosted(const void* window);
  // Kills every timer of a window; returns how many.
  size_t KillTimers(void* window);

  // One pass: every due timer (when WM_TIMER <= lastMessageId), then the messages with an identifier
  // up to lastMessageId that were queued before the pass, in posting order. Returns the number of
  // callbacks run. Does nothing when called on a thread that may not pump now (another thread pumps).
  int Pump(unsigned lastMessageId = 0xFFFFFFFFu);
  // Milliseconds until the next timer is due (0: due now; 0xFFFFFFFF: no timer).
  uint32_t MillisecondsToNextTimer() const;

  // The UI lock: held around every callback; controller and editor calls take it too. Re-entrant.
  void Lock();
  void Unlock();
  bool IsLockedByCurrentThread() const;

  // The own pump thread ("ui run loop"). Stop waits for it; from inside a callback on that thread it
  // only asks it to end after the callback.
  void StartOwnThread();
  void StopOwnThread();
  bool OwnThreadRunning() const;
  // The host pumps from now on (stops the own thread) / gives back (restarts it when it ran before
  // the first attachment and the last one ends). Each AttachHost is matched by one DetachHost.
  void AttachHost();
  void DetachHost();
  bool HostAttached() const;
  int HostAttachCount() const;

  // An eventfd that is readable while a message is posted and not yet pumped (made on first use;
  // Pump reads it empty). -1 when none can be made.
  int WakeFd();

  // Tests: kill every timer, drop every message, stop the own thread and detach the host.
  void ResetForTests();

 private:
  struct State;
  State* m_state;
};

// The process's run loop (never destroyed, so that static objects may still kill timers at exit).
RunLoop& UiRunLoop();

// Holds the UI lock of the process's run loop.
class UiLock {
 public:
  UiLock() { UiRunLoop().Lock(); }
  ~UiLock() { UiRunLoop().Unlock(); }
  UiLock(const UiLock&) = delete;
  UiLock& operator=(const UiLock&) = delete;
};

}  // namespace plat

// The platform's SetTimer and KillTimer, with window handles, are the window layer's
// (platform/window.h).
