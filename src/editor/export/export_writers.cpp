// The plug-in writers: the exported stream in memory, appended to a copy of the run-time file.
#include <exception>
#include <functional>
#include <memory>

#include "editor/export.h"
#include "engine/container.h"
#include "engine/folders.h"
#include "engine/schematic_zip.h"
#include "model/module.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "platform/file.h"
#include "platform/host_path.h"
#include "platform/resources.h"

namespace {

// The memory file of the serialised module grows in steps of this many bytes.
constexpr unsigned kStreamGrowth = 100000;
// Buffer size, in bytes, of the plain archive.
constexpr int kPlainArchiveBuffer = 4096;

using HeaderWriter = std::function<void(CArchive&)>;

// The stream with its header, zipped when the setting asks for it. False when the header or the
// module could not be written.
bool Serialise(CMemFile& memory, const HeaderWriter& writeHeader) {
  // Any exception from the header writer, the archive or the zip, including the std::length_error
  // of the VST2 counts, ends as false.
  try {
    if (GetAppSettings().m_fileCompression) {
      CSchematicZipArchive zip(&memory, false);
      writeHeader(zip.Archive());
      // Closing flushes the zipped stream into memory before it is read back.
      zip.Close();
    } else {
      CArchive ar(&memory, CArchive::store, kPlainArchiveBuffer);
      writeHeader(ar);
      ar.Close();
    }
    return true;
  } catch (...) {
    return false;
  }
}

void ReportFailure(unsigned stringId, const char* fallback) {
  std::string text = plat::LoadResourceString(stringId);
  // An empty resource string falls back to the given text.
  if (text.empty()) text = fallback;
  AfxMessageBox(text.c_str(), MB_OK | MB_ICONWARNING);
}

int WritePlugin(CInstCustom& module, const std::string& runtimeFile, const std::string& targetPath,
                const std::string& outputFolder, const HeaderWriter& writeHeader, unsigned failureText,
                const char* fallbackText) {
  CSynth* engine = module.GetSynth();
  std::unique_ptr<CLoadProgress> progress;
  // Without an engine there is no progress and so no cancellation.
  if (engine) progress = std::make_unique<CLoadProgress>(engine, 0);
  CMemFile memory(kStreamGrowth);
  if (!Serialise(memory, writeHeader)) {
    ReportFailure(failureText, fallbackText);
    return kExportNotSerialised;
  }
  // Cancellation is checked once, after serialising; a cancelled export writes nothing and shows
  // no message.
  if (progress && progress->IsCancelled()) return kExportCancelled;
  if (!outputFolder.empty()) CreateFolderTree(outputFolder);
  CContainerWriter writer(plat::ToHostPath(runtimeFile), GetProductDataFolder());
  // Rewound so the container writer reads the stream from its first byte.
  memory.SeekToBegin();
  writer.AddStream(&memory, "mod.vqx");
  // The container writer's answer is passed on unchanged as the result.
  const int result = writer.WriteTo(plat::ToHostPath(targetPath));
  if (progress) progress->Finish();
  // A failure of the container writer shows the same warning as a serialising failure.
  if (result != kExportWritten) ReportFailure(failureText, fallbackText);
  return result;
}

}  // namespace

int WriteVst3Plugin(CInstCustom& module, const std::string& runtimeFile, const std::string& targetPath,
                    const CVst3ExportSettings& settings, int target) {
  // Only target 2 selects the 64-bit code; any other value gives 32 bits.
  const bool for64Bit = target == 2;
  return WritePlugin(
      module, runtimeFile, targetPath, settings.m_pluginFolder,
      [&](CArchive& ar) { WriteVst3Header(module, ar, settings, for64Bit); }, 19201, "Couldn't create VST3 plug-in!");
}

int WriteVst2Plugin(CInstCustom& module, const std::string& runtimeFile, const std::string& targetPath,
                    const CVst2ExportSettings& settings, int target) {
  const bool for64Bit = target == 2;
  return WritePlugin(
      module, runtimeFile, targetPath, settings.m_pluginFolder,
      [&](CArchive& ar) { WriteVst2Header(module, ar, settings, for64Bit); }, 19199, "Couldn't create VST plug-in!");
}
