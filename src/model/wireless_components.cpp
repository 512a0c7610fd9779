// Wireless senders and receivers as components: construction, the schematic's insertion and
// removal, the engine's sender list, and their records.
#include <algorithm>

#include "model/engine_faces.h"
#include "model/connector.h"
#include "model/inst_handle.h"
#include "model/wireless.h"
#include "platform/archive.h"
#include "platform/resources.h"
#include "port_types.h"
#include "wireless_internal.h"

using namespace wireless;

// Adds in 32 bits and clamps to the int16_t range, so a shift never wraps: 5 + 10000 gives 10005,
// while 30000 + 10000 gives 40000, which clamps to 32767.
int16_t AddToReceiverNumber(int16_t n, int32_t offset) {
  const int32_t sum = static_cast<int32_t>(n) + offset;
  return static_cast<int16_t>(std::clamp<int32_t>(sum, INT16_MIN, INT16_MAX));
}

// True only for a non-null receiver whose number is exactly 0.
bool IsFirstWirelessReceiver(CInstWirelessIn* receiver) { return receiver && receiver->GetReceiverNumber() == 0; }

// ---- CInstWirelessOut ----

CInstWirelessOut::CInstWirelessOut(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId == kWirelessModuleSenderId ? kWirelessModuleSenderId : kWirelessSenderId, engine, parent, x, y),
      m_createdTypeId(typeId) {
  // Without an engine the sender is not listed anywhere. m_listedIn remembers the list it joined
  // so that the destructor and Deactivate remove it from that same engine.
  if (engine) {
    EngineWireless().AddWirelessSender(engine, this);
    m_listedIn = engine;
  }
  RegisterInParent();
}

CInstWirelessOut::~CInstWirelessOut() {
  // The engine's list must never keep a deleted sender.
  if (m_listedIn) EngineWireless().RemoveWirelessSender(m_listedIn, this);
  // While the synth closes, only the engine list is cleaned. Parent registration and receiver
  // links are left alone.
  if (IsSynthClosing()) return;
  UnregisterFromParent();
  // The loop runs over a copy, so it stays valid if a RemoveSender call changes m_receivers.
  for (CInstWirelessIn* r : std::vector<CInstWirelessIn*>(m_receivers)) r->RemoveSender(this);
  // Receivers out of the schematic keep their senders for the way back; this one is gone.
  for (CInstWirelessIn* r : std::vector<CInstWirelessIn*>(m_dormantReceivers)) r->RemoveSender(this);
}

std::string CInstWirelessOut::GetDisplayName() { return plat::LoadResourceString(IsModuleLevel() ? 26227 : 26228); }
std::string CInstWirelessOut::GetDescription() { return plat::LoadResourceString(IsModuleLevel() ? 26225 : 26226); }

int32_t CInstWirelessOut::GetInputType() const { return m_inputs.empty() ? 0 : m_inputs[0]->GetType(); }

void CInstWirelessOut::LoadData(CArchive& ar, int32_t version) {
  // View and preset senders read nothing from the archive. Their input type follows the type id
  // they were created with.
  if (m_createdTypeId == kSenderViewId || m_createdTypeId == kSenderPresetId) {
    if (!m_inputs.empty()) m_inputs[0]->SetType(m_createdTypeId == kSenderViewId ? kView : kPreset);
    return;
  }
  int32_t type;
  uint8_t flags;
  ar >> type >> flags;
  // Files older than version 60 collapse any nonzero flags value to kPortTyped alone. For example,
  // flags of 5 at version 59 become kPortTyped.
  if (version < 60 && flags != 0) flags = kPortTyped;
  if (!m_inputs.empty()) m_inputs[0]->SetType(porttype::RenumberStoredType(type));
  m_flags = flags;
  // This is cleared before the version check, so files older than version 101 leave no paths from
  // an earlier load.
  m_storedPaths.clear();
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
      // Zero-length paths are dropped. SaveData writes such a path for a receiver it cannot
      // locate.
      if (!path.empty()) m_storedPaths.push_back(std::move(path));
    }
  }
  if (GetSynth() && IsFixedStream()) RegisterInSynthList();
}

void CInstWirelessOut::SaveData(CArchive& ar) {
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
  // Each live receiver is written as its index path from the start module. If there is no start
  // module or no path is found, the length is written as 0.
  ar << static_cast<int32_t>(m_receivers.size());
  CInstCustom* start = GetStartModule();
  std::vector<int32_t> path;
  for (CInstWirelessIn* r : m_receivers) {
    if (!start || !CInstHandle(r).GetIndexPathFrom(CInstHandle(start), path)) path.clear();
    ar << static_cast<int32_t>(path.size());
    for (int32_t entry : path) ar << entry;
  }
}

// For untyped senders the copy's input becomes a template. For typed ones the first matching flag
// wins, checked in the order float, boolean, double. A typed sender with none of these flags keeps
// the type from the base copy.
CInst* CInstWirelessOut::Duplicate(CInstCustom* target) {
  CInst* copy = CInst::Duplicate(target);
  if (auto* s = dynamic_cast<CInstWirelessOut*>(copy)) {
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

// Deactivate drops the sender from the engine list and disconnects it before it leaves its parent.
// InsertIntoSchematic runs the same steps in reverse.
void CInstWirelessOut::RemoveFromSchematic() {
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
  if (m_listedIn) EngineWireless().RemoveWirelessSender(m_listedIn, this);
  m_listedIn = nullptr;
  DisconnectAll();
}

void CInstWirelessOut::Activate() {
  if (CSynth* s = GetSynth()) {
    // Moving to another engine first removes the sender from the old engine's list. With no synth,
    // nothing changes and m_listedIn keeps its old value.
    if (m_listedIn && m_listedIn != s) EngineWireless().RemoveWirelessSender(m_listedIn, this);
    EngineWireless().AddWirelessSender(s, this);
    m_listedIn = s;
  }
}

// ---- CInstWirelessIn ----

CInstWirelessIn::CInstWirelessIn(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(kWirelessReceiverId, engine, parent, x, y), m_createdTypeId(typeId) {
  // Whether the receiver was built while the engine was building a property panel is queried only
  // when an engine is given.
  if (engine) m_propertyPanelReceiver = EngineObjects().IsPropertyBuilding(engine);
  RegisterInParent();
}

CInstWirelessIn::~CInstWirelessIn() {
  if (IsSynthClosing()) return;
  // A receiver may sit in a sender's active or dormant list, so it is removed from both.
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
  // The receiver stores its type in one byte, while the sender uses int32. SaveData casts to
  // uint8_t to match.
  uint8_t type;
  uint8_t flags;
  ar >> type >> flags;
  if (version < 60 && flags != 0) flags = kPortTyped;
  if (!m_outputs.empty()) m_outputs[0]->SetType(porttype::RenumberStoredType(type));
  m_flags = flags;
  // Files older than version 58 carry no number, so the field keeps its existing value.
  if (version >= 58) {
    int16_t number;
    ar >> number;
    m_receiverNumber = number;
  }
  CSynth* s = GetSynth();
  // Unless the engine is collecting, loaded numbers shift by 10000 with clamping. A stored 3
  // becomes 10003.
  if (!(s && EngineObjects().IsCollecting(s))) m_receiverNumber = AddToReceiverNumber(m_receiverNumber, 10000);
}

void CInstWirelessIn::SaveData(CArchive& ar) {
  ar << static_cast<uint8_t>(GetOutputType()) << m_flags << m_receiverNumber;
}

CInst* CInstWirelessIn::Duplicate(CInstCustom* target) {
  CInst* copy = CInst::Duplicate(target);
  if (auto* r = dynamic_cast<CInstWirelessIn*>(copy)) {
    // Only typed float streams are reset to kStream, and untyped receivers become templates. Other
    // typed receivers keep the base copy's type.
    if ((m_flags & kPortTyped) && (m_flags & kPortFloatStream)) {
      r->SetOutputType(0, kStream);
    } else if (!(m_flags & kPortTyped)) {
      r->SetOutputType(0, kTemplate);
    }
    // The copy's number shifts by 30000 with clamping. For example, 2 becomes 30002 and 5000
    // becomes 32767.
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

// m_senders is kept. Each sender moves this receiver from its active list to its dormant list, so
// Activate can restore the links.
void CInstWirelessIn::Deactivate() {
  CInst::Deactivate();
  for (CInstWirelessOut* s : m_senders) {
    s->RemoveReceiver(this);
    s->KeepDormantReceiver(this);
  }
}

// This mirrors Deactivate: the receiver leaves each dormant list and is reinserted at
// m_receiverNumber. The loop runs over a copy of m_senders.
void CInstWirelessIn::Activate() {
  for (CInstWirelessOut* s : std::vector<CInstWirelessOut*>(m_senders)) {
    s->ForgetDormantReceiver(this);
    s->InsertReceiverAt(this, m_receiverNumber);
  }
}
