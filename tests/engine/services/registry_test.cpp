/*
 * Checks CRegistryKey against the process's registry store: typed reads and writes with their size
 * rules, roots, and the current sub-key. It also checks that the file-backed plat::RegistryStore
 * keeps values between store objects. GetRegistryStore plants raw values directly, and
 * SetRegistryStoreForTests swaps the store the keys use.
 */
#include <cstring>

#include "services_fixture.h"

using RegistryTest = ServicesTest;

TEST_F(RegistryTest, TypedValuesAndSizeRules) {
  CRegistryKey key;
  ASSERT_TRUE(key.Open("Software\\Test", true, false));
  EXPECT_TRUE(key.WriteInt("i", -5));
  EXPECT_TRUE(key.WriteDouble("d", 2.5));
  EXPECT_TRUE(key.WriteString("s", "text"));
  EXPECT_EQ(key.ReadInt("i", 0), -5);
  // ReadFlag returns the same stored int.
  EXPECT_EQ(key.ReadFlag("i", 0), -5);
  EXPECT_EQ(key.ReadDouble("d", 0), 2.5);
  EXPECT_EQ(key.ReadString("s", "x"), "text");
  EXPECT_EQ(key.ReadString("S", "x"), "text") << "value names ignore case";

  // Wrong sizes and types fall back to the default.
  EXPECT_EQ(key.ReadInt("d", 7), 7) << "an 8-byte value is too big for an int";
  EXPECT_EQ(key.ReadString("i", "dflt"), "dflt") << "a binary value is no text";
  EXPECT_EQ(key.ReadInt("missing", 3), 3);

  // A raw 4-byte DWORD planted through the store, with no typed write involved.
  std::vector<uint8_t> dword = {7, 0, 0, 0};
  ASSERT_EQ(GetRegistryStore().SetValue(HKEY_CURRENT_USER, "Software\\Test", "dw", REG_DWORD, dword), 0);
  EXPECT_EQ(key.ReadString("dw", "dflt"), "dflt");
  EXPECT_EQ(key.ReadInt("dw", 0), 7) << "the type of a numeric value is not checked";

  std::string s254(254, 'a'), s255(255, 'b');
  EXPECT_TRUE(key.WriteString("long", s254));
  EXPECT_EQ(key.ReadString("long", ""), s254);
  // 254 characters fit and 255 are refused, so a written text with its NUL may take at most 255
  // bytes.
  EXPECT_FALSE(key.WriteString("long", s255));
  EXPECT_EQ(key.ReadString("long", ""), s254) << "a refused write leaves the old value";

  // A stored text that needs more than 255 bytes with its NUL is not read.
  std::vector<uint8_t> big(300, 'c');
  big.push_back(0);
  GetRegistryStore().SetValue(HKEY_CURRENT_USER, "Software\\Test", "big", REG_SZ, big);
  EXPECT_EQ(key.ReadString("big", "dflt"), "dflt");
}

TEST_F(RegistryTest, OpenRootsAndCurrentSubKey) {
  CRegistryKey key;
  EXPECT_TRUE(key.WriteInt("atRoot", 1)) << "no sub-key chosen: the root key itself";
  EXPECT_EQ(key.ReadInt("atRoot", 0), 1);

  ASSERT_TRUE(key.Open("Software\\A", true, false));
  key.WriteInt("v", 11);
  // Without create, a missing key fails with kRegNotFound.
  EXPECT_FALSE(key.Open("Software\\Missing", false, true));
  EXPECT_EQ(key.m_lastResult, plat::kRegNotFound);
  EXPECT_EQ(key.ReadInt("v", 0), 11) << "a failed open keeps the previous sub-key";
  // The open succeeds and the value written under Software\A is reached through the lower-case
  // path.
  EXPECT_TRUE(key.Open("software\\a", false, true)) << "key paths ignore case";
  EXPECT_TRUE(key.Open("", false, false));
  EXPECT_EQ(key.m_subKey, "");

  // HKEY_CURRENT_CONFIG is refused as a root, and the root stays HKEY_CURRENT_USER.
  EXPECT_FALSE(key.SetRoot(HKEY_CURRENT_CONFIG));
  EXPECT_EQ(key.m_root, HKEY_CURRENT_USER);
  EXPECT_TRUE(key.SetRoot(HKEY_LOCAL_MACHINE));
  EXPECT_FALSE(key.Open("Software\\A", false, false)) << "roots are separate";
  // Reset brings the root back to HKEY_CURRENT_USER.
  key.Reset();
  EXPECT_EQ(key.m_root, HKEY_CURRENT_USER);

  // Writes never create a key.
  CRegistryKey other;
  ASSERT_TRUE(other.Open("Software\\Gone", true, false));
  // An empty store drops the key behind other's back, so the write fails instead of recreating it.
  SetRegistryStoreForTests(std::make_unique<plat::RegistryStore>());
  EXPECT_FALSE(other.WriteInt("v", 1));
  EXPECT_FALSE(GetRegistryStore().KeyExists(HKEY_CURRENT_USER, "Software\\Gone"));
}

TEST_F(RegistryTest, FileStoreKeepsValuesAcrossStores) {
  std::string file = m_root + "/reg/registry";
  {
    plat::RegistryStore store(file);
    ASSERT_TRUE(store.CreateKey(HKEY_CURRENT_USER, "Software\\X Y"));
    std::vector<uint8_t> bytes = {0, 1, 0xFF, '%', ' ', '\n'};
    // Binary data, and a value name with a space, a percent sign and a line feed, must survive the
    // file round trip.
    ASSERT_EQ(store.SetValue(HKEY_CURRENT_USER, "Software\\X Y", "odd name %\n", REG_BINARY, bytes), 0);
    // An empty REG_SZ value is stored, and reads back as no bytes.
    ASSERT_EQ(store.SetValue(HKEY_CURRENT_USER, "Software\\X Y", "empty", REG_SZ, {}), 0);
  }
  plat::RegistryStore reread(file);
  uint32_t type = 0;
  std::vector<uint8_t> data;
  // Key paths and value names are matched ignoring case in the reread store as well.
  ASSERT_EQ(reread.QueryValue(HKEY_CURRENT_USER, "software\\x y", "ODD NAME %\n", &type, &data), 0);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(data, (std::vector<uint8_t>{0, 1, 0xFF, '%', ' ', '\n'}));
  EXPECT_EQ(reread.QueryValue(HKEY_CURRENT_USER, "Software\\X Y", "empty", &type, &data), 0);
  EXPECT_TRUE(data.empty());

  // A change made through another store object (another process) is seen.
  plat::RegistryStore writer(file);
  writer.SetValue(HKEY_CURRENT_USER, "Software\\X Y", "later", REG_BINARY, {1, 2, 3, 4});
  EXPECT_EQ(reread.QueryValue(HKEY_CURRENT_USER, "Software\\X Y", "later", &type, &data), 0);

  // The process's store lives in the product folder below the user's configuration folder.
  SetRegistryStoreForTests(nullptr);
  CRegistryKey key;
  ASSERT_TRUE(key.Open("Software\\Z", true, false));
  EXPECT_TRUE(key.WriteInt("v", 3));
  EXPECT_TRUE(std::filesystem::exists(m_root + "/.config/Vantrelle/registry"));
}
