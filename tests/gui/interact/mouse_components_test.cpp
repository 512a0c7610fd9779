// Mouse components behind a front panel: kinds and coordinates, the mouse area's stop and its
// captured-move copy, hover changes and the file-drop filter.
#include <gtest/gtest.h>

#include "gui/draw_components.h"
#include "interact_fixture.h"
#include "model/link.h"
#include "model/mouse_event.h"

namespace {

CMouseEvent Event(int kind, float x, float y) { return CMouseEvent(kind, x, y, 8); }

TEST(MouseEvent, ARecordStartsClearAndKindsHaveTheirScriptNames) {
  const CMouseEvent e(kMouseWheel, 1, 2, 16);
  EXPECT_EQ(e.m_scale, 16);
  EXPECT_EQ(e.m_wheel, 0);
  EXPECT_TRUE(e.m_files.empty());
  EXPECT_FALSE(e.m_handled);
  EXPECT_FALSE(e.m_stop);
  EXPECT_STREQ(MouseEventScriptName(0), "mouseLDown");
  EXPECT_STREQ(MouseEventScriptName(10), "mouseWheelCaptured");
  EXPECT_STREQ(MouseEventScriptName(13), "mouseDrop");
  EXPECT_EQ(MouseEventScriptName(14), nullptr);
  EXPECT_EQ(MouseEventScriptName(-1), nullptr);
}

// A 40 x 20 panel at (10, 5) with a mouse area over (0, 0, 20, 10) in front of button, move and
// wheel components.
struct PanelWithArea : InteractFixture {
  CInstModuleGui* panel = Add<CInstModuleGui>(1191);
  CInstMouseArea* area = Add<CInstMouseArea>(65);
  CInst* down = Add(89);
  CInst* up = Add(213);
  CInst* move = Add(222);
  CInst* wheel = Add(1111);
  PanelWithArea() {
    panel->SetPanelWidth(50);
    panel->SetPanelHeight(30);
    panel->SetInnerRect({1, 1, 40, 20}, false);
    panel->SetPanelPosition(10, 5);
    Link(panel, area);
    Area(area, 1, {0, 0, 20, 10});
    for (CInst* c : {down, up, move, wheel}) Link(area, c);
    Probe("down", down, 3);
    Probe("up", up, 3);
    Probe("move", move, 2);
    Probe("wheel", wheel, 1);
  }
  CMouseEvent Send(int kind, float x, float y, float wheelValue = 0) {
    CMouseEvent e = Event(kind, x, y);
    e.m_wheel = wheelValue;
    panel->L2R_Mouse(synth.NewEventStamp(), e, 0);
    EXPECT_EQ(e.m_point.x, x);
    EXPECT_EQ(e.m_point.y, y);
    return e;
  }
};

TEST(MouseComponents, ButtonsMovesAndTheWheelReadTheirKindsInPanelCoordinates) {
  PanelWithArea f;
  CMouseEvent e = f.Send(kMouseLeftDown, 12.5f, 8);
  EXPECT_TRUE(e.m_handled);
  EXPECT_TRUE(e.m_stop);
  EXPECT_EQ(f.Take(), (Log{"down:in0", "down:in1", "down:in2"}));
  EXPECT_EQ(f.down->R2L_GetFloat(0, 0), 2.5f);
  EXPECT_EQ(f.down->R2L_GetFloat(0, 1), 3.0f);
  // Outside the area: nothing, no marks.
  e = f.Send(kMouseLeftDown, 35, 8);
  EXPECT_FALSE(e.m_handled);
  EXPECT_TRUE(f.Take().empty());
  // The release that ends a capture is not a plain release.
  f.Send(kMouseLeftUp, 12, 8);
  EXPECT_EQ(f.Take(), (Log{"up:in0", "up:in1", "up:in2"}));
  // Moves wait for the panel's mouse-moves input.
  f.Send(kMouseMove, 12, 8);
  EXPECT_TRUE(f.Take().empty());
  f.Value(f.panel, 1, 15)->flag = true;
  e = f.Send(kMouseMove, 40.75f, 8);  // a move passes the area wherever it is
  EXPECT_FALSE(e.m_handled);
  EXPECT_EQ(f.Take(), (Log{"move:in0", "move:in1"}));
  EXPECT_EQ(f.move->R2L_GetInt(0, 0), 30);
  e = f.Send(kMouseWheel, 12, 8, -1);
  EXPECT_TRUE(e.m_handled);
  EXPECT_EQ(f.wheel->R2L_GetFloat(0, 0), -1.0f);
  EXPECT_EQ(f.Take(), (Log{"wheel:in0"}));
}

TEST(MouseComponents, OfTwoOverlappingAreasTheLastLinkedIsAskedFirstAndStopEndsTheWalk) {
  InteractFixture f;
  auto* panel = f.Add<CInstModuleGui>(1191);
  panel->SetPanelWidth(50);
  panel->SetPanelHeight(30);
  panel->SetInnerRect({1, 1, 40, 20}, false);
  CInst* first = f.Add(65);
  CInst* second = f.Add(65);
  f.Link(panel, first);
  f.Link(panel, second);
  f.Area(first, 1, {0, 0, 10, 10});
  f.Area(second, 1, {5, 5, 10, 10});
  CInst* a = f.Add(89);
  CInst* b = f.Add(89);
  f.Link(first, a);
  f.Link(second, b);
  f.Probe("a", a, 1);
  f.Probe("b", b, 1);
  CMouseEvent e = Event(kMouseLeftDown, 7, 7);
  panel->L2R_Mouse(f.synth.NewEventStamp(), e, 0);
  EXPECT_EQ(f.Take(), (Log{"b:in0"}));
  // Only inside the first: it gets the click.
  e = Event(kMouseLeftDown, 2, 2);
  panel->L2R_Mouse(f.synth.NewEventStamp(), e, 0);
  EXPECT_EQ(f.Take(), (Log{"a:in0"}));
}

TEST(MouseComponents, ACapturedMoveThroughAnAreaReachesTheCapturerTwiceAndTheOthersOnce) {
  InteractFixture f;
  auto* panel = f.Add<CInstModuleGui>(1191);
  CInst* area = f.Add(65);
  f.Link(panel, area);
  f.Area(area, 1, {0, 0, 1, 1});
  auto* holder = new ViewRecorder(f.module, "holder", &f.log);
  auto* other = new ViewRecorder(f.module, "other", &f.log);
  f.Link(area, other);
  f.Link(area, holder);
  holder->GetInputConnector(0)->R2L_CaptureMouse(f.synth.NewEventStamp());
  f.Take();
  EXPECT_NE(panel->GetCaptureLink(), nullptr);
  CMouseEvent e = Event(kMouseCapturedMove, 30, 30);
  panel->L2R_Mouse(100, e, 0);
  EXPECT_EQ(f.Take(), (Log{"holder:mouse 100 kind4 30,30 in0", "holder:mouse 100 kind3 30,30 in0",
                           "other:mouse 100 kind3 30,30 in0"}));
  // An event that arrives handled stops at the area.
  CMouseEvent handled = Event(kMouseMove, 0, 0);
  handled.m_handled = true;
  area->L2R_Mouse(101, handled, 0);
  EXPECT_TRUE(handled.m_stop);
  EXPECT_TRUE(f.Take().empty());
}

// A horizontal accumulating drag 0..100, sensitivity 1, value 50, behind the mouse area of the
// panel at (10, 5).
struct KnobBehindArea : PanelWithArea {
  bool drawRegistered = (ComponentFactory::AddRegistrar(&RegisterDrawComponentCreators), true);
  CInst* knob = Add(110);
  KnobBehindArea() {
    Link(area, knob);
    Value(knob, 2, 2)->number = 100;
    Value(knob, 3, 2)->number = 1;
    Value(knob, 4, 2)->number = 50;
    knob->L2R_TriggerId(synth.NewEventStamp(), 4);
    Probe("knob", knob, 5);
  }
  bool Dragging() { return knob->R2L_GetBoolean(0, 4); }
};

TEST(MouseComponents, PressDragAndReleaseReachARealDragThroughThePanel) {
  KnobBehindArea f;
  CLink* panelToArea = f.area->Inputs()[0]->GetLinks()[0];
  CMouseEvent e = f.Send(kMouseLeftDown, 12, 8);  // (2, 3) in the area
  EXPECT_TRUE(e.m_handled);
  EXPECT_TRUE(e.m_stop);
  // Linked last, the drag is asked first; the press goes on to the other components.
  EXPECT_EQ(f.Take(), (Log{"knob:in4", "down:in0", "down:in1", "down:in2"}));
  EXPECT_TRUE(f.Dragging());
  EXPECT_EQ(f.synth.GetMouseOwner(), f.knob);
  EXPECT_EQ(f.panel->GetCaptureLink(), panelToArea);

  // Far outside the area the captured move still reaches the drag as kind 4, then everything
  // behind the area as a plain move.
  e = f.Send(kMouseCapturedMove, 40, 30);
  EXPECT_TRUE(e.m_handled);
  EXPECT_EQ(f.knob->R2L_GetFloat(0, 0), 50.0f + (30 - 2));
  EXPECT_EQ(f.Take(), (Log{"knob:in1", "knob:in0", "knob:in2", "move:in0", "move:in1"}));

  e = f.Send(kMouseLeftUpEndingCapture, 40, 30);
  EXPECT_TRUE(e.m_handled);
  EXPECT_EQ(f.Take(), (Log{"knob:in1", "knob:in0", "knob:in2", "knob:in3", "knob:in4"}));
  EXPECT_FALSE(f.Dragging());
  EXPECT_EQ(f.synth.GetMouseOwner(), nullptr);
  EXPECT_EQ(f.synth.CountMouseCaptures(), 0u);
  EXPECT_EQ(f.panel->GetCaptureLink(), nullptr);
  // The window's release afterwards finds nothing; a later captured move reaches nobody.
  f.synth.ReleaseMouseCaptures();
  f.Send(kMouseCapturedMove, 20, 8);
  EXPECT_TRUE(f.Take().empty());
  EXPECT_EQ(f.knob->R2L_GetFloat(0, 0), 78.0f);
}

TEST(MouseComponents, TheWindowsEventsReachTheDragAlongTheMarkedLinks) {
  KnobBehindArea f;
  // The window's points are in the module's grid: the module at (20, 20), the panel at (10, 5) of
  // it, where its box draws it.
  auto window = [&](int kind, float x, float y) {
    CMouseEvent e = Event(kind, x, y);
    f.panel->OnSchematicMouse(e);
    EXPECT_EQ(e.m_point.x, x);
    return e.m_handled;
  };
  EXPECT_TRUE(window(kMouseLeftDown, 32, 28));
  EXPECT_TRUE(window(kMouseCapturedMove, 60, 94));
  EXPECT_EQ(f.knob->R2L_GetFloat(0, 0), 78.0f);
  f.Take();
  EXPECT_TRUE(window(kMouseLeftUpEndingCapture, 60, 94));
  EXPECT_FALSE(f.Dragging());
  EXPECT_EQ(f.panel->GetCaptureLink(), nullptr);
  EXPECT_FALSE(window(kMouseCapturedMove, 69, 28));
  EXPECT_EQ(f.knob->R2L_GetFloat(0, 0), 78.0f);
}

TEST(MouseComponents, AWindowThatGoesMidDragLeavesNoCaptureBehind) {
  KnobBehindArea f;
  f.Send(kMouseLeftDown, 12, 8);
  f.Send(kMouseCapturedMove, 15, 8);
  ASSERT_TRUE(f.Dragging());
  f.Take();
  f.synth.ReleaseMouseCaptures();
  EXPECT_FALSE(f.Dragging());
  EXPECT_EQ(f.synth.GetMouseOwner(), nullptr);
  EXPECT_EQ(f.synth.CountMouseCaptures(), 0u);
  EXPECT_EQ(f.panel->GetCaptureLink(), nullptr);
  EXPECT_TRUE(f.Take().empty());
  // The next press starts a new drag from the value reached.
  f.Send(kMouseLeftDown, 12, 8);
  f.Send(kMouseCapturedMove, 13, 8);
  EXPECT_EQ(f.knob->R2L_GetFloat(0, 0), 54.0f);
}

TEST(MouseComponents, TheAreaAnswersPositionQueriesWithItsTooltipOnEveryEdge) {
  InteractFixture f;
  CInst* area = f.Add(65);
  f.Area(area, 1, {0, 0, 10, 10});
  f.Value(area, 2, 1)->text = "two\\nlines";
  CMousePositionInfo* info = area->L2R_GetMousePositionInfo(1, {10, 10}, 0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->m_cursor, 0);
  EXPECT_EQ(info->m_tooltip, "two\nlines");
  EXPECT_EQ(area->L2R_GetMousePositionInfo(2, {10.5f, 10}, 0), nullptr);
}

TEST(MouseComponents, HoverSwitchesOnEachCrossingOfItsArea) {
  InteractFixture f;
  CInst* over = f.Add(499);
  f.Area(over, 1, {0, 0, 10, 10});
  f.Probe("over", over, 1);
  Log states;
  for (const CPointF& p : {CPointF{5, 5}, CPointF{6, 5}, CPointF{10, 5}, CPointF{0, 0}}) {
    CMouseEvent e = Event(kMouseMove, p.x, p.y);
    over->L2R_Mouse(1, e, 0);
    states.push_back(over->R2L_GetBoolean(0, 0) ? "true" : "false");
  }
  EXPECT_EQ(states, (Log{"true", "true", "false", "true"}));
  EXPECT_EQ(f.Take(), (Log{"over:in0", "over:in0", "over:in0"}));
}

// The drop component over (0, 0, 10, 10) with its extension list and maximum.
struct Drop : InteractFixture {
  CInstMouseDropFiles* drop = Add<CInstMouseDropFiles>(662);
  ValueSource* extensions = Value(drop, 2, 1);
  ValueSource* maximum = Value(drop, 4, 3);
  Drop() {
    Area(drop, 1, {0, 0, 10, 10});
    Probe("drop", drop, 5);
  }
  CMouseEvent Send(int kind, float x, const CStringArray& files) {
    CMouseEvent e = Event(kind, x, 1);
    e.m_files = files;
    drop->L2R_Mouse(1, e, 0);
    return e;
  }
};

TEST(MouseComponents, TheDropFilterTakesListedExtensionsUpToTheMaximum) {
  struct Case {
    const char* list;
    int32_t maximum;
    CStringArray files, taken;
  };
  const CStringArray mixed{"a.wav", "b.MP3", "c.ogg", "d.txt", "e", "f."};
  const Case cases[] = {
      {" WAV, .mp3 , *.Ogg ", 10, mixed, {"a.wav", "b.MP3", "c.ogg"}},
      {"wav,,", 10, mixed, {"a.wav", "f."}},
      {"", 10, mixed, mixed},
      {"", 0, mixed, {"a.wav"}},
      {"", 1, mixed, {"a.wav"}},
      {"", 3, mixed, {"a.wav", "b.MP3", "c.ogg"}},
      {"x\\y:z", 10, {"n.xyz", "m.x"}, {"n.xyz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    Drop f;
    f.extensions->text = c.list;
    f.maximum->number = c.maximum;
    EXPECT_EQ(f.drop->FilterFiles(c.files, 1), c.taken);
  }
  Drop f;
  // Folders only when allowed.
  const CStringArray folder{testing::TempDir()};
  EXPECT_TRUE(f.drop->FilterFiles(folder, 1).empty());
  f.Value(f.drop, 3, 15)->flag = true;
  EXPECT_EQ(f.drop->FilterFiles(folder, 1), folder);
  // Many names of any bytes: bounded by the maximum.
  CStringArray many;
  for (int i = 0; i < 10000; ++i) many.push_back(std::string("\xff\x01.", 3) + std::to_string(i));
  f.maximum->number = 5;
  EXPECT_EQ(f.drop->FilterFiles(many, 1).size(), 5u);
}

TEST(MouseComponents, DraggedFilesInOutAndInAgainSwitchHovering) {
  Drop f;
  const CStringArray files{"a.wav"};
  Log hovering;
  auto state = [&] { hovering.push_back(f.drop->R2L_GetBoolean(0, 3) ? "true" : "false"); };
  EXPECT_TRUE(f.Send(kMouseDragOver, 5, files).m_handled);
  state();
  EXPECT_EQ(f.Take(), (Log{"drop:in0", "drop:in1", "drop:in2", "drop:in3"}));
  EXPECT_TRUE(f.Send(kMouseDragOver, 50, files).m_handled);  // left the area
  state();
  EXPECT_EQ(f.Take(), (Log{"drop:in3"}));
  f.Send(kMouseDragOver, 5, files);
  state();
  EXPECT_EQ(hovering, (Log{"true", "false", "true"}));
  f.Take();
  // The drop sends the list, the position, the drop and the end of hovering.
  f.Send(kMouseDrop, 6, files);
  EXPECT_EQ(f.Take(), (Log{"drop:in0", "drop:in1", "drop:in2", "drop:in4", "drop:in3"}));
  EXPECT_EQ(*f.drop->R2L_GetStringArray(0, 0), files);
  // Files that fail the filter leave the event alone; no files at all too.
  f.extensions->text = "mp3";
  EXPECT_FALSE(f.Send(kMouseDragOver, 5, files).m_handled);
  EXPECT_FALSE(f.Send(kMouseDrop, 5, {}).m_handled);
  EXPECT_TRUE(f.Take().empty());
}

}  // namespace
