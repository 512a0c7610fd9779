/*
 * Builds a schematic component from its primitive symbol, with one connector for each input and
 * output definition of the symbol (type id 1 gets none), and keeps connector types in step as
 * links change. Type changes travel through links in two directions. L2R_ReLink pushes rightward
 * from the outputs, and R2L_SetInOutType pushes leftward through the inputs. Both record the event
 * stamp in m_lastRelinkStamp, so a walk that reaches a component again with the same stamp stops
 * there. Stamps come from the engine when a synth is reachable and from a file-wide counter
 * otherwise. The component also saves and loads itself through an archive and queues outgoing MIDI
 * through the engine's GUI events.
 */
#include "model/inst.h"

#include <memory>

#include "engine/app_settings.h"
#include "engine/run_state.h"
#include "engine/timed_event.h"
#include "model/engine_faces.h"
#include "model/connector.h"
#include "model/module.h"
#include "model/records.h"
#include "model/state_data.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "symbols/primitive_symbol.h"

bool g_drawShadows = true;

namespace {

// Counter NewEventStamp uses when no synth is reachable; it starts at 0 and only
// ResetFallbackEventStampForTests sets it back.
int32_t g_fallbackEventStamp = 0;

constexpr int kTypeTemplate = static_cast<int>(ConnectorType::Template);
constexpr int kTypeStream = static_cast<int>(ConnectorType::Stream);
constexpr int kTypeStreamBoolean = static_cast<int>(ConnectorType::StreamBoolean);
constexpr int kTypeStreamDouble = static_cast<int>(ConnectorType::StreamDouble);

// A definition without a type symbol counts as type 0.
int DeclaredType(const ConnectorDef& def) { return def.typeSymbol ? def.typeSymbol->GetType() : 0; }

// True only for the three declared stream types, not for the mono or poly types that
// R2L_SetInOutType resolves them into.
bool IsPlainStreamType(int type) {
  return type == kTypeStream || type == kTypeStreamBoolean || type == kTypeStreamDouble;
}

template <class Connector>
bool ConnectorTypeIs(const std::vector<Connector*>& list, int16_t index, int type) {
  // Negative or past-the-end indices answer false instead of reading outside the list.
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
  return list[static_cast<size_t>(index)]->GetType() == type;
}

}  // namespace

void ResetFallbackEventStampForTests() { g_fallbackEventStamp = 0; }

void CreateInputConnectors(const CPrimitiveSymbol& symbol, CInst& owner) {
  const auto& defs = symbol.GetInputs();
  // Connector i takes index i, the x and y of definition i, and its declared type; the owner's
  // list holds the new connectors and the destructor deletes them.
  for (size_t i = 0; i < defs.size(); ++i) {
    auto* c = new CConnectorIn(&owner, static_cast<int>(i), static_cast<int>(defs[i].x),
                               static_cast<int>(defs[i].y));
    c->SetType(DeclaredType(defs[i]));
    owner.Inputs().push_back(c);
  }
}

void CreateOutputConnectors(const CPrimitiveSymbol& symbol, CInst& owner) {
  const auto& defs = symbol.GetOutputs();
  for (size_t i = 0; i < defs.size(); ++i) {
    auto* c = new CConnectorOut(&owner, static_cast<int>(i), static_cast<int>(defs[i].x),
                                static_cast<int>(defs[i].y));
    c->SetType(DeclaredType(defs[i]));
    owner.Outputs().push_back(c);
  }
}

int CursorIdForKind(int kind) {
  // Kinds 1 to 14 each map to a fixed id; kind 2 yields 0 and any other kind falls to the default.
  switch (kind) {
    case 1: return 5000;
    case 2: return 0;
    case 3: return 5007;
    case 4: return 5012;
    case 5: return 5018;
    case 6: return 5021;
    case 7: return 5008;
    case 8: return 5022;
    case 9: return 5023;
    case 10: return 5006;
    case 11: return 5005;
    case 12: return 5003;
    case 13: return 5004;
    case 14: return 5019;
    default: return 5011;
  }
}

// The synth argument is not used; the synth is reached through the parent, so a component built
// without a parent has none.
CInst::CInst(int typeId, CSynth*, CInstCustom* parent, int x, int y)
    : m_parent(parent), m_x(static_cast<uint16_t>(x)), m_y(static_cast<uint16_t>(y)) {
  // A negative type id leaves the component without a symbol or connectors; type id 1 gets a
  // symbol but no connectors.
  m_symbol = typeId < 0 ? nullptr : GetPrimitiveSymbol(static_cast<uint32_t>(typeId));
  if (m_symbol && typeId != 1) {
    // Outputs are built before inputs, and each list is numbered from 0 on its own.
    CreateOutputConnectors(*m_symbol, *this);
    CreateInputConnectors(*m_symbol, *this);
  }
  // One mono or poly stream input is enough to queue the component for relinking while the engine
  // is collecting; the break keeps it from being added once per such input.
  for (CConnectorIn* in : m_inputs) {
    if (IsTypeInCategory(static_cast<uint32_t>(in->GetType()), ConnectorTypeCategory::MonoOrPolyStream)) {
      CSynth* s = GetSynth();
      if (s && EngineObjects().IsCollecting(s)) EngineObjects().AddToReLinkList(s, this);
      break;
    }
  }
}

CInst::~CInst() {
  // Off every list of the engine before the connectors go (one place: the engine's).
  if (CSynth* s = GetSynth()) EngineObjects().ForgetComponent(s, this);
  for (CConnectorIn* c : m_inputs) delete c;
  m_inputs.clear();
  for (CConnectorOut* c : m_outputs) delete c;
  m_outputs.clear();
}

int CInst::GetTypeId() const { return m_symbol ? m_symbol->GetTypeId() : 0; }

// ---- event stamps and engine helpers ----

int32_t CInst::NewEventStamp() {
  if (CSynth* s = GetSynth()) return EngineObjects().NewEventStamp(s);
  return g_fallbackEventStamp++;
}

// With a synth whose trigger limit mode is not 1, stamp is overwritten with a fresh engine stamp;
// otherwise, and always without a synth, it comes back unchanged.
int32_t CInst::RenewEventStamp(int32_t& stamp) {
  CSynth* s = GetSynth();
  if (s && EngineObjects().GetTriggerLimitMode(s) != 1) stamp = EngineObjects().NewEventStamp(s);
  return stamp;
}

bool CInst::IsStampRenewalOn() {
  // Same mode test as RenewEventStamp, but without a synth the application setting answers
  // instead.
  if (CSynth* s = GetSynth()) return EngineObjects().GetTriggerLimitMode(s) != 1;
  return GetAppSettings().m_triggerLimit != 1;
}

bool CInst::IsDuringFanOut() {
  CSynth* s = GetSynth();
  // Without a synth this answers true, so callers act as though a fan-out were in progress.
  return !s || EngineObjects().GetFanOutCounter(s) > 0;
}

void CInst::RegisterInSynthList() {
  CSynth* s = GetSynth();
  if (s && EngineObjects().IsCollecting(s)) EngineObjects().AddToReLinkList(s, this);
}

void CInst::RegisterInParent() {
  int mode = GetRunMode();
  // A missing synth, a missing parent, or run modes 1 to 3 leave the parent's active children
  // untouched; UnregisterFromParent uses the same test, so the two stay paired.
  if (!GetSynth() || !m_parent || (mode >= 1 && mode <= 3)) return;
  m_parent->AddActiveChild(this);
}

void CInst::UnregisterFromParent() {
  int mode = GetRunMode();
  if (!GetSynth() || !m_parent || (mode >= 1 && mode <= 3)) return;
  m_parent->RemoveActiveChild(this);
}

bool CInst::IsSynthClosing() {
  CSynth* s = GetSynth();
  return s && EngineObjects().IsClosing(s);
}

void CInst::PostStateDataToEditor(CStateData* data) {
  // Until the run-time window records state changes as undoable actions, the record is applied
  // at once (no undo entry); the record is this call's to free.
  std::unique_ptr<CStateData> owned(data);
  // SetData sees the record only during this call; it is deleted when owned goes out of scope, so
  // SetData must not keep the pointer.
  if (owned) SetData(owned.get());
}

void CInst::LockViewMutex() {
  if (CSynth* s = GetSynth()) EngineView().LockViewMutex(s);
}

void CInst::UnlockViewMutex() {
  if (CSynth* s = GetSynth()) EngineView().UnlockViewMutex(s);
}

bool CInst::SymbolHasConnectorId(int id) const { return m_symbol && m_symbol->HasConnectorOfType(id); }

bool CInst::IsDescendantOf(const CInstCustom* module) const {
  // Only strict ancestors count; the component itself is never its own ancestor here.
  for (const CInst* p = m_parent; p; p = p->GetParent()) {
    if (p == module) return true;
  }
  return false;
}

// ---- operations with a base behaviour ----

const CRuntimeClass* CInst::GetRuntimeClass() {
  static const CRuntimeClass kObjectClass{"CObject"};
  return &kObjectClass;
}

uint16_t ReadRecordPosition(CArchive& ar, int32_t version) {
  uint32_t v;
  // Records before version 121 store a coordinate in one byte, later ones in two.
  if (version < 121) {
    uint8_t b;
    ar >> b;
    v = b;
  } else {
    uint16_t w;
    ar >> w;
    v = w;
  }
  while (v > 1020) v -= 1020;
  return static_cast<uint16_t>(v);
}

// The type id that SaveToArchive writes first is not read here; the caller must consume it first,
// as Duplicate does.
void CInst::LoadFromArchive(CArchive& ar, int32_t version) {
  if (StopForLoadProgress(this, false)) return;
  m_x = ReadRecordPosition(ar, version);
  m_y = ReadRecordPosition(ar, version);
  ar >> m_label;
  // LoadData reads the subclass record that follows the shared header, mirroring SaveData in
  // SaveToArchive.
  LoadData(ar, version);
}

void CInst::SaveToArchive(CArchive& ar) {
  if (StopForLoadProgress(this, false)) return;
  // The type id is written only when a symbol exists.
  if (m_symbol) ar << static_cast<uint16_t>(m_symbol->GetTypeId());
  // The position width follows the application setting here, while loading picks it from the
  // record version; as bytes only the low 8 bits remain, so 300 is written as 44.
  if (GetAppSettings().m_savePositionsAsBytes) {
    ar << static_cast<uint8_t>(m_x) << static_cast<uint8_t>(m_y);
  } else {
    ar << m_x << m_y;
  }
  ar << m_label;
  SaveData(ar);
}

// Copies the component into target by saving it to a memory file and loading the bytes into a
// fresh child of the same type at the same position; the copy goes after target's existing
// children, with its index set to their count before it is appended.
CInst* CInst::Duplicate(CInstCustom* target) {
  CMemFile file(100000);
  {
    // The store archive is closed inside its own scope so its buffer reaches the file before the
    // file is rewound and read.
    CArchive out(&file, CArchive::store, 4096);
    SaveToArchive(out);
    out.Close();
  }
  file.SeekToBegin();
  if (!target || !m_symbol) return nullptr;
  CInst* copy = target->CreateChild(GetTypeId(), target->GetSynth(), m_x, m_y);
  if (!copy) return nullptr;
  copy->SetIndexInParent(static_cast<int16_t>(target->GetContents().GetChildCount()));
  target->GetContents().AppendChild(copy);
  CArchive in(&file, CArchive::load, 4096);
  uint16_t typeId;
  in >> typeId;
  copy->LoadFromArchive(in, GetSchematicVersion());
  copy->SetLabel(m_label);
  return copy;
}

// Links of every connector are suspended, not deleted; InsertIntoSchematic resumes them, so the
// two calls pair up.
void CInst::RemoveFromSchematic() {
  for (CConnectorIn* in : m_inputs) in->SuspendLinks();
  for (CConnectorOut* out : m_outputs) out->SuspendLinks();
}

void CInst::InsertIntoSchematic() {
  for (CConnectorIn* in : m_inputs) in->ResumeLinks();
  for (CConnectorOut* out : m_outputs) out->ResumeLinks();
}

void CInst::Deactivate() {
  if (CSynth* s = GetSynth()) EngineView().DiscardDirtyRects(s, this);
}

void CInst::ReLinkStreamInputs() {
  // Each mono or poly stream input gets a new stamp of its own; with one shared stamp, L2R_ReLink
  // would return early for every input after the first.
  for (size_t i = 0; i < m_inputs.size(); ++i) {
    if (IsTypeInCategory(static_cast<uint32_t>(m_inputs[i]->GetType()),
                         ConnectorTypeCategory::MonoOrPolyStream)) {
      L2R_ReLink(NewEventStamp(), static_cast<int16_t>(i));
    }
  }
}

void CInst::ReLinkStreamInputsGuarded() {
  CSynth* s = GetSynth();
  // View refreshes are held across the whole relink and released afterwards, and only when a synth
  // exists.
  if (s) EngineView().HoldViewRefresh(s);
  ReLinkStreamInputs();
  if (s) EngineView().ReleaseViewRefresh(s);
}

void CInst::DrawInSchematicDefault(Gdiplus::Graphics* g, float zoom) {
  DrawInSchematic(g, m_x, m_y, zoom);
}

void CInst::DrawConnectorsDefault(Gdiplus::Graphics* g, float zoom, bool shadow) {
  DrawConnectorsInSchematic(g, m_x, m_y, zoom, shadow);
}

void CInst::DrawConnectorsInSchematic(Gdiplus::Graphics* g, float x, float y, float zoom, bool shadow) {
  // Outputs are drawn before inputs, so an input overlapping an output is painted on top.
  for (CConnectorOut* out : m_outputs) out->Draw(g, zoom, x, y, shadow);
  for (CConnectorIn* in : m_inputs) in->Draw(g, zoom, x, y, shadow);
}

CRectF CInst::GetSchematicRect(float zoom) {
  // Without a symbol the rectangle is a fixed off-screen value, -999 on every side.
  if (!m_symbol) return CRectF{-999.0f, -999.0f, -999.0f, -999.0f};
  const GoRect& r = m_symbol->GetRect();
  // The symbol rectangle is relative to the position and then scaled: r at (-1, 0) with size 6 by
  // 4, position (10, 5) and zoom 2 give (18, 10, 12, 8).
  return CRectF{(r.x + m_x) * zoom, (r.y + m_y) * zoom, r.w * zoom, r.h * zoom};
}

int32_t CInst::GetX() { return m_x; }
int32_t CInst::GetY() { return m_y; }

void CInst::MoveBy(int32_t dx, int32_t dy) {
  // Positions are uint16_t, so a move past 0 wraps: x 5 moved by -10 becomes 65531.
  m_x = static_cast<uint16_t>(m_x + dx);
  m_y = static_cast<uint16_t>(m_y + dy);
}

CStateData* CInst::GetData() {
  AfxMessageBox("Error: GetData");
  return nullptr;
}

bool CInst::IsInputInSoundProcess(CSoundProcess* process, int32_t) {
  // The index is ignored; the answer is true exactly when the component's process is set and is
  // the one asked about.
  return m_soundProcess && m_soundProcess == process;
}

bool CInst::IsOutputInSoundProcess(CSoundProcess* process, int32_t) {
  return m_soundProcess && m_soundProcess == process;
}

// Tests bit 0x08 of the symbol flags, with no symbol reading as false; GetTooltipText shows the
// superseded text when it is set.
bool CInst::HasSymbolFlag8() { return m_symbol && (m_symbol->GetFlags() & 0x08u) != 0; }

// Acts only when the output index is in range for both the symbol and the list, the output has no
// links, and its type differs from its declared plain stream type. Every plain stream connector
// then returns to its declared type, inputs pass their change leftward, and all plain stream
// outputs relink rightward, all under one shared stamp so each neighbour is visited once.
void CInst::OnOutputLinksChanged(int32_t index) {
  if (!m_symbol || index < 0) return;
  const auto& outDefs = m_symbol->GetOutputs();
  const auto& inDefs = m_symbol->GetInputs();
  if (static_cast<size_t>(index) >= outDefs.size() || static_cast<size_t>(index) >= m_outputs.size()) return;
  CConnectorOut* out = m_outputs[static_cast<size_t>(index)];
  if (out->IsLinked()) return;
  int declared = DeclaredType(outDefs[static_cast<size_t>(index)]);
  if (!IsPlainStreamType(declared) || out->GetType() == declared) return;

  int32_t stamp = NewEventStamp();
  out->SetType(declared);
  for (size_t i = 0; i < m_inputs.size() && i < inDefs.size(); ++i) {
    int d = DeclaredType(inDefs[i]);
    if (IsPlainStreamType(d) && m_inputs[i]->GetType() != d) {
      m_inputs[i]->SetType(d);
      m_inputs[i]->R2L_SetInOutType(stamp, d);
    }
  }
  for (size_t i = 0; i < m_outputs.size() && i < outDefs.size(); ++i) {
    int d = DeclaredType(outDefs[i]);
    if (IsPlainStreamType(d) && m_outputs[i]->GetType() != d) m_outputs[i]->SetType(d);
  }
  for (CConnectorOut* o : m_outputs) {
    if (IsPlainStreamType(o->GetType())) o->L2R_ReLink(stamp);
  }
}

// Out-of-range indices answer false through ConnectorTypeIs.
bool CInst::IsInputTemplate(int16_t index) { return ConnectorTypeIs(m_inputs, index, kTypeTemplate); }
bool CInst::IsOutputTemplate(int16_t index) { return ConnectorTypeIs(m_outputs, index, kTypeTemplate); }
bool CInst::IsInputStream(int16_t index) { return ConnectorTypeIs(m_inputs, index, kTypeStream); }
bool CInst::IsOutputStream(int16_t index) { return ConnectorTypeIs(m_outputs, index, kTypeStream); }
bool CInst::IsInputStreamBoolean(int16_t index) { return ConnectorTypeIs(m_inputs, index, kTypeStreamBoolean); }
bool CInst::IsOutputStreamBoolean(int16_t index) { return ConnectorTypeIs(m_outputs, index, kTypeStreamBoolean); }
bool CInst::IsInputStreamDouble(int16_t index) { return ConnectorTypeIs(m_inputs, index, kTypeStreamDouble); }
bool CInst::IsOutputStreamDouble(int16_t index) { return ConnectorTypeIs(m_outputs, index, kTypeStreamDouble); }

void CInst::SetInputType(int32_t index, int32_t type) {
  // Out-of-range indices are ignored; only this connector changes, and nothing is propagated
  // through links.
  if (index >= 0 && static_cast<size_t>(index) < m_inputs.size()) m_inputs[static_cast<size_t>(index)]->SetType(type);
}

void CInst::SetOutputType(int32_t index, int32_t type) {
  if (index >= 0 && static_cast<size_t>(index) < m_outputs.size()) m_outputs[static_cast<size_t>(index)]->SetType(type);
}

CConnectorIn* CInst::GetInput(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= m_inputs.size()) return nullptr;
  return m_inputs[static_cast<size_t>(index)];
}

CConnectorIn* CInst::GetInputConnector(int16_t index) { return GetInput(index); }

CConnectorOut* CInst::GetOutputConnector(int16_t index) {
  if (index < 0 || static_cast<size_t>(index) >= m_outputs.size()) return nullptr;
  return m_outputs[static_cast<size_t>(index)];
}

// The synth comes from the parent module; without a parent there is none, and the engine helpers
// above take their fallbacks.
CSynth* CInst::GetSynth() { return m_parent ? m_parent->GetSynth() : nullptr; }

bool CInst::IsInRootModule() {
  CSynth* s = GetSynth();
  return s && m_parent == EngineObjects().GetRootModule(s);
}

bool CInst::IsListedInParent() {
  // True only with a synth and a parent whose contents list this component.
  return GetSynth() && m_parent && m_parent->GetContents().ContainsChild(this);
}

void CInst::SendMidi(const MidiMessage& message, int32_t index) {
  // A MIDI sender under a synth does not send at once: it queues a GUI event with the scheduler
  // time and tag 99, and T_Event later sends it on output index 99.
  if (IsMidiSender()) {
    if (CSynth* s = GetSynth()) {
      EngineEvents().ScheduleGuiEvent(s, new CTimedEventMIDI(this, message, 99, EngineEvents().GetSchedulerTime(s)));
      return;
    }
    // Without an engine there is no GUI heap: the message goes out at once instead of being lost.
  }
  L2R_Midi(NewEventStamp(), message, static_cast<int16_t>(index));
}

void CInst::T_Event(CTimedEventBase* event, int32_t tag) {
  if (!event) return;
  if (event->GetKind() == kTimedEventMidi) {
    // Lent for the calls: the event lives until the scheduler releases it after this.
    const MidiMessage& message = static_cast<CTimedEventMIDI*>(event)->GetMessage();
    // Tag 99 marks events queued by SendMidi, which go straight out instead of being queued again;
    // other tags pass through SendMidi and may be queued once more.
    if (tag == 99) {
      L2R_Midi(NewEventStamp(), message, 99);
    } else {
      SendMidi(message, tag);
    }
  } else if (event->GetKind() == kTimedEventValue) {
    // A value event sends only when it carries script MIDI.
    if (const MidiMessage* m = static_cast<CTimedEventValue*>(event)->GetScriptMidi()) SendMidi(*m, tag);
  }
}

void CInst::L2R_ReLink(int32_t stamp, int16_t index) {
  // This guard stops walks that loop back to this component through links; R2L_SetInOutType shares
  // m_lastRelinkStamp, so a stamp seen in either direction stops the other.
  if (stamp == m_lastRelinkStamp) return;
  m_lastRelinkStamp = stamp;
  for (size_t i = 0; i < m_outputs.size(); ++i) m_outputs[i]->L2R_ReLink(stamp);
  // The input the walk arrived through announces its own type leftward under a new stamp, which
  // the stamp just recorded does not block.
  if (index >= 0 && static_cast<size_t>(index) < m_inputs.size()) {
    CConnectorIn* in = m_inputs[static_cast<size_t>(index)];
    if (IsTypeInCategory(static_cast<uint32_t>(in->GetType()), ConnectorTypeCategory::MonoOrPolyStream)) {
      in->R2L_SetInOutType(NewEventStamp(), in->GetType());
    }
  }
}

void CInst::R2L_SetInOutType(int32_t stamp, int32_t type, int16_t) {
  // The stamp is recorded even when the type turns out not to be a stream, so a repeat call with
  // it returns at once.
  if (stamp == m_lastRelinkStamp) return;
  m_lastRelinkStamp = stamp;
  const auto utype = static_cast<uint32_t>(type);
  if (!IsTypeInCategory(utype, ConnectorTypeCategory::AnyStream) || !m_symbol) return;

  // The incoming type picks the family: a poly type gives Poly, a mono type Mono, and anything
  // else keeps the plain stream.
  const int kind = IsTypeInCategory(utype, ConnectorTypeCategory::PolyStream)   ? static_cast<int>(ConnectorType::Poly)
                   : IsTypeInCategory(utype, ConnectorTypeCategory::MonoStream) ? static_cast<int>(ConnectorType::Mono)
                                                                                : kTypeStream;
  const bool mono4 = type == static_cast<int>(ConnectorType::Mono4) || type == static_cast<int>(ConnectorType::Mono4Double);
  // resolve maps a declared plain type into that family, with Mono4 overriding only Stream and
  // StreamDouble. For example, an incoming poly type turns a declared StreamBoolean into
  // PolyBoolean and a declared Stream into Poly.
  auto resolve = [&](int declared) {
    switch (declared) {
      case kTypeStream:
        return mono4 ? static_cast<int>(ConnectorType::Mono4) : kind;
      case kTypeStreamBoolean:
        return kind == static_cast<int>(ConnectorType::Poly)   ? static_cast<int>(ConnectorType::PolyBoolean)
               : kind == static_cast<int>(ConnectorType::Mono) ? static_cast<int>(ConnectorType::MonoBoolean)
                                                               : kTypeStreamBoolean;
      default:  // StreamDouble
        if (mono4) return static_cast<int>(ConnectorType::Mono4Double);
        return kind == static_cast<int>(ConnectorType::Poly)   ? static_cast<int>(ConnectorType::PolyDouble)
               : kind == static_cast<int>(ConnectorType::Mono) ? static_cast<int>(ConnectorType::MonoDouble)
                                                               : kTypeStreamDouble;
    }
  };
  const auto& inDefs = m_symbol->GetInputs();
  // Inputs pass each resolved type leftward with the same stamp.
  for (size_t i = 0; i < m_inputs.size() && i < inDefs.size(); ++i) {
    int d = DeclaredType(inDefs[i]);
    if (!IsTypeInCategory(static_cast<uint32_t>(d), ConnectorTypeCategory::PlainStream)) continue;
    int t = resolve(d);
    m_inputs[i]->SetType(t);
    m_inputs[i]->R2L_SetInOutType(stamp, t);
  }
  const auto& outDefs = m_symbol->GetOutputs();
  // Outputs only take the resolved type here and do not pass it on.
  for (size_t i = 0; i < m_outputs.size() && i < outDefs.size(); ++i) {
    int d = DeclaredType(outDefs[i]);
    if (IsTypeInCategory(static_cast<uint32_t>(d), ConnectorTypeCategory::PlainStream)) m_outputs[i]->SetType(resolve(d));
  }
}
