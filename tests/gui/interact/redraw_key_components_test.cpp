// Redraw triggers, the redraw limiter and the suspended state; key components on the engine's
// key lists and the key-state test on the window layer's key state.
#include <gtest/gtest.h>

#include "engine/host_change.h"
#include "engine/run_state.h"
#include "interact_fixture.h"
#include "platform/run_loop.h"
#include "platform/window.h"
#include "platform/window_headless.h"

namespace {

// The trigger's stand-in for a host event being applied: redraws wait for the tick.
struct HostChange {
  // Sets the global host-change flag for the object's lifetime and clears it on destruction, so a
  // scope marks the span of a host event.
  HostChange() { g_hostChangeActive = true; }
  ~HostChange() { g_hostChangeActive = false; }
};

// The first trigger passes at once and the other nine are folded into one that leaves at the next
// Tick. A second Tick with nothing pending sends nothing.
TEST(RedrawLimiter, TenTriggersInOneTickLeaveAsTwo) {
  plat::UiLock ui;
  InteractFixture f;
  auto* limiter = f.Add<CInstRedrawLimiter>(478);
  f.Probe("out", limiter, 1);
  for (int i = 0; i < 10; ++i) limiter->L2R_TriggerId(f.synth.NewEventStamp(), 0);
  EXPECT_EQ(f.Take(), (Log{"out:in0"}));
  limiter->Tick();
  EXPECT_EQ(f.Take(), (Log{"out:in0"}));
  limiter->Tick();
  EXPECT_TRUE(f.Take().empty());
  // A plug-in whose editor is closed passes nothing.
  SetRunMode(3);
  // In run mode 3 the trigger is dropped, not held, since the Tick after it sends nothing. Once
  // the engine's editor is open, a trigger passes at once again.
  limiter->L2R_TriggerId(f.synth.NewEventStamp(), 0);
  limiter->Tick();
  EXPECT_TRUE(f.Take().empty());
  f.synth.SetEditorOpen(true);
  limiter->L2R_TriggerId(f.synth.NewEventStamp(), 0);
  EXPECT_EQ(f.Take(), (Log{"out:in0"}));
  // Restores run mode 0 so the tests after this one do not start in mode 3.
  SetRunMode(0);
}

// A redraw component on a recorder that stands for the panel above it.
template <int Type>
struct RedrawUnder : InteractFixture {
  ViewRecorder* above = new ViewRecorder(module, "above", &log);
  CInstDrawRedraw* redraw = Add<CInstDrawRedraw>(Type);
  RedrawUnder() { Link(above, redraw); }
};

// A trigger on input 2 asks for a redraw of input 1's area. Inside the host change the first area
// {1, 1, 2, 2} is kept. At the Tick the area is read again as {0, 4, 1, 1} and joined with it into
// x 0..3, y 1..5, logged as 0,1,3,4. The second trigger's {5, 0, 1, 1} never enters the union.
TEST(RedrawComponents, AnAreaRedrawDuringAHostEventJoinsTheFirstAreaWithTheOneAtTheTick) {
  plat::UiLock ui;
  RedrawUnder<131> f;
  ValueSource* area = f.Area(f.redraw, 1, {1, 1, 2, 2});
  {
    HostChange change;
    f.redraw->L2R_TriggerId(f.synth.NewEventStamp(), 2);
    area->area = {5, 0, 1, 1};
    f.redraw->L2R_TriggerId(f.synth.NewEventStamp(), 2);  // waits: adds nothing
  }
  EXPECT_TRUE(f.Take().empty());
  area->area = {0, 4, 1, 1};
  f.redraw->Tick();
  const Log got = f.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("invalidatearea"), std::string::npos);
  EXPECT_NE(got[0].find(" 0,1,3,4"), std::string::npos) << got[0];
  // Outside a host event the area goes at once.
  f.redraw->L2R_TriggerId(f.synth.NewEventStamp(), 2);
  ASSERT_EQ(f.Take().size(), 1u);
}

TEST(RedrawComponents, AnImmediateRedrawGoesAtOnceEvenDuringAHostEvent) {
  plat::UiLock ui;
  RedrawUnder<132> f;
  // Input 2 holds the immediate flag, and its value is taken only when input 2 is triggered.
  ValueSource* immediate = f.Value(f.redraw, 2, 15);
  f.redraw->L2R_TriggerId(f.synth.NewEventStamp(), 1);
  EXPECT_EQ(f.Take().size(), 1u);
  {
    HostChange change;
    // With the flag still false, the host change holds this redraw until the Tick inside the scope
    // sends it.
    f.redraw->L2R_TriggerId(f.synth.NewEventStamp(), 1);
    EXPECT_TRUE(f.Take().empty());
    f.redraw->Tick();
    immediate->flag = true;
    f.redraw->L2R_TriggerId(f.synth.NewEventStamp(), 2);  // the flag is read again
    f.redraw->L2R_TriggerId(f.synth.NewEventStamp(), 1);
  }
  const Log got = f.Take();
  ASSERT_EQ(got.size(), 2u);  // the deferred one at the tick, the immediate one
  EXPECT_NE(got[1].find("invalidate"), std::string::npos);
}

TEST(RedrawComponents, SuspendedIsFalseOutsideAnEngineAndTrueWhileSuspended) {
  // A component built with no parent and no engine answers false.
  CInstRedrawsSuspended loose(477, nullptr, nullptr, 0, 0);
  EXPECT_FALSE(loose.R2L_GetBoolean(1, 0));
  InteractFixture f;
  CInst* c = f.Add(477);
  EXPECT_FALSE(c->R2L_GetBoolean(1, 0));
  // Suspending makes the answer true. The engine is resumed afterwards, so the fixture is
  // destroyed while running.
  f.synth.SuspendProcessing(false, true, false);
  EXPECT_TRUE(c->R2L_GetBoolean(2, 0));
  f.synth.ResumeProcessing(false, false, false);
}

// Input 0 carries the enable flag. A trigger adds the component to the engine's key-down list
// while the flag is true and removes it while false. Stamps 3 and 4 both find it enabled, yet it
// is listed once.
TEST(KeyComponents, EnabledKeysJoinTheEngineListOnceAndSendTheirMessage) {
  InteractFixture f;
  auto* down = f.Add<CInstKeyComponent>(210);
  f.Probe("key", down, 3);
  ValueSource* enabled = f.Value(down, 0, 15);
  down->ReLinkStreamInputs();
  EXPECT_TRUE(f.synth.GetKeyDownComponents().empty());
  enabled->flag = true;
  down->L2R_TriggerId(1, 0);
  enabled->flag = false;
  down->L2R_TriggerId(2, 0);
  enabled->flag = true;
  down->L2R_TriggerId(3, 0);
  down->L2R_TriggerId(4, 0);
  ASSERT_EQ(f.synth.GetKeyDownComponents().size(), 1u);
  // The key event's three values reach outputs 0, 1 and 2 in that order, each with a trigger.
  f.synth.OnPcKeyDown(65, 2, 0x401E0001);
  EXPECT_EQ(f.Take(), (Log{"key:in0", "key:in1", "key:in2"}));
  EXPECT_EQ(down->R2L_GetInt(0, 0), 65);
  EXPECT_EQ(down->R2L_GetInt(0, 1), 2);
  EXPECT_EQ(down->R2L_GetInt(0, 2), 0x401E0001);
  // Deleting the component takes it off the engine's list.
  f.module->GetContents().RemoveChild(down);
  delete down;
  EXPECT_TRUE(f.synth.GetKeyDownComponents().empty());
}

// With 'A' and shift down, a key is found by its decimal code, by its letter in either case, or by
// a shift name. Negative, zero, out-of-range, empty and unknown names count as not pressed.
TEST(KeyComponents, KeyNamesOnTheHeadlessKeyState) {
  plat::HeadlessWindowBackend& keys = plat::Headless();
  keys.KeyDown('A');
  keys.KeyDown(VK_SHIFT);
  struct Case {
    const char* name;
    bool pressed;
  };
  const Case cases[] = {
      {"65", true},  {"A", true},     {"a", true},          {"shift", true}, {"Left Shift", true},
      {"-5", false}, {"ctrl+x", false}, {"0", false},       {",", false},    {"", false},
      {"99999999999", false}, {"255", false}, {"\xe9", false}, {"B", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsNamedKeyPressed(c.name), c.pressed);
  }
  keys.KeyDown(VK_CONTROL);
  EXPECT_TRUE(IsNamedKeyPressed("ctrl+x"));
  keys.KeyUp(VK_CONTROL);
  keys.KeyUp(VK_SHIFT);
  // Every key pressed here is released, so the headless key state left for later tests is empty.
  keys.KeyUp('A');
  EXPECT_FALSE(IsNamedKeyPressed("A"));
}

}  // namespace
