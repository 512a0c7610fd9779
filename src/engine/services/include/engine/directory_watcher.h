#pragma once
// Watches folders, each with its whole sub-tree, for changes made by other programs and collects
// the full paths of the changed entries until the owner takes them.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDirectoryWatcher;
namespace plat {
class Thread;
}

// One watched folder: an inotify instance over the folder and every folder below it, read by a
// thread of its own until the object is deleted.
class CDirectoryWatcherThread {
 public:
  CDirectoryWatcherThread(const std::string& folder, CDirectoryWatcher* owner);
  // Signals the stop event and waits for the thread to end.
  virtual ~CDirectoryWatcherThread();
  CDirectoryWatcherThread(const CDirectoryWatcherThread&) = delete;
  CDirectoryWatcherThread& operator=(const CDirectoryWatcherThread&) = delete;

  // Sets up the watches, then starts the thread; a folder that cannot be watched gives a thread
  // that ends at once.
  void Start();
  virtual void Run();

 private:
  struct Impl;
  std::string m_folder;
  CDirectoryWatcher* m_owner;
  int m_stopEvent = -1;  // eventfd
  std::unique_ptr<Impl> m_impl;
  std::unique_ptr<plat::Thread> m_thread;
};

class CDirectoryWatcher {
 public:
  CDirectoryWatcher() = default;
  ~CDirectoryWatcher() { Stop(); }
  CDirectoryWatcher(const CDirectoryWatcher&) = delete;
  CDirectoryWatcher& operator=(const CDirectoryWatcher&) = delete;

  // Stops every worker and starts one per watched folder, in list order.
  void Restart();
  void Stop();
  // Takes the changed paths collected so far and empties the list.
  std::vector<std::string> TakeChangedPaths();
  // Appends the path unless the same text is already there (called by the workers).
  void AddChangedPath(const std::string& path);

  std::vector<std::string> m_watchedFolders;  // without trailing backslash; read at Restart
  std::vector<std::unique_ptr<CDirectoryWatcherThread>> m_workers;
  std::mutex m_lock;                          // guards m_changedPaths
  std::vector<std::string> m_changedPaths;
  bool m_running = false;
};
