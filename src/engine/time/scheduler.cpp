#include "engine/scheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/time_calls.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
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

// The period of one sample. A rate that is not finite and above 0 never reaches the clock: the
// engine refuses such rates, and any other source counts as the default rate.
double SamplePeriod(float rate) {
  constexpr double kDefaultRate = 44100.0;
  const double r = static_cast<double>(rate);
  const double period = 1.0 / (std::isfinite(r) && r > 0.0 ? r : kDefaultRate);
  return std::isfinite(period) && period > 0.0 ? period : 1.0 / kDefaultRate;
}

// What each block source does beyond rendering.
struct BlockRules {
  bool device;          // silenced while suspended or without code; copies its block out
  bool endPointPasses;  // the stream end points hear before and after the block
};

BlockRules RulesOf(TimeDevice device) {
  switch (device) {
    case TimeDevice::Asio: return {true, true};
    case TimeDevice::DirectSound: return {true, false};
    case TimeDevice::Host: break;
  }
  return {false, false};
}

void SilenceTarget(const CBlockTarget& target, int sampleCount) {
  if (sampleCount <= 0) return;
  if (target.device == TimeDevice::DirectSound) {
    if (target.interleaved) std::fill(target.interleaved, target.interleaved + 2 * sampleCount, int16_t{0});
  } else {
    target.channels.Silence(0, sampleCount);
  }
}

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

bool CTimedEventScheduler::AcceptEventTime(CTimedEventBase* event) {
  const double t = event->GetTime();
  if (std::isnan(t) || t == -std::numeric_limits<double>::infinity()) {
    event->SetTime(GetClock());
  } else if (t == std::numeric_limits<double>::infinity()) {
    OutputDebugString("Timed event dropped: its time is infinite");
    Release(event, false);
    return false;
  }
  return true;
}

void CTimedEventScheduler::PushAudioEvent(CTimedEventBase* event) {
  if (!event || !AcceptEventTime(event)) return;
  std::lock_guard<std::mutex> lock(m_heapMutex);
  m_audioHeap.Push(event);
}

void CTimedEventScheduler::PushGuiEvent(CTimedEventBase* event) {
  if (!event || !AcceptEventTime(event)) return;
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
// event is still ahead; returns the first sample not rendered. Sample i's time is the start plus
// i periods, computed afresh for each sample (summing the period would drift by rounding and let
// an event due exactly at a late sample fire a sample late). The clock ends at the block end.
template <class RenderSample>
int CTimedEventScheduler::RunBlockEvents(int sampleCount, RenderSample renderSample) {
  const double period = SamplePeriod(GetTimeCalls().sampleRate(m_owner));
  const double start = GetClock();
  const double blockEnd = start + sampleCount * period;
  int i = 0;
  int fired = 0;
  while (CTimedEventBase* event = PopAudioDue(blockEnd)) {
    while (i < sampleCount && event->GetTime() > start + i * period) {
      renderSample(i);
      ++i;
    }
    FireAudioEvent(event, fired);
  }
  m_clock.store(blockEnd, std::memory_order_release);
  return i;
}

void CTimedEventScheduler::DispatchBlock(const CBlockTarget& target, int sampleCount) {
  if (m_stopped.load()) return;
  m_lastBlockTime.store(timeGetTime());
  const TimeCalls& c = GetTimeCalls();
  const BlockRules rules = RulesOf(target.device);
  const bool silent = rules.device && (c.processingSuspended(m_owner) || !c.deviceCodeReady(m_owner, target.device));
  if (silent) SilenceTarget(target, sampleCount);
  // A host block looks at the suspension before every sample; a device block once.
  auto rendering = [&] { return rules.device ? !silent : !c.processingSuspended(m_owner); };
  if (rules.endPointPasses) c.endPointsBeforeDeviceBlock(m_owner, sampleCount);
  const int i = RunBlockEvents(sampleCount, [&](int s) {
    if (rendering()) c.renderBlock(m_owner, target, s, 1);
  });
  if (i < sampleCount && rendering()) c.renderBlock(m_owner, target, i, sampleCount - i);
  if (rules.endPointPasses) c.endPointsAfterDeviceBlock(m_owner, sampleCount);
  c.updateSoundProcesses(m_owner, sampleCount);
  if (rules.device && !silent) c.copyBlockOut(m_owner, target, sampleCount);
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
