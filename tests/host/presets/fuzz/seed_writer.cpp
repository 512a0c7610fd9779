// Writes seeds of the preset readers (fuzz_preset_seed_writer <folder>): into <folder>/chunk the
// chunks of the preset chain (all programs with and without the header, one program), into
// <folder>/table its plain-text tables, into <folder>/file its program and bank files.
#include <filesystem>
#include <fstream>

#include "../preset_probes.h"
#include "host/preset_file_components.h"

namespace {

// Opens the file in binary mode so every byte, including ones that look like line ends, is written
// unchanged; an existing seed of the same name is overwritten.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives the chain's chunk as raw bytes. header adds the chunk header (version 3) in front, and one
// selects the one-program form over the all-programs form. The names are passed as live, so the
// current program carries the live values.
std::vector<uint8_t> Chunk(PresetChain& chain, bool one, bool header) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    if (header) CInstPresetStorage::WriteChunkHeader(ar, 3);
    std::vector<std::string> names{"first", "second"};
    chain.storage->WritePrograms(ar, names, one, true);
    // Closing the archive inside the block flushes its buffer into the memory file before the
    // length is taken below.
    ar.Close();
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  // An empty file leaves bytes empty, and the read is skipped then.
  if (!bytes.empty()) file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// A big-endian field.
void Be32(std::vector<uint8_t>& b, uint32_t v) {
  // Most significant byte first: 0x00000134 becomes 00 00 01 34.
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Wraps a chunk in a program (one) or bank file header of the id "ab  ". After the header comes
// the chunk itself.
std::vector<uint8_t> PresetFile(const std::vector<uint8_t>& chunk, bool one) {
  std::vector<uint8_t> b;
  // Header length, including the chunk-size field at its end.
  const size_t header = one ? 60 : 160;
  b.insert(b.end(), {'C', 'c', 'n', 'K'});
  // The size field counts every byte after the first eight. For a bank with a 200-byte chunk that
  // is 160 - 8 + 200 = 352.
  Be32(b, static_cast<uint32_t>(header - 8 + chunk.size()));
  if (one) {
    b.insert(b.end(), {'F', 'P', 'C', 'h'});
  } else {
    b.insert(b.end(), {'F', 'B', 'C', 'h'});
  }
  Be32(b, 1);
  b.insert(b.end(), {'a', 'b', ' ', ' '});
  Be32(b, 3);
  Be32(b, one ? 1 : 3);
  // Zero-fills up to four bytes short of the header length, so the 4-byte chunk size below ends
  // exactly at the header length.
  b.resize(header - 4, 0);
  // In the one-program form, byte 28 (the first zero-filled byte after the count fields) is set to
  // 'p'.
  if (one) b[28] = 'p';
  Be32(b, static_cast<uint32_t>(chunk.size()));
  b.insert(b.end(), chunk.begin(), chunk.end());
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  // Without exactly one folder argument, nothing is written and the exit code is 2.
  if (argc != 2) return 2;
  const std::filesystem::path folder(argv[1]);
  for (const char* kind : {"chunk", "table", "file"}) std::filesystem::create_directories(folder / kind);
  ProbedChain chain;
  // The same String-sourced names as the table fuzzer's chain, so the exported tables carry
  // "Gain", "Env" and "Text".
  chain.Source(chain.f, 2, kString, [](Probe& p) { p.stringValue = "Gain"; });
  chain.Source(chain.a, 4, kString, [](Probe& p) { p.stringValue = "Env"; });
  chain.Source(chain.t, 2, kString, [](Probe& p) { p.stringValue = "Text"; });
  for (bool one : {false, true}) {
    const std::string form = one ? "one" : "all";
    for (bool header : {false, true}) {
      // Four chunk seeds: all, all_tagged, one and one_tagged.
      WriteBytes(folder / "chunk" / (form + (header ? "_tagged" : "")), Chunk(chain, one, header));
    }
    std::vector<std::string> names{"first", "second"};
    std::string table;
    chain.storage->ExportPresetTable(table, names, one);
    WriteBytes(folder / "table" / form, std::vector<uint8_t>(table.begin(), table.end()));
    // File seeds always wrap the header-tagged chunk.
    WriteBytes(folder / "file" / form, PresetFile(Chunk(chain, one, true), one));
  }
  return 0;
}
