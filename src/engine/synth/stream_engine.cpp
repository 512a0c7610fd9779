// The engine's side of the connector stream walk: sound processes as data memory and as the list
// of outputs whose stream constants they hold, the main sound process, the poly-build flag and
// the writes of a constant into the running voices of a poly section.
#include <mutex>

#include "engine/listeners.h"
#include "engine/sound_process.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/stream_walk.h"
#include "platform/engine_lock.h"
#include "synth_internal.h"

namespace {

class CEngineStreamSide final : public IStreamEngine {
 public:
  IVarProcess* GetProcessMemory(CSoundProcess* process) override { return process; }
  void AddOutputConnector(CSoundProcess* process, CConnectorOut* output) override {
    if (process) process->AddOutputConnector(output);
  }
  void RemoveOutputConnector(CSoundProcess* process, CConnectorOut* output) override {
    if (process) process->RemoveOutputConnector(output);
  }
  CSoundProcess* GetMainSoundProcess(CSynth* engine) override {
    return engine ? engine->GetMainSoundProcess() : nullptr;
  }
  // Poly sections allocate and rebuild their code while the engine notifies its passes.
  bool IsBuildingPolyCode(CSynth* engine) override { return engine && engine->IsNotifyingPasses(); }
  // A poly section is listed while it is registered as a poly start point. The engine lock holds
  // the test and the write together: the section unregisters under the same lock.
  void WritePolyVoiceValue(CSynth* engine, IPolyStartPoint* startPoint, int32_t polyOffset, float value) override {
    if (!engine || !startPoint) return;
    auto* listed = dynamic_cast<IPolyStreamStartPoint*>(startPoint);
    if (!listed) return;
    CEngineLock lock;
    CEngineListeners* listeners = GetEngineListeners(engine);
    if (listeners && listeners->polyStartPoints.Contains(listed)) startPoint->SetVoiceValue(polyOffset, value);
  }
};

CEngineStreamSide g_engineStreamSide;

}  // namespace

void RegisterEngineStreamCalls() {
  static std::once_flag once;
  std::call_once(once, [] { SetStreamEngine(&g_engineStreamSide); });
}
