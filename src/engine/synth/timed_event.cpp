/*
 * Fires a timed event along its target connector's links, or else to its owner.
 */
#include "engine/timed_event.h"

#include "model/connector.h"
#include "model/inst.h"

CTimedEventBase::~CTimedEventBase() = default;

void CTimedEventBase::Fire() {
  // A set target takes precedence, so the tag is ignored.
  if (m_target) {
    m_target->T_Event(this);
  } else if (m_owner) {
    m_owner->T_Event(this, m_tag);
  }
}
