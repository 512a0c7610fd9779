// The drawing of the schematic window's view: background, grid, extent frame and the shown
// module's contents, with the module boxes of the run-time view.
#include "editor/view_drawing.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "editor/schematic_modifier.h"
#include "engine/run_state.h"
#include "engine/synth.h"
#include "gui/draw_helpers.h"
#include "gui/module_gui.h"
#include "gui/ui_fonts.h"
#include "model/module.h"
#include "platform/gdiplus.h"

using namespace Gdiplus;

namespace {

// True for run modes 1 to 3. In those modes DrawModuleContentsAt draws only the module boxes and
// leaves out every other kind of component.
bool IsRunTimeRunMode() {
  const int mode = GetRunMode();
  return mode >= 1 && mode <= 3;
}

// The view of the exported program: run mode 1 or the run-view flag.
bool IsProgramRunView() { return GetRunMode() == 1 || g_runState.flag1; }

// Linear search by pointer, used for the only and skip filters of DrawModuleContentsAt.
bool Listed(const std::vector<CInst*>& list, const CInst* c) {
  return std::find(list.begin(), list.end(), c) != list.end();
}

// Copies the float rectangle field by field into the GDI+ type used for filling and clipping.
RectF ToRect(const CRectF& r) { return RectF(r.x, r.y, r.w, r.h); }

// The part of `a` inside `b`; false when nothing is left.
bool Intersect(const CRectF& a, const CRectF& b, CRectF& out) {
  // The overlap runs from the larger left and top edges to the smaller right and bottom edges. For
  // example, a={0,0,10,10} and b={5,5,10,10} give {5,5,5,5}.
  const float l = std::max(a.x, b.x), t = std::max(a.y, b.y);
  const float r = std::min(a.x + a.w, b.x + b.w), btm = std::min(a.y + a.h, b.y + b.h);
  // The negated comparisons also reject a NaN edge as well as a zero or negative size. `out` is
  // left untouched whenever false is returned.
  if (!(r > l) || !(btm > t)) return false;
  out = CRectF{l, t, r - l, btm - t};
  return true;
}

// Locks the engine's view mutex when there is an engine.
class ViewLock {
 public:
  // With a null engine nothing is locked. Otherwise the mutex is held from construction to the end
  // of the enclosing scope.
  explicit ViewLock(CSynth* engine) : m_engine(engine) {
    if (m_engine) m_engine->LockViewMutex();
  }
  ~ViewLock() {
    if (m_engine) m_engine->UnlockViewMutex();
  }
  // Copies are deleted because a copy would unlock the mutex a second time.
  ViewLock(const ViewLock&) = delete;
  ViewLock& operator=(const ViewLock&) = delete;

 private:
  CSynth* m_engine;
};

// Null when the module shows no GUI, or when the shown GUI's component is not a CInstModuleGui.
CInstModuleGui* ShownPanel(CInstCustom& module) {
  IModuleGui* gui = module.GetShownGui();
  return gui ? dynamic_cast<CInstModuleGui*>(gui->GetGuiComponent()) : nullptr;
}

}  // namespace

// The box sits one unit left of the module position and is scaled by z. A missing or wide panel
// gets a filled box. A panel without a margin gets only a dashed outline, and only when its view
// is unlinked and the box is wider than 2. Any other panel gets a fill around the panel's own
// rectangle, except in run mode 1 where nothing is filled. After that the panel draws itself, and
// the label goes above and to the left.
void DrawModuleBox(Graphics& g, CInstCustom& module, float z, const CRectF* clip, bool livePanel) {
  const float px = static_cast<float>(module.GetX()), py = static_cast<float>(module.GetY());
  const float w = static_cast<float>(module.GetBoxWidth()), h = static_cast<float>(module.GetBoxHeight());
  const RectF box((px - 1.0f) * z, py * z, w * z, h * z);
  SolidBrush boxBrush(Color(view_colours::kModuleBox));
  CInstModuleGui* panel = ShownPanel(module);
  if (!panel || panel->IsWideVariant()) {
    FillRoundRect(&g, &boxBrush, box, z);
  } else if (!panel->HasMargin()) {
    if (panel->IsViewUnlinked() && w > 2.0f) {
      Pen dashed(Color(view_colours::kModuleBox), z / 8.0f);
      const REAL pattern[] = {4.0f, 1.0f};
      dashed.SetDashPattern(pattern, 2);
      DrawRoundRect(&g, &dashed, box, z);
    }
  } else if (GetRunMode() != 1) {
    const CRectF p = panel->GetPanelRect();
    // Saves the current clip so that excluding the panel rectangle affects only this fill. The
    // saved clip is restored right after.
    Region saved;
    g.GetClip(&saved);
    g.ExcludeClip(RectF((px + p.x) * z, (py + p.y) * z, p.w * z, p.h * z));
    FillRoundRect(&g, &boxBrush, box, z);
    g.SetClip(&saved);
  }
  if (panel) {
    const CRectF p = panel->GetPanelRect();
    const float s = z;
    CRectF handed;
    const CRectF* panelClip = nullptr;
    // The clip is moved into module-relative zoomed space, cut to the panel's zoomed rectangle,
    // and then made relative to the panel's origin. With clip.x=100, px=10, z=2 and p.x=5:
    // moved.x=80, pz.x=10, and handed.x is at most 80-10=70. If there is no overlap, a zero-size
    // rectangle is still passed, so the panel receives an empty clip rather than no clip.
    if (clip) {
      const CRectF moved{clip->x - px * s, clip->y - py * s, clip->w, clip->h};
      const CRectF pz{p.x * s, p.y * s, p.w * s, p.h * s};
      if (!Intersect(moved, pz, handed)) handed = CRectF{};
      handed.x -= pz.x;
      handed.y -= pz.y;
      panelClip = &handed;
    }
    // The panel is told the inverse of livePanel.
    panel->DrawInModuleBox(px + p.x, py + p.y, &g, z, panelClip, !livePanel);
  }
  DrawTagLabel(&g, module.GetLabel(), PointF(px - 1.0f, py - 1.5f), w, z);
}

// A non-empty `only` list decides which children are drawn and `skip` is then ignored; an empty
// `only` draws every child not in `skip`. The translation by -offset is undone at the end, so the
// caller's transform is unchanged afterwards.
void DrawModuleContentsAt(Graphics& g, CInstCustom& module, float zoom, const CPointF& offset,
                          const std::vector<CInst*>& only, const std::vector<CInst*>& skip, bool livePanels) {
  // The view mutex stays held for the whole loop, including each component's own drawing.
  ViewLock lock(module.GetSynth());
  const bool modulesOnly = IsRunTimeRunMode();
  g.TranslateTransform(-offset.x, -offset.y);
  // A copy: a component drawn may not change the list, but a redraw request of another thread
  // never walks a vector being reallocated.
  const std::vector<CInst*> children = module.GetContents().GetChildren();
  for (CInst* c : children) {
    if (!c || (!only.empty() && !Listed(only, c)) || (only.empty() && Listed(skip, c))) continue;
    if (c->IsModule()) {
      // Children for which IsModule is true are cast to CInstCustom.
      DrawModuleBox(g, *static_cast<CInstCustom*>(c), zoom, nullptr, livePanels);
    } else if (!modulesOnly) {
      c->DrawInSchematicDefault(&g, zoom);
    }
  }
  g.TranslateTransform(offset.x, offset.y);
}

// ---- the painter ----

bool CSchematicViewPainter::IsProgramView() const { return IsProgramRunView(); }

void CSchematicViewPainter::DrawGrid(Graphics& g, float x, float y, float width, float height, const CPointF& scroll) {
  const float z = m_modifier.GetSynth() ? m_modifier.GetZoom() : CSchematicModifier::kNoModuleZoom;
  // A zero, negative or non-finite zoom returns here; the line loop below needs a positive finite
  // step.
  if (!(z > 0.0f) || !std::isfinite(z)) return;
  // The area grows by 2 pixels on each side, so lines on the border are not lost to rounding.
  x -= 2.0f;
  y -= 2.0f;
  width += 4.0f;
  height += 4.0f;
  if (!(width > 0.0f) || !(height > 0.0f) || !std::isfinite(x + y + width + height)) return;
  Pen minor(Color(view_colours::kGridMinor), 1.0f), major(Color(view_colours::kGridMajor), 1.0f);
  auto lines = [&](float from, float extent, float shift, auto draw) {
    // At most one line per pixel of the area, whatever the zoom.
    const double first = std::floor((shift + from) / z + 0.1);
    // Lines fall at k*z-shift for whole k, one per module unit. With shift=0, from=10 and z=10,
    // first=1 and the first line is at 10. The 0.1 keeps a quotient just under a whole number,
    // such as 0.9999, from dropping that line. The loop stops past the far edge.
    for (double k = first;; k += 1.0) {
      const float at = static_cast<float>(k * z - shift);
      if (at > from + extent) break;
      // Every fifth line uses the major pen. fmod of a negative multiple of 5 gives -0.0, which
      // still equals 0.0.
      if (at >= from) draw(at, std::fmod(k, 5.0) == 0.0 ? &major : &minor);
    }
  };
  lines(x, width, scroll.x, [&](float at, Pen* pen) { g.DrawLine(pen, at, y, at, y + height); });
  lines(y, height, scroll.y, [&](float at, Pen* pen) { g.DrawLine(pen, x, at, x + width, at); });
}

// The outside fill uses the program's background colour in the program view. The part of rect
// inside the extent square (side kExtent*z, placed at -scroll) gets the inside colour and the
// grid. In the program view it gets the background colour only when the outside fill has not
// already painted it.
void CSchematicViewPainter::DrawBackground(Graphics& g, const CRectF& rect, const CPointF& scroll, bool outsideFill,
                                           bool frameAlways) {
  const bool program = IsProgramView();
  const float z = m_modifier.GetSynth() ? m_modifier.GetZoom() : CSchematicModifier::kNoModuleZoom;
  const float side = CSchematicModifier::kExtent * z;
  if (outsideFill) {
    SolidBrush outside(Color(program ? m_modifier.GetBackgroundColour() : view_colours::kOutside));
    g.FillRectangle(&outside, ToRect(rect));
  }
  CRectF inside;
  if (Intersect(rect, CRectF{-scroll.x, -scroll.y, side, side}, inside)) {
    if (program) {
      if (!outsideFill) {
        SolidBrush fill(Color(m_modifier.GetBackgroundColour()));
        g.FillRectangle(&fill, ToRect(inside));
      }
    } else {
      SolidBrush fill(Color(view_colours::kInside));
      g.FillRectangle(&fill, ToRect(inside));
      // The grid is clipped to the inside part, because DrawGrid widens its area.
      CClipScope clip(g, ToRect(inside));
      DrawGrid(g, inside.x, inside.y, inside.w, inside.h, scroll);
    }
  }
  if (!program || frameAlways) {
    // The frame width grows with zoom: z=2 gives 7. The rectangle starts w-0.5 outside the extent,
    // and inset alignment keeps the pen within that rectangle, so the frame lies just outside the
    // square.
    const float w = 1.5f * z + 4.0f;
    Pen frame(Color(view_colours::kExtentFrame), w);
    frame.SetAlignment(PenAlignmentInset);
    g.DrawRectangle(&frame, RectF(0.5f - w - scroll.x, 0.5f - w - scroll.y, side + 2.0f * w - 1.0f, side + 2.0f * w - 1.0f));
  }
}

// Nothing is drawn without an engine, or when the current item is not a module. Selected
// components are skipped unless includeSelection is set.
void CSchematicViewPainter::DrawContents(Graphics& g, const CPointF& offset, const std::vector<CInst*>& only,
                                         bool includeSelection, bool livePanels) {
  CInst* shown = m_modifier.GetCurrentModule().Get();
  if (!m_modifier.GetSynth() || !shown || !shown->IsModule()) return;
  CSmoothingScope smoothing(g, true);
  const std::vector<CInst*> skip = includeSelection ? std::vector<CInst*>{} : m_modifier.GetSelectedComponents();
  DrawModuleContentsAt(g, *static_cast<CInstCustom*>(shown), m_modifier.GetZoom(), offset, only, skip, livePanels);
}

void CSchematicViewPainter::DrawView(Graphics& g, const CRectF& rect, bool includeSelection) {
  const CPointF scroll = m_modifier.GetScrollPos();
  DrawBackground(g, rect, scroll, true, false);
  CClipScope clip(g, ToRect(rect));
  DrawContents(g, scroll, {}, includeSelection, false);
}

// The whole extent is drawn at scroll zero: the frame always, and no fill outside the square.
void CSchematicViewPainter::DrawFullModule(Graphics& g, bool includeSelection) {
  const float z = m_modifier.GetSynth() ? m_modifier.GetZoom() : CSchematicModifier::kNoModuleZoom;
  const float side = CSchematicModifier::kExtent * z;
  DrawBackground(g, CRectF{0.0f, 0.0f, side, side}, CPointF{}, false, true);
  DrawContents(g, CPointF{}, {}, includeSelection, false);
}

void CSchematicViewPainter::DrawGuiArea(Graphics& g, const CRectF& rect, bool connectorLabels) {
  const CPointF scroll = m_modifier.GetScrollPos();
  DrawBackground(g, rect, scroll, true, true);
  {
    CClipScope clip(g, ToRect(rect));
    DrawContents(g, scroll, {}, false, false);
  }
  DrawSelectionOverlay(g, rect, true, false, connectorLabels, false);
}

// Only the given component is drawn, with live panels, and only when it is not selected. Its
// selection-free skip list has no effect because `only` is non-empty.
void CSchematicViewPainter::DrawComponentArea(Graphics& g, const CRectF& rect, const CInstHandle& component) {
  const CPointF scroll = m_modifier.GetScrollPos();
  DrawBackground(g, rect, scroll, false, false);
  if (!component.IsEmpty() && !m_modifier.IsSelected(component)) {
    CClipScope clip(g, ToRect(rect));
    DrawContents(g, scroll, {component.Get()}, true, true);
  }
  DrawSelectionOverlay(g, rect, true, false, true, false);
}

// Empty handles are dropped. No background and no clip are set, and nothing is drawn when no
// handle is left.
void CSchematicViewPainter::DrawComponents(Graphics& g, const std::vector<CInstHandle>& list) {
  std::vector<CInst*> only;
  for (const CInstHandle& h : list)
    if (!h.IsEmpty()) only.push_back(h.Get());
  if (!only.empty()) DrawContents(g, m_modifier.GetScrollPos(), only, true, false);
}

void CSchematicViewPainter::DrawSelectionOverlay(Graphics&, const CRectF&, bool, bool, bool, bool) {}
