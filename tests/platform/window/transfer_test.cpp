// Pop-up menus answered by the scripted chooser, the clipboard's round trips, file lists read
// within their block, and drag sequences reaching a window's drop target.
#include <cstring>

#include "platform/clipboard.h"
#include "platform/gdiplus.h"
#include "platform/menu.h"
#include "window_fixture.h"

namespace wintest {
namespace {

// Builds a popup with submenu "A" (64001 and a checked 64002), a separator, the greyed 64003 and
// 64004 with MF_MENUBARBREAK. The submenu is handed back through sub.
HMENU DropListMenu(HMENU* sub) {
  HMENU m = CreatePopupMenu();
  *sub = CreatePopupMenu();
  AppendMenuA(*sub, MF_STRING, 64001, "B");
  AppendMenuA(*sub, MF_STRING | MF_CHECKED, 64002, "C");
  AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(*sub), "A");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING | MF_GRAYED, 64003, "grey");
  AppendMenuA(m, MF_STRING | MF_MENUBARBREAK, 64004, "D");
  return m;
}

TEST_F(WindowTest, MenusAnswerWithTheChoiceReturnedOrPosted) {
  HWND owner = Make("owner", nullptr, {0, 0, 10, 10});
  HMENU sub;
  HMENU menu = DropListMenu(&sub);

  // With no chooser set, the menu is never shown and 0 comes back.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 5, 0, owner, nullptr), 0);  // no chooser: cannot be shown
  UINT answer = 0;
  // The chooser receives a view of the menu tree, the point and the flags. It returns the id to
  // pick, where 0 means cancelled.
  headless.SetMenuChooser([&](const plat::MenuItemView& m, POINT at, UINT) {
    EXPECT_EQ(at.x, 5);
    // The four top-level items include the separator. Submenu items are nested under their item.
    EXPECT_EQ(m.items.size(), 4u);
    EXPECT_EQ(m.items[0].items[1].text, "C");
    EXPECT_TRUE(m.items[0].items[1].flags & MF_CHECKED);
    EXPECT_TRUE(m.items[3].flags & MF_MENUBARBREAK);
    return answer;
  });
  // With TPM_RETURNCMD the chosen id is returned and nothing is posted. Without it, the call
  // returns TRUE and a valid choice is posted to the owner as WM_COMMAND, which appears only after
  // Pump.
  struct Case {
    UINT chosen;
    UINT flags;
    BOOL result;
    const char* posted;
  } cases[] = {
      {64002, TPM_RETURNCMD, 64002, nullptr},          // from the submenu
      {64003, TPM_RETURNCMD, 0, nullptr},              // greyed: no choice
      {12345, TPM_RETURNCMD, 0, nullptr},              // not in the menu
      {0, TPM_RETURNCMD, 0, nullptr},                  // cancelled
      {64004, TPM_RIGHTBUTTON, TRUE, "owner COMMAND 64004"},
      {0, TPM_RIGHTBUTTON, TRUE, nullptr},             // shown and cancelled
  };
  for (const Case& c : cases) {
    answer = c.chosen;
    ClearLog();
    EXPECT_EQ(TrackPopupMenu(menu, c.flags, 5, 5, 0, owner, nullptr), c.result) << c.chosen;
    Pump();
    EXPECT_EQ(Log(), c.posted ? std::vector<std::string>{c.posted} : std::vector<std::string>{}) << c.chosen;
  }
  EXPECT_EQ(headless.ShownMenus().size(), 6u);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 5, 0, nullptr, nullptr), 0);  // no owner

  // A submenu belongs to one menu, nests no cycle and goes with its menu.
  EXPECT_FALSE(AppendMenuA(CreatePopupMenu(), MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "again"));
  EXPECT_FALSE(AppendMenuA(sub, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), "cycle"));
  EXPECT_FALSE(AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), "self"));
  // The search reaches into the submenu and returns the item's previous state. A missing id gives
  // -1.
  EXPECT_EQ(CheckMenuItem(menu, 64002, MF_UNCHECKED), DWORD(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(menu, 777, MF_CHECKED), DWORD(-1));
  EXPECT_TRUE(DestroyMenu(menu));
  // Destroying the menu also destroys its submenu, so a second destroy fails.
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_FALSE(DestroyMenu(sub));
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 5, 0, owner, nullptr), 0);  // a dead menu

  HMENU big = CreatePopupMenu();
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(AppendMenuA(big, MF_STRING, UINT_PTR(1 + i), "item"));
  // Ids are 1 + index, so the item at index 9998 has id 9999.
  headless.SetMenuChooser([](const plat::MenuItemView& m, POINT, UINT) { return m.items[9998].id; });
  EXPECT_EQ(TrackPopupMenu(big, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 9999);
  EXPECT_EQ(GetMenuItemCount(big), 10000);
  DestroyMenu(big);
}

TEST_F(WindowTest, ClipboardRoundTripsTextAndBitmaps) {
  HWND w = Make("w", nullptr, {0, 0, 10, 10});
  ASSERT_TRUE(OpenClipboard(w));
  EXPECT_FALSE(OpenClipboard(w));  // already open
  ASSERT_TRUE(EmptyClipboard());
  // Text without a terminator ends at its block's end.
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(text), "abc", 3);
  GlobalUnlock(text);
  EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
  Gdiplus::Bitmap picture(3, 2, Gdiplus::PixelFormat32bppARGB);
  picture.SetPixel(2, 1, Gdiplus::Color(0xFF102030));
  // The bitmap is composited over the given background, white here. The transparent pixel (0, 0)
  // reads back white.
  HBITMAP gdi = plat::CreateGdiBitmap(picture, 0xFFFFFFFF);
  EXPECT_EQ(SetClipboardData(CF_BITMAP, gdi), gdi);
  // CF_HDROP is refused and nullptr comes back.
  EXPECT_EQ(SetClipboardData(CF_HDROP, text), nullptr);  // not a format the clipboard takes
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), w);
  // The peer's view of the clipboard after it closes.
  EXPECT_EQ(headless.Clipboard().text, std::optional<std::string>("abc"));  // what a peer sees

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  // Reading requires the clipboard to be open, even though the formats report available.
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // not open
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(plat::GlobalText(static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))), "abc");
  auto back = plat::BitmapFromGdiBitmap(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)));
  ASSERT_TRUE(back);
  Gdiplus::Color c;
  back->GetPixel(2, 1, &c);
  EXPECT_EQ(c.GetValue(), 0xFF102030u);
  back->GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), 0xFFFFFFFFu);  // the transparent part over the white background
  CloseClipboard();

  // A peer's text arrives too.
  headless.SetClipboard(plat::TransferData{{}, std::string("from peer"), nullptr});
  OpenClipboard(nullptr);
  EXPECT_EQ(plat::GlobalText(static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))), "from peer");
  EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
  CloseClipboard();
}

TEST_F(WindowTest, FileListsAreReadWithinTheirBlock) {
  const std::vector<std::string> names{"/tmp/a b.wav", "/tmp/\xff\xfe\n.txt", "x"};
  HGLOBAL drop = plat::MakeDropFiles(names);
  ASSERT_NE(drop, nullptr);
  // 0xFFFFFFFF asks for the count, and a null buffer asks for a name's length without its
  // terminator.
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 3u);
  EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), names[1].size());
  char buf[6];
  // A 6-byte buffer takes 5 characters plus the terminator, and the return counts only the copied
  // characters.
  EXPECT_EQ(DragQueryFileA(drop, 0, buf, sizeof buf), 5u);  // cut to the buffer
  EXPECT_STREQ(buf, "/tmp/");
  // Index 3 is past the three names and gives 0.
  EXPECT_EQ(DragQueryFileA(drop, 3, buf, sizeof buf), 0u);
  // A list whose last name runs to the block's end without a terminator.
  const size_t size = GlobalSize(drop);
  // Two bytes shorter than the original block, so the last name runs to the end of the block.
  HGLOBAL cut = GlobalAlloc(GHND, size - 2);
  std::memcpy(GlobalLock(cut), GlobalLock(drop), size - 2);
  EXPECT_EQ(DragQueryFileA(cut, 0xFFFFFFFF, nullptr, 0), 3u);
  EXPECT_EQ(DragQueryFileA(cut, 2, nullptr, 0), 1u);
  // A header pointing past the block: no files.
  std::uint32_t bad = 1000;
  // Overwrites the block's first 4 bytes, the offset of the name list, with 1000, which points
  // past the block.
  std::memcpy(GlobalLock(cut), &bad, 4);
  EXPECT_EQ(DragQueryFileA(cut, 0xFFFFFFFF, nullptr, 0), 0u);
  DragFinish(cut);
  DragFinish(drop);
  // A name with an embedded NUL or an empty name cannot be held, and no block is made.
  EXPECT_EQ(plat::MakeDropFiles({std::string("a\0b", 3)}), nullptr);
  EXPECT_EQ(plat::MakeDropFiles({""}), nullptr);
}

// Logs each callback in the window's client coordinates and returns answer from enter and over.
class RecordingTarget : public COleDropTarget {
 public:
  std::vector<std::string> log;
  DROPEFFECT answer = DROPEFFECT_COPY;
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint p) override {
    log.push_back("enter " + std::to_string(p.x) + "," + std::to_string(p.y) + " files " +
                  std::to_string(data->IsDataAvailable(CF_HDROP)));
    return answer;
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint p) override {
    log.push_back("over " + std::to_string(p.x) + "," + std::to_string(p.y));
    return answer;
  }
  void OnDragLeave(CWnd*) override { log.push_back("leave"); }
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint) override {
    // The copy returned for CF_HDROP is owned by the caller, which frees it below.
    HDROP files = static_cast<HDROP>(data->GetGlobalData(CF_HDROP));
    char name[64] = "";
    DragQueryFileA(files, 0, name, sizeof name);
    GlobalFree(files);
    log.push_back("drop " + std::string(name) + " effect " + std::to_string(effect));
    return TRUE;
  }
};

TEST_F(WindowTest, DragSequencesReachTheDropTargetWithTheirEffects) {
  HWND top = Make("top", nullptr, {0, 0, 300, 100});
  HWND panel = Make("panel", top, {100, 0, 200, 100});
  CWnd* wnd = CWnd::FromHandle(panel);
  RecordingTarget target;
  ASSERT_TRUE(target.Register(wnd));
  // A second target for the same window is refused.
  EXPECT_FALSE(RecordingTarget().Register(wnd));  // one target per window
  const plat::TransferData data{{"/music/take 1.wav"}, std::nullopt, nullptr};
  const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE;

  // Screen (50, 50) is over top, which has no target. Moving to (150, 50) enters panel, so its
  // first callback is an enter at client (50, 50).
  EXPECT_EQ(plat::DragEnter(data, POINT{50, 50}, MK_LBUTTON, all), DROPEFFECT_NONE);  // no target here
  EXPECT_EQ(plat::DragOver(POINT{150, 50}, MK_LBUTTON), DROPEFFECT_COPY);
  EXPECT_EQ(plat::DragOver(POINT{160, 50}, MK_LBUTTON), DROPEFFECT_COPY);
  // Leaving panel for top sends the target a leave. Returning at (150, 40) enters it again.
  EXPECT_EQ(plat::DragOver(POINT{250, 50}, MK_LBUTTON), DROPEFFECT_NONE);
  EXPECT_EQ(plat::DragOver(POINT{150, 40}, MK_LBUTTON), DROPEFFECT_COPY);
  // The drop reports the first file and effect 1, DROPEFFECT_COPY.
  EXPECT_EQ(plat::Drop(POINT{150, 40}, 0), DROPEFFECT_COPY);
  EXPECT_EQ(target.log, (std::vector<std::string>{"enter 50,50 files 1", "over 60,50", "leave", "enter 50,40 files 1",
                                                   "drop /music/take 1.wav effect 1"}));

  // A target answering no effect gets a leave in place of the drop; a refused effect is none.
  target.log.clear();
  // LINK is not among the allowed COPY and MOVE, so both calls give none, and the drop turns into
  // a leave.
  target.answer = DROPEFFECT_LINK;
  EXPECT_EQ(plat::DragEnter(data, POINT{150, 50}, 0, all), DROPEFFECT_NONE);
  EXPECT_EQ(plat::Drop(POINT{150, 50}, 0), DROPEFFECT_NONE);
  EXPECT_EQ(target.log, (std::vector<std::string>{"enter 50,50 files 1", "leave"}));

  // Names a file list cannot hold are refused at the source; a destroyed window drops its target.
  target.log.clear();
  target.answer = DROPEFFECT_COPY;
  // The source refuses the embedded NUL before any target callback runs.
  EXPECT_EQ(plat::DragEnter(plat::TransferData{{std::string("a\0b", 3)}, std::nullopt, nullptr}, POINT{150, 50}, 0, all),
            DROPEFFECT_NONE);
  EXPECT_TRUE(target.log.empty());
  // Destroying the window clears the target's registration, so a later enter finds no target.
  DestroyWindow(panel);
  EXPECT_EQ(target.RegisteredWindow(), nullptr);
  EXPECT_EQ(plat::DragEnter(data, POINT{150, 50}, 0, all), DROPEFFECT_NONE);
  // Nothing was entered, so the leave reaches no target.
  plat::DragLeave();
  EXPECT_TRUE(target.log.empty());
}

}  // namespace
}  // namespace wintest
