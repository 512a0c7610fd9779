/*
 * Drives CTimedEventScheduler through fake engine callbacks installed with SetTimeCalls, a manual
 * clock and hand-fired multimedia timers, then checks the order of fired events against rendered
 * samples in one shared log. Host and device blocks appear as render entries between event names,
 * GUI passes end with a flush, and a timer moves the clock when blocks stop coming. Each fake
 * callback reaches its state through g_fake, which the fixture points at its own Fake in SetUp and
 * clears in TearDown; the TimedEvent and SchedulerTimer tests install their own calls instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/scheduler.h"
#include "engine/time_calls.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/engine_lock.h"
#include "platform/kernel.h"
#include "platform/mm_timer.h"

namespace {

// Stand-ins for components and connectors: only their addresses matter to the scheduler.
int g_slots[8];
// Components use slots 0 to 3 and connectors slots 4 to 7, so Component(n) and Connector(n) never
// share an address for n up to 3.
CInst* Component(int n) { return reinterpret_cast<CInst*>(&g_slots[n]); }
CConnectorBase* Connector(int n) { return reinterpret_cast<CConnectorBase*>(&g_slots[4 + n]); }

struct Fake {
  CTimedEventScheduler* scheduler = nullptr;
  std::vector<std::string> log;
  // Maps a connector to the component that connectorOwner reports; unmapped connectors report
  // null.
  std::map<CConnectorBase*, CInst*> connectorOwners;
  // Components that switchOffIfScript accepts; each accepted one is recorded in switchedOff in
  // call order.
  std::set<CInst*> scripts;
  std::vector<CInst*> switchedOff;
  int released = 0;
  // Counts the releases made with atOnce set.
  int releasedAtOnce = 0;
  int fired = 0;
  bool suspended = false;
  bool codeReady = true;
  float rate = 1024.0f;  // a period of 2^-10 s: sample times are exact
  // Runs after each fire is counted and logged, letting a test check the clock or push events from
  // inside a fire.
  std::function<void(CTimedEventBase*)> onFire;
};
Fake* g_fake = nullptr;

// Appends the parts to a text (no "literal" + string: g++ 12 warns falsely on it at -O2).
template <class... Parts>
std::string Text(const char* head, Parts... parts) {
  std::string s(head);
  ((s += parts), ...);
  return s;
}
std::string Name(CTimedEventBase* e) { return Text("e", std::to_string(e->GetTag())); }

// Counts every fire but logs only the first 99, which keeps the log short when the overload test
// fires kOverloadLimit events.
void FakeFire(CTimedEventBase* e) {
  ++g_fake->fired;
  if (g_fake->fired < 100) g_fake->log.push_back(Name(e));
  if (g_fake->onFire) g_fake->onFire(e);
}

// Both event kinds go to FakeFire, releases delete the event, and blocks, updates, flushes and
// endpoint calls become log entries such as r100+1, u8, flush or before4.
TimeCalls FakeCalls() {
  TimeCalls c;
  c.componentEvent = [](CInst*, CTimedEventBase* e, int) { FakeFire(e); };
  c.connectorEvent = [](CConnectorBase*, CTimedEventBase* e) { FakeFire(e); };
  c.connectorOwner = [](CConnectorBase* k) {
    auto it = g_fake->connectorOwners.find(k);
    return it == g_fake->connectorOwners.end() ? static_cast<CInst*>(nullptr) : it->second;
  };
  c.switchOffIfScript = [](CInst* i) {
    if (!g_fake->scripts.count(i)) return false;
    g_fake->switchedOff.push_back(i);
    return true;
  };
  c.releaseEvent = [](CTimedEventBase* e, bool atOnce) {
    ++g_fake->released;
    g_fake->releasedAtOnce += atOnce;
    delete e;
  };
  c.sampleRate = [](CSynth*) { return g_fake->rate; };
  c.processingSuspended = [](CSynth*) { return g_fake->suspended; };
  c.renderBlock = [](CSynth*, const CBlockTarget& t, int first, int count) {
    // Host renders log the absolute first sample and count, r100+1 for a block starting at 100;
    // device renders log offset, count and channel count, as in a0+1/2.
    if (t.device == TimeDevice::Host)
      g_fake->log.push_back(Text("r", std::to_string(t.firstSample + first), "+", std::to_string(count)));
    else
      g_fake->log.push_back(Text(t.device == TimeDevice::Asio ? "a" : "d", std::to_string(first), "+",
                                 std::to_string(count), "/", std::to_string(t.DeviceChannelCount())));
  };
  c.updateSoundProcesses = [](CSynth*, int count) { g_fake->log.push_back(Text("u", std::to_string(count))); };
  c.flushRedraws = [](CSynth*) { g_fake->log.push_back("flush"); };
  c.deviceCodeReady = [](CSynth*, TimeDevice) { return g_fake->codeReady; };
  c.copyBlockOut = [](CSynth*, const CBlockTarget&, int) { g_fake->log.push_back("copy"); };
  c.endPointsBeforeDeviceBlock = [](CSynth*, int n) { g_fake->log.push_back(Text("before", std::to_string(n))); };
  c.endPointsAfterDeviceBlock = [](CSynth*, int n) { g_fake->log.push_back(Text("after", std::to_string(n))); };
  return c;
}

// One sample at the fake's default 1024 Hz.
constexpr double kPeriod = 1.0 / 1024;

class SchedulerTest : public ::testing::Test {
 protected:
  // g_fake is set and the fake calls installed before the scheduler is built, so its timer is a
  // manual one and every callback finds the fixture's Fake.
  void SetUp() override {
    g_fake = &fake;
    plat::SetClock(&clock);
    plat::SetMultimediaTimersManualForTests(true);
    SetTimeCalls(FakeCalls());
    scheduler = new CTimedEventScheduler(nullptr);
    fake.scheduler = scheduler;
  }
  // The scheduler is deleted while the fake calls are still installed, because destruction
  // releases any queued events through releaseEvent.
  void TearDown() override {
    delete scheduler;
    plat::SetMultimediaTimersManualForTests(false);
    ResetTimeCallsForTests();
    plat::ResetClock();
    g_fake = nullptr;
  }
  // Each event defaults to Component(0) as its owner; the tag is its name in the log.
  CTimedEventBase* Make(int tag, double time, CInst* owner = Component(0)) {
    auto* e = new CTimedEventBase(owner, time);
    e->SetTag(static_cast<uint16_t>(tag));
    return e;
  }
  // Moves the clock first, then fires the timers, so the timer callback sees the new time.
  void Tick(uint64_t ms) {
    clock.AdvanceMilliseconds(ms);
    plat::FireMultimediaTimersForTests();
  }
  // Starts at 5 s, yet the scheduler clock reads 0.010 after the first 10 ms tick: it counts from
  // its own start.
  plat::ManualClock clock{5000000000};  // 5 s
  Fake fake;
  CTimedEventScheduler* scheduler = nullptr;
};

using Log = std::vector<std::string>;

}  // namespace

TEST(TimedEvent, KindsDefaultsAndDelivery) {
  g_timedEventSequence = (int64_t{1} << 31) - 1;  // no wrap at the old 32-bit limit
  CTimedEventBase a(nullptr, 1.0), b(nullptr, 1.0), later(nullptr, 0.5);
  // b is created right after a, so its sequence is one higher and above INT32_MAX: sequences keep
  // counting past the 32-bit limit.
  EXPECT_EQ(b.GetSequence(), a.GetSequence() + 1);
  EXPECT_GT(b.GetSequence(), int64_t{INT32_MAX});
  EXPECT_TRUE(TimedEventBefore(a, b));
  EXPECT_FALSE(TimedEventBefore(b, a));
  EXPECT_TRUE(TimedEventBefore(later, a));  // time first, sequence only on a tie
  EXPECT_EQ(a.GetKind(), 0);
  EXPECT_STREQ(a.GetTypeName(), "None");
  EXPECT_EQ(a.GetTarget(), nullptr);
  EXPECT_EQ(a.GetTag(), 0);
  EXPECT_FALSE(a.GetKeepForScript());
  a.Fire();  // neither target nor owner: nothing, no call

  // Static so the captureless callbacks can reach it.
  static std::vector<std::string> calls;
  TimeCalls c;
  c.connectorEvent = [](CConnectorBase*, CTimedEventBase*) { calls.push_back("connector"); };
  c.componentEvent = [](CInst*, CTimedEventBase*, int tag) { calls.push_back(Text("owner", std::to_string(tag))); };
  SetTimeCalls(c);
  CTimedEventBase owned(Component(1), 0.0);
  // kSelfMidiTag reaches the owner callback as its tag and is logged as owner99.
  owned.SetTag(kSelfMidiTag);
  owned.Fire();
  owned.SetTarget(Connector(0));
  owned.Fire();  // a target wins over the owner
  ResetTimeCallsForTests();
  EXPECT_EQ(calls, (std::vector<std::string>{"owner99", "connector"}));
}

TEST_F(SchedulerTest, BlockFiresEventsBetweenSamplesInOrder) {
  auto* a = Make(1, 3 * kPeriod);
  auto* b = Make(2, 3 * kPeriod);
  auto* c = Make(3, 3 * kPeriod);
  // A time before the clock fires ahead of the first sample.
  auto* past = Make(4, -1.0);
  // 1e-9 s past the block's end, so it stays queued.
  auto* after = Make(5, 8 * kPeriod + 1e-9);
  fake.onFire = [&](CTimedEventBase* e) {
    EXPECT_EQ(scheduler->GetClock(), e->GetTime());  // fires with the clock at its own time
    if (e->GetTag() == 1) scheduler->PushAudioEvent(Make(6, 5 * kPeriod));  // due in this block too
  };
  // Pushed out of order; firing follows time, then creation order, so a, b and c fire as e1, e2,
  // e3.
  for (auto* e : {c, after, a, past, b}) scheduler->PushAudioEvent(e);
  // Up to the last due event each sample renders on its own, starting at first sample 100; after
  // e6 at sample 5 the remaining three render as one r105+3, then u8 reports the block size.
  scheduler->DispatchHostBlock(nullptr, 100, 8, true);
  EXPECT_EQ(fake.log, (Log{"e4", "r100+1", "r101+1", "r102+1", "e1", "e2", "e3", "r103+1", "r104+1", "e6",
                           "r105+3", "u8"}));
  EXPECT_EQ(scheduler->GetClock(), 8 * kPeriod);
  EXPECT_EQ(scheduler->AudioEventCount(), 1u);  // after the block end: still queued
  // past, a, b, c and the pushed e6 were released after firing; after is still held.
  EXPECT_EQ(fake.released, 5);

  // An event exactly at the first sample of the next block fires before that sample.
  fake.log.clear();
  scheduler->PushAudioEvent(Make(7, 8 * kPeriod));
  // e7 at exactly sample 8 fires before the first sample; e5, 1e-9 s later, lands after sample 0
  // and splits the block there.
  scheduler->DispatchHostBlock(nullptr, 0, 4, true);
  EXPECT_EQ(fake.log, (Log{"e7", "r0+1", "e5", "r1+3", "u4"}));
}

TEST_F(SchedulerTest, AnEventDueAtAnySampleOfALargeBlockFiresBeforeThatSample) {
  fake.rate = 44100.0f;  // a period that binary fractions do not hold exactly
  const double period = 1.0 / 44100.0;
  constexpr int kBlock = 4096;
  // Each k is tried in a fresh scheduler and after one earlier block, so start is 0 or 4096
  // periods.
  for (int k : {0, 1, 13, 999, 1000, 1001, 2047, 3000, 4095}) {
    for (int blocksBefore : {0, 1}) {
      CTimedEventScheduler fresh(nullptr);  // its clock starts at 0
      for (int b = 0; b < blocksBefore; ++b) fresh.DispatchHostBlock(nullptr, 0, kBlock, true);
      const double start = fresh.GetClock();
      fake.log.clear();
      fresh.PushAudioEvent(Make(1, start + k * period));
      fresh.DispatchHostBlock(nullptr, 0, kBlock, true);
      const auto fired = std::find(fake.log.begin(), fake.log.end(), "e1");
      ASSERT_NE(fired, fake.log.end()) << k;
      // k one-sample render entries precede the event, so its index in the log is k; the rest of
      // the block then renders in one entry starting at k.
      EXPECT_EQ(fired - fake.log.begin(), k) << "samples rendered before the event, block " << blocksBefore;
      EXPECT_EQ(*(fired + 1), Text("r", std::to_string(k), "+", std::to_string(kBlock - k))) << k;
    }
  }
}

TEST_F(SchedulerTest, EventTimesThatAreNotNumbersAreDueNowAndInfiniteOnesNever) {
  // One block first moves the clock off 0.
  scheduler->DispatchHostBlock(nullptr, 0, 4, true);
  plat::ResetDiagnostics();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double time;
    bool fires;
  };
  // The fired event's time and the clock must both be finite, so a NaN or −∞ time is replaced
  // before firing.
  fake.onFire = [&](CTimedEventBase* e) {
    EXPECT_TRUE(std::isfinite(e->GetTime()));
    EXPECT_TRUE(std::isfinite(scheduler->GetClock()));
  };
  for (const Case& c : {Case{std::nan(""), true}, Case{-kInf, true}, Case{kInf, false}}) {
    const double start = scheduler->GetClock();
    const int released = fake.released;
    fake.log.clear();
    scheduler->PushAudioEvent(Make(1, c.time));
    scheduler->PushAudioEvent(Make(2, start + 2 * kPeriod));  // a later event is not held up
    scheduler->DispatchHostBlock(nullptr, 0, 4, true);
    if (c.fires)
      EXPECT_EQ(fake.log, (Log{"e1", "r0+1", "r1+1", "e2", "r2+2", "u4"})) << c.time;
    else
      EXPECT_EQ(fake.log, (Log{"r0+1", "r1+1", "e2", "r2+2", "u4"})) << c.time;
    EXPECT_EQ(fake.released, released + 2) << c.time;  // the dropped one is released at its push
    EXPECT_EQ(scheduler->GetClock(), start + 4 * kPeriod) << c.time;
  }
  const std::vector<std::string> lines = plat::RecordedDebugOutput();
  // Only the +∞ case writes the drop line, once.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Timed event dropped: its time is infinite"), 1);

  // The GUI heap takes the same times.
  fake.log.clear();
  scheduler->PushGuiEvent(Make(3, std::nan("")));
  scheduler->PushGuiEvent(Make(4, kInf));
  scheduler->DispatchHostBlock(nullptr, 0, 1, true);
  scheduler->DispatchGuiEvents();
  // The NaN event fires in the GUI pass and the infinite one is gone, leaving the GUI queue empty.
  EXPECT_EQ(fake.log, (Log{"r0+1", "u1", "e3", "flush"}));
  EXPECT_EQ(scheduler->GuiEventCount(), 0u);
  plat::ResetDiagnostics();
}

TEST_F(SchedulerTest, ABlockAtARateThatIsNoRateStillMovesTheClockByTheDefaultRate) {
  for (float rate : {0.0f, -0.0f, -48000.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
    fake.rate = rate;
    const double start = scheduler->GetClock();
    scheduler->DispatchHostBlock(nullptr, 0, 441, true);
    EXPECT_TRUE(std::isfinite(scheduler->GetClock())) << rate;
    // 441 samples at the 44100 Hz default take 0.01 s, the step checked for every rate that is not
    // a positive finite number.
    EXPECT_NEAR(scheduler->GetClock() - start, 0.01, 1e-12) << rate;
  }
  fake.rate = 1024.0f;
  fake.log.clear();
  // With the rate restored, an event one period ahead splits a 2-sample block after its first
  // sample.
  scheduler->PushAudioEvent(Make(1, scheduler->GetClock() + kPeriod));
  scheduler->DispatchHostBlock(nullptr, 0, 2, true);
  EXPECT_EQ(fake.log, (Log{"r0+1", "e1", "r1+1", "u2"}));
}

TEST_F(SchedulerTest, SuspendedHostBlocksRenderNothingButStillFireAndAdvance) {
  fake.suspended = true;
  scheduler->PushAudioEvent(Make(1, 2 * kPeriod));
  // With processing suspended and the last argument false, no render entries appear, yet e1 fires
  // and the clock still moves 4 periods.
  scheduler->DispatchHostBlock(nullptr, 0, 4, false);
  EXPECT_EQ(fake.log, (Log{"e1", "u4"}));
  EXPECT_EQ(scheduler->GetClock(), 4 * kPeriod);
}

TEST_F(SchedulerTest, DeviceBlocks) {
  float left[4] = {1, 1, 1, 1}, right[4] = {1, 1, 1, 1};
  float* buffers[2] = {left, right};
  scheduler->PushAudioEvent(Make(1, 1 * kPeriod));
  // An ASIO block brackets rendering with the endpoint calls, splits it at e1's sample, updates,
  // then copies out.
  scheduler->DispatchBlock(CBlockTarget::Asio({buffers, 2, 4}), 4);
  EXPECT_EQ(fake.log, (Log{"before4", "a0+1/2", "e1", "a1+3/2", "after4", "u4", "copy"}));
  EXPECT_EQ(left[0], 1.0f);  // not silent: the buffers are the output's to fill

  fake.log.clear();
  // With device code not ready nothing renders or copies out, the event still fires, and the
  // buffers are zeroed.
  fake.codeReady = false;
  scheduler->PushAudioEvent(Make(2, 5 * kPeriod));
  scheduler->DispatchBlock(CBlockTarget::Asio({buffers, 2, 4}), 4);
  EXPECT_EQ(fake.log, (Log{"before4", "e2", "after4", "u4"}));
  EXPECT_EQ(left[3] + right[0], 0.0f);

  fake.log.clear();
  fake.codeReady = true;
  int16_t stereo[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  // After two 4-sample blocks the clock is at 8 periods, so e3 is due before the first sample and
  // the DirectSound block renders in one piece on two channels.
  scheduler->PushAudioEvent(Make(3, 8 * kPeriod));
  scheduler->DispatchBlock(CBlockTarget::DirectSound(stereo), 4);
  EXPECT_EQ(fake.log, (Log{"e3", "d0+4/2", "u4", "copy"}));
  fake.log.clear();
  // Suspended, the block only updates: no render, no copy, and the interleaved buffer is zeroed.
  fake.suspended = true;
  scheduler->DispatchBlock(CBlockTarget::DirectSound(stereo), 4);
  EXPECT_EQ(fake.log, (Log{"u4"}));
  EXPECT_EQ(stereo[7], 0);
}

TEST_F(SchedulerTest, OverloadSwitchesOffScriptsWhoseEventsKeepComing) {
  fake.scripts = {Component(1), Component(2)};
  // kOverloadLimit events from one script fill the pass up to its limit.
  for (int i = 0; i < CTimedEventScheduler::kOverloadLimit; ++i) scheduler->PushAudioEvent(Make(0, 0.0, Component(1)));
  scheduler->PushAudioEvent(Make(10, 0.0, Component(3)));  // not a script: still fires, never switched off
  // Aimed at a connector owned by the script Component(2), so the owner is found through
  // connectorOwner.
  auto* targeted = Make(11, 0.0, nullptr);
  targeted->SetTarget(Connector(0));
  fake.connectorOwners[Connector(0)] = Component(2);
  scheduler->PushAudioEvent(targeted);
  scheduler->PushAudioEvent(Make(12, 0.0, Component(1)));
  // Past the limit every event still fires, and each script met there is switched off in order:
  // Component(2) through its connector, then Component(1).
  scheduler->DispatchHostBlock(nullptr, 0, 1, true);
  EXPECT_EQ(fake.fired, CTimedEventScheduler::kOverloadLimit + 3);
  EXPECT_EQ(fake.switchedOff, (std::vector<CInst*>{Component(2), Component(1)}));

  // The GUI pass switches off only the first script per pass.
  fake.switchedOff.clear();
  fake.fired = 0;
  Tick(10);  // no blocks yet drive the clock: the timer moves it past 0
  for (int i = 0; i < CTimedEventScheduler::kOverloadLimit; ++i) scheduler->PushGuiEvent(Make(0, 0.0, Component(3)));
  scheduler->PushGuiEvent(Make(0, 0.0, Component(3)));
  scheduler->PushGuiEvent(Make(0, 0.0, Component(2)));
  scheduler->PushGuiEvent(Make(0, 0.0, Component(1)));
  scheduler->DispatchGuiEvents();
  EXPECT_EQ(fake.fired, CTimedEventScheduler::kOverloadLimit + 3);
  EXPECT_EQ(fake.switchedOff, (std::vector<CInst*>{Component(2)}));
}

TEST_F(SchedulerTest, RemoveEventsOfKeepsTheOrderOfTheRest) {
  fake.connectorOwners[Connector(1)] = Component(1);
  auto* aimed = Make(9, 0.0, nullptr);
  aimed->SetTarget(Connector(1));
  scheduler->PushAudioEvent(Make(1, 3 * kPeriod, Component(2)));
  scheduler->PushAudioEvent(Make(2, 1 * kPeriod, Component(1)));
  scheduler->PushAudioEvent(aimed);
  scheduler->PushAudioEvent(Make(3, 1 * kPeriod, Component(2)));
  scheduler->PushAudioEvent(Make(4, 0.0, Component(2)));
  scheduler->PushGuiEvent(Make(5, 0.0, Component(1)));
  scheduler->PushGuiEvent(Make(6, 0.0, Component(2)));
  // Removes e2, the connector-aimed event owned through Component(1), and GUI e5: three released
  // at once and none fired.
  scheduler->RemoveEventsOf(Component(1), true);
  scheduler->RemoveEventsOf(nullptr, true);  // matches nothing
  EXPECT_EQ(fake.released, 3);
  EXPECT_EQ(fake.releasedAtOnce, 3);
  EXPECT_EQ(fake.fired, 0);
  // What remains fires in time order: e4 at 0, e3 at period 1, e1 at period 3; the GUI pass then
  // fires e6.
  scheduler->DispatchHostBlock(nullptr, 0, 4, true);
  Tick(10);
  scheduler->DispatchGuiEvents();
  EXPECT_EQ(fake.log, (Log{"e4", "r0+1", "e3", "r1+1", "r2+1", "e1", "r3+1", "u4", "e6", "flush"}));
}

TEST_F(SchedulerTest, TimerTakesOverAfterASecondWithoutBlocksAndGivesBack) {
  // Before any block the timer drives the clock at every tick.
  Tick(10);
  EXPECT_DOUBLE_EQ(scheduler->GetClock(), 0.010);

  scheduler->SetAudioDrivesClock(true);
  // 1024 samples at 1024 Hz are one second, added to the 0.010 the timer already counted.
  scheduler->DispatchHostBlock(nullptr, 0, 1024, true);  // one second of audio
  double afterBlock = scheduler->GetClock();
  EXPECT_DOUBLE_EQ(afterBlock, 1.010);
  scheduler->PushAudioEvent(Make(1, afterBlock + 0.5));
  scheduler->PushAudioEvent(Make(2, afterBlock + 1.5));
  fake.log.clear();
  Tick(999);
  EXPECT_EQ(scheduler->GetClock(), afterBlock);  // audio still owns the clock
  Tick(1);  // 1000 ms without a block: the timer covers the whole gap at once
  EXPECT_DOUBLE_EQ(scheduler->GetClock(), afterBlock + 1.0);
  EXPECT_EQ(fake.log, (Log{"e1"}));
  // From then on each tick moves the clock again, 10 ms here.
  Tick(10);
  EXPECT_DOUBLE_EQ(scheduler->GetClock(), afterBlock + 1.01);

  // Blocks return: the timer stands back again and never replays their time.
  scheduler->DispatchHostBlock(nullptr, 0, 512, true);
  // The 512-sample block adds 0.5 s to the timer-driven 1.01, giving 1.51.
  double resumed = scheduler->GetClock();
  EXPECT_DOUBLE_EQ(resumed, afterBlock + 1.51);
  Tick(10);
  EXPECT_EQ(scheduler->GetClock(), resumed);

  // Deactivated: the timer drives the clock from the last block on.
  scheduler->SetAudioDrivesClock(false);
  // Both 10 ms ticks since that block count, the one absorbed before deactivation included, so the
  // clock moves 0.02.
  Tick(10);
  EXPECT_DOUBLE_EQ(scheduler->GetClock(), resumed + 0.02);
}

TEST_F(SchedulerTest, TimerSkipsTicksWhileTheEngineIsBusy) {
  plat::Event held(true), release(true);
  // Holds the engine lock until release is set, while the main thread ticks.
  std::thread holder([&] {
    CEngineLock lock;
    held.Set();
    release.Wait(INFINITE);
  });
  held.Wait(INFINITE);
  scheduler->PushAudioEvent(Make(1, 0.005));
  Tick(10);
  // The tick found the engine busy: the clock stays at 0 and the event at 5 ms waits.
  EXPECT_EQ(scheduler->GetClock(), 0.0);
  EXPECT_EQ(fake.fired, 0);
  release.Set();
  holder.join();
  Tick(10);  // catches up the skipped time
  EXPECT_DOUBLE_EQ(scheduler->GetClock(), 0.020);
  EXPECT_EQ(fake.fired, 1);
}

TEST_F(SchedulerTest, GuiPassFiresStrictlyEarlierEventsThenFlushes) {
  Tick(20);
  double now = scheduler->GetClock();
  // Strictly earlier than the clock, so due in this pass.
  scheduler->PushGuiEvent(Make(1, now - 0.001));
  scheduler->PushGuiEvent(Make(2, now));  // stamped with the current clock: waits
  // Every fire queues another event stamped with the clock of that moment; it waits like e2.
  fake.onFire = [&](CTimedEventBase*) { scheduler->PushGuiEvent(Make(3, scheduler->GetClock())); };
  scheduler->DispatchGuiEvents();
  EXPECT_EQ(fake.log, (Log{"e1", "flush"}));
  EXPECT_EQ(scheduler->GetClock(), now);  // the GUI pass never moves the clock
  fake.onFire = nullptr;
  // After 10 ms more, e2 and e3 are earlier than the clock and fire in order.
  Tick(10);
  scheduler->DispatchGuiEvents();
  EXPECT_EQ(fake.log, (Log{"e1", "flush", "e2", "e3", "flush"}));

  scheduler->Stop();
  scheduler->PushGuiEvent(Make(4, -1.0));
  scheduler->DispatchGuiEvents();  // stopped: nothing fires, redraws still flush
  // The host block after Stop adds nothing to the log, which still ends with the flush, and no
  // event has fired since.
  scheduler->DispatchHostBlock(nullptr, 0, 4, true);
  EXPECT_EQ(fake.log.back(), "flush");
  EXPECT_EQ(fake.fired, 3);
}

TEST_F(SchedulerTest, FlushAndDestructionReleaseWithoutFiring) {
  scheduler->PushAudioEvent(Make(1, 0.0));
  scheduler->PushGuiEvent(Make(2, 0.0));
  // Flush releases both queues without firing.
  scheduler->Flush();
  EXPECT_EQ(fake.released, 2);
  scheduler->PushAudioEvent(Make(3, 0.0));
  scheduler->Stop();
  scheduler->PushGuiEvent(Make(4, 0.0));  // pushes still work after Stop
  // Still one timer after Stop; only deletion removes it.
  EXPECT_EQ(plat::MultimediaTimerCount(), 1);
  delete scheduler;
  scheduler = nullptr;
  // Deletion releases the two events queued after the flush.
  EXPECT_EQ(fake.released, 4);
  EXPECT_EQ(fake.fired, 0);
  EXPECT_EQ(plat::MultimediaTimerCount(), 0);
}

TEST(SchedulerTimer, DestructionStopsTheTimerThreadFirstEvenUnderTheEngineLock) {
  // Static so the captureless callback can signal the current round.
  static plat::Event* s_fired;
  TimeCalls c;
  c.componentEvent = [](CInst*, CTimedEventBase*, int) { s_fired->Set(); };
  SetTimeCalls(c);
  // Ten rounds repeat the race between firing timer callbacks and destruction.
  for (int round = 0; round < 10; ++round) {
    plat::Event fired(true);
    s_fired = &fired;
    auto* scheduler = new CTimedEventScheduler(nullptr);  // real timer thread, real clock
    // Fifty events 1 ms apart keep the timer firing while the scheduler is deleted.
    for (int i = 0; i < 50; ++i) scheduler->PushAudioEvent(new CTimedEventBase(Component(0), i * 0.001));
    // Waits up to 10 s for the first fire so the timer is known to be running.
    ASSERT_EQ(fired.Wait(10000), WAIT_OBJECT_0);
    CEngineLock lock;  // engines are torn down under the engine lock
    delete scheduler;  // AddressSanitizer sees any callback that runs after this
  }
  ResetTimeCallsForTests();
  EXPECT_EQ(plat::MultimediaTimerCount(), 0);
}
