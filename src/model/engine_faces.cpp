// The faces through which the model reaches its engine: the installed sides and the neutral ones
// in force until the engine installs its own.
#include "model/engine_faces.h"

#include <atomic>

#include "engine/timed_event.h"

namespace {

// The neutral faces keep the base classes' default bodies, so they answer zero, false or null and
// do nothing, except ScheduleGuiEvent, which deletes its event.
IModelObjectEngine g_neutralObjects;
IModelViewEngine g_neutralView;
IModelWirelessEngine g_neutralWireless;
IModelEventEngine g_neutralEvents;
// Null means nothing is installed for that concern. SetModelEngineFaces can store a null field,
// which puts the neutral face back in force.
std::atomic<IModelObjectEngine*> g_objects{nullptr};
std::atomic<IModelViewEngine*> g_view{nullptr};
std::atomic<IModelWirelessEngine*> g_wireless{nullptr};
std::atomic<IModelEventEngine*> g_events{nullptr};

template <class Face>
Face& InForce(const std::atomic<Face*>& installed, Face& neutral) {
  // The acquire load pairs with the release store in SetModelEngineFaces, so a caller that sees
  // the pointer also sees the face as it was built.
  Face* face = installed.load(std::memory_order_acquire);
  return face ? *face : neutral;
}

}  // namespace

void SetModelEngineFaces(const ModelEngineFaces& faces) {
  g_objects.store(faces.object, std::memory_order_release);
  g_view.store(faces.view, std::memory_order_release);
  g_wireless.store(faces.wireless, std::memory_order_release);
  g_events.store(faces.events, std::memory_order_release);
}

// The neutral scheduler takes ownership as the real one does, so an event scheduled before an
// engine is installed is freed, not leaked.
void IModelEventEngine::ScheduleGuiEvent(CSynth* /*engine*/, CTimedEventBase* event) { delete event; }

IModelObjectEngine& EngineObjects() { return InForce(g_objects, g_neutralObjects); }
IModelViewEngine& EngineView() { return InForce(g_view, g_neutralView); }
IModelWirelessEngine& EngineWireless() { return InForce(g_wireless, g_neutralWireless); }
IModelEventEngine& EngineEvents() { return InForce(g_events, g_neutralEvents); }
