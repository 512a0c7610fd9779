// Menus: the menu records by handle (never reused), their items and submenus, the item queries
// and changes, and TrackPopupMenu through the back end's synchronous menu.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "internal.h"
#include "platform/menu.h"

namespace plat::win {
namespace {

// Flags keep the caller's MF_ bits without MF_BYPOSITION. The id is set only for command items,
// and sub only for pop-up items.
struct Item {
  UINT flags = 0;
  UINT id = 0;
  std::string text;
  HMENU sub = nullptr;
};

// parent is the menu holding this one as a pop-up. AppendMenuA sets it and allows at most one
// parent, so the menus always form a tree.
struct Menu {
  std::vector<Item> items;
  HMENU parent = nullptr;
};

// Handles advance by 4 from `next` and are never handed out twice, so a destroyed handle simply
// misses in `live`.
struct Menus {
  std::map<uintptr_t, std::unique_ptr<Menu>> live;
  uintptr_t next = 0x40010;
};

Menus& M() {
  // Allocated once and never freed, so the table is still usable from other statics' destructors.
  static Menus* const menus = new Menus;
  return *menus;
}

Menu* LiveMenu(HMENU h) {
  // Null for any handle not in the table, including null and destroyed handles.
  auto it = M().live.find(reinterpret_cast<uintptr_t>(h));
  return it == M().live.end() ? nullptr : it->second.get();
}

HMENU NewMenu() {
  Menus& m = M();
  HMENU h = reinterpret_cast<HMENU>(m.next);
  m.next += 4;
  m.live[reinterpret_cast<uintptr_t>(h)] = std::make_unique<Menu>();
  return h;
}

// Counts the menu and its live ancestors, so a top menu is 1 and its pop-up is 2. A dead handle
// gives 0.
int DepthOf(HMENU h) {
  int d = 0;
  for (Menu* m = LiveMenu(h); m; m = LiveMenu(m->parent)) ++d;
  return d;
}

// The number of levels from h down: a menu without pop-ups is 1, and one with a pop-up that has
// its own pop-up is 3. guard stops the recursion past kMaxMenuDepth.
int HeightOf(HMENU h, int guard = 0) {
  Menu* m = LiveMenu(h);
  if (!m || guard > plat::kMaxMenuDepth) return 0;
  int most = 0;
  for (const Item& i : m->items)
    if (i.sub) most = std::max(most, HeightOf(i.sub, guard + 1));
  return most + 1;
}

// The item by command id (searching submenus too) or by position.
Item* FindItem(HMENU h, UINT item, UINT flags, int depth = 0) {
  Menu* m = LiveMenu(h);
  if (!m || depth > plat::kMaxMenuDepth) return nullptr;
  // A position indexes this menu only; submenus are searched only by command id.
  if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
  for (Item& i : m->items) {
    // Pop-ups and separators never match an id. Items are searched depth-first in order, so with
    // duplicate ids the first one wins.
    if (!(i.flags & MF_POPUP) && !(i.flags & MF_SEPARATOR) && i.id == item) return &i;
    if (i.sub)
      if (Item* found = FindItem(i.sub, item, flags, depth + 1)) return found;
  }
  return nullptr;
}

// True only for an enabled command item reachable through enabled pop-ups; a greyed pop-up hides
// its whole subtree. Id 0 is never choosable because TrackPopupMenu uses 0 for no choice.
bool Choosable(HMENU h, UINT id, int depth = 0) {
  Menu* m = LiveMenu(h);
  if (!m || depth > plat::kMaxMenuDepth || id == 0) return false;
  for (const Item& i : m->items) {
    if (i.flags & (MF_GRAYED | MF_DISABLED)) continue;
    if (i.flags & MF_POPUP) {
      if (Choosable(i.sub, id, depth + 1)) return true;
    } else if (!(i.flags & MF_SEPARATOR) && i.id == id) {
      return true;
    }
  }
  return false;
}

// A copy of the tree for the back end. The root node is marked as a pop-up holding this menu's
// items, and levels past kMaxMenuDepth come out empty.
plat::MenuItemView View(HMENU h, int depth = 0) {
  plat::MenuItemView v;
  Menu* m = LiveMenu(h);
  if (!m || depth > plat::kMaxMenuDepth) return v;
  v.flags = MF_POPUP;
  for (const Item& i : m->items) {
    plat::MenuItemView c;
    c.flags = i.flags;
    c.id = i.id;
    c.text = i.text;
    if (i.sub) c.items = View(i.sub, depth + 1).items;
    v.items.push_back(std::move(c));
  }
  return v;
}

void Destroy(HMENU h, int depth = 0) {
  auto it = M().live.find(reinterpret_cast<uintptr_t>(h));
  if (it == M().live.end() || depth > plat::kMaxMenuDepth) return;
  // The record is moved out and erased before recursing, because the recursion erases other
  // entries from the same map.
  std::unique_ptr<Menu> menu = std::move(it->second);
  M().live.erase(it);
  for (const Item& i : menu->items)
    if (i.sub) Destroy(i.sub, depth + 1);
}

}  // namespace

// Drops every record without any notice; `next` keeps counting, so old handles stay dead.
void ResetMenus() { M().live.clear(); }

}  // namespace plat::win

using namespace plat::win;

HMENU CreateMenu() {
  Api api;
  return NewMenu();
}

HMENU CreatePopupMenu() {
  Api api;
  return NewMenu();
}

BOOL DestroyMenu(HMENU menu) {
  Api api;
  Menu* m = LiveMenu(menu);
  if (!m) return FALSE;
  // Unlinks the menu from its parent first, so the parent never points at a freed handle; nested
  // submenus are destroyed with it.
  if (Menu* parent = LiveMenu(m->parent))
    for (Item& i : parent->items)
      if (i.sub == menu) i.sub = nullptr;  // the parent keeps an empty pop-up item
  Destroy(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  Api api;
  return LiveMenu(menu) != nullptr;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text) {
  Api api;
  Menu* m = LiveMenu(menu);
  if (!m || m->items.size() >= size_t(plat::kMaxMenuItems)) return FALSE;
  // Bitmap and owner-draw items are refused.
  if (flags & (0x0004 /* MF_BITMAP */ | 0x0100 /* MF_OWNERDRAW */)) return FALSE;
  Item item;
  item.flags = flags & ~MF_BYPOSITION;
  if (flags & MF_POPUP) {
    HMENU sub = reinterpret_cast<HMENU>(idNewItem);
    Menu* s = LiveMenu(sub);
    // The submenu must be live, must not be the menu itself and must not already be attached
    // elsewhere.
    if (!s || sub == menu || s->parent) return FALSE;
    // Walking up from m rejects cycles: if the submenu is one of m's ancestors, attaching it would
    // loop.
    for (Menu* a = m; a; a = LiveMenu(a->parent))
      if (a == s) return FALSE;
    // This is the depth the deepest nested level would reach. A menu at depth 2 with a submenu of
    // height 3 gives 5, which must not exceed kMaxMenuDepth.
    if (DepthOf(menu) + HeightOf(sub) > plat::kMaxMenuDepth) return FALSE;
    s->parent = menu;
    item.sub = sub;
  } else if (!(flags & MF_SEPARATOR)) {
    // Only the low 16 bits are kept, matching the word WM_COMMAND carries: 0x12345 is stored as
    // 0x2345.
    item.id = UINT(idNewItem & 0xFFFF);
  }
  if (!(flags & MF_SEPARATOR) && text) item.text = text;
  m->items.push_back(std::move(item));
  return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  Api api;
  Item* i = FindItem(menu, item, flags);
  if (!i) return DWORD(-1);
  DWORD previous = i->flags & MF_CHECKED;
  // Only the check bit is replaced. The previous check bit is returned, or -1 when the item is not
  // found.
  i->flags = (i->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  Api api;
  Item* i = FindItem(menu, item, flags);
  if (!i) return -1;
  BOOL previous = BOOL(i->flags & (MF_GRAYED | MF_DISABLED));
  // Only the greyed and disabled bits are replaced; other flags are kept.
  i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

int GetMenuItemCount(HMENU menu) {
  Api api;
  Menu* m = LiveMenu(menu);
  return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Api api;
  Menu* m = LiveMenu(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return UINT(-1);
  const Item& i = m->items[size_t(position)];
  return (i.flags & MF_POPUP) ? UINT(-1) : i.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Api api;
  Menu* m = LiveMenu(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return nullptr;
  HMENU sub = m->items[size_t(position)].sub;
  return LiveMenu(sub) ? sub : nullptr;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Api api;
  Item* i = FindItem(menu, item, flags);
  if (!i) return UINT(-1);
  UINT state = i->flags & ~MF_POPUP;
  if (i->flags & MF_POPUP) {
    Menu* s = LiveMenu(i->sub);
    // For a pop-up, the submenu's item count goes above the low byte of flags: 3 items give (3 <<
    // 8) | (flags & 0xFF).
    state = (UINT(s ? s->items.size() : 0) << 8) | (i->flags & 0xFF);
  }
  return state;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int maxCount, UINT flags) {
  Api api;
  Item* i = FindItem(menu, item, flags);
  if (!i) return 0;
  // With no usable buffer, the full length is returned and nothing is copied.
  if (!buffer || maxCount <= 0) return int(i->text.size());
  // The text is truncated to leave room for the terminator: "Open" with maxCount 3 yields "Op" and
  // returns 2.
  size_t n = std::min(i->text.size(), size_t(maxCount) - 1);
  std::memcpy(buffer, i->text.data(), n);
  buffer[n] = 0;
  return int(n);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  Api api;
  Menu* m = LiveMenu(menu);
  Window* o = Live(owner);
  if (!m || m->items.empty() || !o || o->kind == Kind::Desktop) return 0;
  // Capture is released first so the synchronous menu receives the mouse.
  if (S().capture) ReleaseCapture();
  // A foreign owner is its own native parent; our windows use their root's surface window.
  Window* root = o->kind == Kind::Ours ? RootOf(o) : o;
  // Blocks until the back end's menu closes. The back end gets a copy of the tree, so changes made
  // meanwhile do not affect what is shown.
  int answer = plat::WindowBackend().TrackMenu(View(menu), POINT{x, y}, flags, root ? root->native : 0);
  if (answer < 0) return 0;  // could not be shown
  UINT id = UINT(answer);
  // Messages handled during tracking may have destroyed or changed the menu, so the answer is
  // checked against the current tree.
  if (!LiveMenu(menu) || !Choosable(menu, id)) id = 0;  // a greyed, disabled or unknown item is no choice
  if (flags & TPM_RETURNCMD) return BOOL(id);
  // Posted rather than sent, so the command is handled after this returns, and only if the owner
  // still lives.
  if (id && !(flags & TPM_NONOTIFY) && Live(owner)) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(int(id), 0), 0);
  return TRUE;
}
