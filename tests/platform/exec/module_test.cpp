/*
 * Tests the module loader. Two builds of the same shared object are loaded from memory and by
 * path, an exported function is called through GetProcAddress, and ModulePathOfAddress maps code
 * and data addresses back to their files. Failures leave a message in LastModuleError.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/module.h"

namespace {

using AnswerFn = int (*)(int);

// The whole file is read as bytes. A missing file gives an empty vector, which the
// ASSERT_FALSE(empty) checks catch.
std::vector<char> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Modules, LoadsASharedObjectHeldInMemory) {
  const std::vector<char> imageA = ReadFile(QX_TEST_MODULE_A);
  const std::vector<char> imageB = ReadFile(QX_TEST_MODULE_B);
  ASSERT_FALSE(imageA.empty());
  ASSERT_FALSE(imageB.empty());

  HMODULE a = plat::LoadLibraryFromMemory(imageA.data(), imageA.size(), "module_a");
  ASSERT_NE(a, nullptr) << plat::LastModuleError();
  auto answerA = reinterpret_cast<AnswerFn>(GetProcAddress(a, "qx_test_module_answer"));
  ASSERT_NE(answerA, nullptr);
  // The function returns x * 6 plus the build's value: 7 * 6 = 42, so module a adds 1 and module b
  // adds 2.
  EXPECT_EQ(answerA(7), 43);
  // Comparing rfind(prefix, 0) with 0 is a starts-with test. A module loaded from memory reports a
  // /proc/self/fd/ path.
  EXPECT_EQ(plat::ModulePathOfAddress(reinterpret_cast<const void*>(answerA)).rfind("/proc/self/fd/", 0), 0u);
  EXPECT_EQ(GetProcAddress(a, "no_such_symbol"), nullptr);
  EXPECT_FALSE(plat::LastModuleError().empty());
  // Module a cannot be unloaded; the next image loaded from memory must still be itself.
  EXPECT_TRUE(FreeLibrary(a));

  HMODULE b = plat::LoadLibraryFromMemory(imageB.data(), imageB.size(), "module_b");
  ASSERT_NE(b, nullptr) << plat::LastModuleError();
  auto answerB = reinterpret_cast<AnswerFn>(GetProcAddress(b, "qx_test_module_answer"));
  ASSERT_NE(answerB, nullptr);
  EXPECT_EQ(answerB(7), 44);
  EXPECT_TRUE(FreeLibrary(b));
}

TEST(Modules, LoadsByPathAndReportsFailures) {
  HMODULE b = LoadLibrary(QX_TEST_MODULE_B);
  ASSERT_NE(b, nullptr) << plat::LastModuleError();
  auto answer = reinterpret_cast<AnswerFn>(GetProcAddress(b, "qx_test_module_answer"));
  ASSERT_NE(answer, nullptr);
  // Module b by path: 1 * 6 + 2 = 8.
  EXPECT_EQ(answer(1), 8);
  // Both sides are canonicalised so that relative paths and symlinks compare equal.
  EXPECT_EQ(std::filesystem::canonical(plat::ModulePathOfAddress(reinterpret_cast<const void*>(answer))),
            std::filesystem::canonical(QX_TEST_MODULE_B));
  EXPECT_TRUE(FreeLibrary(b));

  EXPECT_EQ(LoadLibrary("/nonexistent/module.so"), nullptr);
  EXPECT_NE(plat::LastModuleError().find("module.so"), std::string::npos);
  const char notAnImage[] = "this is not a shared object";
  // sizeof includes the terminating null, so the loader is handed plain text bytes.
  EXPECT_EQ(plat::LoadLibraryFromMemory(notAnImage, sizeof notAnImage), nullptr);
  EXPECT_FALSE(plat::LastModuleError().empty());
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(Modules, PathOfAnAddressInTheProgramIsTheProgramFile) {
  // A static local lives in the program's own image, so its address maps to the executable. A null
  // address maps to an empty path.
  static int local = 0;
  EXPECT_EQ(std::filesystem::path(plat::ModulePathOfAddress(&local)),
            std::filesystem::canonical("/proc/self/exe"));
  EXPECT_EQ(plat::ModulePathOfAddress(nullptr), "");
}

}  // namespace
