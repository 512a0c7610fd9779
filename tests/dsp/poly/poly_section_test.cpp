// Poly sections: a DSP code section rendered lane by lane through the host block, the lane
// reductions of the end points, voice start in one lane, the note table, the process table bound
// and the poly impulse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "asm/compiled_code.h"
#include "asm/wave_tables.h"
#include "poly_fixture.h"

namespace {

// The note table as the engine defines it: 440 at note 69, each step a twelfth root of two taken
// in double precision from the previous entry and stored as float.
float NoteFrequency(int note) {
  // Steps out from note 69 one semitone at a time and rounds to float after each step. Rounding
  // errors therefore build up as in a table made entry by entry, and note 69 returns 440 with no
  // step.
  const double step = std::pow(2.0, 1.0 / 12.0);
  float value = 440.0f;
  if (note >= 69)
    for (int n = 70; n <= note; ++n) value = static_cast<float>(static_cast<double>(value) * step);
  else
    for (int n = 68; n >= note; --n) value = static_cast<float>(static_cast<double>(value) / step);
  return value;
}
// Divides the frequency by half of 44100, so note 69 gives 440 / 22050.
float LaneFrequency(int note) { return NoteFrequency(note) / (44100.0f * 0.5f); }

// sin1 as the table lookup: the phase in turns scaled to 65536 entries, truncated, wrapped.
float TableSine(float phase) {
  // The mask wraps any phase past one turn: a phase of 1.25 gives 81920 & 65535 = 16384.
  const auto index = static_cast<int32_t>(phase * 65536.0f) & 65535;
  return GetSineTable()[index];
}

TEST_F(PolyEngine, ADspCodeSineRendersEachLaneFromItsOwnPhase) {
  auto* code = Code("polyin f; polyout y; float p; y = sin1(p); p = p + f;");
  ASSERT_EQ(code->Inputs().size(), 1u);
  ASSERT_EQ(code->Outputs().size(), 2u);
  auto* end = Section(1173, code);
  Compile();
  ASSERT_TRUE(end->IsPolyCodeBuilt());
  const std::array<int, 4> notes = {60, 64, 67, 72};
  start->StartProcess(notes);
  // Every lane starts at phase 0. After each sample its phase grows by its own lane frequency in
  // float, as p = p + f does in the code.
  std::array<float, 4> phase{};
  for (int sample = 0; sample < 200; ++sample) {
    const std::array<float, 4> got = Sample(end);
    for (int lane = 0; lane < 4; ++lane) {
      const float expected = TableSine(phase[lane]);
      // The comparison is bit for bit, so the rendered sine must come from the very same table
      // entry.
      ASSERT_EQ(std::bit_cast<uint32_t>(got[lane]), std::bit_cast<uint32_t>(expected))
          << "sample " << sample << " lane " << lane;
      phase[lane] = phase[lane] + LaneFrequency(notes[lane]);
    }
  }
}

struct ReductionCase {
  const char* name;
  int endPoint;
  const char* text;
  std::vector<std::array<int, 4>> processes;  // notes per lane, -1 for a dead lane
  std::array<float, 4> expected;
};

float F(int note) { return LaneFrequency(note); }
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST_F(PolyEngine, EndPointsReduceTheLiveLanesOfEveryProcess) {
  // The plain sum end point adds the live lanes of both processes, eight values, into every output
  // lane.
  const float sum2 = F(60) + F(61) + F(62) + F(63) + F(70) + F(71) + F(72) + F(73);
  const ReductionCase cases[] = {
      {"packed sum", 1173, "polyin f; polyout y; y = f;", {{60, 61, 62, 63}, {70, 71, 72, 73}},
       {F(60) + F(70), F(61) + F(71), F(62) + F(72), F(63) + F(73)}},
      {"sum", 8, "polyin f; polyout y; y = f;", {{60, 61, 62, 63}, {70, 71, 72, 73}}, {sum2, sum2, sum2, sum2}},
      // The dead lane holds the largest value (0 - f of note 1) yet does not count.
      {"maximum, negative", 1113, "polyin f; polyout y; y = 0 - f;", {{60, 64, 67, -1}},
       {-F(60), -F(60), -F(60), -F(60)}},
      {"minimum", 1112, "polyin f; polyout y; y = f;", {{60, 64, 67, -1}}, {F(60), F(60), F(60), F(60)}},
      {"sum, no process", 8, "polyin f; polyout y; y = f;", {}, {0, 0, 0, 0}},
      {"maximum, no process", 1113, "polyin f; polyout y; y = f;", {}, {-kInf, -kInf, -kInf, -kInf}},
      {"minimum, no process", 1174, "polyin f; polyout y; y = f;", {}, {kInf, kInf, kInf, kInf}},
  };
  for (const ReductionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case tears the fixture down and builds it again, so every end point type is compiled on
    // a fresh engine.
    TearDown();
    SetUp();
    auto* end = Section(c.endPoint, Code(c.text));
    Compile();
    for (const auto& notes : c.processes) start->StartProcess(notes);
    const std::array<float, 4> got = Sample(end);
    for (int lane = 0; lane < 4; ++lane) EXPECT_FLOAT_EQ(got[lane], c.expected[lane]) << lane;
  }
}

TEST_F(PolyEngine, TheSelectorPicksOneProcessAndOutOfRangePicksNone) {
  struct Case {
    const char* selector;
    int process;  // -1: none
  } cases[] = {{"1.6", 2}, {"0", 0}, {"7", -1}, {"-1", -1}};
  const std::vector<std::array<int, 4>> processes = {{60, 61, 62, 63}, {64, 65, 66, 67}, {68, 69, 70, 71}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    TearDown();
    SetUp();
    auto* end = Section(1177, Code("polyin f; polyout y; y = f;"));
    auto* selector = Code(std::string("monoout s; s = ") + c.selector + ";");
    Link(selector, 1, end, 1);
    Compile();
    for (const auto& notes : processes) start->StartProcess(notes);
    // The first sample is rendered and dropped; only the second is checked.
    Sample(end);
    const std::array<float, 4> got = Sample(end);
    for (int lane = 0; lane < 4; ++lane)
      EXPECT_FLOAT_EQ(got[lane], c.process < 0 ? 0.0f : F(processes[static_cast<size_t>(c.process)][lane]));
  }
}

TEST(PolyHop, TheHopCountIsTheNextPowerOfTwoUpTo4096) {
  const std::pair<int, int> cases[] = {{-3, 1}, {0, 1}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {5000, 4096}};
  // HopMask returns the count minus one: 5 gives mask 7, so the section runs every 8 samples.
  // Values of 0 or less give 0, and 5000 is capped at 4095.
  for (auto [n, every] : cases) EXPECT_EQ(CInstStreamPolyToMonoHop::HopMask(n) + 1, every) << n;
}

TEST_F(PolyEngine, TheHopSectionRunsOnMultiplesOfItsCountOnly) {
  // A hop count of 3 rounds up to 4.
  auto* hop = new ValueSource(root, kInt, 3.0f);
  auto* end = Section(1165, Code("polyin f; polyout y; float c; c = c + 1; y = c;"));
  Link(hop, 0, end, 1);
  end->ReLinkStreamInputs();
  Compile();
  start->StartProcess({60, -1, -1, -1});
  std::vector<float> seen;
  // Lane 0 is read after each of nine samples.
  for (int i = 0; i < 9; ++i) seen.push_back(Sample(end)[0]);
  // The section ran on samples 0, 4 and 8 only: the output holds its value in between.
  EXPECT_EQ(seen, (std::vector<float>{1, 1, 1, 1, 2, 2, 2, 2, 3}));
}

TEST_F(PolyEngine, AVoiceStartInitialisesItsLaneOnlyInFloatAndDoubleCells) {
  auto* code = Code("polyin f; polyout y; float a; double d; stage(0) { a = 5; d = 7; } y = a;");
  auto* end = Section(8, code);
  Compile();
  CSoundProcess* p = start->StartProcess({60, 61, 62, 63});
  const int32_t a = code->GetCode()->FindVar("a")->Offset();
  const int32_t d = code->GetCode()->FindVar("d")->Offset();
  uint8_t* data = p->GetDataMemory();
  const float floats[4] = {1, 2, 3, 4};
  const double doubles[4] = {10, 20, 30, 40};
  std::memcpy(data + a, floats, 16);
  // A double takes 8 bytes per lane, so four lanes are 32 bytes.
  std::memcpy(data + d, doubles, 32);
  // Runs the stage(0) assignments for lane 2 only. a[2] becomes 5 and d[2] becomes 7, and the
  // other lanes keep the values written above.
  end->InitLane(synth->NewEventStamp(), p, 2);
  float af[4];
  double dd[4];
  std::memcpy(af, data + a, 16);
  std::memcpy(dd, data + d, 32);
  EXPECT_EQ((std::array<float, 4>{af[0], af[1], af[2], af[3]}), (std::array<float, 4>{1, 2, 5, 4}));
  EXPECT_EQ((std::array<double, 4>{dd[0], dd[1], dd[2], dd[3]}), (std::array<double, 4>{10, 20, 7, 40}));
}

TEST_F(PolyEngine, LaneValuesUseTheNoteTableAndClampNotesPastIt) {
  auto* code = Code("polyin f; polyout y; y = f;");
  Section(8, code);
  Compile();
  const int32_t f = start->R2L_GetOffset(0, 0);
  // Note 200 lies past the table and gives the same value as note 127.
  const std::pair<int, float> cases[] = {{0, 8.1757989f}, {69, 440.0f}, {127, 12543.854f}, {200, 12543.854f}};
  for (auto [note, hz] : cases) {
    CSoundProcess* p = start->StartProcess({note, -1, -1, -1});
    // The lane value times 22050 gives back hertz, within a relative error of 1e-5.
    EXPECT_NEAR(p->LaneFloat(f, 0) * 22050.0f, hz, hz * 1e-5f) << note;
    // Bit-exact against the step-by-step table, with the note clamped to 127.
    EXPECT_EQ(std::bit_cast<uint32_t>(p->LaneFloat(f, 0)), std::bit_cast<uint32_t>(LaneFrequency(std::min(note, 127))));
  }
  EXPECT_EQ(GetNoteFrequencyTable()[69], 440.0f);
}

TEST_F(PolyEngine, TheProcessTableHoldsAtMostOneThousandProcesses) {
  auto* end = Section(8, Code("polyin f; polyout y; y = f;"));
  Compile();
  // 1001 processes are started, one more than the limit.
  for (int i = 0; i < CInstStreamPolyToMonoBase::kMaxProcesses + 1; ++i) start->StartProcess({60, -1, -1, -1});
  EXPECT_EQ(end->GetListedProcessCount(), 1001u);
  // All 1001 are listed, but only 1000 count, and the limit is reported exactly once.
  EXPECT_EQ(end->GetProcessCount(), 1000);
  int reports = 0;
  for (const std::string& line : plat::RecordedDebugOutput())
    if (line.find("at most 1000 sound processes") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 1);
  Sample(end);
}

TEST_F(PolyEngine, TheImpulseIsOneOnTheFirstSampleOfItsLaneOnly) {
  auto* impulse = Add(36);
  auto* end = static_cast<CInstStreamPolyToMonoBase*>(Add(1173));
  Link(impulse, 0, end, 0);
  Link(end, 0, out, 0);
  Compile();
  auto* trigger = static_cast<CInstStreamPolyImpulse*>(impulse);
  trigger->L2R_TriggerId(synth->NewEventStamp(), 0);
  trigger->L2R_TriggerId(synth->NewEventStamp(), 0);  // a second trigger while it runs does nothing
  ASSERT_EQ(trigger->GetProcesses().size(), 1u);
  EXPECT_GE(trigger->GetProcesses()[0]->GetDataSize(), CInstStreamPolyImpulse::kProcessSize);
  // Only the triggered lane 0 reads 1, and only on the first sample; the three samples after it
  // are all 0.
  EXPECT_EQ(Sample(end), (std::array<float, 4>{1, 0, 0, 0}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Sample(end), (std::array<float, 4>{0, 0, 0, 0}));
}

}  // namespace
