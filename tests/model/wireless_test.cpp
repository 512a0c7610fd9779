// Wireless senders and receivers: records, receiver numbers, scope search, merging and stream
// code, and the index paths that name receivers in a saved schematic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/runtime_registry.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/inst_handle.h"
#include "model/link.h"
#include "model/module.h"
#include "model/records.h"
#include "model/wireless.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "platform/file.h"
#include "probe.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kView = 7, kMono = 6, kPoly = 5, kStreamDouble = 45, kStreamBoolean = 44, kPreset = 27, kTemplate = 20;

// Little-endian record bytes, written independently of the archive.
struct Rec {
  Bytes b;
  Rec& u8(unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Rec& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  Rec& i32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return u16(u & 0xFFFF).u16(u >> 16);
  }
  Rec& str(const std::string& s) {
    u8(static_cast<unsigned>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

Bytes SaveRecord(CInst* c) {
  CMemFile file;
  {
    CArchive out(&file, CArchive::store);
    c->SaveToArchive(out);
    out.Close();
  }
  Bytes bytes(file.GetLength());
  file.SeekToBegin();
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// A schematic built through the component factory, in a module inside the engine's root module.
struct World {
  CSynth synth;
  CInstCustom* top;
  World() {
    SetComponentCreator(&ComponentFactory::Create);
    top = Module(synth.GetRootModule(), "top");
    plat::ResetDiagnostics();
  }
  ~World() { SetComponentCreator(nullptr); }

  CInstCustom* Module(CInstCustom* in, const std::string& label) {
    auto* m = static_cast<CInstCustom*>(in->AddChild(1, 10, 10));
    m->SetLabel(label);
    return m;
  }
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
    Bytes copy = bytes;
    CMemFile file(copy.data(), static_cast<unsigned>(copy.size()));
    CArchive ar(&file, CArchive::load);
    uint16_t id;
    ar >> id;
    CInst* c = in->AddChild(id, 0, 0);
    c->LoadFromArchive(ar, version);
    return c;
  }
};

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
  sender.u16(401).u16(4).u16(4).str("gain").i32(kFloat).u8(1).i32(1).i32(2).i32(1).i32(0);
  EXPECT_EQ(SaveRecord(s), sender.b);
  Rec receiver;
  receiver.u16(402).u16(30).u16(4).str("gain").u8(kFloat).u8(1).u16(7);
  EXPECT_EQ(SaveRecord(r), receiver.b);

  auto* s2 = static_cast<CInstWirelessOut*>(w.Load(w.top, sender.b));
  EXPECT_EQ(s2->GetInputType(), kFloat);
  EXPECT_EQ(s2->GetFlags(), 1);
  EXPECT_EQ(s2->GetStoredPaths(), (std::vector<std::vector<int32_t>>{{1, 0}}));
  auto* r2 = static_cast<CInstWirelessIn*>(w.Load(a, receiver.b));
  EXPECT_EQ(r2->GetOutputType(), kFloat);
  // Read outside a plug-in build, a receiver sorts after the receivers already there.
  EXPECT_EQ(r2->GetReceiverNumber(), 10007);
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
    if (c.version < 121) {
      record.u8(1).u8(1);
    } else {
      record.u16(1).u16(1);
    }
    record.str("x");
    record.b.insert(record.b.end(), c.payload.b.begin(), c.payload.b.end());
    CInst* back = w.Load(w.top, record.b, c.version);
    const bool sender = c.id == 401 || c.id == 187 || c.id == 202;
    if (sender) {
      auto* s = dynamic_cast<CInstWirelessOut*>(back);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->GetInputType(), c.type);
      EXPECT_EQ(s->GetFlags(), c.flags);
      EXPECT_EQ(SaveRecord(s)[0], 401 & 0xFF);  // saved under the id it bears
    } else {
      auto* r = dynamic_cast<CInstWirelessIn*>(back);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->GetOutputType(), c.type);
      EXPECT_EQ(r->GetFlags(), c.flags);
      EXPECT_EQ(r->GetReceiverNumber(), c.number);
      const Bytes saved = SaveRecord(r);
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
  record.u16(401).u16(1).u16(1).str("gain").i32(kFloat).u8(1).i32(2).i32(2).i32(5).i32(0).i32(2).i32(0).i32(0);
  auto* s = static_cast<CInstWirelessOut*>(w.Load(w.top, record.b));
  ASSERT_EQ(s->GetStoredPaths().size(), 2u);
  s->ResolveStoredReceivers();
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Error: loading wireless - could not find wireless input for \\top\\gain",
                            "Error: loading wireless - found non wireless in - Type=1, Path:[noname]\\top\\A\\pad",
                        }));
  EXPECT_TRUE(s->GetStoredPaths().empty());
  EXPECT_EQ(s->GetReceivers(), std::vector<CInstWirelessIn*>{r});
  EXPECT_EQ(r->GetSenders(), std::vector<CInstWirelessOut*>{s});

  // A sender without a label says so without a path.
  plat::ResetDiagnostics();
  Rec unnamed;
  unnamed.u16(401).u16(1).u16(1).str("").i32(kFloat).u8(1).i32(1).i32(1).i32(9);
  static_cast<CInstWirelessOut*>(w.Load(w.top, unnamed.b))->ResolveStoredReceivers();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Error: loading wireless - could not find wireless input"});
}

TEST(WirelessReceiverNumbers, OffsetsSaturateInsteadOfWrapping) {
  EXPECT_EQ(AddToReceiverNumber(5, 10000), 10005);
  EXPECT_EQ(AddToReceiverNumber(25000, 10000), 32767);
  EXPECT_EQ(AddToReceiverNumber(10005, 30000), 32767);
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
  EXPECT_EQ(copy->GetReceiverNumber(), 2);
  EXPECT_TRUE(IsFirstWirelessReceiver(first));
  EXPECT_TRUE(s->IsLastReceiver(copy));
}

}  // namespace
