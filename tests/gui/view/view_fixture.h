#pragma once
// View-chain test components: a node with hand-made View connectors that logs every View
// operation reaching it (with its arguments) and answers the upward queries with its own objects,
// and a module to link them in.
#include <functional>
#include <string>
#include <vector>

#include "engine/synth.h"
#include "gui/view_base.h"
#include "model/connector.h"
#include "model/module.h"
#include "model/mouse_event.h"

constexpr int kViewType = 7;

// Adds `inputs` View inputs and `outputs` View outputs to a component without a symbol.
template <class T>
void AddViewConnectors(T& c, std::vector<CConnectorIn*>& in, std::vector<CConnectorOut*>& out, int inputs, int outputs) {
  for (int i = 0; i < inputs; ++i) {
    in.push_back(new CConnectorIn(&c, i, 0, 2 * i));
    in.back()->SetType(kViewType);
  }
  for (int i = 0; i < outputs; ++i) {
    out.push_back(new CConnectorOut(&c, i, 9, 2 * i));
    out.back()->SetType(kViewType);
  }
}

// A pass-through view base with View connectors only.
class ViewBase : public CInstViewBase {
 public:
  explicit ViewBase(CInstCustom* parent, int inputs = 1, int outputs = 1) : CInstViewBase(0, nullptr, parent, 0, 0) {
    AddViewConnectors(*this, m_inputs, m_outputs, inputs, outputs);
    parent->GetContents().AppendChild(this);
  }
};

// Logs "name:operation args" for every View operation into a shared log.
class ViewRecorder : public CInstViewBase {
 public:
  ViewRecorder(CInstCustom* parent, std::string name, std::vector<std::string>* log)
      : CInstViewBase(0, nullptr, parent, 0, 0), m_name(std::move(name)), m_log(log) {
    AddViewConnectors(*this, m_inputs, m_outputs, 1, 1);
    parent->GetContents().AppendChild(this);
  }

  void L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index,
                const CRectF* clip) override {
    Log("draw " + std::to_string(stamp) + " " + Ptr(g) + " " + Num(x) + "," + Num(y) + " " + Num(scale) + " " +
        Ptr(clip) + " in" + std::to_string(index));
  }
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override {
    Log("mouse " + std::to_string(stamp) + " kind" + std::to_string(event.m_kind) + " " + Num(event.m_point.x) + "," +
        Num(event.m_point.y) + " in" + std::to_string(index));
    if (handles) event.m_stop = true;
  }
  CMousePositionInfo* L2R_GetMousePositionInfo(int32_t stamp, const CPointF& p, int16_t) override {
    Log("info " + std::to_string(stamp) + " " + Num(p.x) + "," + Num(p.y));
    return info;
  }
  void L2R_GetGuiItems(int32_t stamp, CGuiItemList& items, int16_t) override {
    Log("items " + std::to_string(stamp) + " " + Ptr(&items));
  }
  void L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list, int16_t) override {
    Log("wireless " + std::to_string(stamp) + " " + Ptr(&list));
  }
  void L2R_ViewAreaChanged(int32_t stamp, int16_t) override { Log("areachanged " + std::to_string(stamp)); }
  void R2L_Invalidate(int32_t stamp, int16_t index) override {
    Log("invalidate " + std::to_string(stamp) + " out" + std::to_string(index));
  }
  void R2L_InvalidateArea(int32_t stamp, const CRectF& a, int16_t) override {
    Log("invalidatearea " + std::to_string(stamp) + " " + Num(a.x) + "," + Num(a.y) + "," + Num(a.w) + "," + Num(a.h));
  }
  CRectF* R2L_GetViewArea(int32_t stamp, int16_t) override {
    Log("viewarea " + std::to_string(stamp));
    return &area;
  }
  CSchematicControlArea* R2L_GetWndArea(int32_t stamp, const CRectF& a, float factor, int16_t) override {
    Log("wndarea " + std::to_string(stamp) + " " + Num(a.w) + " " + Num(factor));
    return wndArea;
  }
  void R2L_CaptureMouse(int32_t stamp, CLink* link, int16_t) override {
    Log("capture " + std::to_string(stamp) + (link ? " link" : " nolink"));
  }
  void R2L_ReleaseMouse(int32_t stamp, int16_t) override { Log("release " + std::to_string(stamp)); }
  CInstModuleGui* R2L_GetModuleGui(int32_t stamp, int16_t) override {
    Log("modulegui " + std::to_string(stamp));
    return panel;
  }

  bool handles = false;
  CRectF area{1, 2, 3, 4};
  CMousePositionInfo* info = nullptr;
  CSchematicControlArea* wndArea = nullptr;
  CInstModuleGui* panel = nullptr;

 private:
  static std::string Num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
  }
  static std::string Ptr(const void* p) { return p ? "ptr" : "null"; }
  void Log(const std::string& s) { m_log->push_back(m_name + ":" + s); }
  std::string m_name;
  std::vector<std::string>* m_log;
};

// A module without an engine to link the components in; it owns (deletes) its children, so
// components are made with new.
struct ViewModule {
  CInstCustom module{1, nullptr, nullptr, 0, 0};
  CLink* Link(CInst* from, CInst* to, int output = 0, int input = 0) {
    return module.ConnectChildren(from, to, output, input);
  }
};
