/*
 * Numbers each timed event from one process-wide counter and fires it at its target connector,
 * else at its owner.
 */
#include "engine/timed_event.h"

#include "engine/time_calls.h"

std::atomic<int64_t> g_timedEventSequence{0};

CTimedEventBase::CTimedEventBase(CInst* owner, double time)
    : m_time(time), m_sequence(g_timedEventSequence.fetch_add(1, std::memory_order_relaxed)), m_owner(owner) {}

void CTimedEventBase::Fire() {
  // An event with neither a target nor an owner does nothing when fired.
  if (m_target)
    GetTimeCalls().connectorEvent(m_target, this);
  else if (m_owner)
    GetTimeCalls().componentEvent(m_owner, this, static_cast<int>(m_tag));
}
