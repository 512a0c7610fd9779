// The schematic window: lifecycle, timers, the two back-buffer layers and the redraw entry
// points through which the engine and the editor host ask for parts of the view.
#include "editor/schematic_wnd.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/scheduler.h"
#include "engine/synth.h"
#include "platform/gdiplus.h"

using namespace Gdiplus;

namespace {

// Clamps a layer side into 0..kMaxLayerSide, so a negative size becomes 0 and 10000 becomes 8192.
int32_t HoldSide(int v) { return std::clamp(v, 0, CSchematicWnd::kMaxLayerSide); }

// A float rectangle to whole pixels: each value rounded.
CRect RoundedRect(const CRectF& r) {
  auto round = [](float v) {
    // NaN is the only value unequal to itself, and it becomes 0. The clamp to ±2^30 keeps x + w
    // inside int range.
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(std::lround(v), -(1L << 30), 1L << 30));
  };
  const int x = round(r.x), y = round(r.y);
  // Position and size are rounded separately, so x 1.5 and w 2.4 give left 2 and right 4.
  return CRect(x, y, x + round(r.w), y + round(r.h));
}

CRectF ToRectF(const CRect& r) {
  return CRectF{static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.Width()),
                static_cast<float>(r.Height())};
}

// Drag modes in which the editing code draws the view itself.
bool IsDragMode(int mode) { return mode >= 1 && mode <= 6; }

}  // namespace

CSchematicWnd::CSchematicWnd() = default;

void CSchematicWnd::ForgetEngineWindow(CSynth* engine) {
  // Another view's window stays the engine's window; this one only while it is the one recorded.
  if (engine && engine->GetRuntimeWindow() == static_cast<IRuntimeWindow*>(this)) engine->SetRuntimeWindow(nullptr);
}

// The window first stops being the current one and leaves the engine's removal listeners. It then
// kills its timers while the handle still exists, and only then forgets the engine's window.
CSchematicWnd::~CSchematicWnd() {
  ForgetCurrentSchematicWindow(this);
  if (m_listenedEngine) m_listenedEngine->RemoveRemovalListener(this);
  m_listenedEngine = nullptr;
  if (m_hWnd) {
    StopGuiTimer();
    if (m_refreshTimerId) KillTimer(kRefreshTimer);
    if (m_crashTimerId) KillTimer(kCrashTimer);
    m_refreshTimerId = m_crashTimerId = 0;
  }
  ForgetEngineWindow(GetEngine());
  // The handle goes while this class's handlers still run.
  if (m_hWnd) DestroyWindow();
}

// ---- engine ----

void CSchematicWnd::AttachEngine(CSynth* engine) {
  // Attaching the engine already attached keeps the listener and the input handles as they are.
  CSynth* old = GetEngine();
  if (old == engine) return;
  if (old) {
    StopGuiTimer();
    // Captures held on the old engine are released before the window stops being its run-time
    // window.
    old->ReleaseMouseCaptures();
    ForgetEngineWindow(old);
  }
  if (m_listenedEngine) m_listenedEngine->RemoveRemovalListener(this);
  m_listenedEngine = nullptr;
  // The handles name components of the old engine, so they are emptied before the modifier
  // switches engines.
  m_captureHandle = m_hoverHandle = m_dragHover = CInstHandle();
  m_dragHoverAccepted = false;
  m_modifier.SetSynth(engine);
  if (engine) {
    // Any window the new engine had recorded before is replaced by this one.
    engine->SetRuntimeWindow(this);
    engine->AddRemovalListener(this);
    m_listenedEngine = engine;
  }
}

// m_viewLocks counts only locks actually taken; without an engine nothing is locked or counted.
void CSchematicWnd::LockView() {
  if (CSynth* engine = GetEngine()) {
    engine->LockViewMutex();
    ++m_viewLocks;
  }
}

void CSchematicWnd::UnlockView() {
  if (CSynth* engine = GetEngine()) engine->UnlockViewMutex();
}

// ---- lifecycle ----

int CSchematicWnd::OnCreate(CREATESTRUCTA* create) {
  if (CWnd::OnCreate(create) == -1) return -1;
  // The crash timer (100 ms) runs only in run mode 0, and the GUI timer (10 ms) is not started
  // twice. The refresh timer (20 ms) is set every time.
  if (GetRunMode() == 0 && !m_crashTimerId) m_crashTimerId = SetTimer(kCrashTimer, 100, nullptr);
  if (!m_guiTimerId) m_guiTimerId = SetTimer(kGuiTimer, 10, nullptr);
  m_refreshTimerId = SetTimer(kRefreshTimer, 20, nullptr);
  m_dropTarget.Register(this);
  return 0;
}

void CSchematicWnd::OnDestroy() {
  // A drag in progress ends with the window that shows it.
  if (CSynth* engine = GetEngine()) engine->ReleaseMouseCaptures();
  // The ids are zeroed so the destructor does not kill these timers again.
  if (m_guiTimerId) KillTimer(kGuiTimer);
  if (m_refreshTimerId) KillTimer(kRefreshTimer);
  if (m_crashTimerId) KillTimer(kCrashTimer);
  m_guiTimerId = m_refreshTimerId = m_crashTimerId = 0;
  CWnd::OnDestroy();
}

void CSchematicWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // Both layers follow the client size, clamped, so a 9000 x 300 client gives 8192 x 300 layers.
  m_viewLayer.SetSize(HoldSide(cx), HoldSide(cy));
  m_backgroundLayer.SetSize(HoldSide(cx), HoldSide(cy));
  // The navigator refresh is skipped only when an engine is attached and g_runState.flag1 is set.
  if (!(GetEngine() && g_runState.flag1)) m_modifier.RefreshNavigator(true);
}

void CSchematicWnd::StartGuiTimer() {
  if (!m_guiTimerId && m_hWnd) m_guiTimerId = SetTimer(kGuiTimer, 10, nullptr);
}

void CSchematicWnd::StopGuiTimer() {
  // The id is zeroed even without a handle, so IsGuiTimerRunning reports false afterwards.
  if (m_guiTimerId && m_hWnd) KillTimer(kGuiTimer);
  m_guiTimerId = 0;
}

void CSchematicWnd::OnTimer(UINT_PTR id) {
  CSynth* engine = GetEngine();
  if (id == kGuiTimer) {
    // Timer 101 is what drives the engine's scheduler to deliver GUI events.
    if (engine) engine->GetScheduler()->DispatchGuiEvents();
  } else if (id == kRefreshTimer) {
    // The hover animations of the editing view; none in the run-time view.
    RedrawRect(0, 0, 0, 0);
    // The zero-sized RedrawRect above returns at once; only the timed objects tick.
    if (engine) engine->GetRuntimeRegistry()->TickTimedObjects();
  } else if (id == kCrashTimer) {
    // The crash timer is killed and armed again at 100 ms on each tick.
    KillTimer(kCrashTimer);
    m_crashTimerId = SetTimer(kCrashTimer, 100, nullptr);
  }
  CWnd::OnTimer(id);
}

// ---- painting ----

CRect CSchematicWnd::ClientRect() const {
  // Before creation the client rectangle is empty.
  CRect r(0, 0, 0, 0);
  if (m_hWnd) GetClientRect(&r);
  return r;
}

CRectF CSchematicWnd::GetClientArea() const { return ToRectF(ClientRect()); }

// A negative GetKeyState result means the high bit is set, i.e. the key is down.
bool CSchematicWnd::IsCtrlHeld() const { return GetKeyState(VK_CONTROL) < 0; }

bool CSchematicWnd::PaintAlwaysAllowed() const { return m_forcePaint || m_modifier.IsRunTimeMode(); }

void CSchematicWnd::RebuildLayers() {
  // A layer with no size is left as it is; CopyViewLayer sizes it later from the client rectangle.
  if (m_viewLayer.GetWidth() <= 0 || m_viewLayer.GetHeight() <= 0) return;
  // Drawn again in the storage they hold (same size), not in freshly allocated pictures.
  m_viewLayer.Discard();
  m_backgroundLayer.Discard();
  m_viewLayer.Recreate();
  if (Graphics* g = m_viewLayer.GetGraphics()) {
    ComposeView(g);
    m_viewLayer.MakeCached(g);
  }
}

void CSchematicWnd::InvalidateLayers() { RebuildLayers(); }

void CSchematicWnd::CopyViewLayer(Graphics* target) {
  if (!target) return;
  // A layer of zero size is sized here, lazily, from the client rectangle.
  if (m_viewLayer.GetWidth() == 0 || m_viewLayer.GetHeight() == 0) {
    const CRect c = ClientRect();
    m_viewLayer.SetSize(HoldSide(c.Width()), HoldSide(c.Height()));
    m_backgroundLayer.SetSize(HoldSide(c.Width()), HoldSide(c.Height()));
  }
  if (!m_viewLayer.GetBitmap()) {
    m_viewLayer.Recreate();
    if (Graphics* g = m_viewLayer.GetGraphics()) {
      ComposeView(g);
      m_viewLayer.MakeCached(g);
    }
  }
  // A copy that fails makes the picture again; a layer that cannot be made is given up.
  for (int attempt = 0; attempt < 3 && !m_viewLayer.DrawCached(target); ++attempt) {
    Graphics* g = m_viewLayer.GetGraphics();
    if (!g) break;
    ComposeView(g);
    m_viewLayer.MakeCached(g);
  }
}

void CSchematicWnd::OnPaint() {
  // Mouse modes 2 to 12 skip painting unless painting is forced or the view is in run-time mode.
  // m_forcePaint is one-shot and cleared below.
  const bool busy = m_mouseMode >= 2 && m_mouseMode <= 12;
  if (!PaintAlwaysAllowed() && busy) return;
  m_forcePaint = false;
  if (m_layersStale) {
    RebuildLayers();
    m_layersStale = false;
  }
  // In VST run mode the whole client is invalidated before CPaintDC begins, so this paint covers
  // all of it.
  if (IsVstRunMode()) Invalidate(FALSE);
  CPaintDC dc(this);
  // The paint count goes up even when the copy to the screen was given up.
  CopyViewLayer(dc.Graphics());
  ++m_paintCount;
}

void CSchematicWnd::ComposeView(Graphics* target, const CRect* area) {
  if (!target) return;
  CSynth* engine = GetEngine();
  // Never restarted for a detached engine: the owner stopped it before the engine went.
  if (!m_guiTimerId && engine) StartGuiTimer();
  // The view mutex is held across the background drawing and the overlays. LockView does nothing
  // without an engine.
  LockView();
  const CRect client = ClientRect();
  (void)area;  // the whole background layer is copied; drags copy only the area (editing)
  // The background is drawn once for the whole client, without the selection, and is reused until
  // a layer is discarded.
  if (!m_backgroundLayer.GetBitmap()) {
    m_backgroundLayer.SetSize(HoldSide(client.Width()), HoldSide(client.Height()));
    m_backgroundLayer.Recreate();
    if (Graphics* g = m_backgroundLayer.GetGraphics()) {
      m_painter.DrawView(*g, ToRectF(client), false);
      m_backgroundLayer.MakeCached(g);
    }
  }
  for (int attempt = 0; attempt < 3 && !m_backgroundLayer.DrawCached(target); ++attempt) {
    Graphics* g = m_backgroundLayer.GetGraphics();
    if (!g) break;
    m_painter.DrawView(*g, ToRectF(client), false);
    m_backgroundLayer.MakeCached(g);
  }
  // The flags follow the mouse mode: mode 5 turns off the action bar and turns on the rubber band,
  // and mode 2 turns off the connector labels.
  m_painter.DrawSelectionOverlay(*target, ToRectF(client), m_mouseMode != 5, false, m_mouseMode != 2, m_mouseMode == 5);
  DrawOverlays(*target);
  UnlockView();
}

void CSchematicWnd::DrawOverlays(Graphics&) {}

// ---- redraw entry points ----

void CSchematicWnd::RedrawAll() {
  // Discarding both layers makes CopyViewLayer build the background and the view again. The inner
  // block ends the client DC before the mutex is released.
  if (!GetEngine() || !m_hWnd) return;
  LockView();
  {
    CClientDC dc(this);
    m_viewLayer.Discard();
    m_backgroundLayer.Discard();
    CopyViewLayer(dc.Graphics());
  }
  UnlockView();
}

void CSchematicWnd::RedrawRect(int x, int y, int width, int height) {
  // A zero or negative size returns here; OnTimer's call relies on this.
  if (width <= 0 || height <= 0 || !m_hWnd) return;
  LockView();
  // The whole view is composed, since the area is unused, but only the requested section is copied
  // to the screen.
  if (Graphics* layer = m_viewLayer.GetGraphics()) {
    const CRect r(x, y, x + width, y + height);
    ComposeView(layer, &r);
    m_viewLayer.MakeCached(layer);
    CClientDC dc(this);
    const RectF section{REAL(x), REAL(y), REAL(width), REAL(height)};
    m_viewLayer.DrawSection(dc.Graphics(), &section);
  }
  UnlockView();
}

template <class Draw>
void CSchematicWnd::DrawThroughBitmap(const CRect& r, bool clipToRect, Draw draw) {
  // The sides are clamped, and m_lastDirect records the clamped rectangle.
  const int w = HoldSide(r.Width()), h = HoldSide(r.Height());
  if (w <= 0 || h <= 0 || !m_hWnd) return;
  m_lastDirect = CRect(r.left, r.top, r.left + w, r.top + h);
  Bitmap picture(w, h, PixelFormat32bppPARGB);
  if (picture.GetLastStatus() != Ok) return;
  {
    Graphics g(&picture);
    // The translation maps the view point r.left, r.top to the bitmap's origin, so draw works in
    // view pixels.
    g.TranslateTransform(REAL(-r.left), REAL(-r.top));
    draw(g);
    DrawOverlays(g);
  }
  CClientDC dc(this);
  Graphics* target = dc.Graphics();
  if (!target) return;
  Region saved;
  // With clipToRect the target's clip is saved, narrowed to the rectangle and restored after the
  // copy.
  if (clipToRect) {
    target->GetClip(&saved);
    target->SetClip(RectF(REAL(r.left), REAL(r.top), REAL(w), REAL(h)));
  }
  target->DrawImage(&picture, REAL(r.left), REAL(r.top));
  if (clipToRect) target->SetClip(&saved);
}

void CSchematicWnd::RedrawComponent(const CInstHandle& component) {
  // Nothing is drawn in drag modes 1 to 6, while component redraws are off, or for an empty
  // handle.
  if (IsDragMode(m_mouseMode) || m_componentRedrawsOff || component.IsEmpty()) return;
  const float z = m_modifier.GetZoom();
  const CRectF box = component.GetBoxRectScaled(z);
  // The box grows by 0.25z left and top and by 0.75z right, with the height growing by 0.5z. At z
  // 8 a box 10,10,40,20 becomes 8,8,48,24.
  CRectF grown{box.x - 0.25f * z, box.y - 0.25f * z, box.w + z, box.h + 0.5f * z};
  // Script or DLL components add 4.25z more height, 34 pixels at z 8.
  if (component.IsScriptOrDll()) grown.h += 4.25f * z;
  const CRect r = RoundedRect(m_modifier.ModuleToView(grown));
  DrawThroughBitmap(r, false, [&](Graphics& g) { m_painter.DrawComponentArea(g, ToRectF(r), component); });
  // The picture went straight to the screen past the layers, so the next paint rebuilds them.
  m_layersStale = true;
}

void CSchematicWnd::RedrawComponentArea(const CInstHandle& component, const CRect& rect) {
  if (IsDragMode(m_mouseMode) || m_componentRedrawsOff || component.IsEmpty()) return;
  const float z = m_modifier.GetZoom();
  // The margin is at least one pixel: z 16 gives 2, and z 4 gives 1.
  const int grow = std::max(1, static_cast<int>(z / 8.0f));
  const CRectF area = m_modifier.ModuleToView(component.GetBoxRectScaled(z));
  // The requested rectangle, widened by grow, is cut to the component's view box rounded outward.
  // Rect left 100 with grow 1 and box x 103.4 gives max(99, 103) = 103.
  const double left = std::max<double>(rect.left - grow, std::floor(area.x));
  const double top = std::max<double>(rect.top - grow, std::floor(area.y));
  const double right = std::min<double>(double(rect.right) + grow, std::ceil(area.x + area.w));
  const double bottom = std::min<double>(double(rect.bottom) + grow, std::ceil(area.y + area.h));
  // An empty or NaN intersection draws nothing.
  if (!(right > left) || !(bottom > top)) return;
  const CRect r(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom));
  DrawThroughBitmap(r, true, [&](Graphics& g) { m_painter.DrawComponentArea(g, ToRectF(r), component); });
  m_layersStale = true;
}

void CSchematicWnd::RedrawGuiArea(const CInstHandle& component, bool wide) {
  if (component.IsEmpty()) return;
  const float z = m_modifier.GetZoom(), e = 0.25f * z;
  const CRectF box = component.GetBoxRectScaled(z);
  // The left strip is 2.5z wide from just left of the box. The right strip is 3z wide, starting
  // 2.25z inside the right edge.
  CRectF left = m_modifier.ModuleToView(CRectF{box.x - e, box.y - e, 2.5f * z, box.h + 0.5f * z});
  CRectF right = m_modifier.ModuleToView(CRectF{box.x + box.w - 2.25f * z, box.y - e, 3.0f * z, box.h + 0.5f * z});
  if (wide) {
    // Wide strips reach 25z outward: the left one never past 0, the right one never past the
    // client width and never narrower than before.
    const float leftEdge = std::max(0.0f, left.x + left.w - 25.0f * z);
    left.w = left.x + left.w - leftEdge;
    left.x = leftEdge;
    const float rightEnd = std::min(GetClientArea().w, right.x + 25.0f * z);
    right.w = std::max(right.w, rightEnd - right.x);
  }
  for (const CRectF& strip : {left, right}) {
    const CRect r = RoundedRect(strip);
    DrawThroughBitmap(r, false, [&](Graphics& g) { m_painter.DrawGuiArea(g, ToRectF(r), true); });
  }
}

// ---- IRuntimeWindow ----

void CSchematicWnd::RedrawComponent(CInst* component, const CRectF& area) {
  // An empty or NaN area redraws the whole component. Otherwise only the GUI strips are drawn, and
  // the area itself is not used.
  if (!(area.w > 0.0f) || !(area.h > 0.0f)) {
    RedrawComponent(CInstHandle(component));
  } else {
    RedrawGuiArea(CInstHandle(component), false);
  }
}

void CSchematicWnd::RedrawRect(CInst* component, const PixelRect& r) {
  if (component) {
    RedrawComponentArea(CInstHandle(component), CRect(r.left, r.top, r.right, r.bottom));
  } else {
    // The edges are converted to a width and height, so a rectangle with right equal to left draws
    // nothing.
    RedrawRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
}

void CSchematicWnd::RefreshNavigator(bool flag) { m_modifier.RefreshNavigator(flag); }

bool CSchematicWnd::IsVisible() { return m_hWnd && IsWindowVisible(); }

void CSchematicWnd::SetKeyboardFocus() {
  if (m_hWnd) SetFocus();
}

void CSchematicWnd::CaptureMouse() {
  if (m_hWnd) SetCapture();
}
