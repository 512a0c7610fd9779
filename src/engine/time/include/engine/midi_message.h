#pragma once
// One MIDI event, as the whole run time carries it: from the host and MIDI devices into the
// schematic, along Midi links, inside timed events and out to devices and the host.
//
// A short message (channel or system message) has a status and no bytes; a SysEx message has
// status 0, channel 0, data 0 and its complete bytes as they travel on the wire. A message with
// status 0 and no bytes, or with a status and bytes, is neither, and devices send nothing for it.
//
// The byte block belongs to exactly one message: copying duplicates it, destroying frees it. A
// message handed along a link is lent for the call; a receiver that keeps, queues or passes it to
// another thread makes its own copy. There is no assignment between existing messages: a message
// is always copied into a newly constructed one. No lock: a copy belongs to one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>

struct MidiMessage {
  // An empty message: no port, status 0, channel 0, data 0, no bytes.
  MidiMessage() = default;
  // A channel message: the status masked to its high nibble, channel 1 to 16 as given (0 becomes
  // 16, 17 becomes 1), data bytes masked to 7 bits.
  MidiMessage(int statusNibble, int channel, int data1, int data2);
  // The full status byte: its high nibble is the status, its low nibble plus one the channel
  // (system messages 0xF1 to 0xFF keep their low nibble there).
  static MidiMessage FromStatusByte(int statusByte, int data1, int data2);
  // Bits 0-7 status byte, 8-15 data1, 16-23 data2; bits 24-31 ignored.
  static MidiMessage FromShortMessage(uint32_t packed);
  // Takes the block without copying it (null keeps no bytes); status, channel and data are 0.
  static MidiMessage FromSysex(std::unique_ptr<uint8_t[]> block, uint32_t length);

  // Copies every field; the copy gets a block of its own when the source has bytes and a
  // non-zero length, else none.
  MidiMessage(const MidiMessage& other);
  // Takes the other's block; the other is left without one.
  MidiMessage(MidiMessage&& other) noexcept;
  MidiMessage& operator=(const MidiMessage&) = delete;
  MidiMessage& operator=(MidiMessage&&) = delete;
  ~MidiMessage() { Release(); }

  // Frees the byte block when there is one; the message keeps no bytes afterwards.
  void Release();

  // status | channel bits | data1 << 8 | data2 << 16; bits 24-31 are 0; a SysEx message packs
  // to 0. The channel bits are (channel - 1) & 0x0F, 0 without a channel.
  uint32_t ToShortMessage() const;
  // The status with the channel bits, the status alone without a channel.
  uint8_t GetStatusByte() const;

  int16_t m_port = -1;           // routing tag of the schematic; -1 none
  uint8_t m_status = 0;          // 0x80 ... 0xF0, low nibble 0; 0 for SysEx
  uint8_t m_channel = 0;         // 1 to 16; a system message's low nibble plus one; 0 none
  uint8_t m_data1 = 0;           // 0 to 127
  uint8_t m_data2 = 0;           // 0 to 127
  uint8_t* m_sysex = nullptr;    // owned: the complete SysEx message, or null
  uint32_t m_sysexLength = 0;    // bytes in m_sysex
};

static_assert(offsetof(MidiMessage, m_port) == 0 && offsetof(MidiMessage, m_status) == 2 &&
                  offsetof(MidiMessage, m_channel) == 3 && offsetof(MidiMessage, m_data1) == 4 &&
                  offsetof(MidiMessage, m_data2) == 5 && offsetof(MidiMessage, m_sysex) == 8 &&
                  offsetof(MidiMessage, m_sysexLength) == 16,
              "the field order of the MIDI record");
