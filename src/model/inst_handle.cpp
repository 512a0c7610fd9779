#include "model/inst_handle.h"

#include "engine/synth.h"
#include "model/module.h"
#include "model/records.h"
#include "model/wireless.h"

namespace {

PropertyPanelOwner g_propertyPanelOwner = nullptr;

// Entries past a module's child count that name its proxy members.
constexpr int32_t kPanelProxyReceiverEntry = 2;
constexpr int32_t kPanelProxySenderEntry = 3;
constexpr int32_t kPropertiesProxySenderEntry = 4;

bool IsExcludedModule(CInst* c) { return c && c->IsModule() && static_cast<CInstCustom*>(c)->IsExcluded(); }

// The entry offset past the child count of a proxy member of the module, or -1.
int32_t ProxyEntry(const CInstCustom* m, const CInst* c) {
  if (!c) return -1;
  if (c == static_cast<const CInst*>(m->GetPanelProxyReceiver())) return kPanelProxyReceiverEntry;
  if (c == static_cast<const CInst*>(m->GetPanelProxySender())) return kPanelProxySenderEntry;
  if (c == static_cast<const CInst*>(m->GetPropertiesProxySender())) return kPropertiesProxySenderEntry;
  return -1;
}

// The member an entry selects inside a module (null when it resolves to nothing).
CInst* SelectMember(CInstCustom* m, int32_t entry) {
  const auto& children = m->GetContents().GetChildren();
  const auto n = static_cast<int64_t>(children.size());
  if (entry >= 0 && entry < n) return children[static_cast<size_t>(entry)];
  switch (static_cast<int64_t>(entry) - n) {
    case kPanelProxyReceiverEntry: return m->IsPanelProxyOn() ? m->GetPanelProxyReceiver() : nullptr;
    case kPanelProxySenderEntry: return m->IsPanelProxyOn() ? m->GetPanelProxySender() : nullptr;
    case kPropertiesProxySenderEntry: return m->IsPropertiesProxyOn() ? m->GetPropertiesProxySender() : nullptr;
    default: return nullptr;
  }
}

// A property component is entered through its panel's inner module, built when missing.
CInst* EnterPropertyPanel(CInst* c) {
  if (!c || c->IsModule() || !c->IsPropertyEnabled()) return c;
  CInstCustom* inner = GetPropertyPanelModule(c->GetPropertyTarget());
  if (!inner) {
    c->CreatePropertyGui();
    inner = GetPropertyPanelModule(c->GetPropertyTarget());
  }
  return inner;
}

}  // namespace

void SetPropertyPanelOwner(PropertyPanelOwner lookup) { g_propertyPanelOwner = lookup; }

bool CInstHandle::GetIndexPathFrom(const CInstHandle& ancestor, std::vector<int32_t>& path) const {
  path.clear();
  CInst* cur = m_inst;
  if (!cur) return false;
  if (cur == ancestor.m_inst) return true;
  const bool exclusion = ancestor.m_inst && ancestor.m_inst->GetSynth() && IsSchematicExporting();
  if (!cur->GetParent()) return false;
  while (CInstCustom* parent = cur->GetParent()) {
    const auto& children = parent->GetContents().GetChildren();
    int32_t skipped = 0;
    bool listed = false;
    for (size_t i = 0; i < children.size(); ++i) {
      CInst* c = children[i];
      if (c == cur) {
        if (exclusion && IsExcludedModule(cur)) return false;
        path.push_back(static_cast<int32_t>(i) - skipped);
        listed = true;
        break;
      }
      if (exclusion && IsExcludedModule(c)) ++skipped;
    }
    if (!listed) {
      const int32_t member = ProxyEntry(parent, cur);
      // A component that is neither a child nor a known member has no path: one without the
      // entry would name another component.
      if (member < 0) return false;
      path.push_back(static_cast<int32_t>(children.size()) - skipped + member);
    }
    if (parent == ancestor.m_inst) return true;
    cur = parent;
    if (!cur->GetParent() && g_propertyPanelOwner) {
      if (CInst* owner = g_propertyPanelOwner(static_cast<CInstCustom*>(cur))) cur = owner;
    }
  }
  return false;
}

bool CInstHandle::ResolveIndexPath(const CInstHandle& start, const int32_t* values) {
  if (!values) return false;
  CInst* cur = start.m_inst;
  uint8_t marker = start.m_marker;
  for (int32_t i = values[0]; i >= 1; --i) {
    if (!cur) return false;
    CInst* entered = EnterPropertyPanel(cur);
    if (entered != cur) marker = 0;
    cur = entered;
    if (!cur || !cur->IsModule()) return false;
    cur = SelectMember(static_cast<CInstCustom*>(cur), values[i]);
    marker = 0;
  }
  if (!cur) return false;
  m_inst = cur;
  m_marker = marker;
  return true;
}

bool CInstHandle::ResolveIndexPath(const CInstHandle& start, const std::vector<int32_t>& path) {
  std::vector<int32_t> values;
  values.reserve(path.size() + 1);
  values.push_back(static_cast<int32_t>(path.size()));
  values.insert(values.end(), path.begin(), path.end());
  return ResolveIndexPath(start, values.data());
}

std::string CInstHandle::GetLabel() const { return m_inst ? m_inst->GetLabel() : std::string(); }

CInstHandle CInstHandle::GetParent() const { return CInstHandle(m_inst ? m_inst->GetParent() : nullptr); }

int CInstHandle::GetTypeId() const { return m_inst ? m_inst->GetTypeId() : 0; }
