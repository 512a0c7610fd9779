// The drags and the capture component: accumulation between limits, the order of the outputs,
// the engine's mouse owner and capture list, the cursor (hidden and shown in pairs, brought back
// near the work area's edge), the saved value, and a drag that never ends.
#include <limits>

#include "draw_fixture.h"
#include "engine/synth.h"
#include "gui/drags.h"
#include "model/link.h"
#include "model/mouse_event.h"
#include "platform/window.h"

namespace {

struct DragFixture : DrawFixture {
  // A front-panel stand-in above the drag's input 0: it records the capture requests.
  Probe* PanelAbove(CInst* drag) {
    Probe* p = Add({}, {kMouseType});
    Link(p, 0, drag, 0);
    return p;
  }
  // Answers whether the event was accepted.
  bool Mouse(CInst* c, int kind, float x, float y = 0) {
    CMouseEvent e;
    e.m_kind = kind;
    e.m_point = CPointF{x, y};
    c->L2R_Mouse(Stamp(), e, 0);
    return e.m_handled;
  }
  // An accumulating drag 0..1, sensitivity 0.01, its value set to 0.5.
  CInst* Knob(int type = 110) {
    CInst* drag = Make(type);
    PanelAbove(drag);
    minimum = FloatOn(drag, 1, 0);
    maximum = FloatOn(drag, 2, 1);
    sensitivity = FloatOn(drag, 3, 0.01f);
    set = FloatOn(drag, 4, 0.5f);
    Fire(drag, 4);
    return drag;
  }
  float Value(CInst* c, int out = 0) { return c->R2L_GetFloat(Stamp(), static_cast<int16_t>(out)); }
  Probe *minimum = nullptr, *maximum = nullptr, *sensitivity = nullptr, *set = nullptr;
};

TEST_F(DragFixture, AccumulatesBetweenTheLimits) {
  CInst* knob = Knob();
  EXPECT_FLOAT_EQ(Value(knob), 0.5f);
  Mouse(knob, 0, 10);
  Mouse(knob, 4, 30);
  EXPECT_FLOAT_EQ(Value(knob), 0.7f);
  Mouse(knob, 4, 200);
  EXPECT_FLOAT_EQ(Value(knob), 1.0f);
  Mouse(knob, 4, -100);
  EXPECT_FLOAT_EQ(Value(knob), 0.0f);
  Mouse(knob, 2, -100);

  // Crossed limits: the minimum wins.
  minimum->floatValue = 1;
  maximum->floatValue = 0;
  Mouse(knob, 0, 0);
  Mouse(knob, 4, 3);
  EXPECT_FLOAT_EQ(Value(knob), 1.0f);
  Mouse(knob, 2, 3);

  // The vertical drag follows y only.
  CInst* vertical = Knob(108);
  Mouse(vertical, 0, 0, 10);
  Mouse(vertical, 4, 500, 20);
  EXPECT_FLOAT_EQ(Value(vertical), 0.6f);
}

TEST_F(DragFixture, SensitivityChangesRebaseAndNanKeepsTheValue) {
  CInst* knob = Knob();
  Mouse(knob, 0, 0);
  Mouse(knob, 4, 10);
  EXPECT_FLOAT_EQ(Value(knob), 0.6f);
  sensitivity->floatValue = 0.02f;
  Mouse(knob, 4, 10);
  EXPECT_FLOAT_EQ(Value(knob), 0.8f);  // the whole travel at the new sensitivity on the value reached
  sensitivity->floatValue = std::numeric_limits<float>::quiet_NaN();
  Mouse(knob, 4, 12);
  EXPECT_FLOAT_EQ(Value(knob), 0.8f);
  sensitivity->floatValue = 0.01f;
  Mouse(knob, 4, 12);
  EXPECT_NEAR(Value(knob), 0.92f, 1e-6);  // a number again: computed from the value kept
  set->floatValue = std::numeric_limits<float>::quiet_NaN();
  Fire(knob, 4);
  EXPECT_NEAR(Value(knob), 0.92f, 1e-6);
}

TEST_F(DragFixture, OutputsOwnerAndCaptureThroughADrag) {
  CInst* knob = Knob();
  Probe* panel = static_cast<Probe*>(knob->Inputs()[0]->GetLinks()[0]->GetSource()->GetOwner());
  SinkAll(knob);
  Mouse(knob, 0, 0);
  EXPECT_EQ(TakeSent(), "4");
  EXPECT_EQ(synth.GetMouseOwner(), knob);
  EXPECT_EQ(synth.CountMouseCaptures(), 1u);
  EXPECT_NE(panel->captureLink, nullptr);
  EXPECT_TRUE(knob->R2L_GetBoolean(Stamp(), 4));
  Mouse(knob, 4, 5);
  EXPECT_EQ(TakeSent(), "102");
  Mouse(knob, 2, 5);
  EXPECT_EQ(TakeSent(), "10234");
  EXPECT_EQ(synth.GetMouseOwner(), nullptr);
  EXPECT_EQ(synth.CountMouseCaptures(), 0u);
  EXPECT_FALSE(knob->R2L_GetBoolean(Stamp(), 4));
  Mouse(knob, 2, 5);  // no drag: nothing
  Mouse(knob, 4, 50);
  EXPECT_EQ(TakeSent(), "");
  EXPECT_NEAR(Value(knob), 0.55f, 1e-6);
}

TEST_F(DragFixture, CursorModesHideShowAndBringItBack) {
  ASSERT_TRUE(plat::CursorShown());
  CInst* knob = Knob();
  Probe* mode = IntOn(knob, 5, 1);
  SetCursorPos(500, 500);
  Mouse(knob, 0, 0);
  EXPECT_FALSE(plat::CursorShown());
  SetCursorPos(1920 - 3, 500);  // within 5 pixels of the work area's right edge
  Mouse(knob, 4, 10);
  EXPECT_FLOAT_EQ(Value(knob), 0.6f);
  POINT p{};
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 500);  // back at the start, the value reached is the new base
  Mouse(knob, 4, 20);
  EXPECT_FLOAT_EQ(Value(knob), 0.8f);
  SetCursorPos(700, 600);
  Mouse(knob, 2, 20);
  EXPECT_TRUE(plat::CursorShown());
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 500);  // mode 1 ends at the start point

  mode->intValue = 2;  // hidden, shown where it is
  Mouse(knob, 0, 0);
  EXPECT_FALSE(plat::CursorShown());
  SetCursorPos(650, 600);
  Mouse(knob, 2, 0);
  EXPECT_TRUE(plat::CursorShown());
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 650);
}

TEST_F(DragFixture, DeletedMidDragLeavesNoOwnerAndShowsTheCursor) {
  CInst* knob = Knob();
  IntOn(knob, 5, 2);
  Mouse(knob, 0, 0);
  ASSERT_FALSE(plat::CursorShown());
  module->GetContents().RemoveChild(knob);
  delete knob;
  EXPECT_TRUE(plat::CursorShown());
  EXPECT_EQ(synth.GetMouseOwner(), nullptr);
  EXPECT_EQ(synth.CountMouseCaptures(), 0u);
}

TEST_F(DragFixture, DragsAcceptWhatTheyActOn) {
  struct Case {
    int type;
    bool press, move, end;
  };
  for (Case c : {Case{55, true, true, false}, Case{110, true, true, true}, Case{108, true, true, true},
                 Case{111, true, true, true}, Case{102, false, false, false}}) {
    CInst* drag = c.type == 55 || c.type == 102 ? Make(c.type) : Knob(c.type);
    if (c.type == 55 || c.type == 102) PanelAbove(drag);
    EXPECT_EQ(Mouse(drag, 0, 0), c.press) << c.type;
    EXPECT_EQ(Mouse(drag, 4, 5), c.move) << c.type;
    EXPECT_EQ(Mouse(drag, 2, 5), c.end) << c.type;
    EXPECT_FALSE(Mouse(drag, 3, 5)) << c.type;
  }
  CInst* capture = Make(426);
  Fire(capture, 1);
  EXPECT_FALSE(Mouse(capture, 4, 1));
}

TEST_F(DragFixture, AWindowReleasingEveryCaptureEndsADragThatNeverGotItsRelease) {
  struct Case {
    int type, modeInput, draggingOutput;
  };
  for (Case c : {Case{55, 1, 2}, Case{110, 5, 4}, Case{111, 9, 5}}) {
    CInst* drag = c.type == 55 ? Make(55) : Knob(c.type);
    if (c.type == 55) PanelAbove(drag);
    IntOn(drag, c.modeInput, 2);
    Mouse(drag, 0, 0);
    Mouse(drag, 4, 5);
    ASSERT_FALSE(plat::CursorShown()) << c.type;
    ASSERT_TRUE(drag->Inputs()[0]->GetLinks()[0]->HasFlag(kLinkMouseCapture));
    SinkAll(drag);
    synth.ReleaseMouseCaptures();
    EXPECT_TRUE(plat::CursorShown()) << c.type;
    EXPECT_FALSE(drag->R2L_GetBoolean(Stamp(), static_cast<int16_t>(c.draggingOutput))) << c.type;
    EXPECT_EQ(synth.GetMouseOwner(), nullptr);
    EXPECT_EQ(synth.CountMouseCaptures(), 0u);
    EXPECT_FALSE(drag->Inputs()[0]->GetLinks()[0]->HasFlag(kLinkMouseCapture));
    EXPECT_EQ(TakeSent(), "") << c.type;  // it ends quietly
    // The next drag starts afresh and pairs its hide with a show.
    Mouse(drag, 0, 0);
    EXPECT_FALSE(plat::CursorShown());
    Mouse(drag, 2, 0);
    EXPECT_TRUE(plat::CursorShown()) << c.type;
    TakeSent();
  }
}

TEST_F(DragFixture, ValuesAreSavedAndLoaded) {
  CInst* knob = Knob();
  CInst* loaded = Make(110);
  LoadDataBytes(loaded, SaveDataBytes(knob), 157);
  EXPECT_FLOAT_EQ(Value(loaded), 0.5f);

  CInst* both = Make(111);
  FloatOn(both, 2, 10);
  FloatOn(both, 4, 3);
  FloatOn(both, 6, 10);
  FloatOn(both, 8, 4);
  Fire(both, 4);
  Fire(both, 8);
  CInst* copy = Make(111);
  LoadDataBytes(copy, SaveDataBytes(both), 157);
  EXPECT_FLOAT_EQ(Value(copy, 0), 3);
  EXPECT_FLOAT_EQ(Value(copy, 1), 4);
}

TEST_F(DragFixture, PlainDragReportsPositionsWhileCaptured) {
  CInst* drag = Make(55);
  PanelAbove(drag);
  SinkAll(drag);
  Mouse(drag, 0, 3, 4);
  EXPECT_EQ(TakeSent(), "0123");
  EXPECT_EQ(synth.GetMouseOwner(), drag);
  Mouse(drag, 4, 5, 6.5f);
  EXPECT_EQ(TakeSent(), "013");
  EXPECT_FLOAT_EQ(Value(drag, 1), 6.5f);
  EXPECT_EQ(drag->R2L_GetInt(Stamp(), 1), 6);
  Mouse(drag, 2, 5, 6);
  EXPECT_EQ(TakeSent(), "23");
  EXPECT_EQ(synth.GetMouseOwner(), nullptr);

  // The armed drag starts only while nobody owns the mouse.
  CInst* armed = Make(102);
  PanelAbove(armed);
  synth.SetMouseOwner(drag);
  Mouse(armed, 0, 1, 1);
  Mouse(armed, 4, 2, 2);
  EXPECT_FLOAT_EQ(Value(armed, 0), 0);
  synth.SetMouseOwner(nullptr);
  Mouse(armed, 0, 1, 1);
  Mouse(armed, 4, 2, 3);
  EXPECT_FLOAT_EQ(Value(armed, 1), 3);
}

TEST_F(DragFixture, CaptureTurnsCapturedKindsIntoPlainOnes) {
  CInst* capture = Make(426);
  PanelAbove(capture);
  Probe* below = Add({kMouseType}, {});
  Link(capture, 0, below, 0);
  struct Case {
    int in, out;
  };
  auto through = [&](int kind) {
    CMouseEvent e;
    e.m_kind = kind;
    capture->L2R_Mouse(Stamp(), e, 0);
    return e.m_kind;
  };
  EXPECT_EQ(through(4), 4);  // not holding: a captured move, which the unmarked link holds back
  Fire(capture, 1);
  EXPECT_EQ(synth.GetMouseOwner(), capture);
  for (Case c : {Case{4, 3}, Case{2, 1}, Case{0, 0}, Case{5, 5}}) EXPECT_EQ(through(c.in), c.out) << c.in;
  EXPECT_EQ(below->mouseEvents, 4);
  synth.ReleaseMouseCaptures();  // the window's release leaves it holding
  EXPECT_EQ(through(4), 3);
  Fire(capture, 2);
  EXPECT_EQ(synth.GetMouseOwner(), nullptr);
  EXPECT_EQ(through(4), 4);
}

}  // namespace
