// The run-time window's input side on the headless window layer: presses, drags, releases,
// double clicks, the wheel, leave, keys and focus reach the panel's components with the capture
// and hover rules; file drags reach the drop area through the drop target; handles of removed
// components are emptied; deliveries never hold the view mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "editor/schematic_wnd.h"
#include "editor_fixture.h"
#include "platform/engine_lock.h"
#include "gui/mouse_position_info.h"
#include "platform/clipboard.h"

namespace {

using plat::Headless;
using plat::MouseButton;

// Records every mouse event that reaches it ("B0" = recorder B, kind 0) with its point, scale,
// wheel and files. It takes the kinds in `takes` inside its area (handled and stop are set);
// after it took a press (0 or 5) it takes the captured kinds 2, 4 and 10 anywhere, until a 2;
// kind 12 anywhere. It has an item wherever its area is.
class PanelRecorder : public CInstViewBase {
 public:
  PanelRecorder(CInstCustom* parent, std::string name, CRectF area, std::vector<std::string>* log)
      : CInstViewBase(0, nullptr, parent, 0, 0), m_name(std::move(name)), m_area(area), m_log(log) {
    AddViewConnectors(*this, m_inputs, m_outputs, 1, 0);
    parent->GetContents().AppendChild(this);
    info.m_cursor = 4;
  }
  void L2R_Mouse(int32_t stamp, CMouseEvent& e, int16_t) override {
    std::ostringstream s;
    s << m_name << e.m_kind;
    m_log->push_back(s.str());
    last = e;
    const bool captured = e.m_kind == 2 || e.m_kind == 4 || e.m_kind == 10;
    const bool take = captured ? pressed : e.m_kind == 12 || Inside(e.m_point);
    if ((takes >> e.m_kind & 1u) && take) {
      e.m_handled = e.m_stop = true;
      // A press takes the mouse: the links up to the panel pass it the captured kinds.
      if (e.m_kind == 0 || e.m_kind == 5) {
        pressed = true;
        m_inputs[0]->R2L_CaptureMouse(stamp);
      }
    }
    if (e.m_kind == 2 && pressed) {
      pressed = false;
      m_inputs[0]->R2L_ReleaseMouse(stamp);
    }
    if (onMouse) onMouse(e);
  }
  CMousePositionInfo* L2R_GetMousePositionInfo(int32_t, const CPointF& p, int16_t) override {
    return Inside(p) ? &info : nullptr;
  }
  bool Inside(const CPointF& p) const {
    return p.x >= m_area.x && p.y >= m_area.y && p.x < m_area.x + m_area.w && p.y < m_area.y + m_area.h;
  }
  uint32_t takes = ~0u;
  bool pressed = false;
  CMouseEvent last;
  CMousePositionInfo info;
  std::function<void(CMouseEvent&)> onMouse;

 private:
  std::string m_name;
  CRectF m_area;
  std::vector<std::string>* m_log;
};

// Answers true on its Boolean output: the panel wants pointer moves.
class TrueSource : public CInst {
 public:
  explicit TrueSource(CInstCustom* parent) : CInst(0, nullptr, parent, 0, 0) {
    m_outputs.push_back(new CConnectorOut(this, 0, 9, 0));
    m_outputs.back()->SetType(15);
    parent->GetContents().AppendChild(this);
  }
  bool R2L_GetBoolean(int32_t, int16_t) override { return true; }
};

// The window over the panel at scale 2 in a host window at screen (100, 100); recorders A at
// grid (2, 2, 10 x 6) and B at (8, 2, 10 x 6), B linked last.
struct InputWorld {
  static constexpr float kScale = 2.0f;
  EditorWorld world{40, 25, CRectF{30, 20, 2, 2}};
  std::vector<std::string> log;
  PanelRecorder* a = nullptr;
  PanelRecorder* b = nullptr;
  HWND host = nullptr;
  CSchematicWnd w;

  InputWorld() {
    auto* on = new TrueSource(world.module);
    world.module->ConnectChildren(on, world.panel, 0, 1);
    a = new PanelRecorder(world.module, "A", CRectF{2, 2, 10, 6}, &log);
    b = new PanelRecorder(world.module, "B", CRectF{8, 2, 10, 6}, &log);
    world.module->ConnectChildren(world.panel, a, 0, 0);
    world.module->ConnectChildren(world.panel, b, 0, 0);
    host = Headless().CreateHostWindow(RECT{100, 100, 300, 300});
    world.ShowPanelAt(kScale);
    EXPECT_TRUE(w.CreateEx(0, nullptr, "Window name", WS_CHILD | WS_VISIBLE, 0, 0, 80, 50, host, nullptr));
    w.AttachEngine(world.synth.get());
    w.SetEditFlags(false, false);
    CSchematicWnd::InstallWheelRedirectHook();
    SetFocus(host);
    Headless().PumpAll();
    log.clear();
  }
  ~InputWorld() {
    CSchematicWnd::RemoveWheelRedirectHook();
    w.AttachEngine(nullptr);
  }
  // The screen point of a grid point of the panel's content (the window's origin is the panel's
  // corner).
  POINT Screen(float gx, float gy) const {
    return POINT{100 + int(gx * kScale), 100 + int(gy * kScale)};
  }
  std::string Take() {
    std::string s;
    for (const std::string& e : log) s += (s.empty() ? "" : " ") + e;
    log.clear();
    return s;
  }
  void Later() { world.clock.AdvanceMilliseconds(1000); }
};

TEST(WindowInput, SequencesDeliverKindsAndKeepHandles) {
  enum Op { kMove, kPress, kRelease, kKillFocus, kLeave, kDouble, kRDouble, kWheel };
  struct Step {
    Op op;
    float gx, gy;
    const char* events;
    char capture;  // 'A', 'B' or 0
    char hover;
    bool systemCapture;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"press, drag outside, release",
       {{kMove, 14, 4, "B3 B3", 0, 'B', false},
        {kPress, 14, 4, "B0", 'B', 'B', true},
        {kMove, 15, 5, "B4", 'B', 'B', true},
        {kMove, 60, 40, "B4", 'B', 0, true},
        {kRelease, 60, 40, "B2 B1 A1", 0, 0, false}}},
      {"the item linked last gets the press first; A takes it where only A is",
       {{kPress, 4, 4, "B0 A0", 'A', 0, true}, {kRelease, 4, 4, "A2 B1 A1", 0, 0, false}}},
      {"focus lost mid-drag: one 2, no 1",
       {{kPress, 14, 4, "B0", 'B', 0, true},
        {kMove, 15, 4, "B3 B4", 'B', 'B', true},
        {kKillFocus, 0, 0, "B2", 0, 'B', true}}},
      {"leave: a move at the cursor, then at -999",
       {{kMove, 14, 4, "B3 B3", 0, 'B', false}, {kLeave, 0, 0, "B3 A3 B3 A3", 0, 0, false}}},
      {"double clicks: 0 then 7, 5 then 8",
       {{kDouble, 14, 4, "B0 B2 B1 B0 B7", 'B', 0, false},
        {kRelease, 14, 4, "B2 B1", 0, 0, false},
        {kRDouble, 14, 4, "B5 B6 B5 B8 B6", 0, 0, false}}},
      {"wheel: captured 10, hovered 9",
       {{kMove, 14, 4, "B3 B3", 0, 'B', false},
        {kWheel, 14, 4, "B9", 0, 'B', false},
        {kPress, 14, 4, "B0", 'B', 'B', true},
        {kWheel, 14, 4, "B10", 'B', 'B', true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputWorld f;
    int n = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(n++);
      const POINT p = f.Screen(s.gx, s.gy);
      switch (s.op) {
        case kMove: Headless().MoveTo(p); break;
        case kPress: Headless().Press(MouseButton::Left, p); break;
        case kRelease: Headless().Release(MouseButton::Left, p); break;
        case kKillFocus: f.w.SendMessage(WM_KILLFOCUS, 0, 0); break;
        case kLeave: Headless().MoveTo(POINT{150, 250}); break;
        case kDouble:
          Headless().Press(MouseButton::Left, p);
          Headless().Release(MouseButton::Left, p);
          Headless().Press(MouseButton::Left, p);
          break;
        case kRDouble:
          f.Later();
          Headless().Press(MouseButton::Right, p);
          Headless().Release(MouseButton::Right, p);
          Headless().Press(MouseButton::Right, p);
          Headless().Release(MouseButton::Right, p);
          break;
        // The wheel goes to the focus (the host's window); the hook brings it to the window under
        // the cursor unless a window holds the capture: then it comes as the window's message.
        case kWheel:
          if (GetCapture()) f.w.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(p.x, p.y));
          else Headless().Wheel(120, p);
          break;
      }
      Headless().PumpAll();
      EXPECT_EQ(f.Take(), s.events);
      const CInst* capture = s.capture == 'A' ? f.a->GetParent() : s.capture == 'B' ? f.b->GetParent() : nullptr;
      const CInst* hover = s.hover ? f.world.module : nullptr;
      EXPECT_EQ(f.w.GetCaptureHandle().Get(), capture);
      EXPECT_EQ(f.w.GetHoverHandle().Get(), hover);
      EXPECT_EQ(GetCapture() == f.w.m_hWnd, s.systemCapture);
      f.Later();
    }
  }
}

TEST(WindowInput, PointsArriveInGridUnitsAndLeaveEndsAtMinus999) {
  InputWorld f;
  Headless().MoveTo(f.Screen(14, 4));
  Headless().PumpAll();
  EXPECT_FLOAT_EQ(f.b->last.m_point.x, 14);
  EXPECT_FLOAT_EQ(f.b->last.m_point.y, 4);
  EXPECT_FLOAT_EQ(f.b->last.m_scale, 2);
  Headless().MoveTo(POINT{150, 250});
  Headless().PumpAll();
  // -999 pixels in the module, less the module's position, in grid units.
  EXPECT_FLOAT_EQ(f.b->last.m_point.x, -999.0f / 2 - f.world.module->GetX() - f.world.panel->GetPanelX());
  f.Later();
  // Back at another point (a move to the point last seen would be dropped).
  Headless().MoveTo(f.Screen(15, 4));
  Headless().Wheel(-120, f.Screen(15, 4));
  Headless().PumpAll();
  EXPECT_FLOAT_EQ(f.b->last.m_wheel, -1.0f);
}

TEST(WindowInput, RepeatedMovesAreSuppressedPerWindowButSyntheticOnesRun) {
  InputWorld f;
  Headless().MoveTo(f.Screen(14, 4));
  Headless().PumpAll();
  f.Take();
  // The same point again as a message: nothing; as a synthetic move: processed.
  const POINT at = f.Screen(14, 4);
  f.w.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x - 100, at.y - 100));
  EXPECT_EQ(f.Take(), "");
  f.w.HandleMouseMove(0, CPoint(at.x - 100, at.y - 100), false);
  EXPECT_EQ(f.Take(), "B3 B3");
  // A second window at another point does not make this one drop its next move.
  CSchematicWnd other;
  ASSERT_TRUE(other.CreateEx(0, nullptr, "Window name", WS_CHILD | WS_VISIBLE, 0, 0, 80, 50, f.host, nullptr));
  other.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  f.w.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  EXPECT_NE(f.Take(), "");
}

TEST(WindowInput, WheelNeverZoomsOrScrollsAndOddDeltasCarryTheirFraction) {
  InputWorld f;
  f.b->takes = 0;
  f.a->takes = 0;
  const float zoom = f.world.synth->GetRootModule()->GetZoom();
  const CPointF scroll = f.w.GetModifier().GetScrollPos();
  Headless().MoveTo(f.Screen(14, 4));
  for (int delta : {120, -32768, 32767, 60}) Headless().Wheel(delta, f.Screen(14, 4));
  Headless().PumpAll();
  EXPECT_FLOAT_EQ(f.b->last.m_wheel, 0.5f);
  EXPECT_EQ(f.world.synth->GetRootModule()->GetZoom(), zoom);
  EXPECT_EQ(f.w.GetModifier().GetScrollPos().x, scroll.x);
  // Outside the client area nothing is delivered.
  f.Take();
  f.w.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(100 + 500, 100 + 4));
  EXPECT_EQ(f.Take(), "");
}

TEST(WindowInput, ReleaseWithoutPressAndEventsWithAChildWindowOpen) {
  InputWorld f;
  Headless().Release(MouseButton::Left, f.Screen(14, 4));
  Headless().PumpAll();
  EXPECT_EQ(f.Take(), "B1");
  EXPECT_TRUE(f.w.GetCaptureHandle().IsEmpty());
  // An in-place editor is open: moves and the wheel do nothing.
  CWnd child;
  ASSERT_TRUE(child.CreateEx(0, nullptr, "", WS_CHILD, 0, 0, 1, 1, f.w.m_hWnd, nullptr));
  f.Later();
  Headless().MoveTo(f.Screen(4, 4));
  Headless().Wheel(120, f.Screen(4, 4));
  Headless().PumpAll();
  EXPECT_EQ(f.Take(), "");
}

TEST(WindowInput, FocusGoesStraightBackToTheHostWindow) {
  InputWorld f;
  ASSERT_EQ(GetFocus(), f.host);
  Headless().Press(MouseButton::Left, f.Screen(14, 4));
  Headless().PumpAll();
  EXPECT_EQ(GetFocus(), f.host);
  EXPECT_EQ(f.w.GetFocusReturn(), f.host);
  EXPECT_EQ(f.Take(), "B0");  // the drag goes on without the focus
  Headless().Release(MouseButton::Left, f.Screen(14, 4));
  Headless().PumpAll();
  // The host window goes first: the recorded id is checked and dropped, nothing crashes.
  CSchematicWnd alone;
  ASSERT_TRUE(alone.CreateEx(0, nullptr, "Window name", WS_POPUP | WS_VISIBLE, 0, 0, 80, 50, nullptr, nullptr));
  alone.AttachEngine(f.world.synth.get());
  HWND other = Headless().CreateHostWindow(RECT{400, 400, 500, 500});
  SetFocus(other);
  alone.SetFocus();
  EXPECT_EQ(GetFocus(), other);
  Headless().DestroyHostWindow(other);
  alone.SetFocus();
  EXPECT_EQ(GetFocus(), alone.m_hWnd);
  EXPECT_EQ(alone.GetFocusReturn(), nullptr);
  alone.AttachEngine(nullptr);
}

// Counts focus-mode calls of the engine's owner.
struct FocusOwner : SynthOwnerInterface {
  void SetOwnerMode(int32_t) override {}
  void SetFocusMode(bool on) override { calls.push_back(on); }
  std::vector<bool> calls;
};

TEST(WindowInput, KeysReachTheEngineF10IsAKeyAndEscapeLeavesFocusMode) {
  InputWorld f;
  // F10 comes as a system key: the window takes it as an ordinary key.
  CWnd& window = f.w;
  MSG msg{f.w.m_hWnd, WM_SYSKEYDOWN, WPARAM(VK_F10), LPARAM(1), 0, POINT{0, 0}};
  EXPECT_TRUE(window.PreTranslateMessage(&msg));
  MSG other{f.w.m_hWnd, WM_SYSKEYDOWN, WPARAM('A'), LPARAM(1), 0, POINT{0, 0}};
  EXPECT_FALSE(window.PreTranslateMessage(&other));

  FocusOwner owner;
  CSynth withOwner(&owner);
  CSchematicWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "Window name", WS_POPUP | WS_VISIBLE, 0, 0, 80, 50, nullptr, nullptr));
  w.AttachEngine(&withOwner);
  w.SetEditFlags(false, false);
  for (UINT repeat : {0u, 1u, 65535u}) w.SendMessage(WM_KEYDOWN, VK_ESCAPE, LPARAM(repeat));
  EXPECT_EQ(owner.calls, (std::vector<bool>{false, false, false}));
  w.AttachEngine(nullptr);
}

TEST(WindowInput, FileDragsReachTheAcceptingComponentOnly) {
  InputWorld f;
  f.a->takes = 1u << 11 | 1u << 13;  // A is a drop area; B takes no files
  f.b->takes = 0;
  plat::TransferData files;
  files.files = {"/tmp/one.wav", "/tmp/two.wav"};
  const POINT overA = f.Screen(4, 4);
  EXPECT_EQ(plat::DragEnter(files, overA, 0, DROPEFFECT_COPY), DROPEFFECT_COPY);
  EXPECT_EQ(f.Take(), "B11 A11");
  EXPECT_EQ(f.a->last.m_files, files.files);
  EXPECT_TRUE(f.w.IsDragHoverAccepted());
  // The same point and keys twice: the window hears of it once.
  EXPECT_EQ(plat::DragOver(overA, 0), DROPEFFECT_COPY);
  EXPECT_EQ(plat::DragOver(overA, 0), DROPEFFECT_COPY);
  EXPECT_EQ(f.Take(), "B11 A11");
  EXPECT_EQ(plat::Drop(overA, 0), DROPEFFECT_COPY);
  EXPECT_EQ(f.Take(), "B11 A11 B13 A13 B12 A12");
  EXPECT_TRUE(f.w.GetDragHover().IsEmpty());
  EXPECT_TRUE(f.w.GetDragFiles().empty());

  // No acceptor (B only, both edit flags clear): no effect; a new drag-enter at the same point
  // asks the window again.
  const POINT overB = f.Screen(16, 4);
  EXPECT_EQ(plat::DragEnter(files, overB, 0, DROPEFFECT_COPY), DROPEFFECT_NONE);
  plat::DragLeave();
  EXPECT_EQ(plat::DragEnter(files, overB, 0, DROPEFFECT_COPY), DROPEFFECT_NONE);
  EXPECT_EQ(f.Take(), "B11 A11 B11 A11");
  plat::DragLeave();

  // Bad drags: text without files, 10,000 names, names that are not UTF-8, a drop outside.
  plat::TransferData text;
  text.text = "hello";
  EXPECT_EQ(plat::DragEnter(text, overA, 0, DROPEFFECT_COPY), DROPEFFECT_NONE);
  plat::DragLeave();
  plat::TransferData many;
  for (int i = 0; i < 10000; ++i) many.files.push_back("/tmp/\xff\xfe" + std::to_string(i));
  EXPECT_EQ(plat::DragEnter(many, overA, 0, DROPEFFECT_COPY), DROPEFFECT_COPY);
  EXPECT_EQ(f.a->last.m_files.size(), 10000u);
  EXPECT_EQ(plat::Drop(POINT{1000, 1000}, 0), DROPEFFECT_NONE);
  EXPECT_TRUE(f.w.GetDragHover().IsEmpty());
  EXPECT_FALSE(f.w.IsDragHoverAccepted());
}

TEST(WindowInput, TheCapturingComponentRemovingItselfLeavesNoHandle) {
  InputWorld f;
  const POINT at = f.Screen(14, 4), next = f.Screen(15, 4);
  Headless().MoveTo(at);
  Headless().Press(MouseButton::Left, at);
  ASSERT_FALSE(f.w.GetCaptureHandle().IsEmpty());
  // The module that holds the pressed component leaves the schematic and is destroyed while it
  // is the capture and hover handle.
  CInstCustom* module = f.world.module;
  module->GetParent()->GetContents().RemoveChild(module);
  delete module;
  Headless().MoveTo(next);
  Headless().Release(MouseButton::Left, next);
  Headless().PumpAll();
  EXPECT_TRUE(f.w.GetCaptureHandle().IsEmpty());
  EXPECT_TRUE(f.w.GetHoverHandle().IsEmpty());
  EXPECT_NE(GetCapture(), f.w.m_hWnd);
}

TEST(WindowInput, ADeliveryTakingTheEngineLockNeverDeadlocksWithAnAudioThreadRedraw) {
  InputWorld f;
  std::atomic<bool> audioHolds{false}, done{false};
  // The audio thread: holds the engine lock, then asks for a redraw under the view mutex.
  std::thread audio([&] {
    std::lock_guard<std::recursive_mutex> engine(g_engineMutex);
    audioHolds = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    f.world.synth->LockViewMutex();
    f.world.synth->UnlockViewMutex();
    done = true;
  });
  while (!audioHolds) std::this_thread::yield();
  // A component that takes the engine lock on every event.
  f.b->onMouse = [&](CMouseEvent&) { std::lock_guard<std::recursive_mutex> engine(g_engineMutex); };
  Headless().MoveTo(f.Screen(14, 4));
  Headless().Press(MouseButton::Left, f.Screen(14, 4));
  Headless().Release(MouseButton::Left, f.Screen(14, 4));
  Headless().PumpAll();
  audio.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(f.Take(), "B3 B3 B0 B2 B1");
}

TEST(WindowInput, CursorFollowsTheItemAndTheTooltipRequestIsKept) {
  InputWorld f;
  f.b->info.m_tooltip = "Volume";
  Headless().MoveTo(f.Screen(14, 4));
  Headless().PumpAll();
  EXPECT_EQ(f.w.GetCursorId(), CursorIdForKind(4));
  EXPECT_EQ(f.w.GetTooltipRequest().text, "Volume");
  Headless().MoveTo(f.Screen(30, 20));
  Headless().PumpAll();
  EXPECT_EQ(f.w.GetCursorId(), int(reinterpret_cast<uintptr_t>(IDC_ARROW)));
  EXPECT_TRUE(f.w.GetTooltipRequest().text.empty());
}

TEST(InstHandleMouse, ForwardersBuildTheirKindInGridUnits) {
  InputWorld f;
  const CInstHandle module(f.world.module);
  // Module pixel (2 x (20 + 0 + 14), 2 x (30 + 0 + 4)) at zoom 2 is the content's grid point
  // (14, 4): the module at (20, 30), the panel at (0, 0) of it (its inner rectangle at (1, 1)).
  ASSERT_EQ(f.world.panel->GetPanelX(), 0.0f);
  ASSERT_EQ(f.world.panel->GetInnerRect().x, 1.0f);
  const CPointF p{68, 68};
  const std::vector<std::string> names{"x.wav"};
  struct Row {
    std::function<bool()> send;
    int kind;
  };
  const std::vector<Row> rows = {
      {[&] { return module.SendLButtonDown(p, 2); }, 0},   {[&] { return module.SendLButtonUp(p, 2); }, 1},
      {[&] { return module.SendCaptureEnd(p, 2); }, 2},    {[&] { return module.SendMouseMove(p, 2); }, 3},
      {[&] { return module.SendCapturedMove(p, 2); }, 4},  {[&] { return module.SendRButtonDown(p, 2); }, 5},
      {[&] { return module.SendRButtonUp(p, 2); }, 6},     {[&] { return module.SendLDoubleClick(p, 2); }, 7},
      {[&] { return module.SendRDoubleClick(p, 2); }, 8},  {[&] { return module.SendWheel(p, 2, 1.5f); }, 9},
      {[&] { return module.SendCapturedWheel(p, 2, 1.5f); }, 10},
      {[&] { return module.SendFilesOver(p, 2, names); }, 11},
      {[&] { return module.SendDragLeave(p, 2, names); }, 12},
      {[&] { return module.SendFilesDropped(p, 2, names); }, 13},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    // The captured kinds reach the component that took the press.
    if (r.kind == 2 || r.kind == 4) module.SendLButtonDown(p, 2);
    EXPECT_TRUE(r.send());
    EXPECT_EQ(f.b->last.m_kind, r.kind);
    EXPECT_FLOAT_EQ(f.b->last.m_point.x, 14);
    EXPECT_FLOAT_EQ(f.b->last.m_point.y, 4);
    EXPECT_FLOAT_EQ(f.b->last.m_wheel, r.kind == 9 || r.kind == 10 ? 1.5f : 0.0f);
    EXPECT_EQ(f.b->last.m_files.size(), r.kind >= 11 ? 1u : 0u);
  }
  f.b->takes = 0;
  f.a->takes = 0;
  EXPECT_FALSE(module.SendLButtonDown(p, 2));
  EXPECT_FALSE(CInstHandle().SendWheel(p, 2, 1));
}

}  // namespace
