// The class library's window object: attaching a CWnd to its window at creation, AfxWndProc and
// the message dispatch to the overridable handlers, reflection of control notifications,
// pre-translation up the window tree, temporary objects for foreign handles, and the device
// context classes.
#include <map>
#include <memory>

#include "internal.h"

namespace plat::win {
namespace {

// Set only while CreateWindowExA runs inside CreateEx; TakePendingAttach hands it out once and
// clears it, so on this thread at most one window created during that call can claim the object.
thread_local CWnd* t_pendingAttach = nullptr;

// The message AfxWndProc is dispatching on this thread, kept so Default can forward it from
// handlers that receive no parameters.
struct Current {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
// Saved and restored around each dispatch, so a message sent from inside a handler does not leave
// Default pointing at the inner message.
thread_local Current t_current;

// A handle's stand-in object: it handles nothing and never destroys its window.
class TemporaryWnd final : public CWnd {
 public:
  // m_hWnd is set directly and the object is never linked to the window record, so Attached(h)
  // keeps returning null for this handle.
  explicit TemporaryWnd(HWND h) { m_hWnd = h; }
  // Runs before ~CWnd, which then finds m_hWnd null and returns at once, so the window is never
  // detached or destroyed through this object.
  ~TemporaryWnd() override { m_hWnd = nullptr; }
};

// Keyed by the handle's integer value. The map is allocated once and never deleted, so it outlives
// other statics.
std::map<uintptr_t, std::unique_ptr<TemporaryWnd>>& Temporaries() {
  static auto* const map = new std::map<uintptr_t, std::unique_ptr<TemporaryWnd>>;
  return *map;
}

// Null for handles that LiveOurs does not recognise (dead or foreign windows) and for our windows
// with no object attached.
CWnd* Attached(HWND h) {
  Window* w = LiveOurs(h);
  return w ? w->cwnd : nullptr;
}

// The window record is restored only if it still names this object: its procedure falls back to
// the superclass procedure, or to DefWindowProcA when there is none. The object is then unlinked
// with null arguments in every case.
void Detach(CWnd* wnd) {
  if (Window* w = LiveOurs(wnd->m_hWnd); w && w->cwnd == wnd) {
    w->cwnd = nullptr;
    w->proc = CWndAccess::Super(wnd) ? CWndAccess::Super(wnd) : DefWindowProcA;
  }
  CWndAccess::Attach(wnd, nullptr, nullptr);
}

constexpr const char* kDefaultClass = "AfxWnd";

// Registers the class only when the lookup with a null instance fails. wc is reset before it is
// filled because GetClassInfoA may have written into it.
void EnsureDefaultClass() {
  WNDCLASSA wc;
  if (GetClassInfoA(nullptr, kDefaultClass, &wc)) return;
  wc = WNDCLASSA{};
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kDefaultClass;
  RegisterClassA(&wc);
}

}  // namespace

// One-shot: a second call returns null until CreateEx sets the pointer again.
CWnd* TakePendingAttach() {
  CWnd* w = t_pendingAttach;
  t_pendingAttach = nullptr;
  return w;
}

// Deletes the temporary object for this handle; any pointer FromHandle returned for it is invalid
// afterwards.
void ForgetTemporaryCWnd(HWND hwnd) { Temporaries().erase(reinterpret_cast<uintptr_t>(hwnd)); }

void ResetTemporaryCWnds() { Temporaries().clear(); }

// Walks from the message's window up through parents, offering the message to each attached
// object's PreTranslateMessage; the first one to return true stops the walk. For example, a key
// message for a child control reaches the control's object first, then the dialog's.
bool PreTranslateThroughCWnds(MSG* msg) {
  for (HWND h = msg->hwnd; h;) {
    // A handle that is not ours ends the walk with false; only the first window can fail here,
    // because the walk follows only parents of kind Ours.
    Window* w = LiveOurs(h);
    if (!w) return false;
    // Only child windows continue upward, so a top-level window is always the last one asked.
    Window* up = (w->style & WS_CHILD) && w->parent && w->parent->kind == Kind::Ours ? w->parent : nullptr;
    // The next handle is taken before the handler runs, so the walk does not read w after
    // PreTranslateMessage returns.
    HWND next = HandleOf(up);
    if (CWnd* c = w->cwnd)
      if (c->PreTranslateMessage(msg)) return true;
    h = next;
  }
  return false;
}

}  // namespace plat::win

using namespace plat::win;

// Windows with no attached object get plain default processing and never touch t_current.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Api api;
  CWnd* wnd = Attached(hwnd);
  if (!wnd) return DefWindowProcA(hwnd, message, wParam, lParam);
  const Current saved = t_current;
  t_current = Current{hwnd, message, wParam, lParam};
  LRESULT result = wnd->WindowProc(message, wParam, lParam);
  t_current = saved;
  // Lets this check find the object still attached, so the detach and PostNcDestroy happen here.
  // When the base OnNcDestroy has already run, Attached returns null and they are not repeated.
  if (message == WM_NCDESTROY && Attached(hwnd) == wnd) {  // an OnNcDestroy that did not call the base
    Detach(wnd);
    wnd->PostNcDestroy();
  }
  return result;
}

// The window is destroyed only if this object is still attached. Detach comes first, so messages
// sent during DestroyWindow get default processing instead of reaching a half-destroyed object.
CWnd::~CWnd() {
  if (!m_hWnd) return;
  Api api;
  if (Attached(m_hWnd) != this) return;
  HWND h = m_hWnd;
  Detach(this);
  ::DestroyWindow(h);
}

// Never creates a temporary object; returns null for windows with no attached object.
CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  Api api;
  return Attached(hwnd);
}

// Returns null for null or dead handles. Otherwise it returns the attached object, or a temporary
// one cached per handle, so repeated calls give the same pointer until ForgetTemporaryCWnd or
// ResetTemporaryCWnds.
CWnd* CWnd::FromHandle(HWND hwnd) {
  Api api;
  if (!hwnd || !Live(hwnd)) return nullptr;
  if (CWnd* w = Attached(hwnd)) return w;
  auto& temps = Temporaries();
  auto& slot = temps[reinterpret_cast<uintptr_t>(hwnd)];
  if (!slot) slot = std::make_unique<TemporaryWnd>(hwnd);
  return slot.get();
}

// Fails when the object already has a window. A null class name selects the default class, which
// is registered on first use.
BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, void* param) {
  Api api;
  if (m_hWnd) return FALSE;
  if (!className) {
    EnsureDefaultClass();
    className = kDefaultClass;
  }
  t_pendingAttach = this;
  HWND h = CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, idOrMenu, nullptr, param);
  t_pendingAttach = nullptr;
  // Success needs both a handle and that handle being the one attached to this object during
  // creation; a window that was created but never claimed the pending pointer counts as failure.
  return h != nullptr && m_hWnd == h;
}

// Converts the rectangle to position and size, e.g. {10, 20, 110, 70} becomes x 10, y 20, width
// 100, height 50. The id travels in the menu argument, as Win32 expects for child windows.
BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, void* param) {
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(uintptr_t(id)), param);
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // WS_CHILD is always added and the extended style is 0.
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

// Messages OnWndMsg does not take go to DefWindowProc. The base handlers that it does take call
// Default themselves, so the default processing still happens unless an override skips it.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A superclass procedure equal to AfxWndProc is skipped, so default processing cannot re-enter
  // this dispatch.
  if (m_pfnSuper && m_pfnSuper != AfxWndProc) return CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Only meaningful inside a handler dispatched by AfxWndProc; outside one, t_current is zeroed and
// message 0 is forwarded.
LRESULT CWnd::Default() {
  const Current& c = t_current;
  return DefWindowProc(c.message, c.wParam, c.lParam);
}

// Converts the two corners separately and rebuilds the rectangle from them.
void CWnd::ClientToScreen(RECT* r) const {
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ::ClientToScreen(m_hWnd, &a);
  ::ClientToScreen(m_hWnd, &b);
  *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(RECT* r) const {
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ::ScreenToClient(m_hWnd, &a);
  ::ScreenToClient(m_hWnd, &b);
  *r = RECT{a.x, a.y, b.x, b.y};
}

// May return a temporary object when the root window has no attached object.
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }

namespace {
// Clears the remove bits and then sets the add bits, so a bit named in both ends up set; e.g.
// style 0x0F with remove 0x03 and add 0x01 gives 0x0D. When nothing changes, it returns FALSE and
// calls neither SetWindowLongA nor SetWindowPos.
BOOL ModifyLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
  DWORD style = DWORD(::GetWindowLongA(hwnd, index)), changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  ::SetWindowLongA(hwnd, index, LONG(changed));
  // Zero flags skip SetWindowPos. Otherwise the size, position, Z order and activation are always
  // kept.
  if (flags) ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}
}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) { return ModifyLong(m_hWnd, GWL_STYLE, remove, add, flags); }
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) { return ModifyLong(m_hWnd, GWL_EXSTYLE, remove, add, flags); }

// Unpacks each message into its handler's parameters. The result stays 0 unless the handler
// returns a value. pt and flags are computed for every message but used only by the mouse cases.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  const CPoint pt(lParam);
  const UINT flags = UINT(wParam);
  switch (message) {
    case WM_CREATE: *result = OnCreate(reinterpret_cast<CREATESTRUCTA*>(lParam)); return TRUE;
    case WM_DESTROY: OnDestroy(); return TRUE;
    case WM_NCDESTROY: OnNcDestroy(); return TRUE;
    case WM_CLOSE: OnClose(); return TRUE;
    // Size comes from unsigned low and high words, while WM_MOVE uses the sign-extending macros,
    // so positions left of or above the origin stay negative.
    case WM_SIZE: OnSize(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))); return TRUE;
    case WM_MOVE: OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return TRUE;
    case WM_SHOWWINDOW: OnShowWindow(BOOL(wParam), UINT(lParam)); return TRUE;
    case WM_PAINT: OnPaint(); return TRUE;
    case WM_ERASEBKGND: *result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam)); return TRUE;
    case WM_TIMER: OnTimer(UINT_PTR(wParam)); return TRUE;
    case WM_MOUSEMOVE: OnMouseMove(flags, pt); return TRUE;
    case WM_LBUTTONDOWN: OnLButtonDown(flags, pt); return TRUE;
    case WM_LBUTTONUP: OnLButtonUp(flags, pt); return TRUE;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, pt); return TRUE;
    case WM_RBUTTONDOWN: OnRButtonDown(flags, pt); return TRUE;
    case WM_RBUTTONUP: OnRButtonUp(flags, pt); return TRUE;
    case WM_RBUTTONDBLCLK: OnRButtonDblClk(flags, pt); return TRUE;
    case WM_MBUTTONDOWN: OnMButtonDown(flags, pt); return TRUE;
    case WM_MBUTTONUP: OnMButtonUp(flags, pt); return TRUE;
    case WM_MBUTTONDBLCLK: OnMButtonDblClk(flags, pt); return TRUE;
    // The low word holds the key flags; the wheel delta is read signed, so scrolling toward the
    // user is negative.
    case WM_MOUSEWHEEL: *result = OnMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), pt); return TRUE;
    case WM_MOUSELEAVE: OnMouseLeave(); return TRUE;
    case WM_SETCURSOR:
      *result = OnSetCursor(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
      return TRUE;
    case WM_CAPTURECHANGED: OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam))); return TRUE;
    case WM_KEYDOWN: OnKeyDown(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))); return TRUE;
    case WM_KEYUP: OnKeyUp(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))); return TRUE;
    case WM_SYSKEYDOWN: OnSysKeyDown(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))); return TRUE;
    case WM_SYSKEYUP: OnSysKeyUp(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))); return TRUE;
    case WM_CHAR: OnChar(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))); return TRUE;
    case WM_SETFOCUS: OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return TRUE;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return TRUE;
    case WM_HSCROLL:
      OnHScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)));
      return TRUE;
    case WM_VSCROLL:
      OnVScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)));
      return TRUE;
    case WM_ENABLE: OnEnable(BOOL(wParam)); return TRUE;
    // WM_COMMAND and WM_NOTIFY report handled only when a child object reflects them; otherwise
    // WindowProc calls DefWindowProc.
    case WM_COMMAND:
      return OnCommand(wParam, lParam);
    case WM_NOTIFY:
      return OnNotify(wParam, lParam, result);
    default:
      return FALSE;
  }
}

// Menu and accelerator commands carry no control handle and return FALSE. Control notifications go
// to the control's own attached object; controls with only a temporary object are not reflected.
// The c != this test stops a window reflecting its own notification to itself.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  HWND control = reinterpret_cast<HWND>(lParam);
  if (!control) return FALSE;
  CWnd* c = FromHandlePermanent(control);
  LRESULT r = 0;
  return c && c != this && c->OnChildNotify(WM_COMMAND, wParam, lParam, &r);
}

// Same reflection as OnCommand, with the sender taken from the NMHDR; a null header or a null
// sender returns FALSE. The child's OnChildNotify may write into result.
BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header || !header->hwndFrom) return FALSE;
  CWnd* c = FromHandlePermanent(header->hwndFrom);
  return c && c != this && c->OnChildNotify(WM_NOTIFY, wParam, lParam, result);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

// The Default result becomes WM_CREATE's result, and Win32 aborts creation on -1.
int CWnd::OnCreate(CREATESTRUCTA*) { return int(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() {
  // Default runs before Detach because DefWindowProc uses m_hWnd, which Detach clears.
  Default();
  // An object already unlinked, for example by ~CWnd, is not detached twice and gets no
  // PostNcDestroy.
  if (Attached(m_hWnd) != this) return;
  Detach(this);
  PostNcDestroy();  // may delete this
}
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(HDC) { return BOOL(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDblClk(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return BOOL(Default()); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return BOOL(Default()); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }

// With a null wnd, BeginPaint receives a null handle. EndPaint is called only when a DC was
// obtained.
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { m_hDC = BeginPaint(m_hWnd, &m_ps); }
CPaintDC::~CPaintDC() {
  if (m_hDC) EndPaint(m_hWnd, &m_ps);
}

// A null wnd passes a null handle to GetDC, which Win32 answers with a DC for the whole screen;
// ReleaseDC runs only when a DC was obtained.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { m_hDC = GetDC(m_hWnd); }
CClientDC::~CClientDC() {
  if (m_hDC) ReleaseDC(m_hWnd, m_hDC);
}
