/*
 * Implements the front panel of a module, which sits between an enclosing view (input 0) and the
 * components below it (output 0). Draw, mouse, item and wireless queries go down output 0 moved
 * into panel coordinates by subtracting the panel position, and m_lastStamp makes most of them act
 * once per stamp. Invalidation, mouse capture and window-area requests go up input 0 moved back by
 * adding the panel position. SetInnerRect, ClampInnerRect, UpdateEdgeFlags and ApplyAnchors keep
 * the inner rectangle and its edge flags consistent with the box size and margin. SetPanelRect and
 * L2R_ViewAreaChanged resize the panel from the stored anchors and parent offsets, and LoadData
 * and SaveData keep the same fields in the archive.
 */
#include "gui/module_gui.h"

#include <algorithm>
#include <cmath>

#include "engine/synth.h"
#include "model/connector.h"
#include "model/link.h"
#include "model/deprecated.h"
#include "model/factory.h"
#include "model/module.h"
#include "model/mouse_event.h"
#include "model/wireless.h"
#include "platform/archive.h"
#include "platform/gdiplus.h"

namespace {

// An area at most this wide or high is empty (2^-23).
constexpr float kEmptyExtent = 1.1920929e-7f;
// Both flags use bit 0x10, but in different archive bytes: the anchor byte and the edge byte.
constexpr uint8_t kOffsetsFollow = 0x10;
constexpr uint8_t kNoMargin = 0x10;
// Archives older than this store the box size as two int32 values and carry no anchor byte or
// offsets.
constexpr int32_t kFloatBoxSizeVersion = 155;

// Both properties-panel type ids count as wide when the default box size is chosen.
bool IsWideType(int typeId) {
  return typeId == CInstModuleGui::kPropertiesPanel || typeId == CInstModuleGuiSupersed::kPropertiesPanel;
}

// Round half to even, as the box grid wants it.
float RoundToGrid(float v) {
  // Ties round to the nearest even number: 2.5 gives 2, 3.5 gives 4, and 1.4 gives 1.
  const float r = std::round(v);
  if (std::fabs(v - std::trunc(v)) == 0.5f) return 2.0f * std::round(v / 2.0f);
  return r;
}

}  // namespace

// ---- construction ----

CInstModuleGui::CInstModuleGui(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool join)
    : CInst(typeId, engine, parent, x, y),
      m_boxWidth(IsWideType(typeId) ? 20.0f : 6.0f),
      m_boxHeight(IsWideType(typeId) ? 8.0f : 3.0f) {
  // The default box is 20 x 8 for a properties panel and 6 x 3 otherwise.
  SetPosition(x, y);
  if (join) JoinModule();
}

CInstModuleGui::~CInstModuleGui() {
  // The engine keeps no pointer to a panel that is gone.
  if (CSynth* s = GetSynth(); s && s->GetLastMouseModuleGui() == this) s->SetLastMouseModuleGui(nullptr);
  LeaveModule();
}

void CInstModuleGui::JoinModule() {
  // m_joined stops a second registration; a proxy's panel and a panel without a parent never join.
  if (m_joined || m_proxy || !m_parent) return;
  m_joined = true;
  m_parent->SetModuleGui(this);
}

void CInstModuleGui::LeaveModule() {
  if (!m_joined || !m_parent) return;
  m_joined = false;
  m_parent->RemoveModuleGui(this);
}

void CInstModuleGui::RemoveFromSchematic() {
  // The base removal runs first, then the panel leaves the module's list.
  CInst::RemoveFromSchematic();
  LeaveModule();
}

void CInstModuleGui::InsertIntoSchematic() {
  CInst::InsertIntoSchematic();
  JoinModule();
}

// ---- variant, margin, mouse ----

bool CInstModuleGui::IsWideVariant() { return GetTypeId() == kPropertiesPanel; }

bool CInstModuleGui::IsMouseEnabled() {
  const int i = MouseInputIndex();
  // A missing index or an unlinked input yields m_mouseMovesDefault instead of reading the input.
  if (i < 0 || static_cast<size_t>(i) >= m_inputs.size()) return m_mouseMovesDefault;
  CConnectorIn* in = m_inputs[static_cast<size_t>(i)];
  if (!in->IsLinked()) return m_mouseMovesDefault;
  return in->R2L_GetBoolean(NewEventStamp());
}

bool CInstModuleGui::HasMargin() {
  // The wide variant always has a margin. Otherwise a missing no-margin input means a margin, and
  // a linked or unlinked input is read as is.
  if (IsWideVariant()) return true;
  const int i = NoMarginInputIndex();
  if (i < 0 || static_cast<size_t>(i) >= m_inputs.size()) return true;
  return !m_inputs[static_cast<size_t>(i)]->R2L_GetBoolean(NewEventStamp());
}

bool CInstModuleGui::IsViewUnlinked() { return m_outputs.empty() || !m_outputs[0]->IsLinked(); }

bool CInstModuleGui::IsViewRefreshOn() {
  // The engine refreshes views except while a plug-in instance loads its schematic.
  CSynth* s = GetSynth();
  return s && !s->IsPluginLoading();
}

// ---- down the View chain ----

bool CInstModuleGui::CollectGuiItems(CGuiItemList& items) {
  if (GetSynth() && !m_outputs.empty()) m_outputs[0]->L2R_GetGuiItems(NewEventStamp(), items);
  // The result reports any items in the list, including items that were already there.
  return !items.IsEmpty();
}

bool CInstModuleGui::FindWirelessOut(std::vector<CInstWirelessIn*>& receivers, CInstWirelessOut*& sender) {
  if (GetSynth() && !m_outputs.empty()) {
    std::vector<CInstWirelessOut*> senders;
    m_outputs[0]->L2R_GetWirelessOuts(NewEventStamp(), senders);
    // A sender is reported only when exactly one is found; otherwise sender is left untouched and
    // no receivers are collected.
    if (senders.size() == 1) {
      sender = senders[0];
      sender->CollectReceivers(receivers);
    }
  }
  return !receivers.empty();
}

CMousePositionInfo* CInstModuleGui::GetMousePositionInfo(const CPointF& point) {
  // The point goes down unchanged, with no visibility or stamp check.
  return m_outputs.empty() ? nullptr : m_outputs[0]->L2R_GetMousePositionInfo(NewEventStamp(), point);
}

CMousePositionInfo* CInstModuleGui::L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point, int16_t index) {
  if (index != 0 || !m_visible || !IsNewEventStamp(stamp, m_lastStamp) || m_outputs.empty()) return nullptr;
  const CPointF p{point.x - m_panelX, point.y - m_panelY};
  // The right and bottom edges count as inside here. For example, a panel at (10,10) with an inner
  // size of 20 x 10 accepts (30,20), which becomes (20,10).
  if (p.x < 0 || p.y < 0 || p.x > m_inner.w || p.y > m_inner.h) return nullptr;
  return m_outputs[0]->L2R_GetMousePositionInfo(stamp, p);
}

void CInstModuleGui::L2R_GetGuiItems(int32_t stamp, CGuiItemList& items, int16_t index) {
  // The stamp is taken before visibility is checked; the panel lists itself, not its children.
  if (index != 0 || !IsNewEventStamp(stamp, m_lastStamp)) return;
  if (m_visible) items.Append(this);
}

void CInstModuleGui::L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list, int16_t index) {
  if (index != 0 || !IsNewEventStamp(stamp, m_lastStamp) || m_outputs.empty()) return;
  m_outputs[0]->L2R_GetWirelessOuts(stamp, list);
}

// ---- drawing ----

void CInstModuleGui::L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float ox, float oy, float s, int16_t index,
                              const CRectF* clip) {
  if (index != 0 || !m_visible || !g || m_outputs.empty()) return;
  // With an engine a repeated stamp draws nothing; without one the stamp is only recorded and
  // every call draws.
  if (GetSynth() ? !IsNewEventStamp(stamp, m_lastStamp) : false) return;
  if (!GetSynth()) m_lastStamp = stamp;
  const CRectF p = m_parent ? CRectF{m_panelX * s, m_panelY * s, m_inner.w * s, m_inner.h * s} : CRectF{};
  CRectF in = p;
  if (clip) {
    // For example, at scale 8 a panel at (2,3) with an inner size of 10 x 5 covers (16,24,80,40),
    // and a clip of (0,0,100,100) leaves that rectangle whole.
    const float left = std::max(clip->x, p.x), top = std::max(clip->y, p.y);
    const float right = std::min(clip->x + clip->w, p.x + p.w), bottom = std::min(clip->y + clip->h, p.y + p.h);
    in = CRectF{left, top, right - left, bottom - top};
    // NaN sizes fail the test too.
    if (!(in.w > kEmptyExtent) || !(in.h > kEmptyExtent)) return;
  }
  // Off scale 8 the clip grows by one pixel on each side; every scale adds one more pixel to the
  // width and height.
  const float e = s == 8.0f ? 0.0f : 1.0f;
  Gdiplus::Region saved;
  g->GetClip(&saved);
  g->IntersectClip(Gdiplus::RectF(in.x - ox - e, in.y - oy - e, in.w + 2 * e + 1, in.h + 2 * e + 1));
  // The children get their origin and clip relative to the panel's top-left corner.
  const CRectF childClip{in.x - p.x, in.y - p.y, in.w, in.h};
  m_outputs[0]->L2R_Draw(stamp, g, ox - p.x, oy - p.y, s, &childClip);
  g->SetClip(&saved);
}

// ---- mouse ----

CLink* CInstModuleGui::GetCaptureLink() {
  // A capture link that is no longer among output 0's links, or any link once there are no
  // outputs, is forgotten.
  if (!m_captureLink) return nullptr;
  if (m_outputs.empty()) {
    m_captureLink = nullptr;
    return nullptr;
  }
  const auto& links = m_outputs[0]->GetLinks();
  if (std::find(links.begin(), links.end(), m_captureLink) == links.end()) m_captureLink = nullptr;
  return m_captureLink;
}

void CInstModuleGui::OnOutputLinksChanged(int32_t index) {
  CInst::OnOutputLinksChanged(index);
  // Re-checking after output 0's links change clears a capture link that has left it.
  if (index == 0) GetCaptureLink();
}

void CInstModuleGui::L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) {
  if (index != 0 || !m_visible || m_outputs.empty()) return;
  if (!IsNewEventStamp(stamp, m_lastStamp)) return;
  const int kind = event.m_kind;
  if (kind < 0 || kind >= kMouseEventKindCount) return;
  CMousePointScope restore(event);
  event.m_point.x -= m_panelX;
  event.m_point.y -= m_panelY;
  switch (kind) {
    // Captured kinds reach only the capture link and never output 0; without a capture link they
    // are dropped.
    case kMouseLeftUpEndingCapture:
    case kMouseCapturedMove:
      if (CLink* link = GetCaptureLink()) link->L2R_Mouse(stamp, event);
      return;
    case kMouseMove:
      if (!IsMouseEnabled()) return;
      break;
    case kMouseDragOver:
    case kMouseDragLeave:
      break;
    default: {
      // Here the right and bottom edges lie outside: with width 20, x = 20 is rejected.
      const CPointF& q = event.m_point;
      if (!(q.x >= 0 && q.y >= 0 && q.x < m_inner.w && q.y < m_inner.h)) return;
    }
  }
  m_outputs[0]->L2R_Mouse(stamp, event);
}

void CInstModuleGui::R2L_CaptureMouse(int32_t stamp, CLink* link, int16_t index) {
  if (index != 0) return;
  // The link is kept so captured events can bypass output 0, and the capture request goes up
  // without the link.
  m_captureLink = link;
  if (!m_inputs.empty()) m_inputs[0]->R2L_CaptureMouse(stamp);
}

void CInstModuleGui::R2L_ReleaseMouse(int32_t stamp, int16_t index) {
  if (index != 0) return;
  m_captureLink = nullptr;
  if (!m_inputs.empty()) m_inputs[0]->R2L_ReleaseMouse(stamp);
}

// ---- redraw requests ----

void CInstModuleGui::R2L_Invalidate(int32_t stamp, int16_t index) {
  // The whole inner size, measured from the panel origin.
  R2L_InvalidateArea(stamp, CRectF{0.0f, 0.0f, m_inner.w, m_inner.h}, index);
}

void CInstModuleGui::R2L_InvalidateArea(int32_t stamp, const CRectF& area, int16_t) {
  CSynth* s = GetSynth();
  // Requests without an engine, or with a size at most 2^-23 or NaN, are dropped.
  if (!s || !(area.w > kEmptyExtent) || !(area.h > kEmptyExtent)) return;
  if (m_visible && !m_inputs.empty())
    m_inputs[0]->R2L_InvalidateArea(stamp, CRectF{area.x + m_panelX, area.y + m_panelY, area.w, area.h});
  // A dirty rectangle of the box is added only with a run-time window and a parent, outside
  // suspension, when the window shows the module's parent and this panel is the module's front
  // panel.
  if (!s->GetRuntimeWindow() || !m_parent || s->IsSuspended()) return;
  if (m_parent->GetParent() != s->GetShownModule() || m_parent->GetFrontPanelGui() != this) return;
  // The box shows the panel at its panel position (see OnSchematicMouse).
  s->AddDirtyRect(m_parent, CRectF{area.x + m_panelX, area.y + m_panelY, area.w, area.h}, 1);
}

CSchematicControlArea* CInstModuleGui::R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor, int16_t) {
  CSynth* s = GetSynth();
  if (!s) return nullptr;
  // The engine's current panel skips the enclosing panels. Any other panel asks input 0 first and
  // computes the area itself only when that gives null.
  if (s->GetLastMouseModuleGui() != this && !m_inputs.empty()) {
    const CRectF moved{area.x + m_panelX, area.y + m_panelY, area.w, area.h};
    if (CSchematicControlArea* outer = m_inputs[0]->R2L_GetWndArea(stamp, moved, factor)) return outer;
  }
  IRuntimeWindow* window = s->GetRuntimeWindow();
  CInstCustom* shown = s->GetShownModule();
  if (!window || !m_parent || !shown || m_parent->GetParent() != shown) return nullptr;
  const float z = shown->GetZoom();
  const float x = static_cast<float>(m_parent->GetX()) + area.x + m_panelX;
  const float y = static_cast<float>(m_parent->GetY()) + area.y + m_panelY;
  // For example, a module at (4,6), a panel position of (1,1), an area of (2,0,3,2), zoom 10 and
  // view offset (0,0) give (70,70,30,20). The same m_wndArea member is reused by every call.
  m_wndArea.SetRect(CRectF{x * z - shown->GetViewX(), y * z - shown->GetViewY(), area.w * z, area.h * z});
  m_wndArea.SetFactor(factor);
  // The window is null when the run-time window does not derive from ISchematicControlParent.
  m_wndArea.SetWindow(dynamic_cast<ISchematicControlParent*>(window));
  return &m_wndArea;
}

CRectF* CInstModuleGui::R2L_GetViewArea(int32_t, int16_t) {
  m_viewArea = CRectF{m_panelX, m_panelY, m_inner.w, m_inner.h};
  return &m_viewArea;
}

CInstModuleGui* CInstModuleGui::R2L_GetModuleGui(int32_t, int16_t) { return this; }

void CInstModuleGui::OnSchematicMouse(CMouseEvent& event) {
  // The panel becomes current even for events that are then ignored.
  if (CSynth* s = GetSynth()) s->SetLastMouseModuleGui(this);
  if (event.m_kind < 0 || event.m_kind >= kMouseEventKindCount) return;
  if (event.m_kind == kMouseMove && !IsMouseEnabled()) return;
  if (m_outputs.empty()) return;
  CMousePointScope restore(event);
  const float mx = m_parent ? static_cast<float>(m_parent->GetX()) : 0.0f;
  const float my = m_parent ? static_cast<float>(m_parent->GetY()) : 0.0f;
  // The box draws the panel, and the cursor query looks for items, at the module's position
  // plus the panel position (GetPanelRect), so the mouse measures from that corner too; the
  // inner rectangle gives the panel its size and keeps it within the box margins.
  event.m_point.x -= mx + m_panelX;
  event.m_point.y -= my + m_panelY;
  m_outputs[0]->L2R_Mouse(NewEventStamp(), event);
}

bool CInstModuleGui::ContainsPoint(float x, float y) {
  // The inner rectangle's own x and y are used, with the right and bottom edges outside.
  return x >= m_inner.x && x < m_inner.x + m_inner.w && y >= m_inner.y && y < m_inner.y + m_inner.h;
}

// ---- box geometry ----

CRectF CInstModuleGui::GetPanelRect() {
  if (!m_parent) return CRectF{};
  return CRectF{m_panelX, m_panelY, m_inner.w, m_inner.h};
}

CInstModuleGui::Home CInstModuleGui::GetHome() {
  // With a margin the home spans 1 to width - 3 and 1 to height - 1; without one, -1 to width - 1
  // and 0 to height. A 6 x 3 box with a margin gives (1,1,3,2).
  if (HasMargin()) return Home{1.0f, 1.0f, m_boxWidth - 3.0f, m_boxHeight - 1.0f};
  return Home{-1.0f, 0.0f, m_boxWidth - 1.0f, m_boxHeight};
}

void CInstModuleGui::ClampInnerRect() {
  const Home h = GetHome();
  CRectF& r = m_inner;
  if (r.x < h.left) {
    r.w -= h.left - r.x;
    r.x = h.left;
  }
  if (r.y < h.top) {
    r.h -= h.top - r.y;
    r.y = h.top;
  }
  r.x = std::min(r.x, h.right - r.w);
  r.y = std::min(r.y, h.bottom - r.h);
  // Neither size goes below 1, even when the home space is smaller than that.
  r.w = std::max(std::min(r.w, h.right - r.x), 1.0f);
  r.h = std::max(std::min(r.h, h.bottom - r.y), 1.0f);
}

void CInstModuleGui::UpdateEdgeFlags() {
  const Home h = GetHome();
  const CRectF& r = m_inner;
  uint8_t f = 0;
  // Exact float comparisons, so a side counts as home only when it lies exactly on it.
  if (r.x == h.left) f |= kLeft;
  if (r.y == h.top) f |= kTop;
  if (r.x + r.w == h.right) f |= kRight;
  if (r.y + r.h == h.bottom) f |= kBottom;
  m_edgeFlags = f;
}

void CInstModuleGui::SetInnerRect(const CRectF& rect, bool announce) {
  m_inner = CRectF{RoundToGrid(rect.x), RoundToGrid(rect.y), RoundToGrid(rect.w), RoundToGrid(rect.h)};
  // One pass can leave the rectangle outside on the far side after moving it in on the near
  // side; the second pass settles it.
  ClampInnerRect();
  // For example, with home 1 to 3, x 0 and width 4: the first pass gives x 0 and width 3, and the
  // second gives x 1 and width 2.
  ClampInnerRect();
  // Without announce the edge flags keep their earlier values.
  if (!announce) return;
  UpdateEdgeFlags();
  // Nothing is announced without an engine or while a plug-in instance loads.
  if (IsViewRefreshOn()) AnnounceViewAreaChanged();
}

void CInstModuleGui::ApplyAnchors() {
  // While held, the anchors leave the rectangle alone.
  if (m_hold) return;
  const bool margin = HasMargin();
  // A right edge flag stretches the width to reach home right: a 10-wide box with a margin and x 1
  // gives width 6.
  if (m_edgeFlags & kRight) m_inner.w = m_boxWidth - m_inner.x - (margin ? 3.0f : 1.0f);
  if (m_edgeFlags & kBottom) m_inner.h = m_boxHeight - m_inner.y - (margin ? 1.0f : 0.0f);
  ClampInnerRect();
  if (IsViewRefreshOn()) AnnounceViewAreaChanged();
}

void CInstModuleGui::AnnounceViewAreaChanged() {
  if (!m_outputs.empty()) m_outputs[0]->L2R_ViewAreaChanged(NewEventStamp());
}

namespace {

// A size at least 1 and finite; a position finite.
float SaneSize(float v) {
  constexpr float kLimit = 1 << 20;
  // NaN or anything below 1 gives 1 (0.3 gives 1), and the value is capped at 2^20, so infinity
  // gives 2^20.
  return v >= 1.0f ? std::min(v, kLimit) : 1.0f;
}
float SanePosition(float v) {
  constexpr float kLimit = 1 << 20;
  // NaN fails v == v and becomes 0; other values are clamped to plus or minus 2^20.
  return v == v ? std::clamp(v, -kLimit, kLimit) : 0.0f;
}

}  // namespace

void CInstModuleGui::SetPanelRect(bool storeOffsets, const CRectF& rect) {
  m_panelX = SanePosition(rect.x);
  m_panelY = SanePosition(rect.y);
  m_inner.w = SaneSize(rect.w);
  m_inner.h = SaneSize(rect.h);
  const bool margin = HasMargin();
  // The inner x and y stay; the box wraps them with the margin. With a margin, inner x 1 and width
  // 10 give a box width of 14.
  m_boxWidth = m_inner.x + m_inner.w + (margin ? 3.0f : 1.0f);
  m_boxHeight = m_inner.y + m_inner.h + (margin ? 1.0f : 0.0f);
  // Clearing the flags means ApplyAnchors only clamps and announces, without stretching; the flags
  // are then recomputed.
  m_edgeFlags = 0;
  if (m_parent && m_parent->GetFrontPanelGui() == this) {
    m_parent->RefreshPanelAndConnectors();
  } else {
    ApplyAnchors();
  }
  UpdateEdgeFlags();
  // Either the offsets are stored or the engine is told of the resize, never both.
  if (storeOffsets) {
    StoreParentOffsets();
  } else if (CSynth* s = GetSynth()) {
    s->OnModuleGuiResized(this);
  }
}

void CInstModuleGui::SetAnchorFlag(bool storeOffsets, uint8_t bit, bool on) {
  if (on) {
    // Only the four edge bits can be set.
    m_anchorFlags = static_cast<uint8_t>((m_anchorFlags | bit) & kAllEdges);
  } else {
    m_anchorFlags = static_cast<uint8_t>(m_anchorFlags & ~bit);
  }
  if (storeOffsets) StoreParentOffsets();
}

void CInstModuleGui::StoreParentOffsets() {
  // Cleared first, so without a view there are no offsets and L2R_ViewAreaChanged does nothing.
  m_parentOffsets.reset();
  if (m_inputs.empty()) return;
  const CRectF* v = m_inputs[0]->R2L_GetViewArea(NewEventStamp());
  if (!v) return;
  // For example, panel x 90 in a view 100 wide stores an x offset of -10.
  m_parentOffsets = std::make_unique<CRectF>(CRectF{m_panelX - v->w, m_panelY - v->h, m_inner.w, m_inner.h});
}

void CInstModuleGui::L2R_ViewAreaChanged(int32_t, int16_t index) {
  if (index != 0 || !m_parentOffsets || m_inputs.empty()) return;
  const CRectF* view = m_inputs[0]->R2L_GetViewArea(NewEventStamp());
  if (!view) return;
  const CRectF o = *m_parentOffsets;
  const CRectF v = *view;
  float x = m_panelX, y = m_panelY, w = m_inner.w, h = m_inner.h;
  // One axis: the near bit keeps the far side, the far bit follows the enclosing far edge.
  auto follow = [](bool nearBit, bool farBit, float& pos, float& size, float extent, float offset, float offsetSize) {
    // With both bits the panel moves and keeps its distance from the far edge: an offset of -10 in
    // a view grown to 150 puts it at 140.
    if (nearBit && farBit) {
      pos = extent + offset;
    } else if (nearBit) {
      // With only the near bit the right side stays and the left side moves to extent + offset.
      const float right = pos + size;
      size = std::max(right - (extent + offset), 1.0f);
      pos = right - size;
    } else if (farBit) {
      // With only the far bit the right side follows the view. For example, offset -10 with width
      // 20, a view 120 wide and pos 90 give size 40.
      size = std::max(offsetSize + offset + extent - pos, 1.0f);
    }
  };
  follow(HasAnchor(kLeft), HasAnchor(kRight), x, w, v.w, o.x, o.w);
  follow(HasAnchor(kTop), HasAnchor(kBottom), y, h, v.h, o.y, o.h);
  // Only an actual change resizes, and that resize reports to the engine instead of storing
  // offsets.
  if (x != m_panelX || y != m_panelY || w != m_inner.w || h != m_inner.h) SetPanelRect(false, CRectF{x, y, w, h});
}

// ---- saved data ----

void CInstModuleGui::LoadData(CArchive& ar, int32_t version) {
  ar >> m_panelX >> m_panelY;
  if (version < kFloatBoxSizeVersion) {
    int32_t w, h;
    ar >> w >> h;
    m_boxWidth = static_cast<float>(w);
    m_boxHeight = static_cast<float>(h);
  } else {
    ar >> m_boxWidth >> m_boxHeight;
    uint8_t anchors;
    ar >> anchors;
    m_anchorFlags = anchors & kAllEdges;
    if (anchors & kOffsetsFollow) {
      auto offsets = std::make_unique<CRectF>();
      ar >> offsets->x >> offsets->y >> offsets->w >> offsets->h;
      m_parentOffsets = std::move(offsets);
    } else {
      m_parentOffsets.reset();
    }
  }
  uint8_t edges;
  ar >> edges;
  m_edgeFlags = edges & kAllEdges;
  // The inner rectangle is stored only when some edge flag is clear; otherwise it is rebuilt from
  // the box size.
  if (m_edgeFlags != kAllEdges) {
    ar >> m_inner.x >> m_inner.y >> m_inner.w >> m_inner.h;
  } else if (edges & kNoMargin) {
    m_inner = CRectF{-1.0f, 0.0f, m_boxWidth - 2.0f, m_boxHeight};
  } else {
    m_inner.w = m_boxWidth - 4.0f;
    m_inner.h = m_boxHeight - 2.0f;
  }
  uint8_t visible;
  ar >> visible;
  m_visible = visible != 0;
}

void CInstModuleGui::SaveData(CArchive& ar) {
  // Always written in the newer float layout, in the order LoadData reads it.
  ar << m_panelX << m_panelY << m_boxWidth << m_boxHeight;
  ar << static_cast<uint8_t>(m_anchorFlags | (m_parentOffsets ? kOffsetsFollow : 0));
  if (m_parentOffsets) ar << m_parentOffsets->x << m_parentOffsets->y << m_parentOffsets->w << m_parentOffsets->h;
  // The no-margin bit rides in the edge byte, so LoadData can rebuild an all-edges rectangle.
  ar << static_cast<uint8_t>(m_edgeFlags | (HasMargin() ? 0 : kNoMargin));
  if (m_edgeFlags != kAllEdges) ar << m_inner.x << m_inner.y << m_inner.w << m_inner.h;
  ar << static_cast<uint8_t>(m_visible ? 1 : 0);
}

// ---- the superseded panel ----

CInstModuleGuiSupersed::CInstModuleGuiSupersed(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstModuleGui(typeId, engine, parent, x, y, false) {
  // Joining after the base constructor lets the module see the object as the superseded class,
  // since during base construction virtual calls resolve to the base.
  JoinModule();
}

bool CInstModuleGuiSupersed::IsWideVariant() { return GetTypeId() == kPropertiesPanel; }

// The superseded properties panel reads mouse moves on input 3 and the front panel on input 4.
// Only the front panel has a no-margin input, on 3.
int CInstModuleGuiSupersed::MouseInputIndex() const { return GetTypeId() == kPropertiesPanel ? 3 : 4; }
int CInstModuleGuiSupersed::NoMarginInputIndex() const { return GetTypeId() == kPropertiesPanel ? -1 : 3; }

void CInstModuleGuiSupersed::L2R_TriggerId(int32_t stamp, int16_t index) {
  // Only inputs 1 and 2 act, and they only set the position, with no clamping or invalidation.
  if ((index != 1 && index != 2) || static_cast<size_t>(index) >= m_inputs.size()) return;
  const float v = m_inputs[static_cast<size_t>(index)]->R2L_GetFloat(stamp);
  if (index == 1) {
    SetPanelPosition(v, GetPanelY());
  } else {
    SetPanelPosition(GetPanelX(), v);
  }
}

float CInstModuleGuiSupersed::R2L_GetFloat(int32_t, int16_t index) {
  if (index == 1) return GetInnerRect().w;
  if (index == 2) return GetInnerRect().h;
  return 0.0f;
}

void CInstModuleGuiSupersed::AnnounceViewAreaChanged() {
  CInstModuleGui::AnnounceViewAreaChanged();
  // After the base announcement, the size outputs 1 and 2 are triggered too.
  for (size_t i = 1; i <= 2 && i < m_outputs.size(); ++i) m_outputs[i]->L2R_TriggerId(NewEventStamp());
}

// ---- registration ----

namespace {

CInst* CreateModuleGuiComponent(int typeId, CSynth* engine, CInstCustom* parent, int x, int y) {
  return new CInstModuleGui(typeId, engine, parent, x, y, true);
}

IModuleGui* CreateModuleGuiForModel(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool join) {
  // The model's creator makes panels only for the newer type ids and returns null for the rest.
  if (typeId != CInstModuleGui::kFrontPanel && typeId != CInstModuleGui::kPropertiesPanel) return nullptr;
  return new CInstModuleGui(typeId, engine, parent, x, y, join);
}

// The retired front panel (146) hands its inner panel the area of its input 1: the panel's box
// becomes the area with the margin around it, and the area its inner rectangle.
void FitRetiredPanel(CInst* panel, const CRectF& area) {
  auto* gui = dynamic_cast<CInstModuleGui*>(panel);
  if (!gui) return;
  // The box becomes the area plus 4 in width and 2 in height, and SetInnerRect rounds, clamps and
  // announces the area.
  gui->SetPanelWidth(area.w + 4.0f);
  gui->SetPanelHeight(area.h + 2.0f);
  gui->SetInnerRect(area, true);
}

}  // namespace

void RegisterFrontPanelComponentCreators(ComponentFactory& factory) {
  factory.Register("CInstModuleGui", &CreateModuleGuiComponent);
  factory.Register("CInstModuleGuiSupersed", &CreateComponent<CInstModuleGuiSupersed>);
}

void InstallFrontPanelComponents() {
  ComponentFactory::AddRegistrar(&RegisterFrontPanelComponentCreators);
  SetModuleGuiCreator(&CreateModuleGuiForModel);
  SetRetiredPanelFit(&FitRetiredPanel);
  // Maps a control area to the panel that owns it; a null area gives null.
  g_controlAreaPanel = [](const CSchematicControlArea* area) { return area ? area->GetOwner() : nullptr; };
}
