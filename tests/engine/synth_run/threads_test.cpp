// The engine's lists under several threads at once: engines on two host threads making and
// destroying ticking components while the UI thread ticks, listeners coming and going while the
// audio thread walks their lists, MIDI claims changing while the device thread delivers, and all
// sound off asked for on two threads. Run by hand under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "engine/listeners.h"
#include "engine/midi_message.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/synth.h"
#include "engine/transport_components.h"
#include "engine/windows_timer.h"
#include "model/module.h"
#include "platform/mm_timer.h"
#include "test_output_section.h"

namespace {

// Each probe and claimer holds this marker while alive, and its destructor zeroes it, so a
// callback that reads any other value ran after destruction began.
constexpr uint32_t kAlive = 0xA11CE;

// Each test switches the multimedia timers to manual mode and switches them back afterwards.
class EngineThreads : public testing::Test {
 protected:
  void SetUp() override { plat::SetMultimediaTimersManualForTests(true); }
  void TearDown() override { plat::SetMultimediaTimersManualForTests(false); }
};

// Two threads, each with its own engine, create eight playing-state components per round for 150
// rounds and then delete them. Meanwhile the UI thread keeps ticking the shared central ticker. At
// the end the ticker must hold no components and no timer, so every component made has left the
// ticker again.
TEST_F(EngineThreads, TwoEnginesMakeAndDestroyTickingComponentsWhileTheUiThreadTicks) {
  std::atomic<bool> done{false};
  std::thread ui([&] {
    while (!done.load()) {
      g_centralTicker10.TickAll();
      std::this_thread::yield();
    }
  });
  // Each run owns a separate CSynth, so the two engine threads share only the global ticker.
  auto engine = [] {
    CSynth synth;
    CInstCustom* root = synth.GetRootModule();
    for (int round = 0; round < 150; ++round) {
      std::vector<CInst*> made;
      for (int i = 0; i < 8; ++i) {
        CInst* c = CreateTransportComponent(CInstIsPlayingBool::kTypeId, &synth, root, i, 1);
        root->GetContents().AppendChild(c);
        made.push_back(c);
      }
      // The playing state alternates each round, so every round carries a real change while the
      // components are listed.
      synth.SetHostPlayingState(round % 2 == 0);
      for (CInst* c : made) {
        root->GetContents().RemoveChild(c);
        delete c;
      }
    }
  };
  std::thread a(engine), b(engine);
  a.join();
  b.join();
  // `done` is set only after both engines are joined, so the UI thread ticks through their whole
  // lifetime.
  done = true;
  ui.join();
  EXPECT_EQ(g_centralTicker10.GetCount(), 0);
  EXPECT_FALSE(g_centralTicker10.HasTimer());
}

// Counts every call that reaches it after it began to go.
struct Probe : IBufferedInput, IStreamEndPoint {
  explicit Probe(CSynth* engine, std::atomic<int>* late) : IBufferedInput(engine), IStreamEndPoint(engine), late(late) {
    IBufferedInput::Register();
    IStreamEndPoint::Register();
  }
  // Unregistering comes before `alive` is cleared. A walk that still reaches the probe once its
  // destructor has moved on is counted in `late`.
  ~Probe() override {
    IBufferedInput::Unregister();
    IStreamEndPoint::Unregister();
    alive = 0;
  }
  void Check() {
    if (alive.load() != kAlive) ++*late;
  }
  void BeforeBlock(int32_t) override { Check(); }
  void OnBlockProcessed(int32_t) override { Check(); }
  std::atomic<uint32_t> alive{kAlive};
  std::atomic<int>* late;
};

// The audio thread runs 16-sample blocks nonstop while the main thread creates and destroys 2000
// probes. No callback may arrive late, at least one block must run, and each list must end with
// only the resident probe.
TEST_F(EngineThreads, BufferedInputsAndEndPointsComeAndGoWhileTheAudioThreadWalksThem) {
  CSynth synth;
  TestOutputSection out(&synth, kAddingSnippet);
  synth.SetHostAudioOutput(&out);
  // The main output is compiled first, so ProcessHostBlock has code to run on the audio thread.
  synth.CompileMainOutput(true);
  std::atomic<int> late{0};
  Probe resident(&synth, &late);
  std::atomic<bool> done{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    float left[16], right[16];
    float* channels[2] = {left, right};
    while (!done.load()) {
      synth.ProcessHostBlock(nullptr, channels, 0, 16, true);
      ++blocks;
    }
  });
  // Each probe is registered and destroyed at once, so its list entry lives as briefly as possible
  // against the walks.
  for (int i = 0; i < 2000; ++i) delete new Probe(&synth, &late);
  done = true;
  audio.join();
  EXPECT_EQ(late.load(), 0);
  EXPECT_GT(blocks.load(), 0);
  EXPECT_EQ(GetEngineListeners(&synth)->bufferedInputs.Size(), 1u);
  EXPECT_EQ(GetEngineListeners(&synth)->streamEndPoints.Size(), 1u);
  // The output is detached here because locals are destroyed in reverse order, and `out` goes
  // before `synth`.
  synth.ClearHostAudioOutput(&out);
}

// This layer has one input device, which always opens, and no output devices.
struct OneDevice : IMidiDeviceLayer {
  int GetMidiInDeviceCount() override { return 1; }
  std::string GetMidiInDeviceName(int) override { return "Keys"; }
  int GetMidiOutDeviceCount() override { return 0; }
  std::string GetMidiOutDeviceName(int) override { return {}; }
  bool OpenMidiInDevice(IMIDIInReceiver*, int) override { return true; }
  bool OpenMidiOutDevice(int) override { return false; }
  void SendMidiOut(int, const MidiMessage&) override {}
  void DetachMidiInReceiver(IMIDIInReceiver*) override {}
};

struct Claimer : IMidiInputListener {
  Claimer(CSynth* engine, std::atomic<int>* late) : IMidiInputListener(engine), late(late) {}
  ~Claimer() override { alive = 0; }
  void ReceiveMidi(const MidiMessage&) override {
    std::this_thread::yield();  // a listener that takes its time: closing must wait for it
    if (alive.load() != kAlive) ++*late;
  }
  std::atomic<uint32_t> alive{kAlive};
  std::atomic<int>* late;
};

// The device thread keeps delivering a note-on to entry 0 while the main thread claims that entry
// 2000 times. The claims are ended in turn by CloseMidiInput and by ReleaseMidiInputs, and each
// claimer is deleted right after. No delivery may see a cleared marker.
TEST_F(EngineThreads, MidiClaimsChangeWhileTheDeviceThreadDelivers) {
  OneDevice devices;
  SetMidiDeviceLayer(&devices);
  SetRunMode(3);  // no pseudo entry: device 0 is entry 0
  {
    CSynth synth;
    std::atomic<int> late{0};
    std::atomic<bool> done{false};
    std::thread device([&] {
      const MidiMessage note(0x90, 1, 60, 100);
      while (!done.load()) synth.ReceiveMidi(0, note);
    });
    for (int i = 0; i < 2000; ++i) {
      auto* claimer = new Claimer(&synth, &late);
      ASSERT_TRUE(synth.OpenMidiInput(0, claimer));
      if (i % 2)
        synth.CloseMidiInput(0, claimer);
      else
        synth.ReleaseMidiInputs(claimer);
      delete claimer;
    }
    done = true;
    device.join();
    EXPECT_EQ(late.load(), 0);
  }
  // The run state and device layer are reset only after the synth's scope has ended.
  ResetRunStateForTests();
  SetMidiDeviceLayer(nullptr);
}

// Two threads call AllSoundOff at the same moment in each of 300 rounds, and exactly one call per
// round must report that it acted.
TEST_F(EngineThreads, AllSoundOffActsOnceWhenTwoThreadsAskAtOnce) {
  CSynth synth;
  std::atomic<int> acted{0};
  std::barrier meet(2);
  auto ask = [&] {
    for (int round = 0; round < 300; ++round) {
      // The first barrier lines up the two calls; the second makes sure both have finished before
      // the main thread reads `acted`.
      meet.arrive_and_wait();
      if (synth.AllSoundOff()) ++acted;
      meet.arrive_and_wait();
    }
  };
  std::thread other(ask);
  for (int round = 0; round < 300; ++round) {
    meet.arrive_and_wait();
    if (synth.AllSoundOff()) ++acted;
    meet.arrive_and_wait();
    // `exchange(0)` checks this round's count and also resets it for the next round.
    EXPECT_EQ(acted.exchange(0), 1) << round;
    // Clearing the flag lets the next round's AllSoundOff act again.
    synth.ClearAllSoundOffFlag();
  }
  other.join();
}

}  // namespace
