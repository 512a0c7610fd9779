// The plug-in's editor host: sizes at the display scale, the host's resizing both ways, the
// platform types and bad calls, the lifecycle with the host's run loop, and the painted pixels.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "../../editor/window/editor_fixture.h"
#include "editor/schematic_wnd.h"
#include "engine/startup.h"
#include "host/vst_editor.h"
#include "platform/vst3/host.h"

using namespace Vst;

namespace {

// Passes the engine's panel-size change to the editor, as the instance does.
struct ResizingPlugin : IVstPlugin {
  CVst3Editor* editor = nullptr;
  void ResizeEditor() override {
    if (editor) editor->ResizeHostView();
  }
};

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
  const Case cases[] = {
      {300, 200, 1.5f, 450, 300},
      {301, 10, 1.25f, 376, 12},
      {40, 25, 0.0f, 40, 25},        // no usable scale: 1
      {40, 25, NAN, 40, 25},
      {100000, 25, 1.0f, CSchematicWnd::kMaxLayerSide, 25},
  };
  for (const Case& c : cases) {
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
  world.panel->SetPanelRect(false, CRectF{0, 0, 250, 150});  // a change the frame hears of
  EXPECT_EQ(frame->resizeCount(), 1);
  EXPECT_EQ(editor->GetRequestedRect().right, 500);
  EXPECT_EQ(editor->onSize(&asked), kResultTrue);
  EXPECT_EQ(world.panel->GetPanelRect().w, 300.0f);
  EXPECT_EQ(world.panel->GetPanelRect().h, 200.0f);
  EXPECT_EQ(SizeOf(editor).right, 600);
  EXPECT_EQ(SizeOf(editor).bottom, 400);
  EXPECT_EQ(frame->resizeCount(), 1);  // none from inside onSize
  RECT client;
  GetClientRect(editor->GetWindow()->m_hWnd, &client);
  EXPECT_EQ(client.right, 600);

  for (bool on : {false, true}) {
    g_pluginInfo.m_hostEditorResizing = on;
    EXPECT_EQ(editor->canResize(), on ? kResultTrue : kResultFalse);
  }
  g_pluginInfo.m_hostEditorResizing = false;
  EXPECT_EQ(editor->removed(), kResultOk);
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
  EXPECT_EQ(editor->attached(reinterpret_cast<void*>(0x1234), kPlatformTypeHWND), kResultFalse);
  EXPECT_FALSE(world.synth->IsEditorOpen());

  HWND host = world.Host();
  ASSERT_EQ(editor->attached(host, kPlatformTypeHWND), kResultOk);
  EXPECT_EQ(editor->attached(host, kPlatformTypeHWND), kResultFalse);  // twice
  EXPECT_EQ(editor->onSize(nullptr), kResultTrue);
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
  plat::vst3::RunLoop* loop = new plat::vst3::RunLoop([] { return uint64_t(0); });
  plat::vst3::PlugFrame* frame = new plat::vst3::PlugFrame(loop);
  editor->setFrame(frame);
  HWND host = world.Host();
  CSchematicWnd* window = nullptr;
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
  editor->DetachEngine();
  EXPECT_EQ(world.synth->GetRuntimeWindow(), nullptr);
  EXPECT_FALSE(editor->GetWindow()->IsGuiTimerRunning());
  world.synth.reset();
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
  EXPECT_EQ(pixels->getPixels(nullptr, 0, &w, &h), kResultFalse);  // not attached
  ASSERT_EQ(editor->attached(nullptr, kPlatformTypeHeadless), kResultOk);
  EXPECT_EQ(pixels->getPixels(nullptr, 0, &w, &h), kInvalidArgument);
  EXPECT_EQ(w, 60);
  EXPECT_EQ(h, 37);
  std::vector<uint32> buffer(size_t(w) * h);
  EXPECT_EQ(pixels->getPixels(buffer.data(), 10, &w, &h), kInvalidArgument);
  ASSERT_EQ(pixels->getPixels(buffer.data(), int32(buffer.size()), &w, &h), kResultTrue);
  EXPECT_EQ(buffer[size_t(18) * w + 30], kRed);
  EXPECT_NE(buffer[size_t(2) * w + 2], kRed);
  EXPECT_EQ(pixels->getPixels(buffer.data(), int32(buffer.size()), nullptr, &h), kInvalidArgument);
  pixels->release();
  EXPECT_EQ(editor->removed(), kResultOk);
  editor->release();
}

}  // namespace
