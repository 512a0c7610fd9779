// Wireless senders and receivers: their connector types (template, stream families, fixed
// streams), the type resolution they pass on and the re-link and refresh passes.
#include "model/engine_faces.h"
#include "model/connector.h"
#include "model/link.h"
#include "model/wireless.h"
#include "port_types.h"
#include "wireless_internal.h"

using namespace wireless;

namespace {

// Maps each of the three generic stream types to its family flag bit; any other type gives 0,
// which callers test as "not generic". For example, kStreamBoolean gives kPortBooleanStream.
uint8_t GenericBit(int type) {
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

// The source owner of a connector's first link (inputs) or its destination owner (outputs).
CInst* FirstLinkPeer(CConnectorBase* c) {
  // Null and unlinked connectors give null, so the first link is only indexed when it exists.
  if (!c || !c->IsLinked()) return nullptr;
  CLink* link = c->GetLinks()[0];
  CConnectorBase* peer = c->IsInput() ? static_cast<CConnectorBase*>(link->GetSource())
                                      : static_cast<CConnectorBase*>(link->GetDestination());
  return peer ? peer->GetOwner() : nullptr;
}

}  // namespace

bool CInstWirelessOut::IsInputTemplate(int16_t index) {
  // Only input 0 of a sender that has inputs is handled here; other indices go to the base class.
  // The input counts as a template when its type is kTemplate or when kPortTyped is clear, which
  // SetInputType arranges by choosing kTemplate.
  if (index != 0 || m_inputs.empty()) return CInst::IsInputTemplate(index);
  return GetInputType() == kTemplate || !(m_flags & kPortTyped);
}

bool CInstWirelessOut::IsInputStream(int16_t index) {
  if (index != 0 || m_inputs.empty()) return CInst::IsInputStream(index);
  // True for the generic kStream, when the float family bit is set, or when the sender is untyped
  // and the current type lies in the float stream category. The boolean and double versions below
  // apply the same three-way rule to their own family.
  const int t = GetInputType();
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
  const uint8_t family = porttype::FamilyBit(GetInputType());
  // Typed, the input type belongs to a family (FamilyBit is nonzero), and that family's bit is not
  // among the flags. SetInputType sets a family bit only for the three generic types.
  return (m_flags & kPortTyped) && family != 0 && !(m_flags & family);
}

void CInstWirelessOut::GetInputTypeChoices(std::vector<int32_t>& choices, int32_t index) {
  choices = index == 0 ? GetSelectableConnectorTypes() : std::vector<int32_t>{};
}

void CInstWirelessOut::SetInputType(int32_t index, int32_t type) {
  // Flags are reset before the base call: kTemplate clears them all, and any other type marks the
  // sender typed.
  m_flags = type == kTemplate ? 0 : kPortTyped;
  CConnectorIn* in = GetInputConnector(0);
  // An already linked template input takes its source's type at once instead of staying kTemplate.
  if (type == kTemplate && in && in->IsLinked()) type = in->GetSourceType();
  CInst::SetInputType(index, type);
  // For a generic stream type, the family bit is recorded and every receiver's output is relinked
  // under one shared fresh stamp.
  if (const uint8_t bit = GenericBit(type)) {
    m_flags = static_cast<uint8_t>(m_flags | bit);
    const int32_t stamp = NewEventStamp();
    for (size_t i = 0; i < m_receivers.size(); ++i) {
      if (CConnectorOut* out = m_receivers[i]->GetOutputConnector(0)) out->L2R_ReLink(stamp);
    }
  } else if (in && IsFixedStream()) {
    // A concrete stream type is pushed upstream through the input connector.
    in->R2L_SetInOutType(NewEventStamp(), type);
  }
}

void CInstWirelessOut::OnInputLinksChanged(int32_t) {
  CConnectorIn* in = GetInputConnector(0);
  if (!in) return;
  // A template input adopts the linked source's type, but only when that type is known (neither 0
  // nor kTemplate).
  if (in->GetType() == kTemplate) {
    const int a = in->GetSourceType();
    if (a != 0 && a != kTemplate) in->SetType(a);
  } else if (!(m_flags & kPortTyped) && !in->IsLinked()) {
    in->SetType(kTemplate);
  }
  // An unlabelled sender becomes "Properties" when its first link comes from a module GUI or panel
  // instance; an existing label is never overwritten.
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
  // A type pushed from downstream is taken only when the current input type is one of the generic
  // streams, or a mono/poly type whose family is allowed because the sender is untyped or has that
  // family's bit. Otherwise the push stops here, and on acceptance it continues upstream with the
  // same stamp.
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
  // A fixed-stream sender does not pass the relink on; once per stamp, as tracked in m_lastStamp,
  // it re-sends its own input type upstream with a fresh stamp.
  if (IsFixedStream()) {
    if (!IsNewEventStamp(stamp, m_lastStamp)) return;
    if (CConnectorIn* in = GetInputConnector(0)) in->R2L_SetInOutType(NewEventStamp(), in->GetType());
    return;
  }
  // A receiver linked back into its own sender would otherwise pass the same relink round for
  // ever.
  if (!IsNewEventStamp(stamp, m_relayStamp)) return;
  // Each receiver relinks with the caller's stamp unchanged, so m_relayStamp stops the round if it
  // returns here.
  for (size_t i = 0; i < m_receivers.size(); ++i) {
    if (CConnectorOut* out = m_receivers[i]->GetOutputConnector(0)) out->L2R_ReLink(stamp);
  }
}

void CInstWirelessOut::ReLinkStreamInputs() {
  // Does nothing unless the sender is attached to a synth and has a fixed stream type.
  if (GetSynth() && IsFixedStream()) L2R_ReLink(NewEventStamp(), 0);
}

void CInstWirelessOut::ReLinkStreamInputsGuarded() {
  // Streams, View, Trigger and Preset are skipped, as is a sender without receivers.
  if (m_receivers.empty() || !IsRefreshedByTrigger(GetInputType())) return;
  CSynth* s = GetSynth();
  // Hold and release are keyed on the same synth, and both are skipped when no synth is attached;
  // every receiver is triggered between them with one stamp.
  if (s) EngineView().HoldViewRefresh(s);
  const int32_t stamp = NewEventStamp();
  for (size_t i = 0; i < m_receivers.size(); ++i) {
    if (CConnectorOut* out = m_receivers[i]->GetOutputConnector(0)) out->L2R_TriggerId(stamp);
  }
  if (s) EngineView().ReleaseViewRefresh(s);
}

void CInstWirelessIn::ReLinkStreamInputsGuarded() {
  CConnectorOut* out = GetOutputConnector(0);
  // The receiver counterpart needs at least one sender and a linked output of a type refreshed by
  // trigger, and it triggers only its own output.
  if (m_senders.empty() || !out || !out->IsLinked() || !IsRefreshedByTrigger(out->GetType())) return;
  CSynth* s = GetSynth();
  if (s) EngineView().HoldViewRefresh(s);
  out->L2R_TriggerId(NewEventStamp());
  if (s) EngineView().ReleaseViewRefresh(s);
}

bool CInstWirelessIn::IsOutputTemplate(int16_t index) {
  if (index != 0 || m_outputs.empty()) return CInst::IsOutputTemplate(index);
  // Same template rule as the sender's input: either kTemplate or no type chosen.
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
  // kTemplate clears the flags and other types mark the receiver typed; a generic stream type then
  // adds its family bit, and the output is relinked before the base type changes.
  m_flags = type == kTemplate ? 0 : kPortTyped;
  CConnectorOut* out = GetOutputConnector(0);
  if (const uint8_t bit = GenericBit(type)) {
    m_flags = static_cast<uint8_t>(kPortTyped | bit);
    if (out) out->L2R_ReLink(NewEventStamp());
  }
  if (type == kTemplate && index == 0 && out) {
    // A template output takes the type reported from downstream when that is nonzero.
    if (const int32_t linked = out->L2R_GetInputType(NewEventStamp())) type = linked;
  }
  CInst::SetOutputType(index, type);
  // After generic kStream is set, the output is relinked; if it still reports kStream, the first
  // sender's input is set to kStream too, so both ends agree.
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
  if (out->GetType() == kTemplate) {
    const int32_t a = out->L2R_GetInputType(NewEventStamp());
    // A template output adopts the downstream type only when it is known.
    if (a != 0 && a != kTemplate) out->SetType(a);
  } else if (typed || out->IsLinked()) {
    // A typed or linked output of the float family is relinked, reset to generic kStream and
    // relinked again; if it then reports kStream, the first sender's input follows.
    const bool floatFamily =
        (m_flags & kPortFloatStream) || (!typed && InCategory(out->GetType(), ConnectorTypeCategory::FloatStream));
    if (floatFamily) {
      out->L2R_ReLink(NewEventStamp());
      CInst::SetOutputType(0, kStream);
      out->L2R_ReLink(NewEventStamp());
      if (out->GetType() == kStream) {
        if (CConnectorIn* in = SenderInput(0)) in->R2L_SetInOutType(NewEventStamp(), kStream);
      }
    }
  } else {
    // An untyped, unlinked output that is not a template reverts to kTemplate.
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
  if (c == kStream || ((untyped || (m_flags & kPortFloatStream)) && InCategory(c, ConnectorTypeCategory::FloatMonoPoly))) {
    // For the float family the pushed type is kept unchanged, but type 0 ends the pass with no
    // change.
    if (t == 0) return;
  } else if (c == kStreamBoolean ||
             ((untyped || floatFamily) && InCategory(c, ConnectorTypeCategory::BooleanMonoPoly))) {
    // Boolean family: 5 becomes 25 and 6 becomes 31, 25 and 31 are kept, and anything else becomes
    // kStreamBoolean.
    t = t == 5 ? 25 : t == 6 ? 31 : (t == 25 || t == 31) ? t : kStreamBoolean;
  } else if (c == kStreamDouble ||
             ((untyped || floatFamily) && InCategory(c, ConnectorTypeCategory::DoubleMonoPoly))) {
    // Double family: 5, 6 and 28 become 46, 47 and 48, values 46 to 48 are kept, and anything else
    // becomes kStreamDouble.
    t = t == 5 ? 46 : t == 6 ? 47 : t == 28 ? 48 : (t >= 46 && t <= 48) ? t : kStreamDouble;
  } else {
    return;
  }
  out->SetType(t);
  // The resolved type goes to every sender with the same stamp. The loop runs over a copy, so
  // changes to m_senders during the calls do not disturb it.
  for (CInstWirelessOut* s : std::vector<CInstWirelessOut*>(m_senders)) s->R2L_SetInOutType(stamp, t, 0);
}
