// The bus group and the bus end at the value level: the name text, values and triggers over the
// bus, member connectors that follow the names (pool, "*not applicable", the 255 limit) and the
// records.
#include <cmath>

#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "platform/file.h"
#include "model/module_io.h"
#include "prims/bus.h"
#include "route_fixture.h"

namespace {

// Archive version for the loads below; the record test shows that from version 91 on a bus record
// carries a width float.
constexpr int kVersion = 157;

// Disconnects and then deletes the link, so the pointer is dangling afterwards; tests use it to
// make a connector unlinked and watch the bus react.
void Unlink(CLink* link) {
  link->Disconnect(true);
  delete link;
}

// Labels from index first on; groups pass 1 to skip the name-text input at 0, and a first past the
// end gives an empty list.
std::vector<std::string> LabelsOf(const std::vector<CConnectorIn*>& inputs, size_t first) {
  std::vector<std::string> labels;
  for (size_t i = first; i < inputs.size(); ++i) labels.push_back(inputs[i]->GetLabelText());
  return labels;
}

// A bus group and a bus end in one module, the group's bus linked to the end's; both name texts
// come from probes.
struct BusWorld : RouteFixture {
  // Group 134 and end 200: input 0 of each takes its names, and the group's output 0, the bus,
  // feeds the end's input 1.
  CInstBusGroup* group = Make<CInstBusGroup>(134);
  CInstBusEnd* end = Make<CInstBusEnd>(200);
  Probe* groupNames = Add({}, {kString});
  Probe* endNames = Add({}, {kString});
  explicit BusWorld(const std::string& names = "a,b", const std::string& endText = "") {
    groupNames->stringValue = names;
    endNames->stringValue = endText.empty() ? names : endText;
    Link(groupNames, 0, group, 0);
    Link(endNames, 0, end, 0);
    Link(group, 0, end, 1);
  }
  // A fresh stamp on the probe's output trigger is what makes the group or end take up the new
  // text in these tests.
  void SetNames(Probe* p, const std::string& text) {
    p->stringValue = text;
    p->Out(0)->L2R_TriggerId(Stamp());
  }
};

TEST(Bus, TheNameTextGivesTheMembers) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  // Commas and line breaks both separate, spaces around a name are dropped, a trailing or doubled
  // comma gives an empty name, and an empty text gives no members.
  for (const Case& c : {Case{"a, b\r\nc", {"a", "b", "c"}}, Case{"a,b,", {"a", "b", ""}}, Case{"x,,y", {"x", "", "y"}},
                        Case{"", {}}, Case{"  solo  ", {"solo"}}}) {
    BusWorld w(c.text);
    EXPECT_EQ(w.group->GetNames(), c.names) << c.text;
    EXPECT_EQ(LabelsOf(w.group->Inputs(), 1), c.names) << c.text;
    EXPECT_EQ(w.end->GetOutputCount(), c.names.size()) << c.text;
    for (size_t n = 0; n < c.names.size(); ++n) {
      EXPECT_EQ(w.end->Outputs()[n]->GetLabelText(), c.names[n]);
      // End output n sits at y 2n+3 and group input n+1 at 2n+5, so the first member is at 3 and
      // 5, each next one two lower.
      EXPECT_EQ(w.end->Outputs()[n]->GetYOffset(), 2 * static_cast<int>(n) + 3);
      EXPECT_EQ(w.group->Inputs()[n + 1]->GetYOffset(), 2 * static_cast<int>(n) + 5);
    }
  }
}

TEST(Bus, ValuesTravelByNameAndMissingNamesGiveNeutralValues) {
  // Group inputs 1..6 are f, i, s, f, flag, list and end outputs 0..5 are f, i, s, flag, nothing,
  // list, so output 3 reads input 5 and output 4 reads nothing.
  BusWorld w("f, i, s, f, flag, list", "f,i,s,flag,nothing,list");
  Probe* f1 = w.Source(w.group, 1, kFloat);
  Probe* i = w.Source(w.group, 2, kInt);
  Probe* s = w.Source(w.group, 3, kString);
  Probe* f2 = w.Source(w.group, 4, kFloat);
  Probe* flag = w.Source(w.group, 5, kInt);
  Probe* list = w.Source(w.group, 6, kFloatArray);
  f1->floatValue = 1.5f;
  f2->floatValue = 9.0f;
  i->intValue = -7;
  s->stringValue = "text";
  flag->intValue = 4;
  list->hasFloats = true;
  list->floats = {1, 2};
  const int32_t stamp = w.Stamp();
  EXPECT_EQ(w.end->R2L_GetFloat(stamp, 0), 1.5f) << "the first of two members named f";
  EXPECT_EQ(w.end->R2L_GetInt(stamp, 1), -7);
  std::string text;
  w.end->R2L_GetString(text, stamp, 2);
  EXPECT_EQ(text, "text");
  EXPECT_TRUE(w.end->R2L_GetBoolean(stamp, 3)) << "a Boolean travels as Int";
  flag->intValue = 0;
  EXPECT_FALSE(w.end->R2L_GetBoolean(w.Stamp(), 3));
  ASSERT_NE(w.end->R2L_GetFloatArray(stamp, 5), nullptr);
  EXPECT_EQ(*w.end->R2L_GetFloatArray(stamp, 5), (CFloatArray{1, 2}));

  // "nothing" is no member of the group; output 9 is no member of the end.
  for (int16_t n : {int16_t{4}, int16_t{9}, int16_t{-1}}) {
    EXPECT_EQ(w.end->R2L_GetFloat(stamp, n), 0.0f) << n;
    EXPECT_EQ(w.end->R2L_GetInt(stamp, n), 0) << n;
    EXPECT_FALSE(w.end->R2L_GetBoolean(stamp, n)) << n;
    // Preset so the check shows a neutral read clears the string instead of leaving it.
    text = "stale";
    w.end->R2L_GetString(text, stamp, n);
    EXPECT_EQ(text, "") << n;
    EXPECT_EQ(w.end->R2L_GetFloatArray(stamp, n), nullptr) << n;
    EXPECT_EQ(w.end->R2L_GetColor(stamp, n), nullptr) << n;
  }
  // An unlinked bus input answers neutrally.
  Unlink(w.end->Inputs()[1]->GetLinks()[0]);
  // With the bus input unlinked, output f reads 0 although the group's f still holds 1.5.
  EXPECT_EQ(w.end->R2L_GetFloat(w.Stamp(), 0), 0.0f);
}

TEST(Bus, MemberTriggersReachTheOutputsOfTheirNameOncePerStamp) {
  // With a,b,a on both sides, a trigger from either a source reaches end outputs 0 and 2, each at
  // most once per stamp; b reaches output 1 only.
  BusWorld w("a,b,a", "a,b,a");
  Probe* a1 = w.Source(w.group, 1, kFloat);
  Probe* b = w.Source(w.group, 2, kFloat);
  Probe* a2 = w.Source(w.group, 3, kFloat);
  std::vector<Probe*> sinks;
  for (int n = 0; n < 3; ++n) sinks.push_back(w.Sink(w.end, n, kFloat));
  auto counts = [&] {
    std::vector<size_t> c;
    for (Probe* p : sinks) c.push_back(p->triggers.size());
    return c;
  };
  const int32_t stamp = w.Stamp();
  a1->Out(0)->L2R_TriggerId(stamp);
  EXPECT_EQ(counts(), (std::vector<size_t>{1, 0, 1})) << "both outputs named a";
  a2->Out(0)->L2R_TriggerId(stamp);
  EXPECT_EQ(counts(), (std::vector<size_t>{1, 0, 1})) << "the same stamp fires nothing more";
  a2->Out(0)->L2R_TriggerId(w.Stamp());
  EXPECT_EQ(counts(), (std::vector<size_t>{2, 0, 2}));
  b->Out(0)->L2R_TriggerId(w.Stamp());
  EXPECT_EQ(counts(), (std::vector<size_t>{2, 1, 2}));
  // A trigger at the end's bus input fires every member output.
  w.end->L2R_TriggerId(w.Stamp(), 1);
  EXPECT_EQ(counts(), (std::vector<size_t>{3, 2, 3}));
}

TEST(Bus, NamedValuesLeaveAModuleThroughItsBusOutput) {
  // Inside the module: a group of f and s feeding the module's Bus output; in the root module a
  // bus end of s and f reads them through the module's output connector.
  RouteFixture f;
  auto* group = f.Make<CInstBusGroup>(134);
  Probe* names = f.Add({}, {kString});
  names->stringValue = "f, s";
  f.Link(names, 0, group, 0);
  f.Source(group, 1, kFloat)->floatValue = 2.5f;
  f.Source(group, 2, kString)->stringValue = "inner";
  CInst* port = f.module->AddChild(139, 30, 4);
  ASSERT_NE(port, nullptr);
  f.Link(group, 0, port, 0);

  CInstCustom* root = f.synth.GetRootModule();
  auto* end = static_cast<CInstBusEnd*>(root->AddChild(200, 60, 4));
  auto* endNames = new Probe(root, {}, {kString});
  endNames->stringValue = "s,f";
  ASSERT_NE(root->ConnectChildren(endNames, end, 0, 0), nullptr);
  // Index of the module's output connector that belongs to the port; linking it to end input 1
  // makes the inner group the end's bus.
  const int out = f.module->GetOutputForComponent(static_cast<CInstAllOut*>(port))->GetIndex();
  ASSERT_NE(root->ConnectChildren(f.module, end, out, 1), nullptr);

  std::string text;
  end->R2L_GetString(text, f.Stamp(), 0);
  EXPECT_EQ(text, "inner");
  EXPECT_EQ(end->R2L_GetFloat(f.Stamp(), 1), 2.5f);
}

TEST(Bus, ALinkedConnectorOutlivesItsNameAndComesBackFromThePool) {
  BusWorld w("a,b,c");
  Probe* c = w.Source(w.group, 3, kFloat);
  c->floatValue = 3;
  CConnectorIn* member = w.group->Inputs()[3];
  Probe* sink = w.Sink(w.end, 2, kFloat);
  CConnectorOut* out = w.end->Outputs()[2];

  // Shrinking both texts to a keeps the linked connectors and those before them: group inputs for
  // b and c become *not applicable, the linked member falls back to Template, and end output 2
  // reads 0.
  w.SetNames(w.groupNames, "a");
  w.SetNames(w.endNames, "a");
  ASSERT_EQ(w.group->GetInputCount(), 4u) << "the linked input stays";
  EXPECT_EQ(LabelsOf(w.group->Inputs(), 1), (std::vector<std::string>{"a", "*not applicable", "*not applicable"}));
  EXPECT_EQ(member->GetType(), kTemplate);
  EXPECT_EQ(w.end->GetOutputCount(), 3u);
  EXPECT_EQ(out->GetLabelText(), "*not applicable");
  EXPECT_EQ(w.end->R2L_GetFloat(w.Stamp(), 2), 0.0f);

  Unlink(member->GetLinks()[0]);
  Unlink(out->GetLinks()[0]);
  // Once unlinked, the trailing unnamed connectors go: the group keeps its name input and a, the
  // end keeps a, and the two member inputs wait in the pool.
  EXPECT_EQ(w.group->GetInputCount(), 2u) << "trimmed into the pool";
  EXPECT_EQ(w.group->GetPool().size(), 2u);
  EXPECT_EQ(w.group->GetInputConnector(3), member) << "pool entries are reachable";
  EXPECT_EQ(w.end->GetOutputCount(), 1u);

  w.SetNames(w.groupNames, "a,b,c");
  w.SetNames(w.endNames, "a,b,c");
  // Restoring the names takes the pooled inputs back, so the connector that held c returns to
  // input 3 with its label and end output 2 is the same object.
  ASSERT_EQ(w.group->GetInputCount(), 4u);
  EXPECT_EQ(w.group->Inputs()[3], member) << "the same connector, in its former place";
  EXPECT_EQ(member->GetLabelText(), "c");
  EXPECT_EQ(w.end->Outputs()[2], out);
  EXPECT_TRUE(w.group->GetPool().empty());
  (void)sink;
}

TEST(Bus, ThreeHundredNamesGive255ConnectorsThatSaveAndReloadWithTheirLinks) {
  std::string names;
  for (int i = 0; i < 300; ++i) names += (i ? "," : "") + std::string("m") + std::to_string(i);
  plat::ResetDiagnostics();
  BusWorld w(names);
  // All 300 names are kept but only 255 become connectors, 256 group inputs counting the name
  // input, and the cut is noted in the debug text.
  EXPECT_EQ(w.group->GetNames().size(), 300u);
  ASSERT_EQ(w.group->GetInputCount(), 256u);
  ASSERT_EQ(w.end->GetOutputCount(), 255u);
  EXPECT_NE(plat::RecordedDebugText().find("255"), std::string::npos);
  w.SetNames(w.groupNames, names + ",more");
  EXPECT_EQ(w.group->GetInputCount(), 256u);

  Probe* last = w.Source(w.group, 255, kFloat);
  last->floatValue = 42;
  EXPECT_EQ(w.end->R2L_GetFloat(w.Stamp(), 254), 42.0f) << "m254";
  const Bytes saved = SaveDataBytes(w.group);
  // The record holds the member count as one byte, here its most, 255, then the width 6.0.
  EXPECT_EQ(saved, Rec().u8(255).f32(6.0f).b);

  // A schematic of a group and an end of 255 members each, the end's last member linked into the
  // group's last member input, loads back with every link and saves identically.
  auto child = [](int id) { return Rec().u16(id).pos(kVersion, 3, 4).str("").u8(255).f32(6.0f); };
  // A child record is an id, a position at this version, an empty label, then a bus record of 255
  // members and width 6.
  auto link = [](int from, int out, int to, int in) { return Rec().u8(0).u16(from).u8(out).u16(to).u8(in).u8(0).u8(0); };
  // Two children and two links: group output 0 to end input 1, the bus, and end output 254, its
  // last member, back into group input 255, the last member input.
  const Rec contents = Rec().u8(2).add(child(134)).add(child(200)).u16(2).add(link(0, 0, 1, 1)).add(link(1, 254, 0, 255));
  RouteFixture f;
  ReadAll(contents.b, [&](CArchive& ar) { f.module->GetContents().Load(ar, kVersion); });
  const auto& children = f.module->GetContents().GetChildren();
  ASSERT_EQ(children.size(), 2u);
  auto* group = dynamic_cast<CInstBusGroup*>(children[0]);
  auto* end = dynamic_cast<CInstBusEnd*>(children[1]);
  ASSERT_TRUE(group && end);
  // The record counts alone rebuild all 255 members without any name text, so both links find
  // their connectors and a save gives the same bytes.
  ASSERT_EQ(group->GetInputCount(), 256u);
  EXPECT_TRUE(group->Inputs()[255]->IsLinked());
  EXPECT_TRUE(end->Outputs()[254]->IsLinked());
  EXPECT_EQ(WriteAll([&](CArchive& ar) { f.module->GetContents().Save(ar); }), contents.b);
}

TEST(Bus, RecordsCarryTheCountAndTheWidthFromVersion91) {
  RouteFixture f;
  struct Case {
    Rec record;
    int version;
    size_t members;
    float width;
  };
  // Version 157 keeps width 9.5; version 90 has no width and gets 6.0; at 91 a width of 2.0 or NaN
  // also gives 6.0 and 1e30 is cut to 1000; the end then saves count and width.
  for (const Case& c : {Case{Rec().u8(3).f32(9.5f), kVersion, 3, 9.5f}, Case{Rec().u8(2), 90, 2, 6.0f},
                        Case{Rec().u8(1).f32(2.0f), 91, 1, 6.0f}, Case{Rec().u8(1).f32(NAN), 91, 1, 6.0f},
                        Case{Rec().u8(0).f32(1e30f), 91, 0, 1000.0f}}) {
    auto* group = f.Make<CInstBusGroup>(134);
    auto* end = f.Make<CInstBusEnd>(200);
    LoadDataBytes(group, c.record.b, c.version);
    LoadDataBytes(end, c.record.b, c.version);
    EXPECT_EQ(group->GetInputCount(), c.members + 1) << c.version;
    EXPECT_EQ(end->GetOutputCount(), c.members) << c.version;
    EXPECT_EQ(group->GetMemberWidth(), c.width) << c.version;
    EXPECT_EQ(end->GetMemberWidth(), c.width) << c.version;
    EXPECT_EQ(group->Outputs()[0]->GetXOffset(), static_cast<int>(c.width));
    if (c.members) {
      EXPECT_EQ(end->Outputs()[0]->GetXOffset(), static_cast<int>(c.width));
    }
    const Bytes again = SaveDataBytes(end);
    EXPECT_EQ(again, Rec().u8(static_cast<unsigned>(c.members)).f32(c.width).b);
  }
  const Bytes saved = Rec().u8(2).f32(7.0f).b;
  // Each shorter prefix of the five-byte record, from nothing up to a width missing a byte, must
  // end in an archive exception.
  for (size_t cut = 0; cut < saved.size(); ++cut) {
    auto* end = f.Make<CInstBusEnd>(200);
    Bytes part(saved.begin(), saved.begin() + static_cast<long>(cut));
    CMemFile file(part.data(), static_cast<unsigned>(part.size()));
    CArchive ar(&file, CArchive::load, 4096);
    EXPECT_THROW(end->LoadData(ar, kVersion), CArchiveException) << cut;
  }
}

}  // namespace
