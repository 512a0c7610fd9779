#pragma once
// The mouse, key and redraw tests' module: components from the factory in a module of a running
// engine, value sources with hand-made outputs and probes that log the triggers they receive.
#include <string>
#include <vector>

#include "../view/view_fixture.h"
#include "engine/synth.h"
#include "gui/interact_components.h"
#include "gui/module_gui.h"
#include "model/factory.h"
#include "model/module.h"

using Log = std::vector<std::string>;

// Answers pulls on its one output with the values set here.
class ValueSource : public CInst {
 public:
  ValueSource(CInstCustom* parent, int type) : CInst(0, nullptr, parent, 0, 0) {
    m_outputs.push_back(new CConnectorOut(this, 0, 9, 0));
    m_outputs.back()->SetType(type);
    parent->GetContents().AppendChild(this);
  }
  CRectF* R2L_GetArea(int32_t, int16_t) override { return hasArea ? &area : nullptr; }
  bool R2L_GetBoolean(int32_t, int16_t) override { return flag; }
  int32_t R2L_GetInt(int32_t, int16_t) override { return number; }
  float R2L_GetFloat(int32_t, int16_t) override { return static_cast<float>(number); }
  void R2L_GetString(std::string& out, int32_t, int16_t) override { out = text; }
  CRectF area{};
  bool hasArea = true;
  bool flag = false;
  int32_t number = 0;
  std::string text;
};

// Logs "name:inN" for every trigger on one of its inputs.
class TriggerProbe : public CInst {
 public:
  TriggerProbe(CInstCustom* parent, std::string name, Log* log, int inputs = 1)
      : CInst(0, nullptr, parent, 0, 0), m_name(std::move(name)), m_log(log) {
    for (int i = 0; i < inputs; ++i) m_inputs.push_back(new CConnectorIn(this, i, 0, 2 * i));
    parent->GetContents().AppendChild(this);
  }
  void L2R_TriggerId(int32_t, int16_t index) override { m_log->push_back(m_name + ":in" + std::to_string(index)); }

 private:
  std::string m_name;
  Log* m_log;
};

struct InteractFixture {
  CSynth synth;
  CInstCustom* module;
  Log log;
  InteractFixture() {
    InstallFrontPanelComponents();
    ComponentFactory::AddRegistrar(&RegisterInteractComponentCreators);
    SetComponentCreator(&ComponentFactory::Create);
    module = new CInstCustom(1, &synth, synth.GetRootModule(), 20, 20);
    synth.GetRootModule()->GetContents().AppendChild(module);
  }
  ~InteractFixture() { SetComponentCreator(nullptr); }
  template <class T = CInst>
  T* Add(int typeId) {
    return dynamic_cast<T*>(module->AddChild(typeId, 2, 2));  // joins its ticker there
  }
  // A new link triggers its destination: what that sends is not logged.
  CLink* Link(CInst* from, CInst* to, int output = 0, int input = 0) {
    CLink* link = module->ConnectChildren(from, to, output, input);
    log.clear();
    return link;
  }
  ValueSource* Area(CInst* to, int input, CRectF area) {
    auto* s = new ValueSource(module, 8);
    s->area = area;
    Link(s, to, 0, input);
    return s;
  }
  ValueSource* Value(CInst* to, int input, int type) {
    auto* s = new ValueSource(module, type);
    Link(s, to, 0, input);
    return s;
  }
  TriggerProbe* Probe(const char* name, CInst* from, int outputs) {
    auto* p = new TriggerProbe(module, name, &log, outputs);
    for (int i = 0; i < outputs; ++i) Link(from, p, i, i);
    return p;
  }
  Log Take() { return std::exchange(log, {}); }
};
