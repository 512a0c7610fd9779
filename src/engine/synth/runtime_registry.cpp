#include "engine/runtime_registry.h"

#include <algorithm>
#include <filesystem>

#include "engine/app_settings.h"
#include "engine/dll_loader.h"
#include "engine/listeners.h"
#include "engine/path_text.h"
#include "engine/run_state.h"
#include "engine/startup.h"
#include "platform/engine_lock.h"
#include "platform/module.h"

std::atomic<int32_t> g_linkDepthLimit{20};
std::atomic<int32_t> g_linkDepthAllowance{1};

CRuntimeRegistry::CRuntimeRegistry() : m_listeners(std::make_unique<CEngineListeners>()) { Reset(); }

void CRuntimeRegistry::Reset() {
  SetTriggerLimitMode(GetAppSettings().m_triggerLimit);
  m_propertyBuilding = false;
  m_programChange = false;
  m_playing = false;
  m_allSoundOffDone = false;
  m_holdGoalUpdates = false;
  m_scriptComponentCount = 0;
  m_startTime = std::time(nullptr);
}

bool CRuntimeRegistry::SetPlaying(bool playing) {
  CEngineLock lock;
  if (playing == m_playing) return false;
  m_playing = playing;
  m_allSoundOffDone = false;
  return true;
}

void CRuntimeRegistry::AddPlayingStateComponent(CInst* c) {
  if (!c) return;
  CEngineLock lock;
  m_playingStateComponents.AddOnce(c);
}

void CRuntimeRegistry::RemovePlayingStateComponent(CInst* c) {
  CEngineLock lock;
  m_playingStateComponents.Remove(c);
}

ITimerCallback::~ITimerCallback() {
  if (m_timedRegistry) m_timedRegistry->RemoveTimedObject(this);
}

bool CRuntimeRegistry::AddTimedObject(ITimerCallback* object) {
  if (!object) return false;
  if (object->m_timedRegistry && object->m_timedRegistry != this) object->m_timedRegistry->RemoveTimedObject(object);
  std::lock_guard<std::mutex> lock(m_timedObjectMutex);
  m_timedObjects.Add(object);
  object->m_timedRegistry = this;
  return true;
}

bool CRuntimeRegistry::RemoveTimedObject(ITimerCallback* object) {
  if (!object) return false;
  // A tick runs under the engine lock: taking it first means no tick of the object is in progress.
  CEngineLock engine;
  std::lock_guard<std::mutex> lock(m_timedObjectMutex);
  m_timedObjects.RemoveAll(object);
  if (object->m_timedRegistry == this) object->m_timedRegistry = nullptr;
  return true;
}

void CRuntimeRegistry::TickTimedObjects() {
  std::unique_lock<std::mutex> lock(m_timedObjectMutex);
  if (m_timedObjects.Empty()) return;
  CWalkList<ITimerCallback>::Walk walk(m_timedObjects);
  lock.unlock();
  for (;;) {
    CEngineLock engine;
    lock.lock();
    ITimerCallback* object = walk.Next();
    lock.unlock();
    if (!object) break;
    if (object->OnTimer()) {
      lock.lock();
      if (m_timedObjects.Remove(object) && !m_timedObjects.Contains(object)) object->m_timedRegistry = nullptr;
      lock.unlock();
    }
  }
  lock.lock();  // the walk leaves the list under the mutex
}

size_t CRuntimeRegistry::CountTimedObjects() const {
  std::lock_guard<std::mutex> lock(m_timedObjectMutex);
  return m_timedObjects.Size();
}

namespace {

bool IsPlugInMode() {
  int mode = GetRunMode();
  return mode >= 1 && mode <= 3;
}

bool HostFileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(plat::ToHostPath(path), ec);
}

// A name without a folder: the system loader would search its own path for it.
bool IsBareName(const std::string& name) { return GetPathFolder(name).empty() && name.find('/') == std::string::npos; }

// A file in the module's own folder.
std::string BesideModule(const std::string& name) { return GetModuleFolder() + "\\" + GetPathFileName(name); }

// Loads by a path that names a folder; never hands a bare name to the system loader.
HMODULE LoadDllByPath(const std::string& path) {
  if (path.empty() || IsBareName(path)) return nullptr;
  return LoadLibrary(plat::ToHostPath(path).c_str());
}

HMEMORYMODULE FindEmbeddedDll(const std::string& name) {
  auto it = g_embeddedDlls.find(GetPathFileName(name));
  return it == g_embeddedDlls.end() ? nullptr : it->second;
}

}  // namespace

CRuntimeRegistry::~CRuntimeRegistry() {
  std::lock_guard<std::mutex> lock(m_timedObjectMutex);
  for (ITimerCallback* object : m_timedObjects.Items())
    if (object->m_timedRegistry == this) object->m_timedRegistry = nullptr;
  m_timedObjects.Clear();
}

void CRuntimeRegistry::CacheMemoryDll(const std::string& name, MemoryModule* module) {
  CachedDll entry;
  entry.kind = CachedDll::kMemory;
  entry.memory = module;
  m_dllCache[name] = entry;
}

bool CRuntimeRegistry::ResolveDll(const std::string& name, CachedDll& found) const {
  found = CachedDll{};
  const bool bare = IsBareName(name);
  // A path with a folder is loaded as given; a bare name (or, in a plug-in, a path that failed)
  // is looked for among the embedded modules, then beside the module.
  if (!bare) found.system = LoadDllByPath(name);
  if (found.system || (!bare && !IsPlugInMode())) return found.system != nullptr;
  if (HMEMORYMODULE memory = FindEmbeddedDll(name)) {
    found.kind = CachedDll::kMemory;
    found.memory = memory;
    return true;
  }
  found.system = LoadDllByPath(BesideModule(name));
  return found.system != nullptr;
}

void* CRuntimeRegistry::FindDllFunction(const CachedDll& dll, const std::string& functionName) const {
  if (dll.kind == CachedDll::kMemory) return dll.memory ? GetDllExportFromMemory(dll.memory, functionName.c_str()) : nullptr;
  return dll.system ? GetProcAddress(dll.system, functionName.c_str()) : nullptr;
}

void* CRuntimeRegistry::LoadDll(const std::string& dllName, const std::string& functionName, bool& loaded) {
  auto it = m_dllCache.find(dllName);
  if (it == m_dllCache.end()) {
    CachedDll found;
    if (!ResolveDll(dllName, found)) {
      loaded = false;
      return nullptr;
    }
    it = m_dllCache.emplace(dllName, found).first;
  }
  loaded = true;
  return FindDllFunction(it->second, functionName);
}

bool CRuntimeRegistry::DllFileExists(const std::string& path) {
  if (!IsBareName(path) && HostFileExists(path)) return true;
  if (!IsBareName(path) && !IsPlugInMode()) return false;
  return FindEmbeddedDll(path) != nullptr || HostFileExists(BesideModule(path));
}

bool CRuntimeRegistry::DllHasFunction(const std::string& path, const std::string& functionName) {
  CachedDll found;
  if (!ResolveDll(path, found)) return false;
  const bool has = FindDllFunction(found, functionName) != nullptr;
  if (found.kind == CachedDll::kSystem) FreeLibrary(found.system);
  return has;
}

bool CRuntimeRegistry::UnloadDll(const std::string& name, CInst*) {
  if (IsPlugInMode()) return false;
  auto it = m_dllCache.find(name);
  if (it != m_dllCache.end()) {
    // A module held in memory belongs to the container: only the cache entry goes.
    if (it->second.kind == CachedDll::kSystem) FreeLibrary(it->second.system);
    m_dllCache.erase(it);
  }
  // The external-DLL components of the module learn that their DLL is gone once they exist.
  return false;
}

void CRuntimeRegistry::SetTriggerLimitMode(int32_t mode) {
  m_triggerLimitMode = mode;
  if (mode == 1) {
    g_linkDepthLimit = 1000;
    g_linkDepthAllowance = 10;
  } else {
    g_linkDepthLimit = 20;
    g_linkDepthAllowance = 1;
  }
}

void ResetLinkDepthLimitsForTests() {
  g_linkDepthLimit = 20;
  g_linkDepthAllowance = 1;
}
