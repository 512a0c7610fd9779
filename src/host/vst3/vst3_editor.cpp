// The plug-in's editor host: the run-time window sized to the exported module's front panel,
// opened, closed and resized for the host, and the VST3 view around it with its pixel and input
// interfaces for hosts without a display.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "editor/schematic_wnd.h"
#include "engine/startup.h"
#include "engine/synth.h"
#include "gui/module_gui.h"
#include "host/vst3_components.h"
#include "host/vst_editor.h"
#include "model/connector.h"
#include "model/module.h"
#include "platform/clipboard.h"
#include "platform/gdiplus.h"
#include "platform/run_loop.h"
#include "platform/vst3/controller.h"
#include "platform/window.h"
#include "platform/window_backend.h"
#include "platform/window_headless.h"
#include "platform/window_x11.h"

using namespace Vst;

namespace {

// A pixel extent held to 1 .. the window's largest side (NaN: 1).
int32_t HoldExtent(double pixels) {
  // CVstEditorBase owns a CSchematicWnd that shows a module's front panel. The window's size is
  // the panel rectangle times the root zoom, held to 1..kMaxLayerSide. Open creates or recreates
  // it as a child of a parent and signals the editor open; Close hides and unparents it and
  // signals closed; Resize writes a new size back into the panel. The base can also own a headless
  // or X11 host window. CVst3Editor wraps all this as the VST3 view: attaching chooses a parent by
  // platform type, opens the window and lets the host's run loop pump the UI, and detaching
  // reverses this. getPixels and sendInput serve hosts without a display.
  if (!(pixels >= 1.0)) return 1;
  // Values are truncated, so 300.7 gives 300; NaN fails the test above and gives 1.
  if (pixels > CSchematicWnd::kMaxLayerSide) return CSchematicWnd::kMaxLayerSide;
  return static_cast<int32_t>(pixels);
}

CInstModuleGui* FrontPanelOf(CInstCustom* module) {
  IModuleGui* gui = module ? module->GetShownGui() : nullptr;
  // Null when there is no module, no shown GUI, or a GUI component that is not a CInstModuleGui;
  // GetSize then reports 0 by 0.
  return gui ? dynamic_cast<CInstModuleGui*>(gui->GetGuiComponent()) : nullptr;
}

}  // namespace

// ---- CVstEditorBase ----

CVstEditorBase::CVstEditorBase(CSynth* engine, CInstCustom* module) : m_module(module), m_synth(engine) {}

CVstEditorBase::~CVstEditorBase() {
  if (m_window) {
    // The window goes first because, after a headless or X11 attach, its parent is the owned host
    // window that ReleaseHost destroys next.
    if (m_window->m_hWnd) m_window->DestroyWindow();
    m_window.reset();
  }
  ReleaseHost();
}

HWND CVstEditorBase::MakeHeadlessHost() {
  int32_t w = 0, h = 0;
  GetSize(w, h);
  // Each side is at least 1, even when there is no panel.
  const HWND host = plat::Headless().CreateHostWindow(RECT{0, 0, std::max(w, 1), std::max(h, 1)});
  if (!host) return nullptr;
  // The old host is released only after the new one exists, so a failed creation keeps the
  // previous host.
  ReleaseHost();
  m_ownHost = host;
  ::SetFocus(m_ownHost);
  return m_ownHost;
}

HWND CVstEditorBase::AttachX11Host(std::uintptr_t xid) {
  const HWND host = plat::x11::AttachParent(xid);  // null: no display, no window
  if (!host) return nullptr;
  ReleaseHost();
  m_ownHost = host;
  // This flag decides whether ReleaseHost detaches an X11 parent or destroys a headless window.
  m_x11Host = true;
  return m_ownHost;
}

void CVstEditorBase::ReleaseHost() {
  if (!m_ownHost) return;
  if (m_x11Host)
    plat::x11::DetachParent(m_ownHost);
  else
    plat::Headless().DestroyHostWindow(m_ownHost);
  m_ownHost = nullptr;
  m_x11Host = false;
}

float CVstEditorBase::GetZoom() const {
  const float z = m_synth && m_synth->GetRootModule() ? m_synth->GetRootModule()->GetZoom() : 1.0f;
  // A non-finite or non-positive zoom counts as 1.
  return std::isfinite(z) && z > 0.0f ? z : 1.0f;
}

void CVstEditorBase::GetSize(int32_t& width, int32_t& height) const {
  width = height = 0;
  if (!m_synth || !FrontPanelOf(m_module)) return;
  const CRectF p = m_module->GetFrontPanelRect();
  const double z = GetZoom();
  // For example, a panel 400.6 wide at zoom 1.5 gives floor(600.9) = 600 pixels.
  width = HoldExtent(std::floor(p.w * z));
  height = HoldExtent(std::floor(p.h * z));
}

bool CVstEditorBase::Open(HWND parent) {
  if (!m_synth || !m_module) return false;
  CInstCustom* root = m_synth->GetRootModule();
  const float zoom = GetZoom();
  // Aligns the root's zoom with the checked value, so a stored NaN or zero zoom is replaced by 1
  // before sizing.
  if (root && root->GetZoom() != zoom) root->SetZoom(zoom);
  int32_t width = 0, height = 0;
  GetSize(width, height);
  // A window object that already exists is destroyed and recreated under the new parent; the
  // engine, the edit flags and the view origin are set only the first time.
  const bool created = m_window != nullptr;
  if (created) {
    if (m_window->m_hWnd) m_window->DestroyWindow();
  } else {
    m_window = std::make_unique<CSchematicWnd>();
  }
  if (!m_window->CreateEx(0, nullptr, "Window name", WS_CHILD | WS_VISIBLE, 0, 0, width, height, parent, nullptr))
    return false;
  if (!created) {
    m_window->AttachEngine(m_synth);
    m_window->SetEditFlags(false, false);
    const CRectF p = m_module->GetFrontPanelRect();
    // Scrolls the view to the panel's top-left corner in zoomed coordinates, so the panel fills
    // the window.
    if (root) root->SetView((m_module->GetX() + p.x) * zoom, (m_module->GetY() + p.y) * zoom);
  }
  NotifyEditorOpen(m_synth, true);
  // Stopping before starting leaves a single running GUI timer when Open is called again.
  m_window->StopGuiTimer();
  m_window->StartGuiTimer();
  m_window->MarkLayersStale();
  m_window->RedrawAll();
  return true;
}

void CVstEditorBase::Close() {
  // The window object survives, hidden and unparented, so the next Open recreates it under a new
  // parent.
  if (m_window && m_window->m_hWnd) {
    m_window->InvalidateLayers();
    m_window->MarkLayersStale();
    m_window->ShowWindow(SW_HIDE);
    m_window->SetParent(nullptr);
  }
  // Closed is signalled even when no window exists.
  NotifyEditorOpen(m_synth, false);
}

void CVstEditorBase::Resize(int32_t width, int32_t height) {
  CInstModuleGui* gui = FrontPanelOf(m_module);
  if (!gui || !m_synth) return;
  width = std::clamp(width, 1, CSchematicWnd::kMaxLayerSide);
  height = std::clamp(height, 1, CSchematicWnd::kMaxLayerSide);
  const float zoom = GetZoom();
  // The clamped pixels are divided by the zoom: 900 pixels at zoom 1.5 gives a panel 600 wide.
  const float w = static_cast<float>(width) / zoom, h = static_cast<float>(height) / zoom;
  const CRectF p = gui->GetPanelRect();
  // Only a real size change touches the panel: input 0 is invalidated with a new stamp so that
  // what depends on the panel recomputes.
  if (w != p.w || h != p.h) {
    gui->SetPanelRect(false, CRectF{p.x, p.y, w, h});
    if (CConnectorIn* in = gui->GetInputConnector(0)) in->R2L_Invalidate(m_synth->NewEventStamp());
    if (m_window) m_window->RedrawAll();
  }
  if (m_window && m_window->m_hWnd)
    m_window->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOREDRAW | SWP_NOZORDER);
}

void CVstEditorBase::DetachEngine() {
  if (m_window) {
    // The timer stops and the engine is detached, and both pointers are cleared, so later Open,
    // GetSize and Resize calls return early.
    m_window->StopGuiTimer();
    m_window->AttachEngine(nullptr);
  }
  m_synth = nullptr;
  m_module = nullptr;
}

// ---- CVst3Editor ----

// Pumps the plug-in's UI run loop from the host's run loop while the view is attached: on its timer
// and, in an X11 window, when the X connection or the run loop's wake-up descriptor is readable.
class CVst3Editor::Pump : public FObject, public Linux::ITimerHandler, public Linux::IEventHandler {
 public:
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override {
    if (!obj) return kInvalidArgument;
    // FUnknown resolves through ITimerHandler to pick one of the two bases.
    VST_QUERY(Linux::ITimerHandler)
    VST_QUERY(Linux::IEventHandler)
    VST_QUERY_VIA(FUnknown, Linux::ITimerHandler)
    *obj = nullptr;
    return kNoInterface;
  }
  VST_REFCOUNT_METHODS
  void PLUGIN_API onTimer() override { plat::UiRunLoop().Pump(); }
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {
    // Pending X events are drained before the UI run loop is pumped.
    plat::x11::Drain();
    plat::UiRunLoop().Pump();
  }
};

CVst3Editor::CVst3Editor(EditController* controller, CSynth* engine, CInstCustom* module)
    : EditorView(controller, nullptr), CVstEditorBase(engine, module) {
  plat::UiLock ui;
  // A trial Open against the desktop followed by Close leaves the window object with the engine
  // and view origin set; a later Open only recreates it under the real parent.
  if (Open(GetDesktopWindow())) Close();
  SetViewRectFromSize();
}

CVst3Editor::~CVst3Editor() {
  plat::UiLock ui;
  // Released while attached: the host's run loop and the parent are given back all the same.
  if (isAttached()) {
    systemWindow = nullptr;
    Detach();
  }
}

tresult PLUGIN_API CVst3Editor::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(IEditorPixels)
  VST_QUERY(IEditorInput)
  return CPluginView::queryInterface(queryIid, obj);
}

void CVst3Editor::SetViewRectFromSize() {
  int32_t w = 0, h = 0;
  GetSize(w, h);
  rect = ViewRect{0, 0, w, h};
}

tresult PLUGIN_API CVst3Editor::isPlatformTypeSupported(FIDString type) {
  if (!type) return kInvalidArgument;
  // HWND and headless are accepted, X11 embedding below; any other type gets kInvalidArgument.
  if (std::strcmp(type, kPlatformTypeHWND) == 0 || std::strcmp(type, kPlatformTypeHeadless) == 0) return kResultTrue;
  if (std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0) return kResultTrue;
  return kInvalidArgument;
}

tresult PLUGIN_API CVst3Editor::attached(void* parent, FIDString type) {
  tresult result = kResultFalse;
  {
    plat::UiLock ui;
    // Only one attachment at a time.
    if (isAttached() || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
    if (std::strcmp(type, kPlatformTypeHeadless) == 0) {
      // The headless host's parent argument is replaced by a window this editor creates; for X11
      // the argument is a window id made into an owned host.
      if (!(parent = MakeHeadlessHost())) return kResultFalse;
    } else if (std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0) {
      if (!(parent = AttachX11Host(reinterpret_cast<uintptr_t>(parent)))) return kResultFalse;
    } else if (!parent || !IsWindow(static_cast<HWND>(parent))) {
      return kResultFalse;
    }
    // In the VST3 SDK, CPluginView::attached stores the parent and calls attachedToParent, which
    // opens the window and creates m_pump, still under the lock.
    result = CPluginView::attached(parent, type);
  }
  // The run loop's own thread stops only outside the UI lock (it waits for that lock to end).
  if (result == kResultOk && m_pump && !plat::UiRunLoop().IsLockedByCurrentThread()) {
    plat::UiRunLoop().AttachHost();
    m_hostPumps = true;
  }
  return result;
}

tresult PLUGIN_API CVst3Editor::removed() {
  plat::UiLock ui;
  if (!isAttached()) return kResultFalse;
  return CPluginView::removed();
}

void CVst3Editor::attachedToParent() {
  EditorView::attachedToParent();
  Open(static_cast<HWND>(systemWindow));
  SetViewRectFromSize();
  // The host's run loop drives the UI run loop while the view is open.
  m_runLoop = nullptr;
  // The plug frame is asked for a run loop first, then the host context.
  if (plugFrame) plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&m_runLoop));
  if (!m_runLoop && controller && controller->getHostContext())
    controller->getHostContext()->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&m_runLoop));
  if (m_runLoop) {
    m_pump = new Pump;
    // A failed 10 ms timer registration releases both, and the host does not pump the UI.
    if (m_runLoop->registerTimer(m_pump, 10) != kResultOk) {
      m_pump->release();
      m_pump = nullptr;
      m_runLoop->release();
      m_runLoop = nullptr;
    } else if (HasX11Host()) {  // without these the 10 ms timer still drains the connection
      for (int fd : {plat::x11::ConnectionFd(), plat::UiRunLoop().WakeFd()})
        if (fd >= 0) m_runLoop->registerEventHandler(m_pump, fd);
    }
  }
}

void CVst3Editor::removedFromParent() {
  EditorView::removedFromParent();
  Detach();
}

void CVst3Editor::Detach() {
  // The pump is unregistered before either reference is released.
  if (m_pump && m_runLoop) m_runLoop->unregisterTimer(m_pump);
  if (m_pump && m_runLoop && HasX11Host()) m_runLoop->unregisterEventHandler(m_pump);
  // m_hostPumps is set only after AttachHost, so DetachHost is paired with it.
  if (m_hostPumps) plat::UiRunLoop().DetachHost();
  m_hostPumps = false;
  if (m_pump) m_pump->release();
  if (m_runLoop) m_runLoop->release();
  m_pump = nullptr;
  m_runLoop = nullptr;
  // The window is hidden and unparented before the host window it may sit in is released.
  Close();
  ReleaseHost();
}

tresult PLUGIN_API CVst3Editor::onSize(ViewRect* newSize) {
  // A null size is accepted and changes nothing.
  if (!newSize) return kResultTrue;
  plat::UiLock ui;
  // While set, ResizeHostView does not ask the host to resize during the host's own resize.
  m_inOnSize = true;
  // The 64-bit subtraction keeps extreme rectangles from overflowing before the clamp.
  const int64_t w = int64_t(newSize->right) - newSize->left, h = int64_t(newSize->bottom) - newSize->top;
  Resize(static_cast<int32_t>(std::clamp<int64_t>(w, 1, CSchematicWnd::kMaxLayerSide)),
         static_cast<int32_t>(std::clamp<int64_t>(h, 1, CSchematicWnd::kMaxLayerSide)));
  // The view rectangle is set to the size actually reached, which can differ from the request
  // after clamping and flooring.
  SetViewRectFromSize();
  m_inOnSize = false;
  return kResultTrue;
}

tresult PLUGIN_API CVst3Editor::canResize() { return g_pluginInfo.m_hostEditorResizing ? kResultTrue : kResultFalse; }

// Any size is accepted; Resize and GetSize hold it within range.
tresult PLUGIN_API CVst3Editor::checkSizeConstraint(ViewRect*) { return kResultTrue; }

void CVst3Editor::ResizeHostView() {
  if (m_inOnSize || !plugFrame) return;
  int32_t w = 0, h = 0;
  GetSize(w, h);
  // The request is kept in a member and passed to the host by pointer.
  m_requestedRect = ViewRect{0, 0, w, h};
  plugFrame->resizeView(this, &m_requestedRect);
}

tresult PLUGIN_API CVst3Editor::getPixels(uint32* pixels, int32 capacity, int32* width, int32* height) {
  if (!width || !height) return kInvalidArgument;
  *width = *height = 0;
  if (!isAttached()) return kResultFalse;
  int32_t w = 0, h = 0;
  const PixelCopy copy = CopyPixels(pixels, capacity, w, h);
  *width = w;
  *height = h;
  // When there is no room, the sizes that CopyPixels filled in are still reported, along with
  // kInvalidArgument.
  if (copy == PixelCopy::kNoRoom) return kInvalidArgument;
  return copy == PixelCopy::kCopied ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CVst3Editor::sendInput(const EditorInputEvent* e) {
  if (!e) return kInvalidArgument;
  using K = EditorInputEvent;
  // All fields are checked before the lock: buttons 0..2, keys 1..254, and 1..kMaxDropFiles file
  // paths, none of them null.
  if (e->kind < K::kMove || e->kind > K::kDropFiles) return kInvalidArgument;
  if ((e->kind == K::kPress || e->kind == K::kRelease) && (e->button < 0 || e->button > 2)) return kInvalidArgument;
  if ((e->kind == K::kKeyDown || e->kind == K::kKeyUp) && (e->key < 1 || e->key > 254)) return kInvalidArgument;
  plat::TransferData drag;
  if (e->kind == K::kDropFiles) {
    if (e->fileCount < 1 || e->fileCount > IEditorInput::kMaxDropFiles || !e->files) return kInvalidArgument;
    drag.files.reserve(static_cast<size_t>(e->fileCount));
    for (int32 i = 0; i < e->fileCount; ++i) {
      if (!e->files[i]) return kInvalidArgument;
      drag.files.emplace_back(e->files[i]);
    }
  }
  plat::UiLock ui;
  CSchematicWnd* window = GetWindow();
  if (!isAttached() || !window || !window->m_hWnd) return kResultFalse;
  // Event coordinates are relative to the window's client area and are converted to screen
  // coordinates for the queues.
  POINT p{e->x, e->y};
  ::ClientToScreen(window->m_hWnd, &p);
  const auto button = static_cast<plat::MouseButton>(e->button);
  switch (e->kind) {
    case K::kMove: plat::QueueMouseMove(p); break;
    case K::kPress: plat::QueueMouseButton(button, true, p); break;
    case K::kRelease: plat::QueueMouseButton(button, false, p); break;
    case K::kWheel: plat::QueueMouseWheel(e->delta, p); break;
    case K::kKeyDown: plat::QueueKey(e->key, true); break;
    case K::kKeyUp: plat::QueueKey(e->key, false); break;
    case K::kDropFiles:
      // Queued window work is processed before the drag starts.
      plat::HeadlessWindowBackend::PumpAll();
      // A refused drag ends with DragLeave; an accepted one drops at the same point.
      if (plat::DragEnter(drag, p, 0, DROPEFFECT_COPY) == DROPEFFECT_NONE) {
        plat::DragLeave();
      } else {
        plat::Drop(p, 0);
      }
      break;
    default: return kInvalidArgument;
  }
  // The queued input is processed before returning, so it has taken effect when the call ends.
  plat::HeadlessWindowBackend::PumpAll();
  return kResultTrue;
}

tresult PLUGIN_API CVst3Editor::parentHasFocus() {
  plat::UiLock ui;
  CSchematicWnd* window = GetWindow();
  if (!isAttached() || !window || !window->m_hWnd) return kResultFalse;
  const HWND focus = ::GetFocus();
  // Focus counts only when the focused window is the editor window's parent.
  return focus && focus == ::GetParent(window->m_hWnd) ? kResultTrue : kResultFalse;
}
