// The redraw components: whole-view and area redraw triggers, the redraw limiter and the
// suspended state.
#include <algorithm>

#include "engine/host_change.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/synth.h"
#include "gui/interact_components.h"
#include "model/connector.h"
#include "platform/run_loop.h"

// True when the calling thread does not hold the UI run loop's lock, or while a host change is
// active. The area trigger then records its area for a later merge, and the limiter opens its
// window.
bool IsRedrawDeferred() { return !plat::UiRunLoop().IsLockedByCurrentThread() || g_hostChangeActive; }

namespace {

// The engine's view mutex around an upward request, when there is an engine.
class ViewMutexScope {
 public:
  // Locks on construction and unlocks on destruction, only when an engine was given. Copying is
  // deleted so each lock is released exactly once.
  explicit ViewMutexScope(CSynth* s) : m_s(s) {
    if (m_s) m_s->LockViewMutex();
  }
  ~ViewMutexScope() {
    if (m_s) m_s->UnlockViewMutex();
  }
  ViewMutexScope(const ViewMutexScope&) = delete;
  ViewMutexScope& operator=(const ViewMutexScope&) = delete;

 private:
  CSynth* m_s;
};

}  // namespace

// ---- the immediate flag ----

CInstRedrawTrigger::CInstRedrawTrigger(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstDrawRedraw(typeId, engine, parent, x, y) {
  RegisterInSynthList();
}

void CInstRedrawTrigger::PullImmediate(int32_t stamp) {
  // A negative index turns into a huge size_t and fails the bounds test, so a missing immediate
  // input reads as false.
  const size_t i = static_cast<size_t>(ImmediateInput());
  m_immediate.store(i < m_inputs.size() && m_inputs[i]->R2L_GetBoolean(stamp), std::memory_order_release);
}

// Relinked stream inputs may change the immediate value, so it is read again with a fresh stamp.
void CInstRedrawTrigger::ReLinkStreamInputs() { PullImmediate(NewEventStamp()); }

void CInstRedrawTrigger::OnInputLinksChanged(int32_t index) {
  CInstDrawRedraw::OnInputLinksChanged(index);
  // The base handling runs first; the flag is re-read only when the changed input is the immediate
  // one.
  if (index == ImmediateInput()) PullImmediate(NewEventStamp());
}

// ---- whole view ----

void CInstDrawInvalidate::L2R_TriggerId(int32_t stamp, int16_t index) {
  // The immediate input only refreshes the flag and never causes a redraw by itself.
  if (index == ImmediateInput()) {
    PullImmediate(stamp);
    return;
  }
  // Only input 1 triggers. With the flag on, the whole view is invalidated at once under the view
  // mutex; otherwise a redraw is requested for later.
  if (index != 1) return;
  if (IsImmediate()) {
    RedrawNow();
  } else {
    RequestRedraw();
  }
}

void CInstDrawInvalidate::RedrawNow() {
  ViewMutexScope lock(GetSynth());
  if (!m_inputs.empty()) m_inputs[0]->R2L_Invalidate(NewEventStamp());
}

// ---- area ----

void CInstDrawInvalidateArea::L2R_TriggerId(int32_t stamp, int16_t index) {
  if (index == ImmediateInput()) {
    PullImmediate(stamp);
    return;
  }
  // Only input 2 triggers the area redraw.
  if (index != 2) return;
  if (IsImmediate()) {
    RedrawNow();
    return;
  }
  // While a redraw is already pending the area is not recorded, so RedrawNow reads the area input
  // as it is at that time.
  if (IsRedrawPending()) return;
  if (IsRedrawDeferred() && m_inputs.size() > 1) {
    if (const CRectF* area = m_inputs[1]->R2L_GetArea(stamp)) {
      std::lock_guard<std::mutex> lock(m_rectLock);
      m_rect = *area;
      m_marked.store(true, std::memory_order_release);
    }
  }
  RequestRedraw();
}

void CInstDrawInvalidateArea::RedrawNow() {
  ViewMutexScope lock(GetSynth());
  const int32_t stamp = NewEventStamp();
  // Without an area input, the last stored rectangle is sent unchanged.
  const CRectF* area = m_inputs.size() > 1 ? m_inputs[1]->R2L_GetArea(stamp) : nullptr;
  CRectF send;
  {
    std::lock_guard<std::mutex> rectLock(m_rectLock);
    if (area) {
      // A marked area is merged with the present one. For example, a marked (0,0,10,10) and a
      // present (5,5,10,10) give left 0, top 0, right 15, bottom 15, which is (0,0,15,15).
      if (m_marked.load(std::memory_order_acquire)) {
        const float left = std::min(m_rect.x, area->x), top = std::min(m_rect.y, area->y);
        const float right = std::max(m_rect.x + m_rect.w, area->x + area->w);
        const float bottom = std::max(m_rect.y + m_rect.h, area->y + area->h);
        m_rect = CRectF{left, top, right - left, bottom - top};
      } else {
        m_rect = *area;
      }
      m_marked.store(false, std::memory_order_release);
    }
    // The rectangle is copied under the lock and sent after the lock is released.
    send = m_rect;
  }
  if (!m_inputs.empty()) m_inputs[0]->R2L_InvalidateArea(stamp, send);
}

// ---- limiter ----

void CInstRedrawLimiter::L2R_TriggerId(int32_t, int16_t) {
  CSynth* s = GetSynth();
  // During a program change the trigger passes straight through and skips the window.
  if (s && s->GetRuntimeRegistry() && s->GetRuntimeRegistry()->m_programChange) {
    Send();
    return;
  }
  const int mode = GetRunMode();
  // In run modes 2 to 5 the trigger is dropped unless there is an engine with its editor open.
  if (mode >= 2 && mode <= 5 && (!s || !s->IsEditorOpen())) return;
  if (IsRedrawDeferred()) m_window.store(true, std::memory_order_release);
  if (!s) {
    m_window.store(false, std::memory_order_release);
    return;
  }
  // With the window closed the trigger is sent now. Inside an open window it is only marked
  // pending. For example, triggers A, B and C between two ticks: A is sent, B and C set the
  // pending flag, and Tick sends a single trigger.
  if (!m_window.load(std::memory_order_acquire)) {
    Send();
    m_sendPending.store(false, std::memory_order_release);
  } else {
    m_sendPending.store(true, std::memory_order_release);
  }
  // The window stays open until the next Tick, unless the engine is suspended, in which case the
  // next trigger is sent at once.
  m_window.store(!s->IsSuspended(), std::memory_order_release);
}

void CInstRedrawLimiter::Tick() {
  if (!m_window.load(std::memory_order_acquire)) return;
  CSynth* s = GetSynth();
  // exchange clears the pending flag, so each pending trigger is sent at most once; while
  // suspended it is dropped.
  if (s && m_sendPending.exchange(false, std::memory_order_acq_rel) && !s->IsSuspended()) Send();
  m_window.store(false, std::memory_order_release);
}

void CInstRedrawLimiter::Send() {
  // Sent without the view mutex: a component downstream may take the engine lock, which the
  // audio thread holds while it waits for the view mutex.
  if (!m_outputs.empty()) m_outputs[0]->L2R_TriggerId(NewEventStamp());
}

// ---- suspended ----

bool CInstRedrawsSuspended::R2L_GetBoolean(int32_t, int16_t) {
  CSynth* s = GetSynth();
  // Counts as suspended only when there is an engine and its suspend count is positive.
  return s && s->GetSuspendCount() > 0;
}
