#pragma once
// The window tree as a host's X connection sees it, for the X11 editor tests. Include after the
// project's headers: Xlib's macros (Status, None, Bool) clash with them.
#include <X11/Xlib.h>

namespace x11test {

// The only child of `parent` (0: none, or more than one).
inline ::Window OnlyChildOf(Display* display, ::Window parent) {
  ::Window root = 0, up = 0, *kids = nullptr, child = 0;
  unsigned n = 0;
  if (XQueryTree(display, parent, &root, &up, &kids, &n) && kids) {
    if (n == 1) child = kids[0];
    XFree(kids);
  }
  return child;
}

}  // namespace x11test
