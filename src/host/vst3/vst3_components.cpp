// The host information, delay compensation and editor-state components.
#include "host/vst3_components.h"

#include <vector>

#include "engine/host_transport.h"
#include "engine/run_state.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/factory.h"

// ---- host information ----

CInstVstHostInfo::CInstVstHostInfo(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  // Three patch components expose plug-in host facts. The host-information one reports the host's
  // vendor, product and version, and falls back to its own input connectors while no host info is
  // set. The delay-compensation one reads a latency from input 0 and passes it to the engine or to
  // the host, depending on the run mode. The editor-state one answers whether the editor is open,
  // and NotifyEditorOpen fires its output 0 when that state changes. The host-info and
  // editor-state components enter their engine lists on construction and on Activate, and leave
  // them on Deactivate and on destruction.
  AddHostInfoComponent(this);
  RegisterInParent();
}

CInstVstHostInfo::~CInstVstHostInfo() {
  RemoveHostInfoComponent(this);
  UnregisterFromParent();
}

void CInstVstHostInfo::Activate() {
  CInst::Activate();
  AddHostInfoComponent(this);
}

void CInstVstHostInfo::Deactivate() {
  RemoveHostInfoComponent(this);
  CInst::Deactivate();
}

void CInstVstHostInfo::R2L_GetString(std::string& out, int32_t stamp, int16_t index) {
  out.clear();
  // Only index 0 (vendor) and index 1 (product) are strings; any other index leaves out empty.
  if (index != 0 && index != 1) return;
  const HostInfo host = GetHostInfo();
  // Host-supplied info wins; without it the request passes to the input of the same index, so
  // index 1 reads input 1.
  if (host.set) {
    out = index == 0 ? host.vendor : host.product;
  } else if (static_cast<size_t>(index) < m_inputs.size()) {
    m_inputs[static_cast<size_t>(index)]->R2L_GetString(out, stamp);
  }
}

int32_t CInstVstHostInfo::R2L_GetInt(int32_t stamp, int16_t index) {
  // Index 2 is the only integer, the host version; without host info it reads input 2, or 0 when
  // there are fewer than three inputs.
  if (index != 2) return 0;
  const HostInfo host = GetHostInfo();
  if (host.set) return host.version;
  return m_inputs.size() > 2 ? m_inputs[2]->R2L_GetInt(stamp) : 0;
}

void CInstVstHostInfo::L2R_TriggerId(int32_t stamp, int16_t index) {
  // Triggers pass to the output of the same index only while no host info is set, and indexes
  // outside 0..2 are dropped.
  if (GetHostInfo().set || index < 0 || index > 2) return;
  if (static_cast<size_t>(index) < m_outputs.size()) m_outputs[static_cast<size_t>(index)]->L2R_TriggerId(stamp);
}

// ---- delay compensation ----

CInstVSTDelayCompensation::CInstVSTDelayCompensation(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {}

int32_t CInstVSTDelayCompensation::GetLatency() {
  // The first call reads input 0 with a fresh stamp; later calls return the cache until a trigger
  // refreshes it.
  if (!m_latencyRead) {
    m_latency = m_inputs.empty() ? 0 : m_inputs[0]->R2L_GetInt(NewEventStamp());
    m_latencyRead = true;
  }
  return m_latency;
}

void CInstVSTDelayCompensation::L2R_TriggerId(int32_t stamp, int16_t) {
  // A trigger rereads input 0 with the trigger's own stamp and marks the cache read, so GetLatency
  // will not read again.
  m_latency = m_inputs.empty() ? 0 : m_inputs[0]->R2L_GetInt(stamp);
  m_latencyRead = true;
  CSynth* engine = GetSynth();
  if (!engine) return;
  const int mode = GetRunMode();
  // Run modes 1 to 3 set the latency on the engine directly; in host-callback mode it goes to the
  // host as call 9 with a pointer to the cached value; any other mode only caches it.
  if (mode >= 1 && mode <= 3) engine->SetHostLatency(m_latency);
  else if (IsHostCallbackRunMode()) engine->CallHost(9, &m_latency);
}

// ---- editor state ----

CInstVSTEditorOpen::CInstVSTEditorOpen(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y) {
  if (CSynth* s = GetSynth()) s->AddEditorStateComponent(this);
  RegisterInParent();
}

CInstVSTEditorOpen::~CInstVSTEditorOpen() {
  if (CSynth* s = GetSynth()) s->RemoveEditorStateComponent(this);
  UnregisterFromParent();
}

void CInstVSTEditorOpen::Activate() {
  CInst::Activate();
  if (CSynth* s = GetSynth()) s->AddEditorStateComponent(this);
}

void CInstVSTEditorOpen::Deactivate() {
  if (CSynth* s = GetSynth()) s->RemoveEditorStateComponent(this);
  CInst::Deactivate();
}

bool CInstVSTEditorOpen::R2L_GetBoolean(int32_t, int16_t) {
  CSynth* s = GetSynth();
  return s && s->IsEditorOpen();
}

void NotifyEditorOpen(CSynth* engine, bool open) {
  if (!engine) return;
  // The comparison is taken before SetEditorOpen so it sees the old state; the state is stored
  // either way, but outputs fire only on a real change.
  const bool changed = engine->IsEditorOpen() != open;
  engine->SetEditorOpen(open);
  // Held as a local vector, so a triggered component that adds or removes itself does not disturb
  // this loop.
  const std::vector<CInst*> listening = engine->GetEditorStateComponents();
  if (!changed || listening.empty()) return;
  // One stamp from the first listener is shared by all triggers, so the whole notification counts
  // as one event.
  const int32_t stamp = listening.front()->NewEventStamp();
  for (CInst* c : listening)
    if (CConnectorOut* out = c->GetOutputConnector(0)) out->L2R_TriggerId(stamp);
}

void RegisterVst3ComponentCreators(ComponentFactory& factory) {
  factory.Register("CInstVstHostInfo", &CreateComponent<CInstVstHostInfo>);
  factory.Register("CInstVSTDelayCompensation", &CreateComponent<CInstVSTDelayCompensation>);
  factory.Register("CInstVSTEditorOpen", &CreateComponent<CInstVSTEditorOpen>);
}
