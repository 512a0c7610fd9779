// The boolean and decision components.
#include "prims/logic.h"

#include <algorithm>
#include <vector>

#include "model/connector.h"
#include "platform/ansi.h"
#include "platform/archive.h"
#include "platform/crt.h"
#include "prims/element_protocols.h"
#include "prims/forward_trigger.h"
#include "prims/kept_value.h"

using prims::InputOf;
using prims::SendOutputs;

namespace {

// An input that InputOf does not return reads as false.
bool PullBoolean(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = InputOf(c, index);
  return in && in->R2L_GetBoolean(stamp);
}

// ---- the case lookup's comparisons ----

enum class Relation { kEqual, kNotEqual, kLess, kLessOrEqual, kGreaterOrEqual, kGreater };

// The match is exact text, so an operator with spaces around it, such as " <", falls through to
// equality.
Relation RelationOf(const std::string& op) {
  if (op == "<") return Relation::kLess;
  if (op == "<=") return Relation::kLessOrEqual;
  if (op == ">=") return Relation::kGreaterOrEqual;
  if (op == ">") return Relation::kGreater;
  if (op == "!=") return Relation::kNotEqual;
  return Relation::kEqual;  // "", "=", "==" and any other text
}

// The case lookup uses this with int32, double and, for text, int. For text it compares the result
// of CompareAnsiText(value, case) with 0 under the same relation.
template <class V>
bool Holds(Relation r, const V& a, const V& b) {
  switch (r) {
    case Relation::kLess: return a < b;
    case Relation::kLessOrEqual: return a <= b;
    case Relation::kGreaterOrEqual: return a >= b;
    case Relation::kGreater: return a > b;
    case Relation::kNotEqual: return a != b;
    default: return a == b;
  }
}

// present tells a missing array apart from an empty one. The case lookup returns the default only
// when an array is missing.
CStringArray PullStrings(CInst& c, int index, int32_t stamp, bool& present) {
  CConnectorIn* in = InputOf(c, index);
  const CStringArray* a = in ? in->R2L_GetStringArray(stamp) : nullptr;
  present = a != nullptr;
  return a ? *a : CStringArray();  // a copy: the later pulls may rebuild the source's array
}

// An input that InputOf does not return gives an empty string.
std::string PullString(CInst& c, int index, int32_t stamp) {
  std::string s;
  if (CConnectorIn* in = InputOf(c, index)) in->R2L_GetString(s, stamp);
  return s;
}

}  // namespace

// ---- boolean operators ----

CInstBooleanOp::CInstBooleanOp(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, Op op)
    : CInst(typeId, engine, parent, x, y), m_op(op) {}

void CInstBooleanOp::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTriggerOnce(*this, stamp, m_lastStamp); }

// Missing inputs read as false. And with a missing input is always false, Or then follows the
// other input, and Not of a missing input is true.
bool CInstBooleanOp::R2L_GetBoolean(int32_t stamp, int16_t) {
  switch (m_op) {
    case Op::kAnd: return PullBoolean(*this, 0, stamp) && PullBoolean(*this, 1, stamp);
    case Op::kOr: return PullBoolean(*this, 0, stamp) || PullBoolean(*this, 1, stamp);
    case Op::kXor: {
      const bool b = PullBoolean(*this, 1, stamp);
      return PullBoolean(*this, 0, stamp) != b;
    }
    default: return !PullBoolean(*this, 0, stamp);
  }
}

// ---- edge detectors ----

CInstBoolEdge::CInstBoolEdge(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool rising)
    : CInst(typeId, engine, parent, x, y), m_rising(rising) {}

// The input is pulled on every trigger, and m_previous is updated even when nothing is sent. So a
// rising detector fed false then true sends once, and a further true sends nothing.
void CInstBoolEdge::L2R_TriggerId(int32_t stamp, int16_t) {
  const bool now = PullBoolean(*this, 0, stamp);
  const bool before = m_previous;
  m_previous = now;
  if (m_rising ? (!before && now) : (before && !now)) SendOutputs(*this, stamp, {0});
}

// Records before version 40 read nothing, so the archive position is unchanged and m_previous
// keeps its current value.
void CInstBoolEdge::LoadData(CArchive& ar, int32_t version) {
  if (version < 40) return;
  uint8_t b = 0;
  ar >> b;
  m_previous = b != 0;
}

// One byte, 1 or 0, which LoadData turns back into a bool with != 0.
void CInstBoolEdge::SaveData(CArchive& ar) { ar << static_cast<uint8_t>(m_previous ? 1 : 0); }

// ---- CInstCounter ----

CInstCounter::CInstCounter(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

// Input 0 wraps INT32_MAX to 0 rather than to a negative count. Input 1 sets 0. Any other index
// leaves the count as it is. Output 0 is still sent in every case, even when a reset finds the
// count already 0.
void CInstCounter::L2R_TriggerId(int32_t stamp, int16_t index) {
  RenewEventStamp(stamp);
  if (index == 0) m_count = m_count == INT32_MAX ? 0 : m_count + 1;
  if (index == 1) m_count = 0;
  SendOutputs(*this, stamp, {0});
}

void CInstCounter::LoadData(CArchive& ar, int32_t version) {
  // Older records hold no count, so m_count keeps its current value.
  if (version >= 75) ar >> m_count;
}

void CInstCounter::SaveData(CArchive& ar) { ar << m_count; }

// ---- CInstCounterUpDown ----

CInstCounterUpDown::CInstCounterUpDown(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  RegisterInSynthList();
}

// Only a linked input is pulled, and with a fresh stamp. An unlinked one gives the fallback, which
// is how the defaults below apply when nothing is wired.
int32_t CInstCounterUpDown::Pull(int index, int32_t fallback) {
  CConnectorIn* in = InputOf(*this, index);
  return in && in->IsLinked() ? in->R2L_GetInt(NewEventStamp()) : fallback;
}

// Here the maximum wins over a minimum above it.
void CInstCounterUpDown::ClampToLimits() {
  // With minimum 10 and maximum 5, a count of 7 becomes max(7, 10) = 10 and then min(5, 10) = 5.
  m_count = std::min(m_maximum, std::max(m_count, m_minimum));
  m_reset = std::min(m_maximum, std::max(m_reset, m_minimum));
}

// Index 0 steps, 1 resets, and 2 to 5 re-read their settings. Indexes 4 and 5 return early, so
// output 0 is sent only after indexes 0 to 3, and only when the count changed.
void CInstCounterUpDown::L2R_TriggerId(int32_t stamp, int16_t index) {
  RenewEventStamp(stamp);
  const int32_t old = m_count;
  // Steps in 64 bits: the limits bound the result, so nothing wraps at the int32 ends.
  const auto up = [&] { m_count = static_cast<int32_t>(std::min<int64_t>(int64_t{m_count} + 1, m_maximum)); };
  const auto down = [&] { m_count = static_cast<int32_t>(std::max<int64_t>(int64_t{m_count} - 1, m_minimum)); };
  const auto reached = [&](int output) { SendOutputs(*this, NewEventStamp(), {output}); };
  switch (index) {
    case 0:
      if (m_mode == 0) {
        up();
        // Output 1 is sent only on arriving at the maximum. With maximum 3, a step from 2 to 3
        // sends it, and a later step that stays at 3 does not.
        if (m_count == m_maximum && old != m_maximum) reached(1);
      } else if (m_mode == 1) {
        down();
        if (m_count == m_minimum && old != m_minimum) reached(2);
      } else if (m_mode == 2) {
        // With minimum 0 and maximum 2 the counts run 0, 1, 2 (turn down, output 1), 1, 0 (turn
        // up, output 2), 1 and so on.
        if (m_goingUp) {
          up();
          if (m_count == m_maximum) {
            m_goingUp = false;
            if (old != m_maximum) reached(1);
          }
        } else {
          down();
          if (m_count == m_minimum) {
            m_goingUp = true;
            if (old != m_minimum) reached(2);
          }
        }
      }
      // Then the minimum wins over a maximum below it.
      if (m_count > m_maximum) m_count = m_maximum;
      if (m_count < m_minimum) m_count = m_minimum;
      break;
    case 1:
      // Limit outputs follow a reset only when the count changed. The minimum is tested first, so
      // when minimum equals maximum only output 2 is sent.
      m_count = m_reset;
      if (m_count != old) {
        if (m_count == m_minimum) {
          reached(2);
        } else if (m_count == m_maximum) {
          reached(1);
        }
      }
      // In ping-pong mode a reset always restarts the upward run.
      if (m_mode == 2) m_goingUp = true;
      break;
    case 2:
      // An unlinked maximum gives 2147483646. The reset value is re-read and the count and reset
      // are clamped to the new limits. A clamped count then sends output 0 below.
      m_maximum = Pull(2, 2147483646);
      m_reset = Pull(5, m_minimum);
      ClampToLimits();
      break;
    case 3:
      // An unlinked minimum gives 0.
      m_minimum = Pull(3, 0);
      m_reset = Pull(5, m_minimum);
      ClampToLimits();
      break;
    // A mode change neither clamps nor sends output 0. With a mode outside 0 to 2, a step changes
    // the count only through the clamping after the switch.
    case 4: m_mode = Pull(4, 0); return;
    // The minimum is applied first and then the maximum, so the maximum wins, as in ClampToLimits.
    case 5: m_reset = std::min(m_maximum, std::max(Pull(5, m_minimum), m_minimum)); return;
    default: return;
  }
  if (m_count != old) SendOutputs(*this, stamp, {0});
}

// A link change is handled as a trigger with a fresh stamp. Unlinking input 2 therefore restores
// the 2147483646 maximum.
void CInstCounterUpDown::OnInputLinksChanged(int32_t index) {
  if (index >= 2 && index <= 5) L2R_TriggerId(NewEventStamp(), static_cast<int16_t>(index));
}

// This runs only for records older than version 102. Here an unlinked maximum or reset reads as 0,
// and the count is not clamped.
void CInstCounterUpDown::ReLinkStreamInputs() {
  if (!m_oldRecord) return;
  m_maximum = Pull(2, 0);
  m_minimum = Pull(3, 0);
  m_mode = Pull(4, 0);
  m_reset = std::min(m_maximum, std::max(Pull(5, 0), m_minimum));
}

// Both record forms begin with the count and the direction byte. m_oldRecord marks the short form
// so that ReLinkStreamInputs fills in the rest from the inputs.
void CInstCounterUpDown::LoadData(CArchive& ar, int32_t version) {
  uint8_t up = 1;
  ar >> m_count >> up;
  m_goingUp = up != 0;
  if (version >= 102) {
    ar >> m_maximum >> m_minimum >> m_mode >> m_reset;
  } else {
    m_oldRecord = true;
  }
}

void CInstCounterUpDown::SaveData(CArchive& ar) {
  // Saving always writes the full form that LoadData reads from version 102.
  ar << m_count << static_cast<uint8_t>(m_goingUp ? 1 : 0) << m_maximum << m_minimum << m_mode << m_reset;
}

// ---- CInstIfThenElse ----

CInstIfThenElse::CInstIfThenElse(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

void CInstIfThenElse::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTriggerOnce(*this, stamp, m_lastStamp); }

// The default is pulled first, and it stays the answer when either array is missing or no case
// holds. Pairs beyond the shorter array are ignored. Example: kind "int", value 3, operator ">",
// cases {"1","5"}, results {"a","b"}: 3 > 1 holds, so the answer is "a".
void CInstIfThenElse::R2L_GetString(std::string& out, int32_t stamp, int16_t) {
  // The kind is lowered first, so "INT" also selects integer comparison.
  const std::string kind = plat::AnsiLower(PullString(*this, 0, stamp));
  const Relation relation = RelationOf(PullString(*this, 2, stamp));
  bool haveCases = false, haveResults = false;
  const CStringArray cases = PullStrings(*this, 3, stamp, haveCases);
  const CStringArray results = PullStrings(*this, 4, stamp, haveResults);
  out = PullString(*this, 5, stamp);
  if (!haveCases || !haveResults) return;
  const size_t n = std::min(cases.size(), results.size());
  // The first case that holds; the later ones are not tested.
  const auto first = [&](auto holds) {
    for (size_t i = 0; i < n; ++i)
      if (holds(cases[i])) return i;
    return n;
  };
  CConnectorIn* value = InputOf(*this, 1);
  size_t hit = n;
  if (kind == "int") {
    // A missing value reads as 0, and each case text is parsed with plat::Atoi.
    const int32_t v = value ? value->R2L_GetInt(stamp) : 0;
    hit = first([&](const std::string& c) { return Holds(relation, v, plat::Atoi(c)); });
  } else if (kind == "float") {
    // The value and the parsed cases are compared as doubles.
    const double v = value ? value->R2L_GetFloat(stamp) : 0.0f;
    hit = first([&](const std::string& c) { return Holds(relation, v, plat::Atof(c)); });
  } else {
    const std::string v = PullString(*this, 1, stamp);
    hit = first([&](const std::string& c) { return Holds(relation, CompareAnsiText(v, c), 0); });
  }
  if (hit < n) out = results[hit];
}
