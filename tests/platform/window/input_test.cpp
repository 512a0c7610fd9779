// Input in the platform's order: one table of synthetic sequences (capture across a drag, one
// leave per tracking request, double clicks with and without CS_DBLCLKS, key repeats and flags,
// system keys, focus changes, the wheel moved by a hook), then the key layout, key state, cursor
// and screen queries.
#include <functional>

#include "window_fixture.h"

namespace wintest {
namespace {

using plat::MouseButton;

// Installed as the reaction to "a LBUTTONDOWN". It takes the mouse capture before default
// handling, so later moves and the release still reach a, even over b or outside every window.
LRESULT Capture(HWND h, UINT m, WPARAM w, LPARAM l) {
  SetCapture(h);
  return DefWindowProcA(h, m, w, l);
}
// Ending the capture here makes the "a CAPTURECHANGED none" line follow the "a LBUTTONUP" line in
// the logged order.
LRESULT Release(HWND h, UINT m, WPARAM w, LPARAM l) {
  ReleaseCapture();
  return DefWindowProcA(h, m, w, l);
}
// Each call requests one WM_MOUSELEAVE for h. Only the TME_LEAVE flag and the tracked window are
// set.
LRESULT Track(HWND h, UINT m, WPARAM w, LPARAM l) {
  TRACKMOUSEEVENT t;
  t.dwFlags = TME_LEAVE;
  t.hwndTrack = h;
  TrackMouseEvent(&t);
  return DefWindowProcA(h, m, w, l);
}

// Moves the wheel to the window under the pointer, as start-up's wheel hook does.
LRESULT WheelToPointer(int code, WPARAM wParam, LPARAM lParam) {
  // For a WH_GETMESSAGE hook, lParam points at the message about to be returned, so rewriting
  // msg->hwnd changes which window receives it.
  auto* msg = reinterpret_cast<MSG*>(lParam);
  // A negative code must be passed on untouched, so only non-negative codes may change the
  // message.
  if (code >= 0 && msg->message == WM_MOUSEWHEEL) {
    POINT p;
    GetCursorPos(&p);
    HWND under = WindowFromPoint(p);
    // The wheel moves only to a different window under the pointer, and only while nothing holds
    // the capture. In the wheel sequence the pointer at screen (150, 30) lies over b, so the 240
    // step goes to b rather than to the focused a.
    if (under && under != msg->hwnd && !GetCapture()) msg->hwnd = under;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// One row of the table. name becomes the test's suffix. doubleClicks is passed to Make for both
// children. run drives the input. expected is the whole log after creation, compared line for
// line.
struct Sequence {
  const char* name;
  bool doubleClicks;
  std::function<void(WindowTest&, HWND a, HWND b, plat::HeadlessWindowBackend& input, plat::ManualClock& clock)> run;
  std::vector<std::string> expected;
};

class InputSequences : public WindowTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(InputSequences, ArriveInThePlatformsOrder) {
  const Sequence& s = GetParam();
  // a at (0, 0) and b at (100, 0), both 100 x 100, in one top-level window at (10, 20).
  HWND top = Make("top", nullptr, {10, 20, 210, 120});
  // Screen point = top's origin + child offset + client point. Screen (20, 30) is a's client (10,
  // 10). Screen (150, 30) is b's client (150 − 110, 30 − 20) = (40, 10).
  HWND a = Make("a", top, {0, 0, 100, 100}, WS_VISIBLE, s.doubleClicks);
  HWND b = Make("b", top, {100, 0, 200, 100}, WS_VISIBLE, s.doubleClicks);
  // Gives top a name in the probe's log, so messages that reach it, such as a forwarded wheel,
  // appear as "top …" lines.
  TheProbe().names[top] = "top";
  // Drops the creation and show messages, so each expected list starts at the sequence's first
  // input.
  ClearLog();
  s.run(*this, a, b, headless, clock);
  EXPECT_EQ(Log(), s.expected);
}

const Sequence kSequences[] = {
    {"CaptureHoldsThroughADragOutside", false,
     [](WindowTest&, HWND a, HWND, plat::HeadlessWindowBackend& in, plat::ManualClock&) {
       TheProbe().reactions["a LBUTTONDOWN"] = Capture;
       TheProbe().reactions["a LBUTTONUP"] = Release;
       // Screen (20, 30) is a's client (10, 10).
       in.Press(MouseButton::Left, POINT{20, 30});   // a (10, 10)
       // Captured moves keep a's client coordinates even outside a: 150 − 10 = 140, and 500 − 10,
       // 500 − 20 = 490, 480.
       in.MoveTo(POINT{150, 30});                    // over b, still a's
       in.MoveTo(POINT{500, 500});                   // outside every window
       in.Release(MouseButton::Left, POINT{500, 500});
       // With the capture gone, the move goes to the window under the pointer, in that window's
       // coordinates.
       in.MoveTo(POINT{150, 30});                    // b again, no capture
       (void)a;
     },
     {"a LBUTTONDOWN 10,10", "a MOUSEMOVE 140,10", "a MOUSEMOVE 490,480", "a LBUTTONUP 490,480",
      "a CAPTURECHANGED none", "b MOUSEMOVE 40,10"}},
    {"OneLeavePerTracking", false,
     [](WindowTest&, HWND, HWND, plat::HeadlessWindowBackend& in, plat::ManualClock&) {
       // With moves hidden, the expected list holds only the single leave.
       TheProbe().logMoves = false;
       // Both moves inside a make a request, yet only one leave follows.
       TheProbe().reactions["a MOUSEMOVE"] = Track;
       in.MoveTo(POINT{20, 30});
       in.MoveTo(POINT{25, 30});
       TheProbe().reactions.erase("a MOUSEMOVE");
       in.MoveTo(POINT{150, 30});  // into b: a hears it left
       in.MoveTo(POINT{160, 30});
       in.MoveTo(POINT{20, 30});   // back in a without a new request: no leave later
       in.MoveTo(POINT{150, 30});
     },
     {"a MOUSELEAVE"}},
    {"LeaveWaitsForTheCaptureToEnd", false,
     [](WindowTest&, HWND, HWND, plat::HeadlessWindowBackend& in, plat::ManualClock&) {
       TheProbe().logMoves = false;
       // The press both asks for a leave and takes the capture. The leave is then held back until
       // the release ends the capture, so it comes last.
       TheProbe().reactions["a LBUTTONDOWN"] = [](HWND h, UINT m, WPARAM w, LPARAM l) {
         Track(h, m, w, l);
         return Capture(h, m, w, l);
       };
       TheProbe().reactions["a LBUTTONUP"] = Release;
       in.Press(MouseButton::Left, POINT{20, 30});
       in.MoveTo(POINT{150, 30});
       in.Release(MouseButton::Left, POINT{150, 30});
     },
     {"a LBUTTONDOWN 10,10", "a LBUTTONUP 140,10", "a CAPTURECHANGED none", "a MOUSELEAVE"}},
    {"DoubleClickWithTheClassStyle", true,
     [](WindowTest&, HWND, HWND, plat::HeadlessWindowBackend& in, plat::ManualClock& clock) {
       in.Press(MouseButton::Left, POINT{20, 30});
       in.Release(MouseButton::Left, POINT{20, 30});
       // 499 ms is still within the double-click time; 501 ms in the next sequence is not.
       clock.AdvanceMilliseconds(499);
       // (22, 28) is a's client (12, 8). It arrives as LBUTTONDBLCLK in place of a second
       // LBUTTONDOWN.
       in.Press(MouseButton::Left, POINT{22, 28});  // 2 pixels off: inside the 4 x 4 box
       in.Release(MouseButton::Left, POINT{22, 28});
       clock.AdvanceMilliseconds(100);
       // This press is never released, so no LBUTTONUP follows its plain LBUTTONDOWN.
       in.Press(MouseButton::Left, POINT{22, 28});  // a third click starts a new pair
       clock.AdvanceMilliseconds(100);
       // A right press does not pair with the earlier left ones. The second right press, 0 ms
       // later, becomes RBUTTONDBLCLK.
       in.Press(MouseButton::Right, POINT{22, 28});
       in.Press(MouseButton::Right, POINT{22, 28});
     },
     {"a LBUTTONDOWN 10,10", "a LBUTTONUP 10,10", "a LBUTTONDBLCLK 12,8", "a LBUTTONUP 12,8", "a LBUTTONDOWN 12,8",
      "a RBUTTONDOWN 12,8", "a RBUTTONDBLCLK 12,8"}},
    {"NoDoubleClickWhenLateFarOrWithoutTheStyle", true,
     [](WindowTest&, HWND, HWND, plat::HeadlessWindowBackend& in, plat::ManualClock& clock) {
       in.Press(MouseButton::Left, POINT{20, 30});
       clock.AdvanceMilliseconds(501);
       in.Press(MouseButton::Left, POINT{20, 30});  // too late
       clock.AdvanceMilliseconds(10);
       // 3 pixels off in x falls outside the box even though only 10 ms have passed.
       in.Press(MouseButton::Left, POINT{23, 30});  // 3 pixels off
       clock.AdvanceMilliseconds(10);
       in.Press(MouseButton::Left, POINT{120, 30});  // b: another window
     },
     {"a LBUTTONDOWN 10,10", "a LBUTTONDOWN 10,10", "a LBUTTONDOWN 13,10", "b LBUTTONDOWN 10,10"}},
    {"PlainClassGetsTwoPresses", false,
     [](WindowTest&, HWND, HWND, plat::HeadlessWindowBackend& in, plat::ManualClock& clock) {
       // Without the class style, two presses 100 ms apart stay two LBUTTONDOWNs.
       in.Press(MouseButton::Left, POINT{20, 30});
       clock.AdvanceMilliseconds(100);
       in.Press(MouseButton::Left, POINT{20, 30});
     },
     {"a LBUTTONDOWN 10,10", "a LBUTTONDOWN 10,10"}},
    {"KeyRepeatsCarryThePreviousStateBit", false,
     [](WindowTest&, HWND a, HWND, plat::HeadlessWindowBackend& in, plat::ManualClock&) {
       SetFocus(a);
       // The lParam follows the Win32 layout: repeat count in the low 16 bits, scan code in bits
       // 16–23, extended flag in bit 24, Alt context in bit 29, previous state in bit 30,
       // transition in bit 31. A first press has bit 30 clear (001E0001).
       in.KeyDown('A');
       // The key is already down, so bit 30 is set (401E0001).
       in.KeyDown('A');
       // The count 3 appears in the low word (401E0003). One CHAR is still logged.
       in.KeyDown('A', 3);
       // Release sets bits 30 and 31 (C01E0001).
       in.KeyUp('A');
       // Bit 24 is set (014B0001). No CHAR follows.
       in.KeyDown(VK_LEFT);  // an extended key
     },
     {"a SETFOCUS none", "a KEYDOWN 41 001E0001", "a CHAR a", "a KEYDOWN 41 401E0001", "a CHAR a",
      "a KEYDOWN 41 401E0003", "a CHAR a", "a KEYUP 41 C01E0001", "a KEYDOWN 25 014B0001"}},
    {"AltAndF10AreSystemKeys", false,
     [](WindowTest&, HWND a, HWND, plat::HeadlessWindowBackend& in, plat::ManualClock&) {
       SetFocus(a);
       // F10 alone is a system key without the Alt context bit (00440001).
       in.KeyDown(VK_F10);
       in.KeyUp(VK_F10);
       // With Alt down, Alt and X carry bit 29 (20…), and X gives SYSCHAR.
       in.KeyDown(VK_MENU);
       in.KeyDown('X');
       in.KeyUp('X');
       in.KeyUp(VK_MENU);
       in.KeyDown(VK_CONTROL);
       in.KeyDown(VK_MENU);
       // With Ctrl held, Alt and X arrive as plain KEYDOWNs without bit 29, and no CHAR is logged
       // for X.
       in.KeyDown('X');  // with Ctrl an ordinary key
     },
     {"a SETFOCUS none", "a SYSKEYDOWN 79 00440001", "a SYSKEYUP 79 C0440001", "a SYSKEYDOWN 12 20380001",
      "a SYSKEYDOWN 58 202D0001", "a SYSCHAR x", "a SYSKEYUP 58 E02D0001", "a SYSKEYUP 12 E0380001",
      "a KEYDOWN 11 001D0001", "a KEYDOWN 12 00380001", "a KEYDOWN 58 002D0001"}},
    {"FocusNamesTheOtherWindow", false,
     [](WindowTest&, HWND a, HWND b, plat::HeadlessWindowBackend&, plat::ManualClock&) {
       // SETFOCUS names the window losing focus and KILLFOCUS names the one gaining it, so nothing
       // focused gives "none" on both ends.
       SetFocus(a);
       SetFocus(b);
       SetFocus(nullptr);
     },
     {"a SETFOCUS none", "a KILLFOCUS b", "b SETFOCUS a", "b KILLFOCUS none"}},
    {"TheWheelGoesToTheFocusUnlessAHookMovesIt", false,
     [](WindowTest&, HWND a, HWND, plat::HeadlessWindowBackend& in, plat::ManualClock&) {
       SetFocus(a);
       TheProbe().logMoves = false;
       // Wheel lines log screen coordinates. The focused a gets it first; left unhandled, it goes
       // on to top.
       in.Wheel(-120, POINT{150, 30});
       // A thread hook (thread id 0, no module) rewrites the message before dispatch.
       HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, WheelToPointer, nullptr, 0);
       in.Wheel(240, POINT{150, 30});
       UnhookWindowsHookEx(hook);
       // After unhooking, the wheel follows the focus again.
       in.Wheel(120, POINT{150, 30});
     },
     // Unhandled, a child's wheel goes on to its parent.
     {"a SETFOCUS none", "a MOUSEWHEEL -120 at 150,30", "top MOUSEWHEEL -120 at 150,30", "b MOUSEWHEEL 240 at 150,30",
      "top MOUSEWHEEL 240 at 150,30", "a MOUSEWHEEL 120 at 150,30", "top MOUSEWHEEL 120 at 150,30"}},
};

// Each row's name is used as the test name, so names must be unique identifier-like strings.
INSTANTIATE_TEST_SUITE_P(Window, InputSequences, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, VkKeyScanUsesTheUsLayout) {
  struct Case {
    char ch;
    SHORT vk;
  } cases[] = {{'A', 0x141}, {',', 0xBC}, {'!', 0x131}, {'a', 0x41}, {'1', 0x31}, {'?', 0x1BF},
               {' ', 0x20},  {'\n', 0x20D}, {char(0xE9), -1}};
  // The high byte is the shift state (1 Shift, 2 Ctrl) and the low byte is the virtual key. '\n'
  // is Ctrl+Return (0x20D). A character missing from the layout gives -1. A failure prints the
  // character's code.
  for (const Case& c : cases) EXPECT_EQ(VkKeyScanA(c.ch), c.vk) << int(c.ch);
}

TEST_F(WindowTest, KeyStateFollowsTheMessagesAndTheAsyncStateTheInput) {
  HWND a = Make("a", nullptr, {0, 0, 10, 10});
  SetFocus(a);
  // Queues the key without pumping, so only the async state has changed so far.
  plat::QueueKey(VK_RSHIFT, true);
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);  // at once
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);       // only when the message is taken
  // Taking the message updates GetKeyState. A right Shift sets both VK_SHIFT and VK_RSHIFT but not
  // VK_LSHIFT.
  Pump();
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetKeyState(VK_RSHIFT), 0);
  EXPECT_GE(GetKeyState(VK_LSHIFT), 0);
  headless.KeyDown(VK_CAPITAL);
  headless.KeyUp(VK_CAPITAL);
  // The low bit of GetKeyState is the toggle state.
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);  // toggled
  headless.Press(MouseButton::Left, POINT{5, 5});
  EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
  ClearLog();
  // Right Shift is still held and Caps Lock is on, so 'B' produces the lowercase char.
  headless.KeyDown('B');  // Shift and Caps Lock cancel out
  EXPECT_EQ(Log().back(), "a CHAR b");
}

TEST_F(WindowTest, CursorCounterIdsAndPosition) {
  EXPECT_TRUE(plat::CursorShown());
  // The counter starts at 0. Each FALSE lowers it and each TRUE raises it, and the cursor is shown
  // only at 0 or above.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(FALSE), -2);
  EXPECT_FALSE(plat::CursorShown());
  EXPECT_EQ(ShowCursor(TRUE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_TRUE(plat::CursorShown());

  HINSTANCE module = reinterpret_cast<HINSTANCE>(uintptr_t(0x1000));
  // For a module handle, ids 5000 through 5025 load and 5026 does not. A null module loads only
  // the system cursors.
  EXPECT_NE(LoadCursorA(module, MAKEINTRESOURCEA(5000)), nullptr);
  EXPECT_NE(LoadCursorA(module, MAKEINTRESOURCEA(5025)), nullptr);
  EXPECT_EQ(LoadCursorA(module, MAKEINTRESOURCEA(5026)), nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(5000)), nullptr);  // not a system cursor
  EXPECT_EQ(LoadCursorA(nullptr, "named"), nullptr);
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  EXPECT_EQ(SetCursor(LoadCursorA(module, MAKEINTRESOURCEA(5014))), nullptr);
  EXPECT_EQ(plat::CurrentCursorId(), 5014);
  SetCursor(arrow);
  // IDC_ARROW's id, 32512, is what the current cursor reports.
  EXPECT_EQ(plat::CurrentCursorId(), 32512);
  EXPECT_EQ(GetCursor(), arrow);

  // A class cursor is set over the window's client area.
  WNDCLASSA wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hCursor = LoadCursorA(nullptr, IDC_SIZENWSE);
  wc.lpszClassName = "Sizer";
  RegisterClassA(&wc);
  CreateWindowExA(0, "Sizer", "", WS_POPUP | WS_VISIBLE, 100, 100, 50, 50, nullptr, nullptr, nullptr, nullptr);
  headless.MoveTo(POINT{120, 120});
  // Moving over the popup's client area applies its class cursor, IDC_SIZENWSE, id 32642.
  EXPECT_EQ(plat::CurrentCursorId(), 32642);

  // The position is held to the screen: x −50 becomes 0, and y 99999 becomes the last row, 1079.
  // The backend's pointer follows.
  SetCursorPos(-50, 99999);  // held to the screen
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 1079);
  EXPECT_EQ(headless.PointerPosition().y, 1079);
}

TEST_F(WindowTest, MonitorWorkAreaOfTheWindowsMonitorOrTheDesktop) {
  // Each monitor is given as {bounds, work area}. The virtual width is 3200. SM_CXSCREEN reports
  // the first monitor's 1920.
  headless.SetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{1920, 0, 3200, 1024}, {1920, 30, 3200, 1024}}});
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  HWND right = Make("right", nullptr, {2000, 100, 2400, 400});
  // It spans 1800..2400: 120 px on the first monitor and 480 on the second, so the larger overlap
  // picks the second.
  HWND across = Make("across", nullptr, {1800, 100, 2400, 400});  // mostly on the second
  RECT r;
  GetMonitorWorkArea(&r, right);
  EXPECT_EQ(r, (RECT{1920, 30, 3200, 1024}));
  GetMonitorWorkArea(&r, across);
  EXPECT_EQ(r, (RECT{1920, 30, 3200, 1024}));
  // Without a window, the result is the desktop: the union of the monitor bounds, not of the work
  // areas.
  GetMonitorWorkArea(&r, nullptr);
  EXPECT_EQ(r, (RECT{0, 0, 3200, 1080}));
  DestroyWindow(right);
  GetMonitorWorkArea(&r, right);  // a dead window: the desktop
  EXPECT_EQ(r, (RECT{0, 0, 3200, 1080}));
  // Called with no output rectangle; the test expects only that it returns.
  GetMonitorWorkArea(nullptr, right);
}

}  // namespace
}  // namespace wintest
