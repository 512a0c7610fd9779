#pragma once
// The drawing of a schematic window's view for its modifier: the background with the grid and
// the frame of the module extent, the shown module's contents, and the areas drawn again for
// redraw requests. In the run-time view (run modes 1 to 3) the contents are the child modules
// only, each box with the front panel it holds; primitives and links are not drawn.
//
// Thread: the user-interface thread, or the thread of a redraw request under the engine's view
// mutex; the contents drawing takes that (re-entrant) mutex itself.
#include <cstdint>
#include <vector>

#include "model/inst_handle.h"
#include "model/values.h"

namespace Gdiplus {
class Graphics;
}
class CInst;
class CInstCustom;
class CSchematicModifier;

// Colours of the view.
namespace view_colours {
inline constexpr uint32_t kOutside = 0xFFD8D8D8u;
inline constexpr uint32_t kInside = 0xFFD7D7D7u;
inline constexpr uint32_t kGridMinor = 0xFFCDCDCDu;
inline constexpr uint32_t kGridMajor = 0xFFC0C0C0u;
inline constexpr uint32_t kExtentFrame = 0x32A4A4A4u;
inline constexpr uint32_t kModuleBox = 0x80808080u;
}  // namespace view_colours

// The box of one module at zoom z (module pixels): its background by the GUI it holds and the
// margin, the front panel through its picture (live with livePanel) and the label tag above.
void DrawModuleBox(Gdiplus::Graphics& g, CInstCustom& module, float zoom, const CRectF* clip, bool livePanel);

// The children of a module at a zoom and view offset, under the engine's view mutex: with `only`
// not empty just those, else all but those in `skip`. Run modes 1 to 3 draw modules only.
void DrawModuleContentsAt(Gdiplus::Graphics& g, CInstCustom& module, float zoom, const CPointF& offset,
                          const std::vector<CInst*>& only, const std::vector<CInst*>& skip, bool livePanels);

class CSchematicViewPainter {
 public:
  explicit CSchematicViewPainter(CSchematicModifier& modifier) : m_modifier(modifier) {}

  // A rectangle of the view (view pixels): background, grid inside the extent, the extent frame
  // and the contents (without the selected components unless includeSelection).
  void DrawView(Gdiplus::Graphics& g, const CRectF& rect, bool includeSelection);
  // The whole extent at scroll offset 0, 0.
  void DrawFullModule(Gdiplus::Graphics& g, bool includeSelection);
  // An area of a GUI component's redraw: as DrawView without the selected components.
  void DrawGuiArea(Gdiplus::Graphics& g, const CRectF& rect, bool connectorLabels);
  // One component over the background of the area; its panel is drawn live.
  void DrawComponentArea(Gdiplus::Graphics& g, const CRectF& rect, const CInstHandle& component);
  // The listed components of the shown module over what is there.
  void DrawComponents(Gdiplus::Graphics& g, const std::vector<CInstHandle>& list);
  // Grid lines of the area (view pixels) at the scroll offset; every fifth column and row darker.
  void DrawGrid(Gdiplus::Graphics& g, float x, float y, float width, float height, const CPointF& scroll);
  // The selection overlay; the run-time view has no selection, so nothing is drawn yet.
  void DrawSelectionOverlay(Gdiplus::Graphics& g, const CRectF& rect, bool actionBar, bool dimPrimitives,
                            bool connectorLabels, bool rubberBand);

 private:
  bool IsProgramView() const;
  // Background, grid and frame of a rectangle, scrolled by `scroll`.
  void DrawBackground(Gdiplus::Graphics& g, const CRectF& rect, const CPointF& scroll, bool outsideFill,
                      bool frameAlways);
  void DrawContents(Gdiplus::Graphics& g, const CPointF& offset, const std::vector<CInst*>& only,
                    bool includeSelection, bool livePanels);

  CSchematicModifier& m_modifier;
};
