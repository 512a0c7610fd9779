// The VST2 editor through the effect's AEffect record: its size before the first open, open and
// close rounds on the headless host window with the painted pixels, the calls a host gets wrong,
// and the engine's size change posted from another thread.
#include <gtest/gtest.h>

#include <thread>

#include "editor/schematic_wnd.h"
#include "platform/run_loop.h"
#include "platform/vst2/editor_pixels.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "vst2/vst2_editor.h"
#include "vst2_effect_fixture.h"

namespace {

class Vst2Editor : public Vst2Effect {
 protected:
  void SetUp() override {
    Vst2Effect::SetUp();
    stream = Fixture(false, CRectF{0, 0, 200, 100}, 1.5f).Stream(Settings());
  }
  void TearDown() override {
    Vst2Effect::TearDown();
    plat::ResetWindowsForTests();
    plat::UiRunLoop().ResetForTests();
  }
  static CVst2Editor* EditorOf(AEffect* e) { return dynamic_cast<CVst2Editor*>(Of(e)->getEditor()); }
  static HWND HostWindow(AEffect* e) {
    return reinterpret_cast<HWND>(Call(e, effVendorSpecific, kQxVendorEditor, kQxEditorHeadlessHost));
  }
  static VstIntPtr Pixels(AEffect* e, QxEditorPixels& request) {
    return Call(e, effVendorSpecific, kQxVendorEditor, kQxEditorPixels, &request);
  }
};

TEST_F(Vst2Editor, TheRectangleIsThePanelTimesItsScaleBeforeTheFirstOpen) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->flags & effFlagsHasEditor, 0);
  ERect* rect = nullptr;
  ASSERT_EQ(Call(e, effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->right, 300);
  EXPECT_EQ(rect->bottom, 150);
  EXPECT_FALSE(Of(e)->GetSynth()->IsEditorOpen());
  EXPECT_EQ(Call(e, effEditGetRect, 0, 0, nullptr), 0);
}

TEST_F(Vst2Editor, ThreeOpenCloseRoundsShowThePanelInTheHostWindow) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  CVst2Editor* editor = EditorOf(e);
  ASSERT_NE(editor, nullptr);
  Call(e, effEditClose);  // never opened: nothing happens
  const HWND host = HostWindow(e);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(HostWindow(e), host);  // one per editor
  QxEditorPixels none{nullptr, 0, -1, -1};
  EXPECT_EQ(Pixels(e, none), 0);  // not open
  EXPECT_EQ(none.width, 0);
  CSchematicWnd* window = editor->GetWindow();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Call(e, effEditOpen, 0, 0, host), 1);
    EXPECT_EQ(Call(e, effEditOpen, 0, 0, host), 0);  // twice
    EXPECT_TRUE(Of(e)->GetSynth()->IsEditorOpen());
    EXPECT_TRUE(plat::UiRunLoop().HostAttached());  // the idle calls pump from now on
    EXPECT_EQ(editor->GetWindow(), window);         // the same window every time
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(::GetParent(window->m_hWnd), host);
    Call(e, effEditIdle);
    QxEditorPixels size{nullptr, 0, 0, 0};
    EXPECT_EQ(Pixels(e, size), 0);  // the size only
    ASSERT_EQ(size.width, 300);
    ASSERT_EQ(size.height, 150);
    std::vector<uint32_t> pixels(size_t(300) * 150, 0);
    QxEditorPixels small{pixels.data(), 10, 0, 0};
    EXPECT_EQ(Pixels(e, small), 0);
    QxEditorPixels copy{pixels.data(), int32_t(pixels.size()), 0, 0};
    EXPECT_EQ(Pixels(e, copy), 1);
    EXPECT_NE(pixels[size_t(75) * 300 + 150], 0u);  // the panel painted opaque
    Call(e, effEditClose);
    EXPECT_FALSE(Of(e)->GetSynth()->IsEditorOpen());
    EXPECT_FALSE(plat::UiRunLoop().HostAttached());
    EXPECT_FALSE(window->IsWindowVisible());
    EXPECT_EQ(Pixels(e, copy), 0);
  }
  EXPECT_EQ(Call(e, effVendorSpecific, kQxVendorEditor, kQxEditorPixels, nullptr), 0);
  // Left open: the host's close destroys the effect with the editor shown.
  ASSERT_EQ(Call(e, effEditOpen, 0, 0, host), 1);
  Call(e, effClose);
  made.clear();
  EXPECT_FALSE(plat::UiRunLoop().HostAttached());
}

TEST_F(Vst2Editor, OpenRefusesWhatIsNoWindowAndUnknownVendorCallsAnswerZero) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  for (void* parent : {static_cast<void*>(nullptr), reinterpret_cast<void*>(0x1234)}) {
    EXPECT_EQ(Call(e, effEditOpen, 0, 0, parent), 0);
    EXPECT_FALSE(Of(e)->GetSynth()->IsEditorOpen());
  }
  EXPECT_EQ(Call(e, effVendorSpecific, kQxVendorEditor, 99), 0);
  EXPECT_EQ(Call(e, effVendorSpecific, 0x12345678, kQxEditorHeadlessHost), 0);
}

TEST_F(Vst2Editor, ASizeChangeFromAnotherThreadReachesTheHostOnTheNextIdleCall) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(Call(e, effEditOpen, 0, 0, HostWindow(e)), 1);
  IModuleGui* gui = Of(e)->GetModule()->GetShownGui();
  auto* panel = dynamic_cast<CInstModuleGui*>(gui ? gui->GetGuiComponent() : nullptr);
  ASSERT_NE(panel, nullptr);
  host.sized.clear();
  // The panel's new size makes the engine ask for the editor's.
  std::thread([&] { panel->SetPanelRect(false, CRectF{0, 0, 100, 40}); }).join();
  EXPECT_TRUE(host.sized.empty());  // waits for the UI thread
  Call(e, effEditIdle);
  ASSERT_EQ(host.sized.size(), 1u);
  EXPECT_EQ(host.sized[0], (std::pair<VstInt32, VstIntPtr>{150, 60}));
  RECT client{};
  ::GetClientRect(EditorOf(e)->GetWindow()->m_hWnd, &client);
  EXPECT_EQ(client.right, 150);
  EXPECT_EQ(client.bottom, 60);
  // Posted, then the effect goes before the UI thread runs it: nothing is left to run.
  std::thread([&] { Of(e)->ResizeEditor(); }).join();
  Call(e, effClose);
  made.clear();
  plat::UiRunLoop().Pump();
}

}  // namespace
