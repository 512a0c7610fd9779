// The float array transforms: normalise (195), decibels (229), section (168), shift (454) and
// resample (529).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "data_fixture.h"
#include "prims/array_transforms.h"

namespace {

using Values = std::vector<float>;
constexpr float kInf = std::numeric_limits<float>::infinity();

struct TransformsTest : ::testing::Test, DataFixture {
  // The component with an array source on input 0 (present unless `array` is null) and int
  // sources on the given inputs; the link triggers are forgotten.
  CInst* With(int typeId, const Values* array, std::vector<std::pair<int, int32_t>> ints = {}) {
    CInst* c = Make(typeId);
    for (auto [input, v] : ints) Source(c, input, kInt, [v](Probe& p) { p.intValue = v; });
    Source(c, 0, kFloatArray, [&](Probe& p) {
      if (array) {
        p.hasFloats = true;
        p.floats = *array;
      }
    });
    SinkAll(c);
    TakeSent();
    return c;
  }
  Values Out(CInst* c) { return *c->R2L_GetFloatArray(Stamp(), 0); }
};

TEST_F(TransformsTest, NormaliseAndDecibels) {
  struct Case {
    Values in, norm;
  };
  const Case cases[] = {{{2, -4, 1}, {0.5f, -1, 0.25f}}, {{0, 0}, {0, 0}}, {{}, {}}};
  for (const Case& k : cases) {
    CInst* c = With(195, &k.in);
    Fire(c, 0);
    EXPECT_EQ(Out(c), k.norm);
    EXPECT_EQ(TakeSent(), "0");
  }
  // An infinite peak gives zeros and, for the infinite element itself, NaN.
  const Values inf{1, -kInf};
  CInst* i = With(195, &inf);
  Fire(i, 0);
  EXPECT_EQ(Out(i)[0], 0.0f);
  EXPECT_TRUE(std::isnan(Out(i)[1]));
  CInst* missing = With(195, nullptr);
  Fire(missing, 0);
  EXPECT_TRUE(Out(missing).empty());
  EXPECT_EQ(TakeSent(), "0");

  // Records from version 102; older ones normalise once the plug-in is built.
  const Values in{2, 4};
  CInst* n = With(195, &in);
  Fire(n, 0);
  const Bytes saved = SaveDataBytes(n);
  EXPECT_EQ(saved, Rec().i32(2).f32(0.5f).f32(1).b);
  CInst* old = With(195, &in);
  LoadDataBytes(old, {}, 101);
  old->ReLinkStreamInputs();
  EXPECT_EQ(Out(old), (Values{0.5f, 1}));

  const Values db{1, 10, 0.1f, 0, -1};
  CInst* d = With(229, &db);
  Fire(d, 0);
  const Values got = Out(d);
  EXPECT_FLOAT_EQ(got[0], 0);
  EXPECT_FLOAT_EQ(got[1], 20);
  EXPECT_FLOAT_EQ(got[2], -20);
  EXPECT_EQ(got[3], -kInf);
  EXPECT_TRUE(std::isnan(got[4]));
  const int32_t s = Stamp();
  d->L2R_TriggerId(s, 0);
  d->L2R_TriggerId(s, 0);  // every trigger sends, a repeated stamp too
  EXPECT_EQ(TakeSent(), "000");
}

TEST_F(TransformsTest, SectionCutsFromTheStart) {
  const Values a{1, 2, 3, 4, 5};
  struct Case {
    int32_t start, count;
    Values want;
    const char* sent;
  };
  const Case cases[] = {{1, 3, {2, 3, 4}, "0"}, {3, 9, {4, 5}, "0"},  {5, 1, {}, ""},
                        {0, 0, {1}, "0"},       {0, -2, {1}, "0"},    {INT_MAX, INT_MAX, {}, ""},
                        {4, INT_MAX, {5}, "0"}};
  for (const Case& k : cases) {
    CInst* c = With(168, &a, {{1, k.count}, {2, k.start}});
    c->ReLinkStreamInputs();
    EXPECT_EQ(Out(c), k.want) << k.start << " " << k.count;
    EXPECT_EQ(TakeSent(), k.sent);
  }
}

TEST_F(TransformsTest, ShiftIsCyclicForEveryK) {
  const Values a{1, 2, 3, 4};
  struct Case {
    int32_t k;
    Values want;
  };
  const Case cases[] = {{1, {4, 1, 2, 3}}, {-1, {2, 3, 4, 1}}, {4, {1, 2, 3, 4}},       {0, {1, 2, 3, 4}},
                        {INT_MIN, {1, 2, 3, 4}}, {INT_MAX, {2, 3, 4, 1}}, {-6, {3, 4, 1, 2}}};
  for (const Case& k : cases) {
    CInst* c = With(454, &a, {{1, k.k}});
    EXPECT_EQ(Out(c), k.want) << k.k;  // the first pull shifts once
  }
  EXPECT_EQ(prims::CyclicShift(INT64_MIN / 2, 6), static_cast<int32_t>(((INT64_MIN / 2) % 6 + 6) % 6));
  // Later pulls answer the kept array until input 2 fires.
  Values b{1, 2};
  CInst* c = With(454, &b, {{1, 1}});
  EXPECT_EQ(Out(c), (Values{2, 1}));
  static_cast<Probe*>(c->Inputs()[0]->GetLinks()[0]->GetSource()->GetOwner())->floats = {5, 6, 7};
  EXPECT_EQ(Out(c), (Values{2, 1}));
  Fire(c, 2);
  EXPECT_EQ(Out(c), (Values{7, 5, 6}));
  EXPECT_EQ(TakeSent(), "0");
  CInst* empty = With(454, nullptr);
  EXPECT_TRUE(Out(empty).empty());
}

TEST_F(TransformsTest, ResampleModes) {
  struct Case {
    Values in;
    int32_t size, mode;
    bool wrap;
    Values want;
  };
  const Case cases[] = {
      {{0, 10}, 3, 1, false, {0, 5, 10}},
      {{0, 8}, 4, 1, true, {0, 4, 8, 4}},
      {{1, 2, 3}, 5, 0, false, {1, 2, 2, 3, 3}},
      {{7, 8}, 1, 2, false, {7}},
      {{0, 1, 2, 3}, 7, 2, false, {0, 0.4375f, 1, 1.5f, 2, 2.5625f, 3}},  // clamped ends bend
      {{0, 10}, 3, 7, false, {0, 5, 10}},                            // mode 7 counts as 2
      {{0, 10}, 3, -1, false, {0, 10, 10}},                          // mode -1 counts as 0
      {{}, 3, 1, false, {0, 0, 0}},
  };
  for (const Case& k : cases) {
    CInst* c = With(529, &k.in, {{1, k.size}, {2, k.mode}});
    Source(c, 3, kBoolean, [&](Probe& p) { p.boolValue = k.wrap; });
    c->ReLinkStreamInputs();
    const Values got = Out(c);
    ASSERT_EQ(got.size(), k.want.size()) << k.size << " " << k.mode;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], k.want[i], 1e-5) << i;
  }
  // Size 0, a negative size or a missing array: empty, nothing sent.
  for (int32_t size : {0, INT_MIN}) {
    const Values in{1, 2};
    CInst* c = With(529, &in, {{1, size}});
    c->ReLinkStreamInputs();
    EXPECT_TRUE(Out(c).empty());
    EXPECT_EQ(TakeSent(), "");
  }
  CInst* none = With(529, nullptr, {{1, 4}});
  none->ReLinkStreamInputs();
  EXPECT_TRUE(Out(none).empty());
  // The kept size again changes nothing.
  const Values in{1, 2};
  CInst* c = With(529, &in, {{1, 2}});
  c->ReLinkStreamInputs();
  TakeSent();
  Fire(c, 1);
  EXPECT_EQ(TakeSent(), "");
}

}  // namespace
