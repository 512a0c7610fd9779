/*
 * Tests the application settings record: its defaults, how its values are read from and written to
 * the registry store in each run mode, and the export file names built from it. A constructed
 * CAppSettings loads from the store and Save writes back, so saving one object and constructing
 * another gives a round trip. The run mode is set first in each case because it decides whether
 * the store is touched at all, and, in modes 4 and 5, that the first group of values lives in a
 * sub-key.
 */
#include "services_fixture.h"

namespace {
// The store key under HKEY_CURRENT_USER; the tests write to it directly to set up stored values
// and read it back to check Save.
const char* kKey = "Software\\Brenavoltix\\Vantrelle";

// Every value the registry holds below a key, by name.
size_t ValueCount(const std::string& path, const std::vector<std::string>& names) {
  // QueryValue returns 0 for a value that is present, and the null outputs ask only whether it
  // exists, so this counts how many of the given names are stored.
  size_t n = 0;
  for (const auto& name : names)
    if (GetRegistryStore().QueryValue(HKEY_CURRENT_USER, path, name, nullptr, nullptr) == 0) ++n;
  return n;
}
}  // namespace

using AppSettingsTest = ServicesTest;

TEST_F(AppSettingsTest, DefaultsAndTypes) {
  // Mode 3 reads nothing from the store, so every member shows its built-in default.
  SetRunMode(3);
  CAppSettings s;
  EXPECT_TRUE(s.m_showToolbox);
  EXPECT_EQ(s.m_toolboxSize, 320);
  EXPECT_EQ(s.m_toolboxScale, 4.75f);
  EXPECT_EQ(s.m_triggerLimit, 1000);
  EXPECT_EQ(s.m_navigatorUpdates, 2);
  EXPECT_EQ(s.m_pcKeyboardMidiChannel, 1);
  EXPECT_EQ(s.m_lastMaxCodeSize, 500000);
  EXPECT_EQ(s.m_rubyTimeout, 8000);
  EXPECT_EQ(s.m_filterTypes.size(), 34u);
  EXPECT_TRUE(s.m_fileCompression);
  EXPECT_FALSE(s.m_displayExactFloats);
  EXPECT_EQ(s.m_exe32.m_exportName, "Vantrelle Application");
  EXPECT_TRUE(s.m_exe32.m_exportEnabled);
  EXPECT_FALSE(s.m_exe64.m_exportEnabled);
  EXPECT_EQ(s.m_exe32.m_exportFolder, "") << "no export folder in the plug-in run modes";
  EXPECT_EQ(s.m_exe32.m_iconPath, "") << "no install folder, so no icon path";
  EXPECT_EQ(s.m_vst2_32.m_pluginName, "Vantrelle VST");
  EXPECT_EQ(s.m_vst3_64.m_vendorName, "Vantrelle");
  EXPECT_EQ(s.m_vst3_32.m_vendorEmail.size(), 19u);
  EXPECT_EQ(s.m_vst3_32.m_vendorUrl.size(), 18u);
  EXPECT_EQ(s.m_vst3_32.m_classId, GUID{});
  EXPECT_EQ(s.m_windowPlacement.length, 0);
  EXPECT_EQ(s.m_vst3_64.m_pluginFolder, Stored(".local/lib") + "\\Common Files\\VST3");

  // The editor values: their names in stored order, with the odd spellings of the stored format.
  std::vector<std::string> names;
  // The generic lambda accepts any value type, and the visit gives each editor value's stored name
  // in stored order; the count of 61 and the chosen indexes pin that order down.
  CAppSettings::VisitEditorValues(s, [&](const char* name, auto&) { names.push_back(name); });
  ASSERT_EQ(names.size(), 61u);
  EXPECT_EQ(names[8], "Show Filter Pane") << "last of the first group";
  EXPECT_EQ(names[23], "PC Kekbd MIDI Channel");
  EXPECT_EQ(names[54], "Tavrolk");
  EXPECT_EQ(names.back(), "Exported VST3 last");
}

// Values written beforehand must be ignored in modes 1 to 3, and Save must write nothing.
// ResetAppSettingsForTests rebuilds the shared object for each mode, which GetAppSettings returns
// each time.
TEST_F(AppSettingsTest, PluginRunModesNeverTouchTheRegistry) {
  CRegistryKey key;
  ASSERT_TRUE(key.Open(kKey, true, false));
  key.WriteInt("Toolbox Size", 999);
  key.WriteInt("Trigger Limit", 1);
  for (int mode : {1, 2, 3}) {
    SetRunMode(mode);
    ResetAppSettingsForTests();
    CAppSettings& s = GetAppSettings();
    EXPECT_EQ(s.m_toolboxSize, 320) << mode;
    EXPECT_EQ(s.m_triggerLimit, 1000) << mode;
    s.m_rubyTimeout = 1234;
    s.Save();
    EXPECT_EQ(ValueCount(kKey, {"Ruby timeout", "Show Toolbox", "Export Exe"}), 0u) << mode;
  }
  EXPECT_EQ(&GetAppSettings(), &GetAppSettings());
}

TEST_F(AppSettingsTest, SaveLoadRoundTrip) {
  SetRunMode(0);
  CAppSettings s;
  EXPECT_FALSE(s.m_windowPlacementLoaded);
  s.m_toolboxSize = 111;
  s.m_toolboxScale = 2.25f;
  s.m_pcKeyboardMidiChannel = 9;
  s.m_filterTypes = "0101";
  s.m_lastSnippetFolder = "C:\\snips";
  s.m_exe32.m_exportName = "Synth";
  s.m_exe64.m_exportFolder = "D:\\out64";
  s.m_exe32.m_startFullScreen = true;
  s.m_vst2_32.m_exportType = 2;
  s.m_vst3_32.m_classId = GUID{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  s.m_vst3_64.m_exportEnabled = true;
  s.m_windowPlacement.length = 44;
  s.m_windowPlacement.normalRight = 800;
  s.Save();
  // The device text named here is empty by default, and an empty text is skipped by Save.
  EXPECT_EQ(ValueCount(kKey, {"Tavrolk"}), 0u) << "an empty device text is not written";

  CAppSettings t;
  EXPECT_EQ(t.m_toolboxSize, 111);
  EXPECT_EQ(t.m_toolboxScale, 2.25f);
  EXPECT_EQ(t.m_pcKeyboardMidiChannel, 9);
  EXPECT_EQ(t.m_filterTypes, "0101");
  EXPECT_EQ(t.m_lastSnippetFolder, "C:\\snips");
  EXPECT_EQ(t.m_exe64.m_exportFolder, "D:\\out64");
  EXPECT_EQ(t.m_vst2_32.m_exportType, 2);
  EXPECT_TRUE(t.m_vst3_64.m_exportEnabled);
  EXPECT_TRUE(t.m_windowPlacementLoaded);
  EXPECT_EQ(t.m_windowPlacement.normalRight, 800);
  // Members without a "(64)" value of their own follow the 32-bit record.
  EXPECT_EQ(t.m_exe64.m_exportName, "Synth");
  EXPECT_TRUE(t.m_exe64.m_startFullScreen);
  EXPECT_EQ(t.m_vst2_64.m_exportType, 2);
  EXPECT_EQ(t.m_vst3_64.m_classId, s.m_vst3_32.m_classId);

  // Stored forms: a float as an 8-byte double, the GUID as braced text.
  CRegistryKey key;
  key.Open(kKey, false, true);
  // 2.25 is exact in binary, so the stored double compares equal.
  EXPECT_EQ(key.ReadDouble("Toolbox Scale", 0), 2.25);
  EXPECT_EQ(key.ReadString("Last VST3 GUID", ""), "{12345678-9ABC-DEF0-0102-030405060708}");
}

TEST_F(AppSettingsTest, StoredValuesReadByType) {
  SetRunMode(0);
  CRegistryKey key;
  ASSERT_TRUE(key.Open(kKey, true, false));
  // Show Toolbox stored as 2 reads as false, and 0x1203 keeps only its low byte, 3. A text that
  // does not parse as a GUID leaves the default, and a 40-byte placement is not loaded.
  key.WriteInt("Show Toolbox", 2);  // a flag is true only for exactly 1
  key.WriteInt("PC Kekbd MIDI Channel", 0x1203);  // the low byte
  key.WriteString("Last VST3 GUID", "not a guid");
  GetRegistryStore().SetValue(HKEY_CURRENT_USER, kKey, "Window Position", REG_BINARY, std::vector<uint8_t>(40));
  CAppSettings s;
  EXPECT_FALSE(s.m_showToolbox);
  EXPECT_EQ(s.m_pcKeyboardMidiChannel, 3);
  EXPECT_EQ(s.m_vst3_32.m_classId, GUID{});
  EXPECT_FALSE(s.m_windowPlacementLoaded) << "a placement of another length than 44";

  // A placement whose length field is not 44 is not saved.
  s.m_windowPlacement.length = 12;
  // Because the placement's length field is 12, Save leaves the 40 bytes written above as they
  // were.
  s.Save();
  std::vector<uint8_t> data;
  GetRegistryStore().QueryValue(HKEY_CURRENT_USER, kKey, "Window Position", nullptr, &data);
  EXPECT_EQ(data.size(), 40u);
}

// In mode 4 the first group is read from the sub-key (77, not the main key's 55), while later
// values such as the MRU size come from the main key. Save writes the first group only to the
// sub-key.
TEST_F(AppSettingsTest, HostCallbackModesKeepFirstGroupInSubKey) {
  SetRunMode(4);
  const std::string sub = std::string(kKey) + "\\FLStudio";
  CRegistryKey key;
  ASSERT_TRUE(key.Open(sub, true, false));
  key.WriteInt("Toolbox Size", 77);
  ASSERT_TRUE(key.Open(kKey, true, false));
  key.WriteInt("Toolbox Size", 55);
  key.WriteInt("MRU List Size", 4);
  CAppSettings s;
  EXPECT_EQ(s.m_toolboxSize, 77);
  EXPECT_EQ(s.m_mruListSize, 4);

  s.m_navigatorSize = 123;
  s.m_tagBarMemory = true;
  s.m_showTagBar = false;
  s.Save();
  CRegistryKey check;
  check.Open(sub, false, true);
  EXPECT_EQ(check.ReadInt("Navigator Size", 0), 123);
  EXPECT_EQ(check.ReadInt("Show Tag Bar", -1), 0) << "modes 4 and 5 store the tag-bar setting alone";
  EXPECT_EQ(ValueCount(sub, {"MRU List Size", "Export Exe"}), 0u);
  check.Open(kKey, false, true);
  EXPECT_EQ(check.ReadInt("Navigator Size", -1), -1);

  // Saving the same object in mode 0 writes to the main key, where a remembered tag bar is stored
  // as shown even though m_showTagBar is false.
  SetRunMode(0);
  s.Save();
  check.Open(kKey, false, true);
  EXPECT_EQ(check.ReadInt("Show Tag Bar", -1), 1) << "the tag-bar memory counts as shown";
}

// Characters not allowed in file names are dropped, from the plug-in name and from the suffix
// ("a/b" becomes "ab"). A name with nothing left becomes "noname", and the VST2 record keeps its
// default plug-in name.
TEST_F(AppSettingsTest, ExportFileNames) {
  SetRunMode(3);
  CAppSettings s;
  s.m_vst3_64.m_pluginFolder = "C:\\VST3";
  s.m_vst3_64.m_pluginName = "My:Synth?";
  EXPECT_EQ(CAppSettings::GetVst3ExportFileName(s.m_vst3_64, " (64)"), "C:\\VST3\\MySynth (64).vst3");
  s.m_exe32.m_exportFolder = "C:\\out";
  s.m_exe32.m_exportName = "\\/:*?\"<>|";
  EXPECT_EQ(CAppSettings::GetExeExportFileName(s.m_exe32, ""), "C:\\out\\noname.exe");
  s.m_vst2_32.m_pluginFolder = "C:\\vst";
  EXPECT_EQ(CAppSettings::GetVst2ExportFileName(s.m_vst2_32, "a/b"), "C:\\vst\\Vantrelle VSTab.dll");
}
