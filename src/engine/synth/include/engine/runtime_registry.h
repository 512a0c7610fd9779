#pragma once
// The run-time registry of one engine: per-instance run-time state that components reach
// through their engine, and the owner of the process-wide link depth limits.
#include <cstdint>

class CInst;

// Link depth limit and allowance, shared by every engine of the process: 1000 and 10 in
// trigger-limit mode 1, 20 and 1 in any other mode. Every engine whose trigger-limit mode is set
// rewrites them; the last one wins. Read by every link on the push and pull roads.
extern int32_t g_linkDepthLimit;
extern int32_t g_linkDepthAllowance;

class CRuntimeRegistry {
 public:
  // Takes the trigger-limit mode from the setting "Trigger Limit".
  CRuntimeRegistry();
  CRuntimeRegistry(const CRuntimeRegistry&) = delete;
  CRuntimeRegistry& operator=(const CRuntimeRegistry&) = delete;

  // Mode from the settings, flags cleared.
  void Reset();
  // Stores the mode and sets the process-wide link depth limit and allowance.
  void SetTriggerLimitMode(int32_t mode);
  int32_t GetTriggerLimitMode() const { return m_triggerLimitMode; }

  // Raised while property panels are built, a schematic is exported or receivers are counted.
  bool IsPropertyBuilding() const { return m_propertyBuilding; }
  void SetPropertyBuilding(bool on) { m_propertyBuilding = on; }
  // The editor's two focus component slots.
  CInst* GetEditorComponent(int slot) const { return m_editorComponents[slot ? 1 : 0]; }
  void SetEditorComponent(int slot, CInst* c) { m_editorComponents[slot ? 1 : 0] = c; }

 private:
  int32_t m_triggerLimitMode = 0;
  bool m_propertyBuilding = false;
  CInst* m_editorComponents[2] = {nullptr, nullptr};
};

// Tests only: the limits of a process in which no registry was made yet (20 and 1).
void ResetLinkDepthLimitsForTests();
