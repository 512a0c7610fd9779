#pragma once
// The calls that the timing code makes into components, connectors, the engine and the script host,
// one entry per kind of call. The layers above fill the table once at start-up (SetTimeCalls); until
// then every call does nothing, a released timed event is deleted at once and no component is a
// script component. Tests install fakes the same way and reset afterwards.
#include <cstdint>

#include "engine/block_target.h"

class CInst;
class CConnectorBase;
class CSynth;
class CSyncInst;
class CTimedEventBase;
class SyncEvent;

struct TimeCalls {
  // Timed events.
  void (*connectorEvent)(CConnectorBase* target, CTimedEventBase* event) = nullptr;  // along every link
  void (*componentEvent)(CInst* owner, CTimedEventBase* event, int tag) = nullptr;  // the owner's T_Event
  CInst* (*connectorOwner)(CConnectorBase* connector) = nullptr;
  // When the component is a script component, switches its interpreter off and answers true.
  bool (*switchOffIfScript)(CInst* component) = nullptr;
  // Deletes the event, or hands it to the script thread when it holds script values (unless deleteAtOnce).
  void (*releaseEvent)(CTimedEventBase* event, bool deleteAtOnce) = nullptr;

  // The engine, for the block loop and the GUI pass. The block calls run on the audio thread.
  float (*sampleRate)(CSynth* engine) = nullptr;
  bool (*processingSuspended)(CSynth* engine) = nullptr;
  // Renders count samples of the block from sample first on (first counts from the block's start;
  // a host target adds its own first sample).
  void (*renderBlock)(CSynth* engine, const CBlockTarget& target, int first, int count) = nullptr;
  void (*updateSoundProcesses)(CSynth* engine, int sampleCount) = nullptr;
  void (*flushRedraws)(CSynth* engine) = nullptr;
  // A device output (ASIO or DirectSound) has code to run.
  bool (*deviceCodeReady)(CSynth* engine, TimeDevice device) = nullptr;
  // Copies the device output's rendered block into the target's buffers.
  void (*copyBlockOut)(CSynth* engine, const CBlockTarget& target, int sampleCount) = nullptr;
  void (*endPointsBeforeDeviceBlock)(CSynth* engine, int sampleCount) = nullptr;
  void (*endPointsAfterDeviceBlock)(CSynth* engine, int sampleCount) = nullptr;

  // Device-event hand-off: the component's OnSyncEvent.
  void (*syncEvent)(CSyncInst* component, SyncEvent* event) = nullptr;
};

const TimeCalls& GetTimeCalls();
// Entries left null keep the default.
void SetTimeCalls(const TimeCalls& calls);
void ResetTimeCallsForTests();
