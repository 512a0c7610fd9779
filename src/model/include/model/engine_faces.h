#pragma once
// The faces through which the model reaches its engine, one per concern: the object services
// (event stamps, the collecting flag and the stream re-link list, the component lists, the
// fan-out counter, the closing flag, the root module and the run-time registry's settings), the
// view side (view-refresh hold, view mutex, redraw requests, the front panel last clicked), the
// wireless sender list, and the scheduler's GUI heap with the host callback. Like
// IStreamEngine (model/stream_walk.h) each face is process-wide: the engine installs its side once
// and every call names the engine it is for. Until the engine installs them, the faces answer
// neutral values and do nothing. Model code reaches CSynth through these faces only; the one
// place where the engine's types meet the model is the engine's side of them.
#include <cstdint>

class CInst;
class CInstCustom;
class CInstModuleGui;
class CInstWirelessOut;
class CSynth;
class CTimedEventBase;
struct CRectF;

// The engine's object services. The engine argument is never null.
class IModelObjectEngine {
 public:
  virtual ~IModelObjectEngine() = default;
  // A new event stamp of the engine (its counter, incremented first). Any thread.
  virtual int32_t NewEventStamp(CSynth* /*engine*/) { return 0; }
  // The collecting flag of an exported schematic's build, and the components registered while it
  // is on (each listed once). UI / loading thread.
  virtual bool IsCollecting(CSynth* /*engine*/) { return false; }
  virtual void SetCollecting(CSynth* /*engine*/, bool /*on*/) {}
  virtual void AddToReLinkList(CSynth* /*engine*/, CInst* /*c*/) {}
  virtual void RemoveFromReLinkList(CSynth* /*engine*/, CInst* /*c*/) {}
  // A component is being destroyed: it leaves every list of the engine (CSynth::ForgetComponent).
  // Thread of the destruction.
  virtual void ForgetComponent(CSynth* /*engine*/, CInst* /*c*/) {}
  // A component left the schematic: the removal listeners hear of it. Thread of the edit or the
  // destruction.
  virtual void NotifyComponentRemoved(CSynth* /*engine*/, CInst* /*c*/) {}
  // Raised by an output while it pushes one trigger to more than one link, lowered after it.
  // Thread of the push.
  virtual void RaiseFanOut(CSynth* /*engine*/) {}
  virtual void LowerFanOut(CSynth* /*engine*/) {}
  virtual int32_t GetFanOutCounter(CSynth* /*engine*/) { return 0; }
  // Any thread.
  virtual bool IsClosing(CSynth* /*engine*/) { return false; }
  virtual CInstCustom* GetRootModule(CSynth* /*engine*/) { return nullptr; }
  // The run-time registry's trigger-limit mode, its property-building flag and its editor
  // components (slot 0 or 1). UI / loading thread (the trigger-limit mode: any).
  virtual int32_t GetTriggerLimitMode(CSynth* /*engine*/) { return 0; }
  virtual bool IsPropertyBuilding(CSynth* /*engine*/) { return false; }
  virtual void SetPropertyBuilding(CSynth* /*engine*/, bool /*on*/) {}
  virtual CInst* GetEditorComponent(CSynth* /*engine*/, int /*slot*/) { return nullptr; }
};

// The engine's view side. The engine argument is never null.
class IModelViewEngine {
 public:
  virtual ~IModelViewEngine() = default;
  // The view-refresh hold (nests). UI or loading thread.
  virtual void HoldViewRefresh(CSynth* /*engine*/) {}
  virtual void ReleaseViewRefresh(CSynth* /*engine*/) {}
  // The view mutex. Any thread.
  virtual void LockViewMutex(CSynth* /*engine*/) {}
  virtual void UnlockViewMutex(CSynth* /*engine*/) {}
  // Redraw requests of a component (an empty rectangle: the whole component). Any thread.
  virtual void AddDirtyRect(CSynth* /*engine*/, CInst* /*c*/, const CRectF& /*r*/, int /*flag*/) {}
  virtual void DiscardDirtyRects(CSynth* /*engine*/, CInst* /*c*/) {}
  // The front panel that last received a mouse event. UI thread.
  virtual CInstModuleGui* GetLastMouseModuleGui(CSynth* /*engine*/) { return nullptr; }
};

// The engine's wireless sender list (in joining order). UI / loading thread.
class IModelWirelessEngine {
 public:
  virtual ~IModelWirelessEngine() = default;
  virtual void AddWirelessSender(CSynth* /*engine*/, CInstWirelessOut* /*sender*/) {}
  virtual void RemoveWirelessSender(CSynth* /*engine*/, CInstWirelessOut* /*sender*/) {}
};

// The engine's scheduler as the model uses it, and the host callback.
class IModelEventEngine {
 public:
  virtual ~IModelEventEngine() = default;
  // Queues an event on the GUI heap, which owns it from then on (without an installed engine the
  // event is deleted). Any thread.
  virtual void ScheduleGuiEvent(CSynth* engine, CTimedEventBase* event);
  // The scheduler clock in seconds. Any thread.
  virtual double GetSchedulerTime(CSynth* /*engine*/) { return 0.0; }
  // The host callback with a code and argument (nothing when none is set).
  virtual void CallHost(CSynth* /*engine*/, int32_t /*code*/, void* /*argument*/) {}
};

// The installed faces (each null: the neutral face). Installed once by the engine; any thread.
struct ModelEngineFaces {
  IModelObjectEngine* object = nullptr;
  IModelViewEngine* view = nullptr;
  IModelWirelessEngine* wireless = nullptr;
  IModelEventEngine* events = nullptr;
};
void SetModelEngineFaces(const ModelEngineFaces& faces);

// The faces in force. Any thread.
IModelObjectEngine& EngineObjects();
IModelViewEngine& EngineView();
IModelWirelessEngine& EngineWireless();
IModelEventEngine& EngineEvents();
