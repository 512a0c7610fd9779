#include "model/module_io.h"

#include <algorithm>
#include <utility>

#include "engine/synth.h"
#include "model/connector.h"
#include "model/link.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "symbols/connector_types.h"

namespace {

constexpr int kModuleInputId = 138;
constexpr int kModuleOutputId = 139;
constexpr int kTemplate = static_cast<int>(ConnectorType::Template);
constexpr int kStream = static_cast<int>(ConnectorType::Stream);
constexpr int kStreamBoolean = static_cast<int>(ConnectorType::StreamBoolean);
constexpr int kStreamDouble = static_cast<int>(ConnectorType::StreamDouble);

struct IdType {
  int id;
  int type;
};

// The typed ids of older schematics and the connector type each fixes.
constexpr IdType kInputIds[] = {{2, 1},   {3, 2},   {91, 3},  {73, 4},   {23, 5},   {75, 6},   {60, 7},
                                {82, 8},  {112, 9}, {80, 13}, {114, 16}, {135, 21}, {122, 0}, {138, kTemplate}};
constexpr IdType kOutputIds[] = {{4, 1},  {5, 2},   {92, 3},   {74, 4},   {24, 5},   {9, 6},   {10, 6},  {76, 6},
                                 {61, 7}, {83, 8},  {113, 9},  {81, 13},  {115, 16}, {136, 21}, {123, 0}, {139, kTemplate}};

template <size_t N>
int TypeForId(const IdType (&table)[N], int id) {
  for (const IdType& e : table) {
    if (e.id == id) return e.type;
  }
  return -1;
}

// Connector type numbers no longer in use, as stored records may still carry them.
int RenumberStoredType(int type) {
  switch (type) {
    case 19: return 0;
    case 10: return static_cast<int>(ConnectorType::FloatArray);
    case 26: return static_cast<int>(ConnectorType::Poly);
    default: return type;
  }
}

// The flags a type setter writes.
uint8_t FlagsForType(int type) {
  switch (type) {
    case kStream: return kPortTyped | kPortFloatStream;
    case kStreamBoolean: return kPortTyped | kPortBooleanStream;
    case kStreamDouble: return kPortTyped | kPortDoubleStream;
    case kTemplate: return 0;
    default: return kPortTyped;
  }
}

uint8_t FamilyBit(int type) {
  const auto t = static_cast<uint32_t>(type);
  if (IsTypeInCategory(t, ConnectorTypeCategory::FloatStream)) return kPortFloatStream;
  if (IsTypeInCategory(t, ConnectorTypeCategory::BooleanStream)) return kPortBooleanStream;
  if (IsTypeInCategory(t, ConnectorTypeCategory::DoubleStream)) return kPortDoubleStream;
  return 0;
}

bool IsPlainStream(int t) { return t == kStream || t == kStreamBoolean || t == kStreamDouble; }

// The generic stream type a family bit stands for (0 without one), tested in bit order.
int FamilyType(uint8_t flags) {
  if (flags & kPortFloatStream) return kStream;
  if (flags & kPortBooleanStream) return kStreamBoolean;
  if (flags & kPortDoubleStream) return kStreamDouble;
  return 0;
}

// The type a copy's setter is given: Template for an untyped original, the generic stream type
// of its family, or 0 (keep the loaded type).
int DuplicateType(uint8_t flags) {
  if (!(flags & kPortTyped)) return kTemplate;
  return FamilyType(flags);
}

bool IsFixed(uint8_t flags, uint8_t familyBit, int type, ConnectorTypeCategory category) {
  return (flags & kPortTyped) && !(flags & familyBit) && IsTypeInCategory(static_cast<uint32_t>(type), category);
}

// The index test's report: "Class::Operation> m_inIndex==-1".
void ReportNoIndex(const char* cls, const char* op, const char* field) {
  std::string text = std::string(cls) + "::";
  if (std::string_view(op).starts_with("R2L_PresetFloatAutomation")) text += "]";
  text += op;
  text += "> ";
  text += field;
  text += "==-1";
  AfxMessageBox(text.c_str());
}

template <class Connector>
void InsertAt(std::vector<Connector>& list, int32_t index, Connector value) {
  const size_t at = std::min(static_cast<size_t>(index), list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), value);
}

}  // namespace

int ModuleInputTypeForId(int typeId) { return TypeForId(kInputIds, typeId); }
int ModuleOutputTypeForId(int typeId) { return TypeForId(kOutputIds, typeId); }

// ---- CInstAllIn ----

CInst* CInstAllIn::Create(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) {
  auto* c = new CInstAllIn(typeId, engine, parent, x, y);
  if (parent) {
    const int index = static_cast<int>(parent->ModuleInputs().size());
    c->m_inIndex = index;
    auto* connector = new CConnectorIn(parent, index, -1, 2 * (index + 1));
    connector->SetType(c->m_outputs[0]->GetType());
    parent->Inputs().push_back(connector);
    parent->ModuleInputs().push_back(c);
  }
  return c;
}

CInstAllIn::CInstAllIn(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(kModuleInputId, engine, parent, x, y), m_createdTypeId(typeId) {
  const int type = ModuleInputTypeForId(typeId);
  if (typeId != kModuleInputId && type >= 0 && !m_outputs.empty()) {
    m_outputs[0]->SetType(type);
    m_flags = kPortTyped;
    ResolveInParent();
  }
}

// A module connector remembered from a removal belongs to nobody else any more: it goes with
// its suspended links, which the connector deletes while it is still whole.
CInstAllIn::~CInstAllIn() { delete m_remembered; }


CConnectorIn* CInstAllIn::ModuleConnector() const {
  if (!m_parent || m_inIndex < 0 || static_cast<size_t>(m_inIndex) >= m_parent->GetInputCount()) return nullptr;
  return m_parent->Inputs()[static_cast<size_t>(m_inIndex)];
}

void CInstAllIn::ResolveInParent() {
  if (m_parent && m_parent->GetParent()) m_parent->ResolveInputStreamTypes();
}

void CInstAllIn::LoadData(CArchive& ar, int32_t version) {
  int32_t type = 0;
  uint8_t flags = 0;
  std::string name;
  if (version >= 145) {
    ar >> type >> flags >> name;
  } else {
    if (m_createdTypeId != kModuleInputId) return;  // the type came from the id
    uint8_t storedType;
    ar >> storedType;
    type = storedType;
    if (version >= 6) {
      ar >> flags;
      if (version < 60 && flags != 0) flags = kPortTyped;
    }
    if (version >= 11) ar >> name;
    if (version < 127 && !name.empty()) std::swap(name, m_label);
  }
  if (!m_outputs.empty()) m_outputs[0]->SetType(RenumberStoredType(type));
  m_flags = flags;
  m_connectorName = std::move(name);
}

void CInstAllIn::SaveData(CArchive& ar) {
  ar << static_cast<int32_t>(m_outputs.empty() ? 0 : m_outputs[0]->GetType()) << m_flags << m_connectorName;
}

CInst* CInstAllIn::Duplicate(CInstCustom* target) {
  CInst* copy = CInst::Duplicate(target);
  if (auto* c = dynamic_cast<CInstAllIn*>(copy)) {
    if (const int t = DuplicateType(m_flags)) c->SetOutputType(0, t);
  }
  return copy;
}

void CInstAllIn::RemoveFromSchematic() {
  CInst::RemoveFromSchematic();
  CInstCustom* p = m_parent;
  if (!p || m_inIndex < 0 || static_cast<size_t>(m_inIndex) >= p->GetInputCount()) return;
  const auto at = static_cast<std::ptrdiff_t>(m_inIndex);
  m_remembered = p->Inputs()[static_cast<size_t>(at)];
  m_remembered->SuspendLinks();
  p->Inputs().erase(p->Inputs().begin() + at);
  if (static_cast<size_t>(at) < p->ModuleInputs().size()) p->ModuleInputs().erase(p->ModuleInputs().begin() + at);
  p->RebuildModuleConnectors();
}

void CInstAllIn::InsertIntoSchematic() {
  CInstCustom* p = m_parent;
  if (p && m_inIndex >= 0 && m_remembered) {
    InsertAt(p->Inputs(), m_inIndex, m_remembered);
    InsertAt(p->ModuleInputs(), m_inIndex, this);
    p->RebuildModuleConnectors();
    m_remembered->ResumeLinks();
    m_remembered = nullptr;
  }
  CInst::InsertIntoSchematic();
}

bool CInstAllIn::IsOutputTemplate(int16_t index) {
  if (index != 0 || m_outputs.empty()) return CInst::IsOutputTemplate(index);
  return m_outputs[0]->GetType() == kTemplate || !(m_flags & kPortTyped);
}

bool CInstAllIn::IsOutputStream(int16_t index) {
  if (index != 0 || m_outputs.empty()) return CInst::IsOutputStream(index);
  return m_outputs[0]->GetType() == kStream || (m_flags & kPortFloatStream);
}

bool CInstAllIn::IsOutputStreamBoolean(int16_t index) {
  if (index != 0 || m_outputs.empty()) return CInst::IsOutputStreamBoolean(index);
  return m_outputs[0]->GetType() == kStreamBoolean || (m_flags & kPortBooleanStream);
}

bool CInstAllIn::IsOutputStreamDouble(int16_t index) {
  if (index != 0 || m_outputs.empty()) return CInst::IsOutputStreamDouble(index);
  return m_outputs[0]->GetType() == kStreamDouble || (m_flags & kPortDoubleStream);
}

bool CInstAllIn::IsFixedFloatStream() {
  return !m_outputs.empty() && IsFixed(m_flags, kPortFloatStream, m_outputs[0]->GetType(), ConnectorTypeCategory::FloatMonoPoly);
}

bool CInstAllIn::IsFixedBooleanStream() {
  return !m_outputs.empty() &&
         IsFixed(m_flags, kPortBooleanStream, m_outputs[0]->GetType(), ConnectorTypeCategory::BooleanMonoPoly);
}

bool CInstAllIn::IsFixedDoubleStream() {
  return !m_outputs.empty() && IsFixed(m_flags, kPortDoubleStream, m_outputs[0]->GetType(), ConnectorTypeCategory::DoubleMonoPoly);
}

void CInstAllIn::GetOutputTypeChoices(std::vector<int32_t>& choices, int32_t index) {
  choices = index == 0 ? GetSelectableConnectorTypes() : std::vector<int32_t>{};
}

void CInstAllIn::SetOutputType(int32_t index, int32_t type) {
  m_flags = FlagsForType(type);
  CConnectorOut* out = GetOutputConnector(0);
  if (type == kTemplate && index == 0 && out) {
    if (const int32_t linked = out->L2R_GetInputType(NewEventStamp())) type = linked;
  }
  CInst::SetOutputType(index, type);
  if (IsPlainStream(type) && index == 0 && out) {
    out->L2R_ReLink(NewEventStamp());
    if (out->GetType() == type) {
      if (CConnectorIn* m = ModuleConnector()) m->R2L_SetInOutType(NewEventStamp(), type);
    }
  }
  ResolveInParent();
}

void CInstAllIn::OnOutputLinksChanged(int32_t) {
  CConnectorOut* out = GetOutputConnector(0);
  if (!out) return;
  if (out->GetType() == kTemplate) {
    const int32_t a = out->L2R_GetInputType(NewEventStamp());
    if (a != 0 && a != kTemplate) {
      out->SetType(a);
      m_flags = static_cast<uint8_t>(m_flags | FamilyBit(a));
    }
  } else if (!out->IsLinked()) {
    CConnectorIn* m = ModuleConnector();
    if (const int g = FamilyType(m_flags)) {
      out->SetType(g);
      if (m) {
        m->SetType(g);
        m->R2L_SetInOutType(NewEventStamp(), g);
      }
    } else if (!(m_flags & kPortTyped) && !(m && m->IsLinked())) {
      out->SetType(kTemplate);
      m_flags = 0;
    }
  }
  ResolveInParent();
}

void CInstAllIn::R2L_SetInOutType(int32_t stamp, int32_t type, int16_t index) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_SetInOutType", "m_inIndex");
    return;
  }
  CConnectorOut* out = GetOutputConnector(index);
  if (!out) return;
  const int c = out->GetType();
  int t = type;
  if (c == kStream || (m_flags & kPortFloatStream)) {
    // used unchanged
  } else if (c == kStreamBoolean || (m_flags & kPortBooleanStream)) {
    t = t == 5 ? 25 : t == 6 ? 31 : (t == 25 || t == 31) ? t : kStreamBoolean;
  } else if (c == kStreamDouble || (m_flags & kPortDoubleStream)) {
    t = t == 5 ? 46 : t == 6 ? 47 : (t == 46 || t == 47 || t == 48) ? t : kStreamDouble;
  } else {
    return;
  }
  out->SetType(t);
  if (CConnectorIn* m = ModuleConnector()) {
    m->SetType(t);
    m->R2L_SetInOutType(stamp, t);
  }
}

void CInstAllIn::R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_InitData", "m_inIndex");
    return;
  }
  SetSoundProcess(process);
  if (CConnectorIn* m = ModuleConnector()) m->R2L_InitData(stamp, process);
}

CInstModuleGui* CInstAllIn::R2L_GetModuleGui(int32_t stamp, int16_t) {
  CConnectorIn* m = ModuleConnector();
  return m ? m->R2L_GetModuleGui(stamp) : nullptr;
}

// Every other pull leaves the module through the module input connector.
#define QX_PULL(RULE, B, RET, NAME, CP, CA, IP, IA, NEUTRAL)      \
  QX_UNLESS(QX_ALLIN_OWN_, NAME)(RET CInstAllIn::NAME IP {       \
    if (m_inIndex == -1) {                                       \
      ReportNoIndex("CInstAllIn", #NAME, "m_inIndex");           \
      return NEUTRAL;                                            \
    }                                                            \
    CConnectorIn* qxModule = ModuleConnector();                  \
    if (!qxModule) return NEUTRAL;                               \
    return qxModule->NAME CA;                                    \
  })
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "model/inst_ops.inc"
#pragma GCC diagnostic pop
#undef QX_PULL

// ---- CInstAllOut ----

CInst* CInstAllOut::Create(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) {
  auto* c = new CInstAllOut(typeId, engine, parent, x, y);
  if (parent) {
    const int index = static_cast<int>(parent->ModuleOutputs().size());
    c->m_outIndex = index;
    auto* connector = new CConnectorOut(parent, index, 5, 2 * (index + 1));
    connector->SetType(c->m_inputs[0]->GetType());
    parent->Outputs().push_back(connector);
    parent->ModuleOutputs().push_back(c);
  }
  return c;
}

CInstAllOut::CInstAllOut(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(kModuleOutputId, engine, parent, x, y), m_createdTypeId(typeId) {
  const int type = ModuleOutputTypeForId(typeId);
  if (typeId != kModuleOutputId && type >= 0 && !m_inputs.empty()) {
    m_inputs[0]->SetType(type);
    m_flags = kPortTyped;
    ResolveInParent();
  }
  RegisterInSynthList();
}

CInstAllOut::~CInstAllOut() {
  delete m_remembered;
}


CConnectorOut* CInstAllOut::ModuleConnector() const {
  if (!m_parent || m_outIndex < 0 || static_cast<size_t>(m_outIndex) >= m_parent->GetOutputCount()) return nullptr;
  return m_parent->Outputs()[static_cast<size_t>(m_outIndex)];
}

void CInstAllOut::ResolveInParent() {
  if (m_parent && m_parent->GetParent()) m_parent->ResolveOutputStreamTypes();
}

void CInstAllOut::LoadData(CArchive& ar, int32_t version) {
  if (version < 145) {
    // Older records kept the connector name behind a marker in the label.
    static constexpr std::string_view kMarker = "{$ss$}";
    const size_t at = m_label.find(kMarker);
    if (at != std::string::npos) {
      m_connectorName = m_label.substr(at + kMarker.size());
      m_label.erase(at);
    }
  }
  int32_t type = 0;
  uint8_t flags = 0;
  if (version >= 145) {
    std::string name;
    ar >> type >> flags >> name;
    m_connectorName = std::move(name);
  } else {
    if (m_createdTypeId != kModuleOutputId) return;
    ar >> type;
    if (version >= 6) {
      ar >> flags;
      if (version < 60) flags = flags != 0 ? kPortTyped : 0;
    }
  }
  if (!m_inputs.empty()) m_inputs[0]->SetType(RenumberStoredType(type));
  m_flags = flags;
}

void CInstAllOut::SaveData(CArchive& ar) {
  ar << static_cast<int32_t>(m_inputs.empty() ? 0 : m_inputs[0]->GetType()) << m_flags << m_connectorName;
}

CInst* CInstAllOut::Duplicate(CInstCustom* target) {
  CInst* copy = CInst::Duplicate(target);
  if (auto* c = dynamic_cast<CInstAllOut*>(copy)) {
    if (const int t = DuplicateType(m_flags)) c->SetInputType(0, t);
  }
  return copy;
}

void CInstAllOut::RemoveFromSchematic() {
  CInst::RemoveFromSchematic();
  CInstCustom* p = m_parent;
  if (!p || m_outIndex < 0 || static_cast<size_t>(m_outIndex) >= p->GetOutputCount()) return;
  const auto at = static_cast<std::ptrdiff_t>(m_outIndex);
  m_remembered = p->Outputs()[static_cast<size_t>(at)];
  m_remembered->SuspendLinks();
  p->Outputs().erase(p->Outputs().begin() + at);
  if (static_cast<size_t>(at) < p->ModuleOutputs().size()) p->ModuleOutputs().erase(p->ModuleOutputs().begin() + at);
  p->RebuildModuleConnectors();
}

void CInstAllOut::InsertIntoSchematic() {
  CInstCustom* p = m_parent;
  if (p && m_outIndex >= 0 && m_remembered) {
    InsertAt(p->Outputs(), m_outIndex, m_remembered);
    InsertAt(p->ModuleOutputs(), m_outIndex, this);
    p->RebuildModuleConnectors();
    m_remembered->ResumeLinks();
    m_remembered = nullptr;
  }
  CInst::InsertIntoSchematic();
}

void CInstAllOut::ReLinkStreamInputs() {
  if (!GetSynth()) return;
  if (IsFixedStream()) L2R_ReLink(NewEventStamp(), 0);
}

bool CInstAllOut::IsInputTemplate(int16_t index) {
  if (index != 0 || m_inputs.empty()) return CInst::IsInputTemplate(index);
  return m_inputs[0]->GetType() == kTemplate || !(m_flags & kPortTyped);
}

bool CInstAllOut::IsInputStream(int16_t index) {
  if (index != 0 || m_inputs.empty()) return CInst::IsInputStream(index);
  return m_inputs[0]->GetType() == kStream || (m_flags & kPortFloatStream);
}

bool CInstAllOut::IsInputStreamBoolean(int16_t index) {
  if (index != 0 || m_inputs.empty()) return CInst::IsInputStreamBoolean(index);
  return m_inputs[0]->GetType() == kStreamBoolean || (m_flags & kPortBooleanStream);
}

bool CInstAllOut::IsInputStreamDouble(int16_t index) {
  if (index != 0 || m_inputs.empty()) return CInst::IsInputStreamDouble(index);
  return m_inputs[0]->GetType() == kStreamDouble || (m_flags & kPortDoubleStream);
}

bool CInstAllOut::IsFixedFloatStream() {
  return !m_inputs.empty() && IsFixed(m_flags, kPortFloatStream, m_inputs[0]->GetType(), ConnectorTypeCategory::FloatMonoPoly);
}

bool CInstAllOut::IsFixedBooleanStream() {
  return !m_inputs.empty() && IsFixed(m_flags, kPortBooleanStream, m_inputs[0]->GetType(), ConnectorTypeCategory::BooleanMonoPoly);
}

bool CInstAllOut::IsFixedDoubleStream() {
  return !m_inputs.empty() && IsFixed(m_flags, kPortDoubleStream, m_inputs[0]->GetType(), ConnectorTypeCategory::DoubleMonoPoly);
}

void CInstAllOut::GetInputTypeChoices(std::vector<int32_t>& choices, int32_t index) {
  choices = index == 0 ? GetSelectableConnectorTypes() : std::vector<int32_t>{};
}

void CInstAllOut::SetInputType(int32_t index, int32_t type) {
  CInst::SetInputType(index, type);
  m_flags = FlagsForType(type);
  if (IsPlainStream(type)) {
    if (CConnectorOut* m = ModuleConnector()) m->L2R_ReLink(NewEventStamp());
  } else if (type == kTemplate && index == 0 && !m_inputs.empty()) {
    if (const int source = m_inputs[0]->GetSourceType()) m_inputs[0]->SetType(source);
  }
  ResolveInParent();
}

void CInstAllOut::ApplyInputType(int32_t index, int32_t type, bool updateFlags) {
  if (CConnectorIn* in = GetInputConnector(static_cast<int16_t>(index))) in->SetType(type);
  if (updateFlags) m_flags = FlagsForType(type);
  if (IsPlainStream(type)) {
    if (CConnectorOut* m = ModuleConnector()) m->L2R_ReLink(NewEventStamp());
  } else if (type == kTemplate && index == 0 && !m_inputs.empty()) {
    if (const int source = m_inputs[0]->GetSourceType()) m_inputs[0]->SetType(source);
  }
  ResolveInParent();
}

void CInstAllOut::OnInputLinksChanged(int32_t) {
  CConnectorIn* in = GetInputConnector(0);
  if (!in) return;
  if (in->GetType() == kTemplate) {
    const int a = in->GetSourceType();
    if (a != 0 && a != kTemplate) {
      in->SetType(a);
      m_flags = static_cast<uint8_t>(m_flags | FamilyBit(a));
    }
  } else if (!(m_flags & kPortTyped) && !in->IsLinked()) {
    CConnectorOut* m = ModuleConnector();
    if (!(m && m->IsLinked())) {
      in->SetType(kTemplate);
      m_flags = 0;
    }
  }
  ResolveInParent();
}

void CInstAllOut::L2R_ReLink(int32_t stamp, int16_t) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_ReLink", "m_outIndex");
    return;
  }
  if (!IsNewEventStamp(stamp, m_lastRelinkStamp)) return;
  if (IsFixedStream()) {
    // A fixed stream type stops the re-link at the boundary and resolves inward.
    if (CConnectorIn* in = GetInputConnector(0)) in->R2L_SetInOutType(NewEventStamp(), in->GetType());
    return;
  }
  if (CConnectorOut* m = ModuleConnector()) m->L2R_ReLink(stamp);
}

bool CInstAllOut::L2R_StreamIsActive(int32_t pass, int16_t) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_StreamIsActive", "m_outIndex");
    return false;
  }
  if (pass != m_streamActiveStamp) {
    CConnectorOut* m = ModuleConnector();
    m_streamActive = m && m->L2R_StreamIsActive(pass);
    m_streamActiveStamp = pass;
  }
  return m_streamActive;
}

void CInstAllOut::R2L_SetInOutType(int32_t stamp, int32_t type, int16_t) {
  if (m_outIndex == -1) return;
  if (!IsNewEventStamp(stamp, m_typeStamp)) return;
  CConnectorIn* in = GetInputConnector(0);
  if (!in) return;
  if (!IsPlainStream(in->GetType()) && !(m_flags & (kPortFloatStream | kPortBooleanStream | kPortDoubleStream))) return;
  in->SetType(type);
  if (CConnectorOut* m = ModuleConnector()) m->SetType(type);
  in->R2L_SetInOutType(stamp, type);
}

void CInstAllOut::T_Event(CTimedEventBase* event, int32_t) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "T_Event", "m_outIndex");
    return;
  }
  if (CConnectorOut* m = ModuleConnector()) m->T_Event(event);
}

// Every other push leaves the module through the module output connector.
#define QX_PUSH(RULE, B, RET, NAME, CP, CA, IP, IA, NEUTRAL)      \
  QX_UNLESS(QX_ALLOUT_OWN_, NAME)(RET CInstAllOut::NAME IP {     \
    if (m_outIndex == -1) {                                      \
      ReportNoIndex("CInstAllOut", #NAME, "m_outIndex");         \
      return NEUTRAL;                                            \
    }                                                            \
    CConnectorOut* qxModule = ModuleConnector();                 \
    if (!qxModule) return NEUTRAL;                               \
    return qxModule->NAME CA;                                    \
  })
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "model/inst_ops.inc"
#pragma GCC diagnostic pop
#undef QX_PUSH
