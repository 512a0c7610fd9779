/*
 * Converts WAV files to and from WavData, which holds one float vector per channel. ReadWav loads
 * the whole file, walks the RIFF chunks after the 12-byte header to find the format and data
 * chunks, then splits the interleaved frames into per-channel floats. WriteWav builds a 44-byte
 * header and the interleaved samples in memory, then writes them in one call. No file is opened
 * when a check fails.
 */
#include "wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace qxhost {
namespace {

// The top byte is widened to uint32_t before shifting, so a byte of 0x80 or more does not shift
// into the sign bit of an int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

bool ReadWav(const std::string& path, WavData& out, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    error = path + " is not a WAV file";
    return false;
  }
  uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  size_t pos = 12;
  // Each chunk is an 8-byte id and size followed by its body. The loop stops when no full header
  // remains. A repeated chunk id overwrites what an earlier one set.
  while (pos + 8 <= b.size()) {
    const uint32_t size = U32(b.data() + pos + 4);
    const uint8_t* body = b.data() + pos + 8;
    const size_t avail = b.size() - pos - 8;
    if (std::memcmp(b.data() + pos, "fmt ", 4) == 0) {
      // A fmt chunk that is too short, or cut off by the end of the file, ends the scan. Whatever
      // was found so far is then checked below.
      if (size < 16 || avail < 16) break;
      format = U16(body);
      channels = U16(body + 2);
      rate = U32(body + 4);
      blockAlign = U16(body + 12);
      bits = U16(body + 14);
      if (format == 0xFFFE && size >= 26 && avail >= 26) format = U16(body + 24);  // extensible: sub-format
    } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
      data = body;
      dataSize = std::min<size_t>(size, avail);  // a truncated file keeps what it has
    }
    // Odd-sized chunks carry one pad byte, so a size of 5 advances pos by 14.
    pos += 8 + size + (size & 1);
  }
  if (!channels || !rate || !data) {
    error = path + ": no format or data chunk";
    return false;
  }
  // Format 1 is integer PCM and format 3 is IEEE float. blockAlign must equal channels times bytes
  // per sample, so stereo 24-bit needs 6.
  const bool isFloat = format == 3;
  if (!(format == 1 || isFloat) || !(bits == 8 || bits == 16 || bits == 24 || bits == 32 || (isFloat && bits == 64)) ||
      (isFloat && bits < 32) || blockAlign != channels * (bits / 8)) {
    error = path + ": unsupported WAV format " + std::to_string(format) + " with " + std::to_string(bits) + " bits";
    return false;
  }
  // A trailing partial frame is dropped.
  const size_t frames = dataSize / blockAlign;
  out.sampleRate = static_cast<int>(rate);
  out.channels.assign(channels, std::vector<float>(frames));
  const size_t bytes = bits / 8;
  for (size_t i = 0; i < frames; ++i) {
    for (size_t c = 0; c < channels; ++c) {
      const uint8_t* s = data + i * blockAlign + c * bytes;
      float v = 0;
      if (isFloat && bits == 32) {
        uint32_t u = U32(s);
        std::memcpy(&v, &u, 4);
      } else if (isFloat) {
        uint64_t u = U32(s) | (uint64_t(U32(s + 4)) << 32);
        double d;
        std::memcpy(&d, &u, 8);
        v = static_cast<float>(d);
      } else if (bits == 8) {
        // 8-bit samples are unsigned with 128 as zero, so 0 maps to -1 and 255 maps to about
        // 0.992.
        v = (int(s[0]) - 128) / 128.f;
      } else if (bits == 16) {
        v = static_cast<int16_t>(U16(s)) / 32768.f;
      } else if (bits == 24) {
        // The three bytes sit in the top of a 32-bit word so that the arithmetic shift right by 8
        // sign-extends them. 0xFFFFFF becomes -1.
        const int32_t x = static_cast<int32_t>((uint32_t(s[0]) << 8) | (uint32_t(s[1]) << 16) | (uint32_t(s[2]) << 24));
        v = static_cast<float>((x >> 8) / 8388608.0);
      } else {
        v = static_cast<float>(static_cast<int32_t>(U32(s)) / 2147483648.0);
      }
      out.channels[c][i] = v;
    }
  }
  return true;
}

bool WriteWav(const std::string& path, const WavData& data, WavFormat format, std::string& error) {
  const uint16_t channels = static_cast<uint16_t>(data.channels.size());
  if (channels == 0) {
    error = "no channels to write to " + path;
    return false;
  }
  const size_t frames = data.frames();
  const uint16_t bytes = format == WavFormat::kPcm16 ? 2 : format == WavFormat::kPcm24 ? 3 : 4;
  const uint64_t dataSize = uint64_t(frames) * channels * bytes;
  // RIFF size fields are 32-bit, and the margin keeps 36 + dataSize within range.
  if (dataSize > 0xFFFFFFFFull - 64) {
    error = "output too long for a WAV file";
    return false;
  }
  std::vector<uint8_t> b;
  b.reserve(44 + dataSize);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // This counts everything after this field: 4 for "WAVE", 24 for the fmt chunk, 8 for the data
  // header, plus dataSize.
  PutU32(b, static_cast<uint32_t>(36 + dataSize));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutU32(b, 16);
  PutU16(b, format == WavFormat::kFloat32 ? 3 : 1);
  PutU16(b, channels);
  PutU32(b, static_cast<uint32_t>(data.sampleRate));
  PutU32(b, static_cast<uint32_t>(data.sampleRate) * channels * bytes);
  PutU16(b, static_cast<uint16_t>(channels * bytes));
  PutU16(b, static_cast<uint16_t>(bytes * 8));
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  PutU32(b, static_cast<uint32_t>(dataSize));
  for (size_t i = 0; i < frames; ++i) {
    for (size_t c = 0; c < channels; ++c) {
      // frames comes from channel 0, so shorter channels are padded with silence and longer ones
      // are cut.
      float v = data.channels[c].size() > i ? data.channels[c][i] : 0.f;
      if (format == WavFormat::kFloat32) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        PutU32(b, u);
        continue;
      }
      // Clamping keeps the scaled value inside the integer range. -1 maps to -32767, not -32768.
      // Float output above skips this, so it keeps NaN and values beyond ±1.
      if (!std::isfinite(v)) v = 0;
      v = std::clamp(v, -1.f, 1.f);
      if (format == WavFormat::kPcm16) {
        PutU16(b, static_cast<uint16_t>(static_cast<int16_t>(std::lrint(v * 32767.f))));
      } else {
        const int32_t x = static_cast<int32_t>(std::lrint(v * 8388607.0));
        b.push_back(static_cast<uint8_t>(x));
        b.push_back(static_cast<uint8_t>(x >> 8));
        b.push_back(static_cast<uint8_t>(x >> 16));
      }
    }
  }
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f || !f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()))) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace qxhost
