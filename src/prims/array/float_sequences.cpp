// The float history and the slide (the queue and stack are the shared protocol's).
#include "prims/float_sequences.h"

#include <cmath>
#include <new>

#include "engine/synth.h"
#include "model/connector.h"
#include "platform/diagnostics.h"
#include "platform/engine_lock.h"

using prims::InputOf;
using prims::SendOutputs;

// ---- CInstFloatArrayHistory ----

void CInstFloatArrayHistory::RebuildOldest() { m_oldest.assign(m_newest.rbegin(), m_newest.rend()); }

// Index 0 resizes the history from input 0. Index 2 pushes input 1 as the newest value, keeping
// the size.
void CInstFloatArrayHistory::L2R_TriggerId(int32_t stamp, int16_t index) {
  if (index == 0) {
    CConnectorIn* in = InputOf(*this, 0);
    const int32_t pulled = in ? in->R2L_GetInt(stamp) : 0;
    size_t size = pulled > 0 ? static_cast<size_t>(pulled) : 0;
    if (size > prims::kMaxArrayElements) size = prims::kMaxArrayElements;
    const size_t before = m_newest.size();
    try {
      // Growing pads zeros at the oldest end and shrinking drops the oldest. For example, [a,b,c]
      // resized to 5 becomes [a,b,c,0,0].
      if (size != before) m_newest.resize(size, 0.0f);
      RebuildOldest();
    } catch (const std::bad_alloc&) {
      // On failure the history keeps the smaller of the old and new sizes, and nothing is sent.
      m_newest.resize(before < size ? before : size);
      RebuildOldest();
      return;
    }
    // An unchanged size sends nothing; a shrink renews the event stamp before sending.
    if (size > before) {
      SendOutputs(*this, stamp, {0});
    } else if (size < before) {
      RenewEventStamp(stamp);
      SendOutputs(*this, stamp, {0});
    }
  } else if (index == 2) {
    CConnectorIn* in = InputOf(*this, 1);
    const float v = in ? in->R2L_GetFloat(stamp) : 0.0f;
    // With size 0 the value is discarded, but the output is still sent.
    if (!m_newest.empty()) {
      m_newest.pop_back();
      m_newest.insert(m_newest.begin(), v);
    }
    RebuildOldest();
    RenewEventStamp(stamp);
    SendOutputs(*this, stamp, {0});
  }
}

CFloatArray* CInstFloatArrayHistory::R2L_GetFloatArray(int32_t stamp, int16_t) {
  CConnectorIn* in = InputOf(*this, 3);
  // Input 3, when true, selects the oldest-first copy.
  return in && in->R2L_GetBoolean(stamp) ? &m_oldest : &m_newest;
}

void CInstFloatArrayHistory::LoadData(CArchive& ar, int32_t) {
  // m_oldest is derived state and is rebuilt here, not loaded.
  m_newest = prims::ReadElements<float>(ar);
  RebuildOldest();
}

void CInstFloatArrayHistory::SaveData(CArchive& ar) {
  prims::WriteElements<float>(ar, m_newest.begin(), m_newest.end(), m_newest.size());
}

// ---- CInstFloatSlide ----

CInstFloatSlide::CInstFloatSlide(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), IAboutToCloseListener(engine) {
  // The destructor and RemoveFromSchematic undo these registrations in reverse order.
  RegisterInParent();
  SetListenerOwner(GetSynth());
  IAboutToCloseListener::Register();
  RegisterInSynthList();
}

CInstFloatSlide::~CInstFloatSlide() {
  // The timer stops before unregistering, so no tick reaches a half-destroyed component.
  Stop();
  IAboutToCloseListener::Unregister();
  UnregisterFromParent();
}

void CInstFloatSlide::Start() {
  if (m_timer || m_current == m_target || m_step == 0 || m_period == 0) return;
  if (std::isnan(m_target) || std::isnan(m_step)) return;
  m_timer = std::make_unique<CWindowsTimer>(m_period, this);
}

void CInstFloatSlide::Stop() { m_timer.reset(); }

void CInstFloatSlide::L2R_TriggerId(int32_t stamp, int16_t index) {
  CConnectorIn* in = InputOf(*this, index);
  switch (index) {
    case 0:
      Stop();
      m_target = in ? in->R2L_GetFloat(stamp) : 0.0f;
      // The first target jumps there at once and sends. Later targets restart the slide from the
      // current value.
      if (!m_started) {
        m_current = m_target;
        m_started = true;
        RenewEventStamp(stamp);
        SendOutputs(*this, stamp, {0});
        return;
      }
      Start();
      return;
    case 1: {
      Stop();
      const int32_t period = in ? in->R2L_GetInt(stamp) : 0;
      // A negative period becomes 0, which keeps Start from running.
      m_period = period > 0 ? period : 0;
      Start();
      return;
    }
    case 2:
      m_step = in ? in->R2L_GetFloat(stamp) : 0.0f;
      Start();
      return;
    // Setting the current value neither sends nor stops a running slide; the next tick moves on
    // from it.
    case 3: m_current = in ? in->R2L_GetFloat(stamp) : 0.0f; return;
    default: return;
  }
}

float CInstFloatSlide::R2L_GetFloat(int32_t, int16_t) { return m_current; }

void CInstFloatSlide::OnInputLinksChanged(int32_t index) {
  if (index < 0 || index > 2) return;
  CConnectorIn* in = InputOf(*this, index);
  // Unlinking the target, period or step input stops the slide.
  if (!in || !in->IsLinked()) Stop();
}

void CInstFloatSlide::ReLinkStreamInputs() {
  CConnectorIn* target = InputOf(*this, 0);
  CConnectorIn* period = InputOf(*this, 1);
  CConnectorIn* step = InputOf(*this, 2);
  // On relink the output jumps to the target with no slide, and no timer is started here.
  m_current = m_target = target ? target->R2L_GetFloat(NewEventStamp()) : 0.0f;
  m_started = true;
  const int32_t p = period ? period->R2L_GetInt(NewEventStamp()) : 0;
  m_period = p > 0 ? p : 0;
  m_step = step ? step->R2L_GetFloat(NewEventStamp()) : 0.0f;
}

void CInstFloatSlide::Deactivate() {
  CInst::Deactivate();
  Stop();
}

void CInstFloatSlide::RemoveFromSchematic() {
  // The links are suspended first: their change notices may trigger the inputs, and a slide
  // started by them must not keep ticking once the component is out of the schematic.
  CInst::RemoveFromSchematic();
  Deactivate();
  IAboutToCloseListener::Unregister();
  UnregisterFromParent();
}

void CInstFloatSlide::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  // This mirrors RemoveFromSchematic in reverse order.
  Activate();
  SetListenerOwner(GetSynth());
  IAboutToCloseListener::Register();
  RegisterInParent();
}

void CInstFloatSlide::OnTimer() {
  if (!m_timer) {
    MessageBox(nullptr, "Error: Timer trigger when inactive", "", 0);
    return;
  }
  CSynth* engine = GetSynth();
  // The engine lock first: the send may reach code that takes it, and no thread may wait for it
  // while holding the view mutex.
  CEngineLock engineLock;
  if (engine) engine->LockViewMutex();
  // The step's sign is ignored; the direction comes from target − current. For example, current 0,
  // target 1 and step −0.3 give 0.3, 0.6, 0.9, then 1.2, clamped to 1, where the timer stops.
  float d = std::fabs(m_step);
  if (m_target < m_current) d = -d;
  m_current += d;
  if ((d > 0 && m_current > m_target) || (d < 0 && m_current < m_target)) m_current = m_target;
  if (m_current == m_target || m_step == 0 || std::isnan(m_current)) Stop();
  // Each tick sends with a fresh event stamp.
  SendOutputs(*this, NewEventStamp(), {0});
  if (engine) engine->UnlockViewMutex();
}
