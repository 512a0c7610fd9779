// Stream constants of event-level outputs in the engine's own sound processes: the walk lists
// the output with the process, a push rewrites its lanes, and a teardown or the output's deletion
// ends that relation from either side.
#include <gtest/gtest.h>

#include <memory>

#include "engine/listeners.h"
#include "engine/sound_process.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/inst.h"
#include "model/module.h"
#include "model/stream_walk.h"
#include "platform/engine_lock.h"
#include "platform/mm_timer.h"

namespace {

constexpr int kFloat = 2, kStream = 39;
constexpr int32_t kConstantOffset = CSynth::kFirstDataOffset + 48;

// A component with one Float output that answers its current value.
struct Knob : CInst {
  explicit Knob(CInstCustom* parent) : CInst(0, nullptr, parent, 0, 0) {
    auto* out = new CConnectorOut(this, 0, 9, 0);
    out->SetType(kFloat);
    m_outputs.push_back(out);
    parent->GetContents().AppendChild(this);
  }
  float R2L_GetFloat(int32_t, int16_t) override { return value; }
  CConnectorOut* Out() { return m_outputs[0]; }
  float value = 0.0f;
};

// A component with one stream input: where the walk of a section starts.
struct StreamSink : CInst {
  explicit StreamSink(CInstCustom* parent) : CInst(0, nullptr, parent, 0, 0) {
    auto* in = new CConnectorIn(this, 0, 0, 0);
    in->SetType(kStream);
    m_inputs.push_back(in);
    parent->GetContents().AppendChild(this);
  }
  CConnectorIn* In() { return m_inputs[0]; }
};

class StreamConstantInEngine : public testing::Test {
 protected:
  void SetUp() override {
    plat::SetMultimediaTimersManualForTests(true);
    module = new CInstCustom(1, &synth, synth.GetRootModule(), 20, 20);
    synth.GetRootModule()->GetContents().AppendChild(module);
    knob = new Knob(module);
    sink = new StreamSink(module);
    ASSERT_NE(module->ConnectChildren(knob, sink, 0, 0), nullptr);
    knob->value = 1.5f;
  }
  void TearDown() override {
    if (process) process->ReleaseAll(nullptr);
    plat::SetMultimediaTimersManualForTests(false);
  }

  // The section's passes into a new process: offsets from kConstantOffset on, then its data.
  void Build() {
    process = new CSoundProcess(&synth, kConstantOffset + 64);
    CEngineLock lock;
    int32_t offset = kConstantOffset;
    sink->In()->R2L_AllocateOffsets(synth.NewEventStamp(), offset);
    ASSERT_EQ(offset, kConstantOffset + 16);
    sink->In()->R2L_InitData(synth.NewEventStamp(), process);
  }
  void Push(float value) {
    knob->value = value;
    knob->Out()->L2R_TriggerId(synth.NewEventStamp());
  }
  bool LanesAre(float value) const {
    for (int lane = 0; lane < 4; ++lane)
      if (process->LaneFloat(kConstantOffset, lane) != value) return false;
    return true;
  }

  CSynth synth;
  CInstCustom* module = nullptr;
  Knob* knob = nullptr;
  StreamSink* sink = nullptr;
  CSoundProcess* process = nullptr;
};

TEST_F(StreamConstantInEngine, APushReachesTheFourLanesOfTheLiveProcess) {
  Build();
  EXPECT_TRUE(LanesAre(1.5f));
  EXPECT_TRUE(process->ListsOutputConnector(knob->Out()));
  Push(-0.25f);
  EXPECT_TRUE(LanesAre(-0.25f));
  // The neighbours of the constant stay as they were.
  EXPECT_EQ(process->LaneWord(kConstantOffset - 16, 3), 0u);
  EXPECT_EQ(process->LaneWord(kConstantOffset + 16, 0), 0u);
  // The pass into another process moves the output there and off the first list.
  CSoundProcess* first = process;
  Build();
  EXPECT_FALSE(first->ListsOutputConnector(knob->Out()));
  EXPECT_TRUE(process->ListsOutputConnector(knob->Out()));
  Push(3.0f);
  EXPECT_TRUE(LanesAre(3.0f));
  EXPECT_EQ(first->LaneFloat(kConstantOffset, 0), -0.25f);
  first->ReleaseAll(nullptr);
}

TEST_F(StreamConstantInEngine, AfterATeardownAPushWritesNothing) {
  Build();
  // Reset keeps the memory, so that the missing write can be seen.
  process->Reset(nullptr);
  EXPECT_EQ(knob->Out()->GetStreamConstant()->process, nullptr);
  Push(7.0f);
  EXPECT_TRUE(LanesAre(1.5f));
  // The next pass joins the process again.
  sink->In()->R2L_InitData(synth.NewEventStamp(), process);
  EXPECT_TRUE(LanesAre(7.0f));
  Push(8.0f);
  EXPECT_TRUE(LanesAre(8.0f));
  // Freed memory: the sanitizer watches the push.
  process->ReleaseAll(nullptr);
  process = nullptr;
  EXPECT_EQ(knob->Out()->GetStreamConstant()->process, nullptr);
  EXPECT_EQ(knob->Out()->GetStreamConstant()->memory, nullptr);
  Push(9.0f);
}

TEST_F(StreamConstantInEngine, ADeletedOutputLeavesTheProcessBeforeItsTeardown) {
  Build();
  CConnectorOut* out = knob->Out();
  module->GetContents().RemoveChild(knob);
  delete knob;
  knob = nullptr;
  EXPECT_FALSE(process->ListsOutputConnector(out));
  // The teardown must not reach the deleted output (the sanitizer watches).
  process->ReleaseAll(nullptr);
  process = nullptr;
}

// A poly section as the stream walk and the engine both see it.
struct PolySection : IPolyStartPoint, IPolyStreamStartPoint {
  explicit PolySection(CSynth* engine) : IPolyStreamStartPoint(engine) {}
  void SetVoiceValue(int32_t offset, float value) override {
    lastOffset = offset;
    lastValue = value;
    ++writes;
  }
  int32_t lastOffset = 0;
  float lastValue = 0.0f;
  int writes = 0;
};

// Allocates the section's offsets during the engine's poly pass.
struct PolyEnd : CInst, IPolyStreamEndPoint {
  PolyEnd(CInstCustom* parent, StreamSink* sink) : CInst(0, nullptr, parent, 0, 0), m_sink(sink) {}
  bool IsSignalAnalyser() override { return false; }
  void LayoutPolySection(int32_t passId, int32_t& offset) override { m_sink->In()->R2L_AllocateOffsets(passId, offset); }
  StreamSink* m_sink;
};

TEST_F(StreamConstantInEngine, APolyConstantReachesTheVoicesOnlyWhileTheSectionIsListed) {
  PolyEnd end(nullptr, sink);
  synth.AddPolyToMonoEndPoint(&end);
  synth.PreparePolyEndPoints(synth.NewEventStamp(), kConstantOffset);
  synth.RemovePolyToMonoEndPoint(&end);
  EXPECT_EQ(knob->Out()->GetStreamConstant()->polyOffset, kConstantOffset);
  // Outside the poly pass the walk allocates the mono offset only.
  int32_t offset = kConstantOffset + 32;
  sink->In()->R2L_AllocateOffsets(synth.NewEventStamp(), offset);
  EXPECT_EQ(knob->Out()->GetStreamConstant()->monoOffset, kConstantOffset + 32);
  EXPECT_EQ(knob->Out()->GetStreamConstant()->polyOffset, kConstantOffset);

  PolySection section(&synth);
  CPolyVoiceSetup setup;
  setup.startPoint = &section;
  sink->In()->R2L_InitSound(synth.NewEventStamp(), &setup);
  Push(0.5f);
  EXPECT_EQ(section.writes, 0);
  section.Register();
  Push(0.75f);
  EXPECT_EQ(section.writes, 1);
  EXPECT_EQ(section.lastOffset, kConstantOffset);
  EXPECT_EQ(section.lastValue, 0.75f);
  section.Unregister();
  Push(1.0f);
  EXPECT_EQ(section.writes, 1);
}

}  // namespace
