#include "model/link.h"

#include <type_traits>

#include "engine/runtime_registry.h"
#include "model/connector.h"
#include "model/inst.h"
#include "model/module.h"
#include "model/mouse_event.h"
#include "platform/diagnostics.h"

// ---- CLinkPointList ----

namespace {
constexpr size_t kMaxPointValues = 2 * CLinkPointList::kMaxPoints;
}

void CLinkPointList::Add(int32_t x, int32_t y) {
  if (m_values.size() >= kMaxPointValues) return;
  m_values.push_back(static_cast<int16_t>(x));
  m_values.push_back(static_cast<int16_t>(y));
}

void CLinkPointList::InsertAt(int i, int32_t x, int32_t y) {
  if (!Has(i) || m_values.size() >= kMaxPointValues) return;
  auto at = m_values.begin() + 2 * i;
  at = m_values.insert(at, static_cast<int16_t>(y));
  m_values.insert(at, static_cast<int16_t>(x));
}

void CLinkPointList::RemoveAt(int i) {
  if (!Has(i)) return;
  m_values.erase(m_values.begin() + 2 * i, m_values.begin() + 2 * i + 2);
}

void CLinkPointList::SetAt(int i, int32_t x, int32_t y) {
  if (!Has(i)) return;
  m_values[static_cast<size_t>(2 * i)] = static_cast<int16_t>(x);
  m_values[static_cast<size_t>(2 * i + 1)] = static_cast<int16_t>(y);
}

int16_t CLinkPointList::GetX(int i) const { return Has(i) ? m_values[static_cast<size_t>(2 * i)] : int16_t{0}; }
int16_t CLinkPointList::GetY(int i) const { return Has(i) ? m_values[static_cast<size_t>(2 * i + 1)] : int16_t{0}; }

void CLinkPointList::MoveBy(int32_t dx, int32_t dy) {
  for (size_t i = 0; i < m_values.size(); i += 2) {
    m_values[i] = static_cast<int16_t>(m_values[i] + dx);
    m_values[i + 1] = static_cast<int16_t>(m_values[i + 1] + dy);
  }
}

void CLinkPointList::Clear() {
  m_values.clear();
  m_values.shrink_to_fit();
}

// ---- CLink ----

CLink::CLink(CInstCustom* parent) : m_parent(parent) {
  if (!parent) AfxMessageBox("CLink::CLink>pParentInstCustom==NULL");
}

CLink::~CLink() { delete m_points; }

CLinkPointList& CLink::Points() {
  if (!m_points) m_points = new CLinkPointList;
  return *m_points;
}

void CLink::Delete() {
  if (m_source && !HasFlag(kLinkSuspendedAtSource)) m_source->RemoveLink(this);
  if (m_destination && !HasFlag(kLinkSuspendedAtDestination)) m_destination->RemoveLink(this);
  if (m_parent) m_parent->GetContents().RemoveLink(this);
  delete this;
}

void CLink::SetSource(CConnectorOut* out) {
  if (m_source) m_source->RemoveLink(this);
  m_source = out;
  if (out) m_sourceOrder = out->AddLink(this, true, false);
}

void CLink::SetDestination(CConnectorIn* in) {
  if (m_destination) m_destination->RemoveLink(this);
  m_destination = in;
  if (in) m_destinationOrder = in->AddLink(this, true, false);
}

void CLink::MarkModule(bool set) {
  if (!m_parent) return;
  if (set) {
    m_parent->SetErrorMark();
  } else {
    m_parent->ClearErrorMark();
  }
}

void CLink::UpdateOverflowFlag(uint8_t flag, bool reached) {
  if (HasFlag(flag) == reached) return;
  SetFlag(flag, reached);
  MarkModule(reached);
}

bool CLink::SetOverflow(bool value, bool pull) {
  UpdateOverflowFlag(pull ? kLinkPullOverflow : kLinkPushOverflow, value);
  return value;
}

void CLink::Disconnect(bool notify) {
  if (m_source) m_source->RemoveLink(this);
  if (m_destination) m_destination->RemoveLink(this);
  if (m_parent) m_parent->GetContents().RemoveLink(this);
  m_flags |= kLinkSuspendedAtDestination | kLinkSuspendedAtSource;
  if (!notify) return;
  if (m_source) m_source->OnLinksChanged();
  if (m_destination) m_destination->OnLinksChanged();
  if (IsOverflowing() && m_parent) {
    // Re-run what the dropped calls left stale.
    const int32_t stamp = m_parent->NewEventStamp();
    if (m_destination) m_destination->L2R_TriggerId(stamp);
    if (m_source) {
      std::string discarded;
      m_source->R2L_GetString(discarded, stamp);
    }
    m_parent->ClearErrorMark();
  }
}

void CLink::SuspendAtSource() {
  if (m_source) m_source->RemoveLink(this);
  if (m_parent) m_parent->GetContents().RemoveLink(this);
  m_flags |= kLinkSuspendedAtSource;
  if (m_source) m_source->OnLinksChanged();
  if (m_destination) m_destination->OnLinksChanged();
}

void CLink::SuspendAtDestination() {
  if (m_destination) m_destination->RemoveLink(this);
  if (m_parent) m_parent->GetContents().RemoveLink(this);
  m_flags |= kLinkSuspendedAtDestination;
  if (m_source) m_source->OnLinksChanged();
  if (m_destination) m_destination->OnLinksChanged();
}

void CLink::ResumeAtSource() {
  if (m_source) m_source->ReinsertLink(this);
  if ((m_flags & (kLinkSuspendedAtSource | kLinkSuspendedAtDestination)) && m_parent) {
    m_parent->GetContents().AddLink(this);
  }
  m_flags &= static_cast<uint8_t>(~(kLinkSuspendedAtSource | kLinkSuspendedAtDestination));
  if (m_source) m_source->OnLinksChanged();
  if (m_destination) m_destination->OnLinksChanged();
}

void CLink::ResumeAtDestination() {
  if (m_destination) m_destination->ReinsertLink(this);
  if ((m_flags & (kLinkSuspendedAtSource | kLinkSuspendedAtDestination)) && m_parent) {
    m_parent->GetContents().AddLink(this);
  }
  m_flags &= static_cast<uint8_t>(~(kLinkSuspendedAtSource | kLinkSuspendedAtDestination));
  if (m_source) m_source->OnLinksChanged();
  if (m_destination) m_destination->OnLinksChanged();
}

void CLink::Reconnect() {
  if (m_source) m_source->ReinsertLink(this);
  if (m_destination) m_destination->ReinsertLink(this);
  if (m_parent) m_parent->GetContents().AddLink(this);
  m_flags &= static_cast<uint8_t>(~(kLinkSuspendedAtSource | kLinkSuspendedAtDestination));
  if (m_source) m_source->OnLinksChanged();
  if (m_destination) m_destination->OnLinksChanged();
  if (IsOverflowing() && m_parent) m_parent->SetErrorMark();
}

uint32_t CLink::GetTypeColour(float shading) const {
  return m_source ? m_source->GetTypeColour(shading) : 0x80000000u;
}

int CLink::GetSourceType() const { return m_source ? m_source->GetType() : 0; }

int CLink::GetDestinationIndex() const { return m_destination ? m_destination->GetIndex() : 0; }

int CLink::GetSourceConnectorNumber() const {
  if (!m_source) return 0;
  const CInst* owner = m_source->GetOwner();
  return owner ? static_cast<int>(owner->GetInputCount()) + m_source->GetIndex() : m_source->GetIndex();
}

bool CLink::TouchesExcludedModule() const {
  auto excluded = [](const CConnectorBase* c) {
    CInst* owner = c ? c->GetOwner() : nullptr;
    return owner && owner->IsModule() && static_cast<CInstCustom*>(owner)->IsExcluded();
  };
  if (m_destination && m_destination->GetOwner()) return excluded(m_destination);
  return excluded(m_source);
}

void CLink::T_Event(CTimedEventBase* event) {
  if (m_destination) m_destination->T_Event(event);
}

// ---- the depth limiters ----

namespace {

// Triggers and depth-limited pulls nested through links on this thread.
thread_local int g_linkNesting = 0;

struct NestedThroughLink {
  NestedThroughLink() { ++g_linkNesting; }
  ~NestedThroughLink() { --g_linkNesting; }
  NestedThroughLink(const NestedThroughLink&) = delete;
  NestedThroughLink& operator=(const NestedThroughLink&) = delete;
};

bool IsNestingBudgetSpent() { return g_linkNesting >= kLinkNestingBudget; }

}  // namespace

template <class Pass, class Neutral>
auto CLink::LimitScalarPull(Pass pass, Neutral neutral) -> decltype(pass()) {
  if (IsNestingBudgetSpent()) {
    UpdateOverflowFlag(kLinkPullOverflow, true);
    return neutral();
  }
  ++m_pullDepth;
  UpdateOverflowFlag(kLinkPullOverflow, m_pullDepth >= g_linkDepthLimit);
  if (m_pullDepth < g_linkDepthLimit + g_linkDepthAllowance) {
    NestedThroughLink nested;
    if constexpr (std::is_void_v<decltype(pass())>) {
      pass();
      --m_pullDepth;
      return;
    } else {
      auto answer = pass();
      --m_pullDepth;
      return answer;
    }
  }
  --m_pullDepth;
  return neutral();
}

template <class Pass>
auto CLink::LimitListPull(Pass pass) -> decltype(pass()) {
  const int16_t depth = m_pullDepth;
  ++m_pullDepth;
  decltype(pass()) answer = nullptr;
  // A call dropped at the limit or at the spent budget leaves its count behind, which the
  // outermost call sees.
  if (depth < g_linkDepthLimit + g_linkDepthAllowance && !IsNestingBudgetSpent()) {
    NestedThroughLink nested;
    answer = pass();
    if (depth < g_linkDepthLimit) --m_pullDepth;
  }
  if (depth > 0) return answer;
  // Outermost call: some nested call reached the limit when its count is left over.
  UpdateOverflowFlag(kLinkPullOverflow, m_pullDepth > 0);
  m_pullDepth = 0;
  return answer;
}

void CLink::L2R_TriggerId(int32_t stamp) {
  if (!m_destination) return;
  if (IsNestingBudgetSpent()) {
    UpdateOverflowFlag(kLinkPushOverflow, true);
    return;
  }
  ++m_pushDepth;
  UpdateOverflowFlag(kLinkPushOverflow, m_pushDepth >= g_linkDepthLimit);
  if (m_pushDepth < g_linkDepthLimit + g_linkDepthAllowance) {
    NestedThroughLink nested;
    CDeletionScope alive(m_deletionWatch);
    m_destination->L2R_TriggerId(stamp);
    // A component that deleted either end took this link with it.
    if (alive.Deleted()) return;
  }
  --m_pushDepth;
}

void CLink::L2R_Mouse(int32_t stamp, CMouseEvent& event) {
  if (!m_destination) return;
  if (event.m_kind == kMouseLeftUpEndingCapture || event.m_kind == kMouseCapturedMove) {
    if (!HasFlag(kLinkMouseCapture)) return;
  } else if (event.m_kind == kMouseLeftDown) {
    SetFlag(kLinkMouseCapture, false);
  }
  m_destination->L2R_Mouse(stamp, event);
}

void CLink::R2L_CaptureMouse(int32_t stamp) {
  SetFlag(kLinkMouseCapture, true);
  if (m_source) m_source->R2L_CaptureMouse(stamp, this);
}

void CLink::R2L_ReleaseMouse(int32_t stamp) {
  SetFlag(kLinkMouseCapture, false);
  if (m_source) m_source->R2L_ReleaseMouse(stamp);
}

void CLink::L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list) {
  if (!m_destination || stamp == m_lastEndPointStamp) return;
  m_lastEndPointStamp = stamp;
  m_destination->L2R_GetPolyStreamEndPoints(stamp, list);
}

void CLink::R2L_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list) {
  if (!m_source || stamp == m_lastEndPointStamp) return;
  m_lastEndPointStamp = stamp;
  m_source->R2L_GetPolyStreamEndPoints(stamp, list);
}

// ---- generated forwarders ----
//
// Pushes go on to the destination input, pulls to the source output; the scalar and list pulls
// through the depth limiters. The trigger, mouse, capture and end-point roads are written out
// above.

// ---- BEGIN generated: link (tools/opsgen/opsgen.py from model/inst_ops.inc; do not edit) ----
// clang-format off
CSchematicControlArea* CLink::R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetWndArea(stamp, area, factor);
}

void CLink::R2L_AllocateOffsets(int32_t stamp, int32_t& offset) {
  if (!m_source) return;
  return m_source->R2L_AllocateOffsets(stamp, offset);
}

void CLink::R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset) {
  if (!m_source) return;
  return m_source->R2L_BusAllocateOffsets(name, stamp, offset);
}

void CLink::R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize) {
  if (!m_source) return;
  return m_source->R2L_Compile(stamp, stage, code, codeSize);
}

void CLink::R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize) {
  if (!m_source) return;
  return m_source->R2L_BusCompile(name, stamp, stage, code, codeSize);
}

void CLink::R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup) {
  if (!m_source) return;
  return m_source->R2L_InitSound(stamp, setup);
}

void CLink::R2L_InitData(int32_t stamp, CSoundProcess* process) {
  if (!m_source) return;
  return m_source->R2L_InitData(stamp, process);
}

void CLink::R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process) {
  if (!m_source) return;
  return m_source->R2L_BusInitData(name, stamp, process);
}

void CLink::R2L_BusInitSound(const std::string& name, int32_t stamp, CPolyVoiceSetup* setup) {
  if (!m_source) return;
  return m_source->R2L_BusInitSound(name, stamp, setup);
}

int32_t CLink::R2L_GetOffset(int32_t stamp) {
  if (!m_source) return 0;
  return m_source->R2L_GetOffset(stamp);
}

int32_t CLink::R2L_BusGetOffset(const std::string& name, int32_t stamp) {
  if (!m_source) return 0;
  return m_source->R2L_BusGetOffset(name, stamp);
}

bool CLink::R2L_GetBoolean(int32_t stamp) {
  if (!m_source) return false;
  return LimitScalarPull([&] { return m_source->R2L_GetBoolean(stamp); }, [&]() -> bool { return false; });
}

int32_t CLink::R2L_GetInt(int32_t stamp) {
  if (!m_source) return 0;
  return LimitScalarPull([&] { return m_source->R2L_GetInt(stamp); }, [&]() -> int32_t { return 0; });
}

float CLink::R2L_GetFloat(int32_t stamp) {
  if (!m_source) return 0.0f;
  return LimitScalarPull([&] { return m_source->R2L_GetFloat(stamp); }, [&]() -> float { return 0.0f; });
}

void CLink::R2L_GetString(std::string& out, int32_t stamp) {
  if (!m_source) return out.clear();
  return LimitScalarPull([&] { return m_source->R2L_GetString(out, stamp); }, [&] { out.clear(); });
}

CRectF* CLink::R2L_GetArea(int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetArea(stamp);
}

Gdiplus::StringFormat* CLink::R2L_GetStringFormat(int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetStringFormat(stamp);
}

CPointArray* CLink::R2L_GetPointArray(int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetPointArray(stamp);
}

uint32_t* CLink::R2L_GetColor(int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetColor(stamp);
}

Gdiplus::Pen* CLink::R2L_GetPen(int32_t stamp, float widthFactor) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetPen(stamp, widthFactor);
}

Gdiplus::Font* CLink::R2L_GetFont(int32_t stamp, float sizeFactor) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetFont(stamp, sizeFactor);
}

Gdiplus::Bitmap* CLink::R2L_GetBitmap(int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetBitmap(stamp);
}

CFrame* CLink::R2L_GetFrame(int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetFrame(stamp);
}

MemoryBlock* CLink::R2L_GetMem(int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetMem(stamp);
}

CIntArray* CLink::R2L_GetIntArray(int32_t stamp) {
  if (!m_source) return nullptr;
  return LimitListPull([&] { return m_source->R2L_GetIntArray(stamp); });
}

CFloatArray* CLink::R2L_GetFloatArray(int32_t stamp) {
  if (!m_source) return nullptr;
  return LimitListPull([&] { return m_source->R2L_GetFloatArray(stamp); });
}

CStringArray* CLink::R2L_GetStringArray(int32_t stamp) {
  if (!m_source) return nullptr;
  return LimitListPull([&] { return m_source->R2L_GetStringArray(stamp); });
}

CBitmapArray* CLink::R2L_GetBitmapArray(int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetBitmapArray(stamp);
}

CMemArray* CLink::R2L_GetMemArray(int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetMemArray(stamp);
}

float CLink::R2L_BusGetFloat(const std::string& name, int32_t stamp) {
  if (!m_source) return 0.0f;
  return m_source->R2L_BusGetFloat(name, stamp);
}

int32_t CLink::R2L_BusGetInt(const std::string& name, int32_t stamp) {
  if (!m_source) return 0;
  return m_source->R2L_BusGetInt(name, stamp);
}

void CLink::R2L_BusGetString(std::string& out, const std::string& name, int32_t stamp) {
  if (!m_source) return out.clear();
  return m_source->R2L_BusGetString(out, name, stamp);
}

CRectF* CLink::R2L_BusGetArea(const std::string& name, int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_BusGetArea(name, stamp);
}

uint32_t* CLink::R2L_BusGetColor(const std::string& name, int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_BusGetColor(name, stamp);
}

Gdiplus::Pen* CLink::R2L_BusGetPen(const std::string& name, int32_t stamp, float widthFactor) {
  if (!m_source) return nullptr;
  return m_source->R2L_BusGetPen(name, stamp, widthFactor);
}

CIntArray* CLink::R2L_BusGetIntArray(const std::string& name, int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_BusGetIntArray(name, stamp);
}

CFloatArray* CLink::R2L_BusGetFloatArray(const std::string& name, int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_BusGetFloatArray(name, stamp);
}

CStringArray* CLink::R2L_BusGetStringArray(const std::string& name, int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_BusGetStringArray(name, stamp);
}

CMousePositionInfo* CLink::L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point) {
  if (!m_destination) return nullptr;
  return m_destination->L2R_GetMousePositionInfo(stamp, point);
}

CInstCustom* CLink::R2L_GetInstCustom(int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetInstCustom(stamp);
}

void CLink::R2L_Invalidate(int32_t stamp) {
  if (!m_source) return;
  return m_source->R2L_Invalidate(stamp);
}

void CLink::R2L_InvalidateArea(int32_t stamp, const CRectF& area) {
  if (!m_source) return;
  return m_source->R2L_InvalidateArea(stamp, area);
}

void CLink::R2L_PresetFloatAutomation(int32_t parameter, float value) {
  if (!m_source) return;
  return m_source->R2L_PresetFloatAutomation(parameter, value);
}

void CLink::R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording) {
  if (!m_source) return;
  return m_source->R2L_PresetFloatAutomationRecording(parameter, recording);
}

void CLink::L2R_BusTriggerId(const std::string& name, int32_t stamp) {
  if (!m_destination) return;
  return m_destination->L2R_BusTriggerId(name, stamp);
}

void CLink::L2R_Midi(int32_t stamp, const MidiMessage& message) {
  if (!m_destination) return;
  return m_destination->L2R_Midi(stamp, message);
}

void CLink::L2R_MidiAllNotesOff(int32_t stamp) {
  if (!m_destination) return;
  return m_destination->L2R_MidiAllNotesOff(stamp);
}

void CLink::L2R_GetGuiItems(int32_t stamp, CGuiItemList& items) {
  if (!m_destination) return;
  return m_destination->L2R_GetGuiItems(stamp, items);
}

void CLink::L2R_GetPresetInsts(std::vector<CInst*>& list) {
  if (!m_destination) return;
  return m_destination->L2R_GetPresetInsts(list);
}

void CLink::L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, const CRectF* clip) {
  if (!m_destination) return;
  return m_destination->L2R_Draw(stamp, g, x, y, scale, clip);
}

int32_t CLink::L2R_GetInputType(int32_t stamp) {
  if (!m_destination) return 0;
  return m_destination->L2R_GetInputType(stamp);
}

void CLink::L2R_SetVstParameter(int32_t parameter, float value) {
  if (!m_destination) return;
  return m_destination->L2R_SetVstParameter(parameter, value);
}

void CLink::L2R_SetNProgs(int32_t count, bool clear) {
  if (!m_destination) return;
  return m_destination->L2R_SetNProgs(count, clear);
}

void CLink::L2R_SetCurrentProg(int32_t program, bool forced) {
  if (!m_destination) return;
  return m_destination->L2R_SetCurrentProg(program, forced);
}

void CLink::L2R_ClearCurrentProg(bool fire) {
  if (!m_destination) return;
  return m_destination->L2R_ClearCurrentProg(fire);
}

void CLink::L2R_SaveCurrentProg() {
  if (!m_destination) return;
  return m_destination->L2R_SaveCurrentProg();
}

void CLink::L2R_SetLock(bool lock) {
  if (!m_destination) return;
  return m_destination->L2R_SetLock(lock);
}

CParserRule* CLink::L2R_GetRule(int32_t stamp) {
  if (!m_destination) return nullptr;
  return m_destination->L2R_GetRule(stamp);
}

void CLink::L2R_StreamReLink(int32_t pass, bool flag) {
  if (!m_destination) return;
  return m_destination->L2R_StreamReLink(pass, flag);
}

void CLink::L2R_OffsetChange(int32_t stamp, CInst* origin) {
  if (!m_destination) return;
  return m_destination->L2R_OffsetChange(stamp, origin);
}

void CLink::L2R_ReLink(int32_t stamp) {
  if (!m_destination) return;
  return m_destination->L2R_ReLink(stamp);
}

void CLink::L2R_BusReLink(const std::string& name, int32_t stamp) {
  if (!m_destination) return;
  return m_destination->L2R_BusReLink(name, stamp);
}

void CLink::L2R_BusOffsetChange(const std::string& name, int32_t stamp, CInst* origin) {
  if (!m_destination) return;
  return m_destination->L2R_BusOffsetChange(name, stamp, origin);
}

void CLink::R2L_SetInOutType(int32_t stamp, int32_t type) {
  if (!m_source) return;
  return m_source->R2L_SetInOutType(stamp, type);
}

void CLink::L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list) {
  if (!m_destination) return;
  return m_destination->L2R_GetWirelessOuts(stamp, list);
}

CRectF* CLink::R2L_GetViewArea(int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetViewArea(stamp);
}

void CLink::L2R_ViewAreaChanged(int32_t stamp) {
  if (!m_destination) return;
  return m_destination->L2R_ViewAreaChanged(stamp);
}

void CLink::R2L_BusSetInOutType(const std::string& name, int32_t stamp, int32_t type) {
  if (!m_source) return;
  return m_source->R2L_BusSetInOutType(name, stamp, type);
}

float* CLink::R2L_GetColourMatrix(int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetColourMatrix(stamp);
}

float* CLink::R2L_BusGetColourMatrix(const std::string& name, int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_BusGetColourMatrix(name, stamp);
}

void CLink::L2R_VoiceNew(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, CInst* owner) {
  if (!m_destination) return;
  return m_destination->L2R_VoiceNew(stamp, voice, note, velocity, value, owner);
}

void CLink::L2R_VoiceAttack(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value) {
  if (!m_destination) return;
  return m_destination->L2R_VoiceAttack(stamp, voice, note, velocity, value);
}

void CLink::L2R_VoiceUpdate(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value) {
  if (!m_destination) return;
  return m_destination->L2R_VoiceUpdate(stamp, voice, note, velocity, value);
}

void CLink::L2R_VoiceRelease(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value) {
  if (!m_destination) return;
  return m_destination->L2R_VoiceRelease(stamp, voice, note, velocity, value);
}

void CLink::R2L_BusGetNames(int32_t stamp, CStringArray& names) {
  if (!m_source) return;
  return m_source->R2L_BusGetNames(stamp, names);
}

int32_t CLink::L2R_BusGetInputType(const std::string& name, int32_t stamp) {
  if (!m_destination) return 0;
  return m_destination->L2R_BusGetInputType(name, stamp);
}

void CLink::L2R_PolyVoiceAssign(int32_t stamp, int32_t voice, float pitch, float second, int32_t value, uint8_t velocity, CInst* owner) {
  if (!m_destination) return;
  return m_destination->L2R_PolyVoiceAssign(stamp, voice, pitch, second, value, velocity, owner);
}

void CLink::L2R_PolyVoiceEnd(int32_t stamp, int32_t voice) {
  if (!m_destination) return;
  return m_destination->L2R_PolyVoiceEnd(stamp, voice);
}

void CLink::L2R_PolyVoiceStart(int32_t stamp, int32_t voice, float pitch, float second, int32_t value, uint8_t velocity) {
  if (!m_destination) return;
  return m_destination->L2R_PolyVoiceStart(stamp, voice, pitch, second, value, velocity);
}

void CLink::L2R_PolyVoiceRetrigger(int32_t stamp, int32_t voice, float pitch, float second, int32_t value, uint8_t velocity) {
  if (!m_destination) return;
  return m_destination->L2R_PolyVoiceRetrigger(stamp, voice, pitch, second, value, velocity);
}

CInstModuleGui* CLink::R2L_GetModuleGui(int32_t stamp) {
  if (!m_source) return nullptr;
  return m_source->R2L_GetModuleGui(stamp);
}

bool CLink::L2R_StreamIsActive(int32_t pass) {
  if (!m_destination) return false;
  return m_destination->L2R_StreamIsActive(pass);
}

void CLink::L2R_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list) {
  if (!m_destination) return;
  return m_destination->L2R_BusGetPolyStreamEndPoints(name, stamp, list);
}

void CLink::R2L_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list) {
  if (!m_source) return;
  return m_source->R2L_BusGetPolyStreamEndPoints(name, stamp, list);
}
// clang-format on
// ---- END generated: link ----
