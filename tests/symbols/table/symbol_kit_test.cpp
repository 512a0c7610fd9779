/*
 * Exercises the helpers that build primitive symbols in a PrimitiveSymbolTable: adding connectors,
 * standard boxes, labels and group labels, and LayoutStandardSymbol sizing the box from measured
 * text, then the ready-made faces for edit areas, maths, typed labels, converters and status
 * labels, plus drawing and tags. The fixture sets run mode 0 before each test and clears the
 * string-table hook and run state afterwards, because both are global and would leak into later
 * tests. Text widths come from CFixedTextMeasurer at kPerByte per byte, so every layout figure in
 * the comments is a byte count traced through that rate.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <stdexcept>

#include "engine/run_state.h"
#include "symbols/symbol_kit.h"

namespace {

// A string table that answers every resource with its number behind a marker.
template <char Marker>
std::string ResourceNumber(int id) {
  // Sixteen bytes hold the marker, a sign, the ten digits of any int and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%c%d", Marker, id);
  return text;
}

constexpr int kFloat = static_cast<int>(ConnectorType::Float);
constexpr int kTrigger = static_cast<int>(ConnectorType::Trigger);
// Each label width in the layout tests is its byte count times this, plus a fixed pad.
constexpr float kPerByte = 0.55f;  // fixed metrics at text size 1.1

class SymbolKit : public ::testing::Test {
 protected:
  // Run mode 0 is the one in which items are built; mode 3 builds none, as a later test shows.
  void SetUp() override { SetRunMode(0); }
  void TearDown() override {
    // Clears the hook so later tests do not resolve Resource texts through this test's function.
    SetSymbolStringTableForTests(nullptr);
    ResetRunStateForTests();
  }
  // Tests that need several symbols pass distinct ids; an id too large for the table throws.
  CPrimitiveSymbol* Make(int id = 900) { return CreatePrimitiveSymbol(*table, id); }
  // at() throws on a bad index, and the cast gives null when the item is not a label.
  const CGOStdPrimitiveLabel* Label(CPrimitiveSymbol* s, size_t i) {
    return dynamic_cast<const CGOStdPrimitiveLabel*>(s->GetItems().at(i).obj.get());
  }
  // A fresh table for each test, so ids reused across tests do not collide.
  std::unique_ptr<PrimitiveSymbolTable> table = std::make_unique<PrimitiveSymbolTable>();
  CFixedTextMeasurer measurer;
};

TEST_F(SymbolKit, UndefinedConnectorTypesThrowTheFormattedText) {
  // The message carries the symbol id 7 and the raw type value, including 52 past the end and -1.
  CPrimitiveSymbol* s = Make(7);
  struct Case {
    int type;
    bool output;
    const char* text;
  } cases[] = {
      {40, false, "Symbol 7: input symbol 40 not found"}, {10, false, "Symbol 7: input symbol 10 not found"},
      {52, false, "Symbol 7: input symbol 52 not found"}, {-1, false, "Symbol 7: input symbol -1 not found"},
      {19, true, "Symbol 7: output symbol 19 not found"},
  };
  for (const Case& c : cases) {
    try {
      // Both helpers must throw runtime_error for a type with no table entry; reaching ADD_FAILURE
      // means no throw happened.
      c.output ? AddSymbolOutput(s, 1, c.type, "x") : AddSymbolInput(s, 1, c.type, "x");
      ADD_FAILURE() << c.type;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  // A failed add leaves no input behind.
  EXPECT_TRUE(s->GetInputs().empty());
  // Type 0 has an entry, so it is accepted; the return value is the new input's index, 0 and then
  // 1.
  EXPECT_EQ(AddSymbolInput(s, 3, 0, "none"), 0);
  EXPECT_EQ(AddSymbolInput(s, 5, kFloat, "f"), 1);
  EXPECT_EQ(s->GetInputs()[1].typeSymbol, GetConnectorTypeSymbol(kFloat));
  EXPECT_EQ(s->GetInputs()[1].text, "f");
  try {
    // Id 1200 exceeds the table's capacity.
    Make(1200);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Symbols array is too small");
  }
}

// An output's x is taken from the box width when it is added and is not updated later: width 8
// gives x 6, width 12 gives x 10.
TEST_F(SymbolKit, OutputsTakeTheBoxWidthAtTheTimeOfTheCall) {
  CPrimitiveSymbol* s = Make();
  SetSymbolRect(s, -1, 0, 8, 7);
  AddSymbolOutput(s, 3, kFloat, "");
  SetSymbolRect(s, -1, 0, 12, 7);
  AddSymbolOutput(s, 5, kTrigger, "");
  EXPECT_FLOAT_EQ(s->GetOutputs()[0].x, 6);
  EXPECT_FLOAT_EQ(s->GetOutputs()[1].x, 10);
  EXPECT_TRUE(s->HasConnectorOfType(kTrigger));
  EXPECT_FALSE(s->HasConnectorOfType(kFloat + 1));
}

TEST_F(SymbolKit, StandardConnectorTexts) {
  // Resource(n) now resolves to "R" followed by n.
  SetSymbolStringTableForTests(ResourceNumber<'R'>);
  CPrimitiveSymbol* s = Make();
  DefineStandardBox(s, SymText::Resource(3), 1);
  EXPECT_EQ(s->GetName(), "R3");
  AddStandardInput(s, 1, kFloat, SymText::Resource(5), SymText(), 0);       // label only: the text
  AddStandardInput(s, 2, kFloat, SymText::Resource(5), SymText::Resource(6), 0);  // label and hint
  AddStandardInput(s, 3, kFloat, SymText(), SymText(), 0);                  // neither
  ASSERT_EQ(s->GetInputs().size(), 3u);
  EXPECT_EQ(s->GetInputs()[0].text, "R5");
  // With a hint, the connector text is the hint rather than the label.
  EXPECT_EQ(s->GetInputs()[1].text, "R6");
  EXPECT_EQ(s->GetInputs()[2].text, "");
  // Rows step by 2 from y 3 at row 1, so row 2 sits at y 5.
  EXPECT_FLOAT_EQ(s->GetInputs()[1].y, 5);
  // Only the label-only input adds a label item; the one with a hint adds none.
  ASSERT_EQ(s->GetItems().size(), 3u);  // background, title, one label
  // Input label items go on layer 9.
  EXPECT_EQ(s->GetItems()[2].layer, 9u);
  EXPECT_EQ(Label(s, 2)->GetText(), "R5");
  EXPECT_EQ(Label(s, 2)->GetRow(), 1);
}

TEST_F(SymbolKit, LayoutSizesTheBoxFromTheLabels) {
  CPrimitiveSymbol* s = Make();
  DefineStandardBox(s, "abcd", 1);  // title 4 bytes + 1 -> 3.2 -> 4
  AddStandardInput(s, 1, kFloat, "aaaaaaaaaa", "in", 0);  // 10 bytes + 1.75 = 7.25
  AddStandardOutput(s, 1, kFloat, "bbbb", "out", 0);      // 4 bytes + 1.75 = 3.95
  LayoutStandardSymbol(&measurer, s);
  // 7.25 + 3.95 + 2 = 13.2, truncated to 13
  EXPECT_EQ(s->GetRect(), (GoRect{-1, 0, 15, 5}));
  // Outputs sit at the inner width.
  EXPECT_FLOAT_EQ(s->GetOutputs()[0].x, 13);
  EXPECT_NEAR(s->GetItems()[2].obj->GetRect().w, 10 * kPerByte + 1.75f, 1e-5);
  EXPECT_FLOAT_EQ(s->GetItems()[2].obj->GetRect().x, 0);
  // The output label is right-aligned: its x is the inner width minus its own width.
  EXPECT_NEAR(s->GetItems()[3].obj->GetRect().x, 13 - (4 * kPerByte + 1.75f), 1e-5);
  EXPECT_EQ(s->GetItems()[0].obj->GetRect(), (GoRect{0, 0, 13, 5}));
  // The title bar spans the full inner width at height 1.5.
  EXPECT_EQ(s->GetItems()[1].obj->GetRect(), (GoRect{0, 0, 13, 1.5f}));
}

TEST_F(SymbolKit, LayoutReservesExtraWidthAndSpansGroups) {
  CPrimitiveSymbol* a = Make(901);
  DefineStandardBox(a, "abcd", 1);
  // The last argument multiplies the label width; 2.85 is 2 bytes times 0.55 plus 1.75.
  AddStandardInput(a, 1, kFloat, "aa", "in", 2);  // 2.85 * 2 + 2 + 2 = 9.7 -> 9
  LayoutStandardSymbol(&measurer, a);
  // Width 9 plus the two-unit margin.
  EXPECT_FLOAT_EQ(a->GetRect().w, 11);

  CPrimitiveSymbol* b = Make(902);
  DefineStandardBox(b, "", 1);
  // A group label is its bytes times 0.55 plus 1.5, added to each row it spans.
  AddStandardInputGroupLabel(b, 1, 2, "gg");  // 1.1 + 1.5 = 2.6 on rows 1 and 2
  AddStandardInput(b, 1, kFloat, "aa", "i1", 0);
  AddStandardInput(b, 2, kFloat, "aa", "i2", 0);
  // An empty group label is not measured and stretches across the whole inner width, 10 here.
  AddStandardInputGroupLabel(b, 2, 1, "");  // no text: spans the whole width
  AddStandardOutputGroupLabel(b, 1, 1, "hhh");  // 1.65 + 1.5 = 3.15
  AddStandardOutput(b, 1, kFloat, "", "o", 0);
  LayoutStandardSymbol(&measurer, b);
  // row 1: (2.85 + 2.6) + 3.15 + 2 = 10.6 -> 10
  EXPECT_FLOAT_EQ(b->GetRect().w, 12);
  const auto& items = b->GetItems();
  ASSERT_EQ(items.size(), 7u);
  // Input group labels go on layer 33 and output group labels on layer 65.
  EXPECT_EQ(items[2].layer, 33u);
  // The row-1 input label takes the group label's width on top of its own.
  EXPECT_NEAR(items[2].obj->GetRect().w, 2.85f + 2.6f, 1e-5);
  EXPECT_FLOAT_EQ(items[2].obj->GetRect().x, 0);
  EXPECT_FLOAT_EQ(items[5].obj->GetRect().w, 10);
  EXPECT_EQ(items[6].layer, 65u);
  EXPECT_NEAR(items[6].obj->GetRect().w, 3.15f, 1e-5);
  EXPECT_NEAR(items[6].obj->GetRect().x, 10 - 3.15f, 1e-5);
}

TEST_F(SymbolKit, LayoutHeightFollowsTheLowestConnector) {
  CPrimitiveSymbol* s = Make();
  DefineStandardBox(s, "n", 1);
  AddStandardInput(s, 1, kFloat, "", "", 0);
  AddStandardOutput(s, 2, kFloat, "", "", 0);
  LayoutStandardSymbol(&measurer, s);
  // The output on row 2 sits at y 5, and the height is that plus 2.
  EXPECT_FLOAT_EQ(s->GetRect().h, 7);
  EXPECT_FLOAT_EQ(s->GetItems()[0].obj->GetRect().h, 7);
}

TEST_F(SymbolKit, LayoutNeedsTheStandardBackgroundAndTitle) {
  CPrimitiveSymbol* s = Make();
  SetSymbolRect(s, -1, 0, 6, 4);
  // A plain rect in place of the standard background and title items.
  AddSymbolRect(s, {0, 0, 4, 2}, 0xFF000000);
  // Layout throws the int 42 when the standard background and title are missing; the inner handler
  // checks the value and rethrows so EXPECT_THROW still sees an int.
  EXPECT_THROW(
      try { LayoutStandardSymbol(&measurer, s); } catch (int v) {
        EXPECT_EQ(v, 42);
        throw;
      },
      int);
  // A null measurer and run mode 3 both return without touching the items, so neither call throws.
  LayoutStandardSymbol(nullptr, s);  // without a measuring context nothing happens
  SetRunMode(3);
  LayoutStandardSymbol(&measurer, s);
}

TEST_F(SymbolKit, PluginRunModesMakeNoItemsAndNoLayout) {
  SetRunMode(3);
  CPrimitiveSymbol* s = Make();
  DefineStandardBox(s, "name", 1);
  for (int row = 1; row <= 4; ++row) AddStandardInput(s, row, kFloat, "label", "text", 0);
  AddStandardOutput(s, 1, kFloat, "label", "text", 0);
  LayoutStandardSymbol(&measurer, s);
  // Without measuring, the inner width is 9, where the output sits, and the height 11 is the
  // lowest row's y of 9 plus 2.
  EXPECT_EQ(s->GetRect(), (GoRect{-1, 0, 11, 11}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(s->GetInputs()[i].x, 0);
    EXPECT_FLOAT_EQ(s->GetInputs()[i].y, 3 + 2 * i);
  }
  EXPECT_FLOAT_EQ(s->GetOutputs()[0].x, 9);
  EXPECT_FLOAT_EQ(s->GetOutputs()[0].y, 3);
  EXPECT_TRUE(s->GetItems().empty());

  CPrimitiveSymbol* e = Make(903);
  DefineEditAreaSymbol(e, kFloat, kFloat, 0xFF006000, "Float", 14);
  EXPECT_TRUE(e->GetItems().empty());
  // Named areas are stored even when no items are built.
  ASSERT_NE(e->FindNamedArea("editArea"), nullptr);  // areas in every run mode
}

TEST_F(SymbolKit, EditAreaFace) {
  CPrimitiveSymbol* s = Make();
  DefineEditAreaSymbol(s, kFloat, kFloat, 0xFF006000, "Float", 14);
  EXPECT_EQ(s->GetRect(), (GoRect{-1, -1, 14, 4}));
  ASSERT_NE(s->FindNamedArea("editArea"), nullptr);
  EXPECT_EQ(*s->FindNamedArea("editArea"), (GoRect{1, 0, 10, 2}));
  // Area lookup is case-sensitive.
  EXPECT_EQ(s->FindNamedArea("EditArea"), nullptr);
  // The output sits at the rect width 14 minus 2.
  EXPECT_FLOAT_EQ(s->GetOutputs()[0].x, 12);
  ASSERT_EQ(s->GetItems().size(), 2u);
  EXPECT_EQ(s->GetItems()[0].obj->GetRect(), (GoRect{0, -0.4f, 12, 2.8f}));
  EXPECT_EQ(s->GetItems()[0].obj->GetColour(), 0xFF006000u);
  EXPECT_EQ(s->GetItems()[1].obj->GetColour(), 0xFFFFFFFFu);
}

TEST_F(SymbolKit, MathsFaceGlyphs) {
  CPrimitiveSymbol* sub = Make(904);
  DefineMathsSymbol(sub, kFloat, kFloat, kFloat, 0xFF006000, 0xFFFFFFFF, "Sub");
  // Maths faces leave the name empty.
  EXPECT_EQ(sub->GetName(), "");
  EXPECT_FLOAT_EQ(sub->GetInputs()[1].y, 3);
  EXPECT_FLOAT_EQ(sub->GetOutputs()[0].y, 2);
  EXPECT_FLOAT_EQ(sub->GetOutputs()[0].x, 4);
  ASSERT_EQ(sub->GetItems().size(), 2u);
  EXPECT_NE(dynamic_cast<const CGOEllipseFilled*>(sub->GetItems()[0].obj.get()), nullptr);
  EXPECT_EQ(sub->GetItems()[1].layer, 1u);
  // "Sub" gets a zero-height line glyph on layer 1 over the disc.
  EXPECT_EQ(sub->GetItems()[1].obj->GetRect(), (GoRect{1.6f, 2, 0.8f, 0}));

  CPrimitiveSymbol* other = Make(905);
  // Only the exact name "Sub" picks the built-in glyph; "sub" falls back to drawing its own text,
  // centred at size 1.375.
  DefineMathsSymbol(other, kFloat, kFloat, kFloat, 0xFFFFFFFF, 0xFF0000FF, "sub");  // case matters
  ASSERT_EQ(other->GetItems().size(), 2u);
  auto* text = dynamic_cast<const CGOSingleLineText*>(other->GetItems()[1].obj.get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetText(), "sub");
  EXPECT_EQ(text->GetAlignment(), kAlignCentre);
  EXPECT_FLOAT_EQ(text->GetTextSize(), 1.375f);

  CPrimitiveSymbol* hyp = Make(906);
  DefineMathsSymbol(hyp, kFloat, kFloat, kFloat, 0xFF006000, 0xFFFFFFFF, "Hypot");
  ASSERT_EQ(hyp->GetItems().size(), 4u);
  EXPECT_EQ(hyp->GetItems()[1].obj->GetColour(), 0xFF99BF99u);  // 40 % toward the disc
  EXPECT_FLOAT_EQ(hyp->GetItems()[1].obj->GetLineWidth(), 0.1f);
  EXPECT_EQ(hyp->GetItems()[3].obj->GetColour(), 0xFFFFFFFFu);

  CPrimitiveSymbol* atan = Make(907);
  DefineMathsSymbol(atan, kFloat, kFloat, kFloat, 0xFF006000, 0xFFFFFFFF, "Atan2");
  ASSERT_EQ(atan->GetItems().size(), 4u);
  EXPECT_NE(dynamic_cast<const CGOArc*>(atan->GetItems()[1].obj.get()), nullptr);
  EXPECT_EQ(atan->GetItems()[1].layer, 1u);
}

TEST_F(SymbolKit, LabelAndConverterFaces) {
  CPrimitiveSymbol* rule = Make(908);
  // The label plate takes a colour from its type: black for Rule and a different colour for
  // Bitmap; TypedLabelColour takes the raw type.
  DefineTypedOutputLabel(rule, static_cast<int>(ConnectorType::Rule), "R");
  EXPECT_EQ(rule->GetItems()[0].obj->GetColour(), 0xFF000000u);
  EXPECT_FLOAT_EQ(rule->GetOutputs()[0].x, 6);
  CPrimitiveSymbol* bmp = Make(909);
  DefineTypedOutputLabel(bmp, static_cast<int>(ConnectorType::Bitmap), "B");
  EXPECT_EQ(bmp->GetItems()[0].obj->GetColour(), 0xFF606000u);
  EXPECT_EQ(TypedLabelColour(9), 0xFF006000u);
  EXPECT_EQ(TypedLabelColour(21), 0xFF404040u);

  CPrimitiveSymbol* b2t = Make(910);
  // The input sits at y 2, and four items are built: a plate and three edge lines.
  DefineConverterSymbol(b2t, 15, kTrigger, "B2T", 7);
  EXPECT_EQ(b2t->GetName(), "B2T");
  EXPECT_FLOAT_EQ(b2t->GetInputs()[0].y, 2);
  ASSERT_EQ(b2t->GetItems().size(), 4u);  // plate and the three edge lines
  EXPECT_NE(dynamic_cast<const CGOLine*>(b2t->GetItems()[3].obj.get()), nullptr);

  CPrimitiveSymbol* status = Make(911);
  // A second output of type 1 is added at (4, 3).
  DefineLabelWithStatusSymbol(status, 5, 6, "m");
  ASSERT_EQ(status->GetOutputs().size(), 2u);
  EXPECT_EQ(status->GetOutputs()[1].typeSymbol->GetType(), 1);
  EXPECT_FLOAT_EQ(status->GetOutputs()[1].y, 3);
  EXPECT_FLOAT_EQ(status->GetOutputs()[1].x, 4);
}

// Logs its tag on draw and the negated tag on shadow, so one vector shows both order and kind.
struct RecordingItem : CGraphicsObj {
  RecordingItem(std::vector<int>& log, int tag) : log(log), tag(tag) {}
  void DrawIfVisible(Gdiplus::Graphics*, float, float, float) const override { log.push_back(tag); }
  void DrawShadow(Gdiplus::Graphics*, float, float, float) const override { log.push_back(-tag); }
  std::vector<int>& log;
  int tag;
};

TEST_F(SymbolKit, DrawCastsShadowsOfFilledShapesAndBackground) {
  std::vector<int> log;
  CPrimitiveSymbol s;
  for (uint32_t layer : {0u, 1u, 2u, 5u, 9u, 33u})
    s.Items().push_back({layer, std::make_unique<RecordingItem>(log, static_cast<int>(layer) + 100)});
  // Items are visited in stored order; with shadows on, the items on layers 0 and 2 cast a shadow
  // in place of being drawn.
  s.Draw(nullptr, 8, 0, 0, true);
  EXPECT_EQ(log, (std::vector<int>{-100, 101, -102, 105, 109, 133}));
  log.clear();
  s.Draw(nullptr, 8, 0, 0, false);
  EXPECT_EQ(log, (std::vector<int>{100, 101, 102, 105, 109, 133}));
}

TEST_F(SymbolKit, TagsCompareBytewise) {
  CPrimitiveSymbol s;
  // With no tags set, even the empty string is not found.
  EXPECT_FALSE(s.HasTag(""));
  s.SetTags({"Maths", "Audio"});
  EXPECT_TRUE(s.HasTag("Audio"));
  // Tags compare case-sensitively.
  EXPECT_FALSE(s.HasTag("audio"));
}

}  // namespace
