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

#define QX_LINK_TO_DESTINATION(RET, NAME, CP, CA, NV) \
  RET CLink::NAME CP {                                \
    if (!m_destination) return NV;                    \
    return m_destination->NAME CA;                    \
  }
#define QX_LINK_TO_SOURCE(RET, NAME, CP, CA, NV) \
  RET CLink::NAME CP {                           \
    if (!m_source) return NV;                    \
    return m_source->NAME CA;                    \
  }
#define QX_LINK_SCALAR(RET, NAME, CP, CA, NV)                                           \
  RET CLink::NAME CP {                                                                  \
    if (!m_source) return NV;                                                           \
    return LimitScalarPull([&] { return m_source->NAME CA; }, [&] { return NV; });      \
  }
#define QX_LINK_LIST(RET, NAME, CP, CA, NV)                         \
  RET CLink::NAME CP {                                              \
    if (!m_source) return NV;                                       \
    return LimitListPull([&] { return m_source->NAME CA; });        \
  }
#define QX_LINK_NONE(RET, NAME, CP, CA, NV)

#define QX_LINK_PUSH_Every QX_LINK_TO_DESTINATION
#define QX_LINK_PUSH_TypeFirst QX_LINK_TO_DESTINATION
#define QX_LINK_PUSH_InputType QX_LINK_TO_DESTINATION
#define QX_LINK_PUSH_RevFirst QX_LINK_TO_DESTINATION
#define QX_LINK_PUSH_First QX_LINK_TO_DESTINATION
#define QX_LINK_PUSH_Any QX_LINK_TO_DESTINATION
#define QX_LINK_PUSH_BusEndPoints QX_LINK_TO_DESTINATION
#define QX_LINK_PUSH_Trigger QX_LINK_NONE
#define QX_LINK_PUSH_Mouse QX_LINK_NONE
#define QX_LINK_PUSH_EndPoints QX_LINK_NONE

#define QX_LINK_PULL_Float QX_LINK_SCALAR
#define QX_LINK_PULL_Int QX_LINK_SCALAR
#define QX_LINK_PULL_Bool QX_LINK_SCALAR
#define QX_LINK_PULL_String QX_LINK_SCALAR
#define QX_LINK_PULL_FArr QX_LINK_LIST
#define QX_LINK_PULL_IArr QX_LINK_LIST
#define QX_LINK_PULL_SArr QX_LINK_LIST
#define QX_LINK_PULL_BusSumF QX_LINK_TO_SOURCE
#define QX_LINK_PULL_BusSumI QX_LINK_TO_SOURCE
#define QX_LINK_PULL_BusString QX_LINK_TO_SOURCE
#define QX_LINK_PULL_BusFArr QX_LINK_TO_SOURCE
#define QX_LINK_PULL_BusIArr QX_LINK_TO_SOURCE
#define QX_LINK_PULL_BusSArr QX_LINK_TO_SOURCE
#define QX_LINK_PULL_WndArea QX_LINK_TO_SOURCE
#define QX_LINK_PULL_Every QX_LINK_TO_SOURCE
#define QX_LINK_PULL_SetType QX_LINK_TO_SOURCE
#define QX_LINK_PULL_First QX_LINK_TO_SOURCE
#define QX_LINK_PULL_Walk QX_LINK_TO_SOURCE
#define QX_LINK_PULL_BusEndPoints QX_LINK_TO_SOURCE
#define QX_LINK_PULL_Capture QX_LINK_NONE
#define QX_LINK_PULL_Release QX_LINK_NONE
#define QX_LINK_PULL_EndPoints QX_LINK_NONE

#define QX_PUSH(RULE, B, RET, NAME, CP, CA, IP, IA, NV) QX_LINK_PUSH_##RULE(RET, NAME, CP, CA, NV)
#define QX_PULL(RULE, B, RET, NAME, CP, CA, IP, IA, NV) QX_LINK_PULL_##RULE(RET, NAME, CP, CA, NV)
#include "model/inst_ops.inc"
#undef QX_PUSH
#undef QX_PULL
