/*
 * Tests the host transport values and their per-category change marks, and the tempo,
 * time-signature and playing-state components that turn those changes into triggers on a recording
 * sink. It also covers the playback-info listener lists, the component factory, executable code
 * buffers and the engine's MIDI table of inputs, outputs, pseudo entries and host MIDI. The
 * Transport fixture installs a manual clock, clears the transport and run state, and selects run
 * mode 3. The Midi fixture adds a fake device layer on top of that and removes it before the base
 * teardown runs.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "engine/host_change.h"
#include "engine/host_transport.h"
#include "engine/listeners.h"
#include "engine/midi_message.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/scheduler.h"
#include "engine/synth.h"
#include "engine/transport_components.h"
#include "model/connector.h"
#include "model/factory.h"
#include "model/link.h"
#include "model/module.h"
#include "platform/clock.h"
#include "platform/mm_timer.h"

namespace {

// Records the triggers that reach its inputs.
class Sink : public CInst {
 public:
  // The sink has three trigger inputs, indexed 0 to 2, and appends itself to the parent, so the
  // module owns it.
  explicit Sink(CInstCustom* parent) : CInst(-1, nullptr, parent, 0, 0) {
    for (int i = 0; i < 3; ++i) {
      auto* c = new CConnectorIn(this, i, 0, 2 * i);
      c->SetType(9);
      m_inputs.push_back(c);
    }
    parent->GetContents().AppendChild(this);
  }
  // Each trigger is stored as (input index, event stamp), the order the tests' pairs compare
  // against.
  void L2R_TriggerId(int32_t stamp, int16_t index) override { triggers.push_back({index, stamp}); }
  std::vector<std::pair<int, int32_t>> triggers;
};

class Transport : public testing::Test {
 protected:
  void SetUp() override {
    plat::SetMultimediaTimersManualForTests(true);
    plat::SetClock(&clock);
    ResetHostTransportForTests();
    SetRunMode(3);
  }
  void TearDown() override {
    ResetHostTransportForTests();
    ResetRunStateForTests();
    plat::ResetClock();
    plat::SetMultimediaTimersManualForTests(false);
  }
  // The created component is cast to T without a check, so the type id passed must belong to T.
  template <class T>
  T* Add(CSynth& synth, int type) {
    CInst* c = CreateTransportComponent(type, &synth, synth.GetRootModule(), 0, 0);
    synth.GetRootModule()->GetContents().AppendChild(c);
    return static_cast<T*>(c);
  }
  // The link's result is ignored, and a failed connection shows up only as missing triggers.
  static void Link(CSynth& synth, CInst* from, int out, CInst* to, int in) {
    synth.GetRootModule()->ConnectChildren(from, to, out, in);
  }
  plat::ManualClock clock{5000000000};
};

// Setting a value equal to the current one marks nothing, while a different value marks its
// category.
TEST_F(Transport, ValuesMarkTheirCategoryOnlyWhenTheyChange) {
  SetHostTempo(120.0);
  EXPECT_FALSE(IsHostTransportChanged(kTransportTempo));
  SetHostTempo(121.0);
  EXPECT_TRUE(IsHostTransportChanged(kTransportTempo));
  EXPECT_EQ(g_hostTransport.floats[kTransportTempo], 121.0f);
  SetHostPlaying(false);
  EXPECT_FALSE(IsHostTransportChanged(kTransportPlaying));
  SetHostPlaying(true);
  // A true playing state is stored as an all-ones bit pattern in both the 64-bit value and the
  // 32-bit float slot.
  EXPECT_EQ(std::bit_cast<uint64_t>(g_hostTransport.values[kTransportPlaying]), ~uint64_t{0});
  EXPECT_EQ(std::bit_cast<uint32_t>(g_hostTransport.floats[kTransportPlaying]), 0xFFFFFFFFu);
  AdvanceHostSamplePosition(0.0);
  EXPECT_FALSE(IsHostTransportChanged(kTransportProjectTime));
  AdvanceHostSamplePosition(0.5);
  EXPECT_EQ(GetHostTransportValue(kTransportProjectTime), 0.5);
  EXPECT_TRUE(IsHostTransportChanged(kTransportProjectTime));
}

// The tempo output feeds sink input 0, and the time signature's two outputs feed inputs 1 and 2.
// Changing the tempo and the denominator then notifying gives two triggers, on inputs 0 and 2,
// both stamped `before + 1`. The numerator output, which still reads 4, stays silent.
TEST_F(Transport, TheTempoComponentFiresOnceWithTheChangeIdOfTheBlock) {
  CSynth synth;
  auto* tempo = Add<CInstTempo>(synth, CInstTempo::kTypeId);
  auto* sig = Add<CInstTimeSignature>(synth, CInstTimeSignature::kTypeId);
  Sink& sink = *new Sink(synth.GetRootModule());  // owned by the module
  Link(synth, tempo, 0, &sink, 0);
  Link(synth, sig, 0, &sink, 1);
  Link(synth, sig, 1, &sink, 2);
  sink.triggers.clear();  // a new link triggers once
  SetHostTempo(121.0);
  SetHostTimeSigDenominator(8.0);
  const int32_t before = synth.GetEventStampCounter();
  NotifyPlaybackInfoListeners();
  ASSERT_EQ(sink.triggers.size(), 2u);
  EXPECT_EQ(sink.triggers[0], std::make_pair(0, before + 1));
  EXPECT_EQ(sink.triggers[1], std::make_pair(2, before + 1));  // one id for both categories
  // The first notify cleared the change marks, so this one triggers nothing.
  NotifyPlaybackInfoListeners();  // nothing changed since
  EXPECT_EQ(sink.triggers.size(), 2u);
  EXPECT_EQ(tempo->R2L_GetFloat(0, 0), 121.0f);
  EXPECT_EQ(sig->R2L_GetFloat(0, 1), 8.0f);
  EXPECT_EQ(sig->R2L_GetFloat(0, 0), 4.0f);
  // Deactivating takes the tempo component off the tempo listener list; activating puts it back
  // exactly once.
  tempo->Deactivate();
  EXPECT_EQ(CountPlaybackInfoListeners(kTransportTempo), 0u);
  tempo->Activate();
  EXPECT_EQ(CountPlaybackInfoListeners(kTransportTempo), 1u);
}

// Nothing is listed under category none, and neither a none nor a tempo notice triggers the time
// signature. Reads at indexes 2 and 5, past its two outputs, give 0.
TEST_F(Transport, ThePluginTimeSignatureHasTwoOutputsAndIgnoresCategoryOne) {
  CSynth synth;
  auto* sig = Add<CInstTimeSignature>(synth, CInstTimeSignature::kTypeId);
  Sink& sink = *new Sink(synth.GetRootModule());
  Link(synth, sig, 0, &sink, 0);
  sink.triggers.clear();
  EXPECT_EQ(sig->GetOutputCount(), 2u);
  EXPECT_EQ(CountPlaybackInfoListeners(kTransportNone), 0u);
  sig->PlaybackInfoChanged(kTransportNone, 77);
  sig->PlaybackInfoChanged(kTransportTempo, 78);
  EXPECT_TRUE(sink.triggers.empty());
  EXPECT_EQ(sig->R2L_GetInt(0, 2), 0);
  EXPECT_EQ(sig->R2L_GetFloat(0, 5), 0.0f);
}

// Output 0 of the playing state feeds sink input 0, and output 2 feeds input 2.
TEST_F(Transport, ThePlayingStateTellsStartAndStopAndAllSoundOffAfterAStop) {
  CSynth synth;
  auto* playing = Add<CInstIsPlayingBool>(synth, CInstIsPlayingBool::kTypeId);
  Sink& sink = *new Sink(synth.GetRootModule());  // owned by the module
  Link(synth, playing, 0, &sink, 0);
  Link(synth, playing, 2, &sink, 2);
  sink.triggers.clear();
  // Never stopped: all sound off triggers output 3.
  synth.AllSoundOff();
  ASSERT_EQ(sink.triggers.size(), 1u);
  EXPECT_EQ(sink.triggers[0].first, 2);
  sink.triggers.clear();

  // Starting playback marks the component changed and schedules one audio event. The trigger on
  // output 0 arrives only with the next Tick.
  synth.SetHostPlayingState(true);
  EXPECT_TRUE(playing->IsChanged());
  EXPECT_EQ(synth.GetScheduler()->AudioEventCount(), 1u);  // the Value output's event at the clock
  EXPECT_TRUE(playing->R2L_GetBoolean(0, 0));
  playing->Tick();
  EXPECT_EQ(sink.triggers.size(), 1u);
  playing->Tick();  // no change, no trigger
  EXPECT_EQ(sink.triggers.size(), 1u);

  // The stop is noticed on Tick, which records the current tick count as the stop time.
  synth.SetHostPlayingState(false);
  playing->Tick();
  EXPECT_EQ(playing->GetStopTime(), GetTickCount());
  sink.triggers.clear();
  // At 50 ms after the stop AllSoundOff triggers nothing, and at 150 ms it triggers output index 2
  // again. The flag is cleared before each call so that AllSoundOff acts at all.
  clock.AdvanceMilliseconds(50);
  synth.ClearAllSoundOffFlag();
  synth.AllSoundOff();
  EXPECT_TRUE(sink.triggers.empty());
  clock.AdvanceMilliseconds(100);
  synth.ClearAllSoundOffFlag();
  synth.AllSoundOff();
  ASSERT_EQ(sink.triggers.size(), 1u);
  EXPECT_EQ(sink.triggers[0].first, 2);
}

// While the tempo change is being told, one listener removes itself and another removes a listener
// not yet told. The removed one is never told, the last is still told, and two stay listed.
TEST_F(Transport, AListenerThatLeavesWhileItIsToldMakesNoOtherMissTheChange) {
  CSynth synth;
  struct Told : IPlaybackInfoListener {
    using IPlaybackInfoListener::IPlaybackInfoListener;
    int told = 0;
    std::function<void()> onTold;
    void PlaybackInfoChanged(int, int32_t) override {
      ++told;
      if (onTold) onTold();
    }
  } leaves(&synth), next(&synth), removed(&synth), last(&synth);
  leaves.onTold = [&] { RemovePlaybackInfoListener(kTransportTempo, &leaves); };
  next.onTold = [&] { RemovePlaybackInfoListener(kTransportTempo, &removed); };  // one not told yet
  for (Told* l : {&leaves, &next, &removed, &last}) AddPlaybackInfoListener(kTransportTempo, l);
  SetHostTempo(99.0);
  NotifyPlaybackInfoListeners();
  EXPECT_EQ(leaves.told, 1);
  EXPECT_EQ(next.told, 1);
  EXPECT_EQ(removed.told, 0);
  EXPECT_EQ(last.told, 1);
  EXPECT_EQ(CountPlaybackInfoListeners(kTransportTempo), 2u);
  // The two remaining listeners are taken off the list before they go out of scope.
  RemovePlaybackInfoListener(kTransportTempo, &next);
  RemovePlaybackInfoListener(kTransportTempo, &last);
}

// Only the transport registrar is installed. Each of the three ids must create a component, and
// only 474 creates a CInstTempo. The null guard keeps that check false if creation fails.
TEST_F(Transport, TheFactoryMakesTheThreeComponents) {
  ComponentFactory::ResetForTests();
  ComponentFactory::AddRegistrar(&RegisterTransportComponentCreators);
  CSynth synth;
  for (int id : {474, 475, 495}) {
    std::unique_ptr<CInst> c(ComponentFactory::Create(id, &synth, synth.GetRootModule(), 0, 0));
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ(c.get() != nullptr && dynamic_cast<CInstTempo*>(c.get()) != nullptr, id == 474);
  }
  // The factory is reset again, so later tests do not inherit this registrar.
  ComponentFactory::ResetForTests();
}

// A playing-state component built with no engine and no parent does not tick, reads false, and
// ignores all sound off.
TEST_F(Transport, APlayingStateOutsideAnEngineNeitherListsNorTicks) {
  CInstIsPlayingBool loose(CInstIsPlayingBool::kTypeId, nullptr, nullptr, 0, 0);
  EXPECT_FALSE(loose.IsTicking());
  EXPECT_FALSE(loose.R2L_GetBoolean(0, 0));
  loose.OnAllSoundOff();  // no engine: nothing happens
}

// A new buffer is zero-filled. Growing keeps the old bytes and leaves the buffer writable,
// shrinking keeps the prefix, and a null buffer leaves the size unchanged.
TEST_F(Transport, CodeBuffersKeepTheirBytesWhenTheyGrowOrShrink) {
  EXPECT_EQ(GetCodeBufferSize(), 500000);
  SetCodeBufferSize(1000);
  EXPECT_EQ(GetCodeBufferSize(), 1000);
  plat::CodeBuffer buffer;
  int32_t size = 0;
  AllocExecutableBuffer(&buffer, &size, 1000);
  ASSERT_NE(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Data()[999], 0);
  // The cast wraps modulo 256, so byte 999 holds 231. The check at 727 casts the same way; byte 99
  // holds 99.
  for (int i = 0; i < 1000; ++i) buffer.Data()[i] = static_cast<uint8_t>(i);
  buffer.Seal();  // read-execute: the next allocation reads it
  AllocExecutableBuffer(&buffer, &size, 4000);
  EXPECT_EQ(size, 4000);
  EXPECT_FALSE(buffer.IsSealed());
  EXPECT_EQ(buffer.Data()[999], static_cast<uint8_t>(999));
  EXPECT_EQ(buffer.Data()[1000], 0);
  AllocExecutableBuffer(&buffer, &size, 100);
  EXPECT_EQ(buffer.Data()[99], 99);
  AllocExecutableBuffer(nullptr, &size, 10);  // nothing happens
  EXPECT_EQ(size, 100);
}

// ---- MIDI ----

struct FakeDevices : IMidiDeviceLayer {
  // The fake layer has two input devices and one output. It records each opened input and each
  // sent (device, status byte), and `failOpen` makes every open fail.
  std::vector<std::string> ins{"Keys", "Pads"}, outs{"Synth"};
  std::vector<int> opened;
  std::vector<std::pair<int, uint8_t>> sent;
  bool failOpen = false;
  int GetMidiInDeviceCount() override { return static_cast<int>(ins.size()); }
  std::string GetMidiInDeviceName(int d) override { return ins[static_cast<size_t>(d)]; }
  int GetMidiOutDeviceCount() override { return static_cast<int>(outs.size()); }
  std::string GetMidiOutDeviceName(int d) override { return outs[static_cast<size_t>(d)]; }
  bool OpenMidiInDevice(IMIDIInReceiver*, int d) override {
    if (failOpen) return false;
    opened.push_back(d);
    return true;
  }
  bool OpenMidiOutDevice(int) override { return !failOpen; }
  void SendMidiOut(int d, const MidiMessage& m) override { sent.push_back({d, m.GetStatusByte()}); }
  void DetachMidiInReceiver(IMIDIInReceiver*) override {}
};

// The listener records each message, along with the host change flag and navigator count seen
// during that call, and counts table changes and keyboard resets.
struct Listener : IMidiInputListener {
  using IMidiInputListener::IMidiInputListener;
  std::vector<MidiMessage> received;
  bool hostChangeSeen = false;
  int navigatorSeen = -1;
  int changes = 0;
  void ReceiveMidi(const MidiMessage& m) override {
    received.push_back(m);
    hostChangeSeen = g_hostChangeActive;
    navigatorSeen = GetNavigatorUpdatesInForce();
  }
  void MidiInputsChanged() override { ++changes; }
  std::vector<int> resets;
  void ResetKeyboard(int32_t index) override { resets.push_back(index); }
};

class Midi : public Transport {
 protected:
  void SetUp() override {
    Transport::SetUp();
    SetMidiDeviceLayer(&devices);
  }
  void TearDown() override {
    SetMidiDeviceLayer(nullptr);
    Transport::TearDown();
  }
  FakeDevices devices;
};

// Pads claims entry 1 twice, but only one device open happens. Keys cannot take entry 1, and entry
// 2 is past the two-entry table. Keys is registered but claims nothing, yet it is told once of the
// table change.
TEST_F(Midi, APluginTableListsTheSystemDevicesAndRoutesByIndex) {
  CSynth synth;  // run mode 3: no pseudo entry
  EXPECT_EQ(synth.GetMidiInputCount(), 2);
  EXPECT_EQ(synth.GetMidiInputEntry(0).name, "Keys");
  Listener keys(&synth), pads(&synth);
  keys.Register();
  EXPECT_TRUE(synth.OpenMidiInput(1, &pads));
  EXPECT_TRUE(synth.OpenMidiInput(1, &pads));  // already claimed by it: no second open
  EXPECT_EQ(devices.opened, (std::vector<int>{1}));
  EXPECT_FALSE(synth.OpenMidiInput(1, &keys));
  EXPECT_FALSE(synth.OpenMidiInput(2, &keys));
  EXPECT_EQ(keys.changes, 1);
  EXPECT_FALSE(synth.IsMidiInputFree(1));

  // A note-on delivered to entry 1 reaches pads while the host change flag is set and the
  // navigator count is 2.
  const MidiMessage note(0x90, 1, 60, 100);
  synth.ReceiveMidi(1, note);
  ASSERT_EQ(pads.received.size(), 1u);
  EXPECT_TRUE(pads.hostChangeSeen);
  EXPECT_EQ(pads.navigatorSeen, 2);
  EXPECT_FALSE(g_hostChangeActive);  // cleared after the call, on this thread only
  synth.ReceiveMidi(2, note);        // beyond the table: dropped
  EXPECT_EQ(pads.received.size(), 1u);

  // Releasing reports true only while the listener still holds a claim.
  EXPECT_TRUE(synth.ReleaseMidiInputs(&pads));
  EXPECT_FALSE(synth.ReleaseMidiInputs(&pads));
  keys.Unregister();
}

// Controller 120 is the MIDI all-sound-off message. It marks all sound off done and is still
// passed to the claiming listener.
TEST_F(Midi, ControllerOneTwentyStopsAllSoundAndStillReachesTheListener) {
  CSynth synth;
  Listener l(&synth);
  ASSERT_TRUE(synth.OpenMidiInput(0, &l));
  synth.ReceiveMidi(0, MidiMessage(0xB0, 5, 120, 0));  // channel 5
  EXPECT_TRUE(synth.GetRuntimeRegistry()->m_allSoundOffDone);
  EXPECT_EQ(l.received.size(), 1u);
  synth.ResetKeyboardMidiInput();  // entry 0 is a real device here: no keyboard to reset
  EXPECT_TRUE(l.resets.empty());
}

TEST_F(Midi, OutputsAndTheEditorsPseudoEntries) {
  {
    CSynth synth;
    // Index 1 equals the single output's count and is refused; index 0 reaches the fake device.
    EXPECT_FALSE(synth.SendMidiOutput(1, MidiMessage(0x90, 1, 1, 1)));  // index == count
    EXPECT_TRUE(synth.SendMidiOutput(0, MidiMessage(0x90, 1, 1, 1)));
    EXPECT_EQ(devices.sent.size(), 1u);
  }
  // Run mode 0 adds the pseudo entry at index 0, giving three entries, and claiming it opens no
  // device.
  SetRunMode(0);
  CSynth editor;
  EXPECT_EQ(editor.GetMidiInputCount(), 3);
  EXPECT_EQ(editor.GetMidiInputEntry(0).name, "PC Keyboard");
  Listener l(&editor);
  ASSERT_TRUE(editor.OpenMidiInput(0, &l));  // no device behind it
  EXPECT_TRUE(devices.opened.empty());
  EXPECT_TRUE(editor.IsPcKeyboardClaimed());
  // A second key-down while 'Q' is held adds nothing. The key gives one note-on for note 60 and,
  // on release, a note-off.
  editor.OnPcKeyDown('Q', 1, 0);
  editor.OnPcKeyDown('Q', 1, 0);  // held: one note
  editor.OnPcKeyUp('Q', 1, 0);
  ASSERT_EQ(l.received.size(), 2u);
  EXPECT_EQ(l.received[0].m_status, 0x90);
  EXPECT_EQ(l.received[0].m_data1, 60);
  EXPECT_EQ(l.received[1].m_status, 0x80);
  editor.ReceiveMidi(0, MidiMessage(0x90, 1, 61, 1));  // system device 0 is table entry 1
  EXPECT_EQ(l.received.size(), 2u);
  // The reset reaches the listener holding the keyboard entry, index 0.
  editor.ResetKeyboardMidiInput();
  EXPECT_EQ(l.resets, (std::vector<int>{0}));
}

// Host MIDI with no host input is dropped. Once one is set, each message is posted with the host
// change flag set, and controller 120 still marks all sound off. The flag is clear again after the
// call.
TEST_F(Midi, HostMidiIsQueuedWithTheHostChangeFlagSetAndDevicesThatFailToReopenAreReported) {
  struct HostMidi : IHostMidiInput {
    std::vector<bool> flags;
    void PostMidiMessage(const MidiMessage&) override { flags.push_back(g_hostChangeActive); }
  } host;
  CSynth synth;
  synth.OnHostMidiEvent(MidiMessage(0x90, 1, 1, 1));  // no host MIDI component: dropped
  synth.SetHostMidiInput(&host);
  synth.OnHostMidiEvent(MidiMessage(0xB0, 1, 120, 0));
  EXPECT_EQ(host.flags, (std::vector<bool>{true}));
  EXPECT_TRUE(synth.GetRuntimeRegistry()->m_allSoundOffDone);
  EXPECT_FALSE(g_hostChangeActive);
  synth.ClearHostMidiInput(&host);

  struct Resettable : IMidiInputListener {
    using IMidiInputListener::IMidiInputListener;
    std::vector<int> resets;
    void ResetKeyboard(int32_t index) override { resets.push_back(index); }
  } l(&synth);
  ASSERT_TRUE(synth.OpenMidiInput(1, &l));
  // When every reopen fails, the listener on entry 1 is told to reset that entry.
  devices.failOpen = true;
  synth.ReopenMidiDevices();
  EXPECT_EQ(l.resets, (std::vector<int>{1}));
}

// With no host names, inputs and outputs are named from one, so index 0 is In1 and index 3 is
// Out4, and no host inputs are counted.
TEST_F(Midi, HostChannelNamesFallBackToNumbers) {
  CSynth synth;
  EXPECT_EQ(synth.GetHostInputName(0), "In1");
  EXPECT_EQ(synth.GetHostOutputName(3), "Out4");
  EXPECT_EQ(synth.GetHostMidiInputName(), "MidiIn");
  EXPECT_EQ(synth.GetHostMidiOutputName(), "MidiOut");
  EXPECT_EQ(synth.GetHostInputCount(), 0);
}

}  // namespace
