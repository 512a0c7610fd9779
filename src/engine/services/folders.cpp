/*
 * Resolves the program's install, user and module folders and provides the file helpers the engine
 * uses. Stored paths use backslashes and are turned into host paths through plat::ToHostPath
 * before any filesystem call. Install-derived paths are empty when the install folder can't be
 * found, and callers pass that emptiness on. The module library is two levels of folders whose
 * names may carry an order prefix. RunChildProcess spawns a program with its standard output and
 * error captured through a pipe.
 */
#include "engine/folders.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/registry_key.h"
#include "platform/file.h"

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kRemovedNameChars = "\\/:*?\"<>|";

fs::path Host(const std::string& stored) { return fs::path(plat::ToHostPath(stored)); }

// symlink_status is used, so a dangling link still counts as existing; an empty path never does.
bool EntryExists(const std::string& stored) {
  std::error_code ec;
  return !stored.empty() && fs::exists(fs::symlink_status(Host(stored), ec));
}

// An install-derived path: empty while the install folder is.
std::string InstallPath(const std::string& tail) {
  std::string install = GetInstallFolder();
  return install.empty() ? std::string() : install + tail;
}

// The c != 0 test is needed because strchr finds the terminating null for c == 0, which would
// otherwise remove embedded null characters.
std::string RemoveNameChars(std::string name) {
  name.erase(std::remove_if(name.begin(), name.end(),
                            [](char c) { return c != 0 && std::strchr(kRemovedNameChars, c) != nullptr; }),
             name.end());
  return name;
}

// Entries of a folder in listing order; empty when it cannot be listed.
std::vector<fs::directory_entry> ListEntries(const std::string& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  fs::directory_iterator it(Host(folder), ec), end;
  for (; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  return entries;
}

bool IsFolder(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_directory(ec);
}

// Folder trees are walked through real folders only: a link to a folder is listed and created but
// not entered, so that a link to a folder above it cannot make the walk endless.
bool IsLink(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_symlink(ec);
}

}  // namespace


std::string GetInstallFolder() {
  // Mode 0 takes the folder of the running executable from /proc/self/exe; modes 4 and 5 read it
  // from the machine registry; any other mode yields empty.
  int mode = GetRunMode();
  if (mode == 0) {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : GetPathFolder(plat::FromHostPath(exe.string()));
  }
  if (mode == 4 || mode == 5) {
    CRegistryKey key;
    key.SetRoot(HKEY_LOCAL_MACHINE);
    if (!key.Open(std::string("Software\\Brenavoltix\\") + GetProductName(), false, true)) return {};
    return key.ReadString("Install Folder", "");
  }
  return {};
}

std::string GetSpecialFolderPath(int csidl) {
  const char* tail = nullptr;
  // Only the low byte picks the folder, so flags such as CSIDL_FLAG_CREATE are ignored and the
  // folder is created in every case.
  switch (csidl & 0xFF) {
    case CSIDL_PERSONAL: tail = "\\Documents"; break;
    case CSIDL_APPDATA: tail = "\\.config"; break;
    case CSIDL_LOCAL_APPDATA: tail = "\\.local\\share"; break;
    case CSIDL_PROGRAM_FILES:
    case CSIDL_PROGRAM_FILESX86: tail = "\\.local\\lib"; break;
    default: return {};
  }
  std::string home = plat::GetHomeFolder();
  if (home.empty()) return {};
  std::string folder = home + tail;
  std::error_code ec;
  fs::create_directories(Host(folder), ec);
  // Empty if the folder could not be created.
  return FolderExists(folder) ? folder : std::string();
}

std::string GetAppDataFolder() {
  std::string folder = GetSpecialFolderPath(CSIDL_APPDATA | CSIDL_FLAG_CREATE);
  return folder.empty() ? GetInstallFolder() : folder;
}

std::string GetDocumentsFolder() {
  std::string folder = GetSpecialFolderPath(CSIDL_PERSONAL | CSIDL_FLAG_CREATE);
  return folder.empty() ? GetInstallFolder() : folder;
}

std::string GetProductDataFolder() {
  std::string appData = GetSpecialFolderPath(CSIDL_APPDATA | CSIDL_FLAG_CREATE);
  if (appData.empty()) return GetInstallFolder();
  std::string folder = appData + "\\" + GetProductName();
  // The folder is returned even if creating it failed.
  CreateFolderTree(folder);
  return folder;
}

std::string GetModulesFolder() { return InstallPath("\\Modules"); }

std::string GetUserModulesFolder() {
  std::string data = GetProductDataFolder();
  return data.empty() ? std::string() : data + "\\Modules";
}

std::string GetIconPath() { return InstallPath("\\icon.ico"); }
std::string GetUpxPath() { return InstallPath("\\upx.exe"); }
std::string GetExeRuntimeTemplatePath(bool is64) { return InstallPath(is64 ? "\\dravel_64.dll" : "\\dravel_32.dll"); }
std::string GetVst2RuntimeTemplatePath(bool is64) { return InstallPath(is64 ? "\\bemmo_64.dll" : "\\bemmo_32.dll"); }
std::string GetVst3RuntimeTemplatePath(bool is64) { return InstallPath(is64 ? "\\cirrak_64.dll" : "\\cirrak_32.dll"); }

// "(3) Filters" gives order 3 and name "Filters", and "(12)" gives 12 and an empty name. Names
// shorter than 4 characters, lacking ')' or written "()..." keep their text and order 9999, and a
// non-numeric prefix gives order 0.
void ParseOrderPrefix(std::string& name, int& order) {
  order = 9999;
  if (name.size() < 4 || name[0] != '(') return;
  size_t close = name.find(')');
  if (close == std::string::npos || close < 2) return;
  order = std::atoi(name.substr(1, close - 1).c_str());
  size_t start = name.find_first_not_of(" \t\r\n\v\f", close + 1);
  name = start == std::string::npos ? std::string() : name.substr(start);
}

// Categories are the top-level folders except "Deleted Modules", and each one's sub-folders are
// listed under it. Stable sorts order both levels by prefix number, then name, so unprefixed
// entries (9999) come last.
std::vector<ModuleLibraryCategory> ScanModuleLibrary() {
  std::vector<ModuleLibraryCategory> categories;
  std::string modules = GetModulesFolder();
  if (modules.empty()) return categories;
  auto byOrderThenName = [](const auto& a, const auto& b) {
    return a.order != b.order ? a.order < b.order : a.name < b.name;
  };
  for (const auto& entry : ListEntries(modules)) {
    std::string entryName = entry.path().filename().string();
    if (!IsFolder(entry) || entryName == "Deleted Modules") continue;
    ModuleLibraryCategory cat;
    cat.path = modules + "\\" + entryName;
    cat.name = entryName;
    ParseOrderPrefix(cat.name, cat.order);
    for (const auto& sub : ListEntries(cat.path)) {
      if (!IsFolder(sub)) continue;
      ModuleLibraryFolder folder;
      std::string subName = sub.path().filename().string();
      folder.path = cat.path + "\\" + subName;
      folder.name = subName;
      ParseOrderPrefix(folder.name, folder.order);
      cat.subFolders.push_back(std::move(folder));
    }
    std::stable_sort(cat.subFolders.begin(), cat.subFolders.end(), byOrderThenName);
    categories.push_back(std::move(cat));
  }
  std::stable_sort(categories.begin(), categories.end(), byOrderThenName);
  return categories;
}

// Compares prefix-stripped sub-folder names; the first match in sorted order wins.
std::string FindModuleLibraryFolder(const std::string& name) {
  for (const auto& cat : ScanModuleLibrary())
    for (const auto& sub : cat.subFolders)
      if (sub.name == name) return sub.path;
  return {};
}

std::string MakeModuleFilePath(const std::string& name, const std::string& category) {
  std::string folder = FindModuleLibraryFolder(category);
  if (folder.empty()) folder = GetModulesFolder();
  // These names override the library lookup: "User" and "Deleted Modules" live under the user's
  // modules folder, "System" under the install modules folder.
  if (category == "Deleted Modules" || category == "User") {
    std::string user = GetUserModulesFolder();
    folder = user.empty() ? std::string() : user + "\\" + category;
  } else if (category == "System") {
    std::string modules = GetModulesFolder();
    folder = modules.empty() ? std::string() : modules + "\\System";
  }
  if (folder.empty()) return {};
  std::string fileName = name.empty() ? "noname" : name;
  // Appends "-1", "-2" and so on to fileName until no entry with the .hom extension exists.
  MakeUniqueFilePath(folder, fileName, ".hom");
  return folder + "\\" + fileName + ".hom";
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  auto st = fs::status(Host(path), ec);
  // status follows links; a directory is not a file.
  return !path.empty() && fs::exists(st) && !fs::is_directory(st);
}

bool FolderExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(fs::status(Host(path), ec));
}

bool CanOpenFileForReading(const std::string& path) {
  // The caller must have checked existence first, because a missing file throws a C string.
  if (!FileExists(path)) throw "Assumed existing file, actually doesn't exist";
  int fd = ::open(plat::ToHostPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Returns true only when the path already existed. Otherwise it creates every backslash-separated
// prefix from the left, ignores errors and returns false even on success.
bool CreateFolderTree(const std::string& path) {
  if (EntryExists(path)) return true;
  std::error_code ec;
  for (size_t pos = path.find('\\'); pos != std::string::npos; pos = path.find('\\', pos + 1)) {
    std::string prefix = path.substr(0, pos);
    if (!prefix.empty() && !EntryExists(prefix)) fs::create_directory(Host(prefix), ec);
  }
  fs::create_directory(Host(path), ec);
  return false;
}

void CopyFolderFiles(const std::string& source, const std::string& target, bool overwrite) {
  for (const auto& entry : ListEntries(source)) {
    std::string name = entry.path().filename().string();
    std::string to = target + "\\" + name;
    std::error_code ec;
    if (IsFolder(entry)) {
      fs::create_directory(Host(to), ec);
      // A linked folder is copied as an empty real folder and not entered; existing files are kept
      // unless overwrite is set, and copy errors are ignored.
      if (!IsLink(entry)) CopyFolderFiles(source + "\\" + name, to, overwrite);
    } else {
      fs::copy_file(entry.path(), Host(to), overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none,
                    ec);
    }
  }
}

// Each sub-folder is recorded with its depth: starting at 0, "A" gets 1 and "A\B" gets 2. The call
// returns depth one below its entry value, which the caller's increment for the next sibling
// balances.
void ListSubfolders(const std::string& folder, std::vector<std::string>& paths, std::vector<int>& depths, int& depth) {
  for (const auto& entry : ListEntries(folder)) {
    if (!IsFolder(entry)) continue;
    ++depth;
    std::string path = folder + "\\" + entry.path().filename().string();
    paths.push_back(path);
    depths.push_back(depth);
    if (IsLink(entry)) {
      --depth;
      continue;
    }
    ListSubfolders(path, paths, depths, depth);
  }
  --depth;
}

// Illegal characters are removed first; "Osc" becomes "Osc-1" if "Osc" plus the extension exists,
// then "Osc-2", and so on. The chosen name is written back to name as well as returned.
std::string MakeUniqueFilePath(const std::string& folder, std::string& name, const std::string& extension) {
  std::string base = RemoveNameChars(name);
  if (base.empty()) base = "noname";
  name = base;
  for (int counter = 1; EntryExists(folder + "\\" + name + extension); ++counter) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%d", counter);
    name = base + suffix;
  }
  return name;
}

// size goes in as the buffer capacity and comes back as the bytes read, or -1 when nothing could
// be opened.
void ReadFileIntoBuffer(const std::string& path, uint8_t* buffer, int& size) {
  CFile file;
  if (!buffer || size <= 0 || !FileExists(path) ||
      !file.Open(plat::ToHostPath(path).c_str(), CFile::modeRead | CFile::shareDenyWrite)) {
    size = -1;
    return;
  }
  size = static_cast<int>(file.Read(buffer, static_cast<unsigned>(size)));
}

// Appends to text without clearing it first.
bool ReadTextFile(const std::string& path, std::string& text) {
  CFile file;
  if (!FileExists(path) || !file.Open(plat::ToHostPath(path).c_str(), CFile::modeRead | CFile::shareDenyWrite))
    return false;
  char piece[4096];
  while (unsigned n = file.Read(piece, sizeof piece)) text.append(piece, n);
  return true;
}

bool IsZipFile(const std::string& path) {
  CFile file;
  if (!FileExists(path) || !file.Open(plat::ToHostPath(path).c_str(), CFile::modeRead | CFile::shareDenyWrite))
    return false;
  return IsZipStream(&file);
}

// Checks for the two-byte "PK" signature, rewinding before and after so the stream is left at its
// start.
bool IsZipStream(CFile* file) {
  if (!file) return false;
  char sig[2] = {};
  file->SeekToBegin();
  unsigned n = file->Read(sig, 2);
  file->SeekToBegin();
  return n == 2 && sig[0] == 'P' && sig[1] == 'K';
}

bool GetFreeDiskSpace(const std::string& path, int32_t& kb, int32_t& mb, float& gb) {
  std::error_code ec;
  fs::space_info info = fs::space(Host(path), ec);
  if (ec || info.free == static_cast<uintmax_t>(-1)) return false;
  uintmax_t freeKb = info.free / 1024;
  // Free kilobytes are capped at the int32 maximum, so mb tops out at 2097151 and gb near 2048.
  kb = freeKb > 2147483647u ? 2147483647 : static_cast<int32_t>(freeKb);
  mb = kb / 1024;
  gb = static_cast<float>(kb) / 1048576.0f;
  return true;
}

bool RunChildProcess(std::string& output, const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder, bool pumpMessages) {
  output.clear();
  size_t commandLength = program.size() + 1;
  // The length counts the program, one separator, the arguments and the spaces between them:
  // "a.exe" with "x" and "yz" gives 6 + 1 + 1 + 2 = 10.
  for (size_t i = 0; i < arguments.size(); ++i) commandLength += arguments[i].size() + (i ? 1 : 0);
  if (program.empty() || commandLength >= 1024) return false;

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input reads /dev/null, while standard output and error both go to the pipe.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  std::string hostFolder = plat::ToHostPath(workingFolder);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, hostFolder.c_str());

  std::string hostProgram = plat::ToHostPath(program);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(hostProgram.c_str()));
  // Only the program path is converted to a host path; the arguments are passed as given.
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int err = ::posix_spawn(&pid, hostProgram.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (err != 0) {
    ::close(fds[0]);
    return false;
  }
  char piece[100];
  while (true) {
    ssize_t n = ::read(fds[0], piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    // Reads until every writer has closed the pipe; the exit status does not affect the true
    // result.
    if (n <= 0) break;
    output.append(piece, static_cast<size_t>(n));
    if (pumpMessages) plat::PumpThreadMessages(0x0112);
  }
  ::close(fds[0]);
  // The output has ended; the child is reaped without waiting for it here.
  int status = 0;
  // If the child hasn't exited yet, a detached thread waits for it so it does not remain a zombie.
  if (::waitpid(pid, &status, WNOHANG) == 0) std::thread([pid] {
      int s = 0;
      ::waitpid(pid, &s, 0);
    }).detach();
  return true;
}
