// The area components.
#include "prims/areas.h"

#include <algorithm>

#include "model/connector.h"
#include "prims/element_protocols.h"
#include "prims/forward_trigger.h"

using prims::InputOf;

namespace {

// Null when the input is unlinked or has no area.
CRectF* PullArea(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = InputOf(c, index);
  return in ? in->R2L_GetArea(stamp) : nullptr;
}

// 0 when the input is unlinked.
float PullFloat(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = InputOf(c, index);
  return in ? in->R2L_GetFloat(stamp) : 0.0f;
}

}  // namespace

// ---- CInstAreaToFloat ----

CInstAreaToFloat::CInstAreaToFloat(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

void CInstAreaToFloat::Update(int32_t stamp) {
  // Without an incoming area the last one is kept.
  if (const CRectF* a = PullArea(*this, 0, stamp)) m_area = *a;
}

void CInstAreaToFloat::L2R_TriggerId(int32_t stamp, int16_t) {
  Update(stamp);
  prims::SendOutputs(*this, stamp, {0, 1, 2, 3});
}

float CInstAreaToFloat::R2L_GetFloat(int32_t stamp, int16_t index) {
  // Each read pulls the input again before answering.
  Update(stamp);
  switch (index) {
    case 0: return m_area.x;
    case 1: return m_area.y;
    case 2: return m_area.w;
    case 3: return m_area.h;
    default: return 0.0f;
  }
}

// ---- CInstFloatToArea ----

CInstFloatToArea::CInstFloatToArea(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

void CInstFloatToArea::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }

CRectF* CInstFloatToArea::R2L_GetArea(int32_t stamp, int16_t) {
  // All four values are pulled on every request; unlinked inputs give 0.
  m_area.x = PullFloat(*this, 0, stamp);
  m_area.y = PullFloat(*this, 1, stamp);
  m_area.w = PullFloat(*this, 2, stamp);
  m_area.h = PullFloat(*this, 3, stamp);
  return &m_area;
}

// ---- CInstAreaUnion ----

CInstAreaUnion::CInstAreaUnion(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

// A trigger is forwarded once per stamp.
void CInstAreaUnion::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTriggerOnce(*this, stamp, m_lastStamp); }

CRectF* CInstAreaUnion::R2L_GetArea(int32_t stamp, int16_t) {
  CRectF* a = PullArea(*this, 0, stamp);
  // With one side missing the other is returned as it comes, possibly null.
  if (!a) return PullArea(*this, 1, stamp);
  const CRectF first = *a;  // the second pull may reuse the first source's area
  CRectF* b = PullArea(*this, 1, stamp);
  if (!b) return a;
  // Smallest box holding both: {0, 0, 10, 10} and {5, 5, 10, 10} give {0, 0, 15, 15}.
  const float x = std::min(first.x, b->x);
  const float y = std::min(first.y, b->y);
  const float right = std::max(first.x + first.w, b->x + b->w);
  const float bottom = std::max(first.y + first.h, b->y + b->h);
  m_area = CRectF{x, y, right - x, bottom - y};
  return &m_area;
}
