// The deferred redraw of CInstDrawRedraw on the 10 ms ticker, on a manual clock: requests on the
// UI thread, during a host change and from other threads; suspension, run mode and editor state at
// the tick. And the host change flag while the scheduler delivers queued host MIDI.
#include <gtest/gtest.h>

#include <thread>

#include "engine/host_change.h"
#include "engine/midi_message.h"
#include "engine/run_state.h"
#include "engine/synth_faces.h"
#include "engine/timed_event.h"
#include "platform/clock.h"
#include "platform/run_loop.h"
#include "view_fixture.h"

namespace {

class RedrawProbe : public CInstDrawRedraw {
 public:
  explicit RedrawProbe(CInstCustom* parent) : CInstDrawRedraw(0, nullptr, parent, 0, 0) {
    AddViewConnectors(*this, m_inputs, m_outputs, 1, 1);
    parent->GetContents().AppendChild(this);
  }
  void RedrawNow() override {
    ++redraws;
    thread = std::this_thread::get_id();
  }
  int redraws = 0;
  std::thread::id thread;
};

struct Redraws : ::testing::Test {
  plat::ManualClock clock{1000000000};
  std::unique_ptr<CSynth> synth;
  RedrawProbe* probe = nullptr;

  void SetUp() override {
    plat::SetClock(&clock);
    synth = std::make_unique<CSynth>();
    probe = new RedrawProbe(synth->GetRootModule());
    probe->OnCreated();  // joins the 10 ms ticker, as made by the factory
  }
  void TearDown() override {
    synth.reset();
    plat::ResetClock();
    ResetRunStateForTests();
  }
  void Tick() {
    clock.AdvanceMilliseconds(10);
    plat::UiRunLoop().Pump();
  }
  // A request as the UI thread makes it (under the UI lock), optionally while a host change applies.
  void RequestOnUiThread(bool hostChange = false) {
    plat::UiLock ui;
    if (hostChange) {
      CHostChangeScope scope;
      probe->RequestRedraw();
    } else {
      probe->RequestRedraw();
    }
  }
};

TEST_F(Redraws, OnTheUiThreadARequestRedrawsAtOnce) {
  RequestOnUiThread();
  EXPECT_EQ(probe->redraws, 1);
  EXPECT_FALSE(probe->IsRedrawPending());
}

TEST_F(Redraws, ManyRequestsDuringAHostChangeGiveOneRedrawAtTheNextTick) {
  for (int i = 0; i < 5; ++i) RequestOnUiThread(true);
  EXPECT_EQ(probe->redraws, 0);
  EXPECT_TRUE(probe->IsRedrawPending());
  Tick();
  EXPECT_EQ(probe->redraws, 1);
  EXPECT_EQ(probe->thread, std::this_thread::get_id());
  Tick();
  EXPECT_EQ(probe->redraws, 1);
}

TEST_F(Redraws, WhileSuspendedARequestIsDroppedAndAPendingOneIsForgotten) {
  synth->SuspendProcessing(false, true, false);  // muted: the suspend counter rises
  RequestOnUiThread();
  EXPECT_FALSE(probe->IsRedrawPending());
  RequestOnUiThread(true);  // pending across a tick that finds the engine suspended: forgotten
  Tick();
  EXPECT_FALSE(probe->IsRedrawPending());
  synth->ResumeProcessing(false, false, false);
  Tick();
  EXPECT_EQ(probe->redraws, 0);
}

TEST_F(Redraws, InThePlugInRunModesAPendingRedrawNeedsTheEditorOpen) {
  SetRunMode(3);
  RequestOnUiThread(true);
  Tick();
  EXPECT_EQ(probe->redraws, 0);
  EXPECT_FALSE(probe->IsRedrawPending());
  synth->SetEditorOpen(true);
  RequestOnUiThread(true);
  Tick();
  EXPECT_EQ(probe->redraws, 1);
}

TEST_F(Redraws, ARequestFromAnotherThreadRunsAtTheTickOnTheUiThread) {
  std::thread audio([&] { probe->RequestRedraw(); });
  audio.join();
  EXPECT_EQ(probe->redraws, 0);
  EXPECT_TRUE(probe->IsRedrawPending());
  Tick();
  EXPECT_EQ(probe->redraws, 1);
  EXPECT_EQ(probe->thread, std::this_thread::get_id());
}

TEST(RedrawWithoutEngine, IsDropped) {
  ViewModule m;
  auto* probe = new RedrawProbe(&m.module);
  plat::UiLock ui;
  probe->RequestRedraw();
  EXPECT_EQ(probe->redraws, 0);
  EXPECT_FALSE(probe->IsRedrawPending());
}

// ---- queued host MIDI ----

constexpr int kMidiType = 4;

class MidiSource : public CInst {
 public:
  explicit MidiSource(CInstCustom* parent) : CInst(0, nullptr, parent, 0, 0) {
    m_outputs.push_back(new CConnectorOut(this, 0, 9, 0));
    m_outputs.back()->SetType(kMidiType);
    parent->GetContents().AppendChild(this);
  }
};
class HostMidiSource : public MidiSource, public IHostMidiInput {
 public:
  using MidiSource::MidiSource;
  void PostMidiMessage(const MidiMessage&) override {}
};
class MidiSink : public CInst {
 public:
  explicit MidiSink(CInstCustom* parent) : CInst(0, nullptr, parent, 0, 0) {
    m_inputs.push_back(new CConnectorIn(this, 0, 0, 0));
    m_inputs.back()->SetType(kMidiType);
    parent->GetContents().AppendChild(this);
  }
  void L2R_Midi(int32_t, const MidiMessage&, int16_t) override { hostChangeSeen.push_back(g_hostChangeActive); }
  std::vector<bool> hostChangeSeen;
};

TEST(QueuedHostMidi, IsDeliveredAsAHostChange) {
  CSynth synth;  // the engine's timed-event calls
  CInstCustom* root = synth.GetRootModule();
  auto* host = new HostMidiSource(root);
  auto* device = new MidiSource(root);
  auto* sink = new MidiSink(root);
  root->ConnectChildren(host, sink, 0, 0);
  root->ConnectChildren(device, sink, 0, 0);
  for (CInst* from : {static_cast<CInst*>(host), static_cast<CInst*>(device)}) {
    CTimedEventMIDI event(nullptr, MidiMessage(0x90, 1, 60, 100), 0, 0.0);
    event.SetTarget(from->GetOutputConnector(0));
    event.Fire();
  }
  EXPECT_EQ(sink->hostChangeSeen, (std::vector<bool>{true, false}));
  EXPECT_FALSE(g_hostChangeActive);
}

}  // namespace
