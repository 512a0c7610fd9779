// The DSP code component: text to code (translation, assembly), connectors from the declarations
// with spare lists, variable binding, generic stream types and the layout by declarations.
#include "dsp/stream_code.h"

#include <algorithm>
#include <mutex>

#include "asm/asm_compiler.h"
#include "asm/compiled_code.h"
#include "dsp/dsp_translator.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/memory_block.h"
#include "model/module.h"
#include "platform/engine_lock.h"
#include "symbols/connector_types.h"

namespace {

bool InCategory(int32_t type, ConnectorTypeCategory category) {
  return IsTypeInCategory(static_cast<uint32_t>(type), category);
}
constexpr int32_t kTemplateType = 20;

// Translator failures (a generator's CDspError or anything else it throws) end in no code.
bool TranslateText(const std::string& source, std::string& out) {
  try {
    CDspTranslator translator;
    out = translator.Translate(source);
    // A translation that returns normally but still reports an error position of zero or more
    // counts as a failure too: the output is cleared, so no partly translated text reaches the
    // assembler.
    if (translator.GetErrorPosition() >= 0) {
      out.clear();
      return false;
    }
    return true;
  } catch (const std::exception&) {
    out.clear();
    return false;
  }
}

}  // namespace

// An input connector as a connector-fed variable reads it (arrays, memory blocks and arrays of
// them).
class CInstStreamCode::ConnectorInput final : public IVarInput {
 public:
  // Borrows the connector without owning it. The adapter lives in m_varInputs, and that list is
  // cleared before the code, or this component, lets go of it.
  explicit ConnectorInput(CConnectorIn* in) : m_in(in) {}
  int32_t VarConnectorType() const override { return m_in->GetType(); }
  // Returns false, leaving block untouched, when the connector has no memory block for this stamp.
  bool PullMem(int32_t stamp, VarMemBlock& block) override {
    const MemoryBlock* b = m_in->R2L_GetMem(stamp);
    if (!b) return false;
    block = Describe(b);
    return true;
  }
  bool PullMemArray(int32_t stamp, std::vector<VarMemBlock>& blocks) override {
    const CMemArray* a = m_in->R2L_GetMemArray(stamp);
    if (!a) return false;
    blocks.clear();
    blocks.reserve(a->size());
    // Null entries become a default VarMemBlock, so each position in blocks matches the same
    // position in the connector's array.
    for (const MemoryBlock* b : *a) blocks.push_back(b ? Describe(b) : VarMemBlock{});
    return true;
  }
  bool PullFloatArray(int32_t stamp, std::vector<float>& values) override {
    const CFloatArray* a = m_in->R2L_GetFloatArray(stamp);
    if (!a) return false;
    values = *a;
    return true;
  }
  bool PullIntArray(int32_t stamp, std::vector<int32_t>& values) override {
    const CIntArray* a = m_in->R2L_GetIntArray(stamp);
    if (!a) return false;
    values = *a;
    return true;
  }
  CConnectorIn* Connector() const { return m_in; }

 private:
  // Copies only the pointer, size and channel count. The samples stay owned by the memory block,
  // so the view is good only while that block is.
  static VarMemBlock Describe(const MemoryBlock* b) {
    VarMemBlock v;
    v.data = b->m_data;
    v.size = b->m_size;
    v.channels = b->m_channels;
    return v;
  }
  CConnectorIn* m_in;
};

// Type id 154 makes the component translate its source as DSP code. Any other id takes the source
// as assembler text unchanged (see RebuildCodeText).
CInstStreamCode::CInstStreamCode(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstStreamBase(typeId, engine, parent, x, y), m_mode(typeId == 154 ? kDspCode : kAssembler) {
  RegisterInSynthList();
  RegisterInParent();
}

// First detaches every variable of the current code from its connector adapter, so that no
// variable keeps a pointer into m_varInputs once that list is cleared. Only the spare connectors
// are deleted here; they are owned by nothing else.
CInstStreamCode::~CInstStreamCode() {
  for (CVar* v : [this] {
         std::vector<CVar*> vars;
         if (GetCode())
           for (auto& var : GetCode()->Vars()) vars.push_back(var.get());
         return vars;
       }())
    v->SetConnector(nullptr);
  m_varInputs.clear();
  for (CConnectorIn* in : m_spareInputs) delete in;
  for (CConnectorOut* out : m_spareOutputs) delete out;
}

std::string CInstStreamCode::GetDisplayName() { return std::string(); }
std::string CInstStreamCode::GetDescription() { return std::string(); }

const std::vector<CodeIoEntry>* CInstStreamCode::DeclaredInputs() const {
  return GetCode() ? &GetCode()->Inputs() : nullptr;
}
const std::vector<CodeIoEntry>* CInstStreamCode::DeclaredOutputs() const {
  return GetCode() ? &GetCode()->Outputs() : nullptr;
}

// True only while the synth reports that it is collecting. Loading and saving then drop the source
// text.
bool CInstStreamCode::IsExported() {
  CSynth* s = GetSynth();
  return s && s->IsCollecting();
}

// ---- text and code ----

void CInstStreamCode::RebuildCodeText() {
  // Only DSP-code mode translates, so only that mode sets or clears the error state at this step.
  if (m_mode != kDspCode) {
    m_codeText = m_source;
    return;
  }
  if (!TranslateText(m_source, m_codeText)) SetError();
  else ClearError();
}

// Output 0 is the one output without a declaration: declared output j sits at index j + 1. A fresh
// stamp sent through it tells its links that the text changed.
void CInstStreamCode::TriggerText() {
  if (GetSynth() && !m_outputs.empty()) m_outputs[0]->L2R_TriggerId(NewEventStamp());
}

// m_loadedCode is cleared first, so the compiled object read from a saved record is not kept in
// place of the new text. The code text is rebuilt and announced before any recompile, which runs
// only when compile is true and a synth exists.
void CInstStreamCode::SetSourceText(const std::string& text, bool compile) {
  m_source = text;
  m_loadedCode = false;
  RebuildCodeText();
  TriggerText();
  Recompile(compile);
}

void CInstStreamCode::OnTextChanged() { SetSourceText(m_source, true); }

void CInstStreamCode::CompileCodeText() {
  std::unique_ptr<CCompiledCode> code;
  // An empty code text is not compiled at all and ends as a failed code object, like a compile
  // that fails.
  if (!m_codeText.empty()) code = CAsmCompiler::Compile(m_codeText, CCompiledCode::BuildTarget());
  if (!code || code->Failed()) {
    if (!code) code = std::make_unique<CCompiledCode>();
    code->SetFailed(true);
    SetError();
  } else if (m_mode == kAssembler) {
    ClearError();
  }
  // The adapters are bound to variables of the old code, so they go before that code is replaced.
  m_varInputs.clear();
  ReplaceCode(std::move(code));
  m_loadedCode = false;
}

void CInstStreamCode::Recompile(bool enabled) {
  if (!enabled || !GetSynth()) return;
  CEngineLock lock;
  CompileCodeText();
  RebuildConnectors(false);
  BindConnectorVariables();
  // The section's voice set-up lists variables of the old code: its end points collect again.
  for (size_t i = 1; i < m_outputs.size(); ++i) m_outputs[i]->L2R_StreamReLink(NewEventStamp(), false);
}

// Every declared mono or poly stream input is relinked under one shared stamp. After that, code
// that came from a saved record (m_loadedCode) is kept as it is. Otherwise the text is compiled
// now, and only when a synth exists.
void CInstStreamCode::ReLinkStreamInputs() {
  const int32_t stamp = NewEventStamp();
  const auto* declared = DeclaredInputs();
  if (declared)
    for (size_t i = 0; i < declared->size() && i < m_inputs.size(); ++i)
      if (InCategory((*declared)[i].connectorType, ConnectorTypeCategory::MonoOrPolyStream))
        L2R_ReLink(stamp, static_cast<int16_t>(i));
  if (m_loadedCode || !GetSynth()) return;
  {
    CEngineLock lock;
    CompileCodeText();
    RebuildConnectors(false);
    BindConnectorVariables();
  }
  TriggerText();
}

// ---- connectors ----

void CInstStreamCode::AddInputConnector(int32_t type) {
  CConnectorIn* in;
  const int index = static_cast<int>(m_inputs.size());
  // Spares are reused last in, first out, and renumbered to their new position. A new input gets
  // the constructor values 0 and 2 * index + 3; for example index 2 gets 7. New outputs get
  // m_width + 2 and 2 * index + 1.
  if (!m_spareInputs.empty()) {
    in = m_spareInputs.back();
    m_spareInputs.pop_back();
    in->SetIndex(index);
  } else {
    in = new CConnectorIn(this, index, 0, 2 * index + 3);
  }
  in->SetType(type);
  m_inputs.push_back(in);
}

void CInstStreamCode::AddOutputConnector(int32_t type) {
  CConnectorOut* out;
  const int index = static_cast<int>(m_outputs.size());
  if (!m_spareOutputs.empty()) {
    out = m_spareOutputs.back();
    m_spareOutputs.pop_back();
    out->SetIndex(index);
  } else {
    out = new CConnectorOut(this, index, static_cast<int>(m_width) + 2, 2 * index + 1);
  }
  out->SetType(type);
  m_outputs.push_back(out);
}

// Keeps one input per declared input and one output more than the declared outputs. Surplus
// connectors come off the back only while the last one is unlinked. With two declared outputs and
// five connectors, where index 3 is linked and index 4 is not, index 4 becomes a spare and
// trimming stops at index 3. That leaves four outputs, and index 3 has no declaration.
// keepSurplus, used after loading, skips trimming altogether.
void CInstStreamCode::RebuildConnectors(bool keepSurplus) {
  if (!GetCode()) return;
  const auto& outs = GetCode()->Outputs();
  const auto& ins = GetCode()->Inputs();
  bool changed = false;
  const size_t m = outs.size();
  while (m_outputs.size() < m + 1) {
    // The output at index n carries declaration n - 1, because slot 0 is undeclared.
    AddOutputConnector(outs[m_outputs.size() - 1].connectorType);
    changed = true;
  }
  if (!keepSurplus)
    while (m_outputs.size() > m + 1 && !m_outputs.back()->IsLinked()) {
      m_spareOutputs.push_back(m_outputs.back());
      m_outputs.pop_back();
      changed = true;
    }
  for (size_t j = 0; j < m; ++j) {
    CConnectorOut* out = m_outputs[j + 1];
    out->SetType(outs[j].connectorType);
    out->SetIndex(static_cast<int>(j + 1));
    out->SetLabel(outs[j].name);
  }
  while (m_inputs.size() < ins.size()) {
    AddInputConnector(ins[m_inputs.size()].connectorType);
    changed = true;
  }
  if (!keepSurplus)
    while (m_inputs.size() > ins.size() && !m_inputs.back()->IsLinked()) {
      m_spareInputs.push_back(m_inputs.back());
      m_inputs.pop_back();
      changed = true;
    }
  for (size_t j = 0; j < ins.size(); ++j) {
    CConnectorIn* in = m_inputs[j];
    in->SetType(ins[j].connectorType);
    in->SetIndex(static_cast<int>(j));
    in->SetLabel(ins[j].name);
    // The declared type is pushed back to the input's source under a fresh stamp, and only when a
    // synth exists.
    if (GetSynth()) in->R2L_SetInOutType(NewEventStamp(), ins[j].connectorType);
  }
  // Generic stream types are resolved again with the last stored kind, since connectors may have
  // changed type.
  ResolveStreamTypes(m_defaultStreamKind, NewEventStamp());
  if (changed)
    m_height = std::max(m_height, 2.0f * static_cast<float>(std::max(m_outputs.size(), m_inputs.size() + 1)));
}

// Every input that is neither a stream nor a placeholder gets one adapter. Each code variable
// whose name equals that input's label reads from it. The adapter is kept even when no variable
// matches.
void CInstStreamCode::BindConnectorVariables() {
  m_varInputs.clear();
  CCompiledCode* code = GetCode();
  if (!code) return;
  for (CConnectorIn* in : m_inputs) {
    const int32_t type = in->GetType();
    if (InCategory(type, ConnectorTypeCategory::AnyStream) || type == kTemplateType) continue;
    auto adapter = std::make_unique<ConnectorInput>(in);
    for (auto& var : code->Vars())
      if (var->Name() == in->GetLabelText()) var->SetConnector(adapter.get());
    m_varInputs.push_back(std::move(adapter));
  }
}

// Indexes out of range, stream inputs and placeholders are ignored. Under the engine lock, lanes 0
// to 3 of every process of each variable named like the input's label are initialised again from
// the connector.
void CInstStreamCode::RefreshConstantInput(int32_t stamp, int16_t index) {
  CCompiledCode* code = GetCode();
  if (!code || index < 0 || static_cast<size_t>(index) >= m_inputs.size()) return;
  CConnectorIn* in = m_inputs[static_cast<size_t>(index)];
  const int32_t type = in->GetType();
  if (InCategory(type, ConnectorTypeCategory::AnyStream) || type == kTemplateType) return;
  CEngineLock lock;
  for (auto& var : code->Vars()) {
    if (var->Name() != in->GetLabelText()) continue;
    for (IVarProcess* p : var->Processes())
      for (int lane = 0; lane < 4; ++lane) var->InitLane(stamp, lane, p);
  }
}

// A link at an index past the end adds placeholder inputs up to that index, never beyond
// kMaxConnectors. For example, index 3 with one input adds inputs 1, 2 and 3. A negative index
// adds nothing. The rebuild then trims any unlinked surplus again.
void CInstStreamCode::OnInputLinksChanged(int32_t index) {
  while (index >= 0 && static_cast<size_t>(index) >= m_inputs.size() && m_inputs.size() < kMaxConnectors)
    AddInputConnector(kTemplateType);
  RebuildConnectors(false);
}

// Index 0, the undeclared output, and negative indexes change nothing. When a declared
// plain-stream output changes, types are resolved with kind 39, and every plain-stream output is
// relinked under one stamp.
void CInstStreamCode::OnOutputLinksChanged(int32_t index) {
  if (index <= 0) return;
  const auto* outs = DeclaredOutputs();
  if (outs && static_cast<size_t>(index) <= outs->size() &&
      InCategory((*outs)[static_cast<size_t>(index - 1)].connectorType, ConnectorTypeCategory::PlainStream)) {
    const int32_t stamp = NewEventStamp();
    ResolveStreamTypes(39, stamp);
    for (size_t j = 0; j < outs->size() && j + 1 < m_outputs.size(); ++j)
      if (InCategory((*outs)[j].connectorType, ConnectorTypeCategory::PlainStream)) m_outputs[j + 1]->L2R_ReLink(stamp);
  }
  RebuildConnectors(false);
}

// Checks the declared outputs, not the inputs: true when index, counted from 1, names a declared
// output of the plain-stream category.
bool CInstStreamCode::IsInputStreamType2(int16_t index) {
  const auto* outs = DeclaredOutputs();
  return outs && index > 0 && static_cast<size_t>(index) <= outs->size() &&
         InCategory((*outs)[static_cast<size_t>(index - 1)].connectorType, ConnectorTypeCategory::PlainStream);
}

void CInstStreamCode::ResolveStreamTypes(int32_t type, int32_t stamp) {
  // Stored so that later RebuildConnectors calls resolve with the same kind. Declaration j is
  // resolved at output j + 1 and at input j.
  m_defaultStreamKind = type;
  const auto* outs = DeclaredOutputs();
  const auto* ins = DeclaredInputs();
  if (outs)
    for (size_t j = 0; j < outs->size(); ++j)
      ResolveOutputStreamType(static_cast<int>(j + 1), type, (*outs)[j].connectorType);
  if (ins)
    for (size_t j = 0; j < ins->size(); ++j)
      ResolveInputStreamType(static_cast<int>(j), type, stamp, (*ins)[j].connectorType);
}

void CInstStreamCode::R2L_SetInOutType(int32_t pass, int32_t type, int16_t index) {
  // Only the first call in each pass acts (tracked in m_typeMarker), and only for a declared
  // plain-stream output.
  if (!IsNewEventStamp(pass, m_typeMarker)) return;
  if (IsInputStreamType2(index)) ResolveStreamTypes(type, pass);
}

void CInstStreamCode::L2R_TriggerId(int32_t stamp, int16_t index) { RefreshConstantInput(stamp, index); }

void CInstStreamCode::L2R_ReLink(int32_t stamp, int16_t index) {
  const auto* ins = DeclaredInputs();
  if (ins && index >= 0 && static_cast<size_t>(index) < ins->size() &&
      static_cast<size_t>(index) < m_inputs.size() &&
      InCategory((*ins)[static_cast<size_t>(index)].connectorType, ConnectorTypeCategory::MonoOrPolyStream)) {
    // A declared mono or poly stream input re-sends its own type upstream, once per stamp, instead
    // of taking the base relink.
    if (!IsNewEventStamp(stamp, m_typeMarker)) return;
    CConnectorIn* in = m_inputs[static_cast<size_t>(index)];
    in->R2L_SetInOutType(NewEventStamp(), in->GetType());
    return;
  }
  RefreshConstantInput(stamp, index);
  CInst::L2R_ReLink(stamp, index);
}

bool CInstStreamCode::IsOutputVariable(const std::string& name) const {
  if (const auto* outs = DeclaredOutputs())
    for (const CodeIoEntry& e : *outs)
      if (e.name == name) return true;
  return false;
}

// Only stream-category inputs count. Other inputs feed variables through adapters, so the layout
// gives those variables their own storage.
bool CInstStreamCode::IsInputVariable(const std::string& name) const {
  if (const auto* ins = DeclaredInputs())
    for (const CodeIoEntry& e : *ins)
      if (e.name == name && InCategory(e.connectorType, ConnectorTypeCategory::AnyStream)) return true;
  return false;
}

// ---- layout ----

void CInstStreamCode::R2L_AllocateOffsets(int32_t pass, int32_t& cursor, int16_t) {
  // Runs once per pass. Output cells come first, each at least 16 bytes: with cell sizes 8 and 32
  // and cursor 100, the outputs bind at 100 and 116 and the cursor ends at 148. Next the inputs
  // allocate upstream, then the other variables follow, and last the stream inputs bind to their
  // connectors' offsets.
  if (!IsNewEventStamp(pass, m_layoutPass)) return;
  m_codeOutOffsets.clear();
  CCompiledCode* code = GetCode();
  if (!code) {
    // Without code, only the upstream inputs are laid out, and m_codeOutOffsets stays empty.
    for (CConnectorIn* in : m_inputs) in->R2L_AllocateOffsets(pass, cursor);
    return;
  }
  for (const CodeIoEntry& e : code->Outputs()) {
    code->BindVarOffset(e.name, cursor);
    m_codeOutOffsets.push_back(cursor);
    cursor += std::max(GetStreamCellSize(e.connectorType), 16);
  }
  for (CConnectorIn* in : m_inputs) in->R2L_AllocateOffsets(pass, cursor);
  for (auto& var : code->Vars()) {
    // Stream inputs and outputs are bound in the other loops, so they take no space here.
    if (IsInputVariable(var->Name()) || IsOutputVariable(var->Name())) continue;
    code->BindVarOffset(var->Name(), cursor);
    cursor += var->ByteSize();
  }
  const auto& ins = code->Inputs();
  for (size_t i = 0; i < ins.size() && i < m_inputs.size(); ++i) {
    if (!IsInputVariable(ins[i].name)) continue;
    CConnectorIn* in = m_inputs[i];
    int32_t offset = in->R2L_GetOffset(pass);
    // An unlinked input answers 0, which other unlinked inputs share and which the code may write:
    // it reads a zero cell of its own instead.
    if (!in->IsLinked()) {
      offset = cursor;
      cursor += std::max(GetStreamCellSize(ins[i].connectorType), 16);
    }
    code->BindVarOffset(ins[i].name, offset);
  }
}

int32_t CInstStreamCode::R2L_GetOffset(int32_t, int16_t index) {
  // Index 0, and any index not yet laid out, answers 0. Index i answers the offset that output
  // declaration i - 1 got in R2L_AllocateOffsets.
  if (index <= 0) return 0;
  const size_t i = static_cast<size_t>(index - 1);
  return i < m_codeOutOffsets.size() ? m_codeOutOffsets[i] : 0;
}

void CInstStreamCode::R2L_GetString(std::string& out, int32_t, int16_t) {
  out.clear();
  CCompiledCode* code = GetCode();
  if (!code) return;
  // DSP-code mode hands out the translated text and assembler mode the code object's Describe().
  // Without a code object the string stays empty.
  out = m_mode == kDspCode ? m_codeText : code->Describe();
}

// ---- box ----

CRectF CInstStreamCode::GetSchematicRect(float) {
  CRectF r;
  r.x = static_cast<float>(m_x) - 1.0f;
  r.y = static_cast<float>(m_y) - 1.0f;
  r.w = m_width + 4.0f;
  r.h = m_height + 2.0f;
  return r;
}

void CInstStreamCode::ResizeInSchematic(float width, float height) {
  // The inverse of GetSchematicRect, which adds 4 and 2. The width stays at least 1, and the
  // height stays at least two units per connector row.
  m_width = std::max(width - 4.0f, 1.0f);
  const float minimum = 2.0f * static_cast<float>(std::max(m_outputs.size(), m_inputs.size() + 1));
  m_height = std::max(height - 2.0f, minimum);
  for (size_t i = 0; i < m_outputs.size(); ++i) m_outputs[i]->SetIndex(static_cast<int>(i));
}

// ---- registrar ----

void RegisterCodeComponentCreators(ComponentFactory& factory) {
  factory.Register("CInstStreamCode", &CreateComponent<CInstStreamCode>);
}

void InstallCodeComponents() {
  static std::once_flag once;
  // call_once adds the registrar a single time, however often or from however many threads this is
  // called.
  std::call_once(once, [] { ComponentFactory::AddRegistrar(&RegisterCodeComponentCreators); });
}
