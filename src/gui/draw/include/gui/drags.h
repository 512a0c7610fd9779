#pragma once
// The mouse drag and capture primitives: the plain drag (55), the armed drag (102), the
// accumulating drags (110 horizontal, 108 vertical, 111 both) and the capture component (426).
// A drag takes the capture at the press that starts it: it becomes its engine's mouse owner,
// joins the engine's capture list and asks for the capture up its input 0; it gives it back at
// the release that ends the capture (kind 2). The cursor may be hidden during a drag (cursor
// mode); every hide is matched by one show, also when the component goes mid-drag. A drag whose
// ending release never comes (the window went mid-drag) ends quietly when the window releases
// every capture: cursor shown, not dragging, off the owner and the capture list. A drag accepts
// the events it acts on (the plain drag: the press and the moves). UI thread.
#include <cstdint>

#include "model/inst.h"
#include "model/mouse_event.h"
#include "platform/window.h"

namespace draw {

// The capture bookkeeping shared by the drags: engine mouse owner, capture list, the request up
// input 0 with a new stamp (and its release).
void TakeMouseCapture(CInst& c);
void GiveMouseCaptureBack(CInst& c);

// The cursor of a drag: hidden at the start unless the mode is 0, shown again at the end (mode 1:
// at the point where the drag began).
class CDragCursor {
 public:
  ~CDragCursor() { Show(); }
  // Saves the cursor's screen position, then hides it unless the mode is 0.
  void Start(int32_t mode);
  // Shows it again when hidden (mode 1: back at the saved point); the mode in use becomes 0.
  void Show();
  void ReturnToStart() const { SetCursorPos(m_saved.x, m_saved.y); }
  int32_t GetMode() const { return m_mode; }
  const POINT& GetSaved() const { return m_saved; }

 private:
  POINT m_saved{};
  int32_t m_mode = 0;
  bool m_hidden = false;
};

// A release of its capture reached a drag: unless it is the drag's own giving back, a drag in
// progress ends without sending (cursor shown, off the engine's owner and capture list).
void EndDragOnRelease(CInst& c, bool& dragging, CDragCursor& cursor);

}  // namespace draw

class CInstMouseDrag final : public CInst, public IMouseCaptureHolder {
 public:
  using CInst::CInst;
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  void OnMouseCaptureReleased() override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;

 private:
  draw::CDragCursor m_cursor;
  float m_x = 0, m_y = 0;
  bool m_dragging = false;
};

class CInstMouseDragAbs final : public CInst {
 public:
  using CInst::CInst;
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;

 private:
  float m_x = 0, m_y = 0;
  bool m_armed = false;
};

// The single-axis accumulating drag: travel along its axis times the sensitivity, added to the
// value at the start (or at the last change of sensitivity), held between the limits (the minimum
// wins when they cross). A result that is not a number keeps the previous value.
class CInstMouseDragAcu : public CInst, public IMouseCaptureHolder {
 public:
  CInstMouseDragAcu(bool vertical, int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInst(typeId, engine, parent, x, y), m_vertical(vertical) {}
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  void OnMouseCaptureReleased() override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;

  float GetValue() const { return m_value; }
  bool IsDragging() const { return m_dragging; }

 private:
  const bool m_vertical;
  draw::CDragCursor m_cursor;
  float m_base = 0, m_value = 0, m_start = 0, m_sensitivity = 0, m_last = 0;
  int32_t m_lastStamp = -1;
  bool m_dragging = false;
  RECT m_workArea{};
};

class CInstMouseDragAcuX final : public CInstMouseDragAcu {
 public:
  CInstMouseDragAcuX(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstMouseDragAcu(false, typeId, engine, parent, x, y) {}
};

class CInstMouseDragAcuY final : public CInstMouseDragAcu {
 public:
  CInstMouseDragAcuY(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstMouseDragAcu(true, typeId, engine, parent, x, y) {}
};

class CInstMouseDragAcuXY final : public CInst, public IMouseCaptureHolder {
 public:
  using CInst::CInst;
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  void OnMouseCaptureReleased() override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;

  float GetValueX() const { return m_value[0]; }
  float GetValueY() const { return m_value[1]; }

 private:
  draw::CDragCursor m_cursor;
  float m_base[2] = {0, 0}, m_value[2] = {0, 0}, m_start[2] = {0, 0}, m_sensitivity[2] = {0, 0}, m_last[2] = {0, 0};
  int32_t m_lastStamp[2] = {-1, -1};
  bool m_dragging = false;
  RECT m_workArea{};
};

// While holding (from a trigger on input 1 to one on input 2), captured moves (4) become moves
// (3) and the capture-ending release (2) a release (1), in the event itself, before it goes on.
class CInstMouseCapture final : public CInst {
 public:
  using CInst::CInst;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  bool IsHolding() const { return m_holding; }

 private:
  int32_t m_lastStamp = -1;
  bool m_holding = false;
};
