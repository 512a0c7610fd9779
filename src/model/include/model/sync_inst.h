#pragma once
// A component fed by worker threads: results arrive as sync events, posted from any thread and
// handed to OnSyncEvent on the UI thread (engine/sync_event.h). A component must stop its worker
// threads before it is destroyed.
#include "engine/sync_event.h"
#include "model/inst.h"

class CSyncInst : public CInst {
 public:
  CSyncInst(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  // Detaches the handle (queued events are then deleted unhandled) and drops its reference.
  ~CSyncInst() override;

  // UI thread, from the drain.
  virtual void OnSyncEvent(SyncEvent* event);
  // Any thread; the queue owns the event from now on.
  void PostSyncEvent(SyncEvent* event);
  CSyncInstHandle* GetSyncHandle() const { return m_syncHandle; }

 private:
  CSyncInstHandle* m_syncHandle;
};
