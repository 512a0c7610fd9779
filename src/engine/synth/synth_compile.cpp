// The processing's compile of the main output section, its re-link passes and notifications.
#include <algorithm>

#include "engine/app_settings.h"
#include "engine/listeners.h"
#include "engine/runtime_registry.h"
#include "engine/sound_process.h"
#include "engine/synth.h"
#include "engine/synth_processing.h"
#include "model/inst.h"
#include "model/module.h"
#include "model/wireless.h"
#include "platform/engine_lock.h"

// The order of choice is the host audio output first. Next comes ASIO, only while ASIO runs and a
// device is selected, then DirectSound while it runs. Otherwise the plugin output is used, which
// may be null.
IAudioOutputProcessing* CSynthProcessing::GetMainOutput() const {
  const CSynthDevices& devices = m_engine.ProcessingDevices();
  if (devices.GetHostAudioOutput()) return devices.GetHostAudioOutput();
  // A sound-card output counts only while its device runs (ASIO also needs a chosen device).
  if (devices.GetAsioOutput() || devices.GetDirectSoundOutput()) {
    ISoundCardLayer* layer = GetSoundCardLayer();
    // With no sound-card layer the state is kNone, so neither sound-card branch can match.
    const int state = layer ? layer->GetDeviceState() : ISoundCardLayer::kNone;
    if (devices.GetAsioOutput() && state == ISoundCardLayer::kAsioRunning && devices.GetAsioOutput()->GetSelectedDevice() >= 0)
      return devices.GetAsioOutput();
    if (devices.GetDirectSoundOutput() && state == ISoundCardLayer::kDirectSoundRunning) return devices.GetDirectSoundOutput();
  }
  return m_pluginAudioOutput;
}

CInst* CSynthProcessing::GetMainOutputComponent() const {
  IAudioOutputProcessing* out = GetMainOutput();
  return out ? out->GetOutputComponent() : nullptr;
}

CSoundProcess* CSynthProcessing::GetMainSoundProcess() const {
  IAudioOutputProcessing* out = GetMainOutput();
  return out ? out->GetSoundProcess() : nullptr;
}

int64_t CSynthProcessing::GetMainOutputSampleCounter() const {
  IAudioOutputProcessing* out = GetMainOutput();
  return out ? out->GetSampleCounter() : 0;
}

// When compiling is suppressed or there is no output, nothing changes and m_compiled keeps its
// value. Otherwise one event stamp is read as the pass id, so the end-point layout, the compile
// and the start-point rebuild all share it.
void CSynthProcessing::CompileLocked(bool resetVoices) {
  IAudioOutputProcessing* out = GetMainOutput();
  if (m_compileSuppressed || !out) return;
  {
    CEngineLock lock;
    // The main sound process is reset before the compile, under the lock the audio blocks also
    // take.
    if (CSoundProcess* p = out->GetSoundProcess()) p->Reset(nullptr);
    if (resetVoices) EndAllVoicesAndResetPolyStarts();
    const int32_t pass = m_engine.ProcessingEventStampCounter();
    PreparePolyEndPoints(pass, kFirstDataOffset);
    out->Compile();
    NotifyPolyStartPoints(pass);
  }
  // A new stamp is taken only after the lock is released, so the next compile does not reuse this
  // pass id.
  m_engine.ProcessingNewEventStamp();
  m_compiled = true;
}

void CSynthProcessing::CompileMainOutput(bool resetVoices) { CompileLocked(resetVoices); }

// Pre-compile listeners are told even when compiling is suppressed. Only the compile itself is
// skipped.
void CSynthProcessing::Compile() {
  for (IPreCompileListener* l : m_engine.ProcessingRegistry()->GetListeners().preCompile.Items()) l->BeforeCompile();
  if (!m_compileSuppressed) CompileLocked(true);
}

void CSynthProcessing::ReLinkMainOutput(int32_t passId) {
  // Nothing is re-linked until a compile has completed at least once.
  if (!m_compiled) return;
  if (CInst* c = GetMainOutputComponent()) c->L2R_StreamReLink(passId, false, 0);
}

void CSynthProcessing::ReLinkPolyEndPoints(int32_t passId) {
  // The lock guards the end-point list against AddPolyToMonoEndPoint and RemovePolyToMonoEndPoint
  // running on another thread.
  CEngineLock lock;
  for (CInst* e : m_polyToMonoEndPoints) e->L2R_StreamReLink(passId, false, 0);
}

void CSynthProcessing::AddPolyToMonoEndPoint(CInst* endPoint) {
  CEngineLock lock;
  // Null and already listed end points are ignored.
  if (endPoint && std::find(m_polyToMonoEndPoints.begin(), m_polyToMonoEndPoints.end(), endPoint) == m_polyToMonoEndPoints.end())
    m_polyToMonoEndPoints.push_back(endPoint);
}

void CSynthProcessing::RemovePolyToMonoEndPoint(CInst* endPoint) {
  CEngineLock lock;
  auto it = std::find(m_polyToMonoEndPoints.begin(), m_polyToMonoEndPoints.end(), endPoint);
  if (it != m_polyToMonoEndPoints.end()) m_polyToMonoEndPoints.erase(it);
}

// Only end points that implement IPolyStreamEndPoint get a poly section. The others stay in the
// list but are skipped here. m_notifyingPasses is set for the length of the walk.
void CSynthProcessing::PreparePolyEndPoints(int32_t passId, int32_t firstDataOffset) {
  m_notifyingPasses = true;
  int32_t offset = firstDataOffset;
  for (CInst* e : m_polyToMonoEndPoints)
    if (auto* poly = dynamic_cast<IPolyStreamEndPoint*>(e)) poly->LayoutPolySection(passId, offset);
  m_notifyingPasses = false;
}

// Every registered poly start point is rebuilt for the same pass id that the end points were laid
// out with.
void CSynthProcessing::NotifyPolyStartPoints(int32_t passId) {
  m_notifyingPasses = true;
  for (IPolyStreamStartPoint* p : m_engine.ProcessingRegistry()->GetListeners().polyStartPoints.Items()) p->Rebuild(passId);
  m_notifyingPasses = false;
}

void CSynthProcessing::NotifyMainSoundProcessListeners(CSoundProcess* process) {
  for (IMainSoundProcessListener* l : m_engine.ProcessingRegistry()->GetListeners().mainSoundProcess.Items())
    l->MainSoundProcessChanged(process);
}

void CSynthProcessing::NotifyAudioDeviceListeners() {
  for (IAudioDeviceListener* l : m_engine.ProcessingRegistry()->GetListeners().audioDevice.Items()) l->DevicesChanged();
}
