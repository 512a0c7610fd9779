#pragma once
// The mouse, key and redraw components of front panels.
//
// Mouse components take the CMouseEvent records that a front panel sends down its View links:
// every output send takes a new event stamp unless said otherwise; a component that acts on an
// event sets its handled mark, and only the mouse area sets the stop mark. Key components join
// the engine's key-down or key-up list while their enabled input is true. Redraw components ask
// up their View input for a redraw, deferred to their 10 ms tick while a host or device event is
// applied. Everything runs on the UI thread unless a declaration says otherwise.
#include <atomic>
#include <mutex>
#include <string>

#include "engine/view_faces.h"
#include "gui/mouse_position_info.h"
#include "gui/view_base.h"
#include "model/inst.h"
#include "model/module_gui.h"
#include "model/tickers.h"

class ComponentFactory;

// ---- mouse ----

// Left down 89, left up 213, right down 209, right up 333, left double 334, right double 335:
// on its one kind it keeps x and y, sends outputs 0, 1, 2 and marks the event handled.
class CInstMouseButton : public CInst {
 public:
  CInstMouseButton(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  int ReactsTo() const { return m_reactKind; }
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;

 private:
  int m_reactKind;
  float m_x = 0.0f;
  float m_y = 0.0f;
};

// 222: on moves (3 and 4) keeps x and y and sends outputs 0 and 1; never handles.
class CInstMouseMove : public CInst {
 public:
  using CInst::CInst;
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;

 private:
  float m_x = 0.0f;
  float m_y = 0.0f;
};

// 225 (View input) and 499 (Mouse input): on moves, whether the point lies in the Area of input 1
// (right and bottom edges outside); output 0 is sent when that changes.
class CInstMouseOver : public CInst {
 public:
  using CInst::CInst;
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  bool R2L_GetBoolean(int32_t, int16_t) override { return m_inside; }

 private:
  bool m_inside = false;
};

// 1111: on wheel kinds (9, 10) keeps the notches, handles the event and sends output 0.
class CInstMouseWheel : public CInst {
 public:
  using CInst::CInst;
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;

 private:
  float m_wheel = 0.0f;
};

// 65: passes events inside the Area of input 1 down its Mouse output and stops them once they
// were handled there; captured kinds and moves pass whatever the position (a captured move then
// once more as a plain move); answers position queries inside its area (all edges inside) with
// its tooltip (input 2, "\n" as a line break) when nothing below answers.
class CInstMouseArea : public CInst {
 public:
  using CInst::CInst;
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  CMousePositionInfo* L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point, int16_t index) override;
  void R2L_CaptureMouse(int32_t stamp, CLink* link, int16_t index) override;
  void R2L_ReleaseMouse(int32_t stamp, int16_t index) override;

 private:
  CMousePositionInfo m_info;
};

// 662: files dragged over and dropped in the Area of input 1, filtered by the extension list of
// input 2, the folders flag of input 3 and the maximum count of input 4.
class CInstMouseDropFiles : public CInst {
 public:
  using CInst::CInst;
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;
  // The names of the event that pass the filter, pulled with the stamp; at most the maximum.
  CStringArray FilterFiles(const CStringArray& files, int32_t stamp);

 private:
  CStringArray m_files;
  float m_x = 0.0f;
  float m_y = 0.0f;
  bool m_hovering = false;
};

// ---- keys ----

// 210 and 211: while input 0 is true the component is in the engine's key-down (or key-up)
// list, once; each key sends outputs 0 (virtual key), 1 (repeat count) and 2 (flags) with one
// new stamp.
class CInstKeyComponent : public CInst, public IAppKeyComponent {
 public:
  CInstKeyComponent(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstKeyComponent() override;
  void ReLinkStreamInputs() override { UpdateRegistration(); }
  void L2R_TriggerId(int32_t, int16_t) override { UpdateRegistration(); }
  void OnAppKey(int virtualKey, int repeat, int flags) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  bool IsKeyUp() const { return GetTypeId() == 211; }

 private:
  void UpdateRegistration();
  bool m_enabled = false;
  int32_t m_key = 0;
  int32_t m_repeat = 0;
  int32_t m_flags = 0;
};

// 253: whether the key named by input 0 is held down ("65", "A", "shift", "ctrl+x"...).
class CInstIsKeyPressed : public CInst {
 public:
  using CInst::CInst;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;
};
// The key test on the window layer's key state: a number names a virtual key (false below 1 or
// above 254); otherwise Control, Shift or Alt when the text names one, else the letter's key.
bool IsNamedKeyPressed(const std::string& name);

// ---- redraws ----

// The immediate flag of the two redraw components, pulled when re-linked, when its input's links
// change and when it is triggered.
class CInstRedrawTrigger : public CInstDrawRedraw {
 public:
  CInstRedrawTrigger(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void ReLinkStreamInputs() override;
  void OnInputLinksChanged(int32_t index) override;

 protected:
  virtual int ImmediateInput() const = 0;
  void PullImmediate(int32_t stamp);
  bool IsImmediate() const { return m_immediate.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> m_immediate{false};
};

// 132: a trigger on input 1 redraws the whole view (R2L_Invalidate up input 0).
class CInstDrawInvalidate : public CInstRedrawTrigger {
 public:
  using CInstRedrawTrigger::CInstRedrawTrigger;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void RedrawNow() override;

 protected:
  int ImmediateInput() const override { return 2; }
};

// 131: a trigger on input 2 redraws the Area of input 1; areas asked for while a redraw waits
// for the tick are joined. Triggers may come from any thread: the kept rectangle is guarded.
class CInstDrawInvalidateArea : public CInstRedrawTrigger {
 public:
  using CInstRedrawTrigger::CInstRedrawTrigger;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void RedrawNow() override;

 protected:
  int ImmediateInput() const override { return 3; }

 private:
  std::mutex m_rectLock;  // leaf lock: nothing is called while it is held
  CRectF m_rect{};
  std::atomic<bool> m_marked{false};
};

// 478: the first trigger of a burst passes at once; the others within the same 10 ms leave as
// one trigger at the tick. Triggers come on any thread; the flags are atomic.
class CInstRedrawLimiter : public CInstTicker10 {
 public:
  using CInstTicker10::CInstTicker10;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void Tick() override;

 private:
  void Send();
  std::atomic<bool> m_window{false};
  std::atomic<bool> m_sendPending{false};
};

// 477: true while the engine's processing is suspended; false outside an engine.
class CInstRedrawsSuspended : public CInst {
 public:
  using CInst::CInst;
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;
};

// ---- view area, size, zoom, section, resize ----

// 420: the enclosing view's area as (0, 0, width, height).
class CInstViewArea : public CInst {
 public:
  using CInst::CInst;
  CRectF* R2L_GetArea(int32_t stamp, int16_t index) override;
  void L2R_ViewAreaChanged(int32_t stamp, int16_t index) override;

 private:
  CRectF m_area{};
};

// 421: the enclosing view's width (output 0) and height (output 1).
class CInstViewSize : public CInst {
 public:
  using CInst::CInst;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  void L2R_ViewAreaChanged(int32_t stamp, int16_t index) override;
};

// 1109: the view below magnified by the zoom of input 1 (its absolute value; 0, NaN and infinity
// act as 1) about the view's origin.
class CInstViewScale : public CInstViewBase, public IGuiItemTransform {
 public:
  using CInstViewBase::CInstViewBase;
  float Zoom();
  void L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index,
                const CRectF* clip) override;
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  CMousePositionInfo* L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point, int16_t index) override;
  CRectF* R2L_GetViewArea(int32_t stamp, int16_t index) override;
  CSchematicControlArea* R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor, int16_t index) override;
  void R2L_InvalidateArea(int32_t stamp, const CRectF& area, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void L2R_GetGuiItems(int32_t stamp, CGuiItemList& items, int16_t index) override;
  CRectF ToOuter(const CRectF& r) override;
  CRectF ToInner(const CRectF& r) override;

 private:
  CRectF m_area{};
};

// 84: the view below placed at (input 1, input 2) and limited to the width and height of inputs 3
// and 4 where they are linked.
class CInstViewSection : public CInstViewBase, public IGuiItemTransform {
 public:
  using CInstViewBase::CInstViewBase;
  void L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index,
                const CRectF* clip) override;
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  CMousePositionInfo* L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point, int16_t index) override;
  CRectF* R2L_GetViewArea(int32_t stamp, int16_t index) override;
  CSchematicControlArea* R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor, int16_t index) override;
  void R2L_InvalidateArea(int32_t stamp, const CRectF& area, int16_t index) override;
  void L2R_GetGuiItems(int32_t stamp, CGuiItemList& items, int16_t index) override;
  CRectF ToOuter(const CRectF& r) override;
  CRectF ToInner(const CRectF& r) override;

 private:
  CPointF Position(int32_t stamp);
  // The rectangle moved by the position and limited by the linked limits.
  CRectF Placed(const CRectF& r, int32_t stamp);
  CRectF m_area{};
};

// 12: a trigger on input 3 gives the panel that roots the chain the size of inputs 1 and 2.
class CInstViewResize : public CInstViewBase {
 public:
  using CInstViewBase::CInstViewBase;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
};

// True where a redraw must wait for a tick: off the UI lock, or while a host or device event is
// applied.
bool IsRedrawDeferred();

void RegisterInteractComponentCreators(ComponentFactory& factory);
