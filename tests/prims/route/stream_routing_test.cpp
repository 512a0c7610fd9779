// The selector and the multiplexer in running stream code, through CSynth::ProcessHostBlock:
// an index change re-links the section once and the next block carries exactly the newly routed
// signal; non-selected multiplexer outputs are silent; a re-link racing the audio thread never
// gives a block of mixed sources; the init flags come back on every way out.
#include <immintrin.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "model/link.h"
#include "model/stream_walk.h"
#include "prims/route_components.h"
#include "prims/routing.h"
#include "stream_fixture.h"
#include "test_sources.h"

namespace {

constexpr int kMono = 6;

// Engine fixture that registers the routing components and fills the two host input channels with
// known ramps before each test.
class StreamRouting : public StreamEngine {
 protected:
  void SetUp() override {
    StreamEngine::SetUp();
    ComponentFactory::AddRegistrar(&RegisterRoutingComponentCreators);
    // The two channels differ at every sample: channel 0 runs 1.0, 1.25, … 16.75 and channel 1
    // runs -3.0, -3.125, … So a bitwise compare tells which source reached the output.
    for (int i = 0; i < 64; ++i) {
      hostIn[0][i] = 0.25f * static_cast<float>(i) + 1.0f;
      hostIn[1][i] = -0.125f * static_cast<float>(i) - 3.0f + 1e-39f;
    }
  }
  // Sets the index and triggers the index input with a new stamp.
  void SetIndex(ValueSource* index, int value) {
    // The source holds its value as a float; the selector's index input reads it as an Int.
    index->value = static_cast<float>(value);
    // Every call uses a fresh stamp. So setting the same index twice is still a real trigger, and
    // the tests can check that it causes no re-link.
    index->Outputs()[0]->L2R_TriggerId(synth->NewEventStamp());
  }
  // Compares bit patterns, so 0.0 against -0.0 or rounding in the last bit counts as a mismatch.
  static uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
  // Host output channel `channel` equals the values, bit for bit.
  template <class F>
  void ExpectChannel(int channel, F&& expected, const char* what) {
    // The ASSERT stops at the first sample that differs and names it.
    for (int i = 0; i < 64; ++i)
      ASSERT_EQ(Bits(hostOut[channel][i]), Bits(expected(i))) << what << " sample " << i;
  }
};

TEST_F(StreamRouting, AnIndexChangeReLinksOnceAndTheNextBlockIsTheOtherSourceBitForBit) {
  in->AddChannelOutput();
  in->AddChannelOutput();
  out->AddChannelInput();
  auto* index = new ValueSource(root, kInt, 0);
  auto* gain = new ValueSource(root, kFloat, 0.5f);
  auto* sel = static_cast<CInstSelector*>(Add(137));
  // Component id 20 takes host channel 1 on input 0 and the 0.5 gain on input 1; the selector gets
  // its output on input 2.
  CInst* mul = Add(20);
  Link(in, 1, mul, 0);
  Link(gain, 0, mul, 1);
  Link(index, 0, sel, 0);
  Link(in, 0, sel, 1);
  Link(mul, 0, sel, 2);
  Link(sel, 0, out, 0);
  ASSERT_EQ(sel->GetRoutedType(), kMono);
  Compile();
  ASSERT_TRUE(out->IsCodeReady());

  auto direct = [&](int i) { return hostIn[0][i]; };
  // The expected value is computed with a single-precision SSE multiply so it rounds the way the
  // block code does. For example, sample 0 gives -3.0 × 0.5 = -1.5.
  auto scaled = [&](int i) { return _mm_cvtss_f32(_mm_mul_ps(_mm_set1_ps(hostIn[1][i]), _mm_set1_ps(0.5f))); };
  Block(0, 64);
  ExpectChannel(0, direct, "index 0");

  // Each re-link of the output's section raises this count by one, so the snapshot measures how
  // many re-links an index change causes.
  const int32_t builds = out->GetSection().GetBuildCount();
  SetIndex(index, 1);
  EXPECT_EQ(out->GetSection().GetBuildCount(), builds + 1) << "one re-link";
  Block(0, 64);
  ExpectChannel(0, scaled, "index 1");
  SetIndex(index, 1);
  EXPECT_EQ(out->GetSection().GetBuildCount(), builds + 1) << "the same index: no re-link";
  // -7 clamps to index 0, which selects input 1, host channel 0.
  SetIndex(index, -7);
  Block(0, 64);
  ExpectChannel(0, direct, "index -7 clamps to 0");

  // While a schematic loads, the index follows but the code waits for the next compile.
  synth->SetCompileSuppressed(true);
  SetIndex(index, 1);
  EXPECT_EQ(out->GetSection().GetBuildCount(), builds + 2);
  synth->SetCompileSuppressed(false);
  Compile();
  Block(0, 64);
  ExpectChannel(0, scaled, "compiled after loading");
}

// The selected source's code is linked straight into the section, so the block code size matches a
// direct input-to-output link.
TEST_F(StreamRouting, ASelectorAddsNoCodeToTheSection) {
  in->AddChannelOutput();
  out->AddChannelInput();
  Link(in, 0, out, 0);
  Compile();
  const int32_t direct = out->GetSection().GetBlockCodeSize();
  auto* index = new ValueSource(root, kInt, 0);
  auto* sel = Add(137);
  Link(index, 0, sel, 0);
  Link(in, 0, sel, 1);
  // Removes the direct link first, so output input 0 holds only the selector's link.
  out->Inputs()[0]->GetLinks()[0]->Delete();
  Link(sel, 0, out, 0);
  Compile();
  EXPECT_EQ(out->GetSection().GetBlockCodeSize(), direct);
}

TEST_F(StreamRouting, AMultiplexersOtherOutputsReadZero) {
  in->AddChannelOutput();
  out->AddChannelInput();
  out->AddChannelInput();
  auto* index = new ValueSource(root, kInt, 0);
  auto* mux = static_cast<CInstMultiplexer*>(Add(149));
  Link(index, 0, mux, 0);
  Link(in, 0, mux, 1);
  Link(mux, 0, out, 0);
  Link(mux, 1, out, 1);
  // The two linked outputs plus the free one the multiplexer keeps at its end.
  ASSERT_EQ(mux->GetOutputCount(), 3u);
  Compile();
  auto signal = [&](int i) { return hostIn[0][i]; };
  auto zero = [](int) { return 0.0f; };
  // The prefill of 7.0 shows that the block wrote zeros to channel 1 rather than leaving the
  // buffer untouched.
  hostOut[1].fill(7.0f);
  Block(0, 64);
  ExpectChannel(0, signal, "output 0 selected");
  ExpectChannel(1, zero, "output 1 silent");

  const int32_t builds = out->GetSection().GetBuildCount();
  SetIndex(index, 1);
  EXPECT_EQ(out->GetSection().GetBuildCount(), builds + 1) << "both outputs re-link in one build";
  Block(0, 64);
  ExpectChannel(0, zero, "output 0 silent");
  ExpectChannel(1, signal, "output 1 selected");
}

TEST_F(StreamRouting, IndexChangesRacingTheAudioThreadNeverMixTwoSources) {
  in->AddChannelOutput();
  in->AddChannelOutput();
  out->AddChannelInput();
  auto* index = new ValueSource(root, kInt, 0);
  auto* sel = Add(137);
  Link(index, 0, sel, 0);
  Link(in, 0, sel, 1);
  Link(in, 1, sel, 2);
  Link(sel, 0, out, 0);
  Compile();

  std::atomic<bool> done{false};
  // Toggles the index between 0 and 1 on its own thread while the main thread runs blocks.
  std::thread changer([&] {
    int value = 0;
    while (!done.load(std::memory_order_relaxed)) {
      value ^= 1;
      SetIndex(index, value);
      // A pause between changes: a changer that takes the engine lock again at once starves the
      // audio thread on an idle machine.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  int blocksOfA = 0, blocksOfB = 0;
  for (int block = 0; block < 10000; ++block) {
    Block(0, 64);
    // Sample 0 picks the source (1.0 for channel 0, -3.0 for channel 1), then every sample of the
    // block must come from that same source.
    const bool a = Bits(hostOut[0][0]) == Bits(hostIn[0][0]);
    for (int i = 0; i < 64; ++i) {
      const float expected = a ? hostIn[0][i] : hostIn[1][i];
      if (Bits(hostOut[0][i]) != Bits(expected)) {
        // Stops and joins the changer before FAIL returns from the test; destroying a joinable
        // std::thread would call std::terminate.
        done = true;
        changer.join();
        FAIL() << "block " << block << " mixes the sources at sample " << i;
      }
    }
    ++(a ? blocksOfA : blocksOfB);
  }
  done = true;
  changer.join();
  // Both counts must be nonzero, so that blocks were seen with each source.
  EXPECT_GT(blocksOfA, 0);
  EXPECT_GT(blocksOfB, 0);
}

TEST_F(StreamRouting, InitFlagsAreClearedForUnselectedSourcesAndRestoredOnEveryExit) {
  auto* sel = static_cast<CInstSelector*>(Add(137));
  auto* a = new FlagSource(root);
  auto* b = new FlagSource(root);
  Link(a, 0, sel, 1);
  Link(b, 0, sel, 2);
  ASSERT_EQ(sel->GetRoutedType(), kMono);
  CSoundProcess process(synth.get(), 4256);

  // Index 0 selects a, so b is the unselected source; b fails during init so that the test
  // exercises the exception path.
  b->fail = true;
  EXPECT_THROW(sel->R2L_InitData(synth->NewEventStamp(), &process, 0), std::runtime_error);
  EXPECT_EQ(a->initFlag, 1) << "the selected source keeps the caller's flag";
  EXPECT_EQ(b->initFlag, 0);
  EXPECT_TRUE(process.GetInitFlag()) << "restored after the exception";
  // The second run starts with the caller's flag cleared, so the selected source now sees 0 as
  // well.
  process.SetInitFlag(false);
  b->fail = false;
  sel->R2L_InitData(synth->NewEventStamp(), &process, 0);
  EXPECT_EQ(a->initFlag, 0);
  EXPECT_FALSE(process.GetInitFlag());

  CPolyVoiceSetup setup;
  b->fail = true;
  EXPECT_THROW(sel->R2L_InitSound(synth->NewEventStamp(), &setup, 0), std::runtime_error);
  EXPECT_EQ(a->routed, 1);
  EXPECT_EQ(b->routed, 0);
  EXPECT_TRUE(setup.routed);
  // With selectedOnly set, the unselected source must not be called at all.
  setup.selectedOnly = true;
  b->soundCalls = 0;
  sel->R2L_InitSound(synth->NewEventStamp(), &setup, 0);
  EXPECT_EQ(b->soundCalls, 0) << "selected only";

  // The multiplexer: its zero joins the request; a non-selected output passes it unrouted.
  auto* mux = static_cast<CInstMultiplexer*>(Add(149));
  auto* c = new FlagSource(root);
  Link(c, 0, mux, 1);
  CPolyVoiceSetup muxSetup;
  c->fail = true;
  // Output 1 is not selected, so the request gets the multiplexer's zero as its one per-voice
  // variable, and c stays unrouted even though the call throws.
  EXPECT_THROW(mux->R2L_InitSound(synth->NewEventStamp(), &muxSetup, 1), std::runtime_error);
  EXPECT_EQ(c->routed, 0);
  EXPECT_TRUE(muxSetup.routed);
  ASSERT_EQ(muxSetup.perVoiceVars.size(), 1u);
  EXPECT_EQ(muxSetup.perVoiceVars[0], &mux->GetZero());
}

}  // namespace
