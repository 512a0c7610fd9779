#pragma once
// The preset storage: the base of the components that drive preset parameter components through
// their Preset output 0 (the preset manager, the preset text and file components). It owns no
// data; it collects the preset components reached from output 0 (across module boundaries, a
// component reached twice listed twice) and reads and writes the preset chunk, the byte form of
// their programs:
//
//   ["/C/" int32 plug-in version]   optional header (WriteChunkHeader, ReadChunkHeader)
//   "VqCa" | "VqCc"                 all programs | one program (the live values)
//   int32 format version            2 when written; 1 is also read
//   int32 program count P           1 in the one-program form
//   int32 current program           format version 2 only
//   P strings                       program names
//   int32 record count R, then per component: int32 kind and its values (CInstPresetBase)
//
// and the plain-text preset table, a TAB-separated text with one row per component and one column
// per program, which a user may edit in a spreadsheet:
//
//   Preset Table Format
//   Number of programs = P
//   Number of parameters = R
//
//   Parameter TAB Type [TAB program name ...]
//   name TAB kind TAB values (CInstPresetBase::WritePresetText), one row per component
//
// ("Preset Table Format with Ordering" is read too: an "Order" header word after "Type" and an
// order number after every kind.) Components are written and read in CollectPresetsOrdered
// order. Runs on the thread of its caller (the host's UI thread for the chunk).
#include <cstdint>
#include <string>
#include <vector>

#include "model/inst.h"

class CInstPresetBase;

class CInstPresetStorage : public CInst {
 public:
  CInstPresetStorage(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstPresetStorage() override;

  // The preset components in the order reached from output 0.
  std::vector<CInstPresetBase*> CollectPresets();
  // The same, stably sorted: automatable components first, then ascending order value.
  std::vector<CInstPresetBase*> CollectPresetsSorted();
  // The same, stably sorted by ascending order value alone.
  std::vector<CInstPresetBase*> CollectPresetsOrdered();
  static bool ComparePresetsByAutomationThenOrder(CInstPresetBase* a, CInstPresetBase* b);

  // The sum of the value counts of the automatable components reached.
  int32_t CountParameters();
  // What an exporter writes into a VST2 header: the program count (here the first ordered
  // component's stored program count, 0 without components) and the number of automatable
  // parameter values (here CountParameters). A preset manager answers its own.
  virtual int32_t GetProgramCount();
  virtual int32_t GetParameterCount();

  // "/C/" and the version.
  static void WriteChunkHeader(CArchive& ar, int32_t version);
  // True with the version when the next three bytes are "/C/"; otherwise false with the archive
  // back where it was. A tag without its version raises the archive's end-of-file exception.
  static bool ReadChunkHeader(CArchive& ar, int32_t& version);
  // Writes magic to records; names holds the name or names written afterwards. Returns the first
  // component's stored program count (0 without components). Archive exceptions pass out.
  int32_t WritePrograms(CArchive& ar, std::vector<std::string>& names, bool oneProgram, bool liveForCurrent);
  // Reads magic to records into the components and appends the names read; returns the program
  // the chunk names as current. Any failure (short data, another magic, a format version other
  // than 1 and 2, a program count out of range, a negative current program, a negative record
  // count, a kind that differs from the component's) answers -1 with the components' stored
  // values and the names as they were.
  int32_t ReadPrograms(CArchive& ar, std::vector<std::string>& names, bool oneProgram);
  // The names a chunk or table carries, settled in the list: one program, the list's only entry
  // or else its entry for the current program ("Program" without one); all programs, exactly
  // count entries, missing ones "Program %d" numbered from 0.
  static void SettleProgramNames(std::vector<std::string>& names, bool oneProgram, int32_t count, int32_t current);

  // Replaces the text by the table (names as for WritePrograms); returns the program count of
  // its second line.
  int32_t ExportPresetTable(std::string& text, std::vector<std::string>& names, bool oneProgram);
  // Reads the table from the text (consumed) into the stored values of the components named in
  // it and appends the program names read. False, with every stored value and the names as they
  // were, on a missing or misspelt header word, a count below 1, no components, an unknown kind
  // or a row a component refuses. A row that matches no component is passed over whole.
  bool ImportPresetTable(std::string& text, std::vector<std::string>& names, bool oneProgram);

  // The rows of a table find their components through this list: the first entry of the row's
  // name and kind takes the row and leaves the list.
  struct PresetEntry {
    CInstPresetBase* component;
    std::string name;
  };
  static std::vector<PresetEntry> BuildPresetEntryList(const std::vector<CInstPresetBase*>& presets);
  static bool MatchesPresetEntry(const PresetEntry& entry, const std::string& name, const std::string& kind);

  static constexpr char kAllProgramsMagic[4] = {'V', 'q', 'C', 'a'};
  static constexpr char kOneProgramMagic[4] = {'V', 'q', 'C', 'c'};
  static constexpr int32_t kChunkFormatVersion = 2;
  static constexpr const char* kTableTitle = "Preset Table Format";
  static constexpr const char* kOrderedTableTitle = "Preset Table Format with Ordering";
};
