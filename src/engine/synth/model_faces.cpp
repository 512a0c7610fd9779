// The engine's side of the faces through which the model reaches it (model/engine_faces.h): each
// call passes to the engine it names.
#include <mutex>

#include "engine/runtime_registry.h"
#include "engine/synth.h"
#include "model/engine_faces.h"
#include "synth_internal.h"

namespace {

// Passes each object-face call to the engine given; stateless, so one instance serves every
// engine.
class CEngineObjectSide final : public IModelObjectEngine {
 public:
  int32_t NewEventStamp(CSynth* e) override { return e->NewEventStamp(); }
  bool IsCollecting(CSynth* e) override { return e->IsCollecting(); }
  void SetCollecting(CSynth* e, bool on) override { e->SetCollecting(on); }
  void AddToReLinkList(CSynth* e, CInst* c) override { e->AddToReLinkList(c); }
  void RemoveFromReLinkList(CSynth* e, CInst* c) override { e->RemoveFromReLinkList(c); }
  void ForgetComponent(CSynth* e, CInst* c) override { e->ForgetComponent(c); }
  void NotifyComponentRemoved(CSynth* e, CInst* c) override { e->NotifyComponentRemoved(c); }
  void RaiseFanOut(CSynth* e) override { e->RaiseFanOut(); }
  void LowerFanOut(CSynth* e) override { e->LowerFanOut(); }
  int32_t GetFanOutCounter(CSynth* e) override { return e->GetFanOutCounter(); }
  bool IsClosing(CSynth* e) override { return e->IsClosing(); }
  CInstCustom* GetRootModule(CSynth* e) override { return e->GetRootModule(); }
  int32_t GetTriggerLimitMode(CSynth* e) override { return e->GetRuntimeRegistry()->GetTriggerLimitMode(); }
  // False when the engine has no runtime registry; SetPropertyBuilding likewise does nothing then.
  bool IsPropertyBuilding(CSynth* e) override {
    CRuntimeRegistry* registry = e->GetRuntimeRegistry();
    return registry && registry->IsPropertyBuilding();
  }
  void SetPropertyBuilding(CSynth* e, bool on) override {
    if (CRuntimeRegistry* registry = e->GetRuntimeRegistry()) registry->SetPropertyBuilding(on);
  }
  CInst* GetEditorComponent(CSynth* e, int slot) override {
    return e->GetRuntimeRegistry()->GetEditorComponent(slot);
  }
};

// The view face: holding and releasing view refresh, the view mutex and dirty rectangles, each
// forwarded unchanged to the engine.
class CEngineViewSide final : public IModelViewEngine {
 public:
  void HoldViewRefresh(CSynth* e) override { e->HoldViewRefresh(); }
  void ReleaseViewRefresh(CSynth* e) override { e->ReleaseViewRefresh(); }
  void LockViewMutex(CSynth* e) override { e->LockViewMutex(); }
  void UnlockViewMutex(CSynth* e) override { e->UnlockViewMutex(); }
  void AddDirtyRect(CSynth* e, CInst* c, const CRectF& r, int flag) override { e->AddDirtyRect(c, r, flag); }
  void DiscardDirtyRects(CSynth* e, CInst* c) override { e->DiscardDirtyRects(c); }
  CInstModuleGui* GetLastMouseModuleGui(CSynth* e) override { return e->GetLastMouseModuleGui(); }
};

// Lists and unlists a wireless sender on the engine it names.
class CEngineWirelessSide final : public IModelWirelessEngine {
 public:
  void AddWirelessSender(CSynth* e, CInstWirelessOut* s) override { e->AddWirelessSender(s); }
  void RemoveWirelessSender(CSynth* e, CInstWirelessOut* s) override { e->RemoveWirelessSender(s); }
};

// GUI events, scheduler time and host calls, forwarded to the engine given.
class CEngineEventSide final : public IModelEventEngine {
 public:
  void ScheduleGuiEvent(CSynth* e, CTimedEventBase* event) override { e->ScheduleGuiEvent(event); }
  double GetSchedulerTime(CSynth* e) override { return e->GetSchedulerTime(); }
  void CallHost(CSynth* e, int32_t code, void* argument) override { e->CallHost(code, argument); }
};

// The four faces live for the whole process; the model keeps pointers to them once
// RegisterEngineModelFaces has run.
CEngineObjectSide g_objectSide;
CEngineViewSide g_viewSide;
CEngineWirelessSide g_wirelessSide;
CEngineEventSide g_eventSide;

}  // namespace

// call_once fills the faces table and hands it to the model on the first call; concurrent callers
// wait for that call to finish, and later calls change nothing.
void RegisterEngineModelFaces() {
  static std::once_flag once;
  std::call_once(once, [] {
    ModelEngineFaces faces;
    faces.object = &g_objectSide;
    faces.view = &g_viewSide;
    faces.wireless = &g_wirelessSide;
    faces.events = &g_eventSide;
    SetModelEngineFaces(faces);
  });
}
