/*
 * Keeps the run state in one global that the accessors read and write directly; the schema version
 * and product name are fixed values.
 */
#include "engine/run_state.h"

#include "engine/path_text.h"

RunState g_runState;

void SetRunMode(int mode) { g_runState.runMode = mode; }
int GetRunMode() { return g_runState.runMode; }
bool IsVstRunMode() { return g_runState.runMode == 2 || g_runState.runMode == 3; }
bool IsHostCallbackRunMode() { return g_runState.runMode == 4 || g_runState.runMode == 5; }
void SetModulePath(const std::string& path) { g_runState.modulePath = path; }
std::string GetModulePath() { return g_runState.modulePath; }
std::string GetModuleFolder() { return GetPathFolder(g_runState.modulePath); }
int GetSchematicVersion() { return 157; }
const char* GetProductName() { return "Vantrelle"; }
// Assigning a default-built state clears the module path, sets run mode back to 0 and clears every
// flag.
void ResetRunStateForTests() { g_runState = RunState{}; }
