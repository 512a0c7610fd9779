// The component factory's creators of the preset parameter components.
#include "host/preset_components.h"
#include "model/factory.h"

void RegisterPresetComponentCreators(ComponentFactory& factory) {
  factory.Register("CInstPresetFloat", &CreateComponent<CInstPresetFloat>);
  factory.Register("CInstPresetFloatArray", &CreateComponent<CInstPresetFloatArray>);
  factory.Register("CInstPresetString", &CreateComponent<CInstPresetString>);
}
