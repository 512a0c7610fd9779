// The stream component base: template clones, the layout, code, voice and data passes, the
// stream-graph walks, generic stream type resolution and the error flag.
#include "dsp/stream_base.h"

#include <cstring>

#include "asm/compiled_code.h"
#include "asm/template_cache.h"
#include "engine/sound_process.h"
#include "model/connector.h"
#include "model/module.h"
#include "model/stream_walk.h"
#include "platform/crt.h"
#include "platform/diagnostics.h"
#include "platform/engine_lock.h"
#include "symbols/connector_types.h"
#include "symbols/primitive_symbol.h"

namespace {

// Casts to the unsigned type that IsTypeInCategory takes.
bool InCategory(int32_t type, ConnectorTypeCategory category) {
  return IsTypeInCategory(static_cast<uint32_t>(type), category);
}

constexpr int T(ConnectorType t) { return static_cast<int>(t); }

// The generic stream types and what each becomes, by the consumer's kind.
struct StreamTypeRow {
  int declared;
  int mono4;  // a consumer of type 28 Mono4 or 48 Mono4Double
  int poly;
  int mono;
};
// A declared type not found in these three rows resolves to itself.
constexpr StreamTypeRow kStreamTypeRows[] = {
    {T(ConnectorType::Stream), T(ConnectorType::Mono4), T(ConnectorType::Poly), T(ConnectorType::Mono)},
    {T(ConnectorType::StreamBoolean), T(ConnectorType::MonoBoolean), T(ConnectorType::PolyBoolean),
     T(ConnectorType::MonoBoolean)},
    {T(ConnectorType::StreamDouble), T(ConnectorType::Mono4Double), T(ConnectorType::PolyDouble),
     T(ConnectorType::MonoDouble)},
};

// The innermost active bound on this thread. Each bound links to the one outside it, forming a
// stack, so builds into different buffers keep separate limits, and other threads never see them.
thread_local CStreamCodeBound* t_bound = nullptr;

}  // namespace

// The double-stream test comes first. A double cell is two 16-byte halves. Non-stream connectors
// get 0, so they take no space in the layout.
int32_t GetStreamCellSize(int32_t connectorType) {
  if (InCategory(connectorType, ConnectorTypeCategory::DoubleStream)) return 32;
  if (InCategory(connectorType, ConnectorTypeCategory::AnyStream)) return 16;
  return 0;
}

// Non-stream consumers leave the type as declared. Otherwise the exact Mono4 and Mono4Double
// checks come before the poly and mono categories. Example: StreamDouble feeding a poly-stream
// consumer becomes PolyDouble, and feeding Mono4 it becomes Mono4Double.
int32_t ResolveStreamType(int32_t declared, int32_t consumer) {
  if (!InCategory(consumer, ConnectorTypeCategory::AnyStream)) return declared;
  for (const StreamTypeRow& row : kStreamTypeRows) {
    if (row.declared != declared) continue;
    if (consumer == T(ConnectorType::Mono4) || consumer == T(ConnectorType::Mono4Double)) return row.mono4;
    if (InCategory(consumer, ConnectorTypeCategory::PolyStream)) return row.poly;
    if (InCategory(consumer, ConnectorTypeCategory::MonoStream)) return row.mono;
    return row.declared;
  }
  return declared;
}

// ---- the code bound ----

CStreamCodeBound::CStreamCodeBound(const uint8_t* buffer, int32_t capacity)
    : m_buffer(buffer), m_capacity(capacity), m_outer(t_bound) {
  // Pushes this bound. The destructor pops it, so bounds have to end in reverse order of creation,
  // as scoped locals do.
  t_bound = this;
}

CStreamCodeBound::~CStreamCodeBound() { t_bound = m_outer; }

// Only the nearest bound registered for this exact buffer pointer applies. A buffer with no bound
// has no limit. Example: capacity 100, position 90 and 16 bytes gives 106 > 100, so the bound is
// marked and every later check fails. The sum is taken in 64 bits so it cannot wrap.
bool CStreamCodeBound::Fits(const uint8_t* code, int32_t position, int32_t bytes) {
  for (CStreamCodeBound* b = t_bound; b; b = b->m_outer) {
    if (b->m_buffer != code) continue;
    if (b->m_overflowed || position < 0 || bytes < 0 ||
        static_cast<int64_t>(position) + bytes > static_cast<int64_t>(b->m_capacity)) {
      b->m_overflowed = true;
      return false;
    }
    return true;
  }
  return true;
}

bool CStreamCodeBound::HasOverflowed(const uint8_t* code, int32_t position) {
  for (CStreamCodeBound* b = t_bound; b; b = b->m_outer) {
    if (b->m_buffer != code) continue;
    // Only a position already past capacity raises the flag. Ending exactly at capacity still
    // fits.
    if (position > b->m_capacity) b->m_overflowed = true;
    return b->m_overflowed;
  }
  return false;
}

// Null code or buffer, an empty stage, or a refused fit leaves position unchanged. Otherwise
// position moves by the bytes CopyStageCode reports.
void AppendStageCode(const CCompiledCode* code, int32_t stageIndex, uint8_t* buffer, int32_t& position) {
  if (!code || !buffer) return;
  const int32_t size = code->GetStageSize(stageIndex);
  if (size <= 0 || !CStreamCodeBound::Fits(buffer, position, size)) return;
  position += code->CopyStageCode(buffer + position, stageIndex);
}

// ---- construction and the template cache ----

CInstStreamBase::CInstStreamBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

CInstStreamBase::~CInstStreamBase() = default;

// These are prefix tests only: in0 and out1 match, and so does any other name with the same
// leading letters.
bool CInstStreamBase::IsOutputVariable(const std::string& name) const { return name.compare(0, 3, "out") == 0; }
bool CInstStreamBase::IsInputVariable(const std::string& name) const { return name.compare(0, 2, "in") == 0; }

// Each text is compiled once per key and each component gets its own clone. When compilation
// fails, m_code is left as it was.
void CInstStreamBase::SetCodeTemplate(const std::string& key, const std::string& text) {
  if (!GetSynth()) return;
  CEngineLock lock;
  CCompiledCode* cached = FindCachedCode(key);
  if (!cached) cached = CompileAndCacheCode(key, text);
  if (cached) m_code = cached->Clone();
}

// Only a cache hit replaces m_code. A false return tells the caller to compile.
bool CInstStreamBase::UseCachedCode(const std::string& key) {
  if (!GetSynth()) return false;
  CEngineLock lock;
  CCompiledCode* cached = FindCachedCode(key);
  if (!cached) return false;
  m_code = cached->Clone();
  return true;
}

// On a hit the text is never looked at, so a key must stand for exactly one text. That is why
// variants with different text carry distinct keys.
void CInstStreamBase::AttachTemplate(const std::string& key, const std::string& text) {
  if (!UseCachedCode(key)) SetCodeTemplate(key, text);
}

void CInstStreamBase::PatchCodeAddress(const std::string& name, const void* address) {
  if (!m_code) return;
  const auto bits = reinterpret_cast<uint64_t>(address);
  // The pointer is passed as its low and high 32-bit halves. The high half is zero for 32-bit
  // addresses.
  m_code->PatchAddress(name, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
}

// ---- error flag and activation ----

void CInstStreamBase::SetError() {
  // The parent is marked only if it is not marked already.
  if (!m_error) m_error = true;
  if (m_parent && !m_parent->HasError()) m_parent->SetErrorMark();
}

void CInstStreamBase::ClearError() {
  if (m_error) m_error = false;
  if (m_parent && m_parent->HasError()) m_parent->ClearErrorMark();
}

void CInstStreamBase::RemoveFromSchematic() {
  // Deactivation happens while still in the schematic. Insertion below is the mirror image: insert
  // first, then activate.
  Deactivate();
  CInst::RemoveFromSchematic();
}

void CInstStreamBase::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  Activate();
}

void CInstStreamBase::Deactivate() {
  // While inactive, a component in error does not keep its parent marked. Activate restores the
  // mark.
  if (m_error && m_parent) m_parent->ClearErrorMark();
  if (m_code)
    for (auto& var : m_code->Vars()) var->UnregisterAll();
  CInst::Deactivate();
}

void CInstStreamBase::Activate() {
  CInst::Activate();
  if (m_error && m_parent) m_parent->SetErrorMark();
}

// ---- passes ----

void CInstStreamBase::AllocateOffsetsPass(int32_t pass, int32_t& cursor) {
  // Runs once per pass. Outputs take the first offsets, each sized by its cell. Example: cursor 64
  // with two float outputs gives out0 = 64, out1 = 80 and a cursor of 96.
  if (pass == m_layoutPass) return;
  m_layoutPass = pass;
  m_outOffsets.clear();
  m_outOffsets.reserve(m_outputs.size());
  for (size_t i = 0; i < m_outputs.size(); ++i) {
    if (m_code) m_code->BindVarOffset(plat::Format("out%zu", i), cursor);
    m_outOffsets.push_back(cursor);
    cursor += GetStreamCellSize(m_outputs[i]->GetType());
  }
  // Upstream components lay out next, so their data follows this component's outputs.
  for (CConnectorIn* in : m_inputs) in->R2L_AllocateOffsets(pass, cursor);
  if (!m_code) return;
  // Private variables, neither in nor out, are placed after everything upstream.
  for (auto& var : m_code->Vars()) {
    if (IsInputVariable(var->Name()) || IsOutputVariable(var->Name())) continue;
    m_code->BindVarOffset(var->Name(), cursor);
    cursor += var->ByteSize();
  }
  // Inputs are bound last, because the upstream output offsets are only known once the recursion
  // above has run.
  for (size_t i = 0; i < m_inputs.size(); ++i)
    m_code->BindVarOffset(plat::Format("in%zu", i), m_inputs[i]->R2L_GetOffset(pass));
}

void CInstStreamBase::CompilePass(int32_t pass, int32_t stage, uint8_t* code, int32_t& position) {
  // Each of the four stages keeps its own pass number, so one pass can emit several stages. The
  // pass is marked done even when overflow skips the work.
  if (stage < 0 || stage > 3 || pass == m_compilePass[stage]) return;
  m_compilePass[stage] = pass;
  if (CStreamCodeBound::HasOverflowed(code, position)) return;
  // Upstream code comes first, so within a stage a producer's code runs before its consumer's.
  for (CConnectorIn* in : m_inputs) in->R2L_Compile(pass, stage, code, position);
  AppendStageCode(m_code.get(), stage, code, position);
}

void CInstStreamBase::InitDataPass(int32_t pass, CSoundProcess* process) {
  // The process is recorded even when this pass was already handled.
  SetSoundProcess(process);
  if (pass == m_dataPass) return;
  m_dataPass = pass;
  for (CConnectorIn* in : m_inputs) in->R2L_InitData(pass, process);
  if (!m_code || !process) return;
  for (auto& var : m_code->Vars()) {
    if (IsInputVariable(var->Name())) continue;
    // Each non-input variable registers once for each of the four lanes, under m_varOwner.
    for (int lane = 0; lane < 4; ++lane) var->RegisterWithProcess(&m_varOwner, process, lane);
  }
}

void CInstStreamBase::R2L_AllocateOffsets(int32_t pass, int32_t& cursor, int16_t) { AllocateOffsetsPass(pass, cursor); }

void CInstStreamBase::R2L_Compile(int32_t pass, int32_t stage, uint8_t* code, int32_t& position, int16_t) {
  CompilePass(pass, stage, code, position);
}

void CInstStreamBase::R2L_InitSound(int32_t pass, CPolyVoiceSetup* setup, int16_t) {
  if (pass == m_voicePass) return;
  m_voicePass = pass;
  for (CConnectorIn* in : m_inputs) in->R2L_InitSound(pass, setup);
  if (!m_code || !setup) return;
  // Collects this component's non-input variables after those of its upstream components, once per
  // pass.
  for (auto& var : m_code->Vars())
    if (!IsInputVariable(var->Name())) setup->perVoiceVars.push_back(var.get());
}

void CInstStreamBase::ReplaceCode(std::unique_ptr<CCompiledCode> code) {
  // Variables of the old code are unregistered before that code is dropped.
  if (m_code)
    for (auto& var : m_code->Vars()) var->UnregisterAll();
  m_code = std::move(code);
}

void CInstStreamBase::R2L_InitData(int32_t pass, CSoundProcess* process, int16_t) { InitDataPass(pass, process); }

// Offsets come from the last layout, whatever pass is given. An index out of range shows a message
// with the type id and the module label, and yields offset 0.
int32_t CInstStreamBase::R2L_GetOffset(int32_t, int16_t index) {
  if (index >= 0 && static_cast<size_t>(index) < m_outOffsets.size()) return m_outOffsets[static_cast<size_t>(index)];
  const std::string module = m_parent ? m_parent->GetLabel() : m_label;
  const std::string text = plat::Format(
      "CInstStreamBase::R2L_GetOffset> error: outIndex[=%d]>=m_outOffsets.GetSize()[=%d]\r\nTypeId=%d\r\nModule=%s",
      static_cast<int>(index), static_cast<int>(m_outOffsets.size()), GetTypeId(), module.c_str());
  ::MessageBox(nullptr, text.c_str(), "", MB_OK);
  return 0;
}

void CInstStreamBase::L2R_StreamReLink(int32_t pass, bool flag, int16_t) {
  // Passes the relink forward through the outputs, once per pass.
  if (pass == m_reLinkPass) return;
  m_reLinkPass = pass;
  for (CConnectorOut* out : m_outputs) out->L2R_StreamReLink(pass, flag);
}

void CInstStreamBase::L2R_OffsetChange(int32_t pass, CInst*, int16_t index) {
  // The pass is recorded before the index is checked, so a bad index still uses up the pass.
  if (!m_code || pass == m_offsetChangePass) return;
  m_offsetChangePass = pass;
  if (index < 0 || static_cast<size_t>(index) >= m_inputs.size()) return;
  CConnectorIn* in = m_inputs[static_cast<size_t>(index)];
  std::string name = in->GetLabel();
  // The connector's label is preferred as the variable name. Otherwise in plus the index is used,
  // for example in1. When neither names a variable, nothing is rebound.
  if (name.empty() || !m_code->FindVar(name)) name = plat::Format("in%d", static_cast<int>(index));
  if (!m_code->FindVar(name)) return;
  m_code->BindVarOffset(name, in->R2L_GetOffset(pass));
}

void CInstStreamBase::R2L_SetInOutType(int32_t pass, int32_t type, int16_t) {
  // A non-stream type is ignored and does not use up the pass.
  if (pass == m_typePass || !InCategory(type, ConnectorTypeCategory::AnyStream)) return;
  m_typePass = pass;
  for (size_t i = 0; i < m_outputs.size(); ++i) ResolveOutputStreamType(static_cast<int>(i), type);
  // Each input also passes the resolved type upstream (see ResolveInputStreamType).
  for (size_t i = 0; i < m_inputs.size(); ++i) ResolveInputStreamType(static_cast<int>(i), type, pass);
}

bool CInstStreamBase::L2R_StreamIsActive(int32_t pass, int16_t) {
  if (pass == m_activityPass) return m_active;
  m_activityPass = pass;
  // False is set before recursing, so a cycle that leads back here reads false. The first active
  // output ends the walk.
  m_active = false;
  for (CConnectorOut* out : m_outputs)
    if (out->L2R_StreamIsActive(pass)) return m_active = true;
  return false;
}

void CInstStreamBase::L2R_GetPolyStreamEndPoints(int32_t pass, CPolyEndPointList& list, int16_t) {
  // Both directions share one pass number and visit outputs and inputs, so a walk reaches the
  // whole connected graph and visits each component once.
  if (pass == m_endPointPass) return;
  m_endPointPass = pass;
  for (CConnectorOut* out : m_outputs) out->L2R_GetPolyStreamEndPoints(pass, list);
  for (CConnectorIn* in : m_inputs) in->R2L_GetPolyStreamEndPoints(pass, list);
}

void CInstStreamBase::R2L_GetPolyStreamEndPoints(int32_t pass, CPolyEndPointList& list, int16_t) {
  if (pass == m_endPointPass) return;
  m_endPointPass = pass;
  for (CConnectorIn* in : m_inputs) in->R2L_GetPolyStreamEndPoints(pass, list);
  for (CConnectorOut* out : m_outputs) out->L2R_GetPolyStreamEndPoints(pass, list);
}

// ---- generic stream types ----

int32_t CInstStreamBase::DeclaredType(bool input, int index) const {
  // Yields 0 when the symbol, the index or the type symbol is missing.
  if (!m_symbol || index < 0) return 0;
  const auto& defs = input ? m_symbol->GetInputs() : m_symbol->GetOutputs();
  if (static_cast<size_t>(index) >= defs.size()) return 0;
  return defs[static_cast<size_t>(index)].typeSymbol ? defs[static_cast<size_t>(index)].typeSymbol->GetType() : 0;
}

void CInstStreamBase::ResolveOutputStreamType(int index, int32_t consumer, int32_t declared) {
  if (!InCategory(consumer, ConnectorTypeCategory::AnyStream) || !m_symbol || index < 0 ||
      static_cast<size_t>(index) >= m_outputs.size())
    return;
  // A declared value of 0 means the type is read from the symbol.
  if (declared == 0) declared = DeclaredType(false, index);
  // Only outputs declared with a generic stream type are retyped.
  if (!InCategory(declared, ConnectorTypeCategory::PlainStream)) return;
  m_outputs[static_cast<size_t>(index)]->SetType(ResolveStreamType(declared, consumer));
}

void CInstStreamBase::ResolveInputStreamType(int index, int32_t consumer, int32_t pass, int32_t declared) {
  if (!InCategory(consumer, ConnectorTypeCategory::AnyStream) || !m_symbol || index < 0 ||
      static_cast<size_t>(index) >= m_inputs.size())
    return;
  if (declared == 0) declared = DeclaredType(true, index);
  if (!InCategory(declared, ConnectorTypeCategory::PlainStream)) return;
  const int32_t type = ResolveStreamType(declared, consumer);
  CConnectorIn* in = m_inputs[static_cast<size_t>(index)];
  in->SetType(type);
  // With pass -1 the type is set on this input only, without passing it upstream.
  if (pass != -1) in->R2L_SetInOutType(pass, type);
}
