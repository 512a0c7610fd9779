// The parser rule components (a grammar drawn in a schematic) and the custom parser (243): rule graphs built in memory, actions and their order, recursive and left-recursive
// graphs, graphs too deep for a small stack, and rule components deleted after the resolve.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

#include "prims/parser_rules.h"
#include "text_fixture.h"

namespace {

enum : int {
  kAlnum = 251, kAlpha = 254, kIntRule = 245, kReal = 244, kStr = 247, kRange = 265,
  kSeq = 252, kOr = 246, kStar = 248, kPlus = 255, kOpt = 264, kAction = 250, kParser = 243
};

struct ParserFixture : TextFixture {
  CInst* parser = Make(kParser);
  Probe* text = Text(parser, 0, "");
  Probe* results = Watch(parser, 1, '1');
  Probe* starts = Watch(parser, 2, '2');
  Probe* ends = Watch(parser, 3, '3');

  // Rule output `out` of `from` leads to `to`.
  void Rule(CInst* from, int out, CInst* to) { Link(from, out, to, 0); }
  CInst* Literal(const std::string& s) {
    CInst* c = Make(kStr);
    Text(c, 1, s);
    return c;
  }
  // Resolves with the root linked to the parser and parses; the outputs sent are in `sent`.
  bool Parse(const std::string& s) {
    text->stringValue = s;
    TakeSent();
    parser->L2R_TriggerId(Stamp(), 0);
    return parser->R2L_GetBoolean(Stamp(), 1);
  }
  void Root(CInst* root) {
    Rule(parser, 0, root);
    parser->ResolveRules();
  }
  // Logs the triggers of output `out` of a rule component as `tag`.
  Probe* Watch(CInst* c, int out, char tag) {
    Probe* p = Sink(c, out, c->Outputs()[static_cast<size_t>(out)]->GetType());
    p->onTrigger = [this, tag](int32_t, int16_t) { sent += tag; };
    return p;
  }
};

// Runs the call on a thread with a 512 KB stack.
void OnSmallStack(const std::function<void()>& call) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&call)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(RuleComponents, IntegerAndRealNumbersStoreAndTriggerOncePerMatch) {
  ParserFixture f;
  CInst* number = f.Make(kIntRule);
  f.Watch(number, 1, 'i');
  f.Root(number);
  EXPECT_TRUE(f.Parse(" -12"));
  EXPECT_EQ(f.TakeSent(), "2i13");  // parse start, the number, result, parse end
  EXPECT_EQ(f.Int(number, 1), -12);
  EXPECT_FALSE(f.Parse("-12 "));  // trailing white space is not skipped
  EXPECT_FALSE(f.Parse("2147483648"));
  EXPECT_TRUE(f.Parse("2147483647"));

  ParserFixture g;
  CInst* real = g.Make(kReal);
  g.Root(real);
  for (auto [s, v] : std::vector<std::pair<std::string, float>>{{"1.5e3", 1500}, {"7", 7}, {".5", 0.5f}, {"-2.", -2}}) {
    EXPECT_TRUE(g.Parse(s)) << s;
    EXPECT_EQ(real->R2L_GetFloat(g.Stamp(), 1), v) << s;
  }
  EXPECT_TRUE(g.Parse("1e999"));
  EXPECT_EQ(real->R2L_GetFloat(g.Stamp(), 1), std::numeric_limits<float>::infinity());
}

TEST(RuleComponents, CharactersRangesAndLiterals) {
  struct Case {
    int id;
    std::string operand;  // the String input of Range and String
    std::vector<std::pair<std::string, bool>> texts;
  };
  const std::vector<Case> cases = {
      {kRange, "az", {{"q", true}, {"Q", false}, {"", false}, {"qq", false}}},
      {kRange, "za", {{"q", false}, {"a", false}}},
      {kRange, "a", {{"a", false}}},  // too short: the rule stays empty
      {kRange, "\x80\xFF", {{"\x90", true}, {"a", false}}},  // signed: 0x80 <= 0x90 <= 0xFF
      {kAlnum, "", {{"7", true}, {"x", true}, {"-", false}, {"\xE9", false}}},
      {kAlpha, "", {{"x", true}, {"7", false}}},
      {kStr, "a b", {{"  a b", true}, {"a  b", false}, {"ab", false}}},
      {kStr, "", {{"", true}, {"x", false}}},
  };
  for (const Case& c : cases) {
    ParserFixture f;
    CInst* rule = f.Make(c.id);
    if (c.id == kRange || c.id == kStr) f.Text(rule, 1, c.operand);
    f.Root(rule);
    for (const auto& [s, ok] : c.texts) EXPECT_EQ(f.Parse(s), ok) << c.id << " '" << c.operand << "' on '" << s << "'";
  }
}

TEST(RuleComponents, ALiteralIsFixedUntilTheNextResolve) {
  ParserFixture f;
  CInst* word = f.Make(kStr);
  Probe* operand = f.Text(word, 1, "old");
  f.Root(word);
  operand->stringValue = "new";
  EXPECT_TRUE(f.Parse("old"));
  f.parser->ResolveRules();
  EXPECT_FALSE(f.Parse("old"));
  EXPECT_TRUE(f.Parse("new"));
}

TEST(RuleComponents, SequencesAlternativesAndRepetitions) {
  ParserFixture f;
  // ("(" >> +alpha >> ")") | *(!"x" >> int): repeated optional elements stop once nothing is consumed.
  CInst* either = f.Make(kOr);
  CInst* group = f.Make(kSeq);
  CInst* letters = f.Make(kPlus);
  CInst* many = f.Make(kStar);
  CInst* item = f.Make(kSeq);
  CInst* maybeX = f.Make(kOpt);
  CInst* number = f.Make(kIntRule);
  CInst* open = f.Literal("(");
  CInst* alpha = f.Make(kAlpha);
  f.Rule(either, 0, group);
  f.Rule(either, 1, many);
  f.Rule(group, 0, open);
  f.Rule(open, 0, letters);
  f.Rule(letters, 0, alpha);
  f.Rule(group, 1, f.Literal(")"));
  f.Rule(many, 0, item);
  f.Rule(item, 0, maybeX);
  f.Rule(maybeX, 0, f.Literal("x"));
  f.Rule(item, 1, number);
  f.Root(either);
  for (auto [s, ok] : std::vector<std::pair<std::string, bool>>{
           {"(abc)", true}, {" ( ab c ) ", false}, {"( ab c )", true}, {"()", false},
           {"", true}, {"x1 2 x3", true}, {"xx1", false}, {"1 2 y", false}})
    EXPECT_EQ(f.Parse(s), ok) << s;

  // A repetition of something that may match nothing ends.
  ParserFixture g;
  CInst* star = g.Make(kStar);
  CInst* opt = g.Make(kOpt);
  g.Rule(star, 0, opt);
  g.Rule(opt, 0, g.Literal("a"));
  g.Root(star);
  EXPECT_TRUE(g.Parse("aaa"));
  EXPECT_FALSE(g.Parse("aab"));
}

TEST(RuleComponents, ARecursiveListGrammar) {
  // list = int >> !("," >> list)
  ParserFixture f;
  CInst* list = f.Make(kSeq);
  CInst* number = f.Make(kIntRule);
  CInst* rest = f.Make(kOpt);
  CInst* more = f.Make(kSeq);
  f.Rule(list, 0, number);
  f.Rule(list, 1, rest);
  f.Rule(rest, 0, more);
  f.Rule(more, 0, f.Literal(","));
  f.Rule(more, 1, list);
  std::vector<int32_t> seen;
  Probe* watch = f.Sink(number, 1, kInt);
  watch->onTrigger = [&](int32_t, int16_t) { seen.push_back(number->R2L_GetInt(0, 1)); };
  f.Root(list);
  EXPECT_TRUE(f.Parse("1, 2,3"));
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_FALSE(f.Parse("1,2,"));
  EXPECT_FALSE(f.Parse(""));
}

TEST(RuleComponents, AnActionFiresInAFailedAlternative) {
  // (action(int) >> "x") | (int >> "y")
  ParserFixture f;
  CInst* either = f.Make(kOr);
  CInst* action = f.Make(kAction);
  CInst* second = f.Make(kSeq);
  f.Rule(either, 0, action);
  f.Rule(either, 1, second);
  f.Rule(action, 0, f.Literal("x"));
  f.Rule(action, 1, f.Make(kIntRule));
  f.Rule(second, 0, f.Make(kIntRule));
  f.Rule(second, 1, f.Literal("y"));
  f.Watch(action, 2, 'a');
  f.Root(either);
  EXPECT_TRUE(f.Parse(" 5 y"));
  EXPECT_EQ(f.TakeSent(), "2a13");
  EXPECT_EQ(f.Str(action, 2), "5");
  // Only the partial match fires: the whole text fails.
  EXPECT_FALSE(f.Parse("5 z"));
  EXPECT_EQ(f.TakeSent(), "2a13");
}

TEST(CustomParser, WithoutARuleOnlyTheResultIsSent) {
  ParserFixture f;
  EXPECT_FALSE(f.Parse("x"));
  EXPECT_EQ(f.TakeSent(), "1");
  CInst* seq = f.Make(kSeq);  // never built: matches nothing
  f.Root(seq);
  EXPECT_FALSE(f.Parse(""));
  EXPECT_EQ(f.TakeSent(), "213");
}

TEST(CustomParser, ALeftRecursiveGraphFailsOnASmallStack) {
  // a = b >> "y"; b = a | "x"
  ParserFixture f;
  CInst* a = f.Make(kSeq);
  CInst* b = f.Make(kOr);
  f.Rule(a, 0, b);
  f.Rule(a, 1, f.Literal("y"));
  f.Rule(b, 0, a);
  f.Rule(b, 1, f.Literal("x"));
  f.Rule(f.parser, 0, a);
  bool xy = false, xyy = true;
  OnSmallStack([&] {
    f.parser->ResolveRules();
    xy = f.Parse("xy");
    xyy = f.Parse("xyy");
  });
  EXPECT_TRUE(xy);
  EXPECT_FALSE(xyy);
}

TEST(CustomParser, AGraphTooDeepForTheStackFailsTheParse) {
  // s[k] = "a" >> s[k + 1], 10000 deep: built on this thread, parsed on a small stack.
  ParserFixture f;
  constexpr int kDepth = 10000;
  std::vector<CInst*> chain;
  for (int k = 0; k < kDepth; ++k) {
    chain.push_back(f.Make(kSeq));
    f.Rule(chain.back(), 0, f.Literal("a"));
    if (k > 0) f.Rule(chain[static_cast<size_t>(k - 1)], 1, chain.back());
  }
  f.Rule(chain.back(), 1, f.Literal("a"));
  bool deep = true;
  f.Root(chain.front());
  OnSmallStack([&] { deep = f.Parse(std::string(kDepth + 1, 'a')); });
  EXPECT_FALSE(deep);
  EXPECT_EQ(f.TakeSent(), "213");
  OnSmallStack([&] { f.parser->ResolveRules(); });  // the build stops before the stack runs out
}

TEST(CustomParser, RuleComponentsDeletedAfterTheResolve) {
  ParserFixture f;
  CInst* seq = f.Make(kSeq);
  CInst* number = f.Make(kIntRule);
  f.Rule(seq, 0, number);
  f.Rule(seq, 1, f.Literal(","));
  f.Watch(number, 1, 'i');
  f.Root(seq);
  EXPECT_TRUE(f.Parse("5,"));
  EXPECT_EQ(f.TakeSent(), "2i13");
  f.module->GetContents().RemoveChild(number);
  delete number;
  EXPECT_FALSE(f.Parse("5,"));  // the deleted element matches nothing and reports nothing
  EXPECT_EQ(f.TakeSent(), "213");
  f.module->GetContents().RemoveChild(seq);
  delete seq;
  EXPECT_FALSE(f.Parse("5,"));  // the first rule component is gone: no rule
  EXPECT_EQ(f.TakeSent(), "1");

  // An action whose component is gone inside a definition that another component took over.
  ParserFixture g;
  CInst* single = g.Make(kSeq);
  CInst* action = g.Make(kAction);
  g.Rule(single, 0, action);
  g.Rule(action, 1, g.Make(kAlpha));
  g.Watch(action, 2, 'a');
  g.Root(single);
  EXPECT_TRUE(g.Parse("q"));
  EXPECT_EQ(g.TakeSent(), "2a13");
  g.module->GetContents().RemoveChild(action);
  delete action;
  EXPECT_TRUE(g.Parse("q"));
  EXPECT_EQ(g.TakeSent(), "213");
}

}  // namespace
