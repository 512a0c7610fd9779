/*
 * Keeps one process-wide ModelSettings, read-only to the engine and writable or resettable to
 * defaults by tests.
 */
#include "engine/model_settings.h"

namespace {
ModelSettings g_modelSettings;
}

const ModelSettings& GetModelSettings() { return g_modelSettings; }
ModelSettings& ModelSettingsForTests() { return g_modelSettings; }
void ResetModelSettingsForTests() { g_modelSettings = ModelSettings{}; }
