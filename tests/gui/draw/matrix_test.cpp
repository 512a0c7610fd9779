// The colour-matrix text grammar, the entry setter, and drawing through a matrix.
#include <limits>
#include <string>

#include "draw_fixture.h"
#include "gui/colour_matrix.h"

namespace {

// The identity as five rows of five; the tests below splice it with substr so that only its
// leading entries change.
const std::string kIdentity = "1, 0, 0, 0, 0,  0, 1, 0, 0, 0,  0, 0, 1, 0, 0,  0, 0, 0, 1, 0,  0, 0, 0, 0, 1";

TEST(DrawColourMatrixText, AcceptsExactlyTwentyFiveNumbers) {
  struct Case {
    std::string text;
    bool accepted;
  };
  // Builds "1" followed by 23 times ",1", which makes 24 numbers; with ",1,1" appended it makes
  // 26, and both are rejected.
  std::string numbers24 = "1";
  for (int k = 1; k < 24; ++k) numbers24 += ",1";
  // Spaces around the list and a trailing comma are accepted. A semicolon, a trailing word, the
  // empty text and a 5000-digit run are all rejected.
  const Case cases[] = {
      {kIdentity, true},
      {"  " + kIdentity + " ,  ", true},
      {numbers24, false},
      {numbers24 + ",1,1", false},
      {"1;" + numbers24, false},
      {"", false},
      {kIdentity + " x", false},
      {std::string(5000, '1'), false},
  };
  for (const Case& c : cases) {
    draw::ColourMatrixValues v;
    EXPECT_EQ(CInstColourMatrix::ParseText(c.text, v), c.accepted) << c.text.substr(0, 60);
  }
  draw::ColourMatrixValues v;
  // kIdentity.find(',', 12) finds the comma at index 13, after the third entry of the first row.
  // The tail kept therefore holds the identity's last 20 entries, and the five leading numbers
  // bring the total to 25.
  ASSERT_TRUE(CInstColourMatrix::ParseText("-0.5, .25, 2e-1, 3., 1E1" + kIdentity.substr(kIdentity.find(',', 12)), v));
  EXPECT_FLOAT_EQ(v[0], -0.5f);
  EXPECT_FLOAT_EQ(v[1], 0.25f);
  EXPECT_FLOAT_EQ(v[2], 0.2f);
  EXPECT_FLOAT_EQ(v[3], 3.0f);
  EXPECT_FLOAT_EQ(v[4], 10.0f);
  // A rejected text keeps what it read; the entries it did not reach are the identity's.
  EXPECT_FALSE(CInstColourMatrix::ParseText("5, 6; 7", v));
  // v held -0.5, 0.25 and so on from the previous parse, but only entries 0 and 1 differ from the
  // identity here. So a parse starts again from the identity rather than from the values left
  // behind.
  draw::ColourMatrixValues expected = draw::kIdentityMatrix;
  expected[0] = 5, expected[1] = 6;
  EXPECT_EQ(v, expected);
}

struct MatrixFixture : DrawFixture {};

// Input 1 carries a text that starts with 2 in place of the identity's first 1. Parsing it raises
// boolean output 1 and sends only output 1.
TEST_F(MatrixFixture, TextFromInputZeroWhenLinkedElseFromTheTriggerInput) {
  CInst* matrix = Make(373);
  auto* m = static_cast<CInstColourMatrix*>(matrix);
  Probe* trigger = TextOn(matrix, 1, "2," + kIdentity.substr(2));
  SinkAll(matrix);
  Fire(matrix, 1);
  EXPECT_TRUE(m->IsParsedOk());
  EXPECT_TRUE(matrix->R2L_GetBoolean(Stamp(), 1));
  EXPECT_FLOAT_EQ(m->GetMatrix()[0], 2);
  EXPECT_EQ(TakeSent(), "1");
  // Once input 0 is linked, firing input 1 parses input 0's text "3,..." and ignores the trigger's
  // "junk".
  TextOn(matrix, 0, "3," + kIdentity.substr(2));
  trigger->stringValue = "junk";
  Fire(matrix, 0);  // input 0 does not start a parse
  EXPECT_FLOAT_EQ(m->GetMatrix()[0], 2);
  Fire(matrix, 1);
  EXPECT_FLOAT_EQ(m->GetMatrix()[0], 3);
  matrix->ReLinkStreamInputs();
  EXPECT_TRUE(m->IsParsedOk());
}

// The setter writes row 3, column 3, which is index 3 * 5 + 3 = 18. Pulling from the matrix again
// still gives 1, so the setter changes its own copy.
TEST_F(MatrixFixture, PullsAreCopiesThatTheSetterChanges) {
  CInst* matrix = Make(373);
  TextOn(matrix, 0, kIdentity);
  matrix->ReLinkStreamInputs();
  CInst* set = Make(374);
  Link(matrix, 0, set, 0);
  IntOn(set, 1, 3);
  Probe* column = IntOn(set, 2, 3);
  Probe* value = FloatOn(set, 3, 0.5f);
  float* changed = set->R2L_GetColourMatrix(Stamp(), 0);
  ASSERT_NE(changed, nullptr);
  EXPECT_FLOAT_EQ(changed[18], 0.5f);
  float* again = matrix->R2L_GetColourMatrix(Stamp(), 0);
  EXPECT_FLOAT_EQ(again[18], 1.0f);
  // A column outside 0..4, either -1 or 5, leaves entry 18 at the identity's 1. A setter with
  // nothing linked answers null.
  column->intValue = -1;
  EXPECT_FLOAT_EQ(set->R2L_GetColourMatrix(Stamp(), 0)[18], 1.0f);
  column->intValue = 5;
  EXPECT_FLOAT_EQ(set->R2L_GetColourMatrix(Stamp(), 0)[18], 1.0f);
  EXPECT_EQ(Make(374)->R2L_GetColourMatrix(Stamp(), 0), nullptr);

  // Drawn through the setter: alpha halved over white.
  CInst* draw = Make(372);
  // An opaque black bitmap is drawn with the alpha entry set to 0.5 over a white picture. The blue
  // byte lands near the middle, 255 / 2 ≈ 127.
  BitmapOn(draw, 2, 4, 4, 0xFF000000u);
  column->intValue = 3;
  Link(set, 0, draw, 3);
  Picture pic(4, 4);
  draw->L2R_Draw(Stamp(), &pic.g, 0, 0, 8, 0, nullptr);
  EXPECT_NEAR(static_cast<int>(pic.At(1, 1) & 0xFF), 127, 2);

  // A matrix with an entry that is not a number draws nothing.
  value->floatValue = std::numeric_limits<float>::quiet_NaN();
  Picture untouched(4, 4);
  draw->L2R_Draw(Stamp(), &untouched.g, 0, 0, 8, 0, nullptr);
  EXPECT_EQ(Hex(untouched.At(1, 1)), "ffffffff");
}

}  // namespace
