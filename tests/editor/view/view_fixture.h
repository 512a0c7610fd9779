#pragma once
// A small schematic for the view-state tests: an engine whose root holds module A, which holds
// module B, a modifier attached to it, and fakes of the window, the navigator and the zoom bar.
#include <string>
#include <vector>

#include "editor/schematic_modifier.h"
#include "engine/run_state.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/inst.h"
#include "model/module.h"

struct FakeWindow : ISchematicViewWindow {
  CRectF client{0, 0, 800, 600};
  int redraws = 0;
  int frameDrops = 0;
  int toolboxRefreshes = 0;
  bool ctrl = false;
  CRectF GetClientArea() const override { return client; }
  void RedrawAll() override { ++redraws; }
  void DropPanelEditFrame() override { ++frameDrops; }
  void RefreshToolbox() override { ++toolboxRefreshes; }
  bool IsCtrlHeld() const override { return ctrl; }
};

struct FakeNavigator : ISchematicNavigator {
  int rebuilds = 0;
  int lastScrolledLevel = -1;
  bool detached = false;
  void RebuildTiles() override { ++rebuilds; }
  void ShowCurrentLevel(bool) override {}
  void ScrollToLevel(int level, bool) override { lastScrolledLevel = level; }
  void ClearRedrawTilesFlag() override {}
  void DetachModifier() override { detached = true; }
};

// A component with a box of its own size at its position; inputs down its left edge and outputs
// down its right edge, 2 grid units apart from y + 1.
class Part : public CInst {
 public:
  Part(CInstCustom* parent, int x, int y, int w, int h, std::vector<int> ins = {}, std::vector<int> outs = {})
      : CInst(0, nullptr, parent, x, y), m_w(w), m_h(h) {
    for (size_t i = 0; i < ins.size(); ++i) {
      auto* c = new CConnectorIn(this, static_cast<int>(i), 0, static_cast<int>(1 + 2 * i));
      c->SetType(ins[i]);
      m_inputs.push_back(c);
    }
    for (size_t i = 0; i < outs.size(); ++i) {
      auto* c = new CConnectorOut(this, static_cast<int>(i), w, static_cast<int>(1 + 2 * i));
      c->SetType(outs[i]);
      m_outputs.push_back(c);
    }
    parent->GetContents().AppendChild(this);
  }
  CRectF GetSchematicRect(float z) override {
    return CRectF{static_cast<float>(GetX()) * z, static_cast<float>(GetY()) * z, m_w * z, m_h * z};
  }
  bool IsScriptOrExternal() override { return script; }
  bool script = false;

 private:
  float m_w, m_h;
};

constexpr int kFloatType = 2;
constexpr int kInvisibleType = 41;

struct ViewFixture {
  FakeWindow window;
  CSynth synth;
  CInstCustom* root = synth.GetRootModule();
  CInstCustom* a = AddModule(root, 40, 40);
  CInstCustom* b = AddModule(a, 50, 50);
  CSchematicModifier modifier{&window};

  ViewFixture() { modifier.SetSynth(&synth); }
  ~ViewFixture() { SetRunMode(0); }

  static CInstCustom* AddModule(CInstCustom* parent, int x, int y) {
    return static_cast<CInstCustom*>(parent->AddChild(1, x, y));
  }
  CInstCustom* Shown() const { return synth.GetShownModule(); }
  std::vector<CInst*> PathModules() const {
    std::vector<CInst*> list;
    for (const auto& e : modifier.GetModulePath()) list.push_back(e->GetModule());
    return list;
  }
};
