// The stream base: layout order and offsets, one emission and initialisation per pass through a
// diamond, generic stream types and their cells, the output-offset message, the error marks.
#include "asm/compiled_code.h"
#include "asm/snippets.h"
#include "dsp/lane_maths.h"
#include "stream_fixture.h"

namespace {

class StreamBase : public StreamEngine {};

int32_t StageSize(CInst* c) { return static_cast<CInstStreamBase*>(c)->GetCode()->GetStageSize(1); }
int32_t OutOffset(CInst* c) { return static_cast<CInstStreamBase*>(c)->GetOutputOffsets().at(0); }

TEST_F(StreamBase, ADiamondIsLaidOutEmittedAndInitialisedOncePerPass) {
  // in -> top (sqrt) -> left (abs, one private cell) and right (inv) -> bottom (add) -> out
  in->AddChannelOutput();
  out->AddChannelInput();
  CInst* top = Add(1137);
  CInst* left = Add(1133);
  CInst* right = Add(1135);
  CInst* bottom = Add(15);
  Link(in, 0, top, 0);
  Link(top, 0, left, 0);
  Link(top, 0, right, 0);
  Link(left, 0, bottom, 0);
  Link(right, 0, bottom, 1);
  Link(bottom, 0, out, 0);
  Compile();
  ASSERT_TRUE(out->IsCodeReady());

  // Outputs first, then what is upstream of each input, then the component's privates.
  EXPECT_EQ(OutOffset(bottom), 12528);
  EXPECT_EQ(OutOffset(left), 12544);
  EXPECT_EQ(OutOffset(top), 12560);
  EXPECT_EQ(OutOffset(in), 12576);
  EXPECT_EQ(static_cast<CInstStreamBase*>(left)->GetCode()->FindVar("mask")->Offset(), 12592);
  EXPECT_EQ(OutOffset(right), 12608);
  EXPECT_EQ(out->GetSoundProcess()->GetDataSize(), 12624);

  // Each component's code once in the block function.
  const int32_t frame = GetBuiltinSnippet(0)->GetStageSize(1) + GetBuiltinSnippet(1)->GetStageSize(1);
  EXPECT_EQ(out->GetSection().GetBlockCodeSize(),
            frame + StageSize(in) + StageSize(top) + StageSize(left) + StageSize(right) + StageSize(bottom));
  // The private cell got its initial value once per lane.
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(out->GetSoundProcess()->LaneWord(12592, lane), 0x7FFFFFFFu);

  hostIn[0].fill(4.0f);
  Block(0, 64);
  EXPECT_EQ(hostOut[0][63], 0.0f);  // |2| + -2

  // A second pass id does the work again: the same layout in a fresh process.
  Compile();
  EXPECT_EQ(OutOffset(right), 12608);
  EXPECT_EQ(out->GetSoundProcess()->LaneWord(12592, 3), 0x7FFFFFFFu);
}

TEST_F(StreamBase, GenericConnectorsTakeTheKindOfTheirConsumer) {
  const struct {
    int declared, consumer, want;
  } table[] = {
      {39, 5, 5},   {39, 6, 6},   {39, 28, 28}, {39, 39, 39}, {39, 2, 39},  {44, 5, 25}, {44, 28, 31},
      {44, 6, 31},  {45, 5, 46},  {45, 47, 47}, {45, 48, 48}, {45, 45, 45}, {6, 5, 6},
  };
  for (auto c : table) EXPECT_EQ(ResolveStreamType(c.declared, c.consumer), c.want) << c.declared << " " << c.consumer;
  EXPECT_EQ(GetStreamCellSize(46), 32);
  EXPECT_EQ(GetStreamCellSize(39), 16);
  EXPECT_EQ(GetStreamCellSize(2), 0);

  // A double maths component under a poly consumer: 46 with a 32-byte cell.
  auto* dbl = static_cast<CInstStreamBase*>(Add(522));
  dbl->R2L_SetInOutType(synth->NewEventStamp(), 5, 0);
  EXPECT_EQ(dbl->Outputs()[0]->GetType(), 46);
  EXPECT_EQ(dbl->Inputs()[1]->GetType(), 46);
  int32_t cursor = 12528;
  dbl->R2L_AllocateOffsets(synth->NewEventStamp(), cursor, 0);
  EXPECT_EQ(cursor, 12528 + 32);

  // A comparison under Mono4: its boolean output becomes 31, its inputs 28.
  auto* lt = static_cast<CInstStreamBase*>(Add(318));
  const int32_t pass = synth->NewEventStamp();
  lt->R2L_SetInOutType(pass, 2, 0);  // not a stream: nothing changes, the pass stays unused
  EXPECT_EQ(lt->Outputs()[0]->GetType(), 44);
  lt->R2L_SetInOutType(pass, 28, 0);
  EXPECT_EQ(lt->Outputs()[0]->GetType(), 31);
  EXPECT_EQ(lt->Inputs()[0]->GetType(), 28);
}

TEST_F(StreamBase, AnOutputIndexOutOfRangeGivesItsMessageAndOffsetZero) {
  CInst* add = Add(15);
  int32_t cursor = 12528;
  add->R2L_AllocateOffsets(synth->NewEventStamp(), cursor, 0);
  EXPECT_EQ(add->R2L_GetOffset(0, 5), 0);
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().text.find("outIndex[=5]>=m_outOffsets.GetSize()[=1]\r\nTypeId=15"), std::string::npos);
}

TEST_F(StreamBase, AStreamLoopWithoutDelayCompilesAndRuns) {
  in->AddChannelOutput();
  out->AddChannelInput();
  CInst* a = Add(15);
  CInst* b = Add(20);
  Link(in, 0, a, 0);
  Link(a, 0, b, 0);
  Link(b, 0, a, 1);  // a feeds b feeds a
  Link(a, 0, out, 0);
  Compile();
  ASSERT_TRUE(out->IsCodeReady());
  hostIn[0].fill(1.0f);
  Block(0, 64);
  EXPECT_TRUE(std::isfinite(hostOut[0][0]));
}

TEST_F(StreamBase, ComponentsOutsideAnEngineHaveNoCodeAndStillWalk) {
  CInstStreamMath loose(15, nullptr, nullptr, 0, 0);
  EXPECT_EQ(loose.GetCode(), nullptr);
  int32_t cursor = 12528;
  loose.R2L_AllocateOffsets(1, cursor, 0);
  EXPECT_EQ(cursor, 12544);  // the output cell is still reserved
}

TEST_F(StreamBase, AnErrorMarksTheParentModuleAgainAfterReinsertion) {
  auto* module = static_cast<CInstCustom*>(root->AddChild(1, 10, 10));
  auto* c = static_cast<CInstStreamBase*>(module->AddChild(15, 1, 1));
  c->SetError();
  EXPECT_TRUE(module->HasError());
  c->RemoveFromSchematic();
  c->InsertIntoSchematic();
  EXPECT_TRUE(module->HasError());
  c->ClearError();
  EXPECT_FALSE(module->HasError());
}

}  // namespace
