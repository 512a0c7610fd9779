// Type resolution of the generic base: link and typing steps on a two-connector class, and the
// type payload of every record version.
#include <gtest/gtest.h>

#include <memory>

#include "generic_fixture.h"
#include "platform/archive.h"
#include "prims/generic_arith.h"
#include "prims/generic_base.h"

namespace {

// One Template input and one Template output (the symbol of 1058), rows (20, 20), (2, 2),
// (3, 3), (23, 23), (24, 24); both connectors may be typed.
class TwoConnector : public CInstAllBase {
 public:
  // No engine is given; the component appends itself to the parent's contents so it can be linked
  // like a factory-made one.
  explicit TwoConnector(CInstCustom* parent) : CInstAllBase(1058, nullptr, parent, 0, 0) {
    parent->GetContents().AppendChild(this);
  }
  const CTypeTable& GetTypeTable() override {
    // Each row pairs an input type with the output type it gives; the first row is the untyped
    // Template state.
    static const CTypeTable table{{20, 20}, {2, 2}, {3, 3}, {23, 23}, {24, 24}};
    return table;
  }
  // Both connectors accept explicit typing, so the steps can mark either one.
  bool CanSetInputType(int32_t) override { return true; }
  bool CanSetOutputType(int32_t) override { return true; }
  // The stamp of each announced change is kept so it can be compared with the stamp of the trigger
  // sent downstream.
  void OnTypesChanged(int32_t stamp) override { typeChanges.push_back(stamp); }
  // As the constructor of an older typed id does.
  void Fix(int type) { FixInputType(0, type); }
  int In() { return m_inputs[0]->GetType(); }
  int Out() { return m_outputs[0]->GetType(); }
  std::vector<int32_t> typeChanges;
};

// The operations a test step can perform: linking or unlinking a source, linking a destination, or
// typing the input or the output.
enum Op { LinkSource, UnlinkSource, LinkDestination, TypeInput, TypeOutput };
struct Step {
  Op op;
  int type;
  // The in and out types, and whether each is explicit, are checked after the step runs, not
  // before it.
  int in, out;  // expected types after the step
  bool inExplicit, outExplicit;
};
struct Case {
  const char* name;
  std::vector<Step> steps;
};

// Short names so the case table stays readable.
constexpr int T = kTemplate, F = kFloat, I = kInt;

// Each case starts on a fresh fixture and component; its steps run in order, and all four
// expectations are checked after every step.
const Case kCases[] = {
    {"a Float source types the output too (weights 3 and 1)", {{LinkSource, F, F, F, false, false}}},
    {"a source type outside the choices stays Template", {{LinkSource, kBoolean, T, T, false, false}}},
    {"Int source, Float destination: the earlier row (2, 2) wins",
     {{LinkSource, I, I, I, false, false}, {LinkDestination, F, F, F, false, false}}},
    {"a typed Int input beats a Float destination and keeps its type on relinking",
     {{LinkDestination, F, F, F, false, false},
      {TypeInput, I, I, I, true, false},
      {LinkSource, F, I, I, true, false},
      {UnlinkSource, 0, I, I, true, false}}},
    {"an explicit connector that the winning row changes loses its mark",
     {{TypeInput, I, I, I, true, false}, {TypeOutput, F, F, F, false, true}}},
    {"typing Template clears the mark and reads the link again",
     {{LinkSource, F, F, F, false, false}, {TypeInput, I, I, I, true, false}, {TypeInput, T, F, F, false, false}}},
    {"a type outside the choices is ignored", {{TypeInput, kString, T, T, false, false}}},
    {"removing the only link goes back to Template",
     {{LinkSource, F, F, F, false, false}, {UnlinkSource, 0, T, T, false, false}}},
    {"removing the only link with an Int destination left gives (3, 3)",
     {{LinkSource, I, I, I, false, false},
      {LinkDestination, I, I, I, false, false},
      {UnlinkSource, 0, I, I, false, false}}},
};

TEST(GenericTypeResolution, LinkAndTypingSteps) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GenericFixture f;
    auto* x = new TwoConnector(f.module);
    std::vector<CLink*> sources;
    // Source links are stacked so that UnlinkSource always removes the most recent one.
    for (size_t n = 0; n < c.steps.size(); ++n) {
      const Step& s = c.steps[n];
      SCOPED_TRACE(n);
      switch (s.op) {
        case LinkSource: sources.push_back(f.Link(f.Add({}, {s.type}), 0, x, 0)); break;
        case UnlinkSource:
          // The link is disconnected before it is deleted, so the component sees the unlink and
          // resolves its types again.
          sources.back()->Disconnect(true);
          delete sources.back();
          sources.pop_back();
          break;
        // The sink probe has one input of the step's type, linked from output 0.
        case LinkDestination: f.Sink(x, 0, s.type); break;
        case TypeInput: x->SetInputType(0, s.type); break;
        case TypeOutput: x->SetOutputType(0, s.type); break;
      }
      EXPECT_EQ(x->In(), s.in);
      EXPECT_EQ(x->Out(), s.out);
      EXPECT_EQ(x->IsExplicitInput(0), s.inExplicit);
      EXPECT_EQ(x->IsExplicitOutput(0), s.outExplicit);
    }
  }
}

TEST(GenericTypeResolution, TypingThatChangesAnnouncesAndSendsOnceWithOneStamp) {
  GenericFixture f;
  auto* x = new TwoConnector(f.module);
  Probe* sink = f.Sink(x, 0, I);
  ASSERT_EQ(x->Out(), I);
  sink->triggers.clear();
  x->typeChanges.clear();
  // Typing the type it has already: nothing changes, nothing is announced or sent.
  x->SetInputType(0, I);
  EXPECT_TRUE(x->typeChanges.empty());
  EXPECT_TRUE(sink->triggers.empty());
  x->SetInputType(0, F);
  EXPECT_EQ(x->Out(), F);
  ASSERT_EQ(x->typeChanges.size(), 1u);
  ASSERT_EQ(sink->triggers.size(), 1u);
  EXPECT_EQ(sink->triggers[0].stamp, x->typeChanges[0]);
  // Out of range: ignored.
  x->SetInputType(1, I);
  x->SetInputType(-1, I);
  x->SetOutputType(3, I);
  EXPECT_EQ(x->typeChanges.size(), 1u);
  EXPECT_EQ(x->In(), F);
}

TEST(GenericTypeResolution, ChoicesAreTheColumnsInTypeOrder) {
  GenericFixture f;
  auto* add = f.Make<CInstAllAdd>(1042);
  std::vector<int32_t> choices;
  // The choices for Add are the types its table allows, listed in type order with Template first.
  add->GetInputTypeChoices(choices, 0);
  EXPECT_EQ(choices, (std::vector<int32_t>{20, 1, 2, 3, 23, 24, 33}));
  add->GetInputTypeChoices(choices, 1);
  EXPECT_EQ(choices, (std::vector<int32_t>{20, 1, 2, 3, 23, 24, 33}));
  add->GetOutputTypeChoices(choices, 0);
  EXPECT_EQ(choices, (std::vector<int32_t>{20, 1, 2, 3, 23, 24, 33}));
  // Add has no input 2, so the list is cleared rather than left holding the previous choices.
  add->GetInputTypeChoices(choices, 2);
  EXPECT_TRUE(choices.empty());
  // A table with no rows offers no choices.
  const CTypeTable empty{};
  EXPECT_TRUE(empty.Choices(0).empty());
}

// ---- the type payload ----

struct LoadCase {
  const char* name;
  // Fix marks input 0 as an older typed id's constructor does, before the record is loaded.
  int fixed;  // the type an older id fixes on input 0 first (0: none)
  int version;
  Rec record;
  int in, out;
  std::vector<int32_t> explicitIns, explicitOuts;
};

TEST(GenericTypePayload, EveryVersionLoads) {
  const LoadCase cases[] = {
      {"before 128 nothing is read and a fixed input loses its mark", I, 127, Rec(), I, I, {}, {}},
      {"130 with the flag: Int everywhere, only the input explicit", 0, 130, Rec().u8(1).i32(I), I, I, {0}, {}},
      {"130 without the flag: nothing explicit", 0, 130, Rec().u8(0).i32(I), I, I, {}, {}},
      {"130 with a type outside the choices: the fixed type is scored", F, 147, Rec().u8(1).i32(kBoolean), F, F, {}, {}},
      {"148 with surplus types and indices past the connectors", 0, 148,
       TypePayload({I, F, F}, {I, kFloatArray}, {0, 5, 0, -1}, {0, 7}), I, I, {0}, {0}},
      {"148 with a type outside the choices leaves the connector", 0, 157, TypePayload({kBoolean}, {F}), F, F, {}, {}},
      {"148 with negative counts holds nothing", 0, 157,
       Rec().i32(-5).i32(-1).i32(INT32_MIN).i32(-2), T, T, {}, {}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    GenericFixture f;
    auto* x = new TwoConnector(f.module);
    if (c.fixed) x->Fix(c.fixed);
    // The version chooses the payload form: none before 128, a flag byte and a type from 128, and
    // count-prefixed lists from 148.
    LoadDataBytes(x, c.record.b, c.version);
    EXPECT_EQ(x->In(), c.in);
    EXPECT_EQ(x->Out(), c.out);
    EXPECT_EQ(x->GetExplicitInputs(), c.explicitIns);
    EXPECT_EQ(x->GetExplicitOutputs(), c.explicitOuts);
  }
}

TEST(GenericTypePayload, SavesTheCurrentFormAndLoadsItBack) {
  GenericFixture f;
  auto* x = new TwoConnector(f.module);
  // Typing IntArray on the input sets the output to IntArray through row (24, 24) and marks only
  // the input explicit, which is what the payload below holds.
  x->SetInputType(0, kIntArray);
  const Bytes saved = SaveDataBytes(x);
  EXPECT_EQ(saved, TypePayload({kIntArray}, {kIntArray}, {0}).b);
  auto* y = new TwoConnector(f.module);
  LoadDataBytes(y, saved, 157);
  EXPECT_EQ(SaveDataBytes(y), saved);
}

TEST(GenericTypePayload, ShortOrHugeCountsEndInTheArchiveException) {
  const Rec full = TypePayload({F}, {F}, {0}, {0});
  // Each prefix of the payload's counts and entries must end in CArchiveException.
  for (size_t cut = 0; cut < full.b.size(); ++cut) {
    GenericFixture f;
    auto* x = new TwoConnector(f.module);
    Bytes part(full.b.begin(), full.b.begin() + static_cast<long>(cut));
    CMemFile file(part.data(), static_cast<unsigned>(part.size()));
    CArchive ar(&file, CArchive::load, 4096);
    EXPECT_THROW(x->LoadData(ar, 157), CArchiveException) << cut;
  }
  GenericFixture f;
  auto* x = new TwoConnector(f.module);
  // A count of INT32_MAX followed by a single entry must also throw, because the record ends long
  // before that many entries.
  Bytes huge = Rec().i32(INT32_MAX).i32(F).b;
  CMemFile file(huge.data(), static_cast<unsigned>(huge.size()));
  CArchive ar(&file, CArchive::load, 4096);
  EXPECT_THROW(x->LoadData(ar, 157), CArchiveException);
}

}  // namespace
