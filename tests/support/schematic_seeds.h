#pragma once
// Seeds of the schematic fuzz target, shared by the seed writers: the exported-module stream of a
// module (its record, then the preset-manager and delay-compensation index paths of the tail), a
// check that it reads back whole into a fresh engine, and the file write.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "engine/synth.h"
#include "model/module.h"
#include "model/records.h"
#include "platform/archive.h"
#include "platform/file.h"

using SeedBytes = std::vector<uint8_t>;

inline SeedBytes ExportedStream(CInst* module, const std::vector<int32_t>& presetPath = {},
                                const std::vector<int32_t>& delayPath = {}) {
  CMemFile file;
  {
    CArchive out(&file, CArchive::store);
    module->SaveToArchive(out);
    out.Close();
  }
  SeedBytes bytes(file.GetLength());
  file.SeekToBegin();
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  for (const auto* path : {&presetPath, &delayPath}) {
    const auto put = [&](int32_t v) {
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    put(static_cast<int32_t>(path->size()));
    for (int32_t e : *path) put(e);
  }
  return bytes;
}

// A seed that stops early reaches nothing new: it must read back in full, tail included.
inline bool SeedReadsBack(const char* name, SeedBytes bytes) {
  CSynth engine;
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  try {
    CArchive in(&file, CArchive::load);
    ExportedModuleTail tail;
    LoadExportedModule(engine, in, &tail);
    uint8_t rest;
    if (in.Read(&rest, 1) != 0) throw std::runtime_error("bytes left after the tail");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s does not read back: %s\n", name, e.what());
    return false;
  }
  return true;
}

inline bool WriteSeed(const std::filesystem::path& folder, const char* name, const SeedBytes& bytes) {
  if (!SeedReadsBack(name, bytes)) return false;
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A labelled module inside another.
inline CInstCustom* AddSeedModule(CInstCustom* in, const char* label) {
  auto* m = static_cast<CInstCustom*>(in->AddChild(1, 10, 10));
  m->SetLabel(label);
  return m;
}
