// The preset chunk: its bytes for a chain of a Float, a Float Array of 4 and a String holding 3
// programs, and how reading takes them in or refuses them whole.
#include <gtest/gtest.h>

#include <functional>

#include "preset_fixture.h"
#include "record_bytes.h"

namespace {

// Copies exactly four characters, with no terminator.
Rec Magic(const char* m) {
  Rec r;
  for (int i = 0; i < 4; ++i) r.u8(static_cast<uint8_t>(m[i]));
  return r;
}

// Stored array element of the fixture's chain, as the expected bytes below use it: program 2,
// element 0 gives 2 + 1/10 = 2.1.
float ArrayValue(int program, int element) { return static_cast<float>(program) + static_cast<float>(element + 1) / 10.0f; }

Bytes WritePrograms(PresetChain& c, std::vector<std::string>& names, bool one, bool live) {
  return WriteAll([&](CArchive& ar) { c.storage->WritePrograms(ar, names, one, live); });
}

// bytes is a copy owned here, so the memory file reads from a buffer that outlives the archive.
int32_t ReadPrograms(PresetChain& c, Bytes bytes, std::vector<std::string>& names, bool one) {
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  CArchive ar(&file, CArchive::load, 4096);
  return c.storage->ReadPrograms(ar, names, one);
}

// An all-programs chunk of 3 programs that the chain reads whole.
Rec GoodChunk() {
  Rec r = Magic("VqCa");
  // After the magic come format version 2, 3 programs, current program 1 (what a successful read
  // returns), the 3 names and a count of 3 records.
  r.i32(2).i32(3).i32(1).str("x").str("y").str("z").i32(3);
  // Each record starts with its kind (0 Float, 1 Float Array, 2 String) and its entry count. Float
  // values follow directly.
  r.i32(0).i32(3).f32(5).f32(6).f32(7);
  r.i32(1).i32(3);
  // Each array carries its own element count before its elements.
  for (int p = 0; p < 3; ++p) r.i32(4).f32(10).f32(11).f32(12).f32(13);
  r.i32(2).i32(3).str("p").str("q").str("r");
  return r;
}

TEST(PresetChunk, AllProgramsFormCarriesEveryStoredValueAndTheLiveOnesForTheCurrentProgram) {
  PresetChain c;
  for (bool live : {true, false}) {
    std::vector<std::string> names{"One", "Two"};
    Rec expected = Magic("VqCa");
    // The two given names are padded to the program count with "Program <index>". The names vector
    // is updated too, as checked below.
    expected.i32(2).i32(3).i32(0).str("One").str("Two").str("Program 2").i32(3);
    // Only program 0, the current one, takes the live value, and only when live is true.
    expected.i32(0).i32(3).f32(live ? 0.15f : 0.1f).f32(0.2f).f32(0.3f);
    expected.i32(1).i32(3);
    for (int p = 0; p < 3; ++p) {
      expected.i32(4);
      for (int e = 0; e < 4; ++e) expected.f32(p == 0 && live ? 9.0f : ArrayValue(p, e));
    }
    expected.i32(2).i32(3).str(live ? "live" : "a").str("b").str("c");
    EXPECT_EQ(WritePrograms(c, names, false, live), expected.b) << live;
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Two", "Program 2"}));
  }
}

TEST(PresetChunk, OneProgramFormCarriesTheLiveValuesUnderTheCurrentProgramsName) {
  PresetChain c;
  c.storage->GetOutputConnector(0)->L2R_SetCurrentProg(2, false);
  std::vector<std::string> names{"A", "B", "C", "D"};
  Rec expected = Magic("VqCc");
  // The one-program form has one name, that of the current program (index 2, so "C"). Float and
  // String records carry no entry count, while the array keeps its element count.
  expected.i32(2).i32(1).i32(2).str("C").i32(3);
  expected.i32(0).f32(0.3f);
  expected.i32(1).i32(4);
  for (int e = 0; e < 4; ++e) expected.f32(ArrayValue(2, e));
  expected.i32(2).str("c");
  EXPECT_EQ(WritePrograms(c, names, true, true), expected.b);
  EXPECT_EQ(names, std::vector<std::string>{"C"});
}

TEST(PresetChunk, ChunkOfFewerProgramsFillsTheRestWithDefaults) {
  PresetChain c;
  Rec chunk = Magic("VqCa");
  chunk.i32(2).i32(2).i32(1).str("x").str("y").i32(3);
  chunk.i32(0).i32(2).f32(5).f32(6);
  chunk.i32(1).i32(2).i32(4).f32(1).f32(2).f32(3).f32(4).i32(2).f32(7).f32(8);
  chunk.i32(2).i32(2).str("p").str("q");
  std::vector<std::string> names{"kept"};
  // The return is the chunk's current-program field (1). Read names are appended after the
  // existing "kept".
  EXPECT_EQ(ReadPrograms(c, chunk.b, names, false), 1);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "x", "y"}));
  // The third program, absent from the chunk, gets 0 and empty defaults. The short array {7, 8} is
  // padded with zeros to 4.
  EXPECT_EQ(c.f->GetStoredValues(), (std::vector<float>{5, 6, 0}));
  EXPECT_EQ(c.a->GetStoredArrays(), (std::vector<CFloatArray>{{1, 2, 3, 4}, {7, 8, 0, 0}, {0, 0, 0, 0}}));
  EXPECT_EQ(c.t->GetStoredTexts(), (std::vector<std::string>{"p", "q", ""}));
  // Reading changes stored values only.
  EXPECT_FLOAT_EQ(c.f->GetLiveValue(), 0.15f);
}

TEST(PresetChunk, RecordsEndingEarlyResetTheRemainingComponents) {
  PresetChain c;
  Rec chunk = Magic("VqCa");
  // Record count 2 leaves out the String record, so its stored texts are reset to empty below.
  chunk.i32(2).i32(3).i32(0).str("x").str("y").str("z").i32(2);
  chunk.i32(0).i32(3).f32(5).f32(6).f32(7);
  chunk.i32(1).i32(3);
  for (int p = 0; p < 3; ++p) chunk.i32(4).f32(1).f32(2).f32(3).f32(4);
  std::vector<std::string> names;
  EXPECT_EQ(ReadPrograms(c, chunk.b, names, false), 0);
  EXPECT_EQ(c.f->GetStoredValues(), (std::vector<float>{5, 6, 7}));
  EXPECT_EQ(c.a->GetStoredArrays()[2], (CFloatArray{1, 2, 3, 4}));
  EXPECT_EQ(c.t->GetStoredTexts(), (std::vector<std::string>{"", "", ""}));
}

TEST(PresetChunk, FormatVersionOneNamesTheFirstComponentsCurrentProgram) {
  PresetChain c;
  c.storage->GetOutputConnector(0)->L2R_SetCurrentProg(2, false);
  Rec chunk = Magic("VqCa");
  // Version 1 carries a single name and no records. The result is the current program set above
  // (2), and every stored value becomes 0.
  chunk.i32(1).i32(1).str("only").i32(0);
  std::vector<std::string> names;
  EXPECT_EQ(ReadPrograms(c, chunk.b, names, false), 2);
  EXPECT_EQ(names, std::vector<std::string>{"only"});
  EXPECT_EQ(c.f->GetStoredValues(), (std::vector<float>{0, 0, 0}));
}

TEST(PresetChunk, EntriesBeyondWhatAComponentHoldsArePassedOver) {
  PresetChain c;
  Rec chunk = Magic("VqCa");
  chunk.i32(2).i32(3).i32(0).str("x").str("y").str("z").i32(3);
  // Five floats for three programs: only the first three are kept. Likewise only 4 of each array's
  // 6 elements, the first 3 of 4 arrays and the first 3 of 4 strings are kept.
  chunk.i32(0).i32(5).f32(1).f32(2).f32(3).f32(4).f32(5);
  chunk.i32(1).i32(4);
  for (int p = 0; p < 4; ++p) chunk.i32(6).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6);
  chunk.i32(2).i32(4).str("p").str("q").str("r").str("s");
  std::vector<std::string> names;
  EXPECT_EQ(ReadPrograms(c, chunk.b, names, false), 0);
  EXPECT_EQ(c.f->GetStoredValues(), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(c.a->GetStoredArrays()[2], (CFloatArray{1, 2, 3, 4}));
  EXPECT_EQ(c.t->GetStoredTexts(), (std::vector<std::string>{"p", "q", "r"}));
}

TEST(PresetChunk, OneProgramChunkFillsTheCurrentProgram) {
  PresetChain c;
  c.storage->GetOutputConnector(0)->L2R_SetCurrentProg(1, false);
  Rec chunk = Magic("VqCc");
  chunk.i32(2).i32(1).i32(0).str("named").i32(3);
  chunk.i32(0).f32(4.5f);
  // A 3-element array fills program 1 with a trailing 0. Programs 0 and 2 keep their values.
  chunk.i32(1).i32(3).f32(1).f32(2).f32(3);
  chunk.i32(2).str("z");
  std::vector<std::string> names;
  EXPECT_EQ(ReadPrograms(c, chunk.b, names, true), 0);
  EXPECT_EQ(names, std::vector<std::string>{"named"});
  EXPECT_EQ(c.f->GetStoredValues(), (std::vector<float>{0.1f, 4.5f, 0.3f}));
  EXPECT_EQ(c.a->GetStoredArrays()[1], (CFloatArray{1, 2, 3, 0}));
  EXPECT_EQ(c.t->GetStoredTexts(), (std::vector<std::string>{"a", "z", "c"}));
}

TEST(PresetChunk, ABadChunkIsRefusedWholeWithNothingChanged) {
  const Bytes good = GoodChunk().b;
  struct Case {
    const char* what;
    std::function<Bytes()> bytes;
    bool one = false;
  };
  // Byte 3 is the magic's last letter, byte 4 starts the format version and byte 8 starts the
  // program count. Each case must give -1 and leave the stored values and names untouched.
  std::vector<Case> cases = {
      {"wrong magic", [&] { Bytes b = good; b[3] = 'b'; return b; }},
      {"the other form's magic", [&] { Bytes b = good; b[3] = 'c'; return b; }},
      {"one-program reader", [&] { return good; }, true},
      {"format version 3", [&] { Bytes b = good; b[4] = 3; return b; }},
      {"no programs", [&] { Bytes b = good; b[8] = 0; return b; }},
      {"more programs than held", [&] { Bytes b = good; b[8] = 4; return b; }},
      {"negative record count", [] {
         Rec r = Magic("VqCa");
         return r.i32(2).i32(1).i32(0).str("x").i32(-1).b;
       }},
      {"kind mismatch at the first record", [] {
         Rec r = Magic("VqCa");
         return r.i32(2).i32(1).i32(0).str("x").i32(1).i32(2).i32(1).str("s").b;
       }},
      {"kind mismatch after a record was read", [] {
         Rec r = Magic("VqCa");
         return r.i32(2).i32(3).i32(0).str("x").str("y").str("z").i32(3).i32(0).i32(3).f32(5).f32(6).f32(7).i32(0).b;
       }},
      {"a count far beyond the data", [] {
         Rec r = Magic("VqCa");
         return r.i32(2).i32(3).i32(0).str("x").str("y").str("z").i32(1).i32(0).i32(0x7FFFFFFF).f32(1).b;
       }},
      {"one program with two names", [] {
         Rec r = Magic("VqCc");
         return r.i32(2).i32(2).i32(0).str("x").str("y").i32(0).b;
       }, true},
  };
  // Every prefix of the good chunk, including the empty one, must be refused too. good outlives
  // the cases, so capturing it by reference holds.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    cases.push_back({"cut", [&good, cut] { return Bytes(good.begin(), good.begin() + static_cast<long>(cut)); }});
  }
  for (const Case& k : cases) {
    PresetChain c;
    const PresetChain::Stored before = c.GetStored();
    std::vector<std::string> names{"kept"};
    EXPECT_EQ(ReadPrograms(c, k.bytes(), names, k.one), -1) << k.what;
    EXPECT_EQ(c.GetStored(), before) << k.what;
    EXPECT_EQ(names, std::vector<std::string>{"kept"}) << k.what;
  }
  // The unaltered chunk still reads, so each refusal above comes from its own change.
  PresetChain c;
  std::vector<std::string> names;
  EXPECT_EQ(ReadPrograms(c, good, names, false), 1);
  EXPECT_EQ(c.f->GetStoredValues(), (std::vector<float>{5, 6, 7}));
}

TEST(PresetChunk, HeaderIsReadWhenThereAndTheArchivePutBackOtherwise) {
  PresetChain c;
  Bytes tagged = WriteAll([](CArchive& ar) { CInstPresetStorage::WriteChunkHeader(ar, 7); });
  // The header is the bytes '/', 'C', '/' followed by the version.
  EXPECT_EQ(tagged, (Rec{}.u8('/').u8('C').u8('/').i32(7).b));
  const Bytes good = GoodChunk().b;
  tagged.insert(tagged.end(), good.begin(), good.end());
  // A tagged chunk finds the header and version 7. A bare chunk is not found, and the archive is
  // put back so that ReadPrograms still starts at the magic. The two bytes "/C" find no header and
  // read as -1.
  for (const Bytes& bytes : {tagged, good, Bytes{'/', 'C'}}) {
    Bytes data = bytes;
    CMemFile file(data.data(), static_cast<unsigned>(data.size()));
    CArchive ar(&file, CArchive::load, 4096);
    int32_t version = -5;
    const bool found = CInstPresetStorage::ReadChunkHeader(ar, version);
    EXPECT_EQ(found, bytes.size() == tagged.size());
    EXPECT_EQ(version, found ? 7 : -5);
    std::vector<std::string> names;
    EXPECT_EQ(c.storage->ReadPrograms(ar, names, false), bytes.size() > 2 ? 1 : -1);
  }
}

TEST(PresetChunk, WithoutComponentsNothingIsWrittenThatReadsBack) {
  PresetChain c;
  for (CInst* p : std::vector<CInst*>{c.f, c.a, c.t}) p->GetInputConnector(0)->DeleteAllLinks();
  std::vector<std::string> names{"x"};
  const Bytes chunk = WritePrograms(c, names, false, true);
  // With no linked components, the chunk carries version 2, 0 programs, current 0 and 0 records,
  // and the names are cleared. Reading it back is refused like any chunk of no programs.
  EXPECT_EQ(chunk, (Magic("VqCa").i32(2).i32(0).i32(0).i32(0).b));
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(ReadPrograms(c, chunk, names, false), -1);
}

}  // namespace
