/*
 * Reads, writes and describes the plug-in info record. Load and Save stream the fields in one
 * fixed order, so the two must always change together. The sub-category and version helpers only
 * format fields that are already loaded.
 */
#include "engine/plugin_info.h"

#include <cstring>

#include "platform/archive.h"
#include "platform/crt.h"

namespace {

const char* const kSubCategories[kVst3SubCategoryCount] = {
    "Fx|Analyzer",     "Fx|Delay",        "Fx|Distortion",      "Fx|Dynamics",
    "Fx|EQ",           "Fx|Filter",       "Fx|Generator",       "Fx|Instrument",
    "Fx|Instrument|External", "Fx|Mastering", "Fx|Modulation",  "Fx|Network",
    "Fx|Pitch Shift",  "Fx|Restoration",  "Fx|Reverb",          "Fx|Spatial",
    "Fx|Surround",     "Fx|Tools",        "Instrument",         "Instrument|Drum",
    "Instrument|External", "Instrument|Piano", "Instrument|Sampler", "Instrument|Synth",
    "Instrument|Synth|Sampler",
};

}  // namespace

std::string GetVst3SubCategories(int category) {
  // Categories count from 1: category 1 gives kSubCategories[0], "Fx|Analyzer", and 25 gives the
  // last entry. 0 and anything above 25 give an empty string.
  if (category < 1 || category > kVst3SubCategoryCount) return {};
  return kSubCategories[category - 1];
}

void CPluginInfo::Load(CArchive& ar) {
  ar >> m_category >> m_name >> m_vendor >> m_email >> m_url >> m_version;
  uint8_t classId[16];
  // The id is read into a local first, so a record cut short inside the id leaves m_classId as it
  // was.
  for (uint8_t& b : classId) ar >> b;
  std::memcpy(m_classId, classId, sizeof classId);
  ar >> m_hostEditorResizing >> m_spareFlag >> m_displayScale >> m_triggerLimitMode;
}

void CPluginInfo::Save(CArchive& ar) const {
  ar << m_category << m_name << m_vendor << m_email << m_url << m_version;
  ar.Write(m_classId, sizeof m_classId);
  ar << m_hostEditorResizing << m_spareFlag << m_displayScale << m_triggerLimitMode;
}

std::string CPluginInfo::GetSubCategories() const { return GetVst3SubCategories(m_category); }

std::string CPluginInfo::FormatVersion() const { return plat::Format("1.%d.0.0", m_version); }
