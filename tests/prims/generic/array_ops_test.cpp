// The generic array operations: append, length and sort by the linked element type, the append's
// cache between a trigger and its pulls, sort orders (NaN included), and the records of the
// older ids.
#include <cmath>
#include <limits>
#include <random>

#include "generic_fixture.h"
#include "prims/array_ops.h"

namespace {

constexpr int kVersion = 157;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A nullopt side clears hasFloats, so its probe answers no array, and the append then treats that
// side as empty. Two missing sides give an empty result, not nullptr.
TEST(ArrayAppend, JoinsInputZeroThenInputOneInTheLinkedType) {
  struct Case {
    std::optional<CFloatArray> a, b;
    CFloatArray joined;
  };
  for (const Case& c : {Case{CFloatArray{1, 2, 3}, CFloatArray{}, {1, 2, 3}}, Case{CFloatArray{}, CFloatArray{4, 5}, {4, 5}},
                        Case{std::nullopt, CFloatArray{4}, {4}}, Case{std::nullopt, std::nullopt, {}}}) {
    GenericFixture f;
    auto* append = f.Make<CInstAllArrayAppend>(1171);
    Probe* a = f.Source(append, 0, kFloatArray);
    Probe* b = f.Source(append, 1, kFloatArray);
    for (auto [p, v] : {std::pair{a, &c.a}, std::pair{b, &c.b}}) {
      p->hasFloats = v->has_value();
      if (*v) p->floats = **v;
    }
    // The trigger from input 0's source builds the joined array. The pulls then check the type of
    // output 0 and the contents.
    a->Out(0)->L2R_TriggerId(f.Stamp());
    ASSERT_EQ(append->Outputs()[0]->GetType(), kFloatArray);
    const CFloatArray* joined = append->R2L_GetFloatArray(f.Stamp(), 0);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(*joined, c.joined);
    // Only the output's own array kind is answered, and only on output 0.
    EXPECT_EQ(append->R2L_GetIntArray(f.Stamp(), 0), nullptr) << "another array type gets none";
    EXPECT_EQ(append->R2L_GetFloatArray(f.Stamp(), 1), nullptr) << "no such output";
  }

  GenericFixture f;
  // The string-array id 1011 reports the generic id 1171 and joins input 0 before input 1: {"x"}
  // then {"y","z"}.
  auto* texts = f.Make<CInstAllArrayAppend>(1011);
  EXPECT_EQ(texts->GetTypeId(), 1171);
  Probe* a = f.Source(texts, 0, kStringArray);
  Probe* b = f.Source(texts, 1, kStringArray);
  a->hasStrings = b->hasStrings = true;
  a->strings = {"x"};
  b->strings = {"y", "z"};
  b->Out(0)->L2R_TriggerId(f.Stamp());
  ASSERT_NE(texts->R2L_GetStringArray(f.Stamp(), 0), nullptr);
  EXPECT_EQ(*texts->R2L_GetStringArray(f.Stamp(), 0), (CStringArray{"x", "y", "z"}));
}

// The sink's trigger handler pulls twice while the trigger is being sent. Both pulls must get the
// same array from the one build made for the trigger.
TEST(ArrayAppend, TheArrayBuiltAtATriggerServesItsPullsAndIsKeptOutsideAFanOut) {
  GenericFixture f;
  auto* append = f.Make<CInstAllArrayAppend>(1171);
  Probe* a = f.Source(append, 0, kFloatArray);
  f.Source(append, 1, kFloatArray);
  a->hasFloats = true;
  a->floats = {1};
  Probe* sink = f.Sink(append, 0, kFloatArray);
  std::vector<const CFloatArray*> pulled;
  sink->onTrigger = [&](int32_t stamp, int16_t) {
    pulled.push_back(append->R2L_GetFloatArray(stamp, 0));
    pulled.push_back(append->R2L_GetFloatArray(stamp, 0));
  };
  sink->triggers.clear();
  const int builds = append->GetBuildCount();
  a->Out(0)->L2R_TriggerId(f.Stamp());
  ASSERT_EQ(sink->triggers.size(), 1u);
  EXPECT_EQ(append->GetBuildCount(), builds + 1) << "one build for the trigger and both pulls";
  ASSERT_EQ(pulled.size(), 2u);
  EXPECT_EQ(pulled[0], pulled[1]);
  // The source changes, and a pull with a new stamp outside a trigger does not rebuild: it still
  // answers {1}.
  a->floats = {2};
  const CFloatArray* later = append->R2L_GetFloatArray(f.Stamp(), 0);
  EXPECT_EQ(append->GetBuildCount(), builds + 1) << "a new stamp outside a fan-out keeps the last build";
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(*later, (CFloatArray{1}));
}

// Id 434 counts the bytes of a String input, and 1172 counts the elements of an array input.
// Unlinked, no list or a Float input all give 0.
TEST(ArrayLength, CountsElementsOrTextBytes) {
  GenericFixture f;
  auto* text = f.Make<CInstAllLength>(434);
  EXPECT_EQ(text->R2L_GetInt(f.Stamp(), 0), 0) << "unlinked";
  f.Source(text, 0, kString)->stringValue = "abc";
  EXPECT_EQ(text->R2L_GetInt(f.Stamp(), 0), 3);

  auto* list = f.Make<CInstAllLength>(1172);
  Probe* strings = f.Source(list, 0, kStringArray);
  EXPECT_EQ(list->R2L_GetInt(f.Stamp(), 0), 0) << "no array";
  strings->hasStrings = true;
  strings->strings = {"a", "b"};
  EXPECT_EQ(list->R2L_GetInt(f.Stamp(), 0), 2);

  auto* number = f.Make<CInstAllLength>(1172);
  f.Source(number, 0, kFloat)->floatValue = 5;
  EXPECT_EQ(number->R2L_GetInt(f.Stamp(), 0), 0) << "a type outside the table";
}

TEST(ArraySort, SortsAscendingOncePerStampWithNaNLast) {
  GenericFixture f;
  auto* ints = f.Make<CInstAllSort>(1169);
  Probe* i = f.Source(ints, 0, kIntArray);
  i->hasInts = true;
  i->ints = {3, -1, 2};
  ASSERT_NE(ints->R2L_GetIntArray(f.Stamp(), 0), nullptr);
  EXPECT_EQ(*ints->R2L_GetIntArray(f.Stamp(), 0), (CIntArray{-1, 2, 3}));

  auto* texts = f.Make<CInstAllSort>(1169);
  Probe* s = f.Source(texts, 0, kStringArray);
  s->hasStrings = true;
  // The expected order compares bytes: "1" < "B" < "a" < "b", and the high byte sorts after "b".
  s->strings = {"b", "B", "a", "\xE9", "1"};
  ASSERT_EQ(texts->Inputs()[0]->GetType(), kStringArray);
  ASSERT_EQ(texts->Outputs()[0]->GetType(), kStringArray);
  ASSERT_NE(texts->R2L_GetStringArray(f.Stamp(), 0), nullptr);
  EXPECT_EQ(*texts->R2L_GetStringArray(f.Stamp(), 0), (CStringArray{"1", "B", "a", "b", "\xE9"}));

  // An older id resolves its types when its schematic loads.
  auto* floats = f.Make<CInstAllSort>(147);
  // An empty record loaded at version 140 gives id 147 its FloatArray types.
  LoadDataBytes(floats, {}, 140);
  Probe* fl = f.Source(floats, 0, kFloatArray);
  fl->hasFloats = true;
  // The finite values sort ascending and both NaNs go last, so the first three are -1, 2, 3.
  fl->floats = {3, kNaN, -1, kNaN, 2};
  const int32_t stamp = f.Stamp();
  const CFloatArray* sorted = floats->R2L_GetFloatArray(stamp, 0);
  ASSERT_NE(sorted, nullptr);
  ASSERT_EQ(sorted->size(), 5u);
  EXPECT_EQ((CFloatArray{(*sorted)[0], (*sorted)[1], (*sorted)[2]}), (CFloatArray{-1, 2, 3}));
  EXPECT_TRUE(std::isnan((*sorted)[3]) && std::isnan((*sorted)[4]));
  EXPECT_EQ(floats->GetSortCount(), 1);
  // The same stamp returns the same pointer without sorting again.
  EXPECT_EQ(floats->R2L_GetFloatArray(stamp, 0), sorted);
  EXPECT_EQ(floats->GetSortCount(), 1) << "the same stamp sorts once";

  // Many NaNs among many numbers: a valid order for std::sort (no reads outside the list).
  std::mt19937 random(7);
  fl->floats.clear();
  // About a third NaN among 5000 values, with seed 7 for a repeatable list. The comparison must
  // keep a strict weak order with NaN in it, or std::sort may read outside the list.
  for (int k = 0; k < 5000; ++k) fl->floats.push_back(random() % 3 == 0 ? kNaN : static_cast<float>(random() % 100));
  sorted = floats->R2L_GetFloatArray(f.Stamp(), 0);
  ASSERT_EQ(sorted->size(), 5000u);
  const auto firstNaN = std::find_if(sorted->begin(), sorted->end(), [](float v) { return std::isnan(v); });
  EXPECT_TRUE(std::is_sorted(sorted->begin(), firstNaN));
  EXPECT_TRUE(std::all_of(firstNaN, sorted->end(), [](float v) { return std::isnan(v); }));
}

TEST(ArrayRecords, OlderIdsAndVersionsReadNoTypeRecord) {
  GenericFixture f;
  // A Sort of 147 reads nothing; its input keeps FloatArray and its output follows.
  auto* sort = f.Make<CInstAllSort>(147);
  // Id 147 has no base type record to read. The generic id 1169 checked below does.
  EXPECT_FALSE(sort->HasBaseRecord());
  LoadDataBytes(sort, {}, 140);
  EXPECT_EQ(sort->Inputs()[0]->GetType(), kFloatArray);
  EXPECT_EQ(sort->Outputs()[0]->GetType(), kFloatArray);
  // From then on it is saved under its generic id, with the type record, and loads back as such.
  const Bytes saved = SaveDataBytes(sort);
  // Once loaded, the old sort saves the generic record with FloatArray in and out. Loading that
  // record into a 1169 at the current version and saving it gives the same bytes.
  EXPECT_EQ(saved, TypePayload({kFloatArray}, {kFloatArray}, {0}).b);
  auto* again = f.Make<CInstAllSort>(1169);
  EXPECT_TRUE(again->HasBaseRecord());
  LoadDataBytes(again, saved, kVersion);
  EXPECT_EQ(SaveDataBytes(again), saved);

  auto* append = f.Make<CInstAllArrayAppend>(1012);
  // An empty record at 151 gives id 1012 an IntArray output.
  LoadDataBytes(append, {}, 151);
  EXPECT_EQ(append->Outputs()[0]->GetType(), kIntArray);
  auto* length = f.Make<CInstAllLength>(1172);
  // At 152 the length reads a type record. Its input takes the record's StringArray, and it saves
  // the same bytes back.
  const Bytes lengthRecord = TypePayload({kStringArray}, {kInt}).b;
  LoadDataBytes(length, lengthRecord, 152);
  EXPECT_EQ(length->Inputs()[0]->GetType(), kStringArray);
  EXPECT_EQ(SaveDataBytes(length), lengthRecord);
}

}  // namespace
