#pragma once
// Small helpers shared by the start-up tests.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/archive.h"
#include "platform/file.h"

using Bytes = std::vector<uint8_t>;

// A fresh folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qx_startup_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes FileBytes(CFile& f) {
  Bytes b(f.GetLength());
  f.SeekToBegin();
  if (!b.empty()) f.Read(b.data(), static_cast<unsigned>(b.size()));
  f.SeekToBegin();
  return b;
}

// The bytes a storing archive produces.
inline Bytes ArchiveBytes(const std::function<void(CArchive&)>& write) {
  CMemFile f;
  {
    CArchive ar(&f, CArchive::store);
    write(ar);
    ar.Close();
  }
  return FileBytes(f);
}

inline void PutInt32(Bytes& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Raw deflate bytes of plain (no zlib header), as a zip entry holds them.
inline Bytes RawDeflate(const Bytes& plain) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, static_cast<uLong>(plain.size())));
  z.next_in = const_cast<Bytef*>(plain.data());
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline uint32_t Crc32(const Bytes& b) { return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size()))); }

// A zip with one entry "schematic.qvm", written field by field so that a test can give it any
// method, flags and declared size.
struct ZipEntryFields {
  uint16_t method = 8;
  uint16_t flags = 0;
  Bytes data;              // the entry's bytes as stored (raw deflate for method 8)
  uint32_t declaredSize = 0;  // uncompressed size in both headers
  uint32_t crc = 0;
};

inline Bytes OneEntryZip(const ZipEntryFields& e) {
  Bytes z;
  auto u16 = [&](uint32_t v) { z.push_back(uint8_t(v)), z.push_back(uint8_t(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const std::string name = "schematic.qvm";
  auto common = [&] {
    u16(20), u16(e.flags), u16(e.method), u16(0), u16(0x21);  // version, flags, method, time, date
    u32(e.crc), u32(static_cast<uint32_t>(e.data.size())), u32(e.declaredSize);
    u16(static_cast<uint32_t>(name.size())), u16(0);
  };
  u32(0x04034b50), common();
  z.insert(z.end(), name.begin(), name.end());
  z.insert(z.end(), e.data.begin(), e.data.end());
  const uint32_t central = static_cast<uint32_t>(z.size());
  u32(0x02014b50), u16(20), common();
  u16(0), u16(0), u16(0), u32(0), u32(0);  // comment, disk, attributes, local header offset
  z.insert(z.end(), name.begin(), name.end());
  const uint32_t centralSize = static_cast<uint32_t>(z.size()) - central;
  u32(0x06054b50), u16(0), u16(0), u16(1), u16(1), u32(centralSize), u32(central), u16(0);
  return z;
}

// A deflated entry of plain whose declared sizes and checksum are true, unless a test changes its fields after.
inline ZipEntryFields DeflatedEntry(const Bytes& plain) {
  return ZipEntryFields{8, 0, RawDeflate(plain), static_cast<uint32_t>(plain.size()), Crc32(plain)};
}
