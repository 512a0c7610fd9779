#pragma once
// The plug-in info record: what an exported plug-in tells its host about itself, and three
// run-time settings. It stands at the start of the exported schematic stream.
#include <cstdint>
#include <string>

class CArchive;

class CPluginInfo {
 public:
  // Loading from a storing archive or saving into a loading one raises the archive's
  // wrong-direction error; a record cut short raises end-of-file, keeping the fields read so far.
  void Load(CArchive& ar);
  void Save(CArchive& ar) const;
  // The VST3 sub-category text of m_category (empty when outside 1..25).
  std::string GetSubCategories() const;
  // "1.<version>.0.0"
  std::string FormatVersion() const;

  uint8_t m_category = 0;
  std::string m_name;
  std::string m_vendor;
  std::string m_email;
  std::string m_url;
  int32_t m_version = 1;
  uint8_t m_classId[16] = {};
  bool m_hostEditorResizing = false;
  bool m_spareFlag = false;
  float m_displayScale = 0.0f;
  int32_t m_triggerLimitMode = 0;
};

// The text of VST3 sub-category 1..25; empty for any other value.
std::string GetVst3SubCategories(int category);
// How many sub-categories there are (1..kVst3SubCategoryCount).
constexpr int kVst3SubCategoryCount = 25;
