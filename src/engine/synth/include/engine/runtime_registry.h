#pragma once
// The run-time registry of one engine: per-instance run-time state that components reach
// through their engine, and the owner of the process-wide link depth limits.
#include <cstdint>
#include <atomic>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/walk_list.h"

class CInst;
class CRuntimeRegistry;
struct CEngineListeners;
struct MemoryModule;

// An object ticked every 20 ms by the run-time window until it answers true. It leaves the
// registry's list when it is destroyed.
class ITimerCallback {
 public:
  ITimerCallback() = default;
  virtual ~ITimerCallback();
  ITimerCallback(const ITimerCallback&) = delete;
  ITimerCallback& operator=(const ITimerCallback&) = delete;
  // UI thread, under g_engineMutex. True: done, leave the list (the object is not deleted).
  virtual bool OnTimer() = 0;

 private:
  friend class CRuntimeRegistry;
  CRuntimeRegistry* m_timedRegistry = nullptr;  // the registry that lists it
};

// Link depth limit and allowance, shared by every engine of the process: 1000 and 10 in
// trigger-limit mode 1, 20 and 1 in any other mode. Every engine whose trigger-limit mode is set
// rewrites them; the last one wins. Read by every link on the push and pull roads, on any thread
// (atomic: engines are made on several threads at once).
extern std::atomic<int32_t> g_linkDepthLimit;
extern std::atomic<int32_t> g_linkDepthAllowance;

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
  // Set by all sound off (MIDI device thread or audio thread), cleared by a transport change or a
  // note; atomic because both threads read it.
  std::atomic<bool> m_allSoundOffDone{false};
  std::time_t GetStartTime() const { return m_startTime; }
  // Guards the pending redraw areas.
  std::recursive_mutex& GetRedrawMutex() { return m_redrawMutex; }

  // The transport's playing state; a change clears the all-sound-off mark. Under g_engineMutex.
  // Answers whether the state changed.
  bool SetPlaying(bool playing);
  bool IsPlaying() const { return m_playing; }
  // Playing-state components (not owned), told about transport start and stop. Any thread; the
  // list changes and is walked under g_engineMutex (a component may leave it while it is told).
  void AddPlayingStateComponent(CInst* c);
  void RemovePlayingStateComponent(CInst* c);
  const std::vector<CInst*>& GetPlayingStateComponents() const { return m_playingStateComponents.Items(); }
  // Under g_engineMutex: calls f on every listed component; allocates nothing.
  template <class F>
  void ForEachPlayingStateComponent(F&& f) {
    m_playingStateComponents.ForEach(f);
  }

  // Objects ticked every 20 ms; any thread. Null is refused (false). An object is listed by one
  // registry at a time.
  bool AddTimedObject(ITimerCallback* object);
  // Removes every entry of the object; waits for its tick in progress on another thread.
  bool RemoveTimedObject(ITimerCallback* object);
  // UI thread. Ticks every object in list order, each under g_engineMutex, and drops those that
  // answer true. A tick may add or remove objects (itself too); one removed during the pass is not
  // ticked after that.
  void TickTimedObjects();
  size_t CountTimedObjects() const;

  // User DLLs by the name under which they were first asked for (exact, case-sensitive). Each
  // cache entry is a system module (loaded from a file, owned by the cache) or a module held in
  // memory (one of the container's, not owned). A bare file name is looked for among the embedded
  // modules and in the module's own folder only, never on the system's search path.
  // UI thread. The function's address, loading and caching the DLL on first use; null when
  // either is missing.
  void* LoadDll(const std::string& dllName, const std::string& functionName, bool& loaded);
  bool DllFileExists(const std::string& path);
  bool DllHasFunction(const std::string& path, const std::string& functionName);
  // Frees a cached DLL (never in the plug-in run modes). Always false.
  bool UnloadDll(const std::string& name, CInst* module);
  // The cache as the plug-in loader fills it with the container's DLLs (not owned).
  void CacheMemoryDll(const std::string& name, MemoryModule* module);
  size_t CountCachedDlls() const { return m_dllCache.size(); }

 private:
  friend class ITimerCallback;
  struct CachedDll {
    enum Kind { kSystem, kMemory } kind = kSystem;
    void* system = nullptr;          // HMODULE of LoadLibrary
    MemoryModule* memory = nullptr;  // HMEMORYMODULE of the container
  };
  void* FindDllFunction(const CachedDll& dll, const std::string& functionName) const;
  bool ResolveDll(const std::string& name, CachedDll& found) const;

  std::unique_ptr<CEngineListeners> m_listeners;
  std::recursive_mutex m_redrawMutex;
  CWalkList<CInst> m_playingStateComponents;
  std::map<std::string, CachedDll> m_dllCache;
  std::time_t m_startTime = 0;
  mutable std::mutex m_timedObjectMutex;  // a leaf: guards the list, never held during a tick
  bool m_playing = false;
  CWalkList<ITimerCallback> m_timedObjects;

  int32_t m_triggerLimitMode = 0;
  bool m_propertyBuilding = false;
  CInst* m_editorComponents[2] = {nullptr, nullptr};
};

// Tests only: the limits of a process in which no registry was made yet (20 and 1).
void ResetLinkDepthLimitsForTests();
