// The preset parameter components: value inputs with the busy, lock and recording rules, host
// values, program selection, element selection, parameter titles and the saved records.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "engine/host_change.h"
#include "preset_probes.h"
#include "record_bytes.h"

namespace {

// Records the automation relays that come up the Preset links (the manager relays only the host
// parameters of a built list; these tests give the components their indexes by hand).
class RelayRecorder : public CInst {
 public:
  // Output connector 0 gets the type the comment names Preset so that Chain can link the recorder
  // to each component's input 0, and appending it to the parent's contents places it in the same
  // module as those components.
  explicit RelayRecorder(CInstCustom* parent) : CInst(0, nullptr, parent, 0, 0) {
    auto* out = new CConnectorOut(this, 0, 9, 0);
    out->SetType(27);  // Preset
    m_outputs.push_back(out);
    parent->GetContents().AppendChild(this);
  }
  // One relayed call. Recordings reuse the value field, 1.0 for a start and 0.0 for an end, so
  // both lists compare with the same defaulted operator==.
  struct Relay {
    int32_t parameter;
    float value;
    bool operator==(const Relay&) const = default;
  };
  // Logs each relayed value in order of arrival; the last argument is not kept.
  void R2L_PresetFloatAutomation(int32_t parameter, float value, int16_t) override {
    automation.push_back({parameter, value});
  }
  void R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording, int16_t) override {
    recordings.push_back({parameter, recording ? 1.0f : 0.0f});
  }
  std::vector<Relay> automation;
  std::vector<Relay> recordings;
};

// ProbedChain with the recorder linked to the Float, the Array and the String, so relays from each
// of them are logged by the recorder.
struct Chain : ProbedChain {
  RelayRecorder* relay = nullptr;
  Chain() {
    relay = new RelayRecorder(module);
    for (CInst* c : std::vector<CInst*>{f, a, t}) module->ConnectChildren(relay, c, 0, 0);
  }
};

// With the manager locked, an incoming value changes the live value while stored program 0 keeps
// 0.1. Reselecting program 0 unforced keeps 0.7, forced reloads 0.1, and once unlocked the same
// input writes through to the stored program.
TEST(PresetFloat, LockedValueChangesTheLiveValueOnlyUntilTheProgramIsSelectedAgain) {
  Chain c;
  Probe* sink = c.Sink(c.f);
  // Locking goes through the manager's output connector before the value arrives, so the Float is
  // already locked when input 1 first fires.
  c.storage->GetOutputConnector(0)->L2R_SetLock(true);
  Probe* value = c.Source(c.f, 1, kFloat, [](Probe& p) { p.floatValue = 0.7f; });
  EXPECT_FLOAT_EQ(c.f->GetLiveValue(), 0.7f);
  EXPECT_FLOAT_EQ(c.f->GetStoredValues()[0], 0.1f);
  EXPECT_EQ(c.Fired(sink), (std::vector<int>{1, 0, 2}));
  c.storage->GetOutputConnector(0)->L2R_SetCurrentProg(0, false);  // the same program, not forced
  EXPECT_FLOAT_EQ(c.f->GetLiveValue(), 0.7f);
  // Forcing reloads the stored 0.1 even though the program index is unchanged.
  c.storage->GetOutputConnector(0)->L2R_SetCurrentProg(0, true);
  EXPECT_FLOAT_EQ(c.f->GetLiveValue(), 0.1f);

  c.storage->GetOutputConnector(0)->L2R_SetLock(false);
  // Unlocked, a new value on input 1 reaches stored program 0 as well as the live value.
  value->floatValue = 0.8f;
  c.Send(value);
  EXPECT_FLOAT_EQ(c.f->GetStoredValues()[0], 0.8f);
}

// Input 8 is the Float's recording input. While it is true a host value on the Float's own index 4
// is dropped and live stays 0.15; after it turns false the same host value applies. Each edge is
// relayed as a recording on index 4.
TEST(PresetFloat, RecordingOpensTheHostEditAndKeepsHostValuesOut) {
  Chain c;
  c.f->SetFirstParameterIndex(4);
  Probe* recording = c.Source(c.f, 8, kBoolean, [](Probe& p) { p.boolValue = true; });
  EXPECT_TRUE(c.f->IsRecording());
  c.f->SetHostValue(4, 0.9f);
  EXPECT_FLOAT_EQ(c.f->GetLiveValue(), 0.15f);
  recording->boolValue = false;
  c.Send(recording);
  c.f->SetHostValue(4, 0.9f);
  EXPECT_FLOAT_EQ(c.f->GetLiveValue(), 0.9f);
  EXPECT_EQ(c.relay->recordings, (std::vector<RelayRecorder::Relay>{{4, 1.0f}, {4, 0.0f}}));
  EXPECT_TRUE(c.relay->automation.empty());  // host values are not relayed back
}

// SetHostValue compares with the live value: 0.15 equals it and fires nothing, 0.5 fires outputs
// 1, 0, 2 with g_hostChangeActive set during each trigger and cleared afterwards, and is stored in
// the current program.
TEST(PresetFloat, HostValueFiresOnlyWhenItDiffersAndMarksTheThreadMeanwhile) {
  Chain c;
  Probe* sink = c.Sink(c.f);
  std::vector<bool> during;
  // Captures the flag from inside each trigger to show it is set while the change propagates.
  sink->onTrigger = [&](int32_t, int16_t) { during.push_back(g_hostChangeActive); };
  c.f->SetHostValue(0, 0.15f);
  EXPECT_TRUE(sink->triggers.empty());
  c.f->SetHostValue(0, 0.5f);
  EXPECT_EQ(c.Fired(sink), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(during, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(g_hostChangeActive);
  EXPECT_FLOAT_EQ(c.f->GetStoredValues()[0], 0.5f);
}

// A probe links the Float's output 0 back to its input 1 and resends on every trigger. The Float's
// busy flag stops the loop after one trigger, and only one automation relay, for parameter 2, is
// made.
TEST(PresetFloat, FeedbackThroughTheValueOutputStopsAtTheBusyFlag) {
  Chain c;
  Probe* loop = new Probe(c.module, {kFloat}, {kFloat});
  c.module->ConnectChildren(c.f, loop, 0, 0);
  c.module->ConnectChildren(loop, c.f, 0, 1);
  // Clears what was recorded before the loop starts, so only the loop's own effects are counted.
  loop->triggers.clear();
  c.relay->automation.clear();
  c.f->SetFirstParameterIndex(2);
  loop->floatValue = 0.5f;
  // Resending from inside the trigger would recurse without end if the busy flag did not stop it.
  loop->onTrigger = [&](int32_t, int16_t) { c.Send(loop); };
  c.Send(loop);
  EXPECT_EQ(loop->triggers.size(), 1u);
  EXPECT_FLOAT_EQ(c.f->GetLiveValue(), 0.5f);
  EXPECT_EQ(c.relay->automation, (std::vector<RelayRecorder::Relay>{{2, 0.5f}}));
}

// The selection is clamped to 0..3 for the 4 elements: 10 gives 3, -2 gives 0, 2 stays 2.
TEST(PresetFloatArray, SelectedElementIsHeldToTheElements) {
  Chain c;
  Probe* select = c.Source(c.a, 2, kInt);
  for (auto [asked, selected] : {std::pair{10, 3}, {-2, 0}, {2, 2}}) {
    select->intValue = asked;
    c.Send(select);
    EXPECT_EQ(c.a->GetSelectedElement(), selected) << asked;
  }
}

// Titles come from the name on input 4 and are bare until a first parameter index is set.
TEST(PresetFloatArray, ParameterTitleNumbersTheElementFromOne) {
  Chain c;
  c.Source(c.a, 4, kString, [](Probe& p) { p.stringValue = "Env"; });
  EXPECT_EQ(c.a->GetParameterTitle(7), "Env");  // no parameter index yet
  c.a->SetFirstParameterIndex(5);
  // With first index 5, parameter 7 is element 7 - 5 = 2, numbered from one as -3; 100 lies past
  // the elements and gets the last, -4; 4 lies before the first and gets the bare name.
  EXPECT_EQ(c.a->GetParameterTitle(7), "Env-3");
  EXPECT_EQ(c.a->GetParameterTitle(100), "Env-4");
  EXPECT_EQ(c.a->GetParameterTitle(4), "Env");
}

// Host parameter 7 with first index 5 is element 2: only that element changes, in the live array
// and in stored program 0, and outputs fire as 3, 0, 1, 4. Setting element 1 through inputs 2 and
// 3 relays parameter 5 + 1 = 6.
TEST(PresetFloatArray, HostValueSetsOneElementAndElementValuesAreRelayed) {
  Chain c;
  c.a->SetFirstParameterIndex(5);
  Probe* sink = c.Sink(c.a);
  c.a->SetHostValue(7, 0.25f);
  EXPECT_EQ(c.a->GetLiveArray(), (CFloatArray{9, 9, 0.25f, 9}));
  EXPECT_FLOAT_EQ(c.a->GetStoredArrays()[0][2], 0.25f);
  EXPECT_EQ(c.Fired(sink), (std::vector<int>{3, 0, 1, 4}));
  c.a->SetHostValue(7, 0.25f);
  // Still 4: the unchanged value fires nothing.
  EXPECT_EQ(sink->triggers.size(), 4u);

  c.Source(c.a, 2, kInt, [](Probe& p) { p.intValue = 1; });
  c.Source(c.a, 3, kFloat, [](Probe& p) { p.floatValue = 0.75f; });
  EXPECT_EQ(c.a->GetLiveArray(), (CFloatArray{9, 0.75f, 0.25f, 9}));
  EXPECT_EQ(c.relay->automation, (std::vector<RelayRecorder::Relay>{{6, 0.75f}}));
}

// Input 9 sets the Array's default 0.5, so growing to 5 programs fills the new Array programs with
// four 0.5 elements. Shrinking trims every component, and a forced count of 0 leaves one program
// holding the defaults.
TEST(PresetFloatArray, NewProgramsTakeTheElementCountWithDefaults) {
  Chain c;
  c.Source(c.a, 9, kFloat, [](Probe& p) { p.floatValue = 0.5f; });
  c.storage->GetOutputConnector(0)->L2R_SetNProgs(5, false);
  ASSERT_EQ(c.a->GetStoredProgramCount(), 5);
  EXPECT_EQ(c.a->GetStoredArrays()[4], (CFloatArray{0.5f, 0.5f, 0.5f, 0.5f}));
  // The Float has no default set, so its new programs hold 0.
  EXPECT_EQ(c.f->GetStoredValues(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0, 0}));
  c.storage->GetOutputConnector(0)->L2R_SetNProgs(2, false);
  EXPECT_EQ(c.a->GetStoredProgramCount(), 2);
  EXPECT_EQ(c.t->GetStoredProgramCount(), 2);
  c.storage->GetOutputConnector(0)->L2R_SetNProgs(0, true);
  EXPECT_EQ(c.a->GetStoredArrays(), (std::vector<CFloatArray>{{0.5f, 0.5f, 0.5f, 0.5f}}));
}

// Input 5 false takes the String out: CollectPresets lists only the Float and the Array, and a
// program change from the manager leaves the String at program 0 while the Float moves to 1.
TEST(PresetComponents, IncludeInputTakesAComponentOutOfTheChain) {
  Chain c;
  c.Source(c.t, 5, kBoolean, [](Probe& p) { p.boolValue = false; });
  const auto presets = c.storage->CollectPresets();
  EXPECT_EQ(presets, (std::vector<CInstPresetBase*>{c.f, c.a}));
  c.storage->GetOutputConnector(0)->L2R_SetCurrentProg(1, false);
  EXPECT_EQ(c.t->GetCurrentProgram(), 0);
  EXPECT_EQ(c.f->GetCurrentProgram(), 1);
}

// Inputs 9 and 13 give order values 1 and 2, and input 5 false makes the Float not automatable.
// Ordered keeps the order values; Sorted puts the automatable Array first. CountParameters is the
// Array's 4 elements alone.
TEST(PresetComponents, OrderValuesSortTheChainAutomatableFirst) {
  Chain c;
  c.Source(c.f, 9, kFloat, [](Probe& p) { p.floatValue = 1.0f; });
  c.Source(c.a, 13, kFloat, [](Probe& p) { p.floatValue = 2.0f; });
  c.Source(c.f, 5, kBoolean, [](Probe& p) { p.boolValue = false; });  // the Float is not automatable
  EXPECT_EQ(c.storage->CollectPresetsOrdered(), (std::vector<CInstPresetBase*>{c.f, c.a, c.t}));
  EXPECT_EQ(c.storage->CollectPresetsSorted(), (std::vector<CInstPresetBase*>{c.a, c.f, c.t}));
  EXPECT_EQ(c.storage->CountParameters(), 4);
}

// ---- saved records ----

template <class T>
Bytes SaveRecord(T& c) {
  // Serializes a component's SaveData into bytes, for comparison with a record built by hand.
  return WriteAll([&](CArchive& ar) { c.SaveData(ar); });
}

// Current records match the fixture payloads byte for byte. Records of older versions lack later
// fields, which LoadData fills in.
TEST(PresetRecords, CurrentRecordsReadBackAndOlderVersionsFillTheirFields) {
  Chain c;
  // Float record: count, three values, lock byte, live value, order value and a last byte.
  EXPECT_EQ(SaveRecord(*c.f), (Rec{}.i32(3).f32(0.1f).f32(0.2f).f32(0.3f).u8(0).f32(0.15f).f32(FLT_MAX).u8(0).b));
  EXPECT_EQ(SaveRecord(*c.t),
            (Rec{}.i32(3).str("a").str("b").str("c").u8(0).str("live").f32(FLT_MAX).b));
  // Array record: program count, element count, programs times elements values, lock byte, four
  // live elements and order value.
  Rec array;
  array.i32(3).i32(4);
  for (int p = 0; p < 3; ++p)
    for (int e = 0; e < 4; ++e) array.f32(static_cast<float>(p) + static_cast<float>(e + 1) / 10.0f);
  array.u8(0).f32(9).f32(9).f32(9).f32(9).f32(FLT_MAX);
  EXPECT_EQ(SaveRecord(*c.a), array.b);

  // Version 71 lacks the live and order fields. The live value comes from the current program, the
  // order value defaults to FLT_MAX, and the lock byte 1 locks.
  CInstPresetFloat old(189, nullptr, nullptr, 0, 0);
  ReadAll(Rec{}.i32(2).f32(0.5f).f32(0.6f).u8(1).b, [&](CArchive& ar) { old.LoadData(ar, 71); });
  EXPECT_EQ(old.GetStoredValues(), (std::vector<float>{0.5f, 0.6f}));
  EXPECT_FLOAT_EQ(old.GetLiveValue(), 0.5f);  // before 72: the current program's value
  EXPECT_FLOAT_EQ(old.GetOrderValue(), FLT_MAX);
  EXPECT_TRUE(old.IsLocked());
  CInstPresetFloat ordered(189, nullptr, nullptr, 0, 0);
  // At version 100 the live value 0.4 is present, and the order value is read as the int32 7,
  // giving 7.0.
  ReadAll(Rec{}.i32(1).f32(0.5f).u8(0).f32(0.4f).i32(7).b, [&](CArchive& ar) { ordered.LoadData(ar, 100); });
  EXPECT_FLOAT_EQ(ordered.GetLiveValue(), 0.4f);
  EXPECT_FLOAT_EQ(ordered.GetOrderValue(), 7.0f);  // before 147: an int32

  CInstPresetFloatArray oldArray(409, nullptr, nullptr, 0, 0);
  // A version 70 array record has no live elements, so the live array is the single stored
  // program, 3 and 4.
  ReadAll(Rec{}.i32(1).i32(2).f32(3).f32(4).u8(0).b, [&](CArchive& ar) { oldArray.LoadData(ar, 70); });
  EXPECT_EQ(oldArray.GetLiveArray(), (CFloatArray{3, 4}));
  EXPECT_FLOAT_EQ(oldArray.GetOrderValue(), FLT_MAX);
}

// Each record claims more items than its bytes hold, or a negative count, and LoadData must throw
// CArchiveException. 100000 programs times 100000 values is 10^10, beyond an int32.
TEST(PresetRecords, CountsBeyondTheDataAreRefusedBeforeAnythingIsAllocated) {
  const struct {
    const char* what;
    int type;
    Bytes record;
  } cases[] = {
      {"float values", 189, Rec{}.i32(0x7FFFFFFF).f32(1).b},
      {"negative float count", 189, Rec{}.i32(-1).b},
      {"array programs times values", 409, Rec{}.i32(100000).i32(100000).f32(1).b},
      {"array programs without values", 409, Rec{}.i32(0x7FFFFFFF).i32(0).u8(0).b},
      {"array values without programs", 409, Rec{}.i32(0).i32(0x40000000).u8(0).b},
      {"texts", 536, Rec{}.i32(0x7FFFFFFF).str("x").b},
  };
  // Registers the creators so that ComponentFactory::Create can build each type number.
  InstallPresetComponents();
  for (const auto& k : cases) {
    std::unique_ptr<CInst> c(ComponentFactory::Create(k.type, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(c) << k.what;
    Bytes bytes = k.record;
    // Reads from the case's bytes through a memory file, so nothing follows the record.
    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    EXPECT_THROW(c->LoadData(ar, 157), CArchiveException) << k.what;
  }
}

}  // namespace
