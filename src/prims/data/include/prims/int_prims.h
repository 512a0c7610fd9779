#pragma once
// The integer components: bitwise And, Or, Xor, Not, negation and the shifts (507, 1022, 1021,
// 1023, 303, 508, 509), the editable int array (336), the element picker (337), the queue and
// the stack (587, 588), the counting loop (272) and the transition detector (266). Integers are
// signed 32-bit and wrap modulo 2^32. Run on whichever thread pushes or pulls, under its lock.
#include <cstdint>
#include <string>

#include "model/inst.h"
#include "prims/element_protocols.h"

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

class CInstIntArray final : public CInst {
 public:
  static constexpr prims::ArrayForm kForm{prims::Renewal::kBeforeSending};
  CInstIntArray(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  CIntArray* R2L_GetIntArray(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  // Every element as "%d\r\n".
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  // Only a link into the contents input loads it at once.
  bool TriggerInputOnLink(int32_t index) override { return index == 4; }
  // From version 89.
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;

 private:
  prims::CArrayProtocol<int32_t> m_array;
};

class CInstIntGetAt final : public CInst {
 public:
  CInstIntGetAt(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  void ReLinkStreamInputs() override;
  // The element from version 94; older records recompute it once the plug-in is built.
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;

 private:
  prims::CElementPicker<int32_t> m_picker;
};

// The int queue and stack: one class, the form chosen by the type id.
class CInstIntQueueBase : public CInst {
 public:
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  // Output 0 the front (top), 1 the count.
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  // Output 2 the contents.
  CIntArray* R2L_GetIntArray(int32_t stamp, int16_t index) override;
  bool TriggerInputOnLink(int32_t index) override { return index == 4; }
  // Every version: int32 count and the elements, oldest (bottom) first.
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;

 protected:
  CInstIntQueueBase(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool stack);

 private:
  prims::QueueForm m_form;
  prims::CQueueProtocol<int32_t> m_queue;
};

class CInstIntQueue final : public CInstIntQueueBase {
 public:
  CInstIntQueue(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstIntQueueBase(typeId, engine, parent, x, y, false) {}
};

class CInstIntStack final : public CInstIntQueueBase {
 public:
  CInstIntStack(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstIntQueueBase(typeId, engine, parent, x, y, true) {}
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
