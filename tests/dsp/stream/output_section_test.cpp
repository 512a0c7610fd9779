// The mono output section through the engine: host audio in, lane maths, host audio out, block
// after block; the code environment, the sample index, the frame position, the code-buffer bound,
// faults, and the re-link rule.
#include <immintrin.h>

#include "alloc_counter.h"
#include "asm/snippets.h"
#include "code_end_point.h"
#include "stream_fixture.h"

namespace {

class OutputSection : public StreamEngine {};

// The expected data size is also where the stream tests start their offset cursor, so a compiled
// section with no components lays out no component cells of its own.
TEST_F(OutputSection, AnEmptySectionIsPrologueAndEpilogueOverTheSystemCells) {
  Compile();
  ASSERT_TRUE(out->IsCodeReady());
  EXPECT_EQ(out->GetSoundProcess()->GetDataSize(), 12528);
  // With nothing linked, the block code is exactly stage 1 of built-in snippets 0 and 1 back to
  // back, with no component code between them.
  EXPECT_EQ(out->GetSection().GetBlockCodeSize(),
            GetBuiltinSnippet(0)->GetStageSize(1) + GetBuiltinSnippet(1)->GetStageSize(1));
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(out->GetSoundProcess()->LaneWord(4176, lane), 0xFFFFFFFFu);
}

TEST_F(OutputSection, HostInputThroughLaneMathsReachesTheHostOutputBitForBit) {
  in->AddChannelOutput();
  in->AddChannelOutput();
  out->AddChannelInput();
  out->AddChannelInput();  // nothing feeds it: a silent channel
  auto* gain = new ValueSource(root, kFloat, 0.37f);
  // Types 20 and 15 serve here as the multiply and the add, which the expected lambda mirrors as
  // in0 * 0.37 + in1.
  CInst* mul = Add(20);
  CInst* add = Add(15);
  Link(in, 0, mul, 0);
  Link(gain, 0, mul, 1);
  Link(mul, 0, add, 0);
  Link(in, 1, add, 1);
  Link(add, 0, out, 0);
  Compile();
  ASSERT_TRUE(out->IsCodeReady());
  // Output channel 1 has no link, so its source address is null; check() still expects that
  // channel to be written as 0 over the 7 it was filled with.
  EXPECT_EQ(out->GetSourceAddresses()[1], nullptr);

  // The reference uses the same single-precision SSE multiply and then add, each rounded on its
  // own, so a bit-exact comparison can hold; a fused multiply-add would round once and could
  // differ in the last bit.
  auto expected = [&](int i) {
    const __m128 r = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(hostIn[0][i]), _mm_set1_ps(0.37f)), _mm_set1_ps(hostIn[1][i]));
    return _mm_cvtss_f32(r);
  };
  auto check = [&](const char* what) {
    for (int i = 0; i < 64; ++i) {
      // Comparing bit patterns rather than floats makes the NaN at sample 5 equal to itself and
      // keeps a denormal result distinct from zero.
      EXPECT_EQ(std::bit_cast<uint32_t>(hostOut[0][i]), std::bit_cast<uint32_t>(expected(i))) << what << " " << i;
      EXPECT_EQ(hostOut[1][i], 0.0f) << what << " " << i;
    }
  };
  for (int i = 0; i < 64; ++i) {
    hostIn[0][i] = std::sin(0.3f * i) * 1e-3f + 1e-39f;  // denormals pass as they are
    hostIn[1][i] = 0.1f * static_cast<float>(i) - 2.0f;
  }
  hostIn[0][5] = std::numeric_limits<float>::quiet_NaN();
  // The 7s show that the silent channel is overwritten with zeros, not left alone.
  hostOut[1].fill(7.0f);
  Block(0, 64);
  check("one block");

  // Block after block, in two slices; a zero-length slice does nothing.
  hostOut[0].fill(0.0f);
  hostOut[1].fill(7.0f);
  // Slices starting at 0 and at 32 cover the same 64 samples as one block, and the zero-count call
  // between them must change nothing, so the result must match the single block exactly.
  Block(0, 32);
  Block(32, 0);
  Block(32, 32);
  check("two slices");

  // A re-link rebuilds the code once per stamp, and the rebuilt code computes the same.
  const int32_t builds = out->GetSection().GetBuildCount();
  const int32_t stamp = synth->NewEventStamp();
  // Both calls carry the same stamp, so the second one finds the stamp already handled, and the
  // build count rises by exactly one.
  out->L2R_StreamReLink(stamp, false, 0);
  out->L2R_StreamReLink(stamp, false, 0);
  EXPECT_EQ(out->GetSection().GetBuildCount(), builds + 1);
  // Only channel 0 is cleared; channel 1 still holds the zeros of the last block and must come out
  // zero again.
  hostOut[0].fill(0.0f);
  Block(0, 64);
  check("after the re-link");
}

TEST_F(OutputSection, AddingWritesOnTopAndNullChannelsAreSkipped) {
  in->AddChannelOutput();
  out->AddChannelInput();
  out->AddChannelInput();
  Link(in, 0, out, 0);
  // Input 0 feeds both output channels, but outs[1] is null below, so the section must skip that
  // channel rather than write through the pointer.
  Link(in, 0, out, 1);
  Compile();
  hostIn[0].fill(0.5f);
  hostOut[0].fill(1.0f);
  float* ins[2] = {hostIn[0].data(), nullptr};
  float* outs[2] = {hostOut[0].data(), nullptr};  // a deactivated bus
  // With the last argument false, the section adds onto what the buffer holds: 1.0 + 0.5 = 1.5 on
  // every sample; with true, the sum is replaced by 0.5.
  synth->ProcessHostBlock(ins, outs, 0, 64, false);
  for (float v : hostOut[0]) EXPECT_EQ(v, 1.5f);
  synth->ProcessHostBlock(ins, outs, 0, 64, true);
  for (float v : hostOut[0]) EXPECT_EQ(v, 0.5f);
}

TEST_F(OutputSection, OnlyTheFirst64HostInputsAreFedAndEveryOutputChannelIsWritten) {
  constexpr int kChannels = 66;
  std::vector<std::array<float, 16>> inputs(kChannels), outputs(kChannels);
  std::vector<float*> ins, outs;
  for (int c = 0; c < kChannels; ++c) {
    in->AddChannelOutput();
    out->AddChannelInput();
    Link(in, c, out, c);
    // Channel c carries c + 1, so every channel's value is distinct and non-zero, and a zero can
    // only mean an input that was not fed.
    inputs[c].fill(static_cast<float>(c + 1));
    outputs[c].fill(-1.0f);
    ins.push_back(inputs[c].data());
    outs.push_back(outputs[c].data());
  }
  Compile();
  synth->ProcessHostBlock(ins.data(), outs.data(), 0, 16, true);
  // Channels 64 and 65 read 0 rather than their 65 and 66: their inputs are not fed, yet their
  // outputs, filled with -1, are still written.
  for (int c = 0; c < kChannels; ++c) EXPECT_EQ(outputs[c][15], c < 64 ? static_cast<float>(c + 1) : 0.0f) << c;
}

TEST_F(OutputSection, ABlockThroughTenComponentsAllocatesNothing) {
  in->AddChannelOutput();
  out->AddChannelInput();
  CInst* prev = in;
  for (int id : {20, 15, 20, 295, 86, 85, 1133, 15, 20, 295}) {
    CInst* c = Add(id);
    Link(prev, 0, c, 0);
    // Any component with a second input also takes input channel 0 there, so no input in the chain
    // is left open.
    if (c->GetInputCount() > 1) Link(in, 0, c, 1);
    prev = c;
  }
  Link(prev, 0, out, 0);
  auto* toFloat = Add(227);
  // Type 227 hangs off the chain's last component beside the output, giving that output two
  // consumers.
  Link(prev, 0, toFloat, 0);
  Compile();
  // This first block runs outside the counter, so setup done on first use is not counted against
  // the measured block.
  Block(0, 64);  // first calls set up what they keep
  // Playing is switched on before the measured block so that the frame-position path is counted
  // too.
  synth->SetHostPlayingState(true);
  EXPECT_EQ(CountAllocations([&] { Block(0, 64); }), 0u);
}

TEST_F(OutputSection, TheSampleIndexWrapsAtABlocksEndAfterAThousandMillion) {
  // The probe copies ecx into idx on every sample, so idx holds the sample index that the code saw
  // last.
  CodeEndPoint probe(synth.get(), "int idx; mov idx,ecx;");
  Compile();
  // Six samples from kSampleIndexWrap - 5 reach kSampleIndexWrap itself on the last one: the code
  // sees 1000000000, and the counter wraps only once the block ends.
  out->GetSection().SetSampleIndex(CMonoOutputSection::kSampleIndexWrap - 5);
  Block(0, 6);
  EXPECT_EQ(probe.Read<int32_t>("idx"), 1000000000);  // within the block it passes the limit
  // After the wrap, the counter stands at 1, and the next one-sample block sees exactly that
  // value.
  EXPECT_EQ(out->GetSampleCounter(), 1);
  Block(0, 1);
  EXPECT_EQ(probe.Read<int32_t>("idx"), 1);
}

TEST_F(OutputSection, TheFramePositionCountsOnlyWhilePlaying) {
  Compile();
  // Lane 0 of the float cell at 4160 serves as the frame position; the frame-position components
  // also point their cell at this offset.
  auto frame = [&] { return out->GetSoundProcess()->LaneFloat(4160, 0); };
  Block(0, 64);
  EXPECT_EQ(frame(), 0.0f);
  synth->SetHostPlayingState(true);
  Block(0, 64);
  // One block played moves the position by its 64 samples, and the synth's frame counter agrees; a
  // stopped block leaves it where it is.
  EXPECT_EQ(frame(), 64.0f);
  EXPECT_EQ(synth->GetFrameCounter(), 64);
  synth->SetHostPlayingState(false);
  Block(0, 64);
  EXPECT_EQ(frame(), 64.0f);
}

TEST_F(OutputSection, CodeThatDoesNotFitTheBufferIsNeverCopiedAndTheOutputIsSilent) {
  in->AddChannelOutput();
  out->AddChannelInput();
  CInst* a = Add(1133);
  CInst* b = Add(1135);
  Link(in, 0, a, 0);
  Link(a, 0, b, 0);
  Link(b, 0, out, 0);
  // Only 24 bytes are given, so compiling must refuse to copy any code at all rather than copy the
  // part that fits.
  SetCodeBufferSize(24);  // the prologue and epilogue fit, the components do not
  Compile();
  EXPECT_FALSE(out->IsCodeReady());
  EXPECT_EQ(out->GetSection().GetBlockCode(), nullptr);
  // The refusal is reported to the user as a message box.
  EXPECT_FALSE(plat::RecordedMessageBoxes().empty());
  hostIn[0].fill(1.0f);
  hostOut[0].fill(3.0f);
  Block(0, 64);
  // Without code, the output is still written, as silence, over the 3s it held.
  for (float v : hostOut[0]) EXPECT_EQ(v, 0.0f);

  SetCodeBufferSize(500000);
  Compile();
  EXPECT_TRUE(out->IsCodeReady());
  Block(0, 64);
  // With room enough, the same graph compiles, and types 1133 and 1135, used as abs and inv in the
  // diamond test, turn input 1 into -1.
  for (float v : hostOut[0]) EXPECT_EQ(v, -1.0f);
}

// The low six MXCSR bits are the sticky exception flags, which ordinary arithmetic may set, so
// comparisons mask them out.
constexpr uint32_t kStatusFlags = 0x3F;

uint32_t ReadMxcsr() {
  uint32_t v;
  asm volatile("stmxcsr %0" : "=m"(v));
  return v;
}
uint16_t ReadControlWord() {
  uint16_t v;
  asm volatile("fnstcw %0" : "=m"(v));
  return v;
}
// Both registers are loaded together, so each step below sets and restores the caller's
// floating-point environment as a pair.
void SetEnvironment(uint32_t mxcsr, uint16_t controlWord) {
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
  asm volatile("fldcw %0" : : "m"(controlWord));
}

TEST_F(OutputSection, TheCodeRunsInTheDefaultEnvironmentAndTheCallersComesBackAfterAFaultToo) {
  in->AddChannelOutput();
  out->AddChannelInput();
  Link(in, 0, out, 0);
  // A denormal product (flushed under FTZ) and 1 + 2^-60 - 1 (0 at 53-bit precision).
  CodeEndPoint probe(synth.get(),
                     "float a=1e-30; float b=1e-10; float d; movaps xmm0,a; mulps xmm0,b; movaps d,xmm0;"
                     "double one=1; double tiny=0x3C30000000000000; double r; dfld one; dfadd tiny; dfsub one; dfstp r;");
  Compile();
  const uint32_t callerMxcsr = 0x1F80 | 0x8000 | 0x0040;  // flush-to-zero, denormals-are-zero
  const uint16_t callerControlWord = 0x037F;             // 64-bit precision
  // The test's own environment is saved first and put back right after each read, before any
  // EXPECT runs under the caller's unusual settings.
  const uint32_t savedMxcsr = ReadMxcsr();
  const uint16_t savedControlWord = ReadControlWord();
  hostIn[0].fill(0.25f);

  SetEnvironment(callerMxcsr, callerControlWord);
  Block(0, 64);
  const uint32_t afterMxcsr = ReadMxcsr();
  const uint16_t afterControlWord = ReadControlWord();
  SetEnvironment(savedMxcsr, savedControlWord);
  EXPECT_EQ(afterMxcsr & ~kStatusFlags, callerMxcsr);  // the caller's own arithmetic may raise flags
  EXPECT_EQ(afterControlWord, callerControlWord);
  // d is non-zero and equal to the exact product, so the code ran with flush-to-zero and
  // denormals-are-zero off although the caller had set them; r of 0 shows 53-bit x87 precision
  // although the caller set 64.
  EXPECT_NE(probe.Read<float>("d"), 0.0f);
  EXPECT_EQ(probe.Read<float>("d"), 1e-30f * 1e-10f);
  EXPECT_EQ(probe.Read<double>("r"), 0.0);

  // A fault at the first sample: no more code, WriteSample runs on, the caller's values back.
  CodeEndPoint faulty(synth.get(), "x86_64; mov rax,0; mov eax,[rax]; x86_32; mov eax,0; mov eax,[eax];");
  Compile();
  // The 9s show that the output is still written after the fault.
  hostOut[0].fill(9.0f);
  SetEnvironment(callerMxcsr, callerControlWord);
  Block(0, 64);
  const uint32_t faultMxcsr = ReadMxcsr();
  const uint16_t faultControlWord = ReadControlWord();
  SetEnvironment(savedMxcsr, savedControlWord);
  EXPECT_EQ(faultMxcsr & ~kStatusFlags, callerMxcsr);
  EXPECT_EQ(faultControlWord, callerControlWord);
  // Each sample comes out as the input 0.25 even though the code stopped at its first sample, so
  // the sample write runs apart from the faulting code.
  for (float v : hostOut[0]) EXPECT_EQ(v, 0.25f);
  EXPECT_NE(GetCodeFault().faultAddress, nullptr);
  synth->ReportStreamCodeCrash();
  EXPECT_NE(synth->GetCrashReport().find("crash"), std::string::npos);
  // Refused from then on: the cells keep what they hold, the output goes on.
  hostIn[0].fill(0.75f);
  // The input changes to 0.75, but the output stays 0.25, because the code no longer runs and the
  // cells hold what they last held.
  Block(0, 64);
  for (float v : hostOut[0]) EXPECT_EQ(v, 0.25f);
}

}  // namespace
