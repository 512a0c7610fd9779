#pragma once
// The calls that the timing code makes into components, connectors, the engine and the script host,
// one entry per kind of call. The layers above fill the table once at start-up (SetTimeCalls); until
// then every call does nothing, a released timed event is deleted at once and no component is a
// script component. Tests install fakes the same way and reset afterwards.
#include <cstdint>

class CInst;
class CConnectorBase;
class CSynth;
class CSyncInst;
class CTimedEventBase;
class SyncEvent;

// Device outputs that the scheduler's device block dispatch renders.
enum class TimeDevice { Asio, DirectSound };

struct TimeCalls {
  // Timed events.
  void (*connectorEvent)(CConnectorBase* target, CTimedEventBase* event) = nullptr;  // along every link
  void (*componentEvent)(CInst* owner, CTimedEventBase* event, int tag) = nullptr;  // the owner's T_Event
  CInst* (*connectorOwner)(CConnectorBase* connector) = nullptr;
  // When the component is a script component, switches its interpreter off and answers true.
  bool (*switchOffIfScript)(CInst* component) = nullptr;
  // Deletes the event, or hands it to the script thread when it holds script values (unless deleteAtOnce).
  void (*releaseEvent)(CTimedEventBase* event, bool deleteAtOnce) = nullptr;

  // The engine, for the block dispatches and the GUI pass.
  float (*sampleRate)(CSynth* engine) = nullptr;
  bool (*processingSuspended)(CSynth* engine) = nullptr;
  void (*renderHostOutput)(CSynth* engine, float** outputs, int firstSample, int count, bool replace) = nullptr;
  void (*updateSoundProcesses)(CSynth* engine, int sampleCount) = nullptr;
  void (*flushRedraws)(CSynth* engine) = nullptr;
  bool (*deviceCodeReady)(CSynth* engine, TimeDevice device) = nullptr;
  void (*deviceProcess)(CSynth* engine, TimeDevice device, int firstSample, int count, int channels) = nullptr;
  void (*asioCopyOut)(CSynth* engine, float** buffers, int sampleCount, int bufferCount) = nullptr;
  void (*directSoundCopyOut)(CSynth* engine, int16_t* buffer, int frameCount) = nullptr;
  void (*endPointsBeforeDeviceBlock)(CSynth* engine, int sampleCount) = nullptr;
  void (*endPointsAfterDeviceBlock)(CSynth* engine, int sampleCount) = nullptr;

  // Device-event hand-off: the component's OnSyncEvent.
  void (*syncEvent)(CSyncInst* component, SyncEvent* event) = nullptr;
};

const TimeCalls& GetTimeCalls();
// Entries left null keep the default.
void SetTimeCalls(const TimeCalls& calls);
void ResetTimeCallsForTests();
