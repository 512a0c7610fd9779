#pragma once
// WAV files: a reader for PCM (8, 16, 24, 32 bit) and 32/64-bit float, and a RIFF writer.
#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

struct WavData {
  int sampleRate = 44100;
  // channels[c][i]: sample i of channel c, nominally -1..1.
  std::vector<std::vector<float>> channels;
  size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

enum class WavFormat { kPcm16, kPcm24, kFloat32 };

// Both return false with a one-line message in `error`.
bool ReadWav(const std::string& path, WavData& out, std::string& error);
bool WriteWav(const std::string& path, const WavData& data, WavFormat format, std::string& error);

}  // namespace qxhost
