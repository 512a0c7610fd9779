#pragma once
// The mouse event record that travels down View links: its kind, the point in grid units of
// the view and the handled flag that stops its delivery along an output's links.
#include "model/values.h"

enum MouseEventKind : int {
  kMouseLeftDown = 0,
  kMouseLeftUpEndingCapture = 2,
  kMouseCapturedMove = 4,
};

class CMouseEvent {
 public:
  int m_kind = 0;
  CPointF m_point;
  bool m_handled = false;
};
