// The modulation matrix in running stream code, through CSynth::ProcessHostBlock: outputs are
// the sums of their routed sources bit for bit, unrouted outputs are silent, the code is the
// load/add/store form on both targets, a routing change re-links at once, and the silence bytes
// at data offset 4096 stay zero while code runs.
#include <immintrin.h>

#include <bit>

#include "asm_test_util.h"
#include "dsp/stream_base.h"
#include "engine/sound_process.h"
#include "prims/mod_matrix.h"
#include "prims/route_components.h"
#include "stream_fixture.h"
#include "test_sources.h"

namespace {

// Routing 0,0,1,0,1,1 read as source,output pairs gives output 0 = source 0 + source 1 and output
// 1 = source 1; the sources are matrix inputs 1 and 2 from the host channels, and input 0 takes
// the routing text.
class MatrixStream : public StreamEngine {
 protected:
  void SetUp() override {
    StreamEngine::SetUp();
    ComponentFactory::AddRegistrar(&RegisterRoutingComponentCreators);
    for (int i = 0; i < 64; ++i) {
      hostIn[0][i] = 0.25f * static_cast<float>(i) + 1.0f;
      hostIn[1][i] = -0.125f * static_cast<float>(i) - 3.0f + 1e-39f;
    }
    in->AddChannelOutput();
    in->AddChannelOutput();
    out->AddChannelInput();
    out->AddChannelInput();
    matrix = static_cast<CInstModMatrix*>(Add(541));
    routing = new TextSource(root, "0,0,1,0,1,1");
    Link(in, 0, matrix, 1);
    Link(in, 1, matrix, 2);
    Link(matrix, 0, out, 0);
    Link(matrix, 1, out, 1);
    Link(routing, 0, matrix, 0);
  }
  // Changes the text and triggers the matrix's text input with a new stamp; the build count check
  // shows this rebuilds the code section once.
  void SetRouting(const std::string& text) {
    routing->text = text;
    matrix->L2R_TriggerId(synth->NewEventStamp(), 0);
  }
  static uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
  // Adds with the same packed single-precision add as the emitted addps and takes lane 0, so
  // expected sums match the stream code bit for bit.
  float Sum(int i) const { return _mm_cvtss_f32(_mm_add_ps(_mm_set1_ps(hostIn[0][i]), _mm_set1_ps(hostIn[1][i]))); }
  template <class F>
  void ExpectChannel(int channel, F&& expected, const char* what) {
    for (int i = 0; i < 64; ++i)
      ASSERT_EQ(Bits(hostOut[channel][i]), Bits(expected(i))) << what << " sample " << i;
  }
  // The 16 bytes at kSilenceOffset are what silent outputs load, so they must stay zero and lie
  // inside the process's data.
  void ExpectSilenceBytes() {
    CSoundProcess* process = out->GetSoundProcess();
    ASSERT_NE(process, nullptr);
    ASSERT_GE(process->GetDataSize(), CInstModMatrix::kSilenceOffset + 16);
    const uint8_t* data = process->GetDataMemory() + CInstModMatrix::kSilenceOffset;
    for (int b = 0; b < 16; ++b) ASSERT_EQ(data[b], 0) << "silence byte " << b;
  }

  CInstModMatrix* matrix = nullptr;
  TextSource* routing = nullptr;
};

TEST_F(MatrixStream, OutputsAreTheSumsOfTheirSourcesAndARoutingChangeFollowsAtOnce) {
  ASSERT_EQ(matrix->GetDestinationRoutes(), (std::vector<std::vector<int32_t>>{{0, 1}, {1}}));
  Compile();
  ASSERT_TRUE(out->IsCodeReady());
  Block(0, 64);
  ExpectChannel(0, [&](int i) { return Sum(i); }, "s0 + s1");
  ExpectChannel(1, [&](int i) { return hostIn[1][i]; }, "s1");
  ExpectSilenceBytes();

  const int32_t builds = out->GetSection().GetBuildCount();
  // After 1,0 only the pair source 1 to output 0 remains; output 1 has no source.
  SetRouting("1,0");
  EXPECT_EQ(out->GetSection().GetBuildCount(), builds + 1) << "one re-link for both outputs";
  // Output 1 is filled with 5.0 first so the zeros it then holds show the silent store ran.
  hostOut[1].fill(5.0f);
  Block(0, 64);
  ExpectChannel(0, [&](int i) { return hostIn[1][i]; }, "s1 alone");
  ExpectChannel(1, [](int) { return 0.0f; }, "an output without sources is silent");
  ExpectSilenceBytes();
}

TEST_F(MatrixStream, TheSumCodeIsLoadAddStoreOnBothTargets) {
  Compile();
  const int32_t s0 = matrix->Inputs()[1]->R2L_GetOffset(synth->NewEventStamp());
  const int32_t s1 = matrix->Inputs()[2]->R2L_GetOffset(synth->NewEventStamp());
  const int32_t o0 = matrix->R2L_GetOffset(synth->NewEventStamp(), 0);
  ASSERT_GE(o0, CSynth::kFirstDataOffset);
  std::vector<uint8_t> code(4096);
  int32_t size = 0;
  matrix->R2L_Compile(synth->NewEventStamp(), 0, code.data(), size, 0);
  // Each instruction is 7 bytes: output 0 loads, adds and stores (21), output 1 only loads and
  // stores (14).
  ASSERT_EQ(size, 21 + 14) << "output 0: load, add, store; output 1: load, store";
  code.resize(21);
  // Builds 0F op 85 disp32: ModRM 85 is xmm0 with an ebp/rbp base and a 32-bit displacement
  // written little-endian; op 28 is the movaps load, 58 addps, 29 the movaps store.
  auto instruction = [](uint8_t op, int32_t offset) {
    std::vector<uint8_t> b{0x0F, op, 0x85};
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(offset) >> (8 * k)));
    return b;
  };
  std::vector<uint8_t> expected;
  for (auto [op, offset] : {std::pair{uint8_t{0x28}, s0}, std::pair{uint8_t{0x58}, s1}, std::pair{uint8_t{0x29}, o0}}) {
    const auto b = instruction(op, offset);
    expected.insert(expected.end(), b.begin(), b.end());
  }
  EXPECT_EQ(code, expected);
  auto hex = [](int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(v));
    return std::string(buf);
  };
  // With no REX prefix the same bytes decode alike in 32- and 64-bit mode, only the base register
  // named differently; the map keys are instruction offsets 0, 7 and 14.
  for (auto [architecture, base] : {std::pair{1, "ebp"}, std::pair{2, "rbp"}}) {
    const std::map<int, std::string> text = asmtest::ObjdumpAll(code, architecture);
    ASSERT_EQ(text.size(), 3u) << architecture;
    EXPECT_EQ(text.at(0), "movaps xmm0,XMMWORD PTR [" + std::string(base) + "+" + hex(s0) + "]");
    EXPECT_EQ(text.at(7), "addps xmm0,XMMWORD PTR [" + std::string(base) + "+" + hex(s1) + "]");
    EXPECT_EQ(text.at(14), "movaps XMMWORD PTR [" + std::string(base) + "+" + hex(o0) + "],xmm0");
  }

  // Stage 1 ends in the silence for outputs without sources: one load from offset 4096, a store
  // per silent output.
  SetRouting("0,0");
  const int32_t o1 = matrix->R2L_GetOffset(synth->NewEventStamp(), 1);
  std::vector<uint8_t> stage1(8192);
  size = 0;
  matrix->R2L_Compile(synth->NewEventStamp(), 1, stage1.data(), size, 0);
  ASSERT_GE(size, 14);
  std::vector<uint8_t> tail(stage1.begin() + size - 14, stage1.begin() + size), silence = instruction(0x28, 4096);
  const auto store = instruction(0x29, o1);
  silence.insert(silence.end(), store.begin(), store.end());
  EXPECT_EQ(tail, silence);
}

TEST_F(MatrixStream, TheCodeNeverPassesTheEndOfABoundedBuffer) {
  Compile();
  std::vector<uint8_t> code(64, 0xCC);
  int32_t size = 0;
  {
    // A 10-byte bound fits the first 7-byte instruction but not the second; the bound reports the
    // overflow while it is in scope.
    CStreamCodeBound bound(code.data(), 10);
    matrix->R2L_Compile(synth->NewEventStamp(), 0, code.data(), size, 0);
    EXPECT_TRUE(bound.Overflowed());
  }
  EXPECT_EQ(size, 7) << "only the first instruction fits";
  // Bytes past the 7 written keep the 0xCC fill, so nothing landed beyond what fit.
  for (size_t b = 7; b < code.size(); ++b) ASSERT_EQ(code[b], 0xCC) << b;
  // A measuring pass (no buffer) counts every instruction.
  size = 0;
  matrix->R2L_Compile(synth->NewEventStamp(), 0, nullptr, size, 0);
  // 35 matches the byte count of the stage-0 code compiled into a real buffer.
  EXPECT_EQ(size, 35);
}

TEST_F(MatrixStream, InitFlagsFollowTheRoutesAndComeBackOnEveryExit) {
  auto* m = static_cast<CInstModMatrix*>(Add(541));
  auto* a = new FlagSource(root);
  auto* b = new FlagSource(root);
  Link(a, 0, m, 1);
  Link(b, 0, m, 2);
  Link(m, 0, new TriggerSink(root, 6), 0);
  Link(m, 1, new TriggerSink(root, 6), 0);
  Link(new TextSource(root, "0,1"), 0, m, 0);
  // Routing 0,1 sends source 0 (a) to output 1 only; output 0 has no source and source 1 (b) feeds
  // nothing, so b counts as unrouted.
  ASSERT_EQ(m->GetDestinationRoutes(), (std::vector<std::vector<int32_t>>{{}, {0}}));
  ASSERT_EQ(m->GetOutType(), 6);
  CSoundProcess process(synth.get(), 4256);

  b->fail = true;
  // b is set to fail, so R2L_InitData throws; the checks then show each source's flag and that the
  // process flag was put back.
  EXPECT_THROW(m->R2L_InitData(synth->NewEventStamp(), &process, 0), std::runtime_error);
  EXPECT_EQ(a->initFlag, 1) << "a routed source keeps the caller's flag";
  EXPECT_EQ(b->initFlag, 0) << "an unrouted one gets it cleared";
  EXPECT_TRUE(process.GetInitFlag()) << "restored after the exception";

  CPolyVoiceSetup setup;
  // InitSound for output 1 also throws through b, yet a, which feeds output 1, is marked routed
  // and so is the setup.
  EXPECT_THROW(m->R2L_InitSound(synth->NewEventStamp(), &setup, 1), std::runtime_error);
  EXPECT_EQ(a->routed, 1) << "source 0 feeds output 1";
  EXPECT_EQ(b->routed, 0);
  EXPECT_TRUE(setup.routed);
  b->fail = false;
  b->soundCalls = 0;
  setup.selectedOnly = true;
  m->R2L_InitSound(synth->NewEventStamp(), &setup, 1);
  EXPECT_EQ(b->soundCalls, 0) << "selected only: unrouted sources are left out";
}

}  // namespace
