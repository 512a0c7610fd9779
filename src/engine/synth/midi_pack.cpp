/*
 * Converts MidiMessage to and from status nibble plus channel, a whole status byte, a packed
 * 32-bit short message and sysex bytes, and reads status nibble and channel back. Data bytes are
 * kept to 7 bits, and status 0 marks a message with no short message.
 */
#include "engine/midi_pack.h"

// Channel is 1-based: nibble 0x90 with channel 1 gives 0x90, with channel 16 gives 0x9F; channel 0
// wraps to 0x9F through the & 0x0F.
MidiMessage MakeMidiMessage(int statusNibble, int channel, int data1, int data2) {
  const int nibble = statusNibble & 0xF0;
  const int channelBits = (channel - 1) & 0x0F;
  return MidiFromStatusByte(nibble | channelBits, data1, data2);
}

MidiMessage MidiFromStatusByte(int statusByte, int data1, int data2) {
  MidiMessage m;
  m.status = static_cast<uint8_t>(statusByte & 0xFF);
  m.data1 = static_cast<uint8_t>(data1 & 0x7F);
  m.data2 = static_cast<uint8_t>(data2 & 0x7F);
  return m;
}

// Byte 0 is status, byte 1 data1, byte 2 data2: 0x00403C90 gives status 0x90, data1 0x3C, data2
// 0x40.
MidiMessage MidiFromShortMessage(uint32_t packed) {
  return MidiFromStatusByte(static_cast<int>(packed & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
                            static_cast<int>((packed >> 16) & 0xFF));
}

MidiMessage MidiFromSysex(const uint8_t* bytes, uint32_t length) {
  MidiMessage m;
  if (bytes && length) m.sysex.assign(bytes, bytes + length);
  return m;
}

// Sysex only when status is 0 and bytes are present.
bool IsSysexMessage(const MidiMessage& m) { return m.status == 0 && !m.sysex.empty(); }

uint32_t MidiToShortMessage(const MidiMessage& m) {
  // A status-0 message packs to 0, so a sysex message yields no short message.
  if (m.status == 0) return 0;
  return uint32_t{m.status} | (uint32_t{m.data1} << 8) | (uint32_t{m.data2} << 16);
}

uint8_t MidiStatusNibble(const MidiMessage& m) { return static_cast<uint8_t>(m.status & 0xF0); }

uint8_t MidiChannel(const MidiMessage& m) {
  // Gives 1 to 16 for a short message and 0 when status is 0.
  return m.status == 0 ? 0 : static_cast<uint8_t>((m.status & 0x0F) + 1);
}
