#pragma once
// Writing exported plug-ins: the exported schematic stream with its VST3 or VST2 header, and the
// writers that append that stream to a copy of a plug-in run-time file.
//
// The stream (plain archive, or zipped as "schematic.qvm" when the setting "File Compression" is
// on) is a header, then the shared tail: the bitmap record (the module's engine's bitmap store,
// without the pictures no component holds), the exported module record (its type id first; its
// components save positions in that record) and the index paths to the preset storage and to
// the delay-compensation component. The instance loader reads the record into its engine's store
// before the module (CBitmapStore::Load) and removes the entries no component took after it
// (CBitmapStore::RemoveUnused with deleting).
//
// VST3 header: the plug-in info record; byte wave-table cache off; int32 code-buffer size; int32
// Ruby time-out.
// VST2 header: int16 program count; int16 parameter count; string plug-in id; byte instrument
// flag; float display scale; float 8.0; string name; string vendor; int32 version; byte 0;
// uint16 day, month and year of the export (UTC); uint16 schema version; byte wave-table cache
// off; int32 code-buffer size; int32 Ruby time-out; int32 trigger-limit mode.
//
// Everything here runs on the editor's (or the tool's) thread, on the module being exported.
#include <cstdint>
#include <string>

#include "engine/app_settings.h"

class CArchive;
class CInstCustom;

// The VST3 header and the shared tail for 32 or 64 bits (the compiled code of that target).
// Archive exceptions pass out (an archive that is not storing raises its read-only error); the
// export flags are back as before either way.
void WriteVst3Header(CInstCustom& module, CArchive& ar, const CVst3ExportSettings& settings, bool for64Bit);
// The VST2 header and the shared tail. Program and parameter counts outside 0 to 32767 cannot be
// stored in the header: std::length_error, before anything is written.
void WriteVst2Header(CInstCustom& module, CArchive& ar, const CVst2ExportSettings& settings, bool for64Bit);

// The VST2 unique id of a plug-in id text: its first four bytes, unsigned, the first in the most
// significant byte. False (the id left alone) for a text of fewer than four characters.
bool Vst2UniqueIdFromText(const std::string& text, int32_t& id);

// What a writer answers: 0 written; 1 to 4 as the container writer answers (1 no entries, 2 the
// run-time file could not be copied or the result not put into place, 3 the copy not written,
// 4 an entry file not readable); 5 the module could not be serialised; 6 the export was cancelled
// through the engine's load progress. Only 0 leaves a target file.
enum ExportResult : int {
  kExportWritten = 0,
  kExportNoEntries = 1,
  kExportCopyFailed = 2,
  kExportNotWritable = 3,
  kExportEntryNotReadable = 4,
  kExportNotSerialised = 5,
  kExportCancelled = 6,
};

// Serialises the module with its header into memory, copies the run-time file (a host or stored
// path), appends the container with the stream as "mod.vqx" and puts the result at the target
// path; target 2 is the 64-bit target, anything else 1. The record's output folder (when it
// names one) is created first. A result other than 0 or 6 shows a warning message box.
int WriteVst3Plugin(CInstCustom& module, const std::string& runtimeFile, const std::string& targetPath,
                    const CVst3ExportSettings& settings, int target);
int WriteVst2Plugin(CInstCustom& module, const std::string& runtimeFile, const std::string& targetPath,
                    const CVst2ExportSettings& settings, int target);
