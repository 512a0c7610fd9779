// The VST2 editor: size, open, close and idle for the host, and the project's own calls for hosts
// without a display (a headless host window and the painted pixels).
#include "vst2/vst2_editor.h"

#include <algorithm>

#include "editor/schematic_wnd.h"
#include "platform/run_loop.h"
#include "platform/window.h"
#include "platform/window_headless.h"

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
  if (m_ownHost) plat::Headless().DestroyHostWindow(m_ownHost);
  m_ownHost = nullptr;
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
  {
    plat::UiLock ui;
    if (m_open || !parent || !IsWindow(static_cast<HWND>(parent))) return false;
    systemWindow = parent;
    if (!Open(static_cast<HWND>(parent))) {
      Close();
      return false;
    }
    m_open = true;
  }
  // The host's idle calls pump the UI run loop from now on; the own pump thread stops only
  // outside the UI lock (it waits for that lock to end).
  if (!plat::UiRunLoop().IsLockedByCurrentThread() && !plat::UiRunLoop().HostAttached()) {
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
    Close();
  }
  if (m_hostPumps) plat::UiRunLoop().DetachHost();
  m_hostPumps = false;
}

void CVst2Editor::idle() { plat::UiRunLoop().Pump(); }

VstIntPtr CVst2Editor::VendorCall(VstIntPtr call, void* ptr) {
  plat::UiLock ui;
  switch (call) {
    case kQxEditorHeadlessHost: {
      if (!m_ownHost) {
        int32_t w = 0, h = 0;
        GetSize(w, h);
        m_ownHost = plat::Headless().CreateHostWindow(RECT{0, 0, std::max(w, 1), std::max(h, 1)});
      }
      return reinterpret_cast<VstIntPtr>(m_ownHost);
    }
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
