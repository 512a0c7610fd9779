// The float and float-array end points in the main output section: what a trigger sends, and the
// recorder's window of the last samples.
#include "dsp/stream_end_points.h"
#include "stream_fixture.h"

namespace {

class EndPoints : public StreamEngine {};

TEST_F(EndPoints, TheFloatEndPointSendsOncePerChangeAndAlwaysForNaN) {
  in->AddChannelOutput();
  out->AddChannelInput();
  Link(in, 0, out, 0);
  auto* toFloat = static_cast<CInstStreamToFloat*>(Add(227));
  auto* sink = new TriggerSink(root, kFloat);
  Link(in, 0, toFloat, 0);
  Link(toFloat, 0, sink, 0);
  Compile();
  // Linking already sent once, so the count is reset before the triggers under test.
  sink->triggers = 0;  // linking triggered it
  // Each call takes a new event stamp.
  auto trigger = [&](int input) { toFloat->L2R_TriggerId(synth->NewEventStamp(), static_cast<int16_t>(input)); };

  trigger(1);  // nothing sent yet: 0 goes out
  EXPECT_EQ(sink->triggers, 1);
  trigger(1);
  EXPECT_EQ(sink->triggers, 1);
  hostIn[0].fill(0.5f);
  // After a block of 0.5, triggers on input 0 and then input 1 add one send only, since the value
  // changed once: the count goes from 1 to 2.
  Block(0, 64);
  trigger(0);  // the stream input triggers as well
  trigger(1);
  EXPECT_EQ(sink->triggers, 2);
  EXPECT_EQ(toFloat->R2L_GetFloat(0, 0), 0.5f);
  hostIn[0].fill(std::numeric_limits<float>::quiet_NaN());
  Block(0, 64);
  // NaN is never taken as unchanged, so two triggers in a row both send and the count goes from 2
  // to 4.
  trigger(1);
  trigger(1);
  EXPECT_EQ(sink->triggers, 4);
}

TEST_F(EndPoints, TheRecorderDeliversTheLastCountSamplesOldestFirst) {
  in->AddChannelOutput();
  auto* recorder = static_cast<CInstStreamToFloatArray*>(Add(233));
  auto* count = new ValueSource(root, kInt, 3);
  auto* sink = new TriggerSink(root, 23);
  Link(in, 0, recorder, 0);
  Link(count, 0, recorder, 1);
  Link(recorder, 0, sink, 0);
  Compile();
  sink->triggers = 0;  // linking triggered it
  // A trigger on input 1 takes the count from the source: the sample count reads 3 afterwards.
  recorder->L2R_TriggerId(synth->NewEventStamp(), 1);
  EXPECT_EQ(recorder->GetSampleCount(), 3);
  for (int i = 0; i < 5; ++i) hostIn[0][i] = static_cast<float>(i + 1);
  // Five samples, 1 to 5, pass through. The trigger on input 2 sends once, and the array holds the
  // last three, oldest first: {3, 4, 5}.
  Block(0, 5);
  recorder->L2R_TriggerId(synth->NewEventStamp(), 2);
  EXPECT_EQ(sink->triggers, 1);
  EXPECT_EQ(*recorder->R2L_GetFloatArray(0, 0), (CFloatArray{3.0f, 4.0f, 5.0f}));

  // The count is bounded: 0 gives 1 element, 100000 gives 44100.
  count->value = 0;
  recorder->L2R_TriggerId(synth->NewEventStamp(), 1);
  EXPECT_EQ(recorder->R2L_GetFloatArray(0, 0)->size(), 1u);
  count->value = 100000;
  recorder->L2R_TriggerId(synth->NewEventStamp(), 1);
  EXPECT_EQ(recorder->R2L_GetFloatArray(0, 0)->size(), 44100u);
}

TEST_F(EndPoints, EightChannelsRecordSideBySideAndSendInIndexOrder) {
  for (int i = 0; i < 2; ++i) in->AddChannelOutput();
  auto* recorder = static_cast<CInstStreamToFloatArray*>(Add(555));
  ASSERT_EQ(recorder->GetChannelCount(), 8);
  auto* count = new ValueSource(root, kInt, 4);
  Link(count, 0, recorder, 8);
  // Channel c records host input c % 2, so even channels see 0 to 5 and odd ones 0 to -5. The
  // count arrives on input 8.
  for (int c = 0; c < 8; ++c) Link(in, c % 2, recorder, c);
  std::vector<TriggerSink*> sinks;
  for (int c = 0; c < 8; ++c) {
    sinks.push_back(new TriggerSink(root, 23));
    Link(recorder, c, sinks.back(), 0);
  }
  Compile();
  for (TriggerSink* s : sinks) s->triggers = 0;  // linking triggered them
  // Trigger 8 takes the count of 4.
  recorder->L2R_TriggerId(synth->NewEventStamp(), 8);
  for (int i = 0; i < 6; ++i) {
    hostIn[0][i] = static_cast<float>(i);
    hostIn[1][i] = static_cast<float>(-i);
  }
  Block(0, 6);
  const int32_t stamp = synth->NewEventStamp();
  // Trigger 9 sends all eight arrays. Each holds the last four of six samples, 2 to 5 with its
  // channel's sign, and each sink gets exactly one send.
  recorder->L2R_TriggerId(stamp, 9);
  for (int c = 0; c < 8; ++c) {
    const float sign = c % 2 ? -1.0f : 1.0f;
    EXPECT_EQ(*recorder->R2L_GetFloatArray(0, static_cast<int16_t>(c)),
              (CFloatArray{2 * sign, 3 * sign, 4 * sign, 5 * sign}))
        << c;
    EXPECT_EQ(sinks[static_cast<size_t>(c)]->triggers, 1);
  }
}

TEST_F(EndPoints, AnEndPointThatGoesLeavesTheSectionsCode) {
  in->AddChannelOutput();
  auto* toFloat = static_cast<CInstStreamToFloat*>(Add(227));
  Link(in, 0, toFloat, 0);
  Compile();
  // The block code size with the end point compiled in, compared after it is removed and deleted.
  const int32_t withIt = out->GetSection().GetBlockCodeSize();
  root->GetContents().RemoveChild(toFloat);
  delete toFloat;
  // Deleting the component shrinks the section's block code with no further Compile call.
  EXPECT_LT(out->GetSection().GetBlockCodeSize(), withIt);
  hostIn[0].fill(1.0f);
  Block(0, 64);  // nothing writes into the component that went
}

}  // namespace
