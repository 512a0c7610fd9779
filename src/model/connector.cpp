#include "model/connector.h"

#include <algorithm>

#include "engine/app_settings.h"
#include "engine/timed_event.h"
#include "model/engine_faces.h"
#include "model/inst.h"
#include "model/link.h"
#include "model/mouse_event.h"
#include "op_rules.h"
#include "platform/ansi.h"
#include "platform/crt.h"
#include "platform/engine_lock.h"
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

// Holds the owner's view mutex while several float-array links are summed.
// Engine lock before view mutex: the sources' list builds take the engine lock, so taking the
// view mutex first would order the two locks both ways.
class ViewMutexHold {
 public:
  explicit ViewMutexHold(CInst* owner) : m_owner(owner), m_engine(owner && owner->GetSynth()) {
    if (m_engine) LockEngine();
    if (m_owner) m_owner->LockViewMutex();
  }
  ~ViewMutexHold() {
    if (m_owner) m_owner->UnlockViewMutex();
    if (m_engine) UnlockEngine();
  }
  ViewMutexHold(const ViewMutexHold&) = delete;
  ViewMutexHold& operator=(const ViewMutexHold&) = delete;

 private:
  CInst* m_owner;
  bool m_engine;
};

// Window areas: the first area that belongs to the front panel last clicked, else the first
// area any link answers.
template <class Ask>
CSchematicControlArea* LastClickedPanelFirst(const std::vector<CLink*>& links, CInst* owner, Ask ask) {
  CSchematicControlArea* first = nullptr;
  CSchematicControlArea* own = nullptr;
  CSynth* synth = owner ? owner->GetSynth() : nullptr;
  for (size_t i = 0; i < links.size(); ++i) {
    CSchematicControlArea* area = ask(*links[i]);
    if (!area) continue;
    if (!first) first = area;
    CInstModuleGui* clicked = synth && g_controlAreaPanel ? EngineView().GetLastMouseModuleGui(synth) : nullptr;
    if (!own && clicked && g_controlAreaPanel(area) == clicked)
      own = area;
  }
  return own ? own : first;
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
// output side (CConnectorOut): the owner with the index. The roads of the other rules are
// written out below.

// ---- BEGIN generated: connector (tools/opsgen/opsgen.py from model/inst_ops.inc; do not edit) ----
// clang-format off
CSchematicControlArea* CConnectorBase::R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetWndArea(stamp, area, factor);
  return LastClickedPanelFirst(m_links, m_owner,
                               [&](auto& to) { return to.R2L_GetWndArea(stamp, area, factor); });
}

CSchematicControlArea* CConnectorOut::R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetWndArea(stamp, area, factor, index);
}

void CConnectorBase::R2L_CaptureMouse(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_CaptureMouse(stamp);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_CaptureMouse(stamp); },
                       [] {});
}

void CConnectorBase::R2L_ReleaseMouse(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_ReleaseMouse(stamp);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_ReleaseMouse(stamp); },
                       [] {});
}

void CConnectorOut::R2L_ReleaseMouse(int32_t stamp) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_ReleaseMouse(stamp, index);
}

bool CConnectorBase::R2L_GetBoolean(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetBoolean(stamp);
  return oprule::Any(m_links, oprule::Itself<CLink>,
                     [&](auto& to) { return to.R2L_GetBoolean(stamp); },
                     [&]() -> bool { return false; });
}

int32_t CConnectorBase::R2L_GetInt(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetInt(stamp);
  return oprule::Sum<uint32_t>(m_links, oprule::Itself<CLink>,
                               [&](auto& to) { return to.R2L_GetInt(stamp); });
}

float CConnectorBase::R2L_GetFloat(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetFloat(stamp);
  return oprule::Sum<float>(m_links, oprule::Itself<CLink>,
                            [&](auto& to) { return to.R2L_GetFloat(stamp); });
}

CRectF* CConnectorBase::R2L_GetArea(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetArea(stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_GetArea(stamp); },
                       [&]() -> CRectF* { return nullptr; });
}

CRectF* CConnectorOut::R2L_GetArea(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetArea(stamp, index);
}

Gdiplus::StringFormat* CConnectorBase::R2L_GetStringFormat(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetStringFormat(stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_GetStringFormat(stamp); },
                       [&]() -> Gdiplus::StringFormat* { return nullptr; });
}

Gdiplus::StringFormat* CConnectorOut::R2L_GetStringFormat(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetStringFormat(stamp, index);
}

CPointArray* CConnectorBase::R2L_GetPointArray(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetPointArray(stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_GetPointArray(stamp); },
                       [&]() -> CPointArray* { return nullptr; });
}

CPointArray* CConnectorOut::R2L_GetPointArray(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetPointArray(stamp, index);
}

uint32_t* CConnectorBase::R2L_GetColor(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetColor(stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_GetColor(stamp); },
                       [&]() -> uint32_t* { return nullptr; });
}

uint32_t* CConnectorOut::R2L_GetColor(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetColor(stamp, index);
}

Gdiplus::Pen* CConnectorBase::R2L_GetPen(int32_t stamp, float widthFactor) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetPen(stamp, widthFactor);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_GetPen(stamp, widthFactor); },
                       [&]() -> Gdiplus::Pen* { return nullptr; });
}

Gdiplus::Pen* CConnectorOut::R2L_GetPen(int32_t stamp, float widthFactor) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetPen(stamp, widthFactor, index);
}

Gdiplus::Font* CConnectorBase::R2L_GetFont(int32_t stamp, float sizeFactor) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetFont(stamp, sizeFactor);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_GetFont(stamp, sizeFactor); },
                       [&]() -> Gdiplus::Font* { return nullptr; });
}

Gdiplus::Font* CConnectorOut::R2L_GetFont(int32_t stamp, float sizeFactor) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetFont(stamp, sizeFactor, index);
}

Gdiplus::Bitmap* CConnectorBase::R2L_GetBitmap(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetBitmap(stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_GetBitmap(stamp); },
                       [&]() -> Gdiplus::Bitmap* { return nullptr; });
}

Gdiplus::Bitmap* CConnectorOut::R2L_GetBitmap(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetBitmap(stamp, index);
}

CFrame* CConnectorBase::R2L_GetFrame(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetFrame(stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_GetFrame(stamp); },
                       [&]() -> CFrame* { return nullptr; });
}

CFrame* CConnectorOut::R2L_GetFrame(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetFrame(stamp, index);
}

MemoryBlock* CConnectorBase::R2L_GetMem(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetMem(stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_GetMem(stamp); },
                       [&]() -> MemoryBlock* { return nullptr; });
}

MemoryBlock* CConnectorOut::R2L_GetMem(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetMem(stamp, index);
}

CIntArray* CConnectorBase::R2L_GetIntArray(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetIntArray(stamp);
  return oprule::MergedLists(m_links, oprule::Itself<CLink>,
                             [&](auto& to) { return to.R2L_GetIntArray(stamp); },
                             [&]() -> CIntArray* { return nullptr; },
                             [this]() -> auto& { return static_cast<CConnectorIn*>(this)->Sums().ints; },
                             oprule::HoldNothing);
}

CIntArray* CConnectorOut::R2L_GetIntArray(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetIntArray(stamp, index);
}

CFloatArray* CConnectorBase::R2L_GetFloatArray(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetFloatArray(stamp);
  return oprule::MergedLists(m_links, oprule::Itself<CLink>,
                             [&](auto& to) { return to.R2L_GetFloatArray(stamp); },
                             [&]() -> CFloatArray* { return nullptr; },
                             [this]() -> auto& { return static_cast<CConnectorIn*>(this)->Sums().floats; },
                             [this] { return ViewMutexHold(m_owner); });
}

CFloatArray* CConnectorOut::R2L_GetFloatArray(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetFloatArray(stamp, index);
}

CStringArray* CConnectorBase::R2L_GetStringArray(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetStringArray(stamp);
  return oprule::MergedLists(m_links, oprule::Itself<CLink>,
                             [&](auto& to) { return to.R2L_GetStringArray(stamp); },
                             [&]() -> CStringArray* { return nullptr; },
                             [this]() -> auto& { return static_cast<CConnectorIn*>(this)->Sums().strings; },
                             oprule::HoldNothing);
}

CStringArray* CConnectorOut::R2L_GetStringArray(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetStringArray(stamp, index);
}

CBitmapArray* CConnectorBase::R2L_GetBitmapArray(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetBitmapArray(stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_GetBitmapArray(stamp); },
                       [&]() -> CBitmapArray* { return nullptr; });
}

CBitmapArray* CConnectorOut::R2L_GetBitmapArray(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetBitmapArray(stamp, index);
}

CMemArray* CConnectorBase::R2L_GetMemArray(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetMemArray(stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_GetMemArray(stamp); },
                       [&]() -> CMemArray* { return nullptr; });
}

CMemArray* CConnectorOut::R2L_GetMemArray(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetMemArray(stamp, index);
}

float CConnectorBase::R2L_BusGetFloat(const std::string& name, int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusGetFloat(name, stamp);
  return oprule::Sum<float>(m_links, oprule::Itself<CLink>,
                            [&](auto& to) { return to.R2L_BusGetFloat(name, stamp); });
}

float CConnectorOut::R2L_BusGetFloat(const std::string& name, int32_t stamp) {
  if (!m_owner) return 0.0f;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_BusGetFloat(name, stamp, index);
}

int32_t CConnectorBase::R2L_BusGetInt(const std::string& name, int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusGetInt(name, stamp);
  return oprule::Sum<uint32_t>(m_links, oprule::Itself<CLink>,
                               [&](auto& to) { return to.R2L_BusGetInt(name, stamp); });
}

int32_t CConnectorOut::R2L_BusGetInt(const std::string& name, int32_t stamp) {
  if (!m_owner) return 0;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_BusGetInt(name, stamp, index);
}

void CConnectorOut::R2L_BusGetString(std::string& out, const std::string& name, int32_t stamp) {
  if (!m_owner) return out.clear();
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_BusGetString(out, name, stamp, index);
}

CRectF* CConnectorBase::R2L_BusGetArea(const std::string& name, int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusGetArea(name, stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_BusGetArea(name, stamp); },
                       [&]() -> CRectF* { return nullptr; });
}

CRectF* CConnectorOut::R2L_BusGetArea(const std::string& name, int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_BusGetArea(name, stamp, index);
}

uint32_t* CConnectorBase::R2L_BusGetColor(const std::string& name, int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusGetColor(name, stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_BusGetColor(name, stamp); },
                       [&]() -> uint32_t* { return nullptr; });
}

uint32_t* CConnectorOut::R2L_BusGetColor(const std::string& name, int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_BusGetColor(name, stamp, index);
}

Gdiplus::Pen* CConnectorBase::R2L_BusGetPen(const std::string& name, int32_t stamp, float widthFactor) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusGetPen(name, stamp, widthFactor);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_BusGetPen(name, stamp, widthFactor); },
                       [&]() -> Gdiplus::Pen* { return nullptr; });
}

Gdiplus::Pen* CConnectorOut::R2L_BusGetPen(const std::string& name, int32_t stamp, float widthFactor) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_BusGetPen(name, stamp, widthFactor, index);
}

CIntArray* CConnectorBase::R2L_BusGetIntArray(const std::string& name, int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusGetIntArray(name, stamp);
  return oprule::MergedLists(m_links, oprule::Itself<CLink>,
                             [&](auto& to) { return to.R2L_BusGetIntArray(name, stamp); },
                             [&]() -> CIntArray* { return nullptr; },
                             [this]() -> auto& { return static_cast<CConnectorIn*>(this)->Sums().ints; },
                             oprule::HoldNothing);
}

CIntArray* CConnectorOut::R2L_BusGetIntArray(const std::string& name, int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_BusGetIntArray(name, stamp, index);
}

CFloatArray* CConnectorBase::R2L_BusGetFloatArray(const std::string& name, int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusGetFloatArray(name, stamp);
  return oprule::MergedLists(m_links, oprule::Itself<CLink>,
                             [&](auto& to) { return to.R2L_BusGetFloatArray(name, stamp); },
                             [&]() -> CFloatArray* { return nullptr; },
                             [this]() -> auto& { return static_cast<CConnectorIn*>(this)->Sums().floats; },
                             oprule::HoldNothing);
}

CFloatArray* CConnectorOut::R2L_BusGetFloatArray(const std::string& name, int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_BusGetFloatArray(name, stamp, index);
}

CStringArray* CConnectorBase::R2L_BusGetStringArray(const std::string& name, int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusGetStringArray(name, stamp);
  return oprule::MergedLists(m_links, oprule::Itself<CLink>,
                             [&](auto& to) { return to.R2L_BusGetStringArray(name, stamp); },
                             [&]() -> CStringArray* { return nullptr; },
                             [this]() -> auto& { return static_cast<CConnectorIn*>(this)->Sums().strings; },
                             oprule::HoldNothing);
}

CStringArray* CConnectorOut::R2L_BusGetStringArray(const std::string& name, int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_BusGetStringArray(name, stamp, index);
}

CMousePositionInfo* CConnectorBase::L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_GetMousePositionInfo(stamp, point);
  return oprule::LastFirstNonNull(m_links, oprule::Itself<CLink>,
                                  [&](auto& to) { return to.L2R_GetMousePositionInfo(stamp, point); },
                                  [&]() -> CMousePositionInfo* { return nullptr; });
}

CMousePositionInfo* CConnectorIn::L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_GetMousePositionInfo(stamp, point, index);
}

CInstCustom* CConnectorBase::R2L_GetInstCustom(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetInstCustom(stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_GetInstCustom(stamp); },
                       [&]() -> CInstCustom* { return nullptr; });
}

CInstCustom* CConnectorOut::R2L_GetInstCustom(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetInstCustom(stamp, index);
}

void CConnectorBase::R2L_Invalidate(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_Invalidate(stamp);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_Invalidate(stamp); },
                       [] {});
}

void CConnectorOut::R2L_Invalidate(int32_t stamp) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_Invalidate(stamp, index);
}

void CConnectorBase::R2L_InvalidateArea(int32_t stamp, const CRectF& area) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_InvalidateArea(stamp, area);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_InvalidateArea(stamp, area); },
                       [] {});
}

void CConnectorOut::R2L_InvalidateArea(int32_t stamp, const CRectF& area) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_InvalidateArea(stamp, area, index);
}

void CConnectorBase::R2L_PresetFloatAutomation(int32_t parameter, float value) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_PresetFloatAutomation(parameter, value);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_PresetFloatAutomation(parameter, value); },
                       [] {});
}

void CConnectorOut::R2L_PresetFloatAutomation(int32_t parameter, float value) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_PresetFloatAutomation(parameter, value, index);
}

void CConnectorBase::R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_PresetFloatAutomationRecording(parameter, recording);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_PresetFloatAutomationRecording(parameter, recording); },
                       [] {});
}

void CConnectorOut::R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_PresetFloatAutomationRecording(parameter, recording, index);
}

void CConnectorBase::L2R_BusTriggerId(const std::string& name, int32_t stamp) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_BusTriggerId(name, stamp);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_BusTriggerId(name, stamp); },
                       [] {});
}

void CConnectorIn::L2R_BusTriggerId(const std::string& name, int32_t stamp) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_BusTriggerId(name, stamp, index);
}

void CConnectorBase::L2R_Midi(int32_t stamp, const MidiMessage& message) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_Midi(stamp, message);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_Midi(stamp, message); },
                       [] {});
}

void CConnectorIn::L2R_Midi(int32_t stamp, const MidiMessage& message) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_Midi(stamp, message, index);
}

void CConnectorBase::L2R_MidiAllNotesOff(int32_t stamp) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_MidiAllNotesOff(stamp);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_MidiAllNotesOff(stamp); },
                       [] {});
}

void CConnectorIn::L2R_MidiAllNotesOff(int32_t stamp) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_MidiAllNotesOff(stamp, index);
}

void CConnectorBase::L2R_GetGuiItems(int32_t stamp, CGuiItemList& items) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_GetGuiItems(stamp, items);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_GetGuiItems(stamp, items); },
                       [] {});
}

void CConnectorIn::L2R_GetGuiItems(int32_t stamp, CGuiItemList& items) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_GetGuiItems(stamp, items, index);
}

void CConnectorBase::L2R_GetPresetInsts(std::vector<CInst*>& list) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_GetPresetInsts(list);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_GetPresetInsts(list); },
                       [] {});
}

void CConnectorIn::L2R_GetPresetInsts(std::vector<CInst*>& list) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_GetPresetInsts(list, index);
}

void CConnectorBase::L2R_Mouse(int32_t stamp, CMouseEvent& event) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_Mouse(stamp, event);
  return oprule::BackwardsUntil(m_links, oprule::Itself<CLink>,
                                [&](auto& to) { return to.L2R_Mouse(stamp, event); },
                                [&] { return event.m_stop; },
                                [] {});
}

void CConnectorIn::L2R_Mouse(int32_t stamp, CMouseEvent& event) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_Mouse(stamp, event, index);
}

void CConnectorBase::L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, const CRectF* clip) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_Draw(stamp, g, x, y, scale, clip);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_Draw(stamp, g, x, y, scale, clip); },
                       [] {});
}

void CConnectorIn::L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, const CRectF* clip) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_Draw(stamp, g, x, y, scale, index, clip);
}

int32_t CConnectorBase::L2R_GetInputType(int32_t stamp) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_GetInputType(stamp);
  return oprule::TypeFirst(m_links, oprule::Itself<CLink>,
                           [&](auto& to) { return to.L2R_GetInputType(stamp); },
                           [&]() -> int32_t { return 0; });
}

void CConnectorBase::L2R_SetVstParameter(int32_t parameter, float value) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_SetVstParameter(parameter, value);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_SetVstParameter(parameter, value); },
                       [] {});
}

void CConnectorIn::L2R_SetVstParameter(int32_t parameter, float value) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_SetVstParameter(parameter, value, index);
}

void CConnectorBase::L2R_SetNProgs(int32_t count, bool clear) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_SetNProgs(count, clear);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_SetNProgs(count, clear); },
                       [] {});
}

void CConnectorIn::L2R_SetNProgs(int32_t count, bool clear) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_SetNProgs(count, index, clear);
}

void CConnectorBase::L2R_SetCurrentProg(int32_t program, bool forced) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_SetCurrentProg(program, forced);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_SetCurrentProg(program, forced); },
                       [] {});
}

void CConnectorIn::L2R_SetCurrentProg(int32_t program, bool forced) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_SetCurrentProg(program, index, forced);
}

void CConnectorBase::L2R_ClearCurrentProg(bool fire) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_ClearCurrentProg(fire);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_ClearCurrentProg(fire); },
                       [] {});
}

void CConnectorIn::L2R_ClearCurrentProg(bool fire) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_ClearCurrentProg(index, fire);
}

void CConnectorBase::L2R_SaveCurrentProg() {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_SaveCurrentProg();
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_SaveCurrentProg(); },
                       [] {});
}

void CConnectorIn::L2R_SaveCurrentProg() {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_SaveCurrentProg(index);
}

void CConnectorBase::L2R_SetLock(bool lock) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_SetLock(lock);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_SetLock(lock); },
                       [] {});
}

void CConnectorIn::L2R_SetLock(bool lock) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_SetLock(lock, index);
}

CParserRule* CConnectorBase::L2R_GetRule(int32_t stamp) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_GetRule(stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_GetRule(stamp); },
                       [&]() -> CParserRule* { return nullptr; });
}

CParserRule* CConnectorIn::L2R_GetRule(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_GetRule(stamp, index);
}

void CConnectorBase::L2R_StreamReLink(int32_t pass, bool flag) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_StreamReLink(pass, flag);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_StreamReLink(pass, flag); },
                       [] {});
}

void CConnectorIn::L2R_StreamReLink(int32_t pass, bool flag) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_StreamReLink(pass, flag, index);
}

void CConnectorBase::L2R_OffsetChange(int32_t stamp, CInst* origin) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_OffsetChange(stamp, origin);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_OffsetChange(stamp, origin); },
                       [] {});
}

void CConnectorIn::L2R_OffsetChange(int32_t stamp, CInst* origin) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_OffsetChange(stamp, origin, index);
}

void CConnectorBase::L2R_ReLink(int32_t stamp) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_ReLink(stamp);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_ReLink(stamp); },
                       [] {});
}

void CConnectorIn::L2R_ReLink(int32_t stamp) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_ReLink(stamp, index);
}

void CConnectorBase::L2R_BusReLink(const std::string& name, int32_t stamp) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_BusReLink(name, stamp);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_BusReLink(name, stamp); },
                       [] {});
}

void CConnectorIn::L2R_BusReLink(const std::string& name, int32_t stamp) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_BusReLink(name, stamp, index);
}

void CConnectorBase::L2R_BusOffsetChange(const std::string& name, int32_t stamp, CInst* origin) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_BusOffsetChange(name, stamp, origin);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_BusOffsetChange(name, stamp, origin); },
                       [] {});
}

void CConnectorIn::L2R_BusOffsetChange(const std::string& name, int32_t stamp, CInst* origin) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_BusOffsetChange(name, stamp, origin, index);
}

void CConnectorBase::R2L_SetInOutType(int32_t stamp, int32_t type) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_SetInOutType(stamp, type);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_SetInOutType(stamp, type); },
                       [] {});
}

void CConnectorBase::L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_GetWirelessOuts(stamp, list);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_GetWirelessOuts(stamp, list); },
                       [] {});
}

void CConnectorIn::L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_GetWirelessOuts(stamp, list, index);
}

CRectF* CConnectorBase::R2L_GetViewArea(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetViewArea(stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_GetViewArea(stamp); },
                       [&]() -> CRectF* { return nullptr; });
}

CRectF* CConnectorOut::R2L_GetViewArea(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetViewArea(stamp, index);
}

void CConnectorBase::L2R_ViewAreaChanged(int32_t stamp) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_ViewAreaChanged(stamp);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_ViewAreaChanged(stamp); },
                       [] {});
}

void CConnectorIn::L2R_ViewAreaChanged(int32_t stamp) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_ViewAreaChanged(stamp, index);
}

void CConnectorBase::R2L_BusSetInOutType(const std::string& name, int32_t stamp, int32_t type) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusSetInOutType(name, stamp, type);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_BusSetInOutType(name, stamp, type); },
                       [] {});
}

void CConnectorOut::R2L_BusSetInOutType(const std::string& name, int32_t stamp, int32_t type) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_BusSetInOutType(name, stamp, type, index);
}

float* CConnectorBase::R2L_GetColourMatrix(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetColourMatrix(stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_GetColourMatrix(stamp); },
                       [&]() -> float* { return nullptr; });
}

float* CConnectorOut::R2L_GetColourMatrix(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetColourMatrix(stamp, index);
}

float* CConnectorBase::R2L_BusGetColourMatrix(const std::string& name, int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusGetColourMatrix(name, stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_BusGetColourMatrix(name, stamp); },
                       [&]() -> float* { return nullptr; });
}

float* CConnectorOut::R2L_BusGetColourMatrix(const std::string& name, int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_BusGetColourMatrix(name, stamp, index);
}

void CConnectorBase::L2R_VoiceNew(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, CInst* owner) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_VoiceNew(stamp, voice, note, velocity, value, owner);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_VoiceNew(stamp, voice, note, velocity, value, owner); },
                       [] {});
}

void CConnectorIn::L2R_VoiceNew(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, CInst* owner) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_VoiceNew(stamp, voice, note, velocity, value, owner, index);
}

void CConnectorBase::L2R_VoiceAttack(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_VoiceAttack(stamp, voice, note, velocity, value);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_VoiceAttack(stamp, voice, note, velocity, value); },
                       [] {});
}

void CConnectorIn::L2R_VoiceAttack(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_VoiceAttack(stamp, voice, note, velocity, value, index);
}

void CConnectorBase::L2R_VoiceUpdate(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_VoiceUpdate(stamp, voice, note, velocity, value);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_VoiceUpdate(stamp, voice, note, velocity, value); },
                       [] {});
}

void CConnectorIn::L2R_VoiceUpdate(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_VoiceUpdate(stamp, voice, note, velocity, value, index);
}

void CConnectorBase::L2R_VoiceRelease(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_VoiceRelease(stamp, voice, note, velocity, value);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_VoiceRelease(stamp, voice, note, velocity, value); },
                       [] {});
}

void CConnectorIn::L2R_VoiceRelease(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_VoiceRelease(stamp, voice, note, velocity, value, index);
}

void CConnectorBase::R2L_BusGetNames(int32_t stamp, CStringArray& names) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusGetNames(stamp, names);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_BusGetNames(stamp, names); },
                       [] {});
}

void CConnectorOut::R2L_BusGetNames(int32_t stamp, CStringArray& names) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_BusGetNames(stamp, names, index);
}

int32_t CConnectorBase::L2R_BusGetInputType(const std::string& name, int32_t stamp) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_BusGetInputType(name, stamp);
  return oprule::TypeFirst(m_links, oprule::Itself<CLink>,
                           [&](auto& to) { return to.L2R_BusGetInputType(name, stamp); },
                           [&]() -> int32_t { return 0; });
}

int32_t CConnectorIn::L2R_BusGetInputType(const std::string& name, int32_t stamp) {
  if (!m_owner) return 0;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_BusGetInputType(name, stamp, index);
}

void CConnectorBase::L2R_PolyVoiceAssign(int32_t stamp, int32_t voice, float pitch, float second, int32_t value, uint8_t velocity, CInst* owner) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_PolyVoiceAssign(stamp, voice, pitch, second, value, velocity, owner);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_PolyVoiceAssign(stamp, voice, pitch, second, value, velocity, owner); },
                       [] {});
}

void CConnectorIn::L2R_PolyVoiceAssign(int32_t stamp, int32_t voice, float pitch, float second, int32_t value, uint8_t velocity, CInst* owner) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_PolyVoiceAssign(stamp, voice, pitch, second, value, velocity, owner, index);
}

void CConnectorBase::L2R_PolyVoiceEnd(int32_t stamp, int32_t voice) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_PolyVoiceEnd(stamp, voice);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_PolyVoiceEnd(stamp, voice); },
                       [] {});
}

void CConnectorIn::L2R_PolyVoiceEnd(int32_t stamp, int32_t voice) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_PolyVoiceEnd(stamp, voice, index);
}

void CConnectorBase::L2R_PolyVoiceStart(int32_t stamp, int32_t voice, float pitch, float second, int32_t value, uint8_t velocity) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_PolyVoiceStart(stamp, voice, pitch, second, value, velocity);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_PolyVoiceStart(stamp, voice, pitch, second, value, velocity); },
                       [] {});
}

void CConnectorIn::L2R_PolyVoiceStart(int32_t stamp, int32_t voice, float pitch, float second, int32_t value, uint8_t velocity) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_PolyVoiceStart(stamp, voice, pitch, second, value, velocity, index);
}

void CConnectorBase::L2R_PolyVoiceRetrigger(int32_t stamp, int32_t voice, float pitch, float second, int32_t value, uint8_t velocity) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_PolyVoiceRetrigger(stamp, voice, pitch, second, value, velocity);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_PolyVoiceRetrigger(stamp, voice, pitch, second, value, velocity); },
                       [] {});
}

void CConnectorIn::L2R_PolyVoiceRetrigger(int32_t stamp, int32_t voice, float pitch, float second, int32_t value, uint8_t velocity) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_PolyVoiceRetrigger(stamp, voice, pitch, second, value, velocity, index);
}

CInstModuleGui* CConnectorBase::R2L_GetModuleGui(int32_t stamp) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_GetModuleGui(stamp);
  return oprule::First(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_GetModuleGui(stamp); },
                       [&]() -> CInstModuleGui* { return nullptr; });
}

CInstModuleGui* CConnectorOut::R2L_GetModuleGui(int32_t stamp) {
  if (!m_owner) return nullptr;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->R2L_GetModuleGui(stamp, index);
}

bool CConnectorBase::L2R_StreamIsActive(int32_t pass) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_StreamIsActive(pass);
  return oprule::Any(m_links, oprule::Itself<CLink>,
                     [&](auto& to) { return to.L2R_StreamIsActive(pass); },
                     [&]() -> bool { return false; });
}

bool CConnectorIn::L2R_StreamIsActive(int32_t pass) {
  if (!m_owner) return false;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_StreamIsActive(pass, index);
}

void CConnectorBase::L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_GetPolyStreamEndPoints(stamp, list);
  if (!(IsStreamType(m_type))) return;
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_GetPolyStreamEndPoints(stamp, list); },
                       [] {});
}

void CConnectorBase::L2R_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list) {
  if (m_isInput) return static_cast<CConnectorIn*>(this)->L2R_BusGetPolyStreamEndPoints(name, stamp, list);
  if (!(m_type == kBus)) return;
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.L2R_BusGetPolyStreamEndPoints(name, stamp, list); },
                       [] {});
}

void CConnectorIn::L2R_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list) {
  if (!m_owner) return;
  const auto index = static_cast<int16_t>(m_index);
  return m_owner->L2R_BusGetPolyStreamEndPoints(name, stamp, list, index);
}

void CConnectorBase::R2L_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list) {
  if (!m_isInput) return static_cast<CConnectorOut*>(this)->R2L_BusGetPolyStreamEndPoints(name, stamp, list);
  return oprule::Every(m_links, oprule::Itself<CLink>,
                       [&](auto& to) { return to.R2L_BusGetPolyStreamEndPoints(name, stamp, list); },
                       [] {});
}
// clang-format on
// ---- END generated: connector ----

// ---- the hand-written roads ----

// The main push.
void CConnectorBase::L2R_TriggerId(int32_t stamp) {
  if (m_isInput) {
    static_cast<CConnectorIn*>(this)->L2R_TriggerId(stamp);
    return;
  }
  ++m_activity;
  CSynth* synth = (m_links.size() > 1 && m_owner) ? m_owner->GetSynth() : nullptr;
  if (synth) EngineObjects().RaiseFanOut(synth);
  // A component reached from here may delete this output's component: the walk then stops.
  CDeletionScope alive(m_deletionWatch);
  for (size_t i = 0; i < m_links.size(); ++i) {
    m_links[i]->L2R_TriggerId(stamp);
    if (alive.Deleted()) break;
  }
  if (synth) EngineObjects().LowerFanOut(synth);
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

