/*
 * Carries sync events from any thread to the UI thread. Post attaches a counted reference to the
 * sender's handle and queues the event under the mutex. A 10 ms UI run-loop timer drains the
 * queue, hands each event to the handle's component through the time calls, and then deletes it.
 * The queue also installs a message pump that pumps the UI run loop only on a thread that holds
 * its lock.
 */
#include "engine/sync_event.h"

#include <algorithm>

#include "engine/folders.h"
#include "engine/time_calls.h"
#include "platform/run_loop.h"

SyncEvent::~SyncEvent() {
  if (m_handle) m_handle->Release();
}

void SyncEvent::AttachHandle(CSyncInstHandle* handle) {
  // AddRef comes before Release, so attaching the handle that is already held never drops its
  // count to zero on the way.
  if (handle) handle->AddRef();
  if (m_handle) m_handle->Release();
  m_handle = handle;
}

SyncEventSpatial::SyncEventSpatial(const uint32_t (&words)[kWords], int32_t kind) : SyncEvent(kind) {
  std::copy(words, words + kWords, m_words);
}

SyncEventQueue g_syncEventQueue;

SyncEventQueue::SyncEventQueue() {
  m_timerId = plat::UiRunLoop().SetTimer(nullptr, 0, 10, SyncEventTimerProc);
  InstallRunLoopMessagePump();
}

SyncEventQueue::~SyncEventQueue() {
  if (m_timerId) plat::UiRunLoop().KillTimer(nullptr, m_timerId);
  for (SyncEvent* e : m_events) delete e;
}

void SyncEventQueue::Post(CSyncInstHandle* handle, SyncEvent* event) {
  if (!event) return;
  // The handle is attached outside the lock, and a null event is ignored without touching the
  // handle.
  event->AttachHandle(handle);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_events.push_back(event);
  ++m_count;
}

int SyncEventQueue::Drain() {
  std::list<SyncEvent*> batch;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The swap empties the queue under the lock, and delivery runs outside it. A handler can
    // therefore post again without deadlock, and what it posts waits for the next drain.
    batch.swap(m_events);
    m_count = 0;
  }
  int handled = 0;
  const TimeCalls& calls = GetTimeCalls();
  for (SyncEvent* e : batch) {
    // An event whose handle or component is gone is deleted without being delivered and is not
    // counted.
    if (CSyncInstHandle* h = e->GetHandle())
      if (CSyncInst* component = h->GetComponent()) {
        calls.syncEvent(component, e);
        ++handled;
      }
    // Deleting the event releases its handle reference through the destructor.
    delete e;
  }
  return handled;
}

int32_t SyncEventQueue::GetCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_count;
}

void SyncEventQueue::ResetForTests() {
  std::list<SyncEvent*> doomed;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    doomed.swap(m_events);
    m_count = 0;
  }
  for (SyncEvent* e : doomed) delete e;
  // This restarts the 10 ms drain timer if it was never started or the run loop no longer has it.
  if (!m_timerId || !plat::UiRunLoop().HasTimer(nullptr, m_timerId))
    m_timerId = plat::UiRunLoop().SetTimer(nullptr, 0, 10, SyncEventTimerProc);
}

void PostSyncEvent(CSyncInstHandle* handle, SyncEvent* event) { g_syncEventQueue.Post(handle, event); }

void DrainSyncEvents() { g_syncEventQueue.Drain(); }

void SyncEventTimerProc(void*, unsigned, uintptr_t, uint32_t) { DrainSyncEvents(); }

namespace {

void PumpRunLoop(unsigned lastMessageId) {
  plat::RunLoop& loop = plat::UiRunLoop();
  // Pumping is skipped on a thread that does not hold the UI run loop's lock.
  if (loop.IsLockedByCurrentThread()) loop.Pump(lastMessageId);
}

}  // namespace

void InstallRunLoopMessagePump() { plat::SetThreadMessagePump(PumpRunLoop); }
