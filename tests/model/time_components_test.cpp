/*
 * Tests time and utility components: timed MIDI events through the scheduler, shared central
 * tickers, sync events posted from a worker thread, module help text, life-cycle triggers and the
 * custom timer's states. UiClock installs a manual clock for the whole process, and Advance moves
 * it forward before pumping the UI run loop, so due timers fire at exact millisecond steps. AddTo
 * builds a component through the time-component factory, calls OnCreated and then appends it to a
 * module. The helper returns it cast to the expected class. Tickers and timers register in
 * process-wide central tickers, so each test must leave their counts at zero.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/listeners.h"
#include "engine/scheduler.h"
#include "engine/sync_event.h"
#include "engine/timed_event.h"
#include "model/sync_inst.h"
#include "model/tickers.h"
#include "model/utility_components.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/mm_timer.h"
#include "platform/run_loop.h"
#include "probe.h"

namespace {

// The UI run loop on a manual clock, pumped by hand.
struct UiClock {
  // The manual clock starts at a fixed non-zero count, so every test measures its intervals from
  // the same point.
  plat::ManualClock clock{1000000000};
  // Construction installs the clock process-wide and destruction removes it. A UiClock declared
  // before the fixture outlives it, because locals are destroyed in reverse order, so components
  // are torn down while the clock is still installed.
  UiClock() { plat::SetClock(&clock); }
  ~UiClock() { plat::ResetClock(); }
  // Time moves first and the loop is pumped second, so every timer due by the new time fires
  // during this call. Pumping first would leave the last due tick unfired until the next Advance.
  void Advance(uint64_t ms) {
    clock.AdvanceMilliseconds(ms);
    plat::UiRunLoop().Pump();
  }
};

// OnCreated runs before the component joins the module's contents. The dynamic_cast yields null
// when the type id builds some other class, which is why callers assert on the result.
template <class T>
T* AddTo(CInstCustom* module, int typeId) {
  CInst* c = CreateTimeComponent(typeId, module->GetSynth(), module, 0, 0);
  c->OnCreated();
  module->GetContents().AppendChild(c);
  return dynamic_cast<T*>(c);
}

}  // namespace

// One event aimed at an output reaches each link from it with the input index of that link. One
// event built with an owner reaches only that owner, tagged kSelfMidiTag.
TEST(TimedEventMidi, ATargetOutputReachesEveryLinkAndAnOwnerItsTag) {
  ModelFixture f;
  plat::SetMultimediaTimersManualForTests(true);
  CTimedEventScheduler scheduler(&f.synth);
  Probe* src = f.Add({}, {4});
  Probe* a = f.Add({4}, {});
  Probe* b = f.Add({kFloat, 4}, {});
  f.Connect(src, 0, a, 0);
  f.Connect(src, 0, b, 1);

  // Built without an owner, this event is routed by m_target: the probe's output 0, which feeds a
  // on input 0 and b on input 1.
  auto* toLinks = new CTimedEventMIDI(nullptr);
  toLinks->SetMessage(MidiMessage(0x90, 1, 64, 90));
  toLinks->m_target = src->Out(0);
  // Owner b, owner tag kSelfMidiTag and time 0.0: this event bypasses links and goes straight to
  // b.
  auto* toOwner = new CTimedEventMIDI(b, MidiMessage(0x80, 1, 64, 0), kSelfMidiTag, 0.0);
  EXPECT_EQ(toOwner->GetKind(), kTimedEventMidi);
  EXPECT_STREQ(toOwner->GetTypeName(), "MIDI");
  scheduler.PushAudioEvent(toOwner);
  scheduler.PushAudioEvent(toLinks);  // constructed first: fires first at the same time
  // A single host block dispatch delivers both events, since both are due at time 0.
  scheduler.DispatchHostBlock(nullptr, 0, 16, true);

  ASSERT_EQ(a->midi.size(), 1u);
  EXPECT_EQ(a->midi[0].index, 0);
  EXPECT_EQ(a->lastMidi->m_status, 0x90);
  // b hears the linked event first, on index 1 (its input 1), and then the owner event under the
  // tag. This is construction order, the reverse of push order.
  ASSERT_EQ(b->midi.size(), 2u);
  EXPECT_EQ(b->midi[0].index, 1);
  EXPECT_EQ(b->midi[1].index, kSelfMidiTag);
  EXPECT_EQ(b->lastMidi->m_status, 0x80);
  plat::SetMultimediaTimersManualForTests(false);
}

// A 25 ms ticker registers with g_centralTicker25 when created inside a running engine and
// triggers its output once each period on the UI clock.
TEST(Tickers, RegisterOnceInARunningEngineAndTriggerEachPeriod) {
  UiClock ui;
  ModelFixture f;
  auto* t25 = AddTo<CInstTicker25>(f.module, 459);
  ASSERT_NE(t25, nullptr);
  Probe* sink = f.Add({kTrigger}, {});
  f.module->ConnectChildren(t25, sink, 0, 0);
  sink->triggers.clear();  // a new link triggers the sink once
  EXPECT_TRUE(t25->IsTicking());
  EXPECT_EQ(t25->GetTickerEngine(), &f.synth);
  t25->Activate();  // already registered: still one entry
  EXPECT_EQ(g_centralTicker25.GetCount(), 1);
  // 24 ms after registration nothing has fired, and the 25th millisecond brings the first tick.
  // The next comes at 50 ms, one period later.
  ui.Advance(24);
  EXPECT_TRUE(sink->triggers.empty());
  ui.Advance(1);
  EXPECT_EQ(sink->triggers.size(), 1u);
  ui.Advance(25);
  EXPECT_EQ(sink->triggers.size(), 2u);

  NotifyAboutToClose(&f.synth);  // leaves the ticker
  EXPECT_FALSE(g_centralTicker25.HasTimer());
  ui.Advance(25);
  EXPECT_EQ(sink->triggers.size(), 2u);
  // Activating after close and then deactivating leaves no registration, so the count returns to
  // 0.
  t25->Activate();
  t25->Deactivate();
  EXPECT_EQ(g_centralTicker25.GetCount(), 0);

  // Outside a running engine a ticker waits until it is activated inside one.
  auto* loose = new CInstTicker10(460, nullptr, nullptr, 0, 0);
  EXPECT_FALSE(loose->IsTicking());
  loose->Activate();
  EXPECT_FALSE(loose->IsTicking());
  loose->SetParent(f.module);
  loose->Activate();
  EXPECT_TRUE(loose->IsTicking());
  delete loose;  // the last one of its period: the timer goes with it
  EXPECT_FALSE(g_centralTicker10.HasTimer());
}

// Each case pairs a type id with the central ticker whose count it should raise. The other two
// counts must stay 0.
TEST(Tickers, TheThreeTickerTypes) {
  ModelFixture f;
  struct Case {
    int typeId;
    int count10, count25, count40;
  };
  for (const Case& c : {Case{460, 1, 0, 0}, Case{459, 0, 1, 0}, Case{181, 0, 0, 1}}) {
    // The unique_ptr deletes each ticker at the end of its iteration, so every count is back to 0
    // before the next case checks its own.
    std::unique_ptr<CInst> t(CreateTimeComponent(c.typeId, &f.synth, f.module, 0, 0));
    ASSERT_NE(t, nullptr);
    t->OnCreated();
    EXPECT_EQ(t->GetInputCount(), 0u);
    EXPECT_EQ(t->GetOutputCount(), 1u);
    EXPECT_EQ(g_centralTicker10.GetCount(), c.count10) << c.typeId;
    EXPECT_EQ(g_centralTicker25.GetCount(), c.count25) << c.typeId;
    EXPECT_EQ(g_centralTicker40.GetCount(), c.count40) << c.typeId;
  }
  // With all three tickers gone, no platform timer is left behind.
  EXPECT_EQ(CountWindowsTimers(), 0u);
}

namespace {

// Records the integer payload of every sync event it receives, in arrival order.
class SyncProbe : public CSyncInst {
 public:
  SyncProbe(CInstCustom* parent) : CSyncInst(0, nullptr, parent, 0, 0) {}
  void OnSyncEvent(SyncEvent* e) override { got.push_back(*e->GetInt()); }
  std::vector<int32_t> got;
};

}  // namespace

TEST(SyncInst, EventsReachOnlyLiveComponents) {
  // The sync queue is process-wide, so events left by earlier tests are cleared first.
  g_syncEventQueue.ResetForTests();
  ModelFixture f;
  auto* live = new SyncProbe(f.module);
  auto* gone = new SyncProbe(f.module);
  // Each component gets three events posted from another thread, interleaved between the two
  // components.
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      live->PostSyncEvent(new SyncEventInt(int32_t{i}, 7));
      gone->PostSyncEvent(new SyncEventInt(int32_t{100 + i}, 7));
    }
  });
  worker.join();  // workers stop before their component goes
  // Deleting the component while its events are still queued must drop them, so none of the 100s
  // arrive at the drain below.
  delete gone;
  // Draining delivers on this thread in posting order, so live sees 0, 1, 2.
  DrainSyncEvents();
  EXPECT_EQ(live->got, (std::vector<int32_t>{0, 1, 2}));
  delete live;
}

// Help text comes from the string feeding the first help component directly inside a module.
// Escapes in the text are turned into line breaks.
TEST(ModuleHelp, TextOfTheFirstDirectHelpChild) {
  ModelFixture f;
  // A module with no help component answers the empty string.
  EXPECT_EQ(GetModuleHelpText(f.module), "");
  struct Case {
    const char* input;
    const char* text;
  };
  // Each case maps raw input to expected text. Only a backslash followed by n becomes a line
  // break: a trailing backslash and an unknown escape such as \x stay as written.
  for (const Case& c : {Case{"a\\nb", "a\nb"}, Case{"no breaks", "no breaks"}, Case{"end\\", "end\\"},
                        Case{"\\n\\n", "\n\n"}, Case{"\\x", "\\x"}}) {
    CInstCustom sub(1, &f.synth, f.module, 0, 0);
    auto* inner = AddTo<CInstMHelp>(&sub, 170);  // inside a sub-module: not the outer module's
    Probe* text = new Probe(&sub, {}, {kString});
    text->stringValue = "inner";
    sub.ConnectChildren(text, inner, 0, 0);
    EXPECT_EQ(GetModuleHelpText(&sub), "inner");

    CInstCustom module(1, &f.synth, f.module, 0, 0);
    auto* first = AddTo<CInstMHelp>(&module, 170);
    auto* second = AddTo<CInstMHelp>(&module, 170);
    Probe* p = new Probe(&module, {}, {kString});
    p->stringValue = c.input;
    module.ConnectChildren(p, first, 0, 0);
    // Two help components sit directly in the module, and the one appended first is found.
    EXPECT_EQ(FindHelpComponent(&module), first);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(GetModuleHelpText(&module), c.text) << c.input;
    // A help component does not ask to be triggered when a link is made to its input.
    EXPECT_FALSE(first->TriggerInputOnLink(0));
  }
}

// The close trigger reports a veto from its boolean input, the load trigger fires on each engine
// load notice, and the duplicate trigger fires on a guarded relink.
TEST(LifeCycleTriggers, AboutToCloseAfterLoadAndAfterDuplicate) {
  ModelFixture f;
  auto* close = AddTo<CInstAboutToClose>(f.module, 1068);
  auto* load = AddTo<CInstAfterLoad>(f.module, 258);
  auto* dup = AddTo<CInstAfterDuplicate>(f.module, 551);
  Probe* answer = f.Add({}, {kBoolean});
  Probe* closed = f.Add({kTrigger}, {});
  Probe* loaded = f.Add({kTrigger}, {});
  Probe* duplicated = f.Add({kTrigger}, {});
  f.module->ConnectChildren(answer, close, 0, 0);
  f.module->ConnectChildren(close, closed, 0, 0);
  f.module->ConnectChildren(load, loaded, 0, 0);
  f.module->ConnectChildren(dup, duplicated, 0, 0);
  for (Probe* p : {closed, loaded, duplicated}) p->triggers.clear();  // each new link triggered once

  // About to close: the answer is read only when told.
  answer->boolValue = true;
  // The answer is true, but no veto is reported before the close notice has read it.
  EXPECT_FALSE(close->VetoClose());
  NotifyAboutToClose(&f.synth);
  EXPECT_TRUE(close->VetoClose());
  EXPECT_EQ(closed->triggers.size(), 1u);
  close->L2R_TriggerId(1, 1);  // input 1 clears it
  EXPECT_FALSE(close->VetoClose());

  // After load: once per load; removed from the schematic it hears nothing, inserted again once.
  NotifyAfterLoad(&f.synth);
  EXPECT_EQ(loaded->triggers.size(), 1u);
  load->RemoveFromSchematic();
  NotifyAfterLoad(&f.synth);
  EXPECT_EQ(loaded->triggers.size(), 1u);
  load->InsertIntoSchematic();
  loaded->triggers.clear();  // the resumed link triggers the sink
  NotifyAfterLoad(&f.synth);
  EXPECT_EQ(loaded->triggers.size(), 1u);
  // Removal and reinsertion leave exactly one after-load listener, so one load still fires once.
  EXPECT_EQ(GetEngineListeners(&f.synth)->afterLoad.Size(), 1u);

  // A guarded relink of the after-duplicate component fires its output once.
  dup->ReLinkStreamInputsGuarded();
  EXPECT_EQ(duplicated->triggers.size(), 1u);

  // Type 405 builds a component with no ports that still asks to be triggered when linked.
  auto* marker = AddTo<CInst>(f.module, 405);
  EXPECT_EQ(marker->GetInputCount() + marker->GetOutputCount(), 0u);
  EXPECT_TRUE(marker->TriggerInputOnLink(0));
}

// The custom timer's inputs, as the calls below use them: 0 takes a new period from input 0's
// link, 1 starts and 2 stops. The platform timer exists only while running with a period above 0.
TEST(CustomTimer, StateMachine) {
  UiClock ui;
  plat::ResetDiagnostics();
  ModelFixture f;
  auto* timer = AddTo<CInstCustomTimer>(f.module, 327);
  Probe* period = f.Add({}, {kInt});
  Probe* ticks = f.Add({kTrigger}, {});
  f.module->ConnectChildren(period, timer, 0, 0);
  f.module->ConnectChildren(timer, ticks, 0, 0);
  ticks->triggers.clear();  // a new link triggers the sink once
  // Each send draws a fresh event stamp from the engine, so every call counts as a new event and
  // none is skipped as already seen.
  auto send = [&](int input) { timer->L2R_TriggerId(f.synth.NewEventStamp(), static_cast<int16_t>(input)); };

  period->intValue = 0;
  send(1);  // start with period 0: running without a timer
  EXPECT_TRUE(timer->IsRunning());
  EXPECT_EQ(timer->GetTimer(), nullptr);
  ui.Advance(100);
  EXPECT_TRUE(ticks->triggers.empty());

  period->intValue = 50;
  send(0);  // still running: the new period starts ticking
  ASSERT_NE(timer->GetTimer(), nullptr);
  EXPECT_EQ(timer->GetTimer()->GetInterval(), 50);
  ui.Advance(50);
  EXPECT_EQ(ticks->triggers.size(), 1u);
  ui.Advance(30);
  // Restarting at 80 ms resets the interval, so the next tick is due at 130 ms, not 100. Advancing
  // to 110 shows nothing, and advancing to 130 gives the second tick.
  send(1);  // a second start counts the interval from itself
  ui.Advance(30);
  EXPECT_EQ(ticks->triggers.size(), 1u);
  ui.Advance(20);
  EXPECT_EQ(ticks->triggers.size(), 2u);

  send(2);  // stop
  EXPECT_FALSE(timer->IsRunning());
  send(0);  // a period change while stopped does not restart it
  EXPECT_EQ(timer->GetTimer(), nullptr);
  ui.Advance(100);
  EXPECT_EQ(ticks->triggers.size(), 2u);

  send(1);
  timer->Deactivate();  // the timer goes, running stays
  EXPECT_TRUE(timer->IsRunning());
  EXPECT_EQ(timer->GetTimer(), nullptr);
  timer->Activate();  // does not restart by itself
  EXPECT_EQ(timer->GetTimer(), nullptr);
  send(0);
  // With the platform timer already gone, the close notice leaves it absent, and the timer does
  // not veto closing.
  NotifyAboutToClose(&f.synth);
  EXPECT_EQ(timer->GetTimer(), nullptr);
  EXPECT_FALSE(timer->VetoClose());

  // A tick while not running is reported and sends nothing.
  send(2);
  timer->OnTimer();
  EXPECT_EQ(ticks->triggers.size(), 2u);
  // The inactive tick records exactly one message box with this text.
  ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedMessageBoxes()[0].text, "Error: Timer trigger when inactive");
  plat::ResetDiagnostics();
}
