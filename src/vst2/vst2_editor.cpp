// The VST2 editor: size, open (in a window of the layer or the host's X window), close and idle
// for the host, and the project's own calls for hosts without a display (a headless host window
// and the painted pixels).
#include "vst2/vst2_editor.h"

#include <algorithm>
#include <cstdint>

#include "editor/schematic_wnd.h"
#include "platform/run_loop.h"
#include "platform/window.h"
#include "platform/window_headless.h"
#include "vst2/vst2_synth.h"

namespace {

VstInt16 Extent16(int32_t pixels) { return static_cast<VstInt16>(std::clamp<int32_t>(pixels, 0, 32767)); }

}  // namespace

CVst2Editor::CVst2Editor(AudioEffect* effect, CSynth* engine, CInstCustom* module)
    : AEffEditor(effect), CVstEditorBase(engine, module) {
  plat::UiLock ui;
  if (Open(GetDesktopWindow())) Close();
  if (effect) effect->setEditor(this);
}

CVst2Editor::~CVst2Editor() {
  close();
  plat::UiLock ui;
  if (m_window) {
    if (m_window->m_hWnd) m_window->DestroyWindow();
    m_window.reset();
  }
  ReleaseHost();
}

bool CVst2Editor::getRect(ERect** rect) {
  if (!rect) return false;
  plat::UiLock ui;
  int32_t width = 0, height = 0;
  GetSize(width, height);
  m_rect = ERect{0, 0, Extent16(height), Extent16(width)};
  *rect = &m_rect;
  return true;
}

bool CVst2Editor::open(void* parent) {
  bool x11 = false;
  {
    plat::UiLock ui;
    if (m_open || !parent) return false;
    HWND host = static_cast<HWND>(parent);
    if (!IsWindow(host)) {
      // The host's X window: the layer's windows go into it through the X11 back end.
      if (!(host = AttachX11Host(reinterpret_cast<std::uintptr_t>(parent)))) return false;
      x11 = true;
    }
    systemWindow = parent;
    if (!Open(host)) {
      Close();
      if (x11) ReleaseHost();
      return false;
    }
    m_open = true;
    m_x11Open.store(x11);
  }
  // A host window of the layer: the host's idle calls pump the UI run loop from now on; the own
  // pump thread stops only outside the UI lock (it waits for that lock to end). An X window: the
  // own thread goes on pumping the run loop, whose timer drains the X connection; idle calls pump
  // when no thread of the project's runs.
  if (!x11 && !plat::UiRunLoop().IsLockedByCurrentThread() && !plat::UiRunLoop().HostAttached()) {
    plat::UiRunLoop().AttachHost();
    m_hostPumps = true;
  }
  return true;
}

void CVst2Editor::close() {
  {
    plat::UiLock ui;
    if (!m_open) return;
    m_open = false;
    m_x11Open.store(false);
    m_sizeWanted.store(false);
    Close();
    if (HasX11Host()) ReleaseHost();
  }
  if (m_hostPumps) plat::UiRunLoop().DetachHost();
  m_hostPumps = false;
}

void CVst2Editor::idle() {
  plat::UiRunLoop().Pump();
  if (m_sizeWanted.exchange(false) && effect) static_cast<CVst2Synth*>(effect)->ResizeEditorWindow();
}

VstIntPtr CVst2Editor::VendorCall(VstIntPtr call, void* ptr) {
  plat::UiLock ui;
  switch (call) {
    case kQxEditorHeadlessHost:
      if (m_open && HasX11Host()) return 0;  // the host's X window stays while open
      if (!m_ownHost || HasX11Host()) MakeHeadlessHost();
      return reinterpret_cast<VstIntPtr>(m_ownHost);
    case kQxEditorPixels: {
      auto* request = static_cast<QxEditorPixels*>(ptr);
      if (!request) return 0;
      request->width = request->height = 0;
      if (!m_open) return 0;
      return CopyPixels(request->pixels, request->capacity, request->width, request->height) == PixelCopy::kCopied;
    }
    default: return 0;
  }
}
