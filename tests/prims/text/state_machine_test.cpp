// The state machine (268): events through a written definition, unknown targets, duplicate
// numbers, syntax errors, the order of the definition result and the new states, resets, and two
// machines reading on two threads at once.
#include <gtest/gtest.h>

#include <thread>

#include "prims/state_machine.h"
#include "text_fixture.h"

namespace {

struct MachineFixture : TextFixture {
  CInstStateMachine* machine = static_cast<CInstStateMachine*>(Make(268));
  Probe* event = Number(machine, 0, 0);
  Probe* definition = Text(machine, 1, "");
  std::vector<Probe*> outs = SinkAll(machine);

  void Define(const std::string& text) {
    definition->stringValue = text;
    Fire(machine, 1);
  }
  // The state number after each event, "-" where nothing was sent.
  std::vector<std::string> Events(std::vector<int32_t> values) {
    std::vector<std::string> out;
    for (int32_t v : values) {
      event->intValue = v;
      TakeSent();
      Fire(machine, 0);
      out.push_back(TakeSent() == "0" ? std::to_string(Int(machine)) : "-");
    }
    return out;
  }
  bool Result() { return machine->R2L_GetBoolean(Stamp(), 1); }
};

using Numbers = std::vector<std::string>;

TEST(StateMachine, TheBuiltInMachineAndAWrittenOne) {
  TextFixture g;
  CInst* builtIn = g.Make(268);
  Probe* value = g.Number(builtIn, 0, 5);  // the link fires an event that no transition takes
  g.SinkAll(builtIn);
  std::string numbers;
  for (int i = 0; i < 3; ++i) {
    value->intValue = 1;
    g.Fire(builtIn, 0);
    numbers += std::to_string(g.Int(builtIn));
  }
  EXPECT_EQ(numbers, "202");
  EXPECT_EQ(g.TakeSent(), "000");

  MachineFixture f;
  f.Define("s0; 1->1; s1; 1->0;");
  EXPECT_TRUE(f.Result());
  EXPECT_EQ(f.Events({1, 1, 1, 7}), (Numbers{"1", "0", "1", "-"}));
}

TEST(StateMachine, DefinitionsAndTheirEdgeCases) {
  struct Case {
    std::string text;
    bool complete;
    std::vector<int32_t> events;
    Numbers numbers;
  };
  const std::vector<Case> cases = {
      // An unknown target shows its number; later events use the previous state.
      {"s0; 1->9; 2->0;", true, {1, 2, 1}, {"9", "0", "9"}},
      // Two states with one number: the later one is chosen.
      {"s0; 1->5; s5; 1->0; s5; 1->7;", true, {1, 1}, {"5", "7"}},
      // A syntax error keeps the states before it; the machine starts in the first.
      {"s3; 1->4; s4; 1->3; s?; s5;", false, {1, 1}, {"4", "3"}},
      // Transitions before the first state are dropped.
      {"1->2; 2->3;", true, {1}, {"-"}},
      {"s0; 1->1;\n", false, {1}, {"1"}},
      {"  s-1;1->+2;s2;", true, {1}, {"2"}},
      {"s0; 1->99999999999;", false, {1}, {"-"}},
      {std::string("s0; 1->1;\0 garbage", 18), true, {1}, {"1"}},
  };
  for (const Case& c : cases) {
    MachineFixture f;
    f.Define(c.text);
    EXPECT_EQ(f.Result(), c.complete) << c.text;
    EXPECT_EQ(f.Events(c.events), c.numbers) << c.text;
  }
}

TEST(StateMachine, ResetsAndTheKeptNumber) {
  MachineFixture f;
  f.Define("s4; 1->6; s6;");
  EXPECT_EQ(f.Int(f.machine), 0);  // the number keeps its value until an event or a reset
  f.TakeSent();
  f.Fire(f.machine, 2);
  EXPECT_EQ(f.TakeSent(), "0");
  EXPECT_EQ(f.Int(f.machine), 4);
  f.Define("");
  EXPECT_TRUE(f.Result());
  f.TakeSent();
  f.Fire(f.machine, 2);  // no states: the number stays, output 0 is still sent
  EXPECT_EQ(f.TakeSent(), "0");
  EXPECT_EQ(f.Int(f.machine), 4);
  EXPECT_EQ(f.Events({1}), (Numbers{"-"}));
}

TEST(StateMachine, AnEventFromTheResultTriggerSeesTheNewStates) {
  MachineFixture f;
  f.outs[1]->onTrigger = [&](int32_t, int16_t) {
    f.event->intValue = 1;
    f.Fire(f.machine, 0);
  };
  f.Define("s10; 1->11; s11;");
  EXPECT_EQ(f.Int(f.machine), 11);
  EXPECT_EQ(f.machine->States().size(), 2u);
}

TEST(StateMachine, TwoMachinesReadOnTwoThreads) {
  std::string a, b;
  for (int i = 0; i < 300; ++i) {
    a += "s" + std::to_string(i) + "; 1->" + std::to_string(i + 1) + ";";
    b += "s" + std::to_string(-i) + "; 1->" + std::to_string(-i - 1) + "; 2->0;";
  }
  CInstStateMachine x(268, nullptr, nullptr, 0, 0), y(268, nullptr, nullptr, 0, 0);
  for (int round = 0; round < 20; ++round) {
    std::thread tx([&] { x.ReadDefinition(a); });
    std::thread ty([&] { y.ReadDefinition(b); });
    tx.join();
    ty.join();
    ASSERT_EQ(x.States().size(), 300u);
    ASSERT_EQ(y.States().size(), 300u);
    EXPECT_TRUE(x.R2L_GetBoolean(0, 1));
    EXPECT_TRUE(y.R2L_GetBoolean(0, 1));
    EXPECT_EQ(x.States()[299]->m_transitions.size(), 1u);
    EXPECT_EQ(y.States()[299]->m_transitions.size(), 2u);
    EXPECT_EQ(y.States()[299]->m_number, -299);
  }
}

}  // namespace
