/*
 * Turns MIDI input into MidiEvent lists whose frames are sample positions at the given rate.
 * ReadMidiFile parses a Standard MIDI File of format 0 or 1: it walks each track chunk, collects
 * channel messages and tempo changes with absolute ticks, merges the tracks by tick in file order,
 * and converts ticks to seconds using the tempo in force. ReadNoteList reads a text list of timed
 * note and controller lines. On success each function leaves `out` holding only the new events,
 * ordered by frame. On failure it sets `error` and returns false.
 */
#include "midi_input.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace qxhost {
namespace {

// `order` counts across all tracks, so events on the same tick keep their order in the file. Tempo
// entries use usPerQuarter; the others use data.
struct TrackEvent {
  uint64_t tick;
  int order;
  bool tempo;
  uint32_t usPerQuarter;
  uint8_t data[3];
};

// Reads at most four bytes, taking 7 bits from each while the high bit is set; 0x81 0x00 gives
// 128. Running past `end`, or a fourth byte that still continues, fails.
bool ReadVarLen(const std::vector<uint8_t>& b, size_t& pos, size_t end, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= end) return false;
    const uint8_t c = b[pos++];
    value = (value << 7) | (c & 0x7F);
    if (!(c & 0x80)) return true;
  }
  return false;
}

uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

}  // namespace

bool ReadMidiFile(const std::string& path, double sampleRate, std::vector<MidiEvent>& out, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The header length must be at least 6; the first chunk starts right after the header, at 8 plus
  // that length.
  if (b.size() < 14 || std::string(b.begin(), b.begin() + 4) != "MThd" || Be32(&b[4]) < 6) {
    error = path + " is not a Standard MIDI File";
    return false;
  }
  const int format = (b[8] << 8) | b[9];
  const int tracks = (b[10] << 8) | b[11];
  const int division = (b[12] << 8) | b[13];
  if (format > 1) {
    error = path + ": MIDI file format " + std::to_string(format) + " is not supported";
    return false;
  }
  // A set top bit means SMPTE timing; otherwise `division` is ticks per quarter note.
  if (division & 0x8000 || division == 0) {
    error = path + ": SMPTE time division is not supported";
    return false;
  }
  std::vector<TrackEvent> events;
  size_t pos = 8 + Be32(&b[4]);
  int order = 0;
  // A chunk that is not MTrk is skipped without counting as a track, and a chunk length that runs
  // past the file is cut to the file's end.
  for (int t = 0; t < tracks && pos + 8 <= b.size(); ++t) {
    const uint32_t len = Be32(&b[pos + 4]);
    const bool isTrack = std::string(b.begin() + pos, b.begin() + pos + 4) == "MTrk";
    pos += 8;
    const size_t end = std::min<size_t>(b.size(), pos + len);
    if (!isTrack) {
      pos = end;
      --t;
      continue;
    }
    uint64_t tick = 0;
    uint8_t running = 0;
    while (pos < end) {
      uint32_t delta;
      if (!ReadVarLen(b, pos, end, delta)) break;
      tick += delta;
      if (pos >= end) break;
      uint8_t status = b[pos];
      if (status == 0xFF) {
        uint32_t metaLen;
        if (pos + 2 > end) break;
        const uint8_t type = b[pos + 1];
        pos += 2;
        if (!ReadVarLen(b, pos, end, metaLen) || pos + metaLen > end) break;
        // Only the three-byte tempo meta is kept, and an end-of-track meta stops the track.
        if (type == 0x51 && metaLen == 3)
          events.push_back({tick, order++, true, (uint32_t(b[pos]) << 16) | (b[pos + 1] << 8) | b[pos + 2], {}});
        pos += metaLen;
        if (type == 0x2F) break;
        continue;
      }
      if (status == 0xF0 || status == 0xF7) {
        uint32_t sysLen;
        ++pos;
        if (!ReadVarLen(b, pos, end, sysLen) || pos + sysLen > end) break;
        pos += sysLen;
        continue;
      }
      // A status byte is remembered, so data bytes that follow without a status reuse it.
      if (status & 0x80) {
        running = status;
        ++pos;
      } else if (!running) {
        break;  // data byte without a status: damaged track
      }
      status = running;
      const int kind = status & 0xF0;
      // Program change and channel pressure carry one data byte; the other channel messages carry
      // two.
      const int n = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
      if (pos + n > end) break;
      TrackEvent e{tick, order++, false, 0, {status, uint8_t(b[pos] & 0x7F), uint8_t(n == 2 ? b[pos + 1] & 0x7F : 0)}};
      pos += n;
      events.push_back(e);
    }
    pos = end;
  }
  std::stable_sort(events.begin(), events.end(), [](const TrackEvent& a, const TrackEvent& c) {
    return a.tick != c.tick ? a.tick < c.tick : a.order < c.order;
  });
  double seconds = 0;
  uint64_t lastTick = 0;
  double usPerQuarter = 500000;
  out.clear();
  for (const TrackEvent& e : events) {
    // Time advances at the tempo in force before this event, so a tempo change applies only from
    // its own tick. For example, with division 480 and 500000 µs a quarter, 960 ticks is 1 s,
    // which is frame 48000 at 48000 Hz.
    seconds += double(e.tick - lastTick) * usPerQuarter / 1e6 / division;
    lastTick = e.tick;
    if (e.tempo) {
      if (e.usPerQuarter) usPerQuarter = e.usPerQuarter;
      continue;
    }
    MidiEvent m;
    m.frame = static_cast<int64_t>(std::llround(seconds * sampleRate));
    std::copy(e.data, e.data + 3, m.data);
    out.push_back(m);
  }
  return true;
}

bool ReadNoteList(const std::string& path, double sampleRate, std::vector<MidiEvent>& out, std::string& error) {
  std::ifstream f(path);
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  out.clear();
  std::string line;
  int lineNo = 0;
  while (std::getline(f, line)) {
    ++lineNo;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    double time;
    std::string kind;
    // A line with no time fails only if anything else is on it; blank and comment-only lines are
    // skipped.
    if (!(in >> time)) {
      std::string rest;
      if (std::istringstream(line) >> rest) {
        error = path + ":" + std::to_string(lineNo) + ": expected a time in seconds";
        return false;
      }
      continue;
    }
    int channel = 0, a = -1, c = -1;
    in >> kind >> channel >> a;
    const bool off = kind == "off";
    // Only "off" may leave out the last value, which then becomes 0. For example, "1.5 off 1 60"
    // at 48000 Hz gives 0x80 60 0 at frame 72000.
    if (!(in >> c)) c = off ? 0 : -1;
    const uint8_t status = kind == "on" ? 0x90 : off ? 0x80 : kind == "cc" ? 0xB0 : 0;
    if (!status || channel < 1 || channel > 16 || a < 0 || a > 127 || c < 0 || c > 127 || time < 0 ||
        !std::isfinite(time)) {
      error = path + ":" + std::to_string(lineNo) + ": expected 'TIME on|off|cc CHANNEL(1-16) VALUE VALUE'";
      return false;
    }
    MidiEvent m;
    m.frame = static_cast<int64_t>(std::llround(time * sampleRate));
    // Channels 1 to 16 become the low nibble, 0 to 15.
    m.data[0] = static_cast<uint8_t>(status | (channel - 1));
    m.data[1] = static_cast<uint8_t>(a);
    m.data[2] = static_cast<uint8_t>(c);
    out.push_back(m);
  }
  // The stable sort orders events by frame and keeps lines with equal times in file order.
  std::stable_sort(out.begin(), out.end(), [](const MidiEvent& x, const MidiEvent& y) { return x.frame < y.frame; });
  return true;
}

}  // namespace qxhost
