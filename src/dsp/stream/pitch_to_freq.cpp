// Pitch to frequency: the series template of both precisions and the base-frequency block.
#include "dsp/pitch_to_freq.h"

#include <cmath>
#include <cstring>

#include "engine/synth.h"
#include "platform/crt.h"
#include "platform/engine_lock.h"

// Builds the assembly-like text for a component that maps in0 to (block value) times the sum of
// x^k/k! for k from 0 to 12, where x = (in0 - basenote) * ln2over12. That sum is the truncated
// series for exp, so the output is the block value times 2^((in0 - 57) / 12).
std::string PitchToFreqTemplate(bool isDouble) {
  const char* type = isDouble ? "double" : "float";
  std::string t = isDouble ? "streamdoublein in0;streamdoubleout out0;" : "";
  t += plat::Format("__const p_baseNoteFreqs;%s basenote=57.0;", type);
  // Starts at 2!, so the loop below yields 3! up to 12!.
  double factorial = 2.0;
  const double ln2over12 =
      isDouble ? std::log(2.0) / 12.0 : static_cast<double>(static_cast<float>(std::log(2.0)) / 12.0f);
  t += plat::Format("%s ln2over12=%.10f;", type, ln2over12);
  t += plat::Format("%s one=1.0;%s overf02=0.5;", type, type);
  // Each coefficient overfNN is 1/NN!, rounded to float for the float template. Together with one
  // and overf02 = 0.5, all terms up to 12 are covered.
  for (int k = 3; k <= 12; ++k) {
    factorial *= k;
    const double term = isDouble ? 1.0 / factorial : static_cast<double>(static_cast<float>(1.0 / factorial));
    t += plat::Format("%s overf%02d=%.10f;", type, k, term);
  }
  // One half-vector: x in xmm0, the sum in xmm1, the power in xmm2.
  auto half = [&](const char* in, const char* out) {
    const std::string s = isDouble ? "pd" : "ps";
    // x = in - basenote is scaled by ln2over12. Example: an input 12 above basenote gives x = ln 2
    // ≈ 0.6931, and the series gives about 2.
    std::string h = plat::Format("movap%c xmm0,%s;", isDouble ? 'd' : 's', in);
    h += "sub" + s + " xmm0,basenote;mul" + s + " xmm0,ln2over12;";
    h += "movap" + std::string(1, isDouble ? 'd' : 's') + " xmm1,one;add" + s + " xmm1,xmm0;";
    h += "movaps xmm2,xmm0;";
    // On step k, xmm2 becomes x^k and xmm3 the term x^k/k!, which is added into xmm1.
    for (int k = 2; k <= 12; ++k)
      h += "mul" + s + " xmm2,xmm0;movaps xmm3,xmm2;mul" + s + plat::Format(" xmm3,overf%02d;", k) + "add" + s +
           " xmm1,xmm3;";
    // The x86_32 and x86_64 markers give each architecture its own way to load the 16-byte block
    // at p_baseNoteFreqs, and x86 returns to shared text.
    h += "x86_32;movaps xmm3,[p_baseNoteFreqs];x86_64;mov rax,p_baseNoteFreqs;movaps xmm3,[rax];x86;";
    h += "mul" + s + " xmm1,xmm3;" + plat::Format("movap%c %s,xmm1;", isDouble ? 'd' : 's', out);
    return h;
  };
  // A double cell is 32 bytes, two 16-byte halves of two doubles each, so it takes two passes. A
  // float cell is one 16-byte vector of four floats.
  if (isDouble) {
    t += half("in0[0]", "out0[0]") + half("in0[2]", "out0[2]");
  } else {
    t += half("in0", "out0");
  }
  return t;
}

CInstStreamPitchToFreqBase::CInstStreamPitchToFreqBase(bool isDouble, int typeId, CSynth* engine, CInstCustom* parent,
                                                       int x, int y)
    : CInstStreamBase(typeId, engine, parent, x, y), ISampleRateListener(GetSynth()), m_double(isDouble) {
  // The key differs by precision because the text does, and a cached template is reused by key
  // alone.
  AttachTemplate(isDouble ? "CInstStreamPitchToFreqDouble" : "CInstStreamPitchToFreq", PitchToFreqTemplate(isDouble));
  // The compiled code reads the base values from m_block at run time, so WriteBlock can change
  // them later without a rebuild.
  PatchCodeAddress("p_baseNoteFreqs", m_block);
  CInstStreamBase::Activate();
  ISampleRateListener::Register();
  // Fills the block before first use, from the current rate.
  WriteBlock();
  RegisterInParent();
}

CInstStreamPitchToFreqBase::~CInstStreamPitchToFreqBase() {
  // Teardown runs in reverse: the listener stops first, so no rate change writes into a block that
  // is being torn down.
  ISampleRateListener::Unregister();
  CInstStreamBase::Deactivate();
  UnregisterFromParent();
}

void CInstStreamPitchToFreqBase::RemoveFromSchematic() {
  CInstStreamBase::RemoveFromSchematic();
  UnregisterFromParent();
}

void CInstStreamPitchToFreqBase::InsertIntoSchematic() {
  CInstStreamBase::InsertIntoSchematic();
  RegisterInParent();
}

void CInstStreamPitchToFreqBase::Deactivate() {
  ISampleRateListener::Unregister();
  CInstStreamBase::Deactivate();
}

void CInstStreamPitchToFreqBase::Activate() {
  CInstStreamBase::Activate();
  ISampleRateListener::Register();
  WriteBlock();
}

// A rate of 0 or less (or not a number) leaves the block as it is.
void CInstStreamPitchToFreqBase::WriteBlock() {
  CSynth* engine = GetSynth();
  // Without an engine, 44100 is assumed. Example: 440/44100 ≈ 0.009977, and at 48000 the value is
  // ≈ 0.0091667.
  const float rate = engine ? engine->GetSampleRate() : 44100.0f;
  // Written this way so that NaN fails the test as well.
  if (!(rate > 0.0f)) return;
  if (m_double) {
    const double v = 440.0 / static_cast<double>(rate);
    const double lanes[2] = {v, v};
    // Both double lanes hold the same value, 16 bytes in all, as do the four float lanes below.
    std::memcpy(m_block, lanes, 16);
  } else {
    const float v = 440.0f / rate;
    const float lanes[4] = {v, v, v, v};
    std::memcpy(m_block, lanes, 16);
  }
}

// Returns lane 0, widened to double in the float case.
double CInstStreamPitchToFreqBase::GetBlockValue() const {
  if (m_double) {
    double v;
    std::memcpy(&v, m_block, 8);
    return v;
  }
  float v;
  std::memcpy(&v, m_block, 4);
  return static_cast<double>(v);
}
