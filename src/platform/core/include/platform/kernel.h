#pragma once
// Kernel objects of the platform: events, threads, critical sections and interlocked operations.
// Waits measure real (steady) time; the replaceable clock of platform/clock.h is for reading time.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

constexpr uint32_t INFINITE = 0xFFFFFFFFu;
constexpr uint32_t WAIT_OBJECT_0 = 0x000;
constexpr uint32_t WAIT_TIMEOUT = 0x102;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFFu;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

namespace plat {

// Something a thread can wait for.
class Waitable {
 public:
  virtual ~Waitable() = default;
  // WAIT_OBJECT_0 when signalled within ms milliseconds (INFINITE: no limit), else WAIT_TIMEOUT.
  virtual uint32_t Wait(uint32_t ms) = 0;
};

// An event. A manual-reset event stays signalled until Reset and releases every waiter; an
// auto-reset event releases one waiter and goes back to unsignalled.
class Event : public Waitable {
 public:
  explicit Event(bool manualReset = false, bool initiallySignalled = false)
      : m_manual(manualReset), m_signalled(initiallySignalled) {}
  void Set();
  void Reset();
  bool IsSignalled() const;
  uint32_t Wait(uint32_t ms) override;

 private:
  const bool m_manual;
  bool m_signalled;
  mutable std::mutex m_lock;
  std::condition_variable m_cv;
};

// A thread with a name and a priority (THREAD_PRIORITY_*). The name (up to 15 bytes reach the
// system) and the priority are set as far as the system lets an unprivileged process; a refusal is
// never an error. Signalled once the body has returned. The destructor waits for the body.
class Thread : public Waitable {
 public:
  Thread(std::function<void()> body, std::string name = {}, int priority = THREAD_PRIORITY_NORMAL,
         bool startSuspended = false);
  ~Thread() override;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Lets a thread created suspended run; returns false when it was already running.
  bool Resume();
  uint32_t Wait(uint32_t ms) override;
  void Join();
  // Always succeeds (the value is kept and applied as far as allowed).
  bool SetPriority(int priority);
  int GetPriority() const { return m_priority.load(); }
  const std::string& GetName() const { return m_name; }
  std::thread::id GetId() const { return m_thread.get_id(); }

 private:
  void Run();
  std::function<void()> m_body;
  std::string m_name;
  std::atomic<int> m_priority;
  std::atomic<int> m_tid{0};  // kernel thread id while running
  std::atomic<bool> m_cancelled{false};
  Event m_started{true, false};
  Event m_finished{true, false};
  std::thread m_thread;
};

// For the calling thread: name (truncated to 15 bytes) and priority, best effort.
void SetCurrentThreadName(const std::string& name);
std::string GetCurrentThreadName();
bool SetCurrentThreadPriority(int priority);

}  // namespace plat

// Waits for an event or a thread; WAIT_FAILED for nullptr.
uint32_t WaitForSingleObject(plat::Waitable* object, uint32_t ms);

// The class library's critical section: re-entrant for the thread that holds it.
class CCriticalSection {
 public:
  bool Lock() {
    m_mutex.lock();
    return true;
  }
  bool Unlock() {
    m_mutex.unlock();
    return true;
  }
  // For std::lock_guard and friends.
  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }
  bool try_lock() { return m_mutex.try_lock(); }

 private:
  std::recursive_mutex m_mutex;
};

// Interlocked operations on 32- and 64-bit integers, as the platform defines their results.
template <class T>
concept InterlockedInteger = std::is_integral_v<T> && (sizeof(T) == 4 || sizeof(T) == 8);

// Returns the new value.
template <InterlockedInteger T>
T InterlockedIncrement(T* target) {
  return std::atomic_ref<T>(*target).fetch_add(1) + 1;
}
template <InterlockedInteger T>
T InterlockedDecrement(T* target) {
  return std::atomic_ref<T>(*target).fetch_sub(1) - 1;
}
// Return the value before.
template <InterlockedInteger T>
T InterlockedExchange(T* target, std::type_identity_t<T> value) {
  return std::atomic_ref<T>(*target).exchange(value);
}
template <InterlockedInteger T>
T InterlockedExchangeAdd(T* target, std::type_identity_t<T> value) {
  return std::atomic_ref<T>(*target).fetch_add(value);
}
template <InterlockedInteger T>
T InterlockedCompareExchange(T* target, std::type_identity_t<T> exchange, std::type_identity_t<T> comparand) {
  std::atomic_ref<T>(*target).compare_exchange_strong(comparand, exchange);
  return comparand;
}
template <class P>
P* InterlockedExchangePointer(P** target, P* value) {
  return std::atomic_ref<P*>(*target).exchange(value);
}
template <class P>
P* InterlockedCompareExchangePointer(P** target, P* exchange, P* comparand) {
  std::atomic_ref<P*>(*target).compare_exchange_strong(comparand, exchange);
  return comparand;
}
