// The shared trigger bodies of the data primitives.
#include "prims/forward_trigger.h"

#include "model/connector.h"
#include "model/inst.h"

// One event reaching several inputs is forwarded once.
void ForwardTriggerOnce(CInst& component, int32_t stamp, int32_t& lastStamp) {
  if (!CInst::IsNewEventStamp(stamp, lastStamp)) return;
  ForwardTrigger(component, stamp);
}

// Only output 0 is triggered, and nothing happens when it does not exist.
void ForwardTrigger(CInst& component, int32_t stamp) {
  if (CConnectorOut* out = component.GetOutputConnector(0)) out->L2R_TriggerId(stamp);
}
