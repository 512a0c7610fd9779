#pragma once
// The window system: window classes, windows and their tree, geometry, messages with the
// pre-dispatch hook chain, painting, window timers, and the input state (capture, focus, mouse
// tracking, keys, cursor, screen). Names, values and message order are the platform's.
//
// Threads: every call runs under the UI run loop's lock (plat::UiLock) and so belongs on the UI
// thread; a call from another thread waits for the lock. Callable from any thread without that
// lock: PostMessage, IsWindow, GetClientRect, GetWindowRect, IsWindowVisible, GetDC and
// ReleaseDC (drawing outside a paint, under the window surface's lock), and the surface readers of
// platform/window_backend.h.
//
// Handles are never reused: a destroyed window's handle is refused by every call (FALSE, 0 or
// null). Sizes are held to 0..kMaxWindowExtent on both axes so that a window's surface always fits
// the drawing layer's limit.
#include <cstddef>

#include "platform/run_loop.h"
#include "platform/win_types.h"

namespace Gdiplus {
class Graphics;
}

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
// The window timer procedure: (window, WM_TIMER, timer id, tick count).
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct WNDCLASSA {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  LPCSTR lpszMenuName = nullptr;
  LPCSTR lpszClassName = nullptr;
};

struct CREATESTRUCTA {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0, cx = 0, y = 0, x = 0;
  LONG style = 0;
  LPCSTR lpszName = nullptr;
  LPCSTR lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;
  RECT rcPaint;
};

struct TRACKMOUSEEVENT {
  DWORD cbSize = sizeof(TRACKMOUSEEVENT);
  DWORD dwFlags = 0;
  HWND hwndTrack = nullptr;
  DWORD dwHoverTime = 0;
};

struct MONITORINFO {
  DWORD cbSize = sizeof(MONITORINFO);
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags = 0;
};

// The head of every WM_NOTIFY record.
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

namespace plat {
constexpr int kMaxWindowExtent = 8192;  // 8192 x 8192 pixels is the drawing layer's largest bitmap
constexpr int kMaxSendDepth = 200;      // nested SendMessage calls beyond this are refused
}  // namespace plat

// ---- Classes ---------------------------------------------------------------------------------------
// Class names compare without regard to letter case. 0 when the name is taken or the class has no
// name or procedure.
ATOM RegisterClassA(const WNDCLASSA* wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* out);

// ---- Windows ---------------------------------------------------------------------------------------
// Sends WM_NCCREATE, WM_CREATE (-1 fails the creation and destroys the window), then WM_SIZE and
// WM_MOVE. A WS_CHILD window needs a parent; a child of the desktop window is a top-level window.
// `menu` is the control id of a child window.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Destroys the window, the windows it owns and its children: WM_DESTROY to the window and then
// down the tree, WM_NCDESTROY up from the leaves. Timers, posted messages, capture, focus, mouse
// tracking and drop-target registrations of every destroyed window go with it. Safe inside the
// window's own handlers.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// The desktop stand-in: the whole virtual screen; parent of every top-level window.
HWND GetDesktopWindow();

// Null (or the desktop) detaches: the window becomes top-level; a WS_CHILD window is hidden on the
// way. A new parent that is the window itself or lies below it is refused (null).
HWND SetParent(HWND child, HWND newParent);
// The parent of a child window, the owner of any other window.
HWND GetParent(HWND hwnd);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
// Every window below the parent, depth first in Z order; stops when the procedure answers FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);

BOOL ShowWindow(HWND hwnd, int cmd);  // the previous visibility
BOOL IsWindowVisible(HWND hwnd);      // the window and every ancestor visible
BOOL EnableWindow(HWND hwnd, BOOL enable);  // TRUE when it was disabled
BOOL IsWindowEnabled(HWND hwnd);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND hwnd);

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLongA(HWND hwnd, int index);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextA(HWND hwnd, LPSTR buffer, int maxCount);
int GetWindowTextLengthA(HWND hwnd);

// ---- Geometry --------------------------------------------------------------------------------------
// Window rectangle in screen coordinates; client rectangle from (0, 0).
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// Maps points from one window's client coordinates to another's (null: the screen).
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
// The window rectangle a client rectangle needs with this style.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
// The deepest visible, enabled window at a screen point (the window itself for a point inside a
// disabled child); null over no window.
HWND WindowFromPoint(POINT point);
HWND ChildWindowFromPoint(HWND parent, POINT clientPoint);

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL CopyRect(RECT* out, const RECT* in);

// ---- Messages --------------------------------------------------------------------------------------
// Synchronous: the window's procedure runs before it returns. 0 for a dead window, for WM_NOTIFY
// (see SendNotify) and when kMaxSendDepth sends are already nested.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message on the UI run loop; callable from any thread. A null window posts a thread
// message that only the hooks see. FALSE for a dead window and for WM_NOTIFY.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// WM_NOTIFY is typed and in-process: `record` comes from `from`, which must be `to` itself, a
// window below it or a window it owns (record->hwndFrom is set to `from`). 0 otherwise.
LRESULT SendNotify(HWND to, HWND from, WPARAM wParam, NMHDR* record);
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// WM_CHAR / WM_SYSCHAR for a key-down message on the US layout (posted); TRUE when one was made.
BOOL TranslateMessage(const MSG* msg);
// Delivers a message to its window (WM_TIMER with a procedure in lParam calls that procedure).
LRESULT DispatchMessageA(const MSG* msg);

// The pre-dispatch hook chain: every message taken from the run loop's queue (posted messages,
// input, WM_TIMER, WM_PAINT) passes the hooks, newest first, with HC_ACTION, PM_REMOVE and a
// pointer to the MSG, which a hook may change (window, parameters, point) before it is
// pre-translated and dispatched. Only WH_GETMESSAGE; hooks serve the run loop whatever thread
// pumps it, so the thread id is not used.
HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
// Passes the message on to the hook after `hook` (0 at the end of the chain).
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// ---- Painting --------------------------------------------------------------------------------------
// Invalidation: a null rectangle means the whole client area; children are invalidated as well
// unless the window has WS_CLIPCHILDREN. Hidden windows take no invalidation. A window with a
// non-empty update region gets one WM_PAINT, after the messages queued before it.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);  // WM_PAINT now when the update region is not empty
// Supports RDW_INVALIDATE, RDW_VALIDATE, RDW_ERASE, RDW_NOERASE, RDW_ALLCHILDREN, RDW_NOCHILDREN,
// RDW_UPDATENOW and RDW_ERASENOW (painting now); no region handle.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags);
// Takes the update region (validating it) and gives a device context whose graphics draws on the
// window's surface in client coordinates, clipped to the update region and the window's visible
// part. The picture reaches the surface at EndPaint, under the surface's lock, so another thread
// drawing outside the paint meanwhile is never torn.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A device context on the window's client area, drawing straight onto the surface; the surface's
// lock is held from GetDC to ReleaseDC, which the same thread must call. Callable from any thread.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);

namespace plat {
// The graphics of a device context from BeginPaint or GetDC (null for anything else).
Gdiplus::Graphics* GetDCGraphics(HDC dc);
// Sends WM_PAINT now to every window whose update region is not empty, parents first.
void UpdateAllWindows();
}  // namespace plat

// ---- Timers ----------------------------------------------------------------------------------------
// A window timer (window, id) delivers WM_TIMER through the run loop (or calls `proc`); setting it
// again replaces it. With no window: a thread timer with a new id that calls `proc`.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---- Input state -----------------------------------------------------------------------------------
// Mouse capture: WM_CAPTURECHANGED (lParam: the new capture) to the window that loses it.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
// Keyboard focus: WM_KILLFOCUS (wParam: the new focus) to the old, WM_SETFOCUS (wParam: the old
// focus) to the new. Returns the previous focus.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND GetActiveWindow();
// TME_LEAVE (one WM_MOUSELEAVE, posted when the pointer leaves the client area, or at once when it
// is not over it; deferred while the window holds the capture), TME_CANCEL, TME_QUERY.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
UINT GetDoubleClickTime();  // 500 ms; the second click must lie within SM_CXDOUBLECLK x SM_CYDOUBLECLK

// The key state as of the message being processed (high bit: down; low bit: toggled), and as of
// now. VK_SHIFT, VK_CONTROL and VK_MENU combine their left and right keys.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
// US layout: low byte the virtual key, high byte 1 Shift, 2 Ctrl; -1 for a character it lacks.
SHORT VkKeyScanA(char ch);
UINT MapVirtualKeyA(UINT code, UINT mapType);  // MAPVK_VK_TO_VSC (0) only

BOOL GetCursorPos(POINT* point);
// Moves the pointer (clamped to the virtual screen), which makes a mouse move.
BOOL SetCursorPos(int x, int y);
// The display counter: the cursor shows while it is 0 or more; returns the new count.
int ShowCursor(BOOL show);

// Cursors are ids: the module's 5000 to 5025 (any non-null instance) and the system's IDC_*
// (null instance); null for any other. SetCursor returns the cursor it replaces.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
inline LPCSTR const IDC_ARROW = MAKEINTRESOURCEA(32512);
inline LPCSTR const IDC_IBEAM = MAKEINTRESOURCEA(32513);
inline LPCSTR const IDC_WAIT = MAKEINTRESOURCEA(32514);
inline LPCSTR const IDC_CROSS = MAKEINTRESOURCEA(32515);
inline LPCSTR const IDC_UPARROW = MAKEINTRESOURCEA(32516);
inline LPCSTR const IDC_SIZENWSE = MAKEINTRESOURCEA(32642);
inline LPCSTR const IDC_SIZENESW = MAKEINTRESOURCEA(32643);
inline LPCSTR const IDC_SIZEWE = MAKEINTRESOURCEA(32644);
inline LPCSTR const IDC_SIZENS = MAKEINTRESOURCEA(32645);
inline LPCSTR const IDC_SIZEALL = MAKEINTRESOURCEA(32646);
inline LPCSTR const IDC_NO = MAKEINTRESOURCEA(32648);
inline LPCSTR const IDC_HAND = MAKEINTRESOURCEA(32649);
inline LPCSTR const IDC_APPSTARTING = MAKEINTRESOURCEA(32650);
inline LPCSTR const IDC_HELP = MAKEINTRESOURCEA(32651);

namespace plat {
constexpr int kFirstModuleCursor = 5000;
constexpr int kLastModuleCursor = 5025;
// The id of the cursor in force (0: none set), and whether the display counter shows it.
int CurrentCursorId();
bool CursorShown();
}  // namespace plat

// ---- Screen ----------------------------------------------------------------------------------------
int GetSystemMetrics(int index);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
// The work area (the screen without task bars) of the monitor nearest to the window; without a
// (live) window, the desktop window's rectangle.
void GetMonitorWorkArea(RECT* out, HWND window);
