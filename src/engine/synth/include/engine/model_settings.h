#pragma once
// The settings values that the schematic model and the run-time registry read, in one place.
#include <cstdint>

struct ModelSettings {
  int32_t triggerLimit = 1000;         // "Trigger Limit"
  bool displayExactFloats = false;     // "Display exact floats": "%.8g" when on, "%g" when off
  float linkCurvature = 0.5f;          // "Link Curvature"
  float defaultZoom = 8.0f;            // "Default Zoom"
  bool savePositionsAsBytes = false;   // "Save Positions as Bytes for conversion to V1"
};

// The values in force (the built-in defaults unless a test changed them).
const ModelSettings& GetModelSettings();
// Tests only: change the values / back to the defaults.
ModelSettings& ModelSettingsForTests();
void ResetModelSettingsForTests();
