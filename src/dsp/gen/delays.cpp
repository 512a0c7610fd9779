// The one-sample and ring delay templates, their classes and the ring.
#include "dsp/delays.h"

#include "gen_texts.h"

#include <algorithm>
#include <cstring>

#include "model/connector.h"
#include "platform/crt.h"
#include "platform/engine_lock.h"

namespace {

using plat::Format;

// Stage 3 stores the input, and stage 1 outputs the value stored by an earlier stage 3, so the
// output trails the input by one step.
const char* kSampleText =
    "float prev=0;stage 3;movaps xmm0,in0;movaps prev,xmm0;stage 1;movaps xmm0,prev;movaps out0,xmm0;";
const char* kSampleDoubleText =
    "streamdoublein in0;streamdoubleout out0;double prev=0;"
    "stage 3;movapd xmm0,in0[0];movapd xmm1,in0[2];movapd prev[0],xmm0;movapd prev[2],xmm1;"
    "stage 1;movapd xmm0,prev[0];movapd xmm1,prev[2];movapd out0[0],xmm0;movapd out0[2],xmm1;";

// The ring: stage 1 reads the slot at the position (lane 0 of cnt) and moves the position one
// slot on; stage 3 writes the input delay bytes further on. The mask keeps a byte position inside
// the ring and on a slot boundary. On x86_64 the addresses go through rcx.
std::string RingText(int slot) {
  const int mask = CInstStreamRingDelay::kSlots * slot - slot;
  // A 32-byte slot holds four doubles, so each slot moves through two xmm registers.
  const bool wide = slot == 32;
  const char* move = wide ? "movapd" : "movaps";
  std::string t = wide ? "streamdoublein in0;streamdoubleout out0;" : "";
  t += "int cnt = 0;__const p_delayBytes;__const p_buffer;stage 1;";
  t += Format("x86_32;mov eax,cnt;%s xmm0,[eax+p_buffer];", move);
  if (wide) t += "movapd xmm1,[eax+p_buffer+16];";
  t += Format("x86_64;push rcx;mov rcx,p_buffer;mov eax,cnt;%s xmm0,[rax+rcx];", move);
  if (wide) t += "movapd xmm1,[rax+rcx+16];";
  t += "pop rcx;x86;";
  t += Format("add eax,%d;", slot);
  t += wide ? "movapd out0[0],xmm0;movapd out0[2],xmm1;" : "movaps out0,xmm0;";
  t += Format("and eax,%d;", mask);
  t += "mov cnt,eax;stage 3;";
  t += wide ? "movapd xmm0,in0[0];movapd xmm1,in0[2];" : "movaps xmm0,in0;";
  t += "mov eax,cnt;";
  t += Format("x86_32;add eax,[p_delayBytes];and eax,%d;%s [eax+p_buffer],xmm0;", mask, move);
  if (wide) t += "movapd [eax+p_buffer+16],xmm1;";
  t += Format("x86_64;push rcx;mov rcx,p_delayBytes;add eax,[rcx];and eax,%d;mov rcx,p_buffer;%s [rax+rcx],xmm0;",
              mask, move);
  if (wide) t += "movapd [rax+rcx+16],xmm1;";
  return t + "pop rcx;x86;";
}

}  // namespace

namespace gentext {
std::string DelaySample() { return kSampleText; }
std::string DelaySampleDouble() { return kSampleDoubleText; }
std::string Delay() { return RingText(16); }
std::string DelayDouble() { return RingText(32); }
}  // namespace gentext

// ---- ring delay ----

CInstStreamRingDelay::CInstStreamRingDelay(const char* className, int32_t slotBytes, int typeId, CSynth* engine,
                                           CInstCustom* parent, int x, int y)
    : CInstStreamGenBase(className, typeId, engine, parent, x, y),
      m_slotBytes(slotBytes),
      m_storage(new uint8_t[static_cast<size_t>(kSlots) * static_cast<size_t>(slotBytes) + 32]()),
      m_delayBytes(kInitialSetting * slotBytes) {
  const auto address = reinterpret_cast<uintptr_t>(m_storage.get());
  // The 32 extra bytes allow the ring to start on a 32-byte boundary. An address ending in 8 moves
  // on by (32 - 8) & 31 = 24 bytes; an aligned address moves by 0.
  m_ring = m_storage.get() + ((32 - (address & 31)) & 31);
  // Without code, nothing is patched and the component is not registered in the synth list.
  if (!GetCode()) return;
  PatchCodeAddress("p_delayBytes", &m_delayBytes);
  PatchCodeAddress("p_buffer", m_ring);
  RegisterInSynthList();
}

void CInstStreamRingDelay::ClearRing() {
  std::memset(m_ring, 0, static_cast<size_t>(kSlots) * static_cast<size_t>(m_slotBytes));
}

void CInstStreamRingDelay::ReadDelaySetting(int32_t stamp) {
  if (!GetSynth()) return;
  CEngineLock lock;
  // The count comes from input 1, or 0 when that input is missing, and is clamped to 1 to
  // kMaxSetting; so 0 becomes 1 slot. The ring is cleared so that samples written for the old
  // delay are not played at the new one.
  int32_t n = m_inputs.size() > 1 ? m_inputs[1]->R2L_GetInt(stamp) : 0;
  n = std::clamp(n, int32_t{1}, kMaxSetting);
  m_delayBytes = n * m_slotBytes;
  ClearRing();
}

void CInstStreamRingDelay::ReLinkStreamInputs() {
  const int32_t stamp = NewEventStamp();
  // Only input 0 is relinked; the delay input is read again directly.
  L2R_ReLink(stamp, 0);
  ReadDelaySetting(stamp);
}

void CInstStreamRingDelay::L2R_TriggerId(int32_t stamp, int16_t) { ReadDelaySetting(stamp); }

void CInstStreamRingDelay::R2L_InitSound(int32_t pass, CPolyVoiceSetup* setup, int16_t index) {
  CInstStreamBase::R2L_InitSound(pass, setup, index);
  // Both set-up paths clear the ring after the base set-up, so no sound from earlier runs is
  // played again.
  ClearRing();
}

void CInstStreamRingDelay::R2L_InitData(int32_t pass, CSoundProcess* process, int16_t index) {
  CInstStreamBase::R2L_InitData(pass, process, index);
  ClearRing();
}
