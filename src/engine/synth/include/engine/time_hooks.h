#pragma once
// Fills the timing code's call table (engine/time_calls.h) with the model's real calls: timed
// events into connectors and components, sync events into their components. Done once per
// process; every engine asks for it when it is made (thread of the engine's construction; the
// first call fills the table, later ones change nothing).
void RegisterEngineTimeCalls();
