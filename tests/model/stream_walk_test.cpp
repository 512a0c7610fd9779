// The connectors' part in the stream code passes: own buffers and their link code, bus member
// slots, stream constants of data outputs (with a fake engine and fake sound processes) and the
// stream probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "asm/compiled_code.h"
#include "asm/code_var.h"
#include "asm/snippets.h"
#include "asm/system_names.h"
#include "model/stream_walk.h"
#include "platform/engine_lock.h"
#include "probe.h"

namespace {

// Type codes used as connector types next to kStream and kFloat: a double-width stream, a boolean
// stream and a bus.
constexpr int kStreamBoolean = 44, kStreamDouble = 45, kBus = 21;
// Every allocation pass in these tests starts counting at kBase, so each expected offset is
// written relative to it.
constexpr int32_t kBase = kFirstDataOffset;

// Data memory as a sound process keeps it: 16-byte aligned, zero-filled.
class FakeProcess : public IVarProcess {
 public:
  // Rounds the size up to whole 16-byte cells, e.g. 100 bytes gives (100 + 15) / 16 = 7 cells; the
  // vector value-initializes them to zero, while m_size keeps the exact size asked for, not the
  // rounded one.
  explicit FakeProcess(int32_t size) : m_cells(static_cast<size_t>(size + 15) / 16), m_size(size) {}
  // A process of size 0, or one torn down, has no cells and answers nullptr rather than a pointer
  // into an empty vector.
  uint8_t* VarDataMemory() override { return m_cells.empty() ? nullptr : m_cells.data()->bytes; }
  int32_t VarDataSize() const override { return m_size; }
  void AddVar(CVar*) override {}
  void RemoveVar(CVar*) override {}

  // The handle is the fake itself under another type; only FakeEngine, through Of, turns it back,
  // so the code under test can pass it around but must go through the engine to reach memory.
  CSoundProcess* Handle() { return reinterpret_cast<CSoundProcess*>(this); }
  // A lane is one of four consecutive floats at offset + 4 * lane; memcpy reads it without
  // alignment or aliasing concerns.
  float Lane(int32_t offset, int lane) {
    float v;
    std::memcpy(&v, VarDataMemory() + offset + 4 * lane, 4);
    return v;
  }
  int32_t Int(int32_t offset) {
    int32_t v;
    std::memcpy(&v, VarDataMemory() + offset, 4);
    return v;
  }
  void SetInt(int32_t offset, int32_t v) { std::memcpy(VarDataMemory() + offset, &v, 4); }
  // The engine's teardown: under the engine lock every listed output forgets the process, then
  // the data memory goes.
  void TearDown() {
    // The forgetting and the freeing happen under the engine lock, which the racing test also
    // takes around InitData, so no push can see a half-torn process.
    CEngineLock lock;
    // Outputs must drop the process before its memory goes; afterwards a push has no process to
    // write to, which the teardown test relies on.
    for (CConnectorOut* out : outputs) out->ForgetSoundProcess(Handle());
    outputs.clear();
    // Swapping with an empty vector releases the storage (clear would keep the capacity), so any
    // later write lands in freed memory the sanitizer reports; VarDataMemory then answers nullptr.
    std::vector<Cell>().swap(m_cells);
    m_size = 0;
  }

  // Filled and emptied by FakeEngine's Add/RemoveOutputConnector; the tests read it to see which
  // outputs are registered with this process.
  std::vector<CConnectorOut*> outputs;

 private:
  // alignas(16) makes every cell, and so the data memory, 16-byte aligned as a real process's
  // memory is.
  struct alignas(16) Cell {
    uint8_t bytes[16];
  };
  std::vector<Cell> m_cells;
  int32_t m_size;
};

FakeProcess* Of(CSoundProcess* p) { return reinterpret_cast<FakeProcess*>(p); }

class FakeEngine : public IStreamEngine {
 public:
  // Every call goes straight to the fake behind the handle, so memory lookups and output lists
  // stay per process.
  IVarProcess* GetProcessMemory(CSoundProcess* p) override { return Of(p); }
  void AddOutputConnector(CSoundProcess* p, CConnectorOut* out) override { Of(p)->outputs.push_back(out); }
  void RemoveOutputConnector(CSoundProcess* p, CConnectorOut* out) override {
    auto& list = Of(p)->outputs;
    // Erase-remove drops every occurrence of the output, so a doubly added output also leaves
    // completely.
    list.erase(std::remove(list.begin(), list.end(), out), list.end());
  }
  // With no main process set the engine answers nullptr, which the probe tests use to refuse a
  // read.
  CSoundProcess* GetMainSoundProcess(CSynth*) override { return main ? main->Handle() : nullptr; }
  // Tests switch this on around an allocation pass to make it count as a pass of the poly section.
  bool IsBuildingPolyCode(CSynth*) override { return buildingPoly; }
  void WritePolyVoiceValue(CSynth*, IPolyStartPoint* p, int32_t offset, float value) override {
    // Only start points the test has put into registered receive the value, standing in for the
    // engine's list of running voices.
    if (registered.count(p)) p->SetVoiceValue(offset, value);
  }

  FakeProcess* main = nullptr;
  bool buildingPoly = false;
  std::set<IPolyStartPoint*> registered;
};

// Records which snippets the walk asks for and hands out code with 2 (read), 3 (add) or 1
// (store) marker bytes in every stage.
class RecordingSnippets : public IStreamSnippets {
 public:
  // Defaulted equality compares all five fields, so a test can check the whole recorded sequence
  // of snippet requests at once.
  struct Call {
    char kind;
    int32_t sourceType, targetType, offset, scratch;
    bool operator==(const Call&) const = default;
  };
  std::unique_ptr<CCompiledCode> LinkRead(int32_t s, int32_t t, int32_t o, int32_t scratch) override {
    calls.push_back({'R', s, t, o, scratch});
    return Code('R', 2);
  }
  std::unique_ptr<CCompiledCode> LinkAdd(int32_t s, int32_t t, int32_t o, int32_t scratch) override {
    calls.push_back({'A', s, t, o, scratch});
    return Code('A', 3);
  }
  // A store has no source type and no scratch area, so both are recorded as 0.
  std::unique_ptr<CCompiledCode> LinkStore(int32_t t, int32_t o) override {
    calls.push_back({'S', 0, t, o, 0});
    return Code('S', 1);
  }
  // Each stage gets count copies of the marker byte, so the compiled output spells the order of
  // snippets: read, add, add, store gives "RR" + "AAA" + "AAA" + "S", 9 bytes.
  static std::unique_ptr<CCompiledCode> Code(char marker, int count) {
    auto code = std::make_unique<CCompiledCode>();
    for (int stage = 0; stage < CCompiledCode::kStageBuffers; ++stage) {
      code->SetStage(stage);
      for (int i = 0; i < count; ++i) code->EmitByte(static_cast<uint8_t>(marker));
    }
    return code;
  }
  std::vector<Call> calls;
};

// A stream component: its output takes 16 bytes of data memory and answers that offset; it
// counts its code passes and, for buses, offers members with their own offsets.
class StreamSource : public Probe {
 public:
  // One output of the given type and no inputs.
  StreamSource(CInstCustom* parent, int type) : Probe(parent, {}, {type}) {}
  // Takes the next 16 bytes and remembers where they start, e.g. a counter at kBase + 64 leaves
  // m_offset = kBase + 64 and the counter at kBase + 80.
  void R2L_AllocateOffsets(int32_t, int32_t& offset, int16_t) override {
    m_offset = offset;
    offset += 16;
  }
  // Answers the stored offset whatever the stamp, so a test may change m_offset directly and have
  // it read back.
  int32_t R2L_GetOffset(int32_t, int16_t) override { return m_offset; }
  // Counts code passes per stage; the four entries cover stages 0 to 3.
  void R2L_Compile(int32_t, int32_t stage, uint8_t*, int32_t&, int16_t) override { ++compiles[stage]; }
  void R2L_InitData(int32_t, CSoundProcess*, int16_t) override { ++initData; }
  void R2L_InitSound(int32_t, CPolyVoiceSetup*, int16_t) override { ++initSound; }
  // Appends rather than replaces, so names reported by several links pile up in one array and the
  // bus input must drop the repeats itself.
  void R2L_BusGetNames(int32_t, CStringArray& names, int16_t) override {
    names.insert(names.end(), members.begin(), members.end());
  }
  // operator[] answers 0 for a name this source never listed, which is what the bus test sees for
  // "z".
  int32_t R2L_BusGetOffset(const std::string& name, int32_t, int16_t) override { return memberOffsets[name]; }
  void R2L_BusAllocateOffsets(const std::string&, int32_t, int32_t&, int16_t) override { ++busAllocations; }

  int32_t m_offset = 0;
  int compiles[4] = {};
  int initData = 0, initSound = 0, busAllocations = 0;
  CStringArray members;
  std::map<std::string, int32_t> memberOffsets;
};

// A sink with one bus input whose every member is declared a double stream, so the bus snippets
// are asked for double-to-double code.
class BusSink : public Probe {
 public:
  explicit BusSink(CInstCustom* parent) : Probe(parent, {kBus}, {}) {}
  int32_t L2R_BusGetInputType(const std::string&, int32_t, int16_t) override { return kStreamDouble; }
};

// Collects every (offset, value) write the engine forwards to this start point.
struct StartPoint : IPolyStartPoint {
  void SetVoiceValue(int32_t offset, float value) override { writes.push_back({offset, value}); }
  std::vector<std::pair<int32_t, float>> writes;
};

struct WalkFixture : ModelFixture {
  FakeEngine engine;
  RecordingSnippets recorder;
  // The engine is a global setting, so it is installed here and removed in the destructor;
  // otherwise a later test would reach this fixture's destroyed engine.
  WalkFixture() { SetStreamEngine(&engine); }
  ~WalkFixture() {
    SetStreamEngine(nullptr);
    SetStreamSnippetsForTests(nullptr);
  }
  // Only tests that call this see the recorded marker code; the others compile with the built-in
  // snippets.
  void Record() { SetStreamSnippetsForTests(&recorder); }
  StreamSource* Source(int type) { return new StreamSource(module, type); }
  // Each call gives a fresh stamp, so a pass using it is never skipped as already done, while
  // reusing one stamp shows the skip.
  int32_t Stamp() { return synth.NewEventStamp(); }
};

TEST(StreamWalk, AnInputNeedsItsOwnBufferForSeveralLinksOrAnotherKind) {
  struct Case {
    int input;
    std::vector<int> sources;
    bool own;
  } cases[] = {
      {kStream, {}, false},
      {kStream, {kStream}, false},
      {kStream, {kStreamDouble}, true},
      {kStream, {kFloat}, false},  // a float constant is of the float kind
      {kStream, {kStream, kStream}, true},
      {kStreamDouble, {kStreamDouble}, false},
      {kStreamBoolean, {kStream}, true},
  };
  // A fresh fixture per case keeps links from one case out of the next.
  for (const Case& c : cases) {
    WalkFixture f;
    Probe* sink = f.Add({c.input}, {});
    for (int type : c.sources) f.Connect(f.Source(type), 0, sink, 0);
    // An own buffer is needed for two or more links, or one link of another kind; no links, one
    // same-kind link or a float constant need none.
    EXPECT_EQ(sink->In(0)->NeedsOwnStreamBuffer(), c.own) << c.input << " with " << c.sources.size() << " links";
  }
  WalkFixture f;
  StreamSource* out = f.Source(kStream);
  // An output answers false.
  EXPECT_FALSE(out->Out(0)->NeedsOwnStreamBuffer());
}

TEST(StreamWalk, ThreeLinksReadAddAddStoreInEveryStage) {
  WalkFixture f;
  f.Record();
  Probe* sink = f.Add({kStream}, {});
  std::vector<StreamSource*> sources;
  for (int i = 0; i < 3; ++i) {
    sources.push_back(f.Source(kStream));
    f.Connect(sources.back(), 0, sink, 0);
  }
  CConnectorIn* in = sink->In(0);

  const int32_t pass = f.Stamp();
  int32_t counter = kBase;
  // The input reserves 64 bytes first (own buffer at kBase, scratch at kBase + 32), then each
  // source takes 16, ending at kBase + 64 + 48 = kBase + 112.
  in->R2L_AllocateOffsets(pass, counter);
  EXPECT_EQ(counter, kBase + 64 + 3 * 16);
  in->R2L_AllocateOffsets(pass, counter);  // the same stamp allocates nothing
  EXPECT_EQ(counter, kBase + 64 + 3 * 16);
  // A new stamp reads back the input's own buffer, not a source's slot.
  EXPECT_EQ(in->R2L_GetOffset(f.Stamp()), kBase);

  const int32_t own = kBase, scratch = kBase + 32;
  const int32_t compile = f.Stamp();
  for (int stage = 0; stage < 4; ++stage) {
    f.recorder.calls.clear();
    uint8_t code[64] = {};
    int32_t size = 0;
    in->R2L_Compile(compile, stage, code, size);
    // The repeated call with the same stamp and stage emits nothing and asks for no snippet.
    in->R2L_Compile(compile, stage, code, size);  // once per stamp and stage
    using Call = RecordingSnippets::Call;
    // The first link is read into the scratch area, the others are added to it, then the sum is
    // stored into the own buffer.
    EXPECT_EQ(f.recorder.calls, (std::vector<Call>{{'R', kStream, kStream, sources[0]->m_offset, scratch},
                                                   {'A', kStream, kStream, sources[1]->m_offset, scratch},
                                                   {'A', kStream, kStream, sources[2]->m_offset, scratch},
                                                   {'S', 0, kStream, own, 0}}))
        << "stage " << stage;
    EXPECT_EQ(size, 2 + 3 + 3 + 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(code), static_cast<size_t>(size)), "RRAAAAAAS");
    // Each source is compiled once per stage even though the input was compiled twice.
    for (StreamSource* s : sources) EXPECT_EQ(s->compiles[stage], 1);
  }
  int32_t size = 0;
  uint8_t code[16];
  // Stages run 0 to 3; stage 4 emits nothing and leaves size at 0.
  in->R2L_Compile(f.Stamp(), 4, code, size);  // no such stage
  EXPECT_EQ(size, 0);
}

TEST(StreamWalk, ASingleLinkOfTheSameKindAddsNoCodeAndReadsTheSourceDirectly) {
  WalkFixture f;
  f.Record();
  Probe* sink = f.Add({kStream}, {});
  StreamSource* source = f.Source(kStream);
  f.Connect(source, 0, sink, 0);
  int32_t counter = kBase;
  sink->In(0)->R2L_AllocateOffsets(f.Stamp(), counter);
  // No own buffer: the counter only moves by the source's 16 bytes, and the input answers the
  // source's offset, kBase.
  EXPECT_EQ(counter, kBase + 16);
  EXPECT_EQ(sink->In(0)->R2L_GetOffset(f.Stamp()), kBase);
  uint8_t code[8];
  int32_t size = 0;
  sink->In(0)->R2L_Compile(f.Stamp(), 1, code, size);
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(f.recorder.calls.empty());
  // Though the input adds no code, the walk still reaches the source's compile.
  EXPECT_EQ(source->compiles[1], 1);

  // Inputs of event-level types take no part.
  Probe* data = f.Add({kFloat}, {});
  f.Connect(f.Source(kStream), 0, data, 0);
  counter = kBase;
  data->In(0)->R2L_AllocateOffsets(f.Stamp(), counter);
  // A Float input reserves nothing and answers 0, even with a stream source linked.
  EXPECT_EQ(counter, kBase);
  EXPECT_EQ(data->In(0)->R2L_GetOffset(f.Stamp()), 0);
}

TEST(StreamWalk, TheBuiltinSnippetsConvertAKindThroughTheScratchArea) {
  WalkFixture f;
  Probe* sink = f.Add({kStream}, {});
  StreamSource* dbl = f.Source(kStreamDouble);
  StreamSource* flt = f.Source(kStream);
  f.Connect(dbl, 0, sink, 0);
  f.Connect(flt, 0, sink, 0);
  int32_t counter = kBase;
  sink->In(0)->R2L_AllocateOffsets(f.Stamp(), counter);

  std::vector<uint8_t> expected;
  auto append = [&](const std::unique_ptr<CCompiledCode>& c) {
    const uint8_t* b = c->GetStageCode(1);
    expected.insert(expected.end(), b, b + c->GetStageSize(1));
  };
  // The expected bytes come from the real snippets with the same arguments: a double source
  // converted through the scratch area at kBase + 32, a same-kind add, then a store into kBase.
  append(GetLinkReadSnippet(kStreamDouble, kStream, dbl->m_offset, kBase + 32));
  append(GetLinkAddSnippet(kStream, kStream, flt->m_offset, kBase + 32));
  append(GetLinkStoreSnippet(kStream, kBase));
  ASSERT_FALSE(expected.empty());

  // Filled with 0xCC so a write beyond the reported size shows at code[size].
  std::vector<uint8_t> code(256, 0xCC);
  int32_t size = 0;
  const int32_t compile = f.Stamp();
  sink->In(0)->R2L_Compile(compile, 1, code.data(), size);
  ASSERT_EQ(size, static_cast<int32_t>(expected.size()));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), code.begin()));
  EXPECT_EQ(code[static_cast<size_t>(size)], 0xCC);
  int32_t other = 0;
  // The built-in snippets emit nothing for stage 0, so size stays 0.
  sink->In(0)->R2L_Compile(compile, 0, code.data(), other);  // the snippets have no stage-0 code
  EXPECT_EQ(other, 0);
}

TEST(StreamWalk, BusInputWithSeveralLinksGivesEachMemberOneSlot) {
  WalkFixture f;
  f.Record();
  BusSink* sink = new BusSink(f.module);
  StreamSource* one = f.Source(kBus);
  StreamSource* two = f.Source(kBus);
  one->members = {"a", "b"};
  two->members = {"b", "a", "c"};
  one->memberOffsets = {{"a", 100 * 16}, {"b", 101 * 16}};
  two->memberOffsets = {{"a", 200 * 16}, {"b", 201 * 16}, {"c", 202 * 16}};
  f.Connect(one, 0, sink, 0);
  f.Connect(two, 0, sink, 0);
  CConnectorIn* in = sink->In(0);

  const int32_t pass = f.Stamp();
  int32_t counter = kBase;
  in->R2L_BusAllocateOffsets("a", pass, counter);
  in->R2L_BusAllocateOffsets("b", pass, counter);
  // Scratch takes 32 bytes at kBase, then each distinct member across both links (a, b, c in order
  // of first appearance) gets one 32-byte slot: a at +32, b at +64, c at +96.
  EXPECT_EQ(counter, kBase + 32 + 3 * 32);  // scratch, then a, b and c once each
  // The second member call with the same stamp allocates nothing, so the stamp guards the whole
  // bus input, not each member.
  EXPECT_EQ(one->busAllocations, 1);
  EXPECT_EQ(in->R2L_BusGetOffset("a", pass), kBase + 32);
  EXPECT_EQ(in->R2L_BusGetOffset("b", pass), kBase + 64);
  EXPECT_EQ(in->R2L_BusGetOffset("c", pass), kBase + 96);
  // An unknown name falls back to the first link, whose map answers 0.
  EXPECT_EQ(in->R2L_BusGetOffset("z", pass), 0);  // the first link's answer

  uint8_t code[32];
  int32_t size = 0;
  in->R2L_BusCompile("b", f.Stamp(), 1, code, size);
  using Call = RecordingSnippets::Call;
  // Member b: read link one's b, add link two's b through scratch kBase, store into b's slot kBase
  // + 64; each marker code gives 2 + 3 + 1 = 6 bytes.
  EXPECT_EQ(f.recorder.calls, (std::vector<Call>{{'R', kStreamDouble, kStreamDouble, 101 * 16, kBase},
                                                 {'A', kStreamDouble, kStreamDouble, 201 * 16, kBase},
                                                 {'S', 0, kStreamDouble, kBase + 64, 0}}));
  EXPECT_EQ(size, 6);
  // A member that no link reported gets no code: there is no slot to store its sum in.
  f.recorder.calls.clear();
  // No slot exists for z, so no snippet is asked for and size stays at 6.
  in->R2L_BusCompile("z", f.Stamp(), 1, code, size);
  EXPECT_TRUE(f.recorder.calls.empty());
  EXPECT_EQ(size, 6);
}

// A Float output feeding a stream input, with a sound process of the fake engine.
struct ConstantFixture : WalkFixture {
  Probe* knob = Add({}, {kFloat});
  Probe* sink = Add({kStream}, {});
  // Room for the constant's 16 bytes at kBase and more.
  FakeProcess process{kBase + 256};
  ConstantFixture() {
    Connect(knob, 0, sink, 0);
    knob->floatValue = 1.5f;
  }
  CConnectorOut* Out() { return knob->Out(0); }
  // Allocation and data setup each with a fresh stamp, leaving the knob registered with process.
  void Build() {
    int32_t counter = kBase;
    sink->In(0)->R2L_AllocateOffsets(Stamp(), counter);
    sink->In(0)->R2L_InitData(Stamp(), process.Handle());
  }
  // All four lanes at kBase must hold the value.
  bool Lanes(FakeProcess& p, float v) {
    for (int lane = 0; lane < 4; ++lane)
      if (p.Lane(kBase, lane) != v) return false;
    return true;
  }
};

TEST(StreamConstant, APushRewritesTheFourLanesOfAFloatOutput) {
  ConstantFixture f;
  int32_t counter = kBase;
  f.sink->In(0)->R2L_AllocateOffsets(f.Stamp(), counter);
  // The Float output takes the 16 bytes its constant lives in, and the input reads it in place at
  // kBase.
  EXPECT_EQ(counter, kBase + 16);
  EXPECT_EQ(f.sink->In(0)->R2L_GetOffset(f.Stamp()), kBase);
  f.sink->In(0)->R2L_InitData(f.Stamp(), f.process.Handle());
  EXPECT_TRUE(f.Lanes(f.process, 1.5f));
  // InitData also registers the output with the process, through the engine, so that teardown can
  // reach it.
  EXPECT_EQ(f.process.outputs, (std::vector<CConnectorOut*>{f.Out()}));

  f.knob->floatValue = -0.25f;
  // A trigger pushes the new value into all four lanes of the registered process.
  f.Out()->L2R_TriggerId(f.Stamp());
  EXPECT_TRUE(f.Lanes(f.process, -0.25f));

  // Another pass into the same process writes and registers nothing again.
  f.knob->floatValue = 9.0f;
  // Same process again: the value 9 is not written and the output is not listed a second time.
  f.sink->In(0)->R2L_InitData(f.Stamp(), f.process.Handle());
  EXPECT_TRUE(f.Lanes(f.process, -0.25f));
  EXPECT_EQ(f.process.outputs.size(), 1u);
}

TEST(StreamConstant, ATornDownProcessIsNeverWrittenAndADeletedOutputLeavesItsProcess) {
  ConstantFixture f;
  f.Build();
  FakeProcess next(kBase + 256);
  f.process.TearDown();
  f.knob->floatValue = 2.0f;
  // After teardown the output has forgotten the process, so this push writes nothing.
  f.Out()->L2R_TriggerId(f.Stamp());  // the freed memory is not touched (the sanitizer watches)
  // Setting up a new process writes the current value, 2.
  f.sink->In(0)->R2L_InitData(f.Stamp(), next.Handle());
  EXPECT_TRUE(f.Lanes(next, 2.0f));

  // Moving to another process leaves the first one's list.
  FakeProcess third(kBase + 256);
  // Moving to third removes the output from next's list before joining third's.
  f.sink->In(0)->R2L_InitData(f.Stamp(), third.Handle());
  EXPECT_TRUE(next.outputs.empty());
  EXPECT_EQ(third.outputs.size(), 1u);

  // A deleted output leaves its process, so that the teardown never reaches it.
  auto lone = std::make_unique<Probe>(nullptr, std::vector<int>{}, std::vector<int>{kFloat});
  int32_t counter = kBase + 16;
  lone->Out(0)->R2L_AllocateOffsets(1, counter);
  lone->Out(0)->R2L_InitData(2, third.Handle());
  EXPECT_EQ(third.outputs.size(), 2u);
  // Destroying the probe takes its output off third's list, leaving only the knob's.
  lone.reset();
  EXPECT_EQ(third.outputs, (std::vector<CConnectorOut*>{f.Out()}));
}

TEST(StreamConstant, PushesRacingProcessTeardownStayInsideLiveMemory) {
  ConstantFixture f;
  int32_t counter = kBase;
  f.sink->In(0)->R2L_AllocateOffsets(f.Stamp(), counter);
  std::atomic<bool> stop{false};
  std::thread pusher([&] {
    // Counts up from 1 << 20 so every push carries a new stamp.
    int32_t stamp = 1 << 20;
    while (!stop.load()) f.Out()->UpdateStreamConstant(++stamp);
  });
  // Each round creates a process, attaches the constant under the lock, then tears it down while
  // the pusher keeps writing.
  for (int i = 0; i < 300; ++i) {
    FakeProcess p(kBase + 64);
    {
      CEngineLock lock;
      f.sink->In(0)->R2L_InitData(f.Stamp(), p.Handle());
    }
    p.TearDown();
  }
  stop = true;
  pusher.join();
  // After the last teardown the constant holds no process.
  EXPECT_EQ(f.Out()->GetStreamConstant()->process, nullptr);
}

TEST(StreamConstant, InitSoundAndInitDataWithOneStampBothReachTheSources) {
  WalkFixture f;
  Probe* sink = f.Add({kStream}, {});
  Probe* knob = f.Add({}, {kFloat});
  StreamSource* stream = f.Source(kStream);
  f.Connect(knob, 0, sink, 0);
  f.Connect(stream, 0, sink, 0);
  // The allocation pass counts as poly, so the knob's constant goes to new voices through the
  // setup.
  f.engine.buildingPoly = true;
  int32_t counter = kBase;
  sink->In(0)->R2L_AllocateOffsets(f.Stamp(), counter);
  f.engine.buildingPoly = false;

  StartPoint start;
  CPolyVoiceSetup setup;
  setup.startPoint = &start;
  FakeProcess process(kBase + 256);
  const int32_t pass = f.Stamp();
  sink->In(0)->R2L_InitSound(pass, &setup);
  sink->In(0)->R2L_InitSound(pass, &setup);
  // One stamp serves both InitSound and InitData: the repeated InitSound is skipped, yet InitData
  // with that stamp still runs.
  sink->In(0)->R2L_InitData(pass, process.Handle());
  // The Float output is listed once as a constant source for the voice setup.
  EXPECT_EQ(setup.constantSources, (std::vector<CConnectorOut*>{knob->Out(0)}));
  EXPECT_EQ(stream->initSound, 1);
  EXPECT_EQ(stream->initData, 1);
  EXPECT_EQ(process.outputs.size(), 1u);
}

TEST(StreamConstant, APolyConstantStartsNewVoicesAndReachesRunningOnesWhileItsStartPointIsListed) {
  WalkFixture f;
  Probe* knob = f.Add({}, {kFloat});
  Probe* sink = f.Add({kStream}, {});
  f.Connect(knob, 0, sink, 0);
  knob->floatValue = 0.5f;
  f.engine.buildingPoly = true;
  int32_t counter = kBase + 32;
  // The poly pass puts the constant at kBase + 32.
  sink->In(0)->R2L_AllocateOffsets(f.Stamp(), counter);
  EXPECT_EQ(sink->In(0)->R2L_GetOffset(f.Stamp()), kBase + 32);
  f.engine.buildingPoly = false;
  counter = kBase;  // the mono section's pass
  // The mono pass then places it at kBase, and the offset answered is the latest one; the poly
  // offset is still used for voices below.
  sink->In(0)->R2L_AllocateOffsets(f.Stamp(), counter);
  EXPECT_EQ(sink->In(0)->R2L_GetOffset(f.Stamp()), kBase);

  StartPoint start;
  CPolyVoiceSetup setup;
  setup.startPoint = &start;
  sink->In(0)->R2L_InitSound(f.Stamp(), &setup);
  FakeProcess voice(kBase + 64);
  // A new voice's memory gets 0.5 in the four lanes at the poly offset kBase + 32.
  setup.WriteConstants(voice.VarDataMemory(), voice.VarDataSize());
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(voice.Lane(kBase + 32, lane), 0.5f);
  // The lanes need kBase + 32 up to kBase + 48, past a size of kBase + 40.
  FakeProcess small(kBase + 40);  // the lanes would pass the end: nothing is written
  setup.WriteConstants(small.VarDataMemory(), small.VarDataSize());
  EXPECT_EQ(small.Lane(kBase + 32, 0), 0.0f);

  knob->floatValue = 0.75f;
  knob->Out(0)->L2R_TriggerId(f.Stamp());
  // The start point is not in the engine's registered set, so the push is not forwarded.
  EXPECT_TRUE(start.writes.empty());  // not listed by the engine
  f.engine.registered.insert(&start);
  knob->Out(0)->L2R_TriggerId(f.Stamp());
  // Once registered, one write arrives at the poly offset with the new value.
  EXPECT_EQ(start.writes, (std::vector<std::pair<int32_t, float>>{{kBase + 32, 0.75f}}));
}

// A stream source in the engine's main sound process.
struct ProbeFixture : WalkFixture {
  // The main process holds the source's 16 bytes at kBase plus the analyser area.
  FakeProcess process{kFirstDataOffset + 64};
  StreamSource* source = Source(kStream);
  ProbeFixture() {
    engine.main = &process;
    source->SetSoundProcess(process.Handle());
    int32_t counter = kBase;
    source->Out(0)->R2L_AllocateOffsets(Stamp(), counter);
  }
  template <class T>
  void Record(int32_t writeIndex) {
    for (int e = 0; e < 256; ++e)
      for (int lane = 0; lane < 4; ++lane) {
        T v = static_cast<T>(e * 10 + lane);
        std::memcpy(process.VarDataMemory() + kAnalyserHistoryOffset + e * 4 * sizeof(T) + lane * sizeof(T), &v, sizeof v);
      }
    for (int lane = 0; lane < 4; ++lane) {
      T lo = static_cast<T>(-lane), hi = static_cast<T>(100 + lane);
      std::memcpy(process.VarDataMemory() + kAnalyserMinimumOffset + lane * sizeof(T), &lo, sizeof lo);
      std::memcpy(process.VarDataMemory() + kAnalyserMaximumOffset + lane * sizeof(T), &hi, sizeof hi);
    }
    process.SetInt(kAnalyserWriteIndexOffset, writeIndex);
  }
};

TEST(StreamProbe, TheFirstReadArmsTheProbeALaterOneCopiesTheRingInTimeOrder) {
  ProbeFixture f;
  std::vector<float> values(1024, -1.0f);
  float lo[4], hi[4];
  CConnectorBase* out = f.source->Out(0);
  // The first read only arms: it writes the stream offset, clears the double flag, sets the write
  // index to -1 and answers false.
  EXPECT_FALSE(out->ReadValue32(values.data(), lo, hi));
  EXPECT_EQ(f.process.Int(kAnalyserStreamOffset), kBase);
  EXPECT_EQ(f.process.Int(kAnalyserDoubleFlagOffset), 0);
  EXPECT_EQ(f.process.Int(kAnalyserWriteIndexOffset), -1);
  // A write index still at -1 means nothing was recorded, so the read fails.
  EXPECT_FALSE(out->ReadValue32(values.data(), lo, hi));  // nothing recorded yet

  f.Record<float>(5);
  // The output is lane-major, 256 values per lane, oldest first: with newest entry 5, position 0
  // holds entry 6, position 249 holds 6 + 249 = 255, and position 250 wraps to entry 0.
  ASSERT_TRUE(out->ReadValue32(values.data(), lo, hi));
  for (int lane = 0; lane < 4; ++lane) {
    EXPECT_EQ(values[static_cast<size_t>(lane * 256)], 6 * 10 + lane);          // oldest: the entry after 5
    EXPECT_EQ(values[static_cast<size_t>(lane * 256 + 249)], 255 * 10 + lane);
    EXPECT_EQ(values[static_cast<size_t>(lane * 256 + 250)], 0 * 10 + lane);
    EXPECT_EQ(values[static_cast<size_t>(lane * 256 + 255)], 5 * 10 + lane);    // newest
    EXPECT_EQ(lo[lane], -lane);
    EXPECT_EQ(hi[lane], 100 + lane);
  }
  // Minimum and maximum are optional; null pointers are allowed.
  EXPECT_TRUE(out->ReadValue32(values.data(), nullptr, nullptr));

  // Another width re-arms.
  std::vector<double> wide(1024);
  // Asking for another width re-arms with the double flag set and answers false once.
  EXPECT_FALSE(out->ReadValue64(wide.data(), nullptr, nullptr));
  EXPECT_EQ(f.process.Int(kAnalyserDoubleFlagOffset), 1);
  // With newest entry 255 there is no wrap: position 0 holds entry 0.
  f.Record<double>(255);
  double dlo[4], dhi[4];
  ASSERT_TRUE(out->ReadValue64(wide.data(), dlo, dhi));
  EXPECT_EQ(wide[0], 0.0);
  EXPECT_EQ(wide[3 * 256 + 255], 255 * 10 + 3);
  EXPECT_EQ(dhi[3], 103.0);
}

TEST(StreamProbe, AnswersFalseWhenThereIsNothingSafeToRead) {
  std::vector<float> values(1024);
  {
    ProbeFixture f;
    f.engine.main = nullptr;
    EXPECT_FALSE(f.source->Out(0)->ReadValue32(values.data(), nullptr, nullptr));
  }
  {
    ProbeFixture f;
    // A source outside the main process is refused without arming, so the stream offset stays 0.
    f.source->SetSoundProcess(nullptr);  // not in the main process
    EXPECT_FALSE(f.source->Out(0)->ReadValue32(values.data(), nullptr, nullptr));
    EXPECT_EQ(f.process.Int(kAnalyserStreamOffset), 0);
  }
  {
    ProbeFixture f;
    // At +48 a float value's 16 bytes end exactly at the process size, but a double value's 32
    // would pass it; the new stamp reads the offset again.
    f.source->m_offset = kFirstDataOffset + 48;  // a double value would pass the end
    f.source->Out(0)->R2L_GetOffset(f.Stamp());
    // The 32-bit read only arms here, recording offset +48, hence false.
    EXPECT_FALSE(f.source->Out(0)->ReadValue32(values.data(), nullptr, nullptr));
    EXPECT_EQ(f.process.Int(kAnalyserStreamOffset), kFirstDataOffset + 48);
    std::vector<double> wide(1024);
    // The 64-bit read is refused without arming, so the double flag stays 0.
    EXPECT_FALSE(f.source->Out(0)->ReadValue64(wide.data(), nullptr, nullptr));
    EXPECT_EQ(f.process.Int(kAnalyserDoubleFlagOffset), 0);  // not armed
  }
  {
    WalkFixture f;
    // The process ends before the ring's 256 entries would, so the read is refused.
    FakeProcess small(kAnalyserHistoryOffset + 100);  // no room for the ring
    f.engine.main = &small;
    StreamSource* s = f.Source(kStream);
    s->SetSoundProcess(small.Handle());
    EXPECT_FALSE(s->Out(0)->ReadValue32(values.data(), nullptr, nullptr));
  }
  {
    ProbeFixture f;
    // With no engine the read answers false; the fixture's destructor clears the engine again
    // anyway.
    SetStreamEngine(nullptr);
    EXPECT_FALSE(f.source->Out(0)->ReadValue32(values.data(), nullptr, nullptr));
  }
}

}  // namespace
