#pragma once
// The process-wide run state: which build runs, and the module file it runs from.
#include <string>

struct RunState {
  std::string modulePath;     // full path of the module file; empty until the module entry records it
  int runMode = 0;            // 0 until the first start-up call; 3 VST3 build, 2 VST2 build
  bool flag1 = false;         // three flags that neither deliverable sets
  bool flag2 = false;
  bool noEditorDrawing = false;
  bool waveCacheOff = false;  // set by the instance loader from the exported stream
};

extern RunState g_runState;

void SetRunMode(int mode);
int GetRunMode();
// True in run modes 2 and 3 (the plug-in deliverables).
bool IsVstRunMode();
// True in run modes 4 and 5 (a host that registers a callback).
bool IsHostCallbackRunMode();
void SetModulePath(const std::string& path);
std::string GetModulePath();
// The folder of the module file (`GetPathFolder` of the module path).
std::string GetModuleFolder();
// The schema version every schematic record is saved with and readers are handed.
int GetSchematicVersion();
const char* GetProductName();

// Tests only: back to the state before the module entry ran.
void ResetRunStateForTests();
