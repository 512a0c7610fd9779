// Wireless matching: which receivers a sender serves (the scope search, the stored index paths
// of a loaded record), the receiver and sender lists and the receiver numbers.
#include <algorithm>
#include <cstdio>

#include "model/engine_faces.h"
#include "model/connector.h"
#include "model/inst_handle.h"
#include "model/wireless.h"
#include "platform/diagnostics.h"
#include "wireless_internal.h"

using namespace wireless;

namespace {

// The labels of the component's enclosing modules from the outermost inwards, each followed by a
// backslash.
std::string EnclosingLabels(const CInst* c, bool nameless) {
  // Collects the chain from the parent up to the root, so the reversed loop prints the outermost
  // module first; the component's own label is not part of it. With nameless set, an empty label
  // prints as "[noname]"; otherwise it adds only its backslash. Example: parents "Synth" inside
  // "Main" give "Main\Synth\".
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

}  // namespace

// A sender with no input connectors never matches; otherwise both the input type and the label
// must be exactly equal.
bool CInstWirelessOut::Matches(int32_t type, const std::string& label) {
  return !m_inputs.empty() && GetInputType() == type && m_label == label;
}

// The receiver compares its own output type and label with this sender's input type and label; a
// null receiver or a sender without inputs fails.
bool CInstWirelessOut::MatchesReceiver(CInstWirelessIn* receiver) {
  return receiver && receiver->Matches(GetInputType(), m_label) && !m_inputs.empty();
}

// Compares this sender with another sender by the other's input type and label; both must have
// inputs.
bool CInstWirelessOut::MatchesSender(CInstWirelessOut* sender) {
  return sender && !sender->m_inputs.empty() && Matches(sender->GetInputType(), sender->GetLabel());
}

// The scope search starts at the enclosing module, or one level higher for the module-sender type
// id. The result is null for an unparented sender, and UpdateReceivers then disconnects
// everything.
CInstCustom* CInstWirelessOut::GetStartModule() const {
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
  // m_receivers is emptied so the scope search below refills it; what is left in previous
  // afterwards is the set of receivers no longer in scope.
  std::vector<CInstWirelessIn*> previous;
  previous.swap(m_receivers);
  start->CollectReceiversInScope(this);
  // A receiver found again is only struck from previous, so it keeps its single sender entry; only
  // newly found receivers get AddSender.
  for (CInstWirelessIn* r : m_receivers) {
    auto it = std::find(previous.begin(), previous.end(), r);
    if (it != previous.end()) {
      previous.erase(it);
    } else {
      r->AddSender(this);
    }
  }
  for (CInstWirelessIn* r : previous) r->RemoveSender(this);
  // For views the order matters: a stable sort by the old receiver numbers keeps the earlier
  // order, and equal numbers stay in search order, before the list is renumbered 0 to n-1.
  if (GetInputType() == kView) {
    std::stable_sort(m_receivers.begin(), m_receivers.end(), [](CInstWirelessIn* a, CInstWirelessIn* b) {
      return a->GetReceiverNumber() < b->GetReceiverNumber();
    });
    RenumberReceivers();
  }
}

// Without stored paths this falls back to a full scope search.
void CInstWirelessOut::ResolveStoredReceivers() {
  if (m_storedPaths.empty()) {
    UpdateReceivers();
    return;
  }
  CInstCustom* start = GetStartModule();
  bool rematch = false;
  for (const std::vector<int32_t>& path : m_storedPaths) {
    CInstHandle found;
    // A missing start module or an unresolvable path is reported with no component, and it forces
    // a rematch.
    if (!start || !found.ResolveIndexPath(CInstHandle(start), path)) {
      ReportStoredPathFailure(nullptr, path);
      rematch = true;
      continue;
    }
    // Only a component with the receiver type id that also casts to CInstWirelessIn counts;
    // anything else is reported with its type and path.
    auto* receiver = found.GetTypeId() == kWirelessReceiverId ? dynamic_cast<CInstWirelessIn*>(found.Get()) : nullptr;
    if (!receiver) {
      ReportStoredPathFailure(found.Get(), path);
      rematch = true;
      continue;
    }
    // Appended to whatever m_receivers already holds; AddSender may still refuse a receiver that
    // does not match.
    m_receivers.push_back(receiver);
    receiver->AddSender(this);
  }
  std::vector<std::vector<int32_t>>().swap(m_storedPaths);
  // Because UpdateReceivers compares against m_receivers, receivers resolved above stay connected
  // without a second AddSender, and only the missing ones are added.
  if (rematch) UpdateReceivers();
}

// With no component, the text names the sender's enclosing modules and label, but only when the
// label is not empty. Otherwise it names the wrong component's type id and its path, with
// "[noname]" for unnamed modules.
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

// The list is emptied before the receivers are told, so m_receivers is already empty while
// RemoveSender runs.
void CInstWirelessOut::DisconnectAll() {
  std::vector<CInstWirelessIn*> receivers;
  receivers.swap(m_receivers);
  for (CInstWirelessIn* r : receivers) r->RemoveSender(this);
}

// Appends with no duplicate check and without telling the receiver; UpdateReceivers makes the
// AddSender call for newcomers.
bool CInstWirelessOut::MatchAndAdd(CInstWirelessIn* receiver) {
  if (!MatchesReceiver(receiver)) return false;
  m_receivers.push_back(receiver);
  return true;
}

// A negative number inserts at the front, and a number at or past the end appends. Example: with 3
// receivers, 5 appends and 1 becomes index 1. The receivers are not renumbered here.
bool CInstWirelessOut::InsertReceiverAt(CInstWirelessIn* receiver, int32_t number) {
  if (!MatchesReceiver(receiver)) return false;
  if (number < 0) {
    m_receivers.insert(m_receivers.begin(), receiver);
  } else if (static_cast<size_t>(number) >= m_receivers.size()) {
    m_receivers.push_back(receiver);
  } else {
    m_receivers.insert(m_receivers.begin() + number, receiver);
  }
  return true;
}

// Kept as a set without duplicates; a receiver's RemoveSender drops its entry.
void CInstWirelessOut::KeepDormantReceiver(CInstWirelessIn* receiver) {
  if (std::find(m_dormantReceivers.begin(), m_dormantReceivers.end(), receiver) == m_dormantReceivers.end())
    m_dormantReceivers.push_back(receiver);
}

void CInstWirelessOut::ForgetDormantReceiver(CInstWirelessIn* receiver) { std::erase(m_dormantReceivers, receiver); }

void CInstWirelessOut::RemoveReceiver(CInstWirelessIn* receiver) {
  auto it = std::find(m_receivers.begin(), m_receivers.end(), receiver);
  if (it != m_receivers.end()) m_receivers.erase(it);
}

// While properties are being built, receivers that report IsPropertyPanelReceiver are left out of
// the count.
int32_t CInstWirelessOut::CountReceivers() {
  CSynth* s = GetSynth();
  if (!s || !EngineObjects().IsPropertyBuilding(s)) return static_cast<int32_t>(m_receivers.size());
  return static_cast<int32_t>(
      std::count_if(m_receivers.begin(), m_receivers.end(), [](CInstWirelessIn* r) { return !r->IsPropertyPanelReceiver(); }));
}

void CInstWirelessOut::CollectReceivers(std::vector<CInstWirelessIn*>& list) const {
  list.insert(list.end(), m_receivers.begin(), m_receivers.end());
}

// Relies on receiver numbers equalling list positions, as RenumberReceivers sets them; list
// membership is not checked.
bool CInstWirelessOut::IsLastReceiver(CInstWirelessIn* receiver) const {
  return receiver && receiver->GetReceiverNumber() == static_cast<int32_t>(m_receivers.size()) - 1;
}

// position is the index after removal. Example: in a,b,c,d, moving b (number 1) to 3 erases it and
// then inserts at the end, giving a,c,d,b. Nothing happens with fewer than two receivers,
// out-of-range numbers or a receiver not in the list.
void CInstWirelessOut::MoveReceiver(CInstWirelessIn* receiver, int32_t position) {
  const auto count = static_cast<int32_t>(m_receivers.size());
  if (count < 2 || !receiver) return;
  const int32_t from = receiver->GetReceiverNumber();
  if (from < 0 || from >= count || position < 0 || position >= count || from == position) return;
  auto it = std::find(m_receivers.begin(), m_receivers.end(), receiver);
  if (it == m_receivers.end()) return;
  m_receivers.erase(it);
  m_receivers.insert(m_receivers.begin() + position, receiver);
  RenumberReceivers();
}

void CInstWirelessOut::RenumberReceivers() {
  // Numbers are narrowed to int16_t.
  for (size_t i = 0; i < m_receivers.size(); ++i) m_receivers[i]->SetReceiverNumber(static_cast<int16_t>(i));
}

// While the engine is collecting, a sender is accepted without matching; there is no duplicate
// check.
bool CInstWirelessIn::AddSender(CInstWirelessOut* sender) {
  if (!sender) return false;
  CSynth* s = GetSynth();
  if (!(s && EngineObjects().IsCollecting(s)) && !MatchesSender(sender)) return false;
  m_senders.push_back(sender);
  return true;
}

// Removes every entry of the sender and also drops this receiver from the sender's dormant list.
void CInstWirelessIn::RemoveSender(CInstWirelessOut* sender) {
  std::erase(m_senders, sender);
  if (sender) sender->ForgetDormantReceiver(this);
}

void CInstWirelessIn::CollectSenders(std::vector<CInstWirelessOut*>& list) const {
  list.insert(list.end(), m_senders.begin(), m_senders.end());
}

bool CInstWirelessIn::Matches(int32_t type, const std::string& label) {
  return !m_outputs.empty() && GetOutputType() == type && m_label == label;
}

// Tests the sender's input count through GetInputCount instead of its input list.
bool CInstWirelessIn::MatchesSender(CInstWirelessOut* sender) {
  return sender && sender->GetInputCount() != 0 && Matches(sender->GetInputType(), sender->GetLabel());
}
