// The stream envelope: its template, the per-voice variables it lists in the voice set-up and
// the registration of its stage cells with the sound processes.
#include "dsp/stream_envelope.h"

#include <algorithm>

#include "asm/compiled_code.h"
#include "engine/sound_process.h"
#include "model/connector.h"
#include "platform/engine_lock.h"

const char CInstStreamEnvelope::kTemplate[] =
    "float stage=1.0;float stageOn=0.5;float stageExecute=2.5;float two=2.0;float five=5.0;float fastRelease=0.0;"
    "movaps xmm1,fastRelease;movaps out1,xmm1;movaps xmm1,stage;movaps out0,xmm1;movaps xmm2,xmm1;movaps xmm3,xmm1;"
    "cmpps xmm2,stageOn,5;cmpps xmm3,stageExecute,2;andps xmm3,xmm2;andps xmm3,two;addps xmm1,xmm3;"
    "movaps xmm2,five;subps xmm2,xmm1;andps xmm2,in0;addps xmm1,xmm2;movaps stage,xmm1;";

CInstStreamEnvelope::CInstStreamEnvelope(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstStreamBase(typeId, engine, parent, x, y) {
  AttachTemplate("CInstStreamEnvelope", kTemplate);
  RegisterInParent();
}

// No pass marker: every collection of the section lists the envelope again.
void CInstStreamEnvelope::R2L_InitSound(int32_t pass, CPolyVoiceSetup* setup, int16_t) {
  // Input 0's side is set up before the envelope lists itself.
  if (!m_inputs.empty()) m_inputs[0]->R2L_InitSound(pass, setup);
  // A false answer from AddEnvelope stops the listing, and so does an envelope without compiled
  // code.
  if (!setup || !setup->AddEnvelope(this) || !GetCode()) return;
  for (auto& var : GetCode()->Vars()) {
    if (IsInputVariable(var->Name())) continue;
    // The find keeps each variable once in perVoiceVars when the same one is listed again by later
    // collections; input variables are never added.
    if (std::find(setup->perVoiceVars.begin(), setup->perVoiceVars.end(), var.get()) == setup->perVoiceVars.end())
      setup->perVoiceVars.push_back(var.get());
  }
}

void CInstStreamEnvelope::R2L_InitData(int32_t pass, CSoundProcess* process, int16_t index) {
  CInstStreamBase::R2L_InitData(pass, process, index);
  // The lanes are registered once per new stamp held in m_releasePass; later calls with the same
  // pass only run the base set-up.
  if (!IsNewEventStamp(pass, m_releasePass) || !GetCode() || !process) return;
  // Input 1, when present, tells whether this envelope's release decides the end of the voice;
  // without it the answer is false.
  const bool decidesEnd = m_inputs.size() > 1 && m_inputs[1]->R2L_GetBoolean(pass);
  for (int lane = 0; lane < 4; ++lane) RegisterLane(process, lane, decidesEnd);
}

void CInstStreamEnvelope::OnVoiceStart(int32_t stamp, CSoundProcess* process, int lane) {
  // Lanes outside 0 to 3 would fall outside the four-float cells.
  if (!GetCode() || !process || lane < 0 || lane > 3) return;
  const bool decidesEnd = m_inputs.size() > 1 && m_inputs[1]->R2L_GetBoolean(stamp);
  RegisterLane(process, lane, decidesEnd);
}

void CInstStreamEnvelope::RegisterLane(CSoundProcess* process, int lane, bool decidesEnd) {
  CCompiledCode* code = GetCode();
  CVar* stage = code->FindVar("stage");
  if (!stage) return;
  auto cell = [&](CVar* var) -> uint8_t* {
    // A cell is four floats, so the offset plus 16 bytes must lie inside the process data; a
    // negative or too large offset gives null. Example: offset 64 and lane 2 give byte 72.
    if (!var || var->Offset() < 0 || static_cast<int64_t>(var->Offset()) + 16 > process->GetDataSize()) return nullptr;
    return process->GetDataMemory() + var->Offset() + 4 * lane;
  };
  auto* stageCell = reinterpret_cast<float*>(cell(stage));
  if (!stageCell) return;
  // fastCell stays null when there is no fastRelease variable or its cell does not fit; the stage
  // cell alone is enough to register.
  auto* fastCell = reinterpret_cast<uint32_t*>(cell(code->FindVar("fastRelease")));
  // A voice started again in the lane keeps one entry per cell.
  for (const auto& bank : process->GetLane(lane).stages)
    for (const CReleaseAddress& r : bank)
      if (r.stage == stageCell) return;
  process->AddReleaseAddress(stageCell, lane, decidesEnd, fastCell);
}
