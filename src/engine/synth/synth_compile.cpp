// The engine's compile of its main output section, re-link passes, changes and notifications.
#include <algorithm>

#include "engine/app_settings.h"
#include "engine/listeners.h"
#include "engine/runtime_registry.h"
#include "engine/sound_process.h"
#include "engine/synth.h"
#include "model/inst.h"
#include "model/module.h"
#include "model/wireless.h"
#include "platform/engine_lock.h"

IAudioOutputProcessing* CSynth::GetMainOutput() const {
  if (GetHostAudioOutput()) return GetHostAudioOutput();
  // A sound-card output counts only while its device runs (ASIO also needs a chosen device).
  if (GetAsioOutput() || GetDirectSoundOutput()) {
    ISoundCardLayer* layer = GetSoundCardLayer();
    const int state = layer ? layer->GetDeviceState() : ISoundCardLayer::kNone;
    if (GetAsioOutput() && state == ISoundCardLayer::kAsioRunning && GetAsioOutput()->GetSelectedDevice() >= 0)
      return GetAsioOutput();
    if (GetDirectSoundOutput() && state == ISoundCardLayer::kDirectSoundRunning) return GetDirectSoundOutput();
  }
  return m_pluginAudioOutput;
}

CInst* CSynth::GetMainOutputComponent() const {
  IAudioOutputProcessing* out = GetMainOutput();
  return out ? out->GetOutputComponent() : nullptr;
}

CSoundProcess* CSynth::GetMainSoundProcess() const {
  IAudioOutputProcessing* out = GetMainOutput();
  return out ? out->GetSoundProcess() : nullptr;
}

int64_t CSynth::GetMainOutputSampleCounter() const {
  IAudioOutputProcessing* out = GetMainOutput();
  return out ? out->GetSampleCounter() : 0;
}

void CSynth::CompileLocked(bool resetVoices) {
  IAudioOutputProcessing* out = GetMainOutput();
  if (m_compileSuppressed || !out) return;
  {
    CEngineLock lock;
    if (CSoundProcess* p = out->GetSoundProcess()) p->Reset(nullptr);
    if (resetVoices) EndAllVoicesAndResetPolyStarts();
    const int32_t pass = GetEventStampCounter();
    PreparePolyEndPoints(pass, kFirstDataOffset);
    out->Compile();
    NotifyPolyStartPoints(pass);
  }
  m_eventStamp.fetch_add(1, std::memory_order_relaxed);
  m_compiled = true;
}

void CSynth::CompileMainOutput(bool resetVoices) { CompileLocked(resetVoices); }

void CSynth::Compile() {
  for (IPreCompileListener* l : m_registry->GetListeners().preCompile.Items()) l->BeforeCompile();
  if (!m_compileSuppressed) CompileLocked(true);
}

void CSynth::ReLinkMainOutput(int32_t passId) {
  if (!m_compiled) return;
  if (CInst* c = GetMainOutputComponent()) c->L2R_StreamReLink(passId, false, 0);
}

void CSynth::ReLinkPolyEndPoints(int32_t passId) {
  CEngineLock lock;
  for (CInst* e : m_polyToMonoEndPoints) e->L2R_StreamReLink(passId, false, 0);
}

void CSynth::AddPolyToMonoEndPoint(CInst* endPoint) {
  CEngineLock lock;
  if (endPoint && std::find(m_polyToMonoEndPoints.begin(), m_polyToMonoEndPoints.end(), endPoint) == m_polyToMonoEndPoints.end())
    m_polyToMonoEndPoints.push_back(endPoint);
}

void CSynth::RemovePolyToMonoEndPoint(CInst* endPoint) {
  CEngineLock lock;
  auto it = std::find(m_polyToMonoEndPoints.begin(), m_polyToMonoEndPoints.end(), endPoint);
  if (it != m_polyToMonoEndPoints.end()) m_polyToMonoEndPoints.erase(it);
}

void CSynth::PreparePolyEndPoints(int32_t passId, int32_t firstDataOffset) {
  m_notifyingPasses = true;
  int32_t offset = firstDataOffset;
  for (CInst* e : m_polyToMonoEndPoints)
    if (auto* poly = dynamic_cast<IPolyStreamEndPoint*>(e)) poly->LayoutPolySection(passId, offset);
  m_notifyingPasses = false;
}

void CSynth::NotifyPolyStartPoints(int32_t passId) {
  m_notifyingPasses = true;
  for (IPolyStreamStartPoint* p : m_registry->GetListeners().polyStartPoints.Items()) p->Rebuild(passId);
  m_notifyingPasses = false;
}

void CSynth::ApplyChanges(bool recompile, bool recollectWireless, bool reresolveRules) {
  if (m_changesSuppressed) return;
  CEngineLock lock;
  if (recollectWireless) RelinkWirelessSenders();
  if (recompile) Compile();
  if (reresolveRules) {
    if (m_shownModule)
      for (CInst* child : m_shownModule->GetContents().GetChildren())
        if (!child->IsModule()) child->ResolveRules();
    RefreshPresetManagers();
  }
}

void CSynth::RelinkWirelessSenders() {
  CEngineLock lock;
  for (size_t i = 0; i < m_wirelessSenders.size(); ++i) m_wirelessSenders[i]->UpdateReceivers();
}

void CSynth::NotifyMainSoundProcessListeners(CSoundProcess* process) {
  for (IMainSoundProcessListener* l : m_registry->GetListeners().mainSoundProcess.Items())
    l->MainSoundProcessChanged(process);
}

void CSynth::NotifyAudioDeviceListeners() {
  for (IAudioDeviceListener* l : m_registry->GetListeners().audioDevice.Items()) l->DevicesChanged();
}
