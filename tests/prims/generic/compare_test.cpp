// The generic compare, the change detector, the T-switch and their records.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/runtime_registry.h"
#include "generic_fixture.h"
#include "prims/generic_compare.h"

namespace {

constexpr int kEq = 1048, kLt = 1049, kLe = 1050, kGt = 1051, kGe = 1052, kChanged = 1058, kTSwitch = 1053;
const float kNaN = std::nanf("");

// `values` fills the two probes after linking; `type` is used for both sources.
struct CompareCase {
  const char* name;
  int typeId;
  int type;  // of both sources
  std::function<void(Probe&, Probe&)> values;
  bool want;
};

// The type of input 0 picks the comparison. Texts compare by character code and by case. A NaN
// makes every float comparison false, and a NaN in the same place makes two float arrays unequal.
// Arrays of different lengths fail even for <=, and two empty arrays pass every operator.
TEST(GenericCompare, ByTheTypeOfInput0) {
  const CompareCase cases[] = {
      {"'B' < 'a': character codes", kLt, kString, [](Probe& a, Probe& b) { a.stringValue = "B"; b.stringValue = "a"; },
       true},
      {"texts are case-sensitive", kEq, kString, [](Probe& a, Probe& b) { a.stringValue = "a"; b.stringValue = "A"; },
       false},
      {"a NaN makes every float comparison false", kGe, kFloat, [](Probe& a, Probe&) { a.floatValue = kNaN; }, false},
      {"floats", kLe, kFloat, [](Probe& a, Probe& b) { a.floatValue = 1; b.floatValue = 1; }, true},
      {"ints", kGt, kInt, [](Probe& a, Probe& b) { a.intValue = -1; b.intValue = -2; }, true},
      {"booleans: false below true", kLt, kBoolean, [](Probe&, Probe& b) { b.boolValue = true; }, true},
      {"FloatArrays with NaN at one place are unequal", kEq, kFloatArray,
       [](Probe& a, Probe& b) {
         a.floats = {1, kNaN};
         b.floats = {1, kNaN};
       },
       false},
      {"arrays of different lengths", kLe, kIntArray,
       [](Probe& a, Probe& b) {
         a.ints = {1};
         b.ints = {1, 2};
       },
       false},
      {"two empty arrays hold for every operator", kGt, kStringArray, [](Probe&, Probe&) {}, true},
      {"StringArrays element by element", kLt, kStringArray,
       [](Probe& a, Probe& b) {
         a.strings = {"A", "b"};
         b.strings = {"B", "c"};
       },
       true},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.name);
    GenericFixture f;
    CInst* cmp = f.Make(c.typeId);
    Probe* a = f.Source(cmp, 0, c.type);
    Probe* b = f.Source(cmp, 1, c.type);
    // Every has* flag is set, so each source answers a list of its kind, empty unless the case
    // fills it.
    a->hasFloats = b->hasFloats = a->hasInts = b->hasInts = a->hasStrings = b->hasStrings = true;
    c.values(*a, *b);
    ASSERT_EQ(cmp->GetInputConnector(0)->GetType(), c.type);
    EXPECT_EQ(cmp->GetOutputConnector(0)->R2L_GetBoolean(f.Stamp()), c.want);
  }
}

// An unlinked input 0 is a Template and compares false. So does a FloatArray source that answers
// no list, even when the other side has one.
TEST(GenericCompare, AMissingArrayOrATemplateInputIsFalse) {
  GenericFixture f;
  CInst* cmp = f.Make(kEq);
  EXPECT_FALSE(cmp->R2L_GetBoolean(f.Stamp(), 0));  // Template
  f.Source(cmp, 0, kFloatArray);                     // answers no list
  Probe* b = f.Source(cmp, 1, kFloatArray);
  b->hasFloats = true;
  EXPECT_FALSE(cmp->R2L_GetBoolean(f.Stamp(), 0));
}

TEST(GenericCompare, AnOlderIdBearsItsOperatorAndFixesInput0) {
  GenericFixture f;
  // Id 309 becomes the generic less-than, with input 0 fixed to Int and listed as the only
  // explicit input.
  auto* cmp = f.Make<CInstAllCompare>(309);  // Int, less
  EXPECT_EQ(cmp->GetTypeId(), kLt);
  EXPECT_EQ(cmp->GetInputConnector(0)->GetType(), kInt);
  EXPECT_EQ(cmp->GetExplicitInputs(), (std::vector<int32_t>{0}));
  // Versions 148 to 151 still hold the one-type form.
  LoadDataBytes(cmp, Rec().u8(1).i32(kString).b, 151);
  EXPECT_EQ(cmp->GetInputConnector(0)->GetType(), kString);
  EXPECT_EQ(cmp->GetInputConnector(1)->GetType(), kString);
}

// ---- the change detector ----

struct ChangedFixture : GenericFixture {
  // Members are initialised in declaration order, so the detector exists before the sink is linked
  // to its output 0.
  CInst* changed = Make(kChanged);
  Probe* sink = Sink(changed, 0, kTemplate);
  int Sent() { return static_cast<int>(sink->triggers.size()); }
  // Each Fire uses a new stamp, so every call is a separate trigger.
  void Fire() { changed->GetInputConnector(0)->L2R_TriggerId(Stamp()); }
};

// The value 2 sends on the first fire and not on the repeat. A NaN never equals the kept value, so
// each of the next two fires sends, making 3 in all.
TEST(GenericChanged, SendsWhenTheValueDiffersAndForNaNEveryTime) {
  ChangedFixture f;
  Probe* src = f.Source(f.changed, 0, kFloat);
  ASSERT_EQ(f.changed->GetOutputConnector(0)->GetType(), kFloat);
  f.sink->triggers.clear();
  src->floatValue = 2;
  f.Fire();
  f.Fire();
  EXPECT_EQ(f.Sent(), 1);
  EXPECT_EQ(f.changed->GetOutputConnector(0)->R2L_GetFloat(f.Stamp()), 2.0f);
  src->floatValue = kNaN;
  f.Fire();
  f.Fire();
  EXPECT_EQ(f.Sent(), 3);
}

TEST(GenericChanged, RelinkingReReadsWithoutSending) {
  ChangedFixture f;
  Probe* ints = f.Source(f.changed, 0, kInt);
  ints->intValue = 5;
  f.Fire();
  f.sink->triggers.clear();
  // Relinked from the Int source to a Float source of the same number: read at once, silently.
  CLink* link = f.changed->GetInputConnector(0)->GetLinks()[0];
  // The link is disconnected and then deleted by the test.
  link->Disconnect(true);
  delete link;
  Probe* floats = f.Add({}, {kFloat});
  floats->floatValue = 5;
  // Linking a Float source of the same number re-reads the value at once. The input retypes to
  // Float and the kept value becomes a float, with no trigger sent.
  f.Link(floats, 0, f.changed, 0);
  ASSERT_EQ(f.changed->GetInputConnector(0)->GetType(), kFloat);
  EXPECT_EQ(f.Sent(), 0);
  EXPECT_EQ(static_cast<CInstAllChanged*>(f.changed)->GetKeptValue().GetKind(), CKeptValue::kFloat);
  // A fire with the unchanged 5 sends nothing, and 6 sends once.
  f.Fire();
  EXPECT_EQ(f.Sent(), 0);
  floats->floatValue = 6;
  f.Fire();
  EXPECT_EQ(f.Sent(), 1);
}

// ---- the T-switch ----

TEST(GenericTSwitch, OnlyTheTriggerInputSendsAndItAlwaysDoes) {
  // Runs in both trigger limit modes. A trigger on the value input sends nothing and leaves the
  // output empty. Each trigger on input 1 sends once, with the same stamp only in mode 1. The kept
  // "kept" stays after the source changes.
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    GenericFixture f;
    f.synth.GetRuntimeRegistry()->SetTriggerLimitMode(mode);
    CInst* t = f.Make(kTSwitch);
    Probe* value = f.Source(t, 0, kString);
    Probe* sink = f.Sink(t, 0, kTemplate);
    sink->triggers.clear();
    value->stringValue = "kept";
    t->GetInputConnector(0)->L2R_TriggerId(f.Stamp());
    EXPECT_TRUE(sink->triggers.empty());
    std::string out;
    t->GetOutputConnector(0)->R2L_GetString(out, f.Stamp());
    EXPECT_EQ(out, "");
    for (int n = 0; n < 2; ++n) {
      const int32_t s = f.Stamp();
      t->L2R_TriggerId(s, 1);
      ASSERT_EQ(sink->triggers.size(), static_cast<size_t>(n + 1));
      EXPECT_EQ(sink->triggers.back().stamp != s, mode != 1);
    }
    value->stringValue = "new";
    t->GetOutputConnector(0)->R2L_GetString(out, f.Stamp());
    EXPECT_EQ(out, "kept");
  }
  ResetLinkDepthLimitsForTests();
}

// ---- records ----

struct KeptCase {
  int type;
  Rec value;  // the saved form after the type payload
};

// Every kind must round-trip for both ids. The T-switch payload lists two input types, the value's
// type and 9, while the change detector lists one.
TEST(GenericKeptValue, EveryKindLoadsAndSavesItsForm) {
  const KeptCase cases[] = {
      {kFloat, Rec().f32(2.5f)},
      {kInt, Rec().i32(-7)},
      {kString, Rec().str("text")},
      {kBoolean, Rec().u8(1)},
      {kColour, Rec().i32(0x12345678)},
      {kArea, Rec().f32(1).f32(2).f32(3).f32(4)},
      {kFloatArray, Rec().i32(2).f32(1).f32(-1)},
      {kIntArray, Rec().i32(3).i32(1).i32(2).i32(3)},
      {kStringArray, Rec().i32(2).str("a").str("")},
  };
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(c.type);
    for (int id : {kChanged, kTSwitch}) {
      GenericFixture f;
      auto* x = f.Make<CInstAllKeptValue>(id);
      const Rec record = (id == kChanged ? TypePayload({c.type}, {c.type}, {0})
                                         : TypePayload({c.type, 9}, {c.type}, {0}))
                             .add(c.value);
      LoadDataBytes(x, record.b, 157);
      EXPECT_EQ(x->GetKeptValue().GetKind(), CKeptValue::KindOfType(c.type));
      EXPECT_EQ(SaveDataBytes(x), record.b);
    }
  }
  // The answers of a loaded value.
  GenericFixture f;
  auto* x = f.Make<CInstAllKeptValue>(kChanged);
  // A loaded area answers as an area; a colour pull of it answers nullptr.
  LoadDataBytes(x, TypePayload({kArea}, {kArea}).add(Rec().f32(1).f32(2).f32(3).f32(4)).b, 157);
  ASSERT_NE(x->R2L_GetArea(f.Stamp(), 0), nullptr);
  EXPECT_EQ(*x->R2L_GetArea(f.Stamp(), 0), (CRectF{1, 2, 3, 4}));
  EXPECT_EQ(x->R2L_GetColor(f.Stamp(), 0), nullptr);
}

TEST(GenericKeptValue, OlderRecords) {
  {  // A T-switch of id 100 from before 128: no type payload, the float value.
    GenericFixture f;
    auto* t = f.Make<CInstAllTSwitch>(100);
    // Id 100 before 128 reads a bare float, with no type payload, and becomes a Float output
    // answering 2.5.
    LoadDataBytes(t, Rec().f32(2.5f).b, 127);
    EXPECT_EQ(t->GetOutputConnector(0)->GetType(), kFloat);
    EXPECT_EQ(t->GetOutputConnector(0)->R2L_GetFloat(f.Stamp()), 2.5f);
  }
  {  // An area T-switch before 128 holds no value.
    GenericFixture f;
    auto* t = f.Make<CInstAllTSwitch>(129);
    LoadDataBytes(t, Bytes(), 127);
    EXPECT_EQ(t->GetKeptValue().GetKind(), CKeptValue::kNone);
  }
  {  // A change detector of 131: the one-type form and no value; 149 the same form with a value.
    GenericFixture f;
    auto* c = f.Make<CInstAllChanged>(kChanged);
    // At 131 the one-type form (a byte, then the type) carries no value. At 149 the same form is
    // followed by the value, 42.
    LoadDataBytes(c, Rec().u8(0).i32(kInt).b, 131);
    EXPECT_EQ(c->GetInputConnector(0)->GetType(), kInt);
    auto* d = f.Make<CInstAllChanged>(kChanged);
    LoadDataBytes(d, Rec().u8(1).i32(kInt).i32(42).b, 149);
    EXPECT_EQ(d->R2L_GetInt(f.Stamp(), 0), 42);
  }
  {  // A T-switch whose value input is a Template saves no value.
    GenericFixture f;
    auto* t = f.Make<CInstAllTSwitch>(kTSwitch);
    // Triggering with a Template value input keeps nothing, and the save is the type payload
    // alone.
    t->L2R_TriggerId(f.Stamp(), 1);
    EXPECT_EQ(t->GetKeptValue().GetKind(), CKeptValue::kNone);
    EXPECT_EQ(SaveDataBytes(t), TypePayload({kTemplate, 9}, {kTemplate}).b);
  }
}

// Every proper prefix of a valid StringArray record must throw. So must a FloatArray count of
// INT32_MAX backed by a single float.
TEST(GenericKeptValue, CutOrHugeListsEndInTheArchiveException) {
  const Rec full = TypePayload({kStringArray}, {kStringArray}).add(Rec().i32(2).str("ab").str("c"));
  for (size_t cut = 0; cut < full.b.size(); ++cut) {
    GenericFixture f;
    CInst* x = f.Make(kChanged);
    Bytes part(full.b.begin(), full.b.begin() + static_cast<long>(cut));
    CMemFile file(part.data(), static_cast<unsigned>(part.size()));
    CArchive ar(&file, CArchive::load, 4096);
    EXPECT_THROW(x->LoadData(ar, 157), CArchiveException) << cut;
  }
  GenericFixture f;
  CInst* x = f.Make(kChanged);
  Bytes huge = TypePayload({kFloatArray}, {kFloatArray}).add(Rec().i32(INT32_MAX).f32(1)).b;
  CMemFile file(huge.data(), static_cast<unsigned>(huge.size()));
  CArchive ar(&file, CArchive::load, 4096);
  EXPECT_THROW(x->LoadData(ar, 157), CArchiveException);
}

}  // namespace
