// The integer components.
#include "prims/int_prims.h"

#include "model/connector.h"
#include "prims/forward_trigger.h"

using prims::InputOf;
using prims::SendOutputs;

namespace {

// An input that InputOf does not return reads as 0, so a missing operand acts as zero in every
// operation below.
int32_t PullInt(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = InputOf(c, index);
  return in ? in->R2L_GetInt(stamp) : 0;
}

}  // namespace

// ---- bitwise and shift components ----

CInstIntOp::CInstIntOp(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, Op op)
    : CInst(typeId, engine, parent, x, y), m_op(op) {}

// Each operation works on the unsigned bits, so overflow wraps. Negating INT32_MIN gives
// INT32_MIN. Shift counts are masked to 0..31, so a shift by 33 moves by 1.
int32_t CInstIntOp::Apply(Op op, int32_t a, int32_t b) {
  const auto ua = static_cast<uint32_t>(a);
  const auto ub = static_cast<uint32_t>(b);
  switch (op) {
    case Op::kAnd: return static_cast<int32_t>(ua & ub);
    case Op::kOr: return static_cast<int32_t>(ua | ub);
    case Op::kXor: return static_cast<int32_t>(ua ^ ub);
    case Op::kNot: return static_cast<int32_t>(~ua);
    case Op::kNegate: return static_cast<int32_t>(0u - ua);
    case Op::kShiftLeft: return static_cast<int32_t>(ua << (ub & 31u));
    default: return a >> (ub & 31u);  // arithmetic: the sign bit is copied in
  }
}

// The trigger is passed on only when IsNewEventStamp judges the stamp new against m_lastStamp.
void CInstIntOp::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTriggerOnce(*this, stamp, m_lastStamp); }

int32_t CInstIntOp::R2L_GetInt(int32_t stamp, int16_t) {
  // Not and Negate read only input 0, so input 1 is never pulled for them and its upstream is not
  // evaluated.
  const bool twoInputs = m_op != Op::kNot && m_op != Op::kNegate;
  const int32_t b = twoInputs ? PullInt(*this, 1, stamp) : 0;
  return Apply(m_op, PullInt(*this, 0, stamp), b);
}

// ---- CInstIntLoop ----

CInstIntLoop::CInstIntLoop(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

// Only input 2 starts a loop. While one runs, m_running makes any trigger that arrives (for
// example one fed back from output 0 or 1) return at once. The Running guard clears the flag on
// every way out of the function, including an exception.
void CInstIntLoop::L2R_TriggerId(int32_t stamp, int16_t index) {
  if (index != 2 || m_running) return;  // loops do not nest
  m_running = true;
  struct Running {
    bool& flag;
    ~Running() { flag = false; }
  } running{m_running};
  CConnectorIn* limit = InputOf(*this, 3);
  const bool noLimit = limit && limit->R2L_GetBoolean(stamp);
  // Count and start are each pulled with a fresh stamp of their own. A count of 0 or less runs no
  // step, but output 2 is still sent.
  const int32_t count = PullInt(*this, 0, NewEventStamp());
  const int32_t start = PullInt(*this, 1, NewEventStamp());
  // count steps, the value start + i wrapping at 32 bits.
  for (int64_t i = 0; i < count; ++i) {
    // For example, start 2147483647 at i = 1 gives -2147483648.
    m_current = static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(i));
    SendOutputs(*this, NewEventStamp(), {0});
    SendOutputs(*this, NewEventStamp(), {1});
    // The test comes after step i is sent, so kStepLimit steps run before the break, unless input
    // 3 is true.
    if (i >= kStepLimit - 1 && !noLimit) break;
  }
  SendOutputs(*this, NewEventStamp(), {2});
}

// ---- CInstIntTransition ----

CInstIntTransition::CInstIntTransition(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  RegisterInSynthList();
}

// Output 0 fires only when input 0 has moved from the value at input 1 to the value at input 2
// since the last trigger. With from 3 and to 5: previous 3 and now 5 fires, previous 4 and now 5
// does not.
void CInstIntTransition::L2R_TriggerId(int32_t stamp, int16_t index) {
  if (index != 0) return;
  const int32_t from = PullInt(*this, 1, NewEventStamp());
  const int32_t to = PullInt(*this, 2, NewEventStamp());
  const int32_t now = PullInt(*this, 0, NewEventStamp());
  const bool fire = m_previous == from && now == to;
  // The previous value is stored whether or not the output fires.
  m_previous = now;
  if (fire) SendOutputs(*this, stamp, {0});
}

// This re-seeds the previous value from the current input, so the first trigger after relinking
// compares against what is wired now.
void CInstIntTransition::ReLinkStreamInputs() { m_previous = PullInt(*this, 0, NewEventStamp()); }
