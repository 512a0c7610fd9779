#pragma once
// PNG files written byte by byte for the bitmap tests: the signature, IHDR, one IDAT holding the
// rows in stored (uncompressed) deflate blocks, IEND. Checksums come from zlib, so the size of a
// file follows from its pixels alone: 57 + 11 + h * (1 + 4 * w) bytes for 8-bit RGBA.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace png_bytes {

using Bytes = std::vector<uint8_t>;

inline void PutU32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

inline void Chunk(Bytes& out, const char* type, const Bytes& data, bool badCrc = false) {
  PutU32(out, static_cast<uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  uint32_t crc = static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
  PutU32(out, badCrc ? crc ^ 1u : crc);
}

// An 8-bit RGBA picture; pixels are straight ARGB values, row by row.
inline Bytes Rgba(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb, bool badCrc = false) {
  Bytes raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t c = argb[y * w + x];
      raw.insert(raw.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
    }
  }
  Bytes z = {0x78, 0x01};  // zlib header, no compression preset
  for (size_t at = 0; at < raw.size() || at == 0;) {
    const size_t n = std::min<size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
    z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    at += n;
    if (last) break;
  }
  PutU32(z, static_cast<uint32_t>(adler32(1, raw.data(), static_cast<uInt>(raw.size()))));

  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutU32(ihdr, w);
  PutU32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z, badCrc);
  Chunk(out, "IEND", {});
  return out;
}

// w x h pixels, pixel i of colour `seed + i * 0x010203` with full alpha.
inline std::vector<uint32_t> Pattern(uint32_t w, uint32_t h, uint32_t seed) {
  std::vector<uint32_t> p(w * h);
  for (uint32_t i = 0; i < w * h; ++i) p[i] = 0xFF000000u | ((seed + i * 0x010203u) & 0xFFFFFFu);
  return p;
}

}  // namespace png_bytes
