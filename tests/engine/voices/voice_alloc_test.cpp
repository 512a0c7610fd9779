// A note-on into a sound process that has a free lane, as the audio thread runs it when the
// note's event fires and from the host's MIDI input: counted through the replaced operator new,
// it allocates nothing. (A test
// binary of its own: the replacement counts every allocation of the process.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "voices_fixture.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// The replaced operators pair malloc with free; g++ 12 sees the inlined pair as mismatched.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST_F(VoicesEngine, ANoteOnIntoAnExistingProcessAllocatesNothing) {
  Note(0x90, 60);  // the first note makes the process
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  Block(0, 16);
  for (int note : {64, 67, 72}) {
    const long before = g_allocations.load();
    Note(0x90, note);
    Block(16, 16);
    EXPECT_EQ(g_allocations.load() - before, 0) << "note " << note;
  }
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  EXPECT_EQ(voices->GetProcesses()[0]->GetLane(3).note, 72);
  // A note off and a note on reusing the released lane once its envelope ended.
  Note(0x80, 64);
  Block(32, 32);
  const long before = g_allocations.load();
  Note(0x90, 65);
  Block(0, 16);
  EXPECT_EQ(g_allocations.load() - before, 0);
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  EXPECT_EQ(voices->GetProcesses()[0]->GetLane(1).note, 65);
}

// The host's way in: the message queued by the host MIDI input and fired in the block.
TEST_F(HostMidiVoices, AHostNoteOnIntoAnExistingProcessAllocatesNothing) {
  synth->OnHostMidiEvent(MidiMessage(0x90, 1, 60, 100));
  Block(0, 16);
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  for (int note : {64, 67}) {
    const long before = g_allocations.load();
    synth->OnHostMidiEvent(MidiMessage(0x90, 1, note, 100));
    Block(16, 16);
    EXPECT_EQ(g_allocations.load() - before, 0) << "note " << note;
  }
  ASSERT_EQ(voices->GetProcesses().size(), 1u);
  EXPECT_EQ(voices->GetProcesses()[0]->GetLane(2).note, 67);
}

}  // namespace
