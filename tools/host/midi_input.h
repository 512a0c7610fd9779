#pragma once
// MIDI input of a render: a Standard MIDI File or a small text list, as events at sample times.
#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

struct MidiEvent {
  int64_t frame = 0;     // sample time from the start of the render
  uint8_t data[3] = {};  // status, data 1, data 2
};

// Format 0 or 1 with ticks per quarter note; the tempo map is followed. Events are sorted by
// time (stable). Meta and system-exclusive events are skipped.
bool ReadMidiFile(const std::string& path, double sampleRate, std::vector<MidiEvent>& out, std::string& error);

// One event a line: TIME KIND ARGS, with TIME in seconds and channels 1..16:
//   0.5 on 1 60 100    note on  (channel, note, velocity)
//   1.0 off 1 60       note off (velocity optional)
//   0.0 cc 1 7 100     controller
// Empty lines and text after '#' are ignored.
bool ReadNoteList(const std::string& path, double sampleRate, std::vector<MidiEvent>& out, std::string& error);

}  // namespace qxhost
