/*
 * Defines the assembler's Boost Spirit classic grammar once, as the template CAsmBase<P>, where P
 * supplies every semantic action and the checks for architecture, 64-bit forms and compatibility
 * mode. Lexemes are small functions over a character range, wrapped by fn_parser; the name tables
 * and switches in AsmGrammarState<P> are read by those functions and, for declarations, written
 * while lexing. Run builds the grammar once, takes compatibility lines, lets P declare reserved
 * names, then loops over section switches, declarations and statements until nothing matches.
 * Instructions go through instruction_parser, which looks the mnemonic up in a table built from
 * g_asmFormRows and tries each row's operand form.
 */
#pragma once
// The grammar of the assembler language, AsmGrammer, written once over an action provider.
// Private to the assembler library: include it only in the translation unit that instantiates
// it, since the parser library is heavy to compile.
#include <boost/spirit/include/classic_core.hpp>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "asm/system_names.h"
#include "asm_grammar_state.h"
#include "asm/asm_instructions.h"
#include "asm_lexemes.h"

namespace asm_grammar {

namespace sp = boost::spirit::classic;

// The skip grammar: white space, line comments and block comments.
struct skip_grammar : sp::parser<skip_grammar> {
  typedef skip_grammar self_t;
  template <class ScannerT>
  typename sp::parser_result<self_t, ScannerT>::type parse(ScannerT const& scan) const {
    const char* p = scan.first;
    const char* q = asm_lex::SkipOne(p, scan.last);
    // One call skips one piece of white space or one comment; the skip iteration policy repeats it
    // until it fails, so no match here just ends the skipping.
    if (!q) return scan.no_match();
    scan.first = q;
    return scan.create_match(std::size_t(q - p), sp::nil_t(), p, q);
  }
};

typedef sp::skip_parser_iteration_policy<skip_grammar> iteration_policy_t;
typedef sp::scanner_policies<iteration_policy_t> scanner_policies_t;
typedef sp::scanner<const char*, scanner_policies_t> scanner_t;
typedef sp::rule<scanner_t> rule_t;

// A lexeme given as a function object const char* (const char* p, const char* e): the skipper
// runs before it, nothing is skipped inside it.
template <class F>
struct fn_parser : sp::parser<fn_parser<F>> {
  typedef fn_parser<F> self_t;
  F f;
  explicit fn_parser(F fn) : f(fn) {}
  template <class ScannerT>
  typename sp::parser_result<self_t, ScannerT>::type parse(ScannerT const& scan) const {
    scan.at_end();  // lets the skipper run
    const char* p = scan.first;
    const char* q = f(p, scan.last);
    if (!q) return scan.no_match();
    scan.first = q;
    return scan.create_match(std::size_t(q - p), sp::nil_t(), p, q);
  }
};
template <class F>
fn_parser<F> fn_p(F f) { return fn_parser<F>(f); }

struct KeywordFn {
  const char* kw;
  const char* operator()(const char* p, const char* e) const { return asm_lex::Keyword(p, e, kw); }
};
inline fn_parser<KeywordFn> kw_p(const char* kw) { return fn_p(KeywordFn{kw}); }

// The whole identifier that Ident reads must equal an entry, so a longer identifier that merely
// starts with a listed word does not match.
struct KeywordSetFn {
  std::vector<std::string_view> list;
  const char* operator()(const char* p, const char* e) const {
    const char* q = asm_lex::Ident(p, e);
    if (!q) return nullptr;
    std::string_view s(p, q - p);
    for (std::string_view k : list) {
      if (s == k) return q;
    }
    return nullptr;
  }
};
inline fn_parser<KeywordSetFn> kws_p(std::initializer_list<std::string_view> list) {
  return fn_p(KeywordSetFn{std::vector<std::string_view>(list)});
}

typedef const char* (*LexFn)(const char*, const char*);
inline fn_parser<LexFn> lex_p(LexFn f) { return fn_p(f); }

// Semantic actions: run only while actions are on (they are off inside inactive statements).
template <class P, void (*F)(const char*, const char*)>
struct Act {
  // The wrappers test actionsOn at call time, so the same rules serve active statements and the
  // inactive ones that Run parses with actions off.
  void operator()(const char* a, const char* b) const {
    if (AsmGrammarState<P>::actionsOn) F(a, b);
  }
};
template <class P, void (*F)(char)>
struct ActChar {
  // Only the first character of the match is passed on: the digit of a stage or of st(i).
  void operator()(const char* a, const char*) const {
    if (AsmGrammarState<P>::actionsOn) F(*a);
  }
};
template <class P, int kLane>
struct ActLane {
  void operator()(const char* a, const char* b) const {
    if (AsmGrammarState<P>::actionsOn) P::SetLane(kLane, a, b);
  }
};

// Tries the forms of the mnemonic at the scanner, in table order, up to the first that
// matches in full (its ";" included) and that the provider accepts; then its action.
template <class P>
struct instruction_parser : sp::parser<instruction_parser<P>> {
  typedef instruction_parser<P> self_t;
  typedef std::unordered_map<std::string, std::vector<const AsmFormRow*>> table_t;
  const table_t* table;
  const rule_t* forms;

  instruction_parser(const table_t* t, const rule_t* f) : table(t), forms(f) {}

  template <class ScannerT>
  typename sp::parser_result<self_t, ScannerT>::type parse(ScannerT const& scan) const {
    scan.at_end();
    const char* start = scan.first;
    const char* q = asm_lex::Ident(start, scan.last);
    if (!q) return scan.no_match();
    auto it = table->find(std::string(start, q));
    if (it == table->end()) return scan.no_match();
    // OnMnemonic runs as soon as the name is found, even if no form matches afterwards.
    if (AsmGrammarState<P>::actionsOn) P::OnMnemonic(start, q);
    const bool form64 = P::Is64BitForm();
    for (const AsmFormRow* row : it->second) {
      // Rows written only for the other word size are skipped before any parsing.
      if ((row->syntax == AsmSyntax::Only64 && !form64) || (row->syntax == AsmSyntax::Only32 && form64)) continue;
      // Every row is tried from just after the mnemonic; each form begins with reset, so operand
      // fields set by an earlier failed row are cleared.
      scan.first = q;
      if (!forms[static_cast<int>(row->form)].parse(scan)) continue;
      // A form that parsed but that P refuses lets the next row try the same text; its setters
      // have already run, but only OnInstructionForm emits bytes.
      if (!P::AcceptsForm(*row)) continue;
      if (AsmGrammarState<P>::actionsOn) P::OnInstructionForm(*row, start, scan.first);
      return scan.create_match(std::size_t(scan.first - start), sp::nil_t(), start, scan.first);
    }
    // On failure the scanner goes back to the mnemonic, so the other statement alternatives start
    // there.
    scan.first = start;
    return scan.no_match();
  }
};

template <class P>
class CAsmBase {
 public:
  typedef AsmGrammarState<P> State;

  // ---- name classes over the tables ----
  // Length of the first that matches of: r32, r64, xmm, named address, declared name (the
  // last two only when asked), 0 for none.
  static size_t FirstNameClassMatch(const char* p, const char* q, const char* e, bool named, bool declared) {
    // The classes are checked in this order; a table match may cover only a prefix of the
    // identifier, so callers compare the returned length with the identifier's length.
    std::string_view s(p, q - p);
    if (asm_lex::IsReg32(s) || asm_lex::IsReg64(s)) return s.size();
    if (asm_lex::Xmm(p, e)) return 4;
    if (named) {
      if (size_t n = State::namedAddresses.LongestPrefix(p, s.size())) return n;
    }
    if (declared) {
      if (size_t n = State::declaredNames.LongestPrefix(p, s.size())) return n;
    }
    return 0;
  }

  // A word is reserved when it is a register, an xmm name of at most 4 characters, a named address
  // covering the whole word, or "st" before "("; in compatibility mode waveform names skip the
  // named-address test.
  static bool IsReservedWord(const char* p, const char* q, const char* e) {
    std::string_view s(p, q - p);
    if (asm_lex::IsReg32(s) || asm_lex::IsReg64(s)) return true;
    if (asm_lex::Xmm(p, e)) return s.size() <= 4;
    const bool waveformFree = P::IsCompatibilityMode() && IsWaveformName(s);
    if (!waveformFree) {
      if (size_t n = State::namedAddresses.LongestPrefix(p, s.size())) return n >= s.size();
    }
    return s == "st" && asm_lex::Peek(q, e) == '(';
  }

  static const char* FreeName(const char* p, const char* e) {
    const char* q = asm_lex::Ident(p, e);
    return q && !IsReservedWord(p, q, e) ? q : nullptr;
  }
  static const char* NewName(const char* p, const char* e) {
    const char* q = asm_lex::Ident(p, e);
    if (!q) return nullptr;
    // An identifier is refused only when one class covers all of it; a class that matches just a
    // prefix leaves it free as a new name.
    return FirstNameClassMatch(p, q, e, true, true) >= size_t(q - p) ? nullptr : q;
  }
  static const char* KnownVariable(const char* p, const char* e) {
    const char* q = asm_lex::Ident(p, e);
    return q && State::declaredNames.Contains(std::string_view(p, q - p)) ? q : nullptr;
  }
  static const char* NamedAddress(const char* p, const char* e) {
    const char* q = asm_lex::Ident(p, e);
    if (!q) return nullptr;
    size_t n = State::namedAddresses.LongestPrefix(p, q - p);
    // Only the longest table prefix is consumed, and it may be shorter than the identifier.
    return n ? p + n : nullptr;
  }
  // A new name for a declaration: a free name not yet declared; scalars are not followed by
  // "[", arrays are. The name enters the declared-name table at once.
  template <bool kArray>
  static const char* NewDeclaredName(const char* p, const char* e) {
    const char* q = FreeName(p, e);
    if (!q || State::declaredNames.Contains(std::string_view(p, q - p))) return nullptr;
    if ((asm_lex::Peek(q, e) == '[') != kArray) return nullptr;
    State::declaredNames.Add(std::string_view(p, q - p));
    return q;
  }
  static const char* NewConstName(const char* p, const char* e) {
    const char* q = NewName(p, e);
    // __const names join the named-address table, so later memory operands and immediates can
    // refer to them through NamedAddress.
    if (q) State::namedAddresses.Add(std::string_view(p, q - p));
    return q;
  }
  // These guards match nothing: they return the position unchanged or fail, steering mem and imm32
  // between 64-bit and 32-bit syntax.
  static const char* If64(const char* p, const char*) { return P::Is64BitForm() ? p : nullptr; }
  static const char* IfNot64(const char* p, const char*) { return P::Is64BitForm() ? nullptr : p; }
  // A number followed by '*' is left for the scaled-index rule, so in "[4*eax]" the 4 is read as a
  // scale and not as a displacement.
  static const char* NotStar(const char* p, const char* e) { return asm_lex::Peek(p, e) == '*' ? nullptr : p; }
  static const char* StageDigit(const char* p, const char* e) { return asm_lex::Digit(p, e, '0', '3'); }
  static const char* StackDigit(const char* p, const char* e) { return asm_lex::Digit(p, e, '0', '7'); }

  template <int kSection>
  struct SetSection {
    void operator()(const char*, const char*) const { State::section = kSection; }
  };
  struct SetCompatibility {
    void operator()(const char*, const char*) const { State::compatibilityMode = State::kCompatibilityOn; }
  };

  struct AsmGrammer {
    template <void (*F)(const char*, const char*)>
    using A = Act<P, F>;

    // The rules are members of the static grammar because Spirit rules refer to one another by
    // reference and must outlive every parse.
    rule_t compatibility_line, section_switch, declaration, statement;
    rule_t stage_statement, label_definition;
    rule_t array_dims, lanes_f, lanes_d, lanes_i, rand_f, rand_d, rand_i;
    rule_t decl_float, decl_double, decl_int, decl_bool;
    rule_t B, IR, SC, X, I, D, SD, N, start, mem64, mem32, suffix, variable, mem;
    rule_t imm32, imm64, imm8, pred, label, st_i, st_0;
    rule_t r32_1, r32_2, r64_1, r64_2, x_1, x_2, cl_1, cl_2, reset;
    rule_t forms[static_cast<int>(AsmForm::Count)];
    typename instruction_parser<P>::table_t table;

    AsmGrammer() {
      using sp::ch_p;
      using sp::eps_p;
      using sp::str_p;

      // ---- program structure ----
      compatibility_line = (ch_p('#') >> kw_p("COMPATIBILITY_3_0_8"))[SetCompatibility()][A<&P::OnCompatibilityLine>()];
      // Section keywords store 1, 2 or 3, with "x86" and its two combined spellings giving 3; each
      // needs a following ';'.
      section_switch =
          ((kw_p("x86_32") >> ';')[SetSection<1>()] | (kw_p("x86_64") >> ';')[SetSection<2>()] |
           (kws_p({"x86", "x86_32_64", "x86_64_32"}) >> ';')[SetSection<3>()])[A<&P::OnSectionSwitch>()];
      stage_statement = (str_p("stage") >> lex_p(&StageDigit)[ActChar<P, &P::SetStageNumber>()] >> ';')[A<&P::SelectStage>()];
      label_definition = (lex_p(&NewName)[A<&P::SetLabelName>()] >> ':')[A<&P::DefineLabel>()];

      // ---- declarations ----
      auto scalar = lex_p(&NewDeclaredName<false>)[A<&P::SetDeclName>()];
      // The scalar and array lexemes differ only in whether '[' follows the name; both pass the
      // name to SetDeclName.
      auto array = lex_p(&NewDeclaredName<true>)[A<&P::SetDeclName>()];
      array_dims = ch_p('[') >> lex_p(&asm_lex::ArraySize)[A<&P::SetArraySize>()] >> ']';
      // Either one value fills all lanes, or exactly four values in braces fill lanes 0 to 3.
      auto lanes = [](rule_t& r, LexFn value) {
        r = lex_p(value)[A<&P::SetAllLanes>()] |
            (ch_p('{') >> lex_p(value)[ActLane<P, 0>()] >> ',' >> lex_p(value)[ActLane<P, 1>()] >> ',' >>
             lex_p(value)[ActLane<P, 2>()] >> ',' >> lex_p(value)[ActLane<P, 3>()] >> '}');
      };
      // rand(), rand(a) and rand(a, b) all parse; SetRandMode runs only once the closing ')' has
      // matched.
      auto random = [](rule_t& r, LexFn value) {
        r = (kw_p("rand")[A<&P::OnRandomKeyword>()] >> '(' >>
             !(lex_p(value)[A<&P::SetRandLow>()] >> !(ch_p(',') >> lex_p(value)[A<&P::SetRandHigh>()])) >>
             ')')[A<&P::SetRandMode>()];
      };
      lanes(lanes_f, &asm_lex::FloatValue);
      lanes(lanes_d, &asm_lex::DoubleValue);
      lanes(lanes_i, &asm_lex::IntValue);
      random(rand_f, &asm_lex::FloatValue);
      random(rand_d, &asm_lex::DoubleValue);
      random(rand_i, &asm_lex::IntValue);
      // Scalars may take lane values and arrays lane values or rand(...); bools take integer lanes
      // and never rand.
      decl_float = (scalar >> !(ch_p('=') >> lanes_f))[A<&P::CreateFloat>()] |
                   (array >> array_dims >> !(ch_p('=') >> (lanes_f | rand_f)))[A<&P::CreateFloatArray>()];
      decl_double = (scalar >> !(ch_p('=') >> lanes_d))[A<&P::CreateDouble>()] |
                    (array >> array_dims >> !(ch_p('=') >> (lanes_d | rand_d)))[A<&P::CreateDoubleArray>()];
      decl_int = (scalar >> !(ch_p('=') >> lanes_i))[A<&P::CreateInt>()] |
                 (array >> array_dims >> !(ch_p('=') >> (lanes_i | rand_i)))[A<&P::CreateIntArray>()];
      decl_bool = (scalar >> !(ch_p('=') >> lanes_i))[A<&P::CreateBool>()] |
                  (array >> array_dims >> !(ch_p('=') >> lanes_i))[A<&P::CreateBoolArray>()];
      auto type = [](std::initializer_list<std::string_view> kws) { return kws_p(kws)[A<&P::SetDeclType>()]; };
      // SetDeclType runs once per keyword, then each name in the comma list creates its object at
      // once, so "monoin a, b;" appends two inputs in that order.
      declaration =
          (type({"streamin", "polyin", "monoin", "streamdoublein", "polydoublein", "monodoublein", "polyboolin",
                 "streamboolin", "polyintin"}) >>
           (scalar[A<&P::CreateInput>()] % ',') >> ';') |
          (type({"memin", "floatarrayin", "intarrayin"}) >> ((array >> array_dims)[A<&P::CreateArrayInput>()] % ',') >> ';') |
          (type({"memrefin"}) >> (scalar[A<&P::CreateMemRef>()] % ',') >> ';') |
          (type({"memarrayrefin"}) >> (scalar[A<&P::CreateMemArrayRef>()] % ',') >> ';') |
          (type({"streamout", "polyout", "monoout", "streamdoubleout", "polydoubleout", "monodoubleout",
                 "polyboolout", "streamboolout", "polyintout"}) >>
           (scalar[A<&P::CreateOutput>()] % ',') >> ';') |
          (type({"float"}) >> (decl_float % ',') >> ';') | (type({"double"}) >> (decl_double % ',') >> ';') |
          (type({"int"}) >> (decl_int % ',') >> ';') | (type({"bool"}) >> (decl_bool % ',') >> ';') |
          (type({"__const"}) >> (lex_p(&NewConstName)[A<&P::OnConstName>()] % ',') >> ';');

      // ---- memory operands ----
      B = lex_p(&asm_lex::BaseReg)[A<&P::SetBaseRegister>()];
      IR = lex_p(&asm_lex::IndexReg)[A<&P::SetIndexRegister>()];
      SC = lex_p(&asm_lex::Scale)[A<&P::SetScale>()];
      // A scale matched before the rest of a scaled index failed must not stay behind.
      X = (IR >> '*' >> SC) | (SC >> '*' >> IR) | (eps_p[A<&P::ResetScale>()] >> sp::nothing_p);
      // The scaled form is tried first, then a bare index register.
      I = X | IR;
      // D is a leading displacement and SD a signed decimal after a base or index; either may be
      // followed by "byte", and NotStar keeps a number before '*' out of both.
      D = (lex_p(&asm_lex::Displacement) >> !kw_p("byte")[A<&P::SetByteOffset>()] >> lex_p(&NotStar))[A<&P::SetDisplacement>()];
      SD = (lex_p(&asm_lex::SignedDecimal) >> !kw_p("byte")[A<&P::SetByteOffset>()] >> lex_p(&NotStar))[A<&P::SetDisplacement>()];
      N = lex_p(&NamedAddress)[A<&P::SetNamedAddress>()];
      start = eps_p[A<&P::StartMemoryOperand>()];
      auto pB = ch_p('+') >> B;
      auto pI = ch_p('+') >> I;
      auto pX = ch_p('+') >> X;
      auto pN = ch_p('+') >> N;
      // The 64-bit term orders: a base, a scaled index or a displacement first, the other terms
      // optional in either order, and no named address.
      mem64 = (start >> B >> !pI >> !SD >> ']') | (start >> B >> !SD >> !pI >> ']') |
              (start >> X >> !pB >> !SD >> ']') | (start >> X >> !SD >> !pB >> ']') |
              (start >> D >> !pB >> !pI >> ']') | (start >> D >> !pX >> !pB >> ']');
      // The 32-bit lists add an optional named-address term in every position; each alternative
      // ends at ']'.
      mem32 = (start >> B >> !pI >> !SD >> !pN >> ']') | (start >> B >> !SD >> !pI >> !pN >> ']') |
              (start >> B >> !pI >> !pN >> !SD >> ']') | (start >> B >> !SD >> !pN >> !pI >> ']') |
              (start >> B >> !pN >> !pI >> !SD >> ']') | (start >> B >> !pN >> !SD >> !pI >> ']') |
              (start >> X >> !pB >> !SD >> !pN >> ']') | (start >> X >> !SD >> !pB >> !pN >> ']') |
              (start >> X >> !pB >> !pN >> !SD >> ']') | (start >> X >> !SD >> !pN >> !pB >> ']') |
              (start >> X >> !pN >> !pB >> !SD >> ']') | (start >> X >> !pN >> !SD >> !pB >> ']') |
              (start >> D >> !pB >> !pI >> !pN >> ']') | (start >> D >> !pX >> !pB >> !pN >> ']') |
              (start >> D >> !pB >> !pN >> !pI >> ']') | (start >> D >> !pX >> !pN >> !pB >> ']') |
              (start >> D >> !pN >> !pB >> !pI >> ']') | (start >> D >> !pN >> !pX >> !pB >> ']') |
              (start >> N >> !pB >> !pI >> !SD >> ']') | (start >> N >> !pX >> !pB >> !SD >> ']') |
              (start >> N >> !pB >> !SD >> !pI >> ']') | (start >> N >> !pX >> !SD >> !pB >> ']') |
              (start >> N >> !SD >> !pB >> !pI >> ']') | (start >> N >> !SD >> !pX >> !pB >> ']');
      // After a variable: an index with an optional signed decimal, or a displacement with an
      // optional '+' index.
      suffix = ch_p('[') >> ((start >> I >> !SD) | (start >> D >> !(ch_p('+') >> I))) >> ']';
      // Declared and undeclared names are both taken as variables; only the first action differs,
      // and SetVariableName runs for either.
      variable = (lex_p(&KnownVariable)[A<&P::OnKnownVariable>()] | lex_p(&FreeName)[A<&P::OnFreeName>()])[A<&P::SetVariableName>()] >>
                 !suffix;
      // A variable operand needs no brackets; a bracketed address uses the 64-bit or the 32-bit
      // term lists as Is64BitForm decides.
      mem = variable | (ch_p('[') >> ((lex_p(&If64) >> mem64) | (lex_p(&IfNot64) >> mem32)));

      // ---- other operands ----
      auto setImm = A<&P::SetImmediate>();
      auto immName = lex_p(&NamedAddress)[A<&P::SetImmediateName>()];
      auto intValue = lex_p(&asm_lex::IntValue);
      auto signedInt = lex_p(&asm_lex::SignedDecimal);
      // In 64-bit syntax imm32 is a plain integer; in 32-bit syntax it may also be an integer plus
      // a named address, or a named address with an optional signed offset.
      imm32 = (lex_p(&If64) >> intValue[setImm]) |
              (lex_p(&IfNot64) >> ((intValue[setImm] >> !(ch_p('+') >> immName)) | (immName >> !signedInt[setImm])));
      // imm64 also accepts the full 64-bit literal of Int64Value.
      imm64 = (intValue[setImm] >> !(ch_p('+') >> immName)) | lex_p(&asm_lex::Int64Value)[setImm] |
              (immName >> !signedInt[setImm]);
      imm8 = lex_p(&asm_lex::Imm8)[setImm];
      pred = lex_p(&asm_lex::Pred)[setImm];
      label = lex_p(&NewName)[A<&P::SetJumpTarget>()];
      st_i = (kw_p("st") >> '(' >> lex_p(&StackDigit)[ActChar<P, &P::SetStackIndex>()] >> ')')[A<&P::OnX87Register>()];
      // Only st(0) is accepted, for the fixed operand of the two-register x87 forms.
      st_0 = (kw_p("st") >> '(' >> ch_p('0') >> ')')[A<&P::OnX87Top>()];
      r32_1 = lex_p(&asm_lex::Reg32)[A<&P::SetFirstRegister>()];
      r32_2 = lex_p(&asm_lex::Reg32)[A<&P::SetSecondRegister>()];
      r64_1 = lex_p(&asm_lex::Reg64)[A<&P::SetFirstRegister>()];
      r64_2 = lex_p(&asm_lex::Reg64)[A<&P::SetSecondRegister>()];
      x_1 = lex_p(&asm_lex::Xmm)[A<&P::SetFirstRegister>()];
      x_2 = lex_p(&asm_lex::Xmm)[A<&P::SetSecondRegister>()];
      cl_1 = kw_p("cl")[A<&P::SetFirstRegister>()];
      cl_2 = kw_p("cl")[A<&P::SetSecondRegister>()];
      reset = eps_p[A<&P::ResetOperand>()];

      // ---- operand forms ----
      auto F = [this](AsmForm f) -> rule_t& { return forms[static_cast<int>(f)]; };
      const char c = ',';
      // Every form starts with reset and ends with ';', so a statement is one instruction
      // including its semicolon.
      F(AsmForm::None) = reset >> ';';
      F(AsmForm::M) = reset >> mem >> ';';
      F(AsmForm::R32M) = reset >> (r32_1 | mem) >> ';';
      F(AsmForm::RM) = reset >> (r32_1 | r64_1 | mem) >> ';';
      F(AsmForm::Imm32) = reset >> imm32 >> ';';
      F(AsmForm::Label) = reset >> label >> ';';
      F(AsmForm::St) = reset >> st_i >> ';';
      F(AsmForm::St0_St) = reset >> st_0 >> c >> st_i >> ';';
      F(AsmForm::St_St0) = reset >> st_i >> c >> st_0 >> ';';
      F(AsmForm::R32_R32M) = reset >> r32_1 >> c >> (r32_2 | mem) >> ';';
      F(AsmForm::R32M_R32) = reset >> (r32_1 | mem) >> c >> r32_2 >> ';';
      F(AsmForm::R32M_Cl) = reset >> (r32_1 | mem) >> c >> cl_2 >> ';';
      F(AsmForm::Cl_R32M) = reset >> cl_1 >> c >> (r32_2 | mem) >> ';';
      F(AsmForm::R32_Imm32) = reset >> r32_1 >> c >> imm32 >> ';';
      F(AsmForm::R32M_Imm8) = reset >> (r32_1 | mem) >> c >> imm8 >> ';';
      F(AsmForm::R32M_Imm32) = reset >> (r32_1 | mem) >> c >> imm32 >> ';';
      F(AsmForm::R32_R32M_Imm32) = reset >> r32_1 >> c >> (r32_2 | mem) >> c >> imm32 >> ';';
      F(AsmForm::X_X) = reset >> x_1 >> c >> x_2 >> ';';
      F(AsmForm::X_M) = reset >> x_1 >> c >> mem >> ';';
      F(AsmForm::X_XM) = reset >> x_1 >> c >> (x_2 | mem) >> ';';
      F(AsmForm::M_X) = reset >> mem >> c >> x_2 >> ';';
      F(AsmForm::R32M_X) = reset >> (r32_1 | mem) >> c >> x_2 >> ';';
      F(AsmForm::X_R32M) = reset >> x_1 >> c >> (r32_2 | mem) >> ';';
      F(AsmForm::XM_X) = reset >> (x_1 | mem) >> c >> x_2 >> ';';
      F(AsmForm::R32_XM) = reset >> r32_1 >> c >> (x_2 | mem) >> ';';
      F(AsmForm::X_Imm8) = reset >> x_1 >> c >> imm8 >> ';';
      F(AsmForm::X_XM_Pred) = reset >> x_1 >> c >> (x_2 | mem) >> c >> pred >> ';';
      F(AsmForm::X_XM_Imm8) = reset >> x_1 >> c >> (x_2 | mem) >> c >> imm8 >> ';';
      F(AsmForm::R64_R64M) = reset >> r64_1 >> c >> (r64_2 | mem) >> ';';
      F(AsmForm::R64M_R64) = reset >> (r64_1 | mem) >> c >> r64_2 >> ';';
      F(AsmForm::R64_Imm64) = reset >> r64_1 >> c >> imm64 >> ';';
      F(AsmForm::R64M_Imm32) = reset >> (r64_1 | mem) >> c >> imm32 >> ';';
      F(AsmForm::R64_R32M) = reset >> r64_1 >> c >> (r32_2 | mem) >> ';';
      F(AsmForm::RM_Imm32) = reset >> (r32_1 | r64_1 | mem) >> c >> imm32 >> ';';
      F(AsmForm::R_RM) = reset >> (r32_1 | r64_1) >> c >> (r32_2 | r64_2 | mem) >> ';';
      F(AsmForm::RM_R) = reset >> (r32_1 | r64_1 | mem) >> c >> (r32_2 | r64_2) >> ';';

      // Each row's mnemonics string is split at spaces and the row is appended under every name,
      // so each mnemonic's vector keeps table order, the order instruction_parser tries.
      for (size_t i = 0; i < g_asmFormRowCount; ++i) {
        const AsmFormRow* row = &g_asmFormRows[i];
        std::string_view names(row->mnemonics);
        while (!names.empty()) {
          size_t sp = names.find(' ');
          table[std::string(names.substr(0, sp))].push_back(row);
          names = sp == std::string_view::npos ? std::string_view() : names.substr(sp + 1);
        }
      }
      // Instructions are tried first, then stage statements, then label definitions.
      statement = instruction_parser<P>(&table, forms) | stage_statement | label_definition;
    }
  };

  // The program: compatibility lines, the reserved names, then items up to the first that
  // matches nothing. Returns true when the items reached the end of the text.
  static bool Run(const char* text, const char* last, const char** stop) {
    static AsmGrammer grammar;  // built on the first parse, kept until the process ends
    const char* first = text;
    skip_grammar skipper;
    iteration_policy_t iteration(skipper);
    scanner_policies_t policies(iteration);
    // The scanner holds a reference to first, so assigning first moves the scan, which lets
    // attempt rewind a partial match.
    scanner_t scan(first, last, policies);
    auto attempt = [&](const rule_t& r) {
      const char* save = first;
      if (r.parse(scan)) return true;
      first = save;
      return false;
    };
    // Compatibility lines are taken only at the start, since the loop below never tries them.
    while (attempt(grammar.compatibility_line)) {
    }
    scan.at_end();
    // DeclareReservedNames does nothing in compatibility mode, which the lines above may have
    // switched on.
    if (State::actionsOn) P::DeclareReservedNames(first, first);
    for (;;) {
      // Section switches and declarations are taken in every section; only statements depend on
      // the architecture.
      if (attempt(grammar.section_switch) || attempt(grammar.declaration)) continue;
      if (P::IsArchitectureActive()) {
        if (attempt(grammar.statement)) continue;
      } else {
        // Inactive statements parse with actions off, so they must still be valid syntax but leave
        // no bytes or labels; begin is taken after skipping so the callback gets the statement
        // alone.
        scan.at_end();
        const char* begin = first;
        State::actionsOn = false;
        const bool matched = attempt(grammar.statement);
        State::actionsOn = true;
        if (matched) {
          P::OnInactiveStatement(begin, first);
          continue;
        }
      }
      break;
    }
    // Trailing white space and comments are skipped before the end check, so a text that ends in a
    // comment still succeeds.
    scan.at_end();
    *stop = first;
    return first == last;
  }
};

}  // namespace asm_grammar
