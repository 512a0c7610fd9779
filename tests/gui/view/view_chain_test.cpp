// View links: the visit order over several links, the capture marks on links, and the view base
// passing every operation on unchanged.
#include <gtest/gtest.h>

#include "model/link.h"
#include "platform/draw_recording.h"
#include "platform/gdiplus.h"
#include "view_fixture.h"

namespace {

using Log = std::vector<std::string>;

CMouseEvent Event(int kind, float x = 0, float y = 0) {
  CMouseEvent e;
  e.m_kind = kind;
  e.m_point = {x, y};
  return e;
}

// A source with two links on its View output, to recorders a (linked first) and b.
struct TwoLinks : ViewModule {
  Log log;
  ViewBase& source = *new ViewBase(&module, 1, 1);
  ViewRecorder& a = *new ViewRecorder(&module, "a", &log);
  ViewRecorder& b = *new ViewRecorder(&module, "b", &log);
  CLink* toA = Link(&source, &a);
  CLink* toB = Link(&source, &b);
  void Mouse(int kind) {
    CMouseEvent e = Event(kind);
    source.GetOutputConnector(0)->L2R_Mouse(5, e);
  }
};

TEST(ViewLinks, DrawsGoFirstToLastAndMouseEventsLastToFirstUntilStopped) {
  TwoLinks t;
  plat::DrawRecording rec;
  Gdiplus::Graphics g(&rec);
  t.source.GetOutputConnector(0)->L2R_Draw(3, &g, 1, 2, 8, nullptr);
  EXPECT_EQ(t.log, (Log{"a:draw 3 ptr 1,2 8 null in0", "b:draw 3 ptr 1,2 8 null in0"}));

  t.log.clear();
  t.Mouse(3);
  EXPECT_EQ(t.log, (Log{"b:mouse 5 kind3 0,0 in0", "a:mouse 5 kind3 0,0 in0"}));
  t.log.clear();
  t.b.handles = true;  // the one drawn last stops the click: the other never sees it
  t.Mouse(0);
  EXPECT_EQ(t.log, (Log{"b:mouse 5 kind0 0,0 in0"}));

  // The first answer wins, asking from the last link.
  int infoA = 0, infoB = 0;
  t.a.info = reinterpret_cast<CMousePositionInfo*>(&infoA);
  EXPECT_EQ(t.source.GetOutputConnector(0)->L2R_GetMousePositionInfo(1, {2, 3}), t.a.info);
  t.b.info = reinterpret_cast<CMousePositionInfo*>(&infoB);
  EXPECT_EQ(t.source.GetOutputConnector(0)->L2R_GetMousePositionInfo(1, {2, 3}), t.b.info);
}

TEST(ViewLinks, CapturedKindsPassOnlyMarkedLinksAndALeftDownClearsTheMarks) {
  TwoLinks t;
  // b takes the capture up its input: its link is marked, and the request climbs on through the
  // source to the component above it.
  Log above;
  ViewRecorder& top = *new ViewRecorder(&t.module, "top", &above);
  t.Link(&top, &t.source);
  t.b.GetInputConnector(0)->R2L_CaptureMouse(9);
  EXPECT_TRUE(t.toB->HasFlag(kLinkMouseCapture));
  EXPECT_FALSE(t.toA->HasFlag(kLinkMouseCapture));
  EXPECT_EQ(above, (Log{"top:capture 9 link"}));

  const struct {
    int kind;
    Log seen;
  } steps[] = {
      {4, {"b:mouse 5 kind4 0,0 in0"}},                            // captured move
      {2, {"b:mouse 5 kind2 0,0 in0"}},                            // button up ending the capture
      {3, {"b:mouse 5 kind3 0,0 in0", "a:mouse 5 kind3 0,0 in0"}},  // plain move
      {0, {"b:mouse 5 kind0 0,0 in0", "a:mouse 5 kind0 0,0 in0"}},  // left down clears the marks
      {4, {}},
  };
  for (const auto& s : steps) {
    t.log.clear();
    t.Mouse(s.kind);
    EXPECT_EQ(t.log, s.seen) << "kind " << s.kind;
  }
  EXPECT_FALSE(t.toB->HasFlag(kLinkMouseCapture));

  t.b.GetInputConnector(0)->R2L_CaptureMouse(9);
  t.b.GetInputConnector(0)->R2L_ReleaseMouse(10);
  EXPECT_FALSE(t.toB->HasFlag(kLinkMouseCapture));
}

TEST(ViewBase, ThreeBasesInAChainPassEveryOperationOnUnchanged) {
  ViewModule m;
  Log log;
  ViewRecorder& top = *new ViewRecorder(&m.module, "top", &log);
  ViewBase* b1 = new ViewBase(&m.module);
  ViewBase* b2 = new ViewBase(&m.module);
  ViewBase* b3 = new ViewBase(&m.module);
  ViewRecorder& bottom = *new ViewRecorder(&m.module, "bottom", &log);
  m.Link(&top, b1);
  m.Link(b1, b2);
  m.Link(b2, b3);
  m.Link(b3, &bottom);
  int wnd = 0, gui = 0;
  top.wndArea = reinterpret_cast<CSchematicControlArea*>(&wnd);
  top.panel = reinterpret_cast<CInstModuleGui*>(&gui);

  plat::DrawRecording rec;
  Gdiplus::Graphics g(&rec);
  const CRectF clip{0, 0, 10, 10};
  CMouseEvent e = Event(3, 1.5f, 2.5f);
  CGuiItemList* items = reinterpret_cast<CGuiItemList*>(&gui);
  std::vector<CInstWirelessOut*> senders;
  CConnectorOut* down = top.GetOutputConnector(0);
  CConnectorIn* up = bottom.GetInputConnector(0);

  down->L2R_Draw(11, &g, 4, 5, 2, &clip);
  down->L2R_Mouse(12, e);
  down->L2R_GetMousePositionInfo(13, {6, 7});
  down->L2R_GetGuiItems(14, *items);
  down->L2R_GetWirelessOuts(15, senders);
  down->L2R_ViewAreaChanged(16);
  up->R2L_Invalidate(21);
  up->R2L_InvalidateArea(22, {1, 2, 3, 4});
  EXPECT_EQ(up->R2L_GetViewArea(23), &top.area);
  EXPECT_EQ(up->R2L_GetWndArea(24, {0, 0, 5, 6}, 1.5f), top.wndArea);
  up->R2L_CaptureMouse(25);
  up->R2L_ReleaseMouse(26);
  EXPECT_EQ(up->R2L_GetModuleGui(27), top.panel);
  EXPECT_EQ(log, (Log{
                     "bottom:draw 11 ptr 4,5 2 ptr in0",
                     "bottom:mouse 12 kind3 1.5,2.5 in0",
                     "bottom:info 13 6,7",
                     "bottom:items 14 ptr",
                     "bottom:wireless 15 ptr",
                     "bottom:areachanged 16",
                     "top:invalidate 21 out0",
                     "top:invalidatearea 22 1,2,3,4",
                     "top:viewarea 23",
                     "top:wndarea 24 5 1.5",
                     "top:capture 25 link",
                     "top:release 26",
                     "top:modulegui 27",
                 }));

  // A base whose View input has no link answers nothing upward and passes nothing on.
  ViewBase& loose = *new ViewBase(&m.module);
  EXPECT_EQ(loose.R2L_GetViewArea(1, 0), nullptr);
  EXPECT_EQ(loose.R2L_GetModuleGui(1, 0), nullptr);
  EXPECT_EQ(loose.R2L_GetWndArea(1, {}, 1, 0), nullptr);
  log.clear();
  loose.R2L_Invalidate(1, 0);
  loose.L2R_Draw(1, &g, 0, 0, 8, 0, nullptr);
  EXPECT_TRUE(log.empty());
}

}  // namespace
