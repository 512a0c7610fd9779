// The preset text and file components (1159, 1160, 1161, 1163, 1164).
#include "host/preset_file_components.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "engine/folders.h"
#include "engine/path_text.h"
#include "engine/synth.h"
#include "engine/utilities.h"
#include "host/preset_components.h"
#include "host/preset_file_layout.h"
#include "model/connector.h"
#include "platform/archive.h"
#include "platform/engine_lock.h"
#include "platform/resources.h"
#include "preset_inputs.h"

namespace {

namespace fs = std::filesystem;

// Written into the format version field of every saved file and required, exactly, of every file
// loaded.
constexpr uint32_t kFileFormatVersion = 1;

// The plug-in id as the header holds it: spaces appended up to four characters.
std::string PadPluginId(std::string id) {
  // A longer id stays whole, but only its first four characters are written or compared. So "ab"
  // becomes "ab  ".
  if (id.size() < 4) id.append(4 - id.size(), ' ');
  return id;
}

std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  SplitString(text, names, ",", true, true);
  return names;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  JoinStrings(lines, text, "\r\n", false);
  return text;
}

// The current program of the first component reached, or 0 without components.
int32_t FirstCurrentProgram(CInstPresetStorage& storage) {
  const std::vector<CInstPresetBase*> presets = storage.CollectPresets();
  return presets.empty() ? 0 : presets[0]->GetCurrentProgram();
}

// The end of a load or import: every component shows its stored value of the program again,
// compiling is allowed again, output 1 (the names read) fires, then the result outputs, and the
// suspension ends.
void EndProgramChange(CInstPresetStorage& storage, CSynth& engine, int32_t program, int32_t flags,
                      const std::function<void()>& fireResult) {
  // The program goes down output 0 first, so every component shows its stored value before
  // compiling is allowed and any output fires.
  if (CConnectorOut* presets = storage.GetOutputConnector(0)) presets->L2R_SetCurrentProg(program, true);
  {
    // The engine lock is held only while compiling is allowed again, not while outputs fire.
    CEngineLock lock;
    engine.SetCompileSuppressed(false);
  }
  FireOutput(storage, 1, storage.NewEventStamp());
  fireResult();
  // Resume comes last, after all outputs have fired, with the same flags the caller passed to
  // Suspend.
  program_change::Resume(engine, true, true, flags);
}

// Writes the bytes into a new file beside the target and renames it over the target once it is
// complete, so that a failed save never destroys the file there was. A symbolic link is followed
// to the file it names. False when any step fails (nothing is left behind then).
bool ReplaceFile(const std::string& storedPath, const std::vector<uint8_t>& bytes) {
  fs::path target(plat::ToHostPath(storedPath));
  // An empty path, or one that ends in a separator, names no file and is refused.
  if (target.empty() || !target.has_filename()) return false;
  std::error_code ec;
  // A link is resolved so that the rename replaces the file it names rather than the link itself;
  // a resolution error refuses the save.
  if (fs::is_symlink(target, ec)) {
    target = fs::weakly_canonical(target, ec);
    if (ec) return false;
  }
  // A new file gets mode 0644; an existing regular file keeps its permission bits. A directory or
  // other non-regular file is refused.
  mode_t mode = 0644;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) return false;
    mode = existing.st_mode & 07777;
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // The temporary file lives in the target's folder, so the rename stays within one file system.
  // The name is a dot, the file name and a suffix that mkstemp fills in.
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool written = ::fchmod(fd, mode) == 0;
  // Short writes continue from the offset reached, and EINTR retries. A zero or failed write stops
  // the loop with written false.
  for (size_t at = 0; written && at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) at += static_cast<size_t>(n);
  }
  // fsync and close run even after a failed write, so the descriptor is always closed; each call
  // sits left of && so that it is never skipped.
  written = ::fsync(fd) == 0 && written;
  written = ::close(fd) == 0 && written;
  // On any failure the temporary file is removed and the target is untouched.
  if (!written || ::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// The file of the programs: header, then the chunk. False when the chunk is too large to be read
// back.
bool BuildPresetFile(CInstPresetStorage& storage, std::vector<std::string>& names, bool oneProgram,
                     const std::string& pluginId, int32_t version, std::vector<uint8_t>& file) {
  using namespace preset_file;
  // The chunk is built in memory first, because its size goes into the header ahead of it.
  CMemFile chunk(1024);
  int32_t programs;
  {
    CArchive ar(&chunk, CArchive::store, 4096);
    CInstPresetStorage::WriteChunkHeader(ar, version);
    programs = storage.WritePrograms(ar, names, oneProgram, false);
    ar.Close();
  }
  const uint64_t chunkSize = chunk.GetLength();
  // A chunk larger than the load component accepts is refused, so every saved file can be loaded
  // back.
  if (chunkSize > CInstPresetLoad::kLargestChunkSize) return false;
  const size_t headerSize = oneProgram ? kProgramChunkOffset : kBankChunkOffset;
  file.clear();
  AppendBe32(file, static_cast<uint32_t>(cMagic));
  // The byte count covers everything from the kind field on. For one program with a 100-byte chunk
  // it is 60 - 8 + 100 = 152.
  AppendBe32(file, static_cast<uint32_t>(headerSize - kKindOffset + chunkSize));
  AppendBe32(file, static_cast<uint32_t>(oneProgram ? chunkPresetMagic : chunkBankMagic));
  AppendBe32(file, kFileFormatVersion);
  // Only four id bytes are copied; the caller pads the id with PadPluginId to at least four
  // characters.
  file.insert(file.end(), pluginId.begin(), pluginId.begin() + 4);
  AppendBe32(file, static_cast<uint32_t>(version));
  // The bank form writes the program count returned by WritePrograms; the one-program form always
  // writes 1.
  AppendBe32(file, static_cast<uint32_t>(oneProgram ? 1 : programs));
  if (oneProgram) {
    // The name field is zero-filled and takes at most 27 characters, so a terminator always
    // remains. A longer name is cut, and with no name the field stays all zero.
    uint8_t name[kProgramNameSize] = {};
    const std::string& written = names.empty() ? std::string() : names[0];
    std::memcpy(name, written.data(), std::min(written.size(), kProgramNameSize - 1));
    file.insert(file.end(), name, name + kProgramNameSize);
  } else {
    // The 128 reserved bank bytes are written as zeros.
    file.insert(file.end(), kBankReservedSize, 0);
  }
  AppendBe32(file, static_cast<uint32_t>(chunkSize));
  const size_t at = file.size();
  file.resize(at + static_cast<size_t>(chunkSize));
  chunk.SeekToBegin();
  // The chunk bytes follow its size field; the archive was closed above, so the memory file holds
  // them all.
  if (chunkSize > 0) chunk.Read(file.data() + at, static_cast<unsigned>(chunkSize));
  return true;
}

}  // namespace

void CInstPresetTextStorage::R2L_GetString(std::string& out, int32_t, int16_t index) {
  // Output 1 answers the component's text; every other index answers an empty string.
  out = index == 1 ? m_text : std::string();
}

// ---- save ----

std::string CInstPresetSave::GetDisplayName() { return plat::LoadResourceString(20388); }
std::string CInstPresetSave::GetDescription() { return plat::LoadResourceString(20389); }

// Only trigger input 5 saves. A negative version input is written as 0.
void CInstPresetSave::L2R_TriggerId(int32_t, int16_t index) {
  if (index != 5) return;
  const std::string path = ReadStringInput(*this, 0, NewEventStamp());
  std::vector<std::string> names = SplitNames(ReadStringInput(*this, 1, NewEventStamp()));
  const bool oneProgram = ReadBooleanInput(*this, 2, NewEventStamp());
  const std::string pluginId = PadPluginId(ReadStringInput(*this, 3, NewEventStamp()));
  const int32_t version = std::max(ReadIntInput(*this, 4, NewEventStamp()), 0);
  bool saved = false;
  try {
    std::vector<uint8_t> file;
    if (BuildPresetFile(*this, names, oneProgram, pluginId, version, file)) {
      // The folder is taken from the path in host form and created before the file is written.
      const std::string folder = GetPathFolder(plat::FromHostPath(plat::ToHostPath(path)));
      if (!folder.empty()) CreateFolderTree(folder);
      saved = ReplaceFile(path, file);
    }
  } catch (...) {
    saved = false;
  }
  FireOutput(*this, saved ? 1 : 2, NewEventStamp());
}

// ---- load ----

std::string CInstPresetLoad::GetDisplayName() { return plat::LoadResourceString(20366); }
std::string CInstPresetLoad::GetDescription() { return plat::LoadResourceString(20367); }

int32_t CInstPresetLoad::R2L_GetInt(int32_t, int16_t index) { return index == 4 ? m_version : 0; }

bool CInstPresetLoad::ReadPresetFileChunk(CFile& file, bool oneProgram, const std::string& pluginId, int32_t low,
                                          int32_t high, std::vector<uint8_t>& chunk) {
  using namespace preset_file;
  try {
    // The header length depends on the form: 60 bytes for a program, 160 for a bank. The buffer is
    // sized for the larger one.
    const size_t headerSize = oneProgram ? kProgramChunkOffset : kBankChunkOffset;
    uint8_t header[kBankChunkOffset];
    const uint64_t start = file.GetPosition();
    const uint64_t length = file.GetLength();
    if (file.Read(header, static_cast<unsigned>(headerSize)) != headerSize) return false;
    const auto headerVersion = static_cast<int32_t>(ReadBe32(header + kPluginVersionOffset));
    if (ReadBe32(header + kMagicOffset) != static_cast<uint32_t>(cMagic) ||
        ReadBe32(header + kKindOffset) != static_cast<uint32_t>(oneProgram ? chunkPresetMagic : chunkBankMagic) ||
        ReadBe32(header + kFormatVersionOffset) != kFileFormatVersion ||
        PadPluginId(pluginId).compare(0, 4, reinterpret_cast<const char*>(header + kPluginIdOffset), 4) != 0 ||
        headerVersion < low || headerVersion > high) {
      return false;
    }
    // Sizes come from the file: a header claiming more than the file holds is refused before
    // anything is allocated for it.
    const uint64_t bytes = length > start ? length - start : 0;
    const uint32_t byteCount = ReadBe32(header + kByteCountOffset);
    const uint32_t chunkSize = ReadBe32(header + (oneProgram ? kProgramChunkSizeOffset : kBankChunkSizeOffset));
    // With a 200-byte program file read from its start, byteCount may be at most 192 and chunkSize
    // at most 140.
    if (byteCount > bytes - kKindOffset || chunkSize > bytes - headerSize || chunkSize > kLargestChunkSize) return false;
    chunk.assign(chunkSize, 0);
    return chunkSize == 0 || file.Read(chunk.data(), chunkSize) == chunkSize;
  } catch (...) {
    return false;
  }
}

bool CInstPresetLoad::TakePresetChunk(std::vector<uint8_t>& chunk, bool oneProgram, int32_t low, int32_t high,
                                      std::vector<std::string>& names, int32_t& version, int32_t& program) {
  try {
    uint8_t none = 0;
    // An empty chunk is given a one-byte buffer with length 0, so the memory file never receives a
    // null pointer.
    CMemFile memory(chunk.empty() ? &none : chunk.data(), static_cast<unsigned>(chunk.size()));
    CArchive ar(&memory, CArchive::load, 4096);
    int32_t chunkVersion = 0;
    const bool tagged = ReadChunkHeader(ar, chunkVersion);
    // A chunk without the tag is accepted and reported as version 0. A tagged chunk must lie
    // within low to high.
    if (tagged && (chunkVersion < low || chunkVersion > high)) return false;
    std::vector<std::string> read;
    const int32_t named = ReadPrograms(ar, read, oneProgram);
    if (named < 0) return false;
    // The names are replaced only on success. The one-program form reports program -1, so the
    // caller chooses the program to show.
    names = std::move(read);
    version = tagged ? chunkVersion : 0;
    program = oneProgram ? -1 : named;
    return true;
  } catch (...) {
    return false;
  }
}

bool CInstPresetLoad::ReadPresetFile(CFile& file, bool oneProgram, const std::string& pluginId, int32_t low,
                                     int32_t high, std::vector<std::string>& names, int32_t& version,
                                     int32_t& program) {
  std::vector<uint8_t> chunk;
  return ReadPresetFileChunk(file, oneProgram, pluginId, low, high, chunk) &&
         TakePresetChunk(chunk, oneProgram, low, high, names, version, program);
}

void CInstPresetLoad::L2R_TriggerId(int32_t, int16_t index) {
  // Only trigger input 6 loads. Without input 5 there is no upper version bound; a linked input 5
  // is raised to at least low.
  if (index != 6) return;
  const std::string path = ReadStringInput(*this, 0, NewEventStamp());
  const int32_t flags = ReadIntInput(*this, 1, NewEventStamp());
  const bool oneProgram = ReadBooleanInput(*this, 2, NewEventStamp());
  const std::string pluginId = PadPluginId(ReadStringInput(*this, 3, NewEventStamp()));
  const int32_t low = std::max(ReadIntInput(*this, 4, NewEventStamp()), 0);
  const int32_t high = IsInputLinked(*this, 5) ? std::max(ReadIntInput(*this, 5, NewEventStamp()), low) : INT32_MAX;
  CSynth* engine = GetSynth();
  // The suspension starts before the file is read and lasts until EndProgramChange resumes it.
  if (engine) program_change::Suspend(*engine, true, flags);
  // The file is read before the engine lock is taken: the audio thread never waits for the disk.
  std::vector<uint8_t> chunk;
  bool loaded = false;
  try {
    CFile file;
    loaded = file.Open(plat::ToHostPath(path).c_str(), CFile::modeRead | CFile::typeBinary) &&
             ReadPresetFileChunk(file, oneProgram, pluginId, low, high, chunk);
  } catch (...) {
    loaded = false;
  }
  int32_t program = -1;
  {
    std::optional<CEngineLock> lock;
    // The engine lock is taken only when there is an engine. The text is cleared first, so a
    // failed load leaves it empty.
    if (engine) lock.emplace();
    m_text.clear();
    std::vector<std::string> names;
    int32_t version = 0;
    loaded = loaded && TakePresetChunk(chunk, oneProgram, low, high, names, version, program);
    if (loaded) {
      m_text = JoinLines(names);
      m_version = version;
    } else {
      program = -1;
    }
    // After a failure, or in the one-program form, the first component's current program is shown
    // again.
    if (program < 0) program = FirstCurrentProgram(*this);
  }
  // Without an engine nothing is shown again and no output fires.
  if (!engine) return;
  EndProgramChange(*this, *engine, program, flags, [&] {
    const int32_t stamp = NewEventStamp();
    if (loaded) {
      // On success, outputs 4 and then 2 fire with one shared stamp; on failure, output 3 fires.
      FireOutput(*this, 4, stamp);
      FireOutput(*this, 2, stamp);
    } else {
      FireOutput(*this, 3, stamp);
    }
  });
}

// ---- to plain text ----

std::string CInstPresetToPlainText::GetDisplayName() { return plat::LoadResourceString(23872); }
std::string CInstPresetToPlainText::GetDescription() { return plat::LoadResourceString(23873); }

void CInstPresetToPlainText::L2R_TriggerId(int32_t, int16_t index) {
  // Only trigger input 2 acts. It fires output 1 and then output 2, each with its own stamp.
  if (index != 2) return;
  std::vector<std::string> names = SplitNames(ReadStringInput(*this, 0, NewEventStamp()));
  const bool oneProgram = ReadBooleanInput(*this, 1, NewEventStamp());
  m_text.clear();
  ExportPresetTable(m_text, names, oneProgram);
  FireOutput(*this, 1, NewEventStamp());
  FireOutput(*this, 2, NewEventStamp());
}

// ---- from plain text ----

std::string CInstPresetFromPlainText::GetDisplayName() { return plat::LoadResourceString(23857); }
std::string CInstPresetFromPlainText::GetDescription() { return plat::LoadResourceString(23858); }

void CInstPresetFromPlainText::L2R_TriggerId(int32_t, int16_t index) {
  // Only trigger input 3 imports. The program shown afterwards is always the first component's
  // current program. The text holds the names read on success and stays empty on failure. Output 2
  // fires on success, output 3 on failure.
  if (index != 3) return;
  std::string table = ReadStringInput(*this, 0, NewEventStamp());
  const int32_t flags = ReadIntInput(*this, 1, NewEventStamp());
  const bool oneProgram = ReadBooleanInput(*this, 2, NewEventStamp());
  CSynth* engine = GetSynth();
  if (engine) program_change::Suspend(*engine, true, flags);
  bool imported = false;
  int32_t program = 0;
  {
    std::optional<CEngineLock> lock;
    if (engine) lock.emplace();
    m_text.clear();
    std::vector<std::string> names;
    imported = ImportPresetTable(table, names, oneProgram);
    if (imported) m_text = JoinLines(names);
    program = FirstCurrentProgram(*this);
  }
  if (!engine) return;
  EndProgramChange(*this, *engine, program, flags, [&] { FireOutput(*this, imported ? 2 : 3, NewEventStamp()); });
}

// ---- show order ----

std::string CInstPresetShowOrder::GetDisplayName() { return plat::LoadResourceString(25710); }
std::string CInstPresetShowOrder::GetDescription() { return plat::LoadResourceString(25711); }

void CInstPresetShowOrder::L2R_TriggerId(int32_t, int16_t index) {
  // Only trigger input 1 acts. With input 0 true, the names follow the sorted order used for the
  // host's parameter list; otherwise they follow ascending order value alone. The names are joined
  // with CR LF and output 1 fires.
  if (index != 1) return;
  const bool hostOrder = ReadBooleanInput(*this, 0, NewEventStamp());
  std::vector<std::string> names;
  for (CInstPresetBase* p : hostOrder ? CollectPresetsSorted() : CollectPresetsOrdered()) {
    names.push_back(p->GetPresetName());
  }
  m_text = JoinLines(names);
  FireOutput(*this, 1, NewEventStamp());
}
