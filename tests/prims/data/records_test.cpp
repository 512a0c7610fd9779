// The saved data of every class at each version threshold, against records written here byte by
// byte; a schematic with every id loads and saves identically; bad records end in the archive's
// exception.
#include <gtest/gtest.h>

#include "contents_records.h"

#include <algorithm>

#include "data_fixture.h"
#include "platform/archive.h"
#include "prims/array_builder.h"
#include "prims/element_protocols.h"

namespace {

// One load/save round trip: the class made for typeId reads `read` as if written at `version`, and
// SaveData must then write exactly `saved`.
struct RecordCase {
  int typeId;
  int version;
  Rec read;
  Rec saved;  // what SaveData writes after reading it
};

// Builds n 32-bit zeros, for example Zeros(4) is 16 zero bytes. It stands for fields that a record
// written before their version lacks and that saving fills in as zeros.
Rec Zeros(int n) {
  Rec r;
  for (int i = 0; i < n; ++i) r.i32(0);
  return r;
}

// Each case loads its record at its version and compares the saved bytes. It then loads those
// bytes again at 157 into a fresh instance and expects the same bytes back. So every saved form
// must be a fixed point of the current reader.
TEST(DataRecords, EveryClassAtEveryThreshold) {
  std::vector<RecordCase> cases;
  // Classes whose record is empty at the current version: nothing is read and nothing is saved.
  for (int id : {410, 411, 412,  413, 414,  415, 416, 417, 418, 39,   240,  305,  306, 99,  37,  232, 550,
                 439, 440, 1020, 256, 1006, 130, 54,  133, 507, 1022, 1021, 1023, 303, 508, 509, 272, 266})
    cases.push_back({id, 157, Rec(), Rec()});
  // A counted list of floats (count 2, then 1 and -2.5); `ints` is the same shape with ints.
  // `upDown` is a count of 4, a byte 0 and four ints, which is the form 257 reads from 102 on.
  const Rec floats = Rec().i32(2).f32(1).f32(-2.5f);
  const Rec ints = Rec().i32(2).i32(1).i32(-2);
  const Rec upDown = Rec().i32(4).u8(0).i32(9).i32(1).i32(2).i32(3);
  // Each id is tried just below and at the version that adds its field. Below it, the field is
  // saved with its default, for example 350 at 76 saves a zero count and 257 at 101 saves four
  // zero ints. A negative count (-3, -1) saves as an empty list, and 198 saves a read byte 7 as 1.
  // For 1059 before 128, the record has no leading byte, the second field is dropped and the count
  // becomes count+1: (2, 99, 1) saves as (1, 1, 3). At 157 an unaccepted 7 falls back to 20, a
  // count of -4 to 0 and 100000 is capped at 255.
  cases.insert(cases.end(), {
                                {87, 20, floats, floats},
                                {87, 157, Rec().i32(-3), Rec().i32(0)},
                                {350, 76, Rec(), Rec().i32(0)},
                                {350, 77, floats, floats},
                                {350, 157, Rec().i32(-1), Rec().i32(0)},
                                {348, 93, Rec(), Rec().f32(0)},
                                {348, 94, Rec().f32(1.5f), Rec().f32(1.5f)},
                                {197, 39, Rec(), Rec().u8(0)},
                                {197, 40, Rec().u8(1), Rec().u8(1)},
                                {198, 40, Rec().u8(7), Rec().u8(1)},
                                {326, 74, Rec(), Rec().i32(0)},
                                {326, 75, Rec().i32(42), Rec().i32(42)},
                                {257, 101, Rec().i32(4).u8(0), Rec().i32(4).u8(0).add(Zeros(4))},
                                {257, 102, upDown, upDown},
                                {336, 88, Rec(), Rec().i32(0)},
                                {336, 89, ints, ints},
                                {337, 93, Rec(), Rec().i32(0)},
                                {337, 94, Rec().i32(7), Rec().i32(7)},
                                {587, 10, ints, ints},
                                {588, 10, ints, ints},
                                {1059, 157, Rec().u8(0).i32(20).i32(0), Rec().u8(0).i32(20).i32(0)},
                                {1059, 148, Rec().u8(1).i32(2).i32(3), Rec().u8(1).i32(2).i32(3)},
                                {1059, 147, Rec().u8(0).i32(3).i32(2).i32(99), Rec().u8(0).i32(3).i32(2)},
                                {1059, 128, Rec().u8(1).i32(1).i32(1).i32(99), Rec().u8(1).i32(1).i32(1)},
                                {1059, 127, Rec().i32(2).i32(99).i32(1), Rec().u8(1).i32(1).i32(3)},
                                {1059, 127, Rec().i32(-1).i32(99).i32(3), Rec().u8(1).i32(3).i32(0)},
                                {1059, 157, Rec().u8(0).i32(7).i32(-4), Rec().u8(0).i32(20).i32(0)},
                                {1059, 157, Rec().u8(0).i32(2).i32(100000), Rec().u8(0).i32(2).i32(255)},
                                {1063, 148, Rec().u8(1).i32(1).i32(2), Rec().u8(1).i32(1).i32(2)},
                                {1063, 147, Rec().u8(0).i32(99).i32(2).i32(3), Rec().u8(0).i32(3).i32(2)},
                                {1063, 127, Rec().i32(2).i32(2), Rec().u8(0).i32(2).i32(2)},
                                {1063, 127, Rec().i32(1).i32(-9), Rec().u8(0).i32(20).i32(1)},
                            });
  // A fresh fixture per case keeps instances and their connectors from leaking between cases; the
  // trace names the failing id and version.
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typeId << " at " << c.version);
    DataFixture f;
    CInst* x = f.Make(c.typeId);
    LoadDataBytes(x, c.read.b, c.version);
    const Bytes saved = SaveDataBytes(x);
    EXPECT_EQ(saved, c.saved.b);
    CInst* y = f.Make(c.typeId);
    // Reread at the current version, which proves the saved bytes form a valid current record and
    // not only one that matches the expectation.
    LoadDataBytes(y, saved, 157);
    EXPECT_EQ(SaveDataBytes(y), saved);
  }
}

// The element type in a builder or splitter record decides the type of the connectors built for
// each element, and of the array connector on the other side.
TEST(DataRecords, BuilderAndSplitterRecordsBuildTheirElementConnectors) {
  DataFixture f;
  CInst* b = f.Make(1059);
  LoadDataBytes(b, Rec().i32(2).i32(0).i32(3).b, 127);  // count 2 before version 128: three elements
  // A count of 2 read before 128 means three elements. Those three inputs plus one more give four
  // inputs.
  EXPECT_EQ(b->GetInputCount(), 4u);
  for (CConnectorIn* in : b->Inputs()) EXPECT_EQ(in->GetType(), kInt);
  EXPECT_EQ(b->Outputs()[0]->GetType(), kIntArray);
  CInst* s = f.Make(1063);
  // Version 140 lies between 128 and 147 and reads four fields; this record yields three outputs,
  // all String.
  LoadDataBytes(s, Rec().u8(0).i32(0).i32(2).i32(1).b, 140);
  EXPECT_EQ(s->GetOutputCount(), 3u);
  for (CConnectorOut* out : s->Outputs()) EXPECT_EQ(out->GetType(), kString);
  EXPECT_EQ(s->Inputs()[0]->GetType(), kStringArray);
}

// Each id reads a counted list. Three records must all throw CArchiveException: a count of 1000
// followed by one element (the data runs out), a count one past prims::kMaxArrayElements, and
// INT32_MAX.
TEST(DataRecords, CountsBeyondTheDataOrTheCapEndInTheArchiveException) {
  const int32_t overCap = static_cast<int32_t>(prims::kMaxArrayElements) + 1;
  for (int id : {87, 350, 336, 587, 588}) {
    for (const Rec& r : {Rec().i32(1000).i32(1), Rec().i32(overCap), Rec().i32(INT32_MAX)}) {
      DataFixture f;
      CInst* c = f.Make(id);
      // The archive reads straight from the record's own bytes. The const_cast only fits the
      // CMemFile constructor, and load mode only reads.
      CMemFile file(const_cast<uint8_t*>(r.b.data()), static_cast<unsigned>(r.b.size()));
      CArchive ar(&file, CArchive::load, 4096);
      EXPECT_THROW(c->LoadData(ar, 157), CArchiveException) << id;
    }
  }
}

// ---- whole schematics ----


const std::vector<int> kAllIds = {410, 411, 412,  413, 414, 415, 416,  417,  418,  39,   240, 305, 306,
                                  99,  37,  87,   350, 348, 232, 550,  439,  440,  1020, 256, 197, 198,
                                  326, 257, 1006, 130, 54,  133, 507,  1022, 1021, 1023, 303, 508, 509,
                                  336, 337, 587,  588, 272, 266, 1059, 1007, 1008, 1009, 1063};

// Every id the schematic test below uses must have a creator registered with the factory; the
// failure message names the id.
TEST(DataRecords, EveryIdHasAClass) {
  DataFixture f;
  const std::vector<int> missing = ComponentFactory::Instance().GetIdsWithoutCreator();
  for (int id : kAllIds) EXPECT_EQ(std::count(missing.begin(), missing.end(), id), 0) << id;
}

// One child of each id at the current version, with a record chosen to be valid and mostly
// non-default. The contents are linked, loaded, saved, loaded into a second fixture and saved
// again, and both saves must be identical byte for byte.
TEST(DataRecords, ASchematicWithEveryIdLoadsAndSavesIdentically) {
  constexpr int v = 157;
  std::vector<Rec> children;
  for (int id : kAllIds) {
    Rec data;
    switch (id) {
      case 87: data = Rec().i32(2).f32(1).f32(2); break;
      case 350:
      case 336:
      case 587:
      case 588: data = Rec().i32(1).i32(5); break;
      case 348:
      case 337: data = Rec().i32(3); break;
      case 197:
      case 198: data = Rec().u8(1); break;
      case 326: data = Rec().i32(6); break;
      case 257: data = Rec().i32(1).u8(1).i32(5).i32(0).i32(2).i32(0); break;
      case 1059: data = Rec().u8(0).i32(2).i32(2); break;
      case 1007:
      case 1008:
      // The three ids share one record shape and differ only in the type field: 1 for 1007, 3 for
      // 1008, 2 for 1009.
      case 1009: data = Rec().u8(1).i32(id == 1007 ? 1 : id == 1008 ? 3 : 2).i32(0); break;
      case 1063: data = Rec().u8(0).i32(2).i32(1); break;
      default: break;
    }
    children.push_back(Child(v, id, data));
  }
  // Children are pushed in kAllIds order, so an id's position in kAllIds is its child index in the
  // link records.
  const int builder = static_cast<int>(std::find(kAllIds.begin(), kAllIds.end(), 1059) - kAllIds.begin());
  const int split = static_cast<int>(std::find(kAllIds.begin(), kAllIds.end(), 1063) - kAllIds.begin());
  // Two sines into the builder's elements, the builder into the splitter, the splitter into a cosine.
  const Rec links = Rec()
                        .add(LinkRecord(0, 0, builder, 0))
                        .add(LinkRecord(1, 0, builder, 1))
                        .add(LinkRecord(builder, 0, split, 0))
                        .add(LinkRecord(split, 0, 2, 0));
  DataFixture f;
  LoadContents(f.module, Contents(children, links, 4).b, v);
  // Asserted rather than expected, because the builder lookup below indexes the children by
  // position.
  ASSERT_EQ(f.module->GetContents().GetChildren().size(), kAllIds.size());
  const Bytes first = SaveContents(f.module);
  DataFixture g;
  LoadContents(g.module, first, v);
  EXPECT_EQ(SaveContents(g.module), first);
  // The builder in the second load: a count of 2 gives three inputs, and its input 1 holds the one
  // link from child 1.
  CInst* b = g.module->GetContents().GetChildren()[static_cast<size_t>(builder)];
  EXPECT_EQ(b->GetInputCount(), 3u);
  EXPECT_EQ(b->Inputs()[1]->GetLinkCount(), 1u);
}

// Every proper prefix of a valid contents record, from the empty one up to one byte short, must
// throw rather than load partly or read past the end. The full record itself is not loaded here.
TEST(DataRecords, RecordsCutAtAnyByteEndInTheArchiveException) {
  const Rec full =
      Contents({Child(157, 87, Rec().i32(2).f32(1).f32(2)), Child(157, 257, Rec().i32(1).u8(1).add(Zeros(4))),
                Child(157, 588, Rec().i32(2).i32(1).i32(2)), Child(157, 1059, Rec().u8(0).i32(2).i32(2)),
                Child(157, 1063, Rec().u8(1).i32(3).i32(1)), Child(157, 197, Rec().u8(1))});
  for (size_t cut = 0; cut < full.b.size(); ++cut) {
    DataFixture f;
    // The cut is converted to long because the bytes are an iterator range taken from the start of
    // the full record.
    Bytes part(full.b.begin(), full.b.begin() + static_cast<long>(cut));
    CMemFile file(part.data(), static_cast<unsigned>(part.size()));
    CArchive ar(&file, CArchive::load, 4096);
    EXPECT_THROW(f.module->GetContents().Load(ar, 157), CArchiveException) << cut;
  }
}

}  // namespace
