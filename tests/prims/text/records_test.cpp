// The saved data of the text primitives: the string queue and stack in every version, the string
// array from version 70, the element picker from version 94; a schematic with every id of this
// library loads, saves identically and computes; records cut at any byte end in the archive's
// exception.
#include <gtest/gtest.h>

#include "contents_records.h"

#include <algorithm>

#include "platform/archive.h"
#include "text_fixture.h"

namespace {

// The order matters: IndexOf gives each id's child position in the schematic test, and the link
// records refer to children by these positions.
const std::vector<int> kAllIds = {510, 511, 593, 1001, 592, 1000, 431, 432, 407, 249, 435, 437, 436,
                                  433, 589, 590, 338, 273, 493, 494, 441, 573, 438, 572, 251, 254,
                                  245, 244, 247, 265, 252, 246, 248, 255, 264, 250, 243, 268};

// Each id must be absent from the factory's list of ids that have no creator.
TEST(TextRecords, EveryIdHasAClass) {
  TextFixture f;
  const std::vector<int> missing = ComponentFactory::Instance().GetIdsWithoutCreator();
  for (int id : kAllIds) EXPECT_EQ(std::count(missing.begin(), missing.end(), id), 0) << id;
}

TEST(TextRecords, EveryClassAtEveryThreshold) {
  struct RecordCase {
    int typeId;
    int version;
    Rec read;
    Rec saved;
  };
  // A record with count 2 and two strings; the second string is built with its length so that its
  // zero byte is kept.
  const Rec two = Rec().i32(2).str("a").str(std::string("b\0c", 3));
  // The queue at 157 reads a negative count as empty and saves 0; the array reads nothing before
  // version 70 and the picker nothing before 94, and both then save their empty default.
  std::vector<RecordCase> cases = {
      {589, 1, two, two},
      {590, 1, two, two},
      {589, 157, Rec().i32(-4), Rec().i32(0)},
      {338, 69, Rec(), Rec().i32(0)},
      {338, 70, two, two},
      {273, 93, Rec(), Rec().str("")},
      {273, 94, Rec().str("kept"), Rec().str("kept")},
  };
  // Every other id carries no data: nothing is read and nothing is saved.
  for (int id : kAllIds)
    if (id != 589 && id != 590 && id != 338 && id != 273) cases.push_back({id, 157, Rec(), Rec()});
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typeId << " at " << c.version);
    TextFixture f;
    CInst* x = f.Make(c.typeId);
    LoadDataBytes(x, c.read.b, c.version);
    const Bytes saved = SaveDataBytes(x);
    EXPECT_EQ(saved, c.saved.b);
    // The saved bytes are reloaded at version 157 and must save unchanged a second time.
    CInst* y = f.Make(c.typeId);
    LoadDataBytes(y, saved, 157);
    EXPECT_EQ(SaveDataBytes(y), saved);
  }
  // The stack reloads with the same top.
  TextFixture f;
  CInst* stack = f.Make(590);
  // The stack's top is the last string read, b\0c.
  LoadDataBytes(stack, two.b, 157);
  EXPECT_EQ(f.Str(stack), std::string("b\0c", 3));
}


size_t IndexOf(int id) { return static_cast<size_t>(std::find(kAllIds.begin(), kAllIds.end(), id) - kAllIds.begin()); }

TEST(TextRecords, ASchematicWithEveryIdLoadsSavesIdenticallyAndComputes) {
  constexpr int v = 157;
  std::vector<Rec> children;
  for (int id : kAllIds) {
    Rec data;
    // The queue, the stack and the array each hold the one string 7, and the picker holds x.
    if (id == 589 || id == 590 || id == 338) data = Rec().i32(1).str("7");
    if (id == 273) data = Rec().str("x");
    children.push_back(Child(v, id, data));
  }
  auto at = [](int id) { return static_cast<int>(IndexOf(id)); };
  // The array into the join, the join into hex; the parser onto the int rule, its text the
  // queue's front.
  const Rec links = Rec()
                        .add(LinkRecord(at(338), 0, at(441), 0))
                        .add(LinkRecord(at(441), 0, at(592), 0))
                        .add(LinkRecord(at(243), 0, at(245), 0))
                        .add(LinkRecord(at(589), 0, at(243), 0));
  TextFixture f;
  ReadAll(Contents(children, links, 4).b, [&](CArchive& ar) { f.module->GetContents().Load(ar, v); });
  ASSERT_EQ(f.module->GetContents().GetChildren().size(), kAllIds.size());
  const Bytes first = SaveContents(f.module);
  TextFixture g;
  ReadAll(first, [&](CArchive& ar) { g.module->GetContents().Load(ar, v); });
  EXPECT_EQ(SaveContents(g.module), first);

  const auto& kids = g.module->GetContents().GetChildren();
  // The array's single 7 passes through the join, and 592 prints its one byte as 37.
  EXPECT_EQ(g.Str(kids[IndexOf(592)]), "37");
  CInst* parser = kids[IndexOf(243)];
  // The rules must be resolved before the trigger; the parser's text is the queue's front 7, which
  // the int rule stores on its output 1.
  parser->ResolveRules();
  parser->L2R_TriggerId(g.Stamp(), 0);
  EXPECT_TRUE(parser->R2L_GetBoolean(g.Stamp(), 1));
  EXPECT_EQ(g.Int(kids[IndexOf(245)], 1), 7);
}

TEST(TextRecords, RecordsCutAtAnyByteEndInTheArchiveException) {
  const Rec full = Contents({Child(157, 589, Rec().i32(2).str("a").str("bc")), Child(157, 338, Rec().i32(1).str("x")),
                             Child(157, 273, Rec().str("y")), Child(157, 590, Rec().i32(1).str("z"))});
  // Every prefix of the full record, the empty one included, must throw.
  for (size_t cut = 0; cut < full.b.size(); ++cut) {
    TextFixture f;
    Bytes part(full.b.begin(), full.b.begin() + static_cast<long>(cut));
    CMemFile file(part.data(), static_cast<unsigned>(part.size()));
    CArchive ar(&file, CArchive::load, 4096);
    EXPECT_THROW(f.module->GetContents().Load(ar, 157), CArchiveException) << cut;
  }
  for (int id : {589, 590, 338}) {
    TextFixture f;
    CInst* c = f.Make(id);
    // A count of INT32_MAX followed by a single string runs out of data and must throw as well.
    const Rec r = Rec().i32(INT32_MAX).str("a");
    CMemFile file(const_cast<uint8_t*>(r.b.data()), static_cast<unsigned>(r.b.size()));
    CArchive ar(&file, CArchive::load, 4096);
    EXPECT_THROW(c->LoadData(ar, 157), CArchiveException) << id;
  }
}

}  // namespace
