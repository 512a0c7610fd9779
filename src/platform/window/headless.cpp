// The headless back end (no display: natives are numbers, the clipboard is memory, menus ask a
// scripted chooser, host windows are stand-ins) with its synthetic input, the choice of the back
// end in force, and the layer's reset for tests.
#include <unistd.h>

#include <atomic>

#include "internal.h"
#include "platform/window_headless.h"

namespace plat {
namespace {

// Null means the headless back end is in force; being atomic, each change is seen by threads that
// call WindowBackend.
std::atomic<IWindowBackend*> g_backend{nullptr};

// One monitor of 1920x1080 whose work area is 40 pixels shorter.
std::vector<MonitorInfo> DefaultMonitors() { return {MonitorInfo{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}}}; }

}  // namespace

HeadlessWindowBackend& Headless() {
  static HeadlessWindowBackend* const backend = new HeadlessWindowBackend;  // never destroyed, like its windows
  return *backend;
}

HeadlessWindowBackend::HeadlessWindowBackend() : m_monitors(DefaultMonitors()) {}

// Falls back to the headless back end whenever none is installed, including after
// SetWindowBackend(nullptr).
IWindowBackend& WindowBackend() {
  IWindowBackend* b = g_backend.load();
  return b ? *b : static_cast<IWindowBackend&>(Headless());
}

// The pointer is stored as given; WindowBackend dereferences it on every call until it is replaced
// or cleared.
void SetWindowBackend(IWindowBackend* backend) { g_backend.store(backend); }

void HeadlessWindowBackend::SetMonitors(std::vector<MonitorInfo> monitors) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // An empty list restores the default monitor.
    m_monitors = monitors.empty() ? DefaultMonitors() : std::move(monitors);
  }
  // The lock scope has ended, so m_lock is not held while the window layer refreshes placements;
  // Monitors() takes that same non-recursive mutex.
  win::Api api;
  win::RefreshPlacements();
}

// The number and host record are made under the lock, which is released for AttachForeignWindow.
// Until the handle is stored, the record's handle is null, so messages sent to the host during the
// attach are logged with a null handle.
HWND HeadlessWindowBackend::CreateHostWindow(const RECT& screen, bool otherProcess) {
  NativeWindow native;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    native = m_nextNative++;
    m_hosts[native] = Host{screen, otherProcess, nullptr};
  }
  HWND h = AttachForeignWindow(native);
  std::lock_guard<std::mutex> lock(m_lock);
  m_hosts[native].handle = h;
  return h;
}

void HeadlessWindowBackend::DestroyHostWindow(HWND host) {
  // The native number is read while the handle is still live, and the host record is erased only
  // after ForeignWindowGone, so the host still answers rectangle queries during it.
  NativeWindow native = NativeOf(host);
  ForeignWindowGone(host);
  std::lock_guard<std::mutex> lock(m_lock);
  m_hosts.erase(native);
}

std::vector<HeadlessWindowBackend::ForeignMessage> HeadlessWindowBackend::ForeignMessages() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_foreign;
}

void HeadlessWindowBackend::ClearForeignMessages() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_foreign.clear();
}

void HeadlessWindowBackend::SetMenuChooser(MenuChooser chooser) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_chooser = std::move(chooser);
}

std::vector<MenuItemView> HeadlessWindowBackend::ShownMenus() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_shownMenus;
}

// Each synthetic input below queues its event and pumps, so by the time it returns the resulting
// handlers have run, within PumpAll's limit.
void HeadlessWindowBackend::MoveTo(POINT screen) {
  QueueMouseMove(screen);
  PumpAll();
}

void HeadlessWindowBackend::Press(MouseButton button, POINT screen) {
  QueueMouseButton(button, true, screen);
  PumpAll();
}

void HeadlessWindowBackend::Release(MouseButton button, POINT screen) {
  QueueMouseButton(button, false, screen);
  PumpAll();
}

void HeadlessWindowBackend::Wheel(int delta, POINT screen) {
  QueueMouseWheel(delta, screen);
  PumpAll();
}

void HeadlessWindowBackend::KeyDown(int vk, unsigned repeatCount) {
  QueueKey(vk, true, repeatCount);
  PumpAll();
}

void HeadlessWindowBackend::KeyUp(int vk) {
  QueueKey(vk, false);
  PumpAll();
}

// Messages posted by handlers are run in later rounds. It stops early once nothing is posted, runs
// nothing when the limit is 0 or less, and returns the total count run.
int HeadlessWindowBackend::PumpAll(int limit) {
  int ran = 0;
  for (int i = 0; i < limit; ++i) {
    ran += UiRunLoop().Pump();
    if (UiRunLoop().PostedCount() == 0) break;
  }
  return ran;
}

int HeadlessWindowBackend::PresentCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_presents;
}

// An unknown window gives a default-constructed state.
HeadlessWindowBackend::NativeState HeadlessWindowBackend::NativeWindowState(NativeWindow window) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_natives.find(window);
  return it == m_natives.end() ? NativeState{} : it->second;
}

POINT HeadlessWindowBackend::PointerPosition() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_pointer;
}

NativeWindow HeadlessWindowBackend::PointerCapture() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_capture;
}

NativeWindow HeadlessWindowBackend::NativeFocus() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_focus;
}

TransferData HeadlessWindowBackend::Clipboard() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_clipboard;
}

void HeadlessWindowBackend::SetClipboard(const TransferData& data) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_clipboard = data;
}

// m_nextNative is kept, so numbers from before a reset are never reused.
void HeadlessWindowBackend::Reset() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_monitors = DefaultMonitors();
  m_hosts.clear();
  m_natives.clear();
  m_foreign.clear();
  m_chooser = nullptr;
  m_shownMenus.clear();
  m_clipboard = TransferData{};
  m_presents = 0;
  m_pointer = POINT{};
  m_capture = m_focus = 0;
}

std::vector<MonitorInfo> HeadlessWindowBackend::Monitors() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_monitors;
}

// The styles are ignored and the new window starts hidden. Numbers come from the same counter as
// host windows, so the two never collide.
NativeWindow HeadlessWindowBackend::CreateNativeWindow(NativeWindow parent, const RECT& rect, DWORD, DWORD) {
  std::lock_guard<std::mutex> lock(m_lock);
  NativeWindow n = m_nextNative++;
  m_natives[n] = NativeState{parent, rect, false};
  return n;
}

void HeadlessWindowBackend::DestroyNativeWindow(NativeWindow window) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_natives.erase(window);
}

// Unknown windows are ignored.
void HeadlessWindowBackend::PlaceNativeWindow(NativeWindow window, NativeWindow parent, const RECT& rect, bool visible) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_natives.find(window);
  if (it != m_natives.end()) it->second = NativeState{parent, rect, visible};
}

// Only host windows are answered. A null screen just tests whether the host exists.
bool HeadlessWindowBackend::ForeignWindowRect(NativeWindow window, RECT* screen) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_hosts.find(window);
  if (it == m_hosts.end()) return false;
  if (screen) *screen = it->second.screen;
  return true;
}

DWORD HeadlessWindowBackend::ForeignWindowProcess(NativeWindow window) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_hosts.find(window);
  DWORD own = DWORD(getpid());
  // Hosts made as other-process report this process's id with one bit flipped, so the value
  // differs from getpid() but stays the same across calls.
  return it != m_hosts.end() && it->second.otherProcess ? (own ^ 0x40000000u) : own;
}

LRESULT HeadlessWindowBackend::SendToForeign(NativeWindow window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_hosts.find(window);
  // Every send is recorded, including sends to unknown windows, which get a null handle; the reply
  // is always 0.
  m_foreign.push_back(ForeignMessage{it == m_hosts.end() ? nullptr : it->second.handle, message, wParam, lParam});
  return 0;
}

// Only counts presents; the bitmap and rectangle are ignored.
void HeadlessWindowBackend::Present(NativeWindow, Gdiplus::Bitmap&, const RECT&) {
  std::lock_guard<std::mutex> lock(m_lock);
  ++m_presents;
}

void HeadlessWindowBackend::WarpPointer(POINT screen) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_pointer = screen;
}

void HeadlessWindowBackend::CapturePointer(NativeWindow window) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_capture = window;
}

void HeadlessWindowBackend::ShowCursorShape(int, bool) {}

void HeadlessWindowBackend::FocusNative(NativeWindow window) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_focus = window;
}

void HeadlessWindowBackend::ClipboardSet(const TransferData& data) { SetClipboard(data); }

TransferData HeadlessWindowBackend::ClipboardGet() { return Clipboard(); }

int HeadlessWindowBackend::TrackMenu(const MenuItemView& menu, POINT screen, UINT flags, NativeWindow) {
  MenuChooser chooser;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // With no chooser the menu is not recorded and -1 is returned.
    if (!m_chooser) return -1;
    chooser = m_chooser;
    m_shownMenus.push_back(menu);
  }
  // The chooser is copied and called outside the lock so it can use locking methods such as
  // ShownMenus. Only the low 16 bits are kept, e.g. 0x12345 becomes 0x2345.
  return int(chooser(menu, screen, flags) & 0xFFFF);
}

void ResetWindowsForTests() {
  win::Api api;
  win::State& s = win::S();
  // Handles are copied first because destroying a root can change s.roots.
  std::vector<HWND> roots;
  for (win::Window* r : s.roots) roots.push_back(r->handle);
  for (HWND h : roots) {
    // A root destroyed along with an earlier one is skipped.
    win::Window* w = win::Live(h);
    if (!w) continue;
    // Foreign roots are released from the layer rather than destroyed.
    if (w->kind == win::Kind::Foreign)
      ForeignWindowGone(h);
    else
      DestroyWindow(h);
  }
  // Windows that are only owned are roots too, so none is left; thread timers go as well.
  for (const auto& [key, proc] : s.timerProcs) UiRunLoop().KillTimer(reinterpret_cast<void*>(key.first), key.second);
  // Window-layer state is cleared first, then the headless back end is reinstalled and reset, and
  // placements are refreshed last against the default monitor.
  s.timerProcs.clear();
  s.hooks.clear();
  s.classes.clear();
  s.capture = s.focus = s.tracking = nullptr;
  s.paintPosted = false;
  for (auto& k : s.keys) k = 0;
  for (auto& k : s.asyncKeys) k.store(0);
  s.cursor.store(0);
  s.showCount = 0;
  s.cursorId = 0;
  s.lastClick = win::ClickRecord{};
  win::ResetMenus();
  win::ResetClipboard();
  win::ResetDrops();
  win::ResetTemporaryCWnds();
  SetWindowBackend(nullptr);
  Headless().Reset();
  win::RefreshPlacements();
}

}  // namespace plat
