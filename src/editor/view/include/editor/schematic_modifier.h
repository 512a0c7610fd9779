#pragma once
// The view and edit state of one schematic window: the engine it shows, the path of module levels
// from the top of the schematic down to the module on screen, that module's zoom and scroll (kept
// in the module itself), the selection, the F-key bookmarks and the insert position; plus the hit
// tests that name the component or connector under a point.
//
// Coordinates: grid units are the model's positions; module pixels are grid units x zoom from the
// shown module's top-left corner; view pixels (the window's client coordinates) are module pixels
// minus the module's scroll offset. The zoom is a whole number of pixels per grid square, at least
// 1, kept per module (8 without an engine); a module extends over 1024 x 1024 grid squares.
//
// The modifier reaches its window, the navigator strip and the zoom bar through the faces below;
// the navigator and the zoom bar may be absent. No stored handle outlives its component: the
// modifier listens to its engine's removal notices (model/removal_notice.h) and drops every
// selected item, bookmark, return module and path entry that names a removed component or lies
// inside it; when the engine's root goes the modifier lets go of the engine.
//
// Thread: the user-interface thread only; no lock is taken here.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/inst_handle.h"
#include "model/removal_notice.h"
#include "model/values.h"
#include "symbols/text_measure.h"

class CInst;
class CLink;
class CSynth;

// What the modifier needs of its window.
class ISchematicViewWindow {
 public:
  // The client area in view pixels (x and y 0).
  virtual CRectF GetClientArea() const = 0;
  virtual void RedrawAll() = 0;
  // Drops the front-panel edit frame (the module whose panel was edited is no longer on screen).
  virtual void DropPanelEditFrame() = 0;
  // Refreshes the toolbox for the module now shown.
  virtual void RefreshToolbox() = 0;
  // The Ctrl key is held (labels without text then count for hit tests).
  virtual bool IsCtrlHeld() const = 0;

 protected:
  ~ISchematicViewWindow() = default;
};

// A navigator tile picture, owned by its path entry.
class ITilePicture {
 public:
  virtual ~ITilePicture() = default;
};

// What the modifier needs of the navigator strip.
class ISchematicNavigator {
 public:
  virtual void RebuildTiles() = 0;
  // Selects the tile of the current level (true) or none.
  virtual void ShowCurrentLevel(bool select) = 0;
  virtual void ScrollToLevel(int level, bool animated) = 0;
  // Clears the flag that asks the navigator to redraw its tile pictures.
  virtual void ClearRedrawTilesFlag() = 0;
  // The modifier lets go of the navigator (it is destroyed or another one is attached).
  virtual void DetachModifier() = 0;

 protected:
  ~ISchematicNavigator() = default;
};

// What the modifier needs of the zoom bar.
class ISchematicZoomBar {
 public:
  virtual void ShowZoom(float zoom) = 0;
  virtual void DetachModifier() = 0;

 protected:
  ~ISchematicZoomBar() = default;
};

// One module level: the module (not owned) and the navigator's tile picture of it (owned).
class CModulePathEntry {
 public:
  explicit CModulePathEntry(CInst* module) : m_module(module) {}
  virtual ~CModulePathEntry() = default;
  CInst* GetModule() const { return m_module; }
  ITilePicture* GetPicture() const { return m_picture.get(); }
  void SetPicture(std::unique_ptr<ITilePicture> picture) { m_picture = std::move(picture); }
  void DropPicture() { m_picture.reset(); }

 private:
  CInst* m_module;
  std::unique_ptr<ITilePicture> m_picture;
};

// A text measurer that asks another one once per text, font style and em size; the label hit
// tests ask it for every child on every pointer move.
class CCachedTextMeasurer final : public ITextMeasurer {
 public:
  // A bounded number of sizes is kept; past it the cache starts again.
  static constexpr size_t kMaxSizes = 8192;
  GoSize MeasureText(const std::string& text, int fontStyle, float emPixels) override;
  // The measurer asked (null: one from CreateTextMeasurer when first needed); drops every size.
  void SetMeasurer(std::unique_ptr<ITextMeasurer> measurer);

 private:
  struct Key {
    std::string text;
    int style;
    float em;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  void Remember(const Key& key, const GoSize& size);

  std::unique_ptr<ITextMeasurer> m_measurer;
  std::unordered_map<Key, GoSize, KeyHash> m_sizes;
  Key m_last{std::string(), 0, 0.0f};
  GoSize m_lastSize;
  bool m_hasLast = false;
};

class CSchematicModifier : private IComponentRemovalListener {
 public:
  static constexpr float kNoModuleZoom = 8.0f;
  static constexpr float kExtent = 1024.0f;
  static constexpr int kFirstBookmarkKey = 112;  // F1
  static constexpr int kLastBookmarkKey = 135;   // F24

  explicit CSchematicModifier(ISchematicViewWindow* window);
  // Detaches navigator and zoom bar, destroys the path and leaves the engine's listeners.
  virtual ~CSchematicModifier();
  CSchematicModifier(const CSchematicModifier&) = delete;
  CSchematicModifier& operator=(const CSchematicModifier&) = delete;

  // ---- engine and attached windows ----
  // Attaches the engine (null detaches) and rebuilds the path. In the exported program's view
  // (run mode 1 or the run-view flag) the background is white unless the schematic holds a
  // background-colour component (type 1055), whose colour it takes.
  void SetSynth(CSynth* synth);
  CSynth* GetSynth() const { return m_synth; }
  // Called by the navigator's and the zoom bar's own attach operations; the same one again does
  // nothing.
  void SetNavigator(ISchematicNavigator* navigator);
  void SetZoomBar(ISchematicZoomBar* zoomBar);
  CInstHandle GetCurrentModule() const;
  CInstHandle GetRootModule() const;
  std::vector<CLink*> GetShownLinks() const;
  // An engine is attached and the run mode is 1 to 3 or the run-view flag is set: input goes to
  // the GUI components and only modules are drawn.
  bool IsRunTimeMode() const;
  uint32_t GetBackgroundColour() const { return m_backgroundColour; }
  void RefreshNavigator(bool selectLevel);
  // Redraws the window unless it is `except`, and lets the navigator show no level unless the
  // navigator is `except`.
  void RefreshViews(const void* except);
  void ClearNavigatorTileFlag();
  // The undo stack's modified state goes to the engine's owner.
  void SetEngineModified(bool modified);

  // ---- keyboard forwarding ----
  bool IsPcKeyboardClaimed() const;
  void ResetKeyboardMidi();
  void OnPcKeyDown(int key, int repeat, int flags);
  void OnPcKeyUp(int key, int repeat, int flags);

  // ---- module levels ----
  const std::vector<std::unique_ptr<CModulePathEntry>>& GetModulePath() const { return m_modulePath; }
  int GetLevel() const { return m_level; }
  // The path from the top module down to the shown one; the level is its last entry.
  void RebuildModulePath();
  bool EnterModule(const CInstHandle& module);
  bool LeaveModule();
  // Shows a module from anywhere (bookmarks, tours): the path is kept when it holds the module.
  void ShowModule(const CInstHandle& module);
  bool GoToLevel(int level);
  bool GoToNextLevel() { return GoToLevel(m_level + 1); }
  // The module's level and every deeper one leave the path.
  void TruncatePathAt(const CInstHandle& module);
  // The bookmark name of a level's module; empty out of range or for a module without children.
  std::string GetLevelBookmarkName(int level) const;

  // ---- zoom and scroll ----
  float GetZoom() const;
  void SetZoom(float zoom, bool updateZoomBar);
  void SetZoomAndScroll(const CPointF& scroll, float zoom);
  void ResetView();
  void ScrollBy(const CPointF& deltaPixels);
  void SetScrollPos(const CPointF& scroll);
  void SetScroll(const CPointF& scroll, const CPointF& deltaGrid);
  CPointF GetScrollPos() const;
  CRectF GetVisibleGridRect() const;
  void SetInsertPosition(const CPointF& view);
  CPointF GetInsertPosition() const { return m_insertPos; }

  // ---- coordinate conversions ----
  CRectF ModuleToView(const CRectF& r) const;
  CPointF ModuleToViewPoint(const CPointF& p) const;
  CRectF ViewToModule(const CRectF& r) const;
  CPointF ViewToModulePoint(const CPointF& p) const;
  CPointF ViewToModulePointI(int x, int y) const;

  // ---- bookmarks (keys F1..F24, 112..135; other keys do nothing) ----
  void StoreBookmark(int key);
  void RecallBookmark(int key);
  std::string GetBookmarkName(const CInstHandle& module) const;
  void DropBookmarksOf(const CInstHandle& module);
  const std::map<int, CInstHandle>& GetBookmarks() const { return m_bookmarks; }
  CInstHandle GetReturnModule() const { return m_returnModule; }

  // ---- selection ----
  void SetSelected(const CInstHandle& h, bool select);
  void ToggleSelected(const CInstHandle& h);
  void SelectList(const std::vector<CInstHandle>& list, bool extend);
  void SelectInsideRect(const CRectF& r, bool extend);
  void SelectTouchingRect(const CRectF& r, bool extend);
  bool SelectAt(float x, float y, bool extend);
  // With autoCloseProperties and the setting "Auto close properties", selected modules that show
  // their properties panel unpinned switch back to their front panel.
  void ClearSelection(bool autoCloseProperties);
  bool IsClearingSelection() const { return m_clearingSelection; }
  const std::vector<CInstHandle>& GetSelection() const { return m_selection; }
  bool IsSelected(const CInstHandle& h) const;
  bool IsAnySelectedModule() const;
  bool AreAllSelectedModules() const;
  std::vector<CInst*> GetSelectedComponents() const;
  bool IsSingleSelectionShowingProperties() const;
  bool AnySelectedPanelNotInEditMode() const;
  bool AnySelectedShownInParent() const;

  // ---- hit tests and rectangles (module pixels) ----
  // Selected items last to first, then the shown module's children last to first.
  bool HitTestConnector(const CPointF& point, CInstHandle& handle, int& index);
  bool HitTestComponent(const CPointF& point, CInstHandle& handle);
  std::vector<CInstHandle> GetComponentsInRect(const CRectF& r, bool whole) const;
  CRectF GetConnectorLabelRect(const CInstHandle& h, int index);
  CRectF GetInputLabelsRect(const CInstHandle& h);
  CRectF GetOutputLabelsRect(const CInstHandle& h);
  // Union of the boxes and, with labels, of the non-empty label rectangles.
  CRectF GetBounds(const std::vector<CInstHandle>& list, bool labels);
  CRectF GetSelectionBox(bool labels) { return GetBounds(m_selection, labels); }

  // The measurer behind the hit tests' cache (tests and the drawing layer; null: the process's).
  void SetTextMeasurer(std::unique_ptr<ITextMeasurer> measurer);

 private:
  void OnComponentRemoved(CInst* component) override;
  void AttachEngine(CSynth* synth);
  CInst* ShownInst() const;
  // The shown module's offset rounded to whole pixels (a value that is not finite keeps the old).
  void StoreScroll(const CPointF& scroll);
  void ClampLevel();
  ITextMeasurer* Measurer();

  ISchematicZoomBar* m_zoomBar = nullptr;
  ISchematicNavigator* m_navigator = nullptr;
  std::vector<std::unique_ptr<CModulePathEntry>> m_modulePath;
  int m_level = 0;
  ISchematicViewWindow* m_window;
  CPointF m_insertPos{6.0f, 6.0f};
  std::vector<CInstHandle> m_selection;
  CSynth* m_synth = nullptr;
  bool m_clearingSelection = false;
  uint32_t m_backgroundColour = 0xFF000000u;
  std::map<int, CInstHandle> m_bookmarks;
  CInstHandle m_returnModule;
  CCachedTextMeasurer m_measurer;
};
