#pragma once
// The parser rule components (251 Alnum, 254 Alpha, 245 Int, 244 Real, 247 String, 265 Range, 252
// Sequence, 246 Or, 248 Star, 255 Plus, 264 Optional, 250 Action) and the custom parser (243).
// Rule components joined by Rule links form a grammar: each answers L2R_GetRule with its rule,
// built once per pass from the rules on its Rule outputs. Definitions are shared: a component,
// the composites that refer to it and the parser each hold a reference, so deleting a component
// leaves no dangling reference (its rule then matches nothing, its actions do nothing, and a
// parser whose first rule component is gone has no rule). Rules are built on the thread that
// resolves the parser; a parse and its actions run on the thread that triggers the parser.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "model/inst.h"

namespace prims::rules {
struct RuleNode;
struct RuleOwner;
}  // namespace prims::rules

// A shared handle to one rule component's definition (a stored rule over a char const* scanner
// that skips white space before each element).
class CParserRule {
 public:
  std::shared_ptr<prims::rules::RuleNode> node;
};

// The base of the rule components: the rule, the pass of its last build and the handle through
// which its actions reach it.
class CInstRule : public CInst {
 public:
  ~CInstRule() override;
  // Builds the rule when the pass is new (the pass is kept first, so a graph that loops back
  // sees this rule as it stands), then answers it. Too deep a graph leaves the rule unbuilt.
  CParserRule* L2R_GetRule(int32_t pass, int16_t index) override;
  // Called by the component's action while a parse runs, with the matched text trimmed.
  virtual void OnMatch(const std::string&) {}

 protected:
  CInstRule(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  virtual void Build(int32_t pass) = 0;
  // The rule definition behind output `output` (its first link), or none.
  std::shared_ptr<prims::rules::RuleNode> Operand(int output, int32_t pass);

  CParserRule m_rule;
  std::shared_ptr<prims::rules::RuleOwner> m_owner;
  int32_t m_lastPass = -1;
};

#define QX_RULE_CLASS(NAME)                                                                      \
  class NAME final : public CInstRule {                                                          \
   public:                                                                                       \
    NAME(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)                          \
        : CInstRule(typeId, engine, parent, x, y) {}                                             \
                                                                                                 \
   protected:                                                                                    \
    void Build(int32_t pass) override;                                                           \
  };
QX_RULE_CLASS(CInstRuleAlnum)
QX_RULE_CLASS(CInstRuleAlpha)
QX_RULE_CLASS(CInstRuleString)
QX_RULE_CLASS(CInstRuleRange)
QX_RULE_CLASS(CInstRuleSequence)
QX_RULE_CLASS(CInstRuleOr)
QX_RULE_CLASS(CInstRuleStar)
QX_RULE_CLASS(CInstRulePlus)
QX_RULE_CLASS(CInstRuleOptional)
#undef QX_RULE_CLASS

// A signed decimal integer; each match stores it and sends output 1 with a new stamp.
class CInstRuleInt final : public CInstRule {
 public:
  CInstRuleInt(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstRule(typeId, engine, parent, x, y) {}
  int32_t R2L_GetInt(int32_t, int16_t) override { return m_value; }
  void OnMatch(const std::string& text) override;

 protected:
  void Build(int32_t pass) override;

 private:
  int32_t m_value = 0;
};

// A real number; each match stores it as a float and sends output 1 with a new stamp.
class CInstRuleReal final : public CInstRule {
 public:
  CInstRuleReal(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstRule(typeId, engine, parent, x, y) {}
  float R2L_GetFloat(int32_t, int16_t) override { return m_value; }
  void OnMatch(const std::string& text) override;

 protected:
  void Build(int32_t pass) override;

 private:
  float m_value = 0;
};

// The rule of output 1 watched: each match stores its text and sends output 2 with a new stamp.
class CInstRuleAction final : public CInstRule {
 public:
  CInstRuleAction(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstRule(typeId, engine, parent, x, y) {}
  void R2L_GetString(std::string& out, int32_t, int16_t) override { out = m_value; }
  void OnMatch(const std::string& text) override;

 protected:
  void Build(int32_t pass) override;

 private:
  std::string m_value;
};

// Runs the grammar of the rule component on output 0 over the text of input 0: output 2 at the
// start, the rule components' outputs while it runs, then output 1 (true when the whole text
// matched) and output 3. The rule is resolved after the plug-in is built and when the engine
// re-initialises; nothing is saved.
class CInstCustomParser final : public CInst {
 public:
  CInstCustomParser(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void ResolveRules() override;
  void ReLinkStreamInputs() override { ResolveRules(); }
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  bool R2L_GetBoolean(int32_t, int16_t index) override { return index == 1 && m_result; }
  bool TriggerInputOnLink(int32_t) override { return false; }

 private:
  std::shared_ptr<prims::rules::RuleNode> m_root;
  bool m_result = false;
};

namespace prims::rules {
// The whole of `text` (up to its first zero byte, leading white space skipped) matched by the
// rule; false for a missing or deleted rule and for a parse that ran too deep.
bool ParseWhole(const std::shared_ptr<RuleNode>& rule, const std::string& text);
}  // namespace prims::rules
