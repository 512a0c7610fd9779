#include "model/connector.h"

#include <algorithm>

#include "engine/app_settings.h"
#include "engine/synth.h"
#include "engine/timed_event.h"
#include "model/inst.h"
#include "model/link.h"
#include "model/mouse_event.h"
#include "platform/ansi.h"
#include "platform/crt.h"
#include "symbols/primitive_symbol.h"

CInstModuleGui* (*g_controlAreaPanel)(const CSchematicControlArea* area) = nullptr;

namespace {

constexpr int kString = static_cast<int>(ConnectorType::String);
constexpr int kFloat = static_cast<int>(ConnectorType::Float);
constexpr int kInt = static_cast<int>(ConnectorType::Int);
constexpr int kTrigger = static_cast<int>(ConnectorType::Trigger);
constexpr int kBoolean = static_cast<int>(ConnectorType::Boolean);
constexpr int kBus = static_cast<int>(ConnectorType::Bus);
constexpr int kFloatArray = static_cast<int>(ConnectorType::FloatArray);
constexpr int kIntArray = static_cast<int>(ConnectorType::IntArray);
constexpr int kStringArray = static_cast<int>(ConnectorType::StringArray);
constexpr int kValue = static_cast<int>(ConnectorType::Value);

bool IsDataType(int t) { return t == kString || t == kFloat || t == kInt || t == kBoolean || t == kValue; }
bool IsStreamType(int t) { return IsTypeInCategory(static_cast<uint32_t>(t), ConnectorTypeCategory::AnyStream); }

const char* FloatFormat() { return GetAppSettings().m_displayExactFloats ? "%.8g" : "%g"; }

bool IsTrueKeyword(const std::string& s) {
  std::string u = plat::AnsiUpper(s);
  return u == "TRUE" || u == "YES" || u == "T" || u == "Y" || u == "ON";
}

// The element-wise combination of several list links into the input's own list: the list grows
// to the longest source (new elements zero or empty) and each element is added (strings:
// appended). Sources that answer no list are skipped.
template <class T, class Pull>
std::vector<T>* CombineLists(std::vector<T>& sum, size_t links, Pull pull) {
  sum.clear();
  for (size_t i = 0; i < links; ++i) {
    const std::vector<T>* src = pull(i);
    if (!src) continue;
    if (src->size() > sum.size()) sum.resize(src->size());
    for (size_t j = 0; j < src->size(); ++j) sum[j] += (*src)[j];
  }
  return &sum;
}

}  // namespace

// ---- CConnectorBase ----

CConnectorBase::CConnectorBase(CInst* owner, int index, int xOffset, int yOffset, bool isInput)
    : m_owner(owner),
      m_index(index),
      m_xOffset(static_cast<int16_t>(xOffset)),
      m_yOffset(static_cast<int16_t>(yOffset)),
      m_isInput(isInput) {}

CConnectorBase::~CConnectorBase() { DeleteAllLinks(); }

void CConnectorBase::DeleteAllLinks() {
  while (!m_links.empty()) {
    CLink* last = m_links.back();
    last->Delete();
    // Delete detaches the link from this connector; make sure a link that was not listed as
    // attached here does not keep the loop going.
    if (!m_links.empty() && m_links.back() == last) m_links.pop_back();
  }
}

std::string CConnectorBase::GetLabel() const {
  if (!m_label.empty()) return m_label;
  if (m_owner && m_owner->GetSymbol() && m_index >= 0) {
    const auto& defs = m_isInput ? m_owner->GetSymbol()->GetInputs() : m_owner->GetSymbol()->GetOutputs();
    if (static_cast<size_t>(m_index) < defs.size()) return defs[static_cast<size_t>(m_index)].text;
  }
  return std::string();
}

CPointF CConnectorBase::GetPosition() const {
  float x = m_owner ? static_cast<float>(m_owner->GetX()) : 0.0f;
  float y = m_owner ? static_cast<float>(m_owner->GetY()) : 0.0f;
  return CPointF{x + m_xOffset, y + m_yOffset};
}

CRectF CConnectorBase::GetRect() const {
  CPointF p = GetPosition();
  return CRectF{p.x - 1.0f, p.y - 1.0f, 2.0f, 2.0f};
}

int16_t CConnectorBase::GetOwnerIndex() const { return m_owner ? m_owner->GetIndexInParent() : int16_t{-1}; }

void CConnectorBase::Draw(Gdiplus::Graphics* g, float zoom, float x, float y, bool shadow) const {
  if (m_typeSymbol) m_typeSymbol->Draw(g, zoom, x + m_xOffset, y + m_yOffset, shadow);
}

void CConnectorBase::SetType(int type) {
  m_previousType = m_type;
  SetTypeSymbol(type < 0 ? nullptr : GetConnectorTypeSymbol(static_cast<uint32_t>(type)));
}

void CConnectorBase::SetTypeSymbol(const CInOutSymbol* symbol) {
  m_typeSymbol = symbol;
  m_type = symbol ? symbol->GetType() : 0;
}

uint32_t CConnectorBase::GetTypeColour(float shading) const {
  return m_typeSymbol ? m_typeSymbol->GetShadedColour(shading) : 0x80000000u;
}

bool CConnectorBase::IsInSoundProcess(CSoundProcess* process) {
  if (!m_owner) return false;
  return m_isInput ? m_owner->IsInputInSoundProcess(process, m_index)
                   : m_owner->IsOutputInSoundProcess(process, m_index);
}

int32_t CConnectorBase::NewEventStamp() { return m_owner ? m_owner->NewEventStamp() : 0; }

std::string CConnectorBase::GetValueText() {
  const int32_t stamp = NewEventStamp();
  auto listText = [](const auto* list, auto format) {
    if (!list) return std::string("[]");
    std::string text = "[";
    for (size_t i = 0; i < list->size(); ++i) {
      if (i == 30) {
        text += ",...";
        break;
      }
      if (i) text += ", ";
      text += format((*list)[i]);
    }
    return text + "]";
  };
  switch (m_type) {
    case kString: {
      std::string s;
      R2L_GetString(s, stamp);
      return s;
    }
    case kFloat: return plat::Format(FloatFormat(), static_cast<double>(R2L_GetFloat(stamp)));
    case kInt: return plat::Format("%d", R2L_GetInt(stamp));
    case kBoolean: return R2L_GetBoolean(stamp) ? "True" : "False";
    case kFloatArray:
      return listText(R2L_GetFloatArray(stamp), [](float v) { return plat::Format(FloatFormat(), static_cast<double>(v)); });
    case kIntArray: return listText(R2L_GetIntArray(stamp), [](int32_t v) { return plat::Format("%d", v); });
    case kStringArray:
      return listText(R2L_GetStringArray(stamp), [](const std::string& v) {
        return v.size() > 30 ? v.substr(0, 30) + "..." : v;
      });
    default: return std::string();
  }
}

int CConnectorBase::StoredOrder(const CLink* link) const {
  return m_isInput ? link->GetDestinationOrder() : link->GetSourceOrder();
}

void CConnectorBase::SetStoredOrder(CLink* link, int order) const {
  if (m_isInput) {
    link->SetDestinationOrder(order);
  } else {
    link->SetSourceOrder(order);
  }
}

void CConnectorBase::Renumber() {
  for (size_t i = 0; i < m_links.size(); ++i) SetStoredOrder(m_links[i], static_cast<int>(i));
}

int CConnectorBase::AddLinkImpl(CLink* link, bool renumber, bool sort) {
  m_links.push_back(link);
  const int position = static_cast<int>(m_links.size()) - 1;
  if (renumber) {
    Renumber();
  } else if (sort) {
    // Stored orders come from one byte per link: they only sort a list that a byte can number.
    if (m_links.size() <= 256) {
      std::stable_sort(m_links.begin(), m_links.end(),
                       [this](const CLink* a, const CLink* b) { return StoredOrder(a) < StoredOrder(b); });
    }
  } else {
    SetStoredOrder(link, position);
  }
  auto it = std::find(m_links.begin(), m_links.end(), link);
  return static_cast<int>(it - m_links.begin());
}

void CConnectorBase::RestoreStoredOrders(const std::vector<CLink*>& read) {
  const size_t count = m_links.size();
  if (count <= 256) return;
  std::vector<CLink*> placed(count, nullptr);
  std::vector<CLink*> unplaced;
  int previous = -1;
  for (CLink* link : read) {
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end()) continue;
    const int low = StoredOrder(link) & 0xFF;
    int chosen = -1;
    for (size_t order = static_cast<size_t>(low); order < count; order += 256) {
      if (placed[order]) continue;
      if (chosen < 0) chosen = static_cast<int>(order);
      if (static_cast<int>(order) > previous) {
        chosen = static_cast<int>(order);
        break;
      }
    }
    if (chosen < 0) {
      unplaced.push_back(link);
      continue;
    }
    placed[static_cast<size_t>(chosen)] = link;
    previous = chosen;
  }
  // Links that were not read here (none after a whole load) keep their place after the others.
  for (CLink* link : m_links) {
    if (std::find(read.begin(), read.end(), link) == read.end()) unplaced.push_back(link);
  }
  size_t next = 0;
  for (CLink* link : unplaced) {
    while (next < count && placed[next]) ++next;
    if (next == count) break;
    placed[next] = link;
  }
  m_links = std::move(placed);
  Renumber();
}

void CConnectorBase::RemoveLink(CLink* link) {
  auto it = std::find(m_links.begin(), m_links.end(), link);
  if (it == m_links.end()) return;
  m_links.erase(it);
  Renumber();
}

void CConnectorBase::ReinsertLinkImpl(CLink* link) {
  const int order = StoredOrder(link);
  const bool held = std::find(m_links.begin(), m_links.end(), link) != m_links.end();
  if (held) {
    Renumber();
    return;
  }
  if (order >= 0 && static_cast<size_t>(order) <= m_links.size()) {
    m_links.insert(m_links.begin() + order, link);
  } else {
    m_links.push_back(link);
  }
  Renumber();
}

void CConnectorBase::T_Event(CTimedEventBase* event) {
  if (m_isInput) {
    static_cast<CConnectorIn*>(this)->T_Event(event);
    return;
  }
  if (!event) return;
  if (m_links.size() == 1) {
    m_links[0]->T_Event(event);
  } else {
    event->SaveValue();
    for (size_t i = 0; i < m_links.size(); ++i) {
      event->RestoreValue();
      m_links[i]->T_Event(event);
    }
  }
  if (m_type == kValue) static_cast<CConnectorOut*>(this)->UpdateStreamConstant(NewEventStamp());
}

// ---- generated forwarders ----
//
// Push, output side (CConnectorBase): along the links. Push, input side (CConnectorIn): to the
// owner with the index. Pull, input side (CConnectorBase): through the links, combined. Pull,
// output side (CConnectorOut): the owner with the index. The Custom rules are written out below.

#define QX_OWNER_CALL(NAME, IA, NV)                                \
  {                                                                \
    if (!m_owner) return NV;                                       \
    const int16_t qxIndex = static_cast<int16_t>(m_index);         \
    return m_owner->NAME IA;                                       \
  }

#define QX_PUSH_HEAD(RET, NAME, CP, CA) \
  RET CConnectorBase::NAME CP {         \
    if (m_isInput) return static_cast<CConnectorIn*>(this)->NAME CA;
#define QX_PUSH_OUT_Every(RET, NAME, CP, CA, NV)                              \
  QX_PUSH_HEAD(RET, NAME, CP, CA)                                             \
  for (size_t qxI = 0; qxI < m_links.size(); ++qxI) m_links[qxI]->NAME CA;    \
  return NV;                                                                  \
  }
#define QX_PUSH_OUT_TypeFirst(RET, NAME, CP, CA, NV)       \
  QX_PUSH_HEAD(RET, NAME, CP, CA)                          \
  for (size_t qxI = 0; qxI < m_links.size(); ++qxI) {      \
    RET qxT = m_links[qxI]->NAME CA;                       \
    if (qxT != 0 && qxT != 20) return qxT;                 \
  }                                                        \
  return NV;                                               \
  }
#define QX_PUSH_OUT_InputType QX_PUSH_OUT_TypeFirst
#define QX_PUSH_OUT_RevFirst(RET, NAME, CP, CA, NV)        \
  QX_PUSH_HEAD(RET, NAME, CP, CA)                          \
  for (size_t qxI = m_links.size(); qxI-- > 0;) {          \
    if (qxI >= m_links.size()) continue;                   \
    if (RET qxR = m_links[qxI]->NAME CA) return qxR;       \
  }                                                        \
  return NV;                                               \
  }
#define QX_PUSH_OUT_Mouse(RET, NAME, CP, CA, NV)           \
  QX_PUSH_HEAD(RET, NAME, CP, CA)                          \
  for (size_t qxI = m_links.size(); qxI-- > 0;) {          \
    if (qxI >= m_links.size()) continue;                   \
    m_links[qxI]->NAME CA;                                 \
    if (event.m_handled) break;                            \
  }                                                        \
  return NV;                                               \
  }
#define QX_PUSH_OUT_First(RET, NAME, CP, CA, NV) \
  QX_PUSH_HEAD(RET, NAME, CP, CA)                \
  if (m_links.empty()) return NV;                \
  return m_links[0]->NAME CA;                    \
  }
#define QX_PUSH_OUT_Any(RET, NAME, CP, CA, NV)                                       \
  QX_PUSH_HEAD(RET, NAME, CP, CA)                                                    \
  for (size_t qxI = 0; qxI < m_links.size(); ++qxI)                                  \
    if (m_links[qxI]->NAME CA) return true;                                          \
  return NV;                                                                         \
  }
#define QX_PUSH_OUT_EndPoints(RET, NAME, CP, CA, NV)                                 \
  QX_PUSH_HEAD(RET, NAME, CP, CA)                                                    \
  if (!IsStreamType(m_type)) return NV;                                              \
  for (size_t qxI = 0; qxI < m_links.size(); ++qxI) m_links[qxI]->NAME CA;           \
  return NV;                                                                         \
  }
#define QX_PUSH_OUT_BusEndPoints(RET, NAME, CP, CA, NV)                              \
  QX_PUSH_HEAD(RET, NAME, CP, CA)                                                    \
  if (m_type != kBus) return NV;                                                     \
  for (size_t qxI = 0; qxI < m_links.size(); ++qxI) m_links[qxI]->NAME CA;           \
  return NV;                                                                         \
  }
#define QX_PUSH_OUT_Trigger(RET, NAME, CP, CA, NV)

#define QX_PUSH_IN_OWNER(RET, NAME, CP, CA, IA, NV) RET CConnectorIn::NAME CP QX_OWNER_CALL(NAME, IA, NV)
#define QX_PUSH_IN_Every QX_PUSH_IN_OWNER
#define QX_PUSH_IN_TypeFirst QX_PUSH_IN_OWNER
#define QX_PUSH_IN_RevFirst QX_PUSH_IN_OWNER
#define QX_PUSH_IN_Mouse QX_PUSH_IN_OWNER
#define QX_PUSH_IN_First QX_PUSH_IN_OWNER
#define QX_PUSH_IN_Any QX_PUSH_IN_OWNER
#define QX_PUSH_IN_BusEndPoints QX_PUSH_IN_OWNER
#define QX_PUSH_IN_InputType(RET, NAME, CP, CA, IA, NV)
#define QX_PUSH_IN_EndPoints(RET, NAME, CP, CA, IA, NV)
#define QX_PUSH_IN_Trigger(RET, NAME, CP, CA, IA, NV)

#define QX_PULL_HEAD(RET, NAME, CP, CA) \
  RET CConnectorBase::NAME CP {         \
    if (!m_isInput) return static_cast<CConnectorOut*>(this)->NAME CA;
#define QX_PULL_IN_SUMF(RET, NAME, CP, CA, NV)                                 \
  QX_PULL_HEAD(RET, NAME, CP, CA)                                              \
  float qxSum = 0.0f;                                                          \
  for (size_t qxI = 0; qxI < m_links.size(); ++qxI) qxSum += m_links[qxI]->NAME CA; \
  return qxSum;                                                                \
  }
#define QX_PULL_IN_SUMI(RET, NAME, CP, CA, NV)                                 \
  QX_PULL_HEAD(RET, NAME, CP, CA)                                              \
  uint32_t qxSum = 0;                                                          \
  for (size_t qxI = 0; qxI < m_links.size(); ++qxI)                            \
    qxSum += static_cast<uint32_t>(m_links[qxI]->NAME CA);                     \
  return static_cast<int32_t>(qxSum);                                          \
  }
#define QX_PULL_IN_Float QX_PULL_IN_SUMF
#define QX_PULL_IN_BusSumF QX_PULL_IN_SUMF
#define QX_PULL_IN_Int QX_PULL_IN_SUMI
#define QX_PULL_IN_BusSumI QX_PULL_IN_SUMI
#define QX_PULL_IN_Bool(RET, NAME, CP, CA, NV)                                 \
  QX_PULL_HEAD(RET, NAME, CP, CA)                                              \
  for (size_t qxI = 0; qxI < m_links.size(); ++qxI)                            \
    if (m_links[qxI]->NAME CA) return true;                                    \
  return NV;                                                                   \
  }
#define QX_PULL_IN_LIST(RET, NAME, CP, CA, NV, FIELD, LOCK)                     \
  QX_PULL_HEAD(RET, NAME, CP, CA)                                               \
  if (m_links.empty()) return NV;                                               \
  if (m_links.size() == 1) return m_links[0]->NAME CA;                          \
  CInst* qxLockOwner = (LOCK) ? m_owner : nullptr;                              \
  if (qxLockOwner) qxLockOwner->LockViewMutex();                                \
  RET qxList = CombineLists(static_cast<CConnectorIn*>(this)->Sums().FIELD, m_links.size(), \
                            [&](size_t qxI) { return m_links[qxI]->NAME CA; }); \
  if (qxLockOwner) qxLockOwner->UnlockViewMutex();                              \
  return qxList;                                                                \
  }
#define QX_PULL_IN_FArr(RET, NAME, CP, CA, NV) QX_PULL_IN_LIST(RET, NAME, CP, CA, NV, floats, true)
#define QX_PULL_IN_IArr(RET, NAME, CP, CA, NV) QX_PULL_IN_LIST(RET, NAME, CP, CA, NV, ints, false)
#define QX_PULL_IN_SArr(RET, NAME, CP, CA, NV) QX_PULL_IN_LIST(RET, NAME, CP, CA, NV, strings, false)
#define QX_PULL_IN_BusFArr(RET, NAME, CP, CA, NV) QX_PULL_IN_LIST(RET, NAME, CP, CA, NV, floats, false)
#define QX_PULL_IN_BusIArr(RET, NAME, CP, CA, NV) QX_PULL_IN_LIST(RET, NAME, CP, CA, NV, ints, false)
#define QX_PULL_IN_BusSArr(RET, NAME, CP, CA, NV) QX_PULL_IN_LIST(RET, NAME, CP, CA, NV, strings, false)
#define QX_PULL_IN_Every(RET, NAME, CP, CA, NV)                                 \
  QX_PULL_HEAD(RET, NAME, CP, CA)                                               \
  for (size_t qxI = 0; qxI < m_links.size(); ++qxI) m_links[qxI]->NAME CA;      \
  return NV;                                                                    \
  }
#define QX_PULL_IN_SetType QX_PULL_IN_Every
#define QX_PULL_IN_Capture QX_PULL_IN_Every
#define QX_PULL_IN_Release QX_PULL_IN_Every
#define QX_PULL_IN_BusEndPoints QX_PULL_IN_Every
#define QX_PULL_IN_First(RET, NAME, CP, CA, NV) \
  QX_PULL_HEAD(RET, NAME, CP, CA)               \
  if (m_links.empty()) return NV;               \
  return m_links[0]->NAME CA;                   \
  }
#define QX_PULL_IN_Walk(RET, NAME, CP, CA, NV)
#define QX_PULL_IN_WndArea(RET, NAME, CP, CA, NV)                                          \
  QX_PULL_HEAD(RET, NAME, CP, CA)                                                          \
  RET qxFirst = NV;                                                                        \
  RET qxOwn = NV;                                                                          \
  CSynth* qxSynth = m_owner ? m_owner->GetSynth() : nullptr;                               \
  for (size_t qxI = 0; qxI < m_links.size(); ++qxI) {                                      \
    RET qxA = m_links[qxI]->NAME CA;                                                       \
    if (!qxA) continue;                                                                    \
    if (!qxFirst) qxFirst = qxA;                                                           \
    if (!qxOwn && qxSynth && g_controlAreaPanel && qxSynth->m_lastMouseModuleGui &&        \
        g_controlAreaPanel(qxA) == qxSynth->m_lastMouseModuleGui)                          \
      qxOwn = qxA;                                                                         \
  }                                                                                        \
  return qxOwn ? qxOwn : qxFirst;                                                          \
  }
#define QX_PULL_IN_String(RET, NAME, CP, CA, NV)
#define QX_PULL_IN_BusString(RET, NAME, CP, CA, NV)
#define QX_PULL_IN_EndPoints(RET, NAME, CP, CA, NV)

#define QX_PULL_OUT_OWNER(RET, NAME, CP, CA, IA, NV) RET CConnectorOut::NAME CP QX_OWNER_CALL(NAME, IA, NV)
#define QX_PULL_OUT_BusSumF QX_PULL_OUT_OWNER
#define QX_PULL_OUT_BusSumI QX_PULL_OUT_OWNER
#define QX_PULL_OUT_BusString QX_PULL_OUT_OWNER
#define QX_PULL_OUT_FArr QX_PULL_OUT_OWNER
#define QX_PULL_OUT_IArr QX_PULL_OUT_OWNER
#define QX_PULL_OUT_SArr QX_PULL_OUT_OWNER
#define QX_PULL_OUT_BusFArr QX_PULL_OUT_OWNER
#define QX_PULL_OUT_BusIArr QX_PULL_OUT_OWNER
#define QX_PULL_OUT_BusSArr QX_PULL_OUT_OWNER
#define QX_PULL_OUT_WndArea QX_PULL_OUT_OWNER
#define QX_PULL_OUT_Every QX_PULL_OUT_OWNER
#define QX_PULL_OUT_Release QX_PULL_OUT_OWNER
#define QX_PULL_OUT_First QX_PULL_OUT_OWNER
#define QX_PULL_OUT_Float(RET, NAME, CP, CA, IA, NV)
#define QX_PULL_OUT_Int(RET, NAME, CP, CA, IA, NV)
#define QX_PULL_OUT_Bool(RET, NAME, CP, CA, IA, NV)
#define QX_PULL_OUT_String(RET, NAME, CP, CA, IA, NV)
#define QX_PULL_OUT_SetType(RET, NAME, CP, CA, IA, NV)
#define QX_PULL_OUT_Capture(RET, NAME, CP, CA, IA, NV)
#define QX_PULL_OUT_EndPoints(RET, NAME, CP, CA, IA, NV)
#define QX_PULL_OUT_BusEndPoints(RET, NAME, CP, CA, IA, NV)
// The stream walk is written out in connector_stream.cpp.
#define QX_PULL_OUT_Walk(RET, NAME, CP, CA, IA, NV)

#define QX_PUSH(RULE, B, RET, NAME, CP, CA, IP, IA, NV) \
  QX_PUSH_OUT_##RULE(RET, NAME, CP, CA, NV) QX_PUSH_IN_##RULE(RET, NAME, CP, CA, IA, NV)
#define QX_PULL(RULE, B, RET, NAME, CP, CA, IP, IA, NV) \
  QX_PULL_IN_##RULE(RET, NAME, CP, CA, NV) QX_PULL_OUT_##RULE(RET, NAME, CP, CA, IA, NV)
#include "model/inst_ops.inc"
#undef QX_PUSH
#undef QX_PULL

// ---- the hand-written roads ----

// The main push.
void CConnectorBase::L2R_TriggerId(int32_t stamp) {
  if (m_isInput) {
    static_cast<CConnectorIn*>(this)->L2R_TriggerId(stamp);
    return;
  }
  ++m_activity;
  CSynth* synth = (m_links.size() > 1 && m_owner) ? m_owner->GetSynth() : nullptr;
  if (synth) ++synth->m_fanOutCounter;
  // A component reached from here may delete this output's component: the walk then stops.
  CDeletionScope alive(m_deletionWatch);
  for (size_t i = 0; i < m_links.size(); ++i) {
    m_links[i]->L2R_TriggerId(stamp);
    if (alive.Deleted()) break;
  }
  if (synth && synth->m_fanOutCounter > 0) --synth->m_fanOutCounter;
  if (alive.Deleted()) return;
  if (m_owner && IsDataType(m_type)) static_cast<CConnectorOut*>(this)->UpdateStreamConstant(stamp);
}

void CConnectorIn::L2R_TriggerId(int32_t stamp) {
  ++m_activity;
  if (m_owner) m_owner->L2R_TriggerId(stamp, static_cast<int16_t>(m_index));
}

int32_t CConnectorIn::L2R_GetInputType(int32_t stamp) {
  if (m_type != 0 && m_type != 20) return m_type;
  if (!m_owner) return 0;
  return m_owner->L2R_GetInputType(stamp, static_cast<int16_t>(m_index));
}

void CConnectorIn::L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list) {
  if (!IsStreamType(m_type)) return;
  if (m_owner) m_owner->L2R_GetPolyStreamEndPoints(stamp, list, static_cast<int16_t>(m_index));
  CConnectorBase::R2L_GetPolyStreamEndPoints(stamp, list);
}

void CConnectorBase::R2L_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list) {
  if (!m_isInput) {
    static_cast<CConnectorOut*>(this)->R2L_GetPolyStreamEndPoints(stamp, list);
    return;
  }
  if (!IsStreamType(m_type)) return;
  for (size_t i = 0; i < m_links.size(); ++i) m_links[i]->R2L_GetPolyStreamEndPoints(stamp, list);
}

void CConnectorOut::R2L_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list) {
  if (!IsStreamType(m_type)) return;
  if (m_owner) m_owner->R2L_GetPolyStreamEndPoints(stamp, list, static_cast<int16_t>(m_index));
  CConnectorBase::L2R_GetPolyStreamEndPoints(stamp, list);
}

void CConnectorOut::R2L_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list) {
  if (m_type != kBus) return;
  if (m_owner) m_owner->R2L_BusGetPolyStreamEndPoints(name, stamp, list, static_cast<int16_t>(m_index));
  CConnectorBase::L2R_BusGetPolyStreamEndPoints(name, stamp, list);
}

void CConnectorBase::R2L_GetString(std::string& out, int32_t stamp) {
  if (!m_isInput) {
    static_cast<CConnectorOut*>(this)->R2L_GetString(out, stamp);
    return;
  }
  if (m_links.size() == 1) {
    m_links[0]->R2L_GetString(out, stamp);
    return;
  }
  out.clear();
  std::string part;
  for (size_t i = 0; i < m_links.size(); ++i) {
    m_links[i]->R2L_GetString(part, stamp);
    out += part;
  }
}

void CConnectorBase::R2L_BusGetString(std::string& out, const std::string& name, int32_t stamp) {
  if (!m_isInput) {
    static_cast<CConnectorOut*>(this)->R2L_BusGetString(out, name, stamp);
    return;
  }
  out.clear();
  std::string part;
  for (size_t i = 0; i < m_links.size(); ++i) {
    m_links[i]->R2L_BusGetString(part, name, stamp);
    out += part;
  }
}

void CConnectorOut::R2L_SetInOutType(int32_t stamp, int32_t type) {
  if (m_owner && !m_links.empty()) m_owner->R2L_SetInOutType(stamp, type, static_cast<int16_t>(m_index));
}

void CConnectorOut::R2L_CaptureMouse(int32_t stamp) { R2L_CaptureMouse(stamp, nullptr); }

void CConnectorOut::R2L_CaptureMouse(int32_t stamp, CLink* link) {
  if (m_owner) m_owner->R2L_CaptureMouse(stamp, link, static_cast<int16_t>(m_index));
}

// Conversions: the owner answers in the output's own type.

bool CConnectorOut::R2L_GetBoolean(int32_t stamp) {
  if (!m_owner) return false;
  const auto idx = static_cast<int16_t>(m_index);
  switch (m_type) {
    case kString: {
      std::string s;
      m_owner->R2L_GetString(s, stamp, idx);
      return IsTrueKeyword(s);
    }
    case kFloat: return m_owner->R2L_GetFloat(stamp, idx) != 0.0f;
    case kInt: return m_owner->R2L_GetInt(stamp, idx) != 0;
    case kTrigger: return false;
    case kFloatArray: {
      const CFloatArray* a = m_owner->R2L_GetFloatArray(stamp, idx);
      return a && !a->empty();
    }
    case kStringArray: {
      const CStringArray* a = m_owner->R2L_GetStringArray(stamp, idx);
      return a && !a->empty();
    }
    default: return m_owner->R2L_GetBoolean(stamp, idx);
  }
}

float CConnectorOut::R2L_GetFloat(int32_t stamp) {
  if (!m_owner) return 0.0f;
  const auto idx = static_cast<int16_t>(m_index);
  switch (m_type) {
    case kString: {
      std::string s;
      m_owner->R2L_GetString(s, stamp, idx);
      if (IsTrueKeyword(s)) return 1.0f;
      return static_cast<float>(plat::Atof(plat::AnsiUpper(s)));
    }
    case kFloat: return m_owner->R2L_GetFloat(stamp, idx);
    case kInt: return static_cast<float>(m_owner->R2L_GetInt(stamp, idx));
    case kTrigger: return 0.0f;
    case kBoolean: return m_owner->R2L_GetBoolean(stamp, idx) ? 1.0f : 0.0f;
    case kFloatArray: {
      const CFloatArray* a = m_owner->R2L_GetFloatArray(stamp, idx);
      return a ? static_cast<float>(a->size()) : 0.0f;
    }
    case kIntArray: {
      const CIntArray* a = m_owner->R2L_GetIntArray(stamp, idx);
      return a ? static_cast<float>(a->size()) : 0.0f;
    }
    case kStringArray: {
      const CStringArray* a = m_owner->R2L_GetStringArray(stamp, idx);
      return a ? static_cast<float>(a->size()) : 0.0f;
    }
    default: return m_owner->R2L_GetFloat(stamp, idx);
  }
}

int32_t CConnectorOut::R2L_GetInt(int32_t stamp) {
  if (!m_owner) return 0;
  const auto idx = static_cast<int16_t>(m_index);
  if (m_type == kInt) return m_owner->R2L_GetInt(stamp, idx);
  // A unique-id output of the string-to-id component answers in its own int whatever its type.
  if (m_owner->GetTypeId() == 1074 && GetLabel().compare(0, 6, "Unique") == 0) {
    return m_owner->R2L_GetInt(stamp, idx);
  }
  switch (m_type) {
    case kString: {
      std::string s;
      m_owner->R2L_GetString(s, stamp, idx);
      if (IsTrueKeyword(s)) return 1;
      m_owner->R2L_GetString(s, stamp, idx);
      return plat::Atoi(s);
    }
    case kFloat: {
      const double f = m_owner->R2L_GetFloat(stamp, idx);
      const double nudged = f < 0 ? f - 0.00001 : f + 0.00001;
      if (!(nudged > -2147483649.0 && nudged < 2147483648.0)) return nudged > 0 ? INT32_MAX : INT32_MIN;
      return static_cast<int32_t>(nudged);
    }
    case kTrigger: return 0;
    case kBoolean: return m_owner->R2L_GetBoolean(stamp, idx) ? 1 : 0;
    case kFloatArray: {
      const CFloatArray* a = m_owner->R2L_GetFloatArray(stamp, idx);
      return a ? static_cast<int32_t>(a->size()) : 0;
    }
    case kStringArray: {
      const CStringArray* a = m_owner->R2L_GetStringArray(stamp, idx);
      return a ? static_cast<int32_t>(a->size()) : 0;
    }
    default: return m_owner->R2L_GetInt(stamp, idx);
  }
}

void CConnectorOut::R2L_GetString(std::string& out, int32_t stamp) {
  out.clear();
  if (!m_owner) return;
  const auto idx = static_cast<int16_t>(m_index);
  switch (m_type) {
    case kFloat: out = plat::Format(FloatFormat(), static_cast<double>(m_owner->R2L_GetFloat(stamp, idx))); return;
    case kInt: out = plat::Format("%d", m_owner->R2L_GetInt(stamp, idx)); return;
    case kTrigger: return;
    case kBoolean: out = m_owner->R2L_GetBoolean(stamp, idx) ? "True" : "False"; return;
    case kFloatArray:
      if (const CFloatArray* a = m_owner->R2L_GetFloatArray(stamp, idx)) {
        const std::string fmt = std::string(FloatFormat()) + "\r\n";
        for (float v : *a) out += plat::Format(fmt.c_str(), static_cast<double>(v));
      }
      return;
    case kIntArray:
      if (const CIntArray* a = m_owner->R2L_GetIntArray(stamp, idx)) {
        for (int32_t v : *a) out += plat::Format("%d\r\n", v);
      }
      return;
    case kStringArray:
      if (const CStringArray* a = m_owner->R2L_GetStringArray(stamp, idx)) {
        for (const std::string& v : *a) {
          out += v;
          out += "\r\n";
        }
      }
      return;
    default: m_owner->R2L_GetString(out, stamp, idx); return;
  }
}

// ---- CConnectorIn ----

CConnectorIn::CConnectorIn(CInst* owner, int index, int xOffset, int yOffset)
    : CConnectorBase(owner, index, xOffset, yOffset, true) {}

// Links are deleted while the connector is still whole: deleting a link calls back into this
// connector's own RemoveLink.
CConnectorIn::~CConnectorIn() { DeleteAllLinks(); }

CConnectorIn::LinkSums& CConnectorIn::Sums() {
  if (!m_sums) m_sums = std::make_unique<LinkSums>();
  return *m_sums;
}

bool CConnectorIn::MoveLink(int from, int to) {
  const int count = static_cast<int>(m_links.size());
  if (count == 0 || from < -1 || from > count || to < -1 || to > count) return false;
  if (from == -1) from = count - 1;
  if (to == -1) to = count;
  if (from == to) return true;
  if (from >= count) return false;
  CLink* link = m_links[static_cast<size_t>(from)];
  m_links.erase(m_links.begin() + from);
  if (to > from) --to;
  if (to > static_cast<int>(m_links.size())) to = static_cast<int>(m_links.size());
  m_links.insert(m_links.begin() + to, link);
  Renumber();
  return true;
}

void CConnectorIn::SuspendLinks() {
  // Suspending at the source leaves the link in this list.
  for (size_t i = 0; i < m_links.size(); ++i) m_links[i]->SuspendAtSource();
}

void CConnectorIn::ResumeLinks() {
  for (size_t i = 0; i < m_links.size(); ++i) m_links[i]->ResumeAtSource();
}

void CConnectorIn::OnLinksChanged() {
  if (!m_owner || !m_owner->GetSynth()) return;
  const auto idx = static_cast<int16_t>(m_index);
  if (!IsStreamType(m_type) && m_type != 20 && m_owner->TriggerInputOnLink(m_index) && !m_links.empty()) {
    L2R_TriggerId(NewEventStamp());
  }
  m_owner->OnInputLinksChanged(m_index);
  m_owner->L2R_ReLink(NewEventStamp(), idx);
}

int CConnectorIn::GetSourceType() const {
  if (m_links.empty()) return 0;
  return m_links[0]->GetSourceType();
}

void CConnectorIn::T_Event(CTimedEventBase* event) {
  if (m_owner) m_owner->T_Event(event, m_index);
}

// ---- CConnectorOut ----

CConnectorOut::CConnectorOut(CInst* owner, int index, int xOffset, int yOffset)
    : CConnectorBase(owner, index, xOffset, yOffset, false) {}

CConnectorOut::~CConnectorOut() {
  DeleteAllLinks();
  LeaveSoundProcess();
  delete m_streamConstant.exchange(nullptr);
}

void CConnectorOut::SuspendLinks() {
  // Suspending at the destination leaves the link in this list.
  for (size_t i = 0; i < m_links.size(); ++i) m_links[i]->SuspendAtDestination();
}

void CConnectorOut::ResumeLinks() {
  for (size_t i = 0; i < m_links.size(); ++i) m_links[i]->ResumeAtDestination();
}

void CConnectorOut::OnLinksChanged() {
  if (!m_owner) return;
  m_owner->OnOutputLinksChanged(m_index);
  CConnectorBase::L2R_ReLink(NewEventStamp());
}

