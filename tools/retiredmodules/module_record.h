#pragma once
// What the stand-in module tools share: default settings for writing, the stored form of a built-in
// module (uint32 byte count, uint16 schematic version, then the module's own record), and the
// write-or-check step of their command line.
#include <cstdint>
#include <string>
#include <vector>

class CInstCustom;

// Default settings, whatever the user's store holds (they decide how positions are written).
void UseDefaultSettingsForRecords();

// The module as the run time stores a built-in module.
std::vector<uint8_t> BuiltinModuleRecord(CInstCustom& module);

// write: writes the record to path; otherwise checks that path holds exactly the record.
// Returns 0 when done, 1 with a message on stderr (prefixed by tool) when not.
int WriteOrCheckRecord(const char* tool, bool write, const std::string& path, const std::vector<uint8_t>& record);
