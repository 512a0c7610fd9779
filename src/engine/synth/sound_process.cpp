/*
 * A sound process owns a 16-byte-aligned data block in which each field holds four lanes, lane n
 * at offset + 4*n, plus per-lane note state and lists of stage addresses. Components start,
 * update, gate off and end lanes; UpdateLanes ends lanes whose end-deciding stages have finished.
 * Once all four lanes have ended it calls ReleaseAll, which detaches the process from the engine,
 * its vars, listeners and output connectors, then deletes it.
 */
#include "engine/sound_process.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "engine/synth.h"
#include "model/connector.h"
#include "model/inst.h"
#include "platform/engine_lock.h"

// Shared by every process: NewGlobalId writes it into a lane and resets it to 0 after it passes
// kVoiceStartLimit, keeping it below 2^24 so each +1 stays exact in a float.
float g_voiceStartCounter = 0.0f;
void ResetVoiceStartCounterForTests() { g_voiceStartCounter = 0.0f; }

namespace {
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr float kVoiceStartLimit = 16500000.0f;
}  // namespace

// Allocates 16 spare zeroed bytes and starts m_data at the next 16-byte boundary: an address
// ending in 0x8 moves by (16 - 8) & 15 = 8, one ending in 0x0 by 0. Every lane's global id starts
// at all bits, the value EndLane also writes.
CSoundProcess::CSoundProcess(CSynth* engine, int32_t dataSize) : m_engine(engine) {
  m_dataSize = std::max(dataSize, kMinimumDataSize);
  m_raw.reset(new uint8_t[static_cast<size_t>(m_dataSize) + 16]());
  auto address = reinterpret_cast<uintptr_t>(m_raw.get());
  m_data = m_raw.get() + ((16 - (address & 15)) & 15);
  for (int lane = 0; lane < 4; ++lane) SetLaneWord(kGlobalIdOffset, lane, kAllBits);
}

// A process deleted without ReleaseAll still must not leave outputs pointing at its memory.
CSoundProcess::~CSoundProcess() { ForgetOutputConnectors(); }

// lane & 3 keeps the index in 0..3, so lane 5 reads lane 1; offset 32 with lane 2 reads bytes 40
// to 43.
uint32_t CSoundProcess::LaneWord(int32_t offset, int lane) const {
  uint32_t bits;
  std::memcpy(&bits, m_data + offset + 4 * (lane & 3), 4);
  return bits;
}

float CSoundProcess::LaneFloat(int32_t offset, int lane) const { return std::bit_cast<float>(LaneWord(offset, lane)); }

void CSoundProcess::SetLaneWord(int32_t offset, int lane, uint32_t bits) {
  std::memcpy(m_data + offset + 4 * (lane & 3), &bits, 4);
}

void CSoundProcess::SetLaneFloat(int32_t offset, int lane, float value) {
  SetLaneWord(offset, lane, std::bit_cast<uint32_t>(value));
}

// Ignores null and a var already listed.
void CSoundProcess::AddVar(CVar* var) {
  if (var && std::find(m_vars.begin(), m_vars.end(), var) == m_vars.end()) m_vars.push_back(var);
}

void CSoundProcess::RemoveVar(CVar* var) {
  auto it = std::find(m_vars.begin(), m_vars.end(), var);
  if (it != m_vars.end()) m_vars.erase(it);
}

void CSoundProcess::AddOutputConnector(CConnectorBase* connector) {
  if (connector && !ListsOutputConnector(connector)) m_outputConnectors.push_back(connector);
}

void CSoundProcess::RemoveOutputConnector(CConnectorBase* connector) {
  std::erase(m_outputConnectors, connector);
}

bool CSoundProcess::ListsOutputConnector(const CConnectorBase* connector) const {
  return std::find(m_outputConnectors.begin(), m_outputConnectors.end(), connector) != m_outputConnectors.end();
}

// Under the engine lock, so that an output leaving the process cannot race the walk, and before
// the data memory goes: a push after this writes into nothing.
void CSoundProcess::ForgetOutputConnectors() {
  // Swapping empties the list before the calls, so a connector that removes itself during
  // ForgetSoundProcess finds nothing to erase.
  CEngineLock lock;
  std::vector<CConnectorBase*> outputs;
  outputs.swap(m_outputConnectors);
  for (CConnectorBase* c : outputs) c->ForgetSoundProcess(this);
}

void CSoundProcess::AddListener(CInst* component) {
  if (component && std::find(m_listeners.begin(), m_listeners.end(), component) == m_listeners.end())
    m_listeners.push_back(component);
}

void CSoundProcess::RemoveListener(CInst* component) { std::erase(m_listeners, component); }

// Dropped unless m_acceptStages; bank 0 holds stages that decide when the lane ends, the only ones
// UpdateLanes checks, and bank 1 the rest.
void CSoundProcess::AddReleaseAddress(float* stage, int lane, bool decidesEnd, uint32_t* fastRelease) {
  if (!m_acceptStages || !stage) return;
  GetLane(lane).stages[decidesEnd ? 0 : 1].push_back(CReleaseAddress{stage, fastRelease});
}

// Counter at 7 gives this lane id 8.0.
void CSoundProcess::NewGlobalId(int lane) {
  g_voiceStartCounter += 1.0f;
  SetLaneFloat(kGlobalIdOffset, lane, g_voiceStartCounter);
  if (g_voiceStartCounter > kVoiceStartLimit) g_voiceStartCounter = 0.0f;
}

void CSoundProcess::RestartStages(int lane) {
  for (auto& bank : GetLane(lane).stages)
    for (CReleaseAddress& r : bank) *r.stage = kRestartStage;
}

// Raises the trigger by one, 3.0 to 4.0, opens mask and gate, takes a new id and restarts every
// stage.
void CSoundProcess::StartLane(int lane, int16_t note, int16_t velocity, int32_t value, float pitch, float second) {
  Lane& l = GetLane(lane);
  l.pitch = pitch;
  l.second = second;
  l.velocity = velocity;
  l.value = static_cast<float>(value);
  l.note = note;
  l.active = true;
  l.ended = false;
  SetLaneWord(kMaskOffset, lane, kAllBits);
  SetLaneWord(kGateOffset, lane, kAllBits);
  SetLaneFloat(kTriggerOffset, lane, LaneFloat(kTriggerOffset, lane) + 1.0f);
  NewGlobalId(lane);
  RestartStages(lane);
}

void CSoundProcess::UpdateLane(int lane, int16_t note, int16_t velocity, int32_t value, float pitch, float second) {
  Lane& l = GetLane(lane);
  // Velocity 0 leaves the lane's values alone and only sets each stage's fast-release flag to all
  // bits.
  if (velocity == 0) {
    for (auto& bank : l.stages)
      for (CReleaseAddress& r : bank)
        if (r.fastRelease) *r.fastRelease = kAllBits;
    return;
  }
  // Retriggers only a lane gated off but not yet ended; an active lane just takes the new values
  // without a new trigger or id.
  const bool releasing = !l.active && !l.ended;
  l.pitch = pitch;
  l.second = second;
  l.active = true;
  l.ended = false;
  l.velocity = velocity;
  l.value = static_cast<float>(value);
  l.note = note;
  SetLaneWord(kMaskOffset, lane, kAllBits);
  SetLaneWord(kGateOffset, lane, kAllBits);
  if (releasing) {
    SetLaneFloat(kTriggerOffset, lane, LaneFloat(kTriggerOffset, lane) + 1.0f);
    NewGlobalId(lane);
    RestartStages(lane);
  }
}

// Sets the trigger to 1 rather than raising it, and lists the process with the engine only when
// asked.
void CSoundProcess::ActivateLane(int lane, bool registerWithEngine) {
  Lane& l = GetLane(lane);
  l.active = true;
  l.ended = false;
  SetLaneWord(kMaskOffset, lane, kAllBits);
  SetLaneWord(kGateOffset, lane, kAllBits);
  SetLaneFloat(kTriggerOffset, lane, 1.0f);
  NewGlobalId(lane);
  if (registerWithEngine && m_engine) m_engine->AddSoundProcess(this);
}

void CSoundProcess::GateOffLane(int lane) {
  Lane& l = GetLane(lane);
  SetLaneWord(kGateOffset, lane, 0);
  l.note = 0;
  l.pitch = l.second = l.value = 0.0f;
  l.active = false;
  l.ended = false;
  // Stages below 4.2 that are not waiting to restart move to the release stage; the rest keep
  // their value.
  for (auto& bank : l.stages)
    for (CReleaseAddress& r : bank)
      if (*r.stage < 4.2f && *r.stage != kRestartStage) *r.stage = kReleaseStage;
}

void CSoundProcess::ForceReleaseStage(int lane) {
  Lane& l = GetLane(lane);
  // Acts only on a lane gated off and not yet ended.
  if (l.active || l.ended) return;
  for (auto& bank : l.stages)
    for (CReleaseAddress& r : bank)
      if (*r.stage <= kReleaseStage) *r.stage = kReleaseStage;
}

// First matching lane, or -1 when none; FindLaneOfVoice is the same.
int CSoundProcess::FindEndedLane() const {
  for (int lane = 0; lane < 4; ++lane)
    if (m_lanes[static_cast<size_t>(lane)].ended) return lane;
  return -1;
}

int CSoundProcess::FindLaneOfVoice(int32_t voice) const {
  for (int lane = 0; lane < 4; ++lane)
    if (m_lanes[static_cast<size_t>(lane)].voice == voice) return lane;
  return -1;
}

// Closes the mask, zeroes the trigger and puts the id back to all bits before telling the voice
// owner; only bank 0 is cleared.
void CSoundProcess::EndLane(int lane) {
  Lane& l = GetLane(lane);
  SetLaneWord(kMaskOffset, lane, 0);
  SetLaneFloat(kTriggerOffset, lane, 0.0f);
  SetLaneWord(kGlobalIdOffset, lane, kAllBits);
  if (m_voiceOwner && l.voice) m_voiceOwner->OnVoiceEnded(l.voice);
  l.ended = true;
  l.stages[0].clear();
}

// A lane with no end-deciding stage finishes once inactive; otherwise every such stage must reach
// kFinishedStage while the lane is inactive, and an inactive lane pushes stages below release up
// to release first.
void CSoundProcess::UpdateLanes(int) {
  for (int lane = 0; lane < 4; ++lane) {
    Lane& l = GetLane(lane);
    if (l.ended) continue;
    bool finished = true;
    if (l.stages[0].empty()) {
      finished = !l.active;
    } else {
      for (CReleaseAddress& r : l.stages[0]) {
        if (!l.active && *r.stage < kReleaseStage) *r.stage = kReleaseStage;
        if (!(*r.stage >= kFinishedStage && !l.active)) {
          finished = false;
          break;
        }
      }
    }
    if (finished) EndLane(lane);
  }
  // ReleaseAll deletes this process, so no caller may touch it after UpdateLanes ends all four
  // lanes.
  if (std::all_of(m_lanes.begin(), m_lanes.end(), [](const Lane& l) { return l.ended; }))
    ReleaseAll(nullptr);
}

// Leaves the engine's list first, then tells vars, every listener except skip and the outputs, and
// finally drops all stage addresses.
void CSoundProcess::Detach(CInst* skip) {
  if (m_engine) m_engine->RemoveSoundProcess(this);
  std::vector<CVar*> vars;
  vars.swap(m_vars);
  for (CVar* v : vars) v->RemoveProcess(this);
  std::vector<CInst*> listeners;
  listeners.swap(m_listeners);
  for (CInst* c : listeners)
    if (c != skip) c->ReleaseVoiceById(this);
  ForgetOutputConnectors();
  for (Lane& l : m_lanes) {
    l.stages[0].clear();
    l.stages[1].clear();
  }
}

void CSoundProcess::Reset(CInst* skip) {
  std::optional<CEngineLock> lock;
  // The engine lock is taken only when the process has an engine.
  if (m_engine) lock.emplace();
  Detach(skip);
}

void CSoundProcess::ReleaseAll(CInst* skip) {
  {
    std::optional<CEngineLock> lock;
    if (m_engine) lock.emplace();
    Detach(skip);
    for (Lane& l : m_lanes)
      if (l.voice && m_voiceOwner) m_voiceOwner->OnVoiceEnded(l.voice);
  }
  // Runs after the lock scope closes; the process must have been made with new, and its pointer is
  // invalid afterwards.
  delete this;
}
