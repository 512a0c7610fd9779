#include "host/host_io_components.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "engine/midi_message.h"
#include "engine/sound_process.h"
#include "engine/scheduler.h"
#include "engine/synth.h"
#include "engine/timed_event.h"
#include "model/connector.h"
#include "model/factory.h"
#include "platform/engine_lock.h"
#include "symbols/connector_types.h"

namespace {
constexpr int kMono = static_cast<int>(ConnectorType::Mono);
}  // namespace

// ---- host audio in ----

namespace {

// Per sample: for the channels from the last down to 0, the host sample at the current index
// into the four lanes of that channel's output; then the index moves on. Nothing without host
// buffers or once the index has reached the slice's end.
constexpr const char* kHostInputText =
    "__const p_channels;__const p_curIndex;__const p_lastIndex;__const p_buffers;__const p_outOffsetArray;"
    "x86_32;"
    "mov rax,[p_buffers];cmp rax,0;jz end;push rbx;push rcx;mov ebx,[p_curIndex];cmp ebx,[p_lastIndex];"
    "jge buffercomplete;mov ecx,[p_channels];push rdx;next:cmp ecx,0;jle channelscomplete;dec ecx;"
    "mov rdx,[rax+4*rcx];fld [rdx+4*rbx];mov edx,[p_outOffsetArray+4*rcx];fst [rbp+rdx];fst [rbp+rdx+4];"
    "fst [rbp+rdx+8];fstp [rbp+rdx+12];jmp next;channelscomplete:pop rdx;inc ebx;mov [p_curIndex],ebx;"
    "buffercomplete:pop rcx;pop rbx;end:"
    // 64-bit pointers in the channel table, the addresses through a register; a null channel
    // pointer leaves its output as it is. The four lanes go in one 16-byte store, which the
    // consumers' 16-byte loads of the same sample read back without a store-forwarding stall.
    "x86_64;"
    "mov rax,p_buffers;mov rax,[rax];cmp rax,0;jz end64;push rbx;push rcx;push rdx;push rsi;"
    "mov rsi,p_curIndex;mov ebx,[rsi];mov rsi,p_lastIndex;cmp ebx,[rsi];jge buffercomplete64;"
    "mov rsi,p_channels;mov ecx,[rsi];"
    "next64:cmp ecx,0;jle channelscomplete64;dec ecx;mov rdx,[rax+8*rcx];cmp rdx,0;je next64;"
    "movss xmm0,[rdx+4*rbx];shufps xmm0,xmm0,0;mov rsi,p_outOffsetArray;mov edx,[rsi+4*rcx];"
    "movaps [rbp+rdx],xmm0;jmp next64;"
    "channelscomplete64:inc ebx;mov rsi,p_curIndex;mov [rsi],ebx;"
    "buffercomplete64:pop rsi;pop rdx;pop rcx;pop rbx;end64:";

// Per sample: both rings at counter modulo 16384 into all four lanes of outputs 0 and 1.
constexpr const char* kSecondHostText =
    "__const p_counter;__const p_buffer0;__const p_buffer1;mov rax,p_counter;mov eax,[rax];and eax,16383;"
    "push rcx;mov rcx,p_buffer0;fld [rax*4+rcx];fst out0[0];fst out0[1];fst out0[2];fstp out0[3];"
    "mov rcx,p_buffer1;fld [rax*4+rcx];fst out1[0];fst out1[1];fst out1[2];fstp out1[3];inc eax;"
    "and eax,16383;mov rcx,p_counter;mov [rcx],eax;pop rcx;";

}  // namespace

const char* HostAudioInputTemplate() { return kHostInputText; }
const char* SecondHostInputTemplate() { return kSecondHostText; }

CInstStreamVstInput::CInstStreamVstInput(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstStreamBase(typeId, engine, parent, x, y), m_engine(GetSynth()) {
  if (m_engine) m_engine->SetHostAudioInput(this);
  AttachTemplate("CInstStreamVstInput", kHostInputText);
  PatchCodeAddress("p_channels", &m_channels);
  PatchCodeAddress("p_curIndex", &m_curIndex);
  PatchCodeAddress("p_lastIndex", &m_lastIndex);
  PatchCodeAddress("p_buffers", &m_buffers);
  PatchCodeAddress("p_outOffsetArray", m_outOffsetArray);
}

CInstStreamVstInput::~CInstStreamVstInput() {
  if (m_engine) m_engine->ClearHostAudioInput(this);
}

void CInstStreamVstInput::Activate() {
  CInstStreamBase::Activate();
  if (m_engine) m_engine->SetHostAudioInput(this);
}

void CInstStreamVstInput::Deactivate() {
  if (m_engine) m_engine->ClearHostAudioInput(this);
  CInstStreamBase::Deactivate();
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
  // Only the outputs with a laid-out cell are fed (an output added since the last layout has none).
  const std::vector<int32_t>& offsets = GetOutputOffsets();
  const size_t fed = std::min({m_outputs.size(), offsets.size(), static_cast<size_t>(kMaxChannels)});
  m_channels = static_cast<int32_t>(fed);
  std::copy(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(fed), m_outOffsetArray);
  m_curIndex = firstSample;
  m_lastIndex = firstSample + std::max(count, 0);
  m_buffers = inputs;
}

// ---- host audio out ----

CInstStreamVstOutput::CInstStreamVstOutput(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), m_engine(GetSynth()) {
  if (m_engine) m_engine->SetHostAudioOutput(this);
}

CInstStreamVstOutput::~CInstStreamVstOutput() {
  CEngineLock lock;
  if (m_engine) m_engine->ClearHostAudioOutput(this);
  m_section.ReleaseCode();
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

void CInstStreamVstOutput::BuildCode(int32_t stamp) {
  CEngineLock lock;
  m_section.BuildCode(stamp);
  CSoundProcess* process = m_section.GetSoundProcess();
  if (!process) return;
  const uint8_t* data = process->GetDataMemory();
  const int32_t size = process->GetDataSize();
  m_sources.assign(m_inputs.size(), nullptr);
  for (size_t i = 0; i < m_inputs.size(); ++i) {
    // An input that nothing feeds answers 0, inside the system cells: it has no source.
    const int32_t offset = m_inputs[i]->R2L_GetOffset(stamp);
    if (offset >= CMonoOutputSection::kFirstOffset && static_cast<int64_t>(offset) + 4 <= size)
      m_sources[i] = reinterpret_cast<const float*>(data + offset);
  }
}

void CInstStreamVstOutput::WriteSample(int sampleIndex, int channelCount) {
  float** outputs = m_hostOutputs;
  if (!outputs) return;
  const int sources = static_cast<int>(m_sources.size());
  for (int i = 0; i < channelCount; ++i) {
    float* channel = outputs[i];
    if (!channel) continue;
    const float* source = i < sources ? m_sources[static_cast<size_t>(i)] : nullptr;
    if (m_replace)
      channel[sampleIndex] = source ? *source : 0.0f;
    else if (source)
      channel[sampleIndex] += *source;
  }
}

void CInstStreamVstOutput::L2R_StreamReLink(int32_t stamp, bool, int16_t) {
  if (!m_engine || m_engine->IsCompileSuppressed() || stamp == m_lastReLinkStamp) return;
  m_lastReLinkStamp = stamp;
  CEngineLock lock;
  BuildCode(stamp);
  RunInitCode();
}

void CInstStreamVstOutput::L2R_ReLink(int32_t, int16_t index) {
  if (index < 0 || static_cast<size_t>(index) >= m_inputs.size()) return;
  m_inputs[static_cast<size_t>(index)]->R2L_SetInOutType(NewEventStamp(), kMono);
}

// ---- second-host stream input ----

CInstStreamVavideIn::CInstStreamVavideIn(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstStreamBase(typeId, engine, parent, x, y) {
  AttachTemplate("CInstStreamVavideIn", kSecondHostText);
  PatchCodeAddress("p_counter", &m_counter);
  PatchCodeAddress("p_buffer0", m_buffer0);
  PatchCodeAddress("p_buffer1", m_buffer1);
  Activate();
  RegisterInParent();
}

CInstStreamVavideIn::~CInstStreamVavideIn() {
  if (!IsSynthClosing()) Deactivate();
}

void CInstStreamVavideIn::Activate() {
  CInstStreamBase::Activate();
  if (CSynth* engine = GetSynth()) engine->SetSecondHostInput(this);
}

void CInstStreamVavideIn::Deactivate() {
  if (CSynth* engine = GetSynth()) engine->ClearSecondHostInput(this);
  CInstStreamBase::Deactivate();
}

// ---- host MIDI in ----

namespace {

// A host message's event. Events come from a fixed pool of slots, so that queueing a host message
// on the audio thread allocates nothing while slots are free; past the pool they come from the
// heap. The scheduler deletes an event on the audio thread after firing it, or on the editing
// thread when it drops its events: a spin lock around a few instructions orders the two.
class CHostMidiEvent final : public CTimedEventMIDI {
 public:
  using CTimedEventMIDI::CTimedEventMIDI;
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;
};

constexpr size_t kPoolSlots = 2048;
struct alignas(CHostMidiEvent) EventSlot {
  unsigned char bytes[sizeof(CHostMidiEvent)];
};
EventSlot g_eventSlots[kPoolSlots];
uint16_t g_freeSlots[kPoolSlots];
size_t g_freeCount = 0;
bool g_poolFilled = false;
std::atomic_flag g_poolLock = ATOMIC_FLAG_INIT;

class CPoolLock {
 public:
  CPoolLock() {
    while (g_poolLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~CPoolLock() { g_poolLock.clear(std::memory_order_release); }
};

void* CHostMidiEvent::operator new(std::size_t size) {
  if (size == sizeof(CHostMidiEvent)) {
    CPoolLock lock;
    if (!g_poolFilled) {
      for (size_t i = 0; i < kPoolSlots; ++i) g_freeSlots[i] = static_cast<uint16_t>(kPoolSlots - 1 - i);
      g_freeCount = kPoolSlots;
      g_poolFilled = true;
    }
    if (g_freeCount > 0) return &g_eventSlots[g_freeSlots[--g_freeCount]];
  }
  return ::operator new(size);
}

void CHostMidiEvent::operator delete(void* p, std::size_t size) noexcept {
  auto* slot = static_cast<EventSlot*>(p);
  if (slot >= g_eventSlots && slot < g_eventSlots + kPoolSlots) {
    CPoolLock lock;
    g_freeSlots[g_freeCount++] = static_cast<uint16_t>(slot - g_eventSlots);
    return;
  }
  ::operator delete(p, size);
}

}  // namespace

CInstMidiVstInput::CInstMidiVstInput(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInst(typeId, engine, parent, x, y), m_engine(GetSynth()) {
  if (!m_engine) return;
  CEngineLock lock;
  if (!m_engine->HasHostMidiInput()) m_engine->SetHostMidiInput(this);
}

CInstMidiVstInput::~CInstMidiVstInput() {
  if (!m_engine) return;
  CEngineLock lock;
  m_engine->ClearHostMidiInput(this);
}

void CInstMidiVstInput::PostMidiMessage(const MidiMessage& message) {
  if (!m_engine || m_outputs.empty()) return;
  auto* event = new CHostMidiEvent(nullptr, message, 0, m_engine->GetScheduler()->GetClock());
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
  factory.Register("CInstStreamVavideIn", &CreateComponent<CInstStreamVavideIn>);
  factory.Register("CInstMidiVstInput", &CreateComponent<CInstMidiVstInput>);
  factory.Register("CInstMidiVstOutput", &CreateComponent<CInstMidiVstOutput>);
}
