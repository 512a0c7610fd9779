#pragma once
// The process-wide user settings: editor preferences, export choices, script-host switches and a
// few engine limits, kept under HKEY_CURRENT_USER "Software\Brenavoltix\Vantrelle". In run modes
// 1 to 3 (the plug-ins among them) nothing is read from or written to the registry.
#include <cstdint>
#include <string>

#include "engine/utilities.h"

struct CExeExportSettings {
  std::string m_exportName;
  std::string m_iconPath;
  std::string m_exportFolder;
  bool m_exportEnabled = false;
  bool m_launchOnCompletion = true;
  bool m_startFullScreen = false;
  bool m_showDevicesMenu = false;
  bool m_showRightClickMenu = false;
  bool m_startDefaultAudio = true;
  bool m_allowEscToQuit = true;
  bool m_showLoadingScreen = true;
  bool m_compressWithPacker = true;
  bool m_embedAllDlls = false;
  bool m_createWaveCacheFiles = true;
};

struct CVst2ExportSettings {
  int32_t m_exportType = 0;
  std::string m_pluginName;
  std::string m_vendorName;
  std::string m_pluginFolder;
  std::string m_pluginId;
  int32_t m_pluginVersion = 1;
  bool m_exportEnabled = false;
  bool m_embedAllDlls = false;
  bool m_createWaveCacheFiles = true;
};

struct CVst3ExportSettings {
  int32_t m_exportType = 0;
  std::string m_pluginName;
  std::string m_vendorName;
  std::string m_vendorEmail;
  std::string m_vendorUrl;
  std::string m_pluginFolder;
  GUID m_classId{};
  int32_t m_pluginVersion = 1;
  bool m_exportEnabled = false;
  bool m_embedAllDlls = false;
  bool m_hostEditorResizing = false;
  bool m_createWaveCacheFiles = true;
};

// The most plain bytes a zipped schematic may declare: 256 MB.
constexpr int64_t kDefaultSchematicSizeLimit = int64_t(256) << 20;

// The 44-byte window-placement record of the main window.
struct WindowPlacement {
  int32_t length = 0;  // 44 when valid
  int32_t flags = 0;
  int32_t showCommand = 0;
  int32_t minX = 0, minY = 0;
  int32_t maxX = 0, maxY = 0;
  int32_t normalLeft = 0, normalTop = 0, normalRight = 0, normalBottom = 0;
};
static_assert(sizeof(WindowPlacement) == 44);

// Reads "Window Position" (exactly 44 bytes) into the placement; true when that worked.
bool ReadWindowPosition(WindowPlacement& placement);
bool WriteWindowPosition(const WindowPlacement& placement);

class CAppSettings {
 public:
  // The defaults, then Load.
  CAppSettings();

  void Load();
  void Save();

  // Folder + "\" + name + suffix + ".exe" / ".dll" / ".vst3", the characters \ / : * ? " < > |
  // taken out of name and suffix ("noname" for a name with nothing left).
  static std::string GetExeExportFileName(const CExeExportSettings& record, const std::string& suffix);
  static std::string GetVst2ExportFileName(const CVst2ExportSettings& record, const std::string& suffix);
  static std::string GetVst3ExportFileName(const CVst3ExportSettings& record, const std::string& suffix);

  // Calls `visit(name, member)` for every editor value in stored order; the first nine are the
  // group kept in a sub-key of their own in run modes 4 and 5.
  template <class Self, class Visitor>
  static void VisitEditorValues(Self& s, Visitor&& visit);

  CExeExportSettings m_exe32, m_exe64;
  CVst2ExportSettings m_vst2_32, m_vst2_64;
  CVst3ExportSettings m_vst3_32, m_vst3_64;
  WindowPlacement m_windowPlacement;
  bool m_windowPlacementLoaded = false;

  bool m_showToolbox = true;
  int32_t m_toolboxSize = 320;
  bool m_showNavigator = true;
  int32_t m_navigatorSize = 300;
  int32_t m_startupOption = 0;
  bool m_showTagBar = true;
  float m_toolboxScale = 4.75f;
  int32_t m_triggerLimit = 1000;
  bool m_showFilterPane = true;
  bool m_rightClickOutOfModule = false;
  bool m_enableAutoRecovery = false;
  int32_t m_recoverySaveFrequency = 30;
  bool m_enableAutoLink = true;
  bool m_autoComplete = true;
  int32_t m_completeDelay = 350;
  float m_defaultZoom = 8.0f;
  int32_t m_autoLinkProximity = 8;
  int32_t m_outputDevice = 0;
  float m_linkCurvature = 0.5f;
  int32_t m_navigatorUpdates = 2;
  bool m_showBetaComponents = false;
  bool m_showMeasurementsInPixels = true;
  int32_t m_pgUpOutOfModule = 0;
  uint8_t m_pcKeyboardMidiChannel = 1;
  int32_t m_mruListSize = 8;
  bool m_compileAsYouType = false;
  bool m_animateModules = true;
  bool m_autoCloseProperties = true;
  int32_t m_moduleAnimationSpeed = 3;
  bool m_linksOnTop = false;
  bool m_fileCompression = true;
  bool m_showModuleStatistics = false;
  int32_t m_recoveryCount = 0;
  bool m_enableSnapshots = false;
  bool m_warnOverwrites = true;
  bool m_displayExactFloats = false;
  bool m_checkForUpdates = true;
  bool m_logActionsForDebugging = false;
  int32_t m_lastUpdateChecked = 0;
  int32_t m_lastMaxCodeSize = 500000;
  int32_t m_recentToolboxItemsSize = 20;
  bool m_savePositionsAsBytes = false;
  std::string m_filterTypes = "1111111111111110100100100100100000";
  bool m_rubyInterpreterOn = true;
  bool m_allowStartAudio = true;
  bool m_forceOnAllRubyComponents = false;
  bool m_forceOffAllRubyComponents = false;
  bool m_allowSaveIoWhenRubyOff = true;
  float m_toolboxScrollBraking = 0.7f;
  float m_toolboxScrollSensitivity = 1.0f;
  bool m_toolboxDynamicScrolling = true;
  bool m_toolboxAutoCancelFilters = false;
  bool m_focusModeFromFile = false;
  int32_t m_rubyTimeout = 8000;
  std::string m_sensorBoardDevice;
  bool m_overrideInitialFolder = true;
  std::string m_lastSchematicFolder;
  std::string m_lastSnippetFolder;
  int32_t m_statusbarResourceDisplay = 0;
  int32_t m_hideDllWarning = 0;
  bool m_exportedVst3Last = false;

  // Never stored.
  bool m_tagBarMemory = false;
  // The most plain bytes a zipped schematic may declare; larger ones are refused when loading.
  int64_t m_schematicSizeLimit = kDefaultSchematicSizeLimit;
  bool m_largeArrayWarningShown = false;
};

// The one settings object, made (defaults, then Load) on the first call.
CAppSettings& GetAppSettings();
// Tests: drop the object so that the next GetAppSettings makes a fresh one.
void ResetAppSettingsForTests();

template <class Self, class Visitor>
void CAppSettings::VisitEditorValues(Self& s, Visitor&& v) {
  v("Show Toolbox", s.m_showToolbox);
  v("Toolbox Size", s.m_toolboxSize);
  v("Show Navigator", s.m_showNavigator);
  v("Navigator Size", s.m_navigatorSize);
  v("Startup Option", s.m_startupOption);
  v("Show Tag Bar", s.m_showTagBar);
  v("Toolbox Scale", s.m_toolboxScale);
  v("Trigger Limit", s.m_triggerLimit);
  v("Show Filter Pane", s.m_showFilterPane);
  v("Right-click Out of Module", s.m_rightClickOutOfModule);
  v("Enable Auto Recovery", s.m_enableAutoRecovery);
  v("Recovery Save Frequency", s.m_recoverySaveFrequency);
  v("Enable Auto Link", s.m_enableAutoLink);
  v("Auto Complete", s.m_autoComplete);
  v("Complete Delay", s.m_completeDelay);
  v("Default Zoom", s.m_defaultZoom);
  v("Auto Link Proximity", s.m_autoLinkProximity);
  v("Output Device", s.m_outputDevice);
  v("Link Curvature", s.m_linkCurvature);
  v("Navigator Updates", s.m_navigatorUpdates);
  v("Show Beta Components", s.m_showBetaComponents);
  v("Show Measurements in Pixels", s.m_showMeasurementsInPixels);
  v("Pgup Out of Module", s.m_pgUpOutOfModule);
  v("PC Kekbd MIDI Channel", s.m_pcKeyboardMidiChannel);
  v("MRU List Size", s.m_mruListSize);
  v("Compile as you type", s.m_compileAsYouType);
  v("Animate modules", s.m_animateModules);
  v("Auto close properties", s.m_autoCloseProperties);
  v("Module animation speed", s.m_moduleAnimationSpeed);
  v("Links on top", s.m_linksOnTop);
  v("File Compression", s.m_fileCompression);
  v("Show Module Statistics", s.m_showModuleStatistics);
  v("Recovery Count", s.m_recoveryCount);
  v("Enable Snapshots", s.m_enableSnapshots);
  v("Warn Overwrites", s.m_warnOverwrites);
  v("Display exact floats", s.m_displayExactFloats);
  v("Check for updates", s.m_checkForUpdates);
  v("Log actions for debugging", s.m_logActionsForDebugging);
  v("Last update checked", s.m_lastUpdateChecked);
  v("Last max code size", s.m_lastMaxCodeSize);
  v("Recent Toolbox Items Size", s.m_recentToolboxItemsSize);
  v("Save Positions as Bytes for conversion to V1", s.m_savePositionsAsBytes);
  v("Filter Types", s.m_filterTypes);
  v("ADV Ruby Interpreter On", s.m_rubyInterpreterOn);
  v("ADV Allow Start Audio", s.m_allowStartAudio);
  v("ADV Force On All Ruby Components", s.m_forceOnAllRubyComponents);
  v("ADV Force Off All Ruby Components", s.m_forceOffAllRubyComponents);
  v("Allow Save IO When Ruby Component Is Off", s.m_allowSaveIoWhenRubyOff);
  v("Toolbox Scroll Braking", s.m_toolboxScrollBraking);
  v("Toolbox Scroll Sensitivity", s.m_toolboxScrollSensitivity);
  v("Toolbox Dynamic Scrolling", s.m_toolboxDynamicScrolling);
  v("Toolbox Auto Cancel Filters", s.m_toolboxAutoCancelFilters);
  v("Focus Mode from File", s.m_focusModeFromFile);
  v("Ruby timeout", s.m_rubyTimeout);
  v("Tavrolk", s.m_sensorBoardDevice);
  v("Override Initial Folder", s.m_overrideInitialFolder);
  v("Last Schematic Folder", s.m_lastSchematicFolder);
  v("Last Snippet Folder", s.m_lastSnippetFolder);
  v("Statusbar Resource Display", s.m_statusbarResourceDisplay);
  v("Hide DLL Warning", s.m_hideDllWarning);
  v("Exported VST3 last", s.m_exportedVst3Last);
}
