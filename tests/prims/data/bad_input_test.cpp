// Every data component fed the values a host or a schematic may throw at it: NaN and ±∞ on every
// float input and in every float array, INT_MIN and INT_MAX on every int input and in every int
// array, then every input triggered and every output pulled in every kind. The sanitizers catch
// what goes wrong; the state a component ends in must save and load back unchanged.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "data_fixture.h"

namespace {

constexpr int kBoolean = 15;

const std::vector<int> kIds = {410, 411, 412, 413,  414,  415,  416, 417, 418, 39,   240,  305,  306,  99,
                               37,  87,  350, 348,  232,  550,  439, 440, 1020, 256,  197,  198,  326,  257,
                               1006, 130, 54, 133,  507,  1022, 1021, 1023, 303, 508, 509, 336, 337, 587,
                               588, 272, 266, 1059, 1007, 1008, 1009, 1063};

// A source for an input of the type, answering the extreme values.
void Feed(DataFixture& f, CInst* c, int input, int type, float x, int32_t n) {
  const int sourceType = type == kTemplate ? kFloat : type;
  f.Source(c, input, sourceType, [&](Probe& p) {
    p.floatValue = x;
    p.intValue = n;
    p.stringValue = "float";  // the case lookup compares as floats
    p.hasFloats = true;
    p.floats = {x, 1.0f, -x};
    p.hasInts = true;
    p.ints = {n, 0, n};
    p.hasStrings = true;
    p.strings = {"nan", "inf", "-inf"};
  });
}

void PullEverything(DataFixture& f, CInst* c) {
  for (size_t k = 0; k < c->GetOutputCount(); ++k) {
    const auto i = static_cast<int16_t>(k);
    std::string s;
    c->R2L_GetFloat(f.Stamp(), i);
    c->R2L_GetInt(f.Stamp(), i);
    c->R2L_GetBoolean(f.Stamp(), i);
    c->R2L_GetString(s, f.Stamp(), i);
    c->R2L_GetFloatArray(f.Stamp(), i);
    c->R2L_GetIntArray(f.Stamp(), i);
    c->R2L_GetStringArray(f.Stamp(), i);
    c->R2L_GetArea(f.Stamp(), i);
  }
}

TEST(DataBadInput, ExtremeValuesOnEveryInputOfEveryComponent) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float x : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
    for (int32_t n : {INT_MIN, INT_MAX}) {
      for (int id : kIds) {
        SCOPED_TRACE(testing::Message() << id << " with " << x << " and " << n);
        DataFixture f;
        CInst* c = f.Make(id);
        // The inputs as the symbol made them (a growing builder adds its free input as it goes).
        std::vector<int> types;
        for (CConnectorIn* in : c->Inputs()) types.push_back(in->GetType());
        for (size_t i = 0; i < types.size(); ++i) {
          if (types[i] == kBoolean) continue;  // the loop's no-limit flag stays off
          Feed(f, c, static_cast<int>(i), types[i], x, n);
        }
        f.SinkAll(c);
        for (size_t i = 0; i < c->GetInputCount(); ++i) {
          c->L2R_TriggerId(f.Stamp(), static_cast<int16_t>(i));
          PullEverything(f, c);
        }
        const Bytes saved = SaveDataBytes(c);
        CInst* copy = f.Make(id);
        LoadDataBytes(copy, saved, 157);
        EXPECT_EQ(SaveDataBytes(copy), saved);
      }
    }
  }
}

}  // namespace
