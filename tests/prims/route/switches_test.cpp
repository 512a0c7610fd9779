// The generic switches: which triggers pass, the latch's stamp rules and loop guard, the
// select's toggling and once-per-stamp latch, the pass-through values, the older ids' types.
#include "prims/generic_switches.h"
#include "route_fixture.h"

namespace {

// A switch with Float sources on its value inputs (the Float row), a Boolean source where the
// class has one and a Float sink on its output.
struct SwitchWorld : RouteFixture {
  CInst* sw;
  Probe* in0;
  Probe* in1 = nullptr;
  Probe* flag = nullptr;
  Probe* sink;
  explicit SwitchWorld(int typeId) : sw(Make(typeId)) {
    const int id = sw->GetTypeId();
    in0 = Source(sw, 0, kFloat);
    in0->floatValue = 2;
    if (id == CInstAllLSwitch::kTypeId || id == CInstAllSelect::kTypeId) {
      in1 = Source(sw, 1, kFloat);
      in1->floatValue = 5;
    }
    if (id == CInstAllSelect::kTypeId) flag = Source(sw, 2, kBoolean);
    if (id == CInstAllTriggerSwitch::kTypeId) flag = Source(sw, 1, kBoolean);
    sink = Sink(sw, 0, kFloat);
  }
  float Value() { return sink->In(0)->R2L_GetFloat(Stamp()); }
};

TEST(GenericSwitches, WhichTriggersPass) {
  struct Case {
    int typeId;
    bool flag;
    int input;
    bool passes;
    bool sameStamp;
  };
  const Case cases[] = {
      {1054, false, 0, true, false},  {1054, false, 1, true, false},  // the latch sends with a renewed stamp
      {1057, false, 0, true, true},   {1057, false, 1, false, false}, {1057, true, 1, true, true},
      {1057, true, 0, false, false},  {1056, false, 0, false, false}, {1060, false, 0, false, false},
      {1060, true, 0, true, true},    {1060, true, 1, false, false},
  };
  for (const Case& c : cases) {
    SwitchWorld w(c.typeId);
    ASSERT_EQ(w.sw->Outputs()[0]->GetType(), kFloat) << c.typeId;
    if (w.flag) w.flag->boolValue = c.flag;
    const int32_t stamp = w.Stamp();
    w.sw->L2R_TriggerId(stamp, static_cast<int16_t>(c.input));
    ASSERT_EQ(w.sink->triggers.size(), c.passes ? 1u : 0u) << c.typeId << " input " << c.input << " flag " << c.flag;
    if (c.passes) {
      EXPECT_EQ(w.sink->triggers[0].stamp == stamp, c.sameStamp) << c.typeId;
    }
  }
}

TEST(GenericSwitches, TheLatchKeepsTheValueOfTheInputTriggeredLastOncePerStampAndInput) {
  SwitchWorld w(1054);
  w.sw->L2R_TriggerId(w.Stamp(), 1);
  w.in1->floatValue = 9;  // latched at the trigger: a later change is not seen
  EXPECT_EQ(w.Value(), 5.0f);
  const int32_t s = w.Stamp();
  w.sw->L2R_TriggerId(s, 0);
  EXPECT_EQ(w.Value(), 2.0f);
  w.in0->floatValue = 3;
  w.sw->L2R_TriggerId(s, 0);  // the same stamp on the same input: dropped
  EXPECT_EQ(w.Value(), 2.0f);
  w.sw->L2R_TriggerId(s, 1);  // on the other input it switches
  EXPECT_EQ(w.Value(), 9.0f);
  EXPECT_EQ(w.sink->triggers.size(), 3u);

  // A trigger that comes back through a loop during the latch's own send is dropped.
  w.sink->onTrigger = [&](int32_t stamp, int16_t) { w.sw->L2R_TriggerId(stamp, 0); };
  w.sink->triggers.clear();
  w.sw->L2R_TriggerId(w.Stamp(), 1);
  EXPECT_EQ(w.sink->triggers.size(), 1u);
  EXPECT_EQ(static_cast<CInstAllLSwitch*>(w.sw)->GetLastInput(), 1);
}

TEST(GenericSwitches, TheSelectSendsOnceForEachToggleAndLatchesOncePerStamp) {
  SwitchWorld w(1057);
  w.flag->boolValue = true;
  w.sw->L2R_TriggerId(w.Stamp(), 2);
  w.sw->L2R_TriggerId(w.Stamp(), 2);
  EXPECT_EQ(w.sink->triggers.size(), 1u) << "true, then true again";
  w.flag->boolValue = false;
  w.sw->L2R_TriggerId(w.Stamp(), 2);
  EXPECT_EQ(w.sink->triggers.size(), 2u);

  const int32_t s = w.Stamp();
  const int before = w.in0->pulls;
  EXPECT_EQ(w.sw->R2L_GetFloat(s, 0), 2.0f);
  w.in0->floatValue = 4;
  EXPECT_EQ(w.sw->R2L_GetFloat(s, 0), 2.0f) << "latched once for the stamp";
  EXPECT_EQ(w.in0->pulls, before + 1);
  EXPECT_EQ(w.sw->R2L_GetFloat(w.Stamp(), 0), 4.0f);
  EXPECT_EQ(w.sw->R2L_GetInt(w.Stamp(), 0), 0) << "a request of another type";
  EXPECT_EQ(w.sw->R2L_GetFloat(w.Stamp(), 1), 0.0f) << "no such output";
}

TEST(GenericSwitches, TheBlockerAndTheTriggerSwitchPassValuesThrough) {
  for (int id : {1056, 1060}) {
    SwitchWorld w(id);
    EXPECT_EQ(w.Value(), 2.0f) << id;
    w.in0->floatValue = 6;
    EXPECT_EQ(w.Value(), 6.0f) << id << ": nothing is cached";
    std::string text = "x";
    w.sw->R2L_GetString(text, w.Stamp(), 0);
    EXPECT_EQ(text, "") << id << ": a request of another type";
    w.sw->L2R_TriggerId(w.Stamp(), 0);
    if (id == 1056) {
      EXPECT_TRUE(w.sink->triggers.empty()) << "the blocker passes no trigger";
    }
  }
}

TEST(GenericSwitches, OlderIdsFixTheirInputsAndBearTheGenericId) {
  struct Case {
    int id;
    int bears;
    int input0;
    int input1;
  };
  for (Case c : {Case{93, 1054, kInt, 0}, Case{97, 1054, kFloat, 0}, Case{125, 1054, kString, 0},
                 Case{404, 1054, kColour, 0}, Case{450, 1054, kFloatArray, 0}, Case{1016, 1054, kIntArray, 0},
                 Case{1017, 1054, kStringArray, 0}, Case{94, 1057, kString, kString}, Case{101, 1057, kFloat, kFloat},
                 Case{293, 1057, kInt, kInt}, Case{67, 1056, kFloat, 0}, Case{561, 1056, kString, 0},
                 Case{562, 1056, kInt, 0}, Case{563, 1056, kBoolean, 0}, Case{259, 1060, kTrigger, 0}}) {
    RouteFixture f;
    auto* sw = f.Make<CInstAllBase>(c.id);
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->GetTypeId(), c.bears) << c.id;
    EXPECT_EQ(sw->Inputs()[0]->GetType(), c.input0) << c.id;
    EXPECT_TRUE(sw->IsExplicitInput(0)) << c.id;
    if (c.input1) {
      EXPECT_EQ(sw->Inputs()[1]->GetType(), c.input1) << c.id;
    }
  }
}

}  // namespace
