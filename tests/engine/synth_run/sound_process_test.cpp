/*
 * Checks a CSoundProcess's data block and its lanes. It follows a lane as it starts, updates,
 * gates off, releases through its stage variables and ends. It also checks how the engine's
 * UpdateSoundProcesses reports ended voices to the owner and removes processes whose lanes have
 * all ended, including one torn down during the walk. The start counter is global, so the fixture
 * resets it before each test to keep the expected start ids fixed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/sound_process.h"
#include "engine/synth.h"
#include "model/inst.h"
#include "platform/mm_timer.h"

namespace {

// All 32 bits set: a gate word that is on, or a global id word with no voice.
constexpr uint32_t kAll = 0xFFFFFFFFu;

struct VoiceOwner : CInst {
  VoiceOwner() : CInst(0, nullptr, nullptr, 0, 0) {}
  std::vector<int32_t> ended;
  void OnVoiceEnded(int32_t voice) override { ended.push_back(voice); }
};

class SoundProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    plat::SetMultimediaTimersManualForTests(true);
    ResetVoiceStartCounterForTests();
  }
  void TearDown() override { plat::SetMultimediaTimersManualForTests(false); }
};

TEST_F(SoundProcessTest, ANewProcessIsAlignedZeroedAndCoversTheSystemArea) {
  // The requested 16 bytes are raised to kMinimumDataSize, and the memory is 16-byte aligned.
  CSoundProcess small(nullptr, 16);  // asked for less than its own offsets need
  EXPECT_GE(small.GetDataSize(), CSoundProcess::kMinimumDataSize);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small.GetDataMemory()) % 16, 0u);
  for (int lane = 0; lane < 4; ++lane) {
    EXPECT_EQ(small.LaneWord(CSoundProcess::kGateOffset, lane), 0u);
    EXPECT_EQ(small.LaneWord(CSoundProcess::kMaskOffset, lane), 0u);
    // A lane's global id word stays all ones until a voice starts there.
    EXPECT_EQ(small.LaneWord(CSoundProcess::kGlobalIdOffset, lane), kAll);
    EXPECT_TRUE(small.GetLane(lane).ended);
    EXPECT_EQ(small.GetLane(lane).velocity, 100);
  }
  EXPECT_EQ(small.FindEndedLane(), 0);
  small.StartLane(0, 60, 90, 3, 60.5f, 0.0f);
  // Once lane 0 is started, the first ended lane is 1.
  EXPECT_EQ(small.FindEndedLane(), 1);
}

TEST_F(SoundProcessTest, ALaneRunsFromStartThroughReleaseToItsEndAndRestarts) {
  CSynth synth;
  VoiceOwner owner;
  auto* p = new CSoundProcess(&synth, 13000);
  p->SetVoiceOwner(&owner);
  // The stage variables lie inside the process's own data memory, and fast receives the
  // fast-release word.
  float* stage = reinterpret_cast<float*>(p->GetDataMemory() + 12528);
  float* other = stage + 1;
  uint32_t* fast = reinterpret_cast<uint32_t*>(p->GetDataMemory() + 12544);
  p->AddReleaseAddress(stage, 0, true, fast);
  p->AddReleaseAddress(other, 0, false, nullptr);
  p->SetAcceptStageVariables(false);
  p->AddReleaseAddress(stage + 2, 0, true, nullptr);  // refused
  p->SetAcceptStageVariables(true);
  // Only the first registration is in lane 0's first stage list.
  EXPECT_EQ(p->GetLane(0).stages[0].size(), 1u);

  // Start.
  p->StartLane(0, 64, 100, 0, 64.0f, 0.0f);
  p->SetVoice(0, 7);
  p->ActivateLane(1, true);  // a second lane keeps the process alive
  EXPECT_TRUE(synth.HasSoundProcess(p));
  EXPECT_EQ(*stage, 1.0f);
  EXPECT_EQ(p->LaneWord(CSoundProcess::kGateOffset, 0), kAll);
  EXPECT_EQ(p->LaneFloat(CSoundProcess::kTriggerOffset, 0), 1.0f);
  // The global id is the start counter's value, 1 for the first start after the reset.
  EXPECT_EQ(p->LaneFloat(CSoundProcess::kGlobalIdOffset, 0), 1.0f);
  // Legato: an update of an active lane is no new start.
  p->UpdateLane(0, 65, 80, 0, 65.0f, 0.0f);
  EXPECT_EQ(p->LaneFloat(CSoundProcess::kTriggerOffset, 0), 1.0f);
  EXPECT_EQ(p->GetLane(0).note, 65);
  p->UpdateLane(0, 65, 0, 0, 65.0f, 0.0f);  // velocity 0: fast release only
  EXPECT_EQ(*fast, kAll);
  EXPECT_TRUE(p->GetLane(0).active);

  // Gate off: stages below 4.2 and not exactly 1.0 go to 4.0.
  struct Case { float before, after; };
  for (Case c : {Case{1.0f, 1.0f}, Case{0.5f, 4.0f}, Case{2.0f, 4.0f}, Case{4.1f, 4.0f}, Case{4.3f, 4.3f}}) {
    *stage = c.before;
    p->GateOffLane(0);
    EXPECT_EQ(*stage, c.after) << c.before;
  }
  // After gate off, the gate word is 0 and the lane is inactive but not ended. Ending waits for
  // the stage value.
  EXPECT_EQ(p->LaneWord(CSoundProcess::kGateOffset, 0), 0u);
  EXPECT_FALSE(p->GetLane(0).active);
  EXPECT_FALSE(p->GetLane(0).ended);

  // Release value 4.0: still sounding.
  *stage = 4.0f;
  synth.UpdateSoundProcesses(64);
  EXPECT_FALSE(p->GetLane(0).ended);
  EXPECT_TRUE(owner.ended.empty());
  // Finished at 4.5 and above.
  *stage = 4.5f;
  synth.UpdateSoundProcesses(64);
  // Ending clears the mask and trigger, resets the global id, reports voice 7 (set earlier) to the
  // owner and empties the stage list.
  EXPECT_TRUE(p->GetLane(0).ended);
  EXPECT_EQ(p->LaneWord(CSoundProcess::kMaskOffset, 0), 0u);
  EXPECT_EQ(p->LaneFloat(CSoundProcess::kTriggerOffset, 0), 0.0f);
  EXPECT_EQ(p->LaneWord(CSoundProcess::kGlobalIdOffset, 0), kAll);
  EXPECT_EQ(owner.ended, (std::vector<int32_t>{7}));
  EXPECT_TRUE(p->GetLane(0).stages[0].empty());

  // Restart in the free lane.
  p->StartLane(0, 70, 100, 0, 70.0f, 0.0f);
  EXPECT_EQ(p->LaneFloat(CSoundProcess::kTriggerOffset, 0), 1.0f);
  // The start counter kept counting since the first start, so this restart gets 3, not 1.
  EXPECT_EQ(p->LaneFloat(CSoundProcess::kGlobalIdOffset, 0), 3.0f);
  EXPECT_EQ(*other, 1.0f);  // bank 1 restarts with the voice
  // After ReleaseAll, the engine no longer lists the process.
  p->ReleaseAll(nullptr);
  EXPECT_FALSE(synth.HasSoundProcess(p));
}

TEST_F(SoundProcessTest, AReleasingLaneRestartsOnANewNote) {
  CSoundProcess p(nullptr, 0);
  p.StartLane(2, 60, 100, 0, 60.0f, 0.0f);
  p.GateOffLane(2);
  // A note on a lane that is gated off but not yet ended restarts it. The trigger rises to 2 for
  // the lane's second start, and the global id also becomes 2.
  p.UpdateLane(2, 62, 100, 0, 62.0f, 0.0f);
  EXPECT_TRUE(p.GetLane(2).active);
  EXPECT_EQ(p.LaneFloat(CSoundProcess::kTriggerOffset, 2), 2.0f);
  EXPECT_EQ(p.LaneFloat(CSoundProcess::kGlobalIdOffset, 2), 2.0f);
}

TEST_F(SoundProcessTest, LanesWithoutStagesEndAfterTheGateAndTheLastLaneDeletesTheProcess) {
  CSynth synth;
  auto* p = new CSoundProcess(&synth, 0);
  p->ActivateLane(0, true);
  p->ActivateLane(1, true);  // listed once
  EXPECT_EQ(synth.CountSoundProcesses(), 1u);
  synth.UpdateSoundProcesses(64);
  EXPECT_FALSE(p->GetLane(0).ended);  // never while the gate is on
  p->GateOffLane(0);
  synth.UpdateSoundProcesses(64);
  // With no stage variables, the first update after the gate goes off ends the lane.
  EXPECT_TRUE(p->GetLane(0).ended);
  p->GateOffLane(1);
  synth.UpdateSoundProcesses(64);  // deletes the process (AddressSanitizer checks the walk)
  EXPECT_EQ(synth.CountSoundProcesses(), 0u);
}

TEST_F(SoundProcessTest, ProcessesThatEndWhileTheListIsWalkedAreNotTouchedAgain) {
  CSynth synth;
  // A voice owner that tears down the other process when its voice ends.
  struct Killer : CInst {
    Killer() : CInst(0, nullptr, nullptr, 0, 0) {}
    CSoundProcess* victim = nullptr;
    // Releases the other process from inside the engine's walk, which must then skip it rather
    // than touch it again.
    void OnVoiceEnded(int32_t) override {
      if (victim) std::exchange(victim, nullptr)->ReleaseAll(nullptr);
    }
  } killer;
  auto* first = new CSoundProcess(&synth, 0);
  auto* second = new CSoundProcess(&synth, 0);
  first->SetVoiceOwner(&killer);
  killer.victim = second;
  first->ActivateLane(0, true);
  first->SetVoice(0, 1);
  second->ActivateLane(0, true);
  first->GateOffLane(0);
  synth.UpdateSoundProcesses(64);
  // Both are gone: first after its only lane ended, and second through the owner's callback.
  EXPECT_EQ(synth.CountSoundProcesses(), 0u);
}

TEST_F(SoundProcessTest, TheStartCounterWrapsAfterItsLimit) {
  CSoundProcess p(nullptr, 0);
  // Set near the counter's limit. The start takes the next value, 16500001, and the counter then
  // starts again from 0.
  g_voiceStartCounter = 16500000.0f;
  p.StartLane(0, 60, 100, 0, 60.0f, 0.0f);
  EXPECT_EQ(p.LaneFloat(CSoundProcess::kGlobalIdOffset, 0), 16500001.0f);
  EXPECT_EQ(g_voiceStartCounter, 0.0f);
}

}  // namespace
