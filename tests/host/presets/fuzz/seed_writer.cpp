// Writes the chunks of the preset chain as seeds of the chunk reader (fuzz_preset_seed_writer
// <folder>): all programs with and without the header, one program, and one of each written by a
// chain without components.
#include <filesystem>
#include <fstream>

#include "../preset_fixture.h"

namespace {

void Write(const std::filesystem::path& path, const std::function<void(CArchive&)>& write) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    write(ar);
    ar.Close();
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  if (!bytes.empty()) file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  PresetChain chain;
  for (bool one : {false, true}) {
    for (bool header : {false, true}) {
      Write(folder / (std::string(one ? "one" : "all") + (header ? "_tagged" : "")), [&](CArchive& ar) {
        if (header) CInstPresetStorage::WriteChunkHeader(ar, 3);
        std::vector<std::string> names{"first", "second"};
        chain.storage->WritePrograms(ar, names, one, true);
      });
    }
  }
  return 0;
}
