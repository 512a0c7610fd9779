// Messages: delivery to window procedures (with the send-depth limit), SendMessage, PostMessage
// through the UI run loop, typed WM_NOTIFY, the default window procedure, the pre-dispatch hook
// chain, pre-translation, WM_CHAR translation on the US layout and dispatch.
#include <algorithm>
#include <cstring>

#include "internal.h"
#include "platform/clock.h"

namespace plat::win {
namespace {

// Nesting of window-procedure calls made through Deliver and CallWindowProcA on this thread.
thread_local int t_sendDepth = 0;
// The hooks of the walk in progress on this thread (CallNextHookEx continues it).
thread_local const std::vector<Hook>* t_hookWalk = nullptr;

// Scoped, so the depth drops again even if the procedure unwinds by an exception.
struct DepthGuard {
  DepthGuard() { ++t_sendDepth; }
  ~DepthGuard() { --t_sendDepth; }
};

// Walks a copy of the live hooks, so hooking or unhooking during the walk leaves it intact. Only
// the newest hook is called here; it reaches the rest through CallNextHookEx. The saved pointer is
// restored for walks nested in a hook's own pumping.
void RunHooks(MSG* msg) {
  State& s = S();
  if (s.hooks.empty()) return;
  std::vector<Hook> walk;
  for (const Hook& h : s.hooks)
    if (h.alive) walk.push_back(h);
  if (walk.empty()) return;
  const std::vector<Hook>* saved = t_hookWalk;
  t_hookWalk = &walk;
  walk.front().proc(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(msg));
  t_hookWalk = saved;
}

// Checks the current list rather than the walk's copy, so a hook removed mid-walk is skipped.
bool HookAlive(HHOOK h) {
  for (const Hook& k : S().hooks)
    if (k.handle == h) return k.alive;
  return false;
}

// The character a key-down makes on the US layout with the current key state (0: none).
char CharForKey(int vk, bool shift, bool ctrl, bool caps) {
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives a control code: Ctrl+A is 1 and Ctrl+Z is 26.
    if (ctrl) return char(vk - 'A' + 1);
    // Shift and Caps Lock cancel out: either one alone gives upper case, and both give lower case.
    return (shift != caps) ? char(vk) : char(vk - 'A' + 'a');
  }
  if (ctrl) return 0;
  // Shifted digits index the symbol row by digit: Shift+2 gives '@'.
  if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : char(vk);
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 27;
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    default:
      // Keypad digits ignore Shift.
      if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return char('0' + vk - VK_NUMPAD0);
      return 0;
  }
}

}  // namespace

DWORD NowMs() { return GetTickCount(); }

// Destroyed records and the desktop yield 0. Foreign windows are forwarded to the back end without
// counting depth. Our windows without a procedure fall back to DefWindowProcA.
LRESULT Deliver(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!w || w->destroyed) return 0;
  if (w->kind == Kind::Desktop) return 0;
  if (w->kind == Kind::Foreign) return WindowBackend().SendToForeign(w->native, message, wParam, lParam);
  // At the limit, the message is dropped and returns 0 without calling the procedure.
  if (t_sendDepth >= plat::kMaxSendDepth) return 0;  // runaway re-entry: refused
  DepthGuard depth;
  WNDPROC proc = w->proc ? w->proc : DefWindowProcA;
  return proc(w->handle, message, wParam, lParam);
}

// Liveness is checked again after the hooks and after pre-translation, since either may destroy
// the target. Messages with a null hwnd pass through untouched.
void Pump(MSG msg) {
  RunHooks(&msg);
  if (msg.hwnd && !Live(msg.hwnd)) return;
  if (PreTranslateThroughCWnds(&msg)) return;
  if (msg.hwnd && !Live(msg.hwnd)) return;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

void PostToRunLoop(const MSG& msg) {
  // The message is captured by value and pumped later under its own Api guard; its id and window
  // travel with the task.
  UiRunLoop().Post(
      msg.message,
      [msg] {
        Api api;
        Pump(msg);
      },
      msg.hwnd);
}

}  // namespace plat::win

using namespace plat::win;

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Api api;
  if (message == WM_NOTIFY) return 0;  // only SendNotify carries notification records
  return Deliver(Live(hwnd), message, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // No Api guard: posting may come from any thread, so the handle is checked through the registry.
  // A null hwnd is accepted as a thread message.
  if (message == WM_NOTIFY) return FALSE;
  if (hwnd && !Find(hwnd)) return FALSE;
  MSG msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = NowMs();
  GetCursorPos(&msg.pt);
  PostToRunLoop(msg);
  return TRUE;
}

LRESULT SendNotify(HWND to, HWND from, WPARAM wParam, NMHDR* record) {
  Api api;
  Window* t = LiveOurs(to);
  Window* f = LiveOurs(from);
  if (!t || !f || !record) return 0;
  bool related = false;
  int guard = 0;
  // The walk follows the parent, or else the owner, so the target must be the sender or one of its
  // ancestors or owners. The guard bounds the walk at twice the tree depth.
  for (Window* x = f; x && guard <= 2 * kMaxTreeDepth; x = x->parent ? x->parent : x->owner, ++guard)
    if (x == t) {
      related = true;
      break;
    }
  if (!related) return 0;
  // hwndFrom is overwritten, so the receiver always sees the real sender.
  record->hwndFrom = from;
  return Deliver(t, WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(record));
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Api api;
  Window* w = LiveOurs(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE:
      // Returning TRUE lets window creation go on.
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Painting nothing still empties the update region, so the paint pass does not send WM_PAINT
      // again.
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      return TRUE;
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam == 0) return 0;
      size_t n = std::min<size_t>(w->text.size(), size_t(wParam) - 1);
      std::memcpy(out, w->text.data(), n);
      out[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
      return LRESULT(w->text.size());
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!pos) return 0;
      RECT in = Insets(w->style, w->exStyle);
      // WM_MOVE carries the client origin in parent coordinates: rect.left 10 with a 4-pixel left
      // inset gives 14.
      if (!(pos->flags & SWP_NOMOVE)) Deliver(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + in.left, w->rect.top + in.top));
      // The WM_MOVE handler may have destroyed the window, hence the check. A frame change also
      // sends WM_SIZE because the client size depends on the insets.
      if (!w->destroyed && (!(pos->flags & SWP_NOSIZE) || (pos->flags & SWP_FRAMECHANGED))) {
        SIZE cs = ClientSize(*w);
        Deliver(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cs.cx, cs.cy));
      }
      return 0;
    }
    case WM_SETCURSOR:
      // A child first asks its parent; if the parent handles it, the child's class cursor is not
      // set.
      if ((w->style & WS_CHILD) && w->parent && w->parent->kind == Kind::Ours &&
          Deliver(w->parent, WM_SETCURSOR, wParam, lParam))
        return TRUE;
      // The class cursor applies only over the client area.
      if (LOWORD(uintptr_t(lParam)) == HTCLIENT && w->cls && w->cls->wc.hCursor) {
        SetCursor(w->cls->wc.hCursor);
        return TRUE;
      }
      return FALSE;
    case WM_MOUSEWHEEL:
      // For children, the wheel message bubbles up the parent chain until a top-level window
      // returns 0.
      if ((w->style & WS_CHILD) && w->parent) return Deliver(w->parent, message, wParam, lParam);
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    default:
      return 0;
  }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  Api api;
  // The same depth limit as Deliver, so subclass chains cannot recurse without bound.
  if (t_sendDepth >= plat::kMaxSendDepth) return 0;
  DepthGuard depth;
  return proc(hwnd, message, wParam, lParam);
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  Api api;
  State& s = S();
  // Uses the key state of the message being processed, not the asynchronous state.
  const bool shift = s.keys[VK_SHIFT] & 0x80, ctrl = s.keys[VK_CONTROL] & 0x80, alt = s.keys[VK_MENU] & 0x80;
  const bool caps = s.keys[VK_CAPITAL] & 0x01;
  // No character is made while Ctrl and Alt are both down.
  if (ctrl && alt) return FALSE;
  char ch = CharForKey(int(msg->wParam & 0xFF), shift, ctrl, caps);
  if (!ch) return FALSE;
  MSG out = *msg;
  // System key-downs give WM_SYSCHAR, others WM_CHAR.
  out.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  out.wParam = WPARAM(static_cast<unsigned char>(ch));
  // Posted, so the character arrives after the key-down has been handled.
  PostToRunLoop(out);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  Api api;
  if (msg->message == WM_NOTIFY) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only the procedure registered for this timer is called, never an address from the message.
    auto it = S().timerProcs.find({reinterpret_cast<uintptr_t>(msg->hwnd), UINT_PTR(msg->wParam)});
    // The callback runs only when the message's lParam equals the registered procedure for that
    // window and timer id.
    if (it == S().timerProcs.end() || reinterpret_cast<LPARAM>(it->second) != msg->lParam) return 0;
    if (msg->hwnd && !Live(msg->hwnd)) return 0;
    it->second(msg->hwnd, WM_TIMER, UINT_PTR(msg->wParam), GetTickCount());
    return 0;
  }
  // Thread messages other than timer callbacks go nowhere.
  if (!msg->hwnd) return 0;
  return Deliver(Live(msg->hwnd), msg->message, msg->wParam, msg->lParam);
}

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD) {
  // Only message-retrieval hooks are kept. The newest hook is inserted first and so runs first.
  if (idHook != WH_GETMESSAGE || !proc) return nullptr;
  Api api;
  State& s = S();
  Hook h;
  h.handle = reinterpret_cast<HHOOK>(s.nextHook);
  s.nextHook += 4;
  h.proc = proc;
  s.hooks.insert(s.hooks.begin(), h);
  return h.handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  Api api;
  auto& hooks = S().hooks;
  auto it = std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.handle == hook; });
  if (it == hooks.end()) return FALSE;
  // A walk in progress uses its own copy; HookAlive makes it skip the removed hook.
  hooks.erase(it);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  Api api;
  const std::vector<Hook>* walk = t_hookWalk;
  // Outside a hook walk there is nothing to continue.
  if (!walk) return 0;
  auto it = std::find_if(walk->begin(), walk->end(), [&](const Hook& h) { return h.handle == hook; });
  if (it == walk->end()) return 0;
  // Continues with the hook after the given one, skipping any removed since the walk began.
  for (++it; it != walk->end(); ++it)
    if (HookAlive(it->handle)) return it->proc(code, wParam, lParam);
  return 0;
}

void plat::DeliverQueued(const MSG& msg) {
  // Queued messages from the run loop get the same path as posted ones.
  Api api;
  Pump(msg);
}
