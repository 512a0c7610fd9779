/*
 * Exercises the connectors that join component inputs and outputs, using the ModelFixture and
 * Probe helpers, whose outputs answer from plain fields and count pulls. A read on an input pulls
 * every link in link order and combines the answers by type: sums, concatenation, element-wise
 * lists, or an OR that stops at the first true, while a single list link is passed through
 * uncopied. Outputs convert the owner's value into whichever type is asked for, and their display
 * text is clipped. Pushes go through every link of an output, with an engine counter marking
 * fan-out; links on an input keep a renumbered order through moves, suspension and resumption.
 */
#include <gtest/gtest.h>

#include <climits>

#include "engine/app_settings.h"
#include "engine/timed_event.h"
#include "probe.h"

namespace {

// Sources of one type feeding one input.
struct Fan : ModelFixture {
  // Each Fan owns its own fixture, so cases never share a synth or module.
  Probe* sink;
  std::vector<Probe*> sources;
  Fan(int type, size_t count) {
    sink = Add({type}, {});
    // Sources are linked in index order, so sources[i] is link i of the sink's input 0.
    for (size_t i = 0; i < count; ++i) {
      sources.push_back(Add({}, {type}));
      Connect(sources.back(), 0, sink, 0);
    }
  }
};

TEST(InputCombination, ScalarsSumConcatenateOrShortCircuit) {
  Fan floats(kFloat, 3);
  floats.sources[0]->floatValue = 1.5f;
  floats.sources[1]->floatValue = 2.0f;
  floats.sources[2]->floatValue = -0.5f;
  // Floats sum: 1.5 + 2.0 - 0.5 = 3.0.
  EXPECT_EQ(floats.sink->In(0)->R2L_GetFloat(1), 3.0f);
  // Single precision: 1e8 + 1 + 1 stays 1e8 in a float accumulator.
  floats.sources[0]->floatValue = 1e8f;
  floats.sources[1]->floatValue = 1.0f;
  floats.sources[2]->floatValue = 1.0f;
  // Near 1e8, adjacent floats are 8 apart, so each added 1 rounds away.
  EXPECT_EQ(floats.sink->In(0)->R2L_GetFloat(2), 1e8f);

  Fan ints(kInt, 2);
  ints.sources[0]->intValue = INT32_MAX;
  ints.sources[1]->intValue = 1;
  // Ints sum with wraparound instead of saturation: INT32_MAX + 1 gives INT32_MIN.
  EXPECT_EQ(ints.sink->In(0)->R2L_GetInt(1), INT32_MIN);

  Fan bools(kBoolean, 2);
  bools.sources[0]->boolValue = true;
  EXPECT_TRUE(bools.sink->In(0)->R2L_GetBoolean(1));
  // Booleans combine by OR in link order: once the first link answers true, the second is never
  // pulled.
  EXPECT_EQ(bools.sources[1]->pulls, 0);
  bools.sources[0]->boolValue = false;
  EXPECT_FALSE(bools.sink->In(0)->R2L_GetBoolean(2));
  // A false first answer makes the input pull the next link, exactly once.
  EXPECT_EQ(bools.sources[1]->pulls, 1);

  Fan strings(kString, 2);
  strings.sources[0]->stringValue = "ab";
  strings.sources[1]->stringValue = "cd";
  // The sink overwrites the passed string rather than appending to it, so "stale" disappears and
  // the texts join in link order.
  std::string s = "stale";
  strings.sink->In(0)->R2L_GetString(s, 1);
  EXPECT_EQ(s, "abcd");

  Fan none(kFloat, 0);
  // With no links, a float reads 0, a string is emptied and a list reads as null.
  EXPECT_EQ(none.sink->In(0)->R2L_GetFloat(1), 0.0f);
  none.sink->In(0)->R2L_GetString(s, 1);
  EXPECT_EQ(s, "");
  EXPECT_EQ(none.sink->In(0)->R2L_GetFloatArray(1), nullptr);
}

TEST(InputCombination, ListsCombineElementWiseAndASingleLinkIsNotCopied) {
  Fan lists(kFloatArray, 2);
  lists.sources[0]->hasFloats = true;
  lists.sources[0]->floats = {1.0f, 2.0f};
  lists.sources[1]->hasFloats = true;
  lists.sources[1]->floats = {10.0f, 20.0f, 30.0f};
  // Lists add element-wise and keep the longer list's tail: {1,2} + {10,20,30} = {11,22,30}.
  CFloatArray* sum = lists.sink->In(0)->R2L_GetFloatArray(1);
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(*sum, (CFloatArray{11.0f, 22.0f, 30.0f}));
  // A combined list is a fresh array, not either source's storage.
  EXPECT_NE(sum, &lists.sources[1]->floats);
  lists.sources[0]->hasFloats = false;  // a source without a list adds nothing
  EXPECT_EQ(*lists.sink->In(0)->R2L_GetFloatArray(2), (CFloatArray{10.0f, 20.0f, 30.0f}));

  Fan texts(kStringArray, 2);
  texts.sources[0]->hasStrings = true;
  texts.sources[0]->strings = {"a"};
  texts.sources[1]->hasStrings = true;
  texts.sources[1]->strings = {"b", "c"};
  // String lists join element-wise: "a" + "b" gives "ab", and "c" has no partner.
  EXPECT_EQ(*texts.sink->In(0)->R2L_GetStringArray(1), (CStringArray{"ab", "c"}));

  Fan one(kIntArray, 1);
  one.sources[0]->hasInts = true;
  one.sources[0]->ints = {4, 5};
  // With exactly one link, the source's own array pointer comes straight through.
  EXPECT_EQ(one.sink->In(0)->R2L_GetIntArray(1), &one.sources[0]->ints);
}

// Output-side conversions: the owner answers in the output's own type.
struct ConversionCase {
  // name labels the row; type is the probe's output type; f and s seed its fields; the want fields
  // are what each getter must return.
  const char* name;
  int type;
  float f;
  const char* s;
  bool wantBool;
  float wantFloat;
  int32_t wantInt;
  const char* wantString;
};

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, OutputConverts) {
  const ConversionCase& c = GetParam();
  ModelFixture f;
  Probe* p = f.Add({}, {c.type});
  p->floatValue = c.f;
  p->stringValue = c.s;
  // The int field is filled only for int outputs, truncated from f; the bool field is true for any
  // nonzero f.
  p->intValue = c.type == kInt ? static_cast<int32_t>(c.f) : 0;
  p->boolValue = c.f != 0;
  CConnectorOut* out = p->Out(0);
  EXPECT_EQ(out->R2L_GetBoolean(1), c.wantBool);
  EXPECT_FLOAT_EQ(out->R2L_GetFloat(1), c.wantFloat);
  EXPECT_EQ(out->R2L_GetInt(1), c.wantInt);
  std::string s;
  out->R2L_GetString(s, 1);
  EXPECT_EQ(s, c.wantString);
}

// The int column rounds values just below an integer up (2.9999995 gives 3, 0.99999994 gives 1)
// but truncates others toward zero (2.5 gives 2, -2.5 gives -2). The text uses six significant
// digits. Strings read a leading number, as "12abc" gives 12, and are true only for keywords such
// as "yes" or "On", while "yess" is not. 1e20 clamps to INT32_MAX. A trigger output yields
// defaults and empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, ConversionTest,
    ::testing::Values(
        ConversionCase{"FloatJustBelow3", kFloat, 2.9999995f, "", true, 2.9999995f, 3, "3"},
        ConversionCase{"Float299999", kFloat, 2.99999f, "", true, 2.99999f, 2, "2.99999"},
        ConversionCase{"Float2p5", kFloat, 2.5f, "", true, 2.5f, 2, "2.5"},
        ConversionCase{"FloatMinus2p5", kFloat, -2.5f, "", true, -2.5f, -2, "-2.5"},
        ConversionCase{"FloatJustBelow1", kFloat, 0.99999994f, "", true, 0.99999994f, 1, "1"},
        ConversionCase{"FloatJustAboveMinus1", kFloat, -0.99999994f, "", true, -0.99999994f, -1, "-1"},
        ConversionCase{"FloatZero", kFloat, 0.0f, "", false, 0.0f, 0, "0"},
        ConversionCase{"FloatHuge", kFloat, 1e20f, "", true, 1e20f, INT32_MAX, "1e+20"},
        ConversionCase{"StringNumber", kString, 0, "12abc", false, 12.0f, 12, "12abc"},
        ConversionCase{"StringText", kString, 0, "abc", false, 0.0f, 0, "abc"},
        ConversionCase{"KeywordTRUE", kString, 0, "TRUE", true, 1.0f, 1, "TRUE"},
        ConversionCase{"KeywordYes", kString, 0, "yes", true, 1.0f, 1, "yes"},
        ConversionCase{"KeywordT", kString, 0, "t", true, 1.0f, 1, "t"},
        ConversionCase{"KeywordY", kString, 0, "Y", true, 1.0f, 1, "Y"},
        ConversionCase{"KeywordOn", kString, 0, "On", true, 1.0f, 1, "On"},
        ConversionCase{"NotAKeyword", kString, 0, "yess", false, 0.0f, 0, "yess"},
        ConversionCase{"Int", kInt, 7.0f, "", true, 7.0f, 7, "7"},
        ConversionCase{"BooleanTrue", kBoolean, 1.0f, "", true, 1.0f, 1, "True"},
        ConversionCase{"BooleanFalse", kBoolean, 0.0f, "", false, 0.0f, 0, "False"},
        ConversionCase{"Trigger", kTrigger, 5.0f, "x", false, 0.0f, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A float or string list answers a float or int read with its element count and a bool read with
// whether a list is present. Its text puts each element before "\r\n".
TEST(OutputConversion, ListsConvertToTheirCountsAndTexts) {
  ModelFixture f;
  Probe* p = f.Add({}, {kFloatArray, kIntArray, kStringArray});
  p->hasFloats = true;
  p->floats = {1, 2, 3, 4, 0.5f};
  p->hasInts = true;
  p->ints = {1, 2, 3, 4, 5};
  p->intValue = 42;
  p->hasStrings = true;
  p->strings = {"a", "b"};
  EXPECT_EQ(p->Out(0)->R2L_GetFloat(1), 5.0f);
  EXPECT_EQ(p->Out(0)->R2L_GetInt(1), 5);
  EXPECT_TRUE(p->Out(0)->R2L_GetBoolean(1));
  EXPECT_EQ(p->Out(1)->R2L_GetFloat(1), 5.0f);
  EXPECT_EQ(p->Out(1)->R2L_GetInt(1), 42);  // IntArray asks the owner's int
  EXPECT_EQ(p->Out(2)->R2L_GetInt(1), 2);
  std::string s;
  p->Out(0)->R2L_GetString(s, 1);
  EXPECT_EQ(s, "1\r\n2\r\n3\r\n4\r\n0.5\r\n");
  p->Out(2)->R2L_GetString(s, 1);
  EXPECT_EQ(s, "a\r\nb\r\n");
  p->hasFloats = false;
  // Without a list, the bool reads false and the count 0.
  EXPECT_FALSE(p->Out(0)->R2L_GetBoolean(1));
  EXPECT_EQ(p->Out(0)->R2L_GetInt(1), 0);
}

// The shared settings are reset straight after the read so later tests see the default precision.
TEST(OutputConversion, ExactFloatsSettingChoosesThePrecision) {
  ModelFixture f;
  Probe* p = f.Add({}, {kFloat});
  p->floatValue = 1.0f / 3.0f;
  std::string s;
  p->Out(0)->R2L_GetString(s, 1);
  EXPECT_EQ(s, "0.333333");
  GetAppSettings().m_displayExactFloats = true;
  p->Out(0)->R2L_GetString(s, 1);
  ResetAppSettingsForTests();
  // The exact setting prints enough digits to tell the float apart, giving 0.33333334 instead of
  // six significant digits.
  EXPECT_EQ(s, "0.33333334");
}

// List text shows the first 30 elements and then ",...". A string longer than 30 characters is cut
// to 30 followed by "...". A false boolean shows "False", and a list output without a list shows
// "[]".
TEST(ValueText, ListsShowThirtyElements) {
  ModelFixture f;
  Probe* p = f.Add({}, {kFloatArray, kStringArray, kBoolean, kIntArray});
  p->hasFloats = true;
  for (int i = 0; i < 40; ++i) p->floats.push_back(static_cast<float>(i));
  std::string text = p->Out(0)->GetValueText();
  EXPECT_EQ(text.substr(0, 10), "[0, 1, 2, ");
  EXPECT_EQ(text.substr(text.size() - 11), "28, 29,...]");
  p->hasStrings = true;
  p->strings = {std::string(35, 'a'), "b"};
  EXPECT_EQ(p->Out(1)->GetValueText(), "[" + std::string(30, 'a') + "..., b]");
  EXPECT_EQ(p->Out(2)->GetValueText(), "False");
  EXPECT_EQ(p->Out(3)->GetValueText(), "[]");
}

// With one link the receiver sees the counter at 0; with two it sees 1; after the push it is back
// to 0.
TEST(PushRoad, FanOutRaisesTheEngineCounterOnlyForSeveralLinks) {
  ModelFixture f;
  Probe* src = f.Add({}, {kTrigger});
  Probe* a = f.Add({kTrigger}, {});
  Probe* b = f.Add({kTrigger}, {});
  f.Connect(src, 0, a, 0);
  std::vector<int32_t> seen;
  a->onTrigger = [&](int32_t, int16_t) { seen.push_back(f.synth.GetFanOutCounter()); };
  src->Out(0)->L2R_TriggerId(1);
  f.Connect(src, 0, b, 0);
  src->Out(0)->L2R_TriggerId(2);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(f.synth.GetFanOutCounter(), 0);
  EXPECT_TRUE(a->IsDuringFanOut() == false);
  EXPECT_EQ(src->Out(0)->GetActivityCount(), 2u);
  // The input is checked with at least 2, not an exact count.
  EXPECT_GE(a->In(0)->GetActivityCount(), 2u);
}

// Type 20 is the template type the first check names: an answer of 0 or 20 is passed over and the
// first other answer wins, in link order.
TEST(PushRoad, AnswersOfSeveralLinksCombineByTheOperationsRule) {
  ModelFixture f;
  Probe* src = f.Add({}, {20});
  Probe* a = f.Add({20}, {});
  Probe* b = f.Add({20}, {});
  Probe* c = f.Add({kFloat}, {});
  f.Connect(src, 0, a, 0);
  f.Connect(src, 0, b, 0);
  // Template inputs ask their owners; the first answer that is neither 0 nor 20 wins.
  a->inputType = 20;
  b->inputType = 3;
  EXPECT_EQ(src->Out(0)->L2R_GetInputType(1), 3);
  f.Connect(src, 0, c, 0);  // a typed input answers its own type, but b comes first
  EXPECT_EQ(src->Out(0)->L2R_GetInputType(2), 3);
  b->inputType = 0;
  // With b answering 0, a's 20 is skipped too, so c's own kFloat decides.
  EXPECT_EQ(src->Out(0)->L2R_GetInputType(3), kFloat);

  a->active = true;
  EXPECT_TRUE(src->Out(0)->L2R_StreamIsActive(4));
  // Stream activity is an OR that stops at a's true, so b is never pulled.
  EXPECT_EQ(b->pulls, 0);  // answered at the first true
}

// Window areas stand in as tokens here; the hook tells which front panel each belongs to.
int g_areaTokens[3];
// The addresses serve only as distinct panel pointers; nothing here reads through them.
int g_panelStorage[2];
CInstModuleGui* g_panelTokens[2] = {reinterpret_cast<CInstModuleGui*>(&g_panelStorage[0]),
                                    reinterpret_cast<CInstModuleGui*>(&g_panelStorage[1])};
CSchematicControlArea* Area(int i) { return reinterpret_cast<CSchematicControlArea*>(&g_areaTokens[i]); }
// The hook assigns Area(2) to panel 1 and any other area, null included, to panel 0.
CInstModuleGui* PanelOf(const CSchematicControlArea* a) {
  return a == Area(2) ? g_panelTokens[1] : g_panelTokens[0];
}

// Without the hook, the first link answers null and is passed over, so the second link's Area(1)
// wins. With the hook set, the area whose panel was last clicked wins; once no panel is recorded,
// the choice falls back to Area(1).
TEST(PullRoad, TheWindowAreaOfTheLastClickedPanelWins) {
  Fan views(7, 3);
  views.sources[0]->wndArea = nullptr;
  views.sources[1]->wndArea = Area(1);
  views.sources[2]->wndArea = Area(2);
  CConnectorIn* in = views.sink->In(0);
  EXPECT_EQ(in->R2L_GetWndArea(1, CRectF{}, 1.0f), Area(1));  // no hook: the first answer
  g_controlAreaPanel = &PanelOf;
  views.synth.SetLastMouseModuleGui(g_panelTokens[1]);
  EXPECT_EQ(in->R2L_GetWndArea(2, CRectF{}, 1.0f), Area(2));
  views.synth.SetLastMouseModuleGui(nullptr);
  EXPECT_EQ(in->R2L_GetWndArea(3, CRectF{}, 1.0f), Area(1));
  // The hook is global, so it is cleared for the tests that follow.
  g_controlAreaPanel = nullptr;
}

// Through a base pointer, an output answers from its owner while an input pulls through its link.
// A trigger on the input reaches the input's own owner, and one on the output is pushed through
// the link to the same owner.
TEST(ConnectorBase, ACallThroughTheBaseReachesTheConnectorsOwnSide) {
  ModelFixture f;
  Probe* src = f.Add({}, {kFloat});
  Probe* dst = f.Add({kFloat}, {});
  f.Connect(src, 0, dst, 0);
  src->floatValue = 2.5f;
  CConnectorBase* out = src->Out(0);
  CConnectorBase* in = dst->In(0);
  EXPECT_EQ(out->R2L_GetFloat(1), 2.5f);  // the output answers, it does not pull its links
  EXPECT_EQ(in->R2L_GetFloat(1), 2.5f);
  // Cleared because making the float link already triggered dst once.
  dst->triggers.clear();
  in->L2R_TriggerId(7);  // an input triggers its own owner
  ASSERT_EQ(dst->triggers.size(), 1u);
  out->L2R_TriggerId(8);
  EXPECT_EQ(dst->triggers.size(), 2u);
  EXPECT_EQ(in->GetValueText(), "2.5");
}

// A new link triggers the destination's event input once, at index 0, but not its stream input.
TEST(PushRoad, ANewLinkTriggersAnEventInputOnce) {
  ModelFixture f;
  Probe* src = f.Add({}, {kFloat, kStream});
  Probe* dst = f.Add({kFloat, kStream}, {});
  f.Connect(src, 0, dst, 0);
  f.Connect(src, 1, dst, 1);  // stream inputs are not triggered
  ASSERT_EQ(dst->triggers.size(), 1u);
  EXPECT_EQ(dst->triggers[0].index, 0);
}

// from and to index the list as it was before the move, and the link is placed in front of the one
// at to. For [0,1,2], 0->2 gives {1,0,2}. A to of 3 or -1 places the link last, and a from of -1
// takes the last link. -2 and 4 are refused with the order unchanged, and after every call the
// destination orders read 0, 1, 2.
TEST(InputLinks, MoveLinkReordersWithinRange) {
  struct Case {
    int from, to;
    bool ok;
    std::vector<int> order;
  };
  for (const Case& c : {Case{0, 2, true, {1, 0, 2}}, Case{-1, 0, true, {2, 0, 1}}, Case{0, -1, true, {1, 2, 0}},
                        Case{1, 1, true, {0, 1, 2}}, Case{0, 3, true, {1, 2, 0}}, Case{-2, 0, false, {0, 1, 2}},
                        Case{0, 4, false, {0, 1, 2}}}) {
    Fan fan(kFloat, 3);
    std::vector<CLink*> before = fan.sink->In(0)->GetLinks();
    EXPECT_EQ(fan.sink->In(0)->MoveLink(c.from, c.to), c.ok) << c.from << "->" << c.to;
    const auto& after = fan.sink->In(0)->GetLinks();
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(after[i], before[static_cast<size_t>(c.order[i])]) << c.from << "->" << c.to;
      EXPECT_EQ(after[i]->GetDestinationOrder(), static_cast<int>(i));
    }
  }
  Fan empty(kFloat, 0);
  // An empty list refuses even 0 -> 0.
  EXPECT_FALSE(empty.sink->In(0)->MoveLink(0, 0));
}

// Suspending the middle link renumbers the rest as 0 and 1, and resuming puts it back at index 1.
TEST(InputLinks, RemovingTheMiddleLinkRenumbers) {
  Fan fan(kFloat, 3);
  CLink* middle = fan.sink->In(0)->GetLinks()[1];
  middle->SuspendAtDestination();
  EXPECT_EQ(fan.sink->In(0)->GetLinks()[0]->GetDestinationOrder(), 0);
  EXPECT_EQ(fan.sink->In(0)->GetLinks()[1]->GetDestinationOrder(), 1);
  middle->ResumeAtDestination();
  EXPECT_EQ(fan.sink->In(0)->GetLinks()[1], middle);
}

// A timed value event that carries a number its receivers may change.
class CountingEvent : public CTimedEventBase {
 public:
  CountingEvent() : CTimedEventBase(nullptr, 99) {}
  void SaveValue() override { saved = value; }
  void RestoreValue() override { value = saved; }
  int value = 5;
  int saved = 0;
};

class EventSink : public Probe {
 public:
  using Probe::Probe;
  void T_Event(CTimedEventBase* e, int32_t tag) override {
    auto* ce = static_cast<CountingEvent*>(e);
    received.push_back(ce->value);
    tags.push_back(tag);
    ce->value = 0;  // a receiver that changes the carried value
  }
  std::vector<int> received;
  std::vector<int32_t> tags;
};

// a zeroes the value, yet b still sees 5, because the value is restored before each further link.
TEST(TimedEvents, EveryLinkReceivesTheSameCarriedValue) {
  ModelFixture f;
  Probe* src = f.Add({}, {kValue});
  auto* a = new EventSink(f.module, {kValue}, {});
  auto* b = new EventSink(f.module, {kFloat, kValue}, {});
  f.Connect(src, 0, a, 0);
  f.Connect(src, 0, b, 1);
  CountingEvent e;
  src->Out(0)->T_Event(&e);
  EXPECT_EQ(a->received, (std::vector<int>{5}));
  EXPECT_EQ(b->received, (std::vector<int>{5}));
  // b's link lands on its input 1, and that 1 is the tag b receives.
  EXPECT_EQ(b->tags, (std::vector<int32_t>{1}));
}

// An input's own label overrides the symbol's text for that input.
TEST(ConnectorLabel, OwnLabelElseTheSymbolText) {
  ModelFixture f;
  CInst* osc = f.module->AddChild(27, 5, 5);
  ASSERT_NE(osc, nullptr);
  CConnectorIn* in = osc->GetInputConnector(0);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->GetLabel(), osc->GetSymbol()->GetInputs()[0].text);
  in->SetLabel("own");
  EXPECT_EQ(in->GetLabel(), "own");
  Probe* p = f.Add({kFloat}, {});
  // A Probe input has no symbol text, so its label is empty; its rect is fixed at {-1, -1, 2, 2}.
  EXPECT_EQ(p->In(0)->GetLabel(), "");
  EXPECT_EQ(p->In(0)->GetRect(), (CRectF{-1, -1, 2, 2}));
}

}  // namespace
