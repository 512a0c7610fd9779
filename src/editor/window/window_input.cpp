// The schematic window's input side: mouse buttons, moves, the wheel, keys, the keyboard focus,
// file drags and the cursor, delivered to the GUI components of the shown module through the
// component handle's forwarders; the drop target; the process's wheel-redirect hook.
//
// The view mutex guards only the window's own bookkeeping: a component that runs may take the
// engine lock, and the audio thread asks for redraws under the view mutex while it holds that
// lock, so no delivery happens while the window holds the view mutex.
#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/schematic_wnd.h"
#include "engine/run_state.h"
#include "engine/startup.h"
#include "engine/synth.h"
#include "gui/mouse_position_info.h"
#include "model/inst.h"
#include "model/module.h"
#include "platform/menu.h"

namespace {

// The window that last took the focus. In run mode 0, only this window runs the crash timer.
CSchematicWnd* g_currentSchematicWnd = nullptr;
HWND g_lastFocusWnd = nullptr;  // run mode 0: the window that last lost the focus to a schematic window
// Null means no hook is installed, so installing twice does nothing.
HHOOK g_wheelHook = nullptr;

// Command ids of a control's popup menu are taken relative to this base in WindowProc: id 64003
// reaches the control as 3.
constexpr int kControlMenuBase = 64000;
// Bits of a key message's flags word (the high word of lParam).
constexpr UINT kKeyWasDown = 1u << 14;

// Any instance but null loads the module's cursors.
HINSTANCE ModuleInstance() { return reinterpret_cast<HINSTANCE>(uintptr_t(1)); }
bool IsModuleCursor(int id) { return id >= plat::kFirstModuleCursor && id <= plat::kLastModuleCursor; }

// A negative GetKeyState means the key is down. This builds the MK_ flags a mouse message would
// carry, for RefreshHover's synthetic move.
UINT HeldKeyFlags() {
  UINT flags = 0;
  if (GetKeyState(VK_CONTROL) < 0) flags |= MK_CONTROL;
  if (GetKeyState(VK_SHIFT) < 0) flags |= MK_SHIFT;
  return flags;
}

// The view mutex of the attached engine around the window's bookkeeping.
class ViewBookkeeping {
 public:
  explicit ViewBookkeeping(CSynth* engine) : m_engine(engine) {
    if (m_engine) m_engine->LockViewMutex();
  }
  ~ViewBookkeeping() {
    if (m_engine) m_engine->UnlockViewMutex();
  }
  ViewBookkeeping(const ViewBookkeeping&) = delete;
  ViewBookkeeping& operator=(const ViewBookkeeping&) = delete;

 private:
  CSynth* m_engine;
};

// The file names of a drag: its CF_HDROP list, read through the block so that its bounds hold.
std::vector<std::string> DraggedFiles(COleDataObject* data) {
  std::vector<std::string> files;
  if (!data || !data->IsDataAvailable(CF_HDROP)) return files;
  HGLOBAL block = data->GetGlobalData(CF_HDROP);
  if (!block) return files;
  HDROP drop = static_cast<HDROP>(block);
  // Passing index 0xFFFFFFFF makes DragQueryFileA return the number of files.
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
  // The reservation is capped so a huge count reserves nothing large up front; later names are
  // still appended.
  files.reserve(std::min<UINT>(count, 4096));
  for (UINT i = 0; i < count; ++i) {
    // The length excludes the terminator. The buffer has room for it, and resizing to `copied`
    // trims it off. Empty names are skipped.
    const UINT length = DragQueryFileA(drop, i, nullptr, 0);
    if (length == 0) continue;
    std::string name(length + 1, '\0');
    const UINT copied = DragQueryFileA(drop, i, name.data(), length + 1);
    name.resize(copied);
    files.push_back(std::move(name));
  }
  // The block from GetGlobalData is freed once the names are copied out.
  GlobalFree(block);
  return files;
}

// A file list, text or a bitmap counts as droppable. Such data goes to DropDataIntoSchematic when
// no component takes the drop.
bool OffersSchematicData(COleDataObject* data) {
  return data && (data->IsDataAvailable(CF_HDROP) || data->IsDataAvailable(CF_TEXT) || data->IsDataAvailable(CF_BITMAP));
}

}  // namespace

// ---- helpers ----

CSchematicWnd* CSchematicWnd::GetCurrentWindow() { return g_currentSchematicWnd; }

CPointF CSchematicWnd::ToModule(CPoint p) const { return m_modifier.ViewToModulePointI(p.x, p.y); }

float CSchematicWnd::Zoom() const { return m_modifier.GetZoom(); }

// Returns an empty handle on a miss, whatever the hit test left in `hit`.
CInstHandle CSchematicWnd::HitAt(const CPointF& modulePoint) {
  CInstHandle hit;
  if (!m_modifier.HitTestComponent(modulePoint, hit)) return CInstHandle();
  return hit;
}

// In run-time mode only modules count. Otherwise there is an item only where the component reports
// cursor info for the point.
bool CSchematicWnd::HasItemAt(const CInstHandle& hit, const CPointF& modulePoint) const {
  if (hit.IsEmpty()) return false;
  if (m_modifier.IsRunTimeMode() && !hit.IsModule()) return false;
  return hit.GetCursorInfoAt(modulePoint, Zoom()) != nullptr;
}

bool CSchematicWnd::HasChildWindows() const { return m_hWnd && ::GetWindow(m_hWnd, GW_CHILD) != nullptr; }

// A handle that no longer names a window is dropped. The result is true only when the focus was
// actually handed back.
bool CSchematicWnd::HandFocusBack() {
  if (!m_focusReturn) return false;
  if (!IsWindow(m_focusReturn)) {
    m_focusReturn = nullptr;
    return false;
  }
  ::SetFocus(m_focusReturn);
  return true;
}

void CSchematicWnd::OnComponentRemoved(CInst* component) {
  // Pointers and parents only: the component may be half destroyed. The root module going means
  // the engine goes: the window stops listening to it.
  if (m_listenedEngine && component == static_cast<CInst*>(m_listenedEngine->GetRootModule())) {
    m_listenedEngine->RemoveRemovalListener(this);
    m_listenedEngine = nullptr;
    // All three handles point into the engine's tree, so all are cleared together with the drag
    // acceptance.
    m_captureHandle = m_hoverHandle = m_dragHover = CInstHandle();
    m_dragHoverAccepted = false;
    return;
  }
  // A handle for which LiesIn is true against the removed component is cleared.
  if (m_captureHandle.LiesIn(component)) m_captureHandle = CInstHandle();
  if (m_hoverHandle.LiesIn(component)) m_hoverHandle = CInstHandle();
  if (m_dragHover.LiesIn(component)) {
    m_dragHover = CInstHandle();
    m_dragHoverAccepted = false;
  }
}

// ---- mouse moves ----

void CSchematicWnd::OnMouseMove(UINT flags, CPoint point) { HandleMouseMove(flags, point, true); }

// Bookkeeping happens under the lock. Deliveries happen after it, in this order: the old hover,
// then the new hover, then either the captured move (which ends the handling) or edit gestures,
// item hover, edit hover and the cursor.
void CSchematicWnd::HandleMouseMove(UINT flags, CPoint point, bool suppressRepeat) {
  if (suppressRepeat) {
    // A move to the same point is passed to Default and goes no further. RefreshHover passes
    // false, so its synthetic move is never dropped.
    if (point == m_lastMovePoint) {
      Default();
      return;
    }
    m_lastMovePoint = point;
  }
  if (HasChildWindows()) return;
  CPointF mp;
  float zoom;
  {
    ViewBookkeeping lock(GetEngine());
    // TME_LEAVE is requested once, until OnMouseLeave clears m_trackingLeave.
    if (!m_trackingLeave && m_hWnd) {
      TRACKMOUSEEVENT track;
      track.dwFlags = TME_LEAVE;
      track.hwndTrack = m_hWnd;
      track.dwHoverTime = 0;
      TrackMouseEvent(&track);
      m_trackingLeave = true;
    }
    m_prevMousePoint = m_mousePoint;
    m_mousePoint = point;
    mp = ToModule(point);
    zoom = Zoom();
  }
  // The old hover is sent the move before the hit test. The send goes through a copy of the
  // handle, because it may change m_hoverHandle.
  if (!m_hoverHandle.IsEmpty() && m_captureHandle.IsEmpty()) CInstHandle(m_hoverHandle).SendMouseMove(mp, zoom);
  const CInstHandle hit = HitAt(mp);
  if (hit.IsEmpty() || m_mouseMode == 2) {
    m_hoverHandle = CInstHandle();
  } else if (!hit.Names(m_hoverHandle)) {
    if (!(m_modifier.IsRunTimeMode() && !hit.IsModule())) {
      m_hoverHandle = hit;
      hit.SendMouseMove(mp, zoom);
    }
  }
  // While a component holds the capture, it alone gets the move. The tooltip is cleared and the
  // edit, hover and cursor steps are skipped.
  if (!m_captureHandle.IsEmpty()) {
    m_tooltip = SchematicTooltipRequest();
    CInstHandle(m_captureHandle).SendCapturedMove(mp, zoom);
    return;
  }
  EditMouseGesture(flags, point);
  HoverItemUnderMouse(flags, point);
  if (!m_modifier.IsRunTimeMode()) EditHover(flags, point);
  UpdateCursorAndStatus(point);
}

void CSchematicWnd::HoverItemUnderMouse(UINT, CPoint point) {
  if (m_mouseMode != 0) return;
  // Holding Alt in edit mode stops hover delivery. PreTranslateMessage refreshes the hover when
  // Alt changes state.
  if (m_editEnabled && GetKeyState(VK_MENU) < 0) return;
  const CPointF mp = ToModule(point);
  const CInstHandle hit = HitAt(mp);
  if (HasItemAt(hit, mp)) hit.SendMouseMove(mp, Zoom());
}

// Synthetic move at the current cursor position with the held keys, so the hover and the cursor
// follow key changes without any mouse motion.
void CSchematicWnd::RefreshHover() {
  if (!m_hWnd) return;
  POINT p{0, 0};
  GetCursorPos(&p);
  ScreenToClient(&p);
  HandleMouseMove(HeldKeyFlags(), CPoint(p), false);
}

// The copy is used because the first send may clear or change m_hoverHandle.
void CSchematicWnd::OnMouseLeave() {
  m_trackingLeave = false;
  if (!m_hoverHandle.IsEmpty() && m_captureHandle.IsEmpty()) {
    POINT p{0, 0};
    GetCursorPos(&p);
    ScreenToClient(&p);
    const float zoom = Zoom();
    const CInstHandle hover = m_hoverHandle;
    hover.SendMouseMove(ToModule(CPoint(p)), zoom);
    // The component may have gone with the first move.
    if (!m_hoverHandle.IsEmpty()) m_hoverHandle.SendMouseMove(CPointF{-999.0f, -999.0f}, zoom);
    m_hoverHandle = CInstHandle();
  }
  CWnd::OnMouseLeave();
}

// ---- left button ----

void CSchematicWnd::OnLButtonDown(UINT flags, CPoint point) {
  m_swallowDblClk = false;
  // Set when the click arrives while another window has the focus.
  if (::GetFocus() != m_hWnd) m_forcePaint = true;
  if (m_controlMenuOwner || m_toolboxMenuOpen) {
    m_controlMenuOwner = nullptr;
    m_toolboxMenuOpen = false;
    RedrawAll();
  }
  SetFocus();
  SetCapture();
  m_downPoint = m_mousePoint = point;
  m_buttonDown = true;
  // Edit handling gets the first claim. Only when it declines does the hit component get the
  // press, becoming the capture holder if there is none.
  if (!EditLButtonDown(flags, point)) {
    const CPointF mp = ToModule(point);
    const CInstHandle hit = HitAt(mp);
    if (HasItemAt(hit, mp)) {
      {
        ViewBookkeeping lock(GetEngine());
        if (m_captureHandle.IsEmpty()) m_captureHandle = hit;
      }
      hit.SendLButtonDown(mp, Zoom());
    }
  }
  UpdateCursorAndStatus(point);
}

// Capture and point bookkeeping happen under the lock; deliveries come after. The capture holder
// gets the capture end first, and the button-up only if its handle survived that call.
void CSchematicWnd::OnLButtonUp(UINT flags, CPoint point) {
  {
    ViewBookkeeping lock(GetEngine());
    if (::GetCapture() == m_hWnd) ReleaseCapture();
    m_prevMousePoint = m_mousePoint;
    m_mousePoint = point;
  }
  const CPointF mp = ToModule(point);
  const float zoom = Zoom();
  if (!m_captureHandle.IsEmpty()) {
    CInstHandle(m_captureHandle).SendCaptureEnd(mp, zoom);
    if (!m_captureHandle.IsEmpty()) CInstHandle(m_captureHandle).SendLButtonUp(mp, zoom);
    m_captureHandle = CInstHandle();
    m_layersStale = true;
    if (CSynth* engine = GetEngine()) engine->ReleaseMouseCaptures();
  } else if (m_mouseMode == 0 || m_mouseMode == 1) {
    const CInstHandle hit = HitAt(mp);
    if (HasItemAt(hit, mp)) hit.SendLButtonUp(mp, zoom);
  }
  EditLButtonUp(flags, point);
  m_buttonDown = false;
  UpdateCursorAndStatus(point);
}

void CSchematicWnd::OnLButtonDblClk(UINT flags, CPoint point) {
  // In run-time mode outside run mode 1, the focus goes straight back to the remembered window.
  if (m_modifier.IsRunTimeMode() && GetRunMode() != 1 && m_focusReturn) {
    m_layersStale = true;
    HandFocusBack();
  }
  // A pending swallow makes this double-click do nothing beyond the focus hand-back, once.
  if (m_swallowDblClk) {
    m_swallowDblClk = false;
    return;
  }
  const CPointF mp = ToModule(point);
  const CInstHandle hit = HitAt(mp);
  if (m_mouseMode == 0 && HasItemAt(hit, mp)) {
    if (m_captureHandle.IsEmpty()) m_captureHandle = hit;
    const float zoom = Zoom();
    // The press comes before the double-click because Windows sends the double-click in place of a
    // second button-down.
    hit.SendLButtonDown(mp, zoom);
    hit.SendLDoubleClick(mp, zoom);
  } else if (m_editEnabled || m_browseEnabled) {
    EditDoubleClick(false, flags, point);
  }
}

// ---- right button ----

void CSchematicWnd::OnRButtonDown(UINT flags, CPoint point) {
  if (m_modifier.IsRunTimeMode() && GetRunMode() != 1 && m_focusReturn) {
    m_layersStale = true;
    HandFocusBack();
  }
  bool delivered = false, handled = false;
  // In mouse modes 2, 3 and 6, or under a capture, no component or edit delivery happens, but
  // Default still runs.
  const bool blocked = m_mouseMode == 2 || m_mouseMode == 3 || m_mouseMode == 6 || !m_captureHandle.IsEmpty();
  if (!blocked) {
    const CPointF mp = ToModule(point);
    const CInstHandle hit = HitAt(mp);
    if (!hit.IsEmpty()) m_tooltip = SchematicTooltipRequest();
    if (HasItemAt(hit, mp)) {
      if (m_captureHandle.IsEmpty()) m_captureHandle = hit;
      handled = hit.SendRButtonDown(mp, Zoom());
      delivered = true;
      // In the program view the press counts as handled even when the component declined it.
      if (GetRunMode() == 1 || g_runState.flag1) handled = true;
    }
    if (!delivered && m_editEnabled) EditRButtonDown(flags, point);
  }
  Default();
  // An unhandled press in the program view clears the capture and is resent to the parent in the
  // parent's client coordinates, with no key flags.
  if ((GetRunMode() == 1 || g_runState.flag1) && !handled) {
    m_captureHandle = CInstHandle();
    if (HWND parent = ::GetParent(m_hWnd)) {
      POINT p = point;
      MapWindowPoints(m_hWnd, parent, &p, 1);
      ::SendMessageA(parent, WM_RBUTTONDOWN, 0, MAKELPARAM(p.x, p.y));
    }
  }
}

void CSchematicWnd::OnRButtonUp(UINT flags, CPoint point) {
  if (!m_captureHandle.IsEmpty()) {
    CInstHandle(m_captureHandle).SendRButtonUp(ToModule(point), Zoom());
    CSynth* engine = GetEngine();
    // The capture is kept while the engine reports a mouse owner.
    if (!(engine && engine->GetMouseOwner())) m_captureHandle = CInstHandle();
  }
  CWnd::OnRButtonUp(flags, point);
}

void CSchematicWnd::OnRButtonDblClk(UINT flags, CPoint point) {
  if (m_modifier.IsRunTimeMode() && GetRunMode() != 1 && m_focusReturn) {
    m_layersStale = true;
    HandFocusBack();
  }
  const CPointF mp = ToModule(point);
  const CInstHandle hit = HitAt(mp);
  if (m_mouseMode == 0 && HasItemAt(hit, mp)) {
    if (m_captureHandle.IsEmpty()) m_captureHandle = hit;
    const float zoom = Zoom();
    hit.SendRButtonDown(mp, zoom);
    hit.SendRDoubleClick(mp, zoom);
  } else if (m_editEnabled || m_browseEnabled) {
    EditDoubleClick(true, flags, point);
  }
}

void CSchematicWnd::OnMButtonDown(UINT flags, CPoint point) {
  const int mode = GetRunMode();
  // The middle button edits except in run modes 1 to 3.
  if ((m_editEnabled || m_browseEnabled) && !(mode >= 1 && mode <= 3)) EditMButtonDown(point);
  CWnd::OnMButtonDown(flags, point);
}

// ---- wheel ----

BOOL CSchematicWnd::OnMouseWheel(UINT flags, short delta, CPoint point) {
  CPoint client = point;
  ScreenToClient(&client);
  // The wheel point is in screen coordinates. Over child windows, outside the client area, or in
  // mouse modes 1 to 6, the wheel goes to the default handling.
  if (HasChildWindows() || !ClientRect().PtInRect(client) || (m_mouseMode >= 1 && m_mouseMode <= 6))
    return CWnd::OnMouseWheel(flags, delta, point);
  // 120 per notch, so one notch is 1.0 and finer wheels give fractions.
  const float wheel = static_cast<float>(delta) / 120.0f;
  const CPointF mp = ToModule(client);
  const float zoom = Zoom();
  if (!m_captureHandle.IsEmpty()) {
    CInstHandle(m_captureHandle).SendCapturedWheel(mp, zoom, wheel);
    return TRUE;
  }
  // The hover component gets the wheel only when no capture is held, and stops it only when it
  // handles it. Run modes 1 to 3, or having neither edit nor browse enabled, consume the wheel
  // without editing.
  if (!m_hoverHandle.IsEmpty() && CInstHandle(m_hoverHandle).SendWheel(mp, zoom, wheel)) return TRUE;
  const int mode = GetRunMode();
  if (mode >= 1 && mode <= 3) return TRUE;
  if (!m_editEnabled && !m_browseEnabled) return TRUE;
  EditWheel(flags, delta, client);
  return TRUE;
}

// ---- cursor ----

BOOL CSchematicWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  // Returning TRUE for this window keeps the default handler from setting the cursor;
  // UpdateCursorAndStatus sets it instead.
  if (wnd && wnd->m_hWnd == m_hWnd) return TRUE;
  return CWnd::OnSetCursor(wnd, hitTest, message);
}

void CSchematicWnd::UpdateCursorAndStatus(CPoint point) {
  // The IDC_ values are resource ids in pointer form, so they become plain ints to share `cursor`
  // with the numeric ids.
  const int arrow = static_cast<int>(reinterpret_cast<uintptr_t>(IDC_ARROW));
  const int sizeNwse = static_cast<int>(reinterpret_cast<uintptr_t>(IDC_SIZENWSE));
  int cursor = arrow;
  SchematicTooltipRequest tooltip;
  if (m_mouseMode == 0) {
    const CPointF mp = ToModule(point);
    const float zoom = Zoom();
    CInstHandle hit = HitAt(mp);
    if (m_modifier.IsRunTimeMode() && !hit.IsModule()) hit = CInstHandle();
    if (!hit.IsEmpty()) {
      const CRectF box = m_modifier.ModuleToView(hit.GetBoxRectScaled(zoom));
      // A resize handle takes precedence, then the component's cursor info, then the edit-mode
      // cursor and tooltip.
      if (hit.HitResizeHandle(mp, zoom)) {
        cursor = sizeNwse;
      } else if (CMousePositionInfo* info = hit.GetCursorInfoAt(mp, zoom)) {
        const int id = CursorIdForKind(info->m_cursor);
        // A kind that maps to id 0 falls back to the arrow.
        cursor = id == 0 ? arrow : id;
        if (!info->m_tooltip.empty()) tooltip = SchematicTooltipRequest{info->m_tooltip, box};
      } else if (m_editEnabled) {
        cursor = m_buttonDown ? 5012 : 5014;
        tooltip = SchematicTooltipRequest{hit.GetTooltipText(), box};
      }
    }
  } else if (m_mouseMode == 1) {
    cursor = 5005;
  }
  // Ids in the module cursor range load from the module instance; other ids load as system cursors
  // with a null instance.
  SetCursor(LoadCursorA(IsModuleCursor(cursor) ? ModuleInstance() : nullptr, MAKEINTRESOURCEA(cursor)));
  const float eps = std::numeric_limits<float>::epsilon();
  // A tooltip with empty text, or a rectangle with no area, is dropped.
  if (tooltip.text.empty() || !(tooltip.rect.w > eps) || !(tooltip.rect.h > eps)) tooltip = SchematicTooltipRequest();
  m_tooltip = tooltip;
  m_cursorId = cursor;
}

// ---- keys ----

void CSchematicWnd::OnKeyDown(UINT vk, UINT repeatCount, UINT flags) {
  m_tooltip = SchematicTooltipRequest();
  CSynth* engine = GetEngine();
  if (m_editEnabled) {
    EditKeyDown(vk, repeatCount, flags);
  } else if (vk == VK_ESCAPE && engine) {
    if (SynthOwnerInterface* owner = engine->GetOwner()) owner->SetFocusMode(false);
    SetFocus();
  }
  // The engine sees every key, whether or not edit mode took it.
  if (engine) engine->OnPcKeyDown(static_cast<int>(vk), static_cast<int>(repeatCount), static_cast<int>(flags));
  // The flag bit holds the key's previous state, so only the first press refreshes the hover and
  // auto-repeats do not.
  if (!(flags & kKeyWasDown)) RefreshHover();
}

void CSchematicWnd::OnKeyUp(UINT vk, UINT repeatCount, UINT flags) {
  if (CSynth* engine = GetEngine())
    engine->OnPcKeyUp(static_cast<int>(vk), static_cast<int>(repeatCount), static_cast<int>(flags));
  RefreshHover();
}

// ---- focus ----

void CSchematicWnd::OnSetFocus(CWnd* oldWnd) {
  const HWND old = oldWnd ? oldWnd->m_hWnd : nullptr;
  const int mode = GetRunMode();
  if (m_focusReturn && !IsWindow(m_focusReturn)) m_focusReturn = nullptr;
  // In run modes 2 to 5, with no return target, the window that lost the focus becomes the target.
  if (!m_focusReturn && mode >= 2 && mode <= 5 && old != m_hWnd) m_focusReturn = old;
  // In run-time mode outside run mode 1, the focus is handed straight back.
  if (m_focusReturn && m_modifier.IsRunTimeMode() && mode != 1) {
    m_layersStale = true;
    HandFocusBack();
  }
  // On becoming the current window in run mode 0, the crash timer moves here from the previous
  // window at 100 ms. The GUI timer is started in every mode.
  if (g_currentSchematicWnd != this) {
    if (mode == 0) {
      // The crash watch runs in the current window only.
      if (CSchematicWnd* previous = g_currentSchematicWnd; previous && previous->m_crashTimerId && previous->m_hWnd) {
        previous->KillTimer(kCrashTimer);
        previous->m_crashTimerId = 0;
      }
      if (!m_crashTimerId && m_hWnd) m_crashTimerId = SetTimer(kCrashTimer, 100, nullptr);
    }
    StartGuiTimer();
    g_currentSchematicWnd = this;
  }
  // In modes 1 to 5, focus that came from the return target (except in mode 1) skips the base
  // handler. In mode 0, focus from the window last recorded does the same.
  if (mode >= 1 && mode <= 5) {
    if (old == m_focusReturn && mode != 1) return;
    if (old && old != m_hWnd) m_focusReturn = old;
  } else if (mode == 0) {
    if (old == g_lastFocusWnd) return;
    g_lastFocusWnd = old;
  }
  CWnd::OnSetFocus(oldWnd);
}

void CSchematicWnd::OnKillFocus(CWnd* newWnd) {
  CWnd::OnKillFocus(newWnd);
  if (!m_captureHandle.IsEmpty()) {
    // The handle is cleared before the capture end is sent, so the component cannot find itself
    // still captured.
    const CInstHandle captured = m_captureHandle;
    m_captureHandle = CInstHandle();
    captured.SendCaptureEnd(ToModule(m_mousePoint), Zoom());
  }
  m_buttonDown = false;
  m_forcePaint = true;
  // In the program view, the owner, or else the parent, is sent notification 1 with value 3.
  if ((GetRunMode() == 1 || g_runState.flag1) && m_hWnd) {
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (!owner) owner = ::GetParent(m_hWnd);
    if (owner && IsWindow(owner)) {
      struct {
        NMHDR header;
        int value;
      } note{{}, 3};
      SendNotify(owner, m_hWnd, 1, &note.header);
    }
  }
}

// ---- messages ----

BOOL CSchematicWnd::PreTranslateMessage(MSG* msg) {
  if (!msg) return FALSE;
  // Alt+F10 comes as a system key. It is resent as a plain key message, so it reaches OnKeyDown
  // instead of activating the menu.
  if ((msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSKEYUP) && msg->wParam == VK_F10) {
    SendMessage(msg->message == WM_SYSKEYDOWN ? WM_KEYDOWN : WM_KEYUP, msg->wParam, msg->lParam);
    return TRUE;
  }
  if (m_editEnabled && (msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSKEYUP) && msg->wParam == VK_MENU) {
    // Bit 30 of lParam is the previous key state. The hover refreshes on the first press and on
    // the release, not on repeats, and Alt is swallowed in edit mode.
    const bool wasDown = (uintptr_t(msg->lParam) >> 30) & 1u;
    if ((msg->message == WM_SYSKEYDOWN && !wasDown) || (msg->message == WM_SYSKEYUP && wasDown)) RefreshHover();
    return TRUE;
  }
  // Any button or wheel message clears the tooltip; moves do not.
  if (msg->message >= WM_LBUTTONDOWN && msg->message <= WM_MOUSEWHEEL && msg->message != WM_MOUSEMOVE)
    m_tooltip = SchematicTooltipRequest();
  return CWnd::PreTranslateMessage(msg);
}

LRESULT CSchematicWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The base handler runs first. The owner is cleared before its callback, so a menu opened from
  // that callback can set its own owner.
  if (message == WM_COMMAND && m_controlMenuOwner) {
    const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
    ISchematicControlClient* control = m_controlMenuOwner;
    m_controlMenuOwner = nullptr;
    control->OnControlMenuCommand(static_cast<int>(LOWORD(wParam)) - kControlMenuBase);
    return result;
  }
  if (message == WM_COMMAND && m_toolboxMenuOpen && LOWORD(wParam) >= kControlMenuBase) {
    // The toolbox's entries (visible ones from 64100, recent ones below) need an attached
    // toolbox; none is attached to this window.
    m_toolboxMenuOpen = false;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// The capture and button state are dropped before the modal menu runs. The result is true only
// when TrackPopupMenu returns 1.
bool CSchematicWnd::TrackControlMenu(ISchematicControlClient* control, CPoint point, HMENU menu) {
  m_controlMenuOwner = control;
  m_buttonDown = false;
  m_captureHandle = CInstHandle();
  if (::GetCapture() == m_hWnd) ReleaseCapture();
  ClientToScreen(&point);
  return TrackPopupMenu(menu, TPM_RIGHTBUTTON, point.x, point.y, 0, m_hWnd, nullptr) == 1;
}

// ---- file drags ----

DROPEFFECT CSchematicWnd::OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) {
  // The file list is read once on entry and reused by every later drag-over, the drop and the
  // leave.
  m_dragFiles = DraggedFiles(data);
  return OnDragOver(data, keyState, point);
}

DROPEFFECT CSchematicWnd::OnDragOver(COleDataObject* data, DWORD, CPoint point) {
  UpdateFileDragHover(data, ToModule(point));
  // An accepting component wins. Otherwise the window offers a copy only when it can edit and the
  // data is droppable.
  if (m_dragHoverAccepted) return DROPEFFECT_COPY;
  if (!CanEdit()) return DROPEFFECT_NONE;
  return OffersSchematicData(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

// Tracks the component under a file drag. In any blocked state the hover is reset, and the leave
// is sent only if it had accepted. A miss keeps the current hover. A new hit tells the old one to
// leave first, then gets SendFilesOver on every call.
void CSchematicWnd::UpdateFileDragHover(COleDataObject* data, const CPointF& mp) {
  const float zoom = Zoom();
  if (HasChildWindows() || m_mouseMode != 0 || !data || !data->IsDataAvailable(CF_HDROP)) {
    const CInstHandle left = m_dragHover;
    const bool accepted = m_dragHoverAccepted;
    m_dragHoverAccepted = false;
    m_dragHover = CInstHandle();
    if (accepted) left.SendDragLeave(mp, zoom, m_dragFiles);
    return;
  }
  const CInstHandle hit = HitAt(mp);
  if (hit.IsEmpty()) return;
  if (!hit.Names(m_dragHover)) {
    const CInstHandle previous = m_dragHover;
    const bool accepted = m_dragHoverAccepted;
    m_dragHover = hit;
    m_dragHoverAccepted = false;
    if (accepted) previous.SendDragLeave(mp, zoom, m_dragFiles);
    if (!m_dragHover.Names(hit)) return;  // the hit went while the other one was told
  }
  const bool handled = CInstHandle(m_dragHover).SendFilesOver(mp, zoom, m_dragFiles);
  m_dragHoverAccepted = !m_dragHover.IsEmpty() && handled;
}

// The state is cleared before the leave is sent, so a re-entrant call finds nothing to leave.
void CSchematicWnd::OnDragLeave() {
  if (m_dragHoverAccepted && !m_dragHover.IsEmpty()) {
    POINT p{0, 0};
    GetCursorPos(&p);
    if (m_hWnd) ScreenToClient(&p);
    const CInstHandle left = m_dragHover;
    m_dragHover = CInstHandle();
    m_dragHoverAccepted = false;
    left.SendDragLeave(ToModule(CPoint(p)), Zoom(), m_dragFiles);
  }
  m_dragHoverAccepted = false;
  m_dragHover = CInstHandle();
  m_dragFiles.clear();
}

BOOL CSchematicWnd::OnDrop(COleDataObject* data, DROPEFFECT, CPoint point) {
  const CPointF mp = ToModule(point);
  // The hover is brought up to the drop point before the accepting component is asked.
  UpdateFileDragHover(data, mp);
  if (m_dragHoverAccepted && !m_dragHover.IsEmpty()) {
    const bool handled = CInstHandle(m_dragHover).SendFilesDropped(mp, Zoom(), m_dragFiles);
    OnDragLeave();
    return handled ? TRUE : FALSE;
  }
  OnDragLeave();
  // Without an accepting component, a drop into the schematic needs editing and droppable data.
  if (!CanEdit() || !OffersSchematicData(data)) return FALSE;
  return DropDataIntoSchematic(data, point) ? TRUE : FALSE;
}

// ---- the drop target ----

DROPEFFECT CSchematicDropTarget::OnDragEnter(CWnd*, COleDataObject* data, DWORD keyState, CPoint point) {
  // Resets the cached key state, point and result of OnDragOver.
  m_lastKeyState = 0;
  m_lastX = m_lastY = -999;
  m_lastResult = DROPEFFECT_NONE;
  return m_window->OnDragEnter(data, keyState, point);
}

DROPEFFECT CSchematicDropTarget::OnDragOver(CWnd*, COleDataObject* data, DWORD keyState, CPoint point) {
  // A repeated drag-over with the same keys and point returns the cached result without asking the
  // window.
  if (keyState == m_lastKeyState && point.x == m_lastX && point.y == m_lastY) return m_lastResult;
  m_lastResult = m_window->OnDragOver(data, keyState, point);
  m_lastKeyState = keyState;
  m_lastX = point.x;
  m_lastY = point.y;
  return m_lastResult;
}

BOOL CSchematicDropTarget::OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint point) {
  return m_window->OnDrop(data, effect, point) != 0 ? TRUE : FALSE;
}

void CSchematicDropTarget::OnDragLeave(CWnd*) { m_window->OnDragLeave(); }

// ---- wheel redirect ----

LRESULT CSchematicWnd::WheelRedirectHookProc(int code, WPARAM wParam, LPARAM lParam) {
  // Negative codes pass straight on. A wheel message is retargeted to the window under the cursor
  // when that differs from its own window and nothing holds the capture. Its lParam is rewritten
  // with the cursor's screen position, as WM_MOUSEWHEEL carries screen coordinates.
  if (code >= 0 && lParam) {
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    if (msg->message == WM_MOUSEWHEEL) {
      POINT p{0, 0};
      GetCursorPos(&p);
      HWND target = WindowFromPoint(p);
      DWORD process = 0, ours = 0;
      if (target) GetWindowThreadProcessId(target, &process);
      GetWindowThreadProcessId(GetDesktopWindow(), &ours);
      if (target && target != msg->hwnd && !::GetCapture() && process == ours) {
        msg->hwnd = target;
        msg->pt = p;
        msg->lParam = MAKELPARAM(p.x, p.y);
      }
    }
  }
  return CallNextHookEx(g_wheelHook, code, wParam, lParam);
}

void CSchematicWnd::InstallWheelRedirectHook() {
  if (!g_wheelHook) g_wheelHook = SetWindowsHookExA(WH_GETMESSAGE, &WheelRedirectHookProc, nullptr, 0);
}

void CSchematicWnd::RemoveWheelRedirectHook() {
  // The handle is cleared whether or not a hook was installed.
  if (g_wheelHook) UnhookWindowsHookEx(g_wheelHook);
  g_wheelHook = nullptr;
}

void InstallSchematicWindowStartHook() {
  StartupHooks hooks = GetStartupHooks();
  hooks.installMessageHook = &CSchematicWnd::InstallWheelRedirectHook;
  SetStartupHooks(hooks);
}

// The module's static initialisation puts the hook into the start-up hooks; the first start-up
// installs it on the loading thread.
namespace {
// The comma expression runs the registration during static initialisation; the value itself is
// never read.
[[maybe_unused]] const bool g_wheelHookRegistered = (InstallSchematicWindowStartHook(), true);
}  // namespace

// Called from the window's destructor: a window that goes is no longer the current one.
void ForgetCurrentSchematicWindow(CSchematicWnd* window) {
  // Only clears the pointer when this window is the current one.
  if (g_currentSchematicWnd == window) g_currentSchematicWnd = nullptr;
}
