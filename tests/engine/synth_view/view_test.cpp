// The engine's window side: redraws reaching a recording window, GUI events from the audio
// thread, mouse capture, key components, preset managers and teaching goals.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/app_settings.h"
#include "engine/folders.h"
#include "engine/host_transport.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/scheduler.h"
#include "engine/schematic_zip.h"
#include "engine/synth.h"
#include "engine/timed_event.h"
#include "model/connector.h"
#include "model/inst.h"
#include "model/module.h"
#include "model/values.h"
#include "platform/archive.h"
#include "platform/engine_lock.h"
#include "platform/file.h"
#include "platform/mm_timer.h"

namespace {

// Connector type given to every connector a ViewPart makes, so links between any two ViewParts
// join connectors of one type.
constexpr int kView = 7;

// A component with View connectors that records the mouse releases reaching it.
class ViewPart : public CInst {
 public:
  // Inputs sit at x 0 and outputs at x 9, the i-th of each at y 2*i, all typed kView; the part
  // appends itself to the parent's contents, so constructing one is all it takes to place it in a
  // module.
  ViewPart(CInstCustom* parent, int x, int y, int inputs, int outputs) : CInst(0, nullptr, parent, x, y) {
    for (int i = 0; i < inputs; ++i) {
      m_inputs.push_back(new CConnectorIn(this, i, 0, 2 * i));
      m_inputs.back()->SetType(kView);
    }
    for (int i = 0; i < outputs; ++i) {
      m_outputs.push_back(new CConnectorOut(this, i, 9, 2 * i));
      m_outputs.back()->SetType(kView);
    }
    parent->GetContents().AppendChild(this);
  }
  // Records the stamp of each release in arrival order, then runs onRelease, which lets a test
  // change the engine's capture list while the engine is still sending releases.
  void R2L_ReleaseMouse(int32_t stamp, int16_t) override {
    releases.push_back(stamp);
    if (onRelease) onRelease();
  }
  std::vector<int32_t> releases;
  std::function<void()> onRelease;
};

// The run-time window as a log of what the engine asked of it.
class RecordingWindow : public IRuntimeWindow {
 public:
  void RedrawAll() override { log.push_back("all"); }
  void InvalidateLayers() override { log.push_back("layers"); }
  // An empty area, as CRectF{} gives, logs just the component name; " area" is added only when
  // both width and height are positive.
  void RedrawComponent(CInst* c, const CRectF& area) override {
    log.push_back("component " + Name(c) + (area.w > 0 && area.h > 0 ? " area" : ""));
  }
  // Logs the pixel edges in left, top, right, bottom order, which is the order the expected
  // strings in the tests spell out.
  void RedrawRect(CInst* c, const PixelRect& r) override {
    log.push_back("rect " + Name(c) + " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                  std::to_string(r.right) + "," + std::to_string(r.bottom));
  }
  void RefreshNavigator(bool flag) override { log.push_back(flag ? "navigator 1" : "navigator 0"); }
  bool IsVisible() override { return visible; }
  void SetKeyboardFocus() override { log.push_back("focus"); }
  void CaptureMouse() override { log.push_back("capture"); }

  // A null component logs as "-", which is how the InvalidateView calls below that pass no
  // component appear.
  std::string Name(CInst* c) const { return c ? c->GetLabel() : "-"; }
  // Hands back everything logged so far and empties the log, so each check sees only the calls
  // made since the previous Take.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  std::vector<std::string> log;
  // Read by the engine through IsVisible; tests clear it to show that requests made while hidden
  // are dropped.
  bool visible = true;
};

class EngineView : public testing::Test {
 protected:
  // Manual multimedia timers keep any scheduler timer from firing on its own during a test. The
  // part sits at (3, 4) with one input and one output, and its label is what the window log
  // prints.
  void SetUp() override {
    plat::SetMultimediaTimersManualForTests(true);
    synth = std::make_unique<CSynth>();
    root = synth->GetRootModule();
    part = new ViewPart(root, 3, 4, 1, 1);
    part->SetLabel("part");
    synth->SetRuntimeWindow(&window);
  }
  // The window is detached before the engine is destroyed, and the navigator setting some tests
  // change is put back to 2 along with the run state, since both are reached through globals
  // rather than the engine.
  void TearDown() override {
    synth->SetRuntimeWindow(nullptr);
    synth.reset();
    GetAppSettings().m_navigatorUpdates = 2;
    ResetRunStateForTests();
    plat::SetMultimediaTimersManualForTests(false);
  }

  RecordingWindow window;
  std::unique_ptr<CSynth> synth;
  CInstCustom* root = nullptr;
  ViewPart* part = nullptr;
};

TEST_F(EngineView, DirtyRectanglesReachTheWindowInPixelsOfTheZoomAndViewOffset) {
  struct Case {
    float zoom, viewX, viewY;
    CRectF rect;
    const char* pixels;
  };
  // Pixels are the part's position plus the rectangle, times the zoom, minus the view offset. Case
  // one: left (3 + 1) × 10 = 40, top (4 + 2) × 10 = 60, and the right edge uses x plus width, (3 +
  // 1 + 4) × 10 = 80. Case two: left 4 × 7.5 − 12.5 = 17.5, truncated to 17, while the far edges
  // 47.5 and 79.5 come out as 48 and 80.
  const Case cases[] = {
      {10.0f, 0.0f, 0.0f, {1, 2, 4, 5}, "rect part 40,60,80,110"},
      {7.5f, 12.5f, 3.0f, {1, 2, 4, 5}, "rect part 17,42,48,80"},
      // Truncated toward zero: a left edge a quarter pixel outside the view is 0, not -1.
      {2.5f, 11.0f, 0.0f, {1.3f, 2, 4, 5}, "rect part 0,15,10,28"},
      // A damaged zoom or offset gives pixels at the ends of the range.
      {1e30f, 0.0f, -1e30f, {1, 2, 4, 5}, "rect part 2147483647,2147483647,2147483647,2147483647"},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, {1, 2, 4, 5}, "rect part 0,0,0,0"},
  };
  for (const Case& k : cases) {
    root->SetZoom(k.zoom);
    root->SetView(k.viewX, k.viewY);
    synth->AddDirtyRect(part, k.rect, 1);
    synth->FlushRedraws();
    EXPECT_EQ(window.Take(), std::vector<std::string>{k.pixels}) << k.zoom;
  }

  // Whole components first, then rectangles; only components of the root module are drawn.
  root->SetZoom(2.5f);
  root->SetView(11.0f, 0.0f);
  // inner is a module nested in the root and deep a part inside it; deep's whole-component request
  // is the one that is not drawn.
  auto* inner = new CInstCustom(1, synth.get(), root, 0, 0);
  root->GetContents().AppendChild(inner);
  auto* deep = new ViewPart(inner, 1, 1, 0, 0);
  // The rectangle request comes first here, yet the component request is drawn first. With zoom
  // 2.5 and view x 11 the left edge 3 × 2.5 − 11 = −3.5 truncates to −3, and the top is 4 × 2.5 =
  // 10.
  synth->AddDirtyRect(part, CRectF{0, 0, 1, 1}, 1);
  // An empty rectangle asks for the whole component, logged as "component part" without " area".
  synth->AddDirtyRect(part, CRectF{}, 1);
  synth->AddDirtyRect(deep, CRectF{}, 1);
  synth->FlushRedraws();
  EXPECT_EQ(window.Take(), (std::vector<std::string>{"component part", "rect part -3,10,0,13"}));

  // Hidden or suspended: the requests are dropped, not kept for later.
  window.visible = false;
  synth->AddDirtyRect(part, CRectF{}, 1);
  synth->FlushRedraws();
  window.visible = true;
  // The hold is lifted before the flush, so the empty log shows the held request was discarded,
  // not deferred.
  synth->HoldViewRefresh();
  synth->RedrawComponentRect(part, CRectF{});
  synth->ReleaseViewRefresh();
  synth->FlushRedraws();
  EXPECT_TRUE(window.Take().empty());
}

TEST_F(EngineView, InvalidateViewShiftsRectanglesByTheShownModulesOffsetAndRefreshesTheNavigator) {
  root->SetView(10.4f, 20.5f);
  // Window pixels; the shown module's view offset is rounded to whole pixels and subtracted: 10.4
  // gives 10 and 20.5 gives 21, so 100, 200, 150, 260 become 90, 179, 140, 239.
  const int rect[4] = {100, 200, 150, 260};
  struct Case {
    int navigatorUpdates;
    bool navigator, force;
    std::vector<std::string> expected;
  };
  // The navigator refresh follows the setting: 2 skips it unless forced, 1 and 0 refresh with true
  // and false, no request gives none, and forcing refreshes with false even under setting 2.
  const Case cases[] = {
      {2, true, false, {"rect - 90,179,140,239"}},
      {1, true, false, {"rect - 90,179,140,239", "navigator 1"}},
      {0, true, false, {"rect - 90,179,140,239", "navigator 0"}},
      {0, false, false, {"rect - 90,179,140,239"}},
      {2, false, true, {"rect - 90,179,140,239", "navigator 0"}},
  };
  for (const Case& k : cases) {
    GetAppSettings().m_navigatorUpdates = k.navigatorUpdates;
    // Passing true with a rectangle sends a rect redraw with no component; every case logs the
    // same rectangle and only the navigator entry differs.
    synth->InvalidateView(nullptr, true, rect, k.navigator, k.force);
    EXPECT_EQ(window.Take(), k.expected) << k.navigatorUpdates << k.navigator << k.force;
  }
  GetAppSettings().m_navigatorUpdates = 2;
  // With no rectangle, a component asks for that component alone and no component asks for the
  // whole window.
  synth->InvalidateView(part, false, nullptr, false, false);
  synth->InvalidateView(nullptr, false, nullptr, false, false);
  EXPECT_EQ(window.Take(), (std::vector<std::string>{"component part", "all"}));

  window.visible = false;
  synth->InvalidateView(nullptr, false, nullptr, true, true);
  window.visible = true;
  synth->HoldViewRefresh();
  // Forced navigator refreshes are dropped too while hidden or held, so nothing at all is logged.
  synth->InvalidateView(nullptr, false, nullptr, true, true);
  synth->ReleaseViewRefresh();
  EXPECT_TRUE(window.Take().empty());
  // Showing a module gives the visible window the keyboard focus.
  synth->SetShownModule(root);
  window.visible = false;
  // This call, made while hidden, adds no focus entry, so the log holds just one.
  synth->SetShownModule(root);
  window.visible = true;
  EXPECT_EQ(window.Take(), std::vector<std::string>{"focus"});
  // With no window attached, invalidation, mouse capture and showing a module log nothing.
  synth->SetRuntimeWindow(nullptr);
  synth->InvalidateView(nullptr, false, nullptr, true, true);
  synth->CaptureMouse();
  synth->SetShownModule(root);
  EXPECT_TRUE(window.Take().empty());
}

// An event that logs its name when it fires.
class LoggingEvent : public CTimedEventBase {
 public:
  // The log vector is held by reference and must outlive the event; then runs after the name is
  // logged, which lets an audio event queue a GUI event from inside its own firing.
  LoggingEvent(double time, std::string name, std::vector<std::string>& log, std::function<void()> then = {})
      : CTimedEventBase(nullptr, time), m_name(std::move(name)), m_log(log), m_then(std::move(then)) {}
  void Fire() override {
    m_log.push_back(m_name);
    if (m_then) m_then();
  }

 private:
  std::string m_name;
  std::vector<std::string>& m_log;
  std::function<void()> m_then;
};

TEST_F(EngineView, GuiEventsQueuedOnTheAudioThreadFireOnTheGuiSideInTimeOrder) {
  std::vector<std::string> audioLog, guiLog;
  CTimedEventScheduler* scheduler = synth->GetScheduler();
  // Event times are whole samples at 44100 Hz.
  const double period = 1.0 / 44100.0;
  // Audio-clock events at samples 30, 10 and 20 each queue a GUI event stamped with the clock.
  std::thread audio([&] {
    // Events are scheduled with the engine lock held, as on the audio thread.
    CEngineLock lock;
    for (int sample : {30, 10, 20}) {
      const std::string name = "gui" + std::to_string(sample);
      // Each audio event, when it fires, queues a GUI event named after its own sample and stamped
      // with the scheduler clock of that moment.
      synth->ScheduleEvent(new LoggingEvent(sample * period, "audio" + std::to_string(sample), audioLog, [this, name, &guiLog] {
        synth->ScheduleGuiEvent(new LoggingEvent(synth->GetSchedulerTime(), name, guiLog));
      }));
    }
    // Queued straight to the GUI side at 1 s, far past the 40 samples both blocks cover.
    synth->ScheduleGuiEvent(new LoggingEvent(1.0, "later", guiLog));
    // A block of 20 samples fires the events at samples 10 and 20 and leaves the one at 30 queued.
    scheduler->DispatchHostBlock(nullptr, 0, 20, true);
  });
  audio.join();
  EXPECT_EQ(audioLog, (std::vector<std::string>{"audio10", "audio20"}));
  // gui10, gui20 and later are waiting.
  EXPECT_EQ(scheduler->GuiEventCount(), 3u);

  // The clock ended at sample 20: the event stamped there is not due yet.
  scheduler->DispatchGuiEvents();
  EXPECT_EQ(guiLog, (std::vector<std::string>{"gui10"}));
  {
    CEngineLock lock;
    // A second block of 20 samples fires the audio event at 30, which queues gui30.
    scheduler->DispatchHostBlock(nullptr, 0, 20, true);
  }
  // The clock now stands at sample 40, so gui20 and gui30 are earlier and both fire, in time
  // order.
  scheduler->DispatchGuiEvents();
  EXPECT_EQ(guiLog, (std::vector<std::string>{"gui10", "gui20", "gui30"}));
  EXPECT_EQ(scheduler->GuiEventCount(), 1u);  // "later" waits for its time
}

TEST_F(EngineView, ReleasingTheCapturesSendsAReleaseUpEachComponentsFirstInputOnce) {
  // panel's one output is linked to the single input of both knob and fader, so a release sent up
  // either input arrives at panel.
  auto* panel = new ViewPart(root, 0, 0, 0, 1);
  auto* knob = new ViewPart(root, 5, 0, 1, 0);
  auto* fader = new ViewPart(root, 9, 0, 1, 0);
  root->ConnectChildren(panel, knob, 0, 0);
  root->ConnectChildren(panel, fader, 0, 0);
  synth->AddMouseCaptureComponent(knob);
  // The second add of knob is not counted again: the count below is 2, knob and fader.
  synth->AddMouseCaptureComponent(knob);
  synth->AddMouseCaptureComponent(part);  // its input is not linked
  synth->AddMouseCaptureComponent(fader);
  // part is removed once; the second removal leaves the count unchanged.
  synth->RemoveMouseCaptureComponent(part);
  synth->RemoveMouseCaptureComponent(part);
  EXPECT_EQ(synth->CountMouseCaptures(), 2u);
  synth->SetMouseOwner(knob);

  // The first release makes the fader give its capture back: it is not released again.
  panel->onRelease = [&] { synth->RemoveMouseCaptureComponent(fader); };
  // Afterwards the list is empty and the mouse owner is cleared, as the checks below show.
  synth->ReleaseMouseCaptures();
  EXPECT_EQ(panel->releases.size(), 1u);
  EXPECT_EQ(synth->CountMouseCaptures(), 0u);
  EXPECT_EQ(synth->GetMouseOwner(), nullptr);

  panel->onRelease = nullptr;
  synth->AddMouseCaptureComponent(knob);
  synth->AddMouseCaptureComponent(fader);
  // Both captures are released this time, so panel has three releases in all, the two new ones
  // with rising stamps.
  synth->ReleaseMouseCaptures();
  ASSERT_EQ(panel->releases.size(), 3u);
  EXPECT_LT(panel->releases[1], panel->releases[2]);  // a new stamp for each
  // The previous call emptied the list, so this one sends nothing.
  synth->ReleaseMouseCaptures();
  EXPECT_EQ(panel->releases.size(), 3u);

  // CaptureMouse passes straight to the window.
  synth->CaptureMouse();
  EXPECT_EQ(window.Take(), std::vector<std::string>{"capture"});
}

TEST_F(EngineView, TheHostsIdentificationIsResentByEveryListedHostInfoComponentWithItsOwnStamp) {
  struct Receiver : ViewPart {
    using ViewPart::ViewPart;
    // Records each stamp and input index the sink receives.
    void L2R_TriggerId(int32_t stamp, int16_t index) override { got.push_back({stamp, index}); }
    std::vector<std::pair<int32_t, int16_t>> got;
  };
  auto* first = new ViewPart(root, 0, 0, 0, 3);
  auto* second = new ViewPart(root, 0, 5, 0, 3);
  auto* gone = new ViewPart(root, 0, 9, 0, 3);
  auto* sink = new Receiver(root, 20, 0, 3, 0);
  // Every output i of each sender is linked to sink input i, so a sender's resend reaches the sink
  // once per output.
  for (ViewPart* c : {first, second, gone})
    for (int i = 0; i < 3; ++i) root->ConnectChildren(c, sink, i, i);
  // first is listed twice and gone is removed after, leaving first and second counted once each.
  for (ViewPart* c : {first, second, first, gone}) AddHostInfoComponent(c);
  RemoveHostInfoComponent(gone);
  EXPECT_EQ(CountHostInfoComponents(), 2u);
  sink->got.clear();  // what the new links sent

  // Setting the strings makes each listed component resend on its three outputs: two components
  // give six calls, indexes 0, 1, 2 twice, with one stamp shared inside each group of three.
  SetHostInfoStrings("Host", "", 0);
  const HostInfo info = GetHostInfo();
  EXPECT_TRUE(info.set);
  EXPECT_EQ(info.product, "Host");
  ASSERT_EQ(sink->got.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(sink->got[i].second, static_cast<int16_t>(i % 3));
    // For i = 4, i − i % 3 = 3, the first call of the second group.
    EXPECT_EQ(sink->got[i].first, sink->got[i - i % 3].first);  // one stamp per component
  }
  EXPECT_NE(sink->got[0].first, sink->got[3].first);
  // The host-info list and strings are reached through free functions rather than the engine, so
  // they are reset by hand.
  ResetHostTransportForTests();
}

// Logs each key as "name key/repeat/flags" into a shared vector, then runs onKey so a test can
// edit the engine's lists while they are being told.
class KeyLog : public IAppKeyComponent {
 public:
  KeyLog(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
  void OnAppKey(int virtualKey, int repeat, int flags) override {
    m_log.push_back(m_name + " " + std::to_string(virtualKey) + "/" + std::to_string(repeat) + "/" + std::to_string(flags));
    if (onKey) onKey();
  }
  std::function<void()> onKey;

 private:
  std::string m_name;
  std::vector<std::string>& m_log;
};

TEST_F(EngineView, KeyComponentsHearTheirKindOfKeyEventInListOrderInEveryRunMode) {
  std::vector<std::string> log;
  KeyLog a("a", log), b("b", log), up("up", log);
  synth->AddKeyDownComponent(&a);
  synth->AddKeyDownComponent(&b);
  // a is added twice yet told once per key, as the log below shows.
  synth->AddKeyDownComponent(&a);
  synth->AddKeyUpComponent(&up);
  SetRunMode(3);
  // 'Q' is 81, logged with repeat 1 and flags 16.
  synth->OnPcKeyDown('Q', 1, 16);
  synth->OnPcKeyUp('Q', 1, 16);
  EXPECT_EQ(log, (std::vector<std::string>{"a 81/1/16", "b 81/1/16", "up 81/1/16"}));

  // A component taken out of the list while the list is told is not told afterwards.
  log.clear();
  // a is told first and removes b from the key-down list while that list is being told.
  a.onKey = [&] { synth->RemoveKeyDownComponent(&b); };
  // Run mode 0 delivers keys just as mode 3 does.
  SetRunMode(0);
  // 'W' is 87; b, removed during a's call, hears nothing.
  synth->OnPcKeyDown('W', 0, 0);
  EXPECT_EQ(log, std::vector<std::string>{"a 87/0/0"});
  synth->RemoveKeyDownComponent(&a);
  synth->RemoveKeyUpComponent(&up);
  // One removal of a empties the key-down list, so the repeated add left a single entry.
  EXPECT_TRUE(synth->GetKeyDownComponents().empty());
  EXPECT_TRUE(synth->GetKeyUpComponents().empty());
}

// Logs each program-count update with its quiet flag and the engine's refresh suspension count at
// that moment, and each parameter-list rebuild.
class FakeManager : public IPresetManager {
 public:
  FakeManager(CSynth& engine, std::vector<std::string>& log, std::string name)
      : m_engine(engine), m_log(log), m_name(std::move(name)) {}
  void UpdateProgramCount(bool quiet) override {
    m_log.push_back(m_name + (quiet ? " count quiet" : " count") + " hold " +
                    std::to_string(m_engine.GetRefreshSuspensionCount()));
  }
  void RebuildParameterList() override { m_log.push_back(m_name + " parameters"); }
  // Returns the manager's own address as its storage pointer; the test sets the same pointer on
  // the root module to mark this manager's storage as the root's.
  CInstPresetStorage* GetPresetStorage() override { return reinterpret_cast<CInstPresetStorage*>(this); }

 private:
  CSynth& m_engine;
  std::vector<std::string>& m_log;
  std::string m_name;
};

// Host callback that logs the call code into the vector passed as user data and returns 0.
intptr_t RecordHostCall(void* user, int32_t code, void*) {
  static_cast<std::vector<std::string>*>(user)->push_back("host " + std::to_string(code));
  return 0;
}

TEST_F(EngineView, RefreshingThePresetManagersGoesThroughEveryManagerAndInHostModesTheStorage) {
  std::vector<std::string> log;
  FakeManager first(*synth, log, "first"), second(*synth, log, "second");
  EXPECT_FALSE(synth->AddPresetManager(nullptr));
  EXPECT_TRUE(synth->AddPresetManager(&first));
  EXPECT_TRUE(synth->AddPresetManager(&second));
  // The second add of second makes another entry; one removal leaves first and second, hence the
  // count of 2.
  EXPECT_TRUE(synth->AddPresetManager(&second));  // no look for an earlier entry
  EXPECT_TRUE(synth->RemovePresetManager(&second));
  EXPECT_EQ(synth->CountPresetManagers(), 2u);
  synth->SetHostCallback(RecordHostCall, &log);
  // The root now holds second's storage, which is what the mode 4 case reaches.
  root->SetPresetStorage(second.GetPresetStorage());

  struct Case {
    int runMode;
    std::vector<std::string> expected;
  };
  // In mode 3 every manager gets a quiet count update while refresh is held once; in mode 4 the
  // manager whose storage is the root's also rebuilds its parameters and the host is called with
  // code 2.
  const Case cases[] = {
      {3, {"first count quiet hold 1", "second count quiet hold 1"}},
      {4, {"first count quiet hold 1", "second count quiet hold 1", "second parameters", "host 2"}},
  };
  for (const Case& k : cases) {
    SetRunMode(k.runMode);
    log.clear();
    synth->ApplyChanges(false, false, true);  // re-resolving rules refreshes the managers
    EXPECT_EQ(log, k.expected) << k.runMode;
    // The hold taken around the updates is given back each time.
    EXPECT_EQ(synth->GetRefreshSuspensionCount(), 0);
  }
  root->SetPresetStorage(nullptr);
  EXPECT_TRUE(synth->RemovePresetManager(&first));
  EXPECT_TRUE(synth->RemovePresetManager(&second));
  // second was listed twice and both entries are now removed, so a third removal fails.
  EXPECT_FALSE(synth->RemovePresetManager(&second));
}

class Goal : public ITeachingGoal {
 public:
  Goal(std::string label, bool completed, int32_t time) : m_label(std::move(label)), m_completed(completed), m_time(time) {}
  std::string GetGoalLabel() override { return m_label; }
  bool IsGoalCompleted() override { return m_completed; }
  void SetGoalCompleted(bool completed) override { m_completed = completed; }
  int32_t GetGoalTime() override { return m_time; }

 private:
  std::string m_label;
  bool m_completed;
  int32_t m_time;
};

class Progress : public IGoalProgress {
 public:
  // Counts the sends so tests can see when the engine refreshes the progress.
  void SendProgress() override { ++sends; }
  int sends = 0;
};

TEST_F(EngineView, TeachingGoalsNumberUnlabelledGoalsByPositionAndRefreshTheProgress) {
  Progress progress, other;
  synth->SetGoalProgressComponent(&progress);
  Goal a("A", true, 3725), unnamed("", false, 0), b("B", true, 59);
  synth->AddTeachingGoal(&a);
  synth->AddTeachingGoal(&unnamed);
  synth->AddTeachingGoal(&b);
  // a is added again; the progress is sent on every add, the duplicate included, but the texts
  // list a once.
  synth->AddTeachingGoal(&a);
  EXPECT_EQ(progress.sends, 4);
  // 3725 s is 1 h 2 min 5 s, shown as 01:02:05; the unlabelled goal in second place is named Goal2
  // and, not completed, shows no time.
  EXPECT_EQ(synth->GetGoalTexts(),
            (std::vector<std::string>{"A, Completed in 01:02:05", "Goal2", "B, Completed in 00:00:59"}));
  EXPECT_EQ(synth->CountCompletedGoals(), 2);
  // After the reset no goal counts as completed, and the texts below drop the completion part.
  synth->ResetGoals();
  EXPECT_EQ(synth->CountCompletedGoals(), 0);

  synth->GetRuntimeRegistry()->m_holdGoalUpdates = true;  // an instance loads
  synth->RemoveTeachingGoal(&unnamed);
  // While updates are held, neither the removal nor the explicit update sends progress.
  synth->UpdateGoalProgress();
  EXPECT_EQ(progress.sends, 4);
  synth->GetRuntimeRegistry()->m_holdGoalUpdates = false;
  EXPECT_EQ(synth->GetGoalTexts(), (std::vector<std::string>{"A", "B"}));
  // Clearing with a component that is not the registered one leaves the registration in place, so
  // the next update still sends.
  synth->ClearGoalProgressComponent(&other);
  synth->UpdateGoalProgress();
  EXPECT_EQ(progress.sends, 5);
  // Clearing with the registered component stops the sends.
  synth->ClearGoalProgressComponent(&progress);
  synth->UpdateGoalProgress();
  EXPECT_EQ(progress.sends, 5);
}

// Writes a schematic head with the given version and, from version 136 on, a goal block of two
// goals: the label completed with time 42, then "plain" not completed. Versions above 5000 are
// compared after taking 5000 off, so 5136 counts as 136 and 5135 as 135.
void WriteGoals(CArchive& ar, int16_t version, const std::string& label) {
  ar << version;
  if ((version > 5000 ? version - 5000 : version) < 136) return;
  ar << int32_t{2} << label << int32_t{1} << int32_t{42} << std::string("plain") << int32_t{0};
}

TEST(GoalFiles, GoalsAreReadFromPlainAndZippedSchematicsOfRecentVersions) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "goal_files";
  std::filesystem::create_directories(folder);
  const std::string longLabel(300, 'g');  // compresses, so the zip form is kept
  struct Case {
    int16_t version;
    bool zipped;
    size_t goals;
  };
  // 5135 and 135 both fall below 136 and carry no goals; 136, 5136 and the zipped 157 carry two.
  const Case cases[] = {{5135, false, 0}, {135, false, 0}, {136, false, 2}, {5136, false, 2}, {157, true, 2}};
  for (const Case& k : cases) {
    const std::string path = (folder / ("goals" + std::to_string(k.version) + ".qvm")).string();
    {
      CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
      if (k.zipped) {
        CSchematicZipArchive zip(&file, false);
        WriteGoals(zip.Archive(), k.version, longLabel);
        // Close ends the zip form before the file goes out of scope.
        zip.Close();
      } else {
        CArchive ar(&file, CArchive::store);
        WriteGoals(ar, k.version, longLabel);
      }
    }
    ASSERT_EQ(IsZipFile(path), k.zipped) << k.version;
    const std::vector<std::string> goals = ReadGoalDataFromFile(path);
    ASSERT_EQ(goals.size(), k.goals) << k.version;
    if (k.goals) {
      // A completed goal reads as label, flag and time; the incomplete one has nothing after its
      // 0.
      EXPECT_EQ(goals, (std::vector<std::string>{longLabel + ",1,42", "plain,0"}));
    }
  }
  EXPECT_TRUE(ReadGoalDataFromFile((folder / "missing.qvm").string()).empty());

  // A damaged file is the caller's to handle.
  const std::string damaged = (folder / "damaged.qvm").string();
  {
    CFile file(damaged.c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    // The head promises three goals but only one label follows, so reading runs past the end of
    // the file.
    ar << int16_t{157} << int32_t{3} << std::string("only one");
  }
  EXPECT_THROW(ReadGoalDataFromFile(damaged), CArchiveException);
  std::filesystem::remove_all(folder);
}

TEST_F(EngineView, TheProgramFolderAndTheEditorResizeFollowTheRunMode) {
  // In run mode 3 the program folder is the folder of this module path; in mode 0 it is the folder
  // of the loaded file, or the install folder when no file is loaded.
  SetModulePath("\\plugins\\synth.vst3\\synth.so");
  synth->SetLoadedFilePath("\\songs\\demo.qvm");
  SetRunMode(3);
  EXPECT_EQ(synth->GetProgramFolder(), "\\plugins\\synth.vst3");
  SetRunMode(0);
  EXPECT_EQ(synth->GetProgramFolder(), "\\songs");
  synth->SetLoadedFilePath("");
  EXPECT_EQ(synth->GetProgramFolder(), GetInstallFolder());

  struct Plugin : IVstPlugin {
    void ResizeEditor() override { ++resizes; }
    int resizes = 0;
  } plugin;
  // exported is a module directly in the root and inner a module inside it; each gets a panel.
  auto* exported = new CInstCustom(1, synth.get(), root, 0, 0);
  root->GetContents().AppendChild(exported);
  auto* inner = new CInstCustom(1, synth.get(), exported, 0, 0);
  exported->GetContents().AppendChild(inner);
  auto* panel = new ViewPart(exported, 0, 0, 0, 1);
  auto* innerPanel = new ViewPart(inner, 0, 0, 0, 1);
  // No plugin is set yet, so this call has no editor to resize.
  synth->OnModuleGuiResized(panel);  // no wrapper yet
  synth->SetVstPlugin(&plugin);
  synth->OnModuleGuiResized(panel);
  synth->OnModuleGuiResized(innerPanel);
  synth->OnModuleGuiResized(part);  // a panel of the root module itself
  // Of the three calls with the plugin set, only the one for the panel of exported, a module
  // directly under the root, resizes the editor.
  EXPECT_EQ(plugin.resizes, 1);
  synth->SetVstPlugin(nullptr);
}

}  // namespace
