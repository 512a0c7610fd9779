/*
 * Watches each configured folder tree with inotify and passes the changed entries to a list shared
 * by all the workers. Start converts the folder to a host path and puts a watch on every real
 * folder below it. It then launches a thread running Run, which polls the inotify descriptor
 * together with a stop eventfd. Each named event is reported as the stored folder, a backslash and
 * the converted relative name. New folders get watches and their contents are reported, while
 * folders moved out lose their watches.
 */
#include "engine/directory_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>

#include "engine/path_text.h"
#include "platform/kernel.h"

namespace fs = std::filesystem;

namespace {
// Names, attributes, size, write time, creation and security changes. Reads (access times) are
// left out: the watcher's own owner reads the watched files.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;
}  // namespace

// State private to one worker; folders is filled by Start before the thread exists and afterwards
// changed only by Run, so it takes no lock.
struct CDirectoryWatcherThread::Impl {
  int fd = -1;
  std::map<int, std::string> folders;  // watch descriptor -> host path of the folder relative to the root ("" = root)
  std::string hostRoot;

  // Watches the folder and every folder below it; returns the relative paths of what it found
  // inside (for folders that appeared after the watch started).
  void AddTree(const std::string& relative, std::vector<std::string>* found) {
    std::string host = relative.empty() ? hostRoot : hostRoot + "/" + relative;
    int wd = inotify_add_watch(fd, host.c_str(), kWatchMask);
    // A folder that has vanished, or that IN_ONLYDIR rejects as not a directory, gets no watch and
    // its sub-tree is skipped.
    if (wd < 0) return;
    // The kernel gives back the same descriptor for a folder it already watches, so adding it
    // again just overwrites the stored relative path.
    folders[wd] = relative;
    std::error_code ec;
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
      std::string child = (relative.empty() ? "" : relative + "/") + it->path().filename().string();
      if (found) found->push_back(child);
      std::error_code ec2;
      // Linked folders are reported but not entered, so a link pointing up the tree cannot make
      // the recursion endless.
      if (it->is_directory(ec2) && !it->is_symlink(ec2)) AddTree(child, found);
    }
  }

  // Drops the folder and everything under it, matching on a '/' boundary: for "a" it removes "a"
  // and "a/b" but keeps "ab".
  void RemoveTree(const std::string& relative) {
    for (auto it = folders.begin(); it != folders.end();) {
      const std::string& p = it->second;
      if (p == relative || (p.size() > relative.size() && p.compare(0, relative.size(), relative) == 0 &&
                            p[relative.size()] == '/')) {
        inotify_rm_watch(fd, it->first);
        it = folders.erase(it);
      } else {
        ++it;
      }
    }
  }
};

CDirectoryWatcherThread::CDirectoryWatcherThread(const std::string& folder, CDirectoryWatcher* owner)
    : m_folder(folder), m_owner(owner), m_impl(std::make_unique<Impl>()) {
  // If eventfd fails, m_stopEvent stays negative and Start adds no watches, so Run returns at
  // once.
  m_stopEvent = eventfd(0, EFD_CLOEXEC);
}

CDirectoryWatcherThread::~CDirectoryWatcherThread() {
  if (m_stopEvent >= 0) {
    uint64_t one = 1;
    // Any nonzero count makes the eventfd readable, which Run's poll takes as the stop signal.
    [[maybe_unused]] ssize_t n = write(m_stopEvent, &one, sizeof one);
  }
  m_thread.reset();  // joins
  // Closed only after the join, so Run never polls or reads a closed descriptor.
  if (m_impl->fd >= 0) close(m_impl->fd);
  if (m_stopEvent >= 0) close(m_stopEvent);
}

void CDirectoryWatcherThread::Start() {
  m_impl->hostRoot = plat::ToHostPath(m_folder);
  std::error_code ec;
  if (!m_folder.empty() && fs::is_directory(m_impl->hostRoot, ec) && m_stopEvent >= 0) {
    m_impl->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_impl->fd >= 0) m_impl->AddTree("", nullptr);
    // No root watch means nothing can arrive; resetting fd to -1 makes Run return at once, though
    // the thread is still created below.
    if (m_impl->fd >= 0 && m_impl->folders.empty()) {
      close(m_impl->fd);
      m_impl->fd = -1;
    }
  }
  m_thread = std::make_unique<plat::Thread>([this] { Run(); }, "folder watcher");
}

void CDirectoryWatcherThread::Run() {
  Impl& impl = *m_impl;
  if (impl.fd < 0) return;
  // Events are packed back to back, each a header plus len name bytes; alignment lets each header
  // be read in place.
  alignas(inotify_event) char buffer[65536];
  auto report = [&](const std::string& relative) {
    m_owner->AddChangedPath(m_folder + "\\" + plat::FromHostPath(relative));
  };
  while (true) {
    pollfd fds[2] = {{m_stopEvent, POLLIN, 0}, {impl.fd, POLLIN, 0}};
    int r = poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    // A poll failure or the stop signal ends the thread, and the stop check comes first, so
    // pending events are dropped on shutdown.
    if (r < 0 || (fds[0].revents & POLLIN)) break;
    if (!(fds[1].revents & POLLIN)) continue;
    ssize_t len = read(impl.fd, buffer, sizeof buffer);
    if (len <= 0) continue;
    for (char* p = buffer; p < buffer + len;) {
      auto* ev = reinterpret_cast<inotify_event*>(p);
      p += sizeof(inotify_event) + ev->len;
      if (ev->mask & IN_Q_OVERFLOW) continue;
      auto folder = impl.folders.find(ev->wd);
      if (folder == impl.folders.end()) continue;
      // The kernel sends IN_IGNORED once a watch is gone, also after IN_DELETE_SELF, so the
      // descriptor leaves the map only then.
      if (ev->mask & (IN_IGNORED | IN_DELETE_SELF)) {
        if (ev->mask & IN_IGNORED) impl.folders.erase(folder);
        continue;
      }
      // Events about the watched folder itself carry no name and are not reported.
      if (ev->len == 0 || ev->name[0] == '\0') continue;
      std::string relative = (folder->second.empty() ? "" : folder->second + "/") + ev->name;
      report(relative);
      if (ev->mask & IN_ISDIR) {
        // A folder moved away keeps its kernel watches, and removing them stops later events from
        // being reported under its old path.
        if (ev->mask & IN_MOVED_FROM) impl.RemoveTree(relative);
        if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
          // A new folder: watch its tree and report what is already inside it.
          std::vector<std::string> found;
          impl.AddTree(relative, &found);
          for (const auto& f : found) report(f);
        }
      }
    }
  }
}

// Clearing m_workers destroys each worker, which signals and joins its thread before the new
// workers start.
void CDirectoryWatcher::Restart() {
  m_running = false;
  m_workers.clear();
  m_running = true;
  for (const auto& folder : m_watchedFolders) {
    m_workers.push_back(std::make_unique<CDirectoryWatcherThread>(folder, this));
    m_workers.back()->Start();
  }
}

void CDirectoryWatcher::Stop() {
  m_running = false;
  m_workers.clear();
}

std::vector<std::string> CDirectoryWatcher::TakeChangedPaths() {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<std::string> paths;
  // Swapping under the lock hands over the whole list and leaves an empty one for the workers.
  paths.swap(m_changedPaths);
  return paths;
}

void CDirectoryWatcher::AddChangedPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Linear search, so repeated events for one entry are kept once until the next TakeChangedPaths.
  if (std::find(m_changedPaths.begin(), m_changedPaths.end(), path) == m_changedPaths.end())
    m_changedPaths.push_back(path);
}
