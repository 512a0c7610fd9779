// The host's file input and output: WAV reading and writing, MIDI files and note lists.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "midi_input.h"
#include "wav.h"

using namespace qxhost;
namespace fs = std::filesystem;

namespace {

// One folder per process id under the temporary folder, so parallel runs do not share files; it is
// created on every call.
fs::path TempFile(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("qxhost_io_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir / name;
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

TEST(HostWav, RoundTripInEveryWrittenFormat) {
  WavData in;
  in.sampleRate = 48000;
  in.channels = {{0.f, 0.5f, -0.5f, 1.f, -1.f}, {0.25f, -0.25f, 0.125f, 0.f, 0.75f}};
  const struct {
    WavFormat format;
    float tolerance;
  } cases[] = {{WavFormat::kFloat32, 0.f}, {WavFormat::kPcm24, 2e-7f}, {WavFormat::kPcm16, 4e-5f}};
  for (const auto& c : cases) {
    // The same file is overwritten for each format.
    const fs::path p = TempFile("rt.wav");
    std::string error;
    ASSERT_TRUE(WriteWav(p, in, c.format, error)) << error;
    WavData out;
    ASSERT_TRUE(ReadWav(p, out, error)) << error;
    EXPECT_EQ(out.sampleRate, 48000);
    ASSERT_EQ(out.channels.size(), 2u);
    ASSERT_EQ(out.frames(), 5u);
    for (size_t ch = 0; ch < 2; ++ch)
      for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(out.channels[ch][i], in.channels[ch][i], c.tolerance + 1e-9f) << int(c.format);
  }
}

TEST(HostWav, RefusesDamagedFilesAndReadsTruncatedData) {
  WavData in;
  in.channels = {{0.5f, 0.5f, 0.5f, 0.5f}};
  const fs::path p = TempFile("t.wav");
  std::string error;
  ASSERT_TRUE(WriteWav(p, in, WavFormat::kPcm16, error));
  std::ifstream f(p, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Four mono 16-bit frames are 8 data bytes; dropping 3 leaves 5, which hold two whole frames,
  // and only those two are read back.
  bytes.resize(bytes.size() - 3);  // one and a half frames missing
  WriteBytes(p, bytes);
  WavData out;
  ASSERT_TRUE(ReadWav(p, out, error)) << error;
  EXPECT_EQ(out.frames(), 2u);
  // A RIFF file of another form type must be refused with a message saying it is not a WAV file.
  WriteBytes(p, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '});
  EXPECT_FALSE(ReadWav(p, out, error));
  EXPECT_NE(error.find("not a WAV file"), std::string::npos);
  EXPECT_FALSE(ReadWav(TempFile("missing.wav"), out, error));
  // Data with no channels cannot be written.
  EXPECT_FALSE(WriteWav(TempFile("none.wav"), WavData{}, WavFormat::kPcm16, error));
}

TEST(HostMidi, NoteListLinesAndErrors) {
  const fs::path p = TempFile("notes.txt");
  {
    std::ofstream f(p);
    // Comment lines and blank lines are skipped, and a comment after a line's fields is ignored.
    // Times are seconds, turned into frames at the rate of 1000 passed below.
    f << "# melody\n0.5 on 2 60 100\n\n0.25 cc 1 7 64   # volume\n1 off 2 60\n";
  }
  std::vector<MidiEvent> ev;
  std::string error;
  ASSERT_TRUE(ReadNoteList(p, 1000, ev, error)) << error;
  // Events come out in time order: the controller at 0.25 s (frame 250), the note-on at 0.5 s, the
  // note-off at 1 s.
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].frame, 250);
  EXPECT_EQ(ev[0].data[0], 0xB0);
  // Channels are one-based in the file: channel 2 gives status 0x91 and channel 1 gives 0xB0. A
  // note-off carries data 0.
  EXPECT_EQ(ev[1].data[0], 0x91);
  EXPECT_EQ(ev[1].data[2], 100);
  EXPECT_EQ(ev[2].data[0], 0x81);
  EXPECT_EQ(ev[2].data[2], 0);
  // Channel 0, note 128, an unknown kind, a time that is not a number and a missing velocity are
  // each refused; the message must carry ":1:", the first line.
  for (const char* bad : {"0 on 0 60 100", "0 on 1 128 1", "0 bend 1 2 3", "x on 1 60 1", "0 on 1 60"}) {
    std::ofstream(p) << bad << "\n";
    EXPECT_FALSE(ReadNoteList(p, 1000, ev, error)) << bad;
    EXPECT_NE(error.find(":1:"), std::string::npos) << error;
  }
}

TEST(HostMidi, MidiFileFollowsTheTempoMapAndRunningStatus) {
  // Format 1, 96 ticks a quarter: track 1 sets 120 BPM, then 60 BPM at tick 96; track 2 plays
  // a note at tick 96 (0.5 s) and one at tick 192 (0.5 s + 1 s) with running status.
  std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96};
  // Two set-tempo meta events, the second 0x60 = 96 ticks after the first.
  const std::vector<uint8_t> t1 = {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0x60, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40,
                                   0, 0xFF, 0x2F, 0};
  // The second note has no status byte and reuses 0x90; a system-exclusive event and a program
  // change follow at delta 0.
  const std::vector<uint8_t> t2 = {0x60, 0x90, 60, 100, 0x60, 62, 90, 0, 0xF0, 2, 0x7E, 0xF7, 0, 0xC0, 5,
                                   0, 0xFF, 0x2F, 0};
  for (const auto* t : {&t1, &t2}) {
    // The chunk length goes into its last byte only, so each track here must stay under 256 bytes.
    b.insert(b.end(), {'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(t->size())});
    b.insert(b.end(), t->begin(), t->end());
  }
  const fs::path p = TempFile("song.mid");
  WriteBytes(p, b);
  std::vector<MidiEvent> ev;
  std::string error;
  ASSERT_TRUE(ReadMidiFile(p, 1000, ev, error)) << error;
  // Only the two notes and the program change are listed; the tempo, end-of-track and
  // system-exclusive events are not.
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].frame, 500);
  EXPECT_EQ(ev[1].frame, 1500);
  EXPECT_EQ(ev[1].data[0], 0x90);
  EXPECT_EQ(ev[1].data[1], 62);
  EXPECT_EQ(ev[2].data[0], 0xC0);
  // A program change has one data byte, so the second data slot stays 0.
  EXPECT_EQ(ev[2].data[2], 0);
  // Byte 12 is the high byte of the division; with its top bit set, the division is SMPTE.
  b[12] = 0xE7;  // SMPTE division
  WriteBytes(p, b);
  EXPECT_FALSE(ReadMidiFile(p, 1000, ev, error));
  EXPECT_NE(error.find("SMPTE"), std::string::npos);
  // Four bytes of another file type are refused.
  WriteBytes(p, {'R', 'I', 'F', 'F'});
  EXPECT_FALSE(ReadMidiFile(p, 1000, ev, error));
}
