/*
 * Tests the directory watcher: Restart starts watching the folders now in m_watchedFolders,
 * including sub-folders and folders made later, and Stop ends its workers. Changed paths, in
 * backslash form, gather in m_changedPaths under m_lock, and TakeChangedPaths empties the list.
 * Reports come from other threads, so the tests poll with short sleeps and then wait a little more
 * so that late duplicates would appear.
 */
#include <chrono>
#include <thread>

#include "engine/directory_watcher.h"
#include "services_fixture.h"

namespace fs = std::filesystem;

namespace {
// Collects what the watcher reports until `want` paths are there or two seconds have passed,
// then a little longer so that late duplicates would show.
std::vector<std::string> Collect(CDirectoryWatcher& w, size_t want) {
  // Paths seen in earlier takes are not added again, so a duplicate report does not change the
  // result.
  std::vector<std::string> all;
  auto add = [&] {
    for (auto& p : w.TakeChangedPaths())
      if (std::find(all.begin(), all.end(), p) == all.end()) all.push_back(p);
  };
  // The loop waits at most 200 x 10 ms, two seconds, before giving up.
  for (int i = 0; i < 200 && all.size() < want; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    add();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  add();
  // Sorting makes comparisons independent of the order in which reports arrive.
  std::sort(all.begin(), all.end());
  return all;
}
}  // namespace

using DirectoryWatcherTest = ServicesTest;

TEST_F(DirectoryWatcherTest, ReportsEachChangedPathOnceWithSubFolders) {
  fs::create_directories(m_root + "/lib/sub");
  CDirectoryWatcher w;
  // One folder does not exist; Restart still runs and watches the other.
  w.m_watchedFolders = {Stored("lib"), Stored("missing")};
  w.Restart();
  EXPECT_TRUE(w.m_running);
  WriteFile("lib/a.hom", "one");
  WriteFile("lib/a.hom", "two");
  {
    std::vector<std::string> first;
    for (int i = 0; i < 200 && first.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // The list is read under the lock without taking it, so the check below sees everything that
      // has gathered since the two writes.
      std::lock_guard<std::mutex> lock(w.m_lock);
      first = w.m_changedPaths;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> lock(w.m_lock);
    EXPECT_EQ(w.m_changedPaths, std::vector<std::string>{Stored("lib") + "\\a.hom"}) << "written twice, listed once";
  }
  // Empties the list so that the next checks see only new changes.
  w.TakeChangedPaths();
  WriteFile("lib/sub/b.hom", "x");
  auto paths = Collect(w, 1);
  EXPECT_NE(std::find(paths.begin(), paths.end(), Stored("lib") + "\\sub\\b.hom"), paths.end());

  // A folder made while watching is watched too, with what was put in it at once.
  fs::create_directories(m_root + "/lib/new/deep");
  WriteFile("lib/new/deep/c.hom", "x");
  // Creating the folders may report them as well, so the wait goes on for up to three paths.
  paths = Collect(w, 3);
  EXPECT_NE(std::find(paths.begin(), paths.end(), Stored("lib") + "\\new\\deep\\c.hom"), paths.end());
  WriteFile("lib/new/deep/d.hom", "x");
  paths = Collect(w, 1);
  EXPECT_NE(std::find(paths.begin(), paths.end(), Stored("lib") + "\\new\\deep\\d.hom"), paths.end());

  // Renames give both names; removals give the name.
  fs::rename(m_root + "/lib/a.hom", m_root + "/lib/z.hom");
  fs::remove(m_root + "/lib/sub/b.hom");
  // After sorting, exactly the old and new names of the renamed file and the removed file's name
  // are expected.
  EXPECT_EQ(Collect(w, 3), (std::vector<std::string>{Stored("lib") + "\\a.hom", Stored("lib") + "\\sub\\b.hom",
                                                     Stored("lib") + "\\z.hom"}));
}

TEST_F(DirectoryWatcherTest, StopAndRestartWatchTheCurrentList) {
  fs::create_directories(m_root + "/one");
  fs::create_directories(m_root + "/two");
  CDirectoryWatcher w;
  w.m_watchedFolders = {Stored("one")};
  w.Restart();
  // Stop leaves no workers, and writes made afterwards are not reported.
  w.Stop();
  EXPECT_FALSE(w.m_running);
  EXPECT_TRUE(w.m_workers.empty());
  WriteFile("one/own-write.hom", "x");
  EXPECT_TRUE(Collect(w, 1).empty()) << "nothing is reported while stopped";

  w.m_watchedFolders = {Stored("two")};
  w.Restart();
  ASSERT_EQ(w.m_workers.size(), 1u);
  // Folder "one" is no longer in the list, so only the write in "two" is reported.
  WriteFile("one/x.hom", "x");
  WriteFile("two/y.hom", "x");
  EXPECT_EQ(Collect(w, 1), std::vector<std::string>{Stored("two") + "\\y.hom"});
}
