// The mono-to-poly converter: its two templates, the mono side's end-point passes and the poly
// side's stream passes.
#include "dsp/mono_to_poly.h"

#include <algorithm>

#include "asm/compiled_code.h"
#include "asm/template_cache.h"
#include "dsp/stream_base.h"
#include "engine/sound_process.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/stream_walk.h"
#include "platform/engine_lock.h"

// The mono code broadcasts lane 0 of in to all four lanes and stores them at p_value, an address
// patched to point at m_buffer.
const char CInstStreamMonoToPoly::kMonoTemplate[] =
    "__const p_value;movaps xmm0,in;shufps xmm0,xmm0,0;"
    "x86_32;movaps [p_value],xmm0;"
    "x86_64;mov rax,p_value;movaps [rax],xmm0;x86;";
// The poly code reads those four lanes back from the same buffer into out, so every voice lane
// sees the mono value.
const char CInstStreamMonoToPoly::kPolyTemplate[] =
    "__const p_value;"
    "x86_32;movaps xmm0,[p_value];"
    "x86_64;mov rax,p_value;movaps xmm0,[rax];x86;"
    "movaps out,xmm0;";

namespace {

// Compiles each key once into the shared cache and returns a private clone, so patching p_value to
// this component's buffer leaves the cached code untouched. A failed compile gives nullptr, and
// every pass then skips that side. The pointer is passed as low and high 32-bit halves.
std::unique_ptr<CCompiledCode> CloneTemplate(const char* key, const char* text, const void* buffer) {
  CCompiledCode* cached = FindCachedCode(key);
  if (!cached) cached = CompileAndCacheCode(key, text);
  if (!cached || cached->Failed()) return nullptr;
  std::unique_ptr<CCompiledCode> code = cached->Clone();
  const auto bits = reinterpret_cast<uint64_t>(buffer);
  code->PatchAddress("p_value", static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
  return code;
}

// Stages 0 to 3 each keep their own stamp, so code is appended once per stage per pass; any other
// stage appends nothing.
bool IsNewStageStamp(int32_t pass, int32_t stage, int32_t (&markers)[4]) {
  if (stage < 0 || stage > 3) return false;
  return CInst::IsNewEventStamp(pass, markers[stage]);
}

}  // namespace

CInstStreamMonoToPoly::CInstStreamMonoToPoly(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), IStreamEndPoint(GetSynth()) {
  // Without an engine, no code is cloned and both code pointers stay null.
  if (GetSynth()) {
    CEngineLock lock;
    m_monoCode = CloneTemplate("CInstStreamMonoToPolyM", kMonoTemplate, m_buffer);
    m_polyCode = CloneTemplate("CInstStreamMonoToPolyP", kPolyTemplate, m_buffer);
  }
  IStreamEndPoint::Register();
  RegisterInParent();
}

CInstStreamMonoToPoly::~CInstStreamMonoToPoly() {
  IStreamEndPoint::Unregister();
  // Leaves the end-point list first, then, under the engine lock, drops every registration of both
  // clones' variables.
  CEngineLock lock;
  for (auto* code : {m_monoCode.get(), m_polyCode.get()})
    if (code)
      for (auto& var : code->Vars()) var->UnregisterAll();
}

// Leaving mirrors joining: the end point unregisters before the base leaves, and it registers only
// after the base has joined or activated.
void CInstStreamMonoToPoly::RemoveFromSchematic() {
  IStreamEndPoint::Unregister();
  CInst::RemoveFromSchematic();
}

void CInstStreamMonoToPoly::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  IStreamEndPoint::Register();
}

void CInstStreamMonoToPoly::Deactivate() {
  IStreamEndPoint::Unregister();
  CInst::Deactivate();
}

void CInstStreamMonoToPoly::Activate() {
  CInst::Activate();
  IStreamEndPoint::Register();
}

// ---- the mono side ----

void CInstStreamMonoToPoly::BindMonoInput(int32_t pass) {
  if (!m_monoCode || m_inputs.empty() || !m_monoCode->FindVar("in")) return;
  m_monoCode->BindVarOffset("in", m_inputs[0]->R2L_GetOffset(pass));
}

void CInstStreamMonoToPoly::AllocateOffsets(int32_t pass, int32_t& cursor) {
  // The input chain lays out its cells first, so its offset exists when in is bound to it.
  if (!IsNewEventStamp(pass, m_monoLayoutPass) || !m_monoCode || m_inputs.empty()) return;
  m_inputs[0]->R2L_AllocateOffsets(pass, cursor);
  BindMonoInput(pass);
}

void CInstStreamMonoToPoly::Compile(int32_t pass, int32_t stageIndex, uint8_t* codeBuffer, int32_t& position) {
  if (!IsNewStageStamp(pass, stageIndex, m_monoCompilePass) || m_inputs.empty()) return;
  // The input's code is appended before this one's, so the value is computed before it is
  // broadcast into the buffer.
  m_inputs[0]->R2L_Compile(pass, stageIndex, codeBuffer, position);
  if (m_monoCode) AppendStageCode(m_monoCode.get(), stageIndex, codeBuffer, position);
}

void CInstStreamMonoToPoly::InitData(int32_t pass, CSoundProcess* process) {
  if (!IsNewEventStamp(pass, m_monoDataPass) || m_inputs.empty()) return;
  m_inputs[0]->R2L_InitData(pass, process);
}

void CInstStreamMonoToPoly::L2R_OffsetChange(int32_t pass, CInst*, int16_t) {
  // Rebinds in, once per pass, when the upstream cell moves.
  if (!m_monoCode || !IsNewEventStamp(pass, m_offsetChangePass)) return;
  BindMonoInput(pass);
}

// ---- the poly side ----

// The output cell is 32 bytes wide, although it holds four floats.
void CInstStreamMonoToPoly::R2L_AllocateOffsets(int32_t pass, int32_t& cursor, int16_t) {
  if (!IsNewEventStamp(pass, m_polyLayoutPass)) return;
  if (m_polyCode && m_polyCode->FindVar("out")) m_polyCode->BindVarOffset("out", cursor);
  // E.g. a cursor of 64 puts out at 64 and leaves 96 for the next cell.
  m_outputOffset = cursor;
  cursor += 32;
}

void CInstStreamMonoToPoly::R2L_Compile(int32_t pass, int32_t stage, uint8_t* code, int32_t& position, int16_t) {
  if (!IsNewStageStamp(pass, stage, m_polyCompilePass) || !m_polyCode) return;
  AppendStageCode(m_polyCode.get(), stage, code, position);
}

void CInstStreamMonoToPoly::R2L_InitSound(int32_t pass, CPolyVoiceSetup* setup, int16_t) {
  if (!IsNewEventStamp(pass, m_polyVoicePass) || !m_polyCode || !setup) return;
  if (CVar* out = m_polyCode->FindVar("out")) setup->perVoiceVars.push_back(out);
}

void CInstStreamMonoToPoly::R2L_InitData(int32_t pass, CSoundProcess* process, int16_t) {
  // The process is recorded on every call, before the stamp check, but the lanes are registered
  // only once per pass.
  SetSoundProcess(process);
  if (!IsNewEventStamp(pass, m_polyDataPass) || !m_polyCode || !process) return;
  if (CVar* out = m_polyCode->FindVar("out"))
    for (int lane = 0; lane < 4; ++lane) out->RegisterWithProcess(&m_varOwner, process, lane);
}

// Both walk directions share m_endPointPass, so whichever reaches the component first visits both
// neighbours and the other returns at once.
void CInstStreamMonoToPoly::L2R_GetPolyStreamEndPoints(int32_t pass, CPolyEndPointList& list, int16_t) {
  if (!IsNewEventStamp(pass, m_endPointPass)) return;
  for (CConnectorOut* out : m_outputs) out->L2R_GetPolyStreamEndPoints(pass, list);
  for (CConnectorIn* in : m_inputs) in->R2L_GetPolyStreamEndPoints(pass, list);
}

void CInstStreamMonoToPoly::R2L_GetPolyStreamEndPoints(int32_t pass, CPolyEndPointList& list, int16_t) {
  if (!IsNewEventStamp(pass, m_endPointPass)) return;
  for (CConnectorIn* in : m_inputs) in->R2L_GetPolyStreamEndPoints(pass, list);
  for (CConnectorOut* out : m_outputs) out->L2R_GetPolyStreamEndPoints(pass, list);
}
