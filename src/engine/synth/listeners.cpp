/*
 * Finds an engine's listener lists through its runtime registry and adds or removes each kind of
 * listener on the list of the engine it names in m_listenerOwner. Stream end points and poly start
 * points change their lists under the engine lock; the other kinds do not take it. NotifyAfterLoad
 * and NotifyAboutToClose call every listener of their list, walking a copy of it.
 */
#include "engine/listeners.h"

#include "engine/runtime_registry.h"
#include "engine/synth.h"
#include "platform/engine_lock.h"

// Null when the engine is null or has no registry, so every register, unregister and notify below
// then does nothing.
CEngineListeners* GetEngineListeners(CSynth* engine) {
  CRuntimeRegistry* registry = engine ? engine->GetRuntimeRegistry() : nullptr;
  return registry ? &registry->GetListeners() : nullptr;
}

// Each use defines Register and Unregister for one listener class, adding this to or removing it
// from the named list of its owner's engine, without the engine lock.
#define QX_LISTENER_REGISTRATION(NAME, LIST)                                        \
  void NAME::Register() {                                                           \
    if (CEngineListeners* l = GetEngineListeners(m_listenerOwner)) l->LIST.Add(this); \
  }                                                                                 \
  void NAME::Unregister() {                                                         \
    if (CEngineListeners* l = GetEngineListeners(m_listenerOwner)) l->LIST.Remove(this); \
  }

QX_LISTENER_REGISTRATION(IAfterLoadListener, afterLoad)
QX_LISTENER_REGISTRATION(IAudioDeviceListener, audioDevice)
QX_LISTENER_REGISTRATION(ISampleRateListener, sampleRate)
QX_LISTENER_REGISTRATION(IMidiInputListener, midiInput)
QX_LISTENER_REGISTRATION(IMidiOutputListener, midiOutput)
QX_LISTENER_REGISTRATION(IPreCompileListener, preCompile)
QX_LISTENER_REGISTRATION(IBufferedInput, bufferedInputs)
QX_LISTENER_REGISTRATION(IMainSoundProcessListener, mainSoundProcess)
QX_LISTENER_REGISTRATION(IAboutToCloseListener, aboutToClose)
#undef QX_LISTENER_REGISTRATION

// Under g_engineMutex: a compile's layout, code and data walks see one set of end points.
void IStreamEndPoint::Register() {
  if (CEngineListeners* l = GetEngineListeners(m_listenerOwner)) {
    CEngineLock lock;
    l->streamEndPoints.Add(this);
  }
}

void IStreamEndPoint::Unregister() {
  if (CEngineListeners* l = GetEngineListeners(m_listenerOwner)) {
    CEngineLock lock;
    l->streamEndPoints.Remove(this);
  }
}

// Under g_engineMutex: a push writes into a start point's voices only while it is listed.
void IPolyStreamStartPoint::Register() {
  if (CEngineListeners* l = GetEngineListeners(m_listenerOwner)) {
    CEngineLock lock;
    l->polyStartPoints.Add(this);
  }
}

void IPolyStreamStartPoint::Unregister() {
  if (CEngineListeners* l = GetEngineListeners(m_listenerOwner)) {
    CEngineLock lock;
    l->polyStartPoints.Remove(this);
  }
}

void NotifyAfterLoad(CSynth* engine) {
  CEngineListeners* l = GetEngineListeners(engine);
  if (!l) return;
  // Walks a copy so a listener that registers or unregisters during AfterLoad cannot disturb the
  // loop; the Contains test skips one that an earlier callback removed.
  for (IAfterLoadListener* listener : std::vector<IAfterLoadListener*>(l->afterLoad.Items()))
    if (l->afterLoad.Contains(listener)) listener->AfterLoad();
}

void NotifyAboutToClose(CSynth* engine) {
  CEngineListeners* l = GetEngineListeners(engine);
  if (!l) return;
  // Same copy-and-recheck walk as NotifyAfterLoad, for AboutToClose.
  for (IAboutToCloseListener* listener : std::vector<IAboutToCloseListener*>(l->aboutToClose.Items()))
    if (l->aboutToClose.Contains(listener)) listener->AboutToClose();
}
