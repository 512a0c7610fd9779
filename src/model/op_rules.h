#pragma once
// The combination rules of the component operation table (model/inst_ops.inc): how the answers
// of several links, receivers or senders to one operation combine. Each rule walks a list; `reach`
// turns an entry into what is asked (an entry that reaches nothing gives no answer), `ask` makes
// the call and `neutral` is the answer when nothing answers. The list is read afresh at every
// step, as a call may change it. The generated forwarders (tools/opsgen) hand each rule one call.
#include <cstddef>
#include <vector>

namespace oprule {

// Every entry in order.
template <class List, class Reach, class Ask, class Neutral>
auto Every(const List& list, Reach reach, Ask ask, Neutral neutral) -> decltype(neutral()) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (auto* to = reach(list[i])) ask(*to);
  }
  return neutral();
}

// Every entry from the last to the first (entries the walk removed are skipped), until `stop`
// says so after a call.
template <class List, class Reach, class Ask, class Stop, class Neutral>
auto BackwardsUntil(const List& list, Reach reach, Ask ask, Stop stop, Neutral neutral) -> decltype(neutral()) {
  for (size_t i = list.size(); i-- > 0;) {
    if (i >= list.size()) continue;
    if (auto* to = reach(list[i])) ask(*to);
    if (stop()) break;
  }
  return neutral();
}

// Every entry from the last to the first.
template <class List, class Reach, class Ask, class Neutral>
auto Backwards(const List& list, Reach reach, Ask ask, Neutral neutral) -> decltype(neutral()) {
  return BackwardsUntil(list, reach, ask, [] { return false; }, neutral);
}

// The first answer that is neither 0 nor 20 (Template): a connector type.
template <class List, class Reach, class Ask, class Neutral>
auto TypeFirst(const List& list, Reach reach, Ask ask, Neutral neutral) -> decltype(neutral()) {
  for (size_t i = 0; i < list.size(); ++i) {
    auto* to = reach(list[i]);
    if (!to) continue;
    const auto type = ask(*to);
    if (type != 0 && type != 20) return type;
  }
  return neutral();
}

// From the last entry to the first: the first answer that is not null.
template <class List, class Reach, class Ask, class Neutral>
auto LastFirstNonNull(const List& list, Reach reach, Ask ask, Neutral neutral) -> decltype(neutral()) {
  for (size_t i = list.size(); i-- > 0;) {
    if (i >= list.size()) continue;
    auto* to = reach(list[i]);
    if (!to) continue;
    if (auto answer = ask(*to)) return answer;
  }
  return neutral();
}

// The first entry alone.
template <class List, class Reach, class Ask, class Neutral>
auto First(const List& list, Reach reach, Ask ask, Neutral neutral) -> decltype(neutral()) {
  if (list.empty()) return neutral();
  if (auto* to = reach(list[0])) return ask(*to);
  return neutral();
}

// True as soon as one entry answers true.
template <class List, class Reach, class Ask, class Neutral>
bool Any(const List& list, Reach reach, Ask ask, Neutral neutral) {
  for (size_t i = 0; i < list.size(); ++i) {
    auto* to = reach(list[i]);
    if (to && ask(*to)) return true;
  }
  return neutral();
}

// The answers added up in Acc: floats in single precision, ints in 32 unsigned bits (wrapping).
template <class Acc, class List, class Reach, class Ask>
auto Sum(const List& list, Reach reach, Ask ask) {
  using Answer = decltype(ask(*reach(list[0])));
  Acc sum = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (auto* to = reach(list[i])) sum += static_cast<Acc>(ask(*to));
  }
  return static_cast<Answer>(sum);
}

// One entry answers alone; several are added up as by Sum.
template <class Acc, class List, class Reach, class Ask, class Neutral>
auto SoleOrSum(const List& list, Reach reach, Ask ask, Neutral neutral) -> decltype(ask(*reach(list[0]))) {
  if (list.size() == 1) {
    auto* to = reach(list[0]);
    return to ? ask(*to) : neutral();
  }
  return Sum<Acc>(list, reach, ask);
}

// Nothing to hold while the lists merge.
struct NoHold {};
inline NoHold HoldNothing() { return {}; }

// List answers: none without entries, the one list of a single entry, else the lists merged
// element by element into the list that `into` gives (as long as the longest; missing elements
// count as zero or empty, strings are appended) while what `hold` makes is held. Entries without
// a list are skipped.
template <class List, class Reach, class Ask, class Neutral, class Into, class Hold>
auto MergedLists(const List& list, Reach reach, Ask ask, Neutral neutral, Into into, Hold hold)
    -> decltype(&into()) {
  if (list.empty()) return neutral();
  if (list.size() == 1) {
    auto* to = reach(list[0]);
    return to ? ask(*to) : neutral();
  }
  const auto held = hold();
  (void)held;
  auto& merged = into();
  merged.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    auto* to = reach(list[i]);
    const auto* answer = to ? ask(*to) : nullptr;
    if (!answer) continue;
    if (answer->size() > merged.size()) merged.resize(answer->size());
    for (size_t j = 0; j < answer->size(); ++j) merged[j] += (*answer)[j];
  }
  return &merged;
}

// An entry of a list of links reaches the link itself.
template <class T>
T* Itself(T* entry) {
  return entry;
}

}  // namespace oprule
