// Schematics holding the generic components: every id loads, comes back under its generic id
// with the type payload and saves identically from then on; the older ids' load rules.
#include <gtest/gtest.h>

#include "contents_records.h"

#include "generic_fixture.h"
#include "platform/archive.h"

namespace {


TEST(GenericRecords, EveryIdLoadsAndComesBackUnderItsGenericId) {
  // At 127 no child record carries the type payload, so only the ids' own data below is read.
  constexpr int v = 127;  // before the type payload: only the ids' own data
  // Each pair is the id written in the record and the generic id the loaded component must report.
  const std::vector<std::pair<int, int>> ids = {
      {1042, 1042}, {59, 1042},   {127, 1042},  {128, 1042},  {292, 1042},  {359, 1042},  {360, 1042},
      {1043, 1043}, {63, 1043},   {291, 1043},  {548, 1043},  {549, 1043},  {1044, 1044}, {56, 1044},
      {164, 1044},  {289, 1044},  {358, 1044},  {502, 1044},  {1045, 1045}, {66, 1045},   {174, 1045},
      {290, 1045},  {1046, 1046}, {58, 1046},   {299, 1046},  {1047, 1047}, {57, 1047},   {300, 1047},
      {1170, 1170}, {173, 1170},  {301, 1170},  {1194, 1194}, {1199, 1199}, {1166, 1166}, {302, 1166},
      {304, 1166},  {547, 1166},  {1168, 1168}, {148, 1168},  {1048, 1048}, {1049, 1049}, {1050, 1050},
      {1051, 1051}, {1052, 1052}, {95, 1048},   {313, 1048},  {314, 1048},  {208, 1049},  {309, 1049},
      {310, 1050},  {315, 1050},  {311, 1051},  {316, 1051},  {312, 1052},  {317, 1052},  {1058, 1058},
      {1053, 1053}, {90, 1053},   {100, 1053},  {104, 1053},  {129, 1053},  {496, 1053},  {497, 1053},
      {498, 1053},  {1071, 1071}, {1072, 1072},
  };
  // The ids with their own data get a matching record; every other id has an empty one.
  auto data = [](int id) {
    switch (id) {
      case 90: return Rec().i32(-3);
      case 100: return Rec().f32(1.5f);
      case 104: return Rec().str("t");
      case 496: return Rec().i32(1).f32(2);
      case 497: return Rec().i32(1).i32(2);
      case 498: return Rec().i32(1).str("s");
      case 1071: return Rec().u8(1).i32(9);
      default: return Rec();
    }
  };
  std::vector<Rec> children;
  // The expected generic id is unused here; it is only checked after loading.
  for (auto [id, borne] : ids) children.push_back(Child(v, id, data(id)));

  GenericFixture f;
  LoadContents(f.module, Contents(children).b, v);
  const auto& loaded = f.module->GetContents().GetChildren();
  ASSERT_EQ(loaded.size(), ids.size());
  // Children keep their record order, so index i of the loaded list matches pair i.
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(loaded[i]->GetTypeId(), ids[i].second) << ids[i].first;
  // The first save converts every child to its generic id with a payload; reloading at 157 and
  // saving again must give identical bytes.
  const Bytes first = SaveContents(f.module);

  GenericFixture g;
  LoadContents(g.module, first, 157);
  EXPECT_EQ(SaveContents(g.module), first);
}

TEST(GenericRecords, OlderSubtractWithoutPayloadSavesAsGeneric) {
  GenericFixture f;
  // A 548 record at 157 with no payload gets its fixed types from the old id, and saving writes
  // them as a 1043 with both inputs marked explicit.
  LoadContents(f.module, Contents({Child(157, 548)}).b, 157);
  CInst* sub = f.module->GetContents().GetChildren()[0];
  EXPECT_EQ(sub->GetInputConnector(0)->GetType(), kFloatArray);
  EXPECT_EQ(sub->GetInputConnector(1)->GetType(), kFloat);
  EXPECT_EQ(sub->GetOutputConnector(0)->GetType(), kFloatArray);
  EXPECT_EQ(SaveContents(f.module),
            Contents({Child(157, 1043, TypePayload({kFloatArray, kFloat}, {kFloatArray}, {0, 1}))}).b);
}

TEST(GenericRecords, DivideOf174ResolvesFromItsLinksOnceTheSchematicIsBuilt) {
  GenericFixture f;
  // While collecting, the divide of 174 stays Template; only the relink after the schematic is
  // built lets the Abs link type it as Float.
  f.synth.SetCollecting(true);
  // An Abs of 304 (Float, no payload) feeding input 0 of a Divide of 174 (nothing read).
  LoadContents(f.module, Contents({Child(157, 304), Child(157, 174)}, LinkRecord(0, 0, 1, 0), 1).b, 157);
  CInst* div = f.module->GetContents().GetChildren()[1];
  EXPECT_EQ(div->GetInputConnector(0)->GetType(), kTemplate);
  f.synth.ReLinkRegisteredStreams();
  f.synth.SetCollecting(false);
  EXPECT_EQ(div->GetInputConnector(0)->GetType(), kFloat);
  EXPECT_EQ(div->GetOutputConnector(0)->GetType(), kFloat);
}

TEST(GenericRecords, RecordsCutAtAnyByteEndInTheArchiveException) {
  const Rec full = Contents({Child(157, 1042, TypePayload({kFloat, kFloat}, {kFloat})),
                             Child(157, 1053, TypePayload({kString, 9}, {kString}).str("abc")),
                             Child(157, 1071, TypePayload({9}, {}).u8(1).i32(5))});
  // Every strict prefix of the full record, the empty one included, must end in CArchiveException
  // rather than in a partly loaded module.
  for (size_t cut = 0; cut < full.b.size(); ++cut) {
    GenericFixture f;
    Bytes part(full.b.begin(), full.b.begin() + static_cast<long>(cut));
    CMemFile file(part.data(), static_cast<unsigned>(part.size()));
    CArchive ar(&file, CArchive::load, 4096);
    EXPECT_THROW(f.module->GetContents().Load(ar, 157), CArchiveException) << cut;
  }
}

}  // namespace
