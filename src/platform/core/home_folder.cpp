// The user's home folder (password database, or a test override) and the thread-message pump hook.
#include "platform/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/host_path.h"

namespace {
// Guards g_homeOverride only; the pump pointer is atomic and needs no lock.
std::mutex g_homeMutex;
std::string g_homeOverride;  // stored form; empty: the password database
std::atomic<void (*)(unsigned)> g_messagePump{nullptr};
}  // namespace

namespace plat {

std::string GetHomeFolder() {
  {
    std::lock_guard<std::mutex> lock(g_homeMutex);
    // An override is returned as stored, with no lookup.
    if (!g_homeOverride.empty()) return g_homeOverride;
  }
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may report no limit (-1), so 16384 bytes are used then.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw {};
  struct passwd* result = nullptr;
  // A failed lookup or an entry without a folder yields an empty string.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !result->pw_dir) return {};
  std::string home = FromHostPath(result->pw_dir);
  while (home.size() > 1 && home.back() == '\\') home.pop_back();
  return home == "\\" ? std::string() : home;
}

void SetHomeFolderForTests(const std::string& hostFolder) {
  std::lock_guard<std::mutex> lock(g_homeMutex);
  // An empty folder, or one made only of separators, clears the override and brings back the
  // password database.
  g_homeOverride = FromHostPath(hostFolder);
  while (!g_homeOverride.empty() && g_homeOverride.back() == '\\') g_homeOverride.pop_back();
}

std::string GetUserConfigFolder() {
  std::string home = GetHomeFolder();
  // Empty when the home folder is unknown, never a bare "\.config".
  return home.empty() ? std::string() : home + "\\.config";
}

void PumpThreadMessages(unsigned lastMessageId) {
  // Does nothing until a pump is installed.
  if (auto pump = g_messagePump.load()) pump(lastMessageId);
}

void SetThreadMessagePump(void (*pump)(unsigned)) { g_messagePump.store(pump); }

}  // namespace plat
