// Input state and input: mouse capture, keyboard focus, mouse-leave tracking, the key state,
// the US keyboard layout (VkKeyScanA, scan codes), the cursor position, display counter and cursor
// ids, the screen and its monitors, window and thread timers, and the raw input from the back end
// turned into messages (targets, double clicks, key flags, system keys).
#include <algorithm>
#include <cstdlib>

#include "internal.h"
#include "platform/clock.h"

namespace plat::win {
namespace {

// Inverse of Pack: the low 32 bits hold x and the high 32 bits hold y, each reinterpreted as
// signed so negative coordinates on monitors left of or above the primary survive the round trip.
POINT Unpack(int64_t v) { return POINT{LONG(int32_t(uint32_t(uint64_t(v)))), LONG(int32_t(uint32_t(uint64_t(v) >> 32)))}; }
// Packs a point into one 64-bit value so the cursor can live in a single atomic and be read from
// any thread without a lock.
int64_t Pack(POINT p) { return int64_t((uint64_t(uint32_t(p.y)) << 32) | uint32_t(p.x)); }

POINT CursorNow() { return Unpack(S().cursor.load()); }

// The union of every monitor rectangle. It starts from the first monitor rather than an empty rect
// so the origin is not pulled in when no monitor covers it; with no monitors the result is empty.
RECT VirtualScreenRect() {
  auto monitors = WindowBackend().Monitors();
  RECT r = monitors.empty() ? RECT{} : monitors[0].monitor;
  for (const auto& m : monitors) UnionRect(&r, &r, &m.monitor);
  return r;
}

// RECT right and bottom are exclusive, so the last reachable pixel is one less: on a single 1920 x
// 1080 screen, x = 5000 becomes 1919 and y = -3 becomes 0. An empty screen leaves the point
// unchanged.
POINT ClampToScreen(POINT p) {
  RECT v = VirtualScreenRect();
  if (RectEmpty(v)) return p;
  p.x = std::min(std::max(p.x, v.left), v.right - 1);
  p.y = std::min(std::max(p.y, v.top), v.bottom - 1);
  return p;
}

// The window whose client area lies under the screen point (null over none of ours).
Window* ClientHit(POINT pt) {
  // Only our own windows take mouse input here; foreign windows and the desktop yield null, and so
  // does the non-client frame of one of ours.
  Window* w = HitTest(pt);
  if (!w || w->kind != Kind::Ours) return nullptr;
  const Placement& p = w->place;
  RECT client{p.clientScreen.x, p.clientScreen.y, p.clientScreen.x + p.clientSize.cx, p.clientScreen.y + p.clientSize.cy};
  return RectContains(client, pt) ? w : nullptr;
}

// Tracking is cleared before the post, so each TrackMouseEvent request yields at most one
// WM_MOUSELEAVE.
void PostLeave() {
  State& s = S();
  MSG msg;
  msg.hwnd = s.tracking;
  msg.message = WM_MOUSELEAVE;
  msg.time = NowMs();
  msg.pt = CursorNow();
  s.tracking = nullptr;
  PostToRunLoop(msg);
}

// Builds the MK_ flags from the run loop's key state, not the async one, so they match what has
// been processed so far.
WPARAM KeyFlags() {
  const uint8_t* k = S().keys;
  WPARAM f = 0;
  if (k[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (k[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (k[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (k[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (k[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

// Left and right keys to the pair's left key; the rest as they are.
int SpecificKey(int vk) {
  switch (vk) {
    case VK_SHIFT: return VK_LSHIFT;
    case VK_CONTROL: return VK_LCONTROL;
    case VK_MENU: return VK_LMENU;
    default: return vk & 0xFF;
  }
}

int GenericKey(int vk) {
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

// Lock keys flip their toggle bit only on a real press (up to down), so auto-repeat does not
// toggle them again. Afterwards each generic modifier is rebuilt as down if either side is down,
// keeping its own toggle bit; for example, releasing VK_LSHIFT while VK_RSHIFT is held leaves
// VK_SHIFT down.
void SetKey(uint8_t* keys, int vk, bool down) {
  const bool was = keys[vk] & 0x80;
  if (down && !was && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL)) keys[vk] ^= 0x01;
  keys[vk] = uint8_t((keys[vk] & 0x01) | (down ? 0x80 : 0));
  auto pair = [&](int generic, int l, int r) {
    keys[generic] = uint8_t((keys[generic] & 0x01) | ((keys[l] | keys[r]) & 0x80));
  };
  pair(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
  pair(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
  pair(VK_MENU, VK_LMENU, VK_RMENU);
}

// Works on a copy and stores it byte by byte: the mutex serialises writers, but a reader may see
// some bytes of one update before others.
void SetAsyncKey(int vk, bool down) {
  static std::mutex lock;  // writers from any thread; readers take single atomics
  std::lock_guard<std::mutex> guard(lock);
  State& s = S();
  uint8_t keys[256];
  for (int i = 0; i < 256; ++i) keys[i] = s.asyncKeys[i].load();
  SetKey(keys, vk, down);
  for (int i = 0; i < 256; ++i) s.asyncKeys[i].store(keys[i]);
}

// US set-1 scan codes.
UINT ScanCode(int vk) {
  static const char* const row1 = "QWERTYUIOP";
  static const char* const row2 = "ASDFGHJKL";
  static const char* const row3 = "ZXCVBNM";
  // Letters are looked up by their row on the keyboard; a row's first key takes the row's base
  // code and each key to the right adds one.
  if (vk >= 'A' && vk <= 'Z') {
    for (int i = 0; row1[i]; ++i) if (row1[i] == vk) return 0x10 + i;
    for (int i = 0; row2[i]; ++i) if (row2[i] == vk) return 0x1E + i;
    for (int i = 0; row3[i]; ++i) if (row3[i] == vk) return 0x2C + i;
  }
  if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
  if (vk == '0') return 0x0B;
  // Covers F1 to F10 only; F11 and F12 are listed in the switch below.
  if (vk >= VK_F1 && vk <= VK_F1 + 9) return 0x3B + (vk - VK_F1);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    static const UINT pad[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    return pad[vk - VK_NUMPAD0];
  }
  switch (vk) {
    case VK_ESCAPE: return 0x01;
    case VK_OEM_MINUS: return 0x0C;
    case VK_OEM_PLUS: return 0x0D;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_OEM_4: return 0x1A;
    case VK_OEM_6: return 0x1B;
    case VK_RETURN: return 0x1C;
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: return 0x1D;
    case VK_OEM_1: return 0x27;
    case VK_OEM_7: return 0x28;
    case VK_OEM_3: return 0x29;
    case VK_SHIFT: case VK_LSHIFT: return 0x2A;
    case VK_OEM_5: return 0x2B;
    case VK_OEM_COMMA: return 0x33;
    case VK_OEM_PERIOD: return 0x34;
    case VK_OEM_2: return 0x35;
    case VK_RSHIFT: return 0x36;
    case VK_MULTIPLY: return 0x37;
    case VK_MENU: case VK_LMENU: case VK_RMENU: return 0x38;
    case VK_SPACE: return 0x39;
    case VK_CAPITAL: return 0x3A;
    case VK_NUMLOCK: return 0x45;
    case VK_SCROLL: return 0x46;
    case VK_SUBTRACT: return 0x4A;
    case VK_ADD: return 0x4E;
    case VK_DECIMAL: return 0x53;
    case 0x7A: return 0x57;  // F11
    case 0x7B: return 0x58;  // F12
    case VK_HOME: return 0x47;
    case VK_UP: return 0x48;
    case VK_PRIOR: return 0x49;
    case VK_LEFT: return 0x4B;
    case VK_RIGHT: return 0x4D;
    case VK_END: return 0x4F;
    case VK_DOWN: return 0x50;
    case VK_NEXT: return 0x51;
    case VK_INSERT: return 0x52;
    case VK_DELETE: return 0x53;
    case VK_DIVIDE: return 0x35;
    case VK_LWIN: return 0x5B;
    case VK_RWIN: return 0x5C;
    case VK_APPS: return 0x5D;
    default: return 0;
  }
}

// Keys that set KF_EXTENDED in lParam. This lets VK_DIVIDE share its scan code with VK_OEM_2 and
// the navigation keys share theirs with the keypad while staying distinct.
bool Extended(int vk) {
  switch (vk) {
    case VK_RCONTROL: case VK_RMENU: case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR:
    case VK_NEXT: case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_DIVIDE: case VK_NUMLOCK:
    case VK_LWIN: case VK_RWIN: case VK_APPS: case VK_SNAPSHOT:
      return true;
    default:
      return false;
  }
}

// Goes through Pump, the same path as a queued message, rather than calling the window procedure
// directly.
void Send(Window* target, UINT message, WPARAM wParam, LPARAM lParam, POINT pt) {
  MSG msg;
  msg.hwnd = target->handle;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = NowMs();
  msg.pt = pt;
  Pump(msg);
}

// lParam packs the client-relative coordinates; MAKELPARAM truncates each to 16 bits.
LPARAM ClientPoint(Window* w, POINT screen) {
  return MAKELPARAM(screen.x - w->place.clientScreen.x, screen.y - w->place.clientScreen.y);
}

// While the mouse is captured no WM_SETCURSOR is sent, so the capturing window keeps the cursor it
// set.
void SetCursorFor(Window* target, UINT mouseMessage) {
  if (!S().capture) Deliver(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target->handle), MAKELPARAM(HTCLIENT, mouseMessage));
}

void ProcessMove(POINT pt) {
  State& s = S();
  // A capture wins over hit testing, so a dragging window gets moves even when the pointer is
  // outside it or over another window.
  Window* target = s.capture ? Live(s.capture) : ClientHit(pt);
  if (target && target->kind == Kind::Ours) {
    SetCursorFor(target, WM_MOUSEMOVE);
    // The window is looked up again because the WM_SETCURSOR handler may have destroyed it.
    if (Window* t = Live(target->handle)) Send(t, WM_MOUSEMOVE, KeyFlags(), ClientPoint(t, pt), pt);
  }
  CheckMouseLeave();
}

// The run loop's button state is updated before the message is built, so a down message already
// carries its own MK_ button flag and an up message no longer does.
void ProcessButton(MouseButton button, bool down, POINT pt) {
  State& s = S();
  static const int vks[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  static const UINT downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  const int b = int(button);
  SetKey(s.keys, vks[b], down);
  Window* target = s.capture ? Live(s.capture) : ClientHit(pt);
  if (target && target->kind == Kind::Ours) {
    UINT message = downs[b] + (down ? 0 : 1);
    if (down) {
      const uint64_t now = Clock().Nanoseconds() / 1000000u;
      const ClickRecord& last = s.lastClick;
      // SM_CXDOUBLECLK is 4 here, so the second click may lie at most 2 pixels from the first on
      // each axis and must come within 500 ms, on the same window and with the same button. The
      // window's class must also ask for CS_DBLCLKS.
      const int cx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, cy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
      const bool dbl = target->cls && (target->cls->wc.style & CS_DBLCLKS) && last.hwnd == target->handle &&
                       last.button == b && now - last.timeMs <= GetDoubleClickTime() && std::abs(pt.x - last.pt.x) <= cx &&
                       std::abs(pt.y - last.pt.y) <= cy;
      if (dbl) {
        // Relies on each button's message layout: the down message plus one is the up message, and
        // plus two is the double click.
        message = downs[b] + 2;
        s.lastClick = ClickRecord{};  // a third click starts a new pair
      } else {
        s.lastClick = ClickRecord{target->handle, b, pt, now};
      }
    }
    SetCursorFor(target, message);
    if (Window* t = Live(target->handle)) Send(t, message, KeyFlags(), ClientPoint(t, pt), pt);
  }
  CheckMouseLeave();
}

void ProcessWheel(int delta, POINT pt) {
  State& s = S();
  // The wheel goes to the focused window first and falls back to the window under the pointer.
  // Unlike the other mouse messages, lParam stays in screen coordinates.
  Window* target = Live(s.focus);
  if (!target) target = ClientHit(pt);
  if (!target) return;
  Send(target, WM_MOUSEWHEEL, MAKEWPARAM(int(KeyFlags()), delta), MAKELPARAM(pt.x, pt.y), pt);
}

// The left and right variants are folded to the pair's left key before the state is updated;
// wParam carries the generic key.
void ProcessKey(int vk, bool down, unsigned repeat) {
  State& s = S();
  const int specific = SpecificKey(vk);
  const int generic = GenericKey(specific);
  const bool wasDown = s.keys[specific] & 0x80;
  const bool altBefore = s.keys[VK_MENU] & 0x80;
  SetKey(s.keys, specific, down);
  // A press reads Alt after the update, so pressing Alt itself is a system key. A release reads it
  // from before, so releasing Alt still yields WM_SYSKEYUP. Alt together with Ctrl is not a system
  // key, and F10 always is.
  const bool alt = down ? (s.keys[VK_MENU] & 0x80) != 0 : altBefore;
  const bool ctrl = s.keys[VK_CONTROL] & 0x80;
  const bool system = generic == VK_F10 || (alt && !ctrl);
  const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // The repeat count is clamped to 1..65535 in the low word, and the scan code fills bits 16 to
  // 23. KF_REPEAT is set on every release and on a press of a key that was already down.
  LPARAM flags = LPARAM(std::min<unsigned>(std::max<unsigned>(repeat, 1), 0xFFFF)) | (LPARAM(ScanCode(specific)) << 16);
  if (Extended(specific)) flags |= LPARAM(KF_EXTENDED) << 16;
  if (system && alt) flags |= LPARAM(KF_ALTDOWN) << 16;
  if (!down || wasDown) flags |= LPARAM(KF_REPEAT) << 16;
  if (!down) flags |= LPARAM(KF_UP) << 16;
  // Nothing is sent when no live window has the focus, but the key state has already changed.
  Window* target = Live(s.focus);
  if (target) Send(target, message, WPARAM(generic), flags, CursorNow());
}

// The message argument only tags the posted entry; the body runs later on the UI run loop inside
// an Api scope.
template <class F>
void QueueInput(UINT message, F body) {
  UiRunLoop().Post(message, [body] {
    Api api;
    body();
  });
}

bool IsSystemCursor(int id) {
  switch (id) {
    case 32512: case 32513: case 32514: case 32515: case 32516: case 32642: case 32643: case 32644: case 32645:
    case 32646: case 32648: case 32649: case 32650: case 32651:
      return true;
    default:
      return false;
  }
}

// Cursor handles are this tag plus the id, so handles need no table and can be turned back into
// ids by subtraction.
constexpr uintptr_t kCursorTag = 0x60000;
HCURSOR CursorHandle(int id) { return reinterpret_cast<HCURSOR>(kCursorTag + uintptr_t(id)); }
// Any handle that does not decode to a system id or a module cursor id gives 0.
int CursorIdOf(HCURSOR h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v < kCursorTag) return 0;
  int id = int(v - kCursorTag);
  return (IsSystemCursor(id) || (id >= plat::kFirstModuleCursor && id <= plat::kLastModuleCursor)) ? id : 0;
}

constexpr uintptr_t kMonitorTag = 0x70000;

// A window timer whose window is gone is killed on its first tick after that instead of being
// delivered. Thread timers use a null window and key their procedure under 0.
void TimerThunk(void* window, unsigned, uintptr_t id, uint32_t time) {
  Api api;
  HWND h = static_cast<HWND>(window);
  if (h && !Live(h)) {
    UiRunLoop().KillTimer(window, id);
    return;
  }
  auto it = S().timerProcs.find({reinterpret_cast<uintptr_t>(h), id});
  MSG msg;
  msg.hwnd = h;
  msg.message = WM_TIMER;
  msg.wParam = id;
  // Carries the registered TIMERPROC, if any, in lParam for Pump to use.
  msg.lParam = it == S().timerProcs.end() ? 0 : reinterpret_cast<LPARAM>(it->second);
  msg.time = time;
  msg.pt = CursorNow();
  Pump(msg);
}

}  // namespace

// Posts WM_MOUSELEAVE once the pointer is off the tracked window's client area. A tracked window
// that has died is dropped without any message.
void CheckMouseLeave() {
  State& s = S();
  if (!s.tracking) return;
  Window* w = Live(s.tracking);
  if (!w) {
    s.tracking = nullptr;
    return;
  }
  if (s.capture == s.tracking) return;  // deferred until the capture ends
  if (ClientHit(CursorNow()) != w) PostLeave();
}

// Clears every reference to the dying handle (timers, posted messages, capture, focus, tracking,
// the last click) so that none of them can later point at a reused handle.
void OnWindowGone(Window* w) {
  State& s = S();
  HWND h = w->handle;
  UiRunLoop().KillTimers(h);
  for (auto it = s.timerProcs.begin(); it != s.timerProcs.end();)
    it = it->first.first == reinterpret_cast<uintptr_t>(h) ? s.timerProcs.erase(it) : std::next(it);
  UiRunLoop().DropPosted(h);
  if (s.capture == h) {
    s.capture = nullptr;
    WindowBackend().CapturePointer(0);
  }
  if (s.focus == h) {
    s.focus = nullptr;
    WindowBackend().FocusNative(0);
  }
  if (s.tracking == h) s.tracking = nullptr;
  if (s.lastClick.hwnd == h) s.lastClick = ClickRecord{};
  ForgetDropTarget(h);
  ForgetTemporaryCWnd(h);
}

}  // namespace plat::win

using namespace plat::win;

// ---- Capture, focus, tracking ------------------------------------------------------------------------

HWND SetCapture(HWND hwnd) {
  // Only our own windows can capture. The back end captures the top-level native window, because
  // child windows have no native window of their own.
  Api api;
  State& s = S();
  Window* w = LiveOurs(hwnd);
  if (!w) return nullptr;
  HWND old = s.capture;
  s.capture = hwnd;
  Window* root = RootOf(w);
  WindowBackend().CapturePointer(root ? root->native : 0);
  // The previous owner is told after the state has changed, with the new owner in lParam, so
  // GetCapture in its handler already reports the new window.
  if (old && old != hwnd)
    if (Window* o = Live(old)) Deliver(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  Api api;
  State& s = S();
  HWND old = s.capture;
  // Releasing when nothing is captured still succeeds and sends nothing.
  if (!old) return TRUE;
  s.capture = nullptr;
  WindowBackend().CapturePointer(0);
  if (Window* o = Live(old)) Deliver(o, WM_CAPTURECHANGED, 0, 0);
  // Fires any mouse leave that was held back while the tracked window had the capture.
  CheckMouseLeave();
  return TRUE;
}

HWND GetCapture() {
  Api api;
  return Live(S().capture) ? S().capture : nullptr;
}

HWND SetFocus(HWND hwnd) {
  Api api;
  State& s = S();
  Window* w = nullptr;
  // A null hwnd clears the focus. The desktop and windows that are being destroyed are refused and
  // get null.
  if (hwnd) {
    w = Live(hwnd);
    if (!w || w->kind == Kind::Desktop || w->destroying) return nullptr;
  }
  HWND old = Live(s.focus) ? s.focus : nullptr;
  // Setting the focus to the window that already has it sends no messages.
  if (old == hwnd) return old;
  s.focus = hwnd;
  // A foreign window is focused through its own native window; ours are focused through their
  // top-level native window.
  if (!w) WindowBackend().FocusNative(0);
  else if (w->kind == Kind::Foreign) WindowBackend().FocusNative(w->native);
  else if (Window* root = RootOf(w)) WindowBackend().FocusNative(root->native);
  if (Window* o = Live(old)) Deliver(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // WM_SETFOCUS is skipped if the WM_KILLFOCUS handler moved the focus elsewhere or destroyed the
  // target.
  if (w && s.focus == hwnd && Live(hwnd)) Deliver(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  Api api;
  return Live(S().focus) ? S().focus : nullptr;
}

// The active window is the focused window's topmost ancestor among our own windows, or null when a
// foreign window has the focus.
HWND GetActiveWindow() {
  Api api;
  Window* w = LiveOurs(S().focus);
  while (w && w->parent && w->parent->kind == Kind::Ours) w = w->parent;
  return HandleOf(w);
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  Api api;
  State& s = S();
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) return FALSE;
  // A query reports only leave tracking; hover is never tracked.
  if (track->dwFlags & TME_QUERY) {
    bool on = s.tracking && Live(s.tracking);
    track->dwFlags = on ? TME_LEAVE : 0;
    track->hwndTrack = on ? s.tracking : nullptr;
    track->dwHoverTime = 0;
    return TRUE;
  }
  if (track->dwFlags & TME_NONCLIENT) return FALSE;
  // A hover-only request is accepted but has no effect.
  if (!(track->dwFlags & TME_LEAVE)) return (track->dwFlags & TME_HOVER) ? TRUE : FALSE;
  if (track->dwFlags & TME_CANCEL) {
    if (s.tracking == track->hwndTrack) s.tracking = nullptr;
    return TRUE;
  }
  // Only our own live windows can be tracked; a new request replaces any earlier tracked window.
  if (!LiveOurs(track->hwndTrack)) return FALSE;
  s.tracking = track->hwndTrack;
  CheckMouseLeave();  // not over the window now: the leave comes at once
  return TRUE;
}

UINT GetDoubleClickTime() { return 500; }

// ---- Keys ------------------------------------------------------------------------------------------

SHORT GetKeyState(int vk) {
  // A key that is down gives a negative SHORT; the low bit carries the toggle state of the lock
  // keys.
  Api api;
  uint8_t k = S().keys[vk & 0xFF];
  return SHORT(uint16_t(((k & 0x80) ? 0xFF80 : 0) | (k & 0x01)));
}

// No Api scope: this reads only the atomic async state, which the Queue functions update at once,
// before the queued event is processed.
SHORT GetAsyncKeyState(int vk) {
  uint8_t k = S().asyncKeys[vk & 0xFF].load();
  return SHORT(uint16_t((k & 0x80) ? 0x8000 : 0));
}

// The high byte gives the modifiers: 1 Shift, 2 Ctrl, 3 both. For example, '!' is the second entry
// of digitShift, so it gives shifted('1') = 0x131, and 'a' gives a plain 'A'.
SHORT VkKeyScanA(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  auto shifted = [](int vk) { return SHORT(0x100 | vk); };
  if (c >= 'a' && c <= 'z') return SHORT(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return shifted(c);
  if (c >= '0' && c <= '9') return SHORT(c);
  static const char* const digitShift = ")!@#$%^&*(";
  for (int i = 0; i < 10; ++i)
    if (digitShift[i] == c) return shifted('0' + i);
  struct Pair {
    char plain, shift;
    int vk;
  };
  static const Pair oem[] = {{';', ':', VK_OEM_1},  {'=', '+', VK_OEM_PLUS}, {',', '<', VK_OEM_COMMA},
                             {'-', '_', VK_OEM_MINUS}, {'.', '>', VK_OEM_PERIOD}, {'/', '?', VK_OEM_2},
                             {'`', '~', VK_OEM_3},  {'[', '{', VK_OEM_4},   {'\\', '|', VK_OEM_5},
                             {']', '}', VK_OEM_6},  {'\'', '"', VK_OEM_7}};
  for (const Pair& p : oem) {
    if (c == static_cast<unsigned char>(p.plain)) return SHORT(p.vk);
    if (c == static_cast<unsigned char>(p.shift)) return shifted(p.vk);
  }
  switch (c) {
    case ' ': return VK_SPACE;
    case '\b': return VK_BACK;
    case '\t': return VK_TAB;
    case '\r': return VK_RETURN;
    case '\n': return SHORT(0x200 | VK_RETURN);
    case 27: return VK_ESCAPE;
    case 0: return SHORT(0x300 | '2');
    case 0x1C: return SHORT(0x200 | VK_OEM_5);
    case 0x1D: return SHORT(0x200 | VK_OEM_6);
    case 0x1E: return SHORT(0x300 | '6');
    case 0x1F: return SHORT(0x300 | VK_OEM_MINUS);
    case 0x7F: return SHORT(0x200 | VK_BACK);
    default:
      // The remaining control characters are Ctrl plus a letter, so 3 gives 0x200 | 'C'. '\b',
      // '\t', '\n' and '\r' fall in this range but are matched above first. Any other character
      // gives -1.
      if (c >= 1 && c <= 26) return SHORT(0x200 | ('A' + c - 1));
      return -1;
  }
}

// Only the virtual-key to scan-code mapping (type 0) is supported; every other type gives 0.
UINT MapVirtualKeyA(UINT code, UINT mapType) { return mapType == 0 ? ScanCode(int(code & 0xFF)) : 0; }

// ---- Cursor ------------------------------------------------------------------------------------------

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = Unpack(S().cursor.load());
  return TRUE;
}

// The cursor is stored and a move is queued, so windows see WM_MOUSEMOVE just as they do for real
// motion. Points off screen are clamped rather than refused.
BOOL SetCursorPos(int x, int y) {
  POINT p = ClampToScreen(POINT{x, y});
  WindowBackend().WarpPointer(p);
  plat::QueueMouseMove(p);
  return TRUE;
}

int ShowCursor(BOOL show) {
  Api api;
  State& s = S();
  // Counts up and down as the API does; the cursor is visible while the count is zero or more.
  s.showCount += show ? 1 : -1;
  WindowBackend().ShowCursorShape(s.cursorId, s.showCount >= 0);
  return s.showCount;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // Named (string) cursors always fail. A null instance means system cursors; any other instance
  // can load only the module cursor range.
  if (!IS_INTRESOURCE(name)) return nullptr;
  const int id = int(reinterpret_cast<uintptr_t>(name));
  if (!instance) return IsSystemCursor(id) ? CursorHandle(id) : nullptr;
  return id >= plat::kFirstModuleCursor && id <= plat::kLastModuleCursor ? CursorHandle(id) : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  Api api;
  State& s = S();
  HCURSOR previous = s.cursorId ? CursorHandle(s.cursorId) : nullptr;
  const int id = CursorIdOf(cursor);
  // The back end hears only about changes. An unknown handle sets id 0, and afterwards GetCursor
  // and SetCursor report null.
  if (s.cursorId != id) {
    s.cursorId = id;
    WindowBackend().ShowCursorShape(id, s.showCount >= 0);
  }
  return previous;
}

HCURSOR GetCursor() {
  Api api;
  return S().cursorId ? CursorHandle(S().cursorId) : nullptr;
}

int plat::CurrentCursorId() {
  Api api;
  return S().cursorId;
}

bool plat::CursorShown() {
  Api api;
  return S().showCount >= 0;
}

// ---- Screen ------------------------------------------------------------------------------------------

int GetSystemMetrics(int index) {
  auto monitors = WindowBackend().Monitors();
  // The first monitor is the primary one. With no monitors the screen sizes are all 0.
  const RECT primary = monitors.empty() ? RECT{} : monitors[0].monitor;
  const RECT work = monitors.empty() ? RECT{} : monitors[0].work;
  const RECT v = VirtualScreenRect();
  switch (index) {
    case SM_CXSCREEN: return primary.right - primary.left;
    case SM_CYSCREEN: return primary.bottom - primary.top;
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 20;
    case SM_CXFULLSCREEN: return work.right - work.left;
    // The full-screen height is the work area less one caption height (23, the same as
    // SM_CYCAPTION).
    case SM_CYFULLSCREEN: return work.bottom - work.top - 23;
    case SM_SWAPBUTTON: return 0;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXMENUSIZE: case SM_CYMENUSIZE: return 19;
    case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_MOUSEWHEELPRESENT: return 1;
    case SM_XVIRTUALSCREEN: return v.left;
    case SM_YVIRTUALSCREEN: return v.top;
    case SM_CXVIRTUALSCREEN: return v.right - v.left;
    case SM_CYVIRTUALSCREEN: return v.bottom - v.top;
    case SM_CMONITORS: return int(monitors.size());
    case SM_CXPADDEDBORDER: return 4;
    default: return 0;
  }
}

namespace {
// Monitor handles are this tag plus the index into the current monitor list; index 0 is the
// primary monitor.
HMONITOR MonitorHandle(size_t index) { return reinterpret_cast<HMONITOR>(kMonitorTag + index); }

// Takes the squared distance from the point to each monitor rectangle, with right and bottom
// exclusive. For example, x = 2000 against a monitor spanning 0 to 1920 gives dx = 81. A tie keeps
// the lower index.
HMONITOR Nearest(const std::vector<plat::MonitorInfo>& monitors, POINT p, DWORD flags) {
  if (monitors.empty() || flags == MONITOR_DEFAULTTONULL) return nullptr;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return MonitorHandle(0);
  size_t best = 0;
  long long bestDistance = -1;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const RECT& m = monitors[i].monitor;
    long long dx = p.x < m.left ? m.left - p.x : p.x >= m.right ? p.x - m.right + 1 : 0;
    long long dy = p.y < m.top ? m.top - p.y : p.y >= m.bottom ? p.y - m.bottom + 1 : 0;
    long long d = dx * dx + dy * dy;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return MonitorHandle(best);
}
}  // namespace

// The first monitor that contains the point wins; the flags matter only when no monitor does.
HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  auto monitors = WindowBackend().Monitors();
  for (size_t i = 0; i < monitors.size(); ++i)
    if (RectContains(monitors[i].monitor, point)) return MonitorHandle(i);
  return Nearest(monitors, point, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r;
  // If the window's rect can't be read, the primary monitor is returned unless
  // MONITOR_DEFAULTTONULL was asked for.
  if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorHandle(0);
  auto monitors = WindowBackend().Monitors();
  long long bestArea = 0;
  HMONITOR best = nullptr;
  for (size_t i = 0; i < monitors.size(); ++i) {
    RECT in = RectIntersect(r, monitors[i].monitor);
    long long area = (long long)(in.right - in.left) * (in.bottom - in.top);
    // The monitor with the largest overlap wins and a tie keeps the earlier one. With no overlap
    // at all the window's centre decides, by nearest monitor.
    if (area > bestArea) {
      bestArea = area;
      best = MonitorHandle(i);
    }
  }
  if (best) return best;
  return Nearest(monitors, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, flags);
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
  uintptr_t v = reinterpret_cast<uintptr_t>(monitor);
  auto monitors = WindowBackend().Monitors();
  // A handle is checked against the monitor list as it is now, so a handle whose index lies beyond
  // a list that has since shrunk gives FALSE.
  if (!info || v < kMonitorTag || v - kMonitorTag >= monitors.size()) return FALSE;
  const auto& m = monitors[v - kMonitorTag];
  info->rcMonitor = m.monitor;
  info->rcWork = m.work;
  info->dwFlags = v == kMonitorTag ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

void GetMonitorWorkArea(RECT* out, HWND window) {
  if (!out) return;
  MONITORINFO info;
  if (window && IsWindow(window) && GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
    *out = info.rcWork;
    return;
  }
  // Without a usable window the whole desktop window rect is used in place of a work area.
  GetWindowRect(GetDesktopWindow(), out);
}

// ---- Timers ------------------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  Api api;
  State& s = S();
  // Very long delays are capped at 0x7FFFFFFF ms.
  const UINT ms = std::min<UINT>(elapseMs, 0x7FFFFFFF);
  if (!hwnd) {
    // A thread timer has nothing to receive WM_TIMER but its procedure, so one without a procedure
    // is refused. The run loop picks the id, which becomes the key under window 0.
    if (!proc) return 0;
    UINT_PTR got = UiRunLoop().SetTimer(nullptr, id, ms, TimerThunk);
    if (got) s.timerProcs[{0, got}] = proc;
    return got;
  }
  Window* w = LiveOurs(hwnd);
  // A window timer needs a nonzero id and a live window that is not being destroyed.
  if (!w || w->destroying || id == 0) return 0;
  UINT_PTR got = UiRunLoop().SetTimer(hwnd, id, ms, TimerThunk);
  if (!got) return 0;
  // Setting the timer again without a procedure drops the one registered before, so WM_TIMER then
  // goes to the window procedure.
  if (proc)
    s.timerProcs[{reinterpret_cast<uintptr_t>(hwnd), id}] = proc;
  else
    s.timerProcs.erase({reinterpret_cast<uintptr_t>(hwnd), id});
  return got;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  Api api;
  // The procedure is forgotten before the run loop reports whether the timer existed.
  if (hwnd && !Live(hwnd)) return FALSE;
  S().timerProcs.erase({reinterpret_cast<uintptr_t>(hwnd), id});
  return UiRunLoop().KillTimer(hwnd, id) ? TRUE : FALSE;
}

// ---- Raw input ---------------------------------------------------------------------------------------

namespace plat {

// The shared cursor position is updated at once, so GetCursorPos sees the new point before the
// queued move has been processed.
void QueueMouseMove(POINT screen) {
  screen = ClampToScreen(screen);
  S().cursor.store(Pack(screen));
  QueueInput(WM_MOUSEMOVE, [screen] { ProcessMove(screen); });
}

void QueueMouseButton(MouseButton button, bool down, POINT screen) {
  // Only the three mouse buttons are accepted; any other value is ignored.
  if (int(button) < 0 || int(button) > 2) return;
  screen = ClampToScreen(screen);
  S().cursor.store(Pack(screen));
  static const int vks[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  // The async state changes now, and the run loop's key state changes later in ProcessButton, in
  // step with the message.
  SetAsyncKey(vks[int(button)], down);
  QueueInput(WM_LBUTTONDOWN, [button, down, screen] { ProcessButton(button, down, screen); });
}

void QueueMouseWheel(int delta, POINT screen) {
  screen = ClampToScreen(screen);
  S().cursor.store(Pack(screen));
  // Clamped to 16 bits because the delta travels in the high word of wParam.
  delta = std::min(std::max(delta, -32768), 32767);
  QueueInput(WM_MOUSEWHEEL, [delta, screen] { ProcessWheel(delta, screen); });
}

void QueueModifierState(bool shift, bool control, bool alt) {
  struct Pair {
    int generic, left, right;
    bool down;
  };
  const Pair pairs[] = {{VK_SHIFT, VK_LSHIFT, VK_RSHIFT, shift}, {VK_CONTROL, VK_LCONTROL, VK_RCONTROL, control},
                        {VK_MENU, VK_LMENU, VK_RMENU, alt}};
  // Brings each modifier pair to the wanted state: a press sets only the left key, and a release
  // clears both sides. Pairs already in that state are left alone, so no key is changed twice.
  auto follow = [pairs](uint8_t* keys, auto set) {
    for (const Pair& p : pairs) {
      const bool down = (keys[p.generic] & 0x80) != 0;
      if (down == p.down) continue;
      if (p.down) {
        set(p.left, true);
      } else {
        set(p.left, false);
        set(p.right, false);
      }
    }
  };
  {
    uint8_t async[256];
    for (int i = 0; i < 256; ++i) async[i] = S().asyncKeys[i].load();
    follow(async, [](int vk, bool down) { SetAsyncKey(vk, down); });
  }
  // The run loop's keys are changed in order with the other queued input, while the async keys
  // above changed at once.
  UiRunLoop().Post(WM_KEYDOWN, [follow] {
    Api api;
    follow(S().keys, [](int vk, bool down) { SetKey(S().keys, vk, down); });
  });
}

void QueueKey(int vk, bool down, unsigned repeatCount) {
  // Virtual-key codes must be in 1..254; anything else is ignored. The async state records the
  // left key of a pair, as ProcessKey does for the run loop's state.
  if (vk <= 0 || vk > 0xFE) return;
  SetAsyncKey(SpecificKey(vk), down);
  QueueInput(down ? WM_KEYDOWN : WM_KEYUP, [vk, down, repeatCount] { ProcessKey(vk, down, repeatCount); });
}

}  // namespace plat
