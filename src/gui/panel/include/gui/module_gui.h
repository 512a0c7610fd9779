#pragma once
// A module's front panel: the component CInstModuleGui inside the module (type 1191; 1192 is
// the wide variant, the properties panel). It roots the module's View chain: its View output
// feeds the panel's drawing, mouse and control components, its View input joins the enclosing
// view. The panel keeps its position in the enclosing view, its box size (the module's box while
// the module shows it), the inner rectangle it occupies in the box with the edge flags that say
// which sides lie on the box margin, and the anchor flags that make it follow the enclosing view.
// CInstModuleGuiSupersed (16, 400) is the panel of older schematics.
#include <cstdint>
#include <memory>

#include "gui/control_area.h"
#include "model/inst.h"
#include "model/module_gui.h"

class CLink;
class ComponentFactory;
namespace Gdiplus {
class Bitmap;
class Graphics;
}  // namespace Gdiplus

class CInstModuleGui : public CInst, public IModuleGui {
 public:
  static constexpr int kFrontPanel = 1191;
  static constexpr int kPropertiesPanel = 1192;
  enum Edge : uint8_t { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8, kAllEdges = 15 };

  // With join and a parent, the panel announces itself to the module (CInstCustom::SetModuleGui).
  CInstModuleGui(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, bool join);
  // Leaves the module's list when it is in it.
  ~CInstModuleGui() override;

  // ---- the module's face ----
  CInst* GetGuiComponent() override { return this; }
  bool IsWideVariant() override;
  bool HasMargin() override;
  bool CollectGuiItems(CGuiItemList& items) override;
  bool FindWirelessOut(std::vector<CInstWirelessIn*>& receivers, CInstWirelessOut*& sender) override;
  // Each value rounded to the nearest whole number (ties to even), then clamped twice; with
  // announce the edge flags follow and the view below hears of the change.
  void SetInnerRect(const CRectF& rect, bool announce) override;
  void ApplyAnchors() override;
  CMousePositionInfo* GetMousePositionInfo(const CPointF& point) override;
  CRectF GetPanelRect() override;
  float GetPanelWidth() const override { return m_boxWidth; }
  float GetPanelHeight() const override { return m_boxHeight; }
  void SetPanelWidth(float width) override { m_boxWidth = width; }
  void SetPanelHeight(float height) override { m_boxHeight = height; }
  uint8_t GetEditorFlag() const override { return m_editorFlag; }
  void SetEditorFlag(uint8_t value) override { m_editorFlag = value; }
  uint8_t GetEdgeFlags() const override { return m_edgeFlags; }
  bool IsProxyGui() const override { return m_proxy; }
  void SetProxyGui(bool on) override { m_proxy = on; }

  // ---- the panel ----
  bool IsMouseEnabled();
  bool IsViewUnlinked();
  // Keeps the inner rectangle inside the box margin of the present margin state.
  void ClampInnerRect();
  // Each edge bit set exactly when that side lies on its home position.
  void UpdateEdgeFlags();
  bool HasAnchor(uint8_t bit) const { return (m_anchorFlags & bit) != 0; }
  uint8_t GetAnchorFlags() const { return m_anchorFlags; }
  const CRectF& GetInnerRect() const { return m_inner; }
  float GetPanelX() const { return m_panelX; }
  float GetPanelY() const { return m_panelY; }
  void SetPanelPosition(float x, float y) {
    m_panelX = x;
    m_panelY = y;
  }
  bool IsVisible() const { return m_visible; }
  void SetVisible(bool on) { m_visible = on; }
  const CRectF* GetParentOffsets() const { return m_parentOffsets.get(); }
  void SetHold(bool on) { m_hold = on; }
  // The link of output 0 that leads to the component holding the mouse capture, or null; a link
  // that has left output 0 is forgotten.
  CLink* GetCaptureLink();

  // ---- the picture in the module box (module_gui_picture.cpp) ----
  // The largest side of the cached picture in pixels (the drawing layer refuses pictures beyond
  // 8192 x 8192).
  static constexpr int32_t kMaxPictureSide = 8192;
  // Renders the panel into its cached picture, (width x scale + 1) x (height x scale + 1) pixels
  // with each side held to 1 .. kMaxPictureSide. A scale that is not finite or not above 0 counts
  // as 1.
  void RenderToCache(float scale, const CRectF* clip);
  // Draws the panel with its top-left corner at (x, y) grid units: from the cached picture
  // (rendered first) with usePicture, else live, clipped to the panel.
  void DrawInModuleBox(float x, float y, Gdiplus::Graphics* g, float scale, const CRectF* clip, bool usePicture);
  Gdiplus::Bitmap* GetCachedPicture() const { return m_picture.get(); }
  void ReleasePicture();

  // The panel's rectangle in the enclosing view becomes the rectangle (sizes at least 1 and
  // finite); the box follows with the margin; the module refreshes its panel when this is its
  // front panel (else the anchors apply). Then either the parent offsets are stored or the engine
  // hears of the new size.
  void SetPanelRect(bool storeOffsets, const CRectF& rect);
  // Sets or clears anchor bits, then stores the parent offsets when asked.
  void SetAnchorFlag(bool storeOffsets, uint8_t bit, bool on);
  // (x - enclosing width, y - enclosing height, width, height), from the enclosing view's area;
  // none without one.
  void StoreParentOffsets();

  // ---- component operations ----
  void LoadData(CArchive& ar, int32_t version) override;
  void SaveData(CArchive& ar) override;
  // The base behaviour, then leave or join the module's list (a proxy's panel never joins).
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  // Drawn inside the module box: the event, in the module's grid coordinates, goes down output 0
  // with a new stamp, in panel coordinates and without a position test; moves only while the
  // mouse-moves input is on. The panel becomes the engine's current panel.
  void OnSchematicMouse(CMouseEvent& event) override;
  void OnOutputLinksChanged(int32_t index) override;
  bool ContainsPoint(float x, float y) override;
  CMousePositionInfo* L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point, int16_t index) override;
  void L2R_GetGuiItems(int32_t stamp, CGuiItemList& items, int16_t index) override;
  void L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list, int16_t index) override;
  // Once per stamp in an engine (every time without one): the draw goes down output 0 with the
  // panel's origin as the children's origin, clipped to the panel (one pixel more on every side
  // off the normal scale 8). A clip that leaves no area draws nothing.
  void L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index,
                const CRectF* clip) override;
  // Once per stamp: the event in panel coordinates (restored afterwards); captured kinds (2, 4)
  // only to the capture link, moves while the mouse-moves input is on, drags (11, 12) always, the
  // other kinds when the point lies inside (right and bottom edges outside). Kinds outside 0 to
  // 13 are not passed.
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  // Records the link of output 0 the request came through as the capture link and passes the
  // request up input 0; the release clears it.
  void R2L_CaptureMouse(int32_t stamp, CLink* link, int16_t index) override;
  void R2L_ReleaseMouse(int32_t stamp, int16_t index) override;
  // The whole panel.
  void R2L_Invalidate(int32_t stamp, int16_t index) override;
  // An area in panel coordinates: up input 0 moved by the panel's position (when visible), and a
  // dirty rectangle of the module's box when the window shows the module's parent.
  void R2L_InvalidateArea(int32_t stamp, const CRectF& area, int16_t index) override;
  CRectF* R2L_GetViewArea(int32_t stamp, int16_t index) override;
  // The window area of an area of the panel: from an enclosing panel unless this is the engine's
  // current panel, else the area in the pixels of the run-time window (null when the window does
  // not show the panel's module).
  CSchematicControlArea* R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor, int16_t index) override;
  // The enclosing view changed: the anchored sides follow it by the stored parent offsets.
  void L2R_ViewAreaChanged(int32_t stamp, int16_t index) override;
  CInstModuleGui* R2L_GetModuleGui(int32_t stamp, int16_t index) override;

 protected:
  // The inputs that carry the mouse-moves and no-margin values (-1: none).
  virtual int MouseInputIndex() const { return 1; }
  virtual int NoMarginInputIndex() const { return 2; }
  // The view below heard that the panel changed; the superseded panel adds its size outputs.
  virtual void AnnounceViewAreaChanged();
  bool IsViewRefreshOn();
  // Announces the panel to its module (once).
  void JoinModule();
  void LeaveModule();

 private:
  struct Home {
    float left, top, right, bottom;
  };
  Home GetHome();

  int32_t m_lastStamp = -1;
  CLink* m_captureLink = nullptr;
  CSchematicControlArea m_wndArea{this};
  bool m_hold = false;
  CRectF m_viewArea;
  float m_boxWidth;
  float m_boxHeight;
  bool m_visible = true;
  bool m_mouseMovesDefault = false;
  uint8_t m_edgeFlags = kAllEdges;
  uint8_t m_anchorFlags = 0;
  CRectF m_inner{1.0f, 1.0f, 2.0f, 1.0f};
  std::unique_ptr<CRectF> m_parentOffsets;
  float m_panelX = 0.0f;
  float m_panelY = 0.0f;
  uint8_t m_editorFlag = 1;
  bool m_proxy = false;
  bool m_joined = false;
  std::unique_ptr<Gdiplus::Bitmap> m_picture;
};

class CInstModuleGuiSupersed : public CInstModuleGui {
 public:
  static constexpr int kFrontPanel = 16;
  static constexpr int kPropertiesPanel = 400;

  // Registers with its module once it is a superseded panel.
  CInstModuleGuiSupersed(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

  bool IsWideVariant() override;
  // Input 1 sets x, input 2 sets y.
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  // Output 1 the panel width, output 2 its height.
  float R2L_GetFloat(int32_t stamp, int16_t index) override;

 protected:
  int MouseInputIndex() const override;
  int NoMarginInputIndex() const override;
  void AnnounceViewAreaChanged() override;
};

// Registers the front-panel classes with the component factory and installs the model's module
// GUI creator (the proxies' panels) and the fit of the retired front panel's inner panel.
// Idempotent.
void InstallFrontPanelComponents();
void RegisterFrontPanelComponentCreators(ComponentFactory& factory);
