#include "engine/time_hooks.h"

#include <mutex>

#include "engine/host_change.h"
#include "engine/synth_faces.h"
#include "engine/time_calls.h"
#include "engine/timed_event.h"
#include "model/connector.h"
#include "model/inst.h"
#include "model/sync_inst.h"

namespace {

// A queued host MIDI message (an event on the host MIDI input's output) is a host change while it
// is delivered, as it is when the host hands it over: redraw components defer their redraws.
void ConnectorEvent(CConnectorBase* target, CTimedEventBase* event) {
  if (event->GetKind() == kTimedEventMidi && dynamic_cast<IHostMidiInput*>(target->GetOwner())) {
    CHostChangeScope hostChange;
    target->T_Event(event);
    return;
  }
  target->T_Event(event);
}
void ComponentEvent(CInst* owner, CTimedEventBase* event, int tag) { owner->T_Event(event, tag); }
CInst* ConnectorOwner(CConnectorBase* connector) { return connector->GetOwner(); }
void SyncEventToComponent(CSyncInst* component, SyncEvent* event) { component->OnSyncEvent(event); }

}  // namespace

void RegisterEngineTimeCalls() {
  static std::once_flag once;
  std::call_once(once, [] {
    TimeCalls calls;
    calls.connectorEvent = ConnectorEvent;
    calls.componentEvent = ComponentEvent;
    calls.connectorOwner = ConnectorOwner;
    calls.syncEvent = SyncEventToComponent;
    SetTimeCalls(calls);
  });
}
