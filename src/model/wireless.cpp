// Wireless senders and receivers: records, matching, forwarding, merging, type handling and the
// stream code of a receiver with several senders.
#include "model/wireless.h"

#include <algorithm>
#include <cstdio>

#include "asm/compiled_code.h"
#include "engine/runtime_registry.h"
#include "engine/synth.h"
#include "engine/timed_event.h"
#include "model/connector.h"
#include "model/inst_handle.h"
#include "model/link.h"
#include "model/stream_walk.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "platform/resources.h"
#include "symbols/connector_types.h"

namespace {

// Connector types as plain ints, so they compare directly with the int32_t types kept in
// connectors and archives.
constexpr int kView = static_cast<int>(ConnectorType::View);
constexpr int kTrigger = static_cast<int>(ConnectorType::Trigger);
constexpr int kPreset = static_cast<int>(ConnectorType::Preset);
constexpr int kTemplate = static_cast<int>(ConnectorType::Template);
constexpr int kStream = static_cast<int>(ConnectorType::Stream);
constexpr int kStreamBoolean = static_cast<int>(ConnectorType::StreamBoolean);
constexpr int kStreamDouble = static_cast<int>(ConnectorType::StreamDouble);

// Older ids that carry no payload and fix the connector type.
constexpr int kSenderViewId = 187;
constexpr int kSenderPresetId = 202;
constexpr int kReceiverViewId = 188;
constexpr int kReceiverPresetId = 203;
// Front panels whose linked wireless component takes the label "Properties".
constexpr int kModuleGuiId = 1192;
constexpr int kPanelId = 400;

// Byte sizes of the slots a receiver reserves when merging: one per bus member plus a scratch
// slot, and one merged slot for a float or double stream.
constexpr int32_t kBusSlotBytes = 32;
constexpr int32_t kFloatSlotBytes = 16;
constexpr int32_t kDoubleSlotBytes = 32;

bool InCategory(int type, ConnectorTypeCategory category) {
  // Negative types are in no category; the check comes before the unsigned cast, which would turn
  // -1 into a huge number.
  return type >= 0 && IsTypeInCategory(static_cast<uint32_t>(type), category);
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

uint8_t FamilyBit(int type) {
  // Maps a concrete stream type to its family's port flag, testing float before boolean before
  // double; 0 for any type that is not a stream.
  if (InCategory(type, ConnectorTypeCategory::FloatStream)) return kPortFloatStream;
  if (InCategory(type, ConnectorTypeCategory::BooleanStream)) return kPortBooleanStream;
  if (InCategory(type, ConnectorTypeCategory::DoubleStream)) return kPortDoubleStream;
  return 0;
}

uint8_t GenericBit(int type) {
  // Unlike FamilyBit, only the three generic stream types give a bit; a concrete type of a family
  // gives 0.
  switch (type) {
    case kStream: return kPortFloatStream;
    case kStreamBoolean: return kPortBooleanStream;
    case kStreamDouble: return kPortDoubleStream;
    default: return 0;
  }
}

// A push or pull that a wireless link refreshes with a trigger: neither a stream nor View,
// Trigger or Preset.
bool IsRefreshedByTrigger(int type) {
  return !InCategory(type, ConnectorTypeCategory::AnyStream) && type != kView && type != kTrigger && type != kPreset;
}

// The labels of the component's enclosing modules from the outermost inwards, each followed by a
// backslash.
std::string EnclosingLabels(const CInst* c, bool nameless) {
  // Parents are gathered from the inside outwards and written in reverse, so a component in module
  // B inside module A gives A\B\. The component's own label is not included, and with nameless set
  // an empty label is written as [noname].
  std::vector<const CInst*> chain;
  for (const CInst* p = c->GetParent(); p; p = p->GetParent()) chain.push_back(p);
  std::string text;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const std::string& label = (*it)->GetLabel();
    text += (nameless && label.empty()) ? std::string("[noname]") : label;
    text += '\\';
  }
  return text;
}

// The source owner of a connector's first link (inputs) or its destination owner (outputs).
CInst* FirstLinkPeer(CConnectorBase* c) {
  // Only the first link is looked at; null when unlinked or when the link has no peer on that
  // side.
  if (!c || !c->IsLinked()) return nullptr;
  CLink* link = c->GetLinks()[0];
  CConnectorBase* peer = c->IsInput() ? static_cast<CConnectorBase*>(link->GetSource())
                                      : static_cast<CConnectorBase*>(link->GetDestination());
  return peer ? peer->GetOwner() : nullptr;
}

void AppendStage(const std::unique_ptr<CCompiledCode>& snippet, int32_t stage, uint8_t* code, int32_t& codeSize) {
  // Copies one stage of the snippet after the code written so far and advances codeSize by the
  // bytes copied; when the snippet or the buffer is null nothing is copied and codeSize stays.
  if (!snippet || !code) return;
  codeSize += snippet->CopyStageCode(code + codeSize, stage);
}

// Several list answers element by element, as long as the longest (missing elements count as
// zero or empty); answers without a list are skipped.
template <class T, class Pull>
std::vector<T>* MergeLists(std::vector<T>& merged, size_t count, Pull pull) {
  // The target is cleared first, so nothing survives from an earlier merge. Answers {1,2} and
  // {10,20,30} give {11,22,30}, and the pointer returned is to the caller's vector, here the
  // receiver's own storage.
  merged.clear();
  for (size_t i = 0; i < count; ++i) {
    const std::vector<T>* answer = pull(i);
    if (!answer) continue;
    if (answer->size() > merged.size()) merged.resize(answer->size());
    for (size_t j = 0; j < answer->size(); ++j) merged[j] += (*answer)[j];
  }
  return &merged;
}

}  // namespace

int16_t AddToReceiverNumber(int16_t n, int32_t offset) {
  // Summed in 32 bits and clamped to the int16_t range instead of wrapping: 30000 plus 10000 gives
  // 32767, not a negative number.
  const int32_t sum = static_cast<int32_t>(n) + offset;
  return static_cast<int16_t>(std::clamp<int32_t>(sum, INT16_MIN, INT16_MAX));
}

bool IsFirstWirelessReceiver(CInstWirelessIn* receiver) { return receiver && receiver->GetReceiverNumber() == 0; }

// ---- CInstWirelessOut ----

CInstWirelessOut::CInstWirelessOut(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId == kWirelessModuleSenderId ? kWirelessModuleSenderId : kWirelessSenderId, engine, parent, x, y),
      m_createdTypeId(typeId) {
  // The base always gets one of the two sender ids, while m_createdTypeId keeps the id asked for,
  // so LoadData can still tell the older fixed-type ids. m_listedIn remembers which engine holds
  // this sender in its list, so removal goes to that same engine.
  if (engine) {
    engine->AddWirelessSender(this);
    m_listedIn = engine;
  }
  RegisterInParent();
}

CInstWirelessOut::~CInstWirelessOut() {
  // The engine's list must never keep a deleted sender.
  if (m_listedIn) m_listedIn->RemoveWirelessSender(this);
  // While the synth closes, only the engine list is cleaned; receivers and parent are not told.
  if (IsSynthClosing()) return;
  UnregisterFromParent();
  // Copies are walked because RemoveSender calls ForgetDormantReceiver on this sender, which
  // erases from m_dormantReceivers while it would be iterated.
  for (CInstWirelessIn* r : std::vector<CInstWirelessIn*>(m_receivers)) r->RemoveSender(this);
  // Receivers out of the schematic keep their senders for the way back; this one is gone.
  for (CInstWirelessIn* r : std::vector<CInstWirelessIn*>(m_dormantReceivers)) r->RemoveSender(this);
}

std::string CInstWirelessOut::GetDisplayName() { return plat::LoadResourceString(IsModuleLevel() ? 26227 : 26228); }
std::string CInstWirelessOut::GetDescription() { return plat::LoadResourceString(IsModuleLevel() ? 26225 : 26226); }

int32_t CInstWirelessOut::GetInputType() const { return m_inputs.empty() ? 0 : m_inputs[0]->GetType(); }

void CInstWirelessOut::LoadData(CArchive& ar, int32_t version) {
  if (m_createdTypeId == kSenderViewId || m_createdTypeId == kSenderPresetId) {
    if (!m_inputs.empty()) m_inputs[0]->SetType(m_createdTypeId == kSenderViewId ? kView : kPreset);
    return;
  }
  int32_t type;
  uint8_t flags;
  ar >> type >> flags;
  // Files before version 60 reduce any nonzero flags to kPortTyped alone, so no family bit comes
  // from them.
  if (version < 60 && flags != 0) flags = kPortTyped;
  if (!m_inputs.empty()) m_inputs[0]->SetType(RenumberStoredType(type));
  m_flags = flags;
  m_storedPaths.clear();
  // Version 101 and later store one index path per receiver; empty paths are dropped, so
  // ResolveStoredReceivers never sees them.
  if (version >= 101) {
    // Counts come from the file: nothing is reserved from them, and a short stream ends the read
    // with the archive's end-of-file exception.
    int32_t count;
    ar >> count;
    for (int32_t i = 0; i < count; ++i) {
      int32_t length;
      ar >> length;
      std::vector<int32_t> path;
      for (int32_t j = 0; j < length; ++j) {
        int32_t entry;
        ar >> entry;
        path.push_back(entry);
      }
      if (!path.empty()) m_storedPaths.push_back(std::move(path));
    }
  }
  // A fixed stream sender also enters the synth's list, and only when a synth exists.
  if (GetSynth() && IsFixedStream()) RegisterInSynthList();
}

void CInstWirelessOut::SaveData(CArchive& ar) {
  // Written in the layout LoadData reads for version 101 and later: type, flags, receiver count,
  // then each path as a length followed by its entries.
  ar << GetInputType() << m_flags;
  if (!m_storedPaths.empty()) {
    // Not resolved yet (no rematch either): the receivers are still the ones the paths name.
    ar << static_cast<int32_t>(m_storedPaths.size());
    for (const std::vector<int32_t>& stored : m_storedPaths) {
      ar << static_cast<int32_t>(stored.size());
      for (int32_t entry : stored) ar << entry;
    }
    return;
  }
  ar << static_cast<int32_t>(m_receivers.size());
  CInstCustom* start = GetStartModule();
  std::vector<int32_t> path;
  for (CInstWirelessIn* r : m_receivers) {
    // A receiver whose path cannot be computed is written with length 0, which LoadData skips on
    // reading.
    if (!start || !CInstHandle(r).GetIndexPathFrom(CInstHandle(start), path)) path.clear();
    ar << static_cast<int32_t>(path.size());
    for (int32_t entry : path) ar << entry;
  }
}

CInst* CInstWirelessOut::Duplicate(CInstCustom* target) {
  CInst* copy = CInst::Duplicate(target);
  if (auto* s = dynamic_cast<CInstWirelessOut*>(copy)) {
    // The copy's input type is set from the flags: untyped gives Template, a family bit gives that
    // family's generic stream, and a typed port with no family bit keeps the copied type.
    if (!(m_flags & kPortTyped)) {
      s->SetInputType(0, kTemplate);
    } else if (m_flags & kPortFloatStream) {
      s->SetInputType(0, kStream);
    } else if (m_flags & kPortBooleanStream) {
      s->SetInputType(0, kStreamBoolean);
    } else if (m_flags & kPortDoubleStream) {
      s->SetInputType(0, kStreamDouble);
    }
  }
  return copy;
}

void CInstWirelessOut::RemoveFromSchematic() {
  // Deactivate after the base removal takes this sender out of the engine list and drops all its
  // receivers.
  CInst::RemoveFromSchematic();
  Deactivate();
  UnregisterFromParent();
}

void CInstWirelessOut::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  Activate();
  RegisterInParent();
}

void CInstWirelessOut::Deactivate() {
  CInst::Deactivate();
  if (m_listedIn) m_listedIn->RemoveWirelessSender(this);
  m_listedIn = nullptr;
  DisconnectAll();
}

void CInstWirelessOut::Activate() {
  if (CSynth* s = GetSynth()) {
    // Moves the registration when the sender now belongs to another synth; the receiver list is
    // not rebuilt here.
    if (m_listedIn && m_listedIn != s) m_listedIn->RemoveWirelessSender(this);
    s->AddWirelessSender(this);
    m_listedIn = s;
  }
}

bool CInstWirelessOut::IsInputTemplate(int16_t index) {
  if (index != 0 || m_inputs.empty()) return CInst::IsInputTemplate(index);
  return GetInputType() == kTemplate || !(m_flags & kPortTyped);
}

bool CInstWirelessOut::IsInputStream(int16_t index) {
  if (index != 0 || m_inputs.empty()) return CInst::IsInputStream(index);
  const int t = GetInputType();
  // True for the generic type, for a port with the float family bit, or for an untyped port whose
  // current type is in the float family; the boolean and double tests below follow the same rule.
  return t == kStream || (m_flags & kPortFloatStream) ||
         (!(m_flags & kPortTyped) && InCategory(t, ConnectorTypeCategory::FloatStream));
}

bool CInstWirelessOut::IsInputStreamBoolean(int16_t index) {
  if (index != 0 || m_inputs.empty()) return CInst::IsInputStreamBoolean(index);
  const int t = GetInputType();
  return t == kStreamBoolean || (m_flags & kPortBooleanStream) ||
         (!(m_flags & kPortTyped) && InCategory(t, ConnectorTypeCategory::BooleanStream));
}

bool CInstWirelessOut::IsInputStreamDouble(int16_t index) {
  if (index != 0 || m_inputs.empty()) return CInst::IsInputStreamDouble(index);
  const int t = GetInputType();
  return t == kStreamDouble || (m_flags & kPortDoubleStream) ||
         (!(m_flags & kPortTyped) && InCategory(t, ConnectorTypeCategory::DoubleStream));
}

bool CInstWirelessOut::IsFixedStream() {
  const uint8_t family = FamilyBit(GetInputType());
  // True for a typed port holding a concrete stream type whose family bit is not set. kPortTyped
  // with a float-family type gives true, while kPortTyped plus kPortFloatStream with the same type
  // gives false.
  return (m_flags & kPortTyped) && family != 0 && !(m_flags & family);
}

void CInstWirelessOut::GetInputTypeChoices(std::vector<int32_t>& choices, int32_t index) {
  choices = index == 0 ? GetSelectableConnectorTypes() : std::vector<int32_t>{};
}

void CInstWirelessOut::SetInputType(int32_t index, int32_t type) {
  // The flags restart from scratch: 0 for Template, otherwise kPortTyped. A Template choice on a
  // linked input takes the source's type instead.
  m_flags = type == kTemplate ? 0 : kPortTyped;
  CConnectorIn* in = GetInputConnector(0);
  if (type == kTemplate && in && in->IsLinked()) type = in->GetSourceType();
  CInst::SetInputType(index, type);
  // A generic stream adds its family bit and relinks each receiver's output under one stamp; a
  // fixed stream instead pushes its type back up through the input.
  if (const uint8_t bit = GenericBit(type)) {
    m_flags = static_cast<uint8_t>(m_flags | bit);
    const int32_t stamp = NewEventStamp();
    for (size_t i = 0; i < m_receivers.size(); ++i) {
      if (CConnectorOut* out = m_receivers[i]->GetOutputConnector(0)) out->L2R_ReLink(stamp);
    }
  } else if (in && IsFixedStream()) {
    in->R2L_SetInOutType(NewEventStamp(), type);
  }
}

void CInstWirelessOut::OnInputLinksChanged(int32_t) {
  CConnectorIn* in = GetInputConnector(0);
  if (!in) return;
  // A Template input adopts its source's type once that type is concrete; an untyped input that
  // has lost its links falls back to Template.
  if (in->GetType() == kTemplate) {
    const int a = in->GetSourceType();
    if (a != 0 && a != kTemplate) in->SetType(a);
  } else if (!(m_flags & kPortTyped) && !in->IsLinked()) {
    in->SetType(kTemplate);
  }
  if (in->IsLinked() && m_label.empty()) {
    if (CInst* source = FirstLinkPeer(in)) {
      const int id = source->GetTypeId();
      if (id == kModuleGuiId || id == kPanelId) m_label = "Properties";
    }
  }
}

void CInstWirelessOut::R2L_SetInOutType(int32_t stamp, int32_t type, int16_t) {
  CConnectorIn* in = GetInputConnector(0);
  if (!in) return;
  const int c = in->GetType();
  const bool untyped = !(m_flags & kPortTyped);
  // Accepted only while the current type is a generic stream or a mono/poly type of a family the
  // flags allow; an untyped port allows all three. Otherwise the request stops here and is not
  // passed upstream.
  const bool accepted =
      c == kStream || c == kStreamBoolean || c == kStreamDouble ||
      (InCategory(c, ConnectorTypeCategory::FloatMonoPoly) && (untyped || (m_flags & kPortFloatStream))) ||
      (InCategory(c, ConnectorTypeCategory::BooleanMonoPoly) && (untyped || (m_flags & kPortBooleanStream))) ||
      (InCategory(c, ConnectorTypeCategory::DoubleMonoPoly) && (untyped || (m_flags & kPortDoubleStream)));
  if (!accepted) return;
  in->SetType(type);
  in->R2L_SetInOutType(stamp, type);
}

void CInstWirelessOut::L2R_ReLink(int32_t stamp, int16_t) {
  // A fixed stream re-asserts its own type upstream once per stamp, under a new stamp, and does
  // not relay to receivers.
  if (IsFixedStream()) {
    if (!IsNewEventStamp(stamp, m_lastStamp)) return;
    if (CConnectorIn* in = GetInputConnector(0)) in->R2L_SetInOutType(NewEventStamp(), in->GetType());
    return;
  }
  // A receiver linked back into its own sender would otherwise pass the same relink round for
  // ever.
  if (!IsNewEventStamp(stamp, m_relayStamp)) return;
  for (size_t i = 0; i < m_receivers.size(); ++i) {
    if (CConnectorOut* out = m_receivers[i]->GetOutputConnector(0)) out->L2R_ReLink(stamp);
  }
}

void CInstWirelessOut::L2R_TriggerId(int32_t stamp, int16_t) {
  // A trigger can delete this sender, and the loop stops then, since m_receivers belongs to the
  // sender.
  CDeletionScope alive(m_deletionWatch);
  for (size_t i = 0; i < m_receivers.size(); ++i) {
    if (CConnectorOut* out = m_receivers[i]->GetOutputConnector(0)) out->L2R_TriggerId(stamp);
    if (alive.Deleted()) return;
  }
}

void CInstWirelessOut::L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list, int16_t) {
  // Listed once per stamp, so repeated visits in one walk add it only once.
  if (IsNewEventStamp(stamp, m_lastStamp)) list.push_back(this);
}

void CInstWirelessOut::ReLinkStreamInputs() {
  if (GetSynth() && IsFixedStream()) L2R_ReLink(NewEventStamp(), 0);
}

void CInstWirelessOut::ReLinkStreamInputsGuarded() {
  // Only for types a trigger refreshes, and only with receivers. The synth's m_viewRefreshHold is
  // raised for the duration and lowered after, and all receivers get the same stamp.
  if (m_receivers.empty() || !IsRefreshedByTrigger(GetInputType())) return;
  CSynth* s = GetSynth();
  if (s) ++s->m_viewRefreshHold;
  const int32_t stamp = NewEventStamp();
  for (size_t i = 0; i < m_receivers.size(); ++i) {
    if (CConnectorOut* out = m_receivers[i]->GetOutputConnector(0)) out->L2R_TriggerId(stamp);
  }
  if (s) --s->m_viewRefreshHold;
}

void CInstWirelessOut::T_Event(CTimedEventBase* event, int32_t) {
  if (!event) return;
  // With several receivers the value is saved once and restored before each, so each receiver gets
  // the original value even if an earlier one changed it.
  const bool several = m_receivers.size() > 1;
  if (several) event->SaveValue();
  for (size_t i = 0; i < m_receivers.size(); ++i) {
    if (several) event->RestoreValue();
    if (CConnectorOut* out = m_receivers[i]->GetOutputConnector(0)) out->T_Event(event);
  }
}

// Pushes leave from the receivers' outputs: in list order, in reverse order (mouse events, the
// hit test: front to back), the first receiver only, or until one answers true.
#define QX_WOUT_OUT(I) (I < m_receivers.size() ? m_receivers[I]->GetOutputConnector(0) : nullptr)
// QX_WOUT_OUT gives null past the end of m_receivers, so the rules skip missing outputs; the Every
// rules call all receivers and then return the neutral value.
#define QX_WOUT_EACH(NAME, CA)                                            \
  for (size_t qxI = 0; qxI < m_receivers.size(); ++qxI)                   \
    if (CConnectorOut* qxOut = QX_WOUT_OUT(qxI)) qxOut->NAME CA;
#define QX_WOUT_Every(RET, NAME, CA, NV) \
  QX_WOUT_EACH(NAME, CA)                 \
  return NV;
#define QX_WOUT_Trigger QX_WOUT_Every
#define QX_WOUT_EndPoints QX_WOUT_Every
#define QX_WOUT_BusEndPoints QX_WOUT_Every
#define QX_WOUT_Mouse(RET, NAME, CA, NV)                    \
  for (size_t qxI = m_receivers.size(); qxI-- > 0;)         \
    if (CConnectorOut* qxOut = QX_WOUT_OUT(qxI)) qxOut->NAME CA; \
  return NV;
// Asks receivers from the last to the first and returns the first truthy answer, else the neutral
// value.
#define QX_WOUT_RevFirst(RET, NAME, CA, NV)                 \
  for (size_t qxI = m_receivers.size(); qxI-- > 0;) {       \
    if (CConnectorOut* qxOut = QX_WOUT_OUT(qxI)) {          \
      if (RET qxR = qxOut->NAME CA) return qxR;             \
    }                                                       \
  }                                                         \
  return NV;
// Only receiver 0 answers; with no receivers the neutral value is returned.
#define QX_WOUT_First(RET, NAME, CA, NV)      \
  if (CConnectorOut* qxOut = QX_WOUT_OUT(0)) return qxOut->NAME CA; \
  return NV;
// Stops at the first receiver answering true.
#define QX_WOUT_Any(RET, NAME, CA, NV)                                  \
  for (size_t qxI = 0; qxI < m_receivers.size(); ++qxI)                 \
    if (CConnectorOut* qxOut = QX_WOUT_OUT(qxI)) {                      \
      if (qxOut->NAME CA) return true;                                  \
    }                                                                   \
  return NV;

// Pushes listed in inst_ops.inc get CInstWirelessOut bodies built from their rules; the
// unused-parameter warning is silenced because a generated body need not use every parameter.
#define QX_PUSH(RULE, B, RET, NAME, CP, CA, IP, IA, NEUTRAL) \
  QX_UNLESS(QX_WOUT_OWN_, NAME)(RET CInstWirelessOut::NAME IP { QX_WOUT_##RULE(RET, NAME, CA, NEUTRAL) })
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "model/inst_ops.inc"
#pragma GCC diagnostic pop
#undef QX_PUSH

bool CInstWirelessOut::Matches(int32_t type, const std::string& label) {
  // A match needs the same type and exactly the same label; a sender without inputs never matches.
  return !m_inputs.empty() && GetInputType() == type && m_label == label;
}

bool CInstWirelessOut::MatchesReceiver(CInstWirelessIn* receiver) {
  return receiver && receiver->Matches(GetInputType(), m_label) && !m_inputs.empty();
}

bool CInstWirelessOut::MatchesSender(CInstWirelessOut* sender) {
  return sender && !sender->m_inputs.empty() && Matches(sender->GetInputType(), sender->GetLabel());
}

CInstCustom* CInstWirelessOut::GetStartModule() const {
  // A module-level sender searches from one module further out, its parent's parent; a plain
  // sender searches from its own parent. Null when there is no parent.
  CInstCustom* start = m_parent;
  if (start && GetTypeId() == kWirelessModuleSenderId) start = start->GetParent();
  return start;
}

void CInstWirelessOut::UpdateReceivers() {
  // The receivers found from now on stand in for the stored paths.
  std::vector<std::vector<int32_t>>().swap(m_storedPaths);
  CInstCustom* start = GetStartModule();
  if (!start) {
    DisconnectAll();
    return;
  }
  // The old list is swapped out and the scope walk refills m_receivers. Receivers in both lists
  // are left alone, new ones get this sender added and vanished ones have it removed, so no
  // receiver lists this sender twice.
  std::vector<CInstWirelessIn*> previous;
  previous.swap(m_receivers);
  start->CollectReceiversInScope(this);
  for (CInstWirelessIn* r : m_receivers) {
    auto it = std::find(previous.begin(), previous.end(), r);
    if (it != previous.end()) {
      previous.erase(it);
    } else {
      r->AddSender(this);
    }
  }
  for (CInstWirelessIn* r : previous) r->RemoveSender(this);
  if (GetInputType() == kView) {
    // For View the order follows receiver numbers, with ties keeping scope order, and the numbers
    // are then rewritten as positions: numbers 10002, 3 and 10000 sort as 3, 10000, 10002 and
    // become 0, 1 and 2.
    std::stable_sort(m_receivers.begin(), m_receivers.end(), [](CInstWirelessIn* a, CInstWirelessIn* b) {
      return a->GetReceiverNumber() < b->GetReceiverNumber();
    });
    RenumberReceivers();
  }
}

void CInstWirelessOut::ResolveStoredReceivers() {
  // Without stored paths the receivers are found by matching.
  if (m_storedPaths.empty()) {
    UpdateReceivers();
    return;
  }
  CInstCustom* start = GetStartModule();
  bool rematch = false;
  for (const std::vector<int32_t>& path : m_storedPaths) {
    CInstHandle found;
    // Any path that does not resolve, or that leads to something other than a receiver, is
    // reported, and a full rematch runs after the loop.
    if (!start || !found.ResolveIndexPath(CInstHandle(start), path)) {
      ReportStoredPathFailure(nullptr, path);
      rematch = true;
      continue;
    }
    auto* receiver = found.GetTypeId() == kWirelessReceiverId ? dynamic_cast<CInstWirelessIn*>(found.Get()) : nullptr;
    if (!receiver) {
      ReportStoredPathFailure(found.Get(), path);
      rematch = true;
      continue;
    }
    m_receivers.push_back(receiver);
    receiver->AddSender(this);
  }
  // The paths are consumed here, so SaveData writes live receivers from now on.
  std::vector<std::vector<int32_t>>().swap(m_storedPaths);
  if (rematch) UpdateReceivers();
}

void CInstWirelessOut::ReportStoredPathFailure(CInst* found, const std::vector<int32_t>&) {
  std::string text;
  if (!found) {
    text = "Error: loading wireless - could not find wireless input";
    if (!m_label.empty()) text += " for " + EnclosingLabels(this, false) + m_label;
  } else {
    char type[48];
    std::snprintf(type, sizeof type, " - Type=%d, Path:", found->GetTypeId());
    text = std::string("Error: loading wireless - found non wireless in") + type + EnclosingLabels(found, true) +
           found->GetLabel();
  }
  AfxMessageBox(text.c_str(), MB_OK);
}

void CInstWirelessOut::DisconnectAll() {
  std::vector<CInstWirelessIn*> receivers;
  // Swapped out first, so m_receivers is already empty while the receivers drop this sender.
  receivers.swap(m_receivers);
  for (CInstWirelessIn* r : receivers) r->RemoveSender(this);
}

bool CInstWirelessOut::MatchAndAdd(CInstWirelessIn* receiver) {
  // The receiver's sender list is not touched here.
  if (!MatchesReceiver(receiver)) return false;
  m_receivers.push_back(receiver);
  return true;
}

bool CInstWirelessOut::InsertReceiverAt(CInstWirelessIn* receiver, int32_t number) {
  if (!MatchesReceiver(receiver)) return false;
  // Positions are clamped: a negative number goes to the front and one past the end goes to the
  // back, so number 10003 with two receivers is appended.
  if (number < 0) {
    m_receivers.insert(m_receivers.begin(), receiver);
  } else if (static_cast<size_t>(number) >= m_receivers.size()) {
    m_receivers.push_back(receiver);
  } else {
    m_receivers.insert(m_receivers.begin() + number, receiver);
  }
  return true;
}

void CInstWirelessOut::KeepDormantReceiver(CInstWirelessIn* receiver) {
  if (std::find(m_dormantReceivers.begin(), m_dormantReceivers.end(), receiver) == m_dormantReceivers.end())
    m_dormantReceivers.push_back(receiver);
}

void CInstWirelessOut::ForgetDormantReceiver(CInstWirelessIn* receiver) { std::erase(m_dormantReceivers, receiver); }

void CInstWirelessOut::RemoveReceiver(CInstWirelessIn* receiver) {
  auto it = std::find(m_receivers.begin(), m_receivers.end(), receiver);
  if (it != m_receivers.end()) m_receivers.erase(it);
}

int32_t CInstWirelessOut::CountReceivers() {
  CSynth* s = GetSynth();
  // While properties are being built, receivers that report IsPropertyPanelReceiver are left out
  // of the count.
  if (!s || !s->GetRuntimeRegistry()->IsPropertyBuilding()) return static_cast<int32_t>(m_receivers.size());
  return static_cast<int32_t>(
      std::count_if(m_receivers.begin(), m_receivers.end(), [](CInstWirelessIn* r) { return !r->IsPropertyPanelReceiver(); }));
}

void CInstWirelessOut::CollectReceivers(std::vector<CInstWirelessIn*>& list) const {
  list.insert(list.end(), m_receivers.begin(), m_receivers.end());
}

bool CInstWirelessOut::IsLastReceiver(CInstWirelessIn* receiver) const {
  // Compares the receiver's number with the last position; with no receivers that position is -1.
  return receiver && receiver->GetReceiverNumber() == static_cast<int32_t>(m_receivers.size()) - 1;
}

void CInstWirelessOut::MoveReceiver(CInstWirelessIn* receiver, int32_t position) {
  const auto count = static_cast<int32_t>(m_receivers.size());
  if (count < 2 || !receiver) return;
  // The receiver's number is taken as its current position, which RenumberReceivers keeps true.
  // Moving number 0 to 2 among A B C D gives B C A D, renumbered 0 to 3.
  const int32_t from = receiver->GetReceiverNumber();
  if (from < 0 || from >= count || position < 0 || position >= count || from == position) return;
  auto it = std::find(m_receivers.begin(), m_receivers.end(), receiver);
  if (it == m_receivers.end()) return;
  m_receivers.erase(it);
  m_receivers.insert(m_receivers.begin() + position, receiver);
  RenumberReceivers();
}

void CInstWirelessOut::RenumberReceivers() {
  for (size_t i = 0; i < m_receivers.size(); ++i) m_receivers[i]->SetReceiverNumber(static_cast<int16_t>(i));
}

// ---- CInstWirelessIn ----

CInstWirelessIn::CInstWirelessIn(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(kWirelessReceiverId, engine, parent, x, y), m_createdTypeId(typeId) {
  // The base always gets the receiver id, and m_createdTypeId keeps the requested one for
  // LoadData. Whether the receiver was made during property building is fixed here.
  if (engine && engine->GetRuntimeRegistry()) m_propertyPanelReceiver = engine->GetRuntimeRegistry()->IsPropertyBuilding();
  RegisterInParent();
}

CInstWirelessIn::~CInstWirelessIn() {
  if (IsSynthClosing()) return;
  // Removed from both the live and the dormant lists of every sender; nothing is told while the
  // synth closes.
  for (CInstWirelessOut* s : std::vector<CInstWirelessOut*>(m_senders)) {
    s->RemoveReceiver(this);
    s->ForgetDormantReceiver(this);
  }
  UnregisterFromParent();
}

std::string CInstWirelessIn::GetDisplayName() { return plat::LoadResourceString(26224); }
std::string CInstWirelessIn::GetDescription() { return plat::LoadResourceString(26223); }

int32_t CInstWirelessIn::GetOutputType() const { return m_outputs.empty() ? 0 : m_outputs[0]->GetType(); }

void CInstWirelessIn::LoadData(CArchive& ar, int32_t version) {
  if (m_createdTypeId == kReceiverViewId || m_createdTypeId == kReceiverPresetId) {
    if (!m_outputs.empty()) m_outputs[0]->SetType(m_createdTypeId == kReceiverViewId ? kView : kPreset);
    return;
  }
  uint8_t type;
  uint8_t flags;
  // The receiver stores its type in one byte, unlike the sender's int32_t.
  ar >> type >> flags;
  if (version < 60 && flags != 0) flags = kPortTyped;
  if (!m_outputs.empty()) m_outputs[0]->SetType(RenumberStoredType(type));
  m_flags = flags;
  // Receiver numbers are stored from version 58 on.
  if (version >= 58) {
    int16_t number;
    ar >> number;
    m_receiverNumber = number;
  }
  CSynth* s = GetSynth();
  // Outside collecting, loaded numbers move up by 10000, saturating, so a View sender's sort
  // places them after existing receivers: existing 0 and 1 with a loaded 0 give 0, 1, 10000,
  // renumbered 0, 1, 2.
  if (!(s && s->IsCollecting())) m_receiverNumber = AddToReceiverNumber(m_receiverNumber, 10000);
}

void CInstWirelessIn::SaveData(CArchive& ar) {
  ar << static_cast<uint8_t>(GetOutputType()) << m_flags << m_receiverNumber;
}

CInst* CInstWirelessIn::Duplicate(CInstCustom* target) {
  CInst* copy = CInst::Duplicate(target);
  if (auto* r = dynamic_cast<CInstWirelessIn*>(copy)) {
    // Only a typed float-stream port is reset to kStream and an untyped one to Template; other
    // copies keep their type. The copy's number moves up by 30000, saturating, as on load.
    if ((m_flags & kPortTyped) && (m_flags & kPortFloatStream)) {
      r->SetOutputType(0, kStream);
    } else if (!(m_flags & kPortTyped)) {
      r->SetOutputType(0, kTemplate);
    }
    r->m_receiverNumber = AddToReceiverNumber(r->m_receiverNumber, 30000);
  }
  return copy;
}

void CInstWirelessIn::RemoveFromSchematic() {
  CInst::RemoveFromSchematic();
  Deactivate();
  UnregisterFromParent();
}

void CInstWirelessIn::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  Activate();
  RegisterInParent();
}

void CInstWirelessIn::Deactivate() {
  CInst::Deactivate();
  // Each sender drops this receiver from its live list and keeps it as dormant, while m_senders
  // stays as it is so Activate can reinsert it.
  for (CInstWirelessOut* s : m_senders) {
    s->RemoveReceiver(this);
    s->KeepDormantReceiver(this);
  }
}

void CInstWirelessIn::Activate() {
  // Each sender forgets it as dormant and reinserts it at its stored number, clamped by
  // InsertReceiverAt, if it still matches.
  for (CInstWirelessOut* s : std::vector<CInstWirelessOut*>(m_senders)) {
    s->ForgetDormantReceiver(this);
    s->InsertReceiverAt(this, m_receiverNumber);
  }
}

void CInstWirelessIn::ReLinkStreamInputsGuarded() {
  CConnectorOut* out = GetOutputConnector(0);
  // Only with senders and a linked output of a type a trigger refreshes; one trigger goes out
  // while m_viewRefreshHold is raised.
  if (m_senders.empty() || !out || !out->IsLinked() || !IsRefreshedByTrigger(out->GetType())) return;
  CSynth* s = GetSynth();
  if (s) ++s->m_viewRefreshHold;
  out->L2R_TriggerId(NewEventStamp());
  if (s) --s->m_viewRefreshHold;
}

bool CInstWirelessIn::IsOutputTemplate(int16_t index) {
  if (index != 0 || m_outputs.empty()) return CInst::IsOutputTemplate(index);
  return GetOutputType() == kTemplate || !(m_flags & kPortTyped);
}

bool CInstWirelessIn::IsOutputStream(int16_t index) {
  if (index != 0 || m_outputs.empty()) return CInst::IsOutputStream(index);
  const int t = GetOutputType();
  return t == kStream || (m_flags & kPortFloatStream) ||
         (!(m_flags & kPortTyped) && InCategory(t, ConnectorTypeCategory::FloatStream));
}

bool CInstWirelessIn::IsOutputStreamBoolean(int16_t index) {
  if (index != 0 || m_outputs.empty()) return CInst::IsOutputStreamBoolean(index);
  const int t = GetOutputType();
  return t == kStreamBoolean || (m_flags & kPortBooleanStream) ||
         (!(m_flags & kPortTyped) && InCategory(t, ConnectorTypeCategory::BooleanStream));
}

bool CInstWirelessIn::IsOutputStreamDouble(int16_t index) {
  if (index != 0 || m_outputs.empty()) return CInst::IsOutputStreamDouble(index);
  const int t = GetOutputType();
  return t == kStreamDouble || (m_flags & kPortDoubleStream) ||
         (!(m_flags & kPortTyped) && InCategory(t, ConnectorTypeCategory::DoubleStream));
}

void CInstWirelessIn::GetOutputTypeChoices(std::vector<int32_t>& choices, int32_t index) {
  choices = index == 0 ? GetSelectableConnectorTypes() : std::vector<int32_t>{};
}

void CInstWirelessIn::SetOutputType(int32_t index, int32_t type) {
  m_flags = type == kTemplate ? 0 : kPortTyped;
  CConnectorOut* out = GetOutputConnector(0);
  // A generic stream sets kPortTyped with its family bit and relinks the output before the type
  // changes.
  if (const uint8_t bit = GenericBit(type)) {
    m_flags = static_cast<uint8_t>(kPortTyped | bit);
    if (out) out->L2R_ReLink(NewEventStamp());
  }
  // A Template choice on output 0 takes the downstream input type when that type is nonzero.
  if (type == kTemplate && index == 0 && out) {
    if (const int32_t linked = out->L2R_GetInputType(NewEventStamp())) type = linked;
  }
  CInst::SetOutputType(index, type);
  // After kStream is set the output relinks; if the type is still kStream afterwards, kStream is
  // pushed up to the first sender's input.
  if (type == kStream && index == 0 && out) {
    out->L2R_ReLink(NewEventStamp());
    if (out->GetType() == kStream) {
      if (CConnectorIn* in = SenderInput(0)) in->R2L_SetInOutType(NewEventStamp(), kStream);
    }
  }
}

void CInstWirelessIn::OnOutputLinksChanged(int32_t) {
  CConnectorOut* out = GetOutputConnector(0);
  if (!out) return;
  const bool typed = m_flags & kPortTyped;
  // A Template output adopts the downstream type once it is concrete; an untyped output with no
  // links falls back to Template.
  if (out->GetType() == kTemplate) {
    const int32_t a = out->L2R_GetInputType(NewEventStamp());
    if (a != 0 && a != kTemplate) out->SetType(a);
  } else if (typed || out->IsLinked()) {
    const bool floatFamily =
        (m_flags & kPortFloatStream) || (!typed && InCategory(out->GetType(), ConnectorTypeCategory::FloatStream));
    // In the float family the output relinks, becomes kStream and relinks again, and if kStream
    // held, it is pushed to the first sender's input.
    if (floatFamily) {
      out->L2R_ReLink(NewEventStamp());
      CInst::SetOutputType(0, kStream);
      out->L2R_ReLink(NewEventStamp());
      if (out->GetType() == kStream) {
        if (CConnectorIn* in = SenderInput(0)) in->R2L_SetInOutType(NewEventStamp(), kStream);
      }
    }
  } else {
    out->SetType(kTemplate);
  }
  if (out->IsLinked() && m_label.empty()) {
    if (CInst* destination = FirstLinkPeer(out)) {
      const int id = destination->GetTypeId();
      if (id == kModuleGuiId || id == kPanelId) m_label = "Properties";
    }
  }
}

void CInstWirelessIn::R2L_SetInOutType(int32_t stamp, int32_t type, int16_t index) {
  CConnectorOut* out = GetOutputConnector(index);
  if (!out) return;
  // A sender fed from its own receiver would otherwise pass the same round for ever.
  if (!IsNewEventStamp(stamp, m_typeStamp)) return;
  const int c = out->GetType();
  const bool untyped = !(m_flags & kPortTyped);
  const bool floatFamily = (m_flags & kPortFloatStream) || (untyped && InCategory(c, ConnectorTypeCategory::FloatStream));
  int t = type;
  // A float-family output takes the type as it comes, unless the type is 0, which stops the round.
  if (c == kStream || ((untyped || (m_flags & kPortFloatStream)) && InCategory(c, ConnectorTypeCategory::FloatMonoPoly))) {
    if (t == 0) return;
  } else if (c == kStreamBoolean ||
             ((untyped || floatFamily) && InCategory(c, ConnectorTypeCategory::BooleanMonoPoly))) {
    // Boolean and double outputs map the incoming type through fixed tables onto their family, and
    // any type not listed becomes that family's generic stream: for boolean, 5 becomes 25 and 7
    // becomes kStreamBoolean.
    t = t == 5 ? 25 : t == 6 ? 31 : (t == 25 || t == 31) ? t : kStreamBoolean;
  } else if (c == kStreamDouble ||
             ((untyped || floatFamily) && InCategory(c, ConnectorTypeCategory::DoubleMonoPoly))) {
    t = t == 5 ? 46 : t == 6 ? 47 : t == 28 ? 48 : (t >= 46 && t <= 48) ? t : kStreamDouble;
  } else {
    return;
  }
  // The own output takes the mapped type, and every sender is passed the same type and stamp.
  out->SetType(t);
  for (CInstWirelessOut* s : std::vector<CInstWirelessOut*>(m_senders)) s->R2L_SetInOutType(stamp, t, 0);
}

CSchematicControlArea* CInstWirelessIn::R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor, int16_t) {
  // Each sender is asked. The area whose panel is the synth's last moused module gui wins at once;
  // otherwise the first non-null area is returned, or null.
  CSynth* synth = GetSynth();
  CSchematicControlArea* first = nullptr;
  for (size_t i = 0; i < m_senders.size(); ++i) {
    CConnectorIn* in = SenderInput(i);
    CSchematicControlArea* a = in ? in->R2L_GetWndArea(stamp, area, factor) : nullptr;
    if (!a) continue;
    if (synth && g_controlAreaPanel && synth->m_lastMouseModuleGui && g_controlAreaPanel(a) == synth->m_lastMouseModuleGui)
      return a;
    if (!first) first = a;
  }
  return first;
}

CInstWirelessIn::StreamMerge& CInstWirelessIn::Stream() {
  // The merge state is created on first use; every caller reaches it only with two or more
  // senders.
  if (!m_streamMerge) m_streamMerge = std::make_unique<StreamMerge>();
  return *m_streamMerge;
}

CInstWirelessIn::BusMerge& CInstWirelessIn::Bus() {
  if (!m_busMerge) m_busMerge = std::make_unique<BusMerge>();
  return *m_busMerge;
}

const int32_t* CInstWirelessIn::BusMerge::Find(const std::string& name) const {
  // Linear search by name; the pointer stays valid until offsets is next changed.
  for (const auto& [n, offset] : offsets)
    if (n == name) return &offset;
  return nullptr;
}

CConnectorIn* CInstWirelessIn::SenderInput(size_t i) const {
  return i < m_senders.size() ? m_senders[i]->GetInputConnector(0) : nullptr;
}

bool CInstWirelessIn::IsStreamCodeType() const {
  const int t = GetOutputType();
  // Type 0 and Template count too, so a receiver whose type is not settled yet still passes stream
  // calls through.
  return t == 0 || t == kTemplate || InCategory(t, ConnectorTypeCategory::AnyStream);
}

int32_t CInstWirelessIn::StreamSlotBytes(int32_t outputType) {
  return InCategory(outputType, ConnectorTypeCategory::DoubleStream) ? kDoubleSlotBytes : kFloatSlotBytes;
}

void CInstWirelessIn::R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t) {
  // A single sender passes straight through, so the receiver takes no slot and its offset is the
  // sender's. With several, its own slot comes first and the senders allocate after it, once per
  // stamp: at offset 100 with a float type, ownOffset is 100 and the senders start at 116.
  if (!IsStreamCodeType() || m_senders.empty()) return;
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_AllocateOffsets(stamp, offset);
    return;
  }
  StreamMerge& m = Stream();
  if (!IsNewEventStamp(stamp, m.lastAllocationStamp)) return;
  m.ownOffset = offset;
  offset += StreamSlotBytes(GetOutputType());
  for (size_t i = 0; i < m_senders.size(); ++i) {
    if (CConnectorIn* in = SenderInput(i)) in->R2L_AllocateOffsets(stamp, offset);
  }
}

void CInstWirelessIn::R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t) {
  if (!IsStreamCodeType() || m_senders.empty()) return;
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_Compile(stamp, stage, code, codeSize);
    return;
  }
  // The stage indexes the per-stage stamp array, so out-of-range stages are ignored.
  if (stage < 0 || stage >= CCompiledCode::kStageBuffers) return;
  StreamMerge& m = Stream();
  if (!IsNewEventStamp(stamp, m.lastCompileStamps[stage])) return;
  // Senders are compiled first, so their code comes before the merge code in the stage.
  for (size_t i = 0; i < m_senders.size(); ++i) {
    if (CConnectorIn* in = SenderInput(i)) in->R2L_Compile(stamp, stage, code, codeSize);
  }
  const int32_t type = GetOutputType();
  IStreamSnippets& snippets = ActiveStreamSnippets();
  bool first = true;
  // The first sender is taken with LinkRead and each later one with LinkAdd, each followed by a
  // LinkStore to ownOffset.
  for (size_t i = 0; i < m_senders.size(); ++i) {
    CConnectorIn* in = SenderInput(i);
    if (!in) continue;
    const int32_t source = in->R2L_GetOffset(stamp);
    if (first) {
      AppendStage(snippets.LinkRead(type, type, source, -1), stage, code, codeSize);
      first = false;
    } else {
      AppendStage(snippets.LinkAdd(type, type, source, -1), stage, code, codeSize);
    }
    AppendStage(snippets.LinkStore(type, m.ownOffset), stage, code, codeSize);
  }
}

void CInstWirelessIn::R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t) {
  if (!IsStreamCodeType() || m_senders.empty()) return;
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_InitSound(stamp, setup);
    return;
  }
  if (!IsNewEventStamp(stamp, Stream().lastInitSoundStamp)) return;
  for (size_t i = 0; i < m_senders.size(); ++i) {
    if (CConnectorIn* in = SenderInput(i)) in->R2L_InitSound(stamp, setup);
  }
}

void CInstWirelessIn::R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t) {
  // The sound process is recorded even when nothing is passed on.
  SetSoundProcess(process);
  if (!IsStreamCodeType() || m_senders.empty()) return;
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_InitData(stamp, process);
    return;
  }
  if (!IsNewEventStamp(stamp, Stream().lastInitDataStamp)) return;
  for (size_t i = 0; i < m_senders.size(); ++i) {
    if (CConnectorIn* in = SenderInput(i)) in->R2L_InitData(stamp, process);
  }
}

int32_t CInstWirelessIn::R2L_GetOffset(int32_t stamp, int16_t) {
  // 0 with no senders or a non-stream type, the sender's offset with one sender, and the merged
  // slot with several.
  if (!IsStreamCodeType() || m_senders.empty()) return 0;
  if (m_senders.size() == 1) {
    CConnectorIn* in = SenderInput(0);
    return in ? in->R2L_GetOffset(stamp) : 0;
  }
  return Stream().ownOffset;
}

void CInstWirelessIn::R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset, int16_t) {
  if (m_senders.empty()) return;
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_BusAllocateOffsets(name, stamp, offset);
    return;
  }
  BusMerge& b = Bus();
  if (!IsNewEventStamp(stamp, b.lastAllocationStamp)) return;
  // Senders allocate first and report their member names; then a scratch slot and one slot per
  // distinct name follow in first-seen order. With offset at 200 after the senders and names a, b,
  // a: scratch 200, a 232, b 264, and offset ends at 296.
  CStringArray names;
  for (size_t i = 0; i < m_senders.size(); ++i) {
    if (CConnectorIn* in = SenderInput(i)) {
      in->R2L_BusAllocateOffsets(name, stamp, offset);
      in->R2L_BusGetNames(stamp, names);
    }
  }
  // The slots are rebuilt on each new stamp.
  b.offsets.clear();
  b.scratchOffset = offset;
  offset += kBusSlotBytes;
  for (const std::string& member : names) {
    if (b.Find(member)) continue;
    b.offsets.emplace_back(member, offset);
    offset += kBusSlotBytes;
  }
}

void CInstWirelessIn::R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code,
                                     int32_t& codeSize, int16_t) {
  if (m_senders.empty()) return;
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_BusCompile(name, stamp, stage, code, codeSize);
    return;
  }
  for (size_t i = 0; i < m_senders.size(); ++i) {
    if (CConnectorIn* in = SenderInput(i)) in->R2L_BusCompile(name, stamp, stage, code, codeSize);
  }
  const BusMerge* b = m_busMerge.get();
  const int32_t* target = b ? b->Find(name) : nullptr;
  // A member no sender reported has no slot here: its readers take the first sender's member.
  if (!target) return;
  CConnectorOut* out = GetOutputConnector(0);
  // The member's type is asked downstream through the output; 0 without an output.
  const int32_t type = out ? out->L2R_BusGetInputType(name, stamp) : 0;
  IStreamSnippets& snippets = ActiveStreamSnippets();
  bool first = true;
  // Reads and adds all pass the scratch offset, and one LinkStore into the member's slot follows
  // the loop; b is non-null here because target was found in it.
  for (size_t i = 0; i < m_senders.size(); ++i) {
    CConnectorIn* in = SenderInput(i);
    if (!in) continue;
    const int32_t source = in->R2L_BusGetOffset(name, stamp);
    if (first) {
      AppendStage(snippets.LinkRead(type, type, source, b->scratchOffset), stage, code, codeSize);
      first = false;
    } else {
      AppendStage(snippets.LinkAdd(type, type, source, b->scratchOffset), stage, code, codeSize);
    }
  }
  AppendStage(snippets.LinkStore(type, *target), stage, code, codeSize);
}

void CInstWirelessIn::R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process, int16_t) {
  if (m_senders.empty()) return;
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_BusInitData(name, stamp, process);
    return;
  }
  BusMerge& b = Bus();
  // Only the last stamp and name pair is remembered, so a member is set up once per stamp while
  // calls for one name follow each other.
  if (b.lastInitStamp == stamp && b.lastInitName == name) return;
  b.lastInitStamp = stamp;
  b.lastInitName = name;
  for (size_t i = 0; i < m_senders.size(); ++i) {
    if (CConnectorIn* in = SenderInput(i)) in->R2L_BusInitData(name, stamp, process);
  }
}

int32_t CInstWirelessIn::R2L_BusGetOffset(const std::string& name, int32_t stamp, int16_t) {
  if (m_senders.empty()) return 0;
  // Merged slots exist only for member names seen at allocation; other names, and a single sender,
  // fall back to the first sender's member.
  if (m_senders.size() > 1 && m_busMerge) {
    if (const int32_t* offset = m_busMerge->Find(name)) return *offset;
  }
  CConnectorIn* in = SenderInput(0);
  return in ? in->R2L_BusGetOffset(name, stamp) : 0;
}

void CInstWirelessIn::R2L_BusGetNames(int32_t stamp, CStringArray& names, int16_t) {
  // Names come from the first sender only.
  if (CConnectorIn* in = SenderInput(0)) in->R2L_BusGetNames(stamp, names);
}

void CInstWirelessIn::R2L_GetString(std::string& out, int32_t stamp, int16_t) {
  out.clear();
  // One sender answers alone; several have their strings joined in sender order, and none leaves
  // the result empty.
  if (m_senders.size() == 1) {
    if (CConnectorIn* in = SenderInput(0)) in->R2L_GetString(out, stamp);
    return;
  }
  std::string part;
  for (size_t i = 0; i < m_senders.size(); ++i) {
    CConnectorIn* in = SenderInput(i);
    if (!in) continue;
    in->R2L_GetString(part, stamp);
    out += part;
  }
}

void CInstWirelessIn::R2L_BusGetString(std::string& out, const std::string& name, int32_t stamp, int16_t) {
  // There is no single-sender shortcut: every sender's answer is appended in order.
  out.clear();
  std::string part;
  for (size_t i = 0; i < m_senders.size(); ++i) {
    CConnectorIn* in = SenderInput(i);
    if (!in) continue;
    in->R2L_BusGetString(part, name, stamp);
    out += part;
  }
}

// Pulls are answered through the senders' inputs: one sender answers alone; several are summed
// (floats in single precision), joined by OR, concatenated, merged element-wise into the
// receiver's own lists, all asked, or the first asked.
#define QX_WIN_IN(I) SenderInput(I)
// A single sender answers alone. Otherwise answers are summed, floats in float and ints in
// uint32_t so overflow wraps: 4000000000 plus 500000000 becomes 205032704 before the cast to RET.
// No senders gives 0, not the neutral value.
#define QX_WIN_SUM(RET, ACC, NAME, CA, NV)                           \
  if (m_senders.size() == 1) {                                       \
    CConnectorIn* qxIn = QX_WIN_IN(0);                               \
    return qxIn ? qxIn->NAME CA : NV;                                \
  }                                                                  \
  ACC qxSum = 0;                                                     \
  for (size_t qxI = 0; qxI < m_senders.size(); ++qxI)                \
    if (CConnectorIn* qxIn = QX_WIN_IN(qxI)) qxSum += static_cast<ACC>(qxIn->NAME CA); \
  return static_cast<RET>(qxSum);
#define QX_WIN_Float(RET, NAME, CA, NV) QX_WIN_SUM(RET, float, NAME, CA, NV)
#define QX_WIN_BusSumF QX_WIN_Float
#define QX_WIN_Int(RET, NAME, CA, NV) QX_WIN_SUM(RET, uint32_t, NAME, CA, NV)
#define QX_WIN_BusSumI QX_WIN_Int
// True at the first sender answering true, else the neutral value.
#define QX_WIN_Bool(RET, NAME, CA, NV)                                 \
  for (size_t qxI = 0; qxI < m_senders.size(); ++qxI)                  \
    if (CConnectorIn* qxIn = QX_WIN_IN(qxI)) {                         \
      if (qxIn->NAME CA) return true;                                  \
    }                                                                  \
  return NV;
// No senders gives the neutral value and one sender answers alone; several are merged into the
// receiver's matching Stream() list, whose address is returned.
#define QX_WIN_LIST(RET, NAME, CA, NV, FIELD)                                                  \
  if (m_senders.empty()) return NV;                                                            \
  if (m_senders.size() == 1) {                                                                 \
    CConnectorIn* qxIn = QX_WIN_IN(0);                                                         \
    return qxIn ? qxIn->NAME CA : NV;                                                          \
  }                                                                                            \
  return MergeLists(Stream().FIELD, m_senders.size(), [&](size_t qxI) -> RET {                 \
    CConnectorIn* qxIn = QX_WIN_IN(qxI);                                                       \
    return qxIn ? qxIn->NAME CA : NV;                                                          \
  });
#define QX_WIN_FArr(RET, NAME, CA, NV) QX_WIN_LIST(RET, NAME, CA, NV, floats)
#define QX_WIN_BusFArr QX_WIN_FArr
#define QX_WIN_IArr(RET, NAME, CA, NV) QX_WIN_LIST(RET, NAME, CA, NV, ints)
#define QX_WIN_BusIArr QX_WIN_IArr
#define QX_WIN_SArr(RET, NAME, CA, NV) QX_WIN_LIST(RET, NAME, CA, NV, strings)
#define QX_WIN_BusSArr QX_WIN_SArr
// All senders are called and the neutral value is returned.
#define QX_WIN_Every(RET, NAME, CA, NV)                                          \
  for (size_t qxI = 0; qxI < m_senders.size(); ++qxI)                            \
    if (CConnectorIn* qxIn = QX_WIN_IN(qxI)) qxIn->NAME CA;                      \
  return NV;
#define QX_WIN_Capture QX_WIN_Every
#define QX_WIN_Release QX_WIN_Every
#define QX_WIN_Walk QX_WIN_Every
#define QX_WIN_First(RET, NAME, CA, NV)                    \
  if (CConnectorIn* qxIn = QX_WIN_IN(0)) return qxIn->NAME CA; \
  return NV;
#define QX_WIN_BusEndPoints QX_WIN_First
#define QX_WIN_String(RET, NAME, CA, NV)
#define QX_WIN_BusString(RET, NAME, CA, NV)

// R2L_GetString and R2L_BusGetString are defined above, and marking them keeps QX_PULL from
// emitting a second definition.
#define QX_WIN_HANDWRITTEN_R2L_GetString QX_MARK_
#define QX_WIN_HANDWRITTEN_R2L_BusGetString QX_MARK_
#define QX_PULL(RULE, B, RET, NAME, CP, CA, IP, IA, NEUTRAL) \
  QX_UNLESS(QX_WIN_OWN_, NAME)(QX_UNLESS(QX_WIN_HANDWRITTEN_, NAME)(RET CInstWirelessIn::NAME IP { QX_WIN_##RULE(RET, NAME, CA, NEUTRAL) }))
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "model/inst_ops.inc"
#pragma GCC diagnostic pop
#undef QX_PULL

bool CInstWirelessIn::AddSender(CInstWirelessOut* sender) {
  if (!sender) return false;
  CSynth* s = GetSynth();
  // While the synth is collecting, the type and label match is skipped; duplicates are not
  // checked.
  if (!(s && s->IsCollecting()) && !MatchesSender(sender)) return false;
  m_senders.push_back(sender);
  return true;
}

void CInstWirelessIn::RemoveSender(CInstWirelessOut* sender) {
  // Removes every occurrence and also clears any dormant entry the sender keeps for this receiver.
  std::erase(m_senders, sender);
  if (sender) sender->ForgetDormantReceiver(this);
}

void CInstWirelessIn::CollectSenders(std::vector<CInstWirelessOut*>& list) const {
  list.insert(list.end(), m_senders.begin(), m_senders.end());
}

bool CInstWirelessIn::Matches(int32_t type, const std::string& label) {
  return !m_outputs.empty() && GetOutputType() == type && m_label == label;
}

bool CInstWirelessIn::MatchesSender(CInstWirelessOut* sender) {
  // Needs a sender with at least one input before comparing type and label.
  return sender && sender->GetInputCount() != 0 && Matches(sender->GetInputType(), sender->GetLabel());
}
