#include "model/module.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/app_settings.h"
#include "engine/run_state.h"
#include "model/engine_faces.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/link.h"
#include "model/module_io.h"
#include "model/module_proxy.h"
#include "model/records.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "port_types.h"
#include "symbols/primitive_symbol.h"

thread_local bool g_moduleLoadResolving = false;

namespace {

constexpr int kTypeModule = 1;
constexpr int kTypeModuleHelp = 170;
constexpr int kTypeScript = 1110;
constexpr int kTemplate = static_cast<int>(ConnectorType::Template);
constexpr int kStream = static_cast<int>(ConnectorType::Stream);
constexpr int kStreamBoolean = static_cast<int>(ConnectorType::StreamBoolean);
constexpr int kStreamDouble = static_cast<int>(ConnectorType::StreamDouble);

ComponentCreator g_componentCreator = &ComponentFactory::Create;
ScriptComponentShutdown g_scriptShutdown = nullptr;
// A missing or short resource reads as an empty memory file: the first read ends the data.
void LoadResourceDefault(CInstCustom* module, int resourceId) {
  if (!LoadModuleResourceRecord(module, resourceId)) throw CArchiveException(CArchiveException::endOfFile);
}

ModuleResourceLoader g_moduleResourceLoader = &LoadResourceDefault;
void (*g_loadProgressPump)() = nullptr;
PropertyPanelModule g_propertyPanelModule = nullptr;

// The progress objects alive, one per engine at most; engines load on several threads.
std::mutex g_loadProgressMutex;
std::vector<CLoadProgress*> g_loadProgress;

// Each list closes its gaps, keeping the order of its other entries.
template <class Connector, class Component>
void CloseGaps(std::vector<Connector*>& connectors, std::vector<Component*>& components) {
  std::erase(connectors, nullptr);
  std::erase(components, nullptr);
}

// Insertion by position: before the first placed component whose box lies lower, or at the same
// height further right; the connector at the same index moves with its component. Equal
// positions keep their order. Entries beyond the shorter list stay at the end.
template <class Connector, class Component>
void SortByPosition(std::vector<Connector*>& connectors, std::vector<Component*>& components) {
  const size_t paired = std::min(connectors.size(), components.size());
  std::vector<Connector*> cs;
  std::vector<Component*> ps;
  std::vector<CRectF> rects;
  for (size_t i = 0; i < paired; ++i) {
    const CRectF r = components[i]->GetSchematicRect(1.0f);
    size_t at = ps.size();
    for (size_t j = 0; j < ps.size(); ++j) {
      if (rects[j].y > r.y || (rects[j].y == r.y && rects[j].x > r.x)) {
        at = j;
        break;
      }
    }
    cs.insert(cs.begin() + static_cast<std::ptrdiff_t>(at), connectors[i]);
    ps.insert(ps.begin() + static_cast<std::ptrdiff_t>(at), components[i]);
    rects.insert(rects.begin() + static_cast<std::ptrdiff_t>(at), r);
  }
  std::copy(cs.begin(), cs.end(), connectors.begin());
  std::copy(ps.begin(), ps.end(), components.begin());
}

bool IsSyncModule(CInst* m) { return m && m->IsModule(); }

}  // namespace

void SetComponentCreator(ComponentCreator creator) {
  g_componentCreator = creator ? creator : &ComponentFactory::Create;
}
void SetScriptComponentShutdown(ScriptComponentShutdown shutdown) { g_scriptShutdown = shutdown; }
void SetModuleResourceLoader(ModuleResourceLoader loader) {
  g_moduleResourceLoader = loader ? loader : &LoadResourceDefault;
}
void SetLoadProgressMessagePump(void (*pump)()) { g_loadProgressPump = pump; }
void SetPropertyPanelModule(PropertyPanelModule lookup) { g_propertyPanelModule = lookup; }
CInstCustom* GetPropertyPanelModule(CPropertyGui* panel) {
  return g_propertyPanelModule && panel ? g_propertyPanelModule(panel) : nullptr;
}

// ---- CModuleContents ----

CModuleContents::~CModuleContents() { Clear(); }

void CModuleContents::AppendChild(CInst* c) {
  c->SetIndexInParent(static_cast<int16_t>(m_children.size()));
  m_children.push_back(c);
}

void CModuleContents::InsertChild(CInst* c) {
  const int16_t at = c->GetIndexInParent();
  if (at >= 0 && static_cast<size_t>(at) < m_children.size()) {
    m_children.insert(m_children.begin() + at, c);
  } else {
    m_children.push_back(c);
  }
  c->InsertIntoSchematic();
  Renumber();
}

void CModuleContents::RemoveChild(CInst* c) {
  auto it = std::find(m_children.begin(), m_children.end(), c);
  if (it != m_children.end()) m_children.erase(it);
  c->RemoveFromSchematic();
  if (m_owner) {
    if (CSynth* s = m_owner->GetSynth()) {
      EngineView().DiscardDirtyRects(s, c);
      EngineObjects().NotifyComponentRemoved(s, c);
    }
  }
  Renumber();
}

void CModuleContents::Renumber() {
  for (size_t i = 0; i < m_children.size(); ++i) {
    if (m_children[i]) m_children[i]->SetIndexInParent(static_cast<int16_t>(i));
  }
}

bool CModuleContents::ContainsChild(const CInst* c) const {
  return std::find(m_children.begin(), m_children.end(), c) != m_children.end();
}

void CModuleContents::AddLink(CLink* link) {
  if (std::find(m_links.begin(), m_links.end(), link) == m_links.end()) m_links.push_back(link);
}

void CModuleContents::RemoveLink(CLink* link) {
  auto it = std::find(m_links.begin(), m_links.end(), link);
  if (it != m_links.end()) m_links.erase(it);
}

void CModuleContents::Clear() {
  // Links go first, so that no connector is half destroyed when its links detach. The child list
  // is emptied before the children go: no destructor finds itself or a sibling here.
  while (!m_links.empty()) m_links.back()->Delete();
  std::vector<CInst*> children;
  children.swap(m_children);
  for (CInst* c : children) {
    if (!c) continue;
    if (c->GetTypeId() == kTypeScript && g_scriptShutdown) {
      g_scriptShutdown(c);
    } else {
      delete c;
    }
  }
}

void CModuleContents::CollectChildrenOfType(std::vector<CInst*>& list, int typeId) const {
  for (CInst* c : m_children) {
    if (!c) continue;
    if (c->GetTypeId() == typeId) {
      list.push_back(c);
    } else if (c->IsModule()) {
      static_cast<CInstCustom*>(c)->GetContents().CollectChildrenOfType(list, typeId);
    }
  }
}

CPointF CModuleContents::GetExtent() const {
  CPointF e;
  for (CInst* c : m_children) {
    if (!c) continue;
    const CRectF r = c->GetSchematicRect(1.0f);
    e.x = std::max(e.x, r.x + r.w);
    e.y = std::max(e.y, r.y + r.h);
  }
  return e;
}

void CModuleContents::CountTree(CSchematicStats& s, bool modules, bool components, bool links, bool synced) const {
  ++s.contentsVisited;
  if (s.contentsVisited > s.largestContentsVisited) s.largestContentsVisited = s.contentsVisited;
  const bool inPanel = s.propertyNesting > 0;
  for (CInst* c : m_children) {
    if (!c) continue;
    if (c->IsModule()) {
      auto* m = static_cast<CInstCustom*>(c);
      if (synced && m->HasSyncCopy()) ++s.syncedModules;
      if (modules) ++(inPanel ? s.propertyModules : s.modules);
      m->GetContents().CountTree(s, modules, components, links, synced);
    } else if (components) {
      ++(inPanel ? s.propertyComponents : s.components);
    }
    if (c->IsPropertyEnabled() && c->GetPropertyTarget()) {
      ++s.propertyNesting;
      if (CInstCustom* inner = g_propertyPanelModule ? g_propertyPanelModule(c->GetPropertyTarget()) : nullptr) {
        inner->GetContents().CountTree(s, modules, components, links, synced);
      }
      --s.propertyNesting;
    }
  }
  if (links) (inPanel ? s.propertyLinks : s.links) += static_cast<int32_t>(m_links.size());
}

// ---- CLoadProgress ----

CLoadProgress::CLoadProgress(CSynth* engine, int32_t expected) : m_total(expected), m_engine(engine) {
  if (m_total <= 0) {
    CSchematicStats s;
    CInstCustom* root = engine ? EngineObjects().GetRootModule(engine) : nullptr;
    if (root) root->GetContents().CountTree(s, true, true, false, false);
    m_total = s.modules;
  }
  std::lock_guard<std::mutex> lock(g_loadProgressMutex);
  std::erase_if(g_loadProgress, [engine](CLoadProgress* p) { return p->m_engine == engine; });
  g_loadProgress.push_back(this);
}

CLoadProgress::~CLoadProgress() {
  std::lock_guard<std::mutex> lock(g_loadProgressMutex);
  std::erase(g_loadProgress, this);
}

CLoadProgress* CLoadProgress::Current(const CSynth* engine) {
  std::lock_guard<std::mutex> lock(g_loadProgressMutex);
  for (CLoadProgress* p : g_loadProgress) {
    if (p->m_engine == engine) return p;
  }
  return nullptr;
}

void CLoadProgress::Advance(bool pump) {
  if (m_position < m_total) ++m_position;
  if (!pump) return;
  if (!IsHostCallbackRunMode() && g_loadProgressPump) g_loadProgressPump();
  if (m_step != 0 && m_position % m_step != 0 && m_total - m_position >= m_step) return;
  if (m_bar) m_bar->SetPosition(m_position);
}

void CLoadProgress::Finish() {
  m_position = m_total;
  if (m_bar) m_bar->SetPosition(m_position);
}

void CLoadProgress::AttachBar(IProgressBar* bar) {
  m_bar = bar;
  if (!bar) return;
  bar->SetRange(0, m_total);
  bar->SetPosition(0);
}

// ---- CInstCustom: construction ----

CInstCustom::CInstCustom(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId == 542 || typeId == 543 ? kTypeModule : typeId, engine, parent, x, y),
      m_ownEngine(parent ? nullptr : engine),
      m_contents(this),
      m_zoom(GetAppSettings().m_defaultZoom) {
  SetPosition(x, y);
  RegisterInParent();
}

CInstCustom::~CInstCustom() {
  if (!IsSynthClosing()) {
    Deactivate();
    UnregisterFromParent();
    // A module without parent has an engine of its own, which the component base does not see.
    if (CSynth* s = GetSynth(); s && !m_parent) EngineObjects().RemoveFromReLinkList(s, this);
  }
  DestroyProxies();
  m_contents.Clear();
  // The component base asks the parent for the engine, so a module with an engine of its own
  // tells the removal listeners itself, after everything it held.
  if (!m_parent && m_ownEngine) EngineObjects().NotifyComponentRemoved(m_ownEngine, this);
}


CSynth* CInstCustom::GetSynth() { return m_parent ? m_parent->GetSynth() : m_ownEngine; }

CInst* CInstCustom::CreateChild(int typeId, CSynth* engine, int x, int y) {
  CInst* c = g_componentCreator(typeId, engine, this, x, y);
  if (c) c->OnCreated();
  return c;
}

CInst* CInstCustom::AddChild(int typeId, int x, int y) {
  CInst* c = CreateChild(typeId, GetSynth(), x, y);
  if (c) m_contents.AppendChild(c);
  return c;
}

CLink* CInstCustom::CreateLink(CConnectorOut* out, CConnectorIn* in) {
  auto* link = new CLink(this);
  link->SetSource(out);
  link->SetDestination(in);
  m_contents.AddLink(link);
  return link;
}

CLink* CInstCustom::ConnectChildren(CInst* source, CInst* target, int outputIndex, int inputIndex) {
  if (!source || !target || outputIndex < 0 || inputIndex < 0) return nullptr;
  CConnectorOut* out = source->GetOutputConnector(static_cast<int16_t>(outputIndex));
  CConnectorIn* in = target->GetInputConnector(static_cast<int16_t>(inputIndex));
  if (!out || !in) return nullptr;
  CLink* link = CreateLink(out, in);
  out->OnLinksChanged();
  in->OnLinksChanged();
  return link;
}

void CInstCustom::LoadFromModuleResource(int resourceId) {
  // The engine's collecting flag is off for the load and comes back however the load ends.
  struct CollectingOff {
    CSynth* engine;
    bool was;
    explicit CollectingOff(CSynth* s) : engine(s), was(s && EngineObjects().IsCollecting(s)) {
      if (engine) EngineObjects().SetCollecting(engine, false);
    }
    ~CollectingOff() {
      if (engine) EngineObjects().SetCollecting(engine, was);
    }
  } collectingOff(GetSynth());
  try {
    if (g_moduleResourceLoader) g_moduleResourceLoader(this, resourceId);
  } catch (...) {
    EmptyAfterFailedLoad();
    throw;
  }
  m_syncId = 0;
  ReLinkStreamInputs();
}

void CInstCustom::EmptyAfterFailedLoad() {
  // The proxies go first, as in the destructor: a module GUI that leaves finds none to switch on.
  DestroyProxies();
  m_contents.Clear();
  // The module connectors stood for module input and output components that are gone now.
  for (CConnectorIn* c : m_inputs) delete c;
  m_inputs.clear();
  for (CConnectorOut* c : m_outputs) delete c;
  m_outputs.clear();
  m_moduleInputs.clear();
  m_moduleOutputs.clear();
  m_moduleGuis.clear();
  m_shownGui = nullptr;
  m_secondGui = nullptr;
  m_activeChildren.clear();
  m_presetStorage = nullptr;
  m_errorMark = false;
}

// ---- connectors ----

CInstAllIn* CInstCustom::ModuleInput(int16_t index) const {
  const auto n = static_cast<uint16_t>(index);
  return n < m_moduleInputs.size() ? m_moduleInputs[n] : nullptr;
}

CInstAllOut* CInstCustom::ModuleOutput(int16_t index) const {
  const auto n = static_cast<uint16_t>(index);
  return n < m_moduleOutputs.size() ? m_moduleOutputs[n] : nullptr;
}

CConnectorOut* CInstCustom::InnerOutput(int16_t index) const {
  CInstAllIn* c = ModuleInput(index);
  return c ? c->GetOutputConnector(0) : nullptr;
}

CConnectorIn* CInstCustom::InnerInput(int16_t index) const {
  CInstAllOut* c = ModuleOutput(index);
  return c ? c->GetInputConnector(0) : nullptr;
}

CConnectorIn* CInstCustom::GetInputForComponent(const CInstAllIn* c) {
  for (size_t i = 0; i < m_moduleInputs.size() && i < m_inputs.size(); ++i) {
    if (m_moduleInputs[i] == c) return m_inputs[i];
  }
  return nullptr;
}

CConnectorOut* CInstCustom::GetOutputForComponent(const CInstAllOut* c) {
  for (size_t i = 0; i < m_moduleOutputs.size() && i < m_outputs.size(); ++i) {
    if (m_moduleOutputs[i] == c) return m_outputs[i];
  }
  return nullptr;
}

// While a GUI is shown on the box, the box has the GUI's size.
int32_t CInstCustom::GetBoxWidth() const {
  return m_shownGui ? PanelSizeToBoxSize(m_shownGui->GetPanelWidth()) : m_boxWidth;
}
int32_t CInstCustom::GetBoxHeight() const {
  return m_shownGui ? PanelSizeToBoxSize(m_shownGui->GetPanelHeight()) : m_boxHeight;
}

void CInstCustom::StoreBoxHeight(int32_t height) {
  if (m_shownGui) {
    m_shownGui->SetPanelHeight(static_cast<float>(height));
    m_shownGui->ApplyAnchors();
  } else {
    m_boxHeight = height;
  }
}

void CInstCustom::RebuildModuleConnectors() {
  CloseGaps(m_inputs, m_moduleInputs);
  SortByPosition(m_inputs, m_moduleInputs);
  for (size_t n = 0; n < m_inputs.size(); ++n) {
    const int i = static_cast<int>(n);
    m_inputs[n]->SetIndex(i);
    if (n < m_moduleInputs.size()) m_moduleInputs[n]->SetInIndex(i);
    m_inputs[n]->SetOffsets(-1, 2 * i + 2);
  }
  CloseGaps(m_outputs, m_moduleOutputs);
  SortByPosition(m_outputs, m_moduleOutputs);
  const int width = GetBoxWidth();
  for (size_t n = 0; n < m_outputs.size(); ++n) {
    const int i = static_cast<int>(n);
    m_outputs[n]->SetIndex(i);
    if (n < m_moduleOutputs.size()) m_moduleOutputs[n]->SetOutIndex(i);
    m_outputs[n]->SetOffsets(width - 1, 2 * i + 2);
  }
  const int32_t needed = 2 * static_cast<int32_t>(std::max(m_inputs.size(), m_outputs.size())) + 2;
  const int32_t height = std::max(GetBoxHeight(), needed);
  if (height != GetBoxHeight()) StoreBoxHeight(height);
}

CRectF CInstCustom::GetSchematicRect(float zoom) {
  return CRectF{(static_cast<float>(GetX()) - 2.0f) * zoom, static_cast<float>(GetY()) * zoom,
                (static_cast<float>(GetBoxWidth()) + 2.0f) * zoom, static_cast<float>(GetBoxHeight()) * zoom};
}

void CInstCustom::ResizeInSchematic(float width, float height) {
  // While no GUI is shown on the box its height is fixed; the box only grows to hold its
  // connectors.
  int32_t w = static_cast<int32_t>(std::ceil(width)) - 2;
  int32_t h = m_shownGui ? static_cast<int32_t>(std::ceil(height)) : 3;
  w = std::max(w, 2);
  h = std::max(h, 2 * static_cast<int32_t>(std::max(m_inputs.size(), m_outputs.size())) + 2);
  if (m_shownGui) {
    m_shownGui->SetPanelWidth(static_cast<float>(w));
    m_shownGui->SetPanelHeight(static_cast<float>(h));
    m_shownGui->ApplyAnchors();
  } else {
    m_boxWidth = w;
    m_boxHeight = h;
  }
  RebuildModuleConnectors();
}

// ---- type resolution across the boundary ----

void CInstCustom::ResolveInputStreamTypes() {
  CSynth* engine = GetSynth();
  for (size_t n = 0; n < m_moduleInputs.size() && n < m_inputs.size(); ++n) {
    CConnectorIn* N = m_inputs[n];
    CInstAllIn* C = m_moduleInputs[n];
    CConnectorOut* O = C ? C->GetOutputConnector(0) : nullptr;
    if (!O) continue;
    int t = O->GetType();
    if (C->IsOutputTemplate(0)) {
      if (t == kTemplate && !O->IsLinked()) {
        t = (N->IsLinked() && engine) ? N->GetSourceType() : kTemplate;
      } else if (t == kTemplate) {
        t = (!N->IsLinked() && engine) ? O->L2R_GetInputType(NewEventStamp()) : kTemplate;
      } else if (!O->IsLinked() && !N->IsLinked() && !g_moduleLoadResolving) {
        C->SetFlags(0);
        t = kTemplate;
      }
    } else if (C->IsFixedStream()) {
      N->R2L_SetInOutType(NewEventStamp(), t);
    }
    if (t == 0) t = kTemplate;
    N->SetType(t);
    O->SetType(t);
  }
}

void CInstCustom::ResolveOutputStreamTypes() {
  CSynth* engine = GetSynth();
  for (size_t n = 0; n < m_moduleOutputs.size() && n < m_outputs.size(); ++n) {
    CConnectorOut* M = m_outputs[n];
    CInstAllOut* C = m_moduleOutputs[n];
    CConnectorIn* I = C ? C->GetInputConnector(0) : nullptr;
    if (!I) continue;
    int t = I->GetType();
    int g = C->IsInputStream(0) ? kStream : C->IsInputStreamBoolean(0) ? kStreamBoolean : C->IsInputStreamDouble(0) ? kStreamDouble : 0;
    if (g != 0) {
      I->SetType(g);
      M->L2R_ReLink(NewEventStamp());
      t = I->GetType();
      if ((!M->IsLinked() || t == g) && engine) I->R2L_SetInOutType(NewEventStamp(), t);
    } else if (C->IsFixedStream()) {
      I->R2L_SetInOutType(NewEventStamp(), t);
    }
    if (C->IsInputTemplate(0)) {
      if (t == kTemplate && !I->IsLinked()) {
        t = (M->IsLinked() && engine) ? M->L2R_GetInputType(NewEventStamp()) : kTemplate;
      } else if (t == kTemplate) {
        t = (!M->IsLinked() && engine) ? I->GetSourceType() : kTemplate;
      } else if (!I->IsLinked() && !M->IsLinked() && !g_moduleLoadResolving) {
        C->SetFlags(0);
        t = kTemplate;
      }
    }
    if (t == 0) t = kTemplate;
    M->SetType(t);
    I->SetType(t);
  }
}

void CInstCustom::OnInputLinksChanged(int32_t index) {
  const auto n = static_cast<int16_t>(index);
  CConnectorOut* O = InnerOutput(n);
  if (O && IsInputTemplate(n) && O->GetType() == kTemplate && static_cast<size_t>(index) < m_inputs.size()) {
    const int a = m_inputs[static_cast<size_t>(index)]->GetSourceType();
    if (a != kTemplate && a != 0) {
      O->SetType(a);
      CInstAllIn* C = ModuleInput(n);
      C->SetFlags(static_cast<uint8_t>(C->GetFlags() | porttype::FamilyBit(a)));
    }
  }
  ResolveInputStreamTypes();
}

void CInstCustom::OnOutputLinksChanged(int32_t index) {
  const auto n = static_cast<int16_t>(index);
  CConnectorOut* M = GetOutputConnector(n);
  int g = 0;
  if (IsOutputStream(n)) {
    g = kStream;
  } else if (M && M->GetType() == kStreamBoolean) {
    g = kStreamBoolean;
  } else if (M && M->GetType() == kStreamDouble) {
    g = kStreamDouble;
  }
  if (g != 0) {
    if (CInstAllOut* C = ModuleOutput(n)) C->ApplyInputType(0, g, false);
    return;
  }
  CConnectorIn* I = InnerInput(n);
  if (M && I && IsOutputTemplate(n) && I->GetType() == kTemplate) {
    const int a = M->L2R_GetInputType(NewEventStamp());
    if (a != kTemplate && a != 0) {
      I->SetType(a);
      CInstAllOut* C = ModuleOutput(n);
      C->SetFlags(static_cast<uint8_t>(C->GetFlags() | porttype::FamilyBit(a)));
    }
  }
  ResolveOutputStreamTypes();
}

bool CInstCustom::IsInputTemplate(int16_t index) {
  CInstAllIn* c = ModuleInput(index);
  return c && c->IsOutputTemplate(0);
}

bool CInstCustom::IsOutputTemplate(int16_t index) {
  CInstAllOut* c = ModuleOutput(index);
  return c && c->IsInputTemplate(0);
}

bool CInstCustom::IsInputStream(int16_t index) {
  CInstAllIn* c = ModuleInput(index);
  return c && c->IsOutputStream(0);
}

bool CInstCustom::IsOutputStream(int16_t index) {
  CInstAllOut* c = ModuleOutput(index);
  return c && c->IsInputStream(0);
}

bool CInstCustom::IsInputInSoundProcess(CSoundProcess* process, int32_t index) {
  CInstAllIn* c = ModuleInput(static_cast<int16_t>(index));
  return c && c->IsOutputInSoundProcess(process, 0);
}

bool CInstCustom::IsOutputInSoundProcess(CSoundProcess* process, int32_t index) {
  CInstAllOut* c = ModuleOutput(static_cast<int16_t>(index));
  return c && c->IsInputInSoundProcess(process, 0);
}

void CInstCustom::L2R_ReLink(int32_t stamp, int16_t index) {
  CInstAllIn* c = ModuleInput(index);
  if (!c) return;
  if (c->IsFixedStream()) {
    if (stamp == m_moduleRelinkStamp || static_cast<size_t>(static_cast<uint16_t>(index)) >= m_inputs.size()) return;
    m_moduleRelinkStamp = stamp;
    CConnectorIn* N = m_inputs[static_cast<uint16_t>(index)];
    N->R2L_SetInOutType(NewEventStamp(), N->GetType());
    return;
  }
  if (CConnectorOut* O = c->GetOutputConnector(0)) O->L2R_ReLink(stamp);
}

void CInstCustom::R2L_SetInOutType(int32_t stamp, int32_t type, int16_t index) {
  if (CInstAllOut* c = ModuleOutput(index)) c->R2L_SetInOutType(stamp, type, index);
}

void CInstCustom::T_Event(CTimedEventBase* event, int32_t tag) {
  if (CConnectorOut* O = InnerOutput(static_cast<int16_t>(tag))) O->T_Event(event);
}

// The boundary forwarders: a push at input n goes on from the output of module input component
// n, a pull at output n is answered through the input of module output component n.

// ---- BEGIN generated: module (tools/opsgen/opsgen.py from model/inst_ops.inc; do not edit) ----
// clang-format off
CSchematicControlArea* CInstCustom::R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetWndArea(stamp, area, factor);
}

void CInstCustom::R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_AllocateOffsets(stamp, offset);
}

void CInstCustom::R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_BusAllocateOffsets(name, stamp, offset);
}

void CInstCustom::R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_Compile(stamp, stage, code, codeSize);
}

void CInstCustom::R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_BusCompile(name, stamp, stage, code, codeSize);
}

void CInstCustom::R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_InitSound(stamp, setup);
}

void CInstCustom::R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_InitData(stamp, process);
}

void CInstCustom::R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_BusInitData(name, stamp, process);
}

void CInstCustom::R2L_BusInitSound(const std::string& name, int32_t stamp, CPolyVoiceSetup* setup, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_BusInitSound(name, stamp, setup);
}

int32_t CInstCustom::R2L_GetOffset(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return 0;
  return inner->R2L_GetOffset(stamp);
}

int32_t CInstCustom::R2L_BusGetOffset(const std::string& name, int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return 0;
  return inner->R2L_BusGetOffset(name, stamp);
}

void CInstCustom::R2L_CaptureMouse(int32_t stamp, CLink* /*link*/, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_CaptureMouse(stamp);
}

void CInstCustom::R2L_ReleaseMouse(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_ReleaseMouse(stamp);
}

bool CInstCustom::R2L_GetBoolean(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return false;
  return inner->R2L_GetBoolean(stamp);
}

int32_t CInstCustom::R2L_GetInt(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return 0;
  return inner->R2L_GetInt(stamp);
}

float CInstCustom::R2L_GetFloat(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return 0.0f;
  return inner->R2L_GetFloat(stamp);
}

void CInstCustom::R2L_GetString(std::string& out, int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return out.clear();
  return inner->R2L_GetString(out, stamp);
}

CRectF* CInstCustom::R2L_GetArea(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetArea(stamp);
}

Gdiplus::StringFormat* CInstCustom::R2L_GetStringFormat(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetStringFormat(stamp);
}

CPointArray* CInstCustom::R2L_GetPointArray(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetPointArray(stamp);
}

uint32_t* CInstCustom::R2L_GetColor(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetColor(stamp);
}

Gdiplus::Pen* CInstCustom::R2L_GetPen(int32_t stamp, float widthFactor, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetPen(stamp, widthFactor);
}

Gdiplus::Font* CInstCustom::R2L_GetFont(int32_t stamp, float sizeFactor, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetFont(stamp, sizeFactor);
}

Gdiplus::Bitmap* CInstCustom::R2L_GetBitmap(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetBitmap(stamp);
}

CFrame* CInstCustom::R2L_GetFrame(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetFrame(stamp);
}

MemoryBlock* CInstCustom::R2L_GetMem(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetMem(stamp);
}

CIntArray* CInstCustom::R2L_GetIntArray(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetIntArray(stamp);
}

CFloatArray* CInstCustom::R2L_GetFloatArray(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetFloatArray(stamp);
}

CStringArray* CInstCustom::R2L_GetStringArray(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetStringArray(stamp);
}

CBitmapArray* CInstCustom::R2L_GetBitmapArray(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetBitmapArray(stamp);
}

CMemArray* CInstCustom::R2L_GetMemArray(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetMemArray(stamp);
}

float CInstCustom::R2L_BusGetFloat(const std::string& name, int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return 0.0f;
  return inner->R2L_BusGetFloat(name, stamp);
}

int32_t CInstCustom::R2L_BusGetInt(const std::string& name, int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return 0;
  return inner->R2L_BusGetInt(name, stamp);
}

void CInstCustom::R2L_BusGetString(std::string& out, const std::string& name, int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return out.clear();
  return inner->R2L_BusGetString(out, name, stamp);
}

CRectF* CInstCustom::R2L_BusGetArea(const std::string& name, int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_BusGetArea(name, stamp);
}

uint32_t* CInstCustom::R2L_BusGetColor(const std::string& name, int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_BusGetColor(name, stamp);
}

Gdiplus::Pen* CInstCustom::R2L_BusGetPen(const std::string& name, int32_t stamp, float widthFactor, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_BusGetPen(name, stamp, widthFactor);
}

CIntArray* CInstCustom::R2L_BusGetIntArray(const std::string& name, int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_BusGetIntArray(name, stamp);
}

CFloatArray* CInstCustom::R2L_BusGetFloatArray(const std::string& name, int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_BusGetFloatArray(name, stamp);
}

CStringArray* CInstCustom::R2L_BusGetStringArray(const std::string& name, int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_BusGetStringArray(name, stamp);
}

CMousePositionInfo* CInstCustom::L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return nullptr;
  return inner->L2R_GetMousePositionInfo(stamp, point);
}

CInstCustom* CInstCustom::R2L_GetInstCustom(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetInstCustom(stamp);
}

void CInstCustom::R2L_Invalidate(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_Invalidate(stamp);
}

void CInstCustom::R2L_InvalidateArea(int32_t stamp, const CRectF& area, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_InvalidateArea(stamp, area);
}

void CInstCustom::R2L_PresetFloatAutomation(int32_t parameter, float value, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_PresetFloatAutomation(parameter, value);
}

void CInstCustom::R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_PresetFloatAutomationRecording(parameter, recording);
}

void CInstCustom::L2R_TriggerId(int32_t stamp, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_TriggerId(stamp);
}

void CInstCustom::L2R_BusTriggerId(const std::string& name, int32_t stamp, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_BusTriggerId(name, stamp);
}

void CInstCustom::L2R_Midi(int32_t stamp, const MidiMessage& message, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_Midi(stamp, message);
}

void CInstCustom::L2R_MidiAllNotesOff(int32_t stamp, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_MidiAllNotesOff(stamp);
}

void CInstCustom::L2R_GetGuiItems(int32_t stamp, CGuiItemList& items, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_GetGuiItems(stamp, items);
}

void CInstCustom::L2R_GetPresetInsts(std::vector<CInst*>& list, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_GetPresetInsts(list);
}

void CInstCustom::L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_Mouse(stamp, event);
}

void CInstCustom::L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index, const CRectF* clip) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_Draw(stamp, g, x, y, scale, clip);
}

void CInstCustom::L2R_SetVstParameter(int32_t parameter, float value, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_SetVstParameter(parameter, value);
}

void CInstCustom::L2R_SetNProgs(int32_t count, int16_t index, bool clear) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_SetNProgs(count, clear);
}

void CInstCustom::L2R_SetCurrentProg(int32_t program, int16_t index, bool forced) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_SetCurrentProg(program, forced);
}

void CInstCustom::L2R_ClearCurrentProg(int16_t index, bool fire) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_ClearCurrentProg(fire);
}

void CInstCustom::L2R_SaveCurrentProg(int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_SaveCurrentProg();
}

void CInstCustom::L2R_SetLock(bool lock, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_SetLock(lock);
}

CParserRule* CInstCustom::L2R_GetRule(int32_t stamp, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return nullptr;
  return inner->L2R_GetRule(stamp);
}

void CInstCustom::L2R_StreamReLink(int32_t pass, bool flag, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_StreamReLink(pass, flag);
}

void CInstCustom::L2R_OffsetChange(int32_t stamp, CInst* origin, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_OffsetChange(stamp, origin);
}

void CInstCustom::L2R_BusReLink(const std::string& name, int32_t stamp, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_BusReLink(name, stamp);
}

void CInstCustom::L2R_BusOffsetChange(const std::string& name, int32_t stamp, CInst* origin, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_BusOffsetChange(name, stamp, origin);
}

void CInstCustom::L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_GetWirelessOuts(stamp, list);
}

CRectF* CInstCustom::R2L_GetViewArea(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetViewArea(stamp);
}

void CInstCustom::L2R_ViewAreaChanged(int32_t stamp, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_ViewAreaChanged(stamp);
}

void CInstCustom::R2L_BusSetInOutType(const std::string& name, int32_t stamp, int32_t type, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_BusSetInOutType(name, stamp, type);
}

float* CInstCustom::R2L_GetColourMatrix(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetColourMatrix(stamp);
}

float* CInstCustom::R2L_BusGetColourMatrix(const std::string& name, int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_BusGetColourMatrix(name, stamp);
}

void CInstCustom::L2R_VoiceNew(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, CInst* owner, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_VoiceNew(stamp, voice, note, velocity, value, owner);
}

void CInstCustom::L2R_VoiceAttack(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_VoiceAttack(stamp, voice, note, velocity, value);
}

void CInstCustom::L2R_VoiceUpdate(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_VoiceUpdate(stamp, voice, note, velocity, value);
}

void CInstCustom::L2R_VoiceRelease(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_VoiceRelease(stamp, voice, note, velocity, value);
}

void CInstCustom::R2L_BusGetNames(int32_t stamp, CStringArray& names, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_BusGetNames(stamp, names);
}

int32_t CInstCustom::L2R_BusGetInputType(const std::string& name, int32_t stamp, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return 0;
  return inner->L2R_BusGetInputType(name, stamp);
}

CInstModuleGui* CInstCustom::R2L_GetModuleGui(int32_t stamp, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return nullptr;
  return inner->R2L_GetModuleGui(stamp);
}

bool CInstCustom::L2R_StreamIsActive(int32_t pass, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return false;
  return inner->L2R_StreamIsActive(pass);
}

void CInstCustom::L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_GetPolyStreamEndPoints(stamp, list);
}

void CInstCustom::L2R_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list, int16_t index) {
  CConnectorOut* inner = InnerOutput(index);
  if (!inner) return;
  return inner->L2R_BusGetPolyStreamEndPoints(name, stamp, list);
}

void CInstCustom::R2L_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_GetPolyStreamEndPoints(stamp, list);
}

void CInstCustom::R2L_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list, int16_t index) {
  CConnectorIn* inner = InnerInput(index);
  if (!inner) return;
  return inner->R2L_BusGetPolyStreamEndPoints(name, stamp, list);
}
// clang-format on
// ---- END generated: module ----

// ---- stream re-link, rules, notifications ----

void CInstCustom::ReLinkStreamInputs() {
  CSynth* s = GetSynth();
  if (!s || !EngineObjects().IsCollecting(s)) {
    const std::vector<CInst*> children = m_contents.GetChildren();
    for (CInst* c : children) {
      if (c) c->ReLinkStreamInputs();
    }
  }
  if (s) {
    for (size_t n = 0; n < m_moduleInputs.size(); ++n) {
      if (m_moduleInputs[n] && m_moduleInputs[n]->IsFixedStream()) L2R_ReLink(NewEventStamp(), static_cast<int16_t>(n));
    }
  }
  if (IsModuleGuiPropertiesPanel()) TriggerPropertyControls();
}

void CInstCustom::ReLinkStreamInputsGuarded() {
  CSynth* s = GetSynth();
  if (s) EngineView().HoldViewRefresh(s);
  const std::vector<CInst*> children = m_contents.GetChildren();
  for (CInst* c : children) {
    if (c) c->ReLinkStreamInputsGuarded();
  }
  if (s) {
    for (size_t n = 0; n < m_moduleInputs.size(); ++n) {
      if (m_moduleInputs[n] && m_moduleInputs[n]->IsFixedStream()) L2R_ReLink(NewEventStamp(), static_cast<int16_t>(n));
    }
    EngineView().ReleaseViewRefresh(s);
  }
}

void CInstCustom::ResolveRules() {
  for (CInst* c : m_contents.GetChildren()) {
    if (c && c->IsModule()) c->ResolveRules();
  }
}

void CInstCustom::NotifyModuleTree() {
  for (CInst* c : m_contents.GetChildren()) {
    if (c) c->NotifyModuleTree();
  }
}

// ---- activation ----

void CInstCustom::Deactivate() {
  const int mode = GetRunMode();
  if (GetSynth() && (mode < 1 || mode > 3)) {
    const std::vector<CInst*> active = m_activeChildren;
    for (CInst* c : active) c->Deactivate();
  }
  if (m_errorMark && m_parent) m_parent->ClearErrorMark();
}

void CInstCustom::Activate() {
  const int mode = GetRunMode();
  if (GetSynth() && (mode < 1 || mode > 3)) {
    const std::vector<CInst*> active = m_activeChildren;
    for (CInst* c : active) c->Activate();
  }
  if (m_errorMark && m_parent) m_parent->SetErrorMark();
}

void CInstCustom::RemoveFromSchematic() {
  Deactivate();
  CInst::RemoveFromSchematic();
  UnregisterFromParent();
}

void CInstCustom::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  Activate();
  RegisterInParent();
}

void CInstCustom::AddActiveChild(CInst* c) {
  if (std::find(m_activeChildren.begin(), m_activeChildren.end(), c) == m_activeChildren.end()) {
    m_activeChildren.push_back(c);
  }
}

void CInstCustom::RemoveActiveChild(CInst* c) {
  auto it = std::find(m_activeChildren.begin(), m_activeChildren.end(), c);
  if (it != m_activeChildren.end()) m_activeChildren.erase(it);
}

// ---- error badge ----

void CInstCustom::ErrorMarkChanged() {
  if (CSynth* s = GetSynth(); s && IsInRootModule()) EngineView().AddDirtyRect(s, this, CRectF{}, 1);
}

void CInstCustom::SetErrorMark() {
  if (m_errorMark) return;
  m_errorMark = true;
  if (m_parent) m_parent->SetErrorMark();
  ErrorMarkChanged();
}

void CInstCustom::ClearErrorMark() {
  if (!m_errorMark) return;
  for (const CLink* l : m_contents.GetLinks()) {
    if (l->IsOverflowing()) return;
  }
  for (CInst* c : m_contents.GetChildren()) {
    if (c && c->HasError()) return;
  }
  m_errorMark = false;
  if (m_parent) m_parent->ClearErrorMark();
  ErrorMarkChanged();
}

// ---- tree queries ----

CInst* CInstCustom::FindChildByType(int typeId) {
  for (CInst* c : m_contents.GetChildren()) {
    if (!c) continue;
    if (c->GetTypeId() == typeId) return c;
    if (c->IsModule()) {
      if (CInst* found = static_cast<CInstCustom*>(c)->FindChildByType(typeId)) return found;
    }
  }
  return nullptr;
}

void CInstCustom::CollectChildrenOfType(std::vector<CInst*>& list, int typeId) const {
  m_contents.CollectChildrenOfType(list, typeId);
}

CInstPresetStorage* CInstCustom::FindPresetStorage() {
  if (m_presetStorage) return m_presetStorage;
  for (CInst* c : m_contents.GetChildren()) {
    if (c && c->IsModule()) {
      if (CInstPresetStorage* s = static_cast<CInstCustom*>(c)->FindPresetStorage()) return s;
    }
  }
  return nullptr;
}

CInst* CInstCustom::FindHelpComponent() {
  for (CInst* c : m_contents.GetChildren()) {
    if (c && c->GetTypeId() == kTypeModuleHelp) return c;
  }
  return nullptr;
}

void CInstCustom::CollectChildrenFlattened(std::vector<CInst*>& list) {
  for (CInst* c : m_contents.GetChildren()) {
    if (!c) continue;
    if (c->IsModule() && c->GetLabel().find("(T)") != std::string::npos) {
      static_cast<CInstCustom*>(c)->CollectChildrenFlattened(list);
    } else {
      list.push_back(c);
    }
  }
}

CInst* CInstCustom::GetEditorFocusInModule(bool secondSlot) {
  CSynth* s = GetSynth();
  if (!s) return nullptr;
  CInst* c = EngineObjects().GetEditorComponent(s, secondSlot ? 1 : 0);
  if (!c) return nullptr;
  if (c->GetParent() == this) return c;
  CInst* p = c->GetParent();
  if (p && p->GetParent() == this) return p;
  return nullptr;
}

// ---- synchronisation ids ----

bool HasModuleWithSyncId(int16_t id, CInst* tree, const CInst* excluded) {
  if (id < 1 || !IsSyncModule(tree) || tree == excluded) return false;
  auto* m = static_cast<CInstCustom*>(tree);
  if (m->GetSyncId() == id) return true;
  for (CInst* c : m->GetContents().GetChildren()) {
    if (HasModuleWithSyncId(id, c, excluded)) return true;
  }
  return false;
}

void CountModulesWithSyncId(int16_t id, CInst* tree, const CInst* excluded, int32_t& counter) {
  if (id < 1 || !IsSyncModule(tree) || tree == excluded) return;
  auto* m = static_cast<CInstCustom*>(tree);
  if (m->GetSyncId() == id) ++counter;
  for (CInst* c : m->GetContents().GetChildren()) CountModulesWithSyncId(id, c, excluded, counter);
}

bool CInstCustom::HasSyncCopy() {
  CSynth* s = GetSynth();
  return s && m_syncId >= 1 && HasModuleWithSyncId(m_syncId, EngineObjects().GetRootModule(s), this);
}

bool CInstCustom::HasSyncCopyIn(CInst* tree) {
  return GetSynth() && m_syncId >= 1 && HasModuleWithSyncId(m_syncId, tree, this);
}

int32_t CInstCustom::CountSyncCopies() {
  int32_t result = m_syncId > 0 ? 1 : 0;
  CSynth* s = GetSynth();
  if (s && m_syncId > 0 && !m_syncCountSuspended) CountModulesWithSyncId(m_syncId, EngineObjects().GetRootModule(s), this, result);
  return result;
}

void CInstCustom::ClearSyncIdTree() {
  m_syncId = 0;
  for (CInst* c : m_contents.GetChildren()) {
    if (c && c->IsModule()) static_cast<CInstCustom*>(c)->ClearSyncIdTree();
  }
}

// ---- duplicate ----

CInst* CInstCustom::Duplicate(CInstCustom* target) {
  CSynth* holdEngine = target ? target->GetSynth() : nullptr;
  if (holdEngine) EngineView().HoldViewRefresh(holdEngine);
  struct Release {
    CSynth* s;
    ~Release() {
      if (s) EngineView().ReleaseViewRefresh(s);
    }
  } release{holdEngine};

  CMemFile file(100000);
  {
    CArchive out(&file, CArchive::store, 4096);
    SaveToArchive(out);
    out.Close();
  }
  file.SeekToBegin();
  CInstCustom* copy;
  if (target) {
    copy = new CInstCustom(GetSymbol() ? GetTypeId() : 0, target->GetSynth(), target, GetX(), GetY());
    target->GetContents().AppendChild(copy);
  } else {
    copy = new CInstCustom(0, nullptr, nullptr, 0, 0);
  }
  try {
    CArchive in(&file, CArchive::load, 4096);
    uint16_t typeId;  // a module record always starts with type id 1
    in >> typeId;
    copy->LoadFromArchive(in, GetSchematicVersion());
  } catch (...) {
    if (!target) delete copy;
    throw;
  }
  copy->SetLabel(GetLabel());
  copy->ReLinkStreamInputs();
  if (m_secondGui) copy->m_secondGui = copy->GetFrontPanelGui();
  if (!m_shownGui) {
    copy->m_shownGui = nullptr;
  } else {
    copy->m_shownGui = IsModuleGuiPropertiesPanel() ? copy->GetPropertiesPanelGui() : copy->GetFrontPanelGui();
  }
  return copy;
}

// ---- component checks used around modules ----

namespace {
constexpr int kMidi = static_cast<int>(ConnectorType::Midi);
constexpr int kMono = static_cast<int>(ConnectorType::Mono);
bool IsMonoOrStream(int t) { return t == kMono || t == kStream; }
}  // namespace

bool CInst::HasOnlyMonoOrMidiConnectors() const {
  if (m_inputs.empty() || m_outputs.empty()) return false;
  for (const CConnectorIn* c : m_inputs) {
    if (!IsMonoOrStream(c->GetType()) && c->GetType() != kMidi) return false;
  }
  for (const CConnectorOut* c : m_outputs) {
    if (!IsMonoOrStream(c->GetType()) && c->GetType() != kMidi) return false;
  }
  return true;
}

bool CInst::IsMidiToMonoAdapter() const {
  return m_inputs.size() == 1 && m_outputs.size() == 2 && m_inputs[0]->GetType() == kMidi &&
         IsMonoOrStream(m_outputs[0]->GetType()) && IsMonoOrStream(m_outputs[1]->GetType());
}

// ---- CInstCustomPrimitive ----

CInstCustomPrimitive::CInstCustomPrimitive(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, int resourceId)
    : CInstCustom(typeId, engine, parent, x, y) {
  LoadFromModuleResource(resourceId);
  SetPosition(x, y);
}

void CInstCustomPrimitive::RebuildModuleConnectors() {
  CInstCustom::RebuildModuleConnectors();
  for (size_t n = 0; n < m_inputs.size(); ++n) m_inputs[n]->SetOffsets(0, 2 * static_cast<int>(n) + 3);
  const int width = GetSymbol() ? static_cast<int>(GetSymbol()->GetRect().w) : 0;
  for (size_t n = 0; n < m_outputs.size(); ++n) m_outputs[n]->SetOffsets(width - 2, 2 * static_cast<int>(n) + 3);
}
