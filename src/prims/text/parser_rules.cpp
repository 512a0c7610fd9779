// The parser rule components and the custom parser.
#include "prims/parser_rules.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "model/connector.h"
#include "platform/crt.h"
#include "prims/element_protocols.h"
#include "rule_engine.h"
#include "text_pulls.h"

namespace prims::rules {

void Report(const RuleOwner& owner, const char* from, const char* to) {
  // The destructor of CInstRule clears this pointer, so a rule still held by another component's
  // graph or a running parse reports nothing once its component is gone.
  CInstRule* c = owner.component.load(std::memory_order_acquire);
  if (!c) return;
  while (from != to && std::isspace(static_cast<unsigned char>(*from))) ++from;
  while (to != from && std::isspace(static_cast<unsigned char>(to[-1]))) --to;
  // Only the trimmed text reaches the component: a match of " 42 " gives "42", and a match of only
  // spaces gives an empty string.
  c->OnMatch(std::string(from, to));
}

bool ParseWhole(const std::shared_ptr<RuleNode>& rule, const std::string& text) {
  // A missing rule, or a rule whose component is already gone, fails before any parsing.
  if (!rule || !rule->owner || !rule->owner->component.load(std::memory_order_acquire)) return false;
  // A private copy up to the first zero byte, with room for at least 10000 characters.
  std::string buffer(text.c_str());
  buffer.reserve(buffer.size() < 10000 ? 10000 : buffer.size());
  const char* first = buffer.c_str();
  const char* const last = first + buffer.size();
  while (first != last && std::isspace(static_cast<unsigned char>(*first))) ++first;
  // The scope gives this parse its own chain of entered references and depth flag, and restores
  // the outer ones when it ends, so a parse started from inside an action does not disturb the
  // parse that ran it.
  ParseScope scope;
  Scanner scan(first, last);
  // The root goes through RuleRef, so it is entered and checked like any other reference.
  const Match hit = RuleRef(rule).parse(scan);
  // The scanner holds `first` by reference and advances it, so first == last means the rule
  // consumed every byte up to the end of the copy; a parse that ran too deep fails even when it
  // matched.
  return hit && !scope.RanTooDeep() && first == last;
}

}  // namespace prims::rules

using namespace prims::rules;

namespace {

// The rule followed by `next` when there is one.
template <class P>
void Define(RuleNode& node, const P& p, const std::shared_ptr<RuleNode>& next) {
  if (next) {
    // The follower is wrapped in RuleRef, so the parse uses whatever rule that node holds at that
    // moment, including a later rebuild.
    node.rule = p >> RuleRef(next);
  } else {
    node.rule = p;
  }
}

// The first of the two that exists.
const std::shared_ptr<RuleNode>& Either(const std::shared_ptr<RuleNode>& a, const std::shared_ptr<RuleNode>& b) {
  return a ? a : b;
}

void Send(CInst& c, int output) {
  // Each send carries a fresh event stamp, not the stamp of the trigger; without a connector
  // nothing is sent.
  if (CConnectorOut* out = c.GetOutputConnector(static_cast<int16_t>(output))) out->L2R_TriggerId(c.NewEventStamp());
}

}  // namespace

// ---- the base ----

CInstRule::CInstRule(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), m_owner(std::make_shared<RuleOwner>()) {
  // The release store pairs with the acquire loads in Report, ParseWhole and the parser.
  m_owner->component.store(this, std::memory_order_release);
  // The node lives as long as anything holds it, and its owner link lets holders check whether
  // this component still exists.
  m_rule.node = std::make_shared<RuleNode>();
  m_rule.node->owner = m_owner;
}

CInstRule::~CInstRule() {
  m_owner->component.store(nullptr, std::memory_order_release);
  // Composites and parsers may still hold the node: it matches nothing from now on, and letting
  // go of the definition breaks the reference cycles of recursive grammars.
  m_rule.node->rule = StoredRule();
}

CParserRule* CInstRule::L2R_GetRule(int32_t pass, int16_t) {
  // The pass is recorded before Build, so a grammar that reaches this component again in the same
  // pass gets the node back without a second build, which ends the recursion. With too little
  // stack the node is returned with its previous definition.
  if (pass != m_lastPass && StackHasRoom()) {
    m_lastPass = pass;
    Build(pass);
  }
  return &m_rule;
}

std::shared_ptr<RuleNode> CInstRule::Operand(int output, int32_t pass) {
  CConnectorOut* out = GetOutputConnector(static_cast<int16_t>(output));
  // Null when the output has no connector or the connector returns no rule.
  CParserRule* r = out ? out->L2R_GetRule(pass) : nullptr;
  return r ? r->node : nullptr;
}

// ---- the elements ----

void CInstRuleAlnum::Build(int32_t pass) { Define(*m_rule.node, sp::alnum_p, Operand(0, pass)); }

void CInstRuleAlpha::Build(int32_t pass) { Define(*m_rule.node, sp::alpha_p, Operand(0, pass)); }

void CInstRuleInt::Build(int32_t pass) {
  Define(*m_rule.node, Watched<sp::int_parser<int>>(sp::int_p, m_owner), Operand(0, pass));
}

void CInstRuleInt::OnMatch(const std::string& text) {
  m_value = plat::Atoi(text);
  Send(*this, 1);
}

void CInstRuleReal::Build(int32_t pass) {
  using RealParser = std::decay_t<decltype(sp::real_p)>;
  Define(*m_rule.node, Watched<RealParser>(sp::real_p, m_owner), Operand(0, pass));
}

// Example: 1e39 is above the float maximum and becomes +infinity, -1e39 becomes -infinity.
void CInstRuleReal::OnMatch(const std::string& text) {
  const double v = plat::Atof(text);
  // Beyond the float range the value saturates to an infinity.
  const double top = static_cast<double>(std::numeric_limits<float>::max());
  m_value = v > top    ? std::numeric_limits<float>::infinity()
            : v < -top ? -std::numeric_limits<float>::infinity()
                       : static_cast<float>(v);
  Send(*this, 1);
}

void CInstRuleString::Build(int32_t pass) {
  const std::shared_ptr<RuleNode> next = Operand(0, pass);
  // The literal is pulled at build time, so a change of input 1 takes effect only on the next
  // pass.
  Define(*m_rule.node, Literal(prims::PullString(*this, 1, pass)), next);
}

void CInstRuleRange::Build(int32_t pass) {
  const std::shared_ptr<RuleNode> next = Operand(0, pass);
  const std::string range = prims::PullString(*this, 1, pass);
  // A range of fewer than two characters leaves the previous rule in place. "az" matches 'a' to
  // 'z'; "za" matches nothing.
  if (range.size() < 2) return;
  Define(*m_rule.node, SignedRange(range[0], range[1]), next);
}

void CInstRuleSequence::Build(int32_t pass) {
  const std::shared_ptr<RuleNode> next = Operand(0, pass), other = Operand(1, pass);
  if (next && other) {
    m_rule.node->rule = RuleRef(next) >> RuleRef(other);
  } else if (next || other) {
    // With a single operand its rule is copied as it is now, not referenced, so a later rebuild of
    // that operand is seen only after this component rebuilds.
    m_rule.node->rule = Either(next, other)->rule;
  }
}

void CInstRuleOr::Build(int32_t pass) {
  const std::shared_ptr<RuleNode> next = Operand(0, pass), other = Operand(1, pass);
  if (next && other) {
    // Spirit's alternative tries `next` first and tries `other` only when `next` fails.
    m_rule.node->rule = RuleRef(next) | RuleRef(other);
  } else if (next || other) {
    m_rule.node->rule = Either(next, other)->rule;
  }
}

void CInstRuleStar::Build(int32_t pass) {
  // Without an operand the previous rule stays.
  if (std::shared_ptr<RuleNode> next = Operand(0, pass)) m_rule.node->rule = Repeat(RuleRef(next), false);
}

void CInstRulePlus::Build(int32_t pass) {
  if (std::shared_ptr<RuleNode> next = Operand(0, pass)) m_rule.node->rule = Repeat(RuleRef(next), true);
}

void CInstRuleOptional::Build(int32_t pass) {
  if (std::shared_ptr<RuleNode> next = Operand(0, pass)) m_rule.node->rule = !RuleRef(next);
}

void CInstRuleAction::Build(int32_t pass) {
  const std::shared_ptr<RuleNode> next = Operand(0, pass), watched = Operand(1, pass);
  if (watched) {
    // The watched operand reports its matched text to this component and is then followed by
    // `next`.
    Define(*m_rule.node, Watched<RuleRef>(RuleRef(watched), m_owner), next);
  } else if (next) {
    m_rule.node->rule = next->rule;
  }
}

void CInstRuleAction::OnMatch(const std::string& text) {
  m_value = text;
  Send(*this, 2);
}

// ---- the parser ----

CInstCustomParser::CInstCustomParser(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  RegisterInSynthList();
}

void CInstCustomParser::ResolveRules() {
  if (!GetSynth()) return;
  // A new stamp is a pass in which every reachable component builds at most once.
  const int32_t pass = NewEventStamp();
  CConnectorOut* out = GetOutputConnector(0);
  CParserRule* r = out ? out->L2R_GetRule(pass) : nullptr;
  m_root = r ? r->node : nullptr;
}

void CInstCustomParser::L2R_TriggerId(int32_t stamp, int16_t) {
  const std::string text = prims::PullString(*this, 0, stamp);
  // A local reference: the rule stays whole while the actions run, whatever they change.
  const std::shared_ptr<RuleNode> root = m_root;
  if (!root || !root->owner->component.load(std::memory_order_acquire)) {
    m_result = false;
    prims::SendOutputs(*this, stamp, {1});
    return;
  }
  // Output 2 goes out before parsing and outputs 1 and 3 after it, all with the trigger's stamp.
  prims::SendOutputs(*this, stamp, {2});
  m_result = ParseWhole(root, text);
  prims::SendOutputs(*this, stamp, {1, 3});
}
