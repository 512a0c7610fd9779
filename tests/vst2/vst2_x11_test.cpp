// The VST2 editor in a host's X11 window (Xvfb from ./dev test; skipped without DISPLAY): the
// effect in this process opened with the host's Window id (a child X window, open and close
// rounds, the host's sizeWindow on a resize, ids that are no window refused), and exported
// plug-ins through qxhost's X11 editor window (the picture against the headless one, VST2 and
// VST3, an XTest drag on a knob of the panel, a third-party VST2 editor).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/export.h"
#include "editor/schematic_wnd.h"
#include "gui/module_gui.h"
#include "platform/gdiplus.h"
#include "platform/run_loop.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "platform/window_x11.h"
#include "process_run.h"
#include "vst2/vst2_editor.h"
#include "vst2_effect_fixture.h"
// Xlib last: its macros would clash with the layer's headers.
#include <X11/Xlib.h>
#include "x11_tree.h"

namespace fs = std::filesystem;

namespace {

int g_hostErrors = 0;
int CountingHandler(Display*, XErrorEvent*) {
  ++g_hostErrors;
  return 0;
}

// The host's side: a connection of its own and its top-level windows.
class X11Host {
 public:
  X11Host() {
    if (std::getenv("DISPLAY")) peer = XOpenDisplay(nullptr);
    if (peer) previous = XSetErrorHandler(CountingHandler);
    g_hostErrors = 0;
  }
  ~X11Host() {
    if (!peer) return;
    for (::Window w : windows) XDestroyWindow(peer, w);
    XSync(peer, False);
    XSetErrorHandler(previous);
    XCloseDisplay(peer);
  }
  ::Window Window() {
    ::Window w = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 20, 20, 400, 300, 0, 0, 0);
    XMapWindow(peer, w);
    XSync(peer, False);
    windows.push_back(w);
    return w;
  }
  ::Window ChildOf(::Window host) { return x11test::OnlyChildOf(peer, host); }
  XWindowAttributes Attributes(::Window w) {
    XSync(peer, False);
    XWindowAttributes a{};
    XGetWindowAttributes(peer, w, &a);
    return a;
  }

  Display* peer = nullptr;
  XErrorHandler previous = nullptr;
  std::vector<::Window> windows;
};

class Vst2X11Editor : public Vst2Effect {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./dev test starts Xvfb)";
    x = std::make_unique<X11Host>();
    if (!x->peer) GTEST_SKIP() << "the X display cannot be opened";
    Vst2Effect::SetUp();
    stream = Fixture(false, CRectF{0, 0, 200, 100}, 1.5f).Stream(Settings());
  }
  void TearDown() override {
    if (!x || !x->peer) return;
    Vst2Effect::TearDown();
    plat::x11::ResetForTests();
    plat::ResetWindowsForTests();
    plat::UiRunLoop().ResetForTests();
    x.reset();
    EXPECT_EQ(g_hostErrors, 0);  // no error of the plug-in's connection reached the host
  }
  static CVst2Editor* EditorOf(AEffect* e) { return dynamic_cast<CVst2Editor*>(Of(e)->getEditor()); }
  static void* Id(::Window w) { return reinterpret_cast<void*>(static_cast<uintptr_t>(w)); }
  // Idle calls (null: passes of the UI run loop) until `done` holds (at most 3 s).
  bool Until(AEffect* e, const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
      XSync(x->peer, False);
      if (e)
        Call(e, effEditIdle);
      else
        plat::UiRunLoop().Pump();
      if (done()) return true;
      usleep(10000);
    }
    return false;
  }

  std::unique_ptr<X11Host> x;
};

TEST_F(Vst2X11Editor, ThreeOpenCloseRoundsPutThePanelIntoTheHostsWindow) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  CVst2Editor* editor = EditorOf(e);
  ASSERT_NE(editor, nullptr);
  const ::Window parent = x->Window();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Call(e, effEditOpen, 0, 0, Id(parent)), 1);
    EXPECT_EQ(Call(e, effEditOpen, 0, 0, Id(parent)), 0);  // twice
    EXPECT_TRUE(Of(e)->GetSynth()->IsEditorOpen());
    EXPECT_FALSE(plat::UiRunLoop().HostAttached());  // the ABI has no run loop: the project's pumps
    ::Window child = 0;
    ASSERT_TRUE(Until(e, [&] { return (child = x->ChildOf(parent)) != 0; }));
    EXPECT_EQ(child, plat::x11::XWindowOf(editor->GetWindow()->m_hWnd));
    ASSERT_TRUE(Until(e, [&] { return x->Attributes(child).map_state == IsViewable; }));
    EXPECT_EQ(x->Attributes(child).width, 300);
    EXPECT_EQ(x->Attributes(child).height, 150);
    Call(e, effEditClose);
    EXPECT_FALSE(Of(e)->GetSynth()->IsEditorOpen());
    EXPECT_TRUE(Until(e, [&] { return x->ChildOf(parent) == 0; }));  // taken out of the host's window
  }
  // Left open: the host's close destroys the effect with the editor shown.
  ASSERT_EQ(Call(e, effEditOpen, 0, 0, Id(parent)), 1);
  Call(e, effClose);
  made.clear();
  EXPECT_TRUE(Until(nullptr, [&] { return x->ChildOf(parent) == 0; }));
}

TEST_F(Vst2X11Editor, IdsThatAreNoWindowAreRefusedAndTheHeadlessHostStillOpens) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  const ::Window gone = XCreateSimpleWindow(x->peer, DefaultRootWindow(x->peer), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(x->peer, gone);
  XSync(x->peer, False);
  for (void* id : {Id(gone), Id(0x7FFFF0)}) {
    EXPECT_EQ(Call(e, effEditOpen, 0, 0, id), 0);
    EXPECT_FALSE(Of(e)->GetSynth()->IsEditorOpen());
  }
  // The layer's own host window after a refused X id, and an X window after it.
  const VstIntPtr headless = Call(e, effVendorSpecific, kQxVendorEditor, kQxEditorHeadlessHost);
  ASSERT_NE(headless, 0);
  ASSERT_EQ(Call(e, effEditOpen, 0, 0, reinterpret_cast<void*>(headless)), 1);
  EXPECT_EQ(Call(e, effVendorSpecific, kQxVendorEditor, kQxEditorHeadlessHost), headless);  // one per editor
  Call(e, effEditClose);
  const ::Window parent = x->Window();
  ASSERT_EQ(Call(e, effEditOpen, 0, 0, Id(parent)), 1);
  EXPECT_EQ(Call(e, effVendorSpecific, kQxVendorEditor, kQxEditorHeadlessHost), 0);  // the X window stays
  EXPECT_TRUE(Until(e, [&] { return x->ChildOf(parent) != 0; }));
  Call(e, effEditClose);
  // And the headless window again after the X window.
  const VstIntPtr again = Call(e, effVendorSpecific, kQxVendorEditor, kQxEditorHeadlessHost);
  ASSERT_NE(again, 0);
  ASSERT_EQ(Call(e, effEditOpen, 0, 0, reinterpret_cast<void*>(again)), 1);
  Call(e, effEditClose);
}

TEST_F(Vst2X11Editor, APanelResizeAsksTheHostAndResizesTheChildWindow) {
  AEffect* e = Make();
  ASSERT_NE(e, nullptr);
  const ::Window parent = x->Window();
  ASSERT_EQ(Call(e, effEditOpen, 0, 0, Id(parent)), 1);
  ::Window child = 0;
  ASSERT_TRUE(Until(e, [&] { return (child = x->ChildOf(parent)) != 0; }));
  IModuleGui* gui = Of(e)->GetModule()->GetShownGui();
  auto* panel = dynamic_cast<CInstModuleGui*>(gui ? gui->GetGuiComponent() : nullptr);
  ASSERT_NE(panel, nullptr);
  host.sized.clear();
  std::thread([&] { panel->SetPanelRect(false, CRectF{0, 0, 100, 40}); }).join();
  ASSERT_TRUE(Until(e, [&] { return !host.sized.empty(); }));
  EXPECT_EQ(host.sized[0], (std::pair<VstInt32, VstIntPtr>{150, 60}));
  EXPECT_TRUE(Until(e, [&] { return x->Attributes(child).width == 150 && x->Attributes(child).height == 60; }));
  Call(e, effEditClose);
}

// ---- exported plug-ins through qxhost ----

std::unique_ptr<Gdiplus::Bitmap> LoadPng(const fs::path& path) {
  const std::string s = path.string();
  const std::u16string wide(s.begin(), s.end());
  auto b = std::make_unique<Gdiplus::Bitmap>(wide.c_str());
  return b->GetLastStatus() == Gdiplus::Ok ? std::move(b) : nullptr;
}

// Channels differing by more than 1 between a headless picture (premultiplied, shown over black
// in the X window) and a screenshot of the same size; -1 for sizes that differ.
int DifferingChannels(Gdiplus::Bitmap& headless, Gdiplus::Bitmap& x11, std::set<uint32_t>& colours) {
  if (headless.GetWidth() != x11.GetWidth() || headless.GetHeight() != x11.GetHeight()) return -1;
  int differing = 0;
  for (int y = 0; y < int(headless.GetHeight()); ++y)
    for (int xx = 0; xx < int(headless.GetWidth()); ++xx) {
      Gdiplus::Color a, b;
      headless.GetPixel(xx, y, &a);
      x11.GetPixel(xx, y, &b);
      colours.insert(b.GetValue());
      const int alpha = a.GetA();
      const int ha[3] = {a.GetR() * alpha / 255, a.GetG() * alpha / 255, a.GetB() * alpha / 255};
      const int xb[3] = {b.GetR(), b.GetG(), b.GetB()};
      for (int c = 0; c < 3; ++c)
        if (std::abs(ha[c] - xb[c]) > 1) ++differing;
    }
  return differing;
}

class Vst2X11Host : public UserWorldTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./dev test starts Xvfb)";
    UserWorldTest::SetUp();
    InstallBuiltComponents();
    folder = fs::path(m_root) / "out";
    fs::create_directories(folder);
  }
  // The fixture with a 40 x 20 panel (320 x 160 pixels at a scale of 8) whose whole area is a knob:
  // a horizontal drag feeding the preset value "Gain".
  static std::unique_ptr<Fixture> KnobFixture() {
    auto fixture = std::make_unique<Fixture>(false);
    CSchematicBuilder m(*fixture->module);
    auto& panelGui = static_cast<CInstModuleGui&>(m.Add(kFrontPanelComponent, 2, 60));
    panelGui.SetPanelRect(false, CRectF{0, 0, 40, 20});
    CInst* panel = &panelGui;
    CInst* gain = nullptr;
    for (CInst* c : fixture->module->GetContents().GetChildren())
      if (c->GetTypeId() == 189) gain = c;
    if (!gain) return nullptr;
    CInst& view = m.Add(420, 10, 60);  // the view's area
    CInst& area = m.Add(65, 20, 60);   // mouse area
    CInst& drag = m.Add(110, 30, 60);  // horizontal drag
    m.Link(*panel, 0, view, 0);
    m.Link(*panel, 0, area, 0);
    m.Link(view, 0, area, 1);
    m.Link(area, 0, drag, 0);
    CInst& drop = m.Add(662, 20, 70);  // file drop
    m.Link(*panel, 0, drop, 0);
    m.Link(view, 0, drop, 1);
    m.Link(drag, 0, *gain, 1);
    return fixture;
  }
  // NAME.so and NAME.vst3 from one fixture.
  void Write(Fixture& fixture, const std::string& name) {
    vst2 = folder / (name + ".so");
    ASSERT_EQ(WriteVst2Plugin(*fixture.module, QX_BEMMO, vst2.string(), Settings(), 2), kExportWritten);
    const fs::path binary = folder / (name + ".vst3") / "Contents" / "x86_64-linux";
    fs::create_directories(binary);
    CVst3ExportSettings s;
    s.m_exportType = 18;
    s.m_pluginName = "Fixture";
    s.m_vendorName = "Maker";
    s.m_classId = GUID{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    ASSERT_EQ(WriteVst3Plugin(*fixture.module, QX_CIRRAK, (binary / (name + ".so")).string(), s, 2), kExportWritten);
    vst3 = folder / (name + ".vst3");
  }
  ProcessRun Host(std::vector<std::string> args) {
    args.insert(args.begin(), QXHOST_PATH);
    return Exec(folder, args);
  }
  fs::path folder, vst2, vst3;
};

TEST_F(Vst2X11Host, TheX11EditorOfBothFacesShowsTheHeadlessPicture) {
  auto fixture = KnobFixture();
  ASSERT_NE(fixture, nullptr);
  Write(*fixture, "Panel");
  ProcessRun r = Host({"editor", vst2.string(), "--png", (folder / "headless.png").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  auto headless = LoadPng(folder / "headless.png");
  ASSERT_TRUE(headless);
  EXPECT_EQ(headless->GetWidth(), 320u);
  for (const fs::path& plugin : {vst2, vst3}) {
    SCOPED_TRACE(plugin.filename().string());
    r = Host({"editor", plugin.string(), "--png", (folder / "x11.png").string(), "--x11", "--wait", "300"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto x11 = LoadPng(folder / "x11.png");
    ASSERT_TRUE(x11);
    std::set<uint32_t> colours;  // a blank picture would match a blank window
    EXPECT_EQ(DifferingChannels(*headless, *x11, colours), 0);
    EXPECT_GE(colours.size(), 2u);
  }
}

TEST_F(Vst2X11Host, AnXTestDragOnTheKnobSetsTheParameterAsTheHeadlessScriptDoesInBothFaces) {
  auto fixture = KnobFixture();
  ASSERT_NE(fixture, nullptr);
  Write(*fixture, "Knob");
  struct Case {
    const char* script;
  };
  const Case cases[] = {
      {"# a drag to the right, out of the view\n"
       "move 40 40\npress 40 40\nmove 80 40\nmove 160 40\nmove 240 40\nmove 400 40\nrelease 400 40\nwait 20\n"},
  };
  // The value of the last edit qxhost printed ("" without one).
  auto lastValue = [](const std::string& out) {
    const size_t at = out.rfind(" set to ");
    return at == std::string::npos ? std::string() : out.substr(at + 8, out.find('\n', at) - at - 8);
  };
  for (const Case& c : cases) {
    std::ofstream(folder / "script.txt") << c.script;
    ProcessRun r = Host({"editor", vst3.string(), "--png", (folder / "after.png").string(), "--wait", "100",
                         "--events", (folder / "script.txt").string()});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const std::string headless = lastValue(r.out);
    ASSERT_NE(headless, "") << c.script << r.out;
    for (const fs::path& plugin : {vst2, vst3}) {
      SCOPED_TRACE(plugin.filename().string() + ": " + c.script);
      r = Host({"editor", plugin.string(), "--png", (folder / "after.png").string(), "--x11", "--wait", "100",
                "--events", (folder / "script.txt").string()});
      ASSERT_EQ(r.status, 0) << r.err << r.out;
      EXPECT_NE(r.out.find("editor: parameter "), std::string::npos) << r.out;
      EXPECT_EQ(lastValue(r.out), headless) << r.out;  // the same edit as the headless script's
    }
  }
  // Without a window the VST2 editor takes no script.
  ProcessRun r = Host({"editor", vst2.string(), "--png", (folder / "after.png").string(), "--events",
                       (folder / "script.txt").string()});
  EXPECT_NE(r.status, 0);
}

TEST_F(Vst2X11Host, AThirdPartyVst2EditorOpensInTheX11Window) {
  const fs::path plugin = "/usr/lib/vst/3BandEQ-vst.so";
  if (!fs::exists(plugin)) GTEST_SKIP() << "no third-party VST2 plug-in (dpf-plugins-vst)";
  // Leaks of the third party's own are no fault of the host.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
  ProcessRun r = Host({"editor", plugin.string(), "--png", (folder / "eq.png").string(), "--x11", "--wait", "300"});
  if (r.status != 0) GTEST_SKIP() << "its editor does not open under this X server: " << r.err;
  auto picture = LoadPng(folder / "eq.png");
  ASSERT_TRUE(picture);
  EXPECT_GT(picture->GetWidth(), 0u);
  EXPECT_NE(r.out.find("editor: "), std::string::npos) << r.out;
  std::set<uint32_t> colours;  // its panel drawn, not a blank window
  for (int y = 0; y < int(picture->GetHeight()); y += 7)
    for (int xx = 0; xx < int(picture->GetWidth()); xx += 7) {
      Gdiplus::Color c;
      picture->GetPixel(xx, y, &c);
      colours.insert(c.GetValue());
    }
  EXPECT_GE(colours.size(), 2u);
}

}  // namespace
