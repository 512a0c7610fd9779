#include "model/module.h"

#include <algorithm>

#include "engine/synth.h"
#include "model/connector.h"
#include "model/link.h"

namespace {

CInst* CreateDefault(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) {
  if (typeId == 1) return new CInstCustom(typeId, engine, parent, x, y);
  return new CInst(typeId, engine, parent, x, y);
}

ComponentCreator g_componentCreator = &CreateDefault;

}  // namespace

void SetComponentCreator(ComponentCreator creator) { g_componentCreator = creator ? creator : &CreateDefault; }

// ---- CModuleContents ----

CModuleContents::~CModuleContents() { Clear(); }

void CModuleContents::AppendChild(CInst* c) {
  c->SetIndexInParent(static_cast<int16_t>(m_children.size()));
  m_children.push_back(c);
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
  while (!m_links.empty()) m_links.back()->Delete();
  while (!m_children.empty()) {
    CInst* c = m_children.back();
    m_children.pop_back();
    delete c;
  }
}

// ---- CInstCustom ----

CInstCustom::CInstCustom(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), m_ownEngine(parent ? nullptr : engine) {}

CInstCustom::~CInstCustom() { m_contents.Clear(); }

CSynth* CInstCustom::GetSynth() { return m_parent ? m_parent->GetSynth() : m_ownEngine; }

CInst* CInstCustom::CreateChild(int typeId, CSynth* engine, int x, int y) {
  return g_componentCreator(typeId, engine, this, x, y);
}

CInst* CInstCustom::AddChild(int typeId, int x, int y) {
  CInst* c = CreateChild(typeId, GetSynth(), x, y);
  if (c) m_contents.AppendChild(c);
  return c;
}

CLink* CInstCustom::ConnectChildren(CInst* source, CInst* target, int outputIndex, int inputIndex) {
  if (!source || !target) return nullptr;
  CConnectorOut* out = source->GetOutputConnector(static_cast<int16_t>(outputIndex));
  CConnectorIn* in = target->GetInputConnector(static_cast<int16_t>(inputIndex));
  if (!out || !in || outputIndex < 0 || inputIndex < 0) return nullptr;
  auto* link = new CLink(this);
  link->SetSource(out);
  link->SetDestination(in);
  m_contents.AddLink(link);
  out->OnLinksChanged();
  in->OnLinksChanged();
  return link;
}

void CInstCustom::ErrorMarkChanged() {
  if (CSynth* s = GetSynth(); s && m_parent == s->GetRootModule()) s->AddDirtyRect(this, CRectF{}, 1);
}

void CInstCustom::SetErrorMark() {
  for (CInstCustom* m = this; m; m = m->GetParent()) {
    if (m->m_errorMark) continue;
    m->m_errorMark = true;
    m->ErrorMarkChanged();
  }
}

void CInstCustom::ClearErrorMark() {
  for (const CLink* l : m_contents.GetLinks()) {
    if (l->IsOverflowing()) return;
  }
  for (CInst* c : m_contents.GetChildren()) {
    if (c->HasError()) return;
  }
  if (m_errorMark) {
    m_errorMark = false;
    ErrorMarkChanged();
  }
  if (m_parent) m_parent->ClearErrorMark();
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
