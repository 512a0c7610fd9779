#pragma once
// The component factory's registrar of the generator, filter and delay stream primitives.
class ComponentFactory;

// Registers the creators of the ramp, oscillators, counters, biquad and delay classes.
void RegisterGenComponentCreators(ComponentFactory& factory);
