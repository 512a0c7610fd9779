/*
 * A component that owns a sync handle made when it is built, posts sync events through it, and
 * detaches then releases it when destroyed.
 */
#include "model/sync_inst.h"

CSyncInst::CSyncInst(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), m_syncHandle(new CSyncInstHandle(this)) {}

CSyncInst::~CSyncInst() {
  m_syncHandle->Detach();
  m_syncHandle->Release();
}

void CSyncInst::OnSyncEvent(SyncEvent*) {}

void CSyncInst::PostSyncEvent(SyncEvent* event) { ::PostSyncEvent(m_syncHandle, event); }
