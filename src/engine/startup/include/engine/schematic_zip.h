#pragma once
// A schematic archive that may be stored zipped: a zip with one entry "schematic.qvm" whose
// bytes are the plain archive. Loading unzips entry 0 (whatever its name) into memory and reads
// from there; storing writes into memory and, on Close, puts the zip into the target when it is
// strictly smaller than the plain bytes, else the plain bytes.
//
// Loading reads only stored and deflated entries without encryption, declared no larger than the
// size limit, whose bytes match their declared size and checksum. Any other zip loads as nothing
// (the archive read that follows meets end-of-file) and LoadError says why.
#include <memory>
#include <string>

#include "engine/app_settings.h"
#include "platform/archive.h"
#include "platform/file.h"

class CSchematicZipArchive {
 public:
  // Stream form. Loading: the stream's bytes from its current position to its end are the zip.
  // Storing: Close (or the destructor) replaces the stream's contents with the result.
  // sizeLimit: the most plain bytes an entry may declare (the setting m_schematicSizeLimit).
  CSchematicZipArchive(CFile* stream, bool loading, int64_t sizeLimit = kDefaultSchematicSizeLimit);
  // File form, loading only: entry 0 of the zip file.
  static std::unique_ptr<CSchematicZipArchive> FromZipFile(const std::string& path, bool loading,
                                                           int64_t sizeLimit = kDefaultSchematicSizeLimit);
  // Closes; errors while storing are swallowed here: call Close to see them.
  ~CSchematicZipArchive();
  CSchematicZipArchive(const CSchematicZipArchive&) = delete;
  CSchematicZipArchive& operator=(const CSchematicZipArchive&) = delete;

  CArchive& Archive() { return *m_archive; }
  // Loading: empty when the schematic was unzipped, else why it was refused.
  const std::string& LoadError() const { return m_loadError; }
  // Ends the archive; when storing in the stream form, writes the result into the target stream.
  // Archive and file errors while storing propagate.
  void Close();

  static constexpr const char* kEntryName = "schematic.qvm";
  static constexpr unsigned kChunkSize = 1000000;
  static constexpr unsigned kGrowBytes = 2000000;

 private:
  CSchematicZipArchive(const std::string& path, CFile* stream, bool loading, int64_t sizeLimit);
  void UnzipBytes(const unsigned char* zip, std::size_t size);
  void UnzipFile(const std::string& path);
  void Unzip(void* zip);  // an open unzFile, closed here

  std::string m_zipPath;
  bool m_loading;
  int64_t m_sizeLimit;
  std::string m_loadError;
  bool m_closed = false;
  CMemFile m_memFile;
  CFile* m_target;
  std::unique_ptr<CArchive> m_archive;
};
