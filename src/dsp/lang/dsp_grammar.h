// Grammar of the DSP code language on Boost Spirit classic.
//
// CDspBase<Actions> holds the rules, the two name tables and the compatibility mode of one
// parse. The rules call the action object's members as they recognise the text; they keep
// no state of the action object themselves, so another action class (for colouring, say)
// can run the same grammar. Include this header from one source file per action class only:
// it is heavy to compile.
#pragma once

#include <boost/spirit/include/classic_core.hpp>
#include <string>
#include <unordered_set>

#include "asm/system_names.h"
#include "operation_codes.h"

namespace dsplang {

namespace sc = boost::spirit::classic;

// ASCII only: the characters that may continue a name, also used to stop a keyword or a hop count
// from running into a following word.
inline bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The same six characters that SkipItem consumes one at a time.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Base of the hand-written lexical parsers: each one skips what the scanner skips, then
// matches at the iterator directly; the match carries no attribute, so actions get the range.
template <class Derived>
struct Lexeme : sc::parser<Derived> {
  // The attribute is nil_t, so no value is synthesized; actions get only the matched range.
  template <class ScannerT>
  struct result {
    typedef typename sc::match_result<ScannerT, sc::nil_t>::type type;
  };
  template <class ScannerT>
  typename sc::parser_result<Derived, ScannerT>::type parse(ScannerT const& scan) const {
    // On a skipping scanner at_end() runs the skipper first, so Match starts after blanks and
    // comments but sees raw characters inside the token.
    scan.at_end();  // lets the skipper run
    const char* start = scan.first;
    const char* end = scan.last;
    // Match returns one past the last character it takes, or nullptr for no match.
    const char* stop = static_cast<const Derived*>(this)->Match(start, end);
    if (!stop) return scan.no_match();
    scan.first = stop;
    return scan.create_match(static_cast<std::size_t>(stop - start), sc::nil_t(), start, stop);
  }
};

// One blank, one "//" comment or one closed "/*" comment.
struct SkipItem : sc::parser<SkipItem> {
  template <class ScannerT>
  struct result {
    typedef typename sc::match_result<ScannerT, sc::nil_t>::type type;
  };
  template <class ScannerT>
  typename sc::parser_result<SkipItem, ScannerT>::type parse(ScannerT const& scan) const {
    const char* p = scan.first;
    const char* end = scan.last;
    // At the end of the text this fails, which ends the skipper's repetition.
    if (p == end) return scan.no_match();
    const char* start = p;
    if (IsBlank(*p)) {
      ++p;
    } else if (*p == '/' && p + 1 < end && p[1] == '/') {
      // Consumes up to but not including the newline, which the next repetition skips as a blank.
      p += 2;
      while (p < end && *p != '\n') ++p;
    } else if (*p == '/' && p + 1 < end && p[1] == '*') {
      p += 2;
      while (p + 1 < end && !(p[0] == '*' && p[1] == '/')) ++p;
      if (p + 1 >= end) return scan.no_match();
      p += 2;
    } else {
      return scan.no_match();
    }
    scan.first = p;
    return scan.create_match(static_cast<std::size_t>(p - start), sc::nil_t(), start, p);
  }
};

// A fixed token; as a keyword (word = true) it must not be followed by a word character.
struct Token : Lexeme<Token> {
  const char* text;
  bool word;
  Token(const char* t, bool w) : text(t), word(w) {}
  const char* Match(const char* p, const char* end) const {
    for (const char* t = text; *t; ++t, ++p)
      if (p == end || *p != *t) return nullptr;
    // As a keyword, "loop" fails on "loops" because 's' is a word character, but matches in
    // "loop(".
    if (word && p != end && IsWordChar(*p)) return nullptr;
    return p;
  }
};

// Matches nothing after skipping: ends the program so that trailing blanks and comments count
// as consumed, and a stop lands on the first character that could not be parsed.
struct SkipRest : Lexeme<SkipRest> {
  // Consumes nothing; the preceding skip is what moves the scanner to the end.
  const char* Match(const char* p, const char*) const { return p; }
};

// Decimal real with optional sign, leading or trailing dot and exponent.
inline const char* MatchReal(const char* p, const char* end) {
  // The sign belongs to the literal, so "-2" is one number.
  if (p < end && (*p == '+' || *p == '-')) ++p;
  const char* digits = p;
  while (p < end && IsDigit(*p)) ++p;
  bool whole = p > digits;
  bool fraction = false;
  if (p < end && *p == '.') {
    const char* q = p + 1;
    while (q < end && IsDigit(*q)) ++q;
    fraction = q > p + 1;
    // A lone "." is refused, while "5." and ".5" are accepted.
    if (!whole && !fraction) return nullptr;
    p = q;
  } else if (!whole) {
    return nullptr;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    const char* expDigits = q;
    while (q < end && IsDigit(*q)) ++q;
    // An exponent marker needs digits: "1e" refuses the whole real rather than matching "1".
    if (q == expDigits) return nullptr;
    p = q;
  }
  return p;
}

// "0x" and 1 to maxDigits hexadecimal digits (as many as there are, up to the limit).
inline const char* MatchHex(const char* p, const char* end, int maxDigits, unsigned long long* value = nullptr) {
  // Only a lowercase 'x' is accepted, and at least one hexadecimal digit must follow.
  if (end - p < 3 || p[0] != '0' || p[1] != 'x' || !IsHexDigit(p[2])) return nullptr;
  p += 2;
  unsigned long long v = 0;
  int n = 0;
  while (p < end && n < maxDigits && IsHexDigit(*p)) {
    char c = *p++;
    // (c | 0x20) lowercases 'A'-'F' so that both cases map to 10-15.
    v = v * 16 + static_cast<unsigned>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    ++n;
  }
  if (value) *value = v;
  return p;
}

inline const char* MatchUnsigned(const char* p, const char* end, unsigned long long* value) {
  const char* start = p;
  unsigned long long v = 0;
  while (p < end && IsDigit(*p)) {
    // Once v reaches 1e11 it stops growing while the digits are still consumed, so an over-long
    // number stays above every range checked below instead of wrapping.
    if (v < 100000000000ull) v = v * 10 + static_cast<unsigned>(*p - '0');
    ++p;
  }
  if (p == start) return nullptr;
  *value = v;
  return p;
}

enum class LiteralKind { Float, Double, Int, ArraySize, LoopCount, HopCount, Stage, Channel };

struct Literal : Lexeme<Literal> {
  LiteralKind kind;
  explicit Literal(LiteralKind k) : kind(k) {}
  const char* Match(const char* p, const char* end) const {
    unsigned long long v = 0;
    const char* q;
    switch (kind) {
      case LiteralKind::Float:
        // Hexadecimal is read as the raw bits of the value: up to 8 digits for float, 16 for
        // double.
        if ((q = MatchHex(p, end, 8))) return q;
        return MatchReal(p, end);
      case LiteralKind::Double:
        if ((q = MatchHex(p, end, 16))) return q;
        return MatchReal(p, end);
      case LiteralKind::Int: {
        if ((q = MatchHex(p, end, 8))) return q;
        const char* s = p;
        bool negative = false;
        if (s < end && (*s == '+' || *s == '-')) negative = (*s++ == '-');
        if (!(q = MatchUnsigned(s, end, &v))) return nullptr;
        // Decimal range is -2147483648..2147483647; a hexadecimal int takes up to 8 digits with no
        // further check.
        if (v > (negative ? 2147483648ull : 2147483647ull)) return nullptr;
        return q;
      }
      case LiteralKind::ArraySize:
        if (!(q = MatchHex(p, end, 8, &v)) && !(q = MatchUnsigned(p, end, &v))) return nullptr;
        // A size of 0 is refused, whether written as 0 or 0x0.
        return (v >= 1 && v <= 2147483647ull) ? q : nullptr;
      case LiteralKind::LoopCount:
        if (!(q = MatchHex(p, end, 4, &v)) && !(q = MatchUnsigned(p, end, &v))) return nullptr;
        // At most 4 hexadecimal digits, and the value must lie in 1..32768, so 0x8000 is the
        // largest hexadecimal count.
        return (v >= 1 && v <= 32768) ? q : nullptr;
      case LiteralKind::HopCount: {
        if (!(q = MatchUnsigned(p, end, &v))) return nullptr;
        if (q < end && IsWordChar(*q)) return nullptr;
        // Compared as text, so only the listed powers of two are accepted; "08" or "016" is
        // refused.
        std::string text(p, q);
        static const char* const kCounts[] = {"2", "4", "8", "16", "32", "64", "128", "256", "512",
                                              "1024", "2048", "4096", "8192"};
        for (const char* c : kCounts)
          if (text == c) return q;
        return nullptr;
      }
      case LiteralKind::Stage:
        // An optional "0x" prefix, then exactly one digit 0..3.
        if (end - p >= 2 && p[0] == '0' && p[1] == 'x') p += 2;
        return (p < end && *p >= '0' && *p <= '3') ? p + 1 : nullptr;
      case LiteralKind::Channel:
        // One digit only: in "{12}" the 1 matches and the following "}" is then missing.
        return (p < end && *p >= '0' && *p <= '3') ? p + 1 : nullptr;
    }
    return nullptr;
  }
};

// Look-ahead that consumes nothing. skip: blanks and comments may stand before the character.
template <class Pred>
struct Ahead : sc::parser<Ahead<Pred>> {
  Pred pred;
  bool negate;
  bool skip;
  Ahead(Pred p, bool n, bool s) : pred(p), negate(n), skip(s) {}
  template <class ScannerT>
  struct result {
    typedef typename sc::match_result<ScannerT, sc::nil_t>::type type;
  };
  template <class ScannerT>
  typename sc::parser_result<Ahead, ScannerT>::type parse(ScannerT const& scan) const {
    // The position is restored whatever happens, so the look-ahead never consumes even the skipped
    // blanks.
    const char* save = scan.first;
    if (skip) scan.at_end();
    bool hit = scan.first != scan.last && pred(*scan.first);
    scan.first = save;
    // NotAhead matches when the predicate fails or the text has ended; IsAhead matches only when
    // it holds.
    if (hit == negate) return scan.no_match();
    return scan.empty_match();
  }
};

template <class Pred>
Ahead<Pred> NotAhead(Pred p, bool skip) {
  return Ahead<Pred>(p, true, skip);
}
template <class Pred>
Ahead<Pred> IsAhead(Pred p, bool skip) {
  return Ahead<Pred>(p, false, skip);
}

// Filled as a side effect of Name matches during one parse and cleared by Parse.
struct NameTables {
  std::unordered_set<std::string> scalars;
  std::unordered_set<std::string> arrays;
  int compatibilityMode = 0;
  int depth = 0;  // open nested expressions and blocks
};

// Deepest nesting of parentheses, prefix operators and blocks: deeper texts are syntax errors
// rather than a run out of stack.
constexpr int kMaxNesting = 100;

// A rule reached recursively, counted against kMaxNesting.
template <class RuleT>
struct Nested : sc::parser<Nested<RuleT>> {
  const RuleT* rule;
  NameTables* tables;
  Nested(const RuleT& r, NameTables* t) : rule(&r), tables(t) {}
  template <class ScannerT>
  struct result {
    typedef typename sc::match_result<ScannerT, sc::nil_t>::type type;
  };
  template <class ScannerT>
  typename sc::parser_result<Nested, ScannerT>::type parse(ScannerT const& scan) const {
    // At the limit the rule fails, which surfaces as a syntax error at that point.
    if (tables->depth >= kMaxNesting) return scan.no_match();
    // The depth is restored on every return, so it counts only the recursion that is currently
    // open, not the total number of nested rules.
    struct Level {
      int& d;
      explicit Level(int& x) : d(x) { ++d; }
      ~Level() { --d; }
    } level(tables->depth);
    return rule->parse(scan);
  }
};

inline const char* MatchWord(const char* p, const char* end) {
  if (p == end || !((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || *p == '_')) return nullptr;
  ++p;
  while (p < end && IsWordChar(*p)) ++p;
  return p;
}

// Decides between scalar and array names: a name followed by "[" (after blanks and comments) is an
// array name. An unclosed comment stops the skip, so the result is false.
inline bool NextIsBracket(const char* p, const char* end) {
  // Skips blanks and comments as the scanner would.
  for (;;) {
    while (p < end && IsBlank(*p)) ++p;
    if (end - p >= 2 && p[0] == '/' && p[1] == '/') {
      while (p < end && *p != '\n') ++p;
      continue;
    }
    if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
      const char* q = p + 2;
      while (q + 1 < end && !(q[0] == '*' && q[1] == '/')) ++q;
      if (q + 1 >= end) break;
      p = q + 2;
      continue;
    }
    break;
  }
  return p < end && *p == '[';
}

// A declared name (known = true) or a new one, scalar or array. A new name is refused when it
// is declared already or reserved, and is entered in its table when it matches.
template <class ReservedT>
struct Name : Lexeme<Name<ReservedT>> {
  NameTables* tables;
  const ReservedT* reserved;
  bool known;
  bool array;
  Name(NameTables* t, const ReservedT* r, bool k, bool a) : tables(t), reserved(r), known(k), array(a) {}
  const char* Match(const char* p, const char* end) const {
    const char* q = MatchWord(p, end);
    if (!q) return nullptr;
    std::string word(p, q);
    // A scalar name never matches where "[" follows, and an array name only matches there.
    if (NextIsBracket(q, end) != array) return nullptr;
    bool inScalars = tables->scalars.count(word) != 0;
    bool inArrays = tables->arrays.count(word) != 0;
    // Known names must already be in the table of their kind; scalars and arrays are looked up
    // separately.
    if (known) return (array ? inArrays : inScalars) ? q : nullptr;
    // A new name is refused if it exists in either table, so one name cannot be both a scalar and
    // an array.
    if (inScalars || inArrays || (*reserved)(word)) return nullptr;
    (array ? tables->arrays : tables->scalars).insert(word);
    return q;
  }
};

template <class Actions>
class CDspBase {
 public:
  // skip_parser_iteration_policy repeats SkipItem, so any run of blanks and comments is skipped
  // before each token.
  struct Skipper : sc::parser<Skipper> {
    template <class ScannerT>
    struct result {
      typedef typename sc::match_result<ScannerT, sc::nil_t>::type type;
    };
    template <class ScannerT>
    typename sc::parser_result<Skipper, ScannerT>::type parse(ScannerT const& scan) const {
      return SkipItem().parse(scan);
    }
  };
  typedef sc::skip_parser_iteration_policy<Skipper> IterationPolicy;
  typedef sc::scanner<const char*, sc::scanner_policies<IterationPolicy>> Scanner;
  // Every rule uses this one scanner type so that rules can refer to each other.
  typedef sc::rule<Scanner> Rule;

  // Gives the Name parsers access to IsReserved through a pointer back to this grammar.
  struct Reserved {
    const CDspBase* self;
    bool operator()(const std::string& word) const { return self->IsReserved(word); }
  };

  // The rules built here hold pointers to act, tables and reserved, so the action object must
  // outlive the grammar.
  explicit CDspBase(Actions& a) : act(a), reserved{this} { Build(); }
  // Copying is deleted because the built rules and parsers point into this object.
  CDspBase(const CDspBase&) = delete;
  CDspBase& operator=(const CDspBase&) = delete;

  // Parses the whole text; returns the offset where parsing stopped, or -1 when all of it parsed.
  long Parse(const char* first, const char* last) {
    // Every parse starts with empty name tables, mode 0 and depth 0; the action object's own state
    // is not reset here.
    tables.scalars.clear();
    tables.arrays.clear();
    tables.compatibilityMode = 0;
    tables.depth = 0;
    Skipper skip;
    sc::parse_info<const char*> info = sc::parse(first, last, program, skip);
    return info.full ? -1 : static_cast<long>(info.stop - first);
  }

  // 1 after any "#COMPATIBILITY_3_0_8" line in the last parse, otherwise 0.
  int CompatibilityMode() const { return tables.compatibilityMode; }

  bool IsReserved(const std::string& word) const {
    static const char* const kRegisters[] = {
        "eax", "ebx", "ecx", "edx", "ebp", "edi", "esi", "rax", "rbx", "rcx", "rdx", "rbp", "rdi", "rsi",
        // further operand names of the assembler
        "esp", "rsp", "cl", "byte", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"};
    // Exact matches against the assembler's register and operand names.
    for (const char* r : kRegisters)
      if (word == r) return true;
    // The assembler reads "xmm" and a digit 0..7 as a register whatever follows, so 'xmm1a' or
    // 'xmm15' would not assemble as a variable name.
    if (word.size() > 4 && word.compare(0, 3, "xmm") == 0 && word[3] >= '0' && word[3] <= '7') return true;
    // Whether waveform names are reserved is decided by the action object, not by
    // tables.compatibilityMode.
    if (act.WaveNamesReserved()) {
      if (IsWaveformName(word)) return true;
    }
    return false;
  }

 private:
  // Classic actions on these nil-attribute parsers are called with the matched range; these
  // adapters bind an action member function, or a fixed operator, to that call.
  typedef void (Actions::*RangeAction)(const char*, const char*);
  typedef void (Actions::*PlainAction)();

  struct Range {
    Actions* a;
    RangeAction f;
    // Passes the matched text, starting after any skipped blanks.
    void operator()(const char* b, const char* e) const { (a->*f)(b, e); }
  };
  struct Plain {
    Actions* a;
    PlainAction f;
    // Ignores the range and only signals that the match happened.
    void operator()(const char*, const char*) const { (a->*f)(); }
  };
  struct Op {
    Actions* a;
    BinaryOp op;
    // An action on "(op >> level)" fires after the right operand has been parsed, so the action
    // object sees both operands before the operator, in postfix order.
    void operator()(const char*, const char*) const { a->AddSimpleOperation(op); }
  };
  struct Cmp {
    Actions* a;
    Predicate predicate;
    void operator()(const char*, const char*) const { a->AddComparison(predicate); }
  };
  struct Unary {
    Actions* a;
    UnaryOp op;
    void operator()(const char*, const char*) const { a->AddUnaryOperation(op); }
  };

  Range R(RangeAction f) { return Range{&act, f}; }
  Plain P(PlainAction f) { return Plain{&act, f}; }
  Nested<Rule> N(const Rule& r) { return Nested<Rule>(r, &tables); }
  static Token T(const char* t) { return Token(t, false); }
  static Token K(const char* t) { return Token(t, true); }
  static Literal L(LiteralKind k) { return Literal(k); }

  void Build() {
    using A = Actions;
    // The four kinds of name parser: new or known, scalar or array.
    auto newScalar = Name<Reserved>(&tables, &reserved, false, false);
    auto newArray = Name<Reserved>(&tables, &reserved, false, true);
    auto knownScalar = Name<Reserved>(&tables, &reserved, true, false);
    auto knownArray = Name<Reserved>(&tables, &reserved, true, true);
    auto digitOrDot = [](char c) { return IsDigit(c) || c == '.'; };
    auto digit = [](char c) { return IsDigit(c); };
    auto equals = [](char c) { return c == '='; };
    // Raw pointers are captured because the lambdas are stored in rules and run after Build
    // returns.
    NameTables* tablesPtr = &tables;
    Actions* actPtr = &act;
    // Runs through eps_p after the compatibility lines and before the declarations. Unless mode is
    // 1, g_reservedNames are entered as scalars, so they can be used as known names and cannot be
    // declared anew.
    auto predeclare = [tablesPtr, actPtr](const char*, const char*) {
      if (tablesPtr->compatibilityMode != 1) {
        for (const char* n : g_reservedNames) tablesPtr->scalars.insert(n);
      }
      actPtr->OnPredeclare();
    };
    auto compatibility = [tablesPtr, actPtr](const char* b, const char* e) {
      // Set during the compatibility lines, so predeclare already sees mode 1.
      tablesPtr->compatibilityMode = 1;
      actPtr->OnCompatibilityLine(b, e);
    };

    // Program and declarations
    program = *compatibilityLine >> sc::eps_p[predeclare] >> *declaration >>
              *(stageBlock | statement | hopBlock | loopBlock) >> SkipRest();
    // "#" is a plain token, so blanks may stand between it and the keyword.
    compatibilityLine = (T("#") >> K("COMPATIBILITY_3_0_8"))[compatibility];
    // Every declaration must come before the first statement or block, as program requires.
    declaration = outputDeclaration | inputDeclaration | arrayInputDeclaration | floatDeclaration |
                  doubleDeclaration | intDeclaration | boolDeclaration;
    // Each name in the comma list gets its own OnDeclName and OnDeclEnd pair, all under the
    // keyword reported first.
    inputDeclaration = inputKeyword >> (newScalar[R(&A::OnDeclName)][P(&A::OnDeclEnd)] % T(",")) >> T(";");
    outputDeclaration = outputKeyword >> (newScalar[R(&A::OnDeclName)][P(&A::OnDeclEnd)] % T(",")) >> T(";");
    arrayInputDeclaration =
        arrayInputKeyword >> ((newArray[R(&A::OnDeclName)] >> arraySize)[P(&A::OnDeclEnd)] % T(",")) >> T(";");
    // Because K refuses a following word character, "polyin" cannot match the front of
    // "polyintin", so the order of these alternatives does not matter.
    inputKeyword = (K("polyintin") | K("polyboolin") | K("streamboolin") | K("monodoublein") | K("polydoublein") |
                    K("streamdoublein") | K("monoin") | K("polyin") | K("streamin"))[R(&A::OnDeclKeyword)];
    outputKeyword = (K("polyintout") | K("polyboolout") | K("streamboolout") | K("monodoubleout") |
                     K("polydoubleout") | K("streamdoubleout") | K("monoout") | K("polyout") |
                     K("streamout"))[R(&A::OnDeclKeyword)];
    arrayInputKeyword = (K("floatarrayin") | K("memin"))[R(&A::OnDeclKeyword)];
    arraySize = T("[") >> L(LiteralKind::ArraySize)[R(&A::OnArraySize)] >> T("]");

    // initialRules and randomRules are indexed by LiteralKind, and only Float, Double and Int
    // (0..2) are built.
    BuildTyped(floatDeclaration, floatDeclarator, "float", LiteralKind::Float, true);
    BuildTyped(doubleDeclaration, doubleDeclarator, "double", LiteralKind::Double, true);
    BuildTyped(intDeclaration, intDeclarator, "int", LiteralKind::Int, true);
    boolValue = K("true") | K("false");
    // Exactly one value, or four values in braces, one per lane.
    boolInitial = boolValue | (T("{") >> boolValue >> T(",") >> boolValue >> T(",") >> boolValue >> T(",") >>
                               boolValue >> T("}"));
    // The action receives the text from "=" to the end of the initial value; bool arrays have no
    // rand form.
    boolDeclarator =
        (newArray[R(&A::OnDeclName)] >> arraySize >> !((T("=") >> boolInitial)[R(&A::OnDeclInit)]))[P(&A::OnDeclEnd)] |
        (newScalar[R(&A::OnDeclName)] >> !((T("=") >> boolInitial)[R(&A::OnDeclInit)]))[P(&A::OnDeclEnd)];
    boolDeclaration = K("bool")[R(&A::OnDeclKeyword)] >> (boolDeclarator % T(",")) >> T(";");

    // Statements and blocks
    blockBody = *(statement | N(hopBlock) | N(loopBlock));
    // Array assignments fall through here because knownScalar fails when "[" follows the name.
    statement = scalarAssignment | arrayAssignment;
    // Both a lane set and a single lane may appear; OnStatementEnd fires only after the closing
    // ";".
    scalarAssignment = (knownScalar[R(&A::OnTargetName)] >> !targetChannelSet >> !targetSingleChannel >>
                        assignOperator >> expression >> T(";"))[P(&A::OnStatementEnd)];
    // The index expression is parsed, and its code generated, before the value expression.
    arrayAssignment = (knownArray[R(&A::OnTargetName)] >> T("[") >> expression >> T("]") >> !targetChannelSet >>
                       !targetSingleChannel >> assignOperator >> expression >> T(";"))[P(&A::OnArrayAssignment)];
    // Compound operators are two tokens, so "+ =" with a blank is accepted. For "a == b;" the "="
    // alternative matches first, the expression then fails on the second "=", and the statement
    // fails.
    assignOperator = (T("=") | (T("+") >> T("=")) | (T("-") >> T("=")) | (T("*") >> T("=")) | (T("/") >> T("=")) |
                      (T("&") >> T("=")) | (T("|") >> T("=")) | (T("~") >> T("=")) | (T("%") >> T("=")) |
                      (T("^") >> T("=")))[R(&A::OnAssignOp)];
    targetChannelSet = T("{") >> (L(LiteralKind::Channel)[R(&A::OnTargetChannelFlag)] % T(",")) >> T("}");
    targetSingleChannel = T("(") >> L(LiteralKind::Channel)[R(&A::OnTargetSingleChannel)] >> T(")");
    // The hop count must be a power of two from 2 to 8192; OnHopEnd fires on the closing brace.
    hopBlock = K("hop") >> T("(") >> L(LiteralKind::HopCount)[R(&A::OnHopStart)] >> T(")") >> T("{") >>
               blockBody >> T("}")[P(&A::OnHopEnd)];
    // An action fires as soon as its own parser matches, even if the enclosing alternative fails
    // later: in "loop(4+1)" OnLoopCount sees "4" before the expression branch takes over and calls
    // OnLoopTerm.
    loopBlock = K("loop")[P(&A::OnLoopHeader)] >> T("(") >>
                ((L(LiteralKind::LoopCount)[R(&A::OnLoopCount)] >> T(")")) |
                 (expression[P(&A::OnLoopTerm)] >> T(")"))) >>
                T("{")[R(&A::OnLoopStart)] >> blockBody >> T("}")[P(&A::OnLoopEnd)];
    // A stage index 0..3, top level only.
    stageBlock = K("stage") >> T("(") >> L(LiteralKind::Stage)[R(&A::OnStageStart)] >> T(")") >> T("{") >>
                 blockBody >> T("}")[P(&A::OnStageEnd)];

    // Expressions
    expression = shiftLevel >> *((T("?") >> shiftLevel >> T(":") >> shiftLevel)[P(&A::OnConditional)]);
    // Tokens that are prefixes of longer ones still work because a failed alternative backtracks:
    // for "a >>> b", ">>" matches, the operand then fails on ">", and ">>>" is tried next.
    shiftLevel = additiveLevel >> *((T("<<") >> additiveLevel)[Op{&act, BinaryOp::ShiftLeft}] |
                                    (T(">>") >> additiveLevel)[Op{&act, BinaryOp::ShiftRight}] |
                                    (T(">>>") >> additiveLevel)[Op{&act, BinaryOp::ShiftRightArithmetic}]);
    // Comparisons and the bit operators bind tighter than + and -: "a + b < c" is parsed as a + (b
    // < c).
    additiveLevel = comparisonLevel >> *((T("+") >> comparisonLevel)[Op{&act, BinaryOp::Add}] |
                                         (T("-") >> comparisonLevel)[Op{&act, BinaryOp::Subtract}]);
    comparisonLevel = multiplicativeLevel >> *((T("<") >> multiplicativeLevel)[Cmp{&act, Predicate::Less}] |
                                               (T("<=") >> multiplicativeLevel)[Cmp{&act, Predicate::LessEqual}] |
                                               (T(">") >> multiplicativeLevel)[Cmp{&act, Predicate::NotLessEqual}] |
                                               (T(">=") >> multiplicativeLevel)[Cmp{&act, Predicate::NotLess}] |
                                               (T("==") >> multiplicativeLevel)[Cmp{&act, Predicate::Equal}] |
                                               (T("!=") >> multiplicativeLevel)[Cmp{&act, Predicate::NotEqual}] |
                                               (T("&") >> multiplicativeLevel)[Op{&act, BinaryOp::And}] |
                                               (T("|") >> multiplicativeLevel)[Op{&act, BinaryOp::Or}] |
                                               (T("~") >> multiplicativeLevel)[Op{&act, BinaryOp::Xor}]);
    multiplicativeLevel = powerLevel >> *((T("%") >> powerLevel)[Op{&act, BinaryOp::Modulo}] |
                                          (T("*") >> powerLevel)[Op{&act, BinaryOp::Multiply}] |
                                          (T("/") >> powerLevel)[Op{&act, BinaryOp::Divide}]);
    // Power chains to the left, so "2^3^2" is (2^3)^2 = 64; prefix operators bind tighter, so
    // "-x^2" is (-x)^2.
    powerLevel = unaryLevel >> *((T("^") >> unaryLevel)[Op{&act, BinaryOp::Power}]);
    // A sign directly before a digit or dot is left to the literal, which reads it as part of the
    // number. "!" or "~" followed by "=" is not taken as a prefix operator.
    unaryLevel = (T("+") >> NotAhead(digitOrDot, true) >> N(unaryLevel)) |
                 (T("-") >> NotAhead(digitOrDot, true) >> N(unaryLevel))[Unary{&act, UnaryOp::Negate}] |
                 ((T("!") | T("~")) >> NotAhead(equals, true) >> N(unaryLevel))[Unary{&act, UnaryOp::Not}] | factor;
    // Function names are tried before operands. Decimal reals always end before a non-digit, so
    // they always take OnPushFloat; a hexadecimal literal reaches OnPushDouble only when a ninth
    // digit 0-9 follows the first eight, as in 0x3FF0000000000000.
    factor = functionCall | (L(LiteralKind::Float) >> NotAhead(digit, false))[R(&A::OnPushFloat)] |
             L(LiteralKind::Double)[R(&A::OnPushDouble)] | scalarOperand | arrayElement |
             (T("(") >> N(expression) >> T(")"));
    // OnOperandName and the lane actions come first; OnScalarOperand fires once the whole operand
    // has matched.
    scalarOperand =
        (knownScalar[R(&A::OnOperandName)] >> !channelSet >> !singleChannel)[P(&A::OnScalarOperand)];
    // The array name is reported, then the index expression; OnArrayIndexEnd fires at "]", and
    // OnArrayRead fires after any lane selection.
    arrayElement = (knownArray[R(&A::OnPushVar)] >> T("[") >> N(expression) >> T("]")[P(&A::OnArrayIndexEnd)] >>
                    !channelSet >> !singleChannel)[P(&A::OnArrayRead)];
    channelSet = T("{") >> (L(LiteralKind::Channel)[R(&A::OnChannelFlag)] % T(",")) >> T("}");
    singleChannel = T("(") >> L(LiteralKind::Channel)[R(&A::OnSingleChannel)] >> T(")");
    oneArgument = T("(") >> N(expression) >> T(")");
    twoArguments = T("(") >> N(expression) >> T(",") >> N(expression) >> T(")");
    // As keywords, these names do not match the front of longer words such as "integer"; "round"
    // and "rndint" both call AddRndInt.
    functionCall = (K("min") >> twoArguments)[P(&A::AddMin)] | (K("max") >> twoArguments)[P(&A::AddMax)] |
                   (K("pow") >> twoArguments)[P(&A::AddPow)] | (K("sin1") >> oneArgument)[P(&A::AddSin)] |
                   (K("cos1") >> oneArgument)[P(&A::AddCos)] | (K("tan1") >> oneArgument)[P(&A::AddTan)] |
                   (K("float") >> oneArgument)[P(&A::AddFloat)] | (K("double") >> oneArgument)[P(&A::AddDouble)] |
                   (K("int") >> oneArgument)[P(&A::AddInt)] | (K("bool") >> oneArgument)[P(&A::AddBool)] |
                   (K("ceil") >> oneArgument)[P(&A::AddCeil)] | (K("floor") >> oneArgument)[P(&A::AddFloor)] |
                   (K("trunc") >> oneArgument)[P(&A::AddTrunc)] | (K("round") >> oneArgument)[P(&A::AddRndInt)] |
                   (K("rndint") >> oneArgument)[P(&A::AddRndInt)] | (K("ln") >> oneArgument)[P(&A::AddLn)] |
                   (K("log2") >> oneArgument)[P(&A::AddLog2)] | (K("log10") >> oneArgument)[P(&A::AddLog10)] |
                   (K("sqrt") >> oneArgument)[P(&A::AddSqrt)] | (K("exp") >> oneArgument)[P(&A::AddExp)] |
                   (K("abs") >> oneArgument)[P(&A::AddAbs)] | (K("sign") >> oneArgument)[P(&A::AddSign)];
  }

  // Declaration and declarator of one value type; random initial values where allowed.
  void BuildTyped(Rule& declarationRule, Rule& declaratorRule, const char* keyword, LiteralKind literal, bool) {
    using A = Actions;
    auto newScalar = Name<Reserved>(&tables, &reserved, false, false);
    auto newArray = Name<Reserved>(&tables, &reserved, false, true);
    Rule& initial = initialRules[static_cast<int>(literal)];
    Rule& random = randomRules[static_cast<int>(literal)];
    // One value, or four values in braces, of the declaration's literal kind.
    initial = L(literal) | (T("{") >> L(literal) >> T(",") >> L(literal) >> T(",") >> L(literal) >> T(",") >>
                            L(literal) >> T("}"));
    // "rand()", "rand(a)" or "rand(a,b)"; only array declarators accept it.
    random = K("rand") >> T("(") >> !(L(literal) >> !(T(",") >> L(literal))) >> T(")");
    declaratorRule = (newArray[R(&A::OnDeclName)] >> arraySize >>
                      !((T("=") >> (initial | random))[R(&A::OnDeclInit)]))[P(&A::OnDeclEnd)] |
                     (newScalar[R(&A::OnDeclName)] >> !((T("=") >> initial)[R(&A::OnDeclInit)]))[P(&A::OnDeclEnd)];
    // The keyword is reported once, then each declarator ends with its own OnDeclEnd.
    declarationRule = K(keyword)[R(&A::OnDeclKeyword)] >> (declaratorRule % T(",")) >> T(";");
  }

  Actions& act;
  // Shared by pointer with every Name and Nested parser built from this grammar.
  NameTables tables;
  Reserved reserved;
  Rule program, compatibilityLine, declaration, inputDeclaration, outputDeclaration, arrayInputDeclaration,
      inputKeyword, outputKeyword, arrayInputKeyword, arraySize, floatDeclaration, floatDeclarator,
      doubleDeclaration, doubleDeclarator, intDeclaration, intDeclarator, boolDeclaration, boolDeclarator,
      boolValue, boolInitial, blockBody, statement, scalarAssignment, arrayAssignment, assignOperator,
      targetChannelSet, targetSingleChannel, hopBlock, loopBlock, stageBlock, expression, shiftLevel,
      additiveLevel, comparisonLevel, multiplicativeLevel, powerLevel, unaryLevel, factor, scalarOperand,
      arrayElement, channelSet, singleChannel, oneArgument, twoArguments, functionCall;
  Rule initialRules[3];
  Rule randomRules[3];
};

}  // namespace dsplang
