#include "engine/synth.h"

#include <algorithm>

#include "engine/runtime_registry.h"
#include "engine/time_hooks.h"
#include "engine/timed_event.h"
#include "model/module.h"

CSynth::CSynth(void* owner) : m_owner(owner), m_registry(std::make_unique<CRuntimeRegistry>()) {
  RegisterEngineTimeCalls();
  m_rootModule = new CInstCustom(1, this, nullptr, 10, 10);
}

CSynth::~CSynth() {
  m_closing = 1;
  delete m_rootModule;
  m_rootModule = nullptr;
  m_guiEvents.clear();
  m_registry.reset();
}

void CSynth::AddToReLinkList(CInst* c) {
  if (std::find(m_reLinkList.begin(), m_reLinkList.end(), c) == m_reLinkList.end()) {
    m_reLinkList.push_back(c);
  }
}

void CSynth::RemoveFromReLinkList(CInst* c) {
  auto it = std::find(m_reLinkList.begin(), m_reLinkList.end(), c);
  if (it != m_reLinkList.end()) m_reLinkList.erase(it);
}

void CSynth::ReLinkRegisteredStreams() {
  for (size_t i = 0; i < m_reLinkList.size(); ++i) m_reLinkList[i]->ReLinkStreamInputs();
}

void CSynth::AddDirtyRect(CInst* c, const CRectF&, int) {
  if (m_viewRefreshHold > 0) return;
  m_dirtyComponents.push_back(c);
}

void CSynth::DiscardDirtyRects(CInst* c) {
  std::erase(m_dirtyComponents, c);
}

size_t CSynth::CountDirtyRects(const CInst* c) const {
  return static_cast<size_t>(std::count(m_dirtyComponents.begin(), m_dirtyComponents.end(), c));
}

void CSynth::AddWirelessSender(CInstWirelessOut* s) {
  if (std::find(m_wirelessSenders.begin(), m_wirelessSenders.end(), s) == m_wirelessSenders.end()) {
    m_wirelessSenders.push_back(s);
  }
}

void CSynth::RemoveWirelessSender(CInstWirelessOut* s) {
  auto it = std::find(m_wirelessSenders.begin(), m_wirelessSenders.end(), s);
  if (it != m_wirelessSenders.end()) m_wirelessSenders.erase(it);
}

void CSynth::ScheduleGuiEvent(CTimedEventBase* event) {
  if (event) m_guiEvents.emplace_back(event);
}

void CSynth::FireDueGuiEvents() {
  // Events fired here may queue further events; those wait for the next call.
  std::vector<std::unique_ptr<CTimedEventBase>> due;
  std::vector<std::unique_ptr<CTimedEventBase>> later;
  for (auto& e : m_guiEvents) (e->m_time <= m_schedulerTime ? due : later).push_back(std::move(e));
  m_guiEvents = std::move(later);
  for (auto& e : due) e->Fire();
}
