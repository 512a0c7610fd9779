#pragma once
// The run-time registry of one engine: per-instance run-time state that components reach
// through their engine, and the owner of the process-wide link depth limits.
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CInst;
struct CEngineListeners;

// An object ticked every 20 ms by the run-time window until it answers true.
class ITimerCallback {
 public:
  virtual ~ITimerCallback() = default;
  // True: done, leave the list (the object is not deleted).
  virtual bool OnTimer() = 0;
};

// Link depth limit and allowance, shared by every engine of the process: 1000 and 10 in
// trigger-limit mode 1, 20 and 1 in any other mode. Every engine whose trigger-limit mode is set
// rewrites them; the last one wins. Read by every link on the push and pull roads.
extern int32_t g_linkDepthLimit;
extern int32_t g_linkDepthAllowance;

class CRuntimeRegistry {
 public:
  // Takes the trigger-limit mode from the setting "Trigger Limit".
  CRuntimeRegistry();
  ~CRuntimeRegistry();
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

  // The engine's listener lists (engine/listeners.h).
  CEngineListeners& GetListeners() { return *m_listeners; }

  // Flags that other engine operations use; Reset clears them.
  bool m_programChange = false;     // preset components switch programs
  int32_t m_scriptComponentCount = 0;
  bool m_holdGoalUpdates = false;   // an instance loads: no goal refresh, no redraw recording
  bool m_allSoundOffDone = false;
  std::time_t GetStartTime() const { return m_startTime; }
  // Guards the pending redraw areas.
  std::recursive_mutex& GetRedrawMutex() { return m_redrawMutex; }

  // The transport's playing state; a change clears the all-sound-off mark. Under g_engineMutex.
  // Answers whether the state changed.
  bool SetPlaying(bool playing);
  bool IsPlaying() const { return m_playing; }
  // Playing-state components (not owned), told about transport start and stop.
  void AddPlayingStateComponent(CInst* c);
  void RemovePlayingStateComponent(CInst* c);
  const std::vector<CInst*>& GetPlayingStateComponents() const { return m_playingStateComponents; }

  // Objects ticked every 20 ms. Null is refused (false).
  bool AddTimedObject(ITimerCallback* object);
  // Removes every entry of the object.
  bool RemoveTimedObject(ITimerCallback* object);
  // Ticks every object in list order and drops those that answer true. A tick may add or remove
  // objects (itself too); one removed during the pass is not ticked after that.
  void TickTimedObjects();
  size_t CountTimedObjects() const;

  // User DLLs by the name under which they were first asked for (exact, case-sensitive).
  // The function's address, loading and caching the DLL on first use; null when either is missing.
  void* LoadDll(const std::string& dllName, const std::string& functionName, bool& loaded);
  bool DllFileExists(const std::string& path);
  bool DllHasFunction(const std::string& path, const std::string& functionName);
  // Frees a cached DLL (never in the plug-in run modes). Always false.
  bool UnloadDll(const std::string& name, CInst* module);
  // The cache as the plug-in loader fills it with the container's DLLs.
  void CacheDll(const std::string& name, void* module) { m_dllCache[name] = module; }
  size_t CountCachedDlls() const { return m_dllCache.size(); }

 private:
  std::unique_ptr<CEngineListeners> m_listeners;
  std::recursive_mutex m_redrawMutex;
  std::vector<CInst*> m_playingStateComponents;
  std::map<std::string, void*> m_dllCache;
  std::time_t m_startTime = 0;
  mutable std::recursive_mutex m_timedObjectMutex;
  bool m_playing = false;
  std::vector<ITimerCallback*> m_timedObjects;

  int32_t m_triggerLimitMode = 0;
  bool m_propertyBuilding = false;
  CInst* m_editorComponents[2] = {nullptr, nullptr};
};

// Tests only: the limits of a process in which no registry was made yet (20 and 1).
void ResetLinkDepthLimitsForTests();
