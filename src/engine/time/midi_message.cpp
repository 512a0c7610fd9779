/*
 * Builds and reads MIDI messages. A channel message can be built from a status nibble and a
 * 1-based channel, from a status byte, or from a packed short message, and it packs back into the
 * same layout; each data value is cut to 7 bits. A sysex message owns a byte block through a raw
 * pointer: copying duplicates the block, moving hands it over, and Release frees it.
 */
#include "engine/midi_message.h"

#include <cstring>

namespace {
uint8_t Data(int v) { return static_cast<uint8_t>(v & 0x7F); }
}  // namespace

// The channel wraps into 1..16. Channel 17 gives ((16 & 15) + 1) = 1, and channel 0 gives ((-1 &
// 15) + 1) = 16.
MidiMessage::MidiMessage(int statusNibble, int channel, int data1, int data2)
    : m_status(static_cast<uint8_t>(statusNibble & 0xF0)),
      m_channel(static_cast<uint8_t>(((channel - 1) & 0x0F) + 1)),
      m_data1(Data(data1)),
      m_data2(Data(data2)) {}

MidiMessage MidiMessage::FromStatusByte(int statusByte, int data1, int data2) {
  MidiMessage m;
  m.m_status = static_cast<uint8_t>(statusByte & 0xF0);
  // The low nibble becomes the 1-based channel. For example, 0x93 gives status 0x90 and channel 4.
  m.m_channel = static_cast<uint8_t>((statusByte & 0x0F) + 1);
  m.m_data1 = Data(data1);
  m.m_data2 = Data(data2);
  return m;
}

MidiMessage MidiMessage::FromShortMessage(uint32_t packed) {
  // The low byte is the status, the next byte is data1 and the third is data2. For example,
  // 0x00403C90 gives status 0x90, channel 1, data1 0x3C and data2 0x40.
  return FromStatusByte(static_cast<int>(packed & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
                        static_cast<int>((packed >> 16) & 0xFF));
}

MidiMessage MidiMessage::FromSysex(std::unique_ptr<uint8_t[]> block, uint32_t length) {
  MidiMessage m;
  // A length without bytes would let a reader run off a null pointer.
  m.m_sysexLength = block ? length : 0;
  // From here the message owns the block, and Release frees it with delete[].
  m.m_sysex = block.release();
  return m;
}

MidiMessage::MidiMessage(const MidiMessage& other)
    : m_port(other.m_port),
      m_status(other.m_status),
      m_channel(other.m_channel),
      m_data1(other.m_data1),
      m_data2(other.m_data2),
      m_sysexLength(other.m_sysexLength) {
  // The copy gets its own block, so the original and the copy can each be released without freeing
  // the other's bytes.
  if (other.m_sysex && other.m_sysexLength) {
    m_sysex = new uint8_t[other.m_sysexLength];
    std::memcpy(m_sysex, other.m_sysex, other.m_sysexLength);
  }
}

MidiMessage::MidiMessage(MidiMessage&& other) noexcept
    : m_port(other.m_port),
      m_status(other.m_status),
      m_channel(other.m_channel),
      m_data1(other.m_data1),
      m_data2(other.m_data2),
      m_sysex(other.m_sysex),
      m_sysexLength(other.m_sysexLength) {
  // The source is left empty so that releasing it does not free the block that now belongs to this
  // message.
  other.m_sysex = nullptr;
  other.m_sysexLength = 0;
}

void MidiMessage::Release() {
  delete[] m_sysex;
  m_sysex = nullptr;
  m_sysexLength = 0;
}

uint32_t MidiMessage::ToShortMessage() const {
  // This is the reverse of FromShortMessage.
  return uint32_t{GetStatusByte()} | (uint32_t{m_data1} << 8) | (uint32_t{m_data2} << 16);
}

uint8_t MidiMessage::GetStatusByte() const {
  // A channel of 0 adds no channel bits, so the stored status is returned as it is.
  if (m_channel == 0) return m_status;
  return static_cast<uint8_t>(m_status | ((m_channel - 1) & 0x0F));
}
