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
