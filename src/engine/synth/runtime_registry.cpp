#include "engine/runtime_registry.h"

#include <algorithm>
#include <filesystem>

#include "engine/app_settings.h"
#include "engine/listeners.h"
#include "engine/path_text.h"
#include "engine/run_state.h"
#include "platform/engine_lock.h"
#include "platform/module.h"

int32_t g_linkDepthLimit = 20;
int32_t g_linkDepthAllowance = 1;

CRuntimeRegistry::CRuntimeRegistry() : m_listeners(std::make_unique<CEngineListeners>()) { Reset(); }

CRuntimeRegistry::~CRuntimeRegistry() = default;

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
  if (c && std::find(m_playingStateComponents.begin(), m_playingStateComponents.end(), c) == m_playingStateComponents.end())
    m_playingStateComponents.push_back(c);
}

void CRuntimeRegistry::RemovePlayingStateComponent(CInst* c) {
  auto it = std::find(m_playingStateComponents.begin(), m_playingStateComponents.end(), c);
  if (it != m_playingStateComponents.end()) m_playingStateComponents.erase(it);
}

bool CRuntimeRegistry::AddTimedObject(ITimerCallback* object) {
  if (!object) return false;
  std::lock_guard<std::recursive_mutex> lock(m_timedObjectMutex);
  m_timedObjects.push_back(object);
  return true;
}

bool CRuntimeRegistry::RemoveTimedObject(ITimerCallback* object) {
  if (!object) return false;
  std::lock_guard<std::recursive_mutex> lock(m_timedObjectMutex);
  std::erase(m_timedObjects, object);
  return true;
}

void CRuntimeRegistry::TickTimedObjects() {
  std::lock_guard<std::recursive_mutex> lock(m_timedObjectMutex);
  const std::vector<ITimerCallback*> pass = m_timedObjects;
  for (ITimerCallback* object : pass) {
    auto it = std::find(m_timedObjects.begin(), m_timedObjects.end(), object);
    if (it == m_timedObjects.end()) continue;  // removed by an earlier tick of this pass
    if (object->OnTimer()) {
      it = std::find(m_timedObjects.begin(), m_timedObjects.end(), object);
      if (it != m_timedObjects.end()) m_timedObjects.erase(it);
    }
  }
}

size_t CRuntimeRegistry::CountTimedObjects() const {
  std::lock_guard<std::recursive_mutex> lock(m_timedObjectMutex);
  return m_timedObjects.size();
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

HMODULE LoadDllByPath(const std::string& path) { return path.empty() ? nullptr : LoadLibrary(plat::ToHostPath(path).c_str()); }

}  // namespace

void* CRuntimeRegistry::LoadDll(const std::string& dllName, const std::string& functionName, bool& loaded) {
  void* module = nullptr;
  auto it = m_dllCache.find(dllName);
  if (it != m_dllCache.end()) {
    module = it->second;
  } else {
    module = LoadDllByPath(dllName);
    if (!module && IsPlugInMode()) {
      std::string folder = GetModuleFolder();
      module = LoadDllByPath(folder + "\\" + GetPathFileName(dllName));
    }
    if (module) m_dllCache[dllName] = module;
  }
  loaded = module != nullptr;
  if (!module) return nullptr;
  // Modules loaded from memory are shared objects here, so the system lookup finds their exports.
  return GetProcAddress(module, functionName.c_str());
}

bool CRuntimeRegistry::DllFileExists(const std::string& path) {
  if (HostFileExists(path)) return true;
  return IsPlugInMode() && HostFileExists(GetPathFileName(path));
}

bool CRuntimeRegistry::DllHasFunction(const std::string& path, const std::string& functionName) {
  HMODULE module = LoadDllByPath(path);
  if (!module && IsPlugInMode()) module = LoadDllByPath(GetPathFileName(path));
  if (!module) return false;
  bool found = GetProcAddress(module, functionName.c_str()) != nullptr;
  FreeLibrary(module);
  return found;
}

bool CRuntimeRegistry::UnloadDll(const std::string& name, CInst*) {
  if (IsPlugInMode()) return false;
  auto it = m_dllCache.find(name);
  if (it != m_dllCache.end()) {
    FreeLibrary(it->second);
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
