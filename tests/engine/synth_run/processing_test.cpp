/*
 * Runs a CSynth through host blocks with a TestOutputSection as its main output, and checks the
 * samples the assembled snippet writes. It also covers silence while suspended, the nesting of
 * suspend and resume counts, all-sound-off, voice resets under the engine lock, and compile pass
 * ids. Further tests check the crash report after a faulting snippet, two engines on two threads,
 * sample-rate checks, and a block that allocates nothing. Engine wires the section in as host
 * output and compiles it, then unhooks it on destruction. The fixture clears both code-fault
 * records before and after each test, so a fault from one test is never seen by the next.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>
#include <vector>

#include "alloc_counter.h"
#include "asm/code_fault.h"
#include "engine/listeners.h"
#include "engine/runtime_registry.h"
#include "engine/scheduler.h"
#include "engine/timed_event.h"
#include "platform/fault_guard.h"
#include "platform/mm_timer.h"
#include "test_output_section.h"

namespace {

// Two channels of 64 samples, filled with a marker value.
struct HostBuffers {
  // Filled with a marker, 9 by default, so a sample the engine never wrote can be told apart from
  // one it did write.
  std::array<std::array<float, 64>, 2> data;
  float* channels[2];
  explicit HostBuffers(float fill = 9.0f) {
    for (auto& c : data) c.fill(fill);
    channels[0] = data[0].data();
    channels[1] = data[1].data();
  }
};

struct Engine {
  CSynth synth;
  TestOutputSection out{&synth, kAddingSnippet};
  Engine() {
    // CompileMainOutput needs the output in place first. The destructor unhooks it in its body,
    // before out, the later-declared member, is destroyed ahead of synth.
    synth.SetHostAudioOutput(&out);
    synth.CompileMainOutput(true);
  }
  ~Engine() { synth.ClearHostAudioOutput(&out); }
};

struct Plugin : IVstPlugin {
  // Counts how often the engine calls each plugin hook.
  int setFlags = 0, clearFlags = 0, programChanges = 0;
  void SetFlag() override { ++setFlags; }
  void ClearFlag() override { ++clearFlags; }
  void ProgramChanged() override { ++programChanges; }
};

class EngineProcessing : public testing::Test {
 protected:
  void SetUp() override {
    plat::SetMultimediaTimersManualForTests(true);
    ClearCodeFault();
    plat::ClearCodeFaults();
  }
  void TearDown() override {
    ClearCodeFault();
    plat::ClearCodeFaults();
    plat::SetMultimediaTimersManualForTests(false);
  }
};

TEST_F(EngineProcessing, ANewEngineHasItsDefaults) {
  CSynth synth;
  EXPECT_EQ(synth.GetSampleRate(), 44100.0f);
  EXPECT_EQ(synth.GetEventStampCounter(), 0);
  EXPECT_EQ(synth.GetShownModule(), synth.GetRootModule());
  EXPECT_EQ(synth.GetSchematicVersion(), 157);
  EXPECT_EQ(synth.AllocateUniqueId(), 1);
  EXPECT_EQ(synth.AllocateUniqueId(), 2);
  // Nothing is compiled until a main output exists.
  EXPECT_FALSE(synth.IsCompiled());  // no main output yet
}

TEST_F(EngineProcessing, ABlockRunsTheAssembledCodeOncePerSample) {
  Engine e;
  ASSERT_TRUE(e.out.IsCodeReady());
  HostBuffers b;
  e.synth.ProcessHostBlock(nullptr, b.channels, 0, 64, true);
  for (int c = 0; c < 2; ++c) {
    // The snippet adds its step, 0.25 unless set otherwise, once per sample, so sample 0 holds
    // 0.25 and sample 63 holds 64 × 0.25 = 16.
    EXPECT_FLOAT_EQ(b.data[c][0], 0.25f);
    EXPECT_FLOAT_EQ(b.data[c][63], 16.0f);
  }
  // The scheduler clock advances by the block length in seconds: 64 / 44100.
  EXPECT_NEAR(e.synth.GetScheduler()->GetClock(), 64.0 / 44100.0, 1e-12);
  EXPECT_TRUE(e.synth.GetScheduler()->GetAudioDrivesClock());
}

TEST_F(EngineProcessing, WithoutAHostOutputTheBuffersStayAsTheyAre) {
  CSynth synth;
  HostBuffers b;
  synth.ProcessHostBlock(nullptr, b.channels, 0, 64, true);
  EXPECT_EQ(b.data[0][10], 9.0f);
}

TEST_F(EngineProcessing, ASuspendedSliceIsSilentExactlyInItsRange) {
  Engine e;
  e.synth.SuspendProcessing(true, true, false);
  HostBuffers b;
  // Offset 16 and count 32 zero samples 16 to 47, and the rest keep the marker 9.
  e.synth.ProcessHostBlock(nullptr, b.channels, 16, 32, true);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 64; ++i) EXPECT_EQ(b.data[c][i], (i >= 16 && i < 48) ? 0.0f : 9.0f) << c << " " << i;
  EXPECT_EQ(e.synth.GetScheduler()->GetClock(), 0.0);  // the clock stood still
  e.synth.ResumeProcessing(false, false, false);
  e.synth.ProcessHostBlock(nullptr, b.channels, 0, 1, true);
  // The suspended slice ran none of the snippet, so its data still starts at the first step.
  EXPECT_FLOAT_EQ(b.data[0][0], 0.25f);
}

TEST_F(EngineProcessing, EachResumeUndoesWhatItsSuspendDid) {
  Engine e;
  Plugin plugin;
  e.synth.SetVstPlugin(&plugin);
  // A non-muting pair leaves the output running (it used to silence it for good).
  e.synth.SuspendProcessing(true, false, false);
  e.synth.ResumeProcessing(false, false, false);
  EXPECT_EQ(e.synth.GetSuspendCount(), 0);
  EXPECT_FALSE(e.synth.IsSuspended());
  // Nested: muting outside, non-muting and not keeping presets inside.
  e.synth.SuspendProcessing(true, true, false);
  e.synth.SuspendProcessing(false, false, false);
  EXPECT_EQ(e.synth.GetSuspendCount(), 1);
  EXPECT_EQ(e.synth.GetPresetOutputHoldCount(), 1);
  EXPECT_EQ(e.synth.GetRefreshSuspensionCount(), 2);
  // Releases the preset-output hold while the other suspension stays in force, so output is still
  // suspended and compiles are still suppressed.
  e.synth.ResumeProcessing(true, false, false);  // a recompiling resume releases its hold too
  EXPECT_EQ(e.synth.GetPresetOutputHoldCount(), 0);
  EXPECT_TRUE(e.synth.IsSuspended());
  EXPECT_TRUE(e.synth.IsCompileSuppressed());
  e.synth.ResumeProcessing(false, false, false);
  EXPECT_FALSE(e.synth.IsSuspended());
  EXPECT_FALSE(e.synth.IsCompileSuppressed());
  // A stray resume never takes a count below zero.
  e.synth.ResumeProcessing(false, false, false);
  EXPECT_EQ(e.synth.GetSuspendCount(), 0);
  EXPECT_EQ(e.synth.GetPresetOutputHoldCount(), 0);
  EXPECT_EQ(e.synth.GetRefreshSuspensionCount(), 0);
  // These are totals over every suspend and resume in this test, the stray resume included.
  EXPECT_EQ(plugin.setFlags, 1);
  EXPECT_EQ(plugin.clearFlags, 4);
  EXPECT_EQ(plugin.programChanges, 1);
  e.synth.SetVstPlugin(nullptr);
}

TEST_F(EngineProcessing, AllSoundOffActsOnceUntilTheNextNote) {
  Engine e;
  HostBuffers b;
  e.synth.ProcessHostBlock(nullptr, b.channels, 0, 8, true);
  const int32_t before = e.synth.GetEventStampCounter();
  EXPECT_TRUE(e.synth.AllSoundOff());
  // All-sound-off takes the next event stamp as its init pass, one more than the counter before.
  EXPECT_EQ(e.out.lastInitPass, before + 1);
  EXPECT_EQ(e.out.initRuns, 1);
  // A second call does nothing and returns false. Once ClearAllSoundOffFlag has run, it acts
  // again.
  EXPECT_FALSE(e.synth.AllSoundOff());
  EXPECT_EQ(e.out.initRuns, 1);
  e.synth.ClearAllSoundOffFlag();
  EXPECT_TRUE(e.synth.AllSoundOff());
  EXPECT_EQ(e.out.initRuns, 2);
  // The section's data started again.
  e.synth.ProcessHostBlock(nullptr, b.channels, 0, 1, true);
  EXPECT_FLOAT_EQ(b.data[0][0], 0.25f);
}

TEST_F(EngineProcessing, EveryVoiceResetReachesTheVoiceComponentUnderTheLock) {
  struct Voices : IVoiceComponent {
    std::vector<bool> calls;  // whether the engine lock was held at the call
    void EndAllVoices() override {
      // A try_lock from a second thread fails while this thread holds the mutex, so a failed try
      // means the engine held the lock during the call.
      bool free = false;  // another thread can take the lock only when this one does not hold it
      std::thread([&] {
        free = g_engineMutex.try_lock();
        if (free) g_engineMutex.unlock();
      }).join();
      calls.push_back(!free);
    }
  } voices;
  {
    Engine e;
    e.synth.SetVoiceComponent(&voices);
    e.synth.AllSoundOff();                              // 1
    e.synth.SuspendProcessing(true, false, true);       // 2
    e.synth.ResumeProcessing(false, false, false);
    e.synth.SuspendProcessing(true, false, false);      // no voice reset
    e.synth.ResumeProcessing(false, false, false);
    // Only the recompiling call with true resets voices. The call with false does not.
    e.synth.CompileMainOutput(true);                    // 3
    e.synth.CompileMainOutput(false);
    EXPECT_EQ(voices.calls.size(), 3u);
  }  // 4: the engine's tear-down
  // The fourth call comes from the engine's destructor, and all four were made with the lock held.
  EXPECT_EQ(voices.calls, std::vector<bool>(4, true));
}

TEST_F(EngineProcessing, CompilesTakeConsecutivePassIds) {
  Engine e;  // compiled once with pass 0
  struct StartPoint : IPolyStreamStartPoint {
    using IPolyStreamStartPoint::IPolyStreamStartPoint;
    std::vector<int32_t> passes;
    void Rebuild(int32_t pass) override { passes.push_back(pass); }
  } start(&e.synth);
  struct PreCompile : IPreCompileListener {
    using IPreCompileListener::IPreCompileListener;
    int told = 0;
    void BeforeCompile() override { ++told; }
  } pre(&e.synth);
  start.Register();
  pre.Register();
  const int32_t n = e.synth.GetEventStampCounter();
  e.synth.Compile();
  e.synth.Compile();
  // Each compile takes the current stamp counter as its pass and then advances it: n, then n + 1,
  // leaving the counter at n + 2.
  EXPECT_EQ(start.passes, (std::vector<int32_t>{n, n + 1}));
  EXPECT_EQ(pre.told, 2);
  EXPECT_EQ(e.synth.GetEventStampCounter(), n + 2);
  // Suppressed: the listeners hear of it, nothing is compiled.
  e.synth.SetCompileSuppressed(true);
  e.synth.Compile();
  EXPECT_EQ(pre.told, 3);
  EXPECT_EQ(start.passes.size(), 2u);
  start.Unregister();
  pre.Unregister();
}

TEST_F(EngineProcessing, AFaultInTheCodeGivesTheCrashReportAndSilence) {
  CSynth synth;
  TestOutputSection out(&synth, kFaultingSnippet);
  synth.SetHostAudioOutput(&out);
  synth.CompileMainOutput(true);
  ASSERT_TRUE(out.IsCodeReady());
  HostBuffers b(0.0f);
  synth.ProcessHostBlock(nullptr, b.channels, 0, 4, true);
  synth.ProcessHostBlock(nullptr, b.channels, 0, 4, true);
  // Four samples in each of two blocks give 8 calls. The first call faults and the other seven are
  // refused, so only one fault is recorded and the buffer keeps its zeros.
  EXPECT_EQ(out.failedCalls, 8);  // the first faults, the rest are refused
  EXPECT_EQ(plat::GetCodeFaults().size(), 1u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b.data[0][i], 0.0f);
  CodeFaultRecord fault = GetCodeFault();
  ASSERT_NE(fault.faultAddress, nullptr);
  // The fault lies on the load, after the first instruction.
  auto* start = static_cast<const uint8_t*>(fault.codeStart);
  auto* at = static_cast<const uint8_t*>(fault.faultAddress);
  EXPECT_GT(at, start);
  EXPECT_LT(at, start + fault.codeSize);
  synth.ReportStreamCodeCrash();
  const std::string report = synth.GetCrashReport();
  // The report begins with this fixed header line. A listing of instructions follows, with a mov
  // line before the >>> mark and a movaps at or after it.
  ASSERT_EQ(report.rfind("Stream assmembler code caused a crash\r\n", 0), 0u) << report;
  EXPECT_NE(report.find(">>>  "), std::string::npos);
  EXPECT_NE(report.find("mov"), std::string::npos);
  EXPECT_LT(report.find("mov"), report.find(">>>  "));
  EXPECT_NE(report.find("movaps", report.find(">>>  ")), std::string::npos);
  synth.ReportStreamCodeCrash();  // one report per engine
  EXPECT_EQ(synth.GetCrashReport(), report);
  synth.ClearHostAudioOutput(&out);
}

TEST_F(EngineProcessing, TwoEnginesProcessOnTwoThreadsAtOnce) {
  Engine a, b;
  // The second engine steps by 1.0 and is recompiled, so its samples differ from the first
  // engine's.
  b.out.SetStep(1.0f);
  b.synth.CompileMainOutput(true);
  // Each instance also registers with the process-wide transport lists and announces changes.
  struct Counter : IPlaybackInfoListener {
    using IPlaybackInfoListener::IPlaybackInfoListener;
    int told = 0;
    void PlaybackInfoChanged(int, int32_t) override { ++told; }
  };
  auto run = [](Engine* e, float* last) {
    HostBuffers buffers;
    Counter counter(&e->synth);
    // Each block adds and removes a listener and sets a new tempo on the process-wide transport
    // lists while the other thread does the same. AllSoundOff with its flag cleared restarts the
    // section's data, so every block starts from the first step again.
    for (int block = 0; block < 200; ++block) {
      AddPlaybackInfoListener(kTransportTempo, &counter);
      SetHostTempo(100.0 + block);
      NotifyPlaybackInfoListeners();
      e->synth.ProcessHostBlock(nullptr, buffers.channels, 0, 64, true);
      e->synth.AllSoundOff();
      e->synth.ClearAllSoundOffFlag();
      RemovePlaybackInfoListener(kTransportTempo, &counter);
    }
    *last = buffers.data[1][63];
  };
  float lastA = 0, lastB = 0;
  std::thread ta(run, &a, &lastA), tb(run, &b, &lastB);
  ta.join();
  tb.join();
  // These are the last samples of the last block: 64 × 0.25 = 16 for a, and 64 × 1.0 = 64 for b.
  EXPECT_FLOAT_EQ(lastA, 16.0f);
  EXPECT_FLOAT_EQ(lastB, 64.0f);
  EXPECT_EQ(CountPlaybackInfoListeners(kTransportTempo), 0u);
  // Resets the process-wide host tempo so later tests do not see this test's value.
  ResetHostTransportForTests();
}

TEST_F(EngineProcessing, AFullCompileAskedForUnderAnOuterSuspensionRunsWhenTheLastOneEnds) {
  Engine e;
  const int before = e.out.compiles;
  e.synth.SuspendProcessing(true, true, false);
  e.synth.SuspendProcessing(true, true, false);
  e.synth.ResumeProcessing(true, false, true);  // the inner one asks for a full compile
  EXPECT_EQ(e.out.compiles, before);            // the outer suspension still holds
  EXPECT_TRUE(e.synth.IsCompilePending());
  e.synth.ResumeProcessing(false, false, false);  // the outer one asks for nothing
  EXPECT_EQ(e.out.compiles, before + 1);
  EXPECT_FALSE(e.synth.IsCompilePending());
  // Both ask: still one compile.
  e.synth.SuspendProcessing(true, true, false);
  e.synth.SuspendProcessing(true, true, false);
  e.synth.ResumeProcessing(true, false, true);
  // Both requests are served by the one compile that runs when the last suspension ends.
  e.synth.ResumeProcessing(true, false, true);
  EXPECT_EQ(e.out.compiles, before + 2);
}

TEST_F(EngineProcessing, EachEngineReportsTheFaultOfItsOwnCodeOnly) {
  CSynth faulty;
  TestOutputSection bad(&faulty, kFaultingSnippet);
  faulty.SetHostAudioOutput(&bad);
  faulty.CompileMainOutput(true);
  Engine healthy;
  HostBuffers b(0.0f);
  faulty.ProcessHostBlock(nullptr, b.channels, 0, 4, true);
  healthy.synth.ProcessHostBlock(nullptr, b.channels, 0, 4, true);
  healthy.synth.ReportStreamCodeCrash();
  // The healthy engine ran its own code without fault, so it has no report even though the other
  // engine faulted first.
  EXPECT_EQ(healthy.synth.GetCrashReport(), "");
  faulty.ReportStreamCodeCrash();
  EXPECT_NE(faulty.GetCrashReport().find(">>>  "), std::string::npos);
  faulty.ClearHostAudioOutput(&bad);
}

TEST_F(EngineProcessing, RatesThatAreNotFiniteAndAboveZeroAreRefused) {
  Engine e;
  // Zero, negative zero, negative rates, NaN and both infinities all fail with either second
  // argument, and the rate stays 44100.
  for (float bad : {0.0f, -0.0f, -48000.0f, NAN, INFINITY, -INFINITY}) {
    EXPECT_FALSE(e.synth.SetSampleRate(bad, true)) << bad;
    EXPECT_FALSE(e.synth.SetSampleRate(bad, false)) << bad;
    EXPECT_EQ(e.synth.GetSampleRate(), 44100.0f) << bad;
  }
  HostBuffers b;
  e.synth.ProcessHostBlock(nullptr, b.channels, 0, 64, true);
  EXPECT_NEAR(e.synth.GetScheduler()->GetClock(), 64.0 / 44100.0, 1e-12);
  EXPECT_TRUE(e.synth.SetSampleRate(48000.0f, false));
  e.synth.ProcessHostBlock(nullptr, b.channels, 0, 48, true);
  // At 48000, the 48 samples add 48 / 48000 = 0.001 s to the 64 / 44100 from before.
  EXPECT_NEAR(e.synth.GetScheduler()->GetClock(), 64.0 / 44100.0 + 0.001, 1e-12);
}

TEST_F(EngineProcessing, AHostBlockAllocatesNothing) {
  Engine e;
  // Activating a lane puts one sound process on the engine's list, so each block also walks the
  // sound processes.
  e.out.GetSoundProcess()->ActivateLane(0, true);
  ASSERT_EQ(e.synth.CountSoundProcesses(), 1u);
  struct Input : IBufferedInput {
    using IBufferedInput::IBufferedInput;
  } input(&e.synth);
  struct End : IStreamEndPoint {
    using IStreamEndPoint::IStreamEndPoint;
  } end(&e.synth);
  input.Register();
  end.Register();
  HostBuffers b;
  e.synth.ProcessHostBlock(nullptr, b.channels, 0, 64, true);  // first calls set up what they keep
  for (int block = 0; block < 8; ++block) {
    // Made outside the block: it fires (and is deleted) inside it.
    e.synth.ScheduleEvent(new CTimedEventBase(nullptr, e.synth.GetSchedulerTime() + 10.0 / 44100.0));
    // CountAllocations counts the allocations made while the block runs, so any list growing
    // inside the block fails the case.
    EXPECT_EQ(CountAllocations([&] { e.synth.ProcessHostBlock(nullptr, b.channels, 0, 64, true); }), 0u) << block;
  }
  // Every scheduled event has fired, and none is left waiting.
  EXPECT_EQ(e.synth.GetScheduler()->AudioEventCount(), 0u);
}

}  // namespace
