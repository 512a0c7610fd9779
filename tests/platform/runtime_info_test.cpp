/*
 * Checks that the build-target architecture query answers 2 on this build.
 */
#include <gtest/gtest.h>
#include "platform/runtime_info.h"
TEST(RuntimeInfo, BuildsForX86_64) { EXPECT_EQ(plat::BuildTargetArchitecture(), 2); }
