#pragma once
// The boolean and decision components: And (439), Or (440), Xor (1020), Not (256), the rising and
// falling edge detectors (197, 198), the trigger counter (326), the up/down counter with limits
// and a ping-pong mode (257) and the case lookup (1006). Run on whichever thread pushes or pulls,
// under its lock; nothing is locked here.
#include <cstdint>
#include <string>

#include "model/inst.h"

// And, Or, Xor and Not: a trigger is passed on once per stamp; the value is computed per pull.
class CInstBooleanOp : public CInst {
 public:
  enum class Op { kAnd, kOr, kXor, kNot };
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  // And pulls b only when a is true, Or only when a is false; Xor pulls b, then a.
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;

 protected:
  CInstBooleanOp(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, Op op);

 private:
  Op m_op;
  int32_t m_lastStamp = -1;
};

class CInstBooleanAnd final : public CInstBooleanOp {
 public:
  CInstBooleanAnd(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstBooleanOp(typeId, engine, parent, x, y, Op::kAnd) {}
};
class CInstBooleanOr final : public CInstBooleanOp {
 public:
  CInstBooleanOr(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstBooleanOp(typeId, engine, parent, x, y, Op::kOr) {}
};
class CInstBooleanXOr final : public CInstBooleanOp {
 public:
  CInstBooleanXOr(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstBooleanOp(typeId, engine, parent, x, y, Op::kXor) {}
};
class CInstBoolNot final : public CInstBooleanOp {
 public:
  CInstBoolNot(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstBooleanOp(typeId, engine, parent, x, y, Op::kNot) {}
};

// Sends output 0 (with the arriving stamp) when input 0 turns true (B2T) or false (B2F); every
// trigger pulls the input. Records from version 40: one byte, the previous value.
class CInstBoolEdge : public CInst {
 public:
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  bool GetPrevious() const { return m_previous; }

 protected:
  CInstBoolEdge(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool rising);

 private:
  bool m_rising;
  bool m_previous = false;
};

class CInstBoolToTrue final : public CInstBoolEdge {
 public:
  CInstBoolToTrue(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstBoolEdge(typeId, engine, parent, x, y, true) {}
};

class CInstBoolToFalse final : public CInstBoolEdge {
 public:
  CInstBoolToFalse(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
      : CInstBoolEdge(typeId, engine, parent, x, y, false) {}
};

// Input 0 counts (past 2147483647 back to 0), input 1 resets; output 0 is sent on every trigger.
// Records from version 75: int32 count.
class CInstCounter final : public CInst {
 public:
  CInstCounter(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t, int16_t) override { return m_count; }
  bool TriggerInputOnLink(int32_t) override { return false; }
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;

 private:
  int32_t m_count = 0;
};

// Inputs 0 step, 1 reset, 2 maximum, 3 minimum, 4 mode (0 up, 1 down, 2 ping-pong), 5 reset value;
// outputs 0 count, 1 maximum reached, 2 minimum reached. Records from version 102: count, going-up
// byte, maximum, minimum, mode, reset value; older ones hold count and byte, and the rest is read
// from the inputs once the plug-in is built.
class CInstCounterUpDown final : public CInst {
 public:
  CInstCounterUpDown(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t, int16_t) override { return m_count; }
  // A link added to or removed from inputs 2 to 5 re-reads that input at once.
  void OnInputLinksChanged(int32_t index) override;
  bool TriggerInputOnLink(int32_t) override { return false; }
  void ReLinkStreamInputs() override;
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;

  int32_t GetMaximum() const { return m_maximum; }
  int32_t GetMinimum() const { return m_minimum; }
  int32_t GetResetValue() const { return m_reset; }

 private:
  int32_t Pull(int index, int32_t fallback);
  void ClampToLimits();
  int32_t m_count = 0;
  int32_t m_minimum = 0;
  int32_t m_maximum = 0;
  int32_t m_mode = 0;
  bool m_goingUp = true;
  int32_t m_reset = 0;
  bool m_oldRecord = false;
};

// The result of the first case whose comparison with the value holds, else the default.
// Inputs 0 kind ("int", "float", anything else text), 1 value, 2 operator, 3 cases, 4 results,
// 5 default.
class CInstIfThenElse final : public CInst {
 public:
  CInstIfThenElse(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;

 private:
  int32_t m_lastStamp = -1;
};
