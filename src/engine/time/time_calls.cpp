/*
 * Holds the table of functions through which the time code calls the engine. Until they are set,
 * the entries do nothing: a release deletes the event, the sample rate is 44100, processing is
 * never suspended and no device code is ready. SetTimeCalls replaces only the entries that are not
 * null, so a partial table keeps the earlier entries, and only ResetTimeCallsForTests returns them
 * all to these defaults.
 */
#include "engine/time_calls.h"

#include "engine/timed_event.h"

namespace {

void NoConnectorEvent(CConnectorBase*, CTimedEventBase*) {}
void NoComponentEvent(CInst*, CTimedEventBase*, int) {}
CInst* NoConnectorOwner(CConnectorBase*) { return nullptr; }
bool NoScript(CInst*) { return false; }
// The default deletes the event whether or not deleteAtOnce is set.
void DeleteEvent(CTimedEventBase* event, bool) { delete event; }
float DefaultSampleRate(CSynth*) { return 44100.0f; }
bool NotSuspended(CSynth*) { return false; }
void NoRender(CSynth*, const CBlockTarget&, int, int) {}
void NoUpdate(CSynth*, int) {}
void NoFlush(CSynth*) {}
// Reporting no device code makes the scheduler silence every device block until the engine
// supplies this entry.
bool NoCode(CSynth*, TimeDevice) { return false; }
void NoCopy(CSynth*, const CBlockTarget&, int) {}
void NoEndPoints(CSynth*, int) {}
void NoSyncEvent(CSyncInst*, SyncEvent*) {}

TimeCalls Defaults() {
  TimeCalls c;
  c.connectorEvent = NoConnectorEvent;
  c.componentEvent = NoComponentEvent;
  c.connectorOwner = NoConnectorOwner;
  c.switchOffIfScript = NoScript;
  c.releaseEvent = DeleteEvent;
  c.sampleRate = DefaultSampleRate;
  c.processingSuspended = NotSuspended;
  c.renderBlock = NoRender;
  c.updateSoundProcesses = NoUpdate;
  c.flushRedraws = NoFlush;
  c.deviceCodeReady = NoCode;
  c.copyBlockOut = NoCopy;
  c.endPointsBeforeDeviceBlock = NoEndPoints;
  c.endPointsAfterDeviceBlock = NoEndPoints;
  c.syncEvent = NoSyncEvent;
  return c;
}

TimeCalls g_calls = Defaults();

template <class F>
void Take(F& into, F from) {
  // A null entry leaves the current function in place, so SetTimeCalls can never clear an entry
  // back to its default.
  if (from) into = from;
}

}  // namespace

const TimeCalls& GetTimeCalls() { return g_calls; }

void SetTimeCalls(const TimeCalls& c) {
  Take(g_calls.connectorEvent, c.connectorEvent);
  Take(g_calls.componentEvent, c.componentEvent);
  Take(g_calls.connectorOwner, c.connectorOwner);
  Take(g_calls.switchOffIfScript, c.switchOffIfScript);
  Take(g_calls.releaseEvent, c.releaseEvent);
  Take(g_calls.sampleRate, c.sampleRate);
  Take(g_calls.processingSuspended, c.processingSuspended);
  Take(g_calls.renderBlock, c.renderBlock);
  Take(g_calls.updateSoundProcesses, c.updateSoundProcesses);
  Take(g_calls.flushRedraws, c.flushRedraws);
  Take(g_calls.deviceCodeReady, c.deviceCodeReady);
  Take(g_calls.copyBlockOut, c.copyBlockOut);
  Take(g_calls.endPointsBeforeDeviceBlock, c.endPointsBeforeDeviceBlock);
  Take(g_calls.endPointsAfterDeviceBlock, c.endPointsAfterDeviceBlock);
  Take(g_calls.syncEvent, c.syncEvent);
}

void ResetTimeCallsForTests() { g_calls = Defaults(); }
