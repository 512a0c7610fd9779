// The component factory's creators of the preset system: the parameter components, the preset
// manager and the preset text and file components.
#include "host/preset_components.h"
#include "host/preset_file_components.h"
#include "host/preset_manager.h"
#include "model/factory.h"

void RegisterPresetComponentCreators(ComponentFactory& factory) {
  factory.Register("CInstPresetFloat", &CreateComponent<CInstPresetFloat>);
  factory.Register("CInstPresetFloatArray", &CreateComponent<CInstPresetFloatArray>);
  factory.Register("CInstPresetString", &CreateComponent<CInstPresetString>);
  factory.Register("CInstPresetManager", &CreateComponent<CInstPresetManager>);
  factory.Register("CInstPresetSave", &CreateComponent<CInstPresetSave>);
  factory.Register("CInstPresetLoad", &CreateComponent<CInstPresetLoad>);
  factory.Register("CInstPresetToPlainText", &CreateComponent<CInstPresetToPlainText>);
  factory.Register("CInstPresetFromPlainText", &CreateComponent<CInstPresetFromPlainText>);
  factory.Register("CInstPresetShowOrder", &CreateComponent<CInstPresetShowOrder>);
}
