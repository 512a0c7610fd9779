/*
 * Saves and loads CCompiledCode records through a CArchive over a CMemFile. The current form must
 * survive a save and load byte for byte. Records built by hand in the layout of older versions
 * must be read correctly on each side of every version where that layout changes. Records whose
 * use sites or relocations point outside their buffers, or that carry code for the other target,
 * must be dropped whole. Save and Load put a sentinel after every record, so each test can tell
 * that the loader read exactly the record and no more. Further tests cover the deep copy made by
 * Clone and the text that Describe builds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "asm/code_var.h"
#include "asm/compiled_code.h"
#include "asm/wave_tables.h"
#include "asm_test_world.h"
#include "platform/archive.h"
#include "platform/file.h"

namespace {

// Written straight after each saved record and read back after each load; a mismatch means Load
// read too few or too many bytes.
constexpr int32_t kSentinel = 0x5A5A1234;

// The archive sits in its own scope so it is finished before the file length is taken; Detach
// hands the buffer over, and it is released here with free.
std::vector<uint8_t> Save(const CCompiledCode& c) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    c.Save(ar);
    ar << kSentinel;
  }
  const uint64_t n = file.GetLength();
  uint8_t* p = file.Detach();
  std::vector<uint8_t> bytes(p, p + n);
  free(p);
  return bytes;
}

// Loads and checks that the record was read to its end (the sentinel follows it).
bool Load(CCompiledCode& c, std::vector<uint8_t> bytes, int version, int keepTarget) {
  // The file reads this function's own copy of the bytes (taken by value), so the caller's record
  // stays as it was.
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  // keepTarget is the target architecture the caller accepts; the result says whether the loaded
  // code was kept.
  const bool kept = c.Load(ar, version, keepTarget);
  int32_t sentinel = 0;
  // Reading the sentinel right after Load checks where Load stopped, not just whether it
  // succeeded.
  ar >> sentinel;
  EXPECT_EQ(sentinel, kSentinel) << "version " << version;
  return kept;
}

// memcpy reads the four bytes at any offset, aligned or not.
uint32_t Dword(const CCompiledCode& c, int buffer, int offset) {
  uint32_t v;
  std::memcpy(&v, c.GetStageCode(buffer) + offset, 4);
  return v;
}

// Selects the buffer and appends bytes counting up from first, so byte i holds first + i, wrapping
// past 0xFF.
void Fill(CCompiledCode& c, int buffer, int bytes, uint8_t first) {
  c.SetStage(buffer);
  for (int i = 0; i < bytes; ++i) c.EmitByte(static_cast<uint8_t>(first + i));
}

// Buffer 1 holds 0x90 at 0, the gain use site at 1..4, p_buf at 5..8 and p_tab at 9..16. That
// makes two relocations, the second at offset 9, because the variable reference is a use site and
// not a relocation.
TEST(CompiledCodeRecord, CurrentFormRoundTrips) {
  CCompiledCode c;
  // Target 2 is saved as the first byte of the record, which is checked below.
  c.SetTargetArchitecture(2);
  c.Inputs().push_back({"in", 39});
  c.Inputs().push_back({"wave", 35});
  c.Outputs().push_back({"out", 45});
  Fill(c, 0, 3, 0x10);
  Fill(c, 2, 20, 0x40);
  c.SetStage(1);
  c.EmitByte(0x90);
  c.EmitVarRef("gain", 4);
  c.EmitAddressRef("p_buf", -8);
  c.EmitAddressRef64("p_tab", 16);
  auto arr = std::make_unique<CVarIntArray>("ia", 3);
  arr->SetMode(kInitLanes);
  arr->SetLanes({1, 2, 3, 4});
  c.Vars().push_back(std::move(arr));
  c.Vars().push_back(std::make_unique<CVarMemRef>("wave"));
  // Binds gain after it is emitted, so the saved bytes already hold the bound value.
  c.BindVarOffset("gain", 12544);

  const std::vector<uint8_t> bytes = Save(c);
  EXPECT_EQ(bytes[0], 2);
  CCompiledCode back;
  // Version 157 with target 2 is the current form, so every field has to come back.
  ASSERT_TRUE(Load(back, bytes, 157, 2));
  EXPECT_EQ(back.TargetArchitecture(), 2);
  EXPECT_EQ(back.Describe(), c.Describe());
  ASSERT_EQ(back.Relocations().size(), 2u);
  EXPECT_TRUE(back.Relocations()[1].is64);
  EXPECT_EQ(back.Relocations()[0].addend, -8);
  EXPECT_EQ(back.Relocations()[1].offset, 9);
  // Saving the loaded copy must give the same bytes, so no field is lost or changed on the way
  // through.
  EXPECT_EQ(Save(back), bytes);
}

// A record of the given version in the form that version stored, built here field by field: one
// input of the old poly type 26, one output, one float variable with one use site at buffer 1
// offset 4, buffers of 8 bytes, and waveform relocations in the form of the version.
std::vector<uint8_t> OldRecord(int version) {
  RecordBytes r;
  // Only versions above 153 begin with the target architecture byte.
  if (version > 153) r << uint8_t(2);
  // One input of connector type 26 named p, then one output of type 39 named o.
  r << uint8_t(1) << uint8_t(26);
  r.Str("p");
  r << uint8_t(1) << uint8_t(39);
  r.Str("o");
  // A count of one variable, then its type byte and name.
  r << int16_t(1) << uint8_t(CVar::kFloat);
  r.Str("x");
  // Below 142 a float scalar stores a single value for all lanes; from 142 it stores one per lane.
  if (version < 142) {
    r << 1.0f;
  } else {
    r << 1.0f << 2.0f << 3.0f << 4.0f;
  }
  // Offset 0, then a use-site count of 1.
  r << int32_t(0) << int16_t(1);
  // The use site is stored at offset 4 in buffer 1. From 140 the offset and addend are int32; from
  // 39 the addend is a byte; below 39 the offset is only 16 bits.
  if (version >= 140) {
    r << int32_t(4) << uint8_t(1) << int32_t(0);
  } else if (version >= 39) {
    r << int32_t(4) << uint8_t(1) << uint8_t(0);
  } else {
    r << uint16_t(4) << uint8_t(1) << uint8_t(0);
  }
  // Versions up to 36 store no buffer 0, so only buffers 1 to 3 follow. Each buffer is a length of
  // 8 and eight bytes of 0xB0 plus its number.
  for (int b = version <= 36 ? 1 : 0; b < 4; ++b) {
    r << int32_t(8);
    r.Raw(8, static_cast<uint8_t>(0xB0 + b));
  }
  // Below 141 there is a count byte, then a code byte and a 16-bit offset per entry. Versions
  // above 91 append one more list holding a single entry.
  if (version < 141) {
    r << uint8_t(2) << uint8_t(51) << uint16_t(0)  // code 51: sine in buffer 2
      << uint8_t(7) << uint16_t(4);                // code 7: no name, buffer 1
    if (version > 91) r << uint8_t(1) << uint8_t(1) << uint16_t(4);  // sine in buffer 0
  } else if (version < 143) {
    // From 141 the count is an int32. The test below expects this one unnamed entry to patch
    // buffer 3 at offset 4 with sine plus 4.
    r << int32_t(1) << uint8_t(1) << uint8_t(3) << int32_t(4) << int32_t(4);
  } else {
    // From 143 each relocation carries a name. The test expects this one to patch the full 64-bit
    // address plus 8 at offset 0 of buffer 3.
    r << int32_t(1);
    r.Str("sine");
    r << uint8_t(1) << uint8_t(3) << int32_t(0) << int32_t(8);
  }
  r << kSentinel;
  return r.b;
}

TEST_F(AsmWorldTest, OlderRecordsAreReadAtEveryVersionThreshold) {
  // Takes the low 32 bits of the sine table address, the value the 32-bit relocations are patched
  // with.
  const uint32_t sine = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetWaveTableAddress("sine")));
  // Each case is a version at or just beside a point where OldRecord's layout changes, with the
  // buffer 0 size and relocation count expected there.
  struct Case {
    int version;
    int buffer0Size;
    size_t relocations;
  } cases[] = {{36, 0, 2}, {38, 8, 2}, {91, 8, 2}, {92, 8, 3}, {139, 8, 3}, {140, 8, 3},
               {141, 8, 1}, {142, 8, 1}, {143, 8, 1}, {153, 8, 1}, {154, 8, 1}, {157, 8, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    CCompiledCode c;
    // Only records above 153 carry target 2; older ones load as target 1.
    const int target = k.version > 153 ? 2 : 1;
    ASSERT_TRUE(Load(c, OldRecord(k.version), k.version, target));
    EXPECT_EQ(c.TargetArchitecture(), target);
    EXPECT_EQ(c.Inputs()[0].connectorType, 5);  // 26 is read as 5
    EXPECT_EQ(c.GetStageSize(0), k.buffer0Size);
    EXPECT_EQ(c.GetStageSize(3), 8);
    const auto* x = dynamic_cast<CVarFloat*>(c.FindVar("x"));
    ASSERT_NE(x, nullptr);
    // Below 142 the one stored value fills every lane, so lane 3 reads 1; later records store 4 in
    // lane 3.
    EXPECT_EQ(x->Lane(3), k.version < 142 ? 1.0f : 4.0f);
    ASSERT_EQ(x->UseSiteCount(), 1);
    EXPECT_EQ(x->GetUseSite(0)->offset, 4);
    ASSERT_EQ(c.Relocations().size(), k.relocations);
    if (k.version < 141) {
      EXPECT_EQ(c.Relocations()[0].buffer, 2);
      // The coded relocation resolves to sine and is written into buffer 2 at offset 0 while
      // loading.
      EXPECT_EQ(Dword(c, 2, 0), sine);  // patched at load
      EXPECT_EQ(c.Relocations()[1].name, "");
      EXPECT_EQ(Dword(c, 1, 4), 0xB1B1B1B1u);  // a nameless relocation is not patched
      if (k.version > 91) {
        EXPECT_EQ(Dword(c, 0, 4), sine);
      }
    } else if (k.version < 143) {
      EXPECT_EQ(c.Relocations()[0].addend, 4);
      EXPECT_EQ(Dword(c, 3, 4), sine + 4);
    } else {
      EXPECT_TRUE(c.Relocations()[0].is64);
      uint64_t full;
      std::memcpy(&full, c.GetStageCode(3), 8);
      EXPECT_EQ(full, reinterpret_cast<uintptr_t>(GetWaveTableAddress("sine")) + 8);  // the whole address
    }
  }
}

// Each bad record has an 8-byte buffer 1 and variables x and y, plus the one fault that its change
// adds.
TEST(CompiledCodeRecord, RecordsThatPointOutsideTheirCodeAreDropped) {
  auto bad = [](auto change) {
    CCompiledCode c;
    c.SetTargetArchitecture(2);
    Fill(c, 1, 8, 0);
    c.Vars().push_back(std::make_unique<CVarFloat>("x"));
    c.Vars().push_back(std::make_unique<CVarFloat>("y"));
    change(c);
    return Save(c);
  };
  const std::vector<std::vector<uint8_t>> records = {
      bad([](CCompiledCode& c) { c.FindVar("y")->AddUseSite(5, 0, 1); }),   // 5 + 4 > 8
      bad([](CCompiledCode& c) { c.FindVar("y")->AddUseSite(0, 0, 4); }),   // no buffer 4
      bad([](CCompiledCode& c) { c.FindVar("y")->AddUseSite(-4, 0, 1); }),  // negative offset
      bad([](CCompiledCode& c) { c.SetStage(1); c.EmitAddressRef64("k", 0); }),  // sound
  };
  // An 8-byte relocation at offset 4 of an 8-byte buffer runs past its end.
  RecordBytes short64;
  // Target 2, no inputs, outputs or variables, then buffer 0 empty, buffer 1 of eight zero bytes
  // and buffers 2 and 3 empty, then a count of one relocation.
  short64 << uint8_t(2) << uint8_t(0) << uint8_t(0) << int16_t(0) << int32_t(0) << int32_t(8) << int64_t(0)
          << int32_t(0) << int32_t(0) << int32_t(1);
  short64.Str("k") << uint8_t(1) << uint8_t(1) << int32_t(4) << int32_t(0) << kSentinel;
  CCompiledCode ok;
  // The sound record must load, so the failures below come only from their faults.
  ASSERT_TRUE(Load(ok, records[3], 157, 2));
  // A rejected record is dropped whole: Failed is set, no variable stays and buffer 1 ends empty.
  for (const auto& r : {records[0], records[1], records[2], short64.b}) {
    CCompiledCode c;
    EXPECT_FALSE(Load(c, r, 157, 2));
    EXPECT_TRUE(c.Failed());
    EXPECT_TRUE(c.Vars().empty());
    EXPECT_EQ(c.GetStageSize(1), 0);
  }
  // An old record whose relocation code names buffer 6.
  RecordBytes old;
  // No inputs, outputs or variables, then four buffers of 4 zero bytes, then one coded relocation
  // at offset 0.
  old << uint8_t(0) << uint8_t(0) << int16_t(0);
  for (int b = 0; b < 4; ++b) old << int32_t(4) << int32_t(0);
  old << uint8_t(1) << uint8_t(251) << uint16_t(0) << uint8_t(0) << kSentinel;
  CCompiledCode c;
  // Version 100 reads the coded form, whose code here names a buffer that does not exist.
  EXPECT_FALSE(Load(c, old.b, 100, 1));
  // Code for the other target is dropped too.
  EXPECT_FALSE(Load(c, records[3], 157, 1));
  EXPECT_TRUE(c.Failed());
}

TEST(CompiledCodeRecord, DamagedRecordsThrow) {
  RecordBytes unknown;
  // Two variables are declared: float a with four zero lanes, no offset and no use sites, then one
  // of type 9, which has no loader.
  unknown << uint8_t(2) << uint8_t(0) << uint8_t(0) << int16_t(2) << uint8_t(1);
  unknown.Str("a") << 0.f << 0.f << 0.f << 0.f << int32_t(0) << int16_t(0) << uint8_t(9);
  CCompiledCode c;
  CMemFile f1(unknown.b.data(), static_cast<unsigned>(unknown.b.size()));
  CArchive a1(&f1, CArchive::load);
  try {
    // Called without a target, so only the throw is checked here.
    c.Load(a1, 157);
    ADD_FAILURE() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Missing Loader for VarType");
  }
  EXPECT_NE(c.FindVar("a"), nullptr);  // what was read before stays

  // A buffer count far beyond the data ends at the data, whatever it claims.
  for (int32_t count : {0x7FFFFFFF, -1}) {
    RecordBytes r;
    r << uint8_t(2) << uint8_t(0) << uint8_t(0) << int16_t(0) << count;
    r.Raw(10, 0x90);
    CMemFile f(r.b.data(), static_cast<unsigned>(r.b.size()));
    CArchive ar(&f, CArchive::load);
    CCompiledCode d;
    // Either count ends in CArchiveException once the data runs out.
    EXPECT_THROW(d.Load(ar, 157), CArchiveException) << count;
  }
}

// Buffer 1 holds a at 0..3, b at 4..7 and k at 8. Binding writes each variable's offset plus its
// addend into its site, so b reads 12544 + 4 = 12548.
TEST(CompiledCode, CloneIsDeepAndKeepsTheTarget) {
  auto c = std::make_unique<CCompiledCode>();
  c->SetTargetArchitecture(2);
  c->Inputs().push_back({"in", 39});
  c->EmitVarRef("a", 0);
  c->EmitVarRef("b", 4);
  c->EmitAddressRef("k", 0);
  c->BindVarOffset("a", 12528);
  c->BindVarOffset("b", 12544);
  c->SetStage(3);
  // Neither the selected stage nor the failed flag is carried into the clone, which starts on
  // buffer 1 and not failed.
  c->SetFailed(true);
  std::unique_ptr<CCompiledCode> k = c->Clone();
  EXPECT_EQ(k->TargetArchitecture(), 2);
  EXPECT_EQ(k->CurrentBuffer(), 1);
  EXPECT_FALSE(k->Failed());
  ASSERT_EQ(k->Vars().size(), 2u);
  EXPECT_NE(k->FindVar("a"), c->FindVar("a"));
  EXPECT_EQ(k->FindVar("b")->Offset(), 12544);
  EXPECT_EQ(k->FindVar("b")->GetUseSite(0)->offset, 4);
  EXPECT_EQ(k->Relocations().size(), 1u);
  // Rebinding a in the clone must leave the original's bytes alone, which shows the buffers are
  // separate.
  k->BindVarOffset("a", 99);
  EXPECT_EQ(Dword(*c, 1, 0), 12528u);
  // The clone's code must still read correctly after the original is destroyed.
  c.reset();
  EXPECT_EQ(Dword(*k, 1, 0), 99u);
  EXPECT_EQ(Dword(*k, 1, 4), 12548u);
}

// Describe shows buffer 2 as stage1 and buffer 1 as stage2, so the listing order is buffers 0, 2,
// 1, 3. Stage bytes are printed ten to a line behind a hex offset such as 000 or 010.
TEST(CompiledCode, DescribeListsDeclarationsAndStagesInStageOrder) {
  CCompiledCode empty;
  EXPECT_EQ(empty.Describe(),
            "----- inputs -----\r\n----- outputs -----\r\n----- vars -----\r\n"
            "\r\n----- stage0 -----\r\nsize=0\r\n----- stage1 -----\r\nsize=0"
            "\r\n----- stage2 -----\r\nsize=0\r\n----- stage3 -----\r\nsize=0");
  CCompiledCode c;
  c.Inputs().push_back({"in", 39});
  c.Outputs().push_back({"out", 6});
  // Eleven bytes fill one line of ten and leave one byte for the next line.
  Fill(c, 2, 11, 0xF5);  // stage 1
  c.SetStage(1);
  c.EmitByte(0xC3);  // stage 2
  c.Vars().push_back(std::make_unique<CVarInt>("n", std::array<int32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(c.Describe(),
            "----- inputs -----\r\ntype=39 name=in\r\n----- outputs -----\r\ntype=6 name=out\r\n"
            "----- vars -----\r\nn={1,2,3,4}\r\n"
            "\r\n----- stage0 -----\r\nsize=0"
            "\r\n----- stage1 -----\r\nsize=11\r\n000--F5 F6 F7 F8 F9 FA FB FC FD FE \r\n010--FF "
            "\r\n----- stage2 -----\r\nsize=1\r\n000--C3 "
            "\r\n----- stage3 -----\r\nsize=0");
}

}  // namespace
