#include "model/deprecated.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "model/connector.h"
#include "platform/archive.h"

namespace {

constexpr int kFallbackResource = 4500;
constexpr int kFrontPanel = 1191;
constexpr int kFloatArrayFft = 1195;
constexpr int kFloatArrayIfft = 1196;
constexpr int kFloatArrayToMagPhase = 1197;
constexpr int kFloatArrayFromMagPhase = 1198;
constexpr int16_t kFftTriggerInput = 2;

RetiredPanelFit g_panelFit = nullptr;

// A stored count; below 1 it counts nothing.
int64_t ReadCount(CArchive& ar) {
  int32_t n;
  ar >> n;
  return n < 1 ? 0 : n;
}

// Discards 32-bit words one at a time, so that a count larger than the data ends in the
// archive's end-of-file exception once the data runs out; nothing is reserved or skipped ahead.
void DiscardWords(CArchive& ar, int64_t words) {
  for (int64_t i = 0; i < words; ++i) {
    uint32_t w;
    ar >> w;
  }
}

// The inner component type that reads a retired type's payload, or 0.
int PayloadReaderType(int retiredId) {
  switch (retiredId) {
    case 146: return kFrontPanel;
    case 479: return kFloatArrayFft;
    case 480: return kFloatArrayIfft;
    case 503: return kFloatArrayToMagPhase;
    case 504: return kFloatArrayFromMagPhase;
    default: return 0;
  }
}

}  // namespace

int RetiredTypeModuleResource(int typeId) {
  const auto rows = RetiredTypeRows();
  auto it = std::lower_bound(rows.begin(), rows.end(), typeId,
                             [](const RetiredTypeRow& r, int id) { return r.typeId < id; });
  return it != rows.end() && it->typeId == typeId ? it->resourceId : kFallbackResource;
}

void SetRetiredPanelFit(RetiredPanelFit fit) { g_panelFit = fit; }

CInstDeprecated::CInstDeprecated(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstCustom(1, engine, parent, x, y), m_retiredTypeId(static_cast<uint16_t>(typeId)) {
  LoadFromModuleResource(RetiredTypeModuleResource(typeId));
  SetPosition(x, y);
  if (typeId == 146 || typeId == 178) RegisterInSynthList();
}

CInstDeprecated::~CInstDeprecated() = default;

void CInstDeprecated::LoadFromArchive(CArchive& ar, int32_t version) {
  const std::string moduleLabel = GetLabel();
  CInst::LoadFromArchive(ar, version);
  CSynth* engine = GetSynth();
  if (engine && CLoadProgress::Current(engine) && CLoadProgress::Current(engine)->IsCancelled()) return;
  if (GetLabel().empty()) SetLabel(moduleLabel);
  switch (m_retiredTypeId) {
    case 26:
    case 48:
    case 51: DiscardWords(ar, 2); return;
    case 50: DiscardWords(ar, 6); return;
    case 71: DiscardWords(ar, 3); return;
    case 120:
      DiscardWords(ar, ReadCount(ar));
      DiscardWords(ar, ReadCount(ar));
      return;
    case 156: DiscardWords(ar, 2 * ReadCount(ar)); return;
    default: break;
  }
  if (const int readerType = PayloadReaderType(m_retiredTypeId)) {
    CInst* reader = FindChildByType(readerType);
    if (!reader) {
      // The payload has no length of its own: without its reader the rest cannot be read.
      char text[64];
      std::snprintf(text, sizeof text, "Schematic Load: Type (%d) not found", readerType);
      throw std::runtime_error(text);
    }
    reader->LoadData(ar, version);
  }
}

void CInstDeprecated::ReLinkStreamInputs() {
  if (m_retiredTypeId == 146) {
    CConnectorIn* in = GetInputConnector(1);
    const CRectF* area = in ? in->R2L_GetArea(NewEventStamp()) : nullptr;
    CInst* panel = FindChildByType(kFrontPanel);
    if (area && panel && g_panelFit) g_panelFit(panel, *area);
  } else if (m_retiredTypeId == 178) {
    if (CInst* fft = FindChildByType(kFloatArrayFft)) fft->L2R_TriggerId(NewEventStamp(), kFftTriggerInput);
  }
}
