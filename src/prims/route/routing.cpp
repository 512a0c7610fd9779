// The selector and the multiplexer: index, growing generic side, type following the links, the
// routed pushes and pulls, and their part in compiled stream code.
#include "prims/routing.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "engine/sound_process.h"
#include "engine/synth.h"
#include "growing.h"
#include "scopes.h"
#include "model/connector.h"
#include "model/module.h"
#include "model/stream_walk.h"
#include "platform/archive.h"
#include "platform/engine_lock.h"
#include "platform/resources.h"
#include "symbols/connector_types.h"

namespace {

// Implements the selector, which passes one of many generic inputs to its single output, and the
// multiplexer, which passes its one value input to one of many outputs; in both, the index on
// input 0 picks the connector. CInstRouteBase holds what they share: the routed type, reading and
// capping the index, the per-stamp activity cache, the schematic size and redraws. Each keeps a
// growing generic side that ends in one free Template connector, backed by a spare pool through
// the route helpers. A link change adopts a definite type, and a side that falls back to bare and
// unlinked drops it. Pulls and pushes are forwarded only along the selected path; in stream code
// the selector compiles only its selected input, and the multiplexer feeds unselected outputs from
// a per-voice zero value.
constexpr int32_t kTemplate = CInstRouteBase::kTemplate;
constexpr int kInputColumn = 0;
constexpr int kOutputColumn = 6;

bool InCategory(int32_t type, ConnectorTypeCategory category) {
  return type >= 0 && IsTypeInCategory(static_cast<uint32_t>(type), category);
}

// A type that fixes the routed type: neither none nor Template.
bool IsDefinite(int32_t type) { return type != 0 && type != kTemplate; }

// A stored count limited to 0..limit.
int32_t ClampCount(int32_t count, size_t limit) {
  return std::clamp<int32_t>(count, 0, static_cast<int32_t>(limit));
}

}  // namespace

// ---- the common part ----

CInstRouteBase::CInstRouteBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

// Offset, compile and init work is skipped unless the type is in the any-stream category.
bool CInstRouteBase::IsStreamType() const { return InCategory(m_type, ConnectorTypeCategory::AnyStream); }

int32_t CInstRouteBase::LoadedType(int32_t type) {
  // A stored type that is not positive or has no symbol loads as Template.
  if (type <= 0 || !GetConnectorTypeSymbol(static_cast<uint32_t>(type))) return kTemplate;
  return type;
}

CRectF CInstRouteBase::GetSchematicRect(float zoom) {
  // Rows come from the longer side plus one, with at least three; each row is two units and one
  // more unit is added. Example: four inputs and one output give 5 rows and height 11. The box
  // starts one unit left of m_x and is 8 wide, all scaled by zoom.
  const size_t rows = std::max({m_inputs.size() + 1, m_outputs.size() + 1, size_t{3}});
  const float height = 2.0f * static_cast<float>(rows) + 1.0f;
  return CRectF{(static_cast<float>(m_x) - 1.0f) * zoom, static_cast<float>(m_y) * zoom, 8.0f * zoom, height * zoom};
}

bool CInstRouteBase::ReadIndex(int32_t stamp, int32_t last) {
  const int32_t value = m_inputs.empty() ? 0 : m_inputs[0]->R2L_GetInt(stamp);
  // A value below 1, or no selectable connector, gives index 0; otherwise the value is capped at
  // last. Example with last 2: value 0 gives 0, 1 gives 1 and 5 gives 2.
  const int32_t index = (last < 0 || value < 1) ? 0 : std::min(value, last);
  // Returns true and redraws only when the index changed; callers rely on this to start a
  // re-route.
  if (index == m_index) return false;
  m_index = index;
  RedrawBox();
  return true;
}

bool CInstRouteBase::AnyOutputActive(int32_t stamp) {
  // There is one answer per stamp: the walk stops at the first active output, and later calls with
  // the same stamp get the cached result.
  if (stamp == m_activityStamp) return m_active;
  m_activityStamp = stamp;
  m_active = false;
  for (CConnectorOut* out : m_outputs)
    if (out->L2R_StreamIsActive(stamp)) return m_active = true;
  return false;
}

bool CInstRouteBase::CanReLink() {
  CSynth* engine = GetSynth();
  // Relinking needs an engine that is not suppressing compiles.
  return engine && !engine->IsCompileSuppressed();
}

void CInstRouteBase::RedrawBox() {
  CSynth* engine = GetSynth();
  // Only redrawn when the containing module is the one on view.
  if (engine && m_parent && engine->GetShownModule() == m_parent) engine->InvalidateView(this, false, nullptr, false, false);
}

// ---- CInstSelector ----

CInstSelector::CInstSelector(int, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstRouteBase(kTypeId, engine, parent, x, y) {
  // The symbol gives the index input, one generic input and the output; a table without it
  // still leaves a working selector.
  while (m_inputs.size() < 2) route::AppendNew(*this, m_inputs, kMaxGenericConnectors, kTemplate, kTemplate, kInputColumn);
  // With just the index input and one generic input, an untyped index input becomes Int.
  if (m_inputs.size() == 2 && m_inputs[0]->GetType() == kTemplate) m_inputs[0]->SetType(static_cast<int>(ConnectorType::Int));
  if (m_outputs.empty()) {
    auto* out = new CConnectorOut(this, 0, kOutputColumn, 3);
    out->SetType(kTemplate);
    m_outputs.push_back(out);
  }
  RegisterInSynthList();
}

// Only the pool is deleted here.
CInstSelector::~CInstSelector() { route::DeletePool(m_pool); }

std::string CInstSelector::GetDisplayName() { return plat::LoadResourceString(25209); }

bool CInstSelector::UpdateIndex(int32_t stamp) {
  // last is the input count minus three: the index input, the free end and one more. So the index
  // counts the inputs before the free end from 0; for example, the index input, two linked inputs
  // and the free end give last 1.
  return ReadIndex(stamp, static_cast<int32_t>(m_inputs.size()) - 3);
}

void CInstSelector::ReLinkStreamInputs() { UpdateIndex(NewEventStamp()); }

void CInstSelector::AddFreeInput() {
  // A spare from the pool comes back first; only when none does is a new free input added, and
  // then only if the current end is linked.
  if (route::ReturnPool(m_inputs, m_pool, m_type, kInputColumn)) return;
  if (m_inputs.back()->IsLinked())
    route::AppendNew(*this, m_inputs, kMaxGenericConnectors, m_type, kTemplate, kInputColumn);
}

void CInstSelector::TrimFreeInputs() { route::TrimUnlinked(m_inputs, m_pool, 1, kTemplate); }

void CInstSelector::ApplyType() {
  for (size_t i = 1; i < m_inputs.size(); ++i) m_inputs[i]->SetType(m_type);
  m_outputs[0]->SetType(m_type);
}

void CInstSelector::CheckFreeType() {
  // A bare selector, with the index input and one free input and neither side linked, forgets its
  // type.
  if (m_inputs.size() == 2 && !m_inputs[1]->IsLinked() && !m_outputs[0]->IsLinked()) {
    m_type = kTemplate;
    ApplyType();
  }
}

void CInstSelector::SetStreamType(int32_t stamp, int32_t type) {
  // The free end keeps its type, and each typed input passes the new type upstream.
  for (size_t i = 1; i + 1 < m_inputs.size(); ++i) {
    m_inputs[i]->SetType(type);
    m_inputs[i]->R2L_SetInOutType(stamp, type);
  }
  m_outputs[0]->SetType(type);
  m_type = type;
}

CConnectorIn* CInstSelector::GetInputConnector(int16_t index) {
  // The index input never grows the list; any other index grows the generic side up to the limit.
  if (index == 0) return m_inputs[0];
  return route::GrowTo(*this, m_inputs, m_pool, kMaxGenericConnectors, index, m_type, kTemplate, kInputColumn);
}

void CInstSelector::OnInputLinksChanged(int32_t index) {
  // Order matters here. The free end is added first, and a newly linked source fixes an untyped
  // selector. Then the type spreads, free ends are trimmed, a bare unlinked selector reverts to
  // Template, and the index is read again against the new count.
  AddFreeInput();
  if (index > 0 && static_cast<size_t>(index) < m_inputs.size() && m_type == kTemplate) {
    const int32_t source = m_inputs[static_cast<size_t>(index)]->GetSourceType();
    if (IsDefinite(source)) m_type = source;
  }
  ApplyType();
  TrimFreeInputs();
  CheckFreeType();
  UpdateIndex(NewEventStamp());
}

void CInstSelector::OnOutputLinksChanged(int32_t) {
  const int32_t far = m_outputs[0]->L2R_GetInputType(NewEventStamp());
  if (m_type == kTemplate && IsDefinite(far)) {
    m_type = far;
    ApplyType();
  }
  CheckFreeType();
  UpdateIndex(NewEventStamp());
  // The free end goes back to Template whether or not ApplyType ran.
  m_inputs.back()->SetType(kTemplate);
}

void CInstSelector::LoadData(CArchive& ar, int32_t) {
  int32_t count = 0;
  int32_t type = kTemplate;
  ar >> count >> type;
  m_type = LoadedType(type);
  // The input count is the stored count plus two (the index input and the free end), capped at
  // kMaxGenericConnectors, so a stored 3 gives 5 inputs. The loop ends early if neither the pool
  // nor AppendNew gives a connector.
  const size_t inputs = static_cast<size_t>(ClampCount(count, kMaxGenericConnectors - 2)) + 2;
  while (m_inputs.size() < inputs) {
    if (!route::ReturnPool(m_inputs, m_pool, kTemplate, kInputColumn) &&
        !route::AppendNew(*this, m_inputs, kMaxGenericConnectors, kTemplate, kTemplate, kInputColumn))
      break;
  }
  ApplyType();
  m_inputs.back()->SetType(kTemplate);
}

void CInstSelector::SaveData(CArchive& ar) {
  // Stores the inputs beyond the index input and the free end, as LoadData reads them.
  ar << static_cast<int32_t>(m_inputs.size() - 2) << m_type;
}

void CInstSelector::ReRoute(int32_t stamp) {
  // The offset change and the relink share one hold of the lock; the relink gets a fresh stamp so
  // the guards set by the offset change do not stop it.
  CEngineLock lock;
  m_outputs[0]->L2R_OffsetChange(stamp, this);
  if (CanReLink()) m_outputs[0]->L2R_StreamReLink(NewEventStamp(), false);
}

void CInstSelector::L2R_TriggerId(int32_t stamp, int16_t index) {
  const int32_t previous = m_index;
  UpdateIndex(stamp);
  // Triggers from generic inputs pass on only from the selected one; a trigger on the index input
  // passes on only when the index changed.
  if (index != 0) {
    if (IsSelected(index)) m_outputs[0]->L2R_TriggerId(stamp);
    return;
  }
  if (m_index == previous) return;
  // The output gets the trigger under a fresh stamp, and then live stream code is rerouted.
  m_outputs[0]->L2R_TriggerId(NewEventStamp());
  if (IsStreamType() && HasAllocatedOffsets()) ReRoute(stamp);
}

// Each pull in the macro list reads the index again and asks the selected input; the index
// argument is not used.
#define QX_SELECTOR_PULL(RET, NAME, PARAMS, ARGS, NEUTRAL) \
  RET CInstSelector::NAME PARAMS {                         \
    (void)index;                                           \
    UpdateIndex(stamp);                                    \
    return SelectedInput()->NAME ARGS;                     \
  }
QX_ROUTE_PULLS(QX_SELECTOR_PULL)
#undef QX_SELECTOR_PULL

#define QX_SELECTOR_PUSH(RET, NAME, PARAMS, ARGS, NEUTRAL) \
  RET CInstSelector::NAME PARAMS {                         \
    UpdateIndex(stamp);                                    \
    if (!IsSelected(index)) return NEUTRAL;                \
    return m_outputs[0]->NAME ARGS;                        \
  }
QX_ROUTE_PUSHES(QX_SELECTOR_PUSH)
#undef QX_SELECTOR_PUSH

void CInstSelector::L2R_BusOffsetChange(const std::string& name, int32_t stamp, CInst* origin, int16_t index) {
  // Bus offset changes pass on only from the selected input.
  UpdateIndex(stamp);
  if (IsSelected(index)) m_outputs[0]->L2R_BusOffsetChange(name, stamp, origin);
}

void CInstSelector::T_Event(CTimedEventBase* event, int32_t tag) {
  UpdateIndex(NewEventStamp());
  // tag is an input number, so the selected input is tag m_index + 1.
  if (tag == m_index + 1) m_outputs[0]->T_Event(event);
}

void CInstSelector::L2R_OffsetChange(int32_t stamp, CInst* origin, int16_t index) {
  UpdateIndex(stamp);
  // Only the selected input's change passes on, and only once per stamp.
  if (!IsSelected(index) || !IsNewEventStamp(stamp, m_offsetChangeStamp)) return;
  m_outputs[0]->L2R_OffsetChange(stamp, origin);
}

void CInstSelector::L2R_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list,
                                                  int16_t) {
  m_outputs[0]->L2R_BusGetPolyStreamEndPoints(name, stamp, list);
}

void CInstSelector::R2L_ReleaseMouse(int32_t stamp, int16_t) {
  UpdateIndex(stamp);
  SelectedInput()->R2L_ReleaseMouse(stamp);
}

void CInstSelector::R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code,
                                   int32_t& codeSize, int16_t) {
  // Only the selected input's bus code is compiled, while the bus names, allocation and init below
  // reach every generic input.
  SelectedInput()->R2L_BusCompile(name, stamp, stage, code, codeSize);
}

int32_t CInstSelector::R2L_BusGetOffset(const std::string& name, int32_t stamp, int16_t) {
  UpdateIndex(NewEventStamp());
  return SelectedInput()->R2L_BusGetOffset(name, stamp);
}

void CInstSelector::R2L_PresetFloatAutomation(int32_t parameter, float value, int16_t) {
  UpdateIndex(NewEventStamp());
  SelectedInput()->R2L_PresetFloatAutomation(parameter, value);
}

void CInstSelector::R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording, int16_t) {
  UpdateIndex(NewEventStamp());
  SelectedInput()->R2L_PresetFloatAutomationRecording(parameter, recording);
}

void CInstSelector::R2L_BusGetNames(int32_t stamp, CStringArray& names, int16_t) {
  for (size_t i = 1; i < m_inputs.size(); ++i) m_inputs[i]->R2L_BusGetNames(stamp, names);
}

void CInstSelector::R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset, int16_t) {
  for (size_t i = 1; i < m_inputs.size(); ++i) m_inputs[i]->R2L_BusAllocateOffsets(name, stamp, offset);
}

void CInstSelector::R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process, int16_t) {
  for (size_t i = 1; i < m_inputs.size(); ++i) m_inputs[i]->R2L_BusInitData(name, stamp, process);
}

void CInstSelector::R2L_BusInitSound(const std::string& name, int32_t stamp, CPolyVoiceSetup* setup, int16_t) {
  for (size_t i = 1; i < m_inputs.size(); ++i) m_inputs[i]->R2L_BusInitSound(name, stamp, setup);
}

// ---- the selector in stream code ----

int32_t CInstSelector::R2L_GetOffset(int32_t stamp, int16_t) {
  // The selector allocates no slot of its own; its output reads the selected input's offset.
  UpdateIndex(NewEventStamp());
  return SelectedInput()->R2L_GetOffset(stamp);
}

void CInstSelector::R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t) {
  if (!IsStreamType() || !IsNewEventStamp(stamp, m_allocateStamp)) return;
  // Every generic input is allocated, not only the selected one.
  for (size_t i = 1; i < m_inputs.size(); ++i) m_inputs[i]->R2L_AllocateOffsets(stamp, offset);
}

void CInstSelector::R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t) {
  if (!IsStreamType() || stage < 0 || stage > 3 || !IsNewEventStamp(stamp, m_compileStamps[stage])) return;
  // In stage 2 a changed index is first reported to the output as an offset change; then only the
  // selected input compiles.
  if (stage == 2 && UpdateIndex(stamp)) m_outputs[0]->L2R_OffsetChange(stamp, this);
  SelectedInput()->R2L_Compile(stamp, stage, code, codeSize);
}

void CInstSelector::R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t) {
  if (!IsStreamType() || !IsNewEventStamp(stamp, m_initSoundStamp)) return;
  UpdateIndex(NewEventStamp());
  CConnectorIn* selected = SelectedInput();
  // The selected input is set up with the setup as given. The others are set up as unrouted unless
  // only the selected path is wanted, and routed holds the earlier value across the whole loop.
  selected->R2L_InitSound(stamp, setup);
  if (setup && setup->selectedOnly) return;
  std::optional<route::CRestore<bool>> routed;
  if (setup) routed.emplace(setup->routed);
  for (size_t i = 1; i < m_inputs.size(); ++i) {
    if (m_inputs[i] == selected) continue;
    if (setup) setup->routed = false;
    m_inputs[i]->R2L_InitSound(stamp, setup);
  }
}

void CInstSelector::R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t) {
  SetSoundProcess(process);
  if (!IsStreamType() || !IsNewEventStamp(stamp, m_initDataStamp)) return;
  UpdateIndex(NewEventStamp());
  route::CInitFlagScope flag(process);
  for (size_t i = 1; i < m_inputs.size(); ++i) {
    // Only the selected input keeps the saved init flag; the others get it cleared.
    flag.Set(IsSelected(static_cast<int16_t>(i)) && flag.Saved());
    m_inputs[i]->R2L_InitData(stamp, process);
  }
}

void CInstSelector::R2L_SetInOutType(int32_t stamp, int32_t type, int16_t) {
  if (!IsNewEventStamp(stamp, m_lastRelinkStamp)) return;
  const int32_t current = m_outputs[0]->GetType();
  const bool floats = InCategory(current, ConnectorTypeCategory::FloatStream) &&
                      InCategory(type, ConnectorTypeCategory::FloatStream);
  const bool booleans = InCategory(current, ConnectorTypeCategory::BooleanStream) &&
                        InCategory(type, ConnectorTypeCategory::BooleanStream);
  // Retyping only moves within float streams or within boolean streams.
  if (floats || booleans) SetStreamType(stamp, type);
}

bool CInstSelector::L2R_StreamIsActive(int32_t stamp, int16_t) {
  // Cached per stamp like AnyOutputActive, but over the single output.
  if (stamp == m_activityStamp) return m_active;
  m_activityStamp = stamp;
  m_active = m_outputs[0]->L2R_StreamIsActive(stamp);
  return m_active;
}

void CInstSelector::L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t) {
  // Both directions share m_endPointStamp, so the selector is walked once per stamp; every generic
  // input takes part, not only the selected one.
  if (!IsStreamType() || !IsNewEventStamp(stamp, m_endPointStamp)) return;
  m_outputs[0]->L2R_GetPolyStreamEndPoints(stamp, list);
  for (size_t i = 1; i < m_inputs.size(); ++i) m_inputs[i]->R2L_GetPolyStreamEndPoints(stamp, list);
}

void CInstSelector::R2L_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t) {
  if (!IsStreamType() || !IsNewEventStamp(stamp, m_endPointStamp)) return;
  for (size_t i = 1; i < m_inputs.size(); ++i) m_inputs[i]->R2L_GetPolyStreamEndPoints(stamp, list);
  m_outputs[0]->L2R_GetPolyStreamEndPoints(stamp, list);
}

void CInstSelector::R2L_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list,
                                                  int16_t) {
  // The bus walk skips the stream-type check.
  if (!IsNewEventStamp(stamp, m_endPointStamp)) return;
  for (size_t i = 1; i < m_inputs.size(); ++i) m_inputs[i]->R2L_BusGetPolyStreamEndPoints(name, stamp, list);
  m_outputs[0]->L2R_BusGetPolyStreamEndPoints(name, stamp, list);
}

void CInstSelector::L2R_StreamReLink(int32_t stamp, bool flag, int16_t) {
  if (!IsNewEventStamp(stamp, m_reLinkStamp)) return;
  // Relinks only when offsets exist and the engine allows compiling; the offset change and the
  // relink share one hold of the lock.
  if (!HasAllocatedOffsets() || !CanReLink()) return;
  CEngineLock lock;
  m_outputs[0]->L2R_OffsetChange(stamp, this);
  m_outputs[0]->L2R_StreamReLink(stamp, flag);
}

// ---- CInstMultiplexer ----

CInstMultiplexer::CInstMultiplexer(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstRouteBase(typeId, engine, parent, x, y) {
  // Input 0 is the Int index and input 1 the value; the outputs start with one free end.
  while (m_inputs.size() < 2) {
    auto* in = new CConnectorIn(this, static_cast<int>(m_inputs.size()), kInputColumn,
                                2 * static_cast<int>(m_inputs.size()) + 3);
    in->SetType(m_inputs.empty() ? static_cast<int>(ConnectorType::Int) : kTemplate);
    m_inputs.push_back(in);
  }
  if (m_outputs.empty()) route::AppendNew(*this, m_outputs, kMaxGenericConnectors, kTemplate, kTemplate, kOutputColumn);
  RegisterInSynthList();
}

CInstMultiplexer::~CInstMultiplexer() { route::DeletePool(m_pool); }

std::string CInstMultiplexer::GetDisplayName() { return plat::LoadResourceString(23642); }

bool CInstMultiplexer::UpdateIndex(int32_t stamp) {
  // last is the output count minus two, so the index counts the outputs before the free end from
  // 0. In live stream code a change swaps which output reads the value and which read zero, so
  // every output gets an offset change under the lock.
  if (!ReadIndex(stamp, static_cast<int32_t>(m_outputs.size()) - 2)) return false;
  if (IsStreamType() && HasAllocatedOffsets()) {
    CEngineLock lock;
    for (CConnectorOut* out : m_outputs) out->L2R_OffsetChange(stamp, this);
  }
  return true;
}

void CInstMultiplexer::ReLinkStreamInputs() { UpdateIndex(NewEventStamp()); }

void CInstMultiplexer::AddFreeOutput() {
  // A spare comes back first; a new free output is added only if the current end is linked.
  if (route::ReturnPool(m_outputs, m_pool, m_type, kOutputColumn)) return;
  if (m_outputs.back()->IsLinked())
    route::AppendNew(*this, m_outputs, kMaxGenericConnectors, m_type, kTemplate, kOutputColumn);
}

void CInstMultiplexer::TrimFreeOutputs() { route::TrimUnlinked(m_outputs, m_pool, 0, kTemplate); }

void CInstMultiplexer::ApplyType() {
  for (CConnectorOut* out : m_outputs) out->SetType(m_type);
  // The index input keeps its Int type.
  m_inputs[1]->SetType(m_type);
}

void CInstMultiplexer::CheckFreeType() {
  // One free output and an unlinked value input make the multiplexer forget its type.
  if (m_outputs.size() == 1 && !m_outputs[0]->IsLinked() && !m_inputs[1]->IsLinked()) {
    m_type = kTemplate;
    ApplyType();
  }
}

CConnectorOut* CInstMultiplexer::GetOutputConnector(int16_t index) {
  // Every output index grows the list, because no output is fixed.
  return route::GrowTo(*this, m_outputs, m_pool, kMaxGenericConnectors, index, m_type, kTemplate, kOutputColumn);
}

void CInstMultiplexer::OnInputLinksChanged(int32_t) {
  // Only the value input can fix the type, whichever input changed.
  const int32_t source = m_inputs[1]->GetSourceType();
  if (m_type == kTemplate && IsDefinite(source)) {
    m_type = source;
    ApplyType();
  }
  AddFreeOutput();
  TrimFreeOutputs();
  CheckFreeType();
  UpdateIndex(NewEventStamp());
  // The free end goes back to Template after ApplyType.
  m_outputs.back()->SetType(kTemplate);
}

void CInstMultiplexer::OnOutputLinksChanged(int32_t index) {
  AddFreeOutput();
  if (index >= 0 && static_cast<size_t>(index) < m_outputs.size()) {
    const int32_t far = m_outputs[static_cast<size_t>(index)]->L2R_GetInputType(NewEventStamp());
    if (m_type == kTemplate && IsDefinite(far)) m_type = far;
  }
  ApplyType();
  TrimFreeOutputs();
  CheckFreeType();
  UpdateIndex(NewEventStamp());
}

void CInstMultiplexer::LoadData(CArchive& ar, int32_t) {
  int32_t count = 0;
  int32_t type = kTemplate;
  ar >> count >> type;
  m_type = LoadedType(type);
  // The output count is the stored count plus the free end, capped at kMaxGenericConnectors; new
  // outputs are created with the loaded type.
  const size_t outputs = static_cast<size_t>(ClampCount(count, kMaxGenericConnectors - 1)) + 1;
  while (m_outputs.size() < outputs) {
    if (!route::ReturnPool(m_outputs, m_pool, m_type, kOutputColumn) &&
        !route::AppendNew(*this, m_outputs, kMaxGenericConnectors, m_type, m_type, kOutputColumn))
      break;
  }
  ApplyType();
  m_outputs.back()->SetType(kTemplate);
}

void CInstMultiplexer::SaveData(CArchive& ar) {
  // Stores the outputs before the free end, as LoadData reads them.
  ar << static_cast<int32_t>(m_outputs.size() - 1) << m_type;
}

void CInstMultiplexer::L2R_TriggerId(int32_t stamp, int16_t index) {
  // A trigger on the value input goes to the selected output; a trigger on the index input changes
  // the routing.
  if (index != 0) {
    UpdateIndex(stamp);
    SelectedOutput()->L2R_TriggerId(stamp);
    return;
  }
  // For running stream code the offset changes and the re-links of every output are one hold of
  // the engine lock: no block runs between them.
  std::optional<CEngineLock> lock;
  if (IsStreamType() && HasAllocatedOffsets()) lock.emplace();
  // Nothing more happens when the index is unchanged. Otherwise the newly selected output gets the
  // trigger, and every output relinks if relinking is allowed.
  if (!UpdateIndex(stamp)) return;
  SelectedOutput()->L2R_TriggerId(stamp);
  if (lock && CanReLink())
    for (CConnectorOut* out : m_outputs) out->L2R_StreamReLink(stamp, false);
}

// Each pull passes to the value input only for the selected output; the other outputs get NEUTRAL.
#define QX_MUX_PULL(RET, NAME, PARAMS, ARGS, NEUTRAL) \
  RET CInstMultiplexer::NAME PARAMS {                 \
    UpdateIndex(stamp);                               \
    if (index != m_index) return NEUTRAL;             \
    return ValueInput()->NAME ARGS;                   \
  }
QX_ROUTE_PULLS(QX_MUX_PULL)
#undef QX_MUX_PULL

#define QX_MUX_PUSH(RET, NAME, PARAMS, ARGS, NEUTRAL) \
  RET CInstMultiplexer::NAME PARAMS {                 \
    if (index != 1) return NEUTRAL;                   \
    UpdateIndex(stamp);                               \
    return SelectedOutput()->NAME ARGS;               \
  }
QX_ROUTE_PUSHES(QX_MUX_PUSH)
#undef QX_MUX_PUSH

void CInstMultiplexer::L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list, int16_t index) {
  // Only walks that arrive on the value input go on, and only to the selected output.
  if (index != 1) return;
  UpdateIndex(stamp);
  SelectedOutput()->L2R_GetWirelessOuts(stamp, list);
}

void CInstMultiplexer::L2R_ViewAreaChanged(int32_t stamp, int16_t index) {
  if (index != 1) return;
  UpdateIndex(stamp);
  SelectedOutput()->L2R_ViewAreaChanged(stamp);
}

void CInstMultiplexer::L2R_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list,
                                                     int16_t index) {
  if (index != 1) return;
  UpdateIndex(NewEventStamp());
  SelectedOutput()->L2R_BusGetPolyStreamEndPoints(name, stamp, list);
}

void CInstMultiplexer::T_Event(CTimedEventBase* event, int32_t tag) {
  // Tag 1 is the value input.
  if (tag != 1) return;
  UpdateIndex(NewEventStamp());
  SelectedOutput()->T_Event(event);
}

void CInstMultiplexer::R2L_PresetFloatAutomation(int32_t parameter, float value, int16_t index) {
  UpdateIndex(NewEventStamp());
  // Automation presets reach the value input only from the selected output.
  if (index == m_index) ValueInput()->R2L_PresetFloatAutomation(parameter, value);
}

void CInstMultiplexer::R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording, int16_t index) {
  UpdateIndex(NewEventStamp());
  if (index == m_index) ValueInput()->R2L_PresetFloatAutomationRecording(parameter, recording);
}

void CInstMultiplexer::R2L_BusGetNames(int32_t stamp, CStringArray& names, int16_t) {
  // Bus walks go to the value input for whichever output asked.
  ValueInput()->R2L_BusGetNames(stamp, names);
}

int32_t CInstMultiplexer::R2L_BusGetOffset(const std::string& name, int32_t stamp, int16_t) {
  return ValueInput()->R2L_BusGetOffset(name, stamp);
}

void CInstMultiplexer::R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset, int16_t) {
  ValueInput()->R2L_BusAllocateOffsets(name, stamp, offset);
}

void CInstMultiplexer::R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process, int16_t) {
  ValueInput()->R2L_BusInitData(name, stamp, process);
}

void CInstMultiplexer::R2L_BusInitSound(const std::string& name, int32_t stamp, CPolyVoiceSetup* setup, int16_t) {
  ValueInput()->R2L_BusInitSound(name, stamp, setup);
}

void CInstMultiplexer::R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code,
                                      int32_t& codeSize, int16_t) {
  ValueInput()->R2L_BusCompile(name, stamp, stage, code, codeSize);
}

void CInstMultiplexer::R2L_ReleaseMouse(int32_t stamp, int16_t) { ValueInput()->R2L_ReleaseMouse(stamp); }

// ---- the multiplexer in stream code ----

int32_t CInstMultiplexer::R2L_GetOffset(int32_t stamp, int16_t index) {
  UpdateIndex(NewEventStamp());
  // Unselected outputs read the zero value's offset, so they need no code of their own.
  return index == m_index ? ValueInput()->R2L_GetOffset(stamp) : m_zero.Offset();
}

void CInstMultiplexer::R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t) {
  if (!IsStreamType() || !IsNewEventStamp(stamp, m_allocateStamp)) return;
  // The value input's offsets come first; the zero value is placed right after them and offset
  // moves past its size.
  ValueInput()->R2L_AllocateOffsets(stamp, offset);
  m_zero.SetOffset(offset);
  offset += m_zero.ByteSize();
}

void CInstMultiplexer::R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t) {
  if (!IsStreamType() || stage < 0 || stage > 3 || !IsNewEventStamp(stamp, m_compileStamps[stage])) return;
  // Only the value input compiles; switching the selection changes offsets, not code.
  ValueInput()->R2L_Compile(stamp, stage, code, codeSize);
}

void CInstMultiplexer::R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t) {
  SetSoundProcess(process);
  if (!IsStreamType() || !IsNewEventStamp(stamp, m_initDataStamp)) return;
  ValueInput()->R2L_InitData(stamp, process);
  if (!process) return;
  // When a process exists, the zero value is registered with it in lanes 0 to 3.
  for (int lane = 0; lane < 4; ++lane) m_zero.RegisterWithProcess(&m_zeroOwner, process, lane);
}

void CInstMultiplexer::R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t index) {
  if (!IsStreamType()) return;
  // The zero value joins the per-voice variables on every call that has a setup, before the index
  // is read.
  if (setup) setup->perVoiceVars.push_back(&m_zero);
  UpdateIndex(NewEventStamp());
  // Here index is the output being set up. The selected output, or any output when there is no
  // setup, sets up the value input normally; other outputs set it up as unrouted unless only the
  // selected path is wanted.
  if (index == m_index) {
    ValueInput()->R2L_InitSound(stamp, setup);
    return;
  }
  if (!setup) {
    ValueInput()->R2L_InitSound(stamp, setup);
    return;
  }
  if (setup->selectedOnly) return;
  route::CRestore<bool> routed(setup->routed);
  setup->routed = false;
  ValueInput()->R2L_InitSound(stamp, setup);
}

void CInstMultiplexer::R2L_SetInOutType(int32_t stamp, int32_t type, int16_t) {
  if (!IsNewEventStamp(stamp, m_lastRelinkStamp)) return;
  // Every output but the free end takes the type, and so does the value input, which passes it
  // upstream; unlike the selector, no category check is made.
  for (size_t j = 0; j + 1 < m_outputs.size(); ++j) m_outputs[j]->SetType(type);
  m_inputs[1]->SetType(type);
  m_inputs[1]->R2L_SetInOutType(stamp, type);
  m_type = type;
}

bool CInstMultiplexer::L2R_StreamIsActive(int32_t stamp, int16_t) { return AnyOutputActive(stamp); }

void CInstMultiplexer::L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t) {
  // Both directions share m_endPointStamp, and every output takes part.
  if (!IsStreamType() || !IsNewEventStamp(stamp, m_endPointStamp)) return;
  for (CConnectorOut* out : m_outputs) out->L2R_GetPolyStreamEndPoints(stamp, list);
  ValueInput()->R2L_GetPolyStreamEndPoints(stamp, list);
}

void CInstMultiplexer::R2L_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t) {
  if (!IsStreamType() || !IsNewEventStamp(stamp, m_endPointStamp)) return;
  ValueInput()->R2L_GetPolyStreamEndPoints(stamp, list);
  for (CConnectorOut* out : m_outputs) out->L2R_GetPolyStreamEndPoints(stamp, list);
}

void CInstMultiplexer::R2L_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list,
                                                     int16_t) {
  if (!IsNewEventStamp(stamp, m_endPointStamp)) return;
  ValueInput()->R2L_BusGetPolyStreamEndPoints(name, stamp, list);
  for (CConnectorOut* out : m_outputs) out->L2R_BusGetPolyStreamEndPoints(name, stamp, list);
}

void CInstMultiplexer::L2R_StreamReLink(int32_t stamp, bool flag, int16_t index) {
  // Only a relink that arrives on the value input goes on, under the lock, to the selected output.
  if (index != 1 || !IsNewEventStamp(stamp, m_reLinkStamp)) return;
  CEngineLock lock;
  UpdateIndex(stamp);
  SelectedOutput()->L2R_StreamReLink(stamp, flag);
}
