#pragma once
// The integer components: bitwise And, Or, Xor, Not, negation and the shifts (507, 1022, 1021,
// 1023, 303, 508, 509), the editable int array (336), the element picker (337), the queue and
// the stack (587, 588), the counting loop (272) and the transition detector (266). Integers are
// signed 32-bit and wrap modulo 2^32. Run on whichever thread pushes or pulls, under its lock.
#include <cstdint>
#include <string>

#include "model/inst.h"
#include "prims/element_components.h"

// The bitwise and shift components: a trigger is passed on once per stamp; the value is computed
// per pull, input 1 pulled before input 0.
class CInstIntOp : public CInst {
 public:
  enum class Op { kAnd, kOr, kXor, kNot, kNegate, kShiftLeft, kShiftRight };
  // The result of the operation (b unused for the one-input ones); shifts by the low 5 bits.
  static int32_t Apply(Op op, int32_t a, int32_t b);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;

 protected:
  CInstIntOp(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, Op op);

 private:
  Op m_op;
  int32_t m_lastStamp = -1;
};

class CInstIntAnd final : public CInstIntOp {
 public:
  CInstIntAnd(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstIntOp(typeId, engine, parent, x, y, Op::kAnd) {}
};
class CInstIntOr final : public CInstIntOp {
 public:
  CInstIntOr(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstIntOp(typeId, engine, parent, x, y, Op::kOr) {}
};
class CInstIntXOr final : public CInstIntOp {
 public:
  CInstIntXOr(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstIntOp(typeId, engine, parent, x, y, Op::kXor) {}
};
class CInstIntNot final : public CInstIntOp {
 public:
  CInstIntNot(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstIntOp(typeId, engine, parent, x, y, Op::kNot) {}
};
class CInstIntInv final : public CInstIntOp {
 public:
  CInstIntInv(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstIntOp(typeId, engine, parent, x, y, Op::kNegate) {}
};
class CInstIntShiftLeft final : public CInstIntOp {
 public:
  CInstIntShiftLeft(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstIntOp(typeId, engine, parent, x, y, Op::kShiftLeft) {}
};
class CInstIntShiftRight final : public CInstIntOp {
 public:
  CInstIntShiftRight(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstIntOp(typeId, engine, parent, x, y, Op::kShiftRight) {}
};

// The array protocol, renewing the stamp just before the sends; records from version 89.
class CInstIntArray final : public prims::CInstElementArray<int32_t> {
 public:
  CInstIntArray(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstElementArray(typeId, engine, parent, x, y, prims::ArrayForm{prims::Renewal::kBeforeSending}, 89) {}
  // Only a link into the contents input loads it at once.
  bool TriggerInputOnLink(int32_t index) override { return index == 4; }
};

// The element from version 94; older records recompute it once the plug-in is built.
class CInstIntGetAt final : public prims::CInstElementGetAt<int32_t> {
 public:
  CInstIntGetAt(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstElementGetAt(typeId, engine, parent, x, y, 94) {}
};

// The int queue and stack: the value pulled with a new stamp, the stamp renewed just before the
// sends, a missing array on input 4 changes nothing; records in every version.
inline constexpr prims::QueueForm kIntQueueForm{false, prims::Renewal::kBeforeSending, false, false};

class CInstIntQueue final : public prims::CInstElementQueue<int32_t> {
 public:
  CInstIntQueue(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstElementQueue(typeId, engine, parent, x, y, kIntQueueForm, prims::kEveryVersion) {}
};

class CInstIntStack final : public prims::CInstElementQueue<int32_t> {
 public:
  CInstIntStack(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstElementQueue(typeId, engine, parent, x, y, StackForm(), prims::kEveryVersion) {}

 private:
  static constexpr prims::QueueForm StackForm() {
    prims::QueueForm form = kIntQueueForm;
    form.stack = true;
    return form;
  }
};

// A trigger at input 2 counts from the start (input 1) through count (input 0) values, sending
// output 0 and then output 1 for each, then output 2. At most 1000 steps unless input 3 is true;
// a trigger that comes back while the loop runs is ignored.
class CInstIntLoop final : public CInst {
 public:
  static constexpr int32_t kStepLimit = 1000;
  CInstIntLoop(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t, int16_t) override { return m_current; }

 private:
  int32_t m_current = 0;
  bool m_running = false;
};

// Sends output 0 when input 0 goes from the value of input 1 to the value of input 2.
class CInstIntTransition final : public CInst {
 public:
  CInstIntTransition(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  // The previous value becomes the input's value once the plug-in is built.
  void ReLinkStreamInputs() override;

 private:
  int32_t m_previous = -1;
};
