#pragma once
// The resource container appended to an exported module file.
//
// Layout at the very end of the file (int32 little-endian, positions from the file's start):
//   payloads                each entry's bytes, in the order added (schematic payloads rotated)
//   directory               per entry in the order added: offset, size, name bytes, name length
//   count                   int32
//   magic                   "QXRA", the last four bytes
// A reader starts at the end, so it meets each entry's name length first and lists the entries
// in the reverse of their directory order.
//
// Entry kinds by the last four characters of the name (case-sensitive): ".vqx" a schematic
// (rotated), ".dll" a DLL image (stored as it is), anything else is ignored.
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "engine/dll_loader.h"

class CFile;
class CMemFile;

// Rotation of schematic payload bytes: byte i is rotated left by kPayloadRotation[i % 4] bits when
// written and right by the same amount when read. Reader and writer share this one table.
inline constexpr uint8_t kPayloadRotation[4] = {3, 5, 1, 6};
constexpr char kContainerMagic[4] = {'Q', 'X', 'R', 'A'};

enum class ContainerEntryKind { schematic, dll, ignored };
ContainerEntryKind GetContainerEntryKind(const std::string& name);

struct CContainerEntry {
  std::string name;
  int32_t size = 0;
  int32_t offset = 0;
  CFile* source = nullptr;  // not owned; null: the payload is the file named by `name`
};

// Reads the directory at the end of an open file into entries (the entry written last first).
// False when the magic is missing or the count is 0. A damaged directory (negative or
// impossible count, a name length or payload outside the file or reaching into the directory)
// throws CFileException(invalidFile) and leaves entries empty.
bool ReadAppendedContainer(CFile& file, std::list<CContainerEntry>& entries);
// Writes payloads, directory, count and magic at the file's current position; schematic
// payloads (by name) are rotated, all others stored as they are. Each entry's offset and size
// become what was written. 0 on success, 4 when a file entry cannot be opened; file errors
// propagate.
int WriteAppendedContainer(CFile& file, std::vector<CContainerEntry>& entries);

// Reads up to size bytes at the file's position and undoes the rotation; returns bytes read.
unsigned ReadAndUnscramble(CFile& file, uint8_t* buffer, unsigned size);
// Rotates the first count bytes in place and writes them.
void ScrambleAndWrite(CFile& file, uint8_t* buffer, unsigned count);

class CContainerReader {
 public:
  // Reads the container of the file at once. A file that cannot be opened leaves the reader
  // empty; a damaged directory throws (see ReadAppendedContainer).
  explicit CContainerReader(const std::string& modulePath);
  CContainerReader() = default;
  ~CContainerReader();
  CContainerReader(const CContainerReader&) = delete;
  CContainerReader& operator=(const CContainerReader&) = delete;

  void ReadFile(const std::string& path);
  // Reads the container of an already open file.
  void ReadFrom(CFile& file);
  void LoadEntry(CFile& file, const CContainerEntry& entry);

  // The schematic streams, rewound, the one of the entry written last first. Owned by the
  // reader until taken.
  std::list<CMemFile*> m_streams;
  // DLL entries by name (null when the image did not load). The modules are never freed by the
  // reader: whoever takes the map owns them.
  std::map<std::string, HMEMORYMODULE> m_dlls;
};

class CContainerWriter {
 public:
  CContainerWriter(std::string templatePath, std::string workingFolder);

  // An entry named by the path whose payload is that file. False when it cannot be opened.
  bool AddFile(const std::string& path);
  // An entry whose payload is the stream from its current position (rewind it first). The
  // stream must live until WriteTo. False for a null stream.
  bool AddStream(CFile* stream, const std::string& name);

  // Copies the template beside the destination under a new unique name, appends the container
  // and renames the result into place. 0 written; 1 no entries; 2 the template could not be
  // copied or the result not put into place; 3 the copy could not be opened or written;
  // 4 the file of a file entry could not be opened.
  int WriteTo(const std::string& destinationPath);

  const std::vector<CContainerEntry>& Entries() const { return m_entries; }

 private:
  std::string m_templatePath;
  std::string m_workingFolder;
  std::vector<CContainerEntry> m_entries;
};
