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
#include "model/values.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "synth_internal.h"

namespace {

// Truncation toward zero. Zoom and view offset come from the schematic file: a value beyond the
// int32 range goes to its end, not a number to 0, instead of an undefined conversion.
int32_t TruncatePixel(float v) {
  // v == v is false only for NaN, which gives 0. For example, 3.7 gives 3, -3.7 gives -3 and 3e9
  // gives INT32_MAX.
  if (!(v == v)) return 0;
  // 2147483648 is 2^31 and exact in float, so >= catches the first float above the int32 range.
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

template <class T>
void AddOnce(std::vector<T*>& list, T* item) {
  // Null items are never added, and an item already present is not added again.
  if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <class T>
bool RemoveFirst(std::vector<T*>& list, T* item) {
  // Removes only the first match and returns false when the item is absent.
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

void CSynth::SetRuntimeWindow(IRuntimeWindow* window) {
  std::lock_guard<std::recursive_mutex> lock(m_viewMutex);
  m_runtimeWindow.store(window, std::memory_order_release);
}

void CSynth::RefreshNavigatorAfterRedraw(IRuntimeWindow* window) {
  // With 0 updates in force the navigator is refreshed with false, with 1 with true, and with 2 or
  // more not at all.
  const int updates = GetNavigatorUpdatesInForce();
  if (updates < 2) window->RefreshNavigator(updates != 0);
}

void CSynth::RedrawComponentRect(CInst* c, const CRectF& r) {
  IRuntimeWindow* window = GetRuntimeWindow();
  // Nothing is drawn without a visible window or while m_viewRefreshHold is raised, as
  // RefreshPresetManagers does.
  if (!window || !window->IsVisible() || m_viewRefreshHold != 0) return;
  // A null component redraws the whole view. A component whose parent is not the root module draws
  // nothing, but the navigator is still refreshed.
  if (!c) {
    window->RedrawAll();
  } else if (CInstCustom* parent = c->GetParent(); parent && parent == m_rootModule) {
    if (IsEmptyArea(r)) {
      window->RedrawComponent(c, CRectF{});
    } else {
      // Grid units relative to the component, to pixels of the view: the parent's zoom and view
      // offset; right and bottom round up to take in the partly covered pixel.
      const float z = parent->GetZoom();
      const float ox = parent->GetViewX(), oy = parent->GetViewY();
      const float cx = static_cast<float>(c->GetX()), cy = static_cast<float>(c->GetY());
      PixelRect p;
      // Example: zoom 2, view x 10, component x 5, rect x 1.25 and w 3. Left is (1.25+5)*2-10 =
      // 2.5, which gives 2. Right is 9.25*2-10+0.9999 = 9.4999, which gives 9.
      p.left = TruncatePixel((r.x + cx) * z - ox);
      p.top = TruncatePixel((r.y + cy) * z - oy);
      p.right = TruncatePixel((r.x + r.w + cx) * z - ox + 0.9999f);
      p.bottom = TruncatePixel((r.y + r.h + cy) * z - oy + 0.9999f);
      window->RedrawRect(c, p);
    }
  }
  RefreshNavigatorAfterRedraw(window);
}

void CSynth::FlushRedraws() {
  // Pending redraws are swapped out under the redraw mutex and drawn after it is released, so new
  // requests can queue meanwhile. Whole-component redraws run before the rectangles.
  std::set<CInst*> whole;
  std::map<CInst*, std::vector<std::array<float, 4>>> rects;
  {
    std::lock_guard<std::recursive_mutex> lock(m_registry->GetRedrawMutex());
    whole.swap(m_wholeRedraws);
    rects.swap(m_pendingRects);
  }
  for (CInst* c : whole) RedrawComponentRect(c, CRectF{});
  for (const auto& [c, list] : rects)
    for (const auto& r : list) RedrawComponentRect(c, CRectF{r[0], r[1], r[2], r[3]});
}

size_t CSynth::CountPendingWholeRedraws() const {
  // Taken under the same mutex that FlushRedraws swaps under.
  std::lock_guard<std::recursive_mutex> lock(m_registry->GetRedrawMutex());
  return m_wholeRedraws.size();
}

size_t CSynth::CountPendingRects(CInst* c) const {
  std::lock_guard<std::recursive_mutex> lock(m_registry->GetRedrawMutex());
  auto it = m_pendingRects.find(c);
  // A component with no entry counts 0.
  return it == m_pendingRects.end() ? 0 : it->second.size();
}

void CSynth::InvalidateView(CInst* c, bool useRect, const int rect[4], bool navigator, bool forceNavigator) {
  // A first check without the mutex, as a fast exit.
  if (!GetRuntimeWindow() || m_viewRefreshHold != 0) return;
  std::lock_guard<std::recursive_mutex> lock(m_viewMutex);
  // Read again under the mutex: the window may have gone meanwhile.
  IRuntimeWindow* window = GetRuntimeWindow();
  if (!window || !window->IsVisible()) return;
  if (useRect && rect) {
    // The rect is shifted by the shown module's view offset, rounded by adding 0.5 before
    // truncating, and subtracted in 64 bits before being clamped back to int32. For example, left
    // 100 with view x 20.6 gives offset 21 and left 79.
    const int64_t ox = m_shownModule ? TruncatePixel(m_shownModule->GetViewX() + 0.5f) : 0;
    const int64_t oy = m_shownModule ? TruncatePixel(m_shownModule->GetViewY() + 0.5f) : 0;
    auto shift = [](int v, int64_t by) { return static_cast<int32_t>(std::clamp<int64_t>(v - by, INT32_MIN, INT32_MAX)); };
    window->RedrawRect(c, PixelRect{shift(rect[0], ox), shift(rect[1], oy), shift(rect[2], ox), shift(rect[3], oy)});
  } else if (c) {
    window->RedrawComponent(c, CRectF{});
  } else {
    window->RedrawAll();
  }
  // forceNavigator refreshes with false whatever the update count; navigator alone goes through
  // RefreshNavigatorAfterRedraw.
  if (forceNavigator) {
    window->RefreshNavigator(false);
  } else if (navigator) {
    RefreshNavigatorAfterRedraw(window);
  }
}

void CSynth::RedrawComponentArea(CInst* c, const CRectF& area, bool navigator) {
  // Unlike RedrawComponentRect, there is no visibility check and no refresh hold here.
  IRuntimeWindow* window = GetRuntimeWindow();
  if (!window) return;
  if (c) window->RedrawComponent(c, area);
  if (navigator) RefreshNavigatorAfterRedraw(window);
}

void CSynth::CaptureMouse() {
  if (IRuntimeWindow* window = GetRuntimeWindow()) window->CaptureMouse();
}

void CSynth::OnModuleGuiResized(CInst* panel) {
  CInstCustom* module = panel ? panel->GetParent() : nullptr;
  // The editor resizes only for a panel whose module sits directly in the root module, and only
  // with a plugin.
  if (module && m_rootModule && module->GetParent() == m_rootModule && m_plugin) m_plugin->ResizeEditor();
}

// ---- mouse capture ----

void CSynth::AddMouseCaptureComponent(CInst* c) { AddOnce(m_mouseCaptures, c); }

void CSynth::RemoveMouseCaptureComponent(CInst* c) { RemoveFirst(m_mouseCaptures, c); }

void CSynth::ReleaseMouseCaptures() {
  if (m_mouseCaptures.empty()) return;
  // A component that gives its capture back while it is told leaves the list; walk a copy and
  // skip the ones that have left.
  const std::vector<CInst*> captures = m_mouseCaptures;
  for (CInst* c : captures) {
    if (!Listed(m_mouseCaptures, c)) continue;
    // Each component still listed has its first input connector told to release the mouse under a
    // fresh event stamp; a component without that connector is skipped.
    if (CConnectorIn* in = c->GetInputConnector(0)) in->R2L_ReleaseMouse(NewEventStamp());
  }
  // The list is cleared and the owner reset even for components skipped above.
  m_mouseCaptures.clear();
  m_mouseOwner = nullptr;
}

// ---- key components ----

void CSynth::AddKeyDownComponent(IAppKeyComponent* c) { AddOnce(m_keyDownComponents, c); }
void CSynth::RemoveKeyDownComponent(IAppKeyComponent* c) { RemoveFirst(m_keyDownComponents, c); }
void CSynth::AddKeyUpComponent(IAppKeyComponent* c) { AddOnce(m_keyUpComponents, c); }
void CSynth::RemoveKeyUpComponent(IAppKeyComponent* c) { RemoveFirst(m_keyUpComponents, c); }

void CSynth::TellKeyComponents(const std::vector<IAppKeyComponent*>& list, int virtualKey, int repeat, int flags) {
  // A key component leaves its list when its enabling input goes false, which a key event may
  // cause: walk a copy and skip the ones that have left.
  const std::vector<IAppKeyComponent*> components = list;
  for (IAppKeyComponent* c : components)
    if (Listed(list, c)) c->OnAppKey(virtualKey, repeat, flags);
}

// ---- preset managers ----

bool CSynth::AddPresetManager(IPresetManager* manager) {
  // Unlike the other lists, duplicates are kept, and RemovePresetManager removes one entry per
  // call.
  if (!manager) return false;
  m_presetManagers.push_back(manager);
  return true;
}

bool CSynth::RemovePresetManager(IPresetManager* manager) { return manager && RemoveFirst(m_presetManagers, manager); }

void CSynth::RefreshPresetManagers() {
  // Held for the whole refresh, so RedrawComponentRect and InvalidateView drop the redraws that
  // the count updates cause.
  ++m_viewRefreshHold;
  const std::vector<IPresetManager*> managers = m_presetManagers;
  for (IPresetManager* m : managers)
    if (Listed(m_presetManagers, m)) m->UpdateProgramCount(true);
  if (IsHostCallbackRunMode()) {
    // The root module's storage is the manager that made itself the storage of its module.
    if (CInstPresetStorage* storage = m_rootModule ? m_rootModule->FindPresetStorage() : nullptr) {
      // Only the first manager whose storage is the root module's rebuilds its parameter list.
      for (IPresetManager* m : m_presetManagers)
        if (m->GetPresetStorage() == storage) {
          m->RebuildParameterList();
          break;
        }
    }
    CallHost(2, nullptr);
  }
  --m_viewRefreshHold;
}

// ---- teaching goals ----

void CSynth::AddTeachingGoal(ITeachingGoal* goal) {
  // Progress is sent on each add and remove, even when the list did not change.
  AddOnce(m_teachingGoals, goal);
  UpdateGoalProgress();
}

void CSynth::RemoveTeachingGoal(ITeachingGoal* goal) {
  RemoveFirst(m_teachingGoals, goal);
  UpdateGoalProgress();
}

void CSynth::UpdateGoalProgress() {
  // Sent only with a progress object and while the registry does not hold goal updates.
  if (m_goalProgress && !m_registry->m_holdGoalUpdates) m_goalProgress->SendProgress();
}

void CSynth::ResetGoals() {
  for (ITeachingGoal* g : m_teachingGoals) g->SetGoalCompleted(false);
}

int32_t CSynth::CountCompletedGoals() {
  int32_t n = 0;
  for (ITeachingGoal* g : m_teachingGoals)
    if (g->IsGoalCompleted()) ++n;
  return n;
}

std::vector<std::string> CSynth::GetGoalTexts() {
  std::vector<std::string> texts;
  for (ITeachingGoal* g : m_teachingGoals) {
    std::string text = g->GetGoalLabel();
    char buffer[64];
    if (text.empty()) {
      // An empty label becomes Goal plus its 1-based position, e.g. Goal3 for the third goal.
      std::snprintf(buffer, sizeof buffer, "Goal%d", static_cast<int>(texts.size()) + 1);
      text = buffer;
    }
    if (g->IsGoalCompleted()) {
      const int32_t t = g->GetGoalTime();
      // The goal time is split as seconds into hh:mm:ss: 3725 gives 01:02:05. Hours do not wrap.
      std::snprintf(buffer, sizeof buffer, ", Completed in %02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
      text += buffer;
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

// Reads the goals without loading the schematic, from a zip or a plain archive. The file holds a
// version, a count, then per goal a label and a flag, with a value only when the flag is 1. Each
// goal becomes label,flag or label,flag,value. A missing file or a failed open gives an empty
// list.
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
  // A version above 5000 is lowered by 5000 before the check, e.g. 5140 becomes 140. Below 136, no
  // goals are read.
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
  // dataOffset is passed by reference to each end point in turn, in listener order.
  m_registry->GetListeners().streamEndPoints.ForEach(
      [&](IStreamEndPoint* e) { e->AllocateOffsets(passId, dataOffset); });
}

void CSynth::EmitEndPointCode(int32_t passId, int32_t stageIndex, uint8_t* codeBuffer, int32_t& position) {
  // position is passed by reference to each end point in turn, all writing into the same code
  // buffer.
  m_registry->GetListeners().streamEndPoints.ForEach(
      [&](IStreamEndPoint* e) { e->Compile(passId, stageIndex, codeBuffer, position); });
}

void CSynth::InitEndPointData(int32_t passId, CSoundProcess* process) {
  m_registry->GetListeners().streamEndPoints.ForEach([&](IStreamEndPoint* e) { e->InitData(passId, process); });
}

std::string CSynth::GetProgramFolder() const {
  const int mode = GetRunMode();
  // Run modes 1 to 3 use the module folder. Otherwise the loaded file's folder is used, or the
  // install folder when no file path is set.
  if (mode >= 1 && mode <= 3) return GetModuleFolder();
  if (!m_loadedFilePath.empty()) return GetPathFolder(m_loadedFilePath);
  return GetInstallFolder();
}
