// The schematic window's selection, the hit tests that name the component or connector under a
// point, the connector label strips and the bounds of a group of components.
#include <algorithm>
#include <cmath>
#include <functional>

#include "editor/schematic_modifier.h"
#include "engine/app_settings.h"
#include "engine/synth.h"
#include "model/module.h"

namespace {

// The plain UI font (Arial) at 1.1 x zoom, in which connector labels are drawn.
constexpr int kConnectorLabelFontStyle = 0;
// Multiplied by the zoom to give the em size in pixels used to measure connector labels.
constexpr float kConnectorLabelEm = 1.1f;
// Measured in place of an empty shown label, so a connector without a name still gets a label
// rectangle.
constexpr const char* kEmptyConnectorLabel = "New Name";
// The two characters backslash and n: only what follows them is shown beside a connector.
constexpr const char* kJoin = "\\n";

// Half-open: the left and top edges count, the right and bottom ones do not; x 0 with w 10 holds 0
// but not 10.
bool Holds(const CRectF& r, const CPointF& p) { return r.x <= p.x && p.x < r.x + r.w && r.y <= p.y && p.y < r.y + r.h; }

// A rectangle dragged up or to the left has a negative size; x 50 with w -20 becomes x 30 with w
// 20.
CRectF Normalised(CRectF r) {
  if (r.w < 0.0f) {
    r.x += r.w;
    r.w = -r.w;
  }
  if (r.h < 0.0f) {
    r.y += r.h;
    r.h = -r.h;
  }
  return r;
}

// True when box lies wholly within r; shared edges count.
bool Inside(const CRectF& box, const CRectF& r) {
  return r.x <= box.x && r.y <= box.y && box.x + box.w <= r.x + r.w && box.y + box.h <= r.y + r.h;
}

// Strict comparisons: rectangles that only touch along an edge do not overlap.
bool Overlaps(const CRectF& a, const CRectF& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The union of rectangles, starting from the first one added.
class CBoundsUnion {
 public:
  void Add(const CRectF& r) {
    // The first rectangle is taken as it is, so a default rectangle at the origin never widens the
    // union.
    if (m_empty) {
      m_r = r;
      m_empty = false;
      return;
    }
    const float right = std::max(m_r.x + m_r.w, r.x + r.w), bottom = std::max(m_r.y + m_r.h, r.y + r.h);
    m_r.x = std::min(m_r.x, r.x);
    m_r.y = std::min(m_r.y, r.y);
    m_r.w = right - m_r.x;
    m_r.h = bottom - m_r.y;
  }
  // A union with nothing added gives a default rectangle.
  CRectF Get() const { return m_empty ? CRectF{} : m_r; }

 private:
  CRectF m_r;
  bool m_empty = true;
};

// The text shown beside a connector.
std::string ShownConnectorLabel(const CInstHandle& h, int index) {
  std::string text = h.GetConnectorLabel(index);
  // Only the text after the first backslash-n is kept: a label of gain, backslash, n, level shows
  // level. Text without it is shown whole.
  const size_t at = text.find(kJoin);
  if (at != std::string::npos) text.erase(0, at + 2);
  return text;
}

}  // namespace

// ---- the measurer cache ----

size_t CCachedTextMeasurer::KeyHash::operator()(const Key& k) const {
  // Combines the hashes of all three fields, which are the same fields operator== compares.
  return std::hash<std::string>()(k.text) ^ (std::hash<float>()(k.em) * 31u) ^ static_cast<size_t>(k.style);
}

GoSize CCachedTextMeasurer::MeasureText(const std::string& text, int fontStyle, float emPixels) {
  // The hit tests ask for the same reference text child after child.
  if (m_hasLast && m_last.style == fontStyle && m_last.em == emPixels && m_last.text == text) return m_lastSize;
  Key key{text, fontStyle, emPixels};
  if (auto it = m_sizes.find(key); it != m_sizes.end()) {
    // A cache hit also becomes the memo.
    Remember(it->first, it->second);
    return it->second;
  }
  // The measurer is created lazily on the first miss.
  if (!m_measurer) m_measurer = CreateTextMeasurer();
  const GoSize size = m_measurer->MeasureText(text, fontStyle, emPixels);
  // When full, the whole map is dropped rather than single entries; the memo survives.
  if (m_sizes.size() >= kMaxSizes) m_sizes.clear();
  Remember(key, size);
  // The key is moved only after Remember has copied it.
  m_sizes.emplace(std::move(key), size);
  return size;
}

void CCachedTextMeasurer::Remember(const Key& key, const GoSize& size) {
  m_last = key;
  m_lastSize = size;
  m_hasLast = true;
}

void CCachedTextMeasurer::SetMeasurer(std::unique_ptr<ITextMeasurer> measurer) {
  m_measurer = std::move(measurer);
  // A new measurer makes every cached size and the memo invalid.
  m_sizes.clear();
  m_hasLast = false;
}

void CSchematicModifier::SetTextMeasurer(std::unique_ptr<ITextMeasurer> measurer) {
  m_measurer.SetMeasurer(std::move(measurer));
}

ITextMeasurer* CSchematicModifier::Measurer() { return &m_measurer; }

// ---- changing the selection ----

bool CSchematicModifier::IsSelected(const CInstHandle& h) const {
  // An empty handle is never selected.
  return !h.IsEmpty() && std::any_of(m_selection.begin(), m_selection.end(), [&](const CInstHandle& s) { return s.Names(h); });
}

void CSchematicModifier::SetSelected(const CInstHandle& h, bool select) {
  if (h.IsEmpty()) return;
  // The selection holds no duplicates and keeps the order items were added in, which the hit tests
  // walk newest first.
  auto it = std::find_if(m_selection.begin(), m_selection.end(), [&](const CInstHandle& s) { return s.Names(h); });
  if (select && it == m_selection.end()) {
    m_selection.push_back(h);
  } else if (!select && it != m_selection.end()) {
    m_selection.erase(it);
  }
}

void CSchematicModifier::ToggleSelected(const CInstHandle& h) { SetSelected(h, !IsSelected(h)); }

void CSchematicModifier::SelectList(const std::vector<CInstHandle>& list, bool extend) {
  if (!extend) ClearSelection(true);
  // Each item is toggled, not set, so with extend an item that is already selected gets
  // deselected.
  for (const CInstHandle& h : list) ToggleSelected(h);
}

void CSchematicModifier::SelectInsideRect(const CRectF& r, bool extend) { SelectList(GetComponentsInRect(r, true), extend); }

void CSchematicModifier::SelectTouchingRect(const CRectF& r, bool extend) {
  SelectList(GetComponentsInRect(r, false), extend);
}

bool CSchematicModifier::SelectAt(float x, float y, bool extend) {
  CInstHandle hit;
  if (!HitTestComponent(CPointF{x, y}, hit)) return false;
  if (extend) {
    ToggleSelected(hit);
  } else {
    ClearSelection(true);
    SetSelected(hit, true);
  }
  return true;
}

void CSchematicModifier::ClearSelection(bool autoCloseProperties) {
  // The flag is true only while panels are switched, so code reached from ShowPropertiesPanel can
  // tell through IsClearingSelection. It is reset before the list is emptied.
  m_clearingSelection = true;
  if (autoCloseProperties && GetAppSettings().m_autoCloseProperties) {
    // A copy: switching a panel may redraw, and a redraw may read the selection.
    const std::vector<CInstHandle> selected = m_selection;
    for (const CInstHandle& h : selected) {
      if (h.IsModuleGuiPropertiesPanel() && !h.IsPropertiesPinned()) h.ShowPropertiesPanel();
    }
  }
  m_clearingSelection = false;
  m_selection.clear();
  if (m_window) m_window->DropPanelEditFrame();
}

// ---- selection queries ----

bool CSchematicModifier::IsAnySelectedModule() const {
  return std::any_of(m_selection.begin(), m_selection.end(), [](const CInstHandle& h) { return h.IsModule(); });
}

bool CSchematicModifier::AreAllSelectedModules() const {
  // An empty selection gives true.
  return std::all_of(m_selection.begin(), m_selection.end(), [](const CInstHandle& h) { return h.IsModule(); });
}

std::vector<CInst*> CSchematicModifier::GetSelectedComponents() const {
  std::vector<CInst*> list;
  list.reserve(m_selection.size());
  for (const CInstHandle& h : m_selection) list.push_back(h.Get());
  return list;
}

bool CSchematicModifier::IsSingleSelectionShowingProperties() const {
  return m_selection.size() == 1 && m_selection[0].IsModuleGuiPropertiesPanel();
}

bool CSchematicModifier::AnySelectedPanelNotInEditMode() const {
  return std::any_of(m_selection.begin(), m_selection.end(),
                     [](const CInstHandle& h) { return h.HasModuleGui() && h.IsPanelNotInEditMode(); });
}

bool CSchematicModifier::AnySelectedShownInParent() const {
  return std::any_of(m_selection.begin(), m_selection.end(), [](const CInstHandle& h) { return h.GetFrontPanelFlag(); });
}

// ---- hit tests ----

namespace {

// Calls `test` on the selected items from the last to the first, then on the shown module's
// children from the last to the first, until it answers true.
template <typename Test>
bool WalkTopFirst(const std::vector<CInstHandle>& selection, CInstCustom* shown, Test test) {
  // A test changes neither list.
  for (size_t i = selection.size(); i-- > 0;) {
    if (test(selection[i])) return true;
  }
  if (!shown) return false;
  const std::vector<CInst*>& children = shown->GetContents().GetChildren();
  for (size_t i = children.size(); i-- > 0;) {
    if (test(CInstHandle(children[i]))) return true;
  }
  return false;
}

}  // namespace

bool CSchematicModifier::HitTestConnector(const CPointF& point, CInstHandle& handle, int& index) {
  // The index is -1 whenever false is returned.
  index = -1;
  if (!m_synth) return false;
  const float z = GetZoom();
  return WalkTopFirst(m_selection, m_synth->GetShownModule(), [&](const CInstHandle& h) {
    // The box test comes first, so only connectors inside a component's scaled box are found.
    if (!Holds(h.GetBoxRectScaled(z), point)) return false;
    const int found = h.FindConnectorAt(point, z);
    if (found < 0) return false;
    handle = h;
    index = found;
    return true;
  });
}

bool CSchematicModifier::HitTestComponent(const CPointF& point, CInstHandle& handle) {
  if (!m_synth) return false;
  const float z = GetZoom();
  const bool runTime = IsRunTimeMode();
  const bool ctrl = m_window && m_window->IsCtrlHeld();
  ITextMeasurer* measurer = Measurer();
  return WalkTopFirst(m_selection, m_synth->GetShownModule(), [&](const CInstHandle& h) {
    bool hit = false;
    // In run-time mode only modules can be hit by their box; other components can still be hit by
    // their label.
    if (Holds(h.GetBoxRectScaled(z), point) && (!runTime || h.IsModule())) {
      hit = true;
    } else if ((ctrl || !h.Get()->GetLabel().empty()) && h.HitLabel(point, z, measurer)) {
      hit = true;
    } else if (h.IsScriptOrDll() && IsSelected(h)) {
      for (int i = 0, n = h.GetConnectorCount(); i < n && !hit; ++i) {
        hit = (ctrl || !ShownConnectorLabel(h, i).empty()) && Holds(GetConnectorLabelRect(h, i), point);
      }
    }
    if (hit) handle = h;
    return hit;
  });
}

std::vector<CInstHandle> CSchematicModifier::GetComponentsInRect(const CRectF& rect, bool whole) const {
  std::vector<CInstHandle> list;
  CInstCustom* shown = m_synth ? m_synth->GetShownModule() : nullptr;
  if (!shown) return list;
  // Normalising makes the drag direction irrelevant. The test is against the children's scaled
  // boxes in module pixels, so r must be in module pixels too.
  const CRectF r = Normalised(rect);
  const float z = GetZoom();
  for (CInst* c : shown->GetContents().GetChildren()) {
    const CInstHandle h(c);
    const CRectF box = h.GetBoxRectScaled(z);
    // whole selects only boxes lying fully inside r; otherwise any box that overlaps r.
    if (whole ? Inside(box, r) : Overlaps(box, r)) list.push_back(h);
  }
  return list;
}

// ---- rectangles ----

CRectF CSchematicModifier::GetConnectorLabelRect(const CInstHandle& h, int index) {
  if (h.IsEmpty()) return {};
  const float z = GetZoom();
  std::string text = ShownConnectorLabel(h, index);
  if (text.empty()) text = kEmptyConnectorLabel;
  const GoSize size = Measurer()->MeasureText(text, kConnectorLabelFontStyle, kConnectorLabelEm * z);
  const CPointF at = h.GetConnectorPoint(index, z);
  // The top is one zoom unit above the connector point, and the height is the text height plus
  // half a zoom unit.
  CRectF r{0.0f, at.y - z, size.w, size.h + z / 2.0f};
  if (h.IsInputIndex(index)) {
    // Input labels sit to the left: at zoom 8, text 40 wide and a point at x 100 give x 44 and
    // width 46.88. Output labels start 1.14 zoom units to the right; any other index keeps x 0.
    r.x = at.x - size.w - 2.0f * z;
    r.w = size.w + 0.86f * z;
  } else if (h.IsOutputIndex(index)) {
    r.x = at.x + 1.14f * z;
    r.w = size.w + z;
  }
  return r;
}

CRectF CSchematicModifier::GetInputLabelsRect(const CInstHandle& h) {
  CBoundsUnion u;
  // Connectors 0 to input count minus 1 are the inputs and the rest are outputs. Empty shown
  // labels are skipped, so a component without any gives an empty rectangle.
  for (int i = 0, n = h.GetInputCount(); i < n; ++i) {
    if (!ShownConnectorLabel(h, i).empty()) u.Add(GetConnectorLabelRect(h, i));
  }
  return u.Get();
}

CRectF CSchematicModifier::GetOutputLabelsRect(const CInstHandle& h) {
  CBoundsUnion u;
  for (int i = h.GetInputCount(), n = h.GetConnectorCount(); i < n; ++i) {
    if (!ShownConnectorLabel(h, i).empty()) u.Add(GetConnectorLabelRect(h, i));
  }
  return u.Get();
}

CRectF CSchematicModifier::GetBounds(const std::vector<CInstHandle>& list, bool labels) {
  const float z = GetZoom();
  CBoundsUnion u;
  for (const CInstHandle& h : list) {
    // Empty handles are skipped; a label rectangle is added only for a component whose label has
    // text.
    if (h.IsEmpty()) continue;
    u.Add(h.GetBoxRectScaled(z));
    if (labels && !h.Get()->GetLabel().empty()) u.Add(h.GetLabelRect(z, Measurer()));
  }
  return u.Get();
}
