#pragma once
// The window layer's back end: what a display system does for the layer (native windows for the
// top-level windows and presenting their surfaces, the native parent the host gives, the pointer,
// cursors, keyboard focus, the clipboard transport, the screen, pop-up menus), the calls by which
// it hands input and drags to the layer, and the readers of window surfaces.
//
// The interface names no display-system type: native windows are opaque numbers. The headless back
// end (platform/window_headless.h) is in force unless another is installed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace Gdiplus {
class Bitmap;
}

namespace plat {

using NativeWindow = std::uintptr_t;  // 0: none (the screen)

struct MonitorInfo {
  RECT monitor;
  RECT work;  // the monitor without task bars
};

// One menu level as the back end shows it: the items in order (MF_* flags, command id, text).
struct MenuItemView {
  UINT flags = 0;
  UINT id = 0;
  std::string text;
  std::vector<MenuItemView> items;  // of a pop-up item
};

// 32-bit straight ARGB pixels, rows `width` apart.
struct ImagePixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
};

// What the clipboard and a drag carry: file names (any bytes but NUL), text, a picture.
struct TransferData {
  std::vector<std::string> files;
  std::optional<std::string> text;
  std::shared_ptr<const ImagePixels> bitmap;
};

class IWindowBackend {
 public:
  virtual ~IWindowBackend() = default;
  // The monitors, the primary one first (never empty).
  virtual std::vector<MonitorInfo> Monitors() = 0;
  // A native window for a top-level window of the layer: a child of `parent` (0: the screen) at
  // `rect` (the parent's client coordinates), hidden until placed visible.
  virtual NativeWindow CreateNativeWindow(NativeWindow parent, const RECT& rect, DWORD style, DWORD exStyle) = 0;
  virtual void DestroyNativeWindow(NativeWindow window) = 0;
  virtual void PlaceNativeWindow(NativeWindow window, NativeWindow parent, const RECT& rect, bool visible) = 0;
  // A native window of someone else (the host's): its client area on the screen; false when gone.
  virtual bool ForeignWindowRect(NativeWindow window, RECT* screen) = 0;
  virtual DWORD ForeignWindowProcess(NativeWindow window) = 0;
  // A message the layer sends or posts to a foreign window.
  virtual LRESULT SendToForeign(NativeWindow window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // `rect` (surface pixels) of the window's surface changed. Called with the surface's lock held,
  // from any thread; must not call back into the layer.
  virtual void Present(NativeWindow window, Gdiplus::Bitmap& surface, const RECT& rect) = 0;
  virtual void WarpPointer(POINT screen) = 0;
  virtual void CapturePointer(NativeWindow window) = 0;  // 0 releases
  virtual void ShowCursorShape(int cursorId, bool visible) = 0;
  virtual void FocusNative(NativeWindow window) = 0;  // 0: none of the layer's windows
  virtual void ClipboardSet(const TransferData& data) = 0;
  virtual TransferData ClipboardGet() = 0;
  // Shows a pop-up menu and waits for the choice: the chosen item's id, 0 when cancelled, -1 when
  // the menu cannot be shown.
  virtual int TrackMenu(const MenuItemView& menu, POINT screen, UINT flags, NativeWindow owner) = 0;
};

// The back end in force (the headless one unless another was installed). Installing one is done
// before the first window exists; null goes back to the headless one.
IWindowBackend& WindowBackend();
void SetWindowBackend(IWindowBackend* backend);

// ---- From the back end to the layer --------------------------------------------------------------
// Raw input, callable from any thread: queued on the UI run loop and turned into messages when
// pumped (target window, capture, double clicks, leave tracking, key flags). The asynchronous key
// state and the cursor position change at once.
enum class MouseButton { Left = 0, Right = 1, Middle = 2 };
void QueueMouseMove(POINT screen);
void QueueMouseButton(MouseButton button, bool down, POINT screen);
void QueueMouseWheel(int delta, POINT screen);
void QueueKey(int vk, bool down, unsigned repeatCount = 1);
// The modifier keys as the display system reports them with a pointer event (pressed while another
// program had the keyboard): the key state follows, in order with the input queued around it, and
// no key message is sent.
void QueueModifierState(bool shift, bool control, bool alt);

// Takes one message as if from the queue (hooks, pre-translation, WM_CHAR translation, dispatch).
// UI thread.
void DeliverQueued(const MSG& msg);

// A drag from outside over the layer's windows (UI thread): the registered drop target under the
// point gets enter, over, leave and drop. Results are DROPEFFECT values, masked by `allowed`.
// A drag with a file name that holds a NUL byte, or an empty one, is refused (no effect).
DWORD DragEnter(const TransferData& data, POINT screen, DWORD keyState, DWORD allowed);
DWORD DragOver(POINT screen, DWORD keyState);
void DragLeave();
DWORD Drop(POINT screen, DWORD keyState);

// A window of someone else that the layer's windows may be children of (the host's window): a
// stand-in handle that lives until ForeignWindowGone, which destroys the children first.
HWND AttachForeignWindow(NativeWindow window);
void ForeignWindowGone(HWND foreign);
// The foreign window moved or changed size.
void ForeignWindowMoved(HWND foreign);
NativeWindow NativeOf(HWND hwnd);  // of a foreign window, or of a top-level window's surface

// ---- Surfaces --------------------------------------------------------------------------------------
// A copy of the window's pixels (its client area, or the whole window) as 32bppPARGB, read under
// its surface's lock; null for a dead window. Callable from any thread.
std::unique_ptr<Gdiplus::Bitmap> CopyWindowPixels(HWND hwnd, bool wholeWindow = false);
// The same written as a PNG file; false when the window is dead or the file cannot be written.
bool SaveWindowPng(HWND hwnd, const std::string& path, bool wholeWindow = false);

// Tests: destroys every window, unhooks every hook, kills the window timers and forgets capture,
// focus, key state, cursor, menus, clipboard and drags; the headless back end starts afresh.
void ResetWindowsForTests();

}  // namespace plat
