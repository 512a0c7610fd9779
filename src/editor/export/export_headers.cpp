// The headers of the exported schematic stream and the tail they share.
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "editor/export.h"
#include "engine/host_transport.h"
#include "engine/plugin_info.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/synth.h"
#include "gui/bitmap_store.h"
#include "gui/view_base.h"
#include "host/preset_storage.h"
#include "model/module.h"
#include "model/records.h"
#include "platform/archive.h"

namespace {

// Written into the VST2 header right after the display scale.
constexpr float kFixedValue = 8.0f;
// The largest count an int16 can hold.
constexpr int32_t kLargestVst2Count = 32767;

// The front-panel display scale: the zoom of the exported module's parent.
float DisplayScale(CInstCustom& module) {
  CInstCustom* parent = module.GetParent();
  // A module without a parent uses its own zoom.
  return parent ? parent->GetZoom() : module.GetZoom();
}

int32_t TriggerLimitMode(CInstCustom& module) {
  CSynth* engine = module.GetSynth();
  // Without an engine, the application setting supplies the mode.
  return engine ? engine->GetRuntimeRegistry()->GetTriggerLimitMode() : GetAppSettings().m_triggerLimit;
}

void RequireStoring(CArchive& ar) {
  // Called before any write, so a loading archive raises the read-only error with nothing written.
  if (!ar.IsStoring()) throw CArchiveException(CArchiveException::readOnly);
}

// Puts the store's full list back however the save ends.
class CRestoreBitmapList {
 public:
  explicit CRestoreBitmapList(CBitmapStore& store) : m_store(store) {}
  // The destructor puts back the list the store had before DropUnused, whether the save returns or
  // throws.
  ~CRestoreBitmapList() { m_store.RestoreList(); }
  CRestoreBitmapList(const CRestoreBitmapList&) = delete;
  CRestoreBitmapList& operator=(const CRestoreBitmapList&) = delete;

 private:
  CBitmapStore& m_store;
};

// Bitmaps, the module under the export flags, the preset and delay-compensation paths. The
// bitmap record holds the pictures some component holds, and the components of the module save
// their positions in that list.
void WriteSharedTail(CInstCustom& module, CArchive& ar, bool for64Bit) {
  CBitmapStore& store = GetBitmapStoreOf(module);
  // Pictures no component holds are dropped first, so the record, and the positions the components
  // save in it, cover only held pictures.
  store.DropUnused();
  // Declared after DropUnused, so the full list comes back only once the module record has been
  // saved as well.
  CRestoreBitmapList restore(store);
  store.Save(ar);
  CInstPresetStorage* storage = module.FindPresetStorage();
  // Export flag 2 for the 64-bit target, 1 otherwise; storage may be null.
  SaveExportedModule(module, ar, for64Bit ? 2 : 1, storage);
}

int16_t Vst2Count(int32_t count, const char* what) {
  // Example: a count of 40000 throws, 32767 is stored as is.
  if (count < 0 || count > kLargestVst2Count) {
    throw std::length_error(std::string("The VST2 header cannot hold a ") + what + " of " + std::to_string(count));
  }
  return static_cast<int16_t>(count);
}

}  // namespace

void WriteVst3Header(CInstCustom& module, CArchive& ar, const CVst3ExportSettings& settings, bool for64Bit) {
  RequireStoring(ar);
  CPluginInfo info;
  info.m_category = static_cast<uint8_t>(settings.m_exportType);
  info.m_name = settings.m_pluginName;
  info.m_vendor = settings.m_vendorName;
  info.m_email = settings.m_vendorEmail;
  info.m_url = settings.m_vendorUrl;
  info.m_version = settings.m_pluginVersion;
  static_assert(sizeof settings.m_classId == sizeof info.m_classId);
  // The static_assert ties the size of the raw copy to both the settings and the info field.
  std::memcpy(info.m_classId, &settings.m_classId, sizeof info.m_classId);
  info.m_hostEditorResizing = settings.m_hostEditorResizing;
  info.m_spareFlag = false;
  info.m_displayScale = DisplayScale(module);
  info.m_triggerLimitMode = TriggerLimitMode(module);
  info.Save(ar);
  // The byte is 0 when wave cache files are created and 1 when they are not.
  ar << static_cast<uint8_t>(settings.m_createWaveCacheFiles ? 0 : 1) << GetCodeBufferSize()
     << GetAppSettings().m_rubyTimeout;
  WriteSharedTail(module, ar, for64Bit);
}

void WriteVst2Header(CInstCustom& module, CArchive& ar, const CVst2ExportSettings& settings, bool for64Bit) {
  RequireStoring(ar);
  // Without preset storage both counts are written as 0.
  int16_t programs = 0, parameters = 0;
  if (CInstPresetStorage* storage = module.FindPresetStorage()) {
    programs = Vst2Count(storage->GetProgramCount(), "program count");
    parameters = Vst2Count(storage->GetParameterCount(), "parameter count");
  }
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // tm_mon counts from 0 and tm_year from 1900, hence the additions below.
  gmtime_r(&now, &utc);
  // Only the low byte of the export type is written.
  ar << programs << parameters << settings.m_pluginId << static_cast<uint8_t>(settings.m_exportType & 0xFF)
     << DisplayScale(module) << kFixedValue << settings.m_pluginName << settings.m_vendorName
     << settings.m_pluginVersion << static_cast<uint8_t>(0) << static_cast<uint16_t>(utc.tm_mday)
     << static_cast<uint16_t>(utc.tm_mon + 1) << static_cast<uint16_t>(utc.tm_year + 1900)
     << static_cast<uint16_t>(GetSchematicVersion()) << static_cast<uint8_t>(settings.m_createWaveCacheFiles ? 0 : 1)
     << GetCodeBufferSize() << GetAppSettings().m_rubyTimeout << TriggerLimitMode(module);
  WriteSharedTail(module, ar, for64Bit);
}

bool Vst2UniqueIdFromText(const std::string& text, int32_t& id) {
  if (text.size() < 4) return false;
  uint32_t value = 0;
  // Example: "abcd" gives 0x61626364; characters after the fourth are ignored, and a first byte of
  // 0x80 or above gives a negative id.
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(text[static_cast<size_t>(i)]);
  id = static_cast<int32_t>(value);
  return true;
}
