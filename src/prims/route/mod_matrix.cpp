// The modulation matrix: the routing text, the growing sources and outputs with their pools and
// types, and the summing code it writes into the compiled stream code.
#include "prims/mod_matrix.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "dsp/stream_base.h"
#include "engine/synth.h"
#include "engine/utilities.h"
#include "model/connector.h"
#include "model/stream_walk.h"
#include "platform/archive.h"
#include "platform/engine_lock.h"
#include "growing.h"
#include "scopes.h"
#include "symbols/connector_types.h"

namespace {

// Routes any of its source inputs to any of its outputs, as the comma-separated number pairs read
// from input 0 say, and for stream types writes code that sums each output's sources. ParseRouting
// turns the text into two mirrored lists, one per source and one per destination, which compile,
// init and relink read; after ResetRoutes marks them dirty, compile parses the stored text again.
// Each side ends in one free Template connector: GrowSide takes spares back from a pool or makes a
// new one, and TrimSide puts unlinked ends back. Link changes pick the types and then re-read the
// routing. Input 0 holds the routing text, so source s sits at input s + 1.
constexpr int32_t kTemplate = CInstRouteBase::kTemplate;
constexpr int32_t kStream = static_cast<int32_t>(ConnectorType::Stream);
constexpr int kInputColumn = 0;
constexpr int kOutputColumn = 6;
// These are the second bytes of the three instructions Emit writes after the 0x0F prefix: load
// into the register, add to it and store from it, as R2L_Compile uses them.
constexpr uint8_t kLoad = 0x28, kAdd = 0x58, kStore = 0x29;
// ModRM: xmm0, memory at the data base register plus a 32-bit displacement.
constexpr uint8_t kModRm = 0x85;

// Negative types never match a category, so the unsigned cast never sees them.
bool InCategory(int32_t type, ConnectorTypeCategory category) {
  return type >= 0 && IsTypeInCategory(static_cast<uint32_t>(type), category);
}
// Definite types are neither none (0) nor Template; only such a type may fix the matrix type.
bool IsDefinite(int32_t type) { return type != 0 && type != kTemplate; }

// The C library's atoi (leading white space, sign, digits; 0 without digits), limited to int.
int32_t ReadNumber(const std::string& part) {
  errno = 0;
  const long long v = std::strtoll(part.c_str(), nullptr, 10);
  // Values past the int range are clamped, so "99999999999" reads as INT_MAX, which ParseRouting
  // then rejects as out of range.
  return static_cast<int32_t>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// One side's growth (see AddFreeConnectors): pooled connectors back from the front, else a new one.
template <class C>
void GrowSide(CInst& owner, std::vector<C*>& list, std::vector<C*>& pool, bool forced, int32_t type, int column) {
  const size_t limit = CInstRouteBase::kMaxGenericConnectors;
  // Each appended connector gives its predecessor, the former free end, the side's type and
  // becomes the new end with type t, so only the last connector is left free.
  auto append = [&](C* c, int32_t t) {
    if (!list.empty()) list.back()->SetType(type);
    route::Place(c, list.size(), column);
    c->SetType(t);
    list.push_back(c);
  };
  // Spares are kept in position order, so pool[0] belongs right after the current end.
  if (!pool.empty()) {
    size_t take = 0;
    if (forced) {
      // Forced growth takes every spare back; otherwise it takes spares only up to the last one
      // that is linked, along with all spares before it. Example: three spares with only pool[1]
      // linked give take = 2, and pool[2] stays in the pool.
      take = pool.size();
    } else {
      for (size_t i = pool.size(); i-- > 0;)
        if (pool[i]->IsLinked()) {
          take = i + 1;
          break;
        }
    }
    for (size_t i = 0; i < take && list.size() < limit; ++i) append(pool[i], type);
    pool.erase(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(std::min(take, pool.size())));
  }
  // A new free end is added only when growth is forced or the current end has a link, and never at
  // the limit.
  if (list.size() >= limit || !(forced || list.back()->IsLinked())) return;
  if (!pool.empty()) {
    C* c = pool.front();
    pool.erase(pool.begin());
    append(c, kTemplate);
    return;
  }
  // A new connector takes the next number and row 2 * n + 3, so the fourth connector (n = 3) sits
  // on row 9.
  append(new C(&owner, static_cast<int>(list.size()), column, 2 * static_cast<int>(list.size()) + 3), kTemplate);
}

template <class C>
void TrimSide(std::vector<C*>& list, std::vector<C*>& pool, size_t least) {
  // Unlinked ends go back while the last two are both unlinked, which leaves exactly one unlinked
  // end. Inserting at the front keeps the pool in position order. Example: [a, b, c, d] with b, c
  // and d unlinked and least 1 pops d and then c, leaving [a, b] and pool [c, d].
  while (list.size() >= least + 2 && !list.back()->IsLinked() && !list[list.size() - 2]->IsLinked()) {
    pool.insert(pool.begin(), list.back());
    list.pop_back();
  }
  // The remaining end becomes the free Template connector again; a list of exactly least
  // connectors is not retyped.
  if (list.size() > least) list.back()->SetType(kTemplate);
}

}  // namespace

CInstModMatrix::CInstModMatrix(int, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstRouteBase(kTypeId, engine, parent, x, y) {
  // Input 0 takes the String type for the routing text, input 1 is the first free source and
  // output 0 the first free output; the loops only add what is missing.
  while (m_inputs.size() < 2) {
    const int n = static_cast<int>(m_inputs.size());
    auto* c = new CConnectorIn(this, n, kInputColumn, 2 * n + 3);
    c->SetType(n == 0 ? static_cast<int>(ConnectorType::String) : kTemplate);
    m_inputs.push_back(c);
  }
  if (m_outputs.empty()) {
    auto* c = new CConnectorOut(this, 0, kOutputColumn, 3);
    c->SetType(kTemplate);
    m_outputs.push_back(c);
  }
}

CInstModMatrix::~CInstModMatrix() {
  // Only the pools are deleted here; this destructor leaves the connectors in the lists alone.
  route::DeletePool(m_spareInputs);
  route::DeletePool(m_spareOutputs);
}

// ---- routing ----

void CInstModMatrix::ResetRoutes() {
  m_sourceRoutes.assign(SourceCount(), {});
  m_destinationRoutes.assign(DestinationCount(), {});
  // There is one empty list per source and per destination, and they stay dirty until the next
  // parse fills them.
  m_routesDirty = true;
}

// Reads the text as source,destination pairs; a trailing unpaired number is ignored and pairs
// outside the current counts are skipped. Example with three sources and two outputs:
// "0,1,2,0,5,0" routes source 0 to output 1 and source 2 to output 0, and drops 5,0. A repeated
// pair is stored twice, so that source is summed twice.
void CInstModMatrix::ParseRouting(const std::string& text) {
  ResetRoutes();
  if (!text.empty()) {
    std::vector<std::string> parts;
    SplitString(text, parts, ",", true, true);
    const auto sources = static_cast<int64_t>(SourceCount());
    const auto outputs = static_cast<int64_t>(DestinationCount());
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
      const int32_t s = ReadNumber(parts[i]);
      const int32_t d = ReadNumber(parts[i + 1]);
      if (s < 0 || d < 0 || s >= sources || d >= outputs) continue;
      m_sourceRoutes[static_cast<size_t>(s)].push_back(d);
      m_destinationRoutes[static_cast<size_t>(d)].push_back(s);
    }
  }
  // An empty or all-invalid text still leaves valid empty routes, so compile does not parse it
  // again.
  m_routesDirty = false;
}

void CInstModMatrix::UpdateRouting(int32_t stamp) {
  std::string text;
  m_inputs[0]->R2L_GetString(text, stamp);
  ParseRouting(text);
  // Parsing always runs, even for the same text; only a changed text is stored and redrawn.
  if (text == m_routingText) return;
  m_routingText = std::move(text);
  RedrawBox();
}

void CInstModMatrix::L2R_TriggerId(int32_t stamp, int16_t index) {
  // Only the routing input causes a re-route; triggers on sources do nothing here.
  if (index != 0) return;
  const std::string previous = m_routingText;
  // Offsets and re-links of every output are one hold of the engine lock: no block runs with
  // the routing half changed.
  std::optional<CEngineLock> lock;
  // The lock is taken before the text is read, and only when offsets exist and relinking is
  // allowed.
  if (m_offsetsAllocated && IsStreamType() && CanReLink()) lock.emplace();
  UpdateRouting(stamp);
  if (m_routingText == previous) return;
  if (lock) {
    // The relink pass gets its own stamp, so stamp guards set during the offset-change pass do not
    // stop it.
    const int32_t pass = NewEventStamp();
    for (CConnectorOut* out : m_outputs) out->L2R_OffsetChange(stamp, this);
    for (CConnectorOut* out : m_outputs) out->L2R_StreamReLink(pass, false);
  }
  RedrawBox();
}

// ---- connectors ----

void CInstModMatrix::AddFreeConnectors(bool forced) {
  GrowSide(*this, m_inputs, m_spareInputs, forced, m_inType, kInputColumn);
  GrowSide(*this, m_outputs, m_spareOutputs, forced, m_inType, kOutputColumn);
}

void CInstModMatrix::TrimFreeConnectors() {
  TrimSide(m_inputs, m_spareInputs, 1);
  TrimSide(m_outputs, m_spareOutputs, 0);
}

void CInstModMatrix::ApplyTypes() {
  // A definite type that is not a stream is replaced by the plain stream type on both sides.
  if (IsDefinite(m_type) && !IsStreamType()) m_type = m_inType = kStream;
  // Input 0 keeps its String type.
  for (size_t i = 1; i < m_inputs.size(); ++i) m_inputs[i]->SetType(m_inType);
  for (CConnectorOut* out : m_outputs) out->SetType(m_type);
}

CConnectorIn* CInstModMatrix::GetInputConnector(int16_t index) {
  if (index < 0) return nullptr;
  const auto i = static_cast<size_t>(index);
  while (i + 1 >= m_inputs.size() && m_inputs.size() < kMaxGenericConnectors) AddFreeConnectors(true);
  return i < m_inputs.size() ? m_inputs[i] : nullptr;
}

CConnectorOut* CInstModMatrix::GetOutputConnector(int16_t index) {
  if (index < 0) return nullptr;
  const auto j = static_cast<size_t>(index);
  while (j + 1 >= m_outputs.size() && m_outputs.size() < kMaxGenericConnectors) AddFreeConnectors(true);
  return j < m_outputs.size() ? m_outputs[j] : nullptr;
}

void CInstModMatrix::FollowLinks(int32_t type) {
  // When the changed link reports Template while more than one source remains, the type read by
  // LoadData is restored.
  if (type == kTemplate && m_inputs.size() >= 3) m_type = m_inType = m_loadedType;
  ApplyTypes();
  TrimFreeConnectors();
  // Back to the routing input, one free source and one free output with no links, the matrix
  // forgets its type.
  if (m_inputs.size() == 2 && m_outputs.size() == 1 && !m_inputs[1]->IsLinked() && !m_outputs[0]->IsLinked()) {
    m_type = m_inType = kTemplate;
    ApplyTypes();
  }
  // Routing is parsed again under a fresh stamp after every link change.
  UpdateRouting(NewEventStamp());
}

void CInstModMatrix::OnInputLinksChanged(int32_t index) {
  AddFreeConnectors(false);
  // Unlinking the routing input clears all routes at once.
  if (index == 0 && !m_inputs[0]->IsLinked()) ResetRoutes();
  const int32_t type = (index >= 0 && static_cast<size_t>(index) < m_inputs.size())
                           ? m_inputs[static_cast<size_t>(index)]->GetSourceType()
                           : kTemplate;
  // Only an untyped matrix adopts a new source's type, and then for both sides.
  if (m_type == kTemplate && IsDefinite(type)) m_type = m_inType = type;
  FollowLinks(type);
}

void CInstModMatrix::OnOutputLinksChanged(int32_t index) {
  AddFreeConnectors(false);
  const int32_t type = (index >= 0 && static_cast<size_t>(index) < m_outputs.size())
                           ? m_outputs[static_cast<size_t>(index)]->L2R_GetInputType(NewEventStamp())
                           : kTemplate;
  // An output link fixes only the input-side type.
  if (m_inType == kTemplate && IsDefinite(type)) m_inType = type;
  FollowLinks(type);
}

void CInstModMatrix::LoadData(CArchive& ar, int32_t) {
  int32_t type = kTemplate, sources = 0, outputs = 0;
  std::string text;
  // The stored order is input type, source count, output count and routing text, as SaveData
  // writes them.
  ar >> type >> sources >> outputs >> text;
  m_routingText = std::move(text);
  // A stored type that is unknown or not positive becomes Template; m_loadedType keeps the value
  // for FollowLinks.
  m_type = m_inType = m_loadedType = LoadedType(type);
  const auto limit = static_cast<int32_t>(kMaxGenericConnectors);
  // Each side gets its stored count plus extra connectors, two inputs and one output, clamped to
  // kMaxGenericConnectors. Example: 3 stored sources and 2 stored outputs give 5 inputs and 3
  // outputs.
  const auto inputs = static_cast<size_t>(std::clamp(sources, 0, limit - 2)) + 2;
  const auto outs = static_cast<size_t>(std::clamp(outputs, 0, limit - 1)) + 1;
  while (m_inputs.size() < inputs) {
    const int n = static_cast<int>(m_inputs.size());
    auto* c = new CConnectorIn(this, n, kInputColumn, 2 * n + 3);
    c->SetType(kTemplate);
    m_inputs.push_back(c);
  }
  while (m_outputs.size() < outs) {
    const int n = static_cast<int>(m_outputs.size());
    auto* c = new CConnectorOut(this, n, kOutputColumn, 2 * n + 3);
    c->SetType(m_type);
    m_outputs.push_back(c);
  }
  ApplyTypes();
  // The ends go back to Template after ApplyTypes has typed them, so each side again ends in a
  // free connector.
  m_inputs.back()->SetType(kTemplate);
  m_outputs.back()->SetType(kTemplate);
  // Parsing runs after the lists have grown, so pairs that name loaded connectors are kept.
  ParseRouting(m_routingText);
}

void CInstModMatrix::SaveData(CArchive& ar) {
  ar << m_inType << static_cast<int32_t>(SourceCount()) << static_cast<int32_t>(DestinationCount()) << m_routingText;
}

// ---- stream code ----

int32_t CInstModMatrix::R2L_GetOffset(int32_t, int16_t index) {
  // An output with no allocated slot, including any before allocation, reads offset 0.
  if (index < 0 || static_cast<size_t>(index) >= m_outputOffsets.size()) return 0;
  return m_outputOffsets[static_cast<size_t>(index)];
}

void CInstModMatrix::R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t) {
  if (!IsStreamType() || !IsNewEventStamp(stamp, m_allocateStamp)) return;
  // Each output gets a 16-byte slot in order, then the sources allocate after them. Example:
  // offset 100 with three outputs gives 100, 116 and 132 and leaves 148 for input 1.
  m_outputOffsets.assign(m_outputs.size(), 0);
  for (int32_t& o : m_outputOffsets) {
    o = offset;
    offset += 16;
  }
  for (size_t i = 1; i < m_inputs.size(); ++i) m_inputs[i]->R2L_AllocateOffsets(stamp, offset);
  // L2R_TriggerId locks and relinks only once this is set.
  m_offsetsAllocated = true;
}

// Fills seven bytes: 0x0F, the opcode, the ModRM byte and then offset as a little-endian 32-bit
// displacement. With code null it only counts, so the sizing pass and the writing pass add the
// same size. If the bound check fails, nothing is written and codeSize is left unchanged.
void CInstModMatrix::Emit(uint8_t opcode, int32_t offset, uint8_t* code, int32_t& codeSize) {
  if (code) {
    if (!CStreamCodeBound::Fits(code, codeSize, kInstructionBytes)) return;
    uint8_t* at = code + codeSize;
    at[0] = 0x0F;
    at[1] = opcode;
    at[2] = kModRm;
    const auto bits = static_cast<uint32_t>(offset);
    for (int b = 0; b < 4; ++b) at[3 + b] = static_cast<uint8_t>(bits >> (8 * b));
  }
  codeSize += kInstructionBytes;
}

void CInstModMatrix::R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t) {
  // Each of the four stages runs once per stamp and keeps its own stamp slot.
  if (!IsStreamType() || stage < 0 || stage > 3 || !IsNewEventStamp(stamp, m_compileStamps[stage])) return;
  // Routes cleared since the last parse are parsed again from the stored text before any code
  // depends on them.
  if (m_routesDirty) ParseRouting(m_routingText);
  for (size_t s = 0; s < m_sourceRoutes.size(); ++s)
    if (!m_sourceRoutes[s].empty()) m_inputs[s + 1]->R2L_Compile(stamp, stage, code, codeSize);
  // Only outputs that have both a route list and an allocated slot are summed.
  const size_t outputs = std::min(m_destinationRoutes.size(), m_outputOffsets.size());
  for (size_t d = 0; d < outputs; ++d) {
    const std::vector<int32_t>& sources = m_destinationRoutes[d];
    if (sources.empty()) continue;
    for (size_t k = 0; k < sources.size(); ++k) {
      const auto input = static_cast<size_t>(sources[k]) + 1;
      // A source index past the inputs reads silence instead.
      const int32_t offset = input < m_inputs.size() ? m_inputs[input]->R2L_GetOffset(stamp) : kSilenceOffset;
      // The first source loads, each further source adds, and then the sum is stored. Example:
      // output 0 fed by sources 2 and 0 loads from input 3's offset, adds from input 1's offset
      // and stores to output 0's slot, which is 21 bytes.
      Emit(k == 0 ? kLoad : kAdd, offset, code, codeSize);
    }
    Emit(kStore, m_outputOffsets[d], code, codeSize);
  }
  // Unrouted outputs are filled only in stage 1: silence is loaded once and stored to each,
  // because a store leaves the register unchanged.
  if (stage != 1) return;
  bool loaded = false;
  for (size_t d = 0; d < outputs; ++d) {
    if (!m_destinationRoutes[d].empty()) continue;
    if (!loaded) Emit(kLoad, kSilenceOffset, code, codeSize);
    loaded = true;
    Emit(kStore, m_outputOffsets[d], code, codeSize);
  }
}

void CInstModMatrix::R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t) {
  SetSoundProcess(process);
  if (!IsStreamType() || !IsNewEventStamp(stamp, m_initDataStamp)) return;
  route::CInitFlagScope flag(process);
  for (size_t s = 0; s < SourceCount(); ++s) {
    const bool routed = s < m_sourceRoutes.size() && !m_sourceRoutes[s].empty();
    // Sources that no output reads get the init flag cleared; routed sources keep the value the
    // scope saved.
    flag.Set(routed && flag.Saved());
    m_inputs[s + 1]->R2L_InitData(stamp, process);
  }
}

void CInstModMatrix::R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t index) {
  if (!IsStreamType()) return;
  for (size_t s = 0; s < SourceCount(); ++s) {
    // Here index is the output being set up, and a source counts as routed only if that output is
    // in its list.
    const bool routed = s < m_sourceRoutes.size() &&
                        std::find(m_sourceRoutes[s].begin(), m_sourceRoutes[s].end(), index) != m_sourceRoutes[s].end();
    // Routed sources, and every source when there is no setup, are set up normally.
    if (routed || !setup) {
      m_inputs[s + 1]->R2L_InitSound(stamp, setup);
      continue;
    }
    // Other sources are set up as unrouted unless only the selected path is wanted; keep holds the
    // earlier routed value for this one call.
    if (setup->selectedOnly) continue;
    route::CRestore<bool> keep(setup->routed);
    setup->routed = false;
    m_inputs[s + 1]->R2L_InitSound(stamp, setup);
  }
}

void CInstModMatrix::R2L_SetInOutType(int32_t stamp, int32_t type, int16_t) {
  if (!IsNewEventStamp(stamp, m_lastRelinkStamp)) return;
  const int32_t current = m_outputs[0]->GetType();
  const bool floats = InCategory(current, ConnectorTypeCategory::FloatStream) &&
                      InCategory(type, ConnectorTypeCategory::FloatStream);
  const bool booleans = InCategory(current, ConnectorTypeCategory::BooleanStream) &&
                        InCategory(type, ConnectorTypeCategory::BooleanStream);
  // Retyping only moves within float streams or within boolean streams; any other pair is ignored.
  if (!floats && !booleans) return;
  // The free ends on both sides keep their type, and each source passes the new type upstream.
  for (size_t i = 1; i + 1 < m_inputs.size(); ++i) {
    m_inputs[i]->SetType(type);
    m_inputs[i]->R2L_SetInOutType(stamp, type);
  }
  for (size_t j = 0; j + 1 < m_outputs.size(); ++j) m_outputs[j]->SetType(type);
  m_inType = m_type = type;
}

void CInstModMatrix::L2R_StreamReLink(int32_t stamp, bool flag, int16_t) {
  if (!IsNewEventStamp(stamp, m_reLinkStamp)) return;
  // Only outputs with at least one route get the offset change and relink, and the free end never
  // does.
  for (size_t d = 0; d + 1 < m_outputs.size(); ++d) {
    if (d >= m_destinationRoutes.size() || m_destinationRoutes[d].empty()) continue;
    m_outputs[d]->L2R_OffsetChange(stamp, this);
    m_outputs[d]->L2R_StreamReLink(stamp, flag);
  }
}

bool CInstModMatrix::L2R_StreamIsActive(int32_t stamp, int16_t) { return AnyOutputActive(stamp); }

void CInstModMatrix::L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t) {
  // Both walk directions share m_endPointStamp, so a walk that enters from either side visits the
  // matrix once; the two differ only in order.
  if (!IsStreamType() || !IsNewEventStamp(stamp, m_endPointStamp)) return;
  for (CConnectorOut* out : m_outputs) out->L2R_GetPolyStreamEndPoints(stamp, list);
  for (size_t i = 1; i < m_inputs.size(); ++i) m_inputs[i]->R2L_GetPolyStreamEndPoints(stamp, list);
}

void CInstModMatrix::R2L_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t) {
  if (!IsStreamType() || !IsNewEventStamp(stamp, m_endPointStamp)) return;
  for (size_t i = 1; i < m_inputs.size(); ++i) m_inputs[i]->R2L_GetPolyStreamEndPoints(stamp, list);
  for (CConnectorOut* out : m_outputs) out->L2R_GetPolyStreamEndPoints(stamp, list);
}
