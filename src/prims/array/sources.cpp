// Random numbers, pitch to frequency and float to poly.
#include "prims/sources.h"

#include <cmath>
#include <cstring>

#include "engine/sound_process.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "platform/archive.h"
#include "prims/element_protocols.h"
#include "prims/forward_trigger.h"
#include "prims/system_utils.h"

using prims::InputOf;
using prims::SendOutputs;

namespace prims {
namespace {
// Each thread keeps its own generator state, starting at 1, so seeding on one thread leaves the
// sequence of every other thread unchanged.
thread_local uint32_t t_randomState = 1;
}  // namespace

int32_t DrawRandom() {
  // Linear congruential step; unsigned arithmetic wraps modulo 2^32, so the multiply never
  // overflows into undefined behaviour.
  t_randomState = t_randomState * 214013u + 2531011u;
  // Keeps bits 16 to 30 of the state, so results lie in 0..32767. From state 1: 1 * 214013 +
  // 2531011 = 2745024, and 2745024 >> 16 = 41.
  return static_cast<int32_t>((t_randomState >> 16) & 0x7FFF);
}

void SeedRandom(uint32_t seed) { t_randomState = seed; }
}  // namespace prims

// ---- CInstFloatRand ----

CInstFloatRand::CInstFloatRand(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), m_value(prims::DrawRandom()) {}

void CInstFloatRand::L2R_TriggerId(int32_t stamp, int16_t index) {
  if (index == 0) {
    // A stamp already seen is ignored, so a trigger that reaches this component along two paths
    // draws only one new number.
    if (!IsNewEventStamp(stamp, m_lastStamp)) return;
    RenewEventStamp(stamp);
    m_lastStamp = stamp;
    m_value = prims::DrawRandom();
    SendOutputs(*this, stamp, {0});
  } else if (index == 1) {
    CConnectorIn* in = InputOf(*this, 1);
    const int32_t seed = in ? in->R2L_GetInt(stamp) : 0;
    // No link or a seed of 0 falls back to the wall-clock seconds; a negative seed is used by its
    // unsigned bit pattern.
    prims::SeedRandom(seed != 0 ? static_cast<uint32_t>(seed) : static_cast<uint32_t>(prims::WallClockSeconds()));
  }
}

// Returns the last drawn (or loaded) value without drawing, so every reader in one pass sees the
// same number.
int32_t CInstFloatRand::R2L_GetInt(int32_t, int16_t) { return m_value; }
void CInstFloatRand::LoadData(CArchive& ar, int32_t) { ar >> m_value; }
void CInstFloatRand::SaveData(CArchive& ar) { ar << m_value; }

// ---- CInstFloatPitchToFreq ----

CInstFloatPitchToFreq::CInstFloatPitchToFreq(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), ISampleRateListener(engine) {
  // The listener owner must be set before registering; the immediate SampleRateChanged pushes a
  // first value to linked components.
  SetListenerOwner(GetSynth());
  ISampleRateListener::Register();
  SampleRateChanged();
  RegisterInParent();
}

CInstFloatPitchToFreq::~CInstFloatPitchToFreq() {
  ISampleRateListener::Unregister();
  UnregisterFromParent();
}

float CInstFloatPitchToFreq::R2L_GetFloat(int32_t stamp, int16_t index) {
  if (index != 0) return 0.0f;
  CConnectorIn* in = InputOf(*this, 0);
  const float pitch = in ? in->R2L_GetFloat(stamp) : 0.0f;
  CSynth* engine = GetSynth();
  // Without an engine the result is computed against 44100 samples per second.
  const float rate = engine ? engine->GetSampleRate() : 44100.0f;
  // Pitch 57 maps to 440; each 12 steps doubles the frequency. Pitch 69 gives e = 1, 880 Hz, and
  // at 44100 the result is 880 / 44100 ≈ 0.01995 cycles per sample.
  const float e = (pitch - 57.0f) / 12.0f;
  const auto g = static_cast<float>(std::pow(2.0, static_cast<double>(e)));
  return g * 440.0f / rate;
}

void CInstFloatPitchToFreq::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTrigger(*this, stamp); }

// A fresh stamp makes linked components pull again, since the output depends on the rate.
void CInstFloatPitchToFreq::SampleRateChanged() { SendOutputs(*this, NewEventStamp(), {0}); }

void CInstFloatPitchToFreq::Activate() {
  ISampleRateListener::Register();
  SampleRateChanged();
}

void CInstFloatPitchToFreq::Deactivate() {
  // The base deactivation runs before unregistering, the reverse of Activate.
  CInst::Deactivate();
  ISampleRateListener::Unregister();
}

void CInstFloatPitchToFreq::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  SetListenerOwner(GetSynth());
  // Activate registers again and resends, so a component put back into the schematic reflects the
  // current rate.
  Activate();
  RegisterInParent();
}

void CInstFloatPitchToFreq::RemoveFromSchematic() {
  CInst::RemoveFromSchematic();
  Deactivate();
  UnregisterFromParent();
}

// ---- CInstFloatToPoly ----

void CInstFloatToPoly::R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t) {
  // One allocation per pass: a repeated visit with the same stamp keeps the offset already given.
  if (stamp == m_allocationPass) return;
  m_allocationPass = stamp;
  m_offset = offset;
  // Reserves 16 bytes, four floats, in the process's data memory.
  offset += 16;
}

// Reports 0 until an allocation pass has run.
int32_t CInstFloatToPoly::R2L_GetOffset(int32_t, int16_t) { return m_offset.value_or(0); }

void CInstFloatToPoly::R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t) {
  // The process is recorded before the pass check, so a repeated call still updates it.
  SetSoundProcess(process);
  if (stamp == m_initPass) return;
  m_initPass = stamp;
  CConnectorIn* in = InputOf(*this, 0);
  // The input is pulled even when the checks below stop the write.
  const float v = in ? in->R2L_GetFloat(NewEventStamp()) : 0.0f;
  if (!process || !m_offset || *m_offset < 0 || !process->GetDataMemory()) return;
  // The sum is formed in 64 bits so a large offset cannot wrap past the size check.
  if (static_cast<int64_t>(*m_offset) + 16 > process->GetDataSize()) return;
  uint8_t* at = process->GetDataMemory() + *m_offset;
  // The same float fills all four lanes.
  for (int lane = 0; lane < 4; ++lane) std::memcpy(at + 4 * lane, &v, 4);
}

void CInstFloatToPoly::L2R_TriggerId(int32_t, int16_t) {
  // Pulls the input with a new stamp and drops the value; no output is sent.
  if (CConnectorIn* in = InputOf(*this, 0)) in->R2L_GetFloat(NewEventStamp());
}
