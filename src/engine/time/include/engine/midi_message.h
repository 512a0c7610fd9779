#pragma once
// One MIDI event: status, two data bytes and, for system exclusive messages, their bytes.
// Copying a message copies its SysEx bytes.
#include <cstdint>
#include <vector>

struct MidiMessage {
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  std::vector<uint8_t> sysex;
  bool operator==(const MidiMessage&) const = default;
};
