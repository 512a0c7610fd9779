// The View forwarding of the view bases and the deferred redraw of CInstDrawRedraw.
#include "gui/view_base.h"

#include "engine/host_change.h"
#include "engine/run_state.h"
#include "engine/synth.h"
#include "gui/bitmap_store.h"
#include "model/connector.h"
#include "platform/run_loop.h"

// ---- forwarding: downward to output 0, upward to input 0 ----

#define QX_VIEW_DOWN(CALL)                                  \
  if (!this->m_outputs.empty()) this->m_outputs[0]->CALL;
// DOWN forwards only to output 0 and does nothing without outputs. UP returns NEUTRAL when there
// are no inputs: void() for void methods, nullptr for pointers. The arrival index is dropped in
// both.
#define QX_VIEW_UP(CALL, NEUTRAL)                           \
  return this->m_inputs.empty() ? NEUTRAL : this->m_inputs[0]->CALL;

// The index is unnamed because the input a draw arrives at does not matter. The graphics,
// position, scale and clip go on unchanged.
template <class Base>
void CViewForwarding<Base>::L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t,
                                     const CRectF* clip) {
  QX_VIEW_DOWN(L2R_Draw(stamp, g, x, y, scale, clip))
}
template <class Base>
void CViewForwarding<Base>::L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t) {
  QX_VIEW_DOWN(L2R_Mouse(stamp, event))
}
template <class Base>
CMousePositionInfo* CViewForwarding<Base>::L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point, int16_t) {
  // Written out, since the DOWN macro returns nothing.
  return this->m_outputs.empty() ? nullptr : this->m_outputs[0]->L2R_GetMousePositionInfo(stamp, point);
}
template <class Base>
void CViewForwarding<Base>::L2R_GetGuiItems(int32_t stamp, CGuiItemList& items, int16_t) {
  QX_VIEW_DOWN(L2R_GetGuiItems(stamp, items))
}
template <class Base>
void CViewForwarding<Base>::L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list, int16_t) {
  QX_VIEW_DOWN(L2R_GetWirelessOuts(stamp, list))
}
template <class Base>
void CViewForwarding<Base>::L2R_ViewAreaChanged(int32_t stamp, int16_t) {
  QX_VIEW_DOWN(L2R_ViewAreaChanged(stamp))
}

template <class Base>
void CViewForwarding<Base>::R2L_Invalidate(int32_t stamp, int16_t) {
  QX_VIEW_UP(R2L_Invalidate(stamp), void())
}
template <class Base>
void CViewForwarding<Base>::R2L_InvalidateArea(int32_t stamp, const CRectF& area, int16_t) {
  QX_VIEW_UP(R2L_InvalidateArea(stamp, area), void())
}
template <class Base>
CRectF* CViewForwarding<Base>::R2L_GetViewArea(int32_t stamp, int16_t) {
  QX_VIEW_UP(R2L_GetViewArea(stamp), nullptr)
}
template <class Base>
CSchematicControlArea* CViewForwarding<Base>::R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor, int16_t) {
  QX_VIEW_UP(R2L_GetWndArea(stamp, area, factor), nullptr)
}
// The link argument is not passed on; the connector call takes only the stamp.
template <class Base>
void CViewForwarding<Base>::R2L_CaptureMouse(int32_t stamp, CLink*, int16_t) {
  QX_VIEW_UP(R2L_CaptureMouse(stamp), void())
}
template <class Base>
void CViewForwarding<Base>::R2L_ReleaseMouse(int32_t stamp, int16_t) {
  QX_VIEW_UP(R2L_ReleaseMouse(stamp), void())
}
template <class Base>
CInstModuleGui* CViewForwarding<Base>::R2L_GetModuleGui(int32_t stamp, int16_t) {
  QX_VIEW_UP(R2L_GetModuleGui(stamp), nullptr)
}

#undef QX_VIEW_DOWN
#undef QX_VIEW_UP

// These match the extern declarations in the header, so other units link to these instantiations
// instead of making their own.
template class CViewForwarding<CInst>;
template class CViewForwarding<CInstTicker10>;

// ---- deferred redraw ----

void CInstDrawRedraw::RequestRedraw() {
  // Without an engine, an earlier pending request is also cleared, so nothing fires on a later
  // tick.
  CSynth* engine = GetSynth();
  if (!engine) {
    m_pending.store(false, std::memory_order_release);
    return;
  }
  // Off the UI thread nothing of the engine is read here: the tick applies the suspension.
  const bool uiThread = plat::UiRunLoop().IsLockedByCurrentThread();
  if (uiThread && engine->IsSuspended()) {
    m_pending.store(false, std::memory_order_release);
    return;
  }
  // The flag only marks a redraw as pending. Several requests before one tick merge into a single
  // redraw within about 10 ms.
  if (!uiThread || g_hostChangeActive) {
    m_pending.store(true, std::memory_order_release);
    return;
  }
  // The flag is cleared before RedrawNow. A request set by another thread during the redraw stays
  // pending for the next tick.
  m_pending.store(false, std::memory_order_release);
  RedrawNow();
}

void CInstDrawRedraw::Tick() {
  // The exchange reads and clears the flag in one step, so a request arriving after it is kept for
  // the next tick rather than lost. The flag stays cleared even when the checks below skip the
  // redraw.
  if (!m_pending.exchange(false, std::memory_order_acq_rel)) return;
  CSynth* engine = GetSynth();
  if (!engine || engine->IsSuspended()) return;
  const int mode = GetRunMode();
  if (mode == 0 || mode == 1 || engine->IsEditorOpen()) RedrawNow();
}

CBitmapStore& GetBitmapStoreOf(CInst& component) {
  CSynth* engine = component.GetSynth();
  // Without an engine, the global store is returned by reference and shared by all such
  // components.
  return engine ? engine->GetBitmapStore() : g_globalBitmapStore;
}
