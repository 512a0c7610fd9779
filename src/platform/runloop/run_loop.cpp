/*
 * Runs timers and posted callbacks for a UI thread. State holds the timer map keyed by (window,
 * id), the posted-message queue and the pumper bookkeeping, all guarded by data. Pump takes the
 * recursive ui lock, fires due timers and then drains eligible messages, copying each out under
 * data and calling it with data released. The code keeps a single pumper: either the own thread
 * from StartOwnThread, or a host that pumps after AttachHost, which stops the own thread and
 * remembers whether to restart it on the last DetachHost. An optional eventfd from WakeFd becomes
 * readable while posted work waits.
 */
#include "platform/run_loop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/clock.h"
#include "platform/kernel.h"

namespace plat {
namespace {

constexpr uint32_t kMinimumInterval = 10;  // shorter intervals are raised to this, as on the platform
constexpr uint32_t kIdleWaitMs = 10;       // the own thread looks at the clock at least this often

// Truncates nanoseconds to whole milliseconds.
uint64_t NowMs() { return Clock().Nanoseconds() / 1000000u; }

using TimerKey = std::pair<void*, uintptr_t>;

// A timer uses either proc (window-style SetTimer) or callback (function SetTimer); Pump calls
// proc when it is set.
struct Timer {
  uint32_t interval = 0;
  uint64_t due = 0;
  uint64_t order = 0;  // creation order: ties of equal due time fire oldest first
  TIMERPROC proc = nullptr;
  std::function<void(uintptr_t)> callback;
};

struct Message {
  unsigned id;
  std::function<void()> callback;
  const void* window;
};

}  // namespace

struct RunLoop::State {
  mutable std::mutex data;  // timers, messages, pumper state; never held while a callback runs
  std::condition_variable wake;
  std::map<TimerKey, Timer> timers;
  // Shared by both SetTimer overloads, so windowless ids never repeat within one loop.
  uintptr_t nextId = 1;
  uint64_t nextOrder = 0;
  std::deque<Message> messages;

  std::recursive_mutex ui;
  // Atomic so IsLockedByCurrentThread can read it from any thread without taking ui.
  std::atomic<std::thread::id> uiOwner{};
  int uiDepth = 0;  // touched only by the owner

  std::thread own;
  std::atomic<std::thread::id> ownId{};
  std::atomic<bool> ownRunning{false};
  bool ownStop = false;
  int hostAttached = 0;  // open attachments
  bool restartOnDetach = false;
  // Stays -1 until WakeFd creates the eventfd. Atomic because Post reads it under data while
  // WakeFd stores it under wakeMake.
  std::atomic<int> wakeFd{-1};
  std::mutex wakeMake;  // making the wake fd
};

namespace {

void Signal(int fd) {
  if (fd < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);  // EAGAIN: readable already
}

void Clear(int fd) {
  if (fd < 0) return;
  uint64_t value;
  [[maybe_unused]] ssize_t n = read(fd, &value, sizeof value);
}

}  // namespace

RunLoop::RunLoop() : m_state(new State) {}

RunLoop::~RunLoop() {
  StopOwnThread();
  // When the last reference goes away inside a callback on the own thread, that thread cannot join
  // itself.
  if (m_state->own.joinable()) {
    if (m_state->own.get_id() == std::this_thread::get_id())
      m_state->own.detach();
    else
      m_state->own.join();
  }
  if (m_state->wakeFd.load() >= 0) close(m_state->wakeFd.load());
  delete m_state;
}

uintptr_t RunLoop::SetTimer(void* window, uintptr_t id, uint32_t intervalMs, TIMERPROC proc) {
  if (!proc) return 0;
  State& s = *m_state;
  std::lock_guard<std::mutex> lock(s.data);
  // Example: SetTimer(nullptr, 5, ...) with no {nullptr, 5} entry returns a fresh id rather than
  // 5. An existing windowless id is reused and its timer is reset.
  if (!window && (id == 0 || !s.timers.count({nullptr, id}))) id = s.nextId++;
  if (window && id == 0) return 0;
  // operator[] creates the entry or resets an existing one. The new order makes a Pump pass that
  // already collected the old entry skip it.
  Timer& t = s.timers[{window, id}];
  t.interval = std::max(intervalMs, kMinimumInterval);
  t.due = NowMs() + t.interval;
  t.order = s.nextOrder++;
  t.proc = proc;
  // Drops any function callback left from an earlier SetTimer on the same key.
  t.callback = nullptr;
  s.wake.notify_all();
  return id;
}

uintptr_t RunLoop::SetTimer(uint32_t intervalMs, std::function<void(uintptr_t)> callback) {
  if (!callback) return 0;
  State& s = *m_state;
  std::lock_guard<std::mutex> lock(s.data);
  uintptr_t id = s.nextId++;
  Timer& t = s.timers[{nullptr, id}];
  t.interval = std::max(intervalMs, kMinimumInterval);
  t.due = NowMs() + t.interval;
  t.order = s.nextOrder++;
  t.callback = std::move(callback);
  s.wake.notify_all();
  return id;
}

bool RunLoop::KillTimer(void* window, uintptr_t id) {
  State& s = *m_state;
  std::function<void(uintptr_t)> doomed;  // destroyed outside the lock: it may own anything
  {
    std::lock_guard<std::mutex> lock(s.data);
    auto it = s.timers.find({window, id});
    if (it == s.timers.end()) return false;
    doomed = std::move(it->second.callback);
    s.timers.erase(it);
  }
  return true;
}

bool RunLoop::HasTimer(void* window, uintptr_t id) const {
  std::lock_guard<std::mutex> lock(m_state->data);
  return m_state->timers.count({window, id}) != 0;
}

size_t RunLoop::TimerCount() const {
  std::lock_guard<std::mutex> lock(m_state->data);
  return m_state->timers.size();
}

void RunLoop::Post(unsigned message, std::function<void()> callback, const void* window) {
  if (!callback) return;
  State& s = *m_state;
  std::lock_guard<std::mutex> lock(s.data);
  s.messages.push_back({message, std::move(callback), window});
  s.wake.notify_all();
  Signal(s.wakeFd.load());
}

size_t RunLoop::DropPosted(const void* window) {
  State& s = *m_state;
  std::deque<Message> doomed;  // destroyed outside the lock
  {
    std::lock_guard<std::mutex> lock(s.data);
    std::deque<Message> keep;
    // Messages posted with a null window never match, so DropPosted(nullptr) drops nothing.
    for (auto& m : s.messages) (m.window && m.window == window ? doomed : keep).push_back(std::move(m));
    s.messages.swap(keep);
  }
  return doomed.size();
}

size_t RunLoop::KillTimers(void* window) {
  // Windowless timers are stored under a null window, and this call leaves them alone.
  if (!window) return 0;
  State& s = *m_state;
  std::vector<std::function<void(uintptr_t)>> doomed;
  {
    std::lock_guard<std::mutex> lock(s.data);
    // The map orders keys by window first, so one window's timers form a contiguous run starting
    // at {window, 0}.
    for (auto it = s.timers.lower_bound({window, 0}); it != s.timers.end() && it->first.first == window;) {
      doomed.push_back(std::move(it->second.callback));
      it = s.timers.erase(it);
    }
  }
  return doomed.size();
}

size_t RunLoop::PostedCount() const {
  std::lock_guard<std::mutex> lock(m_state->data);
  return m_state->messages.size();
}

uint32_t RunLoop::MillisecondsToNextTimer() const {
  State& s = *m_state;
  std::lock_guard<std::mutex> lock(s.data);
  // 0xFFFFFFFF means no timers, so any real wait is capped one below it.
  if (s.timers.empty()) return 0xFFFFFFFFu;
  uint64_t next = UINT64_MAX;
  for (const auto& [key, t] : s.timers) next = std::min(next, t.due);
  uint64_t now = NowMs();
  return next <= now ? 0 : static_cast<uint32_t>(std::min<uint64_t>(next - now, 0xFFFFFFFEu));
}

void RunLoop::Lock() {
  State& s = *m_state;
  s.ui.lock();
  // Records the owner only on the outermost Lock; nested Locks just count.
  if (s.uiDepth++ == 0) s.uiOwner.store(std::this_thread::get_id());
}

void RunLoop::Unlock() {
  State& s = *m_state;
  // Clears the owner before releasing, so once the mutex is free no thread still appears as owner.
  if (--s.uiDepth == 0) s.uiOwner.store(std::thread::id());
  s.ui.unlock();
}

bool RunLoop::IsLockedByCurrentThread() const { return m_state->uiOwner.load() == std::this_thread::get_id(); }

int RunLoop::Pump(unsigned lastMessageId) {
  State& s = *m_state;
  // A thread already holding the ui lock may pump, so nested pumps from inside callbacks still
  // run.
  if (!IsLockedByCurrentThread() && s.ownRunning.load() && s.ownId.load() != std::this_thread::get_id())
    return 0;  // the own thread pumps; a second pumper would break the one-pumper rule
  Lock();
  struct Unlocker {
    RunLoop* loop;
    ~Unlocker() { loop->Unlock(); }
  } unlocker{this};

  int ran = 0;
  Clear(s.wakeFd.load());  // before the batch is taken: a later Post makes it readable again
  // Timers fire only when the message filter reaches WM_TIMER; otherwise only posted messages are
  // considered.
  if (WM_TIMER <= lastMessageId) {
    const uint64_t now = NowMs();
    std::vector<std::tuple<uint64_t, uint64_t, TimerKey>> due;
    {
      std::lock_guard<std::mutex> lock(s.data);
      for (const auto& [key, t] : s.timers)
        if (t.due <= now) due.emplace_back(t.due, t.order, key);
    }
    // Tuples sort by due time, then creation order, then key.
    std::sort(due.begin(), due.end());
    for (const auto& [when, order, key] : due) {
      TIMERPROC proc = nullptr;
      std::function<void(uintptr_t)> callback;
      {
        std::lock_guard<std::mutex> lock(s.data);
        auto it = s.timers.find(key);
        // Killed or set again by an earlier callback of this pass: not due any more.
        if (it == s.timers.end() || it->second.order != order) continue;
        Timer& t = it->second;
        t.due += t.interval;
        // Example: interval 10, due 100, now 135: 110 is still past, so the next due becomes 145
        // rather than replaying the missed ticks.
        if (t.due <= now) t.due = now + t.interval;
        proc = t.proc;
        callback = t.callback;  // a copy: the callback may kill its own timer
      }
      ++ran;
      if (proc)
        proc(key.first, WM_TIMER, key.second, static_cast<uint32_t>(now));
      else
        callback(key.second);
    }
  }

  std::vector<Message> batch;
  {
    std::lock_guard<std::mutex> lock(s.data);
    std::deque<Message> keep;
    // Messages above lastMessageId stay queued in their original order.
    for (auto& m : s.messages) (m.id <= lastMessageId ? batch.push_back(std::move(m)) : keep.push_back(std::move(m)));
    s.messages.swap(keep);
    if (!s.messages.empty()) Signal(s.wakeFd.load());  // kept for a later pass
  }
  // Messages posted by these callbacks wait for a later pass, because the batch was already taken.
  for (auto& m : batch) {
    ++ran;
    m.callback();
  }
  return ran;
}

void RunLoop::StartOwnThread() {
  State& s = *m_state;
  std::unique_lock<std::mutex> lock(s.data);
  if (s.hostAttached) {
    s.restartOnDetach = true;  // never both pumpers: the host has it now
    return;
  }
  // Already running and not asked to stop: nothing to do.
  if (s.ownRunning.load() && !s.ownStop) return;
  if (s.own.joinable()) {
    if (s.own.get_id() == std::this_thread::get_id()) return;  // asked to stop and still in its callback
    // Joins without data held, because the old thread's loop needs data to see ownStop and exit.
    lock.unlock();
    s.own.join();
    lock.lock();
  }
  s.ownStop = false;
  s.ownRunning.store(true);
  s.own = std::thread([this, &s] {
    SetCurrentThreadName("ui run loop");
    s.ownId.store(std::this_thread::get_id());
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(s.data);
        if (s.ownStop) break;
      }
      Pump();
      // Example: next timer in 3 ms waits 3 ms; with no timers the 0xFFFFFFFF result is cut to
      // kIdleWaitMs.
      uint32_t wait = std::min(MillisecondsToNextTimer(), kIdleWaitMs);
      std::unique_lock<std::mutex> lock(s.data);
      if (s.ownStop) break;
      // Skips the wait when work is queued or a timer is already due.
      if (wait > 0 && s.messages.empty())
        s.wake.wait_for(lock, std::chrono::milliseconds(wait), [&] { return s.ownStop || !s.messages.empty(); });
    }
    s.ownRunning.store(false);
    s.ownId.store(std::thread::id());
  });
}

void RunLoop::StopOwnThread() {
  State& s = *m_state;
  std::unique_lock<std::mutex> lock(s.data);
  s.ownStop = true;
  s.wake.notify_all();
  if (!s.own.joinable() || s.own.get_id() == std::this_thread::get_id()) return;
  lock.unlock();
  s.own.join();
}

bool RunLoop::OwnThreadRunning() const {
  std::lock_guard<std::mutex> lock(m_state->data);
  return m_state->ownRunning.load() && !m_state->ownStop;
}

void RunLoop::AttachHost() {
  State& s = *m_state;
  // Read before StopOwnThread, which would make it false.
  bool wasRunning = OwnThreadRunning();
  StopOwnThread();
  std::lock_guard<std::mutex> lock(s.data);
  // The first attach records whether the own thread ran; later attaches can only add to that.
  if (s.hostAttached++ == 0) s.restartOnDetach = wasRunning;
  else s.restartOnDetach = s.restartOnDetach || wasRunning;
}

void RunLoop::DetachHost() {
  bool restart;
  {
    std::lock_guard<std::mutex> lock(m_state->data);
    // A detach without a matching attach is ignored.
    if (m_state->hostAttached == 0) return;
    if (--m_state->hostAttached > 0) return;  // another editor's host still pumps
    restart = m_state->restartOnDetach;
    m_state->restartOnDetach = false;
  }
  // Restarted outside data, because StartOwnThread takes data itself.
  if (restart) StartOwnThread();
}

bool RunLoop::HostAttached() const {
  std::lock_guard<std::mutex> lock(m_state->data);
  return m_state->hostAttached > 0;
}

int RunLoop::HostAttachCount() const {
  std::lock_guard<std::mutex> lock(m_state->data);
  return m_state->hostAttached;
}

int RunLoop::WakeFd() {
  State& s = *m_state;
  std::lock_guard<std::mutex> make(s.wakeMake);
  int fd = s.wakeFd.load();
  if (fd >= 0) return fd;
  // Nonblocking, so Signal and Clear never stall a poster or a pumper.
  fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return -1;
  s.wakeFd.store(fd);
  std::lock_guard<std::mutex> lock(s.data);
  // Messages posted before the fd existed made no signal, so it is raised here.
  if (!s.messages.empty()) Signal(fd);
  return fd;
}

void RunLoop::ResetForTests() {
  StopOwnThread();
  // Timers and messages are swapped out so their callbacks are destroyed after data is released.
  std::map<TimerKey, Timer> timers;
  std::deque<Message> messages;
  {
    std::lock_guard<std::mutex> lock(m_state->data);
    timers.swap(m_state->timers);
    messages.swap(m_state->messages);
    m_state->hostAttached = 0;
    m_state->restartOnDetach = false;
  }
  Clear(m_state->wakeFd.load());
}

RunLoop& UiRunLoop() {
  // Never deleted, so the loop's destructor does not run during static teardown.
  static RunLoop* const loop = new RunLoop;
  return *loop;
}

}  // namespace plat
