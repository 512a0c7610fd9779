#pragma once
// Record bytes for the loader tests, written independently of the archive, and reading and
// writing through a memory file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/file.h"

using Bytes = std::vector<uint8_t>;

// Little-endian record bytes, written independently of the archive.
struct Rec {
  Bytes b;
  Rec& u8(unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Rec& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  Rec& i32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return u16(u & 0xFFFF).u16(u >> 16);
  }
  Rec& f32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return i32(static_cast<int32_t>(u));
  }
  Rec& str(const std::string& s) {
    u8(static_cast<unsigned>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // A component position: two bytes before version 121, two 16-bit values from then on.
  Rec& pos(int version, unsigned x, unsigned y) { return version < 121 ? u8(x).u8(y) : u16(x).u16(y); }
  // n bytes of filler.
  Rec& fill(size_t n) {
    b.insert(b.end(), n, 0xAB);
    return *this;
  }
  Rec& add(const Rec& r) {
    b.insert(b.end(), r.b.begin(), r.b.end());
    return *this;
  }
};

// Reads bytes with the reader; the archive must end exactly at the end of the bytes.
template <class F>
void ReadAll(Bytes bytes, F&& reader) {
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  CArchive ar(&file, CArchive::load, 4096);
  reader(ar);
  uint8_t extra;
  EXPECT_EQ(ar.Read(&extra, 1), 0u) << "record not read to its end";
}

template <class F>
Bytes WriteAll(F&& writer) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store, 4096);
    writer(ar);
    ar.Close();
  }
  Bytes out(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  file.Read(out.data(), static_cast<unsigned>(out.size()));
  return out;
}
