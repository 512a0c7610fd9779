/*
 * Tests embedded data lookup by type name and numeric id, compared with files in the test data
 * folder. The type matches case-insensitively but must match the whole name. String resources
 * exist only as empty strings.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/resources.h"

namespace {

std::string ReadDataFile(const std::string& name) {
  std::ifstream in(std::string(QX_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Bytes(const plat::EmbeddedData& d) {
  // A missing item gives an empty string here, so the misses are tested through the item's bool
  // conversion instead.
  return d ? std::string(reinterpret_cast<const char*>(d.data), d.size) : std::string();
}

TEST(EmbeddedData, FoundByTypeAndId) {
  const plat::EmbeddedData module = plat::FindEmbeddedData("MODULE", 4005);
  ASSERT_TRUE(module);
  EXPECT_EQ(module.size, 768u);
  EXPECT_EQ(Bytes(module), ReadDataFile("all_bytes.bin"));
  // Only the case differs, so the bytes match. The two misses after the folder checks show that a
  // prefix or a longer name does not match.
  EXPECT_EQ(Bytes(plat::FindEmbeddedData("module", 4005)), Bytes(module));  // type in any case

  // A folder of files named by their ids.
  EXPECT_EQ(Bytes(plat::FindEmbeddedData("TEXT", 7)), ReadDataFile("text/7_greeting.txt"));
  EXPECT_EQ(Bytes(plat::FindEmbeddedData("TEXT", 12)), "second\n");

  EXPECT_FALSE(plat::FindEmbeddedData("MODULE", 4006));
  EXPECT_FALSE(plat::FindEmbeddedData("TEXT", 4005));
  EXPECT_FALSE(plat::FindEmbeddedData("MODUL", 4005));
  EXPECT_FALSE(plat::FindEmbeddedData("MODULES", 4005));
}

TEST(StringResources, EveryIdIsEmpty) {
  for (unsigned id : {0u, 19100u, 26468u}) {
    // The buffer starts non-empty, so the check sees LoadString write an empty string into it.
    char buffer[8] = "garbage";
    EXPECT_EQ(LoadString(nullptr, id, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(plat::LoadResourceString(id), "");
  }
  // A null buffer of size 0 is accepted and returns 0.
  EXPECT_EQ(LoadString(nullptr, 1, nullptr, 0), 0);
}

}  // namespace
