#pragma once
// The shared trigger bodies of the data primitives: what a component that computes nothing when
// triggered does with a trigger. Each passes the arriving stamp on through output connector 0;
// the input index is not looked at. Called on whichever thread runs the schematic.
#include <cstdint>

class CInst;

// Once per stamp: nothing when the stamp equals lastStamp (the component's field, -1 after
// construction); otherwise stores it and sends output 0 with it.
void ForwardTriggerOnce(CInst& component, int32_t stamp, int32_t& lastStamp);
// The same body under the name the generic-typed components use.
inline void ForwardTriggerOnceAll(CInst& component, int32_t stamp, int32_t& lastStamp) {
  ForwardTriggerOnce(component, stamp, lastStamp);
}
// Every call sends output 0 with the stamp; no stamp is kept (the link depth limit bounds a loop).
void ForwardTrigger(CInst& component, int32_t stamp);
