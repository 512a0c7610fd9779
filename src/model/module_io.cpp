#include "model/module_io.h"

#include <algorithm>
#include <utility>

#include "model/connector.h"
#include "model/link.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "port_types.h"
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
  if (!m_outputs.empty()) m_outputs[0]->SetType(porttype::RenumberStoredType(type));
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
      m_flags = static_cast<uint8_t>(m_flags | porttype::FamilyBit(a));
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
// ---- BEGIN generated: module-input (tools/opsgen/opsgen.py from model/inst_ops.inc; do not edit) ----
// clang-format off
CSchematicControlArea* CInstAllIn::R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetWndArea", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetWndArea(stamp, area, factor);
}

void CInstAllIn::R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_AllocateOffsets", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_AllocateOffsets(stamp, offset);
}

void CInstAllIn::R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusAllocateOffsets", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_BusAllocateOffsets(name, stamp, offset);
}

void CInstAllIn::R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_Compile", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_Compile(stamp, stage, code, codeSize);
}

void CInstAllIn::R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusCompile", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_BusCompile(name, stamp, stage, code, codeSize);
}

void CInstAllIn::R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_InitSound", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_InitSound(stamp, setup);
}

void CInstAllIn::R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusInitData", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_BusInitData(name, stamp, process);
}

void CInstAllIn::R2L_BusInitSound(const std::string& name, int32_t stamp, CPolyVoiceSetup* setup, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusInitSound", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_BusInitSound(name, stamp, setup);
}

int32_t CInstAllIn::R2L_GetOffset(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetOffset", "m_inIndex");
    return 0;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return 0;
  return to->R2L_GetOffset(stamp);
}

int32_t CInstAllIn::R2L_BusGetOffset(const std::string& name, int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusGetOffset", "m_inIndex");
    return 0;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return 0;
  return to->R2L_BusGetOffset(name, stamp);
}

void CInstAllIn::R2L_CaptureMouse(int32_t stamp, CLink* /*link*/, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_CaptureMouse", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_CaptureMouse(stamp);
}

void CInstAllIn::R2L_ReleaseMouse(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_ReleaseMouse", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_ReleaseMouse(stamp);
}

bool CInstAllIn::R2L_GetBoolean(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetBoolean", "m_inIndex");
    return false;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return false;
  return to->R2L_GetBoolean(stamp);
}

int32_t CInstAllIn::R2L_GetInt(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetInt", "m_inIndex");
    return 0;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return 0;
  return to->R2L_GetInt(stamp);
}

float CInstAllIn::R2L_GetFloat(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetFloat", "m_inIndex");
    return 0.0f;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return 0.0f;
  return to->R2L_GetFloat(stamp);
}

void CInstAllIn::R2L_GetString(std::string& out, int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetString", "m_inIndex");
    return out.clear();
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return out.clear();
  return to->R2L_GetString(out, stamp);
}

CRectF* CInstAllIn::R2L_GetArea(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetArea", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetArea(stamp);
}

Gdiplus::StringFormat* CInstAllIn::R2L_GetStringFormat(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetStringFormat", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetStringFormat(stamp);
}

CPointArray* CInstAllIn::R2L_GetPointArray(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetPointArray", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetPointArray(stamp);
}

uint32_t* CInstAllIn::R2L_GetColor(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetColor", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetColor(stamp);
}

Gdiplus::Pen* CInstAllIn::R2L_GetPen(int32_t stamp, float widthFactor, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetPen", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetPen(stamp, widthFactor);
}

Gdiplus::Font* CInstAllIn::R2L_GetFont(int32_t stamp, float sizeFactor, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetFont", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetFont(stamp, sizeFactor);
}

Gdiplus::Bitmap* CInstAllIn::R2L_GetBitmap(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetBitmap", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetBitmap(stamp);
}

CFrame* CInstAllIn::R2L_GetFrame(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetFrame", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetFrame(stamp);
}

MemoryBlock* CInstAllIn::R2L_GetMem(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetMem", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetMem(stamp);
}

CIntArray* CInstAllIn::R2L_GetIntArray(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetIntArray", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetIntArray(stamp);
}

CFloatArray* CInstAllIn::R2L_GetFloatArray(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetFloatArray", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetFloatArray(stamp);
}

CStringArray* CInstAllIn::R2L_GetStringArray(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetStringArray", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetStringArray(stamp);
}

CBitmapArray* CInstAllIn::R2L_GetBitmapArray(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetBitmapArray", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetBitmapArray(stamp);
}

CMemArray* CInstAllIn::R2L_GetMemArray(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetMemArray", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetMemArray(stamp);
}

float CInstAllIn::R2L_BusGetFloat(const std::string& name, int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusGetFloat", "m_inIndex");
    return 0.0f;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return 0.0f;
  return to->R2L_BusGetFloat(name, stamp);
}

int32_t CInstAllIn::R2L_BusGetInt(const std::string& name, int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusGetInt", "m_inIndex");
    return 0;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return 0;
  return to->R2L_BusGetInt(name, stamp);
}

void CInstAllIn::R2L_BusGetString(std::string& out, const std::string& name, int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusGetString", "m_inIndex");
    return out.clear();
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return out.clear();
  return to->R2L_BusGetString(out, name, stamp);
}

CRectF* CInstAllIn::R2L_BusGetArea(const std::string& name, int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusGetArea", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_BusGetArea(name, stamp);
}

uint32_t* CInstAllIn::R2L_BusGetColor(const std::string& name, int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusGetColor", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_BusGetColor(name, stamp);
}

Gdiplus::Pen* CInstAllIn::R2L_BusGetPen(const std::string& name, int32_t stamp, float widthFactor, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusGetPen", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_BusGetPen(name, stamp, widthFactor);
}

CIntArray* CInstAllIn::R2L_BusGetIntArray(const std::string& name, int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusGetIntArray", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_BusGetIntArray(name, stamp);
}

CFloatArray* CInstAllIn::R2L_BusGetFloatArray(const std::string& name, int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusGetFloatArray", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_BusGetFloatArray(name, stamp);
}

CStringArray* CInstAllIn::R2L_BusGetStringArray(const std::string& name, int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusGetStringArray", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_BusGetStringArray(name, stamp);
}

CInstCustom* CInstAllIn::R2L_GetInstCustom(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetInstCustom", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetInstCustom(stamp);
}

void CInstAllIn::R2L_Invalidate(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_Invalidate", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_Invalidate(stamp);
}

void CInstAllIn::R2L_InvalidateArea(int32_t stamp, const CRectF& area, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_InvalidateArea", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_InvalidateArea(stamp, area);
}

void CInstAllIn::R2L_PresetFloatAutomation(int32_t parameter, float value, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_PresetFloatAutomation", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_PresetFloatAutomation(parameter, value);
}

void CInstAllIn::R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_PresetFloatAutomationRecording", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_PresetFloatAutomationRecording(parameter, recording);
}

CRectF* CInstAllIn::R2L_GetViewArea(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetViewArea", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetViewArea(stamp);
}

void CInstAllIn::R2L_BusSetInOutType(const std::string& name, int32_t stamp, int32_t type, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusSetInOutType", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_BusSetInOutType(name, stamp, type);
}

float* CInstAllIn::R2L_GetColourMatrix(int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetColourMatrix", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_GetColourMatrix(stamp);
}

float* CInstAllIn::R2L_BusGetColourMatrix(const std::string& name, int32_t stamp, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusGetColourMatrix", "m_inIndex");
    return nullptr;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return nullptr;
  return to->R2L_BusGetColourMatrix(name, stamp);
}

void CInstAllIn::R2L_BusGetNames(int32_t stamp, CStringArray& names, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusGetNames", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_BusGetNames(stamp, names);
}

void CInstAllIn::R2L_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_GetPolyStreamEndPoints", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_GetPolyStreamEndPoints(stamp, list);
}

void CInstAllIn::R2L_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list, int16_t /*index*/) {
  if (m_inIndex == -1) {
    ReportNoIndex("CInstAllIn", "R2L_BusGetPolyStreamEndPoints", "m_inIndex");
    return;
  }
  CConnectorIn* to = ModuleConnector();
  if (!to) return;
  return to->R2L_BusGetPolyStreamEndPoints(name, stamp, list);
}
// clang-format on
// ---- END generated: module-input ----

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
  if (!m_inputs.empty()) m_inputs[0]->SetType(porttype::RenumberStoredType(type));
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
      m_flags = static_cast<uint8_t>(m_flags | porttype::FamilyBit(a));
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
// ---- BEGIN generated: module-output (tools/opsgen/opsgen.py from model/inst_ops.inc; do not edit) ----
// clang-format off
CMousePositionInfo* CInstAllOut::L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_GetMousePositionInfo", "m_outIndex");
    return nullptr;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return nullptr;
  return to->L2R_GetMousePositionInfo(stamp, point);
}

void CInstAllOut::L2R_TriggerId(int32_t stamp, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_TriggerId", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_TriggerId(stamp);
}

void CInstAllOut::L2R_BusTriggerId(const std::string& name, int32_t stamp, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_BusTriggerId", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_BusTriggerId(name, stamp);
}

void CInstAllOut::L2R_Midi(int32_t stamp, const MidiMessage& message, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_Midi", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_Midi(stamp, message);
}

void CInstAllOut::L2R_MidiAllNotesOff(int32_t stamp, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_MidiAllNotesOff", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_MidiAllNotesOff(stamp);
}

void CInstAllOut::L2R_GetGuiItems(int32_t stamp, CGuiItemList& items, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_GetGuiItems", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_GetGuiItems(stamp, items);
}

void CInstAllOut::L2R_GetPresetInsts(std::vector<CInst*>& list, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_GetPresetInsts", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_GetPresetInsts(list);
}

void CInstAllOut::L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_Mouse", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_Mouse(stamp, event);
}

void CInstAllOut::L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t /*index*/, const CRectF* clip) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_Draw", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_Draw(stamp, g, x, y, scale, clip);
}

void CInstAllOut::L2R_SetVstParameter(int32_t parameter, float value, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_SetVstParameter", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_SetVstParameter(parameter, value);
}

void CInstAllOut::L2R_SetNProgs(int32_t count, int16_t /*index*/, bool clear) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_SetNProgs", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_SetNProgs(count, clear);
}

void CInstAllOut::L2R_SetCurrentProg(int32_t program, int16_t /*index*/, bool forced) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_SetCurrentProg", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_SetCurrentProg(program, forced);
}

void CInstAllOut::L2R_ClearCurrentProg(int16_t /*index*/, bool fire) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_ClearCurrentProg", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_ClearCurrentProg(fire);
}

void CInstAllOut::L2R_SaveCurrentProg(int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_SaveCurrentProg", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_SaveCurrentProg();
}

void CInstAllOut::L2R_SetLock(bool lock, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_SetLock", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_SetLock(lock);
}

CParserRule* CInstAllOut::L2R_GetRule(int32_t stamp, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_GetRule", "m_outIndex");
    return nullptr;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return nullptr;
  return to->L2R_GetRule(stamp);
}

void CInstAllOut::L2R_StreamReLink(int32_t pass, bool flag, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_StreamReLink", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_StreamReLink(pass, flag);
}

void CInstAllOut::L2R_OffsetChange(int32_t stamp, CInst* origin, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_OffsetChange", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_OffsetChange(stamp, origin);
}

void CInstAllOut::L2R_BusReLink(const std::string& name, int32_t stamp, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_BusReLink", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_BusReLink(name, stamp);
}

void CInstAllOut::L2R_BusOffsetChange(const std::string& name, int32_t stamp, CInst* origin, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_BusOffsetChange", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_BusOffsetChange(name, stamp, origin);
}

void CInstAllOut::L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_GetWirelessOuts", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_GetWirelessOuts(stamp, list);
}

void CInstAllOut::L2R_ViewAreaChanged(int32_t stamp, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_ViewAreaChanged", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_ViewAreaChanged(stamp);
}

void CInstAllOut::L2R_VoiceNew(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, CInst* owner, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_VoiceNew", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_VoiceNew(stamp, voice, note, velocity, value, owner);
}

void CInstAllOut::L2R_VoiceAttack(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_VoiceAttack", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_VoiceAttack(stamp, voice, note, velocity, value);
}

void CInstAllOut::L2R_VoiceUpdate(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_VoiceUpdate", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_VoiceUpdate(stamp, voice, note, velocity, value);
}

void CInstAllOut::L2R_VoiceRelease(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_VoiceRelease", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_VoiceRelease(stamp, voice, note, velocity, value);
}

int32_t CInstAllOut::L2R_BusGetInputType(const std::string& name, int32_t stamp, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_BusGetInputType", "m_outIndex");
    return 0;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return 0;
  return to->L2R_BusGetInputType(name, stamp);
}

void CInstAllOut::L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_GetPolyStreamEndPoints", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_GetPolyStreamEndPoints(stamp, list);
}

void CInstAllOut::L2R_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list, int16_t /*index*/) {
  if (m_outIndex == -1) {
    ReportNoIndex("CInstAllOut", "L2R_BusGetPolyStreamEndPoints", "m_outIndex");
    return;
  }
  CConnectorOut* to = ModuleConnector();
  if (!to) return;
  return to->L2R_BusGetPolyStreamEndPoints(name, stamp, list);
}
// clang-format on
// ---- END generated: module-output ----
