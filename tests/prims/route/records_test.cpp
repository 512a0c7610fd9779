// Records of the routing components: every id saves and loads back byte for byte, a schematic of
// them keeps its links and computes, stored counts and types from outside are clamped, and a
// record cut at any byte ends in the archive's exception.
#include <climits>

#include "platform/archive.h"
#include "platform/file.h"
#include "prims/generic_switches.h"
#include "prims/routing.h"
#include "route_fixture.h"

namespace {

constexpr int kVersion = 157;
const std::vector<std::pair<int, int>> kIds = {
    {137, 137},   {444, 137},   {149, 149},   {1054, 1054}, {93, 1054},  {97, 1054},  {125, 1054}, {404, 1054},
    {450, 1054},  {1016, 1054}, {1017, 1054}, {1057, 1057}, {94, 1057},  {101, 1057}, {293, 1057}, {1056, 1056},
    {67, 1056},   {561, 1056},  {562, 1056},  {563, 1056},  {1060, 1060}, {259, 1060},
};

Rec Child(int typeId, const Rec& data) { return Rec().u16(typeId).pos(kVersion, 3, 4).str("").add(data); }
Rec LinkRecord(int from, int out, int to, int in) { return Rec().u8(0).u16(from).u8(out).u16(to).u8(in).u8(0).u8(0); }
// The generic base's type payload: counts and types of inputs and outputs, then no explicit ones.
Rec Payload(std::vector<int> ins, std::vector<int> outs) {
  Rec r;
  for (const auto* list : {&ins, &outs}) {
    r.i32(static_cast<int32_t>(list->size()));
    for (int v : *list) r.i32(v);
  }
  return r.i32(0).i32(0);
}
Bytes SaveContents(CInstCustom* module) {
  return WriteAll([&](CArchive& ar) { module->GetContents().Save(ar); });
}

TEST(RouteRecords, EveryIdSavesAndLoadsBackByteForByte) {
  for (auto [id, borne] : kIds) {
    RouteFixture f;
    CInst* c = f.Make(id);
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ(c->GetTypeId(), borne) << id;
    if (borne == 137) {
      f.Source(c, 1, kFloat);
      f.Source(c, 2, kFloat);
    }
    if (borne == 149) {
      f.Sink(c, 0, kFloat);
      f.Sink(c, 1, kFloat);
    }
    // An older id resolves its fixed types at the first load; from then on a record comes back
    // byte for byte.
    CInst* again = f.Make(id);
    LoadDataBytes(again, SaveDataBytes(c), kVersion);
    const Bytes saved = SaveDataBytes(again);
    CInst* third = f.Make(id);
    LoadDataBytes(third, saved, kVersion);
    EXPECT_EQ(SaveDataBytes(third), saved) << id;
    if (borne == 137) {
      EXPECT_EQ(saved, Rec().i32(2).i32(kFloat).b) << "inputs (index, 2 linked, 1 free)";
      EXPECT_EQ(TypesOf(again->Inputs()), (std::vector<int>{kInt, kFloat, kFloat, kTemplate}));
    }
    if (borne == 149) {
      EXPECT_EQ(saved, Rec().i32(2).i32(kFloat).b) << "outputs (2 linked, 1 free)";
    }

    for (size_t cut = 0; cut < saved.size(); ++cut) {
      CInst* partial = f.Make(id);
      Bytes part(saved.begin(), saved.begin() + static_cast<long>(cut));
      CMemFile file(part.data(), static_cast<unsigned>(part.size()));
      CArchive ar(&file, CArchive::load, 4096);
      EXPECT_THROW(partial->LoadData(ar, kVersion), CArchiveException) << id << " cut " << cut;
      partial->R2L_GetFloat(f.Stamp(), 0);
      SaveDataBytes(partial);
    }
  }
}

TEST(RouteRecords, ALoadedSchematicKeepsItsGrownConnectorsAndLinksAndComputes) {
  const Rec latch = Payload({kFloat, kFloat}, {kFloat}).u8(1);
  const Rec contents = Rec()
                           .u8(4)
                           .add(Child(1054, latch))
                           .add(Child(1054, latch))
                           .add(Child(137, Rec().i32(2).i32(kFloat)))
                           .add(Child(149, Rec().i32(2).i32(kFloat)))
                           .u16(4)
                           .add(LinkRecord(0, 0, 2, 1))
                           .add(LinkRecord(1, 0, 2, 2))
                           .add(LinkRecord(2, 0, 3, 1))
                           .add(LinkRecord(0, 0, 3, 0));
  RouteFixture f;
  ReadAll(contents.b, [&](CArchive& ar) { f.module->GetContents().Load(ar, kVersion); });
  const auto& children = f.module->GetContents().GetChildren();
  ASSERT_EQ(children.size(), 4u);
  auto* sel = dynamic_cast<CInstSelector*>(children[2]);
  auto* mux = dynamic_cast<CInstMultiplexer*>(children[3]);
  ASSERT_TRUE(sel && mux);
  EXPECT_EQ(TypesOf(sel->Inputs()), (std::vector<int>{kInt, kFloat, kFloat, kTemplate}));
  EXPECT_TRUE(sel->Inputs()[2]->IsLinked());
  EXPECT_EQ(SaveContents(f.module), contents.b);

  // The latches keep 4 and 6 from their input 1; the selector's index 1 picks the second, which
  // the multiplexer (index from the first latch, as an Int pull of a Float: 4) sends on its last
  // linked output.
  for (int i : {0, 1}) {
    Probe* p = f.Source(children[static_cast<size_t>(i)], 1, kFloat);
    p->floatValue = 4.0f + 2.0f * static_cast<float>(i);
    children[static_cast<size_t>(i)]->L2R_TriggerId(f.Stamp(), 1);
  }
  Probe* index = f.Source(sel, 0, kInt);
  index->intValue = 1;
  EXPECT_EQ(sel->R2L_GetFloat(f.Stamp(), 0), 6.0f);
  EXPECT_EQ(mux->R2L_GetFloat(f.Stamp(), 1), 6.0f);
  EXPECT_EQ(mux->R2L_GetFloat(f.Stamp(), 0), 0.0f);
}

TEST(RouteRecords, StoredCountsAndTypesFromOutsideAreClamped) {
  struct Case {
    int32_t count;
    int32_t type;
    size_t selectorInputs;
    size_t muxOutputs;
    int32_t routedType;
  };
  for (Case c : {Case{-1, kFloat, 2, 1, kFloat}, Case{INT_MIN, kFloat, 2, 1, kFloat},
                 Case{INT_MAX, kString, 32768, 32768, kString}, Case{2, 99, 4, 3, kTemplate},
                 Case{2, 0, 4, 3, kTemplate}, Case{2, -5, 4, 3, kTemplate}, Case{2, 40, 4, 3, kTemplate}}) {
    RouteFixture f;
    auto* sel = f.Make<CInstSelector>(137);
    LoadDataBytes(sel, Rec().i32(c.count).i32(c.type).b, kVersion);
    EXPECT_EQ(sel->GetInputCount(), c.selectorInputs) << c.count << " " << c.type;
    EXPECT_EQ(sel->GetRoutedType(), c.routedType) << c.type;
    EXPECT_EQ(sel->Inputs().back()->GetType(), kTemplate);
    // The last input stays free: no link can take it.
    EXPECT_EQ(sel->GetInputConnector(static_cast<int16_t>(c.selectorInputs - 1)) == nullptr, c.selectorInputs == 32768);
    auto* mux = f.Make<CInstMultiplexer>(149);
    LoadDataBytes(mux, Rec().i32(c.count).i32(c.type).b, kVersion);
    EXPECT_EQ(mux->GetOutputCount(), c.muxOutputs) << c.count;
    EXPECT_EQ(mux->GetRoutedType(), c.routedType);
  }
}

TEST(RouteRecords, TheSwitchesAddTheirByteAndTheSelectReadsVersion148As147) {
  RouteFixture f;
  auto* latch = f.Make<CInstAllLSwitch>(1054);
  Probe* in1 = f.Source(latch, 1, kValue);  // a Template input: the link triggers nothing
  LoadDataBytes(latch, Payload({kFloat, kFloat}, {kFloat}).u8(1).b, kVersion);
  ASSERT_EQ(latch->GetKeptValue().GetKind(), CKeptValue::kNone);
  in1->floatValue = 8;
  // Nothing latched yet: the first request latches the saved last input, and keeps it.
  EXPECT_EQ(latch->R2L_GetFloat(f.Stamp(), 0), 8.0f);
  in1->floatValue = 9;
  EXPECT_EQ(latch->R2L_GetFloat(f.Stamp(), 0), 8.0f);

  auto* select = f.Make<CInstAllSelect>(1057);
  // Version 147: a flag byte and one type for every connector it fits, then the selector byte.
  LoadDataBytes(select, Rec().u8(1).i32(kFloat).u8(1).b, 148);
  EXPECT_EQ(select->Inputs()[0]->GetType(), kFloat);
  EXPECT_EQ(select->Outputs()[0]->GetType(), kFloat);
  EXPECT_TRUE(select->GetLastSelector());
}

}  // namespace
