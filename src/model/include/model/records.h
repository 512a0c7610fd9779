#pragma once
// Schematic records: how components, modules, contents and links are stored. The readers are
// handed the version of the data; the writers always write the current form
// (GetSchematicVersion). Short data raises the archive's end-of-file exception; a type id
// without a creator raises std::runtime_error "Schematic Load: Type (%d) not found".
#include <cstdint>

class CArchive;
class CInst;
class CInstCustom;
class CSynth;

// While set, the writers store excluded child modules as placeholders and leave out the links
// that touch them (set by the exporter around its save). Process-wide, model thread only.
void SetSchematicExporting(bool on);
bool IsSchematicExporting();

// While an export serialises a module: components that carry editable source write it empty and
// store the compiled code of the export target (2 for a 64-bit target, 1 otherwise; 1 outside an
// export). Process-wide, model thread only.
bool IsExportSerialising();
int GetExportTarget();

// Sets the exporting flag (the partial save: exclusion marks honoured), with serialising also the
// export-serialisation flag and the export target, for its lifetime; every flag gets back the
// value it had before on every exit, an exception included.
class CSchematicExportScope {
 public:
  CSchematicExportScope(bool serialising, int target);
  ~CSchematicExportScope();
  CSchematicExportScope(const CSchematicExportScope&) = delete;
  CSchematicExportScope& operator=(const CSchematicExportScope&) = delete;

 private:
  bool m_wasExporting;
  bool m_wasSerialising;
  int m_previousTarget;
};

// One x or y of a component or module record: uint8 before version 121, uint16 from then on; a
// value above 1020 is reduced by 1020 until it is at most 1020.
uint16_t ReadRecordPosition(CArchive& ar, int32_t version);

// The reader and writer step of a component's engine progress: true when the progress is
// cancelled (the caller stops at once); otherwise advances it and answers false.
bool StopForLoadProgress(CInst* component, bool pump);

// Loads the built-in "MODULE" resource id into the module (its uint32 size, uint16 version and
// the module record). False, with nothing loaded, when the resource is missing or too short.
bool LoadModuleResourceRecord(CInstCustom* module, int resourceId);

// The components that the two index paths after an exported module's record name: the preset
// manager (type 190) and the delay-compensation component (type 453). Null when a path is
// empty, leads nowhere or names a component of another type (the last with a message box:
// "Could not find preset manager", "Could not find delay compensation").
struct ExportedModuleTail {
  CInst* presetManager = nullptr;
  CInst* delayCompensation = nullptr;
};

// Reads an exported module record (its type id is skipped, the rest read as the current
// version) into a new module of type id 0 at (10, 10), appended to the engine's root module.
// With a tail, the two index paths that follow the record are read and resolved from the new
// module. The loader then lets the engine connect the stored wireless receivers
// (CSynth::UpdateWirelessSenders).
CInstCustom* LoadExportedModule(CSynth& engine, CArchive& ar, ExportedModuleTail* tail = nullptr);

// The writer of what LoadExportedModule reads: the module record (its type id first) written
// under the export flags for the target (CSchematicExportScope), then the index path from the
// module to the preset storage and the one to the first delay-compensation component (type 453,
// depth first), each an int32 count and that many int32 entries; a missing component or a path
// that cannot be formed (it leads through an excluded module) is written as the count 0. The
// paths are formed with the exporting flag set. Archive exceptions pass out; the flags are back
// as before either way.
void SaveExportedModule(CInstCustom& module, CArchive& ar, int target, CInst* presetStorage);

// Run mode 1: the engine's load notification is told at the start of every module record that a
// module with an engine reads. The code that keeps the notification object for the engine
// installs it; without one nothing is told.
using ModuleReadNotice = void (*)(CSynth* engine);
void SetModuleReadNotice(ModuleReadNotice notice);

// A component whose options can be clicked (the option selectors). The contents reader selects
// option 0 of a DirectSound output that it puts in place of a plug-in output.
class IOptionToggle {
 public:
  virtual void ToggleOption(int32_t option) = 0;

 protected:
  ~IOptionToggle() = default;
};
