#include <gtest/gtest.h>

#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "model/connector.h"
#include "model/link.h"
#include "model/module_proxy.h"
#include "model/mouse_event.h"
#include "model/records.h"
#include "model/wireless.h"
#include "panel_fixture.h"

namespace {

constexpr int kFront = 1191;
constexpr int kProperties = 1192;

TEST(ModulePanels, ShownGuiFollowsTheGuisInside) {
  PanelFixture f;
  CInstCustom* m = f.module;
  CInstModuleGui* front = f.AddGui(kFront);
  EXPECT_EQ(m->GetShownGui(), front);
  EXPECT_EQ(m->GetSecondGui(), front);

  // A properties panel joins without replacing the front panel.
  CInstModuleGui* props = f.AddGui(kProperties);
  EXPECT_EQ(m->GetShownGui(), front);
  EXPECT_EQ(m->GetPropertiesPanelGui(), props);
  EXPECT_EQ(m->CountFrontPanelGuis(), 1);

  m->SetPropertiesPinned(true);
  m->ShowPropertiesPanel();
  EXPECT_EQ(m->GetShownGui(), props);
  EXPECT_EQ(m->GetSecondGui(), front);
  EXPECT_TRUE(m->IsModuleGuiPropertiesPanel());
  EXPECT_FALSE(m->IsPropertiesPinned());

  // Removing the properties panel shows the front panel that waited behind it.
  f.Remove(props);
  EXPECT_EQ(m->GetShownGui(), front);

  // The front panel switch toggles between nothing and the front panel.
  m->ShowFrontPanel();
  EXPECT_EQ(m->GetShownGui(), nullptr);
  EXPECT_EQ(m->GetSecondGui(), nullptr);
  m->ShowFrontPanel();
  EXPECT_EQ(m->GetShownGui(), front);

  // A properties panel added behind a front panel, then the front panel removed: nothing shown.
  props = f.AddGui(kProperties);
  f.Remove(front);
  EXPECT_EQ(m->GetShownGui(), nullptr);
  EXPECT_EQ(m->GetSecondGui(), nullptr);
  m->ShowPropertiesPanel();
  EXPECT_EQ(m->GetShownGui(), props);
}

TEST(ModulePanels, TheShownGuiGivesTheBoxItsSize) {
  PanelFixture f;
  CInstCustom* m = f.module;
  m->SetBoxSize(9, 5);
  CInstModuleGui* front = f.AddGui(kFront);
  EXPECT_EQ(m->GetBoxWidth(), 6);
  EXPECT_EQ(m->GetBoxHeight(), 3);
  // The panel's right and bottom edges lie on the margin and follow a resize.
  m->ResizeBox(12.0f, 5.0f);
  EXPECT_EQ(front->GetPanelWidth(), 10.0f);
  EXPECT_EQ(front->GetInnerRect(), (CRectF{1, 1, 6, 3}));
  m->ShowFrontPanel();
  EXPECT_EQ(m->GetBoxWidth(), 9);
}

TEST(ModulePanels, PanelQueriesGoToTheChosenGui) {
  PanelFixture f;
  CInstCustom* m = f.module;
  CGuiItemList items;
  EXPECT_FALSE(m->ForwardPanelCommand(items, true, false));
  EXPECT_TRUE(m->QueryModuleGui());
  EXPECT_EQ(m->GetFrontPanelRect(), CRectF{});

  // A nested panel down the front panel's View output is one of its items.
  CInstModuleGui* front = f.AddGui(kFront);
  auto* nested = new CInstModuleGui(kFront, &f.synth, m, 10, 10, false);
  m->GetContents().AppendChild(nested);
  m->ConnectChildren(front, nested, 0, 0);
  EXPECT_TRUE(m->ForwardPanelCommand(items, true, false));
  ASSERT_EQ(items.GetCount(), 1u);
  EXPECT_EQ(items.GetAt(0), nested);
  CGuiItemList none;
  EXPECT_FALSE(m->ForwardPanelCommand(none, false, true));  // no properties panel

  EXPECT_TRUE(m->FrontPanelFlag());
  m->SetFrontPanelFlag(false);
  EXPECT_FALSE(front->GetEditorFlag());
  EXPECT_TRUE(m->TestFrontPanelFlags(4));
  m->InvalidateFrontPanel(CRectF{2, 1, 1, 1});
  EXPECT_FALSE(m->TestFrontPanelFlags(1));
  EXPECT_TRUE(m->ContainsPoint(2.5f, 1.5f));
  EXPECT_FALSE(m->ContainsPoint(1.5f, 1.5f));
}

TEST(ModulePanels, PropertyTreeWalks) {
  // Components that answer as property editors, counted per walk.
  struct Editor : CInst {
    int created = 0, detached = 0, triggered = 0;
    bool building = false;
    Editor(CInstCustom* parent) : CInst(0, nullptr, parent, 0, 0) {}
    bool IsPropertyEnabled() override { return true; }
    void CreatePropertyGui() override {
      ++created;
      building = GetSynth()->GetRuntimeRegistry()->IsPropertyBuilding();
    }
    void DetachPropertyTarget() override { ++detached; }
    void TriggerPropertyTarget() override { ++triggered; }
  };
  PanelFixture f;
  CInstCustom* m = f.module;
  auto* plain = static_cast<CInstCustom*>(m->AddChild(1, 5, 5));
  auto* withPanel = static_cast<CInstCustom*>(m->AddChild(1, 5, 15));
  f.AddGui(kProperties, withPanel);
  auto* inPlain = new Editor(plain);
  plain->GetContents().AppendChild(inPlain);
  auto* inPanel = new Editor(withPanel);
  withPanel->GetContents().AppendChild(inPanel);
  auto* last = new Editor(m);
  m->GetContents().AppendChild(last);

  f.AddGui(kFront);
  f.AddGui(kProperties);
  m->ShowPropertiesPanel();
  // Built in the whole tree, with the flag raised to the last one; lowered afterwards.
  EXPECT_EQ(inPlain->created + inPanel->created + last->created, 3);
  EXPECT_TRUE(last->building);
  EXPECT_FALSE(f.synth.GetRuntimeRegistry()->IsPropertyBuilding());
  EXPECT_EQ(last->triggered, 1);
  EXPECT_EQ(inPanel->triggered, 1);

  // Leaving the properties panel detaches them, except inside a module with its own.
  m->ShowPropertiesPanel();
  EXPECT_EQ(last->detached, 1);
  EXPECT_EQ(inPlain->detached, 1);
  EXPECT_EQ(inPanel->detached, 0);
}

// The saved record of a module, and the offset of its GUI mode byte.
struct Saved {
  Bytes bytes;
  size_t modeAt;
};
Saved SaveModule(CInstCustom* m) {
  Saved s;
  s.bytes = WriteAll([&](CArchive& ar) { m->SaveToArchive(ar); });
  const Bytes contents = WriteAll([&](CArchive& ar) { m->GetContents().Save(ar); });
  // type id, zoom, view, empty label, x and y, contents, box, flags.
  s.modeAt = 2 + 4 + 8 + 1 + 4 + contents.size() + 8 + 1;
  return s;
}

CInstCustom* LoadModule(PanelFixture& f, const Bytes& bytes, size_t* left = nullptr) {
  auto* m = new CInstCustom(1, &f.synth, f.synth.GetRootModule(), 0, 0);
  f.synth.GetRootModule()->GetContents().AppendChild(m);
  const size_t rest = Read(bytes, [&](CArchive& ar) {
    uint16_t typeId;
    ar >> typeId;
    m->LoadFromArchive(ar, GetSchematicVersion());
  });
  if (left) *left = rest;
  return m;
}

TEST(ModulePanels, GuiModeIsWrittenAndReadBack) {
  struct Case {
    const char* name;
    bool front, props;
    int showFront, showProps;  // how often each switch is used
    uint8_t mode;
    bool shownIsProps, shownNone, second;
  };
  const Case cases[] = {
      {"nothing shown", true, false, 1, 0, 0, false, true, false},
      {"front panel", true, true, 0, 0, 254, false, false, true},
      {"properties alone", false, true, 0, 0, 1, true, false, false},
      {"properties before front", true, true, 0, 1, 3, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelFixture f;
    if (c.front) f.AddGui(kFront);
    if (c.props) f.AddGui(kProperties);
    for (int i = 0; i < c.showFront; ++i) f.module->ShowFrontPanel();
    for (int i = 0; i < c.showProps; ++i) f.module->ShowPropertiesPanel();
    const Saved s = SaveModule(f.module);
    ASSERT_LT(s.modeAt, s.bytes.size());
    EXPECT_EQ(s.bytes[s.modeAt], c.mode);

    size_t left = 1;
    CInstCustom* copy = LoadModule(f, s.bytes, &left);
    EXPECT_EQ(left, 0u);
    IModuleGui* shown = copy->GetShownGui();
    EXPECT_EQ(shown == nullptr, c.shownNone);
    if (shown) {
      EXPECT_EQ(shown->IsWideVariant(), c.shownIsProps);
    }
    EXPECT_EQ(copy->GetSecondGui() != nullptr, c.second);
    if (c.second) {
      EXPECT_EQ(copy->GetSecondGui(), copy->GetFrontPanelGui());
    }
    EXPECT_EQ(SaveModule(copy).bytes, s.bytes);
  }
}

TEST(ModulePanels, MenuAvailability) {
  struct Case {
    const char* name;
    bool front, props;
    bool frontAvailable, propsAvailable;
  };
  const Case cases[] = {
      {"no GUIs", false, false, true, true},
      {"properties panel only", false, true, true, false},
      {"front panel only", true, false, false, true},
      {"both", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelFixture f;
    if (c.front) f.AddGui(kFront);
    if (c.props) f.AddGui(kProperties);
    EXPECT_EQ(f.module->IsFrontPanelAvailable(), c.frontAvailable);
    EXPECT_EQ(f.module->IsPropertiesAvailable(), c.propsAvailable);
  }
}

}  // namespace

namespace {

TEST(ModuleProxies, APanelOfTheModuleSwitchesItsProxyOffUntilItGoes) {
  struct Case {
    int guiType;
    bool panelProxy;  // else the properties proxy
    bool hiddenFirst;
  };
  const Case cases[] = {
      {kFront, true, false},
      {kFront, true, true},
      {kProperties, false, false},
      {kProperties, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.guiType << (c.hiddenFirst ? " hidden" : ""));
    PanelFixture f;
    CInstCustom* m = f.module;
    auto on = [&] { return c.panelProxy ? m->IsPanelProxyOn() : m->IsPropertiesProxyOn(); };
    if (c.panelProxy) {
      m->EnsurePanelProxy();
    } else {
      m->EnsurePropertiesProxy();
    }
    ASSERT_TRUE(on());
    IModuleGui* proxyGui = c.panelProxy ? m->GetPanelProxyGui() : m->GetPropertiesProxyGui();
    ASSERT_NE(proxyGui, nullptr);
    EXPECT_TRUE(proxyGui->IsProxyGui());
    EXPECT_TRUE(m->ModuleGuis().empty());
    EXPECT_TRUE(m->GetContents().GetChildren().empty());
    EXPECT_TRUE(m->GetContents().GetLinks().empty());
    EXPECT_TRUE(c.panelProxy ? m->IsFrontPanelAvailable() : m->IsPropertiesAvailable());
    if (c.hiddenFirst) {
      if (c.panelProxy) {
        m->HidePanelProxy();
      } else {
        m->HidePropertiesProxy();
      }
      EXPECT_FALSE(on());
    }

    CInstModuleGui* own = f.AddGui(c.guiType);
    EXPECT_FALSE(on());
    EXPECT_FALSE(c.panelProxy ? m->IsFrontPanelAvailable() : m->IsPropertiesAvailable());
    // A proxy that was on comes back when the module's own panel goes; a hidden one does not.
    f.Remove(own);
    EXPECT_EQ(on(), !c.hiddenFirst);
    // Ensuring again never builds a second proxy.
    CModulePanelProxy* before = m->GetPanelProxy();
    if (c.panelProxy) m->EnsurePanelProxy();
    EXPECT_EQ(m->GetPanelProxy(), before);
  }
}

TEST(ModuleProxies, TheProxyChainLinksTheViewThrough) {
  PanelFixture f;
  CInstCustom* m = f.module;
  m->EnsurePanelProxy();
  CModulePanelProxy* p = m->GetPanelProxy();
  CInst* gui = p->GetGui()->GetGuiComponent();
  EXPECT_EQ(p->GetLinkToGui()->GetSource(), p->GetReceiver()->GetOutputConnector(0));
  EXPECT_EQ(p->GetLinkToGui()->GetDestination(), gui->GetInputConnector(0));
  EXPECT_EQ(p->GetLinkFromGui()->GetDestination(), p->GetSender()->GetInputConnector(0));
  EXPECT_EQ(p->GetSender()->GetInputConnector(0)->GetType(), 7);
  EXPECT_EQ(p->GetReceiver()->GetOutputConnector(0)->GetType(), 7);
  // Off, the links leave both ends; on again, they are back and still outside the link list.
  m->HidePanelProxy();
  EXPECT_FALSE(gui->GetInputConnector(0)->IsLinked());
  EXPECT_FALSE(gui->GetOutputConnector(0)->IsLinked());
  m->EnsurePanelProxy();
  EXPECT_TRUE(gui->GetInputConnector(0)->IsLinked());
  EXPECT_TRUE(p->GetSender()->GetInputConnector(0)->IsLinked());
  EXPECT_TRUE(m->GetContents().GetLinks().empty());

  m->EnsurePropertiesProxy();
  EXPECT_EQ(m->GetPropertiesProxy()->GetSender()->GetLabel(), "Properties");
  EXPECT_TRUE(m->IsPropertiesProxySender(m->GetPropertiesProxy()->GetSender()));
  EXPECT_FALSE(m->IsPropertiesProxySender(p->GetSender()));
}

}  // namespace

namespace {

// A module record (after its type id) with no children: position, box, mode 0; the panel proxy
// record given; module bits 1 (pinned).
Rec ModuleWithPanelProxy(int version, const Rec& contents, const Rec& proxy, unsigned mode = 0) {
  Rec r;
  r.f32(8.0f).f32(0).f32(0).str("");
  if (version < 121) {
    r.u8(4).u8(5);
  } else {
    r.u16(4).u16(5);
  }
  r.add(contents).i32(5).i32(4).u8(0).u8(mode).u8(1).add(proxy).u8(0).u8(1);
  if (version >= 101) r.u8(0);
  return r;
}

Rec EmptyContents(int version) { return version >= 78 ? Rec().u8(0).u16(0) : Rec().u8(0).u8(0); }

// A front panel's payload: before 155 an int32 box and no anchor byte; all edges on the margin.
Rec PanelPayload(int version) {
  Rec r;
  r.f32(0).f32(0);
  if (version < 155) return r.i32(6).i32(3).u8(0x0F).u8(1);
  return r.f32(6).f32(3).u8(0).u8(0x0F).u8(1);
}

TEST(ModuleProxyRecords, VersionThresholdsOfThePanelProxy) {
  struct Case {
    int version;
    bool collecting, ownFrontPanel;
    int16_t number;  // of the receiver after loading
  };
  const Case cases[] = {
      {60, false, false, 30000},  // no stored number: the new receiver's 20000, moved on
      {61, false, false, 10005},
      {100, false, false, 10005},
      {101, false, false, 10005},
      {101, true, false, 5},  // a plug-in build keeps the stored number
      {157, false, true, 10005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << (c.collecting ? " collecting" : ""));
    PanelFixture f;
    f.synth.SetCollecting(c.collecting);
    Rec proxy = PanelPayload(c.version);
    if (c.version > 60) proxy.u16(5);
    if (c.version > 100) proxy.i32(7).u8(1).i32(0);  // the sender: View, typed, no receiver paths
    Rec contents = EmptyContents(c.version);
    if (c.ownFrontPanel) contents = Rec().u8(1).u16(1191).u16(2).u16(2).str("").add(PanelPayload(c.version)).u16(0);
    const Rec record = ModuleWithPanelProxy(c.version, contents, proxy, c.ownFrontPanel ? 254 : 0);

    auto* m = new CInstCustom(1, &f.synth, f.synth.GetRootModule(), 0, 0);
    f.synth.GetRootModule()->GetContents().AppendChild(m);
    EXPECT_EQ(Read(record.b, [&](CArchive& ar) { m->LoadFromArchive(ar, c.version); }), 0u);
    EXPECT_TRUE(m->IsPropertiesPinned());
    ASSERT_NE(m->GetPanelProxyReceiver(), nullptr);
    EXPECT_EQ(m->GetPanelProxyReceiver()->GetReceiverNumber(), c.number);
    EXPECT_EQ(m->GetPanelProxySender()->GetInputType(), 7);
    // A record that brings a proxy for a module with its own front panel: the proxy waits.
    EXPECT_EQ(m->IsPanelProxyOn(), !c.ownFrontPanel);
    if (c.ownFrontPanel) {
      EXPECT_TRUE(m->GetPanelProxy()->IsPending());
      f.Remove(m->GetContents().GetChildren()[0]);
      EXPECT_TRUE(m->IsPanelProxyOn());
    }
  }
}

TEST(ModuleProxyRecords, ThePropertiesProxyReadsItsSenderFrom101) {
  for (int version : {100, 101}) {
    SCOPED_TRACE(version);
    Rec r;
    r.f32(8.0f).f32(0).f32(0).str("").u8(4).u8(5).add(EmptyContents(version)).i32(5).i32(4).u8(0).u8(0);
    r.u8(0).u8(1).add(PanelPayload(version));
    if (version > 100) r.i32(7).u8(1).i32(0);
    r.u8(2);  // excluded
    if (version >= 101) r.u8(0);
    CInstCustom m(1, nullptr, nullptr, 0, 0);
    SetComponentCreator(&ComponentFactory::Create);
    InstallFrontPanelComponents();
    EXPECT_EQ(Read(r.b, [&](CArchive& ar) { m.LoadFromArchive(ar, version); }), 0u);
    SetComponentCreator(nullptr);
    EXPECT_TRUE(m.IsExcluded());
    EXPECT_TRUE(m.IsPropertiesProxyOn());
    EXPECT_EQ(m.GetPropertiesProxySender()->GetLabel(), "Properties");
  }
}

TEST(ModuleProxyRecords, AModuleWithProxiesSavesAndLoadsTheSameBytes) {
  // Without an engine, loaded receiver numbers keep their value.
  InstallFrontPanelComponents();
  SetComponentCreator(&ComponentFactory::Create);
  CInstCustom m(1, nullptr, nullptr, 3, 4);
  m.EnsurePanelProxy();
  m.EnsurePropertiesProxy();
  m.GetPanelProxyReceiver()->SetReceiverNumber(42);
  static_cast<CInstModuleGui*>(m.GetPanelProxyGui())->SetInnerRect(CRectF{2, 1, 1, 1}, true);
  m.AddChild(1192, 6, 6);  // a properties panel of its own: that proxy goes off and is not saved
  const Bytes saved = WriteAll([&](CArchive& ar) { m.SaveToArchive(ar); });

  CInstCustom copy(1, nullptr, nullptr, 0, 0);
  EXPECT_EQ(Read(saved, [&](CArchive& ar) {
              uint16_t typeId;
              ar >> typeId;
              copy.LoadFromArchive(ar, GetSchematicVersion());
            }),
            0u);
  SetComponentCreator(nullptr);
  EXPECT_TRUE(copy.IsPanelProxyOn());
  EXPECT_EQ(copy.GetPropertiesProxy(), nullptr);
  EXPECT_EQ(copy.GetPanelProxyReceiver()->GetReceiverNumber(), 42);
  EXPECT_EQ(WriteAll([&](CArchive& ar) { copy.SaveToArchive(ar); }), saved);
}

}  // namespace

namespace {

TEST(ModulePanels, TheFactoryMakesEveryPanelTypeAndEachJoinsItsModule) {
  struct Case {
    int typeId;
    bool wide;
  };
  for (const Case& c : {Case{1191, false}, Case{1192, true}, Case{16, false}, Case{400, true}}) {
    SCOPED_TRACE(c.typeId);
    PanelFixture f;
    CInstModuleGui* g = f.AddGui(c.typeId);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->IsWideVariant(), c.wide);
    EXPECT_EQ(f.module->ModuleGuis(), std::vector<IModuleGui*>{g});
    EXPECT_EQ(f.module->GetShownGui(), g);
    // The last panel clicked is forgotten with the panel.
    CMouseEvent click;
    f.module->OnSchematicMouse(click);
    EXPECT_EQ(f.synth.GetLastMouseModuleGui(), g);
    f.Remove(g);
    EXPECT_TRUE(f.module->ModuleGuis().empty());
    EXPECT_EQ(f.synth.GetLastMouseModuleGui(), nullptr);
  }
}

}  // namespace
