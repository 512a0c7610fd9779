#pragma once
// The grammar elements behind the rule components, on Spirit classic: the stored rule of one
// component (RuleNode), a guarded reference to another component's rule, the literal and the
// signed character range, a repetition that stops once an iteration consumes nothing, and the
// watcher that hands the text an element matched to its component.
#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_stored_rule.hpp>

#include <atomic>
#include <memory>
#include <string>

#include "rule_guard.h"

class CInstRule;

namespace prims::rules {

namespace sp = boost::spirit::classic;

// Characters in, white space (isspace) skipped before each element.
using Scanner = sp::phrase_scanner_t;
using StoredRule = sp::stored_rule<Scanner>;
using Match = sp::match<sp::nil_t>;

// The component an action reports to; null once the component is gone.
struct RuleOwner {
  std::atomic<CInstRule*> component{nullptr};
};

// One component's rule. An empty rule matches nothing.
struct RuleNode {
  StoredRule rule;
  std::shared_ptr<RuleOwner> owner;
};

// The rule of another component, as it stands when the parse reaches it.
struct RuleRef : sp::parser<RuleRef> {
  typedef RuleRef self_t;
  template <class ScannerT>
  struct result {
    typedef typename sp::match_result<ScannerT, sp::nil_t>::type type;
  };
  explicit RuleRef(std::shared_ptr<RuleNode> n) : node(std::move(n)) {}
  template <class ScannerT>
  typename sp::parser_result<self_t, ScannerT>::type parse(ScannerT const& scan) const {
    scan.skip(scan);
    ReferenceFrame frame(node.get(), scan.first);
    if (!frame.Entered()) return scan.no_match();
    return node->rule.parse(scan);
  }
  std::shared_ptr<RuleNode> node;
};

// A literal matched contiguously; it keeps its own copy of the text.
struct Literal : sp::parser<Literal> {
  typedef Literal self_t;
  template <class ScannerT>
  struct result {
    typedef typename sp::match_result<ScannerT, sp::nil_t>::type type;
  };
  explicit Literal(std::string t) : text(std::move(t)) {}
  template <class ScannerT>
  typename sp::parser_result<self_t, ScannerT>::type parse(ScannerT const& scan) const {
    return sp::strlit<const char*>(text.data(), text.data() + text.size()).parse(scan);
  }
  std::string text;
};

// One character c with low <= c <= high, compared as signed 8-bit values (an empty range when
// high < low).
struct SignedRange : sp::char_parser<SignedRange> {
  typedef SignedRange self_t;
  SignedRange(char l, char h) : low(static_cast<signed char>(l)), high(static_cast<signed char>(h)) {}
  template <class CharT>
  bool test(CharT ch) const {
    const auto c = static_cast<signed char>(ch);
    return low <= c && c <= high;
  }
  signed char low, high;
};

// The subject repeated greedily (at least once when atLeastOne); an iteration that consumes
// nothing ends the repetition, so a repeated optional element cannot loop for ever.
struct Repeat : sp::parser<Repeat> {
  typedef Repeat self_t;
  template <class ScannerT>
  struct result {
    typedef typename sp::match_result<ScannerT, sp::nil_t>::type type;
  };
  Repeat(RuleRef s, bool one) : subject(std::move(s)), atLeastOne(one) {}
  template <class ScannerT>
  typename sp::parser_result<self_t, ScannerT>::type parse(ScannerT const& scan) const {
    typename sp::parser_result<self_t, ScannerT>::type hit = scan.empty_match();
    bool any = false;
    for (;;) {
      const typename ScannerT::iterator_t save = scan.first;
      typename sp::parser_result<self_t, ScannerT>::type next = subject.parse(scan);
      if (!next) {
        scan.first = save;
        break;
      }
      scan.concat_match(hit, next);
      any = true;
      if (scan.first == save) break;
    }
    if (atLeastOne && !any) return scan.no_match();
    return hit;
  }
  RuleRef subject;
  bool atLeastOne;
};

// Hands the owner the text that the subject matched, trimmed of white space.
void Report(const RuleOwner& owner, const char* from, const char* to);

// The subject with its match reported to the owner.
template <class P>
struct Watched : sp::parser<Watched<P>> {
  typedef Watched self_t;
  template <class ScannerT>
  struct result {
    typedef typename sp::match_result<ScannerT, sp::nil_t>::type type;
  };
  Watched(P p, std::shared_ptr<RuleOwner> o) : subject(std::move(p)), owner(std::move(o)) {}
  template <class ScannerT>
  typename sp::parser_result<self_t, ScannerT>::type parse(ScannerT const& scan) const {
    scan.skip(scan);
    const typename ScannerT::iterator_t from = scan.first;
    const auto hit = subject.parse(scan);
    if (!hit) return scan.no_match();
    Report(*owner, from, scan.first);
    return scan.create_match(hit.length(), sp::nil_t(), from, scan.first);
  }
  P subject;
  std::shared_ptr<RuleOwner> owner;
};

}  // namespace prims::rules
