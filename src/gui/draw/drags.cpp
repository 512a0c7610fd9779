// The drag and capture primitives.
#include "gui/drags.h"

#include <cmath>
#include <utility>

#include "draw_pulls.h"
#include "engine/synth.h"
#include "model/mouse_event.h"
#include "platform/archive.h"

namespace draw {
namespace {

// These are the plain move and left-up kinds that CInstMouseCapture writes into captured events
// while it holds the mouse.
constexpr int kMove = 3, kLeftUp = 1;

// The drag that is giving its capture back on this thread: the release it sends up its own
// input is not news to it.
thread_local const CInst* t_givingBack = nullptr;

// v held between the limits: the maximum first, then the minimum, which wins when they cross.
float Limit(float v, float minimum, float maximum) {
  // The maximum is applied first, then the minimum, which wins when the limits cross. For example,
  // v 7, minimum 10 and maximum 5 give 10. A NaN value or a NaN limit can pass through, so callers
  // test isnan before storing.
  float value = v > maximum ? maximum : v;
  if (minimum > value) value = minimum;
  return value;
}

// A float output read as an integer: truncated; 0 when it is not a number or out of range.
int32_t Truncated(float v) { return std::isfinite(v) && std::fabs(v) < 2.0e9f ? static_cast<int32_t>(v) : 0; }

// The engine's run-time window's work area (the desktop without a window).
RECT WorkArea() {
  RECT r{};
  GetMonitorWorkArea(&r, nullptr);
  return r;
}

POINT CursorPos() {
  POINT p{};
  GetCursorPos(&p);
  return p;
}

}  // namespace

// The engine records this component as the mouse owner and capturer. The upstream component on
// input 0 is then told with a fresh stamp.
void TakeMouseCapture(CInst& c) {
  if (CSynth* engine = c.GetSynth()) {
    engine->SetMouseOwner(&c);
    engine->AddMouseCaptureComponent(&c);
  }
  if (CConnectorIn* in = In(c, 0)) in->R2L_CaptureMouse(c.NewEventStamp());
}

void GiveMouseCaptureBack(CInst& c) {
  if (CSynth* engine = c.GetSynth()) {
    engine->SetMouseOwner(nullptr);
    engine->RemoveMouseCaptureComponent(&c);
  }
  if (CConnectorIn* in = In(c, 0)) {
    // t_givingBack marks this component while the release travels upstream, so EndDragOnRelease
    // ignores the echo of its own release. std::exchange restores the outer value when give-backs
    // nest.
    const CInst* outer = std::exchange(t_givingBack, &c);
    in->R2L_ReleaseMouse(c.NewEventStamp());
    t_givingBack = outer;
  }
}

// This handles capture lost to someone else during a drag. The drag is ended and the cursor is
// shown again. The mouse owner is cleared only when it is still this component.
void EndDragOnRelease(CInst& c, bool& dragging, CDragCursor& cursor) {
  if (t_givingBack == &c || !dragging) return;
  dragging = false;
  cursor.Show();
  if (CSynth* engine = c.GetSynth()) {
    if (engine->GetMouseOwner() == &c) engine->SetMouseOwner(nullptr);
    engine->RemoveMouseCaptureComponent(&c);
  }
}

// Any nonzero mode hides the cursor, and only once, since ShowCursor keeps a count. The position
// is saved so that mode 1 can put the cursor back.
void CDragCursor::Start(int32_t mode) {
  m_saved = CursorPos();
  m_mode = mode;
  if (mode != 0 && !m_hidden) {
    ShowCursor(FALSE);
    m_hidden = true;
  }
}

void CDragCursor::Show() {
  if (m_hidden) {
    if (m_mode == 1) ReturnToStart();
    ShowCursor(TRUE);
    m_hidden = false;
  }
  // The mode is reset even when the cursor was not hidden. GetMode then reads 0 after every drag.
  m_mode = 0;
}

}  // namespace draw

// ---- plain drag ----

void CInstMouseDrag::L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t) {
  // On press, all four outputs fire with the incoming stamp. The cursor mode is read from input 1
  // afterwards, with its own fresh stamp.
  if (event.m_kind == kMouseLeftDown && !m_dragging) {
    m_x = event.m_point.x, m_y = event.m_point.y;
    event.m_handled = true;
    draw::TakeMouseCapture(*this);
    m_dragging = true;
    for (int k = 0; k < 4; ++k) draw::Send(*this, k, stamp);
    m_cursor.Start(draw::PullInt(*this, 1, NewEventStamp()));
  } else if (event.m_kind == kMouseCapturedMove && m_dragging) {
    m_x = event.m_point.x, m_y = event.m_point.y;
    event.m_handled = true;
    // A move fires x (0), y (1) and output 3.
    draw::Send(*this, 0, stamp);
    draw::Send(*this, 1, stamp);
    draw::Send(*this, 3, stamp);
  } else if (event.m_kind == kMouseLeftUpEndingCapture) {
    draw::GiveMouseCaptureBack(*this);
    m_dragging = false;
    draw::Send(*this, 2, stamp);
    draw::Send(*this, 3, stamp);
    m_cursor.Show();
  }
}

void CInstMouseDrag::OnMouseCaptureReleased() { draw::EndDragOnRelease(*this, m_dragging, m_cursor); }

float CInstMouseDrag::R2L_GetFloat(int32_t, int16_t index) { return index == 0 ? m_x : index == 1 ? m_y : 0.0f; }
int32_t CInstMouseDrag::R2L_GetInt(int32_t stamp, int16_t index) {
  return draw::Truncated(R2L_GetFloat(stamp, index));
}
bool CInstMouseDrag::R2L_GetBoolean(int32_t, int16_t index) { return index == 2 && m_dragging; }

// ---- armed drag ----

void CInstMouseDragAbs::L2R_Mouse(int32_t, CMouseEvent& event, int16_t) {
  CSynth* engine = GetSynth();
  // Arming needs no capture of its own. It happens only while no component owns the mouse, so an
  // ongoing drag elsewhere is not disturbed.
  if (event.m_kind == kMouseLeftDown && !m_armed && !(engine && engine->GetMouseOwner())) {
    m_armed = true;
  } else if (event.m_kind == kMouseCapturedMove && m_armed) {
    m_x = event.m_point.x, m_y = event.m_point.y;
    draw::Send(*this, 0, NewEventStamp());
    draw::Send(*this, 1, NewEventStamp());
    // Every captured move invalidates the upstream component, so that it redraws with the new
    // position.
    if (CConnectorIn* in = draw::In(*this, 0)) in->R2L_Invalidate(NewEventStamp());
  } else if (event.m_kind == kMouseLeftUpEndingCapture) {
    m_armed = false;
  }
}

float CInstMouseDragAbs::R2L_GetFloat(int32_t, int16_t index) { return index == 0 ? m_x : index == 1 ? m_y : 0.0f; }
int32_t CInstMouseDragAbs::R2L_GetInt(int32_t stamp, int16_t index) {
  return draw::Truncated(R2L_GetFloat(stamp, index));
}

// ---- accumulating drag, one axis ----

void CInstMouseDragAcu::L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t) {
  // m_vertical chooses which pointer coordinate drives the single value.
  const float coordinate = m_vertical ? event.m_point.y : event.m_point.x;
  if (event.m_kind == kMouseLeftDown && !m_dragging) {
    m_workArea = draw::WorkArea();
    // The value is worked out as (coordinate - m_start) * sensitivity + m_base and clamped to
    // inputs 1 and 2. With base 0.5, sensitivity 0.01, a press at 100 and the pointer at 130, the
    // result is 0.8.
    m_base = m_value;
    m_last = coordinate;
    m_sensitivity = draw::PullFloat(*this, 3, NewEventStamp());
    m_start = coordinate;
    event.m_handled = true;
    draw::TakeMouseCapture(*this);
    m_dragging = true;
    // Output 4 fires while m_dragging is already true, so a reader sees the drag as started.
    draw::Send(*this, 4, stamp);
    m_cursor.Start(draw::PullInt(*this, 5, NewEventStamp()));
  } else if (event.m_kind == kMouseCapturedMove && m_dragging) {
    const float minimum = draw::PullFloat(*this, 1, NewEventStamp());
    const float maximum = draw::PullFloat(*this, 2, NewEventStamp());
    const float sensitivity = draw::PullFloat(*this, 3, NewEventStamp());
    if (sensitivity != m_sensitivity) {
      m_base = m_value;
      m_sensitivity = sensitivity;
    }
    m_last = coordinate;
    const float travel = coordinate - m_start;
    draw::Send(*this, 1, NewEventStamp());
    const float v = draw::Limit(travel * m_sensitivity + m_base, minimum, maximum);
    // A NaN result, for example from a NaN limit, leaves the value as it was.
    if (!std::isnan(v)) m_value = v;
    // In mode 1 the hidden cursor is sent back to the press point when it comes within 5 pixels of
    // the far edge of the work area or reaches its near edge. The current value becomes the new
    // base, so dragging can go on past the screen edge.
    if (m_cursor.GetMode() == 1) {
      const POINT p = draw::CursorPos();
      const bool nearEdge = m_vertical ? (p.y <= m_workArea.top || p.y > m_workArea.bottom - 5)
                                       : (p.x <= m_workArea.left || p.x > m_workArea.right - 5);
      if (nearEdge) {
        m_base = m_value;
        m_cursor.ReturnToStart();
      }
    }
    draw::Send(*this, 0, NewEventStamp());
    draw::Send(*this, 2, NewEventStamp());
    event.m_handled = true;
  } else if (event.m_kind == kMouseLeftUpEndingCapture && m_dragging) {
    draw::GiveMouseCaptureBack(*this);
    // Each output fires with its own fresh stamp. Output 4 fires last, with the incoming stamp,
    // after m_dragging is cleared.
    for (int k : {1, 0, 2, 3}) draw::Send(*this, k, NewEventStamp());
    event.m_handled = true;
    m_dragging = false;
    draw::Send(*this, 4, stamp);
    m_cursor.Show();
  }
}

void CInstMouseDragAcu::OnMouseCaptureReleased() { draw::EndDragOnRelease(*this, m_dragging, m_cursor); }

void CInstMouseDragAcu::L2R_TriggerId(int32_t stamp, int16_t index) {
  // Only the set trigger (4) counts, and only once per event stamp.
  if (!IsNewEventStamp(stamp, m_lastStamp) || index != 4) return;
  const float set = draw::PullFloat(*this, 4, NewEventStamp());
  const float minimum = draw::PullFloat(*this, 1, NewEventStamp());
  const float maximum = draw::PullFloat(*this, 2, NewEventStamp());
  // The set value gets the same clamping as a drag, using inputs 1 and 2.
  const float v = draw::Limit(set, minimum, maximum);
  if (!std::isnan(v)) m_value = v;
  draw::Send(*this, 0, stamp);
}

float CInstMouseDragAcu::R2L_GetFloat(int32_t, int16_t index) { return index == 0 ? m_value : 0.0f; }
int32_t CInstMouseDragAcu::R2L_GetInt(int32_t stamp, int16_t index) {
  return draw::Truncated(R2L_GetFloat(stamp, index));
}
bool CInstMouseDragAcu::R2L_GetBoolean(int32_t, int16_t index) { return index == 4 && m_dragging; }

// Only the value is stored; the drag state starts fresh after loading.
void CInstMouseDragAcu::LoadData(CArchive& ar, int32_t) { ar >> m_value; }
void CInstMouseDragAcu::SaveData(CArchive& ar) { ar << m_value; }

// ---- accumulating drag, both axes ----

void CInstMouseDragAcuXY::L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t) {
  // X uses inputs 1 (minimum), 2 (maximum), 3 (sensitivity) and 4 (set). Y uses inputs 5 to 8 in
  // the same roles. Input 9 gives the cursor mode. Outputs 0 and 1 carry the values, and output 5
  // carries the dragging flag.
  const float point[2] = {event.m_point.x, event.m_point.y};
  if (event.m_kind == kMouseLeftDown && !m_dragging) {
    m_workArea = draw::WorkArea();
    for (int a = 0; a < 2; ++a) {
      m_base[a] = m_value[a];
      m_last[a] = m_start[a] = point[a];
    }
    m_sensitivity[0] = draw::PullFloat(*this, 3, NewEventStamp());
    m_sensitivity[1] = draw::PullFloat(*this, 7, NewEventStamp());
    event.m_handled = true;
    draw::TakeMouseCapture(*this);
    m_dragging = true;
    draw::Send(*this, 5, stamp);
    m_cursor.Start(draw::PullInt(*this, 9, NewEventStamp()));
  } else if (event.m_kind == kMouseCapturedMove && m_dragging) {
    const float minX = draw::PullFloat(*this, 1, NewEventStamp());
    const float minY = draw::PullFloat(*this, 5, NewEventStamp());
    const float maxX = draw::PullFloat(*this, 2, NewEventStamp());
    const float maxY = draw::PullFloat(*this, 6, NewEventStamp());
    const float sensitivity[2] = {draw::PullFloat(*this, 3, NewEventStamp()), draw::PullFloat(*this, 7, NewEventStamp())};
    for (int a = 0; a < 2; ++a) {
      if (sensitivity[a] != m_sensitivity[a]) {
        m_base[a] = m_value[a];
        m_sensitivity[a] = sensitivity[a];
      }
      m_last[a] = point[a];
    }
    draw::Send(*this, 2, NewEventStamp());
    float v[2];
    for (int a = 0; a < 2; ++a) v[a] = (point[a] - m_start[a]) * m_sensitivity[a] + m_base[a];
    // This is the same order as Limit for each axis: the maximum first, then the minimum, which
    // wins when the limits cross.
    if (v[0] > maxX) v[0] = maxX;
    if (v[1] > maxY) v[1] = maxY;
    if (minX > v[0]) v[0] = minX;
    if (minY > v[1]) v[1] = minY;
    for (int a = 0; a < 2; ++a)
      if (!std::isnan(v[a])) m_value[a] = v[a];
    if (m_cursor.GetMode() == 1) {
      const POINT p = draw::CursorPos();
      // Reaching any edge rebases both axes, since the cursor returns to the press point on both.
      if (p.x <= m_workArea.left || p.x > m_workArea.right - 5 || p.y <= m_workArea.top || p.y > m_workArea.bottom - 5) {
        m_base[0] = m_value[0], m_base[1] = m_value[1];
        m_cursor.ReturnToStart();
      }
    }
    for (int k : {0, 1, 3}) draw::Send(*this, k, NewEventStamp());
    event.m_handled = true;
  } else if (event.m_kind == kMouseLeftUpEndingCapture && m_dragging) {
    draw::GiveMouseCaptureBack(*this);
    // Outputs 2, 0, 1, 3 and 4 fire with fresh stamps. Output 5 fires afterwards, with m_dragging
    // false.
    for (int k : {2, 0, 1, 3, 4}) draw::Send(*this, k, NewEventStamp());
    event.m_handled = true;
    m_dragging = false;
    draw::Send(*this, 5, stamp);
    m_cursor.Show();
  }
}

void CInstMouseDragAcuXY::OnMouseCaptureReleased() { draw::EndDragOnRelease(*this, m_dragging, m_cursor); }

void CInstMouseDragAcuXY::L2R_TriggerId(int32_t stamp, int16_t index) {
  // Trigger 4 sets x and trigger 8 sets y. Each axis keeps its own last stamp, so both can be set
  // by one event.
  const int axis = index == 4 ? 0 : index == 8 ? 1 : -1;
  if (axis < 0 || !IsNewEventStamp(stamp, m_lastStamp[axis])) return;
  const int set = axis == 0 ? 4 : 8, minimum = axis == 0 ? 1 : 5, maximum = axis == 0 ? 2 : 6;
  const float v = draw::Limit(draw::PullFloat(*this, set, NewEventStamp()), draw::PullFloat(*this, minimum, NewEventStamp()),
                              draw::PullFloat(*this, maximum, NewEventStamp()));
  if (!std::isnan(v)) m_value[axis] = v;
  draw::Send(*this, axis, stamp);
  draw::Send(*this, 2, stamp);
}

float CInstMouseDragAcuXY::R2L_GetFloat(int32_t, int16_t index) {
  return index == 0 ? m_value[0] : index == 1 ? m_value[1] : 0.0f;
}
int32_t CInstMouseDragAcuXY::R2L_GetInt(int32_t stamp, int16_t index) {
  return draw::Truncated(R2L_GetFloat(stamp, index));
}
bool CInstMouseDragAcuXY::R2L_GetBoolean(int32_t, int16_t index) { return index == 5 && m_dragging; }

// X is read before y, in the same order SaveData writes them.
void CInstMouseDragAcuXY::LoadData(CArchive& ar, int32_t) { ar >> m_value[0] >> m_value[1]; }
void CInstMouseDragAcuXY::SaveData(CArchive& ar) { ar << m_value[0] << m_value[1]; }

// ---- capture ----

void CInstMouseCapture::L2R_TriggerId(int32_t stamp, int16_t index) {
  if (!IsNewEventStamp(stamp, m_lastStamp)) return;
  CSynth* engine = GetSynth();
  // Trigger 1 takes both the engine's window capture and the component capture. Trigger 2 releases
  // the window capture and gives the component capture back. Each happens once per event stamp.
  if (index == 1) {
    m_holding = true;
    if (engine) engine->CaptureMouse();
    draw::TakeMouseCapture(*this);
  } else if (index == 2) {
    ReleaseCapture();
    draw::GiveMouseCaptureBack(*this);
    m_holding = false;
  }
}

void CInstMouseCapture::L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t) {
  if (m_holding) {
    // While holding, captured kinds are rewritten in the caller's event to the plain move and
    // left-up kinds, so downstream sees ordinary mouse events.
    if (event.m_kind == kMouseCapturedMove) event.m_kind = draw::kMove;
    else if (event.m_kind == kMouseLeftUpEndingCapture) event.m_kind = draw::kLeftUp;
  }
  // The event goes only to the first output, if there is one.
  if (!m_outputs.empty()) m_outputs[0]->L2R_Mouse(stamp, event);
}
