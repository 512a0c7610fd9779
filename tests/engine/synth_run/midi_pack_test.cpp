/*
 * Checks the MIDI packing helpers. Channel messages go to and from the 32-bit short form, with
 * channels counted from 1 and data limited to 7 bits. System and sysex messages are covered too,
 * and each sysex message holds its own copy of its bytes.
 */
#include <gtest/gtest.h>

#include "engine/midi_pack.h"

namespace {

TEST(MidiPack, ChannelMessagesPackAndUnpack) {
  const MidiMessage note = MakeMidiMessage(0x90, 1, 60, 100);
  EXPECT_EQ(MidiToShortMessage(note), 0x00643C90u);
  const MidiMessage back = MidiFromShortMessage(0xAB643C90u);  // bits 24-31 ignored
  EXPECT_EQ(MidiStatusNibble(back), 0x90);
  EXPECT_EQ(MidiChannel(back), 1);
  EXPECT_EQ(back.data1, 60);
  EXPECT_EQ(back.data2, 100);
  struct Case { int channel; int stored; };
  // Channels outside 1 to 16 wrap: 0 and 16 both give 16, and 17 gives 1.
  for (Case c : {Case{0, 16}, Case{16, 16}, Case{17, 1}, Case{5, 5}})
    EXPECT_EQ(MidiChannel(MakeMidiMessage(0xB0, c.channel, 0, 0)), c.stored) << c.channel;
  // 200 is 0xC8, and 0xC8 & 0x7F = 0x48 = 72.
  EXPECT_EQ(MakeMidiMessage(0x90, 1, 200, 0).data1, 72);  // masked to 7 bits
  EXPECT_EQ(MidiFromShortMessage(0x00FF8090u).data1, 0);  // 0x80 & 0x7F
}

TEST(MidiPack, SystemAndSysexMessages) {
  const MidiMessage clock = MidiFromShortMessage(0xF8);
  EXPECT_EQ(MidiStatusNibble(clock), 0xF0);
  // For a system message the channel reads as the low nibble plus one, so 0xF8 gives 8 + 1 = 9.
  EXPECT_EQ(MidiChannel(clock), 9);
  EXPECT_EQ(MidiToShortMessage(clock), 0xF8u);
  const uint8_t bytes[4] = {0xF0, 0x7E, 0x01, 0xF7};
  const MidiMessage sysex = MidiFromSysex(bytes, 4);
  EXPECT_TRUE(IsSysexMessage(sysex));
  EXPECT_EQ(MidiChannel(sysex), 0);
  EXPECT_EQ(MidiToShortMessage(sysex), 0u);
  MidiMessage copy = sysex;  // its own bytes
  copy.sysex[1] = 0;
  EXPECT_EQ(sysex.sysex[1], 0x7E);
  EXPECT_FALSE(IsSysexMessage(MidiFromSysex(bytes, 0)));
}

}  // namespace
