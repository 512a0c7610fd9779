#pragma once
// The engine's view side: the run-time window it draws into, the pending redraws and dirty
// rectangles, the view-refresh hold, the mouse capture and owner, the key components, the preset
// managers, the teaching goals and the editor-state components. CSynth owns it (as a base) and
// reaches it through the face below; the view side reaches its engine through ISynthViewEngine.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/view_faces.h"

class CInst;
class CInstCustom;
class CInstModuleGui;
struct CRectF;

// What the view side needs of its engine.
class ISynthViewEngine {
 public:
  // The engine's root module and shown module (null while the engine closes).
  virtual CInstCustom* ViewRootModule() const = 0;
  virtual CInstCustom* ViewShownModule() const = 0;
  // A new event stamp of the engine. Any thread.
  virtual int32_t ViewNewEventStamp() = 0;
  // The run-time registry's redraw mutex, and whether it holds goal updates (an instance loads).
  virtual std::recursive_mutex& ViewRedrawMutex() const = 0;
  virtual bool ViewGoalUpdatesHeld() const = 0;
  // The plug-in wrapper resizes its editor (nothing without a wrapper).
  virtual void ViewResizeEditor() = 0;
  // The host callback with a code and argument (nothing when none is set).
  virtual void ViewCallHost(int32_t code, void* argument) = 0;

 protected:
  ~ISynthViewEngine() = default;
};

class CSynthViewSide {
 public:
  explicit CSynthViewSide(ISynthViewEngine& engine) : m_engine(engine) {}
  CSynthViewSide(const CSynthViewSide&) = delete;
  CSynthViewSide& operator=(const CSynthViewSide&) = delete;

  // ---- view-refresh hold ----
  // While the hold is above 0, InvalidateView, RedrawComponentRect and AddDirtyRect record
  // nothing. Holds nest; UI or loading thread (and the thread of a suspend or resume).
  void HoldViewRefresh() { ++m_viewRefreshHold; }
  void ReleaseViewRefresh() { --m_viewRefreshHold; }
  int32_t GetRefreshSuspensionCount() const { return m_viewRefreshHold; }

  // The view mutex: taken by a redraw request while it reaches the window, and by the editor
  // host while it sets or clears the window. Any thread.
  void LockViewMutex() { m_viewMutex.lock(); }
  void UnlockViewMutex() { m_viewMutex.unlock(); }

  // The front panel that last received a mouse event in the schematic window. UI thread.
  CInstModuleGui* GetLastMouseModuleGui() const { return m_lastMouseModuleGui; }
  void SetLastMouseModuleGui(CInstModuleGui* panel) { m_lastMouseModuleGui = panel; }

  // ---- run-time window ----
  // Set by the editor host when it opens the window and cleared (null) before the window goes.
  // Taken under the view mutex, so that a redraw request on another thread never reaches a
  // window that is being closed. UI thread.
  void SetRuntimeWindow(IRuntimeWindow* window);
  // Any thread.
  IRuntimeWindow* GetRuntimeWindow() const { return m_runtimeWindow.load(std::memory_order_acquire); }
  // Redraws a rectangle (grid units relative to the component; empty: the whole component) of a
  // component of the root module in the window; without a component the whole view. Nothing
  // without a visible window or while view refresh is held. UI thread.
  void RedrawComponentRect(CInst* c, const CRectF& rect);
  // UI thread.
  void RedrawComponentArea(CInst* c, const CRectF& area, bool navigator);
  // Off while an instance loads. UI or loading thread.
  bool AreFrontPanelUpdatesOn() const { return m_frontPanelUpdates; }
  void SetFrontPanelUpdates(bool on) { m_frontPanelUpdates = on; }
  // The plug-in's editor window is open: set and cleared by the editor (false at construction);
  // read by redraw components on the UI thread, so atomic. Any thread.
  bool IsEditorOpen() const { return m_editorOpen.load(std::memory_order_acquire); }
  void SetEditorOpen(bool open) { m_editorOpen.store(open, std::memory_order_release); }
  // Front panels draw their pictures anew while this is on (set at construction; while it is off a
  // panel shows its last picture). UI thread.
  bool IsPictureRefreshOn() const { return m_pictureRefresh; }
  void SetPictureRefresh(bool on) { m_pictureRefresh = on; }
  // The window captures the mouse. UI thread.
  void CaptureMouse();
  // A front panel changed its size: the plug-in wrapper resizes its editor when the panel belongs
  // to the exported module. UI thread.
  void OnModuleGuiResized(CInst* panel);

  // ---- redraw requests ----
  // An empty rectangle stands for the whole component. Any thread (under the registry's redraw
  // mutex).
  void AddDirtyRect(CInst* c, const CRectF& r, int flag);
  void DiscardDirtyRects(CInst* c);
  size_t CountDirtyRects(const CInst* c) const;
  // The pending redraws: whole components and rectangles, carried out on the UI thread (the
  // scheduler's GUI pass).
  void FlushRedraws();
  size_t CountPendingWholeRedraws() const;
  size_t CountPendingRects(CInst* c) const;
  // Any thread: the window is reached under the view mutex.
  void InvalidateView(CInst* c, bool useRect, const int rect[4], bool navigator, bool forceNavigator);

  // ---- mouse capture ----
  // The components that took the mouse capture, in order of taking. UI thread.
  void AddMouseCaptureComponent(CInst* c);
  void RemoveMouseCaptureComponent(CInst* c);
  size_t CountMouseCaptures() const { return m_mouseCaptures.size(); }
  // The component that holds the mouse (a drag or a capture), or null. UI thread.
  CInst* GetMouseOwner() const { return m_mouseOwner; }
  void SetMouseOwner(CInst* c) { m_mouseOwner = c; }
  // A button release of the window: every listed component releases up its input 0 with a new
  // event stamp; the list is emptied and the mouse owner cleared. UI thread.
  void ReleaseMouseCaptures();

  // ---- key components ----
  // UI thread.
  void AddKeyDownComponent(IAppKeyComponent* c);
  void RemoveKeyDownComponent(IAppKeyComponent* c);
  void AddKeyUpComponent(IAppKeyComponent* c);
  void RemoveKeyUpComponent(IAppKeyComponent* c);
  const std::vector<IAppKeyComponent*>& GetKeyDownComponents() const { return m_keyDownComponents; }
  const std::vector<IAppKeyComponent*>& GetKeyUpComponents() const { return m_keyUpComponents; }
  // UI thread: every key-down (key-up) component is told the key event; one that leaves its list
  // while the others are told is not told after that.
  void TellKeyComponents(bool down, int virtualKey, int repeat, int flags);

  // ---- preset managers ----
  // UI thread. False for a null manager; adding does not look for an earlier entry.
  bool AddPresetManager(IPresetManager* manager);
  // Takes out the first entry; false when the manager is not listed.
  bool RemovePresetManager(IPresetManager* manager);
  size_t CountPresetManagers() const { return m_presetManagers.size(); }
  void RefreshPresetManagers();

  // ---- teaching goals ----
  // UI thread.
  void AddTeachingGoal(ITeachingGoal* goal);
  void RemoveTeachingGoal(ITeachingGoal* goal);
  void ResetGoals();
  size_t CountTeachingGoals() const { return m_teachingGoals.size(); }
  int32_t CountCompletedGoals();
  std::vector<std::string> GetGoalTexts();
  void SetGoalProgressComponent(IGoalProgress* c) { m_goalProgress = c; }
  void ClearGoalProgressComponent(IGoalProgress* c) {
    if (m_goalProgress == c) m_goalProgress = nullptr;
  }
  IGoalProgress* GetGoalProgressComponent() const { return m_goalProgress; }
  // Lets the goal-progress component send again, unless the run-time registry holds updates.
  void UpdateGoalProgress();

  // ---- editor state ----
  // The editor-state components that are active (each listed once, in order of joining); whether
  // the editor is open is IsEditorOpen above. UI thread; a component leaves the list when destroyed.
  void AddEditorStateComponent(CInst* c) {
    if (c && std::find(m_editorStateComponents.begin(), m_editorStateComponents.end(), c) == m_editorStateComponents.end())
      m_editorStateComponents.push_back(c);
  }
  void RemoveEditorStateComponent(CInst* c) {
    auto it = std::find(m_editorStateComponents.begin(), m_editorStateComponents.end(), c);
    if (it != m_editorStateComponents.end()) m_editorStateComponents.erase(it);
  }
  const std::vector<CInst*>& GetEditorStateComponents() const { return m_editorStateComponents; }

 protected:
  // A component is being destroyed: it leaves every list of the view side. Thread of the
  // destruction.
  void ForgetViewComponent(CInst* c);

 private:
  void RefreshNavigatorAfterRedraw(IRuntimeWindow* window);

  ISynthViewEngine& m_engine;
  int32_t m_viewRefreshHold = 0;
  CInstModuleGui* m_lastMouseModuleGui = nullptr;
  std::recursive_mutex m_viewMutex;
  std::set<CInst*> m_wholeRedraws;                                      // under the redraw mutex
  std::map<CInst*, std::vector<std::array<float, 4>>> m_pendingRects;  // under the redraw mutex
  std::atomic<IRuntimeWindow*> m_runtimeWindow{nullptr};
  bool m_frontPanelUpdates = true;
  std::atomic<bool> m_editorOpen{false};
  bool m_pictureRefresh = true;
  std::vector<CInst*> m_editorStateComponents;
  std::vector<CInst*> m_mouseCaptures;
  CInst* m_mouseOwner = nullptr;
  std::vector<IAppKeyComponent*> m_keyDownComponents;
  std::vector<IAppKeyComponent*> m_keyUpComponents;
  std::vector<IPresetManager*> m_presetManagers;
  std::vector<ITeachingGoal*> m_teachingGoals;
  IGoalProgress* m_goalProgress = nullptr;
};
