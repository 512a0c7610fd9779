#pragma once
// The window that shows a schematic: in the plug-in the editor view, which shows the exported
// module's front panel with both edit flags clear. It keeps two back-buffer layers (the module's
// background with its components, and the composed view that painting copies), runs the GUI
// timer (101: the engine's GUI events and redraw flush) and the timed-objects timer (100), and
// carries out the engine's redraw requests (IRuntimeWindow).
//
// Threads: creation, messages, timers and painting on the UI thread that created it. The redraw
// entry points may also come from other threads through the engine, under its view mutex.
// The engine must not outlive its attachment: before it goes, the owner stops the GUI timer and
// detaches the window (AttachEngine(nullptr)); the window then never restarts the timer.
#include <cstdint>

#include "editor/schematic_modifier.h"
#include "editor/view_drawing.h"
#include "engine/view_faces.h"
#include "gui/control_area.h"
#include "gui/draw_helpers.h"
#include "platform/cwnd.h"

class CSynth;

class CSchematicWnd : public CWnd, public ISchematicControlParent, public IRuntimeWindow, private ISchematicViewWindow {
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
};
