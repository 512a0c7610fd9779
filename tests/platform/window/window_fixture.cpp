// The window tests' fixture and probe windows.
#include "window_fixture.h"

#include <cstdio>

namespace wintest {

// One Probe shared by every probe window and test helper; SetUp and TearDown reset it by assigning
// a fresh Probe, so nothing carries over between tests.
Probe& TheProbe() {
  static Probe probe;
  return probe;
}

// Unlisted messages get an empty name, so ProbeProc logs nothing for them and no reaction key such
// as "panel PAINT" can match them.
std::string MessageName(UINT message) {
  switch (message) {
    case WM_CREATE: return "CREATE";
    case WM_DESTROY: return "DESTROY";
    case WM_NCDESTROY: return "NCDESTROY";
    case WM_SIZE: return "SIZE";
    case WM_MOVE: return "MOVE";
    case WM_SHOWWINDOW: return "SHOWWINDOW";
    case WM_PAINT: return "PAINT";
    case WM_TIMER: return "TIMER";
    case WM_SETFOCUS: return "SETFOCUS";
    case WM_KILLFOCUS: return "KILLFOCUS";
    case WM_MOUSEMOVE: return "MOUSEMOVE";
    case WM_LBUTTONDOWN: return "LBUTTONDOWN";
    case WM_LBUTTONUP: return "LBUTTONUP";
    case WM_LBUTTONDBLCLK: return "LBUTTONDBLCLK";
    case WM_RBUTTONDOWN: return "RBUTTONDOWN";
    case WM_RBUTTONUP: return "RBUTTONUP";
    case WM_RBUTTONDBLCLK: return "RBUTTONDBLCLK";
    case WM_MOUSEWHEEL: return "MOUSEWHEEL";
    case WM_MOUSELEAVE: return "MOUSELEAVE";
    case WM_CAPTURECHANGED: return "CAPTURECHANGED";
    case WM_KEYDOWN: return "KEYDOWN";
    case WM_KEYUP: return "KEYUP";
    case WM_SYSKEYDOWN: return "SYSKEYDOWN";
    case WM_SYSKEYUP: return "SYSKEYUP";
    case WM_CHAR: return "CHAR";
    case WM_SYSCHAR: return "SYSCHAR";
    case WM_COMMAND: return "COMMAND";
    case WM_NOTIFY: return "NOTIFY";
    default: return "";
  }
}

LRESULT ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Probe& p = TheProbe();
  // count is checked before operator[] so an unnamed window is not added to the map; such windows
  // log as "?".
  const std::string who = p.names.count(hwnd) ? p.names[hwnd] : "?";
  const std::string name = MessageName(message);
  // An empty line means nothing is logged; snprintf truncates anything longer than 159 characters.
  char line[160] = "";
  if (!name.empty()) {
    switch (message) {
      case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN:
      case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
        // Coordinates come signed from lParam, so a captured drag outside the client area logs as
        // e.g. "panel MOUSEMOVE -50,-50"; moves are dropped when logMoves is false.
        if (message != WM_MOUSEMOVE || p.logMoves)
          std::snprintf(line, sizeof line, "%s %s %d,%d", who.c_str(), name.c_str(), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
      case WM_MOUSEWHEEL:
        std::snprintf(line, sizeof line, "%s MOUSEWHEEL %d at %d,%d", who.c_str(), GET_WHEEL_DELTA_WPARAM(wParam),
                      GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
      case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP:
        // The virtual key is printed as two hex digits and lParam as eight, e.g. "panel KEYDOWN 41
        // 001E0001".
        std::snprintf(line, sizeof line, "%s %s %02X %08X", who.c_str(), name.c_str(), unsigned(wParam), unsigned(lParam));
        break;
      case WM_CHAR: case WM_SYSCHAR:
        std::snprintf(line, sizeof line, "%s %s %c", who.c_str(), name.c_str(), char(wParam));
        break;
      case WM_SETFOCUS: case WM_KILLFOCUS: {
        // Focus messages carry the other window in wParam, while CAPTURECHANGED below carries it
        // in lParam; a null window prints as "none".
        HWND other = reinterpret_cast<HWND>(wParam);
        std::string o = !other ? "none" : p.names.count(other) ? p.names[other] : "?";
        std::snprintf(line, sizeof line, "%s %s %s", who.c_str(), name.c_str(), o.c_str());
        break;
      }
      case WM_CAPTURECHANGED: {
        HWND other = reinterpret_cast<HWND>(lParam);
        std::string o = !other ? "none" : p.names.count(other) ? p.names[other] : "?";
        std::snprintf(line, sizeof line, "%s CAPTURECHANGED %s", who.c_str(), o.c_str());
        break;
      }
      case WM_TIMER:
        std::snprintf(line, sizeof line, "%s TIMER %u", who.c_str(), unsigned(wParam));
        break;
      case WM_COMMAND:
        std::snprintf(line, sizeof line, "%s COMMAND %u", who.c_str(), unsigned(LOWORD(wParam)));
        break;
      case WM_SIZE: case WM_MOVE: case WM_PAINT:
        // These three leave the line empty, so they are not logged, but their reactions are still
        // looked up below.
        break;  // logged by the tests that want them
      default:
        std::snprintf(line, sizeof line, "%s %s", who.c_str(), name.c_str());
    }
  }
  if (line[0]) p.log.push_back(line);
  // A matching reaction's result replaces DefWindowProcA entirely, so a reaction must do any
  // default handling it still needs.
  auto it = p.reactions.find(who + " " + name);
  if (it != p.reactions.end()) return it->second(hwnd, message, wParam, lParam);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void RegisterProbeClasses() {
  WNDCLASSA wc;
  wc.lpfnWndProc = ProbeProc;
  wc.lpszClassName = "Probe";
  RegisterClassA(&wc);
  // The second class reuses the same procedure and differs in CS_DBLCLKS, which makes "ProbeDbl"
  // windows receive the DBLCLK messages.
  wc.style = CS_DBLCLKS;
  wc.lpszClassName = "ProbeDbl";
  RegisterClassA(&wc);
}

void WindowTest::SetUp() {
  // The manual clock is installed before the run loop and window layer are reset, so they start
  // the test on it.
  plat::SetClock(&clock);
  plat::UiRunLoop().ResetForTests();
  plat::ResetWindowsForTests();
  TheProbe() = Probe{};
  RegisterProbeClasses();
}

void WindowTest::TearDown() {
  // Windows are reset before the run loop and clock, and the probe last, so no state reaches the
  // next test.
  plat::ResetWindowsForTests();
  plat::UiRunLoop().ResetForTests();
  plat::ResetClock();
  TheProbe() = Probe{};
}

HWND WindowTest::Make(const std::string& name, HWND parent, RECT r, DWORD style, bool doubleClicks) {
  // Example: a rect of {10, 20, 110, 80} gives position 10,20 and size 100 x 60.
  if (parent) style |= WS_CHILD;
  else style |= WS_POPUP;
  HWND h = CreateWindowExA(0, doubleClicks ? "ProbeDbl" : "Probe", name.c_str(), style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, parent, nullptr, nullptr, nullptr);
  // The name is recorded only after CreateWindowExA returns, so messages received during creation
  // log as "?".
  if (h) TheProbe().names[h] = name;
  return h;
}

POINT WindowTest::At(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  return p;
}

}  // namespace wintest
