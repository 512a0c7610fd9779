#include "engine/scheduler.h"

#include <algorithm>
#include <vector>

#include "engine/time_calls.h"
#include "platform/clock.h"
#include "platform/engine_lock.h"
#include "platform/mm_timer.h"

// ---- heap ----

void TimedEventHeap::Push(CTimedEventBase* event) {
  m_entries.push_back({event->GetTime(), event->GetSequence(), event});
  SiftUp(m_entries.size() - 1);
}

void TimedEventHeap::SiftUp(size_t i) {
  Entry moving = m_entries[i];
  while (i > 0) {
    size_t parent = (i - 1) / 2;
    if (!Before(moving, m_entries[parent])) break;
    m_entries[i] = m_entries[parent];
    i = parent;
  }
  m_entries[i] = moving;
}

void TimedEventHeap::SiftDown(size_t i) {
  const size_t n = m_entries.size();
  Entry moving = m_entries[i];
  for (;;) {
    size_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && Before(m_entries[child + 1], m_entries[child])) ++child;
    if (!Before(m_entries[child], moving)) break;
    m_entries[i] = m_entries[child];
    i = child;
  }
  m_entries[i] = moving;
}

CTimedEventBase* TimedEventHeap::Pop() {
  if (m_entries.empty()) return nullptr;
  CTimedEventBase* top = m_entries.front().event;
  m_entries.front() = m_entries.back();
  m_entries.pop_back();
  if (!m_entries.empty()) SiftDown(0);
  return top;
}

CTimedEventBase* TimedEventHeap::PopDue(double limit, bool strictlyBefore) {
  if (m_entries.empty()) return nullptr;
  double t = m_entries.front().time;
  if (strictlyBefore ? !(t < limit) : !(t <= limit)) return nullptr;
  return Pop();
}

std::vector<CTimedEventBase*> TimedEventHeap::TakeAll() {
  std::vector<CTimedEventBase*> all;
  all.reserve(m_entries.size());
  while (CTimedEventBase* e = Pop()) all.push_back(e);
  return all;
}

// ---- scheduler ----

namespace {

// The component an event belongs to: the owner of its target connector, else its owner.
CInst* EventComponent(CTimedEventBase* e) {
  if (CConnectorBase* target = e->GetTarget()) return GetTimeCalls().connectorOwner(target);
  return e->GetOwner();
}

void Release(CTimedEventBase* e, bool deleteAtOnce) { GetTimeCalls().releaseEvent(e, deleteAtOnce); }

}  // namespace

CTimedEventScheduler::CTimedEventScheduler(CSynth* owner) : m_lastBlockTime(timeGetTime()), m_owner(owner) {
  m_timerId = timeSetEvent(10, 0, SchedulerTimerCallback, reinterpret_cast<uintptr_t>(this),
                           TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
}

CTimedEventScheduler::~CTimedEventScheduler() {
  {
    std::lock_guard<std::mutex> lock(m_heapMutex);
    m_stopped.store(true);
  }
  // Synchronous: once the kill returns no callback runs or will run. The callback only try-locks
  // the engine, so a destruction under g_engineMutex cannot wait for it forever.
  m_stopTimerRequested.store(true);
  if (m_timerId) timeKillEvent(m_timerId);
  m_timerId = 0;
  Flush();
}

void CTimedEventScheduler::SchedulerTimerCallback(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  auto* self = reinterpret_cast<CTimedEventScheduler*>(user);
  if (self->m_stopTimerRequested.load()) return;
  self->DispatchOnTimer();
}

void CTimedEventScheduler::Stop() {
  std::lock_guard<std::mutex> lock(m_heapMutex);
  m_stopped.store(true);
}

void CTimedEventScheduler::PushAudioEvent(CTimedEventBase* event) {
  if (!event) return;
  std::lock_guard<std::mutex> lock(m_heapMutex);
  m_audioHeap.Push(event);
}

void CTimedEventScheduler::PushGuiEvent(CTimedEventBase* event) {
  if (!event) return;
  std::lock_guard<std::mutex> lock(m_heapMutex);
  m_guiHeap.Push(event);
}

size_t CTimedEventScheduler::AudioEventCount() const {
  std::lock_guard<std::mutex> lock(m_heapMutex);
  return m_audioHeap.Size();
}

size_t CTimedEventScheduler::GuiEventCount() const {
  std::lock_guard<std::mutex> lock(m_heapMutex);
  return m_guiHeap.Size();
}

CTimedEventBase* CTimedEventScheduler::PopAudioDue(double limit) {
  std::lock_guard<std::mutex> lock(m_heapMutex);
  return m_audioHeap.PopDue(limit);
}

void CTimedEventScheduler::FireAudioEvent(CTimedEventBase* event, int& fired) {
  m_clock.store(event->GetTime(), std::memory_order_release);
  event->Fire();
  if (++fired > kOverloadLimit)
    if (CInst* component = EventComponent(event)) GetTimeCalls().switchOffIfScript(component);
  Release(event, false);
}

// Fires the audio-clock events due up to the block end, rendering one sample at a time while an
// event is still ahead; returns the first sample not rendered. The clock ends at the block end.
template <class RenderSample>
int CTimedEventScheduler::RunBlockEvents(int sampleCount, RenderSample renderSample) {
  const double period = 1.0 / static_cast<double>(GetTimeCalls().sampleRate(m_owner));
  double sampleTime = GetClock();
  const double blockEnd = sampleTime + sampleCount * period;
  int i = 0;
  int fired = 0;
  while (CTimedEventBase* event = PopAudioDue(blockEnd)) {
    while (i < sampleCount && event->GetTime() > sampleTime) {
      renderSample(i);
      sampleTime += period;
      ++i;
    }
    FireAudioEvent(event, fired);
  }
  m_clock.store(blockEnd, std::memory_order_release);
  return i;
}

void CTimedEventScheduler::DispatchHostBlock(float** outputs, int firstSample, int sampleCount, bool replace) {
  if (m_stopped.load()) return;
  m_lastBlockTime.store(timeGetTime());
  const TimeCalls& c = GetTimeCalls();
  int i = RunBlockEvents(sampleCount, [&](int s) {
    if (!c.processingSuspended(m_owner)) c.renderHostOutput(m_owner, outputs, firstSample + s, 1, replace);
  });
  if (i < sampleCount && !c.processingSuspended(m_owner))
    c.renderHostOutput(m_owner, outputs, firstSample + i, sampleCount - i, replace);
  c.updateSoundProcesses(m_owner, sampleCount);
}

void CTimedEventScheduler::DispatchAsioBlock(float** buffers, int sampleCount, int bufferCount) {
  if (m_stopped.load()) return;
  m_lastBlockTime.store(timeGetTime());
  const TimeCalls& c = GetTimeCalls();
  const bool silent = c.processingSuspended(m_owner) || !c.deviceCodeReady(m_owner, TimeDevice::Asio);
  if (silent && buffers)
    for (int b = 0; b < bufferCount; ++b)
      if (buffers[b]) std::fill(buffers[b], buffers[b] + std::max(sampleCount, 0), 0.0f);
  c.endPointsBeforeDeviceBlock(m_owner, sampleCount);
  int i = RunBlockEvents(sampleCount, [&](int s) {
    if (!silent) c.deviceProcess(m_owner, TimeDevice::Asio, s, 1, bufferCount);
  });
  if (!silent && i < sampleCount) c.deviceProcess(m_owner, TimeDevice::Asio, i, sampleCount - i, bufferCount);
  c.endPointsAfterDeviceBlock(m_owner, sampleCount);
  c.updateSoundProcesses(m_owner, sampleCount);
  if (!silent) c.asioCopyOut(m_owner, buffers, sampleCount, bufferCount);
}

void CTimedEventScheduler::DispatchDirectSoundBlock(int16_t* buffer, int frameCount) {
  if (m_stopped.load()) return;
  m_lastBlockTime.store(timeGetTime());
  const TimeCalls& c = GetTimeCalls();
  const bool silent = c.processingSuspended(m_owner) || !c.deviceCodeReady(m_owner, TimeDevice::DirectSound);
  if (silent && buffer) std::fill(buffer, buffer + 2 * std::max(frameCount, 0), int16_t{0});
  int i = RunBlockEvents(frameCount, [&](int s) {
    if (!silent) c.deviceProcess(m_owner, TimeDevice::DirectSound, s, 1, 2);
  });
  if (!silent && i < frameCount) c.deviceProcess(m_owner, TimeDevice::DirectSound, i, frameCount - i, 2);
  c.updateSoundProcesses(m_owner, frameCount);
  if (!silent) c.directSoundCopyOut(m_owner, buffer, frameCount);
}

void CTimedEventScheduler::DispatchOnTimer() {
  if (m_stopped.load()) return;
  // While blocks arrive the audio thread owns the clock (difference form: safe across the wrap).
  if (m_audioDrivesClock.load() && timeGetTime() - m_lastBlockTime.load() < kAudioHoldMs) return;
  // Events fire under the engine lock, as in a block. When the engine is busy, skip this tick: the
  // wall time not yet covered is taken by the next one.
  std::unique_lock<std::recursive_mutex> engine(g_engineMutex, std::try_to_lock);
  if (!engine.owns_lock() || m_stopped.load()) return;

  uint32_t lastBlock = m_lastBlockTime.load();
  if (m_lastTimerTime.load() < lastBlock) m_lastTimerTime.store(lastBlock);  // never replay audio's time
  uint32_t now = timeGetTime();
  double target = GetClock() + static_cast<uint32_t>(now - m_lastTimerTime.load()) * 0.001;
  m_lastTimerTime.store(now);
  int fired = 0;
  while (CTimedEventBase* event = PopAudioDue(target)) FireAudioEvent(event, fired);
  m_clock.store(target, std::memory_order_release);
}

void CTimedEventScheduler::DispatchGuiEvents() {
  const TimeCalls& c = GetTimeCalls();
  if (!m_stopped.load()) {
    int count = 0;
    bool switchedOff = false;
    for (;;) {
      double clock = GetClock();
      CTimedEventBase* event;
      {
        std::lock_guard<std::mutex> lock(m_heapMutex);
        event = m_guiHeap.PopDue(clock, true);
      }
      if (!event) break;
      event->Fire();
      if (++count > kOverloadLimit && !switchedOff)
        if (CInst* component = EventComponent(event)) switchedOff = c.switchOffIfScript(component);
      Release(event, false);
    }
  }
  c.flushRedraws(m_owner);
}

void CTimedEventScheduler::RemoveEventsOf(CInst* component, bool deleteAtOnce) {
  if (!component) return;  // would match every event without owner
  std::vector<CTimedEventBase*> removed;
  {
    std::lock_guard<std::mutex> lock(m_heapMutex);
    for (TimedEventHeap* heap : {&m_audioHeap, &m_guiHeap}) {
      for (CTimedEventBase* e : heap->TakeAll()) {
        bool mine = e->GetOwner() == component ||
                    (e->GetTarget() && GetTimeCalls().connectorOwner(e->GetTarget()) == component);
        if (mine)
          removed.push_back(e);
        else
          heap->Push(e);
      }
    }
  }
  // Released outside the heap mutex: a release may delete, and a destructor may push.
  for (CTimedEventBase* e : removed) Release(e, deleteAtOnce);
}

void CTimedEventScheduler::Flush() {
  std::vector<CTimedEventBase*> all;
  {
    std::lock_guard<std::mutex> lock(m_heapMutex);
    all = m_audioHeap.TakeAll();
    for (CTimedEventBase* e : m_guiHeap.TakeAll()) all.push_back(e);
  }
  for (CTimedEventBase* e : all) Release(e, false);
}
