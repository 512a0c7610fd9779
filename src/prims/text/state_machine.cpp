// The state machine component and its definition grammar.
#include "prims/state_machine.h"

#include <boost/spirit/include/classic_core.hpp>

#include <cctype>

#include "model/connector.h"
#include "prims/element_protocols.h"
#include "text_pulls.h"

namespace {

namespace sp = boost::spirit::classic;

// What one reading collects.
struct Reading {
  // States read so far; they move into the component only when the reading ends.
  std::vector<std::unique_ptr<CSMachState>> states;
  // The state that the following transitions attach to.
  CSMachState* building = nullptr;
  // The first state read, which becomes the initial state.
  CSMachState* initial = nullptr;
  // Each pending value is set by an int_p action as soon as its number matches, before the state
  // or transition action that reads it runs.
  int32_t pendingState = 0;
  int32_t pendingEvent = 0;
  int32_t pendingTarget = 0;
};

// The reading that runs on this thread.
thread_local Reading* t_reading = nullptr;

struct SetPendingState {
  // The actions reach the reading only through t_reading, which ReadDefinition sets for the time
  // of the parse.
  void operator()(int v) const { t_reading->pendingState = v; }
};
struct SetPendingEvent {
  void operator()(int v) const { t_reading->pendingEvent = v; }
};
struct SetPendingTarget {
  void operator()(int v) const { t_reading->pendingTarget = v; }
};
struct MakeState {
  void operator()(const char*, const char*) const {
    Reading& r = *t_reading;
    // Each "sN;" adds a new state, also when N repeats; Event then ends up at the last state with
    // that number.
    r.states.push_back(std::make_unique<CSMachState>(r.pendingState));
    r.building = r.states.back().get();
    if (!r.initial) r.initial = r.building;
  }
};
struct AddTransition {
  void operator()(const char*, const char*) const {
    Reading& r = *t_reading;
    // A transition read before any state is dropped: in "1->2; s0;" the transition is lost.
    if (r.building) r.building->AddTransition(r.pendingEvent, r.pendingTarget);
  }
};

}  // namespace

struct CInstStateMachine::calculator {
  using Rule = sp::rule<sp::phrase_scanner_t>;
  Rule definition, state, transition;
  calculator() {
    // The action on the whole sequence runs only once ';' has matched, so a partial "s3" makes no
    // state.
    state = (sp::ch_p('s') >> sp::int_p[SetPendingState()] >> ';')[MakeState()];
    transition = (sp::int_p[SetPendingEvent()] >> sp::str_p("->") >> sp::int_p[SetPendingTarget()] >> ';')[AddTransition()];
    // The parse stops at the first text that is neither a state nor a transition, and
    // parse_info.full is then false.
    definition = *(state | transition);
  }
  // Built on first use; thread-safe.
  static const calculator& Get() {
    // A function-local static is initialised once, thread-safely, under C++11 rules.
    static const calculator grammar;
    return grammar;
  }
};

void CSMachState::AddTransition(int32_t event, int32_t target) {
  m_transitions.push_back(std::make_unique<CSMachTransition>(event, target));
}

CInstStateMachine::CInstStateMachine(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  auto s0 = std::make_unique<CSMachState>(0);
  s0->AddTransition(1, 2);
  auto s2 = std::make_unique<CSMachState>(2);
  s2->AddTransition(1, 0);
  m_current = s0.get();
  m_states.push_back(std::move(s0));
  m_states.push_back(std::move(s2));
  RegisterInSynthList();
}

void CInstStateMachine::ReadDefinition(const std::string& text) {
  const std::string buffer(text.c_str());
  const char* first = buffer.c_str();
  const char* const last = first + buffer.size();
  while (first != last && std::isspace(static_cast<unsigned char>(*first))) ++first;
  Reading reading;
  Reading* const outer = t_reading;
  t_reading = &reading;
  // With space_p as skipper, white space is skipped between tokens and at the end, so full is true
  // only when the whole text up to the first zero byte was read.
  const sp::parse_info<const char*> info = sp::parse(first, last, calculator::Get().definition, sp::space_p);
  t_reading = outer;
  m_result = info.full;
  // The new machine is in place before output 1 is sent, so events it causes see it.
  m_states = std::move(reading.states);
  m_initial = reading.initial;
  m_current = reading.initial;
  if (CConnectorOut* out = GetOutputConnector(1)) out->L2R_TriggerId(NewEventStamp());
}

void CInstStateMachine::ReLinkStreamInputs() { ReadDefinition(prims::PullString(*this, 1, NewEventStamp())); }

void CInstStateMachine::L2R_TriggerId(int32_t stamp, int16_t index) {
  switch (index) {
    case 0: Event(stamp); break;
    case 1: ReadDefinition(prims::PullString(*this, 1, stamp)); break;
    case 2: Reset(stamp); break;
    default: break;
  }
}

void CInstStateMachine::Event(int32_t stamp) {
  const int32_t v = prims::PullInt(*this, 0, stamp);
  if (!m_current) return;
  const CSMachTransition* chosen = nullptr;
  // The first transition whose event equals the pulled value wins.
  for (const auto& t : m_current->m_transitions) {
    if (t->m_event == v) {
      chosen = t.get();
      break;
    }
  }
  if (!chosen) return;
  const int32_t target = chosen->m_target;
  // The number is taken even when no state carries it; m_current then keeps the old state.
  // Example: in s0, event 1 gives 2.
  m_currentNumber = target;
  for (const auto& s : m_states)
    if (s->m_number == target) m_current = s.get();
  // Output 0 goes out with the trigger's stamp, and only when a transition fired.
  if (CConnectorOut* out = GetOutputConnector(0)) out->L2R_TriggerId(stamp);
}

void CInstStateMachine::Reset(int32_t stamp) {
  m_current = m_initial;
  if (m_initial) m_currentNumber = m_initial->m_number;
  // A reset sends output 0 even when the state has not changed.
  if (CConnectorOut* out = GetOutputConnector(0)) out->L2R_TriggerId(stamp);
}
