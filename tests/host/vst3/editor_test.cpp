// The plug-in's editor host: sizes at the display scale, the host's resizing both ways, the
// platform types and bad calls, the lifecycle with the host's run loop, the painted pixels, and
// input events on the headless view reaching a knob, a wheel and a drop area of the panel.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "../../editor/window/editor_fixture.h"
#include "editor/schematic_wnd.h"
#include "engine/startup.h"
#include "gui/draw_components.h"
#include "gui/interact_components.h"
#include "model/connector.h"
#include "model/factory.h"
#include "host/vst_editor.h"
#include "platform/vst3/host.h"

using namespace Vst;

namespace {

// Passes the engine's panel-size change to the editor, as the instance does.
struct ResizingPlugin : IVstPlugin {
  // Stays null until the test hands over the editor and again before the editor is released, so
  // ResizeEditor does nothing outside that window.
  CVst3Editor* editor = nullptr;
  void ResizeEditor() override {
    if (editor) editor->ResizeHostView();
  }
};

// Returned with no frame and no window; each test ends its life through release().
CVst3Editor* MakeEditor(EditorWorld& world) { return new CVst3Editor(nullptr, world.synth.get(), world.module); }

ViewRect SizeOf(IPlugView* view) {
  ViewRect r;
  view->getSize(&r);
  return r;
}

TEST(VstEditor, SizeIsThePanelTimesTheDisplayScale) {
  struct Case {
    float w, h, scale;
    int32_t width, height;
  };
  // Sizes are the panel times the scale: 300*1.5 = 450 and 200*1.5 = 300, while 376.25 and 12.5
  // come out as 376 and 12. A zero or NaN scale gives the panel size unchanged, and a 100000-wide
  // panel is capped at kMaxLayerSide.
  const Case cases[] = {
      {300, 200, 1.5f, 450, 300},
      {301, 10, 1.25f, 376, 12},
      {40, 25, 0.0f, 40, 25},        // no usable scale: 1
      {40, 25, NAN, 40, 25},
      {100000, 25, 1.0f, CSchematicWnd::kMaxLayerSide, 25},
  };
  for (const Case& c : cases) {
    // Failures are labelled with the case's panel width.
    SCOPED_TRACE(c.w);
    EditorWorld world(c.w, c.h);
    world.synth->GetRootModule()->SetZoom(c.scale);
    CVstEditorBase editor(world.synth.get(), world.module);
    int32_t w = 0, h = 0;
    editor.GetSize(w, h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  // No front panel: 0 x 0, which createView refuses.
  EditorWorld world;
  // Without the front panel GetSize has nothing to measure. w and h start at 1 so the test shows
  // that they are written back as 0.
  world.module->GetContents().RemoveChild(world.panel);
  delete world.panel;
  CVstEditorBase editor(world.synth.get(), world.module);
  int32_t w = 1, h = 1;
  editor.GetSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST(VstEditor, HostResizingMovesThePanelAndPanelChangesReachTheFrame) {
  EditorWorld world(300, 200);
  world.synth->GetRootModule()->SetZoom(2.0f);
  ResizingPlugin plugin;
  world.synth->SetVstPlugin(&plugin);
  auto* editor = MakeEditor(world);
  plugin.editor = editor;
  plat::vst3::PlugFrame* frame = new plat::vst3::PlugFrame;
  editor->setFrame(frame);
  HWND host = world.Host();
  ASSERT_EQ(editor->attached(host, kPlatformTypeHWND), kResultOk);

  ViewRect asked{0, 0, 600, 400};
  // At zoom 2 the new 250-wide panel asks the frame for 500 pixels through ResizingPlugin, one
  // resize request.
  world.panel->SetPanelRect(false, CRectF{0, 0, 250, 150});  // a change the frame hears of
  EXPECT_EQ(frame->resizeCount(), 1);
  EXPECT_EQ(editor->GetRequestedRect().right, 500);
  // The host's 600 x 400 divided by the zoom of 2 becomes the 300 x 200 panel.
  EXPECT_EQ(editor->onSize(&asked), kResultTrue);
  EXPECT_EQ(world.panel->GetPanelRect().w, 300.0f);
  EXPECT_EQ(world.panel->GetPanelRect().h, 200.0f);
  EXPECT_EQ(SizeOf(editor).right, 600);
  EXPECT_EQ(SizeOf(editor).bottom, 400);
  // onSize must not call back into the frame; a second request here would mean the host's own
  // resize bounced back to it.
  EXPECT_EQ(frame->resizeCount(), 1);  // none from inside onSize
  RECT client;
  GetClientRect(editor->GetWindow()->m_hWnd, &client);
  EXPECT_EQ(client.right, 600);

  for (bool on : {false, true}) {
    // canResize follows the global m_hostEditorResizing, which is reset to false afterwards
    // because that flag outlives this test.
    g_pluginInfo.m_hostEditorResizing = on;
    EXPECT_EQ(editor->canResize(), on ? kResultTrue : kResultFalse);
  }
  g_pluginInfo.m_hostEditorResizing = false;
  EXPECT_EQ(editor->removed(), kResultOk);
  // The plug-in is unhooked before release so no later ResizeEditor reaches the freed editor.
  plugin.editor = nullptr;
  world.synth->SetVstPlugin(nullptr);
  editor->release();
  frame->release();
}

TEST(VstEditor, BadCallsAnswerFalseAndLeaveNoWindow) {
  EditorWorld world;
  auto* editor = MakeEditor(world);
  EXPECT_EQ(editor->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
  EXPECT_EQ(editor->isPlatformTypeSupported(kPlatformTypeHeadless), kResultTrue);
  EXPECT_EQ(editor->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(editor->isPlatformTypeSupported("NSView"), kInvalidArgument);
  EXPECT_EQ(editor->isPlatformTypeSupported(nullptr), kInvalidArgument);

  EXPECT_EQ(editor->removed(), kResultFalse);                          // never attached
  EXPECT_EQ(editor->attached(world.Host(), "NSView"), kResultFalse);
  EXPECT_EQ(editor->attached(nullptr, kPlatformTypeHWND), kResultFalse);
  // A pointer that is not a window handle is refused like a null one, and no window is left open.
  EXPECT_EQ(editor->attached(reinterpret_cast<void*>(0x1234), kPlatformTypeHWND), kResultFalse);
  EXPECT_FALSE(world.synth->IsEditorOpen());

  HWND host = world.Host();
  ASSERT_EQ(editor->attached(host, kPlatformTypeHWND), kResultOk);
  // A second attach on an attached view is refused.
  EXPECT_EQ(editor->attached(host, kPlatformTypeHWND), kResultFalse);  // twice
  EXPECT_EQ(editor->onSize(nullptr), kResultTrue);
  // Negative, overflowing and empty rectangles are all accepted, but the resulting size stays
  // between 1 and kMaxLayerSide on each side.
  for (ViewRect r : {ViewRect{0, 0, -50, -20}, ViewRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, ViewRect{10, 10, 10, 10}}) {
    EXPECT_EQ(editor->onSize(&r), kResultTrue);
    const ViewRect now = SizeOf(editor);
    EXPECT_GE(now.right, 1);
    EXPECT_LE(now.right, CSchematicWnd::kMaxLayerSide);
    EXPECT_LE(now.bottom, CSchematicWnd::kMaxLayerSide);
  }
  // Released while attached: the window goes with the view, the engine forgets it.
  editor->release();
  EXPECT_EQ(world.synth->GetRuntimeWindow(), nullptr);
  EXPECT_FALSE(world.synth->IsEditorOpen());
}

TEST(VstEditor, OpenCloseReopenWithTheHostRunLoop) {
  EditorWorld world;
  auto* editor = MakeEditor(world);
  EXPECT_FALSE(world.synth->IsEditorOpen());  // measured at construction, closed again
  // The host's run loop with its own clock function. Attaching registers one timer on it and
  // removing takes the timer away again.
  plat::vst3::RunLoop* loop = new plat::vst3::RunLoop([] { return uint64_t(0); });
  plat::vst3::PlugFrame* frame = new plat::vst3::PlugFrame(loop);
  editor->setFrame(frame);
  HWND host = world.Host();
  CSchematicWnd* window = nullptr;
  // Two rounds show that attach and remove can repeat. The same window object is hidden and shown
  // again, and is handed back to the engine each time.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(editor->attached(host, kPlatformTypeHWND), kResultOk);
    EXPECT_TRUE(world.synth->IsEditorOpen());
    EXPECT_TRUE(plat::UiRunLoop().HostAttached());
    EXPECT_EQ(loop->timerCount(), 1u);
    EXPECT_TRUE(editor->GetWindow()->IsWindowVisible());
    EXPECT_EQ(::GetParent(editor->GetWindow()->m_hWnd), host);
    if (round == 0) window = editor->GetWindow();
    EXPECT_EQ(editor->GetWindow(), window);  // the same object again
    EXPECT_EQ(world.synth->GetRuntimeWindow(), static_cast<IRuntimeWindow*>(window));
    ASSERT_EQ(editor->removed(), kResultOk);
    EXPECT_FALSE(world.synth->IsEditorOpen());
    EXPECT_FALSE(plat::UiRunLoop().HostAttached());
    EXPECT_EQ(loop->timerCount(), 0u);
    EXPECT_FALSE(editor->GetWindow()->IsWindowVisible());
  }
  editor->release();
  frame->release();
  loop->release();
}

TEST(VstEditor, EngineGoesWhileTheEditorIsOpen) {
  EditorWorld world;
  auto* editor = MakeEditor(world);
  ASSERT_EQ(editor->attached(world.Host(), kPlatformTypeHWND), kResultOk);
  // Detaching first clears the engine's runtime window and stops the GUI timer. Only after that
  // may the engine be destroyed while the view stays attached.
  editor->DetachEngine();
  EXPECT_EQ(world.synth->GetRuntimeWindow(), nullptr);
  EXPECT_FALSE(editor->GetWindow()->IsGuiTimerRunning());
  world.synth.reset();
  // Runs pending headless window work after the engine is gone. The later onSize and removed calls
  // must still succeed without an engine.
  plat::HeadlessWindowBackend::PumpAll();
  ViewRect r{0, 0, 100, 100};
  EXPECT_EQ(editor->onSize(&r), kResultTrue);
  EXPECT_EQ(editor->removed(), kResultOk);
  editor->release();
}

TEST(VstEditor, HeadlessViewHandsOutItsPixels) {
  EditorWorld world;
  world.synth->GetRootModule()->SetZoom(1.5f);
  auto* editor = MakeEditor(world);
  IEditorPixels* pixels = nullptr;
  ASSERT_EQ(editor->queryInterface(IEditorPixels::iid, reinterpret_cast<void**>(&pixels)), kResultOk);
  int32 w = 0, h = 0;
  // Before attachment there are no pixels at all, so the answer is kResultFalse rather than
  // kInvalidArgument.
  EXPECT_EQ(pixels->getPixels(nullptr, 0, &w, &h), kResultFalse);  // not attached
  ASSERT_EQ(editor->attached(nullptr, kPlatformTypeHeadless), kResultOk);
  // A null buffer is refused, but the width and height are still reported so the caller can size
  // its buffer: 60 x 37 at scale 1.5.
  EXPECT_EQ(pixels->getPixels(nullptr, 0, &w, &h), kInvalidArgument);
  EXPECT_EQ(w, 60);
  EXPECT_EQ(h, 37);
  std::vector<uint32> buffer(size_t(w) * h);
  // A buffer of 10 entries is too small for 60 * 37 and is refused.
  EXPECT_EQ(pixels->getPixels(buffer.data(), 10, &w, &h), kInvalidArgument);
  ASSERT_EQ(pixels->getPixels(buffer.data(), int32(buffer.size()), &w, &h), kResultTrue);
  // Rows are w pixels wide, so the pixel at x 30, y 18 is index 18 * w + 30.
  EXPECT_EQ(buffer[size_t(18) * w + 30], kRed);
  EXPECT_NE(buffer[size_t(2) * w + 2], kRed);
  EXPECT_EQ(pixels->getPixels(buffer.data(), int32(buffer.size()), nullptr, &h), kInvalidArgument);
  pixels->release();
  EXPECT_EQ(editor->removed(), kResultOk);
  editor->release();
}

// Answers an area on output 0 and a number on output 1.
class PanelValues : public CInst {
 public:
  // Both outputs answer the same area and number whatever the stamp and index. Adding itself to
  // the parent's contents makes it wireable like any other child.
  PanelValues(CInstCustom* parent, CRectF r, float n) : CInst(0, nullptr, parent, 0, 0), area(r), number(n) {
    const int types[] = {8, 2};
    for (int i = 0; i < 2; ++i) {
      m_outputs.push_back(new CConnectorOut(this, i, 9, 2 * i));
      m_outputs.back()->SetType(types[i]);
    }
    parent->GetContents().AppendChild(this);
  }
  CRectF* R2L_GetArea(int32_t, int16_t) override { return &area; }
  float R2L_GetFloat(int32_t, int16_t) override { return number; }
  CRectF area;
  float number;
};

// Puts the event kind in the failure message so a refused event in a sequence can be identified.
void Send(IEditorInput* input, int32 kind, int32 x, int32 y, int32 delta = 0) {
  EditorInputEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.delta = delta;
  EXPECT_EQ(input->sendInput(&e), kResultTrue) << kind;
}

TEST(VstEditor, InputEventsDragTheKnobTurnTheWheelDropFilesAndLeaveTheFocusWithTheHost) {
  EditorWorld world(40, 25, CRectF{39, 24, 1, 1});
  // The registrars let AddChild create the components by their type ids.
  ComponentFactory::AddRegistrar(&RegisterInteractComponentCreators);
  ComponentFactory::AddRegistrar(&RegisterDrawComponentCreators);
  CInstCustom* m = world.module;
  // The knob: a mouse area over (0, 0, 20, 10) with a horizontal drag and a wheel behind it.
  CInst* area = m->AddChild(65, 2, 2);
  m->ConnectChildren(world.panel, area, 0, 0);
  auto* knobArea = new PanelValues(m, CRectF{0, 0, 20, 10}, 100);
  // The knob area's first output gives the rectangle (0, 0, 20, 10) to the mouse area.
  m->ConnectChildren(knobArea, area, 0, 1);
  CInst* drag = m->AddChild(110, 2, 2);
  m->ConnectChildren(area, drag, 0, 0);
  // The constant 100 from the knob area's second output feeds two inputs of the drag component.
  m->ConnectChildren(knobArea, drag, 1, 2);
  m->ConnectChildren(knobArea, drag, 1, 3);
  CInst* wheel = m->AddChild(1111, 2, 2);
  m->ConnectChildren(area, wheel, 0, 0);
  // The drop area over (20, 10, 20, 15).
  CInst* drop = m->AddChild(662, 2, 2);
  m->ConnectChildren(world.panel, drop, 0, 0);
  auto* dropArea = new PanelValues(m, CRectF{20, 10, 20, 15}, 0);
  m->ConnectChildren(dropArea, drop, 0, 1);

  ASSERT_TRUE(area && drag && wheel && drop);
  ASSERT_EQ(drag->GetTypeId(), 110);
  // At zoom 1 view coordinates equal panel coordinates. So (5, 5) lies in the knob's area and (30,
  // 15) in the drop area, which spans x 20 to 40 and y 10 to 25.
  world.synth->GetRootModule()->SetZoom(1.0f);  // one pixel a grid square
  auto* editor = MakeEditor(world);
  IEditorInput* input = nullptr;
  ASSERT_EQ(editor->queryInterface(IEditorInput::iid, reinterpret_cast<void**>(&input)), kResultOk);
  EditorInputEvent bad;
  // An unattached view answers kResultFalse, not kInvalidArgument, even for a default event.
  EXPECT_EQ(input->sendInput(&bad), kResultFalse);  // not attached
  ASSERT_EQ(editor->attached(nullptr, kPlatformTypeHeadless), kResultOk);
  EXPECT_EQ(input->parentHasFocus(), kResultTrue);

  // Drag from (5, 5) forty pixels to the right and out of the view, then release.
  const float before = drag->R2L_GetFloat(world.synth->NewEventStamp(), 0);
  Send(input, EditorInputEvent::kMove, 5, 5);
  Send(input, EditorInputEvent::kPress, 5, 5);
  EXPECT_EQ(input->parentHasFocus(), kResultTrue);  // the view handed the focus straight back
  // The moves run past the 40-pixel view to x 200. The release outside must still end the drag and
  // leave no mouse capture.
  for (int x = 10; x <= 45; x += 5) Send(input, EditorInputEvent::kMove, x, 5);
  Send(input, EditorInputEvent::kMove, 200, 5);
  Send(input, EditorInputEvent::kRelease, 200, 5);
  const float dragged = drag->R2L_GetFloat(world.synth->NewEventStamp(), 0);
  EXPECT_GT(dragged, before);
  EXPECT_EQ(GetCapture(), nullptr);

  // The wheel over the knob, one notch towards the user: it goes to the focus (the host's window)
  // and the wheel hook that the start-up installs brings it to the view under the cursor.
  ASSERT_NE(GetStartupHooks().installMessageHook, nullptr);
  GetStartupHooks().installMessageHook();
  Send(input, EditorInputEvent::kMove, 6, 6);
  // A delta of -120 is one notch and reads back as -1 on the wheel's output.
  Send(input, EditorInputEvent::kWheel, 6, 6, -120);
  EXPECT_EQ(wheel->R2L_GetFloat(world.synth->NewEventStamp(), 0), -1.0f);
  // The hook is taken out again so no later test gets wheel messages redirected.
  CSchematicWnd::RemoveWheelRedirectHook();

  // A file dropped on the drop area.
  const char* files[] = {"/samples/kick.wav"};
  // The drop lands at (30, 15) inside the drop area, whose output then holds the one dropped path.
  EditorInputEvent e;
  e.kind = EditorInputEvent::kDropFiles;
  e.x = 30;
  e.y = 15;
  e.fileCount = 1;
  e.files = files;
  ASSERT_EQ(input->sendInput(&e), kResultTrue);
  CStringArray* got = drop->R2L_GetStringArray(world.synth->NewEventStamp(), 0);
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0], "/samples/kick.wav");
  EXPECT_EQ(input->parentHasFocus(), kResultTrue);

  // Bad events are refused.
  const char* none[] = {nullptr};
  struct Bad {
    int32 kind, button, key, count;
    const char* const* names;
  };
  // Each case is refused with kInvalidArgument: an unknown kind, button 3, key 0 on key-down, key
  // 255 on key-up, and a drop with no files, a null name or more than kMaxDropFiles.
  for (const Bad& b : {Bad{99, 0, 0, 0, nullptr}, Bad{EditorInputEvent::kPress, 3, 0, 0, nullptr},
                       Bad{EditorInputEvent::kKeyDown, 0, 0, 0, nullptr}, Bad{EditorInputEvent::kKeyUp, 0, 255, 0, nullptr},
                       Bad{EditorInputEvent::kDropFiles, 0, 0, 0, files}, Bad{EditorInputEvent::kDropFiles, 0, 0, 1, none},
                       Bad{EditorInputEvent::kDropFiles, 0, 0, IEditorInput::kMaxDropFiles + 1, files}}) {
    EditorInputEvent x;
    x.kind = b.kind;
    x.button = b.button;
    x.key = b.key;
    x.fileCount = b.count;
    x.files = b.names;
    EXPECT_EQ(input->sendInput(&x), kInvalidArgument) << b.kind;
  }
  // A null event is refused the same way.
  EXPECT_EQ(input->sendInput(nullptr), kInvalidArgument);
  input->release();
  EXPECT_EQ(editor->removed(), kResultOk);
  editor->release();
}

}  // namespace
