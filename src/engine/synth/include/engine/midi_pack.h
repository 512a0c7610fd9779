#pragma once
// Building, packing and reading MIDI messages in the short-message form of the device layer
// (status byte in bits 0-7, first data byte in 8-15, second in 16-23). A message's status holds
// the full status byte: the kind in the high nibble, the channel minus one in the low nibble
// (system messages 0xF1 to 0xFF keep their low nibble there); SysEx messages have status 0 and
// their bytes. Data bytes are always masked to 7 bits.
#include <cstdint>

#include "engine/midi_message.h"

// A channel message: channel 1 to 16 as given, 0 becomes 16 and 17 becomes 1.
MidiMessage MakeMidiMessage(int statusNibble, int channel, int data1, int data2);
MidiMessage MidiFromStatusByte(int statusByte, int data1, int data2);
MidiMessage MidiFromShortMessage(uint32_t packed);
MidiMessage MidiFromSysex(const uint8_t* bytes, uint32_t length);

// Bits 24-31 are 0; a SysEx message packs to 0.
uint32_t MidiToShortMessage(const MidiMessage& m);
// The kind nibble (0x80 ... 0xF0), 0 for SysEx.
uint8_t MidiStatusNibble(const MidiMessage& m);
// 1 to 16 (for a system message its low nibble plus one), 0 for SysEx.
uint8_t MidiChannel(const MidiMessage& m);
bool IsSysexMessage(const MidiMessage& m);
