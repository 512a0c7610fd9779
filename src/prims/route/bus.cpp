// The bus group and the bus end: member names, member connectors that follow them (with their
// pools), the member lookups of the bus operations and the bus end's copy code for stream members.
#include "prims/bus.h"

#include <algorithm>
#include <cmath>

#include "asm/compiled_code.h"
#include "asm/snippets.h"
#include "dsp/stream_base.h"
#include "engine/synth.h"
#include "engine/utilities.h"
#include "model/connector.h"
#include "model/module.h"
#include "model/stream_walk.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "platform/engine_lock.h"
#include "symbols/connector_types.h"
#include "symbols/primitive_symbol.h"

namespace {

// The template and stream type codes as plain ints, for comparing with connector types.
constexpr int kTemplate = static_cast<int>(ConnectorType::Template);
constexpr int kStream = static_cast<int>(ConnectorType::Stream);
// Widest member column a record may set (grid units); connector offsets are 16-bit.
constexpr float kMaxMemberWidth = 1000.0f;

// A negative type belongs to no category. The check comes before the cast to unsigned so that the
// cast cannot turn it into a large code.
bool InCategory(int32_t type, ConnectorTypeCategory category) {
  return type >= 0 && IsTypeInCategory(static_cast<uint32_t>(type), category);
}

// Type 0 (no type) becomes Template. Any other type passes through unchanged.
int TemplateIfNone(int type) { return type == 0 ? kTemplate : type; }

// Connector n gets index n and row 2n+3, so rows are two apart: 0 is at 3, 1 at 5, 2 at 7.
void PlaceMember(CConnectorBase* c, size_t index, int column) {
  c->SetIndex(static_cast<int>(index));
  c->SetOffsets(column, 2 * static_cast<int>(index) + 3);
}

}  // namespace

// ---- the common part ----

CInstBusBase::CInstBusBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  m_memberWidth = DefaultMemberWidth();
}

// The default is the symbol box width minus 2, never below 0. Without a symbol the box counts as
// 8, giving 6.
float CInstBusBase::DefaultMemberWidth() const {
  const float box = m_symbol ? m_symbol->GetRect().w : 8.0f;
  return std::max(box - 2.0f, 0.0f);
}

// Only members that have both a connector and a name count. With 5 names and 3 members the answer
// is 3.
size_t CInstBusBase::NamedCount() const { return std::min(m_names.size(), MemberCount()); }

// The names come from input 0, pulled with a fresh stamp. Empty text leaves no names. The report
// of too many names is made at most once per instance. m_namesRead is set only after OnNamesRead
// has run.
void CInstBusBase::ReadNames() {
  std::string text;
  if (!m_inputs.empty()) m_inputs[0]->R2L_GetString(text, NewEventStamp());
  m_names.clear();
  if (!text.empty()) SplitString(text, m_names, ",", true, true);
  if (m_names.size() > kMaxMembers && !m_tooManyReported) {
    m_tooManyReported = true;
    OutputDebugString("Bus: only the first 255 member names get a connector");
  }
  OnNamesRead();
  m_namesRead = true;
}

// The search covers named members only and returns the first match, so a duplicate name always
// resolves to its first member. An unknown name gives -1.
int CInstBusBase::FindMember(const std::string& name) const {
  const size_t count = NamedCount();
  for (size_t k = 0; k < count; ++k)
    if (m_names[k] == name) return static_cast<int>(k);
  return -1;
}

// Nothing is compiled without an engine or while compiling is suppressed. The engine lock is held
// for the whole compile.
void CInstBusBase::Recompile() {
  CSynth* engine = GetSynth();
  if (!engine || engine->IsCompileSuppressed()) return;
  CEngineLock lock;
  engine->Compile();
}

// The count is a single byte. The width is read only for versions above 90; older records keep the
// default.
size_t CInstBusBase::LoadCountAndWidth(CArchive& ar, int32_t version) {
  uint8_t count = 0;
  ar >> count;
  float width = DefaultMemberWidth();
  if (version > 90) ar >> width;
  // A width below the default (or not a number) reads as the default.
  if (!(width >= DefaultMemberWidth())) width = DefaultMemberWidth();
  m_memberWidth = std::min(width, kMaxMemberWidth);
  return count;
}

void CInstBusBase::SaveData(CArchive& ar) {
  // The count is capped at kMaxMembers before the byte cast, so the count LoadCountAndWidth reads
  // back matches.
  ar << static_cast<uint8_t>(std::min(MemberCount(), kMaxMembers)) << m_memberWidth;
}

CRectF CInstBusBase::GetSchematicRect(float zoom) {
  // A bus end has at least 3 rows and a group at least 2. The height is 2 × rows + 1: a group with
  // 4 inputs and 1 output has 5 rows and a height of 11 (times zoom).
  const size_t least = IsOfType(CInstBusEnd::kTypeId) ? 3 : 2;
  const size_t rows = std::max({m_inputs.size() + 1, m_outputs.size() + 1, least});
  return CRectF{(static_cast<float>(m_x) - 1.0f) * zoom, static_cast<float>(m_y) * zoom, (m_memberWidth + 2.0f) * zoom,
                (2.0f * static_cast<float>(rows) + 1.0f) * zoom};
}

// ---- CInstBusGroup ----

CInstBusGroup::CInstBusGroup(int, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstBusBase(kTypeId, engine, parent, x, y) {
  // Input 0 is the String names input at row 3. Output 0 is the Bus output on the right-hand
  // column. Each is only added if the list is still empty.
  if (m_inputs.empty()) {
    auto* names = new CConnectorIn(this, 0, 0, 3);
    names->SetType(static_cast<int>(ConnectorType::String));
    m_inputs.push_back(names);
  }
  if (m_outputs.empty()) {
    auto* bus = new CConnectorOut(this, 0, static_cast<int>(m_memberWidth), 3);
    bus->SetType(static_cast<int>(ConnectorType::Bus));
    m_outputs.push_back(bus);
  }
  RegisterInSynthList();
}

CInstBusGroup::~CInstBusGroup() {
  // Only the pooled inputs are deleted here.
  for (CConnectorIn* c : m_pool) delete c;
}

void CInstBusGroup::Fit() {
  const size_t wanted = std::min(m_names.size(), kMaxMembers);
  // Linked pooled inputs come back with every entry before them, in pool order.
  for (size_t p = m_pool.size(); p-- > 0;) {
    if (!m_pool[p]->IsLinked()) continue;
    for (size_t i = 0; i <= p; ++i) {
      CConnectorIn* c = m_pool[i];
      PlaceMember(c, m_inputs.size(), 0);
      c->SetType(TemplateIfNone(c->GetSourceType()));
      m_inputs.push_back(c);
    }
    m_pool.erase(m_pool.begin(), m_pool.begin() + static_cast<std::ptrdiff_t>(p) + 1);
    break;
  }
  // Unlinked pooled inputs are reused next, as Template, before new connectors are made. m_inputs
  // therefore only grows up to the wanted member count.
  while (MemberCount() < wanted && !m_pool.empty()) {
    CConnectorIn* c = m_pool.front();
    m_pool.erase(m_pool.begin());
    PlaceMember(c, m_inputs.size(), 0);
    c->SetType(kTemplate);
    m_inputs.push_back(c);
  }
  while (MemberCount() < wanted) {
    const int n = static_cast<int>(m_inputs.size());
    // A new input at index n sits at row 2n+3, the same place PlaceMember would give it.
    auto* c = new CConnectorIn(this, n, 0, 2 * n + 3);
    c->SetType(kTemplate);
    m_inputs.push_back(c);
  }
}

void CInstBusGroup::Trim() {
  // Trailing unlinked inputs move to the pool's front until a linked one is met, so a linked
  // member beyond the names stays. For example, with inputs [names, A, B, C], one name, and B and
  // C unlinked, the pool becomes [B, C], in the original order.
  while (MemberCount() > m_names.size() && !m_inputs.back()->IsLinked()) {
    m_pool.insert(m_pool.begin(), m_inputs.back());
    m_inputs.pop_back();
  }
}

void CInstBusGroup::Relabel() {
  const size_t named = NamedCount();
  // Input n pairs with name n-1, because input 0 is the names input. A named input only takes its
  // source type when its previous type is 0. Inputs past the names become Template and not
  // applicable.
  for (size_t n = 1; n < m_inputs.size(); ++n) {
    CConnectorIn* c = m_inputs[n];
    if (n <= named) {
      c->SetLabel(m_names[n - 1]);
      if (c->GetPreviousType() == 0) c->SetType(TemplateIfNone(c->GetSourceType()));
    } else {
      c->SetType(kTemplate);
      c->SetLabel(kNotApplicable);
    }
  }
}

void CInstBusGroup::L2R_TriggerId(int32_t stamp, int16_t index) {
  // A trigger on the names input rebuilds the members and recompiles.
  if (index == 0) {
    ReadNames();
    Fit();
    Trim();
    Relabel();
    Recompile();
    return;
  }
  // A member trigger goes out on the bus under that input's label text.
  if (index >= 1 && static_cast<size_t>(index) < m_inputs.size()) {
    ReadNamesIfNeeded();
    m_outputs[0]->L2R_BusTriggerId(m_inputs[static_cast<size_t>(index)]->GetLabelText(), stamp);
  }
}

// There is no Trim here, so this rebuild never moves members into the pool.
void CInstBusGroup::ReLinkStreamInputs() {
  ReadNames();
  Fit();
  Relabel();
}

void CInstBusGroup::OnInputLinksChanged(int32_t index) {
  if (index == 0) {
    ReadNamesIfNeeded();
    return;
  }
  // A member whose link changed takes its source type, or Template, before the members are fitted,
  // trimmed and relabelled.
  ReadNamesIfNeeded();
  if (index >= 1 && static_cast<size_t>(index) < m_inputs.size()) {
    CConnectorIn* c = m_inputs[static_cast<size_t>(index)];
    c->SetType(TemplateIfNone(c->GetSourceType()));
  }
  Fit();
  Trim();
  Relabel();
}

void CInstBusGroup::OnOutputLinksChanged(int32_t index) {
  CInst::OnOutputLinksChanged(index);
  ReadNamesIfNeeded();
  Relabel();
}

// Indices past the inputs reach the pool, so pooled connectors stay reachable. With 4 inputs and 2
// pooled, indices 4 and 5 are pooled and 6 gives null.
CConnectorIn* CInstBusGroup::GetInputConnector(int16_t index) {
  if (index < 0) return nullptr;
  const auto i = static_cast<size_t>(index);
  if (i < m_inputs.size()) return m_inputs[i];
  if (i < m_inputs.size() + m_pool.size()) return m_pool[i - m_inputs.size()];
  return nullptr;
}

void CInstBusGroup::LoadData(CArchive& ar, int32_t version) {
  const size_t count = LoadCountAndWidth(ar, version);
  while (MemberCount() < count) {
    const int n = static_cast<int>(m_inputs.size());
    auto* c = new CConnectorIn(this, n, 0, 2 * n + 3);
    c->SetType(kTemplate);
    m_inputs.push_back(c);
  }
  // PlaceMember puts the bus output at index 0, row 3. The next line sets the same offsets again.
  PlaceMember(m_outputs[0], 0, static_cast<int>(m_memberWidth));
  m_outputs[0]->SetOffsets(static_cast<int>(m_memberWidth), m_outputs[0]->GetYOffset());
}

void CInstBusGroup::ResizeInSchematic(float width, float) {
  // A width that is not finite counts as 0. The result is at least the default, capped at
  // kMaxMemberWidth. With a default of 6, a request of 4 gives 6 and a request of 20 gives 18.
  const float w = std::max(DefaultMemberWidth() + 2.0f, std::isfinite(width) ? width : 0.0f) - 2.0f;
  m_memberWidth = std::min(w, kMaxMemberWidth);
  for (size_t j = 0; j < m_outputs.size(); ++j) {
    m_outputs[j]->SetIndex(static_cast<int>(j));
    m_outputs[j]->SetOffsets(static_cast<int>(m_memberWidth), m_outputs[j]->GetYOffset());
  }
}

template <class F>
void CInstBusGroup::ForMembers(const std::string& name, bool emptyMeansAll, F&& f) {
  // Member k is input k+1. With emptyMeansAll, an empty name reaches every named member. Otherwise
  // only members whose name matches exactly are reached, duplicates included.
  ReadNamesIfNeeded();
  const size_t named = NamedCount();
  for (size_t k = 0; k < named; ++k)
    if ((emptyMeansAll && name.empty()) || m_names[k] == name) f(m_inputs[k + 1]);
}

// Each generated pull asks the first member with the name, using a fresh stamp; the caller's stamp
// is unused. An unknown name answers the neutral value. __VA_OPT__ adds a comma only when extra
// arguments are given.
#define QX_BUS_GROUP_PULL(RET, NAME, PULL, NEUTRAL, ...)                                        \
  RET CInstBusGroup::NAME(const std::string& name, int32_t, int16_t) {                          \
    ReadNamesIfNeeded();                                                                        \
    const int k = FindMember(name);                                                             \
    if (k < 0) return NEUTRAL;                                                                  \
    return m_inputs[static_cast<size_t>(k) + 1]->PULL(NewEventStamp() __VA_OPT__(, ) __VA_ARGS__); \
  }
QX_BUS_GROUP_PULL(float, R2L_BusGetFloat, R2L_GetFloat, 0.0f)
QX_BUS_GROUP_PULL(int32_t, R2L_BusGetInt, R2L_GetInt, 0)
QX_BUS_GROUP_PULL(CRectF*, R2L_BusGetArea, R2L_GetArea, nullptr)
QX_BUS_GROUP_PULL(uint32_t*, R2L_BusGetColor, R2L_GetColor, nullptr)
QX_BUS_GROUP_PULL(CIntArray*, R2L_BusGetIntArray, R2L_GetIntArray, nullptr)
QX_BUS_GROUP_PULL(CFloatArray*, R2L_BusGetFloatArray, R2L_GetFloatArray, nullptr)
QX_BUS_GROUP_PULL(CStringArray*, R2L_BusGetStringArray, R2L_GetStringArray, nullptr)
QX_BUS_GROUP_PULL(float*, R2L_BusGetColourMatrix, R2L_GetColourMatrix, nullptr)
#undef QX_BUS_GROUP_PULL

void CInstBusGroup::R2L_BusGetString(std::string& out, const std::string& name, int32_t, int16_t) {
  ReadNamesIfNeeded();
  // The output is cleared first, so an unknown name answers an empty text.
  out.clear();
  const int k = FindMember(name);
  if (k >= 0) m_inputs[static_cast<size_t>(k) + 1]->R2L_GetString(out, NewEventStamp());
}

Gdiplus::Pen* CInstBusGroup::R2L_BusGetPen(const std::string& name, int32_t, float widthFactor, int16_t) {
  ReadNamesIfNeeded();
  const int k = FindMember(name);
  if (k < 0) return nullptr;
  return m_inputs[static_cast<size_t>(k) + 1]->R2L_GetPen(NewEventStamp(), widthFactor);
}

void CInstBusGroup::R2L_BusGetNames(int32_t, CStringArray& names, int16_t) {
  ReadNamesIfNeeded();
  // Every read name is appended, including names beyond the members, and the caller's list is not
  // cleared first.
  names.insert(names.end(), m_names.begin(), m_names.end());
}

void CInstBusGroup::R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset, int16_t) {
  // An empty name allocates offsets for every named member. The bus end makes that call with "".
  ForMembers(name, true, [&](CConnectorIn* in) { in->R2L_AllocateOffsets(stamp, offset); });
}

void CInstBusGroup::R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code,
                                   int32_t& codeSize, int16_t) {
  ForMembers(name, false, [&](CConnectorIn* in) { in->R2L_Compile(stamp, stage, code, codeSize); });
}

int32_t CInstBusGroup::R2L_BusGetOffset(const std::string& name, int32_t stamp, int16_t) {
  ReadNamesIfNeeded();
  const int k = FindMember(name);
  // An unknown name answers offset 0.
  return k < 0 ? 0 : m_inputs[static_cast<size_t>(k) + 1]->R2L_GetOffset(stamp);
}

void CInstBusGroup::R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process, int16_t) {
  ForMembers(name, false, [&](CConnectorIn* in) { in->R2L_InitData(stamp, process); });
}

void CInstBusGroup::R2L_BusInitSound(const std::string& name, int32_t stamp, CPolyVoiceSetup* setup, int16_t) {
  ReadNamesIfNeeded();
  const bool rebuild = setup && setup->reset;
  // Marks record which members were set up by name during a pass. They are cleared when a
  // resetting setup arrives with a new stamp, and grown to the input count when needed.
  if (stamp != m_marksPass && rebuild) {
    m_marksPass = stamp;
    m_marks.assign(m_inputs.size(), false);
  }
  if (m_marks.size() < m_inputs.size()) m_marks.resize(m_inputs.size(), false);
  const size_t named = NamedCount();
  // A named call sets up every member with that name and marks it.
  if (!name.empty()) {
    for (size_t k = 0; k < named; ++k) {
      if (m_names[k] != name) continue;
      m_inputs[k + 1]->R2L_InitSound(stamp, setup);
      m_marks[k + 1] = true;
    }
    return;
  }
  // An unnamed call first drops marks left from another pass. Each member is then set up with
  // collecting switched off, unless it is marked and some mark exists. The flag is restored after
  // each member, even when an exception escapes. All marks are cleared at the end.
  if (setup && m_marksPass != setup->passStamp) std::fill(m_marks.begin(), m_marks.end(), false);
  const bool anyMarked = std::find(m_marks.begin(), m_marks.end(), true) != m_marks.end();
  for (size_t k = 0; k < named; ++k) {
    if (!setup) {
      m_inputs[k + 1]->R2L_InitSound(stamp, setup);
      continue;
    }
    const bool collecting = setup->collecting;
    if (!anyMarked || !m_marks[k + 1]) setup->collecting = false;
    try {
      m_inputs[k + 1]->R2L_InitSound(stamp, setup);
    } catch (...) {
      setup->collecting = collecting;
      throw;
    }
    setup->collecting = collecting;
  }
  std::fill(m_marks.begin(), m_marks.end(), false);
}

void CInstBusGroup::R2L_BusSetInOutType(const std::string& name, int32_t stamp, int32_t type, int16_t) {
  ForMembers(name, false, [&](CConnectorIn* in) {
    // The member's own type is set before the type is pushed on towards its source.
    in->SetType(type);
    in->R2L_SetInOutType(stamp, type);
  });
}

void CInstBusGroup::R2L_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list,
                                                  int16_t) {
  ForMembers(name, true, [&](CConnectorIn* in) { in->R2L_GetPolyStreamEndPoints(stamp, list); });
}

void CInstBusGroup::L2R_StreamReLink(int32_t stamp, bool, int16_t index) {
  // Relinking runs once per stamp. Only named members, indices 1 to NamedCount(), are forwarded.
  if (stamp == m_reLinkPass) return;
  m_reLinkPass = stamp;
  ReadNamesIfNeeded();
  if (index >= 1 && static_cast<size_t>(index) <= NamedCount())
    m_outputs[0]->L2R_BusReLink(m_inputs[static_cast<size_t>(index)]->GetLabelText(), stamp);
}

void CInstBusGroup::L2R_OffsetChange(int32_t stamp, CInst* origin, int16_t index) {
  ReadNamesIfNeeded();
  if (index >= 1 && static_cast<size_t>(index) <= NamedCount())
    m_outputs[0]->L2R_BusOffsetChange(m_inputs[static_cast<size_t>(index)]->GetLabelText(), stamp, origin);
}

void CInstBusGroup::L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) {
  ReadNamesIfNeeded();
  if (index >= 1 && static_cast<size_t>(index) <= NamedCount())
    m_outputs[0]->L2R_BusGetPolyStreamEndPoints(m_names[static_cast<size_t>(index) - 1], stamp, list);
}

// Activity is whatever the bus output reports, for every input index.
bool CInstBusGroup::L2R_StreamIsActive(int32_t stamp, int16_t) { return m_outputs[0]->L2R_StreamIsActive(stamp); }

// ---- CInstBusEnd ----

CInstBusEnd::CInstBusEnd(int, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstBusBase(kTypeId, engine, parent, x, y) {
  // Input 0 is the String names input at row 3. Input 1 is the Bus input at row 5.
  while (m_inputs.size() < 2) {
    const bool names = m_inputs.empty();
    auto* c = new CConnectorIn(this, static_cast<int>(m_inputs.size()), 0, names ? 3 : 5);
    c->SetType(static_cast<int>(names ? ConnectorType::String : ConnectorType::Bus));
    m_inputs.push_back(c);
  }
  RegisterInSynthList();
}

CInstBusEnd::~CInstBusEnd() {
  for (CConnectorOut* c : m_pool) delete c;
}

// This mirrors the group's Fit, but output n is member n, because the bus end has no names
// connector among its outputs. Restored outputs take their downstream input type, or Template.
void CInstBusEnd::Fit() {
  const size_t wanted = std::min(m_names.size(), kMaxMembers);
  const int column = static_cast<int>(m_memberWidth);
  for (size_t p = m_pool.size(); p-- > 0;) {
    if (!m_pool[p]->IsLinked()) continue;
    for (size_t i = 0; i <= p; ++i) {
      CConnectorOut* c = m_pool[i];
      PlaceMember(c, m_outputs.size(), column);
      c->SetType(TemplateIfNone(c->L2R_GetInputType(NewEventStamp())));
      m_outputs.push_back(c);
    }
    m_pool.erase(m_pool.begin(), m_pool.begin() + static_cast<std::ptrdiff_t>(p) + 1);
    break;
  }
  while (m_outputs.size() < wanted && !m_pool.empty()) {
    CConnectorOut* c = m_pool.front();
    m_pool.erase(m_pool.begin());
    PlaceMember(c, m_outputs.size(), column);
    c->SetType(kTemplate);
    m_outputs.push_back(c);
  }
  while (m_outputs.size() < wanted) {
    const int n = static_cast<int>(m_outputs.size());
    auto* c = new CConnectorOut(this, n, column, 2 * n + 3);
    c->SetType(kTemplate);
    m_outputs.push_back(c);
  }
}

void CInstBusEnd::Trim() {
  // Trailing unlinked outputs beyond the names move to the pool's front. The first linked one
  // stops the loop.
  while (m_outputs.size() > m_names.size() && !m_outputs.back()->IsLinked()) {
    m_pool.insert(m_pool.begin(), m_outputs.back());
    m_outputs.pop_back();
  }
}

// The type comes from downstream. With no downstream type, an unlinked output that is still a
// float stream asks the group's member to become Stream, and the output becomes Template. A stream
// type is pushed to the group's member. Any other type only sets the output.
void CInstBusEnd::TypeOutput(size_t n) {
  CConnectorOut* out = m_outputs[n];
  int32_t t = out->L2R_GetInputType(NewEventStamp());
  if (t == 0) {
    if (!out->IsLinked() && InCategory(out->GetType(), ConnectorTypeCategory::FloatStream))
      Bus()->R2L_BusSetInOutType(m_names[n], NewEventStamp(), kStream);
    t = kTemplate;
  } else if (InCategory(t, ConnectorTypeCategory::AnyStream)) {
    Bus()->R2L_BusSetInOutType(m_names[n], NewEventStamp(), t);
  }
  out->SetType(t);
}

void CInstBusEnd::Relabel() {
  const size_t named = NamedCount();
  for (size_t n = 0; n < m_outputs.size(); ++n) {
    if (n < named) {
      m_outputs[n]->SetLabel(m_names[n]);
      // Only named outputs are retyped from downstream. The rest are reset to Template and not
      // applicable.
      TypeOutput(n);
    } else {
      m_outputs[n]->SetType(kTemplate);
      m_outputs[n]->SetLabel(kNotApplicable);
    }
  }
}

bool CInstBusEnd::HasStreamOrTemplateOutput() const {
  for (CConnectorOut* out : m_outputs)
    if (out->GetType() == kTemplate || InCategory(out->GetType(), ConnectorTypeCategory::AnyStream)) return true;
  return false;
}

// For outputs, index equals the member index. Anything outside 0 to NamedCount()-1 gives null.
const std::string* CInstBusEnd::NameOf(int16_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= NamedCount()) return nullptr;
  return &m_names[static_cast<size_t>(index)];
}

void CInstBusEnd::L2R_TriggerId(int32_t stamp, int16_t index) {
  // A names trigger rebuilds the outputs. A bus-input trigger only reads the names. Either way,
  // every named output fires with the stamp. A recompile follows only after a rebuild, and only if
  // some output is Template or a stream.
  if (index == 0) {
    ReadNames();
    Fit();
    Trim();
    Relabel();
  } else if (index == 1) {
    ReadNamesIfNeeded();
  } else {
    return;
  }
  const size_t named = NamedCount();
  for (size_t n = 0; n < named; ++n) m_outputs[n]->L2R_TriggerId(stamp);
  if (index == 0 && HasStreamOrTemplateOutput()) Recompile();
}

void CInstBusEnd::L2R_BusTriggerId(const std::string& name, int32_t stamp, int16_t) {
  ReadNamesIfNeeded();
  // Only members that have a stamp slot are considered. Each matching output fires at most once
  // per stamp, even when the same stamp arrives again.
  const size_t named = std::min(NamedCount(), m_triggerStamps.size());
  for (size_t n = 0; n < named; ++n) {
    if (m_names[n] != name || m_triggerStamps[n] == stamp) continue;
    m_triggerStamps[n] = stamp;
    m_outputs[n]->L2R_TriggerId(stamp);
  }
}

void CInstBusEnd::ReLinkStreamInputs() {
  ReadNames();
  Fit();
  Relabel();
}

void CInstBusEnd::OnOutputLinksChanged(int32_t) {
  // Any output link change refits, trims and relabels the outputs.
  ReadNamesIfNeeded();
  Fit();
  Trim();
  Relabel();
}

CConnectorOut* CInstBusEnd::GetOutputConnector(int16_t index) {
  if (index < 0) return nullptr;
  const auto i = static_cast<size_t>(index);
  if (i < m_outputs.size()) return m_outputs[i];
  // Pooled outputs stay reachable by index past the active outputs, as on the group.
  if (i < m_outputs.size() + m_pool.size()) return m_pool[i - m_outputs.size()];
  return nullptr;
}

void CInstBusEnd::LoadData(CArchive& ar, int32_t version) {
  const size_t count = LoadCountAndWidth(ar, version);
  // Loaded outputs are Template connectors in the member column. Each is created at its own index
  // and row.
  while (m_outputs.size() < count) {
    const int n = static_cast<int>(m_outputs.size());
    auto* c = new CConnectorOut(this, n, static_cast<int>(m_memberWidth), 2 * n + 3);
    c->SetType(kTemplate);
    m_outputs.push_back(c);
  }
}

void CInstBusEnd::ResizeInSchematic(float width, float) {
  const float w = std::max(DefaultMemberWidth() + 2.0f, std::isfinite(width) ? width : 0.0f) - 2.0f;
  m_memberWidth = std::min(w, kMaxMemberWidth);
  // Every output is placed again at its index, in the new column.
  for (size_t j = 0; j < m_outputs.size(); ++j) PlaceMember(m_outputs[j], j, static_cast<int>(m_memberWidth));
}

// Each generated pull passes the caller's stamp on to Bus() under the output's name. An index with
// no name answers the neutral value.
#define QX_BUS_END_PULL(RET, NAME, BUSPULL, NEUTRAL)                   \
  RET CInstBusEnd::NAME(int32_t stamp, int16_t index) {                \
    ReadNamesIfNeeded();                                               \
    const std::string* name = NameOf(index);                           \
    return name ? Bus()->BUSPULL(*name, stamp) : NEUTRAL;              \
  }
QX_BUS_END_PULL(float, R2L_GetFloat, R2L_BusGetFloat, 0.0f)
QX_BUS_END_PULL(int32_t, R2L_GetInt, R2L_BusGetInt, 0)
QX_BUS_END_PULL(CRectF*, R2L_GetArea, R2L_BusGetArea, nullptr)
QX_BUS_END_PULL(uint32_t*, R2L_GetColor, R2L_BusGetColor, nullptr)
QX_BUS_END_PULL(CIntArray*, R2L_GetIntArray, R2L_BusGetIntArray, nullptr)
QX_BUS_END_PULL(CFloatArray*, R2L_GetFloatArray, R2L_BusGetFloatArray, nullptr)
QX_BUS_END_PULL(CStringArray*, R2L_GetStringArray, R2L_BusGetStringArray, nullptr)
QX_BUS_END_PULL(float*, R2L_GetColourMatrix, R2L_BusGetColourMatrix, nullptr)
#undef QX_BUS_END_PULL

bool CInstBusEnd::R2L_GetBoolean(int32_t stamp, int16_t index) { return R2L_GetInt(stamp, index) != 0; }

void CInstBusEnd::R2L_GetString(std::string& out, int32_t stamp, int16_t index) {
  ReadNamesIfNeeded();
  out.clear();
  // The output is cleared first, so an unnamed index answers an empty text.
  if (const std::string* name = NameOf(index)) Bus()->R2L_BusGetString(out, *name, stamp);
}

Gdiplus::Pen* CInstBusEnd::R2L_GetPen(int32_t stamp, float widthFactor, int16_t index) {
  ReadNamesIfNeeded();
  const std::string* name = NameOf(index);
  return name ? Bus()->R2L_BusGetPen(*name, stamp, widthFactor) : nullptr;
}

void CInstBusEnd::R2L_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) {
  ReadNamesIfNeeded();
  if (const std::string* name = NameOf(index)) Bus()->R2L_BusGetPolyStreamEndPoints(*name, stamp, list);
}

int32_t CInstBusEnd::L2R_BusGetInputType(const std::string& name, int32_t stamp, int16_t) {
  ReadNamesIfNeeded();
  const int k = FindMember(name);
  // The answer is the downstream input type of the first output with the name, or 0 for an unknown
  // name.
  return k < 0 ? 0 : m_outputs[static_cast<size_t>(k)]->L2R_GetInputType(stamp);
}

void CInstBusEnd::L2R_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list,
                                                int16_t) {
  ReadNamesIfNeeded();
  const size_t named = NamedCount();
  // An empty name collects end points from every named output.
  for (size_t n = 0; n < named; ++n)
    if (name.empty() || m_names[n] == name) m_outputs[n]->L2R_GetPolyStreamEndPoints(stamp, list);
}

void CInstBusEnd::L2R_BusOffsetChange(const std::string& name, int32_t stamp, CInst* origin, int16_t) {
  ReadNamesIfNeeded();
  const size_t named = NamedCount();
  for (size_t n = 0; n < named; ++n)
    if (m_names[n] == name) m_outputs[n]->L2R_OffsetChange(stamp, origin);
}

void CInstBusEnd::L2R_BusReLink(const std::string&, int32_t stamp, int16_t) {
  // The name is ignored. Every output that is a float stream relinks.
  for (CConnectorOut* out : m_outputs)
    if (InCategory(out->GetType(), ConnectorTypeCategory::FloatStream)) out->L2R_StreamReLink(stamp, false);
}

bool CInstBusEnd::L2R_StreamIsActive(int32_t stamp, int16_t) {
  // The answer is cached per stamp. It is true as soon as one Template or float-stream output
  // reports that it is active.
  if (stamp == m_activityPass) return m_active;
  m_activityPass = stamp;
  m_active = false;
  for (CConnectorOut* out : m_outputs) {
    const int t = out->GetType();
    if ((t == kTemplate || InCategory(t, ConnectorTypeCategory::FloatStream)) && out->L2R_StreamIsActive(stamp))
      return m_active = true;
  }
  return false;
}

// ---- the bus end in stream code ----

void CInstBusEnd::R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t index) {
  ReadNamesIfNeeded();
  // Offsets are reserved once per stamp, and only for a named index. The reservation is 32 plus 32
  // per stream output, starting at the offset passed in. For example, offset 100 with two stream
  // outputs leaves m_tempOffset at 100 and offset at 196. Then every named member of the group
  // allocates after that.
  if (!NameOf(index) || stamp == m_allocatePass) return;
  m_allocatePass = stamp;
  m_tempOffset = offset;
  int32_t streams = 0;
  for (CConnectorOut* out : m_outputs)
    if (InCategory(out->GetType(), ConnectorTypeCategory::AnyStream)) ++streams;
  offset = m_tempOffset + 32 + 32 * streams;
  Bus()->R2L_BusAllocateOffsets("", stamp, offset);
}

// An output's slot is m_tempOffset + 32 + 32 × the number of stream outputs before it. For index 2
// with outputs 0 and 1 both streams, that is m_tempOffset + 96. It relies on the same m_tempOffset
// as R2L_AllocateOffsets.
int32_t CInstBusEnd::R2L_GetOffset(int32_t, int16_t index) {
  if (index < 0 || static_cast<size_t>(index) >= NamedCount()) return 0;
  int32_t before = 0;
  for (size_t j = 0; j < static_cast<size_t>(index); ++j)
    if (InCategory(m_outputs[j]->GetType(), ConnectorTypeCategory::AnyStream)) ++before;
  return m_tempOffset + 32 + 32 * before;
}

void CInstBusEnd::R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t index) {
  ReadNamesIfNeeded();
  const std::string* name = NameOf(index);
  if (!name) return;
  // The group's member is compiled first. Then two snippets follow: a read from the member's
  // offset and a store to this output's slot. Both snippets are chosen by the output's stream
  // value kind and bound to m_tempOffset as "tmp". A missing snippet is skipped.
  Bus()->R2L_BusCompile(*name, stamp, stage, code, codeSize);
  const int kind = StreamValueKind(m_outputs[static_cast<size_t>(index)]->GetType());
  const int read = kind == kStreamDouble ? 14 : kind == kStreamBool ? 18 : 10;
  const int store = kind == kStreamDouble ? 31 : kind == kStreamBool ? 32 : 30;
  const int32_t source = Bus()->R2L_BusGetOffset(*name, stamp);
  const int32_t own = R2L_GetOffset(stamp, index);
  for (const auto& [number, io] : {std::pair{read, source}, std::pair{store, own}}) {
    std::unique_ptr<CCompiledCode> snippet = GetBuiltinSnippetClone(number);
    if (!snippet) continue;
    snippet->BindVarOffset("io", io);
    snippet->BindVarOffset("tmp", m_tempOffset);
    AppendStageCode(snippet.get(), stage, code, codeSize);
  }
}

void CInstBusEnd::R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t index) {
  // The sound process is set before the name check, so it is kept even for an unnamed index.
  SetSoundProcess(process);
  ReadNamesIfNeeded();
  if (const std::string* name = NameOf(index)) Bus()->R2L_BusInitData(*name, stamp, process);
}

void CInstBusEnd::R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t index) {
  ReadNamesIfNeeded();
  const std::string* name = NameOf(index);
  if (!name) return;
  // The name is passed only when the setup resets. Otherwise an empty name is passed, which the
  // group treats as an unnamed pass over every named member.
  Bus()->R2L_BusInitSound(setup && setup->reset ? *name : std::string(), stamp, setup);
}

void CInstBusEnd::R2L_SetInOutType(int32_t stamp, int32_t type, int16_t index) {
  // Types are set once per stamp. If no names are known but the names input is linked, the names
  // are read and the outputs rebuilt before the type is forwarded to the group's member.
  if (stamp == m_setTypePass) return;
  m_setTypePass = stamp;
  if (index >= 0 && static_cast<size_t>(index) < m_outputs.size()) m_outputs[static_cast<size_t>(index)]->SetType(type);
  if (m_names.empty() && m_inputs[0]->IsLinked()) {
    ReadNames();
    Fit();
    Relabel();
  }
  if (const std::string* name = NameOf(index)) Bus()->R2L_BusSetInOutType(*name, stamp, type);
}
