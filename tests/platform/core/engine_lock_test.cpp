/*
 * Checks that the engine lock, taken with LockEngine and released with UnlockEngine, can be
 * re-taken by its owning thread, and that another thread constructing CEngineLock waits until
 * every one of the owner's locks is released; also checks that BuildTargetArchitecture reports 2.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/engine_lock.h"
#include "platform/runtime_info.h"

TEST(RuntimeInfo, BuildsForX86_64) { EXPECT_EQ(plat::BuildTargetArchitecture(), 2); }

TEST(EngineLock, ReentrantForOwnerExclusiveForOthers) {
  LockEngine();
  LockEngine();  // the owner may take it again
  std::atomic<bool> got{false};
  std::thread other([&] {
    CEngineLock lock;
    got = true;
  });
  UnlockEngine();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(got.load());  // still held once
  UnlockEngine();
  other.join();
  EXPECT_TRUE(got.load());
}
