#include "engine/synth.h"

#include <algorithm>

#include "engine/runtime_registry.h"
#include "engine/scheduler.h"
#include "platform/engine_lock.h"
#include "engine/time_hooks.h"
#include "engine/timed_event.h"
#include "gui/bitmap_store.h"
#include "model/module.h"
#include "model/removal_notice.h"
#include "model/values.h"
#include "model/wireless.h"
#include "synth_internal.h"

CSynth::CSynth(SynthOwnerInterface* owner) : m_owner(owner) {
  RegisterEngineTimeCalls();
  RegisterEngineBlockCalls();
  RegisterEngineStreamCalls();
  m_scheduler = std::make_unique<CTimedEventScheduler>(this);
  m_registry = std::make_unique<CRuntimeRegistry>();
  m_bitmapStore = std::make_unique<CBitmapStore>();
  BuildMidiInputTable();
  BuildMidiOutputTable();
  m_rootModule = new CInstCustom(1, this, nullptr, 10, 10);
  m_shownModule = m_rootModule;
  if (!m_compileSuppressed) CompileMainOutput(true);
}

CSynth::~CSynth() {
  m_scheduler->Stop();
  m_closing = 1;
  for (size_t i = 0; i < m_wirelessSenders.size(); ++i) m_wirelessSenders[i]->DisconnectAll();
  if (IMidiDeviceLayer* devices = GetMidiDeviceLayer()) devices->DetachMidiInReceiver(this);
  CloseSoundCardsOf(this);
  {
    CEngineLock lock;
    ++m_suspendCount;
    EndAllVoicesAndResetPolyStarts();
    delete m_rootModule;
    m_rootModule = nullptr;
    m_shownModule = nullptr;
  }
  m_registry.reset();
  m_scheduler.reset();
  m_bitmapStore.reset();
}

void CSynth::AddToReLinkList(CInst* c) {
  if (c) m_reLinkList.AddOnce(c);
}

void CSynth::RemoveFromReLinkList(CInst* c) { m_reLinkList.Remove(c); }

void CSynth::ReLinkRegisteredStreams() {
  m_reLinkList.ForEach([](CInst* c) { c->ReLinkStreamInputs(); });
}

void CSynth::ForgetComponent(CInst* c) {
  if (!c) return;
  NotifyComponentRemoved(c);
  RemoveFromReLinkList(c);
  RemovePolyToMonoEndPoint(c);
  DiscardDirtyRects(c);
  RemoveMouseCaptureComponent(c);
  RemoveEditorStateComponent(c);
  if (m_mouseOwner == c) m_mouseOwner = nullptr;
  if (m_hostMidiOutput == c) m_hostMidiOutput = nullptr;
  ClearSecondHostInput(c);
  if (m_registry) {
    m_registry->RemovePlayingStateComponent(c);
    for (int slot = 0; slot < 2; ++slot)
      if (m_registry->GetEditorComponent(slot) == c) m_registry->SetEditorComponent(slot, nullptr);
  }
  // While the engine closes its scheduler is stopped and flushed afterwards: nothing fires.
  if (!m_closing && m_scheduler) m_scheduler->RemoveEventsOf(c, true);
}

void CSynth::AddRemovalListener(IComponentRemovalListener* listener) {
  if (listener) m_removalListeners.AddOnce(listener);
}

void CSynth::RemoveRemovalListener(IComponentRemovalListener* listener) { m_removalListeners.Remove(listener); }

void CSynth::NotifyComponentRemoved(CInst* c) {
  if (!c) return;
  // Pointers and parents only: during a destruction the component is half destroyed.
  if (m_shownModule) {
    const CInst* shown = m_shownModule;
    for (const CInst* m = shown; m; m = m->GetParent()) {
      if (m == c) {
        m_shownModule = c->GetParent();
        break;
      }
    }
  }
  CWalkList<IComponentRemovalListener>::Walk walk(m_removalListeners);
  while (IComponentRemovalListener* listener = walk.Next()) listener->OnComponentRemoved(c);
}

void CSynth::AddDirtyRect(CInst* c, const CRectF& r, int merge) {
  if (m_viewRefreshHold > 0 || m_registry->m_holdGoalUpdates) return;
  std::lock_guard<std::recursive_mutex> lock(m_registry->GetRedrawMutex());
  if (IsEmptyArea(r)) {
    m_wholeRedraws.insert(c);
    return;
  }
  std::array<float, 4> rect{r.x, r.y, r.w, r.h};
  auto& list = m_pendingRects[c];
  bool merged = false;
  if (merge) {
    for (auto& s : list) {
      if (s[0] < rect[0] + rect[2] && rect[0] < s[0] + s[2] && s[1] < rect[1] + rect[3] && rect[1] < s[1] + s[3]) {
        const float x = std::min(s[0], rect[0]), y = std::min(s[1], rect[1]);
        const float right = std::max(s[0] + s[2], rect[0] + rect[2]), bottom = std::max(s[1] + s[3], rect[1] + rect[3]);
        s = {x, y, right - x, bottom - y};
        merged = true;
      }
    }
  }
  if (!merged) list.push_back(rect);
}

void CSynth::DiscardDirtyRects(CInst* c) {
  std::lock_guard<std::recursive_mutex> lock(m_registry->GetRedrawMutex());
  m_wholeRedraws.erase(c);
  m_pendingRects.erase(c);
}

size_t CSynth::CountDirtyRects(const CInst* c) const {
  std::lock_guard<std::recursive_mutex> lock(m_registry->GetRedrawMutex());
  size_t n = m_wholeRedraws.count(const_cast<CInst*>(c));
  auto it = m_pendingRects.find(const_cast<CInst*>(c));
  if (it != m_pendingRects.end()) n += it->second.size();
  return n;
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

void CSynth::UpdateWirelessSenders() {
  for (size_t i = 0; i < m_wirelessSenders.size(); ++i) m_wirelessSenders[i]->ResolveStoredReceivers();
}

double CSynth::GetSchedulerTime() const { return m_scheduler->GetClock(); }

void CSynth::ScheduleGuiEvent(CTimedEventBase* event) {
  if (event) m_scheduler->PushGuiEvent(event);
}
