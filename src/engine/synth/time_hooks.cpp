#include "engine/time_hooks.h"

#include <mutex>

#include "engine/time_calls.h"
#include "engine/timed_event.h"
#include "model/connector.h"
#include "model/inst.h"
#include "model/sync_inst.h"

namespace {

void ConnectorEvent(CConnectorBase* target, CTimedEventBase* event) { target->T_Event(event); }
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
