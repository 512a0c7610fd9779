#pragma once
// Scopes of the routing components' stream passes: a value, or a sound process's init flag,
// restored on every way out.
#include "engine/sound_process.h"

namespace route {

// Restores a value on every way out of a scope.
template <class T>
class CRestore {
 public:
  explicit CRestore(T& place) : m_place(place), m_saved(place) {}
  ~CRestore() { m_place = m_saved; }
  CRestore(const CRestore&) = delete;
  CRestore& operator=(const CRestore&) = delete;
  const T& Saved() const { return m_saved; }

 private:
  T& m_place;
  T m_saved;
};

// The sound process's init flag, restored on every way out.
class CInitFlagScope {
 public:
  explicit CInitFlagScope(CSoundProcess* process) : m_process(process), m_saved(process && process->GetInitFlag()) {}
  ~CInitFlagScope() {
    if (m_process) m_process->SetInitFlag(m_saved);
  }
  CInitFlagScope(const CInitFlagScope&) = delete;
  CInitFlagScope& operator=(const CInitFlagScope&) = delete;
  void Set(bool on) {
    if (m_process) m_process->SetInitFlag(on);
  }
  bool Saved() const { return m_saved; }

 private:
  CSoundProcess* m_process;
  bool m_saved;
};

}  // namespace route
