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
// Components are written and read in CollectPresetsOrdered order. Runs on the thread of its
// caller (the host's UI thread for the chunk).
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
  // than 1 and 2, a program count out of range, a negative record count, a kind that differs from
  // the component's) answers -1 with the components' stored values and the names as they were.
  int32_t ReadPrograms(CArchive& ar, std::vector<std::string>& names, bool oneProgram);

  static constexpr char kAllProgramsMagic[4] = {'V', 'q', 'C', 'a'};
  static constexpr char kOneProgramMagic[4] = {'V', 'q', 'C', 'c'};
  static constexpr int32_t kChunkFormatVersion = 2;
};
