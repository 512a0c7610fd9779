// The float and float-array stream end points: templates, registration, triggers.
#include "dsp/stream_end_points.h"

#include <algorithm>
#include <cstring>

#include "engine/synth.h"
#include "model/connector.h"
#include "platform/crt.h"
#include "platform/engine_lock.h"

namespace {

// The current value of lane 0 of input 0, every sample.
const char* kToFloatText =
    "__const p_floatOut;fld in0[0];"
    "x86_32;fstp [p_floatOut];"
    "x86_64;mov rax,p_floatOut;fstp [rax];";

// Per sample: recording[index + i * count] = lane 0 of input i, then the index moves on and
// wraps at the count.
std::string ToFloatArrayText(int channels) {
  // Example with 2 channels, a count of 100 and index 5: lane 0 of in0 goes to float 5 and in1 to
  // float 105, and the stored index becomes 6.
  std::string t = "__const p_buffer;__const p_counter;__const p_nSamples;";
  t += "x86_32;mov eax,[p_counter];push eax;";
  for (int i = 0; i < channels; ++i) t += plat::Format("fld in%d[0];fstp [p_buffer+eax*4];add eax,[p_nSamples];", i);
  // The index saved before the channel loop is restored, then advanced. Reaching the count
  // exactly, as at 99 to 100, restarts it at 0.
  t += "pop eax;inc eax;cmp eax,[p_nSamples];jnz skipReset;xor eax,eax;skipReset:mov [p_counter],eax;";
  // x86_64: the three addresses in registers; an index at or past the count also restarts at 0.
  t += "x86_64;push rsi;push rdi;push rdx;mov rsi,p_counter;mov rdi,p_buffer;mov rdx,p_nSamples;mov eax,[rsi];"
       "push rax;";
  for (int i = 0; i < channels; ++i) t += plat::Format("fld in%d[0];fstp [rdi+rax*4];add eax,[rdx];", i);
  // The registers saved at the start are restored in reverse order.
  t += "pop rax;inc eax;cmp eax,[rdx];jl keepIndex;xor eax,eax;keepIndex:mov [rsi],eax;pop rdx;pop rdi;pop rsi;";
  return t;
}

}  // namespace

const char* StreamToFloatTemplate() { return kToFloatText; }
std::string StreamToFloatArrayTemplate(int channels) { return ToFloatArrayText(channels); }

namespace {

// The main output section is rebuilt without an end point that leaves, so that its code no longer
// writes into the component.
void RebuildWithout(CSynth* engine, IStreamEndPoint& endPoint, CInst& component) {
  // Unregistering comes first, so the relink under a fresh stamp builds without this end point. No
  // rebuild happens while the engine closes.
  endPoint.Unregister();
  if (engine && !engine->IsClosing()) engine->ReLinkMainOutput(component.NewEventStamp());
}

}  // namespace

// ---- float ----

CInstStreamToFloat::CInstStreamToFloat(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstStreamBase(typeId, engine, parent, x, y), IStreamEndPoint(GetSynth()) {
  AttachTemplate("CInstStreamToFloat", kToFloatText);
  // The compiled code stores each sample directly into m_current.
  PatchCodeAddress("p_floatOut", &m_current);
  IStreamEndPoint::Register();
  RegisterInParent();
}

CInstStreamToFloat::~CInstStreamToFloat() { RebuildWithout(GetListenerOwner(), *this, *this); }

void CInstStreamToFloat::Deactivate() {
  IStreamEndPoint::Unregister();
  CInstStreamBase::Deactivate();
}

void CInstStreamToFloat::Activate() {
  CInstStreamBase::Activate();
  IStreamEndPoint::Register();
}

float CInstStreamToFloat::GetCurrent() const {
  // This read takes no engine lock. The relaxed atomic load gives a whole float but no ordering.
  return std::atomic_ref<const float>(m_current).load(std::memory_order_relaxed);
}

// Returns the value last sent, so the value read downstream is the one that triggered it.
float CInstStreamToFloat::R2L_GetFloat(int32_t, int16_t) { return m_lastSent; }

void CInstStreamToFloat::L2R_TriggerId(int32_t stamp, int16_t) {
  RenewEventStamp(stamp);
  const float current = GetCurrent();
  // Nothing is sent when the value is unchanged and no forced send is pending. Example: last 0.5,
  // current 0.5 and no pending send stay silent. A NaN current always differs, so it always sends.
  if (!(current != m_lastSent) && !m_sendNext) return;
  m_lastSent = current;
  m_sendNext = false;
  if (!m_outputs.empty()) m_outputs[0]->L2R_TriggerId(stamp);
}

void CInstStreamToFloat::L2R_StreamReLink(int32_t pass, bool, int16_t) {
  // Any relink that reaches this end point rebuilds the main output with that pass.
  if (CSynth* engine = GetSynth()) engine->ReLinkMainOutput(pass);
}

// ---- float array ----

CInstStreamToFloatArray::CInstStreamToFloatArray(int typeId, CSynth* engine, CInstCustom* parent, int x, int y)
    : CInstStreamBase(typeId, engine, parent, x, y), IStreamEndPoint(GetSynth()) {
  // The last two inputs are the count and the trigger, so, for example, 5 inputs give 3 channels.
  // The result stays within 1 to 8.
  m_channels = std::clamp(static_cast<int>(m_inputs.size()) - 2, 1, 8);
  // Recording is sized for the largest count, so changing the count never reallocates memory the
  // compiled code points to.
  m_recording.assign(static_cast<size_t>(m_channels) * kMaxSamples, 0.0f);
  m_snapshot.assign(m_recording.size(), 0.0f);
  for (int i = 0; i < m_channels; ++i) m_arrays[i].assign(kDefaultSamples, 0.0f);
  // The channel count is part of the key because the text differs with it.
  AttachTemplate(plat::Format("CInstStreamToFloatArray%d", m_channels), ToFloatArrayText(m_channels));
  PatchCodeAddress("p_buffer", m_recording.data());
  PatchCodeAddress("p_counter", &m_writeIndex);
  PatchCodeAddress("p_nSamples", &m_sampleCount);
  if (GetSynth()) IStreamEndPoint::Register();
  RegisterInSynthList();
  RegisterInParent();
}

CInstStreamToFloatArray::~CInstStreamToFloatArray() { RebuildWithout(GetListenerOwner(), *this, *this); }

void CInstStreamToFloatArray::Deactivate() {
  IStreamEndPoint::Unregister();
  CInstStreamBase::Deactivate();
}

void CInstStreamToFloatArray::Activate() {
  CInstStreamBase::Activate();
  IStreamEndPoint::Register();
}

void CInstStreamToFloatArray::ReLinkStreamInputs() {
  CInst::ReLinkStreamInputs();
  // The count input may have changed with the new links, so the count is read again.
  UpdateCount(NewEventStamp());
}

CFloatArray* CInstStreamToFloatArray::R2L_GetFloatArray(int32_t, int16_t index) {
  if (index < 0 || index >= m_channels) return nullptr;
  return &m_arrays[index];
}

void CInstStreamToFloatArray::UpdateCount(int32_t stamp) {
  const size_t countInput = static_cast<size_t>(m_channels);
  // The count input follows the channel inputs. Without it the default is used. Example: asking
  // for 0 gives 1.
  const int32_t asked = countInput < m_inputs.size() ? m_inputs[countInput]->R2L_GetInt(stamp) : kDefaultSamples;
  const int32_t count = std::clamp(asked, int32_t{1}, kMaxSamples);
  for (int i = 0; i < m_channels; ++i) m_arrays[i].resize(static_cast<size_t>(count));
  CSynth* engine = GetSynth();
  // Index and count change together under the engine lock because the stream code reads both per
  // sample. The write index restarts at 0 because the channel stride changes with the count.
  if (engine) LockEngine();
  m_writeIndex = 0;
  m_sampleCount = count;
  if (engine) UnlockEngine();
}

void CInstStreamToFloatArray::L2R_TriggerId(int32_t stamp, int16_t index) {
  RenewEventStamp(stamp);
  // An index equal to the channel count means the count input changed, one more means the trigger
  // fired, and any other index is ignored.
  if (index == m_channels) {
    UpdateCount(stamp);
    return;
  }
  if (index != m_channels + 1) return;
  CSynth* engine = GetSynth();
  if (engine) LockEngine();
  const int32_t count = m_sampleCount;
  // The index to be overwritten next holds the oldest sample, clamped into 0 to count - 1.
  const int32_t next = std::clamp(m_writeIndex, int32_t{0}, count - 1);
  // Only the filled part is copied under the lock. The rotation is done afterwards, outside it.
  std::memcpy(m_snapshot.data(), m_recording.data(), sizeof(float) * static_cast<size_t>(count) * m_channels);
  if (engine) UnlockEngine();
  for (int i = 0; i < m_channels; ++i) {
    const float* channel = m_snapshot.data() + static_cast<size_t>(i) * count;
    CFloatArray& out = m_arrays[i];
    out.resize(static_cast<size_t>(count));
    // Oldest first. Example: count 4, write index 1 and stored a b c d give b c d a.
    std::copy(channel + next, channel + count, out.begin());
    std::copy(channel, channel + next, out.begin() + (count - next));
  }
  // Each channel output present is triggered with the same stamp.
  for (int i = 0; i < m_channels && static_cast<size_t>(i) < m_outputs.size(); ++i) m_outputs[i]->L2R_TriggerId(stamp);
}

void CInstStreamToFloatArray::L2R_StreamReLink(int32_t pass, bool, int16_t) {
  if (CSynth* engine = GetSynth()) engine->ReLinkMainOutput(pass);
}
