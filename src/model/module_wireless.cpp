// The module's wireless lookups: which senders serve which receivers across module levels.
#include <algorithm>

#include "model/connector.h"
#include "model/module.h"
#include "model/wireless.h"

namespace {

// The type flag is checked before the cast. Null input gives nullptr.
CInstWirelessOut* AsSender(CInst* c) { return c && c->IsWirelessOut() ? dynamic_cast<CInstWirelessOut*>(c) : nullptr; }
CInstWirelessIn* AsReceiver(CInst* c) { return c && c->IsWirelessIn() ? dynamic_cast<CInstWirelessIn*>(c) : nullptr; }
// Relies on IsModule to make the static_cast valid.
CInstCustom* AsModule(CInst* c) { return c && c->IsModule() ? static_cast<CInstCustom*>(c) : nullptr; }
bool IsModuleLevelSender(CInstWirelessOut* s) { return s->GetTypeId() == kWirelessModuleSenderId; }

// A sender matches a component x when x's input 0 has the sender's input type and x has its label.
bool MatchesComponent(CInstWirelessOut* s, CInst* x) {
  // Only input 0 is compared, so a component with no inputs never matches.
  return x && x->GetInputCount() > 0 && s->Matches(x->Inputs()[0]->GetType(), x->GetLabel());
}

template <class T>
void PushFront(std::vector<T*>& list, T* item) {
  // Inserting at the front while the loops run backwards over the children leaves the added items
  // in child order.
  list.insert(list.begin(), item);
}

// The proxy senders of a module that are on, in the order the lookups test them.
std::vector<CInstWirelessOut*> ProxySenders(const CInstCustom* m) {
  // The panel proxy sender comes before the properties proxy sender.
  std::vector<CInstWirelessOut*> senders;
  if (m->IsPanelProxyOn() && m->GetPanelProxySender()) senders.push_back(m->GetPanelProxySender());
  if (m->IsPropertiesProxyOn() && m->GetPropertiesProxySender()) senders.push_back(m->GetPropertiesProxySender());
  return senders;
}

// One level of the upward sender walks: matching senders among the direct children (other than
// module-level ones), the module-level senders directly inside child modules, then the proxy
// senders, which each rule that holds adds once more.
template <class Test>
size_t CollectLevel(CInstCustom* m, std::vector<CInstWirelessOut*>& list, Test test, int32_t type,
                    const std::string& label) {
  const size_t before = list.size();
  const auto& children = m->GetContents().GetChildren();
  // Because of push-front, items from a later, outer level end up before inner ones. For example,
  // an inner level giving [a] and then an outer level giving [b] yields [b, a]. Within a level,
  // proxy senders come before the children's senders.
  for (size_t i = children.size(); i-- > 0;) {
    CInst* c = children[i];
    if (CInstWirelessOut* s = AsSender(c)) {
      if (!IsModuleLevelSender(s) && (test(s) || (type >= 0 && s->Matches(type, label)))) PushFront(list, s);
    } else if (CInstCustom* child = AsModule(c)) {
      const auto& inner = child->GetContents().GetChildren();
      for (size_t j = inner.size(); j-- > 0;) {
        CInstWirelessOut* s = AsSender(inner[j]);
        if (s && IsModuleLevelSender(s) && (test(s) || (type >= 0 && s->Matches(type, label)))) PushFront(list, s);
      }
    }
  }
  for (CInstWirelessOut* s : ProxySenders(m)) {
    if (test(s)) PushFront(list, s);
    if (type >= 0 && s->Matches(type, label)) PushFront(list, s);
  }
  // Returns only the number added at this level, which CollectMatchingSenders uses to stop.
  return list.size() - before;
}

}  // namespace

void CInstCustom::CollectMatchingSenders(CInst* x, std::vector<CInstWirelessOut*>& list, int32_t type,
                                         const std::string& label) {
  auto test = [x](CInstWirelessOut* s) { return MatchesComponent(s, x); };
  // Walks from this module up through its parents.
  for (CInstCustom* m = this; m; m = m->GetParent()) {
    // The nearest level with a match wins.
    if (CollectLevel(m, list, test, type, label) > 0) return;
  }
}

void CInstCustom::CollectSendersForReceiver(CInstWirelessIn* receiver, std::vector<CInstWirelessOut*>& list,
                                            int32_t type, const std::string& label) {
  auto test = [receiver](CInstWirelessOut* s) { return receiver && receiver->MatchesSender(s); };
  // Unlike CollectMatchingSenders, this collects from every level up to the root. A null receiver
  // fails the test, but the type and label rule still applies when type >= 0.
  for (CInstCustom* m = this; m; m = m->GetParent()) CollectLevel(m, list, test, type, label);
}

bool CInstCustom::HasMatchingSender(CInstWirelessOut* sender) {
  for (CInst* c : m_contents.GetChildren()) {
    CInstWirelessOut* s = AsSender(c);
    // Only direct children and proxy senders that are on are checked. Child modules are not
    // searched.
    if (s && !IsModuleLevelSender(s) && sender->MatchesSender(s)) return true;
  }
  for (CInstWirelessOut* s : ProxySenders(this)) {
    if (sender->MatchesSender(s)) return true;
  }
  return false;
}

bool CInstCustom::HasMatchingModuleSender(CInstWirelessOut* sender) {
  for (CInst* c : m_contents.GetChildren()) {
    CInstWirelessOut* s = AsSender(c);
    if (s && IsModuleLevelSender(s) && sender->MatchesSender(s)) return true;
  }
  return false;
}

bool CInstCustom::ChildModuleHasMatchingModuleSender(CInstWirelessOut* sender) {
  for (CInst* c : m_contents.GetChildren()) {
    CInstCustom* child = AsModule(c);
    // Looks one level down: module-level senders directly inside child modules.
    if (child && child->HasMatchingModuleSender(sender)) return true;
  }
  return false;
}

bool CInstCustom::HasModuleWirelessSender() {
  return std::any_of(m_contents.GetChildren().begin(), m_contents.GetChildren().end(),
                     [](CInst* c) { return c && c->GetTypeId() == kWirelessModuleSenderId; });
}

void CInstCustom::CollectModuleWirelessSenders(std::vector<CInstWirelessOut*>& list) {
  const auto& children = m_contents.GetChildren();
  // Inserting at the list's original end while looping backwards appends the senders in child
  // order. For example, [x] with children s1, s2 becomes [x, s1, s2].
  const auto at = static_cast<std::ptrdiff_t>(list.size());
  for (size_t i = children.size(); i-- > 0;) {
    CInstWirelessOut* s = AsSender(children[i]);
    if (s && IsModuleLevelSender(s)) list.insert(list.begin() + at, s);
  }
}

void CInstCustom::CollectReceiversInScope(CInstWirelessOut* sender) {
  if (!sender) return;
  CInstCustom* parent = sender->GetParent();
  // Home is the sender's own module, or, for a module-level sender, the module around that module.
  // At home, receivers among the direct children are not matched here, and the walk always
  // descends.
  bool home = this == parent;
  if (IsModuleLevelSender(sender)) {
    // A module-level sender serves the module around its own module, never its own module.
    if (home) return;
    home = parent && this == parent->GetParent();
  }
  bool descend = true;
  bool own = true;
  if (!home) {
    // Away from home, a matching sender at this level, or the panel proxy receiver accepting the
    // sender, stops the descent. Own records whether neither happened.
    descend = !HasMatchingSender(sender);
    if (IsPanelProxyOn()) {
      CInstWirelessIn* proxyReceiver = GetPanelProxyReceiver();
      // The panel proxy receiver is offered the sender through MatchAndAdd, and its result decides
      // whether it took the sender.
      if (proxyReceiver && sender->MatchAndAdd(proxyReceiver)) descend = false;
    }
    own = descend;
    // A matching module-level sender in a child module also stops the general descent. Those
    // children are still entered further down when own is true.
    if (descend) descend = !ChildModuleHasMatchingModuleSender(sender);
  }
  const auto& children = m_contents.GetChildren();
  for (size_t i = 0; i < children.size(); ++i) {
    CInst* c = children[i];
    if (!c) continue;
    if (!home) {
      if (CInstWirelessIn* r = AsReceiver(c)) {
        sender->MatchAndAdd(r);
        continue;
      }
    }
    CInstCustom* child = AsModule(c);
    if (descend) {
      if (child) child->CollectReceiversInScope(sender);
      // A property-enabled child with a target also walks into the module that
      // GetPropertyPanelModule gives for that target.
      if (c->IsPropertyEnabled() && c->GetPropertyTarget()) {
        if (CInstCustom* inner = GetPropertyPanelModule(c->GetPropertyTarget())) inner->CollectReceiversInScope(sender);
      }
    } else if (own && child && child->HasMatchingModuleSender(sender)) {
      child->CollectReceiversInScope(sender);
    }
  }
}

void CInstCustom::CollectUnconnectedReceivers(std::vector<CInstWirelessIn*>& list) {
  std::vector<CInstWirelessIn*> found;
  const auto& children = m_contents.GetChildren();
  // Receivers with no senders are gathered in child order, with nested modules' receivers at their
  // positions. The panel proxy receiver is placed first.
  for (size_t i = children.size(); i-- > 0;) {
    CInst* c = children[i];
    if (CInstWirelessIn* r = AsReceiver(c)) {
      if (r->GetSenders().empty()) PushFront(found, r);
    } else if (CInstCustom* child = AsModule(c)) {
      std::vector<CInstWirelessIn*> inner;
      child->CollectUnconnectedReceivers(inner);
      found.insert(found.begin(), inner.begin(), inner.end());
    }
  }
  if (IsPanelProxyOn()) {
    CInstWirelessIn* r = GetPanelProxyReceiver();
    if (r && r->GetSenders().empty()) PushFront(found, r);
  }
  // The whole batch goes before anything already in the list.
  list.insert(list.begin(), found.begin(), found.end());
}

void CInstCustom::MatchWirelessReceivers(CInst* x, int32_t type, const std::string& label) {
  if (CInstWirelessOut* sender = AsSender(x)) {
    // The search for a sender starts at its parent. For a module-level sender it starts at the
    // grandparent, matching the scope rule in CollectReceiversInScope. The matching senders found
    // there are updated, and then the sender itself.
    CInstCustom* from = m_parent;
    if (from && IsModuleLevelSender(sender)) from = from->GetParent();
    if (from) {
      std::vector<CInstWirelessOut*> senders;
      from->CollectMatchingSenders(x, senders, type, label);
      for (CInstWirelessOut* s : senders) s->UpdateReceivers();
    }
    sender->UpdateReceivers();
  } else if (CInstWirelessIn* receiver = AsReceiver(x)) {
    // A receiver is first unlinked, on both sides, from connected senders that are no longer
    // candidates at any level. The remaining candidates are then updated.
    if (!m_parent) return;
    std::vector<CInstWirelessOut*> senders;
    m_parent->CollectSendersForReceiver(receiver, senders, type, label);
    std::vector<CInstWirelessOut*> connected;
    receiver->CollectSenders(connected);
    for (CInstWirelessOut* s : connected) {
      if (std::find(senders.begin(), senders.end(), s) != senders.end()) continue;
      s->RemoveReceiver(receiver);
      receiver->RemoveSender(s);
    }
    for (CInstWirelessOut* s : senders) s->UpdateReceivers();
  } else if (CInstCustom* module = AsModule(x)) {
    std::vector<CInstWirelessIn*> receivers;
    module->CollectUnconnectedReceivers(receivers);
    for (CInstWirelessIn* r : receivers) {
      std::vector<CInstWirelessOut*> senders;
      // A type of -1 disables the type and label rule, so only receiver->MatchesSender decides.
      CollectSendersForReceiver(r, senders, -1, std::string());
      for (CInstWirelessOut* s : senders) s->UpdateReceivers();
    }
    std::vector<CInstWirelessOut*> moduleSenders;
    module->CollectModuleWirelessSenders(moduleSenders);
    // Each module-level sender inside the added module is then rematched from that module with
    // type 0 and an empty label.
    for (CInstWirelessOut* s : moduleSenders) module->MatchWirelessReceivers(s, 0, std::string());
  }
}

void CInstCustom::RefreshWirelessTree() {
  // Updates every sender in the tree, depth first. This module's proxy senders that are on are
  // updated after its children.
  for (CInst* c : m_contents.GetChildren()) {
    if (CInstWirelessOut* s = AsSender(c)) {
      s->UpdateReceivers();
    } else if (CInstCustom* child = AsModule(c)) {
      child->RefreshWirelessTree();
    }
  }
  for (CInstWirelessOut* s : ProxySenders(this)) s->UpdateReceivers();
}
