/*
 * Tests for the binary schematic record format. They build byte records field by field with Rec,
 * read them into modules or contents, check the result, and write them back to compare bytes. The
 * helpers below produce a port, link and module body as each version lays them out. The tests
 * cover version thresholds, escapes for large counts, dropped placeholders and bad links, run-mode
 * type substitution, cut data, depth limits, loading from threads, and export.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/run_state.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/link.h"
#include "model/module.h"
#include "model/module_io.h"
#include "model/records.h"
#include "platform/archive.h"
#include "record_bytes.h"
#include "platform/diagnostics.h"
#include "platform/file.h"
#include "platform/resources.h"

namespace {



// The payload of a module input (138) or output (139). Before version 145 an input's type is
// one byte and an output has no name.
Rec PortPayload(int version, int typeId, int connectorType, unsigned flags) {
  // From version 145 every port has an i32 type, a flag byte and a name. Earlier, an output has no
  // name and an input's type is one byte.
  Rec r;
  if (version >= 145) return r.i32(connectorType).u8(flags).str("");
  if (typeId == 139) return r.i32(connectorType).u8(flags);
  return r.u8(static_cast<unsigned>(connectorType)).u8(flags).str("");
}

Rec Port(int version, int typeId, unsigned x, unsigned y, int connectorType, unsigned flags) {
  Rec r;
  // The type id, the position in that version's layout and an empty label, followed by the type's
  // payload.
  r.u16(static_cast<unsigned>(typeId)).pos(version, x, y).str("").add(PortPayload(version, typeId, connectorType, flags));
  return r;
}

// A link record without bend points.
Rec Link(int version, unsigned from, unsigned out, unsigned to, unsigned in) {
  Rec r;
  r.u8(0).u16(from).u8(out).u16(to).u8(in);
  // From version 62 two more bytes follow each link.
  if (version >= 62) r.u8(0).u8(0);
  return r;
}

// The module record after its type id: no GUI, no proxies.
Rec ModuleBody(int version, const Rec& contents, int boxW = 5, int boxH = 4, int guiMode = 0) {
  Rec r;
  r.f32(8.0f).f32(0.0f).f32(0.0f).str("").pos(version, 82, 37).add(contents);
  r.i32(boxW).i32(boxH).u8(1).u16(1).u8(static_cast<unsigned>(guiMode)).u8(0).u8(0).u8(0);
  // From version 101 one more byte closes the module record.
  if (version >= 101) r.u8(0);
  return r;
}

// Reads bytes with the given reader; the archive must end exactly at the end of the bytes.
Bytes SaveModule(CInstCustom* m) {
  return WriteAll([&](CArchive& ar) { m->SaveToArchive(ar); });
}

// A fresh module without an engine, read from a module record (type id included).
CInstCustom* LoadModule(const Bytes& record, int version) {
  // Held in a unique_ptr so a throwing read frees the module; it is released only after a full
  // read.
  auto m = std::make_unique<CInstCustom>(1, nullptr, nullptr, 0, 0);
  ReadAll(record, [&](CArchive& ar) {
    uint16_t typeId;
    // LoadFromArchive expects the record after its type id, so the id is read and skipped here.
    ar >> typeId;
    m->LoadFromArchive(ar, version);
  });
  return m.release();
}

Bytes Resource(int id) {
  const plat::EmbeddedData d = plat::FindEmbeddedData("MODULE", id);
  // An id without embedded data gives empty bytes, which cannot equal a built record.
  return d ? Bytes(d.data, d.data + d.size) : Bytes{};
}

TEST(SchematicRecords, BuiltInModule4549ReadsFieldByFieldAndSavesToTheSameBytes) {
  Rec contents;
  contents.u8(2).add(Port(154, 138, 77, 38, 2, 1)).add(Port(154, 139, 88, 38, 1, 1)).u16(1).add(Link(154, 0, 0, 1, 0));
  Rec record;
  record.u16(1).add(ModuleBody(154, contents));
  Rec resource;
  // The resource is three u16 header words and then the module record, 6 + 73 = 79 bytes in all.
  resource.u16(73).u16(0).u16(154).add(record);
  ASSERT_EQ(resource.b.size(), 79u);
  EXPECT_EQ(Resource(4549), resource.b);

  CInstCustom* m = LoadModule(record.b, 154);
  EXPECT_EQ(m->GetZoom(), 8.0f);
  EXPECT_EQ(m->GetX(), 82);
  EXPECT_EQ(m->GetY(), 37);
  ASSERT_EQ(m->GetContents().GetChildCount(), 2u);
  EXPECT_EQ(m->GetContents().GetChildren()[1]->GetX(), 88);
  ASSERT_EQ(m->GetContents().GetLinks().size(), 1u);
  CLink* link = m->GetContents().GetLinks()[0];
  EXPECT_EQ(link->GetSource()->GetOwner(), m->GetContents().GetChildren()[0]);
  EXPECT_EQ(link->GetDestination()->GetOwner(), m->GetContents().GetChildren()[1]);
  EXPECT_EQ(m->GetInputCount(), 1u);
  EXPECT_EQ(m->GetOutputCount(), 1u);
  EXPECT_EQ(m->GetSyncId(), 1);
  EXPECT_EQ(m->GetBoxWidth(), 5);
  EXPECT_EQ(m->GetBoxHeight(), 4);
  // Writing the loaded module gives back exactly the bytes it was read from.
  EXPECT_EQ(SaveModule(m), record.b);
  delete m;

  CInstCustom fromResource(1, nullptr, nullptr, 0, 0);
  fromResource.LoadFromModuleResource(4549);
  // Reading the record directly keeps sync id 1, but loading it as a resource leaves 0.
  EXPECT_EQ(fromResource.GetSyncId(), 0);
  EXPECT_EQ(fromResource.GetBoxWidth(), 5);
  EXPECT_EQ(fromResource.GetBoxHeight(), 4);
  EXPECT_EQ(fromResource.GetContents().GetLinks().size(), 1u);
}

TEST(SchematicRecords, BuiltInModulesHaveTheirStructure) {
  struct Case {
    int id;
    size_t bytes;
    const char* label;
    size_t inputs, outputs, links;
    int height;
  };
  const Case cases[] = {
      {4534, 88, "Debug", 2, 1, 0, 6},
      {4500, 84, "Dummy", 1, 1, 1, 4},
      {4537, 370, "Dead Primitive", 12, 12, 0, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Resource(c.id).size(), c.bytes);
    CInstCustom m(1, nullptr, nullptr, 0, 0);
    m.LoadFromModuleResource(c.id);
    EXPECT_EQ(m.GetLabel(), c.label);
    EXPECT_EQ(m.GetInputCount(), c.inputs);
    EXPECT_EQ(m.GetOutputCount(), c.outputs);
    EXPECT_EQ(m.GetContents().GetLinks().size(), c.links);
    EXPECT_EQ(m.GetBoxHeight(), c.height);
    if (c.id == 4534) {
      // The input order follows the y positions read from the resource.
      EXPECT_EQ(m.ModuleInputs()[0]->GetY(), 36);
      EXPECT_EQ(m.ModuleInputs()[1]->GetY(), 41);
    }
  }
}

// One contents record per version, written by the thresholds: positions, link count, bend
// points and order bytes; one link with a bend point at (10, 12).
TEST(SchematicRecords, VersionThresholds) {
  // Each version sits on one side of a threshold: link fields (62), link count width (78),
  // position layout (121) and bend point width (126).
  for (int version : {61, 62, 77, 78, 106, 107, 120, 121, 125, 126, 157}) {
    SCOPED_TRACE(version);
    Rec in;
    in.u16(138).pos(version, 300, 1030).str("in").add(PortPayload(version, 138, 20, 0));
    Rec contents;
    contents.u8(2).add(in).add(Port(version, 139, 40, 5, 20, 0));
    if (version >= 78) {
      contents.u16(1);
    } else {
      contents.u8(1);
    }
    contents.u8(1);
    if (version >= 126) {
      contents.u16(10).u16(12);
    } else {
      contents.u8(10).u8(12);
    }
    contents.u16(0).u8(0).u16(1).u8(0);
    if (version >= 62) contents.u8(0).u8(0);
    CInstCustom m(1, nullptr, nullptr, 0, 0);
    ReadAll(contents.b, [&](CArchive& ar) { m.GetContents().Load(ar, version); });
    ASSERT_EQ(m.GetContents().GetChildCount(), 2u);
    CInst* first = m.GetContents().GetChildren()[0];
    EXPECT_EQ(first->GetLabel(), "in");
    // Before 121 a position keeps only a byte: 300 % 256 = 44 and 1030 % 256 = 6. From 121, y
    // values above 1020 wrap, so 1030 reads as 10.
    EXPECT_EQ(first->GetX(), version < 121 ? 300 % 256 : 300);
    EXPECT_EQ(first->GetY(), version < 121 ? 1030 % 256 : 10);  // above 1020 wraps
    ASSERT_EQ(m.GetContents().GetLinks().size(), 1u);
    CLinkPointList* points = m.GetContents().GetLinks()[0]->GetPoints();
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->GetCount(), 1);
    EXPECT_EQ(points->GetX(0), 10);
    EXPECT_EQ(points->GetY(0), 12);
  }

  // The register flag is the last byte from version 101 on.
  for (int version : {100, 101}) {
    SCOPED_TRACE(version);
    Rec record;
    record.u16(1).add(ModuleBody(version, Rec().u8(0).u16(0)));
    // Reading without an exception shows that the length of the record matches for both versions.
    delete LoadModule(record.b, version);
  }
}

// From version 107 a child count byte of 255 is followed by a u16 with the real count. Before 107,
// 255 is the count itself.
TEST(SchematicRecords, ChildCountEscapeFromVersion107) {
  for (int version : {106, 107}) {
    SCOPED_TRACE(version);
    Rec contents;
    contents.u8(255);
    size_t count = 255;
    if (version >= 107) {
      contents.u16(300);
      count = 300;
    }
    for (size_t i = 0; i < count; ++i) contents.u16(144).u8(1).u8(2).str("");
    contents.u16(0);
    CInstCustom m(1, nullptr, nullptr, 0, 0);
    ReadAll(contents.b, [&](CArchive& ar) { m.GetContents().Load(ar, version); });
    EXPECT_EQ(m.GetContents().GetChildCount(), count);
  }
}

TEST(SchematicRecords, PlaceholderIsRemovedAndBadLinksAreDropped) {
  plat::ResetDiagnostics();
  Rec contents;
  // The middle child is the 0xFFFF placeholder. It takes up index 1 while links are read and is
  // removed afterwards.
  contents.u8(3).add(Port(157, 138, 5, 5, 20, 0)).u16(0xFFFF).add(Port(157, 139, 20, 5, 20, 0)).u16(3);
  contents.add(Link(157, 0, 0, 2, 0));  // to the component read third
  contents.add(Link(157, 3, 0, 2, 0));  // source index equals the child count
  contents.add(Link(157, 1, 0, 2, 0));  // from the placeholder
  CInstCustom m(1, nullptr, nullptr, 0, 0);
  ReadAll(contents.b, [&](CArchive& ar) { m.GetContents().Load(ar, 157); });
  // Removing the placeholder moves the output from index 2 to index 1 and renumbers it.
  ASSERT_EQ(m.GetContents().GetChildCount(), 2u);
  CInst* out = m.GetContents().GetChildren()[1];
  EXPECT_EQ(out->GetTypeId(), 139);
  EXPECT_EQ(out->GetIndexInParent(), 1);
  ASSERT_EQ(m.GetContents().GetLinks().size(), 1u);
  EXPECT_EQ(m.GetContents().GetLinks()[0]->GetDestination()->GetOwner(), out);
  const auto boxes = plat::RecordedMessageBoxes();
  // Only the first link survives. The link whose index equals the child count and the link from
  // the placeholder are both dropped, and each drop leaves a message box.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "CLink::LoadBin> pStart==NULL startArrayPosition=1");
}

// Contents of one plain component of the type at (7, 8), labelled "x".
Rec OneChild(int typeId) {
  Rec r;
  r.u8(1).u16(static_cast<unsigned>(typeId)).u16(7).u16(8).str("x").u16(0);
  return r;
}

// In some run modes the stored type is replaced by another on load, and the label is not kept. In
// the selector cases a type-144 component is added at (2, 6) and linked into input 0 of the
// substitute.
TEST(SchematicRecords, RunModeSubstitutions) {
  struct Case {
    int mode, stored, loaded;
    bool selector;
  };
  const Case cases[] = {
      {5, 158, 500, false}, {4, 169, 487, false}, {3, 500, 158, false}, {3, 1019, 492, true}, {2, 486, 365, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    SetRunMode(c.mode);
    CSynth synth;
    auto* m = new CInstCustom(1, &synth, synth.GetRootModule(), 0, 0);
    synth.GetRootModule()->GetContents().AppendChild(m);
    ReadAll(OneChild(c.stored).b, [&](CArchive& ar) { m->GetContents().Load(ar, 157); });
    const auto& children = m->GetContents().GetChildren();
    ASSERT_EQ(children.size(), c.selector ? 2u : 1u);
    EXPECT_EQ(children[0]->GetTypeId(), c.loaded);
    EXPECT_EQ(children[0]->GetX(), 7);
    EXPECT_EQ(children[0]->GetLabel(), "");
    if (c.selector) {
      EXPECT_EQ(children[1]->GetTypeId(), 144);
      EXPECT_EQ(children[1]->GetX(), 2);
      EXPECT_EQ(children[1]->GetY(), 6);
      ASSERT_EQ(m->GetContents().GetLinks().size(), 1u);
      EXPECT_EQ(m->GetContents().GetLinks()[0]->GetDestination(), children[0]->GetInputConnector(0));
    }
  }
  // Puts back the run state that SetRunMode changed, for the following tests.
  ResetRunStateForTests();
}

TEST(SchematicRecords, GuiModeOtherThanNoneOrPropertiesReadsAsFrontPanel) {
  // Mode 7 is a front panel: no panel shifts follow, whatever the module holds.
  Rec record;
  record.u16(1).add(ModuleBody(157, Rec().u8(0).u16(0), 5, 4, 7));
  CInstCustom* m = LoadModule(record.b, 157);
  EXPECT_EQ(m->GetShownGui(), nullptr);
  delete m;
}

TEST(SchematicRecords, TypeWithoutCreatorFailsAndKeepsWhatWasRead) {
  // The first registered id without a creator, chosen so the test does not depend on one
  // particular type.
  const std::vector<int> missing = ComponentFactory::Instance().GetIdsWithoutCreator();
  ASSERT_FALSE(missing.empty());
  const int id = missing.front();
  Rec contents;
  contents.u8(2).add(Port(157, 138, 5, 5, 20, 0)).u16(static_cast<unsigned>(id)).u16(1).u16(1).str("");
  CInstCustom m(1, nullptr, nullptr, 0, 0);
  try {
    ReadAll(contents.b, [&](CArchive& ar) { m.GetContents().Load(ar, 157); });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Schematic Load: Type (" + std::to_string(id) + ") not found");
  }
  // The port read before the failing type stays in the contents.
  EXPECT_EQ(m.GetContents().GetChildCount(), 1u);
}

TEST(SchematicRecords, ShortDataEndsInTheArchiveException) {
  // Every prefix of a whole record, and counts that promise more than the data holds.
  const Bytes full = Resource(4549);
  // Skips the three u16 header words of the resource, leaving the module record.
  const Bytes record(full.begin() + 6, full.end());
  for (size_t n = 0; n < record.size(); ++n) {
    SCOPED_TRACE(n);
    Bytes cut(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n));
    // Every length from 0 up to one byte short must end in CArchiveException, never in a partial
    // success.
    EXPECT_THROW(delete LoadModule(cut, 154), CArchiveException);
  }
  // Counts that promise more children, links or data than the few bytes hold.
  for (const Bytes& b : {Bytes{255, 0xFF, 0xFF}, Bytes{0, 0xFF, 0xFF}, Bytes{0, 1, 0, 255}}) {
    CInstCustom m(1, nullptr, nullptr, 0, 0);
    EXPECT_THROW(ReadAll(b, [&](CArchive& ar) { m.GetContents().Load(ar, 157); }), CArchiveException);
  }
}

TEST(SchematicRecords, DeeplyNestedModulesAreRefused) {
  // Each level: a module with one child, the next module record.
  Rec head, tail;
  const int levels = 2000;
  for (int i = 0; i < levels; ++i) head.u16(1).f32(1.0f).f32(0.0f).f32(0.0f).str("").u16(1).u16(1).u8(1);
  head.u16(1).f32(1.0f).f32(0.0f).f32(0.0f).str("").u16(1).u16(1).u8(0);
  // Only module heads are written, 2000 levels deep. The nesting limit must throw runtime_error
  // before the missing tails are read.
  EXPECT_THROW(delete LoadModule(head.b, 157), std::runtime_error);
}

// An exported module record nesting one module in the next, levels deep (type ids included).
Rec NestedModules(int levels) {
  Rec r;
  // Each head gives its module one child, the next module, and the innermost module gets no
  // children.
  for (int i = 0; i < levels; ++i) r.u16(1).f32(1.0f).f32(0.0f).f32(0.0f).str("").u16(1).u16(1).u8(i + 1 < levels ? 1 : 0);
  // The tails close the modules from the innermost outward: no links, then the box size and the
  // closing bytes.
  for (int i = 0; i < levels; ++i) r.u16(0).i32(5).i32(4).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
  return r;
}

TEST(SchematicRecords, TwoThreadsLoadDeepSchematicsAtOnce) {
  // The nesting count and the type-resolution flag belong to the thread that loads.
  const Bytes record = NestedModules(300).b;
  // Both threads count down and spin until it reaches 0, so their loads overlap.
  std::atomic<int> waiting{2};
  std::atomic<int> loaded{0};
  auto load = [&] {
    CSynth engine;
    --waiting;
    while (waiting.load() > 0) std::this_thread::yield();
    for (int i = 0; i < 25; ++i) {
      Bytes bytes = record;
      CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
      CArchive ar(&file, CArchive::load, 4096);
      try {
        CInstCustom* m = LoadExportedModule(engine, ar);
        engine.GetRootModule()->GetContents().RemoveChild(m);
        delete m;
        // A load that throws is caught and not counted, so the 50 below requires all 25 loads in
        // both threads to succeed.
        ++loaded;
      } catch (const std::exception&) {
      }
    }
  };
  std::thread a(load), b(load);
  a.join();
  b.join();
  EXPECT_EQ(loaded.load(), 50);
}

// The components at the other end of a connector's links, by child index, in link order.
std::vector<int> LinkedChildren(CConnectorBase* c) {
  std::vector<int> list;
  for (CLink* l : c->GetLinks()) {
    // For an input the other end is the link's source; for an output it is the destination.
    CConnectorBase* other = c->IsInput() ? static_cast<CConnectorBase*>(l->GetSource()) : l->GetDestination();
    list.push_back(other->GetOwner()->GetIndexInParent());
  }
  return list;
}

TEST(SchematicRecords, MoreThan256LinksAtOneConnectorReloadInOrder) {
  // 300 links into one input and 300 out of one output; then the same after the first source and
  // the first destination were taken out and put back, which moves their links to the end of the
  // module's link list.
  for (const bool reinserted : {false, true}) {
    SCOPED_TRACE(reinserted ? "reinserted" : "as created");
    CInstCustom m(1, nullptr, nullptr, 0, 0);
    // The sink and hub are added first so they come back at child indexes 0 and 1 after the
    // reload.
    CInst* sink = m.AddChild(139, 100, 1);
    CInst* hub = m.AddChild(138, 1, 1);
    std::vector<CInst*> sources, targets;
    for (int i = 0; i < 300; ++i) sources.push_back(m.AddChild(138, 1, 2 + i));
    for (int i = 0; i < 300; ++i) targets.push_back(m.AddChild(139, 100, 2 + i));
    for (int i = 0; i < 300; ++i) {
      m.ConnectChildren(sources[static_cast<size_t>(i)], sink, 0, 0);
      m.ConnectChildren(hub, targets[static_cast<size_t>(i)], 0, 0);
    }
    if (reinserted) {
      for (CInst* c : {sources[0], targets[0]}) {
        m.GetContents().RemoveChild(c);
        m.GetContents().InsertChild(c);
      }
    }
    // The connectors are rebuilt before the save so the record describes the current ports.
    m.RebuildModuleConnectors();
    const std::vector<int> into = LinkedChildren(sink->GetInputConnector(0));
    const std::vector<int> outOf = LinkedChildren(hub->GetOutputConnector(0));
    const Bytes saved = SaveModule(&m);
    std::unique_ptr<CInstCustom> back(LoadModule(saved, 157));
    const auto& children = back->GetContents().GetChildren();
    EXPECT_EQ(LinkedChildren(children[0]->GetInputConnector(0)), into);
    EXPECT_EQ(LinkedChildren(children[1]->GetOutputConnector(0)), outOf);
    // The link order at each connector survives more than 256 links, and saving again gives
    // identical bytes.
    EXPECT_EQ(SaveModule(back.get()), saved);
  }
}

// The saved point count byte matches the pairs that follow. It is capped at 255, a straight link
// adds one marker pair, and the record is 1 count byte, 4 bytes per pair and 8 more bytes.
TEST(SchematicRecords, LinkPointCountAlwaysMatchesThePairs) {
  struct Case {
    int points;
    bool straight;
    int count;
  };
  // 300 points save as 255 pairs; straight, the 255 include the marker. Two straight points give 2
  // + 1 = 3, and none give 0.
  for (const Case& c : {Case{300, false, 255}, Case{300, true, 255}, Case{2, true, 3}, Case{0, false, 0}}) {
    SCOPED_TRACE(c.points);
    CInstCustom m(1, nullptr, nullptr, 0, 0);
    CInst* a = m.AddChild(138, 1, 1);
    CInst* b = m.AddChild(139, 30, 1);
    CLink* link = m.ConnectChildren(a, b, 0, 0);
    for (int i = 0; i < c.points; ++i) link->Points().Add(i % 1000, 3);
    link->SetFlag(kLinkStraight, c.straight);
    const Bytes bytes = WriteAll([&](CArchive& ar) { link->SaveBin(ar); });
    ASSERT_EQ(bytes[0], c.count);
    EXPECT_EQ(bytes.size(), 1u + 4u * static_cast<size_t>(c.count) + 8u);
    if (c.straight) {
      EXPECT_EQ(bytes[1 + 4 * (c.count - 1)], 0x19);  // low byte of -999
    }

    CLink copy(&m);
    ReadAll(bytes, [&](CArchive& ar) { copy.LoadBin(ar, 157); });
    EXPECT_EQ(copy.HasFlag(kLinkStraight), c.straight);
    // Reading drops the marker pair again and sets the straight flag, so 255 straight pairs load
    // as 254 points.
    EXPECT_EQ(copy.GetPoints() ? copy.GetPoints()->GetCount() : 0, c.count - (c.straight ? 1 : 0));
    copy.Disconnect(false);
  }
}

TEST(SchematicRecords, PluginRunModesKeepTheMarkerButNoPoints) {
  SetRunMode(3);
  CInstCustom m(1, nullptr, nullptr, 0, 0);
  m.AddChild(138, 1, 1);
  m.AddChild(139, 30, 1);
  Rec r;
  // Two point pairs, the second marking the link straight, followed by the link's other fields.
  r.u8(2).u16(10).u16(12).u16(0xFC19).u16(0xFC19).u16(0).u8(0).u16(1).u8(0).u8(0).u8(0);
  CLink link(&m);
  ReadAll(r.b, [&](CArchive& ar) { link.LoadBin(ar, 157); });
  EXPECT_TRUE(link.HasFlag(kLinkStraight));
  // In run mode 3 the straight flag is kept but no points are saved, so the count byte is 0.
  EXPECT_EQ(WriteAll([&](CArchive& ar) { link.SaveBin(ar); })[0], 0);
  link.Disconnect(false);
  ResetRunStateForTests();
}

// Three levels with labels, zoom, view, a sync id, pinned properties and a straight bent link read
// back at the current version and save to the same bytes.
TEST(SchematicRecords, SeveralModuleLevelsRoundTripToTheSameBytes) {
  CSynth synth;
  auto* top = new CInstCustom(1, &synth, synth.GetRootModule(), 10, 10);
  synth.GetRootModule()->GetContents().AppendChild(top);
  top->SetLabel("top");
  top->SetZoom(2.0f);
  top->SetView(3.5f, -1.0f);
  CInst* in = top->AddChild(138, 2, 4);
  auto* inner = static_cast<CInstCustom*>(top->AddChild(1, 20, 4));
  CInst* out = top->AddChild(139, 50, 4);
  inner->SetLabel("inner");
  inner->SetSyncId(7);
  inner->SetPropertiesPinned(true);
  CInst* innerIn = inner->AddChild(138, 2, 2);
  auto* deepest = static_cast<CInstCustom*>(inner->AddChild(1, 10, 2));
  CInst* innerOut = inner->AddChild(139, 30, 2);
  CInst* deepIn = deepest->AddChild(138, 1, 1);
  CInst* deepOut = deepest->AddChild(139, 9, 1);
  deepest->ConnectChildren(deepIn, deepOut, 0, 0);
  deepest->RebuildModuleConnectors();
  CLink* bent = inner->ConnectChildren(innerIn, deepest, 0, 0);
  bent->Points().Add(5, 6);
  bent->SetFlag(kLinkStraight, true);
  inner->ConnectChildren(deepest, innerOut, 0, 0);
  inner->RebuildModuleConnectors();
  top->ConnectChildren(in, inner, 0, 0);
  top->ConnectChildren(inner, out, 0, 0);
  top->RebuildModuleConnectors();

  const Bytes first = SaveModule(top);
  auto* copy = new CInstCustom(1, &synth, synth.GetRootModule(), 0, 0);
  synth.GetRootModule()->GetContents().AppendChild(copy);
  ReadAll(first, [&](CArchive& ar) {
    uint16_t typeId;
    ar >> typeId;
    copy->LoadFromArchive(ar, GetSchematicVersion());
  });
  EXPECT_EQ(copy->GetLabel(), "top");
  EXPECT_EQ(copy->GetContents().GetLinks().size(), 2u);
  EXPECT_EQ(SaveModule(copy), first);
}

// While exporting, an excluded module is saved as the 0xFFFF placeholder and its link is left out,
// giving a link count of 0. Reading the export back leaves only the port.
TEST(SchematicRecords, ExportLeavesOutExcludedModulesAndTheirLinks) {
  CInstCustom m(1, nullptr, nullptr, 0, 0);
  CInst* in = m.AddChild(138, 1, 1);
  auto* excluded = static_cast<CInstCustom*>(m.AddChild(1, 10, 1));
  excluded->AddChild(138, 1, 1);
  excluded->RebuildModuleConnectors();
  excluded->SetExcluded(true);
  m.ConnectChildren(in, excluded, 0, 0);
  SetSchematicExporting(true);
  const Bytes bytes = WriteAll([&](CArchive& ar) { m.GetContents().Save(ar); });
  SetSchematicExporting(false);
  const Bytes port = WriteAll([&](CArchive& ar) { in->SaveToArchive(ar); });
  Rec expected;
  expected.u8(2).add(Rec{port}).u16(0xFFFF).u16(0);
  EXPECT_EQ(bytes, expected.b);

  CInstCustom back(1, nullptr, nullptr, 0, 0);
  ReadAll(bytes, [&](CArchive& ar) { back.GetContents().Load(ar, 157); });
  EXPECT_EQ(back.GetContents().GetChildCount(), 1u);
}

TEST(SchematicRecords, ExportedModuleLoadsIntoTheRootModule) {
  CSynth synth;
  const Bytes full = Resource(4549);
  Bytes record(full.begin() + 6, full.end());
  CInstCustom* m = nullptr;
  // LoadExportedModule appends the new module as the last child of the engine's root module.
  ReadAll(record, [&](CArchive& ar) { m = LoadExportedModule(synth, ar); });
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetParent(), synth.GetRootModule());
  EXPECT_EQ(synth.GetRootModule()->GetContents().GetChildren().back(), m);
  EXPECT_EQ(m->GetContents().GetChildCount(), 2u);
}

}  // namespace
