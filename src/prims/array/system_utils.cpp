// System information, text files and the launcher.
#include "prims/system_utils.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "engine/folders.h"
#include "engine/parse_path.h"
#include "engine/path_text.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "platform/ansi.h"
#include "platform/archive.h"
#include "platform/gdiplus.h"
#include "prims/element_protocols.h"

// Passed to the spawned opener so it inherits this process's environment.
extern char** environ;

using prims::InputOf;
using prims::SendOutputs;

namespace fs = std::filesystem;

namespace prims {
namespace {

class SystemWallClock final : public IWallClock {
 public:
  int64_t SecondsSince1970() const override { return static_cast<int64_t>(std::time(nullptr)); }
  LocalTime Local() const override {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    // The reentrant conversion is used since several threads may ask for the time.
    localtime_r(&t, &tm);
    // The sub-second part of the current time; % 1000 keeps it in 0..999, and the guard below maps
    // a negative remainder (times before 1970) to 0.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    LocalTime r;
    r.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    r.day = static_cast<uint16_t>(tm.tm_mday);
    // tm counts months from 0 and years from 1900.
    r.month = static_cast<uint16_t>(tm.tm_mon + 1);
    r.year = static_cast<uint16_t>(tm.tm_year + 1900);
    r.hour = static_cast<uint16_t>(tm.tm_hour);
    r.minute = static_cast<uint16_t>(tm.tm_min);
    r.second = static_cast<uint16_t>(tm.tm_sec);
    r.milliseconds = static_cast<uint16_t>(ms < 0 ? 0 : ms);
    return r;
  }
};

const SystemWallClock g_systemWallClock;
// Null means no test clock is set and the system clock answers.
std::atomic<const IWallClock*> g_wallClock{nullptr};
std::atomic<Launcher> g_launcher{nullptr};

const IWallClock& WallClock() {
  // The acquire load pairs with the release store in SetWallClockForTests.
  const IWallClock* c = g_wallClock.load(std::memory_order_acquire);
  return c ? *c : g_systemWallClock;
}

}  // namespace

void SetWallClockForTests(const IWallClock* clock) { g_wallClock.store(clock, std::memory_order_release); }
int64_t WallClockSeconds() { return WallClock().SecondsSince1970(); }
LocalTime LocalNow() { return WallClock().Local(); }

void SetLauncherForTests(Launcher launcher) { g_launcher.store(launcher, std::memory_order_release); }

void OpenWithDesktop(const std::string& address) {
  // Empty addresses and ones that begin with "-" are not opened.
  if (address.empty() || address[0] == '-') return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opener's standard input, output and error go to /dev/null.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = "xdg-open";
  std::string argument = address;
  // argv needs writable char pointers, hence the local string copies.
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH for the program.
  const int err = ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn is dropped without report.
  if (err != 0) return;
  try {
    // A detached thread reaps the child so it does not stay a zombie; if the thread cannot start,
    // the caller waits for the opener itself.
    std::thread([pid] {
      int status = 0;
      ::waitpid(pid, &status, 0);
    }).detach();
  } catch (const std::system_error&) {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
}

std::string ResolveComponentPath(CInst& owner, const std::string& text) {
  CParsePath parsed(text, false, false);
  if (CSynth* engine = owner.GetSynth()) {
    const std::string program = engine->GetProgramFolder();
    // Relative paths are resolved against the program folder of the engine.
    if (parsed.IsRelative()) parsed.SetPath(parsed.ResolveRelative(program), false, false);
    // A bare file name with neither drive nor folder is placed in the program folder, joined with
    // a backslash.
    if (parsed.m_drive.empty() && parsed.m_folder.empty())
      parsed.SetPath(program + "\\" + parsed.GetFileName(), false, false);
  }
  return parsed.GetFullPath();
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes) {
  if (path.empty()) return false;
  const fs::path target(plat::ToHostPath(path));
  std::error_code ec;
  // Directories and existing files without write permission are refused before anything is
  // written.
  if (fs::is_directory(target, ec)) return false;
  if (fs::exists(target, ec) && ::access(target.c_str(), W_OK) != 0) return false;
  static std::atomic<uint32_t> s_serial{0};
  fs::path temporary = target;
  // The temporary name carries the process id and a per-process serial, so concurrent calls here
  // or in other processes do not collide; it sits beside the target so the rename stays on one
  // file system.
  temporary += ".~" + std::to_string(::getpid()) + "-" + std::to_string(s_serial.fetch_add(1)) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    out.close();
    // Checked after close so failed writes and flushes are caught, and the partial temporary is
    // removed.
    if (out.fail()) {
      fs::remove(temporary, ec);
      return false;
    }
  }
  // rename replaces the target in one step, so readers see either the old or the new contents.
  fs::rename(temporary, target, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace prims

// ---- CInstSystemFolders ----

CInstSystemFolders::CInstSystemFolders(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  RegisterInSynthList();
}

void CInstSystemFolders::R2L_GetString(std::string& out, int32_t stamp, int16_t index) {
  switch (index) {
    case 0: out = GetDocumentsFolder(); return;
    case 1: out = GetAppDataFolder(); return;
    case 2: {
      CConnectorIn* in = InputOf(*this, 0);
      const int32_t number = in ? in->R2L_GetInt(stamp) : 0;
      // Input -1 selects the install folder; any other number is passed as a special-folder id
      // with the create flag set.
      out = number == -1 ? GetInstallFolder() : GetSpecialFolderPath(number | CSIDL_FLAG_CREATE);
      return;
    }
    // Unknown outputs give an empty string.
    default: out.clear(); return;
  }
}

void CInstSystemFolders::L2R_TriggerId(int32_t stamp, int16_t index) {
  // A trigger on input 0 resends only output 2, the one that depends on the input.
  if (index == 0) SendOutputs(*this, stamp, {2});
}

// After relinking, all three outputs are sent with a new stamp.
void CInstSystemFolders::ReLinkStreamInputs() { SendOutputs(*this, NewEventStamp(), {0, 1, 2}); }

// ---- CInstSystemFonts ----

CInstSystemFonts::CInstSystemFonts(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  Fill();
}

void CInstSystemFonts::Fill() {
  m_names.clear();
  Gdiplus::InstalledFontCollection fonts;
  const int count = fonts.GetFamilyCount();
  if (count <= 0) return;
  std::vector<Gdiplus::FontFamily> families(static_cast<size_t>(count));
  int found = 0;
  // found may be smaller than count; only the families filled in are read.
  fonts.GetFamilies(count, families.data(), &found);
  for (int i = 0; i < found && i < count; ++i) {
    char16_t name[Gdiplus::LF_FACESIZE] = {};
    families[static_cast<size_t>(i)].GetFamilyName(name, 0);
    m_names.push_back(plat::AnsiFromUtf16(std::u16string_view(name)));
  }
}

void CInstSystemFonts::L2R_TriggerId(int32_t stamp, int16_t) {
  Fill();
  SendOutputs(*this, stamp, {0, 1, 2});
}

void CInstSystemFonts::R2L_GetString(std::string& out, int32_t, int16_t index) {
  out.clear();
  if (index != 1) return;
  // An empty list is filled again on demand.
  if (m_names.empty()) Fill();
  // Each name is followed by CRLF: names "A" and "B" give "A\r\nB\r\n".
  for (const std::string& n : m_names) out += n + "\r\n";
}

// ---- CInstSystemTime ----

CInstSystemTime::CInstSystemTime(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  // The time is captured at construction, so the outputs hold values before the first trigger.
  const prims::LocalTime t = prims::LocalNow();
  const uint16_t fields[8] = {t.dayOfWeek, t.day, t.month, t.year, t.hour, t.minute, t.second, t.milliseconds};
  std::copy(std::begin(fields), std::end(fields), m_fields);
}

void CInstSystemTime::L2R_TriggerId(int32_t stamp, int16_t index) {
  // Only input 0 refreshes, once per stamp.
  if (index != 0 || stamp == m_lastStamp) return;
  RenewEventStamp(stamp);
  m_lastStamp = stamp;
  const prims::LocalTime t = prims::LocalNow();
  const uint16_t fields[8] = {t.dayOfWeek, t.day, t.month, t.year, t.hour, t.minute, t.second, t.milliseconds};
  std::copy(std::begin(fields), std::end(fields), m_fields);
  SendOutputs(*this, stamp, {0, 1, 2, 3, 4, 5, 6, 7});
}

int32_t CInstSystemTime::R2L_GetInt(int32_t, int16_t index) {
  // Indexes outside 0..7 read as 0.
  return index >= 0 && index < 8 ? m_fields[index] : 0;
}

void CInstSystemTime::LoadData(CArchive& ar, int32_t) {
  // Eight values are read, in the order SaveData writes them.
  uint16_t fields[8];
  for (uint16_t& f : fields) ar >> f;
  std::copy(std::begin(fields), std::end(fields), m_fields);
}

void CInstSystemTime::SaveData(CArchive& ar) {
  for (uint16_t f : m_fields) ar << f;
}

// ---- CInstTextLoad ----

void CInstTextLoad::L2R_TriggerId(int32_t, int16_t index) {
  if (index != 1) return;
  std::string text;
  if (CConnectorIn* in = InputOf(*this, 0)) in->R2L_GetString(text, NewEventStamp());
  const std::string path = prims::ResolveComponentPath(*this, text);
  m_text.clear();
  bool read = false;
  try {
    // A file exception counts as a failed read.
    read = ReadTextFile(path, m_text);
  } catch (const CFileException&) {
    read = false;
  }
  // On failure the text stays empty and nothing is sent.
  if (!read) {
    m_text.clear();
    return;
  }
  // Each output is sent with its own new stamp.
  SendOutputs(*this, NewEventStamp(), {0});
  SendOutputs(*this, NewEventStamp(), {1});
}

// ---- CInstTextSave ----

void CInstTextSave::L2R_TriggerId(int32_t, int16_t index) {
  if (index != 2) return;
  std::string text, pathText;
  if (CConnectorIn* in = InputOf(*this, 0)) in->R2L_GetString(text, NewEventStamp());
  if (CConnectorIn* in = InputOf(*this, 1)) in->R2L_GetString(pathText, NewEventStamp());
  const std::string path = prims::ResolveComponentPath(*this, pathText);
  const std::string folder = GetPathFolder(path);
  int32_t kb = 0, mb = 0;
  float gb = 0;
  // Writing is skipped when the free kilobytes do not exceed the text size in thousands plus one:
  // 5000 bytes need more than 6 KB free. If the free space cannot be read, the write goes ahead.
  if (GetFreeDiskSpace(folder, kb, mb, gb) && static_cast<uint64_t>(kb) <= text.size() / 1000 + 1) return;
  if (!folder.empty()) CreateFolderTree(folder);
  // Nothing is sent when the file could not be replaced.
  if (!prims::ReplaceFileContents(path, text)) return;
  SendOutputs(*this, NewEventStamp(), {0});
}

// ---- CInstWebURL ----

void CInstWebURL::L2R_TriggerId(int32_t stamp, int16_t index) {
  if (index != 1) return;
  std::string address;
  if (CConnectorIn* in = InputOf(*this, 0)) in->R2L_GetString(address, stamp);
  // An address that begins with "-" would be read as an option of the opener.
  if (address.empty() || address[0] == '-') return;
  // A launcher set for tests takes precedence over the desktop opener.
  if (prims::Launcher launcher = prims::g_launcher.load(std::memory_order_acquire)) {
    launcher(address);
  } else {
    prims::OpenWithDesktop(address);
  }
}
