#pragma once
// The process-wide engine lock: re-entrant for the thread that holds it. Audio processing,
// compiling, voices and sound processes, suspend and resume all run under it.
#include <mutex>

extern std::recursive_mutex g_engineMutex;

// Waits without time-out.
void LockEngine();
// Releases once.
void UnlockEngine();

// Scoped form of LockEngine/UnlockEngine.
class CEngineLock {
 public:
  CEngineLock() { LockEngine(); }
  ~CEngineLock() { UnlockEngine(); }
  CEngineLock(const CEngineLock&) = delete;
  CEngineLock& operator=(const CEngineLock&) = delete;
};
