#pragma once
// The bases of the components that stand in a View chain (links of connector type 7, "View").
// A front panel roots the chain; draws, mouse events and the other downward operations arrive at
// a component's View input and go on through its View output, and requests (redraws, areas,
// captures, the panel) climb from a View output up through its View input.
//
// CInstViewBase passes every View operation on unchanged: downward ones arriving at any input go
// to output 0, upward ones arriving from any output go to input 0 (answering what input 0
// answers). A drawing component overrides L2R_Draw only: it draws, then forwards the draw so that
// what is linked below it draws on top.
//
// CInstDrawRedraw, the base of the redraw components, forwards the same way and defers redraws to
// its 10 ms tick (see RequestRedraw).
//
// All View operations run on the UI thread; RequestRedraw may come from any thread.
#include <atomic>

#include "model/inst.h"
#include "model/tickers.h"

class CBitmapStore;

// The View forwarding shared by the view bases, over the component base it derives from.
template <class Base>
class CViewForwarding : public Base {
 public:
  using Base::Base;

  void L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index,
                const CRectF* clip) override;
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  CMousePositionInfo* L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point, int16_t index) override;
  void L2R_GetGuiItems(int32_t stamp, CGuiItemList& items, int16_t index) override;
  void L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list, int16_t index) override;
  void L2R_ViewAreaChanged(int32_t stamp, int16_t index) override;

  void R2L_Invalidate(int32_t stamp, int16_t index) override;
  void R2L_InvalidateArea(int32_t stamp, const CRectF& area, int16_t index) override;
  CRectF* R2L_GetViewArea(int32_t stamp, int16_t index) override;
  CSchematicControlArea* R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor, int16_t index) override;
  void R2L_CaptureMouse(int32_t stamp, CLink* link, int16_t index) override;
  void R2L_ReleaseMouse(int32_t stamp, int16_t index) override;
  CInstModuleGui* R2L_GetModuleGui(int32_t stamp, int16_t index) override;
};

extern template class CViewForwarding<CInst>;
extern template class CViewForwarding<CInstTicker10>;

class CInstViewBase : public CViewForwarding<CInst> {
 public:
  CInstViewBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CViewForwarding<CInst>(typeId, engine, parent, x, y) {}
};

class CInstDrawRedraw : public CViewForwarding<CInstTicker10> {
 public:
  CInstDrawRedraw(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CViewForwarding<CInstTicker10>(typeId, engine, parent, x, y) {}

  // Any thread. Without an engine the request is dropped. A caller that does not hold the UI
  // lock (the audio thread with queued host MIDI or stream end points, a device thread), or one
  // that applies a host or device event (g_hostChangeActive), leaves the redraw pending for the
  // next tick: the redraw takes the engine's view mutex, which the UI thread holds for a whole
  // paint. Otherwise, on the UI thread: dropped while the engine's processing is suspended, else
  // RedrawNow at once.
  void RequestRedraw();
  // UI thread, every 10 ms: a pending redraw happens once, when the engine is not suspended and the
  // run mode is 0 or 1 or the engine's editor is open; it is forgotten in every case.
  void Tick() override;
  // Performs the redraw (each redraw component says what it sends).
  virtual void RedrawNow() = 0;

  bool IsRedrawPending() const { return m_pending.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> m_pending{false};
};

// The bitmap store a component uses: its engine's when it has one, else g_globalBitmapStore.
CBitmapStore& GetBitmapStoreOf(CInst& component);
