// The schematic window's view state: the engine, module levels, zoom and scroll, coordinate
// conversions, bookmarks, keyboard forwarding and the removal of stored handles.
#include "editor/schematic_modifier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/app_settings.h"
#include "engine/run_state.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/module.h"

namespace {

// Type id of the background-colour component that SetSynth looks for in the exported program's
// view.
constexpr int kBackgroundColourType = 1055;
// The scroll stops 5 grid squares before the far end of the extent.
constexpr float kScrollLimit = CSchematicModifier::kExtent - 5.0f;

// The run-view flag: the first of the run state's flags, which makes the shared code behave as in
// the exported program (run mode 1). Neither plug-in sets it.
bool IsRunViewFlagSet() { return g_runState.flag1; }

// Only SetSynth's background colour depends on this; IsRunTimeMode also counts run modes 2 and 3.
bool IsExportedProgramView() { return GetRunMode() == 1 || IsRunViewFlagSet(); }

// A whole zoom of at least 1 (a value that is not a number counts as 1).
float WholeZoom(float z) {
  // NaN becomes 1, anything below 1 is raised to 1, then the value is rounded; e.g. 2.6 gives 3
  // and 0.3 gives 1. The outer max keeps the result at least 1 whatever the rounding returns.
  const float raised = std::isnan(z) ? 1.0f : std::max(1.0f, z);
  return std::max(1.0f, static_cast<float>(RoundToInt32(raised)));
}

// Rounds one scroll coordinate to whole pixels, and keeps the old value for an infinite or NaN
// input so that one bad axis leaves the other alone; e.g. Round(12.6, 4) is 13 and Round(NaN, 4)
// is 4.
float Round(float v, float old) { return std::isfinite(v) ? static_cast<float>(RoundToInt32(v)) : old; }

// The first component of a type in a module tree, depth first.
CInst* FindFirstOfType(CInstCustom* module, int typeId, int depth = 0) {
  // A null module gives null. Past depth 256 the recursion stops, so a deeper tree is searched
  // only down to that depth.
  if (!module || depth > 256) return nullptr;
  // Children are checked in list order, and a child module is searched completely before its later
  // siblings, so the first match in depth-first pre-order wins.
  for (CInst* c : module->GetContents().GetChildren()) {
    if (c->GetTypeId() == typeId) return c;
    if (c->IsModule()) {
      if (CInst* found = FindFirstOfType(static_cast<CInstCustom*>(c), typeId, depth + 1)) return found;
    }
  }
  return nullptr;
}

}  // namespace

// The window may be null; every use of m_window checks it first.
CSchematicModifier::CSchematicModifier(ISchematicViewWindow* window) : m_window(window) {}

CSchematicModifier::~CSchematicModifier() {
  // The navigator and the zoom bar are told first so they stop calling back into this object;
  // leaving the engine's listener list keeps removal notices from reaching a destroyed modifier.
  if (m_navigator) m_navigator->DetachModifier();
  if (m_zoomBar) m_zoomBar->DetachModifier();
  if (m_synth) m_synth->RemoveRemovalListener(this);
  // Path entries own their tile pictures, which are freed here.
  m_modulePath.clear();
  m_bookmarks.clear();
}

// ---- engine and attached windows ----

void CSchematicModifier::AttachEngine(CSynth* synth) {
  // Attaching the engine that is already attached keeps the selection, the bookmarks and the
  // return module.
  if (synth == m_synth) return;
  if (m_synth) m_synth->RemoveRemovalListener(this);
  m_synth = synth;
  if (m_synth) m_synth->AddRemovalListener(this);
  // Handles of another engine's components mean nothing here.
  m_selection.clear();
  m_bookmarks.clear();
  m_returnModule = CInstHandle();
}

void CSchematicModifier::SetSynth(CSynth* synth) {
  // The engine must be attached before the path is rebuilt, because the path is read from the new
  // engine's shown module.
  AttachEngine(synth);
  RebuildModulePath();
  // Without an engine, or outside the exported program's view, the background colour stays as it
  // was.
  if (!m_synth || !IsExportedProgramView()) return;
  // White stays when there is no background-colour component, when it has no inputs, or when its
  // first input yields no colour.
  m_backgroundColour = 0xFFFFFFFFu;
  CInst* back = FindFirstOfType(m_synth->GetRootModule(), kBackgroundColourType);
  if (back && back->GetInputCount() > 0) {
    if (const uint32_t* colour = back->Inputs()[0]->R2L_GetColor(back->NewEventStamp())) m_backgroundColour = *colour;
  }
}

void CSchematicModifier::SetNavigator(ISchematicNavigator* navigator) {
  // Setting null only forgets the pointer; DetachModifier is not called on the old navigator here.
  if (navigator == m_navigator) return;
  m_navigator = navigator;
  if (!m_navigator) return;
  m_navigator->RebuildTiles();
  // The level is derived again as the index of the shown module in the path, or 0 when it is
  // absent, so the new navigator scrolls to the right tile without animation.
  m_level = 0;
  CInst* shown = ShownInst();
  for (size_t i = 0; i < m_modulePath.size(); ++i) {
    if (m_modulePath[i]->GetModule() == shown) {
      m_level = static_cast<int>(i);
      break;
    }
  }
  m_navigator->ScrollToLevel(m_level, false);
}

void CSchematicModifier::SetZoomBar(ISchematicZoomBar* zoomBar) {
  if (zoomBar == m_zoomBar) return;
  m_zoomBar = zoomBar;
  if (m_zoomBar) m_zoomBar->ShowZoom(GetZoom());
}

CInst* CSchematicModifier::ShownInst() const { return m_synth ? m_synth->GetShownModule() : nullptr; }

CInstHandle CSchematicModifier::GetCurrentModule() const { return CInstHandle(ShownInst()); }

CInstHandle CSchematicModifier::GetRootModule() const {
  return CInstHandle(m_synth ? m_synth->GetRootModule() : nullptr);
}

std::vector<CLink*> CSchematicModifier::GetShownLinks() const {
  CInstCustom* shown = m_synth ? m_synth->GetShownModule() : nullptr;
  return shown ? shown->GetContents().GetLinks() : std::vector<CLink*>();
}

bool CSchematicModifier::IsRunTimeMode() const {
  if (!m_synth) return false;
  const int mode = GetRunMode();
  // Unlike IsExportedProgramView, run modes 2 and 3 also count here, and nothing counts without an
  // engine.
  return (mode >= 1 && mode <= 3) || IsRunViewFlagSet();
}

void CSchematicModifier::RefreshNavigator(bool selectLevel) {
  if (m_navigator) m_navigator->ShowCurrentLevel(selectLevel);
}

void CSchematicModifier::RefreshViews(const void* except) {
  // `except` is compared by address with the window and the navigator, so a caller passing itself
  // skips its own refresh.
  if (m_window && m_window != except) m_window->RedrawAll();
  if (m_navigator && m_navigator != except) m_navigator->ShowCurrentLevel(false);
}

void CSchematicModifier::ClearNavigatorTileFlag() {
  if (m_navigator) m_navigator->ClearRedrawTilesFlag();
}

void CSchematicModifier::SetEngineModified(bool modified) {
  // Owner mode 1 marks the engine as modified, 0 as unmodified.
  if (m_synth) m_synth->SetOwnerMode(modified ? 1 : 0);
}

// ---- keyboard ----

bool CSchematicModifier::IsPcKeyboardClaimed() const { return m_synth && m_synth->IsPcKeyboardClaimed(); }

void CSchematicModifier::ResetKeyboardMidi() {
  if (m_synth) m_synth->ResetKeyboardMidiInput();
}

void CSchematicModifier::OnPcKeyDown(int key, int repeat, int flags) {
  if (m_synth) m_synth->OnPcKeyDown(key, repeat, flags);
}

void CSchematicModifier::OnPcKeyUp(int key, int repeat, int flags) {
  if (m_synth) m_synth->OnPcKeyUp(key, repeat, flags);
}

// ---- module levels ----

void CSchematicModifier::RebuildModulePath() {
  // Walks from the shown module up through its parents, inserting each at the front: root > A > B
  // gives [root, A, B] at level 2. The size test keeps an empty path (no engine) at level 0 rather
  // than -1.
  m_modulePath.clear();
  for (CInst* m = ShownInst(); m; m = m->GetParent()) {
    m_modulePath.insert(m_modulePath.begin(), std::make_unique<CModulePathEntry>(m));
  }
  m_level = m_modulePath.size() < 2 ? 0 : static_cast<int>(m_modulePath.size()) - 1;
  if (m_navigator) {
    // Tiles are rebuilt before scrolling so that the tile for the new level exists.
    m_navigator->RebuildTiles();
    m_navigator->ScrollToLevel(m_level, false);
  }
  RefreshNavigator(false);
}

bool CSchematicModifier::EnterModule(const CInstHandle& module) {
  // MakeShownModule is tried only for a module; if it fails, the path, selection and scroll are
  // left untouched.
  if (!module.IsModule() || !module.MakeShownModule()) return false;
  ClearSelection(false);
  if (m_window) m_window->DropPanelEditFrame();
  // The entered module is now the shown one, so its own stored offset passes through StoreScroll
  // and is rounded to whole pixels.
  if (m_synth) StoreScroll(module.GetViewOffset());
  // Zoom is kept per module, so the bar is told the entered module's zoom.
  if (m_zoomBar) m_zoomBar->ShowZoom(GetZoom());

  CInst* shown = ShownInst();
  const size_t next = static_cast<size_t>(m_level) + 1;
  if (m_modulePath.empty()) {
    m_modulePath.push_back(std::make_unique<CModulePathEntry>(shown));
    m_level = 0;
  } else if (next < m_modulePath.size() && m_modulePath[next]->GetModule() == shown) {
    ++m_level;
  } else {
    // Otherwise every entry past the current level goes and the new module is appended: [root, A,
    // B] at level 0, entering C, gives [root, C] at level 1.
    m_modulePath.resize(std::min(next, m_modulePath.size()));
    m_modulePath.back()->DropPicture();
    m_modulePath.push_back(std::make_unique<CModulePathEntry>(shown));
    m_level = static_cast<int>(next);
  }
  if (m_navigator) {
    m_navigator->RebuildTiles();
    m_navigator->ScrollToLevel(m_level, true);
  }
  // The module one comes back out of is highlighted.
  if (static_cast<size_t>(m_level) + 1 < m_modulePath.size()) {
    SetSelected(CInstHandle(m_modulePath[static_cast<size_t>(m_level) + 1]->GetModule()), true);
  }
  return true;
}

bool CSchematicModifier::LeaveModule() {
  const CInstHandle left = GetCurrentModule();
  const CInstHandle parent = left.GetParent();
  // The top module has no parent, so leaving it returns false and changes nothing.
  if (parent.IsEmpty() || !parent.MakeShownModule()) return false;
  ClearSelection(false);
  if (m_window) m_window->DropPanelEditFrame();
  // The module just left is selected in its parent after the clear.
  SetSelected(left, true);
  // The path is kept so GoToNextLevel or EnterModule can go back down; the level is not lowered
  // below 0.
  if (m_level > 0) {
    --m_level;
    if (m_navigator) m_navigator->ScrollToLevel(m_level, true);
  }
  return true;
}

void CSchematicModifier::ShowModule(const CInstHandle& module) {
  // Nothing happens without an engine, for a component that is not a module, or for the module
  // already on screen.
  if (!module.IsModule() || !m_synth || module.Get() == ShownInst()) return;
  if (!module.MakeShownModule()) return;
  if (m_modulePath.empty()) {
    RebuildModulePath();
  } else {
    // When the module is in the path only the level moves and deeper entries stay; otherwise the
    // path is rebuilt from the module up to the top.
    auto it = std::find_if(m_modulePath.begin(), m_modulePath.end(),
                           [&](const auto& e) { return e->GetModule() == module.Get(); });
    if (it == m_modulePath.end()) {
      RebuildModulePath();
    } else {
      m_level = static_cast<int>(it - m_modulePath.begin());
      if (m_navigator) m_navigator->ScrollToLevel(m_level, true);
    }
  }
  // The selection is emptied directly rather than through ClearSelection, so no properties panel
  // is switched and the panel edit frame is not dropped.
  m_selection.clear();
  if (m_window) m_window->RedrawAll();
}

bool CSchematicModifier::GoToLevel(int level) {
  if (level < 0 || static_cast<size_t>(level) >= m_modulePath.size()) return false;
  // If the module cannot be shown, false is returned with the level and selection unchanged.
  if (!CInstHandle(m_modulePath[static_cast<size_t>(level)]->GetModule()).MakeShownModule()) return false;
  // Unlike EnterModule and LeaveModule, this clear may switch unpinned properties panels back.
  ClearSelection(true);
  if (static_cast<size_t>(level) + 1 < m_modulePath.size()) {
    SetSelected(CInstHandle(m_modulePath[static_cast<size_t>(level) + 1]->GetModule()), true);
  }
  if (m_window) {
    m_window->RedrawAll();
    m_window->RefreshToolbox();
  }
  m_level = level;
  if (m_navigator) m_navigator->ScrollToLevel(m_level, true);
  if (m_zoomBar) m_zoomBar->ShowZoom(GetZoom());
  return true;
}

void CSchematicModifier::TruncatePathAt(const CInstHandle& module) {
  auto it = std::find_if(m_modulePath.begin(), m_modulePath.end(),
                         [&](const auto& e) { return !module.IsEmpty() && e->GetModule() == module.Get(); });
  if (it == m_modulePath.end()) return;
  // The module's entry and every one after it are erased, then the level is clamped to the new
  // last entry.
  m_modulePath.erase(it, m_modulePath.end());
  ClampLevel();
  if (m_navigator) {
    m_navigator->RebuildTiles();
    m_navigator->ShowCurrentLevel(false);
  }
}

void CSchematicModifier::ClampLevel() {
  const int last = static_cast<int>(m_modulePath.size()) - 1;
  // Clamps into [0, last], with an empty path giving 0; e.g. level 3 with two entries left becomes
  // 1.
  m_level = std::clamp(m_level, 0, std::max(last, 0));
}

std::string CSchematicModifier::GetLevelBookmarkName(int level) const {
  if (level < 0 || static_cast<size_t>(level) >= m_modulePath.size()) return std::string();
  CInst* m = m_modulePath[static_cast<size_t>(level)]->GetModule();
  // A module without children gets no name here even when a bookmark holds it.
  if (!m || !m->IsModule() || static_cast<CInstCustom*>(m)->GetContents().GetChildCount() == 0) return std::string();
  return GetBookmarkName(CInstHandle(m));
}

// ---- zoom and scroll ----

float CSchematicModifier::GetZoom() const {
  CInst* shown = ShownInst();
  // Without an engine or a shown module, kNoModuleZoom (8) is reported.
  return shown ? CInstHandle(shown).GetZoom() : kNoModuleZoom;
}

CPointF CSchematicModifier::GetScrollPos() const { return GetCurrentModule().GetViewOffset(); }

void CSchematicModifier::StoreScroll(const CPointF& scroll) {
  const CInstHandle shown = GetCurrentModule();
  const CPointF old = shown.GetViewOffset();
  // Written through the shown module's handle; each axis is rounded on its own.
  shown.SetViewOffset(Round(scroll.x, old.x), Round(scroll.y, old.y));
}

void CSchematicModifier::SetZoom(float zoom, bool updateZoomBar) {
  const CInstHandle shown = GetCurrentModule();
  // Without a shown module nothing changes and the zoom bar is not updated.
  if (shown.IsEmpty()) return;
  // The old zoom is read before the new one is written, because the scroll is rescaled by new over
  // old.
  const float oldZoom = GetZoom();
  // The scroll below is scaled by this clamped value, while the module stores WholeZoom of the
  // same input.
  const float z = std::isnan(zoom) ? 1.0f : std::max(1.0f, zoom);
  shown.SetZoom(WholeZoom(zoom));
  // When the old zoom is below the default zoom setting, the scroll is left as it is and only a
  // redraw is asked for.
  if (oldZoom < GetAppSettings().m_defaultZoom) {
    if (m_window) m_window->RedrawAll();
  } else if (m_window) {
    const CRectF client = m_window->GetClientArea();
    const CPointF c{client.x + client.w / 2.0f, client.y + client.h / 2.0f};
    const CPointF scroll = GetScrollPos();
    CPointF next;
    if (m_selection.empty()) {
      // The module point under the client centre stays under it: scroll 100, centre 200 and zoom 2
      // to 4 give (100 + 200) / 2 x 4 - 200 = 400.
      next = CPointF{(scroll.x + c.x) / oldZoom * z - c.x, (scroll.y + c.y) / oldZoom * z - c.y};
    } else {
      const CRectF box = GetSelectionBox(false);
      // The selection box, measured at the new zoom, is centred in the client area.
      next = CPointF{box.x + box.w / 2.0f - c.x, box.y + box.h / 2.0f - c.y};
    }
    // If the whole extent at the new zoom (1024 x z pixels) is smaller than the client area, or
    // the offset is negative, that axis goes back to 0.
    const float extent = static_cast<float>(RoundToInt32(kExtent * z));
    // (A value that is not a number stays so: the offset of its axis is then kept.)
    if (extent < client.w || next.x < 0.0f) next.x = 0.0f;
    if (extent < client.h || next.y < 0.0f) next.y = 0.0f;
    SetScrollPos(next);
    m_window->RedrawAll();
  }
  RefreshNavigator(true);
  if (updateZoomBar && m_zoomBar) m_zoomBar->ShowZoom(GetZoom());
}

void CSchematicModifier::SetZoomAndScroll(const CPointF& scroll, float zoom) {
  const CInstHandle shown = GetCurrentModule();
  if (shown.IsEmpty()) return;
  // The scroll is stored as given, with no rescaling or clamping.
  shown.SetZoom(WholeZoom(zoom));
  StoreScroll(scroll);
  // With the run-view flag set, the zoom bar and the navigator are not updated.
  if (IsRunViewFlagSet()) return;
  if (m_zoomBar) m_zoomBar->ShowZoom(GetZoom());
  RefreshNavigator(true);
}

void CSchematicModifier::ResetView() {
  const CInstHandle shown = GetCurrentModule();
  if (shown.IsEmpty()) return;
  shown.SetZoom(WholeZoom(GetAppSettings().m_defaultZoom));
  // With the run-view flag set, only the zoom is reset and the offset stays.
  if (IsRunViewFlagSet()) return;
  shown.SetViewOffset(0.0f, 0.0f);
  if (m_zoomBar) m_zoomBar->ShowZoom(GetZoom());
  RefreshNavigator(true);
}

void CSchematicModifier::ScrollBy(const CPointF& delta) {
  if (!m_synth) return;
  // The limit is 1019 grid squares in pixels at the current zoom; at zoom 8 each axis stays within
  // [0, 8152].
  const float limit = kScrollLimit * GetZoom();
  const CPointF scroll = GetScrollPos();
  // A delta that is not a number leaves its axis where it is (the rounding keeps the old value).
  StoreScroll(CPointF{std::clamp(scroll.x + delta.x, 0.0f, limit), std::clamp(scroll.y + delta.y, 0.0f, limit)});
}

void CSchematicModifier::SetScroll(const CPointF& scroll, const CPointF& deltaGrid) {
  if (!m_synth) return;
  // The absolute offset is stored first and then moved by a delta in grid squares turned into
  // pixels, so ScrollBy clamps the sum but the first step on its own is not clamped.
  StoreScroll(scroll);
  const float z = GetZoom();
  ScrollBy(CPointF{deltaGrid.x * z, deltaGrid.y * z});
}

void CSchematicModifier::SetScrollPos(const CPointF& scroll) {
  if (m_synth) StoreScroll(scroll);
}

CRectF CSchematicModifier::GetVisibleGridRect() const {
  if (!m_window) return {};
  const CRectF client = m_window->GetClientArea();
  const CPointF s = GetScrollPos();
  const float z = GetZoom();
  // The client area in grid units: client width 800, scroll x 160 and zoom 8 give x 20 and width
  // 100.
  return CRectF{(client.x + s.x) / z, (client.y + s.y) / z, client.w / z, client.h / z};
}

void CSchematicModifier::SetInsertPosition(const CPointF& view) {
  const CPointF s = GetScrollPos();
  const float z = GetZoom();
  // Stored in grid units without rounding: view (40, 24) with scroll (80, 0) at zoom 8 gives (15,
  // 3).
  m_insertPos = CPointF{(view.x + s.x) / z, (view.y + s.y) / z};
}

// ---- conversions ----

CRectF CSchematicModifier::ModuleToView(const CRectF& r) const {
  // The conversions only shift by the scroll; zoom is not applied, since module and view pixels
  // share one scale.
  const CPointF s = GetScrollPos();
  return CRectF{r.x - s.x, r.y - s.y, r.w, r.h};
}

CPointF CSchematicModifier::ModuleToViewPoint(const CPointF& p) const {
  const CPointF s = GetScrollPos();
  return CPointF{p.x - s.x, p.y - s.y};
}

CRectF CSchematicModifier::ViewToModule(const CRectF& r) const {
  const CPointF s = GetScrollPos();
  return CRectF{r.x + s.x, r.y + s.y, r.w, r.h};
}

CPointF CSchematicModifier::ViewToModulePoint(const CPointF& p) const {
  const CPointF s = GetScrollPos();
  return CPointF{p.x + s.x, p.y + s.y};
}

CPointF CSchematicModifier::ViewToModulePointI(int x, int y) const {
  return ViewToModulePoint(CPointF{static_cast<float>(x), static_cast<float>(y)});
}

// ---- bookmarks ----

void CSchematicModifier::StoreBookmark(int key) {
  // Keys outside F1..F24 are ignored, so RecallBookmark can never find one.
  if (key < kFirstBookmarkKey || key > kLastBookmarkKey) return;
  CInst* shown = ShownInst();
  if (!shown) return;
  // One module per key and one key per module: the key's old module and any other key holding the
  // shown module are dropped first, so storing F2 on a module held by F1 moves it.
  m_bookmarks.erase(key);
  std::erase_if(m_bookmarks, [&](const auto& entry) { return entry.second.Get() == shown; });
  m_bookmarks[key] = CInstHandle(shown);
  RefreshNavigator(false);
}

void CSchematicModifier::RecallBookmark(int key) {
  auto it = m_bookmarks.find(key);
  if (it == m_bookmarks.end()) return;
  CInstHandle target = it->second;
  const CInstHandle shown = GetCurrentModule();
  // Recalling the key of the module on screen goes to the return module, if there is one. Either
  // way the current module becomes the return module, so pressing the same key again toggles
  // between the two.
  if (target.Names(shown) && !m_returnModule.IsEmpty()) target = m_returnModule;
  m_returnModule = shown;
  ShowModule(target);
}

std::string CSchematicModifier::GetBookmarkName(const CInstHandle& module) const {
  if (module.IsEmpty()) return std::string();
  for (const auto& [key, held] : m_bookmarks) {
    if (held.Names(module)) {
      char text[16];
      // Key 112 gives F1 and key 135 gives F24.
      std::snprintf(text, sizeof text, "F%d", key - 111);
      return text;
    }
  }
  return std::string();
}

void CSchematicModifier::DropBookmarksOf(const CInstHandle& module) {
  if (module.IsEmpty()) return;
  // Drops every bookmark whose handle LiesIn the module, so bookmarks on the module's inner
  // modules go as well.
  std::erase_if(m_bookmarks, [&](const auto& entry) { return entry.second.LiesIn(module.Get()); });
}

// ---- removal of stored handles ----

void CSchematicModifier::OnComponentRemoved(CInst* component) {
  // Pointers and parents only: the component may be half destroyed.
  if (m_synth && component == m_synth->GetRootModule()) {
    // The listener is removed before m_synth is cleared, because removal needs the engine. The
    // engine is then forgotten, together with every handle into it.
    m_synth->RemoveRemovalListener(this);
    m_synth = nullptr;
    m_selection.clear();
    m_bookmarks.clear();
    m_returnModule = CInstHandle();
    m_modulePath.clear();
    m_level = 0;
    if (m_navigator) m_navigator->RebuildTiles();
    return;
  }
  // For any other component, only handles lying inside it are dropped.
  std::erase_if(m_selection, [&](const CInstHandle& h) { return h.LiesIn(component); });
  std::erase_if(m_bookmarks, [&](const auto& entry) { return entry.second.LiesIn(component); });
  if (m_returnModule.LiesIn(component)) m_returnModule = CInstHandle();
  // The path is cut at the first entry inside the removed component, taking every later entry with
  // it, and the level is clamped.
  for (size_t i = 0; i < m_modulePath.size(); ++i) {
    if (CInstHandle(m_modulePath[i]->GetModule()).LiesIn(component)) {
      m_modulePath.erase(m_modulePath.begin() + static_cast<std::ptrdiff_t>(i), m_modulePath.end());
      ClampLevel();
      if (m_navigator) {
        m_navigator->RebuildTiles();
        m_navigator->ShowCurrentLevel(false);
      }
      break;
    }
  }
}
