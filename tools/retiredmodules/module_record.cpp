// The stored form of a built-in module and the write-or-check step of the stand-in module tools.
#include "module_record.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/app_settings.h"
#include "engine/registry_key.h"
#include "engine/run_state.h"
#include "model/module.h"
#include "platform/archive.h"
#include "platform/file.h"

void UseDefaultSettingsForRecords() {
  SetRegistryStoreForTests(std::make_unique<plat::RegistryStore>());
  ResetAppSettingsForTests();
}

std::vector<uint8_t> BuiltinModuleRecord(CInstCustom& module) {
  CMemFile file(1024);
  {
    CArchive ar(&file, CArchive::store, 4096);
    module.SaveToArchive(ar);
    ar.Close();
  }
  const auto n = static_cast<uint32_t>(file.GetLength());
  std::vector<uint8_t> body(n);
  file.SeekToBegin();
  file.Read(body.data(), n);

  std::vector<uint8_t> out(6);
  const auto version = static_cast<uint16_t>(GetSchematicVersion());
  // The byte count is stored little-endian, so n = 0x1234 gives 34 12 00 00. The version follows
  // low byte first in bytes 4 and 5.
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  out[4] = static_cast<uint8_t>(version);
  out[5] = static_cast<uint8_t>(version >> 8);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

int WriteOrCheckRecord(const char* tool, bool write, const std::string& path, const std::vector<uint8_t>& record) {
  if (write) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    // A failed open and a failed write both leave the stream failed, so this one check covers
    // both.
    if (!f) {
      std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
      return 1;
    }
    return 0;
  }
  std::ifstream f(path, std::ios::binary);
  // A missing or unreadable file reads as empty. That never matches a record from
  // BuiltinModuleRecord, which always has its six-byte header.
  const std::vector<uint8_t> stored{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  if (stored != record) {
    std::fprintf(stderr, "%s: %s is not the record this tool writes (%zu bytes, expected %zu)\n", tool, path.c_str(),
                 stored.size(), record.size());
    return 1;
  }
  return 0;
}
