#pragma once
// The state machine component (268): states and transitions written as text on input 1
// ("s0; 1->2; s2; 1->0;"), integer events on input 0, a reset on input 2; output 0 the number of
// the current state, output 1 whether the last definition was read completely. The definition
// grammar is built once per process and shared; each reading collects into a context of its own,
// so machines may read on several threads at once. Events, resets and readings run on the thread
// that triggers the input and lock nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/inst.h"

class CSMachTransition {
 public:
  CSMachTransition(int32_t event, int32_t target) : m_event(event), m_target(target) {}
  virtual ~CSMachTransition() = default;
  int32_t m_event;
  int32_t m_target;
};

class CSMachState {
 public:
  explicit CSMachState(int32_t number) : m_number(number) {}
  virtual ~CSMachState() = default;
  void AddTransition(int32_t event, int32_t target);
  int32_t m_number;
  std::vector<std::unique_ptr<CSMachTransition>> m_transitions;
};

class CInstStateMachine final : public CInst {
 public:
  // The definition grammar (state: "s" number ";", transition: number "->" number ";").
  struct calculator;

  CInstStateMachine(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void ReLinkStreamInputs() override;
  int32_t R2L_GetInt(int32_t, int16_t) override { return m_currentNumber; }
  bool R2L_GetBoolean(int32_t, int16_t) override { return m_result; }

  // Replaces the machine by the one the text defines (the states read before a syntax error
  // remain), then sends output 1.
  void ReadDefinition(const std::string& text);
  const std::vector<std::unique_ptr<CSMachState>>& States() const { return m_states; }

 private:
  void Event(int32_t stamp);
  void Reset(int32_t stamp);

  std::vector<std::unique_ptr<CSMachState>> m_states;
  CSMachState* m_current = nullptr;
  CSMachState* m_initial = nullptr;
  int32_t m_currentNumber = 0;
  bool m_result = false;
};
