// The engine's side of the run-time window: redraw requests carried out in the window, mouse
// capture, key components, preset managers, teaching goals, the program folder and the
// notifications that the window side and the output sections call.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/app_settings.h"
#include "engine/folders.h"
#include "engine/host_change.h"
#include "engine/listeners.h"
#include "engine/path_text.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/scheduler.h"
#include "engine/schematic_zip.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/inst.h"
#include "model/module.h"
#include "model/mouse_event.h"
#include "model/values.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "synth_internal.h"

namespace {

// Truncation toward zero. Zoom and view offset come from the schematic file: a value beyond the
// int32 range goes to its end, not a number to 0, instead of an undefined conversion.
int32_t TruncatePixel(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

template <class T>
void AddOnce(std::vector<T*>& list, T* item) {
  if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <class T>
bool RemoveFirst(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

template <class T>
bool Listed(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// ---- run-time window and redraws ----

void CSynthViewSide::SetRuntimeWindow(IRuntimeWindow* window) {
  std::lock_guard<std::recursive_mutex> lock(m_viewMutex);
  m_runtimeWindow.store(window, std::memory_order_release);
}

void CSynthViewSide::RefreshNavigatorAfterRedraw(IRuntimeWindow* window) {
  const int updates = GetNavigatorUpdatesInForce();
  if (updates < 2) window->RefreshNavigator(updates != 0);
}

void CSynthViewSide::RedrawComponentRect(CInst* c, const CRectF& r) {
  IRuntimeWindow* window = GetRuntimeWindow();
  if (!window || !window->IsVisible() || m_viewRefreshHold != 0) return;
  if (!c) {
    window->RedrawAll();
  } else if (CInstCustom* parent = c->GetParent(); parent && parent == m_engine.ViewRootModule()) {
    if (IsEmptyArea(r)) {
      window->RedrawComponent(c, CRectF{});
    } else {
      // Grid units relative to the component, to pixels of the view: the parent's zoom and view
      // offset; right and bottom round up to take in the partly covered pixel.
      const float z = parent->GetZoom();
      const float ox = parent->GetViewX(), oy = parent->GetViewY();
      const float cx = static_cast<float>(c->GetX()), cy = static_cast<float>(c->GetY());
      PixelRect p;
      p.left = TruncatePixel((r.x + cx) * z - ox);
      p.top = TruncatePixel((r.y + cy) * z - oy);
      p.right = TruncatePixel((r.x + r.w + cx) * z - ox + 0.9999f);
      p.bottom = TruncatePixel((r.y + r.h + cy) * z - oy + 0.9999f);
      window->RedrawRect(c, p);
    }
  }
  RefreshNavigatorAfterRedraw(window);
}

void CSynthViewSide::FlushRedraws() {
  std::set<CInst*> whole;
  std::map<CInst*, std::vector<std::array<float, 4>>> rects;
  {
    std::lock_guard<std::recursive_mutex> lock(m_engine.ViewRedrawMutex());
    whole.swap(m_wholeRedraws);
    rects.swap(m_pendingRects);
  }
  for (CInst* c : whole) RedrawComponentRect(c, CRectF{});
  for (const auto& [c, list] : rects)
    for (const auto& r : list) RedrawComponentRect(c, CRectF{r[0], r[1], r[2], r[3]});
}

size_t CSynthViewSide::CountPendingWholeRedraws() const {
  std::lock_guard<std::recursive_mutex> lock(m_engine.ViewRedrawMutex());
  return m_wholeRedraws.size();
}

size_t CSynthViewSide::CountPendingRects(CInst* c) const {
  std::lock_guard<std::recursive_mutex> lock(m_engine.ViewRedrawMutex());
  auto it = m_pendingRects.find(c);
  return it == m_pendingRects.end() ? 0 : it->second.size();
}

void CSynthViewSide::InvalidateView(CInst* c, bool useRect, const int rect[4], bool navigator, bool forceNavigator) {
  if (!GetRuntimeWindow() || m_viewRefreshHold != 0) return;
  std::lock_guard<std::recursive_mutex> lock(m_viewMutex);
  // Read again under the mutex: the window may have gone meanwhile.
  IRuntimeWindow* window = GetRuntimeWindow();
  if (!window || !window->IsVisible()) return;
  if (useRect && rect) {
    CInstCustom* shown = m_engine.ViewShownModule();
    const int64_t ox = shown ? TruncatePixel(shown->GetViewX() + 0.5f) : 0;
    const int64_t oy = shown ? TruncatePixel(shown->GetViewY() + 0.5f) : 0;
    auto shift = [](int v, int64_t by) { return static_cast<int32_t>(std::clamp<int64_t>(v - by, INT32_MIN, INT32_MAX)); };
    window->RedrawRect(c, PixelRect{shift(rect[0], ox), shift(rect[1], oy), shift(rect[2], ox), shift(rect[3], oy)});
  } else if (c) {
    window->RedrawComponent(c, CRectF{});
  } else {
    window->RedrawAll();
  }
  if (forceNavigator) {
    window->RefreshNavigator(false);
  } else if (navigator) {
    RefreshNavigatorAfterRedraw(window);
  }
}

void CSynthViewSide::RedrawComponentArea(CInst* c, const CRectF& area, bool navigator) {
  IRuntimeWindow* window = GetRuntimeWindow();
  if (!window) return;
  if (c) window->RedrawComponent(c, area);
  if (navigator) RefreshNavigatorAfterRedraw(window);
}

void CSynthViewSide::CaptureMouse() {
  if (IRuntimeWindow* window = GetRuntimeWindow()) window->CaptureMouse();
}

void CSynthViewSide::OnModuleGuiResized(CInst* panel) {
  CInstCustom* module = panel ? panel->GetParent() : nullptr;
  CInstCustom* root = m_engine.ViewRootModule();
  if (module && root && module->GetParent() == root) m_engine.ViewResizeEditor();
}

void CSynthViewSide::AddDirtyRect(CInst* c, const CRectF& r, int merge) {
  if (m_viewRefreshHold > 0 || m_engine.ViewGoalUpdatesHeld()) return;
  std::lock_guard<std::recursive_mutex> lock(m_engine.ViewRedrawMutex());
  if (IsEmptyArea(r)) {
    m_wholeRedraws.insert(c);
    return;
  }
  std::array<float, 4> rect{r.x, r.y, r.w, r.h};
  auto& list = m_pendingRects[c];
  bool merged = false;
  if (merge) {
    for (auto& s : list) {
      if (s[0] < rect[0] + rect[2] && rect[0] < s[0] + s[2] && s[1] < rect[1] + rect[3] && rect[1] < s[1] + s[3]) {
        const float x = std::min(s[0], rect[0]), y = std::min(s[1], rect[1]);
        const float right = std::max(s[0] + s[2], rect[0] + rect[2]), bottom = std::max(s[1] + s[3], rect[1] + rect[3]);
        s = {x, y, right - x, bottom - y};
        merged = true;
      }
    }
  }
  if (!merged) list.push_back(rect);
}

void CSynthViewSide::DiscardDirtyRects(CInst* c) {
  std::lock_guard<std::recursive_mutex> lock(m_engine.ViewRedrawMutex());
  m_wholeRedraws.erase(c);
  m_pendingRects.erase(c);
}

size_t CSynthViewSide::CountDirtyRects(const CInst* c) const {
  std::lock_guard<std::recursive_mutex> lock(m_engine.ViewRedrawMutex());
  size_t n = m_wholeRedraws.count(const_cast<CInst*>(c));
  auto it = m_pendingRects.find(const_cast<CInst*>(c));
  if (it != m_pendingRects.end()) n += it->second.size();
  return n;
}

void CSynthViewSide::ForgetViewComponent(CInst* c) {
  DiscardDirtyRects(c);
  RemoveMouseCaptureComponent(c);
  RemoveEditorStateComponent(c);
  if (m_mouseOwner == c) m_mouseOwner = nullptr;
}

// ---- mouse capture ----

void CSynthViewSide::AddMouseCaptureComponent(CInst* c) { AddOnce(m_mouseCaptures, c); }

void CSynthViewSide::RemoveMouseCaptureComponent(CInst* c) { RemoveFirst(m_mouseCaptures, c); }

void CSynthViewSide::ReleaseMouseCaptures() {
  if (m_mouseCaptures.empty()) return;
  // A component that gives its capture back while it is told leaves the list; walk a copy and
  // skip the ones that have left.
  const std::vector<CInst*> captures = m_mouseCaptures;
  for (CInst* c : captures) {
    if (!Listed(m_mouseCaptures, c)) continue;
    if (CConnectorIn* in = c->GetInputConnector(0)) in->R2L_ReleaseMouse(m_engine.ViewNewEventStamp());
    // A drag whose ending release never came ends here.
    if (!Listed(m_mouseCaptures, c)) continue;
    if (auto* holder = dynamic_cast<IMouseCaptureHolder*>(c)) holder->OnMouseCaptureReleased();
  }
  m_mouseCaptures.clear();
  m_mouseOwner = nullptr;
}

// ---- key components ----

void CSynthViewSide::AddKeyDownComponent(IAppKeyComponent* c) { AddOnce(m_keyDownComponents, c); }
void CSynthViewSide::RemoveKeyDownComponent(IAppKeyComponent* c) { RemoveFirst(m_keyDownComponents, c); }
void CSynthViewSide::AddKeyUpComponent(IAppKeyComponent* c) { AddOnce(m_keyUpComponents, c); }
void CSynthViewSide::RemoveKeyUpComponent(IAppKeyComponent* c) { RemoveFirst(m_keyUpComponents, c); }

void CSynthViewSide::TellKeyComponents(bool down, int virtualKey, int repeat, int flags) {
  const std::vector<IAppKeyComponent*>& list = down ? m_keyDownComponents : m_keyUpComponents;
  // A key component leaves its list when its enabling input goes false, which a key event may
  // cause: walk a copy and skip the ones that have left.
  const std::vector<IAppKeyComponent*> components = list;
  for (IAppKeyComponent* c : components)
    if (Listed(list, c)) c->OnAppKey(virtualKey, repeat, flags);
}

// ---- preset managers ----

bool CSynthViewSide::AddPresetManager(IPresetManager* manager) {
  if (!manager) return false;
  m_presetManagers.push_back(manager);
  return true;
}

bool CSynthViewSide::RemovePresetManager(IPresetManager* manager) { return manager && RemoveFirst(m_presetManagers, manager); }

void CSynthViewSide::RefreshPresetManagers() {
  ++m_viewRefreshHold;
  const std::vector<IPresetManager*> managers = m_presetManagers;
  for (IPresetManager* m : managers)
    if (Listed(m_presetManagers, m)) m->UpdateProgramCount(true);
  if (IsHostCallbackRunMode()) {
    // The root module's storage is the manager that made itself the storage of its module.
    CInstCustom* root = m_engine.ViewRootModule();
    if (CInstPresetStorage* storage = root ? root->FindPresetStorage() : nullptr) {
      for (IPresetManager* m : m_presetManagers)
        if (m->GetPresetStorage() == storage) {
          m->RebuildParameterList();
          break;
        }
    }
    m_engine.ViewCallHost(2, nullptr);
  }
  --m_viewRefreshHold;
}

// ---- teaching goals ----

void CSynthViewSide::AddTeachingGoal(ITeachingGoal* goal) {
  AddOnce(m_teachingGoals, goal);
  UpdateGoalProgress();
}

void CSynthViewSide::RemoveTeachingGoal(ITeachingGoal* goal) {
  RemoveFirst(m_teachingGoals, goal);
  UpdateGoalProgress();
}

void CSynthViewSide::UpdateGoalProgress() {
  if (m_goalProgress && !m_engine.ViewGoalUpdatesHeld()) m_goalProgress->SendProgress();
}

void CSynthViewSide::ResetGoals() {
  for (ITeachingGoal* g : m_teachingGoals) g->SetGoalCompleted(false);
}

int32_t CSynthViewSide::CountCompletedGoals() {
  int32_t n = 0;
  for (ITeachingGoal* g : m_teachingGoals)
    if (g->IsGoalCompleted()) ++n;
  return n;
}

std::vector<std::string> CSynthViewSide::GetGoalTexts() {
  std::vector<std::string> texts;
  for (ITeachingGoal* g : m_teachingGoals) {
    std::string text = g->GetGoalLabel();
    char buffer[64];
    if (text.empty()) {
      std::snprintf(buffer, sizeof buffer, "Goal%d", static_cast<int>(texts.size()) + 1);
      text = buffer;
    }
    if (g->IsGoalCompleted()) {
      const int32_t t = g->GetGoalTime();
      std::snprintf(buffer, sizeof buffer, ", Completed in %02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
      text += buffer;
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<std::string> ReadGoalDataFromFile(const std::string& path) {
  std::vector<std::string> goals;
  if (!FileExists(path)) return goals;
  std::unique_ptr<CSchematicZipArchive> zip;
  CFile file;
  std::unique_ptr<CArchive> plain;
  CArchive* ar = nullptr;
  if (IsZipFile(path)) {
    zip = CSchematicZipArchive::FromZipFile(plat::ToHostPath(path), true);
    ar = &zip->Archive();
  } else {
    if (!file.Open(plat::ToHostPath(path).c_str(), CFile::modeRead | CFile::shareDenyWrite)) return goals;
    plain = std::make_unique<CArchive>(&file, CArchive::load, 4096);
    ar = plain.get();
  }
  int16_t version = 0;
  *ar >> version;
  const int folded = version > 5000 ? version - 5000 : version;
  if (folded < 136) return goals;
  int32_t count = 0;
  *ar >> count;
  for (int32_t i = 0; i < count; ++i) {
    std::string label;
    int32_t flag = 0;
    *ar >> label >> flag;
    std::string text = label + "," + std::to_string(flag);
    if (flag == 1) {
      int32_t value = 0;
      *ar >> value;
      text += "," + std::to_string(value);
    }
    goals.push_back(std::move(text));
  }
  return goals;
}

// ---- notifications and folders ----

void CSynth::NotifyAfterLoad() { ::NotifyAfterLoad(this); }

bool CSynth::IsPolyStartPointRegistered(const IPolyStreamStartPoint* p) const {
  return m_registry->GetListeners().polyStartPoints.Contains(p);
}

void CSynth::LayoutEndPoints(int32_t passId, int32_t& dataOffset) {
  m_registry->GetListeners().streamEndPoints.ForEach(
      [&](IStreamEndPoint* e) { e->AllocateOffsets(passId, dataOffset); });
}

void CSynth::EmitEndPointCode(int32_t passId, int32_t stageIndex, uint8_t* codeBuffer, int32_t& position) {
  m_registry->GetListeners().streamEndPoints.ForEach(
      [&](IStreamEndPoint* e) { e->Compile(passId, stageIndex, codeBuffer, position); });
}

void CSynth::InitEndPointData(int32_t passId, CSoundProcess* process) {
  m_registry->GetListeners().streamEndPoints.ForEach([&](IStreamEndPoint* e) { e->InitData(passId, process); });
}

std::string CSynth::GetProgramFolder() const {
  const int mode = GetRunMode();
  if (mode >= 1 && mode <= 3) return GetModuleFolder();
  if (!m_loadedFilePath.empty()) return GetPathFolder(m_loadedFilePath);
  return GetInstallFolder();
}
