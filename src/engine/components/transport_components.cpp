/*
 * Connects three schematic components to the host transport. The tempo and time-signature
 * components subscribe to playback-info categories while active and fire the matching output with
 * the host's change id; their value outputs read the host transport when pulled. The playing-state
 * component registers with the engine's runtime registry and records each change as a flag. Its
 * periodic Tick turns that flag into an output trigger, and each change also schedules a timed
 * script-value event. Each class subscribes in its constructor and in Activate, and unsubscribes
 * in Deactivate and in its destructor.
 */
#include "engine/transport_components.h"

#include "engine/runtime_registry.h"
#include "engine/scheduler.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/factory.h"
#include "platform/clock.h"

// ---- tempo ----

CInstTempo::CInstTempo(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), IPlaybackInfoListener(nullptr) {
  // The listener base starts with a null engine; it is given this component's synth here, before
  // the subscription that follows.
  SetPlaybackEngine(GetSynth());
  AddPlaybackInfoListener(kTransportTempo, this);
  RegisterInParent();
}

CInstTempo::~CInstTempo() {
  RemovePlaybackInfoListener(kTransportTempo, this);
  UnregisterFromParent();
}

void CInstTempo::Deactivate() {
  RemovePlaybackInfoListener(kTransportTempo, this);
  CInst::Deactivate();
}

void CInstTempo::Activate() {
  CInst::Activate();
  AddPlaybackInfoListener(kTransportTempo, this);
}

void CInstTempo::PlaybackInfoChanged(int, int32_t changeId) {
  // Fires output 1 with the host's change id, not a new stamp; with no outputs the change is
  // dropped.
  if (!m_outputs.empty()) m_outputs[0]->L2R_TriggerId(changeId);
}

float CInstTempo::R2L_GetFloat(int32_t, int16_t) {
  return static_cast<float>(GetHostTransportValue(kTransportTempo));
}

// ---- time signature ----

CInstTimeSignature::CInstTimeSignature(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), IPlaybackInfoListener(nullptr) {
  SetPlaybackEngine(GetSynth());
  Listen(true);
  RegisterInParent();
}

CInstTimeSignature::~CInstTimeSignature() {
  Listen(false);
  UnregisterFromParent();
}

void CInstTimeSignature::Listen(bool on) {
  // Both functions share one signature, so one pointer serves subscribing and unsubscribing and
  // keeps the two category lists identical.
  auto apply = on ? AddPlaybackInfoListener : RemovePlaybackInfoListener;
  apply(kTransportNumerator, this);
  apply(kTransportDenominator, this);
  // The third category is followed only when the third (Int) output exists.
  if (m_outputs.size() >= 3) apply(kTransportNone, this);
}

void CInstTimeSignature::Deactivate() {
  Listen(false);
  CInst::Deactivate();
}

void CInstTimeSignature::Activate() {
  CInst::Activate();
  Listen(true);
}

void CInstTimeSignature::PlaybackInfoChanged(int category, int32_t changeId) {
  size_t output;
  switch (category) {
    case kTransportNumerator: output = 0; break;
    case kTransportDenominator: output = 1; break;
    case kTransportNone: output = 2; break;
    default: return;
  }
  // The bound check drops a change for an output this instance lacks.
  if (output < m_outputs.size()) m_outputs[output]->L2R_TriggerId(changeId);
}

float CInstTimeSignature::R2L_GetFloat(int32_t, int16_t index) {
  if (index == 0) return static_cast<float>(GetHostTransportValue(kTransportNumerator));
  if (index == 1) return static_cast<float>(GetHostTransportValue(kTransportDenominator));
  return 0.0f;
}

int32_t CInstTimeSignature::R2L_GetInt(int32_t, int16_t index) {
  // Category 1 has no setter in this run time: its value stays 0.
  return index == 2 ? static_cast<int32_t>(GetHostTransportValue(kTransportNone)) : 0;
}

// ---- playing state ----

CInstIsPlayingBool::CInstIsPlayingBool(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstTicker10(typeId, engine, parent, x, y) {
  m_playEngine = GetSynth();
  // Unregistering in Deactivate and the destructor uses this remembered engine, not a fresh
  // GetSynth call.
  if (m_playEngine) m_playEngine->GetRuntimeRegistry()->AddPlayingStateComponent(this);
}

CInstIsPlayingBool::~CInstIsPlayingBool() {
  if (m_playEngine) m_playEngine->GetRuntimeRegistry()->RemovePlayingStateComponent(this);
}

void CInstIsPlayingBool::Deactivate() {
  if (m_playEngine) m_playEngine->GetRuntimeRegistry()->RemovePlayingStateComponent(this);
  CInstTicker10::Deactivate();
}

void CInstIsPlayingBool::Activate() {
  CInstTicker10::Activate();
  // Activate re-reads the synth; when that returns null, the previously remembered engine is kept.
  if (CSynth* engine = GetSynth()) {
    m_playEngine = engine;
    engine->GetRuntimeRegistry()->AddPlayingStateComponent(this);
  }
}

bool CInstIsPlayingBool::R2L_GetBoolean(int32_t, int16_t) {
  return m_playEngine && m_playEngine->GetRuntimeRegistry()->IsPlaying();
}

void CInstIsPlayingBool::Tick() {
  // Acts only after PlayingStateChanged set the flag, so several changes between two ticks give
  // one trigger.
  if (!m_playEngine || !m_changed) return;
  if (!m_outputs.empty()) m_outputs[0]->L2R_TriggerId(NewEventStamp());
  m_changed = false;
  // A stop is time-stamped at the tick that reports it, not at the change itself; OnAllSoundOff
  // measures from this stamp.
  if (!m_playEngine->GetRuntimeRegistry()->IsPlaying()) m_stopTime = GetTickCount();
}

void CInstIsPlayingBool::PlayingStateChanged(bool playing) {
  // The flag is set even when no event can be scheduled, so output 1 still fires on the next tick.
  m_changed = true;
  if (!m_playEngine || m_outputs.size() < 2) return;
  // The heap event is timed at the scheduler's current clock, aimed at output 2 with tag 1, and
  // handed to the engine.
  auto* event = new CTimedEventScriptBool(this, m_playEngine->GetScheduler()->GetClock(), playing);
  event->SetTarget(m_outputs[1]);
  event->SetTag(1);
  m_playEngine->ScheduleEvent(event);
}

void CInstIsPlayingBool::OnAllSoundOff() {
  if (!m_playEngine || m_outputs.size() < 3) return;
  // Example: with a stop stamped at 5000, all sound off at 5080 is ignored and at 5101 it fires.
  // Before any stop the stamp is 0, so it fires once the tick count passes 100.
  if (GetTickCount() > m_stopTime + 100u) m_outputs[2]->L2R_TriggerId(NewEventStamp());
}

CInst* CreateTransportComponent(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) {
  switch (typeId) {
    // Each case passes the type id through unchanged to the constructor.
    case CInstTempo::kTypeId: return new CInstTempo(typeId, engine, parent, x, y);
    case CInstTimeSignature::kTypeId: return new CInstTimeSignature(typeId, engine, parent, x, y);
    case CInstIsPlayingBool::kTypeId: return new CInstIsPlayingBool(typeId, engine, parent, x, y);
    default: return nullptr;
  }
}

void RegisterTransportComponentCreators(ComponentFactory& factory) {
  // Creators are registered by class name, each one the CreateComponent template for that class.
  factory.Register("CInstTempo", &CreateComponent<CInstTempo>);
  factory.Register("CInstTimeSignature", &CreateComponent<CInstTimeSignature>);
  factory.Register("CInstIsPlayingBool", &CreateComponent<CInstIsPlayingBool>);
}
