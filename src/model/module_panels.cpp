// A module's front panels and properties panels: the list of module GUIs inside it, the GUI
// shown on its box, the proxies and the panel queries of the editor and the front panel.
#include <algorithm>
#include <memory>

#include "model/engine_faces.h"
#include "model/module.h"
#include "model/module_gui.h"
#include "model/module_proxy.h"
#include "model/wireless.h"

namespace {

// Holds the creator that CreateModuleGui calls. It stays null until SetModuleGuiCreator installs
// one.
ModuleGuiCreator g_moduleGuiCreator = nullptr;

// A null GUI counts as neither kind. The wide variant is the properties panel, and any other GUI
// is a front panel.
bool IsFront(IModuleGui* g) { return g && !g->IsWideVariant(); }
bool IsProperties(IModuleGui* g) { return g && g->IsWideVariant(); }

}  // namespace

void SetModuleGuiCreator(ModuleGuiCreator creator) { g_moduleGuiCreator = creator; }

IModuleGui* CreateModuleGui(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool join) {
  // With no creator installed this returns nullptr, so callers must handle a missing GUI.
  // CreateProxyGui turns that case into an exception.
  return g_moduleGuiCreator ? g_moduleGuiCreator(typeId, engine, parent, x, y, join) : nullptr;
}

// ---- the GUI list and the shown GUI ----

void CInstCustom::SetModuleGui(IModuleGui* gui) {
  // A null GUI clears both the shown GUI and the waiting one but leaves m_moduleGuis untouched.
  if (!gui) {
    m_shownGui = nullptr;
    m_secondGui = nullptr;
    RebuildModuleConnectors();
    return;
  }
  // A real panel of the same kind switches off a proxy that is on and marks it pending.
  // RemoveModuleGui can then switch that proxy back on when such a panel goes away.
  if (m_panelProxy && m_panelProxy->IsOn() && IsFront(gui)) m_panelProxy->SwitchOffPending();
  if (m_propertiesProxy && m_propertiesProxy->IsOn() && IsProperties(gui)) m_propertiesProxy->SwitchOffPending();
  m_moduleGuis.push_back(gui);
  // A new properties panel does not replace the GUI shown.
  if (IsProperties(gui) && m_shownGui) return;
  // The second GUI is the front panel to return to after a properties panel. For example, adding
  // front F and then properties P leaves F shown and F second, while P only joins the list.
  m_shownGui = gui;
  if (IsFront(gui)) m_secondGui = gui;
  m_shownGui->ApplyAnchors();
  RebuildModuleConnectors();
}

void CInstCustom::RemoveModuleGui(IModuleGui* gui) {
  // A pending proxy comes back on only when the removed GUI is not the proxy's own GUI and is of
  // the proxy's kind.
  if (m_panelProxy && gui != m_panelProxy->GetGui() && IsFront(gui) && m_panelProxy->IsPending()) {
    m_panelProxy->SetOn(true);
  }
  if (m_propertiesProxy && gui != m_propertiesProxy->GetGui() && IsProperties(gui) && m_propertiesProxy->IsPending()) {
    m_propertiesProxy->SetOn(true);
  }
  // After the erase, removing the waiting front panel clears it. Removing any other GUI makes the
  // waiting front panel the shown one, whatever was shown; if none is waiting, nothing is shown.
  // For example, with P shown and F waiting, removing P shows F.
  if (gui == m_shownGui) m_shownGui = nullptr;
  std::erase(m_moduleGuis, gui);
  // A front panel that waited behind a removed properties panel is shown again.
  if (gui == m_secondGui) {
    m_secondGui = nullptr;
  } else {
    m_shownGui = m_secondGui;
  }
}

IModuleGui* CInstCustom::GetFrontPanelGui() const {
  // Returns the first front panel in list order, or nullptr if there is none.
  for (IModuleGui* g : m_moduleGuis) {
    if (IsFront(g)) return g;
  }
  return nullptr;
}

IModuleGui* CInstCustom::GetPropertiesPanelGui() const {
  for (IModuleGui* g : m_moduleGuis) {
    if (IsProperties(g)) return g;
  }
  return nullptr;
}

int32_t CInstCustom::CountFrontPanelGuis() const {
  // Null entries fail IsFront and are not counted.
  return static_cast<int32_t>(std::count_if(m_moduleGuis.begin(), m_moduleGuis.end(), IsFront));
}

bool CInstCustom::IsModuleGuiPropertiesPanel() const { return IsProperties(m_shownGui); }

// With nothing shown, the result is a default-constructed rect.
CRectF CInstCustom::GetFrontPanelRect() const { return m_shownGui ? m_shownGui->GetPanelRect() : CRectF{}; }

// The mode of the module record: 0 nothing shown, 254 a front panel, 1 a properties panel alone,
// 3 a properties panel with a front panel waiting.
uint8_t CInstCustom::GetShownGuiMode() const {
  if (!m_shownGui) return 0;
  // The test order matters: a shown front panel gives 254 whatever m_secondGui holds.
  if (!IsProperties(m_shownGui)) return 254;
  return m_secondGui ? 3 : 1;
}

void CInstCustom::ApplyShownGuiMode(uint8_t mode) {
  // This undoes GetShownGuiMode. Any mode other than 0, 1 and 3 (254 included) shows the first
  // front panel. If the list has no panel of the kind asked for, nothing is shown. Only modes 1
  // and 3 build the property tree.
  m_secondGui = nullptr;
  switch (mode) {
    case 0:
      m_shownGui = nullptr;
      break;
    case 1:
      m_shownGui = GetPropertiesPanelGui();
      CreatePropertyGuisTree();
      break;
    case 3:
      m_shownGui = GetPropertiesPanelGui();
      m_secondGui = GetFrontPanelGui();
      CreatePropertyGuisTree();
      break;
    default:
      m_shownGui = GetFrontPanelGui();
      m_secondGui = m_shownGui;
      break;
  }
}

// Both switches replace the shown GUI at once; the box takes the size of the GUI it shows.
void CInstCustom::ShowFrontPanel() {
  const bool propertiesShown = IsProperties(m_shownGui);
  IModuleGui* target = nullptr;
  // If a properties panel or nothing is shown, the target is the first front panel. If a front
  // panel is already shown, the target stays null, so the call hides it.
  if (propertiesShown || !m_shownGui) target = GetFrontPanelGui();
  m_secondGui = target;
  if (propertiesShown) {
    // Leaving a properties panel detaches the property tree and updates the "Properties" senders
    // before the shown GUI changes.
    DetachPropertyGuisTree();
    RefreshPropertiesSenders();
  }
  m_shownGui = target;
  RefreshPanelAndConnectors();
}

void CInstCustom::ShowPropertiesPanel() {
  m_propertiesPinned = false;
  const bool propertiesShown = IsProperties(m_shownGui);
  // While a properties panel is shown, the target is the waiting front panel, which may be null.
  // Otherwise the target is the first properties panel. The property tree is built and its
  // controls triggered only when a properties panel is about to be shown.
  IModuleGui* target = propertiesShown ? m_secondGui : GetPropertiesPanelGui();
  if (IsProperties(target)) {
    CreatePropertyGuisTree();
    RefreshPropertiesSenders();
    TriggerPropertyControls();
  }
  if (propertiesShown) {
    DetachPropertyGuisTree();
    RefreshPropertiesSenders();
  }
  m_shownGui = target;
  RefreshPanelAndConnectors();
}

// ---- proxies ----

void CInstCustom::EnsurePanelProxy() {
  // Nothing happens while HasFrontPanelGui is true. Otherwise an existing proxy is switched on, or
  // a new one is created already on.
  if (HasFrontPanelGui()) return;
  if (m_panelProxy) {
    m_panelProxy->SetOn(true);
  } else {
    m_panelProxy = new CModulePanelProxy(this, true);
  }
}

void CInstCustom::EnsurePropertiesProxy() {
  if (HasPropertiesPanelGui()) return;
  if (m_propertiesProxy) {
    m_propertiesProxy->SetOn(true);
  } else {
    m_propertiesProxy = new CModulePropertiesProxy(this, true);
  }
}

void CInstCustom::HidePanelProxy() {
  // Only a proxy that exists and is on is switched off. The shown panel's anchors and the
  // connectors are then rebuilt.
  if (!m_panelProxy || !m_panelProxy->IsOn()) return;
  m_panelProxy->SetOn(false);
  RefreshPanelAndConnectors();
}

void CInstCustom::HidePropertiesProxy() {
  if (!m_propertiesProxy || !m_propertiesProxy->IsOn()) return;
  m_propertiesProxy->SetOn(false);
  RefreshPanelAndConnectors();
}

void CInstCustom::DestroyProxies() {
  // Each pointer is nulled after delete, so the Is…ProxyOn and Get…Proxy queries report none
  // afterwards.
  delete m_panelProxy;
  m_panelProxy = nullptr;
  delete m_propertiesProxy;
  m_propertiesProxy = nullptr;
}

IModuleGui* CInstCustom::GetPanelProxyGui() const { return m_panelProxy ? m_panelProxy->GetGui() : nullptr; }
IModuleGui* CInstCustom::GetPropertiesProxyGui() const {
  return m_propertiesProxy ? m_propertiesProxy->GetGui() : nullptr;
}
CInstWirelessIn* CInstCustom::GetPanelProxyReceiver() const {
  return m_panelProxy ? m_panelProxy->GetReceiver() : nullptr;
}
CInstWirelessOut* CInstCustom::GetPanelProxySender() const {
  return m_panelProxy ? m_panelProxy->GetSender() : nullptr;
}
CInstWirelessOut* CInstCustom::GetPropertiesProxySender() const {
  return m_propertiesProxy ? m_propertiesProxy->GetSender() : nullptr;
}
bool CInstCustom::IsPanelProxyOn() const { return m_panelProxy && m_panelProxy->IsOn(); }
bool CInstCustom::IsPropertiesProxyOn() const { return m_propertiesProxy && m_propertiesProxy->IsOn(); }
// A null argument never matches, even when there is no proxy GUI to compare with.
bool CInstCustom::IsPanelProxyGui(const IModuleGui* gui) const { return gui && gui == GetPanelProxyGui(); }
bool CInstCustom::IsPanelProxyReceiver(const CInst* c) const {
  return c && c == static_cast<const CInst*>(GetPanelProxyReceiver());
}
bool CInstCustom::IsPanelProxySender(const CInst* c) const {
  return c && c == static_cast<const CInst*>(GetPanelProxySender());
}
bool CInstCustom::IsPropertiesProxyGui(const IModuleGui* gui) const {
  return gui && gui == GetPropertiesProxyGui();
}
bool CInstCustom::IsPropertiesProxySender(const CInst* c) const {
  return c && c == static_cast<const CInst*>(GetPropertiesProxySender());
}

bool CInstCustom::IsFrontPanelAvailable() const {
  // The front panel is available when its proxy is on or the list holds no front panel. all_of is
  // true on an empty list, so a module with no GUIs counts as available.
  if (IsPanelProxyOn()) return true;
  return std::all_of(m_moduleGuis.begin(), m_moduleGuis.end(), IsProperties);
}

bool CInstCustom::IsPropertiesAvailable() const { return IsPropertiesProxyOn() || !HasPropertiesPanelGui(); }

// ---- panel queries ----

namespace {
IModuleGui* ChooseGui(const CInstCustom& m, bool front, bool properties) {
  // Front takes precedence over properties. When neither is asked for, the shown GUI is used.
  if (front) return m.GetFrontPanelGui();
  if (!properties) return m.GetShownGui();
  return m.GetPropertiesPanelGui();
}
}  // namespace

bool CInstCustom::ForwardPanelCommand(CGuiItemList& items, bool front, bool properties) {
  IModuleGui* g = ChooseGui(*this, front, properties);
  // Returns false when no GUI is chosen.
  return g && g->CollectGuiItems(items);
}

bool CInstCustom::ForwardPanelQuery(std::vector<CInstWirelessIn*>& receivers, CInstWirelessOut*& sender, bool front,
                                    bool properties) {
  IModuleGui* g = ChooseGui(*this, front, properties);
  return g && g->FindWirelessOut(receivers, sender);
}

bool CInstCustom::FrontPanelFlag() const {
  IModuleGui* g = GetFrontPanelGui();
  // Reads the flag of the first front panel, not the shown GUI, and returns false when there is
  // none.
  return g && g->GetEditorFlag() != 0;
}

void CInstCustom::SetFrontPanelFlag(bool value) {
  if (IModuleGui* g = GetFrontPanelGui()) g->SetEditorFlag(value ? 1 : 0);
}

bool CInstCustom::TestFrontPanelFlags(uint8_t mask) const {
  // Returns false when nothing is shown or the mask is zero.
  return m_shownGui && (m_shownGui->GetEdgeFlags() & mask) != 0;
}

// Returns true when nothing is shown.
bool CInstCustom::QueryModuleGui() { return !m_shownGui || m_shownGui->HasMargin(); }

void CInstCustom::InvalidateFrontPanel(const CRectF& rect) {
  if (m_shownGui) m_shownGui->SetInnerRect(rect, true);
}

void CInstCustom::RefreshPanelAndConnectors() {
  if (m_shownGui) m_shownGui->ApplyAnchors();
  RebuildModuleConnectors();
}

void CInstCustom::OnSchematicMouse(CMouseEvent& event) {
  if (m_shownGui) m_shownGui->GetGuiComponent()->OnSchematicMouse(event);
}

bool CInstCustom::ContainsPoint(float x, float y) {
  return m_shownGui && m_shownGui->GetGuiComponent()->ContainsPoint(x, y);
}

CMousePositionInfo* CInstCustom::GetSchematicCursorInfo(const CPointF& point) {
  if (!m_shownGui) return nullptr;
  const CRectF r = m_shownGui->GetPanelRect();
  // The test is half-open. For example, with r = (10, 20, 100, 50), the point (110, 30) is outside
  // because 110 >= 10 + 100, and (15, 25) is passed on as the panel-local point (5, 5).
  if (point.x < r.x || point.y < r.y || point.x >= r.x + r.w || point.y >= r.y + r.h) return nullptr;
  return m_shownGui->GetMousePositionInfo(CPointF{point.x - r.x, point.y - r.y});
}

// ---- property panels of the tree ----

void CInstCustom::CreatePropertyGuisTree() {
  // The flag is put back as it was, so that a nested module does not lower it for the rest.
  CSynth* engine = GetSynth();
  const bool was = engine && EngineObjects().IsPropertyBuilding(engine);
  if (engine) EngineObjects().SetPropertyBuilding(engine, true);
  // The children are copied into a local vector, so the loop does not depend on the contents list
  // while GUIs are built. Property-enabled children build their own GUI, and other child modules
  // recurse, so nested controls are reached.
  const std::vector<CInst*> children = m_contents.GetChildren();
  for (CInst* c : children) {
    if (!c) continue;
    if (c->IsPropertyEnabled()) {
      c->CreatePropertyGui();
    } else if (c->IsModule()) {
      static_cast<CInstCustom*>(c)->CreatePropertyGuisTree();
    }
  }
  if (engine) EngineObjects().SetPropertyBuilding(engine, was);
}

void CInstCustom::DetachPropertyGuisTree() {
  const std::vector<CInst*> children = m_contents.GetChildren();
  for (CInst* c : children) {
    if (!c) continue;
    if (c->IsPropertyEnabled()) {
      c->DetachPropertyTarget();
    } else if (c->IsModule()) {
      auto* m = static_cast<CInstCustom*>(c);
      // Unlike the build and trigger walks, detaching skips child modules that have their own
      // properties panel.
      if (!m->HasPropertiesPanelGui()) m->DetachPropertyGuisTree();
    }
  }
}

void CInstCustom::TriggerPropertyControls() {
  const std::vector<CInst*> children = m_contents.GetChildren();
  for (CInst* c : children) {
    if (!c) continue;
    if (c->IsPropertyEnabled()) {
      c->TriggerPropertyTarget();
    } else if (c->IsModule()) {
      static_cast<CInstCustom*>(c)->TriggerPropertyControls();
    }
  }
}

void CInstCustom::RefreshPropertiesSenders() {
  const std::vector<CInst*> children = m_contents.GetChildren();
  for (CInst* c : children) {
    // Only direct children labelled "Properties" are updated, the label the properties proxy gives
    // its sender. The proxy's own sender is updated last, and only while it is on.
    if (c && c->IsWirelessOut() && c->GetLabel() == "Properties") static_cast<CInstWirelessOut*>(c)->UpdateReceivers();
  }
  if (IsPropertiesProxyOn()) m_propertiesProxy->GetSender()->UpdateReceivers();
}
