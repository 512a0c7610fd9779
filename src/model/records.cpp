// The schematic records of modules, contents and links (the component record itself is in
// inst.cpp, the payloads with their classes).
#include "model/records.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/app_settings.h"
#include "engine/run_state.h"
#include "model/engine_faces.h"
#include "model/connector.h"
#include "model/inst_handle.h"
#include "model/link.h"
#include "model/module.h"
#include "model/module_io.h"
#include "model/module_proxy.h"
#include "model/wireless.h"
#include "platform/archive.h"
#include "platform/diagnostics.h"
#include "platform/file.h"
#include "platform/resources.h"

namespace {

bool g_schematicExporting = false;
bool g_exportSerialising = false;
int g_exportTarget = 1;
ModuleReadNotice g_moduleReadNotice = nullptr;

constexpr uint16_t kPlaceholder = 0xFFFF;
constexpr int16_t kMarker = -999;
constexpr int32_t kMaxCoordinate = 1020;
constexpr int kMaxStoredPairs = 255;  // the point count is one byte
// Module records nest by recursion: deeper data is refused before the stack runs out.
// The count belongs to the thread that loads: hosts load instances on several threads at once.
constexpr int kMaxModuleDepth = 500;
thread_local int g_moduleLoadDepth = 0;

// Type ids the contents reader replaces by run mode.
constexpr int kDirectSoundOut = 169;
constexpr int kAsioOut = 160;
constexpr int kAsioIn = 158;
constexpr int kFpOut = 487;
constexpr int kFpVoices = 486;
constexpr int kMidiToVoices = 365;
constexpr int kFpMultiVoices = 1019;
constexpr int kMidiToMultiVoice = 492;
constexpr int kVavideIn = 500;
constexpr int kMidiInputSelector = 144;
// The components that the exported stream names by index path after the module record.
constexpr int kPresetManagerId = 190;
constexpr int kDelayCompensationId = 453;

// Shown GUI modes of the module record.
constexpr uint8_t kGuiNone = 0;
constexpr uint8_t kGuiProperties = 1;
constexpr uint8_t kGuiPropertiesWithFront = 3;
constexpr uint8_t kGuiFront = 254;
// A loaded proxy receiver's number outside a plug-in build: the offset of loaded receivers.
constexpr int32_t kLoadedReceiverOffset = 10000;

[[noreturn]] void ThrowTypeNotFound(int typeId) {
  char text[64];
  std::snprintf(text, sizeof text, "Schematic Load: Type (%d) not found", typeId);
  throw std::runtime_error(text);
}

// The type a loaded component is replaced with in the current run mode, or 0.
int SubstituteType(int typeId) {
  if (IsHostCallbackRunMode()) {
    if (typeId == kDirectSoundOut || typeId == kAsioOut) return kFpOut;
    if (typeId == kAsioIn) return kVavideIn;
    return 0;
  }
  switch (typeId) {
    case kFpOut: return kDirectSoundOut;
    case kFpVoices: return kMidiToVoices;
    case kFpMultiVoices: return kMidiToMultiVoice;
    case kVavideIn: return kAsioIn;
    default: return 0;
  }
}

bool IsPlaceholderOnSave(const CInst* c) {
  return g_schematicExporting && c && const_cast<CInst*>(c)->IsModule() &&
         static_cast<const CInstCustom*>(c)->IsExcluded();
}

}  // namespace

void SetSchematicExporting(bool on) { g_schematicExporting = on; }
void SetModuleReadNotice(ModuleReadNotice notice) { g_moduleReadNotice = notice; }
bool IsSchematicExporting() { return g_schematicExporting; }
bool IsExportSerialising() { return g_exportSerialising; }
int GetExportTarget() { return g_exportTarget; }

CSchematicExportScope::CSchematicExportScope(bool serialising, int target)
    : m_wasExporting(g_schematicExporting), m_wasSerialising(g_exportSerialising), m_previousTarget(g_exportTarget) {
  g_schematicExporting = true;
  if (serialising) {
    g_exportSerialising = true;
    g_exportTarget = target == 2 ? 2 : 1;
  }
}

CSchematicExportScope::~CSchematicExportScope() {
  g_exportTarget = m_previousTarget;
  g_exportSerialising = m_wasSerialising;
  g_schematicExporting = m_wasExporting;
}

bool StopForLoadProgress(CInst* component, bool pump) {
  CSynth* engine = component ? component->GetSynth() : nullptr;
  CLoadProgress* progress = engine ? CLoadProgress::Current(engine) : nullptr;
  if (!progress) return false;
  if (progress->IsCancelled()) return true;
  progress->Advance(pump);
  return false;
}

// ---- contents record ----

void CModuleContents::Load(CArchive& ar, int32_t version) {
  CInstCustom* owner = m_owner;
  CSynth* engine = owner ? owner->GetSynth() : nullptr;
  // Placeholders hold null entries until the links are read; whatever ends the read, they go
  // and the children are numbered again.
  struct CloseGaps {
    CModuleContents& contents;
    ~CloseGaps() {
      std::erase(contents.m_children, nullptr);
      contents.Renumber();
    }
  } closeGaps{*this};

  // Counts are unsigned; nothing is reserved from them, as the data may not be there.
  uint8_t smallCount;
  ar >> smallCount;
  uint32_t count = smallCount;
  if (smallCount == 255 && version >= 107) {
    uint16_t wide;
    ar >> wide;
    count = wide;
  }
  CInst* remembered = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t typeId;
    ar >> typeId;
    if (typeId == kPlaceholder) {
      m_children.push_back(nullptr);
      continue;
    }
    std::unique_ptr<CInst> child(owner->CreateChild(typeId, engine, 0, 0));
    if (!child) ThrowTypeNotFound(typeId);
    child->LoadFromArchive(ar, version);
    if (engine) {
      const int loaded = child->GetTypeId();
      if (const int to = SubstituteType(loaded)) {
        const int x = child->GetX();
        const int y = child->GetY();
        child.reset();
        child.reset(owner->CreateChild(to, engine, x, y));
        if (!child) ThrowTypeNotFound(to);
        if (to == kDirectSoundOut) {
          if (auto* options = dynamic_cast<IOptionToggle*>(child.get())) options->ToggleOption(0);
        }
        if (loaded == kFpVoices || loaded == kFpMultiVoices) remembered = child.get();
      }
    }
    AppendChild(child.release());
    if (engine && CLoadProgress::Current(engine) && CLoadProgress::Current(engine)->IsCancelled()) return;
  }

  uint32_t linkCount;
  if (version >= 78) {
    uint16_t wide;
    ar >> wide;
    linkCount = wide;
  } else {
    uint8_t narrow;
    ar >> narrow;
    linkCount = narrow;
  }
  for (uint32_t i = 0; i < linkCount; ++i) {
    std::unique_ptr<CLink> link(new CLink(owner));
    link->LoadBin(ar, version);
    if (link->GetSource() && link->GetDestination()) AddLink(link.release());
  }
  // A connector with more than 256 links cannot be sorted by the stored bytes alone.
  std::vector<CConnectorBase*> crowded;
  for (CLink* link : m_links) {
    for (CConnectorBase* end : {static_cast<CConnectorBase*>(link->GetSource()), static_cast<CConnectorBase*>(link->GetDestination())}) {
      if (end->GetLinkCount() > 256 && std::find(crowded.begin(), crowded.end(), end) == crowded.end()) crowded.push_back(end);
    }
  }
  for (CConnectorBase* end : crowded) end->RestoreStoredOrders(m_links);

  std::erase(m_children, nullptr);
  Renumber();
  if (remembered) {
    CInst* selector = owner->CreateChild(kMidiInputSelector, engine, 2, 6);
    if (!selector) return;
    AppendChild(selector);
    CConnectorOut* out = selector->GetOutputConnector(0);
    CConnectorIn* in = remembered->GetInputConnector(0);
    if (out && in) {
      auto* link = new CLink(owner);
      link->SetSourceOrder(0);
      link->SetDestinationOrder(0);
      link->m_source = out;
      link->m_destination = in;
      out->AddLink(link, false, true);
      in->AddLink(link, false, true);
      AddLink(link);
    }
  }
}

void CModuleContents::Save(CArchive& ar) {
  const size_t count = m_children.size();
  if (count < 255) {
    ar << static_cast<uint8_t>(count);
  } else {
    ar << static_cast<uint8_t>(255) << static_cast<uint16_t>(count);
  }
  for (CInst* c : m_children) {
    if (IsPlaceholderOnSave(c)) {
      ar << kPlaceholder;
    } else {
      c->SaveToArchive(ar);
    }
  }
  std::vector<CLink*> links;
  for (CLink* link : m_links) {
    if (!g_schematicExporting || !link->TouchesExcludedModule()) links.push_back(link);
  }
  ar << static_cast<uint16_t>(links.size());
  for (CLink* link : links) link->SaveBin(ar);
}

// ---- link record ----

void CLink::LoadBin(CArchive& ar, int32_t version) {
  uint8_t pairs;
  ar >> pairs;
  const bool keepPoints = !(GetRunMode() >= 1 && GetRunMode() <= 3);
  if (pairs > 0 && !m_points && keepPoints) m_points = new CLinkPointList;
  for (int n = 0; n < pairs; ++n) {
    if (version >= 126) {
      int16_t x, y;
      ar >> x >> y;
      if (x == kMarker && y == kMarker) {
        m_flags |= kLinkStraight;
        continue;
      }
      if (x == kMarker || x < 0 || y < 0 || x > kMaxCoordinate || y > kMaxCoordinate || !keepPoints) continue;
      m_points->Add(x, y);
    } else {
      uint8_t x, y;
      ar >> x >> y;
      if (keepPoints) m_points->Add(x, y);
    }
  }
  uint16_t s, d;
  uint8_t o, i;
  ar >> s >> o >> d >> i;
  const bool keepOrder = version >= 62;
  if (keepOrder) {
    uint8_t so, dO;
    ar >> so >> dO;
    m_sourceOrder = so;
    m_destinationOrder = dO;
  }
  CModuleContents* contents = m_parent ? &m_parent->GetContents() : nullptr;
  const auto childCount = contents ? static_cast<int32_t>(contents->GetChildCount()) : 0;
  const auto ss = static_cast<int16_t>(s);
  const auto sd = static_cast<int16_t>(d);
  if (ss < 0 || sd < 0 || ss >= childCount || sd >= childCount) {
    std::string text = plat::LoadResourceString(19208);
    if (text.empty()) text = "A link of module \"%s\" refers to a component that does not exist; it was left out.";
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, text.c_str(), m_parent ? m_parent->GetLabel().c_str() : "");
    AfxMessageBox(buffer);
    return;
  }
  CInst* from = contents->GetChildren()[static_cast<size_t>(ss)];
  CInst* to = contents->GetChildren()[static_cast<size_t>(sd)];
  char buffer[512];
  if (!from) {
    std::snprintf(buffer, sizeof buffer, "CLink::LoadBin> pStart==NULL startArrayPosition=%d", ss);
    AfxMessageBox(buffer);
    return;
  }
  if (!to) {
    std::snprintf(buffer, sizeof buffer, "CLink::LoadBin> pEnd==NULL startCaption=%s endArrayPosition=%d",
                  from->GetLabel().c_str(), sd);
    AfxMessageBox(buffer);
    return;
  }
  CConnectorIn* in = i < to->GetInputCount() ? to->GetInputConnector(i) : nullptr;
  CConnectorOut* out = o < from->GetOutputCount() ? from->GetOutputConnector(o) : nullptr;
  if (!in || !out) return;
  m_source = out;
  m_destination = in;
  out->AddLink(this, false, keepOrder);
  in->AddLink(this, false, keepOrder);
}

void CLink::SaveBin(CArchive& ar) {
  // The count is one byte: at most 255 pairs are written, the marker pair included, so that the
  // count always matches the pairs that follow.
  const bool marker = HasFlag(kLinkStraight);
  const int stored = m_points ? m_points->GetCount() : 0;
  const int points = std::min(stored, kMaxStoredPairs - (marker ? 1 : 0));
  const bool withMarker = marker && m_points;
  ar << static_cast<uint8_t>(points + (withMarker ? 1 : 0));
  for (int n = 0; n < points; ++n) ar << m_points->GetX(n) << m_points->GetY(n);
  if (withMarker) ar << kMarker << kMarker;
  const CInst* from = m_source ? m_source->GetOwner() : nullptr;
  const CInst* to = m_destination ? m_destination->GetOwner() : nullptr;
  ar << static_cast<uint16_t>(from ? from->GetIndexInParent() : 0)
     << static_cast<uint8_t>(m_source ? m_source->GetIndex() : 0)
     << static_cast<uint16_t>(to ? to->GetIndexInParent() : 0)
     << static_cast<uint8_t>(m_destination ? m_destination->GetIndex() : 0) << GetSourceOrderByte()
     << GetDestinationOrderByte();
}

// ---- module record ----

void CInstCustom::LoadFromArchive(CArchive& ar, int32_t version) {
  if (g_moduleLoadDepth >= kMaxModuleDepth) throw std::runtime_error("Schematic Load: modules nested too deeply");
  struct Depth {
    Depth() { ++g_moduleLoadDepth; }
    ~Depth() { --g_moduleLoadDepth; }
  } depth;
  try {
    LoadRecord(ar, version);
  } catch (...) {
    EmptyAfterFailedLoad();
    throw;
  }
}

void CInstCustom::LoadRecord(CArchive& ar, int32_t version) {
  CSynth* engine = GetSynth();
  if (engine) {
    if (StopForLoadProgress(this, true)) return;
    if (IsHostCallbackRunMode()) EngineEvents().CallHost(engine, 10, nullptr);
    if (GetRunMode() == 1 && g_moduleReadNotice) g_moduleReadNotice(engine);
  }
  ar >> m_zoom >> m_viewX >> m_viewY >> m_label;
  m_x = ReadRecordPosition(ar, version);
  m_y = ReadRecordPosition(ar, version);
  m_contents.Load(ar, version);
  if (engine && CLoadProgress::Current(engine) && CLoadProgress::Current(engine)->IsCancelled()) return;

  int32_t boxWidth, boxHeight;
  uint8_t flags, guiMode;
  ar >> boxWidth >> boxHeight >> flags;
  m_errorMark = (flags & 2) != 0;
  if (flags & 1) ar >> m_syncId;
  ar >> guiMode;
  uint8_t panelProxy, propertiesProxy;
  ar >> panelProxy;
  if (panelProxy == 1) {
    EnsurePanelProxy();
    // A module with a front panel of its own keeps no proxy on; the record is still read, into
    // a proxy that waits for that panel to go.
    if (!m_panelProxy) {
      m_panelProxy = new CModulePanelProxy(this, true);
      m_panelProxy->SwitchOffPending();
    }
    m_panelProxy->Load(ar, version);
    if (engine && !EngineObjects().IsCollecting(engine)) {
      CInstWirelessIn* r = m_panelProxy->GetReceiver();
      r->SetReceiverNumber(AddToReceiverNumber(r->GetReceiverNumber(), kLoadedReceiverOffset));
    }
  }
  ar >> propertiesProxy;
  if (propertiesProxy == 1) {
    EnsurePropertiesProxy();
    if (!m_propertiesProxy) {
      m_propertiesProxy = new CModulePropertiesProxy(this, true);
      m_propertiesProxy->SwitchOffPending();
    }
    m_propertiesProxy->Load(ar, version);
  }

  // Every mode other than none, properties panel and properties panel with front panel is the
  // front panel.
  if (guiMode != kGuiNone && guiMode != kGuiProperties && guiMode != kGuiPropertiesWithFront) guiMode = kGuiFront;
  ApplyShownGuiMode(guiMode);

  uint8_t bits;
  ar >> bits;
  m_propertiesPinned = (bits & 1) != 0;
  m_excluded = (bits & 2) != 0;
  if (IsModuleGuiPropertiesPanel()) ar >> m_shiftX >> m_shiftY;

  RebuildModuleConnectors();
  {
    struct Resolving {
      Resolving() { g_moduleLoadResolving = true; }
      ~Resolving() { g_moduleLoadResolving = false; }
    } resolving;
    ResolveInputStreamTypes();
    ResolveOutputStreamTypes();
  }
  m_boxWidth = boxWidth;
  m_boxHeight = boxHeight;
  // Stored sizes are small; a damaged one is held to a range the resize arithmetic can take.
  // A shown GUI gives the box its own size.
  constexpr int32_t kMaxBox = 1 << 20;
  const int32_t w = std::clamp(m_shownGui ? PanelSizeToBoxSize(m_shownGui->GetPanelWidth()) : boxWidth, -kMaxBox, kMaxBox);
  const int32_t h = std::clamp(m_shownGui ? PanelSizeToBoxSize(m_shownGui->GetPanelHeight()) : boxHeight, -kMaxBox, kMaxBox);
  ResizeInSchematic(static_cast<float>(w + 2), static_cast<float>(h));

  if (version >= 101) {
    uint8_t registerFlag;
    ar >> registerFlag;
    if (registerFlag == 1 && engine) RegisterInSynthList();
  }
}

void CInstCustom::SaveToArchive(CArchive& ar) {
  if (StopForLoadProgress(this, true)) return;
  ar << static_cast<uint16_t>(1) << m_zoom << m_viewX << m_viewY << m_label;
  if (GetAppSettings().m_savePositionsAsBytes) {
    ar << static_cast<uint8_t>(m_x) << static_cast<uint8_t>(m_y);
  } else {
    ar << m_x << m_y;
  }
  m_contents.Save(ar);
  ar << m_boxWidth << m_boxHeight;
  ar << static_cast<uint8_t>((m_syncId != 0 ? 1 : 0) + (m_errorMark ? 2 : 0));
  if (m_syncId != 0) ar << m_syncId;
  ar << GetShownGuiMode();
  const bool panelProxy = IsPanelProxyOn();
  ar << static_cast<uint8_t>(panelProxy ? 1 : 0);
  if (panelProxy) m_panelProxy->Save(ar);
  const bool propertiesProxy = IsPropertiesProxyOn();
  ar << static_cast<uint8_t>(propertiesProxy ? 1 : 0);
  if (propertiesProxy) m_propertiesProxy->Save(ar);
  ar << static_cast<uint8_t>((m_propertiesPinned ? 1 : 0) + (m_excluded ? 2 : 0));
  const bool propertiesShown = IsModuleGuiPropertiesPanel();
  if (propertiesShown) ar << m_shiftX << m_shiftY;
  bool registerFlag = false;
  if (GetSynth()) {
    for (CInstAllIn* in : m_moduleInputs) {
      if (in && in->IsFixedStream()) registerFlag = true;
    }
    if (propertiesShown) registerFlag = true;
  }
  ar << static_cast<uint8_t>(registerFlag ? 1 : 0);
}

// ---- built-in modules and exported schematics ----

bool LoadModuleResourceRecord(CInstCustom* module, int resourceId) {
  const plat::EmbeddedData data = plat::FindEmbeddedData("MODULE", resourceId);
  if (!data || data.size < 8) return false;
  CMemFile file(const_cast<uint8_t*>(data.data), static_cast<unsigned>(data.size));
  CArchive ar(&file, CArchive::load, 4096);
  uint32_t size;
  uint16_t version, typeId;
  ar >> size >> version >> typeId;
  // Always a module record, also for a module class that reads another record of its own.
  module->CInstCustom::LoadFromArchive(ar, version);
  return true;
}

namespace {

// An index path as the exported stream keeps it: an int32 count, then that many int32 entries.
// The count comes from the file: below 1 it means none, and nothing is reserved from it.
std::vector<int32_t> ReadIndexPath(CArchive& ar) {
  int32_t count;
  ar >> count;
  std::vector<int32_t> path;
  for (int32_t i = 0; i < count; ++i) {
    int32_t entry;
    ar >> entry;
    path.push_back(entry);
  }
  return path;
}

// The component the path names when it has the expected type; a component of another type is
// reported, a path that leads nowhere is not.
CInst* ResolveTailPath(CInstCustom* module, const std::vector<int32_t>& path, int typeId, const char* missing) {
  if (path.empty()) return nullptr;
  CInstHandle found;
  if (!found.ResolveIndexPath(CInstHandle(module), path)) return nullptr;
  if (found.GetTypeId() == typeId) return found.Get();
  AfxMessageBox(missing, MB_OK);
  return nullptr;
}

}  // namespace

CInstCustom* LoadExportedModule(CSynth& engine, CArchive& ar, ExportedModuleTail* tail) {
  CInstCustom* root = EngineObjects().GetRootModule(&engine);
  uint16_t typeId;
  ar >> typeId;
  auto* module = new CInstCustom(0, &engine, root, 10, 10);
  try {
    module->LoadFromArchive(ar, GetSchematicVersion());
  } catch (...) {
    delete module;
    throw;
  }
  root->GetContents().AppendChild(module);
  if (tail) {
    *tail = ExportedModuleTail{};
    tail->presetManager = ResolveTailPath(module, ReadIndexPath(ar), kPresetManagerId, "Could not find preset manager");
    tail->delayCompensation =
        ResolveTailPath(module, ReadIndexPath(ar), kDelayCompensationId, "Could not find delay compensation");
  }
  return module;
}

// ---- the writer of the exported module and its tail ----

namespace {

// The index path from the module to the component, formed as the exporter's partial save sees
// the tree; the count 0 when there is no component or no path.
void WriteTailPath(CArchive& ar, CInstCustom& module, CInst* component) {
  std::vector<int32_t> path;
  bool formed = false;
  if (component) {
    CSchematicExportScope partialSave(false, GetExportTarget());
    formed = CInstHandle(component).GetIndexPathFrom(CInstHandle(&module), path);
  }
  if (!formed) path.clear();
  ar << static_cast<int32_t>(path.size());
  for (int32_t entry : path) ar << entry;
}

}  // namespace

void SaveExportedModule(CInstCustom& module, CArchive& ar, int target, CInst* presetStorage) {
  {
    CSchematicExportScope exporting(true, target);
    module.SaveToArchive(ar);
  }
  WriteTailPath(ar, module, presetStorage);
  WriteTailPath(ar, module, module.FindChildByType(kDelayCompensationId));
}
