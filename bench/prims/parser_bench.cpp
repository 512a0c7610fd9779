// A drawn grammar of 20 rule components over a 10,000-character text (the goal: under 2 ms per
// parse): a list of "name = number;" items with a comment alternative, every number reported.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/synth.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/module.h"
#include "prims/data_components.h"
#include "prims/generic_components.h"
#include "prims/parser_rules.h"
#include "prims/text_components.h"

namespace {

// Type code given to each TextSource output connector.
constexpr int kString = 1;

// A component with one String output answering a fixed text.
class TextSource : public CInst {
 public:
  // Adds its single output connector, then registers itself in the parent module's contents.
  TextSource(CInstCustom* parent, std::string text) : CInst(0, nullptr, parent, 0, 0), m_text(std::move(text)) {
    auto* c = new CConnectorOut(this, 0, 9, 0);
    c->SetType(kString);
    m_outputs.push_back(c);
    parent->GetContents().AppendChild(this);
  }
  // Hands back the stored text on every pull, ignoring stamp and index, so edits to m_text show up
  // on the next parse.
  void R2L_GetString(std::string& out, int32_t, int16_t) override { out = m_text; }
  std::string m_text;
};

// The grammar's components live in one custom module under the synth's root; the parser reads its
// text from input.
struct Grammar {
  CSynth synth;
  CInstCustom* module;
  CInst* parser;
  TextSource* input;
  int components = 0;

  CInst* Make(int id) {
    CInst* c = ComponentFactory::Create(id, &synth, module, 0, 0);
    module->GetContents().AppendChild(c);
    // The parser itself (243) is left out, so components counts only rule components: the twenty
    // made below, literals included.
    if (id != 243) ++components;
    return c;
  }
  // Links output out of from to input 0 of to; rule components are chained only through these
  // links.
  void Rule(CInst* from, int out, CInst* to) { module->ConnectChildren(from, to, out, 0); }
  CInst* Literal(const std::string& s) {
    CInst* c = Make(247);
    // The literal's text comes from its own TextSource on input 1, made outside Make and so not
    // counted.
    module->ConnectChildren(new TextSource(module, s), c, 0, 1);
    return c;
  }

  Grammar() {
    InstallGenericComponents();
    InstallDataComponents();
    InstallTextComponents();
    module = new CInstCustom(1, &synth, synth.GetRootModule(), 0, 0);
    synth.GetRootModule()->GetContents().AppendChild(module);
    parser = Make(243);
    input = new TextSource(module, "");
    // input starts empty; its text is set once the text below is built.
    module->ConnectChildren(input, parser, 0, 0);
    // items = *(assignment | comment)
    // assignment = action(name) >> "=" >> real >> ";"     name = alpha >> *alnum
    // comment = "#" >> *range("az") >> "."
    CInst* items = Make(248);
    CInst* either = Make(246);
    CInst* assignment = Make(252);
    CInst* name = Make(250);
    CInst* first = Make(254);
    CInst* rest = Make(248);
    CInst* alnum = Make(251);
    CInst* afterName = Make(252);
    CInst* equals = Literal("=");
    CInst* value = Make(244);
    CInst* end = Literal(";");
    CInst* comment = Make(252);
    CInst* hash = Literal("#");
    CInst* words = Make(248);
    CInst* letter = Make(265);
    module->ConnectChildren(new TextSource(module, "az"), letter, 0, 1);
    CInst* dot = Literal(".");
    CInst* body = Make(252);
    CInst* spaced = Make(264);
    CInst* plusSpace = Make(255);
    CInst* under = Literal("_");
    Rule(parser, 0, items);
    Rule(items, 0, either);
    Rule(either, 0, assignment);
    Rule(either, 1, comment);
    Rule(assignment, 0, name);
    Rule(assignment, 1, afterName);
    Rule(name, 1, first);
    Rule(first, 0, rest);
    Rule(rest, 0, alnum);
    Rule(afterName, 0, equals);
    Rule(equals, 0, value);
    Rule(value, 0, end);
    Rule(afterName, 1, spaced);
    Rule(spaced, 0, plusSpace);
    Rule(plusSpace, 0, under);
    Rule(comment, 0, hash);
    Rule(hash, 0, body);
    Rule(body, 0, words);
    Rule(words, 0, letter);
    Rule(body, 1, dot);
    std::string text;
    // Every fifth item (i % 5 == 4) is a comment, the rest assignments, e.g. i = 0 gives "gain0 =
    // 0.25; ". Items are appended until the text reaches 10,000 characters.
    for (int i = 0; text.size() < 10000; ++i)
      text += (i % 5 == 4) ? "# some words here . " : "gain" + std::to_string(i) + " = " + std::to_string(i) + ".25; ";
    // Cuts the trailing space after the last ';' or '.', so the text ends on a complete item.
    text.resize(text.find_last_of(";.") + 1);
    input->m_text = text;
    // Runs after every link is made and the text is in place.
    parser->ResolveRules();
  }
};

void BM_DrawnGrammarOn10000Characters(benchmark::State& state) {
  Grammar g;
  for (auto _ : state) {
    // A fresh stamp each iteration makes the parser handle the trigger as a new event.
    g.parser->L2R_TriggerId(g.synth.NewEventStamp(), 0);
    benchmark::DoNotOptimize(g.parser->R2L_GetBoolean(0, 1));
  }
  // The result is checked once, after timing, so the check adds no cost to the measured loop.
  if (!g.parser->R2L_GetBoolean(0, 1)) state.SkipWithError("the text did not parse");
  state.counters["components"] = g.components;
  state.counters["characters"] = static_cast<double>(g.input->m_text.size());
}
BENCHMARK(BM_DrawnGrammarOn10000Characters)->Unit(benchmark::kMillisecond);

}  // namespace
