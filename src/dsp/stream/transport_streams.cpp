// The transport, frame-position and MIDI value streams: their templates, the cells patched into
// each component's code and the writers of the MIDI blocks.
#include "dsp/transport_streams.h"

#include <atomic>

#include "asm/compiled_code.h"
#include "engine/midi_message.h"
#include "engine/sound_process.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "platform/engine_lock.h"

namespace {

// Read by a frame-position component whose engine has no main sound process.
const float kNoFramePosition = 0.0f;
// Repoint uses this byte offset into the main sound process data only when 16 bytes from it fit
// inside the data.
constexpr int32_t kFramePositionOffset = 4160;

// Loads the value at a named address: x86_64 through a register.
std::string LoadAt(const std::string& name, bool isDouble) {
  // For "p_address" with floats the text is "x86_32;fld [p_address];x86_64;mov rax,p_address;fld
  // [rax];x86;", so each target pushes the value onto the x87 stack.
  const std::string fld = isDouble ? "dfld" : "fld";
  return "x86_32;" + fld + " [" + name + "];x86_64;mov rax," + name + ";" + fld + " [rax];x86;";
}

std::string StoreLanes(const std::string& out, bool isDouble) {
  const std::string st = isDouble ? "dfst" : "fst";
  // The first three stores leave the value on the x87 stack and the fourth pops it, keeping the
  // stack balanced; for "out0" with floats: "fst out0[0];fst out0[1];fst out0[2];fstp out0[3];".
  return st + " " + out + "[0];" + st + " " + out + "[1];" + st + " " + out + "[2];" + st + "p " + out + "[3];";
}

// One row of the class table: which template TransportStreamTemplate builds for a class name and
// whether its outputs hold doubles.
struct Shape {
  const char* className;
  bool isDouble;
  int kind;  // 0 one value, 1 time signature, 2 frame position, 3 MIDI block
};

// A class name missing from this table gets no template.
constexpr Shape kShapes[] = {
    {"CInstStreamTempo", false, 0},          {"CInstStreamTempoDouble", true, 0},
    {"CInstStreamPPQPos", false, 0},         {"CInstStreamPPQPosDouble", true, 0},
    {"CInstStreamBarStartPos", false, 0},    {"CInstStreamBarStartPosDouble", true, 0},
    {"CInstStreamIsPlaying", false, 0},      {"CInstStreamTimeSignature", false, 1},
    {"CInstStreamTimeSignatureDouble", true, 1}, {"CInstStreamSamplePos", false, 2},
    {"CInstStreamSamplePosDouble", true, 2}, {"CInstStreamMidiAftertouch", false, 3},
    {"CInstStreamMidiCC", false, 3},         {"CInstStreamMidiPitchBend", false, 3},
};

void Patch(CCompiledCode* code, const char* name, const void* address) {
  if (!code) return;
  // The 64-bit address is split into its low and high 32-bit halves for the patch.
  const auto bits = reinterpret_cast<uint64_t>(address);
  code->PatchAddress(name, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
}

}  // namespace

std::string TransportStreamTemplate(const std::string& className) {
  // Linear search; the first row whose name matches decides the template.
  for (const Shape& s : kShapes) {
    if (className != s.className) continue;
    switch (s.kind) {
      case 0:
        // Double classes declare out0 as a double stream; float classes add no declaration.
        return std::string(s.isDouble ? "streamdoubleout out0;" : "") + "__const p_address;" +
               LoadAt("p_address", s.isDouble) + StoreLanes("out0", s.isDouble);
      case 1:
        // Numerator and denominator are loaded and stored one after the other, each popped by
        // StoreLanes before the next load.
        return std::string(s.isDouble ? "streamdoubleout out0;streamdoubleout out1;" : "") +
               "__const p_addressNum;__const p_addressDen;" + LoadAt("p_addressNum", s.isDouble) +
               StoreLanes("out0", s.isDouble) + LoadAt("p_addressDen", s.isDouble) + StoreLanes("out1", s.isDouble);
      case 2:
        // The cell holds the address of the frame position (a float), stored as floats or doubles.
        return std::string(s.isDouble ? "streamdoubleout out0;" : "") +
               "__const p_sampleIndexAddress;x86_32;mov eax,[p_sampleIndexAddress];fld [eax];"
               "x86_64;mov rax,p_sampleIndexAddress;mov rax,[rax];fld [rax];x86;" +
               StoreLanes("out0", s.isDouble);
      default:
        // movaps reads the four floats of the block in one step, so the block behind p_address
        // must be 16-byte aligned.
        return "__const p_address;x86_32;movaps xmm0,[p_address];x86_64;mov rax,p_address;movaps xmm0,[rax];x86;"
               "movaps out0,xmm0;";
    }
  }
  // An unknown class name gives an empty template.
  return std::string();
}

// ---- transport values ----

CInstStreamTransportValue::CInstStreamTransportValue(const char* className, int category, bool isDouble, int typeId,
                                                     CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstStreamBase(typeId, engine, parent, x, y), IPlaybackInfoListener(GetSynth()), m_category(category) {
  AttachTemplate(className, TransportStreamTemplate(className));
  // Double classes read the double entry of the host transport, float classes the float entry at
  // the same index.
  auto cell = [&](int c) -> const void* {
    return isDouble ? static_cast<const void*>(&g_hostTransport.values[c])
                    : static_cast<const void*>(&g_hostTransport.floats[c]);
  };
  // A time-signature component needs both the numerator and the denominator cell; any other
  // category patches one cell.
  if (category == kTransportNumerator) {
    Patch(GetCode(), "p_addressNum", cell(kTransportNumerator));
    Patch(GetCode(), "p_addressDen", cell(kTransportDenominator));
  } else {
    Patch(GetCode(), "p_address", cell(category));
  }
  // Only project-time components activate in the constructor and register in their parent;
  // RemoveFromSchematic and InsertIntoSchematic keep that registration in step.
  if (category == kTransportProjectTime) {
    Activate();
    RegisterInParent();
  }
}

CInstStreamTransportValue::~CInstStreamTransportValue() {
  // m_listening records whether Activate added the listener, so the destructor and Deactivate
  // remove it at most once.
  if (m_listening) RemovePlaybackInfoListener(kTransportProjectTime, this);
}

void CInstStreamTransportValue::RemoveFromSchematic() {
  CInstStreamBase::RemoveFromSchematic();
  if (m_category == kTransportProjectTime) UnregisterFromParent();
}

void CInstStreamTransportValue::InsertIntoSchematic() {
  CInstStreamBase::InsertIntoSchematic();
  if (m_category == kTransportProjectTime) RegisterInParent();
}

void CInstStreamTransportValue::Activate() {
  CInstStreamBase::Activate();
  // Components that do not tell a position get no listener.
  if (!TellsPosition()) return;
  AddPlaybackInfoListener(kTransportProjectTime, this);
  m_listening = true;
  const int32_t stamp = NewEventStamp();
  // Output 1 is triggered once with a fresh stamp so linked components read the position as soon
  // as listening starts.
  if (GetSynth()) m_outputs[1]->L2R_TriggerId(stamp);
}

void CInstStreamTransportValue::Deactivate() {
  if (m_listening) {
    RemovePlaybackInfoListener(kTransportProjectTime, this);
    m_listening = false;
  }
  CInstStreamBase::Deactivate();
}

float CInstStreamTransportValue::R2L_GetFloat(int32_t, int16_t) {
  // The project time is held as a double and narrowed to float here, whatever the category.
  return static_cast<float>(g_hostTransport.values[kTransportProjectTime]);
}

void CInstStreamTransportValue::PlaybackInfoChanged(int, int32_t changeId) {
  // The change id serves as the event stamp of the trigger on output 1.
  if (GetSynth() && TellsPosition()) m_outputs[1]->L2R_TriggerId(changeId);
}

// ---- frame position ----

CInstStreamSamplePosBase::CInstStreamSamplePosBase(const char* className, int typeId, CSynth* engine,
                                                   CInstCustom* parent, int x, int y)
    : CInstStreamBase(typeId, engine, parent, x, y), IMainSoundProcessListener(GetSynth()),
      m_cell(&kNoFramePosition) {
  AttachTemplate(className, TransportStreamTemplate(className));
  // The code gets the address of m_cell, not of the frame position, so Repoint changes what it
  // reads without patching the code again.
  Patch(GetCode(), "p_sampleIndexAddress", &m_cell);
  CInstStreamBase::Activate();
  IMainSoundProcessListener::Register();
  Repoint(GetSynth() ? GetSynth()->GetMainSoundProcess() : nullptr);
}

CInstStreamSamplePosBase::~CInstStreamSamplePosBase() { IMainSoundProcessListener::Unregister(); }

void CInstStreamSamplePosBase::Activate() {
  CInstStreamBase::Activate();
  IMainSoundProcessListener::Register();
  Repoint(GetSynth() ? GetSynth()->GetMainSoundProcess() : nullptr);
}

void CInstStreamSamplePosBase::Deactivate() {
  // Unregistering first keeps MainSoundProcessChanged from pointing the cell at a process again
  // after it is set back to the constant.
  IMainSoundProcessListener::Unregister();
  Repoint(nullptr);
  CInstStreamBase::Deactivate();
}

void CInstStreamSamplePosBase::MainSoundProcessChanged(CSoundProcess* process) { Repoint(process); }

void CInstStreamSamplePosBase::Repoint(CSoundProcess* process) {
  // m_cell is changed only while the engine lock is held.
  CEngineLock lock;
  // Without an engine, a process or 16 bytes at the offset, the code reads the zero constant.
  if (GetSynth() && process && process->GetDataSize() >= kFramePositionOffset + 16) {
    m_cell = reinterpret_cast<const float*>(process->GetDataMemory() + kFramePositionOffset);
  } else {
    m_cell = &kNoFramePosition;
  }
}

// ---- MIDI values ----

CInstStreamMidiValue::CInstStreamMidiValue(const char* className, int typeId, CSynth* engine, CInstCustom* parent,
                                           int x, int y)
    : CInstStreamBase(typeId, engine, parent, x, y) {
  AttachTemplate(className, TransportStreamTemplate(className));
  // The code reads m_block itself, so the writes of SetBlock reach it without patching again.
  Patch(GetCode(), "p_address", m_block);
}

void CInstStreamMidiValue::SetBlock(float value) {
  // Each lane is stored atomically on its own with relaxed order, so a reader may see a mix of old
  // and new lanes but never a torn float.
  for (float& lane : m_block) std::atomic_ref<float>(lane).store(value, std::memory_order_relaxed);
}

CInstStreamMidiAftertouch::CInstStreamMidiAftertouch(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstStreamMidiValue("CInstStreamMidiAftertouch", typeId, engine, parent, x, y) {}

void CInstStreamMidiAftertouch::L2R_Midi(int32_t, const MidiMessage& m, int16_t) {
  // The status is compared whole, so only 0xD0 itself passes; data1 masked to seven bits is
  // divided by 127, so 127 gives 1.0 and 64 about 0.504.
  if (m.m_status == 0xD0) SetBlock(static_cast<float>(m.m_data1 & 0x7F) / 127.0f);
}

CInstStreamMidiCC::CInstStreamMidiCC(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstStreamMidiValue("CInstStreamMidiCC", typeId, engine, parent, x, y) {
  RegisterInSynthList();
}

void CInstStreamMidiCC::L2R_Midi(int32_t, const MidiMessage& m, int16_t) {
  // Only a control change for the controller number in m_controller sets the block; its data2
  // value is scaled as for aftertouch.
  if (m.m_status == 0xB0 && static_cast<int32_t>(m.m_data1) == m_controller)
    SetBlock(static_cast<float>(m.m_data2 & 0x7F) / 127.0f);
}

void CInstStreamMidiCC::L2R_TriggerId(int32_t stamp, int16_t index) {
  // A trigger on input 1 reads the controller number again with that trigger's stamp.
  if (index == 1 && m_inputs.size() > 1) m_controller = m_inputs[1]->R2L_GetInt(stamp);
}

void CInstStreamMidiCC::ReLinkStreamInputs() {
  // After relinking, a linked input 1 is read with a fresh stamp, as if it had been triggered.
  if (m_inputs.size() > 1 && m_inputs[1]->IsLinked()) L2R_TriggerId(NewEventStamp(), 1);
}

CInstStreamMidiPitchBend::CInstStreamMidiPitchBend(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstStreamMidiValue("CInstStreamMidiPitchBend", typeId, engine, parent, x, y) {}

void CInstStreamMidiPitchBend::L2R_Midi(int32_t, const MidiMessage& m, int16_t) {
  if (m.m_status != 0xE0) return;
  // Seven low bits from data1 and seven high bits from data2 give a value from 0 to 16383.
  const int value = (m.m_data1 & 0x7F) | ((m.m_data2 & 0x7F) << 7);
  // 8192 gives 0.0, 0 gives -1.0 and 16383 gives about 0.99988.
  SetBlock(static_cast<float>(value) * (1.0f / 8192.0f) - 1.0f);
}
