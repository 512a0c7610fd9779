// Large arrays with NaN and infinities, and sizes at the edges of int32: the results of the
// arithmetic, no crash and no unbounded memory.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "data_fixture.h"
#include "prims/element_protocols.h"

namespace {

struct BadInputTest : ::testing::Test, DataFixture {};

TEST_F(BadInputTest, LargeArraysWithNonNumbers) {
  const float inf = std::numeric_limits<float>::infinity();
  for (size_t n : {size_t{0}, size_t{1}, size_t{6}, size_t{1} << 20}) {
    SCOPED_TRACE(n);
    std::vector<float> values(n, 1.0f);
    if (n > 1) {
      values[0] = std::numeric_limits<float>::quiet_NaN();
      values[n - 1] = -inf;
    }
    if (n > 2) values[1] = inf;
    for (int typeId : {1195, 1196, 1197, 1198, 195, 229, 454, 529}) {
      CInst* c = Make(typeId);
      Probe* array = Source(c, 0, kFloatArray, [&](Probe& p) {
        p.hasFloats = true;
        p.floats = values;
      });
      if (typeId == 454) Source(c, 1, kInt, [](Probe& p) { p.intValue = INT_MIN; });
      if (typeId == 529) Source(c, 1, kInt, [&](Probe& p) { p.intValue = static_cast<int32_t>(n) + 3; });
      Fire(c, 0);
      Fire(c, 2);
      c->ReLinkStreamInputs();
      const CFloatArray* out = c->R2L_GetFloatArray(Stamp(), 0);
      ASSERT_NE(out, nullptr) << typeId;
      EXPECT_LE(out->size(), n + 3) << typeId;
      (void)array;
    }
  }
}

TEST_F(BadInputTest, SizesAtTheEdges) {
  // The history's size stops at the element cap; the section's start and count may be anything.
  CInst* h = Make(449);
  Probe* size = Source(h, 0, kInt, [](Probe& p) { p.intValue = INT_MAX; });
  EXPECT_EQ(h->R2L_GetFloatArray(Stamp(), 0)->size(), prims::kMaxArrayElements);
  size->intValue = INT_MIN;
  Fire(h, 0);
  EXPECT_TRUE(h->R2L_GetFloatArray(Stamp(), 0)->empty());

  CInst* r = Make(529);
  Source(r, 0, kFloatArray, [](Probe& p) {
    p.hasFloats = true;
    p.floats = {1, 2};
  });
  Source(r, 1, kInt, [](Probe& p) { p.intValue = INT_MAX; });
  r->ReLinkStreamInputs();
  EXPECT_EQ(r->R2L_GetFloatArray(Stamp(), 0)->size(), prims::kMaxArrayElements);
}

}  // namespace
