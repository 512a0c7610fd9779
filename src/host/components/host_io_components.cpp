#include "host/host_io_components.h"

#include <algorithm>

#include "engine/midi_message.h"
#include "engine/scheduler.h"
#include "engine/synth.h"
#include "engine/timed_event.h"
#include "model/connector.h"
#include "model/factory.h"
#include "symbols/connector_types.h"

namespace {
constexpr int kMono = static_cast<int>(ConnectorType::Mono);
}  // namespace

// ---- host audio in ----

CInstStreamVstInput::CInstStreamVstInput(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), m_engine(GetSynth()) {
  if (m_engine) m_engine->SetHostAudioInput(this);
}

CInstStreamVstInput::~CInstStreamVstInput() {
  if (m_engine) m_engine->ClearHostAudioInput(this);
}

void CInstStreamVstInput::Activate() {
  CInst::Activate();
  if (m_engine) m_engine->SetHostAudioInput(this);
}

void CInstStreamVstInput::Deactivate() {
  if (m_engine) m_engine->ClearHostAudioInput(this);
  CInst::Deactivate();
}

void CInstStreamVstInput::InsertIntoSchematic() {
  Activate();
  CInst::InsertIntoSchematic();
}

CConnectorOut* CInstStreamVstInput::AddChannelOutput() {
  if (!m_engine) return nullptr;
  const int index = static_cast<int>(m_outputs.size());
  auto* out = new CConnectorOut(this, index, 0, 2 * index);
  out->SetType(kMono);
  m_outputs.push_back(out);
  return out;
}

void CInstStreamVstInput::SetHostInputs(float** inputs, int firstSample, int count) {
  m_channels = std::min(static_cast<int32_t>(m_outputs.size()), int32_t{kMaxChannels});
  m_curIndex = firstSample;
  m_lastIndex = firstSample + count;
  m_buffers = inputs;
}

// ---- host audio out ----

CInstStreamVstOutput::CInstStreamVstOutput(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), m_engine(GetSynth()) {
  if (m_engine) m_engine->SetHostAudioOutput(this);
}

CInstStreamVstOutput::~CInstStreamVstOutput() {
  if (m_engine) m_engine->ClearHostAudioOutput(this);
}

void CInstStreamVstOutput::RemoveFromSchematic() {
  CInst::RemoveFromSchematic();
  if (m_engine) m_engine->ClearHostAudioOutput(this);
}

void CInstStreamVstOutput::InsertIntoSchematic() {
  if (m_engine) m_engine->SetHostAudioOutput(this);
  CInst::InsertIntoSchematic();
}

CConnectorIn* CInstStreamVstOutput::AddChannelInput() {
  if (!m_engine) return nullptr;
  const int index = static_cast<int>(m_inputs.size());
  auto* in = new CConnectorIn(this, index, 0, 2 * index);
  in->SetType(kMono);
  m_inputs.push_back(in);
  return in;
}

// ---- host MIDI in ----

CInstMidiVstInput::CInstMidiVstInput(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), m_engine(GetSynth()) {}

CInstMidiVstInput::~CInstMidiVstInput() {
  if (m_engine) m_engine->ClearHostMidiInput(this);
}

void CInstMidiVstInput::PostMidiMessage(const MidiMessage& message) {
  if (!m_engine || m_outputs.empty()) return;
  auto* event = new CTimedEventMIDI(nullptr, message, 0, m_engine->GetScheduler()->GetClock());
  event->SetTarget(m_outputs[0]);
  m_engine->ScheduleEvent(event);
}

// ---- host MIDI out ----

CInstMidiVstOutput::CInstMidiVstOutput(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), m_engine(GetSynth()) {
  if (m_engine) m_engine->SetHostMidiOutput(this);
}

CInstMidiVstOutput::~CInstMidiVstOutput() {
  if (m_engine) m_engine->ClearHostMidiOutput(this);
}

void CInstMidiVstOutput::L2R_Midi(int32_t, const MidiMessage& message, int16_t index) {
  if (m_engine && index == 0) m_engine->SendMidiToHost(message);
}

void RegisterHostIoComponentCreators(ComponentFactory& factory) {
  factory.Register("CInstStreamVstInput", &CreateComponent<CInstStreamVstInput>);
  factory.Register("CInstStreamVstOutput", &CreateComponent<CInstStreamVstOutput>);
  factory.Register("CInstMidiVstInput", &CreateComponent<CInstMidiVstInput>);
  factory.Register("CInstMidiVstOutput", &CreateComponent<CInstMidiVstOutput>);
}
