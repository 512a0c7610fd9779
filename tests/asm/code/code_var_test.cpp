/*
 * Registers CVar variables with a sound process and checks what they write into its data memory.
 * Scalars write one lane per call, and nothing is written unless the whole variable fits. Arrays
 * fill by their mode: lane values, zero, random values in a range, or values pulled from an input
 * connector. Memory views write the pointers and sizes of input blocks. FakeProcess, FakeOwner and
 * FakeInput implement the interfaces the variables call: they keep registrations, hand out event
 * stamps and return the data a test sets. Later tests save and load each variable class in current
 * and older forms, and check the declaration text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "asm/code_var.h"
#include "asm_test_world.h"
#include "platform/archive.h"
#include "platform/file.h"

namespace {

// A sound process with a data memory of its own that records what registers with it.
struct FakeProcess : IVarProcess {
  explicit FakeProcess(int32_t size, uint8_t fill = 0) : mem(size, fill) {}
  // The variables write straight into this vector's storage, so the tests can read back every
  // byte.
  uint8_t* VarDataMemory() override { return mem.data(); }
  int32_t VarDataSize() const override { return static_cast<int32_t>(mem.size()); }
  void AddVar(CVar* v) override { vars.push_back(v); }
  void RemoveVar(CVar* v) override { vars.erase(std::find(vars.begin(), vars.end(), v)); }
  template <class T>
  T At(size_t offset) const {
    T v;
    std::memcpy(&v, mem.data() + offset, sizeof(T));
    return v;
  }
  std::vector<uint8_t> mem;
  std::vector<CVar*> vars;
};

struct FakeOwner : IVarOwner {
  // Each call returns the next stamp after 100, so the stamp shows how many pulls were started.
  int32_t NewEventStamp() override { return ++stamp; }
  int32_t stamp = 100;
};

// An input connector of one type; its pulls give the values set here (nothing when empty).
struct FakeInput : IVarInput {
  explicit FakeInput(int32_t t) : type(t) {}
  int32_t VarConnectorType() const override { return type; }
  // Keeps the stamp it was pulled with, and gives a block only when hasBlock is set.
  bool PullMem(int32_t stamp, VarMemBlock& b) override {
    lastStamp = stamp;
    if (!hasBlock) return false;
    b = block;
    return true;
  }
  // Reports success only when at least one block was set.
  bool PullMemArray(int32_t stamp, std::vector<VarMemBlock>& b) override {
    lastStamp = stamp;
    b = blocks;
    return !blocks.empty();
  }
  bool PullFloatArray(int32_t, std::vector<float>& v) override {
    v = floats;
    return !floats.empty();
  }
  bool PullIntArray(int32_t, std::vector<int32_t>& v) override {
    v = ints;
    return !ints.empty();
  }
  int32_t type;
  int32_t lastStamp = 0;
  bool hasBlock = false;
  VarMemBlock block;
  std::vector<VarMemBlock> blocks;
  std::vector<float> floats;
  std::vector<int32_t> ints;
};

// Registers lanes 0 to 3 in turn, as each call writes only its own lane.
void RegisterAllLanes(CVar& v, IVarProcess& p, IVarOwner* owner = nullptr) {
  for (int lane = 0; lane < 4; ++lane) v.RegisterWithProcess(owner, &p, lane);
}

TEST(CodeVarInit, ScalarsWriteOneLanePerCallAndRegisterOnce) {
  FakeProcess p(256);
  FakeOwner owner;
  {
    CVarFloat f("f", {std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(2.0f), std::bit_cast<uint32_t>(3.0f),
                      std::bit_cast<uint32_t>(4.0f)});
    f.SetOffset(16);
    // A scalar lane l lives at offset + 4·l for floats, so lane 0 writes only the first four
    // bytes.
    f.RegisterWithProcess(&owner, &p, 0);
    EXPECT_EQ(p.At<float>(16), 1.0f);
    EXPECT_EQ(p.At<float>(20), 0.0f);  // one lane per call
    RegisterAllLanes(f, p, &owner);
    for (int l = 0; l < 4; ++l) EXPECT_EQ(p.At<float>(16 + 4 * l), 1.0f + l);
    // One stamp at the first call and one for each of the four calls that follow: 100 + 5 = 105.
    EXPECT_EQ(owner.stamp, 105);  // a new stamp per call
    // The process records the variable once, however many lanes it registered.
    EXPECT_EQ(p.vars.size(), 1u);
    EXPECT_EQ(f.Processes().size(), 1u);

    CVarDouble d("d", CVarDouble::Splat(-2.5));
    d.SetOffset(32);
    d.RegisterWithProcess(nullptr, &p, 3);
    // For a double, lane 3 lies at 32 + 3·8 = 56, and lane 2 at 48 stays untouched.
    EXPECT_EQ(p.At<double>(56), -2.5);
    EXPECT_EQ(p.At<double>(48), 0.0);

    CVarInt i("i", {-1, 7, 0, 9});
    i.SetOffset(64);
    RegisterAllLanes(i, p);
    EXPECT_EQ(p.At<int32_t>(64), -1);
    EXPECT_EQ(p.At<int32_t>(76), 9);
    EXPECT_EQ(p.vars.size(), 3u);

    // RemoveProcess only drops the link from the variable's side, so the test removes the variable
    // from the fake process itself.
    i.RemoveProcess(&p);  // the process forgets it itself when torn down
    EXPECT_TRUE(i.Processes().empty());
    p.RemoveVar(&i);
  }
  // Leaving the scope destroyed f, d and i; only f and d were still linked, and each told the
  // process as it was destroyed.
  EXPECT_TRUE(p.vars.empty());  // each destructor told the process
}

TEST(CodeVarInit, NothingIsWrittenOutsideTheDataMemory) {
  FakeProcess p(64, 0xAB);
  CVarDouble d("d", CVarDouble::Splat(1.0));
  // A variable that does not fit whole writes none of its lanes, not even the ones that would fit.
  d.SetOffset(48);  // 48 + 32 > 64
  RegisterAllLanes(d, p);
  CVarFloatArray a("a", 4);
  a.SetOffset(16);  // 16 + 64 > 64
  RegisterAllLanes(a, p);
  CVarMemRef m("m");
  m.SetOffset(-16);
  RegisterAllLanes(m, p);
  CVarFloat f("f", CVarFloat::Splat(1.0f));
  // 48 + 16 = 64 fits exactly, so lane 3 lands at 60.
  f.SetOffset(48);  // exactly fits
  RegisterAllLanes(f, p);
  for (int i = 0; i < 48; ++i) ASSERT_EQ(p.mem[i], 0xAB) << i;
  EXPECT_EQ(p.At<float>(60), 1.0f);
}

TEST(CodeVarInit, ArraysFillEachLaneByTheirMode) {
  FakeProcess p(1024, 0xEE);
  CVarFloatArray lanes("l", 3);
  lanes.SetMode(kInitLanes);
  lanes.SetLanes({5, 6, 7, 8});
  // In lane mode each element is 16 bytes, and each call writes only its own lane in every
  // element.
  lanes.RegisterWithProcess(nullptr, &p, 0);
  lanes.RegisterWithProcess(nullptr, &p, 1);
  for (int e = 0; e < 3; ++e) {
    EXPECT_EQ(p.At<float>(16 * e), 5.0f);
    EXPECT_EQ(p.At<float>(16 * e + 4), 6.0f);
    EXPECT_EQ(p.mem[16 * e + 8], 0xEE);  // lane 2 not yet written
  }

  // A double array left in its default mode writes zeros: 2 elements of 32 bytes, bytes 64 to 127.
  CVarDoubleArray zero("z", 2);
  zero.SetOffset(64);
  RegisterAllLanes(zero, p);
  for (int b = 64; b < 128; ++b) ASSERT_EQ(p.mem[b], 0);

  CVarFloatArray rnd("r", 50);
  rnd.SetOffset(128);
  rnd.SetMode(kInitRandom);
  rnd.SetRange(2.0f, 3.0f);
  // 50 elements of four lanes give 200 random floats, each within the range given.
  RegisterAllLanes(rnd, p);
  for (int i = 0; i < 200; ++i) {
    const float v = p.At<float>(128 + 4 * i);
    ASSERT_TRUE(v >= 2.0f && v <= 3.0f) << v;
  }

  // With low above high the values all equal low. Over the full 32-bit range they stay within the
  // 32768 values starting at INT32_MIN.
  struct IntCase {
    int32_t low, high, min, max;
  } intCases[] = {
      {5, 7, 5, 7},
      {-3, -3, -3, -3},
      {9, 2, 9, 9},                          // low above high: no remainder, no fault
      {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MIN + 32767},  // the full range
  };
  for (const IntCase& c : intCases) {
    // Sized exactly for 40 elements of 16 bytes, so any write past the array would go out of
    // bounds.
    FakeProcess q(16 * 40);
    CVarIntArray ir("ir", 40);
    ir.SetMode(kInitRandom);
    ir.SetRange(c.low, c.high);
    RegisterAllLanes(ir, q);
    for (int i = 0; i < 160; ++i) {
      const int32_t v = q.At<int32_t>(4 * i);
      ASSERT_TRUE(v >= c.min && v <= c.max) << c.low << ".." << c.high << ": " << v;
    }
  }
}

TEST(CodeVarInit, InputFedArraysCopyWhatTheInputGives) {
  const float block[2] = {0.5f, -0.25f};
  FakeInput mem(35);
  mem.hasBlock = true;
  // The block's size is in bytes: 8 bytes give two floats, and each of them fills all four lanes
  // of its element.
  mem.block = {block, 8, 1};
  FakeProcess p(64, 0xEE);
  CVarFloatArray a("a", 4);
  a.SetMode(kInitInput);
  a.SetConnector(&mem);
  FakeOwner owner;
  RegisterAllLanes(a, p, &owner);
  // The pull uses the newest stamp the owner handed out.
  EXPECT_EQ(mem.lastStamp, owner.stamp);
  for (int l = 0; l < 4; ++l) {
    EXPECT_EQ(p.At<float>(4 * l), 0.5f);
    EXPECT_EQ(p.At<float>(16 + 4 * l), -0.25f);
    EXPECT_EQ(p.mem[32 + 4 * l], 0xEE);  // elements beyond the block keep what was there
    EXPECT_EQ(p.mem[48 + 4 * l], 0xEE);
  }

  FakeInput floats(23);
  floats.floats = {1.9f, -1.9f, 3e10f};
  FakeProcess q(48);
  CVarIntArray ints("i", 3);
  ints.SetMode(kInitInput);
  ints.SetConnector(&floats);
  // The floats are cut toward zero for lane 2, written at 16·e + 8. A value beyond int32 gives
  // INT32_MIN.
  ints.RegisterWithProcess(nullptr, &q, 2);
  EXPECT_EQ(q.At<int32_t>(8), 1);
  EXPECT_EQ(q.At<int32_t>(24), -1);
  EXPECT_EQ(q.At<int32_t>(40), INT32_MIN);  // out of range: as the processor converts it

  FakeInput intInput(24);
  intInput.ints = {16777217, -3};
  FakeProcess r(128);
  CVarDoubleArray d("d", 2);
  d.SetMode(kInitInput);
  d.SetConnector(&intInput);
  CVarFloatArray f("f", 2);
  f.SetMode(kInitInput);
  f.SetConnector(&intInput);
  f.SetOffset(64);
  // An element of the double array is 32 bytes, so lane 1 of its elements sits at 8 and 40; the
  // float array's lane 0 sits at 64.
  d.RegisterWithProcess(nullptr, &r, 1);
  f.RegisterWithProcess(nullptr, &r, 0);
  EXPECT_EQ(r.At<double>(8), 16777217.0);  // exact
  EXPECT_EQ(r.At<double>(40), -3.0);
  EXPECT_EQ(r.At<float>(64), 16777216.0f);  // nearest float

  // No connector, a connector of another type, or a pull that gives nothing: zeros.
  FakeInput other(2);
  FakeInput empty(23);
  // In each of these cases all 64 bytes of the array end up zero, including bytes that held 0xEE
  // before.
  for (IVarInput* in : {static_cast<IVarInput*>(nullptr), static_cast<IVarInput*>(&other),
                        static_cast<IVarInput*>(&empty)}) {
    FakeProcess z(64, 0xEE);
    CVarFloatArray za("za", 4);
    za.SetMode(kInitInput);
    za.SetConnector(in);
    RegisterAllLanes(za, z);
    for (uint8_t b : z.mem) ASSERT_EQ(b, 0);
  }
}

TEST(CodeVarInit, MemoryViewsDescribeTheBlocksForLaneZeroOnly) {
  std::vector<uint8_t> samples(4096);
  FakeInput in(35);
  in.hasBlock = true;
  in.block = {samples.data(), 4096, 2};
  FakeProcess p(112, 0xEE);
  CVarMemRef m("m");
  m.SetConnector(&in);
  // Only lane 0 writes a memory view, so this call for lane 1 must leave the memory as it was.
  m.RegisterWithProcess(nullptr, &p, 1);
  EXPECT_EQ(p.mem[0], 0xEE);  // lanes 1 to 3 write nothing
  m.RegisterWithProcess(nullptr, &p, 0);
  // For 4096 bytes and 2, the view holds the full pointer, the byte size, then 1024, 2, and 511 in
  // all four float lanes, as the checks below expect.
  EXPECT_EQ(p.At<int64_t>(0), reinterpret_cast<intptr_t>(samples.data()));  // the whole pointer
  EXPECT_EQ(p.At<int64_t>(8), 4096);
  EXPECT_EQ(p.At<int64_t>(16), 1024);
  EXPECT_EQ(p.At<int64_t>(24), 2);
  for (int l = 0; l < 4; ++l) EXPECT_EQ(p.At<float>(32 + 4 * l), 511.0f);
  in.hasBlock = false;
  // Without a block, all 48 bytes of the view are zeroed.
  m.RegisterWithProcess(nullptr, &p, 0);
  for (int b = 0; b < 48; ++b) ASSERT_EQ(p.mem[b], 0);

  std::vector<float> mono(100);
  FakeInput arr(36);
  // 300 blocks are offered but 256 are taken, so the count reads 256 and the last index 255.
  for (int i = 0; i < 300; ++i) arr.blocks.push_back({mono.data(), 400, 1});
  arr.blocks[1] = {};  // an empty slot
  CVarMemArrayRef a("a");
  a.SetOffset(48);
  a.SetConnector(&arr);
  RegisterAllLanes(a, p);
  for (int l = 0; l < 4; ++l) {
    EXPECT_EQ(p.At<int32_t>(48 + 4 * l), 256);
    EXPECT_EQ(p.At<float>(64 + 4 * l), 255.0f);
  }
  // The four table pointers follow the count and index lanes, at 80, 88, 96 and 104. The address
  // and last-index tables are aligned to 16 bytes.
  ASSERT_NE(a.ChannelTable(), nullptr);
  EXPECT_EQ(p.At<int64_t>(80), reinterpret_cast<intptr_t>(a.ChannelTable()));
  EXPECT_EQ(p.At<int64_t>(88), reinterpret_cast<intptr_t>(a.DataAddressTable()));
  EXPECT_EQ(p.At<int64_t>(96), reinterpret_cast<intptr_t>(a.SizeTable()));
  EXPECT_EQ(p.At<int64_t>(104), reinterpret_cast<intptr_t>(a.LastIndexTable()));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.DataAddressTable()) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.LastIndexTable()) % 16, 0u);
  EXPECT_EQ(a.DataAddressTable()[0], reinterpret_cast<intptr_t>(mono.data()));
  EXPECT_EQ(a.ChannelTable()[255], 1);
  EXPECT_EQ(a.SizeTable()[0], 400);
  EXPECT_EQ(a.LastIndexTable()[0], 99.0f);
  // An empty slot gives address 0 and last index 0.
  EXPECT_EQ(a.DataAddressTable()[1], 0);
  EXPECT_EQ(a.LastIndexTable()[1], 0.0f);
}

TEST_F(AsmWorldTest, LargeArraysWarnOncePerProcess) {
  // 6,000,000 elements raise no warning and 7,000,000 do. Later large arrays, and a clone, add no
  // second message box.
  CVarFloatArray small("s", 6000000);
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  CVarFloatArray big("b", 7000000);
  ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
  EXPECT_FALSE(plat::RecordedMessageBoxes()[0].text.empty());
  CVarDoubleArray again("d", 7000000);
  std::unique_ptr<CVar> copy = big.Clone();
  EXPECT_EQ(plat::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(static_cast<CVarFloatArray&>(*copy).Count(), 7000000);
}

// ---------------------------------------------------------------- records

std::unique_ptr<CVar> LoadVar(const std::vector<uint8_t>& bytes, int version) {
  // The record is copied because CMemFile is given a pointer it may read through.
  std::vector<uint8_t> copy = bytes;
  CMemFile file(copy.data(), static_cast<unsigned>(copy.size()));
  CArchive ar(&file, CArchive::load);
  uint8_t type;
  // The type byte comes first, and the matching class then reads the rest of the record itself.
  ar >> type;
  std::unique_ptr<CVar> v;
  switch (type) {
    case CVar::kFloat: v = std::make_unique<CVarFloat>(""); break;
    case CVar::kFloatArray: v = std::make_unique<CVarFloatArray>("", 0); break;
    case CVar::kInt: v = std::make_unique<CVarInt>(""); break;
    case CVar::kDouble: v = std::make_unique<CVarDouble>(""); break;
    case CVar::kDoubleArray: v = std::make_unique<CVarDoubleArray>("", 0); break;
    case CVar::kIntArray: v = std::make_unique<CVarIntArray>("", 0); break;
    case CVar::kMemRef: v = std::make_unique<CVarMemRef>(""); break;
    case CVar::kMemArrayRef: v = std::make_unique<CVarMemArrayRef>(""); break;
  }
  v->Load(ar, version);
  // An empty buffer afterwards shows Load read the whole record.
  EXPECT_TRUE(ar.IsBufferEmpty()) << "record not read to its end";
  return v;
}

std::vector<uint8_t> SaveVar(const CVar& v) {
  CMemFile file;
  {
    // The archive is finished by leaving its scope before the file length is read.
    CArchive ar(&file, CArchive::store);
    v.Save(ar);
  }
  const uint64_t n = file.GetLength();
  uint8_t* p = file.Detach();
  std::vector<uint8_t> bytes(p, p + n);
  free(p);
  return bytes;
}

TEST(CodeVarRecord, EveryClassRoundTripsInTheCurrentForm) {
  std::vector<std::unique_ptr<CVar>> vars;
  // NaN payload bits and all-ones patterns must come back unchanged.
  vars.push_back(std::make_unique<CVarFloat>("f", std::array<uint32_t, 4>{1, 0x7FC00001u, 3, 0xFFFFFFFFu}));
  vars.push_back(std::make_unique<CVarInt>("i", std::array<int32_t, 4>{-1, 2, 3, 4}));
  vars.push_back(std::make_unique<CVarDouble>("d", std::array<uint64_t, 4>{1, 2, 3, ~0ull}));
  auto fa = std::make_unique<CVarFloatArray>("fa", 8);
  fa->SetMode(kInitLanes);
  fa->SetLanes({1.5f, 2.5f, 3.5f, 4.5f});
  auto ia = std::make_unique<CVarIntArray>("ia", 3);
  ia->SetMode(kInitRandom);
  ia->SetRange(-4, 9);
  auto da = std::make_unique<CVarDoubleArray>("da", 2);
  da->SetMode(kInitInput);
  da->SetInputIndex(2);
  auto mr = std::make_unique<CVarMemRef>("mr");
  mr->SetInputIndex(1);
  auto ma = std::make_unique<CVarMemArrayRef>("ma");
  ma->SetInputIndex(4);
  vars.push_back(std::move(fa));
  vars.push_back(std::move(ia));
  vars.push_back(std::move(da));
  vars.push_back(std::move(mr));
  vars.push_back(std::move(ma));
  int n = 0;
  for (auto& v : vars) {
    // Every variable gets its own offset, a negative addend, and an addend of 1 << 20 that only a
    // full int32 field can hold.
    v->SetOffset(12528 + 16 * n);
    v->AddUseSite(3 + n, -8, n % 4);
    v->AddUseSite(40, 1 << 20, 2);
    ++n;
    const std::vector<uint8_t> bytes = SaveVar(*v);
    EXPECT_EQ(bytes[0], v->VarType());
    std::unique_ptr<CVar> back = LoadVar(bytes, 157);
    EXPECT_EQ(back->Name(), v->Name());
    EXPECT_EQ(back->Offset(), v->Offset());
    EXPECT_EQ(back->DeclarationText(), v->DeclarationText());
    // Comparing the saved bytes covers fields that the name, offset and text checks above miss.
    EXPECT_EQ(SaveVar(*back), bytes) << v->Name();  // every field, bit for bit
  }
}

TEST(CodeVarRecord, OlderFormsAreRead) {
  // Scalars below 142: one value for all lanes.
  RecordBytes f;
  f << uint8_t(1);
  // The single value 2.5 is copied into all four lanes.
  f.Str("x") << 2.5f << int32_t(64) << int16_t(0);
  auto x = LoadVar(f.b, 141);
  EXPECT_EQ(x->DeclarationText(), "x={2.500000,2.500000,2.500000,2.500000}\r\n");
  EXPECT_EQ(x->Offset(), 64);

  // Use sites 39..139: int32 offset, byte buffer, addend / 4; below 39 the offset is 16-bit.
  RecordBytes u;
  u << uint8_t(3);
  // At version 100 the addend byte is stored divided by 4, so 3 reads back as 12; the second site
  // is in buffer 1.
  u.Str("n") << int32_t(7) << int32_t(0) << int16_t(2) << int32_t(70000) << uint8_t(2) << uint8_t(3)
             << int32_t(9) << uint8_t(1) << uint8_t(0);
  auto n = LoadVar(u.b, 100);
  ASSERT_EQ(n->UseSiteCount(), 2);
  EXPECT_EQ(n->GetUseSite(0)->offset, 70000);
  EXPECT_EQ(n->GetUseSite(0)->addend, 12);
  EXPECT_EQ(n->GetUseSite(1)->buffer, 1);
  RecordBytes u38;
  u38 << uint8_t(3);
  // Below 39 the offset is 16 bits: 513, and the addend byte 5 reads back as 20.
  u38.Str("n") << int32_t(7) << int32_t(0) << int16_t(1) << uint16_t(513) << uint8_t(3) << uint8_t(5);
  auto n38 = LoadVar(u38.b, 38);
  EXPECT_EQ(n38->GetUseSite(0)->offset, 513);
  EXPECT_EQ(n38->GetUseSite(0)->addend, 20);
  RecordBytes neg;  // a negative count means no sites
  neg << uint8_t(3);
  neg.Str("n") << int32_t(7) << int32_t(0) << int16_t(-5);
  EXPECT_EQ(LoadVar(neg.b, 141)->UseSiteCount(), 0);

  // Float arrays below 38 end after the use sites; mode 1 below 142 has one value; mode 3
  // below 138 has no input index.
  RecordBytes a37;
  a37 << uint8_t(2);
  // Count 5 and offset 16 end the record before any mode byte, so the array loads in zero mode.
  a37.Str("a") << int32_t(5) << int32_t(16) << int16_t(0);
  EXPECT_EQ(LoadVar(a37.b, 37)->DeclarationText(), "a[5]=Zero\r\n");
  RecordBytes a141;
  a141 << uint8_t(2);
  a141.Str("a") << int32_t(5) << int32_t(16) << int16_t(0) << uint8_t(1) << 0.5f;
  EXPECT_EQ(LoadVar(a141.b, 141)->DeclarationText(), "a[5]={0.500000,0.500000,0.500000,0.500000}\r\n");
  RecordBytes a137;
  a137 << uint8_t(2);
  // Without an input index in the record, the index reads -1.
  a137.Str("a") << int32_t(5) << int32_t(16) << int16_t(0) << uint8_t(3);
  auto in137 = LoadVar(a137.b, 137);
  EXPECT_EQ(static_cast<CVarFloatArray&>(*in137).InputIndex(), -1);

  // Int and double arrays always store their mode; their mode 3 always has the index.
  RecordBytes i37;
  i37 << uint8_t(6);
  // Even at version 37 an int array stores its mode, and its index 4 is read.
  i37.Str("i") << int32_t(2) << int32_t(0) << int16_t(0) << uint8_t(3) << int32_t(4);
  auto ii = LoadVar(i37.b, 37);
  EXPECT_EQ(static_cast<CVarIntArray&>(*ii).InputIndex(), 4);
  RecordBytes d141;
  d141 << uint8_t(5);
  // Mode 1 below 142 holds one double, which fills all four lanes.
  d141.Str("d") << int32_t(2) << int32_t(0) << int16_t(0) << uint8_t(1) << 0.25;
  EXPECT_EQ(LoadVar(d141.b, 141)->DeclarationText(), "d[2]={0.250000,0.250000,0.250000,0.250000}\r\n");
}

TEST(CodeVarText, DeclarationAndUseSiteDumps) {
  CVarFloat x("x");
  x.AddUseSite(16, 0, 1);
  x.AddUseSite(40, 4, 1);
  // Use sites print after two spaces as buffer.offset, each followed by a comma.
  EXPECT_EQ(x.DeclarationText(), "x={0.000000,0.000000,0.000000,0.000000}\r\n  1.16,1.40,\r\n");
  EXPECT_EQ(CVarInt("b", {-1, 0, 0, 5}).DeclarationText(), "b={-1,0,0,5}\r\n");
  CVarIntArray r("r", 4);
  r.SetMode(kInitRandom);
  r.SetRange(2, 9);
  EXPECT_EQ(r.DeclarationText(), "r[4]=rand(2,9)\r\n");
  CVarDoubleArray dr("dr", 2);
  dr.SetMode(kInitRandom);
  EXPECT_EQ(dr.DeclarationText(), "dr[2]=rand(0.000000,1.000000)\r\n");
  CVarFloatArray in("in", 3);
  in.SetMode(kInitInput);
  // An input-fed array prints only its name and count, with no line end.
  EXPECT_EQ(in.DeclarationText(), "in[3]");
  EXPECT_EQ(CVarMemRef("wave").DeclarationText(), "wave\r\n");
  // A base CVar prints only its class name and has no use-site text.
  EXPECT_EQ(CVar("v", 1).DeclarationText(), "CVar\r\n");
  EXPECT_EQ(CVar("v", 1).UseSitesText(), "");
}

}  // namespace
