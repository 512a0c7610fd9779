#pragma once
// Floats kept over time: the float queue (559) and stack (238) on the shared queue protocol, the
// rolling history of the last N values (449) and the slide (328), which moves its output towards
// a target in fixed steps on a Windows timer.
//
// Threads: the queue, stack and history run on whichever thread pushes or pulls, under its lock.
// The slide's triggers run likewise; its timer ticks on the UI thread, each tick under
// g_engineMutex and then the engine's view mutex (in that order: the send may reach code that
// takes the engine lock). Timer start and stop happen on the thread of the trigger or removal.
#include <cstdint>
#include <memory>

#include "engine/listeners.h"
#include "engine/windows_timer.h"
#include "model/inst.h"
#include "prims/element_components.h"

inline constexpr prims::QueueForm kFloatQueueForm{false, prims::Renewal::kBeforeSending, true, false};
inline constexpr prims::QueueForm kFloatStackForm{true, prims::Renewal::kBeforeSending, false, false};

// Records in every version: int32 count and the floats, oldest first.
class CInstFloatQueue final : public prims::CInstElementQueue<float> {
 public:
  CInstFloatQueue(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstElementQueue(typeId, engine, parent, x, y, kFloatQueueForm, prims::kEveryVersion) {}
};

// Records from version 110: int32 count and the floats, bottom first.
class CInstFloatStack final : public prims::CInstElementQueue<float> {
 public:
  CInstFloatStack(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstElementQueue(typeId, engine, parent, x, y, kFloatStackForm, 110) {}
};

// Inputs 0 size, 1 value, 2 add, 3 oldest first; output 0 the history. The size is capped at the
// element cap; a negative size counts as 0. Records: int32 count and the values, newest first.
class CInstFloatArrayHistory final : public CInst {
 public:
  CInstFloatArrayHistory(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInst(typeId, engine, parent, x, y) {}
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  const CFloatArray& NewestFirst() const { return m_newest; }

 private:
  void RebuildOldest();
  CFloatArray m_newest;
  CFloatArray m_oldest;
};

// Inputs 0 target, 1 period in ms, 2 step, 3 set current; output 0 the current value. Saves
// nothing. A target or step that is not a number starts no timer.
class CInstFloatSlide final : public CInst, public IWindowsTimer, public IAboutToCloseListener {
 public:
  CInstFloatSlide(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstFloatSlide() override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  void OnInputLinksChanged(int32_t index) override;
  void ReLinkStreamInputs() override;
  void Activate() override {}
  void Deactivate() override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  // UI thread (the timer's tick).
  void OnTimer() override;
  void AboutToClose() override { Stop(); }

  bool IsSliding() const { return m_timer != nullptr; }
  float GetCurrent() const { return m_current; }

 private:
  void Start();
  void Stop();
  float m_current = 0, m_target = 0, m_step = 0;
  int32_t m_period = 0;
  bool m_started = false;
  std::unique_ptr<CWindowsTimer> m_timer;
};
