/*
 * Implements events and threads on a mutex with a condition variable and on POSIX threads. An
 * event keeps a signalled flag under its lock, and Wait clears that flag for an auto-reset event
 * but leaves it set for a manual one. A Thread starts its std::thread at once. The body first
 * applies its name and priority, then waits on the manual-reset m_started event, so a suspended
 * thread runs only after Resume; if it is never resumed, the destructor cancels it. Priorities
 * become nice values, applied to the kernel thread id while Run is active.
 */
#include "platform/kernel.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>

namespace plat {
namespace {

// Nice values for the platform's priorities. Only the nice value is used: a real-time policy
// would let a busy time-critical thread starve the machine.
int NiceFor(int priority) {
  // The checks run from low to high: at or below IDLE gives 19 and down to LOWEST gives 10, e.g.
  // -3 gives 10. Anything above ABOVE_NORMAL but under TIME_CRITICAL gives -10, e.g. HIGHEST (2)
  // or 3; 15 and above give -15.
  if (priority <= THREAD_PRIORITY_IDLE) return 19;
  if (priority <= THREAD_PRIORITY_LOWEST) return 10;
  if (priority == THREAD_PRIORITY_BELOW_NORMAL) return 5;
  if (priority == THREAD_PRIORITY_NORMAL) return 0;
  if (priority == THREAD_PRIORITY_ABOVE_NORMAL) return -5;
  if (priority < THREAD_PRIORITY_TIME_CRITICAL) return -10;
  return -15;
}

void ApplyPriority(int tid, int priority) {
  // Raising needs a privilege; when refused the thread keeps the priority it has.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceFor(priority));
}

}  // namespace

// ---------------------------------------------------------------- events

void Event::Set() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_signalled = true;
  }
  // Notified after the lock is released. A manual event wakes every waiter, while an auto-reset
  // event wakes one, and that waiter clears the flag in Wait.
  if (m_manual) m_cv.notify_all();
  else m_cv.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_signalled = false;
}

bool Event::IsSignalled() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_signalled;
}

uint32_t Event::Wait(uint32_t ms) {
  std::unique_lock<std::mutex> guard(m_lock);
  auto ready = [this] { return m_signalled; };
  if (ms == INFINITE) {
    m_cv.wait(guard, ready);
  } else if (!m_cv.wait_for(guard, std::chrono::milliseconds(ms), ready)) {
    return WAIT_TIMEOUT;
  }
  // The waiter that saw an auto-reset signal consumes it, so the next waiter blocks until the next
  // Set.
  if (!m_manual) m_signalled = false;
  return WAIT_OBJECT_0;
}

// ---------------------------------------------------------------- threads

void SetCurrentThreadName(const std::string& name) {
  std::string shortName = name.substr(0, 15);  // the system keeps 15 bytes and a terminator
  (void)pthread_setname_np(pthread_self(), shortName.c_str());
}

std::string GetCurrentThreadName() {
  char buf[32] = {};
  if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
  return buf;
}

bool SetCurrentThreadPriority(int priority) {
  ApplyPriority(static_cast<int>(gettid()), priority);
  return true;
}

Thread::Thread(std::function<void()> body, std::string name, int priority, bool startSuspended)
    : m_body(std::move(body)), m_name(std::move(name)), m_priority(priority) {
  // Signalled before the std::thread exists, so Run's wait on it returns at once when the thread
  // is not suspended.
  if (!startSuspended) m_started.Set();
  m_thread = std::thread([this] { Run(); });
}

Thread::~Thread() {
  // m_cancelled is set before m_started, so Run sees it once its wait returns and skips the body.
  if (!m_started.IsSignalled()) {
    // Never resumed: the body does not run.
    m_cancelled = true;
    m_started.Set();
  }
  Join();
}

void Thread::Run() {
  m_tid = static_cast<int>(gettid());
  if (!m_name.empty()) SetCurrentThreadName(m_name);
  int priority = m_priority.load();
  if (priority != THREAD_PRIORITY_NORMAL) ApplyPriority(m_tid, priority);
  m_started.Wait(INFINITE);
  if (!m_cancelled && m_body) m_body();
  m_tid = 0;
  m_finished.Set();
}

bool Thread::Resume() {
  if (m_started.IsSignalled()) return false;
  m_started.Set();
  return true;
}

uint32_t Thread::Wait(uint32_t ms) { return m_finished.Wait(ms); }

void Thread::Join() {
  if (!m_thread.joinable()) return;
  if (m_thread.get_id() == std::this_thread::get_id()) m_thread.detach();  // destroyed by its own body
  else m_thread.join();
}

bool Thread::SetPriority(int priority) {
  m_priority = priority;
  // m_tid is nonzero only while Run is active. Before that, Run picks up the stored value as it
  // starts.
  if (int tid = m_tid.load()) ApplyPriority(tid, priority);
  return true;
}

}  // namespace plat

uint32_t WaitForSingleObject(plat::Waitable* object, uint32_t ms) { return object ? object->Wait(ms) : WAIT_FAILED; }
