// The window tree: creation and destruction (also inside a window's own handler), dead handles,
// re-parenting, geometry and tree queries, runaway SendMessage and typed notifications.
#include <algorithm>
#include <memory>

#include "platform/cwnd.h"
#include "window_fixture.h"

namespace wintest {
namespace {

bool Contains(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

TEST_F(WindowTest, DestroyingAParentDestroysTheTreeOnceAndEveryHandleDies) {
  HWND top = Make("top", nullptr, {0, 0, 200, 100});
  HWND a = Make("a", top, {0, 0, 50, 50});
  HWND b = Make("b", top, {50, 0, 100, 50});
  HWND a1 = Make("a1", a, {0, 0, 10, 10});
  // A handler that destroys a sibling and the parent again on the way must change nothing.
  TheProbe().reactions["a DESTROY"] = [&](HWND h, UINT m, WPARAM w, LPARAM l) {
    DestroyWindow(top);
    DestroyWindow(b);
    return DefWindowProcA(h, m, w, l);
  };
  ClearLog();
  ASSERT_TRUE(DestroyWindow(top));
  EXPECT_EQ(Log(), (std::vector<std::string>{"top DESTROY", "a DESTROY", "b DESTROY", "b NCDESTROY", "a1 DESTROY",
                                             "a1 NCDESTROY", "a NCDESTROY", "top NCDESTROY"}));
  for (HWND h : {top, a, b, a1}) {
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_FALSE(SetWindowPos(h, nullptr, 1, 1, 5, 5, SWP_NOZORDER));
    EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
    EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
    EXPECT_EQ(GetDC(h), nullptr);
    EXPECT_EQ(SetParent(h, nullptr), nullptr);
    EXPECT_FALSE(DestroyWindow(h));
  }
  HWND fresh = Make("fresh", nullptr, {0, 0, 10, 10});
  for (HWND h : {top, a, b, a1}) EXPECT_NE(fresh, h);  // handles are never given out twice
  EXPECT_EQ(Make("orphan", a, {0, 0, 1, 1}), nullptr);    // no children for a dead parent
}

// A class-library window that destroys itself from its own click and deletes itself afterwards.
class SelfDestroying : public CWnd {
 public:
  static int alive;
  SelfDestroying() { ++alive; }
  ~SelfDestroying() override { --alive; }
  int clicks = 0;

 protected:
  void OnLButtonDown(UINT, CPoint) override {
    ++clicks;
    const HWND self = m_hWnd;
    SetTimer(7, 10, nullptr);
    PostMessage(WM_USER);
    DestroyWindow();  // deletes this object (PostNcDestroy): nothing of it is touched below
    EXPECT_FALSE(IsWindow(self));
  }
  void OnTimer(UINT_PTR) override { ADD_FAILURE() << "timer of a destroyed window"; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_USER) ADD_FAILURE() << "posted message of a destroyed window";
    return CWnd::WindowProc(message, wParam, lParam);
  }
  void PostNcDestroy() override { delete this; }
};
int SelfDestroying::alive = 0;

TEST_F(WindowTest, AWindowDestroyedInItsOwnHandlerTakesItsTimersAndPostsAlong) {
  auto* w = new SelfDestroying;
  ASSERT_TRUE(w->CreateEx(0, nullptr, "self", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr));
  HWND h = w->m_hWnd;
  POINT p = At(h, 5, 5);
  headless.Press(plat::MouseButton::Left, p);
  EXPECT_EQ(SelfDestroying::alive, 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(plat::UiRunLoop().TimerCount(), 0u);
  clock.AdvanceMilliseconds(50);
  headless.Release(plat::MouseButton::Left, p);  // nothing left to receive it
  headless.Press(plat::MouseButton::Left, p);
  EXPECT_EQ(plat::UiRunLoop().PostedCount(), 0u);
}

// A parent that pre-translates F10 into an ordinary key for itself, and a control that handles
// its own notifications when they are reflected.
class Frame : public CWnd {
 public:
  std::vector<std::string> log;

 protected:
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_F10) {
      SendMessage(WM_KEYDOWN, msg->wParam, msg->lParam);
      return TRUE;
    }
    return FALSE;
  }
  void OnKeyDown(UINT vk, UINT repeat, UINT) override { log.push_back("frame key " + std::to_string(vk) + "x" + std::to_string(repeat)); }
  BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override {
    if (CWnd::OnNotify(w, l, result)) return TRUE;  // reflected first
    log.push_back("frame notify " + std::to_string(w));
    *result = 1;
    return TRUE;
  }
};

class Control : public CWnd {
 public:
  std::vector<std::string>* log = nullptr;

 protected:
  void OnSysKeyDown(UINT, UINT, UINT) override { log->push_back("control syskey"); }
  void OnKeyDown(UINT vk, UINT, UINT) override { log->push_back("control key " + std::to_string(vk)); }
  BOOL OnChildNotify(UINT message, WPARAM w, LPARAM, LRESULT* result) override {
    if (message != WM_NOTIFY || w != 7) return FALSE;
    log->push_back("control reflected");
    *result = 2;
    return TRUE;
  }
};

TEST_F(WindowTest, ClassLibraryWindowsPreTranslateAndReflect) {
  Frame frame;
  ASSERT_TRUE(frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
  Control control;
  control.log = &frame.log;
  ASSERT_TRUE(control.Create(nullptr, "", WS_VISIBLE, CRect(10, 10, 50, 50), &frame, 4));
  EXPECT_EQ(CWnd::FromHandlePermanent(control.m_hWnd), &control);
  EXPECT_EQ(control.GetParent(), &frame);
  control.SetFocus();
  headless.KeyDown(VK_F10);  // the frame takes it before the control is dispatched to
  headless.KeyDown('Q');
  NMHDR header;
  EXPECT_EQ(SendNotify(frame.m_hWnd, control.m_hWnd, 7, &header), 2);
  EXPECT_EQ(SendNotify(frame.m_hWnd, control.m_hWnd, 8, &header), 1);
  EXPECT_EQ(frame.log, (std::vector<std::string>{"frame key 121x1", "control key 81", "control reflected",
                                                 "frame notify 8"}));
  // Destroying the object destroys its window; the other object's handle then is dead too.
  HWND h = control.m_hWnd;
  frame.DestroyWindow();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(control.m_hWnd, nullptr);
}

TEST_F(WindowTest, ReparentingToNullHidesAndDetachesAndCyclesAreRefused) {
  HWND host = headless.CreateHostWindow({100, 100, 500, 400});
  HWND view = Make("view", host, {10, 20, 110, 70});
  HWND inner = Make("inner", view, {5, 5, 15, 15});
  ASSERT_TRUE(view && inner);
  EXPECT_TRUE(IsWindowVisible(view));
  POINT p = At(view, 0, 0);
  EXPECT_EQ(p.x, 110);
  EXPECT_EQ(p.y, 120);
  EXPECT_EQ(WindowFromPoint(At(inner, 1, 1)), inner);
  EXPECT_EQ(WindowFromPoint(POINT{300, 300}), host);

  EXPECT_EQ(SetParent(host, view), nullptr);  // a foreign window is not ours to move
  EXPECT_EQ(SetParent(view, inner), nullptr);  // below itself
  EXPECT_EQ(SetParent(view, view), nullptr);
  EXPECT_EQ(GetParent(view), host);

  ClearLog();
  EXPECT_EQ(SetParent(view, nullptr), host);
  EXPECT_TRUE(Contains(Log(), "view SHOWWINDOW"));
  EXPECT_FALSE(IsWindowVisible(view));
  EXPECT_FALSE(IsWindowVisible(inner));
  EXPECT_EQ(GetParent(view), nullptr);
  EXPECT_EQ(GetAncestor(view, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(GetAncestor(inner, GA_ROOT), view);
  EXPECT_EQ(WindowFromPoint(POINT{115, 125}), host);
  EXPECT_EQ(plat::NativeOf(host) != 0, true);
  EXPECT_FALSE(headless.NativeWindowState(plat::NativeOf(view)).visible);

  // Back under the host and shown again: drawn in the host once more.
  EXPECT_EQ(SetParent(view, host), GetDesktopWindow());
  ShowWindow(view, SW_SHOW);
  EXPECT_TRUE(headless.NativeWindowState(plat::NativeOf(view)).visible);
  EXPECT_EQ(headless.NativeWindowState(plat::NativeOf(view)).parent, plat::NativeOf(host));
  EXPECT_EQ(WindowFromPoint(POINT{112, 122}), view);

  // The host window going destroys what it holds.
  headless.DestroyHostWindow(host);
  EXPECT_FALSE(IsWindow(view));
  EXPECT_FALSE(IsWindow(inner));
}

TEST_F(WindowTest, SizesAreHeldToTheSurfaceLimitAndFramesAddUp) {
  HWND huge = Make("huge", nullptr, {0, 0, 1 << 30, -5});
  RECT r;
  GetWindowRect(huge, &r);
  EXPECT_EQ(r.right - r.left, plat::kMaxWindowExtent);
  EXPECT_EQ(r.bottom - r.top, 0);
  SetWindowPos(huge, nullptr, 0, 0, -1, 1 << 20, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(huge, &r);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.bottom, plat::kMaxWindowExtent);

  // A caption and sizing frame around a 400 x 300 client area.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
  RECT want{0, 0, 400, 300};
  ASSERT_TRUE(AdjustWindowRectEx(&want, style, FALSE, 0));
  HWND framed = CreateWindowExA(0, "Probe", "", style, 0, 0, want.right - want.left, want.bottom - want.top, nullptr,
                                nullptr, nullptr, nullptr);
  GetClientRect(framed, &r);
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.bottom, 300);

  // A child needs a parent; a creation handler answering -1 leaves no window.
  EXPECT_EQ(CreateWindowExA(0, "Probe", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  TheProbe().reactions["? CREATE"] = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return -1; };
  ClearLog();
  EXPECT_EQ(Make("refused", nullptr, {0, 0, 5, 5}), nullptr);
  EXPECT_EQ(Log(), (std::vector<std::string>{"? CREATE", "? DESTROY", "? NCDESTROY"}));
}

TEST_F(WindowTest, TreeQueriesFollowCreationOrderAndZOrder) {
  HWND top = Make("top", nullptr, {0, 0, 100, 100});
  HWND first = Make("first", top, {0, 0, 100, 100});
  HWND second = Make("second", top, {0, 0, 100, 100});
  SetWindowLongA(second, GWL_ID, 42);
  EXPECT_EQ(GetWindow(top, GW_CHILD), first);  // the first created child is on top
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
  EXPECT_EQ(WindowFromPoint(At(top, 5, 5)), first);
  SetWindowPos(second, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint(At(top, 5, 5)), second);
  EnableWindow(second, FALSE);
  EXPECT_EQ(WindowFromPoint(At(top, 5, 5)), first);  // a disabled child is passed over
  EXPECT_EQ(GetDlgItem(top, 42), second);
  EXPECT_TRUE(IsChild(top, second));
  EXPECT_FALSE(IsChild(second, top));
  int count = 0;
  EnumChildWindows(top, [](HWND, LPARAM l) -> BOOL { ++*reinterpret_cast<int*>(l); return TRUE; },
                   reinterpret_cast<LPARAM>(&count));
  EXPECT_EQ(count, 2);
  SetWindowTextA(top, "title");
  char text[3];
  EXPECT_EQ(GetWindowTextA(top, text, sizeof text), 2);  // bounded by the buffer
  EXPECT_STREQ(text, "ti");
  // An owned popup goes with its owner.
  HWND owned = CreateWindowExA(0, "Probe", "", WS_POPUP, 0, 0, 5, 5, first, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  DestroyWindow(top);
  EXPECT_FALSE(IsWindow(owned));
}

TEST_F(WindowTest, RunawaySendMessageStopsAtTheDepthLimit) {
  HWND w = Make("deep", nullptr, {0, 0, 10, 10});
  int depth = 0, most = 0;
  TheProbe().reactions["deep "] = [&](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m != WM_USER) return 0;
    ++depth;
    most = std::max(most, depth);
    SendMessageA(h, WM_USER, 0, 0);
    --depth;
    return 1;
  };
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 1);
  EXPECT_EQ(most, plat::kMaxSendDepth);
}

TEST_F(WindowTest, NotificationsComeOnlyFromWindowsBelowOrOwnedAndOnlyTyped) {
  HWND top = Make("top", nullptr, {0, 0, 100, 100});
  HWND child = Make("child", top, {0, 0, 10, 10});
  HWND other = Make("other", nullptr, {0, 0, 10, 10});
  HWND tip = CreateWindowExA(0, "Probe", "", WS_POPUP, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
  TheProbe().names[tip] = "tip";
  NMHDR header;
  header.code = 7;
  TheProbe().reactions["top NOTIFY"] = [&](HWND, UINT, WPARAM, LPARAM l) -> LRESULT {
    return reinterpret_cast<NMHDR*>(l)->hwndFrom == child || reinterpret_cast<NMHDR*>(l)->hwndFrom == tip ? 5 : 9;
  };
  EXPECT_EQ(SendNotify(top, child, 100, &header), 5);
  EXPECT_EQ(header.hwndFrom, child);
  EXPECT_EQ(SendNotify(top, tip, 999, &header), 5);
  EXPECT_EQ(SendNotify(top, other, 100, &header), 0);   // not below or owned
  EXPECT_EQ(SendNotify(child, top, 100, &header), 0);   // from above
  EXPECT_EQ(SendNotify(top, child, 100, nullptr), 0);
  EXPECT_EQ(SendMessageA(top, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&header)), 0);  // raw records refused
  EXPECT_FALSE(PostMessageA(top, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&header)));
  const auto log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "top NOTIFY"), 2);
}

}  // namespace
}  // namespace wintest
