#pragma once
// The mouse event record that a window builds per mouse message and hands to a component; from a
// front panel it travels down View links. It carries the kind, the point in grid units of the
// receiver holding it, the scale of the view that made it, the wheel notches, the dragged file
// names, the handled mark (a receiver acted on it; the sender reads it back) and the stop mark (a
// hit mouse area whose content handled it: View outputs pass it no further).
#include <string>
#include <vector>

#include "model/values.h"

enum MouseEventKind : int {
  kMouseLeftDown = 0,
  kMouseLeftUp = 1,
  kMouseLeftUpEndingCapture = 2,
  kMouseMove = 3,
  kMouseCapturedMove = 4,
  kMouseRightDown = 5,
  kMouseRightUp = 6,
  kMouseLeftDouble = 7,
  kMouseRightDouble = 8,
  kMouseWheel = 9,
  kMouseWheelCaptured = 10,
  kMouseDragOver = 11,
  kMouseDragLeave = 12,
  kMouseDrop = 13,
  kMouseEventKindCount = 14,
};

// The method name a script component calls for a kind; null for a value outside 0 to 13.
inline const char* MouseEventScriptName(int kind) {
  static constexpr const char* kNames[kMouseEventKindCount] = {
      "mouseLDown", "mouseLUp",    "mouseLUpCaptured", "mouseMove",      "mouseMoveCaptured",
      "mouseRDown", "mouseRUp",    "mouseLDouble",     "mouseRDouble",   "mouseWheel",
      "mouseWheelCaptured",        "mouseDragOver",    "mouseDragLeave", "mouseDrop"};
  return kind >= 0 && kind < kMouseEventKindCount ? kNames[kind] : nullptr;
}

class CMouseEvent {
 public:
  CMouseEvent() = default;
  CMouseEvent(int kind, float x, float y, float scale) : m_kind(kind), m_point{x, y}, m_scale(scale) {}

  int m_kind = 0;
  CPointF m_point;
  float m_scale = 8.0f;
  float m_wheel = 0.0f;
  std::vector<std::string> m_files;
  // Accepted: a receiver acted on the event (the window reads it back).
  bool m_handled = false;
  // A hit mouse area whose content accepted the event: the remaining links do not see it.
  bool m_stop = false;
};

// A component that holds the mouse from the press that starts a drag to the release that ends
// its capture. When the window releases every capture (the button went up or the window goes:
// CSynth::ReleaseMouseCaptures), a holder still listed hears of it after the release has passed
// up its input 0, so that a drag whose ending release never came ends cleanly.
class IMouseCaptureHolder {
 public:
  virtual void OnMouseCaptureReleased() = 0;

 protected:
  ~IMouseCaptureHolder() = default;
};

// Saves the event's point and puts it back when the scope ends: every receiver that moves the
// point for the components below it restores it before it returns.
class CMousePointScope {
 public:
  explicit CMousePointScope(CMouseEvent& event) : m_event(event), m_saved(event.m_point) {}
  ~CMousePointScope() { m_event.m_point = m_saved; }
  CMousePointScope(const CMousePointScope&) = delete;
  CMousePointScope& operator=(const CMousePointScope&) = delete;

 private:
  CMouseEvent& m_event;
  CPointF m_saved;
};
