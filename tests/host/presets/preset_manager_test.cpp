// The preset manager: registration, host parameters, program selection with its suspension,
// the trigger inputs, the saved record and the chunk it gives to and takes from the host.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "preset_probes.h"
#include "record_bytes.h"

namespace {

// The plug-in wrapper as the engine tells it about suspensions, program changes and edits.
struct RecordingPlugin : IVstPlugin {
  // GetVersion reports version to the engine; muted counts SetFlag calls and programChanges counts
  // ProgramChanged calls.
  int32_t version = 1;
  int muted = 0;
  int programChanges = 0;
  // PerformEdit and BeginEndEdit calls are logged in order, for comparison.
  std::vector<std::pair<int32_t, float>> edits;
  std::vector<std::pair<int32_t, bool>> gestures;
  int32_t GetVersion() override { return version; }
  void SetFlag() override { ++muted; }
  void ProgramChanged() override { ++programChanges; }
  void PerformEdit(int32_t parameter, float value) override { edits.emplace_back(parameter, value); }
  void BeginEndEdit(int32_t parameter, bool begin) override { gestures.emplace_back(parameter, begin); }
};

// The plug-in outlives the chain's engine.
struct Harness {
  // Declared before c, so the chain is destroyed first.
  RecordingPlugin plugin;
  ProbedChain c;
  Probe* sink = nullptr;
  Harness() {
    c.engine.SetVstPlugin(&plugin);
    sink = c.Sink(c.storage);
  }
  // Detaches the plug-in before the chain's engine goes.
  ~Harness() { c.engine.SetVstPlugin(nullptr); }
  CInstPresetManager& m() { return *c.storage; }
  // Returns the manager's fired outputs and clears them, so each call sees only the latest step.
  std::vector<int> Fired() {
    std::vector<int> fired = ProbedChain::Fired(sink);
    sink->triggers.clear();
    return fired;
  }
  // Reads one of the manager's string outputs.
  std::string Text(int output) {
    std::string out;
    m().R2L_GetString(out, 0, static_cast<int16_t>(output));
    return out;
  }
  // The names of the chain's components on their name inputs.
  void NameComponents() {
    c.Source(c.f, 2, kString, [](Probe& p) { p.stringValue = "Gain"; });
    c.Source(c.a, 4, kString, [](Probe& p) { p.stringValue = "Env"; });
    c.Source(c.t, 2, kString, [](Probe& p) { p.stringValue = "Text"; });
  }
};

// Copies the size bytes GetChunk points to; one selects the one-program chunk.
Bytes Chunk(CInstPresetManager& m, bool one) {
  uint8_t* bytes = nullptr;
  const int32_t size = m.GetChunk(&bytes, one);
  return Bytes(bytes, bytes + size);
}

// A lone manager holds one program named Program 1 and names any index past the list Program n +
// 1, so 4 gives Program 5. It is found by its module and counted by the engine until removed;
// reinserting and activating lists it once, and deleting it unlists it.
TEST(PresetManager, AFreshManagerHasOneProgramAndIsListedWhileItIsActive) {
  InstallPresetComponents();
  CSynth engine;
  CSchematicBuilder b = CSchematicBuilder(*engine.GetRootModule()).AddModule();
  auto& m = dynamic_cast<CInstPresetManager&>(b.Add(190));
  EXPECT_EQ(m.GetProgramCount(), 1);
  EXPECT_EQ(m.GetProgramNames(), std::vector<std::string>{"Program 1"});
  EXPECT_EQ(m.GetCurrentProgramName(), "Program 1");
  EXPECT_EQ(m.GetProgramName(4), "Program 5");
  std::string text;
  m.R2L_GetString(text, 0, 0);
  // prog shows the current program over the last index, 0/0 with one program.
  EXPECT_EQ(text, "PRESET prog=0/0 total=1");
  EXPECT_EQ(b.Module().FindPresetStorage(), &m);
  EXPECT_EQ(engine.CountPresetManagers(), 1u);

  m.RemoveFromSchematic();
  EXPECT_EQ(b.Module().FindPresetStorage(), nullptr);
  EXPECT_EQ(engine.CountPresetManagers(), 0u);
  m.InsertIntoSchematic();
  m.Activate();  // once listed, never twice
  EXPECT_EQ(b.Module().FindPresetStorage(), &m);
  EXPECT_EQ(engine.CountPresetManagers(), 1u);

  b.Module().GetContents().RemoveChild(&m);
  delete &m;
  EXPECT_EQ(b.Module().FindPresetStorage(), nullptr);
  EXPECT_EQ(engine.CountPresetManagers(), 0u);
  // Refreshing must run with no manager listed.
  engine.RefreshPresetManagers();
}

// Before RebuildParameterList, the count 5 (Float 1, Array 4) is counted and names are empty.
// Afterwards, Array elements are numbered from 1, the list holds 6 entries with the String, and
// index 5 has no name.
TEST(PresetManager, HostParametersAreTheAutomatableValuesAutomatableFirst) {
  Harness h;
  h.NameComponents();
  EXPECT_EQ(h.m().GetParameterCount(), 5);  // counted until the list is built
  EXPECT_EQ(h.m().GetParameterName(0), "");
  h.m().RebuildParameterList();
  ASSERT_EQ(h.m().GetParameterCount(), 5);
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) names.push_back(h.m().GetParameterName(i));
  EXPECT_EQ(names, (std::vector<std::string>{"Gain", "Env-1", "Env-2", "Env-3", "Env-4", ""}));
  EXPECT_EQ(h.m().GetParameterList().size(), 6u);  // the String is numbered but not offered
  // Parameter 0 is the Float's live 0.15, and parameter 4 is the Array's last live element, 9.
  EXPECT_FLOAT_EQ(h.m().GetParameterValue(0), 0.15f);
  EXPECT_FLOAT_EQ(h.m().GetParameterValue(4), 9.0f);
  // Parameter 3 is Array element 2, since the Float takes index 0.
  h.m().SetParameterValue(3, 0.5f);
  EXPECT_EQ(h.c.a->GetLiveArray(), (CFloatArray{9, 9, 0.5f, 9}));
  // Indexes outside 0..4 are ignored when set, and read back as 0 and an empty label.
  for (int outside : {-1, 5, 99}) {
    h.m().SetParameterValue(outside, 0.25f);
    EXPECT_FLOAT_EQ(h.m().GetParameterValue(outside), 0.0f) << outside;
    EXPECT_EQ(h.m().GetParameterLabel(outside), "") << outside;
  }

  // Automation of the schematic reaches the host by parameter index.
  Probe* value = h.c.Source(h.c.a, 3, kFloat, [](Probe& p) { p.floatValue = 0.75f; });
  Probe* recording = h.c.Source(h.c.f, 8, kBoolean, [](Probe& p) { p.boolValue = true; });
  (void)value;
  (void)recording;
  // The Array's element 0 is parameter 1, relayed as an edit; the Float's recording input begins a
  // gesture on parameter 0.
  EXPECT_EQ(h.plugin.edits, (std::vector<std::pair<int32_t, float>>{{1, 0.75f}}));
  EXPECT_EQ(h.plugin.gestures, (std::vector<std::pair<int32_t, bool>>{{0, true}}));
  h.m().R2L_PresetFloatAutomation(5, 1.0f, 0);  // not a host parameter
  h.m().R2L_PresetFloatAutomation(-1, 1.0f, 0);
  EXPECT_EQ(h.plugin.edits.size(), 1u);
}

// For every value of input 6 from 0 to 7, a full change fires 4 first and 5 last, loads program 2,
// and leaves every engine count and flag as it was. Bit 0 set skips the SetFlag call;
// ProgramChanged is called once either way.
TEST(PresetManager, AFullProgramChangeFiresBeforeCurrentNameAfterAndLeavesTheEngineAsItWas) {
  for (int32_t flags = 0; flags < 8; ++flags) {
    Harness h;
    h.c.Source(h.c.storage, 6, kInt, [flags](Probe& p) { p.intValue = flags; });
    h.Fired();
    const int32_t suspended = h.c.engine.GetSuspendCount();
    const int32_t held = h.c.engine.GetPresetOutputHoldCount();
    const int32_t refresh = h.c.engine.GetRefreshSuspensionCount();
    h.m().SelectProgram(2, true, false);
    EXPECT_EQ(h.Fired(), (std::vector<int>{4, 1, 2, 5})) << flags;
    EXPECT_EQ(h.m().GetCurrentProgram(), 2);
    EXPECT_FLOAT_EQ(h.c.f->GetLiveValue(), 0.3f);
    EXPECT_EQ(h.c.t->GetLiveText(), "c");
    EXPECT_EQ(h.c.engine.GetSuspendCount(), suspended) << flags;
    EXPECT_EQ(h.c.engine.GetPresetOutputHoldCount(), held) << flags;
    EXPECT_EQ(h.c.engine.GetRefreshSuspensionCount(), refresh) << flags;
    EXPECT_FALSE(h.c.engine.IsCompileSuppressed()) << flags;
    EXPECT_FALSE(h.c.engine.GetRuntimeRegistry()->m_programChange) << flags;
    EXPECT_EQ(h.plugin.muted, (flags & 1) ? 0 : 1) << flags;
    EXPECT_EQ(h.plugin.programChanges, 1) << flags;

    // A light change holds the components' outputs and fires nothing of its own; an index past
    // the last program selects the last.
    Probe* floatSink = h.c.Sink(h.c.f);
    // 7 lies past program 2, the last, so program 2 stays and nothing fires.
    h.m().SelectProgram(7, false, false);
    EXPECT_TRUE(h.Fired().empty());
    EXPECT_TRUE(floatSink->triggers.empty());
    EXPECT_EQ(h.m().GetCurrentProgram(), 2);
    EXPECT_EQ(h.c.engine.GetPresetOutputHoldCount(), held) << flags;
    // A light change still loads the stored 0.1 into the live value.
    h.m().SelectProgram(0, false, false);
    EXPECT_FLOAT_EQ(h.c.f->GetLiveValue(), 0.1f);
  }
}

// Shrinking from 3 to 2 programs with program 2 current moves to program 1, firing the change
// sequence 4, 1, 2, 5 and then 1, 2, 3 for the count. Growing to 4 fires only 1, 2, 3.
TEST(PresetManager, ProgramCountInputMovesTheCurrentProgramAndKeepsCountsOutsideTheRange) {
  Harness h;
  Probe* count = h.c.Source(h.c.storage, 0, kInt, [](Probe& p) { p.intValue = 3; });
  h.m().SelectProgram(2, true, true);
  h.Fired();
  count->intValue = 2;
  h.c.Send(count);
  EXPECT_EQ(h.Fired(), (std::vector<int>{4, 1, 2, 5, 1, 2, 3}));
  EXPECT_EQ(h.m().GetProgramCount(), 2);
  EXPECT_EQ(h.m().GetCurrentProgram(), 1);
  EXPECT_EQ(h.c.f->GetStoredValues(), (std::vector<float>{0.1f, 0.2f}));
  // The Float now shows program 1's 0.2.
  EXPECT_FLOAT_EQ(h.c.f->GetLiveValue(), 0.2f);
  // 0 would leave the plug-in without programs, 10000 is more than a host is offered.
  for (int32_t outside : {0, -4, 10000}) {
    count->intValue = outside;
    h.c.Send(count);
    EXPECT_EQ(h.m().GetProgramCount(), 2) << outside;
    EXPECT_TRUE(h.Fired().empty()) << outside;
  }
  // prog=1/1: current program 1 of last index 1, with 2 programs.
  EXPECT_EQ(h.Text(0), "PRESET prog=1/1 total=2");
  count->intValue = 4;
  h.c.Send(count);
  EXPECT_EQ(h.c.a->GetStoredProgramCount(), 4);
  EXPECT_EQ(h.Fired(), (std::vector<int>{1, 2, 3}));  // the current program stays
}

// A name on input 2 is cut to its first 24 of 29 characters and fires 2 and 3; the same name again
// fires nothing. Input 5 names programs from a comma list with spaces trimmed, unnamed ones get
// Program n from 1, and names past the count are not shown.
TEST(PresetManager, ProgramNamesFromTheInputs) {
  Harness h;
  Probe* name = h.c.Source(h.c.storage, 2, kString, [](Probe& p) { p.stringValue = "A name of thirty characters!!"; });
  EXPECT_EQ(h.m().GetCurrentProgramName(), "A name of thirty charact");
  EXPECT_EQ(h.Fired(), (std::vector<int>{2, 3}));
  h.c.Send(name);  // the same name: nothing changes
  EXPECT_TRUE(h.Fired().empty());

  Probe* names = h.c.Source(h.c.storage, 5, kString, [](Probe& p) { p.stringValue = "One, Two"; });
  EXPECT_EQ(h.Text(3), "One\r\nTwo\r\nProgram 3");
  names->stringValue = "a,b,c,d";
  h.c.Send(names);
  EXPECT_EQ(h.Text(3), "a\r\nb\r\nc");
  Rec saved;
  saved.i32(3).str("a").str("b").str("c").u8(0).i32(3);
  // The record holds the three names, the lock byte and the count 3; d is not saved.
  EXPECT_EQ(WriteAll([&](CArchive& ar) { h.m().SaveData(ar); }), saved.b);
  Probe* count = h.c.Source(h.c.storage, 0, kInt, [](Probe& p) { p.intValue = 4; });
  (void)count;
  // Growing to 4 programs names the new one d.
  EXPECT_EQ(h.m().GetProgramName(3), "d");
  h.m().SelectProgram(1, true, false);
  // Output 2 gives the current program's name.
  EXPECT_EQ(h.Text(2), "b");
}

// While input 3 locks, a value reaches only the live value. Store trigger input 4 writes the live
// values into the current program, and unlocking does so too, so 0.8 lands in program 0.
TEST(PresetManager, LockStoreAndResetInputs) {
  Harness h;
  Probe* value = h.c.Source(h.c.f, 1, kFloat, [](Probe& p) { p.floatValue = 0.15f; });
  Probe* lock = h.c.Source(h.c.storage, 3, kBoolean, [](Probe& p) { p.boolValue = true; });
  value->floatValue = 0.7f;
  h.c.Send(value);
  EXPECT_FLOAT_EQ(h.c.f->GetStoredValues()[0], 0.15f);  // locked: the live value only
  Probe* store = h.c.Source(h.c.storage, 4, kTrigger);
  h.c.Send(store);
  EXPECT_FLOAT_EQ(h.c.f->GetStoredValues()[0], 0.7f);
  value->floatValue = 0.8f;
  h.c.Send(value);
  EXPECT_FLOAT_EQ(h.c.f->GetStoredValues()[0], 0.7f);
  h.c.Source(h.c.storage, 2, kString, [](Probe& p) { p.stringValue = "Mine"; });
  lock->boolValue = false;
  h.c.Send(lock);
  EXPECT_FLOAT_EQ(h.c.f->GetStoredValues()[0], 0.8f);  // unlocking stores the live values
  EXPECT_FALSE(h.m().IsLocked());
  EXPECT_EQ(h.m().GetCurrentProgramName(), "Mine");

  // Linking a trigger to a reset input does not reset.
  Probe* resetCurrent = h.c.Source(h.c.storage, 9, kTrigger);
  Probe* resetAll = h.c.Source(h.c.storage, 10, kTrigger);
  EXPECT_FLOAT_EQ(h.c.f->GetStoredValues()[0], 0.8f);
  h.c.Source(h.c.f, 7, kFloat, [](Probe& p) { p.floatValue = 0.5f; });  // the Float's default
  h.Fired();
  // Reset current fires 4 and 5 and puts the Float's default 0.5 into program 0 and the live value
  // only.
  h.c.Send(resetCurrent);
  EXPECT_EQ(h.Fired(), (std::vector<int>{4, 5}));
  EXPECT_EQ(h.c.f->GetStoredValues(), (std::vector<float>{0.5f, 0.2f, 0.3f}));
  EXPECT_FLOAT_EQ(h.c.f->GetLiveValue(), 0.5f);
  // Reset all puts the defaults into every program; the String, with no default set, gets empty
  // texts.
  h.c.Send(resetAll);
  EXPECT_EQ(h.c.f->GetStoredValues(), (std::vector<float>{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(h.c.t->GetStoredTexts(), (std::vector<std::string>{"", "", ""}));
  // Neither reset leaves a suspension behind.
  EXPECT_EQ(h.c.engine.GetSuspendCount(), 0);
}

TEST(PresetManager, SavedRecordAndTheCountFromTheInputsAfterTheBuild) {
  Harness h;
  // Stored counts of 0, 10000 and -1 are each ignored, so the count stays 3 while the names and
  // lock are read.
  for (int32_t stored : {0, 10000, -1}) {
    ReadAll(Rec{}.i32(1).str("x").u8(1).i32(stored).b, [&](CArchive& ar) { h.m().LoadData(ar, 157); });
    EXPECT_EQ(h.m().GetProgramCount(), 3) << stored;
  }
  EXPECT_TRUE(h.m().IsLocked());
  EXPECT_EQ(h.m().GetProgramNames(), std::vector<std::string>{"x"});
  ReadAll(Rec{}.i32(0).u8(0).b, [&](CArchive& ar) { h.m().LoadData(ar, 63); });  // before the count
  EXPECT_FALSE(h.m().IsLocked());
  // A name count far beyond the bytes throws.
  EXPECT_THROW(ReadAll(Rec{}.i32(0x7FFFFFFF).str("x").b, [&](CArchive& ar) { h.m().LoadData(ar, 157); }),
               CArchiveException);

  // After the build the engine refreshes its managers: the count and the program from the inputs,
  // quietly.
  Probe* count = h.c.Source(h.c.storage, 0, kInt, [](Probe& p) { p.intValue = 5; });
  Probe* select = h.c.Source(h.c.storage, 1, kInt, [](Probe& p) { p.intValue = 3; });
  // Values changed without Send are seen only at the refresh.
  count->intValue = 6;
  select->intValue = 4;
  h.Fired();
  h.c.engine.RefreshPresetManagers();
  EXPECT_EQ(h.m().GetProgramCount(), 6);
  EXPECT_EQ(h.m().GetCurrentProgram(), 4);
  EXPECT_EQ(h.c.a->GetStoredProgramCount(), 6);
  EXPECT_EQ(h.c.f->GetCurrentProgram(), 4);
  EXPECT_TRUE(h.Fired().empty());
  // 20000 is out of range, so the count stays 6.
  count->intValue = 20000;
  h.c.engine.RefreshPresetManagers();
  EXPECT_EQ(h.m().GetProgramCount(), 6);
}

// ---- chunk ----

TEST(PresetManagerChunk, GetThenSetRestoresEveryValueAndTheCurrentProgram) {
  // GetChunk starts with a '/' 'C' '/' tag and the int32 version, 0 here. After the values, count
  // and program change, SetChunk restores every stored value, program 2 with its live 0.9 and the
  // default names, firing 4, 1, 2, 5, 3, 8, 6.
  Harness h;
  h.m().SelectProgram(2, true, false);
  Probe* value = h.c.Source(h.c.f, 1, kFloat, [](Probe& p) { p.floatValue = 0.9f; });
  const PresetChain::Stored before = h.c.GetStored();
  const Bytes chunk = Chunk(h.m(), false);
  EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 7), (Rec{}.u8('/').u8('C').u8('/').i32(0).b));

  value->floatValue = 0.1f;
  h.c.Send(value);
  h.c.storage->GetOutputConnector(0)->L2R_SetNProgs(3, true);
  h.m().SelectProgram(0, true, false);
  // Guards that the changes took, so the restore is measurable.
  ASSERT_NE(h.c.GetStored(), before);
  h.Fired();
  EXPECT_TRUE(h.m().SetChunk(chunk.data(), static_cast<int32_t>(chunk.size()), false));
  EXPECT_EQ(h.c.GetStored(), before);
  EXPECT_EQ(h.m().GetCurrentProgram(), 2);
  EXPECT_FLOAT_EQ(h.c.f->GetLiveValue(), 0.9f);
  EXPECT_EQ(h.Fired(), (std::vector<int>{4, 1, 2, 5, 3, 8, 6}));
  EXPECT_EQ(h.m().GetProgramNames(), (std::vector<std::string>{"Program 1", "Program 2", "Program 3"}));
  // No refresh suspension is left.
  EXPECT_EQ(h.c.engine.GetRefreshSuspensionCount(), 0);
}

TEST(PresetManagerChunk, OneProgramChunkCarriesTheLiveValuesUnderTheCurrentName) {
  // The one-program chunk carries the live values, including the Float's 0.6 set through parameter
  // 0, under the current name y. Set back with one true, it goes into program 0 alone.
  Harness h;
  Probe* names = h.c.Source(h.c.storage, 5, kString, [](Probe& p) { p.stringValue = "x,y,z"; });
  h.m().SelectProgram(1, true, false);
  h.m().RebuildParameterList();
  h.m().SetParameterValue(0, 0.6f);
  const Bytes chunk = Chunk(h.m(), true);
  names->stringValue = "p,q,r";
  h.c.Send(names);
  h.m().SelectProgram(0, true, false);
  ASSERT_TRUE(h.m().SetChunk(chunk.data(), static_cast<int32_t>(chunk.size()), true));
  EXPECT_EQ(h.m().GetCurrentProgram(), 0);  // the program there was takes it
  EXPECT_EQ(h.m().GetProgramNames(), (std::vector<std::string>{"y", "q", "r"}));
  // Program 0 took 0.6 from the chunk; program 1 holds 0.6 from the parameter set while it was
  // current.
  EXPECT_EQ(h.c.f->GetStoredValues(), (std::vector<float>{0.6f, 0.6f, 0.3f}));
}

// Below input 7 or above input 8 is refused, a high below the low is raised to it, and a chunk
// without a tag is taken. Run modes 2 and 3, unlike 0, take the wrapper's own version even out of
// range, counting a version below 1 as 0.
TEST(PresetManagerChunk, HeaderVersionsOutsideTheInputsAreRefusedUnlessTheyAreTheRunningOne) {
  const struct {
    int low;   // input 7, -1 unlinked
    int high;  // input 8, -1 unlinked
    int runMode;
    int32_t running;  // the wrapper's version
    int32_t version;  // in the chunk header, -1 without a header
    bool taken;
  } cases[] = {
      {-1, -1, 0, 1, 7, true},     {3, -1, 0, 1, 2, false},   {3, -1, 0, 1, 1000, true},
      {3, 5, 0, 1, 6, false},      {3, 5, 0, 1, 5, true},     {5, 2, 0, 1, 5, true},  // high raised to low
      {5, 2, 0, 1, 6, false},      {3, 5, 0, 1, -1, true},    {3, 5, 3, 9, 9, true},  // the running version
      {3, 5, 3, 9, 8, false},      {3, 5, 0, 9, 9, false},    {3, 5, 2, -4, 0, true},  // running below 1: 0
  };
  for (const auto& k : cases) {
    Harness h;
    h.plugin.version = k.running;
    if (k.low >= 0) h.c.Source(h.c.storage, 7, kInt, [&](Probe& p) { p.intValue = k.low; });
    if (k.high >= 0) h.c.Source(h.c.storage, 8, kInt, [&](Probe& p) { p.intValue = k.high; });
    Bytes chunk = Chunk(h.m(), false);
    // Drops the 7-byte tag: three bytes and the int32 version.
    chunk.erase(chunk.begin(), chunk.begin() + 7);
    if (k.version >= 0) {
      const Bytes tag = Rec{}.u8('/').u8('C').u8('/').i32(k.version).b;
      chunk.insert(chunk.begin(), tag.begin(), tag.end());
    }
    // The run mode is global, so it is reset right after the call, before any check.
    SetRunMode(k.runMode);
    const bool taken = h.m().SetChunk(chunk.data(), static_cast<int32_t>(chunk.size()), false);
    ResetRunStateForTests();
    EXPECT_EQ(taken, k.taken) << k.low << " " << k.high << " " << k.running << " " << k.version;
    // Output 8 reports the version when a positive one was taken, else 0.
    EXPECT_EQ(h.m().R2L_GetInt(0, 8), taken && k.version > 0 ? k.version : 0);
  }
}

TEST(PresetManagerChunk, ARefusedChunkChangesNothingAndSelectsTheProgramThereWas) {
  // SetChunk refuses, restores every stored value, program 1 and the names x, y, z, and leaves the
  // chunk version 0.
  Harness h;
  Probe* names = h.c.Source(h.c.storage, 5, kString, [](Probe& p) { p.stringValue = "x,y,z"; });
  (void)names;
  Bytes good = Chunk(h.m(), false);
  h.m().SelectProgram(1, true, false);
  // Damage the last record (the String's) so that the Float and the Array were read first.
  const Bytes bad(good.begin(), good.end() - 2);
  const PresetChain::Stored before = h.c.GetStored();
  h.Fired();
  EXPECT_FALSE(h.m().SetChunk(bad.data(), static_cast<int32_t>(bad.size()), false));
  // A refused chunk fires 7 where a taken one fires 8 and 6.
  EXPECT_EQ(h.Fired(), (std::vector<int>{4, 1, 2, 5, 3, 7}));
  EXPECT_EQ(h.c.GetStored(), before);
  EXPECT_EQ(h.m().GetCurrentProgram(), 1);
  EXPECT_EQ(h.m().GetProgramNames(), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(h.m().GetChunkVersion(), 0);
  // A null pointer, a negative size and a zero size are each refused, with nothing changed.
  EXPECT_FALSE(h.m().SetChunk(nullptr, 10, false));
  EXPECT_FALSE(h.m().SetChunk(good.data(), -1, false));
  EXPECT_FALSE(h.m().SetChunk(good.data(), 0, false));
  EXPECT_EQ(h.c.GetStored(), before);
  EXPECT_EQ(h.c.engine.GetRefreshSuspensionCount(), 0);
}

}  // namespace
