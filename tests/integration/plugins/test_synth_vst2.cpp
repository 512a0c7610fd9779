// A small VST2 plug-in for the host's tests: the same gain and note sine as the VST3 one, built
// on the project's VST 2.4 kit.
#include <cstring>
#include <vector>

#include "platform/vst2/audioeffectx.h"
#include "test_synth_core.h"

using qxtest::Trace;
using qxtest::Violation;

namespace {

// Every chunk starts with these four bytes, and setChunk turns down data that does not.
constexpr char kChunkTag[4] = {'Q', 'X', 'T', '2'};

// Plug-in with two channels in and two out that runs SynthCore on the input. resumed_ records
// where the host is in its call sequence, so calls that arrive out of order print violations
// instead of failing. The 2 and 1 given to the base match the two programs handled in setProgram
// and the single parameter at index 0.
class TestSynth2 : public AudioEffectX {
 public:
  explicit TestSynth2(audioMasterCallback master) : AudioEffectX(master, 2, 1) {
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(VstFourCC('Q', 'x', 'T', '2'));
    setVersion(1000);
    canProcessReplacing();
    programsAreChunks();
  }
  void open() override { Trace("effOpen"); }
  void close() override { Trace("effClose"); }
  // A rate change while resumed is reported but still applied, both to the base and to the sine's
  // step.
  void setSampleRate(float rate) override {
    Trace("effSetSampleRate");
    if (resumed_) Violation("sample rate changed while resumed");
    AudioEffectX::setSampleRate(rate);
    core_.sampleRate = rate;
  }
  void setBlockSize(VstInt32 size) override {
    Trace("effSetBlockSize");
    if (resumed_) Violation("block size changed while resumed");
    AudioEffectX::setBlockSize(size);
  }
  // resumed_ is what processEvents and processReplacing check before they do any work.
  void resume() override {
    Trace("resume");
    resumed_ = true;
    AudioEffectX::resume();
  }
  void suspend() override {
    Trace("suspend");
    resumed_ = false;
  }
  VstInt32 startProcess() override { return Trace("effStartProcess"), 0; }
  VstInt32 stopProcess() override { return Trace("effStopProcess"), 0; }

  // Only index 0 is stored, clamped into 0..1: a value of 1.3 is kept as 1, giving a gain of 2.
  void setParameter(VstInt32 index, float value) override {
    if (index == 0) core_.gainNormalized = std::min(std::max(value, 0.f), 1.f);
  }
  float getParameter(VstInt32 index) override { return index == 0 ? core_.gainNormalized : 0.f; }
  void getParameterName(VstInt32 index, char* text) override { std::strcpy(text, index == 0 ? "Gain" : ""); }
  void getParameterLabel(VstInt32, char* text) override { std::strcpy(text, "x2"); }
  // Shows the real gain, not the normalized value: 0.5 displays as "1.000". The 9 includes the
  // terminator.
  void getParameterDisplay(VstInt32 index, char* text) override {
    std::snprintf(text, 9, "%.3f", index == 0 ? core_.gain() : 0.f);
  }
  // Program 1 ("Loud") sets normalized 1, which is a gain of 2. Any other program goes back to
  // 0.5, which is unity.
  void setProgram(VstInt32 program) override {
    AudioEffectX::setProgram(program);
    core_.gainNormalized = program == 1 ? 1.f : 0.5f;
  }
  void getProgramName(char* name) override { std::strcpy(name, curProgram == 1 ? "Loud" : "Default"); }
  bool getProgramNameIndexed(VstInt32, VstInt32 index, char* text) override {
    if (!text || index < 0 || index > 1) return false;
    std::strcpy(text, index == 1 ? "Loud" : "Default");
    return true;
  }
  // The chunk is 8 bytes: the tag, then the raw float. It lives in chunk_ so the pointer handed
  // out stays valid until the next call rebuilds it.
  VstInt32 getChunk(void** data, bool) override {
    chunk_.assign(kChunkTag, kChunkTag + 4);
    const float g = core_.gainNormalized;
    chunk_.insert(chunk_.end(), reinterpret_cast<const char*>(&g), reinterpret_cast<const char*>(&g) + 4);
    *data = chunk_.data();
    return static_cast<VstInt32>(chunk_.size());
  }
  // Anything that is not exactly 8 bytes with the tag returns 0 and leaves the gain as it was.
  VstInt32 setChunk(void* data, VstInt32 size, bool) override {
    Trace("effSetChunk");
    if (size != 8 || std::memcmp(data, kChunkTag, 4) != 0) return 0;
    float g;
    std::memcpy(&g, static_cast<char*>(data) + 4, 4);
    // Written as a negation so that a NaN, which fails both comparisons, is turned down as well.
    if (!(g >= 0 && g <= 1)) return 0;
    core_.gainNormalized = g;
    return 1;
  }
  bool getEffectName(char* name) override { return std::strcpy(name, "QxTestSynth2"), true; }
  bool getVendorString(char* text) override { return std::strcpy(text, "qx project tests"), true; }
  bool getProductString(char* text) override { return std::strcpy(text, "QxTestSynth2"), true; }
  VstInt32 getVendorVersion() override { return 1000; }
  VstPlugCategory getPlugCategory() override { return kPlugCategEffect; }
  // Answers 1 for the three listed strings and -1 for any other text.
  VstInt32 zodIz(char* text) override {
    const std::string t = text;
    return t == "receiveVstEvents" || t == "receiveVstMidiEvent" || t == "receiveVstTimeInfo" ? 1 : -1;
  }
  // Null entries and non-MIDI events are skipped. MIDI events are copied into pending_, to be
  // applied sample-accurately in the next processReplacing.
  VstInt32 processEvents(VstEvents* events) override {
    if (!resumed_) Violation("events while suspended");
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
      const VstEvent* e = events->events[i];
      if (!e || e->type != kVstMidiType) continue;
      pending_.push_back(*reinterpret_cast<const VstMidiEvent*>(e));
    }
    return 1;
  }
  void processReplacing(float** inputs, float** outputs, VstInt32 frames) override {
    if (!resumed_) Violation("process while suspended");
    // Runs only on the first block of this instance, so the trace line and the transport check
    // appear once.
    if (!tracedProcess_) {
      Trace("processReplacing");
      tracedProcess_ = true;
      // The host's transport must be there on the first block.
      VstTimeInfo* t = getTimeInfo(kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid);
      if (!t || !(t->flags & kVstTempoValid) || !(t->flags & kVstTimeSigValid) || t->tempo <= 0)
        Violation("no time info");
      else
        qxtest::TraceTransport(t->tempo, t->flags & kVstTransportPlaying, t->timeSigNumerator, t->timeSigDenominator);
    }
    // Renders up to each event's offset before applying it. Offsets earlier than pos render
    // nothing, and offsets past the block are clamped to frames. For example, with 64 frames and
    // events at 10 then 5, the loop renders 0..10, the second event adds nothing, and the tail
    // renders 10..64.
    int pos = 0;
    for (const VstMidiEvent& m : pending_) {
      const int at = std::min(std::max(m.deltaFrames, pos), frames);
      core_.render(inputs, 2, outputs, 2, pos, at);
      pos = at;
      // The channel nibble is dropped. A note-on with velocity 0 ends up in noteOff through
      // SynthCore. Controller 7 sets the gain directly, so a value of 127 gives normalized 1.
      const int kind = m.midiData[0] & 0xF0;
      if (kind == 0x90) core_.noteOn(m.midiData[1], m.midiData[2] / 127.f);
      if (kind == 0x80) core_.noteOff(m.midiData[1]);
      if (kind == 0xB0 && m.midiData[1] == 7) core_.gainNormalized = m.midiData[2] / 127.f;
    }
    // Events apply only to the block they arrived for.
    pending_.clear();
    core_.render(inputs, 2, outputs, 2, pos, frames);
  }

 private:
  qxtest::SynthCore core_;
  std::vector<VstMidiEvent> pending_;
  std::vector<char> chunk_;
  bool resumed_ = false;
  bool tracedProcess_ = false;
};

AEffect* CreateEffect(audioMasterCallback master) {
  Trace("VSTPluginMain");
  // A null callback, or a host that reports version 0, gets no effect. The module test checks this
  // with a host that answers 0. Each call that passes creates a new instance.
  if (!master || master(nullptr, audioMasterVersion, 0, 0, nullptr, 0) == 0) return nullptr;
  return (new TestSynth2(master))->getAeffect();
}

}  // namespace

// The module test looks up this build's entry under both VSTPluginMain and main.
VST2_EXPORT_ENTRY_POINTS(CreateEffect)
