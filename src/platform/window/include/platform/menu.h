#pragma once
// Pop-up menus: strings, separators, pop-ups (submenus), column breaks, greyed, disabled and
// checked items, and TrackPopupMenu, which is synchronous: the back end shows the menu and answers
// the choice (headless: a scripted chooser). UI thread (under the UI lock).
//
// A menu handle is never reused. A submenu belongs to one menu, which destroys it with itself;
// menus nest at most kMaxMenuDepth deep and hold at most kMaxMenuItems items.
#include "platform/window.h"

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

namespace plat {
constexpr int kMaxMenuItems = 65535;
constexpr int kMaxMenuDepth = 32;
}  // namespace plat

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// MF_POPUP: `idNewItem` is the submenu's handle, which must not belong to a menu yet nor hold
// `menu`. MF_SEPARATOR: no text. Bitmap and owner-drawn items are refused.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text);
// The previous check state (MF_CHECKED or MF_UNCHECKED), -1 when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), -1 when there is no such item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);  // -1 for a dead menu
UINT GetMenuItemID(HMENU menu, int position);  // -1 for a pop-up or no item
HMENU GetSubMenu(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);  // -1 when there is no such item
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int maxCount, UINT flags);

// Shows the menu at the screen point for the owner window and waits for the choice. With
// TPM_RETURNCMD: the chosen command id, 0 for none. Without: nonzero when the menu was shown, and a
// chosen command reaches the owner as a posted WM_COMMAND. A menu that cannot be shown (dead menu
// or owner, no items, no chooser) answers 0 and posts nothing. The mouse capture ends first.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
