#pragma once
// The headless back end: no display. Top-level windows keep their pixels in their surfaces (read
// them with plat::CopyWindowPixels / plat::SaveWindowPng); the screen is a configurable set of
// monitors; the host's window is a stand-in made here; the clipboard lives in memory; pop-up
// menus are answered by a scripted chooser; input is synthetic. Tests and qxhost drive it.
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/window_backend.h"

namespace plat {

class HeadlessWindowBackend final : public IWindowBackend {
 public:
  struct ForeignMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  struct NativeState {
    NativeWindow parent = 0;
    RECT rect;
    bool visible = false;
  };
  // Answers a pop-up menu: the id of the item chosen (0: cancel).
  using MenuChooser = std::function<UINT(const MenuItemView& menu, POINT screen, UINT flags)>;

  HeadlessWindowBackend();

  // Screen: one 1920 x 1080 monitor with a 40-pixel task bar at the bottom unless set.
  void SetMonitors(std::vector<MonitorInfo> monitors);

  // A stand-in for the host's window at `screen` (its client area), in this process or, with
  // otherProcess, in another one. Messages sent or posted to it are recorded.
  HWND CreateHostWindow(const RECT& screen, bool otherProcess = false);
  void DestroyHostWindow(HWND host);
  std::vector<ForeignMessage> ForeignMessages() const;
  void ClearForeignMessages();

  // Without a chooser no menu can be shown (TrackPopupMenu answers 0).
  void SetMenuChooser(MenuChooser chooser);
  // The menus shown so far, oldest first.
  std::vector<MenuItemView> ShownMenus() const;

  // Synthetic input: queues the event and pumps the run loop until its queue is empty.
  void MoveTo(POINT screen);
  void Press(MouseButton button, POINT screen);
  void Release(MouseButton button, POINT screen);
  void Wheel(int delta, POINT screen);
  void KeyDown(int vk, unsigned repeatCount = 1);
  void KeyUp(int vk);
  // Pumps the UI run loop until no message is queued (at most `limit` passes); the passes run.
  static int PumpAll(int limit = 1000);

  int PresentCount() const;
  NativeState NativeWindowState(NativeWindow window) const;
  POINT PointerPosition() const;
  NativeWindow PointerCapture() const;
  NativeWindow NativeFocus() const;
  // Clipboard contents as a peer program would see them.
  TransferData Clipboard() const;
  void SetClipboard(const TransferData& data);

  void Reset();

  // IWindowBackend.
  std::vector<MonitorInfo> Monitors() override;
  NativeWindow CreateNativeWindow(NativeWindow parent, const RECT& rect, DWORD style, DWORD exStyle) override;
  void DestroyNativeWindow(NativeWindow window) override;
  void PlaceNativeWindow(NativeWindow window, NativeWindow parent, const RECT& rect, bool visible) override;
  bool ForeignWindowRect(NativeWindow window, RECT* screen) override;
  DWORD ForeignWindowProcess(NativeWindow window) override;
  LRESULT SendToForeign(NativeWindow window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void Present(NativeWindow window, Gdiplus::Bitmap& surface, const RECT& rect) override;
  void WarpPointer(POINT screen) override;
  void CapturePointer(NativeWindow window) override;
  void ShowCursorShape(int cursorId, bool visible) override;
  void FocusNative(NativeWindow window) override;
  void ClipboardSet(const TransferData& data) override;
  TransferData ClipboardGet() override;
  int TrackMenu(const MenuItemView& menu, POINT screen, UINT flags, NativeWindow owner) override;

 private:
  struct Host {
    RECT screen;
    bool otherProcess = false;
    HWND handle = nullptr;
  };
  mutable std::mutex m_lock;  // a leaf: Present comes from any thread
  std::vector<MonitorInfo> m_monitors;
  std::map<NativeWindow, Host> m_hosts;
  std::map<NativeWindow, NativeState> m_natives;
  NativeWindow m_nextNative = 0x1000;
  std::vector<ForeignMessage> m_foreign;
  MenuChooser m_chooser;
  std::vector<MenuItemView> m_shownMenus;
  TransferData m_clipboard;
  int m_presents = 0;
  POINT m_pointer;
  NativeWindow m_capture = 0, m_focus = 0;
};

// The process's headless back end (in force unless another was installed).
HeadlessWindowBackend& Headless();

}  // namespace plat
