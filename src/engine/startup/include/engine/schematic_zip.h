#pragma once
// A schematic archive that may be stored zipped: a zip with one entry "schematic.qvm" whose
// bytes are the plain archive. Loading unzips entry 0 (whatever its name) into memory and reads
// from there; storing writes into memory and, on Close, puts the zip into the target when it is
// strictly smaller than the plain bytes, else the plain bytes.
#include <memory>
#include <string>

#include "platform/archive.h"
#include "platform/file.h"

class CSchematicZipArchive {
 public:
  // Stream form. Loading: the stream's bytes from its current position to its end are the zip.
  // Storing: Close (or the destructor) replaces the stream's contents with the result.
  CSchematicZipArchive(CFile* stream, bool loading);
  // File form, loading only: entry 0 of the zip file.
  static std::unique_ptr<CSchematicZipArchive> FromZipFile(const std::string& path, bool loading);
  // Closes; errors while storing are swallowed here: call Close to see them.
  ~CSchematicZipArchive();
  CSchematicZipArchive(const CSchematicZipArchive&) = delete;
  CSchematicZipArchive& operator=(const CSchematicZipArchive&) = delete;

  CArchive& Archive() { return *m_archive; }
  // Ends the archive; when storing in the stream form, writes the result into the target stream.
  // Archive and file errors while storing propagate.
  void Close();

  static constexpr const char* kEntryName = "schematic.qvm";
  static constexpr unsigned kChunkSize = 1000000;
  static constexpr unsigned kGrowBytes = 2000000;

 private:
  CSchematicZipArchive(const std::string& path, CFile* stream, bool loading);
  void UnzipBytes(const unsigned char* zip, std::size_t size);
  void UnzipFile(const std::string& path);

  std::string m_zipPath;
  bool m_loading;
  bool m_closed = false;
  CMemFile m_memFile;
  CFile* m_target;
  std::unique_ptr<CArchive> m_archive;
};
