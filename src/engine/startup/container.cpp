/*
 * Writes and reads a container appended to the end of a host file: the payloads, then a directory
 * of entries, an entry count and a 4-byte magic at the very end, so that a reader works backwards
 * from the file's length. CContainerWriter copies a template to a temporary file beside the
 * destination, appends its entries through WriteAppendedContainer and renames the result over the
 * destination. CContainerReader parses the directory with ReadAppendedContainer and loads each
 * entry according to the kind its name gives: schematic payloads, stored with their bytes rotated,
 * become memory streams, and dll payloads go to LoadDllFromMemory. A damaged directory raises a
 * CFileException.
 */
#include "engine/container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/file.h"

namespace {

uint8_t RotateLeft(uint8_t b, unsigned bits) {
  // The count is taken modulo 8, and a count of zero returns the byte unchanged.
  bits &= 7;
  return bits ? static_cast<uint8_t>((b << bits) | (b >> (8 - bits))) : b;
}
uint8_t RotateRight(uint8_t b, unsigned bits) {
  bits &= 7;
  return bits ? static_cast<uint8_t>((b >> bits) | (b << (8 - bits))) : b;
}

// Thrown whenever the directory contradicts the file's own length.
[[noreturn]] void Damaged(const CFile& file) {
  throw CFileException(CFileException::invalidFile, 0, file.GetFilePath());
}

// Reads exactly count bytes at pos.
void ReadAt(CFile& file, uint64_t pos, void* buffer, unsigned count) {
  file.Seek(static_cast<int64_t>(pos), CFile::begin);
  // A short read throws instead of leaving the buffer partly filled.
  if (file.Read(buffer, count) != count) throw CFileException(CFileException::endOfFile, 0, file.GetFilePath());
}

int32_t ReadInt32At(CFile& file, uint64_t pos) {
  int32_t v;
  ReadAt(file, pos, &v, 4);
  return v;
}

void WriteInt32(CFile& file, int32_t v) { file.Write(&v, 4); }

int32_t CheckedPosition(CFile& file) {
  const uint64_t pos = file.GetPosition();
  // Offsets in the directory are 32-bit and signed, so a position past INT32_MAX cannot be
  // recorded and is reported as diskFull.
  if (pos > static_cast<uint64_t>(INT32_MAX)) throw CFileException(CFileException::diskFull, 0, file.GetFilePath());
  return static_cast<int32_t>(pos);
}

}  // namespace

ContainerEntryKind GetContainerEntryKind(const std::string& name) {
  // Only the last four characters count, compared with case: a name of exactly four characters is
  // compared whole, and a shorter name never matches.
  const std::string ending = name.size() > 4 ? name.substr(name.size() - 4) : name;
  if (ending == ".vqx") return ContainerEntryKind::schematic;
  if (ending == ".dll") return ContainerEntryKind::dll;
  return ContainerEntryKind::ignored;
}

unsigned ReadAndUnscramble(CFile& file, uint8_t* buffer, unsigned size) {
  const unsigned n = file.Read(buffer, size);
  // Byte i is rotated right by kPayloadRotation[i % 4], undoing the left rotation of
  // ScrambleAndWrite. The pattern restarts at every call, so a payload must be read from its own
  // start in a single call, as LoadEntry does.
  for (unsigned i = 0; i < n; ++i) buffer[i] = RotateRight(buffer[i], kPayloadRotation[i % 4]);
  return n;
}

void ScrambleAndWrite(CFile& file, uint8_t* buffer, unsigned count) {
  // The caller's buffer is rotated in place before it is written.
  for (unsigned i = 0; i < count; ++i) buffer[i] = RotateLeft(buffer[i], kPayloadRotation[i % 4]);
  file.Write(buffer, count);
}

// Read from the end: magic (4 bytes), count (4), then for each entry, going backwards, the name
// length (4), the name, the size (4) and the offset (4). The last entry written is met first, so
// the list comes back in the reverse of the writer's order. Returns false when there is no
// container or it holds no entries; throws when the directory is inconsistent.
bool ReadAppendedContainer(CFile& file, std::list<CContainerEntry>& entries) {
  entries.clear();
  const uint64_t length = file.GetLength();
  if (length < 8) return false;
  char magic[4];
  ReadAt(file, length - 4, magic, 4);
  if (std::memcmp(magic, kContainerMagic, 4) != 0) return false;
  const int32_t count = ReadInt32At(file, length - 8);
  if (count == 0) return false;
  // Every entry takes at least 12 directory bytes (offset, size, name length).
  if (count < 0 || static_cast<uint64_t>(count) > (length - 8) / 12) Damaged(file);

  std::list<CContainerEntry> found;
  // Grows with each field read; the field lies at length - cursor.
  uint64_t cursor = 8;  // distance from the end of the file
  for (int32_t i = 0; i < count; ++i) {
    cursor += 4;
    if (cursor > length) Damaged(file);
    const int32_t nameLength = ReadInt32At(file, length - cursor);
    // The name and the size and offset in front of it must lie inside the file.
    if (nameLength < 0 || cursor + static_cast<uint64_t>(nameLength) + 8 > length) Damaged(file);
    cursor += static_cast<uint64_t>(nameLength);
    std::string name(static_cast<size_t>(nameLength), '\0');
    if (nameLength > 0) ReadAt(file, length - cursor, name.data(), static_cast<unsigned>(nameLength));
    // A name is cut at its first zero byte.
    const size_t zero = name.find('\0');
    if (zero != std::string::npos) name.resize(zero);
    cursor += 4;
    const int32_t size = ReadInt32At(file, length - cursor);
    cursor += 4;
    const int32_t offset = ReadInt32At(file, length - cursor);
    found.push_back(CContainerEntry{std::move(name), size, offset, nullptr});
  }
  // Payloads lie in front of the directory.
  const uint64_t directoryStart = length - cursor;
  // Payloads are checked only once the whole directory has been read, and `entries` is filled only
  // when every check passes; a throw leaves it empty.
  for (const CContainerEntry& e : found) {
    if (e.offset < 0 || e.size < 0 ||
        static_cast<uint64_t>(e.offset) + static_cast<uint64_t>(e.size) > directoryStart)
      Damaged(file);
  }
  entries = std::move(found);
  return true;
}

// Writes at the file's current position: every payload first, then the directory, the count and
// the magic. Returns 4 as soon as a named file cannot be opened, with the payloads written before
// it left in the file; otherwise returns 0. The entries' offsets and sizes are updated in place.
int WriteAppendedContainer(CFile& file, std::vector<CContainerEntry>& entries) {
  for (CContainerEntry& e : entries) {
    // A negative recorded size is treated as zero.
    const unsigned want = e.size > 0 ? static_cast<unsigned>(e.size) : 0;
    std::vector<uint8_t> bytes(want);
    unsigned got = 0;
    if (e.source) {
      // The offset is taken before anything is read, and the stream is read from its own current
      // position.
      e.offset = CheckedPosition(file);
      got = want ? e.source->Read(bytes.data(), want) : 0;
    } else {
      CFile in;
      if (!in.Open(e.name.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) return 4;
      e.offset = CheckedPosition(file);
      got = want ? in.Read(bytes.data(), want) : 0;
      in.Close();
    }
    // Only schematic payloads are rotated, whatever their source: the reader undoes the
    // rotation for them alone.
    if (GetContainerEntryKind(e.name) == ContainerEntryKind::schematic) {
      ScrambleAndWrite(file, bytes.data(), got);
    } else if (got) {
      file.Write(bytes.data(), got);
    }
    // The directory tells what was really written, should the source have been shorter.
    e.size = static_cast<int32_t>(got);
  }
  // Each record runs offset, size, name, name length, so that a reader going backwards meets the
  // length before the name.
  for (const CContainerEntry& e : entries) {
    WriteInt32(file, e.offset);
    WriteInt32(file, e.size);
    if (!e.name.empty()) file.Write(e.name.data(), static_cast<unsigned>(e.name.size()));
    WriteInt32(file, static_cast<int32_t>(e.name.size()));
  }
  // The count and then the magic close the file, where ReadAppendedContainer looks for them first.
  WriteInt32(file, static_cast<int32_t>(entries.size()));
  file.Write(kContainerMagic, 4);
  return 0;
}

// --- reader ---

CContainerReader::CContainerReader(const std::string& modulePath) { ReadFile(modulePath); }

CContainerReader::~CContainerReader() {
  // The reader owns its streams; the modules in m_dlls are not freed here.
  for (CMemFile* s : m_streams) delete s;
}

void CContainerReader::ReadFile(const std::string& path) {
  CFile file;
  // A file that cannot be opened leaves the reader empty without error; exceptions thrown by
  // ReadAppendedContainer do pass out of the constructor.
  if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) return;
  ReadFrom(file);
  file.Close();
}

void CContainerReader::ReadFrom(CFile& file) {
  std::list<CContainerEntry> entries;
  if (!ReadAppendedContainer(file, entries)) return;
  for (const CContainerEntry& e : entries) LoadEntry(file, e);
}

void CContainerReader::LoadEntry(CFile& file, const CContainerEntry& entry) {
  const ContainerEntryKind kind = GetContainerEntryKind(entry.name);
  // Ignored kinds are skipped, as is a zero-length schematic payload once it is read.
  if (kind == ContainerEntryKind::ignored || entry.size < 0) return;
  std::vector<uint8_t> buffer(static_cast<size_t>(entry.size));
  file.Seek(entry.offset, CFile::begin);
  if (kind == ContainerEntryKind::schematic) {
    const unsigned n = ReadAndUnscramble(file, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n == 0) return;
    auto* stream = new CMemFile(1024);
    // Until it is stored in m_streams, the stream has no other owner, so a failed write must
    // delete it here.
    try {
      stream->Write(buffer.data(), n);
    } catch (...) {
      delete stream;
      throw;
    }
    // Rewound so that whoever reads it starts at the first byte.
    stream->SeekToBegin();
    m_streams.push_back(stream);
  } else {
    const unsigned n = file.Read(buffer.data(), static_cast<unsigned>(buffer.size()));
    // A name seen again replaces the handle; the module loaded before stays loaded.
    m_dlls[entry.name] = n ? LoadDllFromMemory(buffer.data(), n) : nullptr;
  }
}

// --- writer ---

CContainerWriter::CContainerWriter(std::string templatePath, std::string workingFolder)
    : m_templatePath(std::move(templatePath)), m_workingFolder(std::move(workingFolder)) {}

// The entry's name is the full path given, so its ending decides its kind. The length is taken
// now; WriteAppendedContainer writes what it can actually read then and corrects the size.
bool CContainerWriter::AddFile(const std::string& path) {
  CFile in;
  if (!in.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) return false;
  const uint64_t length = in.GetLength();
  in.Close();
  if (length > static_cast<uint64_t>(INT32_MAX)) return false;
  m_entries.push_back(CContainerEntry{path, static_cast<int32_t>(length), 0, nullptr});
  return true;
}

// The stream is not owned and must outlive WriteTo; its length is taken now, but its bytes are
// read from wherever its position stands at write time.
bool CContainerWriter::AddStream(CFile* stream, const std::string& name) {
  if (!stream) return false;
  const uint64_t length = stream->GetLength();
  if (length > static_cast<uint64_t>(INT32_MAX)) return false;
  m_entries.push_back(CContainerEntry{name, static_cast<int32_t>(length), 0, stream});
  return true;
}

namespace {

// Copies the template into the new file fd, with the template's permission bits.
bool CopyTemplate(const std::string& templatePath, int fd) {
  // Permission bits are copied with the owner's write bit added. Reads and writes interrupted by
  // EINTR are retried, and a partial write continues from where it stopped.
  const int in = open(templatePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  bool ok = true;
  struct stat st {};
  if (fstat(in, &st) == 0) fchmod(fd, (st.st_mode & 0777) | S_IWUSR);  // we still write to it
  std::vector<char> chunk(1 << 16);
  for (;;) {
    const ssize_t n = read(in, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(fd, chunk.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  close(in);
  return ok;
}

}  // namespace

// Returns 0 on success, 1 with no entries, 2 when the temporary file cannot be made, filled from
// the template or renamed, 3 when it cannot be opened or the appending throws, and 4 when an
// entry's file cannot be opened. The temporary file is removed on every failure.
int CContainerWriter::WriteTo(const std::string& destinationPath) {
  if (m_entries.empty()) return 1;
  // A new file of our own beside the destination, so that the final rename stays on one file
  // system and no other file is ever overwritten half-way.
  const std::filesystem::path destination(destinationPath);
  std::filesystem::path folder = destination.parent_path();
  if (folder.empty()) folder = ".";
  std::string name = destination.filename().string();
  // For "out.exe" the temporary name is ".out.exe.XXXXXX"; mkstemp replaces the Xs and creates the
  // file.
  name.insert(0, 1, '.');
  name.append(".XXXXXX");
  std::string temp = (folder / name).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) return 2;
  const bool copied = CopyTemplate(m_templatePath, fd);
  if (close(fd) != 0 || !copied) {
    unlink(temp.c_str());
    return 2;
  }
  int result = 0;
  {
    CFile out;
    if (!out.Open(temp.c_str(), CFile::modeWrite | CFile::modeNoTruncate | CFile::typeBinary)) {
      unlink(temp.c_str());
      return 3;
    }
    try {
      // The container goes after the template's bytes.
      out.SeekToEnd();
      result = WriteAppendedContainer(out, m_entries);
      out.Close();
    } catch (const CException&) {
      // Abort closes without throwing, as the temporary file is removed anyway.
      out.Abort();
      result = 3;
    }
  }
  if (result != 0) {
    unlink(temp.c_str());
    return result;
  }
  // rename replaces the destination in one step.
  if (rename(temp.c_str(), destinationPath.c_str()) != 0) {
    unlink(temp.c_str());
    return 2;
  }
  return 0;
}
