// The float maths components.
#include "prims/float_maths.h"

#include <cmath>

#include "model/connector.h"
#include "model/factory.h"
#include "prims/forward_trigger.h"

namespace {

// A missing input reads as 0.
float PullInput(CInst& c, size_t index, int32_t stamp) {
  return index < c.GetInputCount() ? c.Inputs()[index]->R2L_GetFloat(stamp) : 0.0f;
}

// True only for a change on input 0 when that input exists and is no longer linked.
bool Unlinked(CInst& c, int32_t index) { return index == 0 && c.GetInputCount() > 0 && !c.Inputs()[0]->IsLinked(); }

}  // namespace

// ---- CInstFloatMaths ----

CInstFloatMaths::CInstFloatMaths(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(ComponentBorneTypeId(typeId), engine, parent, x, y) {}

// Picked by the instance's type id, 410 to 418; other ids give 0.
float CInstFloatMaths::Apply(int typeId, float x) {
  const double d = x;
  switch (typeId) {
    case 410: return static_cast<float>(std::sin(d));
    case 411: return static_cast<float>(std::cos(d));
    case 412: return static_cast<float>(std::tan(d));
    // Outside [-1, 1] asin and acos give 0 instead of NaN.
    case 413: return d >= -1.0 && d <= 1.0 ? static_cast<float>(std::asin(d)) : 0.0f;
    case 414: return d >= -1.0 && d <= 1.0 ? static_cast<float>(std::acos(d)) : 0.0f;
    case 415: return static_cast<float>(std::atan(d));
    case 416: return static_cast<float>(std::sinh(d));
    case 417: return static_cast<float>(std::cosh(d));
    case 418: return static_cast<float>(std::tanh(d));
    default: return 0.0f;
  }
}

void CInstFloatMaths::Recompute(int32_t stamp) { m_value = Apply(GetTypeId(), PullInput(*this, 0, stamp)); }

void CInstFloatMaths::L2R_TriggerId(int32_t stamp, int16_t) {
  if (!IsNewEventStamp(stamp, m_lastStamp)) return;
  Recompute(stamp);
  ForwardTrigger(*this, stamp);
}

float CInstFloatMaths::R2L_GetFloat(int32_t stamp, int16_t) {
  // Under -2 the first pull adopts its stamp and computes.
  if (m_lastStamp == -2) {
    m_lastStamp = stamp;
    Recompute(stamp);
  } else if (stamp != m_lastStamp) {
    Recompute(stamp);
  }
  return m_value;
}

void CInstFloatMaths::OnInputLinksChanged(int32_t index) {
  // Once input 0 loses its link, the value is recomputed at once from the unlinked input under a
  // fresh stamp.
  if (Unlinked(*this, index)) Recompute(NewEventStamp());
}

// ---- CInstFloatLog ----

CInstFloatLog::CInstFloatLog(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

float CInstFloatLog::Apply(float x) {
  // Zero and negative inputs give 0.
  return x <= 0.0f ? 0.0f : static_cast<float>(std::log10(static_cast<double>(x)));
}

void CInstFloatLog::L2R_TriggerId(int32_t stamp, int16_t) {
  if (!IsNewEventStamp(stamp, m_lastStamp)) return;
  m_value = Apply(PullInput(*this, 0, stamp));
  ForwardTrigger(*this, stamp);
}

float CInstFloatLog::R2L_GetFloat(int32_t stamp, int16_t) {
  // Only the first pull under -2 computes; later pulls return the value from the last trigger.
  if (m_lastStamp == -2) {
    m_lastStamp = stamp;
    m_value = Apply(PullInput(*this, 0, stamp));
  }
  return m_value;
}

void CInstFloatLog::OnInputLinksChanged(int32_t index) {
  // Unlinking input 0 sets 0 directly rather than the log of the input.
  if (Unlinked(*this, index)) m_value = 0.0f;
}

// ---- CInstFloatInv, CInstFloatInvert ----

CInstFloatPerPull::CInstFloatPerPull(int typeId, CSynth* engine, CInstCustom* parent, int x, int y,
                                     float (*f)(float))
    : CInst(typeId, engine, parent, x, y), m_f(f) {}

void CInstFloatPerPull::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTriggerOnce(*this, stamp, m_lastStamp); }

// Nothing is cached: every pull applies m_f to a fresh pull of input 0.
float CInstFloatPerPull::R2L_GetFloat(int32_t stamp, int16_t) { return m_f(PullInput(*this, 0, stamp)); }

// ---- CInstFloatPow ----

CInstFloatPow::CInstFloatPow(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

void CInstFloatPow::Recompute(int32_t stamp) {
  // Input 1 is the base and input 0 the exponent: 2 on input 1 and 3 on input 0 give 8.
  const double base = PullInput(*this, 1, stamp);
  const double exponent = PullInput(*this, 0, stamp);
  m_value = static_cast<float>(std::pow(base, exponent));
}

void CInstFloatPow::L2R_TriggerId(int32_t stamp, int16_t) {
  // Triggers are tracked by m_triggerStamp, pulls separately by m_pullStamp.
  if (!IsNewEventStamp(stamp, m_triggerStamp)) return;
  Recompute(stamp);
  ForwardTrigger(*this, stamp);
}

float CInstFloatPow::R2L_GetFloat(int32_t stamp, int16_t) {
  if (m_triggerStamp == -2) {
    m_triggerStamp = m_pullStamp = stamp;
    Recompute(stamp);
  } else if (stamp != m_pullStamp) {
    m_pullStamp = stamp;
    // A new pull stamp recomputes only when it differs from the trigger's and IsDuringFanOut() is
    // true; otherwise the cached value answers.
    if (stamp != m_triggerStamp && IsDuringFanOut()) Recompute(stamp);
  }
  return m_value;
}

// ---- CInstFloatToTrigger ----

CInstFloatToTrigger::CInstFloatToTrigger(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

// Every trigger is passed on, with no stamp check.
void CInstFloatToTrigger::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }
