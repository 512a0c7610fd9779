// The run time's settings: defaults, the registry keys they load from and save to, export file names,
// and the process-wide settings object.
#include "engine/app_settings.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "engine/folders.h"
#include "engine/registry_key.h"
#include "engine/run_state.h"

namespace {

// The main settings key path is built from the product name under a fixed vendor folder.
std::string SettingsKey() { return std::string("Software\\Brenavoltix\\") + GetProductName(); }
// In host-callback run modes (4 and 5), group A editor values use a subkey of their own, so that
// host keeps separate editor settings.
std::string GroupAKey() { return SettingsKey() + (IsHostCallbackRunMode() ? "\\FLStudio" : ""); }
// Run modes 1 to 3 never touch the registry; this covers both plug-in builds.
bool IsNoRegistryRunMode() { return GetRunMode() >= 1 && GetRunMode() <= 3; }

// Reads over the current values; a missing or unreadable value keeps what the member holds.
struct Reader {
  CRegistryKey& key;
  // A flag reads back as true only for a stored 1; any other stored number gives false.
  void operator()(const char* name, bool& v) { v = key.ReadFlag(name, v ? 1 : 0) == 1; }
  void operator()(const char* name, int32_t& v) { v = key.ReadInt(name, v); }
  // Only the low 8 bits are kept; for example, a stored 300 reads as 44.
  void operator()(const char* name, uint8_t& v) { v = static_cast<uint8_t>(key.ReadInt(name, v) & 0xFF); }
  void operator()(const char* name, float& v) { v = static_cast<float>(key.ReadDouble(name, v)); }
  void operator()(const char* name, std::string& v) { v = key.ReadString(name, v); }
  void operator()(const char* name, GUID& v) {
    // The current GUID's text is the default; stored text that fails to parse sets a
    // value-initialized GUID rather than keeping the old one.
    if (!StringToGuid(key.ReadString(name, GuidToString(v)), v)) v = GUID{};
  }
};

// Flags and bytes are written as integers and GUIDs as their text form, matching what Reader reads
// back.
struct Writer {
  CRegistryKey& key;
  void operator()(const char* name, const bool& v) { key.WriteInt(name, v ? 1 : 0); }
  void operator()(const char* name, const int32_t& v) { key.WriteInt(name, v); }
  void operator()(const char* name, const uint8_t& v) { key.WriteInt(name, v); }
  void operator()(const char* name, const float& v) { key.WriteDouble(name, v); }
  void operator()(const char* name, const std::string& v) { key.WriteString(name, v); }
  void operator()(const char* name, const GUID& v) { key.WriteString(name, GuidToString(v)); }
};

// The export values in stored order; "(64)" values belong to the 64-bit records.
template <class Self, class Visitor>
void VisitExportValues(Self& s, Visitor&& v) {
  // Load and Save both walk this list, so a value added here is read and written under the same
  // registry value name.
  v("Export Exe", s.m_exe32.m_exportEnabled);
  v("Export Exe (64)", s.m_exe64.m_exportEnabled);
  v("Exe Folder", s.m_exe32.m_exportFolder);
  v("Exe Folder (64)", s.m_exe64.m_exportFolder);
  v("Icon Path", s.m_exe32.m_iconPath);
  v("Icon Path (64)", s.m_exe64.m_iconPath);
  v("Export VST", s.m_vst2_32.m_exportEnabled);
  v("Export VST (64)", s.m_vst2_64.m_exportEnabled);
  v("Plugins Folder", s.m_vst2_32.m_pluginFolder);
  v("Plugins Folder (64)", s.m_vst2_64.m_pluginFolder);
  v("Export VST3", s.m_vst3_32.m_exportEnabled);
  v("Export VST3 (64)", s.m_vst3_64.m_exportEnabled);
  v("VST3 Plugins Folder", s.m_vst3_32.m_pluginFolder);
  v("VST3 Plugins Folder (64)", s.m_vst3_64.m_pluginFolder);
  // From here on only 32-bit records are visited; Load copies these members into the 64-bit
  // records afterwards.
  v("Last Exe Name", s.m_exe32.m_exportName);
  v("Launch Exe on Completion", s.m_exe32.m_launchOnCompletion);
  v("Start exe full screen", s.m_exe32.m_startFullScreen);
  v("Show MIDI and Audio devices menu", s.m_exe32.m_showDevicesMenu);
  v("Show the right click menu", s.m_exe32.m_showRightClickMenu);
  v("Start the default audio on launch", s.m_exe32.m_startDefaultAudio);
  v("Allow ESC key to quit exported exe", s.m_exe32.m_allowEscToQuit);
  v("Show Exe loading screen", s.m_exe32.m_showLoadingScreen);
  v("Apply UPX Compression to Exes", s.m_exe32.m_compressWithPacker);
  v("EXE Embed all Dlls", s.m_exe32.m_embedAllDlls);
  v("EXE Create wavetable dat files", s.m_exe32.m_createWaveCacheFiles);
  v("VST Export Type", s.m_vst2_32.m_exportType);
  v("Last Plugins ID", s.m_vst2_32.m_pluginId);
  v("Last Plugin Name", s.m_vst2_32.m_pluginName);
  v("Last Vendor Name", s.m_vst2_32.m_vendorName);
  v("Last Plugin Version", s.m_vst2_32.m_pluginVersion);
  v("VST Embed all Dlls", s.m_vst2_32.m_embedAllDlls);
  v("VST Create wavetable dat files", s.m_vst2_32.m_createWaveCacheFiles);
  v("VST3 Export Type", s.m_vst3_32.m_exportType);
  v("Last VST3 Plugin Name", s.m_vst3_32.m_pluginName);
  v("Last VST3 Vendor Name", s.m_vst3_32.m_vendorName);
  v("Last VST3 Email", s.m_vst3_32.m_vendorEmail);
  v("Last VST3 URL", s.m_vst3_32.m_vendorUrl);
  v("Last VST3 GUID", s.m_vst3_32.m_classId);
  v("Last VST3 Plugin Version", s.m_vst3_32.m_pluginVersion);
  v("VST3 Embed all Dlls", s.m_vst3_32.m_embedAllDlls);
  v("VST3 Host editor resizing", s.m_vst3_32.m_hostEditorResizing);
  v("VST3 Create wavetable dat files", s.m_vst3_32.m_createWaveCacheFiles);
}

// Visits the first nine editor values (group A) or the rest.
template <class Self, class Visitor>
void VisitEditorGroup(Self& s, bool groupA, Visitor&& v) {
  // The counter runs over every visited value, so a value's group depends only on its position in
  // VisitEditorValues. Moving a value across the ninth place moves it to the other key.
  int index = 0;
  CAppSettings::VisitEditorValues(s, [&](const char* name, auto& member) {
    if ((index++ < 9) == groupA) v(name, member);
  });
}

std::string ShellFolderPlus(int csidl, const char* tail) {
  // Asks for the folder with the create flag; an empty folder gives an empty path, not the bare
  // tail.
  std::string folder = GetSpecialFolderPath(csidl | CSIDL_FLAG_CREATE);
  return folder.empty() ? std::string() : folder + tail;
}

std::string ExportFileName(const std::string& folder, const std::string& name, const std::string& suffix,
                           const char* extension) {
  // Characters not allowed in file names are stripped from the name and suffix, never the folder.
  // For example, folder C:\Out, name My:Synth? and suffix (64) with .dll give
  // C:\Out\MySynth(64).dll. A name left empty becomes noname, and the suffix is still kept.
  const char* removed = "\\/:*?\"<>|";
  std::string cleanName = name, cleanSuffix = suffix;
  RemoveCharacters(cleanName, removed);
  RemoveCharacters(cleanSuffix, removed);
  if (cleanName.empty()) cleanName = "noname";
  return folder + "\\" + cleanName + cleanSuffix + extension;
}

// Owns the one settings object; GetAppSettings builds it under the mutex.
std::unique_ptr<CAppSettings> g_settings;

}  // namespace

bool ReadWindowPosition(WindowPlacement& placement) {
  CRegistryKey key;
  // Stored as one binary value of sizeof(WindowPlacement) bytes under the main settings key; these
  // functions do not check the run mode.
  if (!key.Open(SettingsKey(), true, false)) return false;
  return key.ReadBinary("Window Position", &placement, sizeof placement);
}

bool WriteWindowPosition(const WindowPlacement& placement) {
  CRegistryKey key;
  if (!key.Open(SettingsKey(), true, false)) return false;
  return key.WriteBinary("Window Position", &placement, sizeof placement);
}

// Defaults are set before Load, so a value missing from the registry keeps its default.
CAppSettings::CAppSettings() {
  const std::string product = GetProductName();
  m_exe32.m_exportName = m_exe64.m_exportName = product + " Application";
  m_exe32.m_iconPath = m_exe64.m_iconPath = GetIconPath();
  // In the no-registry run modes the exe folder stays empty; the 64-bit exe folder copies it
  // either way.
  if (!IsNoRegistryRunMode()) m_exe32.m_exportFolder = GetDocumentsFolder();
  m_exe64.m_exportFolder = m_exe32.m_exportFolder;
  // Only the 32-bit record of each kind is enabled by default.
  m_exe32.m_exportEnabled = true;

  m_vst2_32.m_pluginName = m_vst2_64.m_pluginName = product + " VST";
  m_vst2_32.m_vendorName = m_vst2_64.m_vendorName = product;
  // 32-bit plug-in folders sit under the x86 program files folder and 64-bit ones under the native
  // one; either is empty when its shell folder is.
  m_vst2_32.m_pluginFolder = ShellFolderPlus(CSIDL_PROGRAM_FILESX86, "\\Steinberg\\VstPlugins");
  m_vst2_64.m_pluginFolder = ShellFolderPlus(CSIDL_PROGRAM_FILES, "\\Steinberg\\VstPlugins");
  m_vst2_32.m_exportEnabled = true;

  m_vst3_32.m_pluginName = m_vst3_64.m_pluginName = product + " VST";
  m_vst3_32.m_vendorName = m_vst3_64.m_vendorName = product;
  m_vst3_32.m_vendorEmail = m_vst3_64.m_vendorEmail = "plugins@example.com";
  m_vst3_32.m_vendorUrl = m_vst3_64.m_vendorUrl = "http://example.com";
  m_vst3_32.m_pluginFolder = ShellFolderPlus(CSIDL_PROGRAM_FILESX86, "\\Common Files\\VST3");
  m_vst3_64.m_pluginFolder = ShellFolderPlus(CSIDL_PROGRAM_FILES, "\\Common Files\\VST3");
  m_vst3_32.m_exportEnabled = true;

  Load();
}

void CAppSettings::Load() {
  if (IsNoRegistryRunMode()) return;
  CRegistryKey key;
  // Group A is read first from its own key, which may be the host subkey; a missing key just skips
  // it, and the same key object is then reopened on the main key.
  if (key.Open(GroupAKey(), false, false)) VisitEditorGroup(*this, true, Reader{key});
  // Without the main key nothing more is read, and the window-placement flag keeps its value.
  if (!key.Open(SettingsKey(), false, false)) return;
  // Records whether a stored placement was actually read.
  m_windowPlacementLoaded = ReadWindowPosition(m_windowPlacement);
  VisitExportValues(*this, Reader{key});

  // Every member without a "(64)" value of its own comes from the 32-bit record.
  m_exe64.m_exportName = m_exe32.m_exportName;
  m_exe64.m_launchOnCompletion = m_exe32.m_launchOnCompletion;
  m_exe64.m_startFullScreen = m_exe32.m_startFullScreen;
  m_exe64.m_showDevicesMenu = m_exe32.m_showDevicesMenu;
  m_exe64.m_showRightClickMenu = m_exe32.m_showRightClickMenu;
  m_exe64.m_startDefaultAudio = m_exe32.m_startDefaultAudio;
  m_exe64.m_allowEscToQuit = m_exe32.m_allowEscToQuit;
  m_exe64.m_showLoadingScreen = m_exe32.m_showLoadingScreen;
  m_exe64.m_compressWithPacker = m_exe32.m_compressWithPacker;
  m_exe64.m_embedAllDlls = m_exe32.m_embedAllDlls;
  m_exe64.m_createWaveCacheFiles = m_exe32.m_createWaveCacheFiles;
  m_vst2_64.m_exportType = m_vst2_32.m_exportType;
  m_vst2_64.m_pluginId = m_vst2_32.m_pluginId;
  m_vst2_64.m_pluginName = m_vst2_32.m_pluginName;
  m_vst2_64.m_vendorName = m_vst2_32.m_vendorName;
  m_vst2_64.m_pluginVersion = m_vst2_32.m_pluginVersion;
  m_vst2_64.m_embedAllDlls = m_vst2_32.m_embedAllDlls;
  m_vst2_64.m_createWaveCacheFiles = m_vst2_32.m_createWaveCacheFiles;
  m_vst3_64.m_exportType = m_vst3_32.m_exportType;
  m_vst3_64.m_pluginName = m_vst3_32.m_pluginName;
  m_vst3_64.m_vendorName = m_vst3_32.m_vendorName;
  m_vst3_64.m_vendorEmail = m_vst3_32.m_vendorEmail;
  m_vst3_64.m_vendorUrl = m_vst3_32.m_vendorUrl;
  m_vst3_64.m_classId = m_vst3_32.m_classId;
  m_vst3_64.m_pluginVersion = m_vst3_32.m_pluginVersion;
  m_vst3_64.m_embedAllDlls = m_vst3_32.m_embedAllDlls;
  m_vst3_64.m_hostEditorResizing = m_vst3_32.m_hostEditorResizing;
  m_vst3_64.m_createWaveCacheFiles = m_vst3_32.m_createWaveCacheFiles;

  // The remaining editor values are read from the main key last, after the 64-bit copies.
  VisitEditorGroup(*this, false, Reader{key});
}

void CAppSettings::Save() {
  if (IsNoRegistryRunMode()) return;
  CRegistryKey key;
  if (key.Open(GroupAKey(), true, false)) {
    // Outside host-callback modes the tag bar is saved as shown when either it or its memory is
    // set; the live value is restored after writing.
    const bool tagBar = m_showTagBar;
    if (!IsHostCallbackRunMode()) m_showTagBar = m_showTagBar || m_tagBarMemory;
    VisitEditorGroup(*static_cast<const CAppSettings*>(this), true, Writer{key});
    m_showTagBar = tagBar;
  }
  // Export values, window position and the remaining editor values go to the main key; if it can't
  // be opened, none of them is saved.
  if (!key.Open(SettingsKey(), true, false)) return;
  VisitExportValues(*static_cast<const CAppSettings*>(this), Writer{key});
  // The placement is written only when its length field reads 44.
  if (m_windowPlacement.length == 44) WriteWindowPosition(m_windowPlacement);
  VisitEditorGroup(*static_cast<const CAppSettings*>(this), false, [&](const char* name, const auto& member) {
    if constexpr (std::is_same_v<std::decay_t<decltype(member)>, std::string>) {
      // The address test singles out the sensor board device: when it is empty it is not written,
      // so a name stored earlier stays. Other empty strings are written.
      if (member.empty() && &member == &m_sensorBoardDevice) return;
    }
    Writer{key}(name, member);
  });
}

// The three export file names differ only in the folder and name members used and in the
// extension.
std::string CAppSettings::GetExeExportFileName(const CExeExportSettings& r, const std::string& suffix) {
  return ExportFileName(r.m_exportFolder, r.m_exportName, suffix, ".exe");
}

std::string CAppSettings::GetVst2ExportFileName(const CVst2ExportSettings& r, const std::string& suffix) {
  return ExportFileName(r.m_pluginFolder, r.m_pluginName, suffix, ".dll");
}

std::string CAppSettings::GetVst3ExportFileName(const CVst3ExportSettings& r, const std::string& suffix) {
  return ExportFileName(r.m_pluginFolder, r.m_pluginName, suffix, ".vst3");
}

// Instances start on several host threads at once: the first use builds the settings once, and
// later uses (the audio thread's too) read the published pointer without a lock.
std::mutex g_settingsMutex;
std::atomic<CAppSettings*> g_settingsPublished{nullptr};

CAppSettings& GetAppSettings() {
  // Once published, the pointer is read with acquire ordering, pairing with the release store
  // below, so callers see the fully built object.
  if (CAppSettings* s = g_settingsPublished.load(std::memory_order_acquire)) return *s;
  std::lock_guard lock(g_settingsMutex);
  // A later caller that reaches the lock finds the object built and only publishes the same
  // pointer again.
  if (!g_settings) g_settings = std::make_unique<CAppSettings>();
  g_settingsPublished.store(g_settings.get(), std::memory_order_release);
  return *g_settings;
}

void ResetAppSettingsForTests() {
  std::lock_guard lock(g_settingsMutex);
  // Unpublishes before freeing, so the lock-free path stops handing out the object.
  g_settingsPublished.store(nullptr, std::memory_order_release);
  g_settings.reset();
}
