#pragma once
// The faces through which the engine reaches its run-time window and the GUI-side components
// that register with it: keyboard components, preset managers, teaching goals and the
// goal-progress display. The window and those components live in higher layers and implement
// these faces.
#include <cstdint>
#include <string>

class CInst;
class CInstPresetStorage;
struct CRectF;

// A rectangle of the run-time window in whole pixels.
struct PixelRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const PixelRect&) const = default;
};

// The run-time window that shows an engine's front panel, as the engine drives it.
class IRuntimeWindow {
 public:
  virtual ~IRuntimeWindow() = default;
  // Redraws the whole view.
  virtual void RedrawAll() = 0;
  // Clears and repaints both back-buffer layers.
  virtual void InvalidateLayers() = 0;
  // Redraws the area of the component; an empty area (width or height 0) is the whole component.
  virtual void RedrawComponent(CInst* component, const CRectF& area) = 0;
  // Redraws a rectangle of the view in pixels; the component is the one it belongs to, or null.
  virtual void RedrawRect(CInst* component, const PixelRect& rect) = 0;
  virtual void RefreshNavigator(bool flag) = 0;
  virtual bool IsVisible() = 0;
  virtual void SetKeyboardFocus() = 0;
  virtual void CaptureMouse() = 0;
};

// A key-down or key-up component: told every key event of its kind of the run-time window.
class IAppKeyComponent {
 public:
  virtual ~IAppKeyComponent() = default;
  virtual void OnAppKey(int virtualKey, int repeat, int flags) = 0;
};

// A preset manager as the engine refreshes it.
class IPresetManager {
 public:
  virtual ~IPresetManager() = default;
  // Takes the program count from its inputs again; quiet: without sending its outputs.
  virtual void UpdateProgramCount(bool quiet) = 0;
  // Builds the list of host parameters again.
  virtual void RebuildParameterList() = 0;
  // The manager as the preset storage that modules point to.
  virtual CInstPresetStorage* GetPresetStorage() = 0;
};

// A teaching goal: a label, a completed flag and the completion time in whole seconds since the
// run-time registry's start time.
class ITeachingGoal {
 public:
  virtual ~ITeachingGoal() = default;
  virtual std::string GetGoalLabel() = 0;
  virtual bool IsGoalCompleted() = 0;
  virtual void SetGoalCompleted(bool completed) = 0;
  virtual int32_t GetGoalTime() = 0;
};

// The goal-progress component: reads the engine's goals again and sends its outputs.
class IGoalProgress {
 public:
  virtual ~IGoalProgress() = default;
  virtual void SendProgress() = 0;
};
