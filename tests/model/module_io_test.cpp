/*
 * Tests module input and output components, the generic ids 138 and 139 and the legacy ids that
 * map onto them: how an id fixes a connector type, how records of older versions are read, how
 * setters write the flag byte, how a generic input's type follows its links, what removal,
 * reinsertion, deletion and duplication do to the module's connectors and outside links, and how
 * stream activity and stream families behave. Each case builds a fresh ModelFixture and adds ports
 * to its module. The three helpers read any port through CInstAllIn or CInstAllOut.
 */
#include <gtest/gtest.h>

#include <functional>

#include "model/module_io.h"
#include "platform/file.h"
#include "probe.h"

namespace {

// Connector type numbers compared against what the ports report.
constexpr int kTemplate = 20;
constexpr int kPoly = 5;

// The own connector of a module input or output component and the module connector it stands for.
int OwnType(CInst* c) {
  // An input component shows its type on its first output and an output component on its first
  // input, so the port must have a connector on the side read.
  return c->GetOutputCount() ? c->Outputs()[0]->GetType() : c->Inputs()[0]->GetType();
}
int ModuleType(CInstCustom* m, CInst* c) {
  // Anything that is not a CInstAllIn is cast to CInstAllOut unchecked, so these helpers are only
  // for module ports.
  if (auto* in = dynamic_cast<CInstAllIn*>(c)) return m->GetInputForComponent(in)->GetType();
  return m->GetOutputForComponent(static_cast<CInstAllOut*>(c))->GetType();
}
uint8_t Flags(CInst* c) {
  if (auto* in = dynamic_cast<CInstAllIn*>(c)) return in->GetFlags();
  return static_cast<CInstAllOut*>(c)->GetFlags();
}

struct IdCase {
  int id;
  bool input;
  int type;
};

// Every legacy id creates a port that reports the generic id and carries the table's type on both
// its own and its module connector. Saving and reloading under the generic id keeps that type.
TEST(ModulePorts, EveryLegacyIdFixesItsTypeAndSavesAsTheGenericId) {
  const IdCase cases[] = {
      {2, true, 1},    {3, true, 2},    {91, true, 3},   {73, true, 4},   {23, true, 5},   {75, true, 6},
      {60, true, 7},   {82, true, 8},   {112, true, 9},  {80, true, 13},  {114, true, 16}, {135, true, 21},
      {122, true, 0},  {138, true, 20}, {4, false, 1},   {5, false, 2},   {92, false, 3},  {74, false, 4},
      {24, false, 5},  {9, false, 6},   {10, false, 6},  {76, false, 6},  {61, false, 7},  {83, false, 8},
      {113, false, 9}, {81, false, 13}, {115, false, 16}, {136, false, 21}, {123, false, 0}, {139, false, 20},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.id);
    ModelFixture f;
    CInst* port = f.module->AddChild(c.id, 4, 4);
    ASSERT_NE(port, nullptr);
    // An id maps only in its own direction. The two checks at the end show -1 for an output id
    // asked as input and for an id that is no port.
    EXPECT_EQ(c.input ? ModuleInputTypeForId(c.id) : ModuleOutputTypeForId(c.id), c.type);
    EXPECT_EQ(port->GetTypeId(), c.input ? 138 : 139);
    EXPECT_EQ(OwnType(port), c.type);
    EXPECT_EQ(ModuleType(f.module, port), c.type);
    const bool generic = c.id == 138 || c.id == 139;
    // The generic ids start untyped, so their flag byte is 0. Every legacy id marks its port
    // kPortTyped.
    EXPECT_EQ(Flags(port), generic ? 0 : kPortTyped);

    CMemFile file;
    {
      CArchive out(&file, CArchive::store);
      port->SaveToArchive(out);
      out.Close();
    }
    file.SeekToBegin();
    CArchive in(&file, CArchive::load);
    uint16_t storedId;
    in >> storedId;
    EXPECT_EQ(storedId, c.input ? 138 : 139);
    // The reload uses the stored generic id with version 157, so the type can only come from the
    // saved payload.
    CInst* back = f.module->AddChild(storedId, 8, 8);
    back->LoadFromArchive(in, 157);
    EXPECT_EQ(OwnType(back), c.type);
    EXPECT_EQ(Flags(back), generic ? 0 : kPortTyped);
  }
  EXPECT_EQ(ModuleInputTypeForId(139), -1);
  EXPECT_EQ(ModuleOutputTypeForId(1), -1);
}

struct OldRecord {
  const char* what;
  int id;
  bool input;
  int32_t version;
  std::string label;
  std::function<void(CArchive&)> payload;
  int type;
  uint8_t flags;
  std::string expectedLabel;
  std::string expectedName;
};

// Each case writes a header, a label, a version-specific payload and then a sentinel. Reading the
// sentinel back proves the loader consumed exactly its own form. For example, the type byte 10 at
// version 144 comes back as type 23 with flags 1.
TEST(ModulePorts, OlderRecordsReadTheirFormAndRenumberRetiredTypes) {
  const OldRecord cases[] = {
      {"one-byte type, retired 26", 138, true, 144, "in", [](CArchive& a) { a << uint8_t{26} << uint8_t{1} << std::string(); },
       kPoly, kPortTyped, "in", ""},
      {"retired 10", 138, true, 144, "in", [](CArchive& a) { a << uint8_t{10} << uint8_t{1} << std::string(); }, 23, 1, "in", ""},
      {"retired 19", 138, true, 144, "in", [](CArchive& a) { a << uint8_t{19} << uint8_t{0} << std::string(); }, 0, 0, "in", ""},
      {"typed id, no payload", 3, true, 144, "in", [](CArchive&) {}, 2, kPortTyped, "in", ""},
      {"name and label swap", 138, true, 100, "Input", [](CArchive& a) { a << uint8_t{2} << uint8_t{1} << std::string("Gain"); },
       2, kPortTyped, "Gain", "Input"},
      {"flags before 60", 138, true, 50, "x", [](CArchive& a) { a << uint8_t{2} << uint8_t{7} << std::string(); }, 2, 1, "x", ""},
      {"before 6: type only", 138, true, 5, "x", [](CArchive& a) { a << uint8_t{3}; }, 3, 0, "x", ""},
      {"output label split", 139, false, 144, "Left{$ss$}Right", [](CArchive& a) { a << int32_t{2} << uint8_t{1}; }, 2, 1,
       "Left", "Right"},
      {"typed output, split only", 5, false, 144, "A{$ss$}B", [](CArchive&) {}, 2, kPortTyped, "A", "B"},
      {"output flags before 60", 139, false, 40, "o", [](CArchive& a) { a << int32_t{26} << uint8_t{9}; }, kPoly, 1, "o", ""},
      {"current form keeps the marker", 139, false, 157, "A{$ss$}B",
       [](CArchive& a) { a << int32_t{1} << uint8_t{1} << std::string("n"); }, 1, 1, "A{$ss$}B", "n"},
  };
  for (const OldRecord& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFixture f;
    CMemFile file;
    {
      CArchive out(&file, CArchive::store);
      // The two header fields are 16-bit from version 121 on and 8-bit before, so a mismatch would
      // shift every later read.
      if (c.version >= 121) {
        out << uint16_t{4} << uint16_t{6};
      } else {
        out << uint8_t{4} << uint8_t{6};
      }
      out << c.label;
      c.payload(out);
      // Any byte the loader under- or over-reads moves this value, and the sentinel check fails.
      out << int32_t{0x5EED};
      out.Close();
    }
    file.SeekToBegin();
    CArchive in(&file, CArchive::load);
    CInst* port = f.module->AddChild(c.id, 0, 0);
    port->LoadFromArchive(in, c.version);
    int32_t sentinel = 0;
    in >> sentinel;
    EXPECT_EQ(sentinel, 0x5EED);
    EXPECT_EQ(OwnType(port), c.type);
    EXPECT_EQ(Flags(port), c.flags);
    EXPECT_EQ(port->GetLabel(), c.expectedLabel);
    // At version 100 the stored label becomes the connector name and the payload string becomes
    // the label. Outputs split a label at the marker into label and name, except in the current
    // form, which keeps it whole.
    const std::string& name = c.input ? static_cast<CInstAllIn*>(port)->GetConnectorName()
                                      : static_cast<CInstAllOut*>(port)->GetConnectorName();
    EXPECT_EQ(name, c.expectedName);
  }
}

TEST(ModulePorts, TypeSettersWriteTheFlags) {
  // Each type paired with the flag byte its setter must leave. Type 20 clears the byte, while the
  // stream family types 39, 44 and 45 set extra bits beside the low one.
  const std::pair<int, uint8_t> cases[] = {{20, 0}, {2, 1}, {39, 3}, {44, 5}, {45, 9}};
  for (auto [type, flags] : cases) {
    ModelFixture f;
    auto* in = static_cast<CInstAllIn*>(f.module->AddChild(138, 2, 2));
    auto* out = static_cast<CInstAllOut*>(f.module->AddChild(139, 20, 2));
    in->SetOutputType(0, type);
    out->SetInputType(0, type);
    EXPECT_EQ(in->GetFlags(), flags) << type;
    EXPECT_EQ(out->GetFlags(), flags) << type;
    EXPECT_EQ(OwnType(in), type);
    EXPECT_EQ(ModuleType(f.module, in), type);
    EXPECT_EQ(ModuleType(f.module, out), type);
  }
  ModelFixture f;
  CInst* in = f.module->AddChild(138, 2, 2);
  std::vector<int32_t> choices;
  in->GetOutputTypeChoices(choices, 0);
  // Output 0 offers 39 choices. Asking for output 1, which does not exist, leaves the vector
  // empty, not holding the earlier 39.
  EXPECT_EQ(choices.size(), 39u);
  in->GetOutputTypeChoices(choices, 1);
  EXPECT_TRUE(choices.empty());
}

// A generic input with only an outside template source reports kTemplate. An inner poly sink wins
// over that and adds kPortFloatStream. Dropping the inner link leaves kStream while the outer link
// remains, and dropping both returns to kTemplate with flags 0.
TEST(ModulePorts, AGenericInputFollowsAPolyLinkThenFallsBackToStreamAndTemplate) {
  ModelFixture f;
  CInstCustom* root = f.synth.GetRootModule();
  auto* port = static_cast<CInstAllIn*>(f.module->AddChild(138, 2, 2));
  Probe* polySink = new Probe(f.module, {kPoly}, {});
  auto* outside = new Probe(root, {}, {kTemplate});
  CLink* outer = root->ConnectChildren(outside, f.module, 0, 0);
  EXPECT_EQ(OwnType(port), kTemplate);

  CLink* inner = f.module->ConnectChildren(port, polySink, 0, 0);
  EXPECT_EQ(OwnType(port), kPoly);
  EXPECT_EQ(ModuleType(f.module, port), kPoly);
  EXPECT_EQ(port->GetFlags(), kPortFloatStream);

  inner->Disconnect(true);
  delete inner;
  EXPECT_EQ(OwnType(port), kStream);
  EXPECT_EQ(ModuleType(f.module, port), kStream);

  outer->Disconnect(true);
  delete outer;
  EXPECT_EQ(OwnType(port), kTemplate);
  EXPECT_EQ(ModuleType(f.module, port), kTemplate);
  EXPECT_EQ(port->GetFlags(), 0);
}

TEST(ModulePorts, RemoveAndInsertRestoreTheConnectorAndItsOutsideLinks) {
  ModelFixture f;
  CInstCustom* root = f.synth.GetRootModule();
  auto* first = static_cast<CInstAllIn*>(f.module->AddChild(3, 2, 2));
  auto* second = static_cast<CInstAllIn*>(f.module->AddChild(3, 2, 6));
  Probe* sink = new Probe(f.module, {kFloat, kFloat}, {});
  f.module->ConnectChildren(first, sink, 0, 0);
  f.module->ConnectChildren(second, sink, 0, 1);
  auto* source = new Probe(root, {}, {kFloat});
  // The module must rebuild its connectors from its port components before the root can link to
  // module input 0.
  f.module->RebuildModuleConnectors();
  root->ConnectChildren(source, f.module, 0, 0);
  CConnectorIn* connector = f.module->Inputs()[0];

  // Removal shifts the second port to index 0 and makes first remember its connector. It also
  // suspends the outside link, so a trigger sent from the source reaches nobody.
  f.module->GetContents().RemoveChild(first);
  EXPECT_EQ(f.module->GetInputCount(), 1u);
  EXPECT_EQ(second->GetInIndex(), 0);
  EXPECT_EQ(first->GetInIndex(), 0);
  EXPECT_EQ(first->GetRememberedConnector(), connector);
  EXPECT_FALSE(source->Out(0)->IsLinked());
  sink->triggers.clear();
  source->Out(0)->L2R_TriggerId(source->NewEventStamp());
  EXPECT_TRUE(sink->triggers.empty());

  // Reinsertion puts the same connector object back at index 0 and resumes the suspended link. The
  // float 6.0 and a trigger on index 0 then reach the sink through both the outer and inner links.
  f.module->GetContents().InsertChild(first);
  ASSERT_EQ(f.module->GetInputCount(), 2u);
  EXPECT_EQ(f.module->Inputs()[0], connector);
  EXPECT_EQ(first->GetInIndex(), 0);
  EXPECT_EQ(second->GetInIndex(), 1);
  EXPECT_EQ(first->GetRememberedConnector(), nullptr);
  ASSERT_EQ(source->Out(0)->GetLinkCount(), 1u);
  source->floatValue = 6.0f;
  EXPECT_EQ(sink->In(0)->R2L_GetFloat(sink->NewEventStamp()), 6.0f);
  sink->triggers.clear();
  source->Out(0)->L2R_TriggerId(source->NewEventStamp());
  ASSERT_EQ(sink->triggers.size(), 1u);
  EXPECT_EQ(sink->triggers[0].index, 0);

  // Deleted while removed, the component takes its module connector and the suspended outside
  // link with it; the outside source is left without a dangling link.
  f.module->GetContents().RemoveChild(first);
  delete first;
  EXPECT_FALSE(source->Out(0)->IsLinked());
  EXPECT_EQ(root->GetContents().GetLinks().size(), 0u);
  sink->triggers.clear();
  source->Out(0)->L2R_TriggerId(source->NewEventStamp());
  EXPECT_TRUE(sink->triggers.empty());
}

// Deleting an output port while it is removed takes down the inner link, the module connector and
// the outside link together.
TEST(ModulePorts, ModuleOutputDeletedWhileRemovedTakesItsConnectorAndLinks) {
  ModelFixture f;
  CInstCustom* root = f.synth.GetRootModule();
  auto* port = static_cast<CInstAllOut*>(f.module->AddChild(4, 20, 2));
  Probe* inside = new Probe(f.module, {}, {kFloat});
  f.module->ConnectChildren(inside, port, 0, 0);
  auto* sink = new Probe(root, {kFloat}, {});
  f.module->RebuildModuleConnectors();
  root->ConnectChildren(f.module, sink, 0, 0);
  ASSERT_EQ(root->GetContents().GetLinks().size(), 1u);

  f.module->GetContents().RemoveChild(port);
  ASSERT_NE(port->GetRememberedConnector(), nullptr);
  delete port;
  EXPECT_FALSE(sink->In(0)->IsLinked());
  EXPECT_FALSE(inside->Out(0)->IsLinked());
  EXPECT_TRUE(f.module->GetContents().GetLinks().empty());
  EXPECT_TRUE(root->GetContents().GetLinks().empty());
  // With no link left, the sink's input reads 0.
  EXPECT_EQ(sink->In(0)->R2L_GetFloat(sink->NewEventStamp()), 0.0f);
}

// The copies of the two inputs and the output each get a new module connector: 4 inputs and 2
// outputs in all. The generic copy takes index 2 after the two originals. Each copy keeps its
// original's type and flags.
TEST(ModulePorts, ADuplicateGetsAModuleConnectorOfItsOwn) {
  ModelFixture f;
  CInst* generic = f.module->AddChild(138, 2, 2);
  CInst* text = f.module->AddChild(2, 2, 6);
  CInst* stream = f.module->AddChild(139, 20, 2);
  static_cast<CInstAllOut*>(stream)->SetInputType(0, 39);
  f.module->RebuildModuleConnectors();

  CInst* copy = generic->Duplicate(f.module);
  CInst* textCopy = text->Duplicate(f.module);
  CInst* streamCopy = stream->Duplicate(f.module);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(f.module->GetInputCount(), 4u);
  EXPECT_EQ(f.module->GetOutputCount(), 2u);
  EXPECT_EQ(static_cast<CInstAllIn*>(copy)->GetInIndex(), 2);
  EXPECT_EQ(OwnType(copy), kTemplate);
  EXPECT_NE(f.module->GetInputForComponent(static_cast<CInstAllIn*>(copy)), nullptr);
  EXPECT_EQ(OwnType(textCopy), kString);
  EXPECT_EQ(Flags(textCopy), kPortTyped);
  EXPECT_EQ(OwnType(streamCopy), kStream);
  EXPECT_EQ(Flags(streamCopy), kPortTyped | kPortFloatStream);
  EXPECT_EQ(f.module->GetContents().GetChildCount(), 6u);
}

// The outside sink is asked once per stamp. The second call with stamp 7 returns the cached true
// although the sink is now inactive, and only stamp 8 asks again, so pulls ends at 2.
TEST(ModulePorts, StreamActivityIsAskedOncePerPass) {
  ModelFixture f;
  CInstCustom* root = f.synth.GetRootModule();
  CInst* out = f.module->AddChild(139, 20, 2);
  Probe* outside = new Probe(root, {kStream}, {});
  root->ConnectChildren(f.module, outside, 0, 0);
  outside->active = true;
  outside->pulls = 0;
  EXPECT_TRUE(out->L2R_StreamIsActive(7, 0));
  outside->active = false;
  EXPECT_TRUE(out->L2R_StreamIsActive(7, 0));
  EXPECT_FALSE(out->L2R_StreamIsActive(8, 0));
  EXPECT_EQ(outside->pulls, 2);
}

}  // namespace

namespace {

// Family 39 passes any arriving type through. 44 turns 5 into 25 and 6 into 31, and 45 turns 5
// into 46 and 6 into 47. Both keep types already in their family and ignore others. Type 2, not a
// stream family, ignores arrivals.
TEST(ModulePorts, StreamFamiliesMapTheTypesThatArriveFromInside) {
  struct Case {
    int family;
    int arriving;
    int expected;
  };
  const Case cases[] = {
      {39, 5, 5},   {39, 47, 47}, {44, 5, 25},  {44, 6, 31},  {44, 25, 25}, {44, 31, 31}, {44, 2, 44},
      {45, 5, 46},  {45, 6, 47},  {45, 48, 48}, {45, 46, 46}, {45, 9, 45},  {2, 5, 2},
  };
  for (const Case& c : cases) {
    ModelFixture f;
    auto* in = static_cast<CInstAllIn*>(f.module->AddChild(138, 2, 2));
    in->SetOutputType(0, c.family);
    in->R2L_SetInOutType(in->NewEventStamp(), c.arriving, 0);
    EXPECT_EQ(OwnType(in), c.expected) << c.family << " " << c.arriving;
    EXPECT_EQ(ModuleType(f.module, in), c.expected) << c.family << " " << c.arriving;
  }

  // A module output takes what arrives from outside once per stamp, and only in a stream family.
  ModelFixture f;
  auto* out = static_cast<CInstAllOut*>(f.module->AddChild(139, 20, 2));
  out->SetInputType(0, 39);
  // Stamp 70 sets output 0 to the arriving 5. The repeat with stamp 70 and type 6 is ignored.
  // After the port becomes type 2, a new stamp still changes nothing.
  f.module->R2L_SetInOutType(70, 5, 0);
  EXPECT_EQ(OwnType(out), 5);
  EXPECT_EQ(ModuleType(f.module, out), 5);
  f.module->R2L_SetInOutType(70, 6, 0);
  EXPECT_EQ(OwnType(out), 5);
  out->SetInputType(0, 2);
  f.module->R2L_SetInOutType(71, 6, 0);
  EXPECT_EQ(OwnType(out), 2);
}

}  // namespace
