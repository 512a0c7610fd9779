// The engine object: construction and teardown, the re-link and removal lists, the wireless
// senders, the scheduler calls and the faces through which its parts reach it.
#include "engine/synth.h"

#include <algorithm>

#include "engine/listeners.h"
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

// Each part base gets this engine through the face it uses to reach it. The casts only pick the
// interface, so the bases receive the reference before any of the engine's own members below are
// set.
CSynth::CSynth(SynthOwnerInterface* owner)
    : CSynthViewSide(static_cast<ISynthViewEngine&>(*this)),
      CSynthMidiTables(static_cast<ISynthMidiEngine&>(*this)),
      CSynthDevices(static_cast<ISynthDeviceEngine&>(*this)),
      CSynthProcessing(static_cast<ISynthProcessingEngine&>(*this)),
      m_owner(owner) {
  // The process-wide call tables are filled before the scheduler, registry and bitmap store exist.
  // RegisterEngineBlockCalls runs its body only once per process, so later engines reuse the first
  // table.
  RegisterEngineTimeCalls();
  RegisterEngineBlockCalls();
  RegisterEngineStreamCalls();
  RegisterEngineModelFaces();
  m_scheduler = std::make_unique<CTimedEventScheduler>(this);
  m_registry = std::make_unique<CRuntimeRegistry>();
  m_bitmapStore = std::make_unique<CBitmapStore>();
  // The MIDI tables are built before the root module exists, so they hold no claims yet.
  BuildMidiInputTable();
  BuildMidiOutputTable();
  // The root module is made with sync id 1 at position 10,10 and no parent. It is also the first
  // shown module.
  m_rootModule = new CInstCustom(1, this, nullptr, 10, 10);
  m_shownModule = m_rootModule;
  // CompileMainOutput also returns early when no main output is chosen, so a new engine may stay
  // uncompiled.
  if (!IsCompileSuppressed()) CompileMainOutput(true);
}

// The scheduler is stopped before m_closing is set. Any ForgetComponent call made while the tree
// is deleted then skips the stopped scheduler.
CSynth::~CSynth() {
  m_scheduler->Stop();
  m_closing = 1;
  // Wireless senders drop their receivers before the module tree they point into is deleted.
  for (size_t i = 0; i < m_wirelessSenders.size(); ++i) m_wirelessSenders[i]->DisconnectAll();
  if (IMidiDeviceLayer* devices = GetMidiDeviceLayer()) devices->DetachMidiInReceiver(this);
  // This releases ASIO ownership only if this engine holds it, so OnAsioBlock then outputs silence
  // instead of calling into this engine.
  CloseSoundCardsOf(this);
  {
    // The tree is deleted under the same engine lock that the ASIO and DirectSound block handlers
    // take, so no block runs over a half-deleted tree.
    CEngineLock lock;
    StopProcessingForClose();
    delete m_rootModule;
    m_rootModule = nullptr;
    m_shownModule = nullptr;
  }
  // The registry goes after the tree, because ForgetComponent still uses it while components are
  // removed.
  m_registry.reset();
  m_scheduler.reset();
  m_bitmapStore.reset();
}

// Null is ignored, and a component already listed is not added twice.
void CSynth::AddToReLinkList(CInst* c) {
  if (c) m_reLinkList.AddOnce(c);
}

void CSynth::RemoveFromReLinkList(CInst* c) { m_reLinkList.Remove(c); }

void CSynth::ReLinkRegisteredStreams() {
  m_reLinkList.ForEach([](CInst* c) { c->ReLinkStreamInputs(); });
}

// Every reference the engine keeps to c is dropped. Listeners and the shown module are handled
// first, then the re-link list, the poly end points, the view, the host links, the playing-state
// set and both editor slots.
void CSynth::ForgetComponent(CInst* c) {
  if (!c) return;
  NotifyComponentRemoved(c);
  RemoveFromReLinkList(c);
  RemovePolyToMonoEndPoint(c);
  ForgetViewComponent(c);
  ClearHostMidiOutput(c);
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

// The loop walks up from the shown module. If c is the shown module or any of its ancestors, the
// shown module becomes c's parent. For example, with shown M3 inside M2 inside root, removing M2
// shows root.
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

// A linear search keeps each sender listed only once.
void CSynth::AddWirelessSender(CInstWirelessOut* s) {
  if (std::find(m_wirelessSenders.begin(), m_wirelessSenders.end(), s) == m_wirelessSenders.end()) {
    m_wirelessSenders.push_back(s);
  }
}

// A sender that is not listed is ignored.
void CSynth::RemoveWirelessSender(CInstWirelessOut* s) {
  auto it = std::find(m_wirelessSenders.begin(), m_wirelessSenders.end(), s);
  if (it != m_wirelessSenders.end()) m_wirelessSenders.erase(it);
}

void CSynth::UpdateWirelessSenders() {
  for (size_t i = 0; i < m_wirelessSenders.size(); ++i) m_wirelessSenders[i]->ResolveStoredReceivers();
}

// This needs m_scheduler, which the destructor resets.
double CSynth::GetSchedulerTime() const { return m_scheduler->GetClock(); }

void CSynth::ScheduleGuiEvent(CTimedEventBase* event) {
  if (event) m_scheduler->PushGuiEvent(event);
}

// ---- the parts' faces ----

std::recursive_mutex& CSynth::ViewRedrawMutex() const { return m_registry->GetRedrawMutex(); }

bool CSynth::ViewGoalUpdatesHeld() const { return m_registry->m_holdGoalUpdates; }

void CSynth::ViewResizeEditor() {
  if (m_plugin) m_plugin->ResizeEditor();
}

void CSynth::MidiInputsChanged() {
  for (IMidiInputListener* l : m_registry->GetListeners().midiInput.Items()) l->MidiInputsChanged();
}

void CSynth::MidiOutputsChanged() {
  for (IMidiOutputListener* l : m_registry->GetListeners().midiOutput.Items()) l->MidiOutputsChanged();
}

// It returns false when the callback or its user is missing, so the caller can tell the host was
// not reached. CallHost checks both again.
bool CSynth::MidiCallHost(int32_t code, void* argument) {
  if (!m_hostCallback || !m_hostCallbackUser) return false;
  CallHost(code, argument);
  return true;
}

// The view refresh is released only while a suspension is counted, so the count is never pushed
// below zero.
void CSynth::ProcessingReleaseViewRefresh() {
  if (GetRefreshSuspensionCount() > 0) ReleaseViewRefresh();
}

void CSynth::ProcessingRedrawView() { InvalidateView(nullptr, false, nullptr, true, false); }

CInst* CSynth::CreateHostComponent(int typeId, int x, int y) {
  // The result is null when there is no root, as after the destructor has run.
  return m_rootModule ? m_rootModule->CreateChild(typeId, this, x, y) : nullptr;
}
