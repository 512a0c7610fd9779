// The ramp, the oscillators and the counter in a mono section against their models sample by
// sample, the documented sequences, bad frequencies, a voice start in one poly lane and the
// retired sawtooth ids.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "asm/compiled_code.h"
#include "asm/asm_compiler.h"
#include "dsp/biquad.h"
#include "dsp/delays.h"
#include "dsp/generators.h"
#include "platform/engine_lock.h"
#include "gen_fixture.h"
#include "gen_models.h"
#include "record_bytes.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class Generators : public GenEngine {};

// Lanes 0 and 1 are never reset, so after the model check their outputs are also compared with
// values worked out by hand; lane 3 steps by a negative amount and never reaches the wrap.
TEST_F(Generators, TheRampStepsByHalfItsRateAndRestartsOnceOnARisingReset) {
  CInstStreamBase* ramp = Rig(32);
  Compile();
  ASSERT_TRUE(out->IsCodeReady());
  const float rates[4] = {0.5f, 4.0f, 0.3f, -0.2f};
  genmodel::Ramp model[4];
  std::vector<float> lane0, lane1;
  for (int s = 0; s < 1000; ++s) {
    // The model restarts only on the rising edge at sample 300, so fifty samples of true give one
    // restart; lane 3 also gets a one-sample pulse at 700.
    const bool reset = s >= 300 && s < 350;  // held true: one restart
    const uint32_t resets[4] = {0, 0, Mask(reset), Mask(reset || s == 700)};
    Feed(0, rates);
    Feed(1, resets);
    Step();
    float got[4];
    Read(ramp, 0, got);
    for (int lane = 0; lane < 4; ++lane) {
      const float want = model[lane].Step(rates[lane], resets[lane] != 0);
      // Same accepts equal bit patterns or two NaNs, so lanes that turn into NaN still match their
      // model.
      ASSERT_TRUE(Same(got[lane], want)) << "sample " << s << " lane " << lane << ": " << got[lane] << " vs " << want;
    }
    lane0.push_back(got[0]);
    lane1.push_back(got[1]);
  }
  // Rate 0.5 adds 0.25 per sample; at sample 4 the sum reaches 1.0, fails the below-one test, and
  // drops back to 0.
  const float quarters[] = {0, 0.25f, 0.5f, 0.75f, 0, 0.25f};
  for (int s = 0; s < 6; ++s) EXPECT_EQ(lane0[s], quarters[s]);
  // Rate 4 adds 2 per sample and the wrap takes back only 1, so the outputs are 0, 1, 2, 3, and so
  // on.
  for (int s = 0; s < 6; ++s) EXPECT_EQ(lane1[s], static_cast<float>(s));  // rate 4 outruns the wrap
}

struct OscCase {
  int typeId;
  const char* what;
};

// Four lanes of frequencies and offsets per run; sync edges in lanes 1 and 3, one held true.
template <class T, class Model>
void RunOscillator(GenEngine& e, CInstStreamBase* osc, const T (&freq)[4], const T (&offset)[4], Model (&model)[4],
                   const char* what) {
  // Lanes 0 and 2 never sync. Lane 1's sync is held from 200 to 259, which gives one restart at
  // 200. Lane 3's pulses at 400 and 401 make one edge, and 650 makes another.
  for (int s = 0; s < 1000; ++s) {
    const bool held = s >= 200 && s < 260;
    const uint32_t sync[4] = {0, Mask(held), 0, Mask(s == 400 || s == 401 || s == 650)};
    // Feeder cells 0, 1 and 2 are linked in order to the oscillator's frequency, offset and sync
    // inputs, and they must be written before each Step.
    e.Feed(0, freq);
    e.Feed(1, offset);
    e.Feed(2, sync);
    e.Step();
    T got[4];
    e.Read(osc, 0, got);
    for (int lane = 0; lane < 4; ++lane) {
      // Each lane's model steps once per sample with the same inputs, so its stored phase stays
      // level with the section's.
      const T want = model[lane].Step(freq[lane], offset[lane], sync[lane] != 0);
      ASSERT_TRUE(Same(got[lane], want)) << what << " sample " << s << " lane " << lane << ": " << got[lane]
                                         << " vs " << want;
    }
  }
}

template <class T>
struct Inputs {
  T freq[4];
  T offset[4];
};

// There are three runs per oscillator. The first has ordinary, tiny and negative frequencies. The
// second has infinities, NaN and 1e30, whose conversions give the integer indefinite. The third
// has frequencies above one, near zero, and offsets past one.
template <class T>
const Inputs<T> kOscInputs[] = {
    {{T(0.25), T(1) / T(3000), T(0), T(-0.013)}, {T(0), T(0.25), T(0.1), T(-0.3)}},
    {{T(kInf), T(kNaN), T(1e30), T(-kInf)}, {T(0), T(kNaN), T(1e12), T(-0.5)}},
    {{T(2.5), T(-3.75), T(1e-30), T(0.9999)}, {T(0.5), T(0), T(7.25), T(0)}},
};

// TearDown and SetUp before every run give a new section with zeroed phase, to match the freshly
// built models.
TEST_F(Generators, OscillatorsMatchTheirModelsSampleForSample) {
  struct Case {
    int typeId;
    bool isDouble;
    bool sine;
    WaveShape shape;
  };
  const Case cases[] = {
      {33, false, true, WaveShape::kSawtooth},    {27, false, false, WaveShape::kSawtooth},
      {165, false, false, WaveShape::kTriangle},  {1148, true, true, WaveShape::kSawtooth},
      {1149, true, false, WaveShape::kSawtooth},  {1150, true, false, WaveShape::kTriangle},
  };
  for (const Case& c : cases) {
    // The float count is used for both precisions, since both instantiations come from the same
    // three-row initializer.
    for (size_t run = 0; run < std::size(kOscInputs<float>); ++run) {
      TearDown();
      SetUp();
      CInstStreamBase* osc = Rig(c.typeId);
      Compile();
      ASSERT_TRUE(out->IsCodeReady()) << c.typeId;
      ASSERT_FALSE(osc->GetCode()->Failed()) << c.typeId;
      const std::string what = std::to_string(c.typeId) + " run " + std::to_string(run);
      if (!c.isDouble) {
        const Inputs<float>& in = kOscInputs<float>[run];
        if (c.sine) {
          genmodel::Sine<float> m[4];
          RunOscillator(*this, osc, in.freq, in.offset, m, what.c_str());
        } else {
          const float* table = c.shape == WaveShape::kSawtooth ? GetSawTable() : GetTriangleTable();
          // Every lane shares the table but keeps its own phase.
          genmodel::BandLimited<float> m[4] = {{table}, {table}, {table}, {table}};
          RunOscillator(*this, osc, in.freq, in.offset, m, what.c_str());
        }
      } else {
        const Inputs<double>& in = kOscInputs<double>[run];
        if (c.sine) {
          genmodel::Sine<double> m[4];
          RunOscillator(*this, osc, in.freq, in.offset, m, what.c_str());
        } else {
          const double* table = c.shape == WaveShape::kSawtooth ? GetSawTableDouble() : GetTriangleTableDouble();
          genmodel::BandLimited<double> m[4] = {{table}, {table}, {table}, {table}};
          RunOscillator(*this, osc, in.freq, in.offset, m, what.c_str());
        }
      }
    }
  }
}

// With frequency 0 the phase stays at 0, so the index is Round(0.25 * 65536) = 16384, a quarter of
// the way through the table, and the result must be exactly 1.
TEST_F(Generators, ASineAtFrequencyZeroAndOffsetAQuarterIsOneEverySample) {
  CInstStreamBase* osc = Rig(33);
  Compile();
  const float freq[4] = {0, 0, 0, 0}, offset[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  for (int s = 0; s < 8; ++s) {
    Feed(0, freq);
    Feed(1, offset);
    Step();
    float got[4];
    Read(osc, 0, got);
    for (float v : got) ASSERT_EQ(v, 1.0f);
  }
}

TEST_F(Generators, TheBandLimitedRowComesFromTheFrequencysReciprocal) {
  // Exact in double; the minimum clamps to the last row.
  EXPECT_EQ(genmodel::BandLimited<double>::Row(0.25), 4);
  // 1/0 is infinity; Min keeps 1023, and the mask leaves it at 1023.
  EXPECT_EQ(genmodel::BandLimited<double>::Row(0.0), 1023);
  // 1/(1/3000) is about 3000, which is clamped to 1023.
  EXPECT_EQ(genmodel::BandLimited<double>::Row(1.0 / 3000), 1023);
  // The float row comes from the reciprocal estimate, which can fall just below 4 and truncate to
  // 3.
  EXPECT_GE(genmodel::BandLimited<float>::Row(0.25f), 3);
  EXPECT_LE(genmodel::BandLimited<float>::Row(0.25f), 4);
}

TEST_F(Generators, TheCounterCountsSamplesAndATriggerRestartsItInEveryLane) {
  // Ids 343 and 1144 are the float and double counters. The lambda reads output 0 in its own width
  // and widens it to double for comparison.
  for (int typeId : {343, 1144}) {
    TearDown();
    SetUp();
    auto* counter = static_cast<CInstStreamCounterBase*>(Rig(typeId));
    Compile();
    ASSERT_TRUE(out->IsCodeReady());
    auto lane = [&](int i) {
      if (typeId == 343) {
        float v[4];
        Read(counter, 0, v);
        return static_cast<double>(v[i]);
      }
      double v[4];
      Read(counter, 0, v);
      return v[i];
    };
    // The value read after the n-th step, counted from 0, is n, so the first step shows 0.
    for (int s = 0; s < 5; ++s) {
      Step();
      for (int i = 0; i < 4; ++i) ASSERT_EQ(lane(i), s) << typeId;
    }
    // A trigger on input 0 restarts all four lanes, and the next sample reads 0.
    counter->L2R_TriggerId(synth->NewEventStamp(), 0);
    Step();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lane(i), 0) << typeId;
    counter->L2R_TriggerId(synth->NewEventStamp(), 1);  // no such input: nothing
    Step();
    // The count goes on from the restart, so it reads 1.
    EXPECT_EQ(lane(0), 1) << typeId;
    // The block is the component's: a new compile does not restart it.
    Compile();
    Step();
    EXPECT_EQ(lane(0), 2) << typeId;
  }
}

// A ramp is fed by the poly start's output 0 in four lanes and leaves through a poly-to-mono end.
// Its reset input is left unlinked, so each model step passes false.
TEST_F(Generators, AVoiceStartedInOneLaneRestartsOnlyThatLanesPhase) {
  auto* ramp = Add(32);
  auto* end = static_cast<CInstStreamPolyToMonoBase*>(Add(1173));
  Link(start, 0, ramp, 0);
  Link(ramp, 0, end, 0);
  Link(end, 0, out, 0);
  Compile();
  ASSERT_TRUE(end->IsPolyCodeBuilt());
  CSoundProcess* p = start->StartProcess({60, 64, 67, 72});
  // The model reads each lane's rate from the process memory at start's output 0, so it uses
  // exactly the value the ramp sees.
  const int32_t f = start->R2L_GetOffset(0, 0);
  genmodel::Ramp model[4];
  auto check = [&](int s) {
    const std::array<float, 4> got = Sample(end);
    for (int lane = 0; lane < 4; ++lane) {
      const float want = model[lane].Step(p->LaneFloat(f, lane), false);
      ASSERT_EQ(Bits(got[lane]), Bits(want)) << "sample " << s << " lane " << lane;
    }
  };
  for (int s = 0; s < 50; ++s) check(s);
  for (IPolyStreamEndPoint* e : start->endPoints) {
    // Every end point of the start both starts the voice and initialises lane 2, which clears only
    // that lane's ramp state.
    e->StartVoice(synth->NewEventStamp(), p, 2);
    e->InitLane(synth->NewEventStamp(), p, 2);
  }
  // A fresh model for lane 2 mirrors that restart, while lanes 0, 1 and 3 keep their phase.
  model[2] = genmodel::Ramp{};
  for (int s = 50; s < 100; ++s) check(s);
}

TEST_F(Generators, RetiredSawtoothIdsLoadAndSaveAsTwentySeven) {
  for (int id : {27, 72, 157, 196}) {
    auto* module = static_cast<CInstCustom*>(Add(1));
    // A contents record of version 157 with one sawtooth stored under the id and no links.
    Rec stored;
    // The record holds a byte of 1, the 16-bit id, two 16-bit values 30 and 40, an empty string,
    // and a zero 16-bit link count.
    stored.u8(1).u16(static_cast<unsigned>(id)).u16(30).u16(40).str("").u16(0);
    ReadAll(stored.b, [&](CArchive& ar) { module->GetContents().Load(ar, 157); });
    ASSERT_EQ(module->GetContents().GetChildCount(), 1u) << id;
    CInst* saw = module->GetContents().GetChildren()[0];
    EXPECT_NE(dynamic_cast<CInstStreamOscSaw*>(saw), nullptr) << id;
    EXPECT_EQ(saw->GetTypeId(), 27) << id;
    const Bytes saved = WriteAll([&](CArchive& ar) { module->GetContents().Save(ar); });
    ASSERT_GE(saved.size(), 3u);
    // The saved id sits in the same place as the stored one, bytes 1 and 2, low byte first.
    EXPECT_EQ(saved[1] | saved[2] << 8, 27) << id;
  }
}

// Each named template must be non-empty and must assemble without failure for targets 1 and 2,
// with some code in stages 1 to 3 together.
TEST(GenTemplates, EveryTemplateAssemblesForBothTargets) {
  const char* generators[] = {"CInstStreamRamp", "CInstStreamOscSine", "CInstStreamOscSineDouble",
                              "CInstStreamOscSaw", "CInstStreamOscSawDouble", "CInstStreamOscTriangle",
                              "CInstStreamOscTriangleDouble", "CInstStreamCounter", "CInstStreamCounterDouble"};
  const char* filters[] = {"CInstStreamBiquadCoefs", "CInstStreamBiquadCoefsDouble", "CInstStreamBiquad",
                           "CInstStreamBiquadDouble"};
  const char* delays[] = {"CInstStreamDelaySample", "CInstStreamDelaySampleDouble", "CInstStreamDelay",
                          "CInstStreamDelayDouble"};
  std::vector<std::pair<std::string, std::string>> texts;
  for (const char* n : generators) texts.emplace_back(n, GenTemplate(n));
  for (const char* n : filters) texts.emplace_back(n, GenTemplate(n));
  for (const char* n : delays) texts.emplace_back(n, GenTemplate(n));
  // The engine lock is taken only after every template text has been gathered, and it is held
  // while everything is assembled.
  CEngineLock lock;
  for (const auto& [name, text] : texts)
    for (int target : {1, 2}) {
      ASSERT_FALSE(text.empty()) << name;
      auto code = CAsmCompiler::Compile(text, target);
      EXPECT_FALSE(code->Failed()) << name << " target " << target;
      EXPECT_GT(code->GetStageSize(1) + code->GetStageSize(2) + code->GetStageSize(3), 0) << name << " target " << target;
    }
  // A name that has no generated template gives an empty text.
  EXPECT_TRUE(GenTemplate("CInstStreamMath").empty());
}

}  // namespace
