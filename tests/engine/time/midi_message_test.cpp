/*
 * Checks how MidiMessage moves between a packed short-message word and its status, channel and
 * data fields, which masks its constructors apply, and that each copy, move and timed MIDI event
 * handles its SysEx block on its own. Short and built messages carry port -1 and no SysEx, which
 * ExpectFields checks along with the four fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "engine/midi_message.h"
#include "engine/timed_event.h"

namespace {

struct Fields {
  int status, channel, data1, data2;
};

void ExpectFields(const MidiMessage& m, Fields f, const char* what) {
  EXPECT_EQ(m.m_status, f.status) << what;
  EXPECT_EQ(m.m_channel, f.channel) << what;
  EXPECT_EQ(m.m_data1, f.data1) << what;
  EXPECT_EQ(m.m_data2, f.data2) << what;
  EXPECT_EQ(m.m_port, -1) << what;
  EXPECT_EQ(m.m_sysex, nullptr) << what;
  EXPECT_EQ(m.m_sysexLength, 0u) << what;
}

TEST(MidiMessage, ShortMessagesUnpackToFieldsAndPackBack) {
  struct Case {
    uint32_t packed;
    Fields fields;
    uint32_t repacked;
  };
  // The low byte holds the status, whose low nibble plus one is the channel, then data1 and data2:
  // 0x00643C90 gives 0x90, channel 1, 60, 100, and 0xBF gives 0xB0 on channel 16.
  const Case cases[] = {
      {0x00643C90u, {0x90, 1, 60, 100}, 0x00643C90u},  // note on, channel 1
      {0xAB643C90u, {0x90, 1, 60, 100}, 0x00643C90u},  // bits 24-31 ignored
      {0x00007FBFu, {0xB0, 16, 127, 0}, 0x00007FBFu},  // controller, channel 16
      {0x00FF8090u, {0x90, 1, 0, 127}, 0x007F0090u},   // data masked to 7 bits
      {0x000000F8u, {0xF0, 9, 0, 0}, 0x000000F8u},     // timing clock keeps its low nibble
      {0x000000F1u, {0xF0, 2, 0, 0}, 0x000000F1u},
      {0u, {0, 1, 0, 0}, 0u},
  };
  for (const Case& c : cases) {
    const MidiMessage m = MidiMessage::FromShortMessage(c.packed);
    ExpectFields(m, c.fields, "unpacked");
    EXPECT_EQ(m.ToShortMessage(), c.repacked) << std::hex << c.packed;
    EXPECT_EQ(m.GetStatusByte(), c.repacked & 0xFF) << std::hex << c.packed;
  }
}

TEST(MidiMessage, ConstructorsMaskStatusChannelAndData) {
  struct Case {
    Fields given;
    Fields stored;
  };
  // Channels wrap into 1 to 16 and data is cut to 7 bits: 200 & 0x7F is 72.
  const Case cases[] = {
      {{0x90, 1, 60, 100}, {0x90, 1, 60, 100}},
      {{0x9F, 5, 1, 2}, {0x90, 5, 1, 2}},     // channel bits in the status are dropped
      {{0xB0, 0, 0, 0}, {0xB0, 16, 0, 0}},    // 0 becomes 16
      {{0xB0, 16, 0, 0}, {0xB0, 16, 0, 0}},
      {{0xB0, 17, 0, 0}, {0xB0, 1, 0, 0}},    // 17 becomes 1
      {{0x90, 1, 200, 255}, {0x90, 1, 72, 127}},
  };
  for (const Case& c : cases)
    ExpectFields(MidiMessage(c.given.status, c.given.channel, c.given.data1, c.given.data2), c.stored, "built");
  // 0xE3 splits into status 0xE0 and channel 4; data1 0x80 masks to 0.
  ExpectFields(MidiMessage::FromStatusByte(0xE3, 0x80, 0x40), {0xE0, 4, 0, 0x40}, "status byte");
  EXPECT_EQ(MidiMessage(0xE0, 4, 0, 0x40).ToShortMessage(), 0x004000E3u);

  MidiMessage noChannel;  // empty: neither short nor SysEx
  EXPECT_EQ(noChannel.ToShortMessage(), 0u);
  noChannel.m_status = 0xB0;
  EXPECT_EQ(noChannel.GetStatusByte(), 0xB0);
}

// Copies the listed bytes into a new heap block whose ownership the caller passes on.
std::unique_ptr<uint8_t[]> Bytes(std::initializer_list<uint8_t> bytes) {
  auto block = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), block.get());
  return block;
}

TEST(MidiMessage, EachMessageOwnsItsOwnSysexBytes) {
  // A SysEx message has status and channel 0 and packs to 0.
  const MidiMessage sysex = MidiMessage::FromSysex(Bytes({0xF0, 0x7E, 0x01, 0xF7}), 4);
  EXPECT_EQ(sysex.m_status, 0);
  EXPECT_EQ(sysex.m_channel, 0);
  EXPECT_EQ(sysex.m_port, -1);
  EXPECT_EQ(sysex.ToShortMessage(), 0u);
  ASSERT_NE(sysex.m_sysex, nullptr);

  // The copy gets its own block with the same four bytes; writing to it leaves the source
  // unchanged.
  MidiMessage copy(sysex);
  ASSERT_NE(copy.m_sysex, nullptr);
  EXPECT_NE(copy.m_sysex, sysex.m_sysex);
  EXPECT_EQ(copy.m_sysexLength, 4u);
  EXPECT_EQ(std::memcmp(copy.m_sysex, sysex.m_sysex, 4), 0);
  copy.m_sysex[1] = 0;
  EXPECT_EQ(sysex.m_sysex[1], 0x7E);

  MidiMessage moved(std::move(copy));  // the block changes hands, nothing is freed twice
  EXPECT_EQ(copy.m_sysex, nullptr);
  EXPECT_EQ(copy.m_sysexLength, 0u);
  EXPECT_EQ(moved.m_sysex[1], 0);
  // Release frees the block and clears both pointer and length.
  moved.Release();
  EXPECT_EQ(moved.m_sysex, nullptr);
  EXPECT_EQ(moved.m_sysexLength, 0u);

  // A block with length 0 is not copied; a null block keeps no length.
  const MidiMessage empty = MidiMessage::FromSysex(Bytes({0xF0}), 0);
  ASSERT_NE(empty.m_sysex, nullptr);
  EXPECT_EQ(MidiMessage(empty).m_sysex, nullptr);
  EXPECT_EQ(MidiMessage::FromSysex(nullptr, 8).m_sysexLength, 0u);

  // A timed event holds a copy of its own; replacing it frees the one it held.
  CTimedEventMIDI event(nullptr, sysex, 0, 0.0);
  EXPECT_NE(event.GetMessage().m_sysex, sysex.m_sysex);
  event.SetMessage(MidiMessage::FromSysex(Bytes({0xF0, 1, 2, 3, 0xF7}), 5));
  EXPECT_EQ(event.GetMessage().m_sysexLength, 5u);
  EXPECT_EQ(event.GetMessage().m_sysex[2], 2);
}

}  // namespace
