/*
 * Drives an engine's ASIO and DirectSound block callbacks through fake cards, outputs and inputs.
 * The fixture installs FakeSoundCards as the process-wide layer, which supplies the device state
 * and records suspensions and closes. It also switches multimedia timers to manual. A block makes
 * sound only while its device runs, the engine is not suspended and the output's code is ready.
 * Every other case writes silence. The tests also check that stream suspensions nest in pairs and
 * which output GetMainOutput picks.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/scheduler.h"
#include "engine/synth.h"
#include "platform/mm_timer.h"

namespace {

// Block length used for every callback. FakeDeviceOutput's block holds exactly this many frames.
constexpr int kFrames = 32;
// Written into buffers before each call, so any sample the callback leaves untouched shows up as
// 9.
constexpr float kSentinel = 9.0f;
// ProcessBlock writes this value. DirectSound turns it into 0.5 × 32767 = 16383.5, which truncates
// to 16383.
constexpr float kRendered = 0.5f;

// The process's streams: a device state, the nested suspension count, the engines closed for.
struct FakeSoundCards : ISoundCardLayer {
  int state = kNone;
  // Incremented by SuspendStreams and decremented by ResumeStreams, so it reads 0 once every
  // suspension has been resumed.
  int suspensions = 0;
  std::vector<CSynth*> closedFor;
  int GetDeviceState() override { return state; }
  void SuspendStreams() override { ++suspensions; }
  void ResumeStreams() override { --suspensions; }
  void CloseForEngine(CSynth* engine) override { closedFor.push_back(engine); }
};

// A device output whose "code" renders a constant into its block, copied out on request.
struct FakeDeviceOutput : ISoundCardOutput {
  int device = 0;
  bool ready = true;
  int rendered = 0;
  std::array<float, kFrames> block{};
  int GetSelectedDevice() override { return device; }
  // Copies the same block into every channel.
  void CopyAsioOutput(const CChannelArrayView& buffers) override {
    for (int c = 0; c < buffers.channelCount; ++c)
      for (int i = 0; i < buffers.frameCount; ++i) buffers.Channel(c)[i] = block[static_cast<size_t>(i)];
  }
  void CopyDirectSoundOutput(int16_t* buffer, int frames) override {
    // Writes interleaved stereo, placing block[i / 2] in both halves of each frame. For 32 frames
    // that is 64 values.
    for (int i = 0; i < 2 * frames; ++i) buffer[i] = static_cast<int16_t>(block[static_cast<size_t>(i / 2)] * 32767.0f);
  }
  void Reserved() override {}
  void CreateSoundProcess() override {}
  CSoundProcess* GetSoundProcess() override { return nullptr; }
  void ResetLanes() override {}
  bool IsCodeReady() override { return ready; }
  void BuildCode(int32_t) override {}
  void Compile() override {}
  void InitData(int32_t) override {}
  int64_t GetSampleCounter() override { return rendered; }
  void RunInitCode() override {}
  // Fills [first, first + count) and adds count to `rendered`, which also serves as the sample
  // counter.
  void ProcessBlock(int first, int count, int) override {
    for (int i = first; i < first + count; ++i) block[static_cast<size_t>(i)] = kRendered;
    rendered += count;
  }
  void WriteSample(int, int) override {}
  CInst* GetOutputComponent() override { return nullptr; }
};

struct FakeDeviceInput : ISoundCardInput {
  int device = 0;
  int blocks = 0;
  int GetSelectedDevice() override { return device; }
  // Counts input blocks delivered through either driver.
  void TakeAsioInput(const CChannelArrayView&) override { ++blocks; }
  void TakeDirectSoundInput(const int16_t*, int) override { ++blocks; }
};

class DeviceBlocks : public testing::Test {
 protected:
  void SetUp() override {
    plat::SetMultimediaTimersManualForTests(true);
    SetSoundCardLayer(&cards);
  }
  void TearDown() override {
    SetAsioOwner(nullptr);
    SetSoundCardLayer(nullptr);
    plat::SetMultimediaTimersManualForTests(false);
  }
  FakeSoundCards cards;
};

// One value per setup. Each test maps a value to a device state, a suspension, the output's
// readiness, a device index or a missing output.
enum class Device { Running, Suspended, Stopped, CodeNotReady, NoDevice, NoOutput };

TEST_F(DeviceBlocks, AsioBlocksRenderWhileTheDriverRunsAndAreSilentOtherwise) {
  // The scheduler's pass runs (its clock moves) whenever the driver runs for an output; it
  // renders only when the engine is not suspended and the output has code.
  struct Case {
    Device setup;
    bool sound, dispatched;
  };
  // Suspended and CodeNotReady advance the clock but stay silent, while Stopped and NoOutput do
  // neither.
  const Case cases[] = {{Device::Running, true, true},       {Device::Suspended, false, true},
                        {Device::Stopped, false, false},     {Device::CodeNotReady, false, true},
                        {Device::NoOutput, false, false}};
  for (const Case& c : cases) {
    CSynth synth;
    FakeDeviceOutput out;
    FakeDeviceInput in;
    out.ready = c.setup != Device::CodeNotReady;
    if (c.setup != Device::NoOutput) synth.SetAsioOutput(&out);
    synth.SetAsioInput(&in);
    // The ASIO callback goes only to the engine registered as owner.
    SetAsioOwner(&synth);
    cards.state = c.setup == Device::Stopped ? ISoundCardLayer::kNone : ISoundCardLayer::kAsioRunning;
    // The second argument true marks the suspension as muting.
    if (c.setup == Device::Suspended) synth.SuspendProcessing(true, true, false);

    std::array<std::array<float, kFrames>, 2> data;
    for (auto& ch : data) ch.fill(kSentinel);
    float* outputs[2] = {data[0].data(), data[1].data()};
    const double clock = synth.GetScheduler()->GetClock();
    OnAsioBlock(nullptr, outputs, kFrames, 0, 2);

    const float want = c.sound ? kRendered : 0.0f;
    // Every sample of both channels must have changed from 9, either to 0.5 or to 0.
    for (auto& ch : data)
      for (float v : ch) ASSERT_EQ(v, want) << static_cast<int>(c.setup);
    EXPECT_EQ(synth.GetScheduler()->GetClock() > clock, c.dispatched) << static_cast<int>(c.setup);
    EXPECT_EQ(out.rendered > 0, c.sound) << static_cast<int>(c.setup);
    // No input is taken when the driver is stopped or the engine has no ASIO output.
    EXPECT_EQ(in.blocks, c.setup == Device::Stopped || c.setup == Device::NoOutput ? 0 : 1);
    if (c.setup == Device::Suspended) synth.ResumeProcessing(false, false, false);
    // `out` and `in` are destroyed before `synth`, so the engine must give up its pointers to them
    // first.
    synth.ClearAsioOutput(&out);
    synth.ClearAsioInput(&in);
  }
  // Without an owner the driver's buffers are silenced.
  SetAsioOwner(nullptr);
  std::array<float, kFrames> alone;
  alone.fill(kSentinel);
  float* outputs[1] = {alone.data()};
  OnAsioBlock(nullptr, outputs, kFrames, 0, 1);
  // Checks the last frame, so the whole block must have been written.
  EXPECT_EQ(alone[kFrames - 1], 0.0f);
}

TEST_F(DeviceBlocks, DirectSoundBlocksRenderWhileTheStreamRunsAndAreSilentOtherwise) {
  struct Case {
    Device setup;
    bool sound;
  };
  const Case cases[] = {{Device::Running, true},       {Device::Suspended, false}, {Device::Stopped, false},
                        {Device::CodeNotReady, false}, {Device::NoDevice, false},  {Device::NoOutput, false}};
  for (const Case& c : cases) {
    CSynth synth;
    FakeDeviceOutput out;
    out.ready = c.setup != Device::CodeNotReady;
    out.device = c.setup == Device::NoDevice ? -1 : 0;
    if (c.setup != Device::NoOutput) synth.SetDirectSoundOutput(&out);
    // The state is kDirectSoundRunning unless the case is Stopped.
    cards.state = c.setup == Device::Stopped ? ISoundCardLayer::kNone : ISoundCardLayer::kDirectSoundRunning;
    if (c.setup == Device::Suspended) synth.SuspendProcessing(true, true, false);

    std::array<int16_t, 2 * kFrames> buffer;
    buffer.fill(123);
    synth.OnDirectSoundBlock(buffer.data(), kFrames);
    // 16383 for the running case and 0 otherwise, as traced at kRendered.
    const int16_t want = c.sound ? static_cast<int16_t>(kRendered * 32767.0f) : 0;
    for (int16_t v : buffer) ASSERT_EQ(v, want) << static_cast<int>(c.setup);
    EXPECT_EQ(out.rendered > 0, c.sound) << static_cast<int>(c.setup);

    buffer.fill(123);
    // With zero frames nothing is written, so the buffer keeps its 123s.
    synth.OnDirectSoundBlock(buffer.data(), 0);  // no frames: nothing written
    EXPECT_EQ(buffer[0], 123);
    if (c.setup == Device::Suspended) synth.ResumeProcessing(false, false, false);
    synth.ClearDirectSoundOutput(&out);
  }
}

// Input is taken only while DirectSound runs and the device index is not -1.
TEST_F(DeviceBlocks, DirectSoundInputNeedsARunningStreamAndASelectedDevice) {
  CSynth synth;
  FakeDeviceInput in;
  synth.SetDirectSoundInput(&in);
  const int16_t samples[4] = {};
  struct Case {
    int state, device, blocks;
  };
  for (Case c : {Case{ISoundCardLayer::kNone, 0, 0}, Case{ISoundCardLayer::kDirectSoundRunning, -1, 0},
                 Case{ISoundCardLayer::kDirectSoundRunning, 0, 1}}) {
    cards.state = c.state;
    in.device = c.device;
    in.blocks = 0;
    synth.OnDirectSoundInput(samples, 2);
    EXPECT_EQ(in.blocks, c.blocks) << c.state << " " << c.device;
  }
  synth.ClearDirectSoundInput(&in);
}

TEST_F(DeviceBlocks, MutingSuspendsSuspendTheStreamsInPairsAndAGoingEngineClosesItsDevices) {
  {
    CSynth synth;
    synth.SuspendProcessing(true, true, false);
    // Only the muting suspension touches the streams, so the count stays at 1.
    synth.SuspendProcessing(true, false, false);  // not muting: the streams run on
    EXPECT_EQ(cards.suspensions, 1);
    synth.ResumeProcessing(false, false, false);
    // The first resume pairs with the non-muting suspension, so the streams stay suspended until
    // the second one.
    EXPECT_EQ(cards.suspensions, 1);
    synth.ResumeProcessing(false, false, false);
    EXPECT_EQ(cards.suspensions, 0);
    synth.ResumeProcessing(false, false, false);  // unpaired: no count goes below its start
    EXPECT_EQ(cards.suspensions, 0);
    SetAsioOwner(&synth);
    // Cleared just before the engine is destroyed, so the size checked below counts only the close
    // done at destruction.
    cards.closedFor.clear();
  }
  EXPECT_EQ(cards.closedFor.size(), 1u);
  // Destroying the owning engine also clears the ASIO owner.
  EXPECT_EQ(GetAsioOwner(), nullptr);
}

}  // namespace

TEST_F(DeviceBlocks, MainOutputIsAsioOrDirectSoundOnlyWhileThatDeviceRuns) {
  // After the host output (tested with the host wiring): a running ASIO output with a device,
  // then a running DirectSound output, then the plug-in output.
  struct Case {
    int state;
    int asioDevice;
    const char* want;
  };
  // A running ASIO stream whose device is -1 falls through to the plug-in output.
  const Case cases[] = {
      {ISoundCardLayer::kNone, 0, "plugin"},
      {ISoundCardLayer::kAsioRunning, 0, "asio"},
      {ISoundCardLayer::kAsioRunning, -1, "plugin"},
      {ISoundCardLayer::kDirectSoundRunning, 0, "ds"},
  };
  for (const Case& c : cases) {
    CSynth synth;
    FakeDeviceOutput asio, ds, plugin;
    asio.device = c.asioDevice;
    synth.SetAsioOutput(&asio);
    synth.SetDirectSoundOutput(&ds);
    synth.SetPluginAudioOutput(&plugin);
    cards.state = c.state;
    IAudioOutputProcessing* got = synth.GetMainOutput();
    const char* name = got == &asio ? "asio" : got == &ds ? "ds" : got == &plugin ? "plugin" : "none";
    EXPECT_STREQ(name, c.want) << c.state << " " << c.asioDevice;
    // Detaches all three outputs before the fakes declared after `synth` are destroyed ahead of
    // it.
    synth.SetPluginAudioOutput(nullptr);
    synth.ClearAsioOutput(&asio);
    synth.ClearDirectSoundOutput(&ds);
  }
}
