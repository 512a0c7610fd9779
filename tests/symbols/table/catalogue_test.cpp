/*
 * Checks the primitive symbol table in run modes 0, 3 and 5. It covers which type ids from 1 to
 * 1199 exist, hand-checked rows of names, categories, flags, boxes and connectors, and connectors
 * that skip rows. It also covers entries that differ between host and other modes, which modes
 * carry graphic items, and building the table once across threads. Each parameterised test
 * rebuilds the table with a string table that answers resource n as "#n". The expected names,
 * texts and categories are therefore those resource numbers.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <set>
#include <sstream>
#include <thread>

#include "engine/run_state.h"
#include "symbols/primitive_symbol.h"
#include "symbols/symbol_kit.h"

namespace {

// A string table that answers every resource with its number behind a marker.
template <char Marker>
std::string ResourceNumber(int id) {
  // Sixteen bytes hold the marker, a sign, up to ten digits of an int and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%c%d", Marker, id);
  return text;
}

// Builds the symbol table afresh in a run mode, with a string table that answers "#n", so that the
// resource numbers of the catalogue show in names, texts and categories.
class Catalogue : public ::testing::TestWithParam<int> {
 protected:
  // The mode is set before the first lookup because a table already built ignores later mode
  // changes, as the last test shows.
  void SetUp() override { Build(GetParam()); }
  // TearDown resets the table, the string table and the run state, so the next test or parameter
  // instance builds from scratch.
  void TearDown() override {
    ResetPrimitiveSymbolsForTests();
    SetSymbolStringTableForTests(nullptr);
    ResetRunStateForTests();
  }
  static void Build(int mode) {
    ResetPrimitiveSymbolsForTests();
    SetSymbolStringTableForTests(ResourceNumber<'#'>);
    SetRunMode(mode);
  }
  // Of the instantiated modes, mode 0 has graphics but no host, mode 3 has neither, and mode 5 has
  // both.
  bool Graphics() const { return GetParam() == 0 || GetParam() == 4 || GetParam() == 5; }
  bool Host() const { return GetParam() == 4 || GetParam() == 5; }
};

// "a-b, c, ..." -> ids
std::set<int> Ids(const std::string& list) {
  std::set<int> out;
  std::stringstream ss(list);
  std::string part;
  while (std::getline(ss, part, ',')) {
    int a = 0, b = 0;
    // A part with a dash expands inclusively, so "9-10" gives 9 and 10. For " 7", sscanf stops at
    // the missing dash and returns 1, and stoi, which skips leading spaces, reads it.
    if (std::sscanf(part.c_str(), "%d-%d", &a, &b) == 2)
      for (int i = a; i <= b; ++i) out.insert(i);
    else
      out.insert(std::stoi(part));
  }
  return out;
}

TEST_P(Catalogue, DefinedIdsAndGaps) {
  // The three lists are the ids that have no symbol, split at 300 and 1000.
  const std::set<int> low = Ids(
      "2-5, 7, 9-10, 13-14, 21, 23-26, 28, 31, 34, 39, 45-52, 56-61, 63, 66-76, 78-83, 90-95, 97, 100-101, 104,"
      "112-115, 117-125, 127-129, 135-136, 140-143, 146-148, 150-153, 155-157, 159, 161, 163-164, 173-179, 183-188,"
      "191-192, 196, 201-204, 207-208, 217, 259-260, 276-277, 279, 284-285, 289-293, 296-299");
  const std::set<int> mid = Ids(
      "300-302, 304, 307-317, 322-325, 332, 341, 342, 349, 351-354, 358-360, 363, 368, 369, 371, 377, 379, 381-399,"
      "404, 427, 434, 442, 444, 445, 450, 452, 461, 464-466, 471, 479, 480, 482, 491, 496-498, 502-504, 519, 527, 528,"
      "534, 540, 542, 543, 547-549, 560-563, 581, 582, 591, 601, 608-610, 612, 614-617, 619-644, 646, 647, 657, 659,"
      "660, 663-999");
  const std::set<int> high = Ids("1007-1012, 1016, 1017, 1094-1108, 1190");
  // The size checks catch typos in the lists. There are 135 + 472 + 24 = 631 gaps, and 1199 − 631
  // = 568 defined ids.
  ASSERT_EQ(low.size(), 135u);
  ASSERT_EQ(mid.size(), 472u);
  ASSERT_EQ(high.size(), 24u);
  int defined = 0, inLow = 0, inMid = 0, inHigh = 0;
  for (int id = 1; id <= 1199; ++id) {
    const CPrimitiveSymbol* s = GetPrimitiveSymbol(id);
    // An id must have no symbol exactly when it is in a gap list.
    bool gap = low.count(id) || mid.count(id) || high.count(id);
    EXPECT_EQ(s == nullptr, gap) << id;
    if (!s) continue;
    EXPECT_EQ(s->GetTypeId(), id);
    ++defined;
    (id < 300 ? inLow : id < 1000 ? inMid : inHigh)++;
  }
  EXPECT_EQ(defined, 568);
  EXPECT_EQ(inLow, 164);
  EXPECT_EQ(inMid, 228);
  EXPECT_EQ(inHigh, 176);
  EXPECT_EQ(GetPrimitiveSymbol(0), nullptr);
  // Minus one cast to uint32_t becomes the largest value, which is out of range just like 0 and
  // 1200.
  EXPECT_EQ(GetPrimitiveSymbol(static_cast<uint32_t>(-1)), nullptr);
  EXPECT_EQ(GetPrimitiveSymbol(1200), nullptr);
  EXPECT_NE(GetPrimitiveSymbol(1), nullptr);
  EXPECT_NE(GetPrimitiveSymbol(1199), nullptr);
}

// One expected connector: the type of its type symbol, its text and its position.
struct Def {
  int type;
  const char* text;
  float x, y;
};

void ExpectDefs(const std::vector<ConnectorDef>& got, const std::vector<Def>& want, int id, const char* side) {
  // The size is asserted first so the loop below never indexes past either vector. Each message
  // names the id, the side and the index.
  ASSERT_EQ(got.size(), want.size()) << id << " " << side;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].typeSymbol->GetType(), want[i].type) << id << " " << side << " " << i;
    EXPECT_EQ(got[i].text, want[i].text) << id << " " << side << " " << i;
    EXPECT_FLOAT_EQ(got[i].x, want[i].x) << id << " " << side << " " << i;
    EXPECT_FLOAT_EQ(got[i].y, want[i].y) << id << " " << side << " " << i;
  }
}

// One expected catalogue entry.
struct Row {
  int id;
  const char* name;
  GoRect box;  // compact and drawn faces: in every run mode; standard boxes: outside 0, 4, 5
  std::vector<Def> inputs, outputs;
  const char* category;
  uint32_t flags;
};

// One row of each face kind, and the rows with gaps, written out by hand. Standard outputs sit at x 9
// before layout; the layout modes move them to the laid-out width.
const std::vector<Row>& HandRows() {
  // A box of {-1, 0, 11, 11} marks a standard face. In the graphics modes it is laid out, so only
  // a positive width is checked, and the expected outputs move to width − 2.
  static const std::vector<Row> rows = {
      {1, "#23496", {-1, -2, 9, 4}, {}, {}, "#19101", 0x5},
      {6, "#26351", {-1, 0, 9, 2}, {}, {{4, "", 7, 1}}, "#19100", 0x8},
      {8, "poly", {-1, 0, 6, 4}, {{5, "", 0, 1}}, {{6, "", 4, 1}, {1, "", 4, 3}}, "#19106", 0x3},
      {11, "Float", {-1, -1, 14, 4}, {{2, "", 0, 1}}, {{2, "", 12, 1}}, "#19101", 0x3},
      {12, "#20050", {-1, 0, 11, 11}, {{7, "", 0, 3}, {2, "#20052", 0, 5}, {2, "#20054", 0, 7}, {9, "#20056", 0, 9}},
       {{7, "", 9, 3}}, "#19108", 0x1},
      {15, "", {-1, 0, 6, 4}, {{39, "", 0, 1}, {39, "", 0, 3}}, {{39, "", 4, 2}}, "#19105", 0x1},
      {22, "#20468", {-1, 0, 24, 18}, {}, {{1, "", 22, 1}}, "#19105", 0x1},
      {35, "P-F", {-1, 0, 7, 4}, {{39, "", 0, 2}}, {{39, "", 5, 2}}, "#19106", 0x1},
      {138, "In", {-1, 0, 8, 2}, {}, {{20, "", 6, 1}}, "#19101", 0x5},
      {139, "Out", {-1, 0, 8, 2}, {{20, "", 0, 1}}, {}, "#19101", 0x5},
      {246, "#25062", {-1, 0, 6, 4}, {{30, "", 0, 1}}, {{30, "", 4, 1}, {30, "", 4, 3}}, "#19112", 0x20},
      {331, "#26352", {-1, 0, 9, 2}, {{4, "", 0, 1}}, {}, "#19100", 0x8},
      {541, "#23058", {-1, 0, 8, 7}, {{1, "#23062", 0, 3}, {20, "", 0, 5}}, {{20, "", 6, 3}}, "#19104", 0x10},
      {544, "#25625", {-1, 0, 11, 11}, {{3, "#25627", 0, 7}},
       {{1, "#25629", 9, 3}, {1, "#25631", 9, 5}, {1, "#25633", 9, 7}}, "#19109", 0x1},
      {1002, "#25963", {-1, 0, 11, 11}, {{13, "", 0, 3}},
       {{1, "#25965", 9, 3}, {3, "#25967", 9, 5}, {3, "#25969", 9, 7}, {3, "#25971", 9, 9}}, "#19108", 0x1},
      {1057, "#20584", {-1, 0, 6, 6}, {{20, "#20585", 0, 1}, {20, "#20586", 0, 3}, {15, "", 0, 5}}, {{20, "", 4, 2}},
       "#19104", 0x1},
      {1069, "#21282", {-1, 0, 11, 11},
       {{51, "#21285", 0, 3}, {1, "#21311", 0, 5}, {1, "#21313", 0, 7}, {23, "#21315", 0, 9}}, {{51, "#21317", 9, 3}},
       "#19105", 0x0},
      {1110, "#25091", {-1, 0, 22, 18}, {{1, "#25092", 0, 1}}, {{1, "#25093", 20, 1}}, "#19101", 0x1},
      {1112, "m", {-1, 0, 6, 4}, {{5, "", 0, 1}}, {{6, "", 4, 1}, {1, "", 4, 3}}, "#19106", 0x3},
      {1117, "#26375", {-1, 0, 11, 11}, {{1, "#26377", 0, 3}, {1, "#26379", 0, 5}, {3, "#26381", 0, 7}},
       {{1, "#26383", 9, 3}, {1, "#26385", 9, 5}, {3, "#26387", 9, 7}}, "", 0x1},
      {1154, "#20304", {-1, 0, 11, 11}, {}, {{45, "#20305", 9, 3}}, "#19106", 0x83},
      {1165, "Hop", {-1, 0, 6, 4}, {{5, "", 0, 1}, {3, "", 0, 3}}, {{6, "", 4, 1}, {1, "", 4, 3}}, "#19106", 0x3},
      {1173, "poly", {-1, 0, 6, 4}, {{5, "", 0, 1}}, {{28, "", 4, 1}, {1, "", 4, 3}}, "#19106", 0x3},
  };
  return rows;
}

TEST_P(Catalogue, RowsCheckedByHand) {
  for (const Row& r : HandRows()) {
    const CPrimitiveSymbol* s = GetPrimitiveSymbol(r.id);
    ASSERT_NE(s, nullptr) << r.id;
    EXPECT_EQ(s->GetName(), r.name) << r.id;
    EXPECT_EQ(s->GetCategory(), r.category) << r.id;
    EXPECT_EQ(s->GetFlags(), r.flags) << r.id;
    bool standard = r.box == GoRect{-1, 0, 11, 11};
    std::vector<Def> outputs = r.outputs;
    if (standard && Graphics()) {
      EXPECT_GT(s->GetRect().w, 0) << r.id;
      // With the unlaid-out width of 11 this gives 9, the x written in the rows.
      for (Def& d : outputs) d.x = s->GetRect().w - 2;
    } else {
      EXPECT_EQ(s->GetRect(), r.box) << r.id;
    }
    ExpectDefs(s->GetInputs(), r.inputs, r.id, "inputs");
    ExpectDefs(s->GetOutputs(), outputs, r.id, "outputs");
  }
  // These four ids share one edit area. Its presence is asserted before it is dereferenced.
  for (int id : {22, 154, 236, 1110}) {
    ASSERT_NE(GetPrimitiveSymbol(id)->FindNamedArea("editArea"), nullptr) << id;
    EXPECT_EQ(*GetPrimitiveSymbol(id)->FindNamedArea("editArea"), (GoRect{2, 2, 32, 38})) << id;
  }
  EXPECT_EQ(*GetPrimitiveSymbol(11)->FindNamedArea("editArea"), (GoRect{1, 0, 10, 2}));
}

TEST_P(Catalogue, RowsWithSkippedRowsAndExtraWidth) {
  const CPrimitiveSymbol* s = GetPrimitiveSymbol(1013);
  ASSERT_EQ(s->GetInputs().size(), 27u);
  ASSERT_EQ(s->GetOutputs().size(), 22u);
  // A connector on row n sits at y 2n + 1: row 9 gives 19, row 11 gives 23 and row 28 gives 57.
  EXPECT_FLOAT_EQ(s->GetInputs()[8].y, 19);   // row 9
  EXPECT_FLOAT_EQ(s->GetInputs()[9].y, 23);   // row 11: row 10 is skipped
  EXPECT_FLOAT_EQ(s->GetInputs()[26].y, 57);  // row 28
  EXPECT_EQ(s->GetInputs()[11].typeSymbol->GetType(), 50);
  EXPECT_EQ(s->GetInputs()[11].text, "#22670");
  EXPECT_FLOAT_EQ(s->GetOutputs()[1].y, 5);
  // Output 1 is on row 2 (y 5) and output 2 on row 9 (y 19).
  EXPECT_FLOAT_EQ(s->GetOutputs()[2].y, 19);  // rows 3 to 8 skipped
  const CPrimitiveSymbol* panel = GetPrimitiveSymbol(645);
  ASSERT_GE(panel->GetInputs().size(), 3u);
  EXPECT_FLOAT_EQ(panel->GetInputs()[1].y, 5);
  // Input 2 of 645 is on row 10: 2 × 10 + 1 = 21.
  EXPECT_FLOAT_EQ(panel->GetInputs()[2].y, 21);  // row 10
  EXPECT_EQ(GetPrimitiveSymbol(1019)->GetOutputs()[0].text, "#23660");
  if (Graphics()) {
    // Labels with extra width: the input label of row 9 and on of 1013.
    int extra = 0;
    for (const SymbolItem& item : s->GetItems())
      if (auto* l = dynamic_cast<const CGOStdPrimitiveLabel*>(item.obj.get()); l && l->GetExtraWidth() == 2) ++extra;
    EXPECT_EQ(extra, 19);  // rows 9 and 11 to 28
  }
}

// Expected categories and outputs of an entry, one set for the host modes and one for the others.
struct ModeRow {
  int id;
  const char* categoryHost;
  const char* categoryOther;
  std::vector<Def> outputsHost, outputsOther;  // x is not checked (laid out in some modes)
};

TEST_P(Catalogue, RunModeDependentRows) {
  const std::vector<ModeRow> rows = {
      {453, "#19100", "#19106", {}, {}},
      {467, "#19100", "#19106", {{39, "#24734", 0, 3}, {2, "#24735", 0, 5}}, {{39, "#24734", 0, 3}}},
      {469, "#19100", "#19106", {{39, "#25645", 0, 3}, {39, "#25647", 0, 5}}, {{39, "#25648", 0, 3}, {39, "#25649", 0, 5}}},
      {495, "#19100", "#19106", {{2, "#25775", 0, 3}, {2, "#25777", 0, 5}, {3, "#25779", 0, 7}},
       {{2, "#25780", 0, 3}, {2, "#25781", 0, 5}}},
      {1153, "#19100", "#19106", {{45, "#24741", 0, 3}, {2, "#24742", 0, 5}}, {{45, "#24741", 0, 3}}},
      {1155, "#19100", "#19106", {{45, "#25655", 0, 3}, {45, "#25657", 0, 5}}, {{45, "#25658", 0, 3}, {45, "#25659", 0, 5}}},
      {180, "#19100", "#19106", {{39, "#25136", 0, 3}}, {{39, "#25136", 0, 3}}},
      {189, "#19111", "#19106", {}, {}},
      {409, "#19111", "#19106", {}, {}},
      {536, "#19111", "#19106", {}, {}},
      {1142, "#19100", "#19106", {}, {}},
      {1159, "#19111", "#19106", {}, {}},
  };
  for (const ModeRow& r : rows) {
    const CPrimitiveSymbol* s = GetPrimitiveSymbol(r.id);
    ASSERT_NE(s, nullptr) << r.id;
    EXPECT_EQ(s->GetCategory(), Host() ? r.categoryHost : r.categoryOther) << r.id;
    const std::vector<Def>& want = Host() ? r.outputsHost : r.outputsOther;
    // An empty list leaves only the category checked, as for 453, 189 and the rest.
    if (want.empty()) continue;
    std::vector<Def> withX = want;
    // Outputs are expected at width − 2 in every mode. With the 11-wide box of mode 3 that is 9.
    for (Def& d : withX) d.x = s->GetRect().w - 2;
    ExpectDefs(s->GetOutputs(), withX, r.id, "outputs");
  }
  // 469 shows box labels only in the host-callback modes.
  size_t labels = 0;
  // Counts the items that are on the output-label layer.
  for (const SymbolItem& item : GetPrimitiveSymbol(469)->GetItems()) labels += (item.layer & kLayerOutputLabel) ? 1 : 0;
  EXPECT_EQ(labels, Host() ? 2u : 0u);
}

TEST_P(Catalogue, GraphicItemsOnlyInTheEditingAndHostModes) {
  int standard = 0;
  // Without graphics no symbol may have items. With graphics, a face is standard when its first
  // item is on the background layer. Its second item must then be the title, its box height must
  // match the background's, and its outputs must sit at width − 2.
  for (int id = 1; id <= 1199; ++id) {
    const CPrimitiveSymbol* s = GetPrimitiveSymbol(id);
    if (!s) continue;
    const auto& items = s->GetItems();
    if (!Graphics()) {
      EXPECT_TRUE(items.empty()) << id;
      continue;
    }
    if (items.size() >= 2 && (items[0].layer & kLayerStdBackground)) {
      ++standard;
      EXPECT_EQ(items[0].obj->GetTypeNumber(), 20);
      EXPECT_TRUE(items[1].layer & kLayerStdTitle);
      EXPECT_FLOAT_EQ(s->GetRect().h, items[0].obj->GetRect().h + 0) << id;
      for (const ConnectorDef& d : s->GetOutputs()) EXPECT_FLOAT_EQ(d.x, s->GetRect().w - 2) << id;
    }
  }
  if (!Graphics()) {
    // Every standard box keeps 11 x 11 with its outputs at x 9.
    for (int id : {12, 16, 409, 1013, 1093, 1191}) {
      const CPrimitiveSymbol* s = GetPrimitiveSymbol(id);
      EXPECT_EQ(s->GetRect(), (GoRect{-1, 0, 11, 11})) << id;
      for (const ConnectorDef& d : s->GetOutputs()) EXPECT_FLOAT_EQ(d.x, 9) << id;
    }
    return;
  }
  // In the graphics modes, 400 of the 568 defined symbols are standard faces.
  EXPECT_EQ(standard, 400);
  // Faces drawn item by item.
  EXPECT_EQ(GetPrimitiveSymbol(6)->GetItems().size(), 2u);
  EXPECT_EQ(GetPrimitiveSymbol(17)->GetItems().size(), 4u);  // background, title, two round rectangles
  EXPECT_EQ(GetPrimitiveSymbol(248)->GetItems().size(), 5u);
  EXPECT_TRUE(GetPrimitiveSymbol(541)->GetItems().empty());
  EXPECT_TRUE(GetPrimitiveSymbol(22)->GetItems().empty());
  // at() throws on a short item list, and a dynamic_cast to a reference throws when the item is
  // not a single-line text. GoogleTest reports either as a failure.
  auto textOf = [](int id, size_t i) {
    return dynamic_cast<const CGOSingleLineText&>(*GetPrimitiveSymbol(id)->GetItems().at(i).obj).GetText();
  };
  EXPECT_EQ(textOf(246, 1), "|");
  EXPECT_EQ(textOf(244, 1), "real");
  EXPECT_EQ(textOf(331, 1), "#26352");  // the symbol's own name
  EXPECT_EQ(textOf(1060, 1), ">>");
  EXPECT_EQ(GetPrimitiveSymbol(244)->GetItems()[0].obj->GetRect(), (GoRect{0, 0, 5, 2}));
  // Badged titles and group labels.
  EXPECT_EQ(dynamic_cast<const CGOStdPrimitiveTitle&>(*GetPrimitiveSymbol(1093)->GetItems()[1].obj).GetTitleFlag(), 1);
  size_t groups = 0;
  for (const SymbolItem& item : GetPrimitiveSymbol(1093)->GetItems())
    groups += (item.layer & (kLayerInputGroupLabel | kLayerOutputGroupLabel)) ? 1 : 0;
  EXPECT_EQ(groups, 9u);
}

// Names the instances Mode0, Mode3 and Mode5.
INSTANTIATE_TEST_SUITE_P(RunModes, Catalogue, ::testing::Values(0, 3, 5),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

// The table is built by the first lookups, which come from four threads in mode 3, and all of them
// must get the same symbol. After a switch to mode 5, 12 still has no items and 467 keeps one
// output, both as built in mode 3. Only a reset rebuilds the table in mode 5, where 467 has two
// outputs.
TEST(CatalogueBuild, OnceAcrossThreadsAndNotRebuiltByAModeChange) {
  ResetPrimitiveSymbolsForTests();
  SetRunMode(3);
  std::vector<const CPrimitiveSymbol*> seen(4);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of a vector sized beforehand, so the threads share no
  // growing container.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&seen, i] { seen[i] = GetPrimitiveSymbol(12); });
  for (auto& t : threads) t.join();
  for (const CPrimitiveSymbol* s : seen) EXPECT_EQ(s, seen[0]);
  SetRunMode(5);
  EXPECT_EQ(GetPrimitiveSymbol(12), seen[0]);
  EXPECT_TRUE(GetPrimitiveSymbol(12)->GetItems().empty());
  EXPECT_EQ(GetPrimitiveSymbol(467)->GetOutputs().size(), 1u);
  ResetPrimitiveSymbolsForTests();
  EXPECT_EQ(GetPrimitiveSymbol(467)->GetOutputs().size(), 2u);
  // The last reset and the run-state reset leave a clean table and mode for the tests that follow.
  ResetPrimitiveSymbolsForTests();
  ResetRunStateForTests();
}

}  // namespace
