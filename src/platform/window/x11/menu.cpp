// Pop-up menus of the X11 back end: each level an override-redirect window drawn with the drawing
// layer, the choice made in a nested event loop under pointer and keyboard grabs: a release over
// an item or Return chooses, Up/Down move, Right/Left open and close a submenu, a letter picks its
// mnemonic, Escape or a press outside cancel.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <string>

#include "platform/draw_util.h"
#include "platform/gdiplus.h"
#include "platform/menu.h"
#include "platform/window_x11.h"
#include "x11_menu.h"
// Xlib last: its macros (Status, None, Bool) would clash with the layer's headers.
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace plat::x11 {
namespace {

// Rows are stacked from y = 2 inside a 2-pixel border: an item, a separator and an item give rows
// 2–24, 24–32 and 32–54 and a window 56 pixels high.
constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 8;
constexpr int kTextLeft = 24;  // room for the check mark
constexpr int kRightRoom = 24;  // room for the submenu arrow
// OpenSub refuses to open a submenu once this many levels are open.
constexpr int kMaxLevels = 16;
// Run stops trying after this many rounds, about half a second, and the menu then returns -1
// without showing a choice.
constexpr int kGrabTries = 50;  // 10 ms apart: the window becomes viewable, a grab elsewhere ends

// Atomic because ShownMenuWindow may be read from any thread; it is non-zero only while Loop runs
// with both grabs held.
std::atomic<std::uintptr_t> g_shownMenu{0};  // the first level's window while a menu is shown

bool Separator(const MenuItemView& i) { return (i.flags & MF_SEPARATOR) != 0; }
// A separator never counts as enabled, so no choice path can return a separator's id.
bool Enabled(const MenuItemView& i) { return !(i.flags & (MF_GRAYED | MF_DISABLED)) && !Separator(i); }
bool Popup(const MenuItemView& i) { return (i.flags & MF_POPUP) != 0; }

// The shown text ("&&" is a plain '&', '&x' marks the mnemonic x), the accelerator after a tab.
struct Label {
  std::u16string text, accelerator;
  char16_t mnemonic = 0;
};

// Example: "&Open\tCtrl+O" gives text "Open", mnemonic 'o' and accelerator "Ctrl+O"; "A&&B" gives
// "A&B" with no mnemonic. Only the first mnemonic is kept, and a '&' that is last or just before
// the tab stays a literal '&'. Without a tab, find gives npos and the loop runs over the whole
// string.
Label LabelOf(const std::string& raw) {
  Label l;
  const size_t tab = raw.find('\t');
  std::string shown;
  for (size_t i = 0; i < std::min(raw.size(), tab); ++i) {
    if (raw[i] == '&' && i + 1 < raw.size() && i + 1 < tab) {
      ++i;
      if (raw[i] != '&' && !l.mnemonic) l.mnemonic = char16_t(std::tolower(static_cast<unsigned char>(raw[i])));
    }
    shown += raw[i];
  }
  l.text = Utf8ToUtf16(shown);
  if (tab != std::string::npos) l.accelerator = Utf8ToUtf16(raw.substr(tab + 1));
  return l;
}

// One open menu level; m_levels[0] is the menu passed to Run and each later entry is a submenu of
// the one before. selected is -1 when no row is highlighted.
struct Level {
  const MenuItemView* menu = nullptr;
  std::vector<Label> labels;
  std::vector<RECT> rows;  // item rectangles in the level's window
  RECT rect{};             // on the screen
  ::Window window = 0;
  int selected = -1;
};

class MenuLoop {
 public:
  // One 12-pixel sans-serif font, used both to measure rows in Open and to draw them, so sizes and
  // drawing agree.
  MenuLoop(const MenuHost& host) : m_host(host), m_font(Gdiplus::FontFamily::GenericSansSerif(), 12, 0, Gdiplus::UnitPixel) {}
  // Popping every level destroys each menu window, deepest first, on any way out of Run.
  ~MenuLoop() {
    while (!m_levels.empty()) Pop();
  }

  // Answers the chosen item's id, 0 when cancelled, or -1 when the window cannot be made, a grab
  // is not obtained or the connection dies.
  int Run(const MenuItemView& menu, POINT at, UINT flags) {
    if (!Open(&menu, at, flags)) return -1;
    Display* d = m_host.display;
    const ::Window grab = m_levels[0].window;
    bool pointer = false, keyboard = false;
    // Each grab is retried on its own until both are held, so a pointer grab already won is not
    // asked for again.
    for (int i = 0; i < kGrabTries && !(pointer && keyboard) && m_host.alive(); ++i) {
      if (!pointer)
        pointer = XGrabPointer(d, grab, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                               GrabModeAsync, 0, 0, CurrentTime) == GrabSuccess;
      if (!keyboard) keyboard = XGrabKeyboard(d, grab, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
      if (!(pointer && keyboard)) usleep(10000);
    }
    int result = -1;
    if (pointer && keyboard) {
      g_shownMenu = grab;
      result = Loop();
      g_shownMenu = 0;
    }
    // Ungrabbing is skipped on a dead connection, which must not be used any more.
    if (m_host.alive()) {
      if (pointer) XUngrabPointer(d, CurrentTime);
      if (keyboard) XUngrabKeyboard(d, CurrentTime);
      XFlush(d);
    }
    return result;
  }

 private:
  // Handles everything already queued, then waits at most 50 ms on the descriptor so that alive()
  // is rechecked even when no event comes.
  int Loop() {
    Display* d = m_host.display;
    while (m_host.alive()) {
      while (m_host.alive() && XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (Handle(e)) return m_result;
      }
      if (!m_host.alive()) break;
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 50);
    }
    return -1;
  }

  // True when the menu is done (m_result says how).
  bool Handle(const XEvent& e) {
    switch (e.type) {
      case MotionNotify: {
        Hover(POINT{e.xmotion.x_root, e.xmotion.y_root});
        return false;
      }
      // Only a press outside every level cancels; a press inside does nothing, since choosing
      // happens on release.
      case ButtonPress: {
        int item = -1;
        if (LevelAt(POINT{e.xbutton.x_root, e.xbutton.y_root}, &item) < 0) return Done(0);
        return false;
      }
      case ButtonRelease: {
        int item = -1;
        const int level = LevelAt(POINT{e.xbutton.x_root, e.xbutton.y_root}, &item);
        if (level < 0 || item < 0) return false;  // the release of the press that opened the menu
        const MenuItemView& i = m_levels[level].menu->items[item];
        // A release over a disabled item, a separator or a submenu item keeps the menu open.
        if (Enabled(i) && !Popup(i)) return Done(int(i.id));
        return false;
      }
      case KeyPress: {
        // Copied because XLookupKeysym takes a non-const pointer; index 0 gives the unshifted
        // keysym, so a letter arrives in lower case.
        XKeyEvent key = e.xkey;
        return Key(XLookupKeysym(&key, 0));
      }
      case Expose:
        for (Level& l : m_levels)
          if (l.window == e.xexpose.window) {
            // Only the last Expose of a series (count 0) redraws, so one exposure burst draws the
            // level once.
            if (e.xexpose.count == 0) Draw(l);
            return false;
          }
        m_host.other(e);
        return false;
      default:
        // Key releases and pointer crossings on the menu's own windows are dropped; other events
        // go to the host, except key releases, which are dropped everywhere.
        if (e.type == KeyRelease || e.type == EnterNotify || e.type == LeaveNotify) {
          for (const Level& l : m_levels)
            if (l.window == e.xany.window) return false;
        }
        if (e.type != KeyRelease) m_host.other(e);
        return false;
    }
  }

  bool Done(int result) {
    m_result = result;
    return true;
  }

  bool Key(KeySym sym) {
    // Keys act on the deepest open level only.
    Level& l = m_levels.back();
    const auto& items = l.menu->items;
    switch (sym) {
      case XK_Escape:
        if (m_levels.size() == 1) return Done(0);
        Pop();
        return false;
      case XK_Left:
        if (m_levels.size() > 1) Pop();
        return false;
      case XK_Up:
      case XK_Down: {
        // A step of n - 1 moves back by one modulo n. With n = 3 and nothing selected, Down starts
        // at 2 and lands on 0, Up starts at 0 and lands on 2; separators are skipped. If every
        // item is a separator, Select turns the result into no selection.
        const int n = int(items.size()), step = sym == XK_Down ? 1 : n - 1;
        int i = l.selected < 0 ? (sym == XK_Down ? n - 1 : 0) : l.selected;
        for (int k = 0; k < n; ++k) {
          i = (i + step) % n;
          if (!Separator(items[i])) break;
        }
        Select(l, i);
        return false;
      }
      case XK_Right:
        if (l.selected >= 0 && Popup(items[l.selected]) && Enabled(items[l.selected])) OpenSub(true);
        return false;
      case XK_Return:
      case XK_KP_Enter:
        return l.selected >= 0 && Activate(l.selected);
      default:
        // Printable ASCII keysyms are compared with the lower-cased mnemonics; the first match is
        // selected and activated, and a disabled match is only highlighted.
        if (sym >= 0x20 && sym < 0x7F) {
          const char16_t c = char16_t(std::tolower(int(sym)));
          for (size_t i = 0; i < items.size(); ++i)
            if (l.labels[i].mnemonic == c && !Separator(items[i])) {
              Select(l, int(i));
              return Activate(int(i));
            }
        }
        return false;
    }
  }

  // Return on an item of the deepest level: a command is chosen, a submenu opens.
  bool Activate(int index) {
    const MenuItemView& i = m_levels.back().menu->items[size_t(index)];
    if (!Enabled(i)) return false;
    if (!Popup(i)) return Done(int(i.id));
    OpenSub(true);
    return false;
  }

  // Levels deeper than the one under the pointer are closed, except when the pointer rests on the
  // very item that opened the next level. A point outside every level changes nothing; hovering a
  // submenu item opens it without selecting inside it.
  void Hover(POINT p) {
    int item = -1;
    const int level = LevelAt(p, &item);
    if (level < 0) return;
    while (int(m_levels.size()) > level + 1 && (item < 0 || m_levels[level].selected != item)) Pop();
    Level& l = m_levels[size_t(level)];
    if (item < 0 || l.selected == item) return;
    Select(l, item);
    const MenuItemView& i = l.menu->items[size_t(item)];
    if (Popup(i) && Enabled(i)) OpenSub(false);
  }

  void Select(Level& l, int item) {
    // A separator cannot be highlighted: it clears the selection instead, and a redraw happens
    // only when the selection changes.
    if (item >= 0 && Separator(l.menu->items[size_t(item)])) item = -1;
    if (l.selected == item) return;
    l.selected = item;
    Draw(l);
  }

  // The deepest level under a screen point and the item there (-1: none); -1 outside every level.
  int LevelAt(POINT p, int* item) {
    // Searched from the deepest level down, so a submenu covering its parent wins. A point on the
    // 2-pixel border is in the level but on no item.
    for (int k = int(m_levels.size()) - 1; k >= 0; --k) {
      const Level& l = m_levels[size_t(k)];
      if (p.x < l.rect.left || p.x >= l.rect.right || p.y < l.rect.top || p.y >= l.rect.bottom) continue;
      const POINT local{p.x - l.rect.left, p.y - l.rect.top};
      *item = -1;
      for (size_t i = 0; i < l.rows.size(); ++i)
        if (local.y >= l.rows[i].top && local.y < l.rows[i].bottom) *item = int(i);
      return k;
    }
    return -1;
  }

  void OpenSub(bool selectFirst) {
    const Level& parent = m_levels.back();
    // Callers open a submenu only with an item selected on the deepest level, so parent.selected
    // is a valid index here.
    const MenuItemView& i = parent.menu->items[size_t(parent.selected)];
    if (i.items.empty() || m_levels.size() >= size_t(kMaxLevels)) return;
    const RECT row = parent.rows[size_t(parent.selected)];
    // The submenu overlaps its parent's right edge by 2 pixels and puts its first row level with
    // the selected row: for a parent at left 100, right 250, top 50 and a row at 24, it opens at
    // (248, 73). The parent's rectangle lets Open flip it to the left side.
    if (!Open(&i, POINT{parent.rect.right - 2, parent.rect.top + row.top - 1}, 0, &parent.rect)) return;
    if (selectFirst) Key(XK_Down);
  }

  bool Open(const MenuItemView* menu, POINT at, UINT flags, const RECT* beside = nullptr) {
    Level l;
    l.menu = menu;
    // A 1×1 bitmap serves only to get a Graphics for measuring text.
    Gdiplus::Bitmap probe(1, 1, Gdiplus::PixelFormat32bppPARGB);
    Gdiplus::Graphics g(&probe);
    int width = 0, y = 2;
    for (const MenuItemView& item : menu->items) {
      l.labels.push_back(LabelOf(item.text));
      const Label& label = l.labels.back();
      Gdiplus::RectF box, accel;
      g.MeasureString(label.text.c_str(), int(label.text.size()), &m_font, Gdiplus::PointF(0, 0), &box);
      g.MeasureString(label.accelerator.c_str(), int(label.accelerator.size()), &m_font, Gdiplus::PointF(0, 0), &accel);
      // The accelerator adds its width plus a 24-pixel gap. Example: text 60.2 wide rounds up to
      // 61, plus 40 + 24 gives 125, and w becomes 125 + 48 = 173 with rows spanning x 2–171.
      width = std::max(width, int(box.Width + 0.999f) + (label.accelerator.empty() ? 0 : int(accel.Width) + 24));
      const int h = Separator(item) ? kSeparatorHeight : kItemHeight;
      l.rows.push_back(RECT{2, y, 0, y + h});
      y += h;
    }
    const int w = std::clamp(width + kTextLeft + kRightRoom, 80, 2000), h = std::min(y + 2, 4000);
    for (RECT& r : l.rows) r.right = w - 2;
    // Alignment on the point, then onto the screen (a submenu flips to the left of its parent).
    int x = at.x, top = at.y;
    if (flags & TPM_RIGHTALIGN) x -= w;
    else if (flags & TPM_CENTERALIGN) x -= w / 2;
    if (flags & TPM_BOTTOMALIGN) top -= h;
    else if (flags & TPM_VCENTERALIGN) top -= h / 2;
    const RECT& s = m_host.screen;
    // When it does not fit on the right, a submenu goes to the left of its parent, overlapping it
    // by 2 pixels; a first level is pushed back to the screen's right edge.
    if (x + w > s.right) x = beside ? beside->left - w + 2 : s.right - w;
    if (top + h > s.bottom) top = s.bottom - h;
    // Left and top are clamped last, so a menu larger than the screen starts at its left or top
    // edge.
    x = std::max<int>(x, s.left);
    top = std::max<int>(top, s.top);
    l.rect = RECT{x, top, x + w, top + h};
    l.window = m_host.create(l.rect);
    // If no window is made, nothing is pushed and the open levels stay as they were.
    if (!l.window) return false;
    m_levels.push_back(std::move(l));
    // Drawn at once, so the window has content before any Expose arrives.
    Draw(m_levels.back());
    return true;
  }

  void Pop() {
    m_host.destroy(m_levels.back().window);
    m_levels.pop_back();
  }

  void Draw(const Level& l) {
    const int w = l.rect.right - l.rect.left, h = l.rect.bottom - l.rect.top;
    // The whole level is redrawn into a fresh bitmap on every selection change or exposure.
    Gdiplus::Bitmap bitmap(w, h, Gdiplus::PixelFormat32bppARGB);
    {
      Gdiplus::Graphics g(&bitmap);
      Gdiplus::SolidBrush back(Gdiplus::Color(0xFFF2F2F2)), band(Gdiplus::Color(0xFF3070D0)),
          text(Gdiplus::Color(0xFF101010)), light(Gdiplus::Color(0xFFFFFFFF)), grey(Gdiplus::Color(0xFF9A9A9A));
      Gdiplus::Pen border(Gdiplus::Color(0xFF808080), 1), rule(Gdiplus::Color(0xFFC4C4C4), 1);
      g.FillRectangle(&back, 0, 0, w, h);
      g.DrawRectangle(&border, 0, 0, w - 1, h - 1);
      for (size_t i = 0; i < l.rows.size(); ++i) {
        const MenuItemView& item = l.menu->items[i];
        const RECT& r = l.rows[i];
        if (Separator(item)) {
          const int mid = (r.top + r.bottom) / 2;
          g.DrawLine(&rule, 6, mid, w - 7, mid);
          continue;
        }
        const bool selected = int(i) == l.selected;
        if (selected) g.FillRectangle(&band, r.left, r.top, r.right - r.left, r.bottom - r.top);
        // Disabled items are grey even when highlighted; highlighted enabled items are drawn white
        // on the blue band.
        const Gdiplus::Brush* ink = !Enabled(item) ? &grey : selected ? &light : &text;
        const Label& label = l.labels[i];
        const float ty = float(r.top) + 3;
        g.DrawString(label.text.c_str(), int(label.text.size()), &m_font, Gdiplus::PointF(kTextLeft, ty), ink);
        if (!label.accelerator.empty()) {
          Gdiplus::RectF box;
          g.MeasureString(label.accelerator.c_str(), int(label.accelerator.size()), &m_font, Gdiplus::PointF(0, 0), &box);
          // The accelerator is right-aligned so that it ends kRightRoom pixels before the right
          // edge, leaving room for the submenu arrow.
          g.DrawString(label.accelerator.c_str(), int(label.accelerator.size()), &m_font,
                       Gdiplus::PointF(float(w - kRightRoom) - box.Width, ty), ink);
        }
        const int cy = (r.top + r.bottom) / 2;
        if (item.flags & MF_CHECKED) {
          Gdiplus::Pen mark(selected ? Gdiplus::Color(0xFFFFFFFF) : Gdiplus::Color(0xFF101010), 2);
          g.DrawLine(&mark, 7, cy, 10, cy + 4);
          g.DrawLine(&mark, 10, cy + 4, 16, cy - 4);
        }
        if (Popup(item)) {
          const Gdiplus::Point arrow[3] = {{w - 14, cy - 4}, {w - 10, cy}, {w - 14, cy + 4}};
          g.FillPolygon(ink, arrow, 3);
        }
      }
    }
    // The locked rows may be wider than w pixels (Stride), so each row is copied into a tightly
    // packed w×h buffer for put.
    std::vector<std::uint32_t> pixels(size_t(w) * size_t(h));
    Gdiplus::BitmapData data{};
    Gdiplus::Rect all(0, 0, w, h);
    // If the bitmap cannot be locked, nothing is put and the window keeps its last picture.
    if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data) != Gdiplus::Ok) return;
    for (int y = 0; y < h; ++y)
      std::copy_n(reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride),
                  w, pixels.data() + size_t(y) * w);
    bitmap.UnlockBits(&data);
    m_host.put(l.window, pixels, w, h);
  }

  // Held by reference: the host must outlive the loop, which calls it for windows, drawing and
  // foreign events.
  const MenuHost& m_host;
  Gdiplus::Font m_font;
  std::vector<Level> m_levels;
  // Set only through Done: 0 for a cancel, otherwise a command id.
  int m_result = 0;
};

}  // namespace

int RunMenu(const MenuItemView& menu, POINT at, UINT flags, const MenuHost& host) {
  // An empty menu or a dead connection answers -1 without creating any window.
  if (menu.items.empty() || !host.alive()) return -1;
  MenuLoop loop(host);
  return loop.Run(menu, at, flags);
}

// Any thread: 0 when no menu holds the grabs.
std::uintptr_t ShownMenuWindow() { return g_shownMenu.load(); }

}  // namespace plat::x11
