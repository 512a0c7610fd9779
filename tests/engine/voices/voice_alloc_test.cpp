// A note-on into a sound process that has a free lane, as the audio thread runs it when the
// note's event fires and from the host's MIDI input: counted by the shared allocation counter,
// it allocates nothing. (A test binary of its own, linked with the counting allocation functions.)
#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "voices_fixture.h"

namespace {

TEST_F(VoicesEngine, ANoteOnIntoAnExistingProcessAllocatesNothing) {
  Note(0x90, 60);  // the first note makes the process
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  Block(0, 16);
  for (int note : {64, 67, 72}) {
    EXPECT_EQ(CountAllocations([&] {
                Note(0x90, note);
                Block(16, 16);
              }),
              0u)
        << "note " << note;
  }
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  EXPECT_EQ(voices->GetProcesses()[0]->GetLane(3).note, 72);
  // A note off and a note on reusing the released lane once its envelope ended.
  Note(0x80, 64);
  Block(32, 32);
  EXPECT_EQ(CountAllocations([&] {
              Note(0x90, 65);
              Block(0, 16);
            }),
            0u);
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  EXPECT_EQ(voices->GetProcesses()[0]->GetLane(1).note, 65);
}

// The host's way in: the message queued by the host MIDI input and fired in the block.
TEST_F(HostMidiVoices, AHostNoteOnIntoAnExistingProcessAllocatesNothing) {
  synth->OnHostMidiEvent(MidiMessage(0x90, 1, 60, 100));
  Block(0, 16);
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  for (int note : {64, 67}) {
    EXPECT_EQ(CountAllocations([&] {
                synth->OnHostMidiEvent(MidiMessage(0x90, 1, note, 100));
                Block(16, 16);
              }),
              0u)
        << "note " << note;
  }
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  EXPECT_EQ(voices->GetProcesses()[0]->GetLane(2).note, 67);
}

}  // namespace
