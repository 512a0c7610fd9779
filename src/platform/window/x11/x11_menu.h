// Private to the X11 back end: pop-up menus as override-redirect windows of the connection, shown
// and chosen from in a nested event loop that holds the pointer and keyboard grabs.
#pragma once
#include <functional>
#include <vector>

#include "platform/window_backend.h"
// Xlib last: its macros (Status, None, Bool) would clash with the layer's headers.
#include <X11/Xlib.h>

namespace plat::x11 {

// What the menu needs of the back end (the UI lock is held throughout).
struct MenuHost {
  Display* display = nullptr;
  RECT screen{};  // where menus may lie (the work area)
  // An override-redirect window at `rect` (screen) for one menu level, mapped; 0 when none.
  std::function<::Window(const RECT& rect)> create;
  // Puts the level's pixels (straight 0xAARRGGBB words, `width` a row) into its window.
  std::function<void(::Window window, const std::vector<std::uint32_t>& pixels, int width, int height)> put;
  std::function<void(::Window window)> destroy;
  // An event that is not the menu's (exposure and input of other windows, destruction).
  std::function<void(const XEvent& event)> other;
  std::function<bool()> alive;
};

// Shows `menu` at `at` (TPM_* alignment) and waits for a choice: the chosen id, 0 when cancelled
// (Escape, a press outside), -1 when the menu cannot be shown (no grab, a lost connection).
int RunMenu(const MenuItemView& menu, POINT at, UINT flags, const MenuHost& host);

}  // namespace plat::x11
