// Stream members over a bus in running code, through CSynth::ProcessHostBlock: the members reach
// the bus end's outputs bit for bit by name, and the bus end's code is the read and store snippet
// pair bound to the source's slot and its own; float and double members side by side.
#include <bit>
#include <cstring>

#include "asm/compiled_code.h"
#include "asm/snippets.h"
#include "prims/bus.h"
#include "prims/route_components.h"
#include "stream_fixture.h"
#include "test_sources.h"

namespace {

class BusStream : public StreamEngine {
 protected:
  void SetUp() override {
    StreamEngine::SetUp();
    ComponentFactory::AddRegistrar(&RegisterRoutingComponentCreators);
    for (int i = 0; i < 64; ++i) {
      hostIn[0][i] = 0.5f * static_cast<float>(i) - 7.0f;
      hostIn[1][i] = 1e-39f * static_cast<float>(i + 1) + static_cast<float>(i & 3);
    }
    in->AddChannelOutput();
    in->AddChannelOutput();
    out->AddChannelInput();
    out->AddChannelInput();
    group = static_cast<CInstBusGroup*>(Add(134));
    end = static_cast<CInstBusEnd*>(Add(200));
    // The group carries the host inputs as L and R; the end offers them the other way round.
    Link(new TextSource(root, "L, R"), 0, group, 0);
    Link(in, 0, group, 1);
    Link(in, 1, group, 2);
    Link(group, 0, end, 1);
    endNames = new TextSource(root, "R,L");
    Link(endNames, 0, end, 0);
    Link(end, 0, out, 0);
    Link(end, 1, out, 1);
  }
  static uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

  CInstBusGroup* group = nullptr;
  CInstBusEnd* end = nullptr;
  TextSource* endNames = nullptr;
};

TEST_F(BusStream, MembersReachTheEndsOutputsBitForBitByName) {
  ASSERT_EQ(end->GetOutputCount(), 2u);
  EXPECT_EQ(end->Outputs()[0]->GetLabelText(), "R");
  Compile();
  ASSERT_TRUE(out->IsCodeReady());
  hostOut[0].fill(9.0f);
  hostOut[1].fill(9.0f);
  Block(0, 64);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(Bits(hostOut[0][i]), Bits(hostIn[1][i])) << "R at sample " << i;
    ASSERT_EQ(Bits(hostOut[1][i]), Bits(hostIn[0][i])) << "L at sample " << i;
  }
}

TEST_F(BusStream, TheEndsCodeIsTheSnippetPairBoundToBothSlots) {
  Compile();
  const int32_t source = group->Inputs()[2]->R2L_GetOffset(synth->NewEventStamp());
  const int32_t own = end->R2L_GetOffset(synth->NewEventStamp(), 0);
  EXPECT_EQ(own, end->GetTempOffset() + 32);
  EXPECT_EQ(end->R2L_GetOffset(synth->NewEventStamp(), 1), end->GetTempOffset() + 64);
  EXPECT_EQ(end->R2L_GetOffset(synth->NewEventStamp(), 2), 0) << "no member";
  for (int stage = 0; stage < 4; ++stage) {
    std::vector<uint8_t> expected(256), code(4096);
    int32_t expectedSize = 0, size = 0;
    for (auto [number, io] : {std::pair{10, source}, std::pair{30, own}}) {
      auto snippet = GetBuiltinSnippetClone(number);
      ASSERT_TRUE(snippet);
      snippet->BindVarOffset("io", io);
      snippet->BindVarOffset("tmp", end->GetTempOffset());
      expectedSize += snippet->CopyStageCode(expected.data() + expectedSize, stage);
    }
    end->R2L_Compile(synth->NewEventStamp(), stage, code.data(), size, 0);
    // The member's own code (the host input's) comes first.
    ASSERT_GE(size, expectedSize) << "stage " << stage;
    EXPECT_EQ(std::memcmp(code.data() + size - expectedSize, expected.data(), static_cast<size_t>(expectedSize)), 0)
        << "stage " << stage;
  }
}

TEST_F(BusStream, ANameChangeRecompilesAndTheCodeFollows) {
  Compile();
  endNames->text = "L,R";
  end->L2R_TriggerId(synth->NewEventStamp(), 0);
  ASSERT_TRUE(out->IsCodeReady());
  Block(0, 64);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(Bits(hostOut[0][i]), Bits(hostIn[0][i])) << "L at sample " << i;
}

// A float and a double member together: the host inputs as F and, widened by the to-double
// component, as D; the end offers D (back to float) and F. Each end slot holds its source's
// bytes (16 for the float member, 32 for the double one) after every sample.
class BusDoubleStream : public StreamEngine {
 protected:
  void SetUp() override {
    StreamEngine::SetUp();
    ComponentFactory::AddRegistrar(&RegisterRoutingComponentCreators);
    for (int i = 0; i < 64; ++i) {
      hostIn[0][i] = 0.25f * static_cast<float>(i) - 3.0f;
      hostIn[1][i] = 1.0f / static_cast<float>(i + 3);
    }
    in->AddChannelOutput();
    in->AddChannelOutput();
    out->AddChannelInput();
    out->AddChannelInput();
    group = static_cast<CInstBusGroup*>(Add(134));
    end = static_cast<CInstBusEnd*>(Add(200));
    toDouble = Add(520);
    CInst* toFloat = Add(521);
    Link(new TextSource(root, "F, D"), 0, group, 0);
    Link(in, 0, group, 1);
    Link(in, 1, toDouble, 0);
    Link(toDouble, 0, group, 2);
    Link(group, 0, end, 1);
    Link(new TextSource(root, "D,F"), 0, end, 0);
    Link(end, 0, toFloat, 0);
    Link(toFloat, 0, out, 0);
    Link(end, 1, out, 1);
  }
  CInstBusGroup* group = nullptr;
  CInstBusEnd* end = nullptr;
  CInst* toDouble = nullptr;
};

TEST_F(BusDoubleStream, FloatAndDoubleMembersReachTheEndsSlotsBitForBit) {
  Compile();
  ASSERT_TRUE(out->IsCodeReady());
  ASSERT_EQ(end->GetOutputCount(), 2u);
  EXPECT_EQ(end->Outputs()[0]->GetType(), group->Inputs()[2]->GetType());
  const int32_t pass = synth->NewEventStamp();
  const int32_t doubleSource = group->Inputs()[2]->R2L_GetOffset(pass);
  const int32_t floatSource = group->Inputs()[1]->R2L_GetOffset(pass);
  const int32_t doubleSlot = end->R2L_GetOffset(pass, 0);
  const int32_t floatSlot = end->R2L_GetOffset(pass, 1);
  EXPECT_EQ(doubleSlot, end->GetTempOffset() + 32);
  EXPECT_EQ(floatSlot, end->GetTempOffset() + 64);
  ASSERT_GT(doubleSource, 0);
  ASSERT_GT(floatSource, 0);
  for (int i = 0; i < 64; ++i) {
    Block(i, 1);
    const uint8_t* memory = out->GetSoundProcess()->GetDataMemory();
    double lanes[4];
    std::memcpy(lanes, memory + doubleSlot, 32);
    ASSERT_EQ(lanes[3], static_cast<double>(hostIn[1][i])) << "sample " << i;
    ASSERT_EQ(std::memcmp(memory + doubleSlot, memory + doubleSource, 32), 0) << "D at sample " << i;
    ASSERT_EQ(std::memcmp(memory + floatSlot, memory + floatSource, 16), 0) << "F at sample " << i;
    ASSERT_EQ(std::bit_cast<uint32_t>(hostOut[0][i]), std::bit_cast<uint32_t>(hostIn[1][i])) << "D at sample " << i;
    ASSERT_EQ(std::bit_cast<uint32_t>(hostOut[1][i]), std::bit_cast<uint32_t>(hostIn[0][i])) << "F at sample " << i;
  }
}

}  // namespace
