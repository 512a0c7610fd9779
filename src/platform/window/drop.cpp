// Drag and drop from outside: the data object, drop-target registration per window, and the
// routing of the back end's drag (enter, over, leave, drop) to the registered target under the
// pointer, in client coordinates.
#include <memory>

#include "internal.h"
#include "platform/clipboard.h"

namespace plat::win {
namespace {

// The single drag in progress for the process: active runs from DragEnter until Drop or DragLeave,
// data is owned here, allowed comes from the source, and target and effect are the registered
// window last entered and the effect it last returned.
struct Drag {
  bool active = false;
  std::unique_ptr<COleDataObject> data;
  DWORD allowed = 0;
  HWND target = nullptr;
  DROPEFFECT effect = DROPEFFECT_NONE;
};

// Allocated once and never deleted.
Drag& D() {
  static Drag* const drag = new Drag;
  return *drag;
}

// Entries map a handle value to the pair (target, handle); a handle with no entry gives null.
COleDropTarget* TargetOf(HWND h) {
  auto it = S().dropTargets.find(reinterpret_cast<uintptr_t>(h));
  return it == S().dropTargets.end() ? nullptr : it->second.first;
}

// The registered window at or above the window under the point.
HWND FindTarget(POINT screen) {
  // Climbs only through our windows, so a foreign window ends the search without a target.
  for (Window* w = HitTest(screen); w && w->kind == Kind::Ours; w = w->parent)
    if (TargetOf(w->handle)) return w->handle;
  return nullptr;
}

CPoint ClientPointOf(HWND h, POINT screen) {
  POINT p = screen;
  ScreenToClient(h, &p);
  return CPoint(p);
}

// Under CF_HDROP's layout of NUL-separated names ending in a double NUL, an empty name or an
// embedded NUL cannot be represented. More than 65535 names is refused as well.
bool Storable(const plat::TransferData& data) {
  if (data.files.size() > 65535) return false;
  for (const auto& f : data.files)
    if (f.empty() || f.find('\0') != std::string::npos) return false;
  return true;
}

// A changed target, or the first call of a drag, sends OnDragLeave to the old target (not when
// entering, since DragEnter has just cleared it) and OnDragEnter to the new one. The same target
// gets OnDragOver, and no target gives NONE.
DROPEFFECT Over(POINT screen, DWORD keys, bool entering) {
  Drag& d = D();
  HWND h = FindTarget(screen);
  if (h != d.target || entering) {
    if (d.target && !entering)
      if (COleDropTarget* old = TargetOf(d.target)) old->OnDragLeave(CWnd::FromHandle(d.target));
    d.target = h;
    d.effect = DROPEFFECT_NONE;
    if (COleDropTarget* t = h ? TargetOf(h) : nullptr)
      d.effect = t->OnDragEnter(CWnd::FromHandle(h), d.data.get(), keys, ClientPointOf(h, screen));
  } else if (COleDropTarget* t = h ? TargetOf(h) : nullptr) {
    d.effect = t->OnDragOver(CWnd::FromHandle(h), d.data.get(), keys, ClientPointOf(h, screen));
  } else {
    d.effect = DROPEFFECT_NONE;
  }
  // A target destroyed or revoked during its own callback is dropped, so later calls do not reach
  // it.
  if (!Live(d.target) || !TargetOf(d.target)) d.target = nullptr;
  // The stored effect keeps only the allowed bits plus SCROLL, and the return value has SCROLL
  // removed. For example, allowed COPY and a handler returning MOVE|SCROLL stores SCROLL and
  // returns NONE.
  d.effect &= d.allowed | DROPEFFECT_SCROLL;
  return d.effect & ~DROPEFFECT_SCROLL;
}

// Deletes the data object, so pointers handed to target callbacks are invalid after this.
void End() {
  Drag& d = D();
  d.active = false;
  d.data.reset();
  d.target = nullptr;
  d.effect = DROPEFFECT_NONE;
}

}  // namespace

// Also clears the drag's target, so a later Over or DragLeave sends no OnDragLeave to the
// forgotten window.
void ForgetDropTarget(HWND hwnd) {
  S().dropTargets.erase(reinterpret_cast<uintptr_t>(hwnd));
  if (D().target == hwnd) D().target = nullptr;
}

void ResetDrops() {
  S().dropTargets.clear();
  End();
}

}  // namespace plat::win

using namespace plat::win;

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format) const {
  switch (format) {
    // Only files, text and bitmaps are offered; a bitmap counts only when its width is positive.
    case CF_HDROP: return !m_data.files.empty();
    case CF_TEXT: return m_data.text.has_value();
    case CF_BITMAP: return m_data.bitmap && m_data.bitmap->width > 0;
    default: return FALSE;
  }
}

// CF_BITMAP is available but yields null here; it is delivered only through GetData.
HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format) const {
  if (!IsDataAvailable(format)) return nullptr;
  if (format == CF_HDROP) return plat::MakeDropFiles(m_data.files);
  if (format == CF_TEXT) return plat::GlobalFromText(*m_data.text);
  return nullptr;
}

// The medium is zeroed first and its tymed reports TYMED_NULL on failure, so ReleaseStgMedium can
// be called on it either way.
BOOL COleDataObject::GetData(CLIPFORMAT format, STGMEDIUM* medium) const {
  if (!medium || !IsDataAvailable(format)) return FALSE;
  *medium = STGMEDIUM{};
  if (format == CF_BITMAP) {
    medium->hBitmap = GdiBitmapFromPixels(*m_data.bitmap);
    medium->tymed = medium->hBitmap ? TYMED_GDI : TYMED_NULL;
    return medium->hBitmap != nullptr;
  }
  medium->hGlobal = GetGlobalData(format);
  medium->tymed = medium->hGlobal ? TYMED_HGLOBAL : TYMED_NULL;
  return medium->hGlobal != nullptr;
}

// Frees what the tymed says the medium holds, then zeroes it, so a second call does nothing.
void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  if (medium->tymed == TYMED_GDI && medium->hBitmap) DeleteObject(medium->hBitmap);
  if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) GlobalFree(medium->hGlobal);
  *medium = STGMEDIUM{};
}

// Revoking on destruction keeps the registry and the drag target from pointing at a deleted
// target.
COleDropTarget::~COleDropTarget() { Revoke(); }

// A target serves at most one window and a window has at most one target; the window must be live
// and ours.
BOOL COleDropTarget::Register(CWnd* wnd) {
  Api api;
  if (!wnd || !LiveOurs(wnd->m_hWnd) || RegisteredWindow() || TargetOf(wnd->m_hWnd)) return FALSE;
  S().dropTargets[reinterpret_cast<uintptr_t>(wnd->m_hWnd)] = {this, wnd->m_hWnd};
  return TRUE;
}

// Removes every entry for this target and clears the drag's target if it was one of them, so no
// later callback reaches this object.
void COleDropTarget::Revoke() {
  Api api;
  for (auto it = S().dropTargets.begin(); it != S().dropTargets.end();) {
    if (it->second.first == this) {
      if (D().target == it->second.second) D().target = nullptr;
      it = S().dropTargets.erase(it);
    } else {
      ++it;
    }
  }
}

HWND COleDropTarget::RegisteredWindow() const {
  Api api;
  for (const auto& [key, entry] : S().dropTargets)
    if (entry.first == this) return entry.second;
  return nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
// -1 means not handled: Drop then falls back to OnDrop.
DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) { return DROPEFFECT(-1); }
void COleDropTarget::OnDragLeave(CWnd*) {}

namespace plat {

DWORD DragEnter(const TransferData& data, POINT screen, DWORD keyState, DWORD allowed) {
  Api api;
  Drag& d = D();
  // A new enter during an active drag first sends the old target its leave and ends that drag.
  if (d.active) DragLeave();
  // An unstorable drag leaves the state inactive, so later DragOver and Drop calls return NONE.
  if (!Storable(data)) return DROPEFFECT_NONE;  // names that a file list cannot hold
  d.active = true;
  d.data = std::make_unique<COleDataObject>(data);
  d.allowed = allowed;
  d.target = nullptr;
  return Over(screen, keyState, true);
}

DWORD DragOver(POINT screen, DWORD keyState) {
  Api api;
  if (!D().active) return DROPEFFECT_NONE;
  return Over(screen, keyState, false);
}

void DragLeave() {
  Api api;
  Drag& d = D();
  if (!d.active) return;
  if (d.target)
    if (COleDropTarget* t = TargetOf(d.target)) t->OnDragLeave(CWnd::FromHandle(d.target));
  End();
}

// If the pointer is now over a different target, Over runs again, so the drop goes to the window
// under the drop point with a fresh effect.
DWORD Drop(POINT screen, DWORD keyState) {
  Api api;
  Drag& d = D();
  if (!d.active) return DROPEFFECT_NONE;
  if (FindTarget(screen) != d.target) Over(screen, keyState, false);
  const DROPEFFECT effect = d.effect & ~DROPEFFECT_SCROLL;
  COleDropTarget* t = d.target ? TargetOf(d.target) : nullptr;
  // Without a target or an effect, the drag ends with a leave; a successful drop sends no
  // OnDragLeave.
  if (!t || effect == DROPEFFECT_NONE) {
    DragLeave();
    return DROPEFFECT_NONE;
  }
  const HWND h = d.target;
  CWnd* wnd = CWnd::FromHandle(h);
  const CPoint point = ClientPointOf(h, screen);
  // The data is moved out before End, so it stays alive through the drop callbacks while the drag
  // state is already cleared for anything they start.
  std::unique_ptr<COleDataObject> data = std::move(d.data);
  const DWORD allowed = d.allowed;
  End();
  DROPEFFECT result = t->OnDropEx(wnd, data.get(), effect, allowed, point);
  if (result == DROPEFFECT(-1)) {
    // The target is looked up again because OnDropEx may have revoked it.
    COleDropTarget* still = TargetOf(h);
    result = (still && still->OnDrop(wnd, data.get(), effect, point)) ? effect : DROPEFFECT_NONE;
  }
  // For example, allowed COPY and a handler reporting MOVE yields NONE.
  return result & allowed;
}

}  // namespace plat
