// The generator templates (ramp, table sine, band-limited sawtooth and triangle, counter), their
// classes and the counter's block.
#include "dsp/generators.h"

#include "gen_texts.h"

#include <cstring>

#include "platform/crt.h"
#include "platform/engine_lock.h"

namespace {

using plat::Format;

// Sine table geometry: one period and its index mask.
constexpr int kTableSize = 65536;
constexpr int kTableMask = 65535;
// Band-limited table geometry: last row, row length, position mask, log2 of the row length.
constexpr int kLastWave = 1023;
constexpr int kSamples = 2048;
constexpr int kSampleMask = 2047;
constexpr int kRowShift = 11;

// Per lane: out0 is the phase before this sample's advance; a rising reset edge restarts it at 0;
// the advance is half the rate, and one subtraction of 1 keeps a phase of 1 or more (or NaN) in
// range when the rate is at most 2.
const char* kRampText =
    "float cnt=0;float one=1;float half=0.5;float prev=0;"
    "movaps xmm0,prev;movaps xmm1,in1;movaps prev,xmm1;andnps xmm0,xmm1;"
    "andnps xmm0,cnt;movaps out0,xmm0;"
    "movaps xmm1,in0;mulps xmm1,half;addps xmm1,xmm0;"
    "movaps xmm2,xmm1;cmpps xmm2,one,5;andps xmm2,one;subps xmm1,xmm2;movaps cnt,xmm1;";

// The rising edge of the sync input in xmm0 (float lanes); lastsync takes the input.
const char* kSyncEdge = "movaps xmm0,lastsync;movaps xmm1,in2;movaps lastsync,xmm1;andnps xmm0,xmm1;";
// xmm0 = the phase of this sample (0 on an edge); the stored phase advances by half of in0 and
// keeps its fraction (truncation toward zero).
const char* kPhaseAdvance =
    "andnps xmm0,ramp;movaps xmm1,in0;mulps xmm1,fHALF;addps xmm1,xmm0;"
    "cvttps2dq xmm2,xmm1;cvtdq2ps xmm2,xmm2;subps xmm1,xmm2;movaps ramp,xmm1;";

// One scalar x87 load per lane from the indices (entry indices, or byte offsets when wide) in
// tmp: the table named in the operand on x86_32, through rcx on x86_64. store: the per-lane
// store after each load ("" when the loads stay on the stack).
std::string LoadLanes(bool wide, const char* table, const char* store) {
  const char* load = wide ? "dfld" : "fld";
  std::string t = "x86_32;";
  for (int lane = 0; lane < 4; ++lane) {
    t += Format("mov eax,tmp[%d];", lane);
    t += wide ? Format("%s [eax+%s];", load, table) : Format("%s [eax*4+%s];", load, table);
    if (*store) t += Format(store, lane);
  }
  t += Format("x86_64;push rcx;mov rcx,%s;", table);
  for (int lane = 0; lane < 4; ++lane) {
    t += Format("mov eax,tmp[%d];", lane);
    t += wide ? Format("%s [rax+rcx];", load) : Format("%s [rax*4+rcx];", load);
    if (*store) t += Format(store, lane);
  }
  return t + "pop rcx;x86;";
}

std::string SineText() {
  std::string t = Format("float fTABLESIZE=%d;", kTableSize);
  t += Format("int iTABLEMASK=%d;", kTableMask);
  t += "float fHALF=0.5;float ramp=0;float lastsync=0;int tmp=0;";
  t += kSyncEdge;
  t += kPhaseAdvance;
  t += "addps xmm0,in1;mulps xmm0,fTABLESIZE;cvtps2dq xmm0,xmm0;andps xmm0,iTABLEMASK;movaps tmp,xmm0;";
  t += LoadLanes(false, "sine", "");
  return t + "fstp out0[3];fstp out0[2];fstp out0[1];fstp out0[0];";
}

// Sawtooth and triangle: the harmonic row from the reciprocal estimate of the frequency (at most
// the last row), the phase, then the rounded table position with its neighbour and the step from
// their difference (backward from the forward difference when the position lies below its
// rounded index).
std::string BandLimitedText(const char* table) {
  std::string t = Format("float fLASTWAVE=%d;", kLastWave);
  t += Format("int iWAVEMASK=%d;", kLastWave);
  t += Format("float fSAMPLES=%d;", kSamples);
  t += Format("int iSAMPLEMASK=%d;", kSampleMask);
  t += "int iONE=1;float fHALF=0.5;float ramp=0;float lastsync=0;int tmp=0;float sample1=0;float sample2=0;";
  t += kSyncEdge;
  t += "rcpps xmm7,in0;minps xmm7,fLASTWAVE;cvttps2dq xmm7,xmm7;andps xmm7,iWAVEMASK;";
  t += Format("pslld xmm7,%d;", kRowShift);
  t += kPhaseAdvance;
  t += "addps xmm0,in1;mulps xmm0,fSAMPLES;cvtps2dq xmm1,xmm0;cvtdq2ps xmm2,xmm1;subps xmm2,xmm0;"
       "movaps xmm3,xmm1;andps xmm3,iSAMPLEMASK;paddd xmm3,xmm7;movaps tmp,xmm3;";
  t += LoadLanes(false, table, "fstp sample1[%d];");
  t += "paddd xmm1,iONE;andps xmm1,iSAMPLEMASK;paddd xmm1,xmm7;movaps tmp,xmm1;";
  t += LoadLanes(false, table, "fstp sample2[%d];");
  return t + "movaps xmm0,sample1;movaps xmm1,xmm0;subps xmm1,sample2;mulps xmm1,xmm2;addps xmm0,xmm1;"
             "movaps out0,xmm0;";
}

// Double variants: the sync edge as four 32-bit masks, widened to 64 bits per lane for lanes 0-1
// (xmm6) and 2-3 (xmm7).
const char* kSyncEdgeDouble =
    "movaps xmm6,lastsync;movaps xmm0,in2;movaps lastsync,xmm0;andnps xmm6,xmm0;movaps xmm7,xmm6;"
    "shufps xmm6,xmm6,80;shufps xmm7,xmm7,250;";

// One half's phase into reg (0 on an edge), the stored half advanced by half of in0.
std::string PhaseAdvanceDouble(const char* reg, const char* mask, int half) {
  return Format(
      "movapd %s,%s;andnpd %s,ramp[%d];movapd xmm2,in0[%d];mulpd xmm2,dHALF;addpd xmm2,%s;"
      "cvttpd2dq xmm3,xmm2;cvtdq2pd xmm3,xmm3;subpd xmm2,xmm3;movapd ramp[%d],xmm2;",
      reg, mask, reg, half, half, reg, half);
}

std::string SineDoubleText() {
  std::string t = "streamdoublein in0;streamdoublein in1;streamboolin in2;streamdoubleout out0;";
  t += Format("double dTABLESIZE=%d;", kTableSize);
  t += Format("int iTABLEMASK=%d;", kTableMask);
  t += "double dHALF=0.5;double ramp=0;float lastsync=0;int tmp=0;";
  t += kSyncEdgeDouble;
  t += PhaseAdvanceDouble("xmm0", "xmm6", 0);
  t += PhaseAdvanceDouble("xmm1", "xmm7", 2);
  t += "addpd xmm0,in1[0];mulpd xmm0,dTABLESIZE;addpd xmm1,in1[2];mulpd xmm1,dTABLESIZE;"
       "cvtpd2dq xmm0,xmm0;cvtpd2dq xmm1,xmm1;shufps xmm0,xmm1,68;andps xmm0,iTABLEMASK;pslld xmm0,3;"
       "movaps tmp,xmm0;";
  t += LoadLanes(true, "dsine", "");
  return t + "dfstp out0[3];dfstp out0[2];dfstp out0[1];dfstp out0[0];";
}

std::string BandLimitedDoubleText(const char* table) {
  std::string t = "streamdoublein in0;streamdoublein in1;streamboolin in2;streamdoubleout out0;";
  t += Format("double dLASTWAVE=%d;", kLastWave);
  t += Format("int iWAVEMASK=%d;", kLastWave);
  t += Format("double dSAMPLES=%d;", kSamples);
  t += Format("int iSAMPLEMASK=%d;", kSampleMask);
  t += "double dONE=1;int iONE=1;double dHALF=0.5;double ramp=0;float lastsync=0;int tmp=0;"
       "double sample1=0;double sample2=0;";
  t += kSyncEdgeDouble;
  // The row from the exact reciprocal.
  t += "movapd xmm0,dONE;divpd xmm0,in0[0];minpd xmm0,dLASTWAVE;movapd xmm1,dONE;divpd xmm1,in0[2];"
       "minpd xmm1,dLASTWAVE;cvttpd2dq xmm0,xmm0;cvttpd2dq xmm1,xmm1;shufps xmm0,xmm1,68;andps xmm0,iWAVEMASK;"
       "movaps xmm5,xmm0;";
  t += Format("pslld xmm5,%d;", kRowShift);
  t += PhaseAdvanceDouble("xmm0", "xmm6", 0);
  t += PhaseAdvanceDouble("xmm1", "xmm7", 2);
  // Positions p (xmm0, xmm1), rounded indices (xmm2, xmm3), steps d = i - p (xmm4, xmm1).
  t += "addpd xmm0,in1[0];mulpd xmm0,dSAMPLES;addpd xmm1,in1[2];mulpd xmm1,dSAMPLES;"
       "cvtpd2dq xmm2,xmm0;cvtdq2pd xmm4,xmm2;subpd xmm4,xmm0;"
       "cvtpd2dq xmm3,xmm1;cvtdq2pd xmm0,xmm3;subpd xmm0,xmm1;movapd xmm1,xmm0;"
       "shufps xmm2,xmm3,68;"
       "movaps xmm3,xmm2;andps xmm3,iSAMPLEMASK;paddd xmm3,xmm5;pslld xmm3,3;movaps tmp,xmm3;";
  t += LoadLanes(true, table, "dfstp sample1[%d];");
  t += "paddd xmm2,iONE;andps xmm2,iSAMPLEMASK;paddd xmm2,xmm5;pslld xmm2,3;movaps tmp,xmm2;";
  t += LoadLanes(true, table, "dfstp sample2[%d];");
  return t + "movapd xmm0,sample1[0];movapd xmm2,xmm0;subpd xmm2,sample2[0];mulpd xmm2,xmm4;addpd xmm0,xmm2;"
             "movapd out0[0],xmm0;"
             "movapd xmm0,sample1[2];movapd xmm2,xmm0;subpd xmm2,sample2[2];mulpd xmm2,xmm1;addpd xmm0,xmm2;"
             "movapd out0[2],xmm0;";
}

// out0 = the block, then the block grows by f_increment in every lane.
const char* kCounterText =
    "float f_increment=1;__const p_counter;"
    "x86_32;movaps xmm0,[p_counter];movaps out0,xmm0;addps xmm0,f_increment;movaps [p_counter],xmm0;"
    "x86_64;mov rax,p_counter;movaps xmm0,[rax];movaps out0,xmm0;addps xmm0,f_increment;movaps [rax],xmm0;x86;";
const char* kCounterDoubleText =
    "streamdoubleout out0;double f_increment=1;__const p_counter;"
    "x86_32;movapd xmm0,[p_counter];movapd xmm1,[p_counter+16];"
    "x86_64;mov rax,p_counter;movapd xmm0,[rax];movapd xmm1,[rax+16];x86;"
    "movapd out0[0],xmm0;movapd out0[2],xmm1;addpd xmm0,f_increment;addpd xmm1,f_increment;"
    "x86_32;movapd [p_counter],xmm0;movapd [p_counter+16],xmm1;"
    "x86_64;mov rax,p_counter;movapd [rax],xmm0;movapd [rax+16],xmm1;x86;";

}  // namespace

namespace gentext {
std::string Ramp() { return kRampText; }
std::string Sine() { return SineText(); }
std::string SineDouble() { return SineDoubleText(); }
std::string Saw() { return BandLimitedText("sawtooth"); }
std::string SawDouble() { return BandLimitedDoubleText("dsawtooth"); }
std::string Triangle() { return BandLimitedText("triangle"); }
std::string TriangleDouble() { return BandLimitedDoubleText("dtriangle"); }
std::string Counter() { return kCounterText; }
std::string CounterDouble() { return kCounterDoubleText; }
}  // namespace gentext

CInstStreamCounterBase::CInstStreamCounterBase(const char* className, int typeId, CSynth* engine,
                                               CInstCustom* parent, int x, int y)
    : CInstStreamGenBase(className, typeId, engine, parent, x, y) {
  PatchCodeAddress("p_counter", m_block);
}

void CInstStreamCounterBase::L2R_TriggerId(int32_t, int16_t index) {
  if (index != 0) return;
  CEngineLock lock;
  std::memset(m_block, 0, sizeof m_block);
}
