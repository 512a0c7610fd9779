#pragma once
// The window that shows a schematic: in the plug-in the editor view, which shows the exported
// module's front panel with both edit flags clear. It keeps two back-buffer layers (the module's
// background with its components, and the composed view that painting copies), runs the GUI
// timer (101: the engine's GUI events and redraw flush) and the timed-objects timer (100), and
// carries out the engine's redraw requests (IRuntimeWindow). Its input side hands each mouse
// press, move, wheel turn and file drag to the one component it concerns (the component under the
// mouse, or the one holding the mouse) through the component handle's forwarders, keeps the
// capture, hover and drag-hover handles (emptied when their component leaves the schematic),
// hands the keyboard focus back to the host's window in the plug-in and routes keys to the engine.
// Edit-mode behaviour is left to the editing hooks (protected virtuals).
//
// Threads: creation, messages, timers and painting on the UI thread that created it. The redraw
// entry points may also come from other threads through the engine, under its view mutex.
// The engine must not outlive its attachment: before it goes, the owner stops the GUI timer and
// detaches the window (AttachEngine(nullptr)); the window then never restarts the timer.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/schematic_modifier.h"
#include "editor/view_drawing.h"
#include "engine/view_faces.h"
#include "gui/control_area.h"
#include "gui/draw_helpers.h"
#include "model/removal_notice.h"
#include "platform/clipboard.h"
#include "platform/cwnd.h"

class CSynth;
class CSchematicWnd;

// The window's drop target, registered for the window when it is created: passes the four drag
// notifications to the window and answers a drag-over whose key state and point equal those of
// the last one passed on from a one-entry cache (reset by every drag-enter). UI thread.
class CSchematicDropTarget : public COleDropTarget {
 public:
  explicit CSchematicDropTarget(CSchematicWnd* window) : m_window(window) {}
  DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
  BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;
  void OnDragLeave(CWnd* wnd) override;

 private:
  CSchematicWnd* m_window;
  DWORD m_lastKeyState = 0;
  int m_lastX = -999;
  int m_lastY = -999;
  DROPEFFECT m_lastResult = DROPEFFECT_NONE;
};

// A GUI control with a native child window whose pop-up menu the window tracks: the chosen
// command comes back as its id less 64000.
class ISchematicControlClient {
 public:
  virtual void OnControlMenuCommand(int command) = 0;

 protected:
  ~ISchematicControlClient() = default;
};

// What the tooltip would show (the tooltip window itself is not part of the window): a text over
// a rectangle of client pixels; empty text: hidden.
struct SchematicTooltipRequest {
  std::string text;
  CRectF rect{};
};

class CSchematicWnd : public CWnd,
                      public ISchematicControlParent,
                      public IRuntimeWindow,
                      private ISchematicViewWindow,
                      private IComponentRemovalListener {
 public:
  static constexpr UINT_PTR kGuiTimer = 101;
  static constexpr UINT_PTR kRefreshTimer = 100;
  static constexpr UINT_PTR kCrashTimer = 5;
  // The largest side of the window's layers (the drawing layer refuses larger pictures).
  static constexpr int32_t kMaxLayerSide = 8192;

  CSchematicWnd();
  // Kills the timers, makes the engine forget the window when it names this one, then the members.
  ~CSchematicWnd() override;

  // ---- engine ----
  // Attaches the engine to the modifier and records the window as the engine's run-time window;
  // null detaches (the engine forgets the window when it names this one) and stops timer 101.
  void AttachEngine(CSynth* engine);
  CSynth* GetEngine() const { return m_modifier.GetSynth(); }
  CSchematicModifier& GetModifier() { return m_modifier; }
  // The edit flags; the editor host clears both for the plug-in.
  void SetEditFlags(bool edit, bool browse) {
    m_editEnabled = edit;
    m_browseEnabled = browse;
  }
  bool IsEditEnabled() const { return m_editEnabled; }
  bool IsBrowseEnabled() const { return m_browseEnabled; }
  void MarkLayersStale() { m_layersStale = true; }
  bool AreLayersStale() const { return m_layersStale; }

  // ---- timers ----
  void StartGuiTimer();
  void StopGuiTimer();
  bool IsGuiTimerRunning() const { return m_guiTimerId != 0; }
  bool IsRefreshTimerRunning() const { return m_refreshTimerId != 0; }
  bool IsCrashTimerRunning() const { return m_crashTimerId != 0; }

  // ---- redraw entry points ----
  void RedrawAll() override;
  void InvalidateLayers() override;
  // Integer rectangle (x, y, width, height) of the view in pixels.
  void RedrawRect(int x, int y, int width, int height);
  void RedrawComponent(const CInstHandle& component);
  // Rectangle left, top, right, bottom in view pixels.
  void RedrawComponentArea(const CInstHandle& component, const CRect& rect);
  void RedrawGuiArea(const CInstHandle& component, bool wide);
  // Builds the picture of the view (the area, else the client rectangle) into the target.
  void ComposeView(Gdiplus::Graphics* target, const CRect* area = nullptr);
  // Called last whenever the window finishes a picture of the view; nothing here.
  virtual void DrawOverlays(Gdiplus::Graphics& g);

  // ---- IRuntimeWindow (engine) ----
  void RedrawComponent(CInst* component, const CRectF& area) override;
  void RedrawRect(CInst* component, const PixelRect& rect) override;
  void RefreshNavigator(bool flag) override;
  bool IsVisible() override;
  void SetKeyboardFocus() override;
  void CaptureMouse() override;

  // ---- ISchematicControlParent ----
  HWND GetWnd() override { return m_hWnd; }
  // Shows a control's pop-up menu at the client point with the right button, this window as
  // owner; the chosen command reaches the control through WindowProc. True when the tracking
  // call answered 1.
  bool TrackControlMenu(ISchematicControlClient* control, CPoint point, HMENU menu);

  // ---- input (UI thread) ----
  // The mouse-move core; with suppressRepeat a move to the point last seen does nothing. The
  // view mutex is held only around the window's own bookkeeping, never while a component runs.
  void HandleMouseMove(UINT flags, CPoint point, bool suppressRepeat);
  // A synthetic move at the cursor (flags 8 with Ctrl, 4 with Shift), no repeat suppression.
  void RefreshHover();
  // The idle hover: the component with an item under the point gets a move.
  void HoverItemUnderMouse(UINT flags, CPoint point);
  // The drag notifications of the drop target (points in client pixels).
  DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point);
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point);
  BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point);
  void OnDragLeave();
  void UpdateFileDragHover(COleDataObject* data, const CPointF& modulePoint);
  // The cursor and the tooltip request after a mouse event.
  void UpdateCursorAndStatus(CPoint point);

  const CInstHandle& GetCaptureHandle() const { return m_captureHandle; }
  const CInstHandle& GetHoverHandle() const { return m_hoverHandle; }
  const CInstHandle& GetDragHover() const { return m_dragHover; }
  bool IsDragHoverAccepted() const { return m_dragHoverAccepted; }
  const std::vector<std::string>& GetDragFiles() const { return m_dragFiles; }
  int GetCursorId() const { return m_cursorId; }
  const SchematicTooltipRequest& GetTooltipRequest() const { return m_tooltip; }
  // The window-layer id of the window that gets the focus back (null: none recorded).
  HWND GetFocusReturn() const { return m_focusReturn; }
  bool IsButtonDown() const { return m_buttonDown; }
  CSchematicDropTarget& GetDropTarget() { return m_dropTarget; }

  // The process's wheel-redirect hook: a wheel message goes to the window of this process under
  // the cursor when no window holds the capture. Installed once (StartupHooks); it stays for the
  // process's life (the window layer may be gone when static objects are destroyed). Remove:
  // tests.
  static LRESULT WheelRedirectHookProc(int code, WPARAM wParam, LPARAM lParam);
  static void InstallWheelRedirectHook();
  static void RemoveWheelRedirectHook();
  // The schematic window that last received the focus (null when it went).
  static CSchematicWnd* GetCurrentWindow();

  // Layers (tests and benchmarks).
  const CBackBuffer& GetViewLayer() const { return m_viewLayer; }
  const CBackBuffer& GetBackgroundLayer() const { return m_backgroundLayer; }
  // The counts of paints that painted (tests).
  int GetPaintCount() const { return m_paintCount; }
  // Redraws of the engine arrive through the view mutex; a test can watch whether it is taken.
  int GetViewLockCount() const { return m_viewLocks; }
  // The rectangle that the last component redraw drew past the layers (tests).
  const CRect& GetLastDirectRect() const { return m_lastDirect; }

 protected:
  int OnCreate(CREATESTRUCTA* create) override;
  void OnDestroy() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(HDC) override { return TRUE; }
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  void OnRButtonUp(UINT flags, CPoint point) override;
  void OnRButtonDblClk(UINT flags, CPoint point) override;
  void OnMButtonDown(UINT flags, CPoint point) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
  void OnMouseLeave() override;
  BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
  void OnKeyDown(UINT vk, UINT repeatCount, UINT flags) override;
  void OnKeyUp(UINT vk, UINT repeatCount, UINT flags) override;
  void OnSetFocus(CWnd* oldWnd) override;
  void OnKillFocus(CWnd* newWnd) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // ---- editing hooks: nothing here; the editing code overrides them ----
  // The edit steps of a left press, run before the GUI delivery; true: the press is used.
  virtual bool EditLButtonDown(UINT, CPoint) { return false; }
  virtual void EditLButtonUp(UINT, CPoint) {}
  // The gesture of m_mouseMode during a move, and the edit hover passes.
  virtual void EditMouseGesture(UINT, CPoint) {}
  virtual void EditHover(UINT, CPoint) {}
  // A double click or right press that no component took.
  virtual void EditDoubleClick(bool, UINT, CPoint) {}
  virtual void EditRButtonDown(UINT, CPoint) {}
  // Ctrl+wheel zoom and plain-wheel scroll.
  virtual void EditWheel(UINT, short, CPoint) {}
  // The edit keys (run before the key goes to the engine); true: used.
  virtual bool EditKeyDown(UINT, UINT, UINT) { return false; }
  virtual void EditMButtonDown(CPoint) {}
  // The editing code's CanEdit: schematic drops are possible.
  virtual bool CanEdit() const { return false; }
  // Drops data into the schematic as new components (edit mode).
  virtual bool DropDataIntoSchematic(COleDataObject*, CPoint) { return false; }

 private:
  // ISchematicViewWindow.
  CRectF GetClientArea() const override;
  void DropPanelEditFrame() override {}
  void RefreshToolbox() override {}
  bool IsCtrlHeld() const override;

  CRect ClientRect() const;
  // Releases both layers, makes the view layer again and composes it.
  void RebuildLayers();
  // Copies the view layer through its cached copy, composing it as often as that asks.
  void CopyViewLayer(Gdiplus::Graphics* target);
  // A bitmap of the rectangle drawn by `draw` and copied to the screen at the rectangle.
  template <class Draw>
  void DrawThroughBitmap(const CRect& r, bool clipToRect, Draw draw);
  void LockView();
  void UnlockView();
  bool PaintAlwaysAllowed() const;
  void ForgetEngineWindow(CSynth* engine);
  void OnComponentRemoved(CInst* component) override;
  // The module point of a client point, the displayed module's zoom, the hit there.
  CPointF ToModule(CPoint p) const;
  float Zoom() const;
  CInstHandle HitAt(const CPointF& modulePoint);
  // The hit has an item at the point (in run-time mode only modules count).
  bool HasItemAt(const CInstHandle& hit, const CPointF& modulePoint) const;
  bool HasChildWindows() const;
  // Hands the focus to m_focusReturn when it still exists; true when it did.
  bool HandFocusBack();
  void EmptyCaptureHandle() { m_captureHandle = CInstHandle(); }

  CSchematicModifier m_modifier{this};
  CSchematicViewPainter m_painter{m_modifier};
  UINT_PTR m_refreshTimerId = 0;
  bool m_layersStale = false;
  int m_mouseMode = 0;
  UINT_PTR m_guiTimerId = 0;
  bool m_componentRedrawsOff = false;
  bool m_forcePaint = false;
  CBackBuffer m_viewLayer;
  CBackBuffer m_backgroundLayer;
  UINT_PTR m_crashTimerId = 0;
  bool m_editEnabled = true;
  bool m_browseEnabled = true;
  int m_paintCount = 0;
  int m_viewLocks = 0;
  CRect m_lastDirect{0, 0, 0, 0};

  // Input state.
  CInstHandle m_captureHandle;
  CInstHandle m_hoverHandle;
  CInstHandle m_dragHover;
  bool m_dragHoverAccepted = false;
  std::vector<std::string> m_dragFiles;
  CPoint m_mousePoint{0, 0};
  CPoint m_prevMousePoint{0, 0};
  CPoint m_downPoint{0, 0};
  // The last point seen by OnMouseMove, for repeat suppression: per window, so that two editors
  // never drop each other's moves.
  CPoint m_lastMovePoint{0, 0};
  bool m_buttonDown = false;
  bool m_trackingLeave = false;
  bool m_swallowDblClk = false;
  bool m_toolboxMenuOpen = false;
  // A window-layer id, checked before use: the host's window may go first.
  HWND m_focusReturn = nullptr;
  ISchematicControlClient* m_controlMenuOwner = nullptr;
  int m_cursorId = 0;
  SchematicTooltipRequest m_tooltip;
  // The engine whose removal notices the window hears.
  CSynth* m_listenedEngine = nullptr;
  CSchematicDropTarget m_dropTarget{this};
};

// Puts the wheel-redirect hook into the start-up hooks (StartupHooks::installMessageHook), keeping
// the others.
void InstallSchematicWindowStartHook();
// The window's destructor: a window that goes stops being the current one.
void ForgetCurrentSchematicWindow(CSchematicWnd* window);
