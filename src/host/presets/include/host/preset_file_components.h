#pragma once
// The preset text and file components: a schematic's own control over its programs beside the
// preset manager. Each drives the preset components behind its own Preset output 0 and changes
// nothing of a manager (count, names, current program). They run on the thread that triggers
// them; load and import hold the engine lock while they read into the components and release it
// before the program is shown again, inside a full suspension shaped by their change flags.
//
// The files are VST 2 program files ("FPCh", one program, the live values) and bank files
// ("FBCh", all programs) holding the preset chunk behind the published header
// (host/preset_file_layout.h).
#include <cstdint>
#include <string>
#include <vector>

#include "host/preset_storage.h"

class CFile;

// The base of the components with a text on output 1 (the names read, the table or the list).
class CInstPresetTextStorage : public CInstPresetStorage {
 public:
  using CInstPresetStorage::CInstPresetStorage;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  const std::string& GetText() const { return m_text; }

 protected:
  std::string m_text;
};

// Type 1164: writes a program or bank file on input 5.
class CInstPresetSave : public CInstPresetStorage {
 public:
  static constexpr int kTypeId = 1164;
  using CInstPresetStorage::CInstPresetStorage;
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  // The file is written beside the target and takes its place only when it is complete: a failed
  // save leaves an earlier file as it was.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
};

// Type 1163: reads a program or bank file on input 6.
class CInstPresetLoad : public CInstPresetTextStorage {
 public:
  static constexpr int kTypeId = 1163;
  // Chunks above this size are refused before anything is read into memory (and never saved).
  static constexpr uint32_t kLargestChunkSize = 0x40000000;
  using CInstPresetTextStorage::CInstPresetTextStorage;
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  // A file is taken whole or not at all: a short or foreign header, an id or version outside the
  // inputs, a header claiming more bytes than the file has, or any chunk failure changes no value.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;

  // Reads a program (one program) or bank file from the file's position into the components;
  // true when it was taken. The id is compared in its first four characters, the versions of the
  // header and of the chunk must lie within low to high. names gets the names read, version the
  // chunk header's version (0 without one), program the program a bank names as current (-1 for a
  // program file). Never throws.
  bool ReadPresetFile(CFile& file, bool oneProgram, const std::string& pluginId, int32_t low, int32_t high,
                      std::vector<std::string>& names, int32_t& version, int32_t& program);
  // Its two steps: the header checked and the chunk read into memory (no component is touched),
  // then the chunk read into the components (under the engine lock when there is an engine).
  static bool ReadPresetFileChunk(CFile& file, bool oneProgram, const std::string& pluginId, int32_t low,
                                  int32_t high, std::vector<uint8_t>& chunk);
  bool TakePresetChunk(std::vector<uint8_t>& chunk, bool oneProgram, int32_t low, int32_t high,
                       std::vector<std::string>& names, int32_t& version, int32_t& program);

  int32_t GetVersion() const { return m_version; }

 private:
  int32_t m_version = 0;
};

// Type 1160: writes the plain-text table to output 1 on input 2.
class CInstPresetToPlainText : public CInstPresetTextStorage {
 public:
  static constexpr int kTypeId = 1160;
  using CInstPresetTextStorage::CInstPresetTextStorage;
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
};

// Type 1159: reads the plain-text table of input 0 on input 3; a table that fails changes no
// value.
class CInstPresetFromPlainText : public CInstPresetTextStorage {
 public:
  static constexpr int kTypeId = 1159;
  using CInstPresetTextStorage::CInstPresetTextStorage;
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
};

// Type 1161: lists the names of the preset components (host order or order value) on input 1.
class CInstPresetShowOrder : public CInstPresetTextStorage {
 public:
  static constexpr int kTypeId = 1161;
  using CInstPresetTextStorage::CInstPresetTextStorage;
  std::string GetDisplayName() override;
  std::string GetDescription() override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
};
