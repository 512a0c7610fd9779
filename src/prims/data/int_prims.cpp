// The integer components.
#include "prims/int_prims.h"

#include "model/connector.h"
#include "prims/forward_trigger.h"

using prims::InputOf;
using prims::SendOutputs;

namespace {

int32_t PullInt(CInst& c, int index, int32_t stamp) {
  CConnectorIn* in = InputOf(c, index);
  return in ? in->R2L_GetInt(stamp) : 0;
}

}  // namespace

// ---- bitwise and shift components ----

CInstIntOp::CInstIntOp(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, Op op)
    : CInst(typeId, engine, parent, x, y), m_op(op) {}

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

void CInstIntOp::L2R_TriggerId(int32_t stamp, int16_t) { ForwardTriggerOnce(*this, stamp, m_lastStamp); }

int32_t CInstIntOp::R2L_GetInt(int32_t stamp, int16_t) {
  const bool twoInputs = m_op != Op::kNot && m_op != Op::kNegate;
  const int32_t b = twoInputs ? PullInt(*this, 1, stamp) : 0;
  return Apply(m_op, PullInt(*this, 0, stamp), b);
}

// ---- CInstIntArray ----

CInstIntArray::CInstIntArray(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

void CInstIntArray::L2R_TriggerId(int32_t stamp, int16_t index) { m_array.OnTrigger(*this, stamp, index, kForm); }

CIntArray* CInstIntArray::R2L_GetIntArray(int32_t, int16_t) { return &m_array.Items(); }

int32_t CInstIntArray::R2L_GetInt(int32_t, int16_t index) {
  return index == 2 ? static_cast<int32_t>(m_array.Items().size()) : 0;
}

void CInstIntArray::R2L_GetString(std::string& out, int32_t, int16_t) { prims::ElementLines(m_array.Items(), out); }

void CInstIntArray::LoadData(CArchive& ar, int32_t version) {
  if (version >= 89) m_array.Load(ar);
}

void CInstIntArray::SaveData(CArchive& ar) { m_array.Save(ar); }

// ---- CInstIntGetAt ----

CInstIntGetAt::CInstIntGetAt(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

void CInstIntGetAt::L2R_TriggerId(int32_t stamp, int16_t index) { m_picker.OnTrigger(*this, stamp, index); }

int32_t CInstIntGetAt::R2L_GetInt(int32_t, int16_t) { return m_picker.Value(); }

void CInstIntGetAt::ReLinkStreamInputs() { m_picker.ReLink(*this); }

void CInstIntGetAt::LoadData(CArchive& ar, int32_t version) { m_picker.Load(ar, version, 94, *this); }

void CInstIntGetAt::SaveData(CArchive& ar) { m_picker.Save(ar); }

// ---- CInstIntQueue, CInstIntStack ----

CInstIntQueueBase::CInstIntQueueBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool stack)
    : CInst(typeId, engine, parent, x, y),
      m_form{stack, prims::Renewal::kBeforeSending, /*valueWithArrivingStamp=*/false, /*missingArrayEmpties=*/false} {}

void CInstIntQueueBase::L2R_TriggerId(int32_t stamp, int16_t index) { m_queue.OnTrigger(*this, stamp, index, m_form); }

int32_t CInstIntQueueBase::R2L_GetInt(int32_t, int16_t index) {
  switch (index) {
    case 0: return m_queue.Front();
    case 1: return static_cast<int32_t>(m_queue.Count());
    default: return 0;
  }
}

CIntArray* CInstIntQueueBase::R2L_GetIntArray(int32_t, int16_t index) {
  return index == 2 ? &m_queue.Contents() : nullptr;
}

void CInstIntQueueBase::LoadData(CArchive& ar, int32_t) { m_queue.Load(ar, m_form.stack); }

void CInstIntQueueBase::SaveData(CArchive& ar) { m_queue.Save(ar, m_form.stack); }

// ---- CInstIntLoop ----

CInstIntLoop::CInstIntLoop(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

void CInstIntLoop::L2R_TriggerId(int32_t stamp, int16_t index) {
  if (index != 2 || m_running) return;  // loops do not nest
  m_running = true;
  struct Running {
    bool& flag;
    ~Running() { flag = false; }
  } running{m_running};
  CConnectorIn* limit = InputOf(*this, 3);
  const bool noLimit = limit && limit->R2L_GetBoolean(stamp);
  const int32_t count = PullInt(*this, 0, NewEventStamp());
  const int32_t start = PullInt(*this, 1, NewEventStamp());
  // count steps, the value start + i wrapping at 32 bits.
  for (int64_t i = 0; i < count; ++i) {
    m_current = static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(i));
    SendOutputs(*this, NewEventStamp(), {0});
    SendOutputs(*this, NewEventStamp(), {1});
    if (i >= kStepLimit - 1 && !noLimit) break;
  }
  SendOutputs(*this, NewEventStamp(), {2});
}

// ---- CInstIntTransition ----

CInstIntTransition::CInstIntTransition(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  RegisterInSynthList();
}

void CInstIntTransition::L2R_TriggerId(int32_t stamp, int16_t index) {
  if (index != 0) return;
  const int32_t from = PullInt(*this, 1, NewEventStamp());
  const int32_t to = PullInt(*this, 2, NewEventStamp());
  const int32_t now = PullInt(*this, 0, NewEventStamp());
  const bool fire = m_previous == from && now == to;
  m_previous = now;
  if (fire) SendOutputs(*this, stamp, {0});
}

void CInstIntTransition::ReLinkStreamInputs() { m_previous = PullInt(*this, 0, NewEventStamp()); }
