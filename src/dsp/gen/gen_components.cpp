// The registrar of the generator, filter and delay stream primitives.
#include "dsp/gen_components.h"

#include "dsp/biquad.h"
#include "dsp/delays.h"
#include "dsp/generators.h"
#include "model/factory.h"

// Maps each class name to the creator instantiated for its own class. Each name must also appear
// in the class table of gen_base.cpp, because the constructors look up their template and
// resources by the same string; a name missing there yields a component with no template.
void RegisterGenComponentCreators(ComponentFactory& factory) {
  factory.Register("CInstStreamRamp", &CreateComponent<CInstStreamRamp>);
  factory.Register("CInstStreamOscSine", &CreateComponent<CInstStreamOscSine>);
  factory.Register("CInstStreamOscSineDouble", &CreateComponent<CInstStreamOscSineDouble>);
  factory.Register("CInstStreamOscSaw", &CreateComponent<CInstStreamOscSaw>);
  factory.Register("CInstStreamOscSawDouble", &CreateComponent<CInstStreamOscSawDouble>);
  factory.Register("CInstStreamOscTriangle", &CreateComponent<CInstStreamOscTriangle>);
  factory.Register("CInstStreamOscTriangleDouble", &CreateComponent<CInstStreamOscTriangleDouble>);
  // The counter classes derive from CInstStreamCounterBase, whose constructor points p_counter at
  // the component's own block.
  factory.Register("CInstStreamCounter", &CreateComponent<CInstStreamCounter>);
  factory.Register("CInstStreamCounterDouble", &CreateComponent<CInstStreamCounterDouble>);
  factory.Register("CInstStreamBiquadCoefs", &CreateComponent<CInstStreamBiquadCoefs>);
  factory.Register("CInstStreamBiquadCoefsDouble", &CreateComponent<CInstStreamBiquadCoefsDouble>);
  factory.Register("CInstStreamBiquad", &CreateComponent<CInstStreamBiquad>);
  factory.Register("CInstStreamBiquadDouble", &CreateComponent<CInstStreamBiquadDouble>);
  factory.Register("CInstStreamDelaySample", &CreateComponent<CInstStreamDelaySample>);
  factory.Register("CInstStreamDelaySampleDouble", &CreateComponent<CInstStreamDelaySampleDouble>);
  // The ring delays pass slot sizes of 16 and 32 bytes to CInstStreamRingDelay, which owns the
  // ring that the component's code reads and writes.
  factory.Register("CInstStreamDelay", &CreateComponent<CInstStreamDelay>);
  factory.Register("CInstStreamDelayDouble", &CreateComponent<CInstStreamDelayDouble>);
}
