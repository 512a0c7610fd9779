// Wireless senders and receivers: records, receiver numbers, scope search, merging and stream
// code, and the index paths that name receivers in a saved schematic.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime_registry.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/inst_handle.h"
#include "model/link.h"
#include "model/module.h"
#include "model/records.h"
#include "model/stream_walk.h"
#include "asm/compiled_code.h"
#include "model/wireless.h"
#include "platform/archive.h"
#include "record_bytes.h"
#include "platform/diagnostics.h"
#include "platform/file.h"
#include "model/mouse_event.h"
#include "probe.h"

namespace {

// Type codes this file feeds to type setters and writes into byte records. Expected records embed
// these values, so changing one changes the bytes.
constexpr int kView = 7, kMono = 6, kPoly = 5, kStreamDouble = 45, kStreamBoolean = 44, kPreset = 27, kTemplate = 20;


// Returns the bytes SaveToArchive writes. A record starts with the component's type id, which is
// what World::Load reads first.
Bytes SaveRecord(CInst* c) {
  return WriteAll([&](CArchive& out) { c->SaveToArchive(out); });
}

// A schematic built through the component factory, in a module inside the engine's root module.
struct World {
  CSynth synth;
  CInstCustom* top;
  World() {
    // The factory becomes the component creator, so AddChild builds real sender and receiver
    // classes. The destructor clears it so nothing later keeps using it.
    SetComponentCreator(&ComponentFactory::Create);
    top = Module(synth.GetRootModule(), "top");
    // Message boxes are cleared, so Messages() returns only what this world's loads report.
    plat::ResetDiagnostics();
  }
  ~World() { SetComponentCreator(nullptr); }

  CInstCustom* Module(CInstCustom* in, const std::string& label) {
    // Type id 1 is cast to a module, which relies on AddChild building a module for that id.
    auto* m = static_cast<CInstCustom*>(in->AddChild(1, 10, 10));
    m->SetLabel(label);
    return m;
  }
  // Type id 401 is the plain sender by default. Input 0 is given the value type the sender
  // carries.
  CInstWirelessOut* Sender(CInstCustom* in, const std::string& label, int type = kFloat, int id = 401) {
    auto* s = static_cast<CInstWirelessOut*>(in->AddChild(id, 4, 4));
    s->SetLabel(label);
    s->SetInputType(0, type);
    return s;
  }
  CInstWirelessIn* Receiver(CInstCustom* in, const std::string& label, int type = kFloat) {
    auto* r = static_cast<CInstWirelessIn*>(in->AddChild(402, 30, 4));
    r->SetLabel(label);
    r->SetOutputType(0, type);
    return r;
  }
  // Reads a component record (type id first) into a new child of the module.
  CInst* Load(CInstCustom* in, const Bytes& bytes, int32_t version = 157) {
    // The memory file wraps a local copy, so the caller's bytes never pass to the archive.
    Bytes copy = bytes;
    CMemFile file(copy.data(), static_cast<unsigned>(copy.size()));
    CArchive ar(&file, CArchive::load);
    uint16_t id;
    // The type id read here picks the class through AddChild, and LoadFromArchive then reads the
    // rest under the given version, 157 by default.
    ar >> id;
    CInst* c = in->AddChild(id, 0, 0);
    c->LoadFromArchive(ar, version);
    return c;
  }
};

// Texts of the recorded message boxes, oldest first.
std::vector<std::string> Messages() {
  std::vector<std::string> texts;
  for (const auto& m : plat::RecordedMessageBoxes()) texts.push_back(m.text);
  return texts;
}

// ---- records ----

TEST(WirelessRecords, SenderAndReceiverWriteTheirPayloadsAndReadThemBack) {
  World w;
  CInstCustom* a = w.Module(w.top, "A");
  CInstWirelessOut* s = w.Sender(w.top, "gain");
  w.Module(a, "pad");
  CInstWirelessIn* r = w.Receiver(a, "gain");
  s->UpdateReceivers();
  ASSERT_EQ(s->GetReceivers(), std::vector<CInstWirelessIn*>{r});
  r->SetReceiverNumber(7);

  // Sender: type, flags, one path (the receiver is child 1 of A, A child 0 of top).
  Rec sender;
  // The record has id, x, y and label, then type, flags, a path count of 1, a path length of 2 and
  // the entries 1 then 0. Entries run from the receiver upward, its index in A before A's index in
  // top.
  sender.u16(401).u16(4).u16(4).str("gain").i32(kFloat).u8(1).i32(1).i32(2).i32(1).i32(0);
  EXPECT_EQ(SaveRecord(s), sender.b);
  Rec receiver;
  // A receiver writes its type and flags as single bytes, then its 16-bit receiver number.
  receiver.u16(402).u16(30).u16(4).str("gain").u8(kFloat).u8(1).u16(7);
  EXPECT_EQ(SaveRecord(r), receiver.b);

  auto* s2 = static_cast<CInstWirelessOut*>(w.Load(w.top, sender.b));
  EXPECT_EQ(s2->GetInputType(), kFloat);
  EXPECT_EQ(s2->GetFlags(), 1);
  // The stored path reads back as {1, 0}, exactly the entries written.
  EXPECT_EQ(s2->GetStoredPaths(), (std::vector<std::vector<int32_t>>{{1, 0}}));
  // Saved before its paths are resolved, the sender keeps the paths it was read with.
  EXPECT_EQ(SaveRecord(s2), sender.b);
  auto* r2 = static_cast<CInstWirelessIn*>(w.Load(a, receiver.b));
  EXPECT_EQ(r2->GetOutputType(), kFloat);
  // Read outside a plug-in build, a receiver sorts after the receivers already there.
  EXPECT_EQ(r2->GetReceiverNumber(), 10007);
  // A rematch replaces the stored paths with the receivers it found.
  s2->UpdateReceivers();
  EXPECT_TRUE(s2->GetStoredPaths().empty());
  // The rematch finds both receivers in A. r, numbered 7, comes before r2, numbered 10007.
  EXPECT_EQ(s2->GetReceivers(), (std::vector<CInstWirelessIn*>{r, r2}));
}

TEST(WirelessRecords, OlderRecordsAndLegacyIds) {
  struct Case {
    const char* what;
    int id;
    int32_t version;
    Rec payload;
    int type;
    unsigned flags;
    int16_t number;  // receivers only
  };
  const Case cases[] = {
      {"View sender id, no payload", 187, 157, Rec{}, kView, 0, 0},
      {"Preset sender id, no payload", 202, 157, Rec{}, kPreset, 0, 0},
      {"View receiver id, no payload", 188, 157, Rec{}, kView, 0, 20000},
      {"Preset receiver id, no payload", 203, 157, Rec{}, kPreset, 0, 20000},
      {"old type numbers", 401, 157, Rec{}.i32(26).u8(1).i32(0), kPoly, 1, 0},
      {"flags below version 60", 401, 59, Rec{}.i32(10).u8(9), kFloatArray, 1, 0},
      {"no paths below version 101", 401, 100, Rec{}.i32(kFloat).u8(1), kFloat, 1, 0},
      {"receiver without number below 58", 402, 57, Rec{}.u8(19).u8(4), 0, 1, 30000},
      {"receiver number from 58", 402, 58, Rec{}.u8(kFloat).u8(1).u16(3), kFloat, 1, 10003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    Rec record;
    record.u16(static_cast<unsigned>(c.id));
    // Records below version 121 hold the position as two single bytes. From 121 on it is two
    // 16-bit values.
    if (c.version < 121) {
      record.u8(1).u8(1);
    } else {
      record.u16(1).u16(1);
    }
    record.str("x");
    // The payload follows the label, exactly as the type-specific loader reads it.
    record.b.insert(record.b.end(), c.payload.b.begin(), c.payload.b.end());
    CInst* back = w.Load(w.top, record.b, c.version);
    const bool sender = c.id == 401 || c.id == 187 || c.id == 202;
    if (sender) {
      auto* s = dynamic_cast<CInstWirelessOut*>(back);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->GetInputType(), c.type);
      EXPECT_EQ(s->GetFlags(), c.flags);
      // Whatever legacy id a sender was read under, it saves under 401. Only the low byte is
      // compared here.
      EXPECT_EQ(SaveRecord(s)[0], 401 & 0xFF);  // saved under the id it bears
    } else {
      auto* r = dynamic_cast<CInstWirelessIn*>(back);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->GetOutputType(), c.type);
      EXPECT_EQ(r->GetFlags(), c.flags);
      EXPECT_EQ(r->GetReceiverNumber(), c.number);
      const Bytes saved = SaveRecord(r);
      // Receivers likewise save under 402, checked as a little-endian 16-bit id.
      EXPECT_EQ(saved[0] | (saved[1] << 8), 402);
    }
  }
}

TEST(WirelessRecords, DamagedPathCountsNeitherReserveNorReadPastTheData) {
  World w;
  auto record = [](Rec paths) {
    Rec r;
    r.u16(401).u16(1).u16(1).str("x").i32(kFloat).u8(1);
    r.b.insert(r.b.end(), paths.b.begin(), paths.b.end());
    return r.b;
  };
  // Counts below 1 read as none; a path of length 0 or less is skipped.
  auto* s = static_cast<CInstWirelessOut*>(w.Load(w.top, record(Rec{}.i32(-5))));
  EXPECT_TRUE(s->GetStoredPaths().empty());
  // Count 3 gives three paths: length 0 and length -7 are skipped, and a path of length 1 keeps
  // its single entry 4.
  s = static_cast<CInstWirelessOut*>(w.Load(w.top, record(Rec{}.i32(3).i32(0).i32(-7).i32(1).i32(4))));
  EXPECT_EQ(s->GetStoredPaths(), (std::vector<std::vector<int32_t>>{{4}}));
  // Huge counts over short data end in the archive's end-of-file error.
  for (const Rec& paths : {Rec{}.i32(INT32_MAX), Rec{}.i32(1).i32(INT32_MAX).i32(1), Rec{}.i32(2).i32(1)}) {
    EXPECT_THROW(w.Load(w.top, record(paths)), CArchiveException);
  }
}

TEST(WirelessRecords, AStalePathShowsWhyAndTheSenderSearchesInstead) {
  World w;
  CInstCustom* a = w.Module(w.top, "A");
  w.Module(a, "pad");
  CInstWirelessIn* r = w.Receiver(a, "gain");
  // One path leads past A's children, the other to the module "pad".
  Rec record;
  // Count 2. Path one is length 2 with entries 5, 0: A has no child 5. Path two is length 2 with
  // entries 0, 0: A's child 0 is the module "pad", not a receiver.
  record.u16(401).u16(1).u16(1).str("gain").i32(kFloat).u8(1).i32(2).i32(2).i32(5).i32(0).i32(2).i32(0).i32(0);
  auto* s = static_cast<CInstWirelessOut*>(w.Load(w.top, record.b));
  ASSERT_EQ(s->GetStoredPaths().size(), 2u);
  s->ResolveStoredReceivers();
  // One message per failed path, in path order. The first names the sender by its own path, and
  // the second by the component that was found instead.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Error: loading wireless - could not find wireless input for \\top\\gain",
                            "Error: loading wireless - found non wireless in - Type=1, Path:[noname]\\top\\A\\pad",
                        }));
  // Once the stored paths fail, the sender drops them and falls back to the scope search, which
  // finds r.
  EXPECT_TRUE(s->GetStoredPaths().empty());
  EXPECT_EQ(s->GetReceivers(), std::vector<CInstWirelessIn*>{r});
  EXPECT_EQ(r->GetSenders(), std::vector<CInstWirelessOut*>{s});

  // A sender without a label says so without a path.
  plat::ResetDiagnostics();
  Rec unnamed;
  // One path of length 1 with entry 9, which leads nowhere. With an empty label the message ends
  // without a path.
  unnamed.u16(401).u16(1).u16(1).str("").i32(kFloat).u8(1).i32(1).i32(1).i32(9);
  static_cast<CInstWirelessOut*>(w.Load(w.top, unnamed.b))->ResolveStoredReceivers();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Error: loading wireless - could not find wireless input"});
}

TEST(WirelessReceiverNumbers, OffsetsSaturateInsteadOfWrapping) {
  EXPECT_EQ(AddToReceiverNumber(5, 10000), 10005);
  // 25000 + 10000 = 35000, which is above the 16-bit maximum, so the sum is held at 32767.
  EXPECT_EQ(AddToReceiverNumber(25000, 10000), 32767);
  EXPECT_EQ(AddToReceiverNumber(10005, 30000), 32767);
  // Going down, the sum stops at the 16-bit minimum instead of wrapping around to the top.
  EXPECT_EQ(AddToReceiverNumber(-32768, -1), -32768);

  // A duplicated receiver sorts after the existing ones of its View sender at the next rematch.
  World w;
  CInstCustom* a = w.Module(w.top, "A");
  CInstWirelessOut* s = w.Sender(w.top, "v", kView);
  CInstWirelessIn* first = w.Receiver(a, "v", kView);
  CInstWirelessIn* second = w.Receiver(a, "v", kView);
  s->UpdateReceivers();
  ASSERT_EQ(s->GetReceivers(), (std::vector<CInstWirelessIn*>{first, second}));
  EXPECT_EQ(first->GetReceiverNumber(), 0);
  EXPECT_EQ(second->GetReceiverNumber(), 1);
  auto* copy = static_cast<CInstWirelessIn*>(first->Duplicate(a));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetReceiverNumber(), 32767);  // 0 + 10000 + 30000, held at the top
  s->UpdateReceivers();
  EXPECT_EQ(s->GetReceivers(), (std::vector<CInstWirelessIn*>{first, second, copy}));
  // The rematch renumbers by position in the sender's list, so the copy becomes 2 after first (0)
  // and second (1).
  EXPECT_EQ(copy->GetReceiverNumber(), 2);
  EXPECT_TRUE(IsFirstWirelessReceiver(first));
  EXPECT_TRUE(s->IsLastReceiver(copy));
  // The editor's reordering of front-panel items.
  s->MoveReceiver(copy, 0);
  EXPECT_EQ(s->GetReceivers(), (std::vector<CInstWirelessIn*>{copy, first, second}));
  EXPECT_EQ(second->GetReceiverNumber(), 2);
  s->MoveReceiver(copy, 3);  // outside the list: nothing
  EXPECT_EQ(copy->GetReceiverNumber(), 0);
}

// ---- scope ----

std::vector<CInstWirelessIn*> Served(CInstWirelessOut* s) {
  s->UpdateReceivers();
  return s->GetReceivers();
}
using Receivers = std::vector<CInstWirelessIn*>;

TEST(WirelessScope, ASenderServesTheSubModulesOfItsModule) {
  World w;
  CInstCustom* a = w.Module(w.top, "A");
  CInstCustom* deep = w.Module(w.Module(a, "B"), "C");
  CInstWirelessOut* s = w.Sender(w.top, "gain");
  w.Receiver(w.top, "gain");  // same module: never connected
  CInstWirelessIn* inA = w.Receiver(a, "gain");
  CInstWirelessIn* inDeep = w.Receiver(deep, "gain");
  w.Receiver(a, "Gain");            // labels compare with case
  w.Receiver(a, "gain", kInt);      // another type
  // The receiver in C, three levels down, is found before inA, because the search goes depth first
  // through the children in order.
  EXPECT_EQ(Served(s), (Receivers{inDeep, inA}));  // depth first in child order
  EXPECT_EQ(inA->GetSenders(), std::vector<CInstWirelessOut*>{s});
}

// A receiver is served by the closest sender in an enclosing module. inB lies inside A, which has
// its own sender.
TEST(WirelessScope, TheNearestEnclosingSenderWins) {
  World w;
  CInstCustom* a = w.Module(w.top, "A");
  CInstCustom* b = w.Module(a, "B");
  CInstWirelessOut* outer = w.Sender(w.top, "gain");
  CInstWirelessOut* inner = w.Sender(a, "gain");
  CInstWirelessIn* inA = w.Receiver(a, "gain");
  CInstWirelessIn* inB = w.Receiver(b, "gain");
  EXPECT_EQ(Served(outer), Receivers{inA});
  EXPECT_EQ(Served(inner), Receivers{inB});
  // A second matching sender beside the outer one serves the same scope.
  CInstWirelessOut* twin = w.Sender(w.top, "gain");
  EXPECT_EQ(Served(twin), Receivers{inA});
  // inA lists its senders in the order they were created beside it.
  EXPECT_EQ(inA->GetSenders(), (std::vector<CInstWirelessOut*>{outer, twin}));
}

// Type id 419 builds the module-level sender. Placed in A, it serves the other sub-modules of A's
// parent B and everything inside them, but neither B's own receivers nor A's.
TEST(WirelessScope, AModuleLevelSenderServesTheOtherSubModulesAroundItsModule) {
  World w;
  CInstCustom* b = w.Module(w.top, "B");
  CInstCustom* a = w.Module(b, "A");
  CInstCustom* c = w.Module(b, "C");
  CInstWirelessOut* level = w.Sender(a, "gain", kFloat, 419);
  EXPECT_TRUE(level->IsModuleLevel());
  EXPECT_TRUE(a->HasModuleWirelessSender());
  CInstWirelessIn* inB = w.Receiver(b, "gain");
  CInstWirelessIn* inA = w.Receiver(a, "gain");
  CInstWirelessIn* inC = w.Receiver(c, "gain");
  CInstWirelessIn* inCC = w.Receiver(w.Module(c, "CC"), "gain");
  EXPECT_EQ(Served(level), (Receivers{inC, inCC}));
  // An outer sender keeps B's own receiver and A's inside, and leaves C to the module-level one.
  CInstWirelessOut* outer = w.Sender(w.top, "gain");
  EXPECT_EQ(Served(outer), (Receivers{inA, inB}));
  EXPECT_EQ(inC->GetSenders(), std::vector<CInstWirelessOut*>{level});
}

TEST(WirelessScope, RematchFollowsEditsAndDropsWhatNoLongerMatches) {
  World w;
  CInstCustom* a = w.Module(w.top, "A");
  CInstWirelessOut* s = w.Sender(w.top, "gain");
  CInstWirelessIn* r = w.Receiver(a, "gain");
  // A new receiver: the module finds its senders.
  a->MatchWirelessReceivers(r, r->GetOutputType(), r->GetLabel());
  EXPECT_EQ(s->GetReceivers(), Receivers{r});
  // Relabelled: it drops the sender.
  r->SetLabel("level");
  // After the relabel the same call unlinks both sides, as the label no longer matches.
  a->MatchWirelessReceivers(r, r->GetOutputType(), r->GetLabel());
  EXPECT_TRUE(s->GetReceivers().empty());
  EXPECT_TRUE(r->GetSenders().empty());
  // A module dropped in with unconnected receivers inside.
  CInstCustom* dropped = w.Module(w.top, "dropped");
  CInstWirelessIn* inside = w.Receiver(dropped, "gain");
  std::vector<CInstWirelessIn*> unconnected;
  dropped->CollectUnconnectedReceivers(unconnected);
  EXPECT_EQ(unconnected, Receivers{inside});
  // Type -1 and an empty label pass a whole module, which matches every unconnected receiver
  // inside it.
  w.top->MatchWirelessReceivers(dropped, -1, "");
  EXPECT_EQ(s->GetReceivers(), Receivers{inside});
  // A new sender: matching senders around it and the new one rematch.
  CInstWirelessOut* level = w.Sender(w.top, "level");
  w.top->MatchWirelessReceivers(level, level->GetInputType(), level->GetLabel());
  EXPECT_EQ(level->GetReceivers(), Receivers{r});
  // Outside a plug-in build a receiver refuses a sender that does not match; while the engine
  // builds one it trusts the stored paths.
  EXPECT_FALSE(r->AddSender(s));
  w.synth.SetCollecting(true);
  EXPECT_TRUE(r->AddSender(s));
  w.synth.SetCollecting(false);
  // The whole tree at once.
  r->RemoveSender(s);
  // A tree-wide refresh rebuilds both links: inside back to s, and r, now labelled "level", to the
  // new sender.
  w.top->RefreshWirelessTree();
  EXPECT_EQ(s->GetReceivers(), Receivers{inside});
  EXPECT_EQ(level->GetReceivers(), Receivers{r});
}

TEST(WirelessScope, RemovalAndReinsertionLeaveAndRejoin) {
  World w;
  CInstCustom* a = w.Module(w.top, "A");
  CInstWirelessOut* s = w.Sender(w.top, "v", kView);
  CInstWirelessIn* r1 = w.Receiver(a, "v", kView);
  CInstWirelessIn* r2 = w.Receiver(a, "v", kView);
  s->UpdateReceivers();
  ASSERT_EQ(w.synth.GetWirelessSenders(), std::vector<CInstWirelessOut*>{s});

  r1->Deactivate();
  EXPECT_EQ(s->GetReceivers(), Receivers{r2});
  EXPECT_EQ(r1->GetSenders(), std::vector<CInstWirelessOut*>{s});  // kept for the way back
  r1->Activate();
  EXPECT_EQ(s->GetReceivers(), (Receivers{r1, r2}));  // back at its number

  // A deactivated sender leaves the engine's sender list and clears itself from its receivers'
  // lists, unlike the receiver kept above.
  s->Deactivate();
  EXPECT_TRUE(w.synth.GetWirelessSenders().empty());
  EXPECT_TRUE(r1->GetSenders().empty());
  s->Activate();
  EXPECT_EQ(w.synth.GetWirelessSenders(), std::vector<CInstWirelessOut*>{s});

  // Deleting either side leaves no pointer behind.
  s->UpdateReceivers();
  a->GetContents().RemoveChild(r2);
  delete r2;
  // Deleting a receiver removes it from its sender's list.
  EXPECT_EQ(s->GetReceivers(), Receivers{r1});
  w.top->GetContents().RemoveChild(s);
  delete s;
  // Deleting a sender clears it from its receivers and from the engine list.
  EXPECT_TRUE(r1->GetSenders().empty());
  EXPECT_TRUE(w.synth.GetWirelessSenders().empty());

  // A receiver taken out while its sender is deleted comes back without it.
  CInstWirelessOut* again = w.Sender(w.top, "v", kView);
  again->UpdateReceivers();
  // Here the receiver is out of the schematic when its sender is deleted, and reinsertion must not
  // restore a link to freed memory.
  a->GetContents().RemoveChild(r1);
  w.top->GetContents().RemoveChild(again);
  delete again;
  a->GetContents().InsertChild(r1);
  EXPECT_TRUE(r1->GetSenders().empty());
  // Taken out together and put back receiver first: the connection returns.
  CInstWirelessOut* third = w.Sender(w.top, "v", kView);
  third->UpdateReceivers();
  a->GetContents().RemoveChild(r1);
  w.top->GetContents().RemoveChild(third);
  a->GetContents().InsertChild(r1);
  w.top->GetContents().InsertChild(third);
  // With the receiver back first, inserting the sender rematches and the link reappears on both
  // sides.
  EXPECT_EQ(third->GetReceivers(), Receivers{r1});
  EXPECT_EQ(r1->GetSenders(), std::vector<CInstWirelessOut*>{third});
}

// ---- types ----

TEST(WirelessTypes, AReceiverResolvesStreamTypesByItsFamilyAndPassesThemToItsSenders) {
  // Each row holds the type both sides start with, the type asked for through the receiver, and
  // the type both must end up with.
  struct Case {
    int type;  // of both, set through the type setters
    int32_t asked;
    int receiver;
  } cases[] = {
      {kStream, kMono, kMono},     {kStream, 0, kStream},           {kStreamBoolean, kPoly, 25},
      {kStreamBoolean, kMono, 31}, {kStreamBoolean, kFloat, 44},    {kStreamDouble, kPoly, 46},
      {kStreamDouble, kMono, 47},  {kStreamDouble, 28, 48},         {kStreamDouble, 47, 47},
      {kStreamDouble, kInt, 45},   {kFloat, kMono, kFloat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " asked " << c.asked);
    World w;
    CInstWirelessOut* s = w.Sender(w.top, "x", c.type);
    CInstWirelessIn* r = w.Receiver(w.Module(w.top, "A"), "x", c.type);
    s->UpdateReceivers();
    ASSERT_EQ(r->GetSenders().size(), 1u);
    // The request goes through the receiver's output. The resolved type is passed on to every
    // sender, so both getters must agree.
    r->R2L_SetInOutType(w.synth.NewEventStamp(), c.asked, 0);
    EXPECT_EQ(r->GetOutputType(), c.receiver);
    EXPECT_EQ(s->GetInputType(), c.receiver);
  }
}

TEST(WirelessTypes, TemplatesFollowTheirLinksAndCopiesKeepTheirFamily) {
  World w;
  CInstCustom* a = w.Module(w.top, "A");
  // A template sender takes the type of what feeds it; a front panel gives it its label.
  auto* panel = new CInst(1192, nullptr, w.top, 0, 0);
  w.top->GetContents().AppendChild(panel);
  CInstWirelessOut* s = w.Sender(w.top, "", kTemplate);
  EXPECT_TRUE(s->IsInputTemplate(0));
  CLink* link = w.top->ConnectChildren(panel, s, 0, 0);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(s->GetInputType(), kView);
  EXPECT_EQ(s->GetLabel(), "Properties");
  link->Delete();
  // After the link is deleted, a links-changed pass sends the template input back to untyped.
  s->Inputs()[0]->OnLinksChanged();
  EXPECT_EQ(s->GetInputType(), kTemplate);  // still untyped

  // Generic stream types set the family bit; copies go back to the generic type of the family.
  CInstWirelessOut* stream = w.Sender(w.top, "st", kStream);
  // A generic stream type sets both the typed flag and the float-stream flag.
  EXPECT_EQ(stream->GetFlags(), kPortTyped | kPortFloatStream);
  stream->R2L_SetInOutType(w.synth.NewEventStamp(), kMono, 0);
  EXPECT_EQ(stream->GetInputType(), kMono);
  EXPECT_TRUE(stream->IsInputStream(0));
  auto* copy = static_cast<CInstWirelessOut*>(stream->Duplicate(w.top));
  // The original now carries kMono, yet its copy returns to kStream, the generic type of its
  // family.
  EXPECT_EQ(copy->GetInputType(), kStream);
  auto* fixed = static_cast<CInstWirelessOut*>(w.Sender(w.top, "f", kMono)->Duplicate(w.top));
  EXPECT_EQ(fixed->GetInputType(), kMono);
  // A sender created with a concrete stream type is fixed, so its copy keeps that type.
  EXPECT_TRUE(fixed->IsFixedStream());
  auto* generic = static_cast<CInstWirelessOut*>(s->Duplicate(w.top));
  EXPECT_EQ(generic->GetInputType(), kTemplate);

  CInstWirelessIn* r = w.Receiver(a, "st", kStream);
  EXPECT_EQ(r->GetFlags(), kPortTyped | kPortFloatStream);
  auto* rcopy = static_cast<CInstWirelessIn*>(r->Duplicate(a));
  EXPECT_EQ(rcopy->GetOutputType(), kStream);
  auto* rint = static_cast<CInstWirelessIn*>(w.Receiver(a, "i", kInt)->Duplicate(a));
  EXPECT_EQ(rint->GetOutputType(), kInt);
}

TEST(WirelessTypes, TheRefreshPassTriggersValueLinksWithTheViewHeld) {
  World w;
  CInstCustom* a = w.Module(w.top, "A");
  CInstWirelessOut* s = w.Sender(w.top, "x", kFloat);
  CInstWirelessIn* r = w.Receiver(a, "x", kFloat);
  Probe* d = new Probe(a, {kFloat}, {});
  a->ConnectChildren(r, d, 0, 0);
  s->UpdateReceivers();
  std::vector<int32_t> holds;
  // Records the engine's refresh suspension count at each trigger, which shows whether the view
  // was held.
  d->onTrigger = [&](int32_t, int16_t) { holds.push_back(w.synth.GetRefreshSuspensionCount()); };
  s->ReLinkStreamInputsGuarded();
  r->ReLinkStreamInputsGuarded();
  // Both relinks triggered the probe once with the hold at 1, and the hold is released afterwards.
  EXPECT_EQ(holds, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(w.synth.GetRefreshSuspensionCount(), 0);
  // Streams and View links are not refreshed this way.
  CInstWirelessOut* view = w.Sender(w.top, "v", kView);
  CInstWirelessIn* rv = w.Receiver(a, "v", kView);
  Probe* dv = new Probe(a, {kView}, {});
  a->ConnectChildren(rv, dv, 0, 0);
  view->UpdateReceivers();
  dv->triggers.clear();
  // The same relinks on a View pair trigger nothing.
  view->ReLinkStreamInputsGuarded();
  rv->ReLinkStreamInputsGuarded();
  EXPECT_TRUE(dv->triggers.empty());
}

// ---- forwarding and merging ----

struct TwoSenders : World {
  // Two probes feed two senders with the same label and type. Both senders match the one receiver
  // in A.
  CInstCustom* a;
  CInstWirelessOut* s1;
  CInstWirelessOut* s2;
  Probe* v1;
  Probe* v2;
  CInstWirelessIn* r;
  explicit TwoSenders(int type) {
    a = Module(top, "A");
    v1 = new Probe(top, {}, {type});
    v2 = new Probe(top, {}, {type});
    s1 = Sender(top, "x", type);
    s2 = Sender(top, "x", type);
    top->ConnectChildren(v1, s1, 0, 0);
    top->ConnectChildren(v2, s2, 0, 0);
    r = Receiver(a, "x", type);
    s1->UpdateReceivers();
    s2->UpdateReceivers();
  }
  CConnectorOut* Out() { return r->Outputs()[0]; }
};

TEST(WirelessMerge, SeveralSendersCombineByValueType) {
  {
    TwoSenders f(kFloat);
    ASSERT_EQ(f.r->GetSenders().size(), 2u);
    f.v1->floatValue = 1.5f;
    f.v2->floatValue = 2.0f;
    // Float values add: 1.5 + 2.0 = 3.5.
    EXPECT_FLOAT_EQ(f.Out()->R2L_GetFloat(f.synth.NewEventStamp()), 3.5f);
  }
  {
    TwoSenders f(kString);
    f.v1->stringValue = "ab";
    f.v2->stringValue = "cd";
    std::string text;
    f.Out()->R2L_GetString(text, f.synth.NewEventStamp());
    EXPECT_EQ(text, "abcd");
  }
  {
    TwoSenders f(kFloatArray);
    f.v1->hasFloats = f.v2->hasFloats = true;
    f.v1->floats = {1, 2};
    f.v2->floats = {10, 20, 30};
    const CFloatArray* sum = f.Out()->R2L_GetFloatArray(f.synth.NewEventStamp());
    ASSERT_NE(sum, nullptr);
    // Float arrays add element by element, and the longer array's extra element passes through:
    // {1, 2} + {10, 20, 30} = {11, 22, 30}.
    EXPECT_EQ(*sum, (CFloatArray{11, 22, 30}));
    EXPECT_EQ(sum, &f.r->GetStreamMerge()->floats);  // kept by the receiver
  }
  {
    TwoSenders f(kStringArray);
    f.v1->hasStrings = f.v2->hasStrings = true;
    f.v1->strings = {"a"};
    f.v2->strings = {"b", "c"};
    // String arrays join element by element: "a" + "b" gives "ab", and "c" stands alone.
    EXPECT_EQ(*f.Out()->R2L_GetStringArray(f.synth.NewEventStamp()), (CStringArray{"ab", "c"}));
  }
  {
    TwoSenders f(kBoolean);
    f.v2->boolValue = true;
    // Only the second sender is true, and the merged boolean is true.
    EXPECT_TRUE(f.Out()->R2L_GetBoolean(f.synth.NewEventStamp()));
  }
  {
    TwoSenders f(kInt);
    f.v1->intValue = 3;
    f.v2->intValue = 4;
    // Integers add: 3 + 4 = 7.
    EXPECT_EQ(f.Out()->R2L_GetInt(f.synth.NewEventStamp()), 7);
  }
  // Without a sender every pull answers its neutral value.
  World w;
  CInstWirelessIn* lonely = w.Receiver(w.Module(w.top, "A"), "x", kFloatArray);
  const int32_t stamp = w.synth.NewEventStamp();
  // With no sender there is no array, and the float, boolean and offset pulls answer zero or
  // false.
  EXPECT_EQ(lonely->R2L_GetFloatArray(stamp, 0), nullptr);
  EXPECT_EQ(lonely->R2L_GetFloat(stamp, 0), 0.0f);
  EXPECT_FALSE(lonely->R2L_GetBoolean(stamp, 0));
  std::string text = "old";
  // The string pull overwrites what the caller had, leaving it empty instead of "old".
  lonely->R2L_GetString(text, stamp, 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(lonely->R2L_GetOffset(stamp, 0), 0);
}

TEST(WirelessForwarding, AComponentThatDeletesTheSenderInItsTriggerEndsThePushSafely) {
  World w;
  CInstCustom* a = w.Module(w.top, "A");
  Probe* source = new Probe(w.top, {}, {kTrigger});
  CInstWirelessOut* s = w.Sender(w.top, "t", kTrigger);
  w.top->ConnectChildren(source, s, 0, 0);
  CInstWirelessIn* r1 = w.Receiver(a, "t", kTrigger);
  CInstWirelessIn* r2 = w.Receiver(a, "t", kTrigger);
  Probe* deleter = new Probe(a, {kTrigger}, {});
  Probe* witness = new Probe(a, {kTrigger}, {});
  a->ConnectChildren(r1, deleter, 0, 0);
  a->ConnectChildren(r2, witness, 0, 0);
  s->UpdateReceivers();
  bool deleted = false;
  deleter->onTrigger = [&](int32_t, int16_t) {
    // The exchange makes the deletion run only on the first trigger, so the delete statement below
    // cannot run twice.
    if (std::exchange(deleted, true)) return;
    w.top->GetContents().RemoveChild(s);
    delete s;
  };
  witness->triggers.clear();
  source->Out(0)->L2R_TriggerId(51);
  EXPECT_TRUE(deleted);
  // Once the sender is gone, the push must not continue, so the second receiver's probe never sees
  // stamp 51.
  for (const Probe::Hit& h : witness->triggers) EXPECT_NE(h.stamp, 51);
  // The deleted sender is also gone from the receiver that never got the push.
  EXPECT_TRUE(r2->GetSenders().empty());
}

TEST(WirelessForwarding, PushesLeaveFromEveryReceiverMouseEventsFromTheFront) {
  World w;
  CInstCustom* a = w.Module(w.top, "A");
  CInstWirelessOut* s = w.Sender(w.top, "t", kTrigger);
  CInstWirelessIn* r1 = w.Receiver(a, "t", kTrigger);
  CInstWirelessIn* r2 = w.Receiver(a, "t", kTrigger);
  Probe* d1 = new Probe(a, {kTrigger}, {});
  Probe* d2 = new Probe(a, {kTrigger}, {});
  a->ConnectChildren(r1, d1, 0, 0);
  a->ConnectChildren(r2, d2, 0, 0);
  s->UpdateReceivers();
  d1->triggers.clear();
  std::vector<Probe*> order;
  d1->onTrigger = [&](int32_t, int16_t) { order.push_back(d1); };
  d2->onTrigger = [&](int32_t, int16_t) { order.push_back(d2); };
  // A push on the sender's input reaches the receivers in list order, so d1 comes before d2.
  s->Inputs()[0]->L2R_TriggerId(41);
  EXPECT_EQ(order, (std::vector<Probe*>{d1, d2}));
  EXPECT_EQ(d1->triggers[0].stamp, 41);

  // Mouse events run from the front (the last receiver) to the back.
  order.clear();
  d1->onMouse = [&] { order.push_back(d1); };
  d2->onMouse = [&] { order.push_back(d2); };
  CMouseEvent event;
  s->L2R_Mouse(42, event, 0);
  // Mouse events visit the receivers in reverse, so the last receiver is asked first.
  EXPECT_EQ(order, (std::vector<Probe*>{d2, d1}));
  // The sender answers no input type of its own and appends itself once per stamp.
  EXPECT_EQ(s->L2R_GetInputType(43, 0), 0);
  std::vector<CInstWirelessOut*> found;
  s->L2R_GetWirelessOuts(44, found, 0);
  s->L2R_GetWirelessOuts(44, found, 0);
  EXPECT_EQ(found, std::vector<CInstWirelessOut*>{s});
}

// ---- stream code ----

// A stream component whose output takes 16 bytes and records the passes that reach it.
class StreamSource : public Probe {
 public:
  StreamSource(CInstCustom* parent, int type) : Probe(parent, {}, {type}) {}
  void R2L_AllocateOffsets(int32_t, int32_t& offset, int16_t) override {
    m_offset = offset;
    offset += 16;
  }
  int32_t R2L_GetOffset(int32_t, int16_t) override { return m_offset; }
  void R2L_Compile(int32_t, int32_t stage, uint8_t*, int32_t&, int16_t) override { ++compiles[stage]; }
  void R2L_InitData(int32_t stamp, CSoundProcess*, int16_t) override { initData.push_back(stamp); }
  void R2L_InitSound(int32_t stamp, CPolyVoiceSetup*, int16_t) override { initSound.push_back(stamp); }
  void R2L_BusAllocateOffsets(const std::string&, int32_t, int32_t& offset, int16_t) override {
    m_offset = offset;
    offset += 32;
  }
  void R2L_BusGetNames(int32_t, CStringArray& names, int16_t) override {
    names.insert(names.end(), members.begin(), members.end());
  }
  int32_t R2L_BusGetOffset(const std::string&, int32_t, int16_t) override { return m_offset; }

  int32_t m_offset = 0;
  int compiles[4] = {};
  std::vector<int32_t> initData, initSound;
  CStringArray members;
};

// Stands in for the stream snippet builder. It records each read, add and store with its type,
// offset and scratch value, and returns code that writes the call's marker letter into every stage
// buffer, so the emitted bytes show the call order.
class RecordingSnippets : public IStreamSnippets {
 public:
  struct Call {
    char kind;
    int32_t type, offset, scratch;
    bool operator==(const Call&) const = default;
  };
  // Source and target types must match for every read the receiver asks for.
  std::unique_ptr<CCompiledCode> LinkRead(int32_t s, int32_t t, int32_t o, int32_t scratch) override {
    EXPECT_EQ(s, t);
    calls.push_back({'R', t, o, scratch});
    return Code('R');
  }
  std::unique_ptr<CCompiledCode> LinkAdd(int32_t s, int32_t t, int32_t o, int32_t scratch) override {
    EXPECT_EQ(s, t);
    calls.push_back({'A', t, o, scratch});
    return Code('A');
  }
  std::unique_ptr<CCompiledCode> LinkStore(int32_t t, int32_t o) override {
    calls.push_back({'S', t, o, 0});
    return Code('S');
  }
  static std::unique_ptr<CCompiledCode> Code(char marker) {
    auto code = std::make_unique<CCompiledCode>();
    for (int stage = 0; stage < CCompiledCode::kStageBuffers; ++stage) {
      code->SetStage(stage);
      code->EmitByte(static_cast<uint8_t>(marker));
    }
    return code;
  }
  std::vector<Call> calls;
};

// One or two senders share the label, fed by v1 and v2 in turn. The recorder is installed as the
// snippet builder for the fixture's lifetime.
struct StreamSenders : World {
  CInstCustom* a;
  StreamSource* v1;
  StreamSource* v2;
  CInstWirelessIn* r;
  RecordingSnippets recorder;
  explicit StreamSenders(int type, int senders = 2) {
    a = Module(top, "A");
    v1 = new StreamSource(top, type);
    v2 = new StreamSource(top, type);
    r = Receiver(a, "s", type);
    for (int i = 0; i < senders; ++i) {
      CInstWirelessOut* s = Sender(top, "s", type);
      top->ConnectChildren(i == 0 ? v1 : v2, s, 0, 0);
      s->UpdateReceivers();
    }
    SetStreamSnippetsForTests(&recorder);
  }
  ~StreamSenders() { SetStreamSnippetsForTests(nullptr); }
  int32_t Stamp() { return synth.NewEventStamp(); }
};

TEST(WirelessStream, AReceiverWithSeveralSendersSumsThemIntoASlotOfItsValueSize) {
  struct Case {
    int type;
    int32_t slot;
  } cases[] = {{kStream, 16}, {kStreamBoolean, 16}, {kStreamDouble, 32}, {kMono, 16}, {47, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    StreamSenders f(c.type);
    ASSERT_EQ(f.r->GetSenders().size(), 2u);
    EXPECT_EQ(CInstWirelessIn::StreamSlotBytes(c.type), c.slot);
    int32_t offset = 1000;
    const int32_t pass = f.Stamp();
    // The first pass, through the output connector, lays out the slot and the sources. The second
    // call with the same pass stamp changes nothing.
    f.r->Outputs()[0]->R2L_AllocateOffsets(pass, offset);
    f.r->R2L_AllocateOffsets(pass, offset, 0);  // once per pass
    EXPECT_EQ(f.r->R2L_GetOffset(f.Stamp(), 0), 1000);
    // With a 16-byte slot the receiver takes 1000–1015, v1 gets 1016, v2 gets 1032, and the offset
    // ends at 1048.
    EXPECT_EQ(f.v1->m_offset, 1000 + c.slot);  // the senders' sources follow the whole slot
    EXPECT_EQ(f.v2->m_offset, 1000 + c.slot + 16);
    EXPECT_EQ(offset, 1000 + c.slot + 32);

    uint8_t code[64] = {};
    int32_t size = 0;
    // Compiling twice in the same pass compiles each source once.
    f.r->R2L_Compile(pass, 2, code, size, 0);
    f.r->R2L_Compile(pass, 2, code, size, 0);
    EXPECT_EQ(f.v1->compiles[2], 1);
    using Call = RecordingSnippets::Call;
    // The merge reads v1 and stores it into the slot at 1000, then adds v2 and stores again. A
    // scratch of -1 means no scratch slot.
    EXPECT_EQ(f.recorder.calls, (std::vector<Call>{{'R', c.type, f.v1->m_offset, -1},
                                                   {'S', c.type, 1000, 0},
                                                   {'A', c.type, f.v2->m_offset, -1},
                                                   {'S', c.type, 1000, 0}}));
    // The stage-2 markers reach the caller's buffer in call order, and size counts the four bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(code), static_cast<size_t>(size)), "RSAS");
  }
}

TEST(WirelessStream, SoundAndDataInitialisationEachRunOncePerPass) {
  StreamSenders f(kStream);
  CConnectorOut* out = f.r->Outputs()[0];
  const int32_t pass = f.Stamp();
  auto* process = reinterpret_cast<CSoundProcess*>(&f);
  CPolyVoiceSetup setup;
  // The same pass value for both operations reaches the senders with both.
  out->R2L_InitSound(pass, &setup);
  out->R2L_InitData(pass, process);
  out->R2L_InitSound(pass, &setup);
  out->R2L_InitData(pass, process);
  // Called twice with the same pass, each sender's source is initialised only once per operation.
  EXPECT_EQ(f.v1->initSound, std::vector<int32_t>{pass});
  EXPECT_EQ(f.v2->initData, std::vector<int32_t>{pass});
  EXPECT_EQ(f.r->GetSoundProcess(), process);
  // A receiver of a value type takes no part in stream code but records the process.
  World w;
  CInstWirelessIn* value = w.Receiver(w.Module(w.top, "A"), "x", kFloat);
  value->R2L_InitData(1, process, 0);
  EXPECT_EQ(value->GetSoundProcess(), process);
}

// With one sender the receiver adds no slot or merge code, and every pass goes straight to the
// source.
TEST(WirelessStream, OneSenderPassesEveryStreamPassStraightThrough) {
  StreamSenders f(kStreamDouble, 1);
  int32_t offset = 64;
  const int32_t pass = f.Stamp();
  f.r->R2L_AllocateOffsets(pass, offset, 0);
  // Starting at 64, only the source's 16 bytes are claimed, ending at 80. The receiver's offset is
  // the source's.
  EXPECT_EQ(offset, 80);  // only the source's 16 bytes
  EXPECT_EQ(f.r->R2L_GetOffset(f.Stamp(), 0), 64);
  int32_t size = 0;
  f.r->R2L_Compile(pass, 0, nullptr, size, 0);
  EXPECT_EQ(f.v1->compiles[0], 1);
  EXPECT_TRUE(f.recorder.calls.empty());
}

TEST(WirelessStream, BusMembersOfSeveralSendersGetMergedSlots) {
  StreamSenders f(21);
  f.v1->members = {"a", "b"};
  f.v2->members = {"b"};
  int32_t offset = 0;
  const int32_t pass = f.Stamp();
  f.r->R2L_BusAllocateOffsets("", pass, offset, 0);
  // Sources at 0 and 32, the scratch slot at 64, then "a" and "b".
  EXPECT_EQ(offset, 160);
  EXPECT_EQ(f.r->R2L_BusGetOffset("b", pass, 0), 128);
  EXPECT_EQ(f.r->R2L_BusGetOffset("c", pass, 0), 0);  // not merged: the first sender's answer
  int32_t size = 0;
  f.r->R2L_BusCompile("b", pass, 1, nullptr, size, 0);
  using Call = RecordingSnippets::Call;
  ASSERT_EQ(f.recorder.calls.size(), 3u);
  // Member "b": v1's value at 0 is read through scratch 64, v2's at 32 is added through the same
  // scratch, and the sum is stored in b's slot at 128.
  EXPECT_EQ(f.recorder.calls[0], (Call{'R', 0, 0, 64}));
  EXPECT_EQ(f.recorder.calls[1], (Call{'A', 0, 32, 64}));
  EXPECT_EQ(f.recorder.calls[2], (Call{'S', 0, 128, 0}));
  f.recorder.calls.clear();
  f.r->R2L_BusCompile("c", pass, 1, nullptr, size, 0);  // no slot: nothing stored
  EXPECT_TRUE(f.recorder.calls.empty());
}

// ---- index paths ----

TEST(IndexPaths, APathLeadsBackToItsComponent) {
  World w;
  // Positions 4, 0, 2 from the top.
  for (int i = 0; i < 4; ++i) w.Module(w.top, "pad");
  CInstCustom* m1 = w.Module(w.top, "m1");
  CInstCustom* m2 = w.Module(m1, "m2");
  w.Module(m2, "x");
  w.Module(m2, "y");
  CInstWirelessIn* target = w.Receiver(m2, "t");
  std::vector<int32_t> path;
  ASSERT_TRUE(CInstHandle(target).GetIndexPathFrom(CInstHandle(w.top), path));
  // The path runs from the target upward: index 2 in m2, 0 in m1, 4 in top.
  EXPECT_EQ(path, (std::vector<int32_t>{2, 0, 4}));
  // The stored form puts the count 3 first. Resolution takes the entries from the last: top's
  // child 4, then its child 0, then that child's child 2.
  const int32_t stored[] = {3, 2, 0, 4};
  CInstHandle found;
  ASSERT_TRUE(found.ResolveIndexPath(CInstHandle(w.top), stored));
  EXPECT_EQ(found.Get(), target);
  EXPECT_EQ(found.GetLabel(), "t");
  EXPECT_EQ(found.GetTypeId(), 402);
  EXPECT_EQ(found.GetParent().Get(), m2);

  // The ancestor itself has the empty path; a count of 0 gives the start.
  ASSERT_TRUE(CInstHandle(w.top).GetIndexPathFrom(CInstHandle(w.top), path));
  EXPECT_TRUE(path.empty());
  // A count of 0 with no entries resolves to the starting component itself.
  const int32_t none[] = {0};
  ASSERT_TRUE(found.ResolveIndexPath(CInstHandle(m1), none));
  EXPECT_EQ(found.Get(), m1);
  // Not below the ancestor.
  EXPECT_FALSE(CInstHandle(m1).GetIndexPathFrom(CInstHandle(m2), path));
  EXPECT_FALSE(CInstHandle().GetIndexPathFrom(CInstHandle(w.top), path));

  // Paths that lead nowhere leave the handle as it was.
  const std::vector<std::vector<int32_t>> broken = {{3, 2, 0, 9}, {2, 0, 0, 4}, {2, 0, -1}, {3, 0, 2, 0}, {1, 7}};
  for (const auto& values : broken) {
    CInstHandle h(target);
    EXPECT_FALSE(h.ResolveIndexPath(CInstHandle(w.top), values.data())) << values[1];
    EXPECT_EQ(h.Get(), target);
  }
  // Null data and an empty starting handle both fail without touching the handle.
  EXPECT_FALSE(found.ResolveIndexPath(CInstHandle(w.top), nullptr));
  EXPECT_FALSE(found.ResolveIndexPath(CInstHandle(), stored));
}

TEST(IndexPaths, AnExportCountsExcludedModulesAsAbsent) {
  World w;
  CInstCustom* a = w.Module(w.top, "A");
  CInstCustom* x = w.Module(w.top, "X");
  CInstCustom* b = w.Module(w.top, "B");
  CInstWirelessIn* inX = w.Receiver(x, "r");
  (void)a;
  x->SetExcluded(true);
  std::vector<int32_t> path;
  ASSERT_TRUE(CInstHandle(b).GetIndexPathFrom(CInstHandle(w.top), path));
  // Outside an export the excluded module still counts, so B is at index 2.
  EXPECT_EQ(path, std::vector<int32_t>{2});
  SetSchematicExporting(true);
  EXPECT_TRUE(CInstHandle(b).GetIndexPathFrom(CInstHandle(w.top), path));
  // During an export X is treated as absent, so B moves to index 1.
  EXPECT_EQ(path, std::vector<int32_t>{1});
  // Neither X nor anything inside it has a path while exporting.
  EXPECT_FALSE(CInstHandle(inX).GetIndexPathFrom(CInstHandle(w.top), path));
  EXPECT_FALSE(CInstHandle(x).GetIndexPathFrom(CInstHandle(w.top), path));
  // Export mode is process-wide and must be switched off again.
  SetSchematicExporting(false);
}

// A property component: its panel is a module of its own (without parent), built on demand,
// holding one receiver.
class PropertyComponent : public Probe {
 public:
  PropertyComponent(CInstCustom* parent, CSynth* engine) : Probe(parent, {}, {}), m_engine(engine) {}
  ~PropertyComponent() override { delete inner; }
  bool IsPropertyEnabled() override { return true; }
  // The component itself serves as its property target, which the panel-module callback below
  // casts back.
  CPropertyGui* GetPropertyTarget() override { return reinterpret_cast<CPropertyGui*>(this); }
  void CreatePropertyGui() override {
    ++built;
    // The panel module has no parent and is built each time the panel is created. The destructor
    // deletes it.
    inner = new CInstCustom(1, m_engine, nullptr, 0, 0);
    receiver = static_cast<CInstWirelessIn*>(inner->AddChild(402, 0, 0));
    receiver->SetLabel("x");
    receiver->SetOutputType(0, kFloat);
  }
  CInstCustom* inner = nullptr;
  CInstWirelessIn* receiver = nullptr;
  int built = 0;

 private:
  CSynth* m_engine;
};

TEST(IndexPaths, PropertyPanelsAreCrossedWithoutAnEntryOfTheirOwn) {
  World w;
  CInstCustom* a = w.Module(w.top, "A");
  w.Module(a, "pad");
  auto* p = new PropertyComponent(a, &w.synth);
  CInstWirelessOut* s = w.Sender(w.top, "x");
  // A static local can be used from the lambdas without a capture, which lets them convert to
  // plain function pointers.
  static PropertyComponent* current = nullptr;
  current = p;
  SetPropertyPanelModule([](CPropertyGui* panel) -> CInstCustom* {
    return reinterpret_cast<PropertyComponent*>(panel)->inner;
  });
  // This callback maps a panel module back to the component that owns it, which is what lets a
  // path cross out of the panel.
  SetPropertyPanelOwner([](CInstCustom* root) -> CInst* { return root == current->inner ? current : nullptr; });

  // Resolving into the panel builds it; the receiver is entry 0 inside it.
  const int32_t stored[] = {3, 0, 1, 0};
  CInstHandle found;
  ASSERT_TRUE(found.ResolveIndexPath(CInstHandle(w.top), stored));
  EXPECT_EQ(p->built, 1);
  EXPECT_EQ(found.Get(), p->receiver);
  std::vector<int32_t> path;
  ASSERT_TRUE(found.GetIndexPathFrom(CInstHandle(w.top), path));
  // The path back lists A, the component and the receiver. The panel module adds no entry of its
  // own.
  EXPECT_EQ(path, (std::vector<int32_t>{0, 1, 0}));
  // The scope search enters the panel too.
  EXPECT_EQ(Served(s), Receivers{p->receiver});

  // Without the owner lookup the walk cannot leave the parentless panel module, so no path is
  // found.
  SetPropertyPanelOwner(nullptr);
  EXPECT_FALSE(found.GetIndexPathFrom(CInstHandle(w.top), path));
  SetPropertyPanelModule(nullptr);
}

// ---- the exported schematic ----

// The record of a module as the exporter writes it, followed by the tail's two index paths.
Bytes ExportedStream(CInstCustom* module, const std::vector<int32_t>& preset, const std::vector<int32_t>& delay) {
  Bytes bytes = SaveRecord(module);
  Rec tail;
  tail.i32(static_cast<int32_t>(preset.size()));
  for (int32_t e : preset) tail.i32(e);
  tail.i32(static_cast<int32_t>(delay.size()));
  for (int32_t e : delay) tail.i32(e);
  bytes.insert(bytes.end(), tail.b.begin(), tail.b.end());
  return bytes;
}

CInstCustom* LoadStream(CSynth& engine, Bytes bytes, ExportedModuleTail* tail) {
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  return LoadExportedModule(engine, ar, tail);
}

// Stand-ins for the preset manager and the delay-compensation component, which another subsystem
// builds.
CInst* CreatePlain(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) {
  return new CInst(typeId, engine, parent, x, y);
}
struct TailWorld : World {
  TailWorld() {
    // Registered under the names the loader creates these components by. The destructor removes
    // them from the factory.
    ComponentFactory::Instance().Register("CInstPresetManager", &CreatePlain);
    ComponentFactory::Instance().Register("CInstVSTDelayCompensation", &CreatePlain);
  }
  ~TailWorld() { ComponentFactory::ResetForTests(); }
};

TEST(ExportedSchematic, ThePluginConnectsExactlyTheStoredReceivers) {
  TailWorld w;
  CInstCustom* a = w.Module(w.top, "A");
  CInstWirelessOut* s = w.Sender(w.top, "gain");
  CInstWirelessIn* r = w.Receiver(a, "gain");
  s->UpdateReceivers();
  r->SetReceiverNumber(4);
  CInstCustom* presets = w.Module(w.top, "presets");
  // Type 190 goes inside "presets". Top's children are then A, s, presets and the type-453
  // component, in that order.
  presets->GetContents().AppendChild(new CInst(190, nullptr, presets, 0, 0));
  w.top->GetContents().AppendChild(new CInst(453, nullptr, w.top, 0, 0));
  // Preset path {0, 2} leads to child 0 of top's child 2, the type-190 component. Delay path {3}
  // leads to top's child 3, the type-453 component.
  const Bytes stream = ExportedStream(w.top, {0, 2}, {3});

  World plugin;
  // While collecting, receivers accept their stored senders and keep their receiver numbers.
  plugin.synth.SetCollecting(true);
  ExportedModuleTail tail;
  CInstCustom* m = LoadStream(plugin.synth, stream, &tail);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(tail.presetManager, nullptr);
  EXPECT_EQ(tail.presetManager->GetTypeId(), 190);
  ASSERT_NE(tail.delayCompensation, nullptr);
  EXPECT_EQ(tail.delayCompensation->GetTypeId(), 453);
  plugin.synth.UpdateWirelessSenders();
  // The sender was top's second child in the saved module, so it is child 1 after loading.
  auto* s2 = dynamic_cast<CInstWirelessOut*>(m->GetContents().GetChildren()[1]);
  ASSERT_NE(s2, nullptr);
  ASSERT_EQ(s2->GetReceivers().size(), 1u);
  CInstWirelessIn* r2 = s2->GetReceivers()[0];
  EXPECT_EQ(r2->GetParent()->GetLabel(), "A");
  EXPECT_EQ(r2->GetReceiverNumber(), 4);  // kept while the plug-in builds
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

TEST(ExportedSchematic, TailPathsToOtherComponentsOrNowhere) {
  TailWorld w;
  w.Module(w.top, "A");
  w.top->GetContents().AppendChild(new CInst(453, nullptr, w.top, 0, 0));
  struct Case {
    std::vector<int32_t> preset, delay;
    std::vector<std::string> messages;
  } cases[] = {
      {{}, {}, {}},
      {{0}, {0}, {"Could not find preset manager", "Could not find delay compensation"}},
      {{7}, {1, 0}, {}},
  };
  for (const Case& c : cases) {
    CSynth engine;
    plat::ResetDiagnostics();
    ExportedModuleTail tail;
    // Both entries are preset to a non-null value, so the checks show the loader clears them.
    tail.presetManager = tail.delayCompensation = w.top;
    LoadStream(engine, ExportedStream(w.top, c.preset, c.delay), &tail);
    EXPECT_EQ(tail.presetManager, nullptr);
    EXPECT_EQ(tail.delayCompensation, nullptr);
    EXPECT_EQ(Messages(), c.messages);
  }
  // Negative counts read nothing; a count past the data ends the read.
  Bytes bytes = SaveRecord(w.top);
  Rec negative;
  // A count of -3 reads no entries, and the next value, 0, serves as the delay count.
  negative.i32(-3).i32(0);
  Bytes withNegative = bytes;
  withNegative.insert(withNegative.end(), negative.b.begin(), negative.b.end());
  CSynth engine;
  ExportedModuleTail tail;
  EXPECT_NO_THROW(LoadStream(engine, withNegative, &tail));
  Rec huge;
  // A count near INT32_MAX over one remaining entry runs out of data and throws.
  huge.i32(INT32_MAX).i32(1);
  Bytes withHuge = bytes;
  withHuge.insert(withHuge.end(), huge.b.begin(), huge.b.end());
  EXPECT_THROW(LoadStream(engine, withHuge, &tail), CArchiveException);
}

// ---- the engine's sender list ----

TEST(WirelessEngine, RematchStatisticsAndTearDown) {
  auto w = std::make_unique<World>();
  CInstCustom* a = w->Module(w->top, "A");
  CInstWirelessOut* s = w->Sender(w->top, "v", kView);
  w->Receiver(a, "v", kView);
  // A receiver made while property panels are built does not count for the statistics.
  w->synth.GetRuntimeRegistry()->SetPropertyBuilding(true);
  CInstWirelessIn* panel = w->Receiver(a, "v", kView);
  w->synth.GetRuntimeRegistry()->SetPropertyBuilding(false);
  EXPECT_TRUE(panel->IsPropertyPanelReceiver());
  // Applying changes rematches, and the sender serves both receivers.
  w->synth.ApplyChanges(false, true, false);
  EXPECT_EQ(s->GetReceivers().size(), 2u);
  CSchematicStats stats;
  w->synth.CollectStatistics(stats, false, false, false, true, false);
  // The statistics leave out the panel receiver, so only one receiver is counted.
  EXPECT_EQ(stats.wirelessReceivers, 1);
  EXPECT_FALSE(w->synth.GetRuntimeRegistry()->IsPropertyBuilding());
  EXPECT_EQ(s->CountReceivers(), 2);
  // Tear-down disconnects before the components go (the sanitizer checks the rest).
  w.reset();
}

}  // namespace
