// The VST2 side of the host: entry call, dispatcher opcodes in the order Linux hosts use them,
// the host callback, state as .fxb/.fxp records, and the editor's picture on a headless host
// window or in qxhost's X11 window.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "contain.h"
#include "host/preset_file_layout.h"
#include "platform/vst2/aeffect.h"
#include "platform/vst2/editor_pixels.h"
#include "plugin.h"
#include "x11_editor.h"

namespace qxhost {
namespace {

class Vst2Plugin;
// Set only around an entry call, so callbacks the plug-in makes before resvd1 points at its host
// still find it. Being thread_local, a callback on another thread during that window finds no
// host.
thread_local Vst2Plugin* t_loading = nullptr;  // the host of an effect still inside its entry call

// The program and bank file layout is the one the preset file components use.
namespace pf = preset_file;
using pf::ReadBe32;

// Helpers for the big-endian fields of .fxp and .fxb records. A float travels as its raw 32 bits,
// so 1.0f is written as the bytes 3F 80 00 00.
void PutBe32(std::vector<uint8_t>& b, uint32_t v) { pf::AppendBe32(b, v); }
uint32_t GetBe32(const uint8_t* p) { return ReadBe32(p); }
void PutBeFloat(std::vector<uint8_t>& b, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutBe32(b, u);
}
float GetBeFloat(const uint8_t* p) {
  const uint32_t u = GetBe32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Dispatcher opcodes by number, for the crash line.
const char* const kOpcodeNames[] = {
    "effOpen", "effClose", "effSetProgram", "effGetProgram", "effSetProgramName", "effGetProgramName",
    "effGetParamLabel", "effGetParamDisplay", "effGetParamName", "effGetVu", "effSetSampleRate", "effSetBlockSize",
    "effMainsChanged", "effEditGetRect", "effEditOpen", "effEditClose", "effEditDraw", "effEditMouse", "effEditKey",
    "effEditIdle", "effEditTop", "effEditSleep", "effIdentify", "effGetChunk", "effSetChunk", "effProcessEvents",
    "effCanBeAutomated", "effString2Parameter", "effGetNumProgramCategories", "effGetProgramNameIndexed",
    "effCopyProgram", "effConnectInput", "effConnectOutput", "effGetInputProperties", "effGetOutputProperties",
    "effGetPlugCategory", "effGetCurrentPosition", "effGetDestinationBuffer", "effOfflineNotify",
    "effOfflinePrepare", "effOfflineRun", "effProcessVarIo", "effSetSpeakerArrangement",
    "effSetBlockSizeAndSampleRate", "effSetBypass", "effGetEffectName", "effGetErrorText", "effGetVendorString",
    "effGetProductString", "effGetVendorVersion", "effVendorSpecific", "effCanDo", "effGetTailSize", "effIdle",
    "effGetIcon", "effSetViewPosition", "effGetParameterProperties", "effKeysRequired", "effGetVstVersion",
    "effEditKeyDown", "effEditKeyUp", "effSetEditKnobMode", "effGetMidiProgramName", "effGetCurrentMidiProgram",
    "effGetMidiProgramCategory", "effHasMidiProgramsChanged", "effGetMidiKeyName", "effBeginSetProgram",
    "effEndSetProgram", "effGetSpeakerArrangement", "effShellGetNextPlugin", "effStartProcess", "effStopProcess",
    "effSetTotalSampleToProcess", "effSetPanLaw", "effBeginLoadBank", "effBeginLoadProgram",
    "effSetProcessPrecision", "effGetNumMidiInputChannels", "effGetNumMidiOutputChannels",
};
// Keeps the table in step with the opcode numbering: a missing or extra name fails the build.
static_assert(sizeof kOpcodeNames / sizeof kOpcodeNames[0] == effGetNumMidiOutputChannels + 1);

// Opcodes outside the table, negative ones included, get a generic name instead of indexing past
// the table.
const char* OpcodeName(VstInt32 opcode) {
  return opcode >= 0 && opcode <= effGetNumMidiOutputChannels ? kOpcodeNames[opcode] : "the dispatcher";
}

// Channel counts are int32 in the ABI, with no smaller bound; the host takes as many as a WAV file
// can carry.
constexpr VstInt32 kMaxChannels = 65535;

// Reads four characters from the most significant byte down and shows non-printable bytes as '?'.
// For example, 0x41424344 gives "ABCD", and a zero byte shows as '?'.
std::string FourCC(VstInt32 id) {
  std::string s;
  for (int i = 3; i >= 0; --i) {
    const char c = char(id >> (8 * i));
    s.push_back(c >= 32 && c < 127 ? c : '?');
  }
  return s;
}

// Owns the library handle and the effect record the entry call returns, and answers the plug-in's
// host callbacks through callback().
class Vst2Plugin : public Plugin {
 public:
  explicit Vst2Plugin(void* handle) : handle_(handle) {}
  ~Vst2Plugin() override;

  bool open(const std::string& path, std::string& error);
  void printInfo(std::ostream& out) override;
  int inputChannels() const override { return effect_->numInputs; }
  int outputChannels() const override { return effect_->numOutputs; }
  bool setParameter(const std::string& name, double value, std::string& error) override;
  bool loadState(const std::vector<uint8_t>& bytes, std::string& error) override;
  bool saveState(std::vector<uint8_t>& bytes, std::string& error) override;
  bool start(const ProcessConfig& config, std::string& error) override;
  bool process(float** inputs, float** outputs, int frames, const std::vector<MidiEvent>& events,
               const Transport& transport, std::string& error) override;
  void stop() override;
  void setMidiOutput(std::vector<MidiEvent>* out) override { midiOut_ = out; }
  int check(std::ostream& out) override;
  bool editorPicture(const EditorRequest& request, EditorPicture& picture, std::string& error) override;

  VstIntPtr callback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

 private:
  // Every dispatcher call goes through here, so a crash inside the plug-in is reported with the
  // opcode's name.
  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
    return QX_PLUGIN_CALL(OpcodeName(opcode), effect_->dispatcher(effect_, opcode, index, value, ptr, opt));
  }
  // An effect without a getParameter function reads as 0 for every parameter, and saveState then
  // writes those zeros.
  float getParameter(VstInt32 index) {
    return effect_->getParameter ? QX_PLUGIN_CALL("getParameter", effect_->getParameter(effect_, index)) : 0.f;
  }
  std::string text(VstInt32 opcode, VstInt32 index = 0);
  bool loadProgram(const uint8_t* p, size_t size, bool inBank, std::string& error);
  bool checkCycles(std::string& why);
  bool checkMains(std::string& why);
  bool checkProcessing(std::string& why);
  bool checkState(std::string& why);
  bool checkNames(std::string& why);

  // The library handle. The destructor closes it after the effect, because the effect's code lives
  // in it.
  void* handle_;
  AEffect* effect_ = nullptr;
  // True once effOpen was sent, so the destructor sends effClose only to an effect that was
  // opened.
  bool opened_ = false;
  // True between start() and stop(); stop() does nothing unless it is set.
  bool resumed_ = false;
  ProcessConfig config_;
  // Rebuilt at the start of each process() call. audioMasterGetTime answers a pointer to it.
  VstTimeInfo time_{};
  // These hold the event list given to effProcessEvents. As members, their memory stays valid
  // through the whole process() call.
  std::vector<uint8_t> eventBlock_;
  std::vector<VstMidiEvent> midi_;
  // One buffer of blockSize frames per channel, made in start(); process() copies audio through
  // them.
  std::vector<std::vector<float>> scratchIn_, scratchOut_;
  // Not owned. When null, MIDI the plug-in sends is dropped.
  std::vector<MidiEvent>* midiOut_ = nullptr;
  // While the editor shows in qxhost's X11 window: sizeWindow resizes it.
  std::function<void(int, int)> resizeWindow_;
  // Edits the plug-in sent through audioMasterAutomate while its editor was open in the X11
  // window (its own UI thread may send them).
  std::atomic<bool> recordEdits_{false};
  std::mutex editLock_;
  std::vector<std::pair<VstInt32, float>> edits_;
};

// A callback from an effect whose resvd1 holds its host goes to that host. Before open() sets
// resvd1, it goes to the host in t_loading. With neither, it answers 0, except the version query,
// which is answered without a host.
VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  Vst2Plugin* host = effect && effect->resvd1 ? reinterpret_cast<Vst2Plugin*>(effect->resvd1) : t_loading;
  if (opcode == audioMasterVersion) return kVstVersion;  // asked before any effect exists
  return host ? host->callback(opcode, index, value, ptr, opt) : 0;
}

// Answers the plug-in's questions from the current config and time info; unknown opcodes answer 0.
VstIntPtr Vst2Plugin::callback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case audioMasterAutomate:
      if (recordEdits_) {
        std::lock_guard<std::mutex> lock(editLock_);
        // At most 65536 edits are kept per editor session. Later ones are dropped but still
        // acknowledged with 1.
        if (edits_.size() < 65536) edits_.emplace_back(index, opt);
      }
      return 1;
    case audioMasterCurrentId: return effect_ ? effect_->uniqueID : 0;
    // The plug-in reads the fields process() filled for the current block.
    case audioMasterGetTime: return reinterpret_cast<VstIntPtr>(&time_);
    case audioMasterProcessEvents: {
      // MIDI from the plug-in is kept when a list is given, else dropped.
      const auto* block = static_cast<const VstEvents*>(ptr);
      if (!midiOut_ || !block) return 1;
      VstEvent* const* list = block->events;
      // Null and non-MIDI entries are skipped, and at most 65536 entries are read. Frames stay
      // offsets within the block, as the plug-in gave them.
      for (VstInt32 i = 0; i < block->numEvents && i < 65536; ++i) {
        const VstEvent* e = list[i];
        if (!e || e->type != kVstMidiType) continue;
        const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
        MidiEvent out;
        out.frame = m->deltaFrames;
        for (int k = 0; k < 3; ++k) out.data[k] = static_cast<uint8_t>(m->midiData[k]);
        midiOut_->push_back(out);
      }
      return 1;
    }
    case audioMasterIOChanged: return 0;
    case audioMasterSizeWindow:
      if (!resizeWindow_) return 0;
      // The index is the width and the value the height. The height is clamped to 0..2^20 before
      // it narrows to int.
      resizeWindow_(index, static_cast<int>(std::clamp<VstIntPtr>(value, 0, 1 << 20)));
      return 1;
    // Truncated to a whole number: 44100.5 is answered as 44100.
    case audioMasterGetSampleRate: return static_cast<VstIntPtr>(config_.sampleRate);
    case audioMasterGetBlockSize: return config_.blockSize;
    case audioMasterGetCurrentProcessLevel:
      return config_.offline ? kVstProcessLevelOffline : kVstProcessLevelRealtime;
    case audioMasterGetAutomationState: return kVstAutomationOff;
    case audioMasterGetVendorString:
      // A null buffer answers 0 and nothing is written.
      if (ptr) std::strcpy(static_cast<char*>(ptr), "qx project");
      return ptr ? 1 : 0;
    case audioMasterGetProductString:
      if (ptr) std::strcpy(static_cast<char*>(ptr), "qxhost");
      return ptr ? 1 : 0;
    case audioMasterGetVendorVersion: return 1000;
    // Answers 1 only for the exact strings listed; any other request, or a null one, answers 0.
    case audioMasterCanDo: {
      if (!ptr) return 0;
      const std::string what = static_cast<const char*>(ptr);
      for (const char* yes : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstEvents",
                              "receiveVstMidiEvent", "startStopProcess"})
        if (what == yes) return 1;
      return 0;
    }
    case audioMasterGetLanguage: return 1;
    case audioMasterUpdateDisplay: return 1;
    case audioMasterBeginEdit:
    case audioMasterEndEdit: return 1;
    case audioMasterWantMidi: return 1;
    case audioMasterIdle: return 0;
    default: return 0;
  }
}

// Processing stops (mains off) before effClose. The library is closed last because the effect's
// code lives in it.
Vst2Plugin::~Vst2Plugin() {
  if (effect_) {
    stop();
    if (opened_) dispatch(effClose);
    effect_ = nullptr;
  }
  if (handle_) QX_PLUGIN_CALL("dlclose", dlclose(handle_));
}

bool Vst2Plugin::open(const std::string& path, std::string& error) {
  // VSTPluginMain is preferred, with main as the fallback name.
  auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(handle_, "VSTPluginMain"));
  if (!entry) entry = reinterpret_cast<VstPluginMainProc>(dlsym(handle_, "main"));
  if (!entry) {
    error = path + " is not a VST2 plug-in (no VSTPluginMain or main)";
    return false;
  }
  // Looked up again only to name the entry in a crash line.
  const char* entryName = dlsym(handle_, "VSTPluginMain") ? "VSTPluginMain" : "main";
  // The plug-in may call the host inside its entry call, before it returns the effect; t_loading
  // routes those calls to this host.
  t_loading = this;
  effect_ = QX_PLUGIN_CALL(entryName, entry(HostCallback));
  t_loading = nullptr;
  if (!effect_) {
    error = path + ": the plug-in refused to create an effect";
    return false;
  }
  // A record without the effect magic is dropped unused, so the destructor neither stops nor
  // closes it.
  if (effect_->magic != kEffectMagic) {
    effect_ = nullptr;  // not an effect record: nothing may be called on it
    error = path + ": the entry point returned no VST effect (bad magic)";
    return false;
  }
  if (!effect_->dispatcher) {
    effect_ = nullptr;
    error = path + ": the entry point returned an effect without a dispatcher";
    return false;
  }
  // Set before effOpen, so every later callback, from any thread, finds this host through the
  // effect.
  effect_->resvd1 = reinterpret_cast<VstIntPtr>(this);
  dispatch(effOpen);
  opened_ = true;
  // Checked after effOpen, so an effect refused here is still closed by the destructor.
  if (effect_->numInputs < 0 || effect_->numOutputs < 0 || effect_->numInputs > kMaxChannels ||
      effect_->numOutputs > kMaxChannels) {
    error = path + ": implausible channel counts (" + std::to_string(effect_->numInputs) + " in, " +
            std::to_string(effect_->numOutputs) + " out)";
    return false;
  }
  return true;
}

// The plug-in writes into a zeroed 256-byte buffer. The last byte is forced to zero, so a string
// without its terminator is cut at 255 characters.
std::string Vst2Plugin::text(VstInt32 opcode, VstInt32 index) {
  char buf[256] = {};
  dispatch(opcode, index, 0, buf);
  buf[sizeof buf - 1] = 0;
  return buf;
}

void Vst2Plugin::printInfo(std::ostream& out) {
  out << "format: VST2\n";
  out << "effect: \"" << text(effGetEffectName) << "\" vendor \"" << text(effGetVendorString) << "\" product \""
      << text(effGetProductString) << "\" vendor version " << dispatch(effGetVendorVersion) << "\n";
  out << "unique id: '" << FourCC(effect_->uniqueID) << "' version " << effect_->version << " vst version "
      << dispatch(effGetVstVersion) << " category " << dispatch(effGetPlugCategory) << "\n";
  out << "flags: " << effect_->flags << ((effect_->flags & effFlagsHasEditor) ? " editor" : "")
      << ((effect_->flags & effFlagsCanReplacing) ? " replacing" : "")
      << ((effect_->flags & effFlagsProgramChunks) ? " chunks" : "")
      << ((effect_->flags & effFlagsIsSynth) ? " synth" : "")
      << ((effect_->flags & effFlagsCanDoubleReplacing) ? " double" : "") << "\n";
  out << "inputs: " << effect_->numInputs << " outputs: " << effect_->numOutputs << " latency: "
      << effect_->initialDelay << "\n";
  // dir 0 lists inputs and dir 1 outputs. A pin whose properties call does not answer 1 is left
  // out.
  for (int dir = 0; dir < 2; ++dir) {
    const VstInt32 count = dir == 0 ? effect_->numInputs : effect_->numOutputs;
    for (VstInt32 i = 0; i < count; ++i) {
      VstPinProperties pin{};
      if (dispatch(dir == 0 ? effGetInputProperties : effGetOutputProperties, i, 0, &pin) != 1) continue;
      pin.label[sizeof pin.label - 1] = 0;
      out << "  " << (dir == 0 ? "input " : "output ") << i << ": \"" << pin.label << "\""
          << ((pin.flags & kVstPinIsActive) ? " active" : "") << ((pin.flags & kVstPinIsStereo) ? " stereo" : "")
          << "\n";
    }
  }
  out << "can do:";
  for (const char* what : {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
                           "receiveVstTimeInfo", "offline", "midiProgramNames", "bypass"}) {
    // Each request is copied into a writable buffer, because the dispatcher takes a non-const
    // pointer.
    char text[64];
    std::strncpy(text, what, sizeof text - 1);
    text[sizeof text - 1] = 0;
    if (dispatch(effCanDo, 0, 0, text) == 1) out << " " << what;
  }
  out << "\n";
  out << "programs: " << effect_->numPrograms << " current: \"" << text(effGetProgramName) << "\"\n";
  out << "parameters: " << effect_->numParams << "\n";
  for (VstInt32 i = 0; i < effect_->numParams; ++i)
    out << "  parameter " << i << ": \"" << text(effGetParamName, i) << "\" value " << effect_->getParameter(effect_, i)
        << " display \"" << text(effGetParamDisplay, i) << "\" label \"" << text(effGetParamLabel, i) << "\"\n";
}

// A name made only of digits is a parameter index, so "3" is parameter 3. Anything else, such as
// "3 dB" or "Gain", is matched against the parameter names, and the first equal one wins. The
// value reaches the plug-in as an unclamped float.
bool Vst2Plugin::setParameter(const std::string& name, double value, std::string& error) {
  char* end = nullptr;
  const long number = std::strtol(name.c_str(), &end, 10);
  VstInt32 index = -1;
  // strtol stopped at the end, so the whole name was a number. A negative number leaves an index
  // the range check refuses.
  if (!name.empty() && *end == 0) {
    index = static_cast<VstInt32>(number);
  } else {
    for (VstInt32 i = 0; i < effect_->numParams && index < 0; ++i)
      if (text(effGetParamName, i) == name) index = i;
  }
  if (index < 0 || index >= effect_->numParams) {
    error = "no parameter " + name;
    return false;
  }
  if (!effect_->setParameter) {
    error = "the plug-in has no setParameter function";
    return false;
  }
  QX_PLUGIN_CALL("setParameter", effect_->setParameter(effect_, index, static_cast<float>(value)));
  return true;
}

// With chunks, the whole bank goes out as a chunk bank record. Without them, the current program
// is written as a program record with one float per parameter.
bool Vst2Plugin::saveState(std::vector<uint8_t>& b, std::string& error) {
  b.clear();
  if (effect_->flags & effFlagsProgramChunks) {
    void* chunk = nullptr;
    const VstIntPtr size = dispatch(effGetChunk, 0, 0, &chunk);
    // Refuses a null chunk, a size of zero or less, or a size too large for the 32-bit size
    // fields.
    if (size <= 0 || !chunk || size > 0x7FFFFF00) {
      error = "the plug-in gave no state chunk";
      return false;
    }
    const auto* p = static_cast<const uint8_t*>(chunk);
    PutBe32(b, cMagic);
    // The byte count covers the record from the kind field on, so loadState adds kKindOffset back
    // to find the record's end.
    PutBe32(b, static_cast<uint32_t>(pf::kBankChunkOffset + size - pf::kKindOffset));
    PutBe32(b, chunkBankMagic);
    PutBe32(b, 2);
    PutBe32(b, effect_->uniqueID);
    PutBe32(b, effect_->version);
    PutBe32(b, effect_->numPrograms);
    PutBe32(b, static_cast<uint32_t>(dispatch(effGetProgram)));  // kBankCurrentProgramOffset
    // Zero-fills whatever lies between the current-program field and the chunk size field.
    b.resize(pf::kBankChunkSizeOffset, 0);
    PutBe32(b, static_cast<uint32_t>(size));
    b.insert(b.end(), p, p + size);
    return true;
  }
  // Without chunks: the current program as a parameter list.
  PutBe32(b, cMagic);
  // Follows the same byte-count rule as the bank: the header from the kind field, the name, and
  // four bytes per parameter.
  PutBe32(b, static_cast<uint32_t>(pf::kProgramValuesOffset + 4 * effect_->numParams - pf::kKindOffset));
  PutBe32(b, fMagic);
  PutBe32(b, 1);
  PutBe32(b, effect_->uniqueID);
  PutBe32(b, effect_->version);
  PutBe32(b, effect_->numParams);
  // The name is cut to one byte less than its field, which leaves a terminating zero.
  char name[pf::kProgramNameSize] = {};
  std::strncpy(name, text(effGetProgramName).c_str(), pf::kProgramNameSize - 1);
  b.insert(b.end(), name, name + pf::kProgramNameSize);
  for (VstInt32 i = 0; i < effect_->numParams; ++i) PutBeFloat(b, getParameter(i));
  return true;
}

// Loads one program record at p. inBank means the caller is loading a bank and has already
// selected the program slot with effSetProgram.
bool Vst2Plugin::loadProgram(const uint8_t* p, size_t size, bool inBank, std::string& error) {
  // The size check comes first, so the reads of id, count and name below stay within the record.
  if (size < pf::kProgramValuesOffset || GetBe32(p + pf::kMagicOffset) != uint32_t(cMagic)) {
    error = "damaged program record";
    return false;
  }
  const uint32_t magic = GetBe32(p + pf::kKindOffset);
  if (static_cast<VstInt32>(GetBe32(p + pf::kPluginIdOffset)) != effect_->uniqueID) {
    error = "the state belongs to another plug-in (unique id '" + FourCC(GetBe32(p + pf::kPluginIdOffset)) + "')";
    return false;
  }
  const uint32_t numParams = GetBe32(p + pf::kCountOffset);
  // One byte larger than the field, so a name that fills its field still ends in a zero.
  char name[pf::kProgramNameSize + 1] = {};
  std::memcpy(name, p + pf::kProgramNameOffset, pf::kProgramNameSize);
  if (magic == uint32_t(fMagic)) {
    // Divides instead of multiplying, so a huge count cannot overflow. A record of
    // kProgramValuesOffset + 8 bytes holds at most 2 values.
    if (numParams > (size - pf::kProgramValuesOffset) / 4) {
      error = "the program record is truncated";
      return false;
    }
    // A lone program is bracketed by begin and end set-program calls; inside a bank they are left
    // out.
    if (!inBank) dispatch(effBeginSetProgram);
    dispatch(effSetProgramName, 0, 0, name);
    // Values beyond the effect's own parameter count are ignored. None are set when the effect has
    // no setParameter function.
    for (uint32_t i = 0; i < numParams && i < uint32_t(effect_->numParams) && effect_->setParameter; ++i)
      QX_PLUGIN_CALL("setParameter", effect_->setParameter(effect_, static_cast<VstInt32>(i), GetBeFloat(p + pf::kProgramValuesOffset + 4 * i)));
    if (!inBank) dispatch(effEndSetProgram);
    return true;
  }
  if (magic == uint32_t(chunkPresetMagic)) {
    // The size is tested before the subtraction, so the subtraction cannot wrap below zero.
    if (size < pf::kProgramChunkOffset || GetBe32(p + pf::kProgramChunkSizeOffset) > size - pf::kProgramChunkOffset) {
      error = "the program chunk is truncated";
      return false;
    }
    const uint32_t n = GetBe32(p + pf::kProgramChunkSizeOffset);
    VstPatchChunkInfo info{1, effect_->uniqueID, effect_->version, effect_->numParams, {}};
    // Only -1 counts as a refusal; any other answer, 0 included, goes on to load the chunk.
    if (dispatch(effBeginLoadProgram, 0, 0, &info) == -1) {
      error = "the plug-in refused the program";
      return false;
    }
    // Index 1 marks the chunk as a single program; the bank path passes 0.
    dispatch(effSetChunk, 1, n, const_cast<uint8_t*>(p + pf::kProgramChunkOffset));
    return true;
  }
  error = "unknown program record type '" + FourCC(magic) + "'";
  return false;
}

// Program records go to loadProgram. A bank is either one chunk or a run of program records, each
// loaded into its own slot.
bool Vst2Plugin::loadState(const std::vector<uint8_t>& bytes, std::string& error) {
  const uint8_t* p = bytes.data();
  const size_t size = bytes.size();
  if (size < pf::kCommonHeaderSize || GetBe32(p + pf::kMagicOffset) != uint32_t(cMagic)) {
    error = "not a VST2 preset file (.fxp or .fxb)";
    return false;
  }
  const uint32_t magic = GetBe32(p + pf::kKindOffset);
  if (magic == uint32_t(fMagic) || magic == uint32_t(chunkPresetMagic)) return loadProgram(p, size, false, error);
  if (magic != uint32_t(bankMagic) && magic != uint32_t(chunkBankMagic)) {
    error = "unknown preset file type '" + FourCC(magic) + "'";
    return false;
  }
  if (size < pf::kBankProgramsOffset) {
    error = "the bank file is truncated";
    return false;
  }
  if (static_cast<VstInt32>(GetBe32(p + pf::kPluginIdOffset)) != effect_->uniqueID) {
    error = "the state belongs to another plug-in (unique id '" + FourCC(GetBe32(p + pf::kPluginIdOffset)) + "')";
    return false;
  }
  const uint32_t programs = GetBe32(p + pf::kCountOffset);
  // Only a bank of format version 2 or later carries a current program; older banks select program
  // 0.
  const uint32_t current = GetBe32(p + pf::kFormatVersionOffset) >= 2 ? GetBe32(p + pf::kBankCurrentProgramOffset) : 0;
  if (magic == uint32_t(chunkBankMagic)) {
    if (size < pf::kBankChunkOffset || GetBe32(p + pf::kBankChunkSizeOffset) > size - pf::kBankChunkOffset) {
      error = "the bank chunk is truncated";
      return false;
    }
    const uint32_t n = GetBe32(p + pf::kBankChunkSizeOffset);
    VstPatchChunkInfo info{1, effect_->uniqueID, effect_->version, static_cast<VstInt32>(programs), {}};
    if (dispatch(effBeginLoadBank, 0, 0, &info) == -1) {
      error = "the plug-in refused the bank";
      return false;
    }
    dispatch(effSetChunk, 0, n, const_cast<uint8_t*>(p + pf::kBankChunkOffset));
    return true;
  }
  // Program records follow one another, and each record's byte count plus kKindOffset gives its
  // length.
  size_t at = pf::kBankProgramsOffset;
  for (uint32_t i = 0; i < programs; ++i) {
    // Checked for every record, so the byte-count field below is read inside the file.
    if (at + pf::kProgramValuesOffset > size) {
      error = "the bank file is truncated";
      return false;
    }
    const size_t recordSize = size_t(GetBe32(p + at + pf::kByteCountOffset)) + pf::kKindOffset;
    // Here at is never past size, so the subtraction cannot wrap.
    if (recordSize > size - at) {
      error = "the bank file is truncated";
      return false;
    }
    // Records beyond the effect's program count are stepped over without loading.
    if (i < uint32_t(effect_->numPrograms)) {
      dispatch(effSetProgram, 0, i);
      if (!loadProgram(p + at, recordSize, true, error)) return false;
    }
    at += recordSize;
  }
  // Loading moved the current program through each slot in turn. This line selects the program the
  // bank saved, if the effect has it.
  if (current < uint32_t(effect_->numPrograms)) dispatch(effSetProgram, 0, current);
  return true;
}

// Sends precision, sample rate and block size before mains on and effStartProcess. The scratch
// buffers sized here cap the frames that process() accepts.
bool Vst2Plugin::start(const ProcessConfig& config, std::string& error) {
  config_ = config;
  // The effect needs either a replacing function its flags announce, or the accumulating process
  // function.
  if (!((effect_->flags & effFlagsCanReplacing) && effect_->processReplacing) && !effect_->process) {
    error = "the plug-in has no process function";
    return false;
  }
  scratchIn_.assign(effect_->numInputs, std::vector<float>(config.blockSize, 0.f));
  scratchOut_.assign(effect_->numOutputs, std::vector<float>(config.blockSize, 0.f));
  dispatch(effSetProcessPrecision, 0, kVstProcessPrecision32);
  dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(config.sampleRate));
  dispatch(effSetBlockSize, 0, config.blockSize);
  dispatch(effMainsChanged, 0, 1);
  dispatch(effStartProcess);
  resumed_ = true;
  return true;
}

bool Vst2Plugin::process(float** inputs, float** outputs, int frames, const std::vector<MidiEvent>& events,
                         const Transport& t, std::string& error) {
  // The scratch buffers hold only blockSize frames.
  if (frames > config_.blockSize) {
    error = "block larger than the maximum block size";
    return false;
  }
  // For example, sample 88200 at 44100 Hz and 120 BPM is 2 seconds, or 4 quarter notes. In 4/4 a
  // bar is 4 quarters, so the bar starts at 4; in 3/8, with bars of 1.5, it starts at 3.
  const double ppq = QuarterNotes(t.samplePosition, config_.sampleRate, t.tempo);
  time_ = VstTimeInfo{};
  time_.samplePos = double(t.samplePosition);
  time_.sampleRate = config_.sampleRate;
  time_.ppqPos = ppq;
  time_.tempo = t.tempo;
  time_.barStartPos = BarStart(ppq, t.timeSigNumerator, t.timeSigDenominator);
  time_.timeSigNumerator = t.timeSigNumerator;
  time_.timeSigDenominator = t.timeSigDenominator;
  time_.flags = (t.changed ? kVstTransportChanged : 0) | (t.playing ? kVstTransportPlaying : 0) | kVstPpqPosValid |
                kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
  if (!events.empty()) {
    midi_.assign(events.size(), VstMidiEvent{});
    // Room for the list header plus one pointer per event; the events themselves live in midi_.
    eventBlock_.assign(sizeof(VstEvents) + events.size() * sizeof(VstEvent*), 0);
    auto* block = reinterpret_cast<VstEvents*>(eventBlock_.data());
    block->numEvents = static_cast<VstInt32>(events.size());
    for (size_t i = 0; i < events.size(); ++i) {
      VstMidiEvent& m = midi_[i];
      m.type = kVstMidiType;
      m.byteSize = sizeof(VstMidiEvent);
      // Frames are the offsets within this block that the caller worked out, narrowed to 32 bits.
      m.deltaFrames = static_cast<VstInt32>(events[i].frame);
      m.flags = kVstMidiEventIsRealtime;
      for (int k = 0; k < 3; ++k) m.midiData[k] = static_cast<char>(events[i].data[k]);
      block->events[i] = reinterpret_cast<VstEvent*>(&m);
    }
    // Events go out before the audio call, so they apply to this block.
    dispatch(effProcessEvents, 0, 0, block);
  }
  // The plug-in works only on the scratch buffers. Null caller inputs become silence, and the
  // caller's own buffers are never handed over.
  std::vector<float*> in(effect_->numInputs), out(effect_->numOutputs);
  for (VstInt32 c = 0; c < effect_->numInputs; ++c) {
    in[c] = scratchIn_[c].data();
    if (inputs && inputs[c])
      std::memcpy(in[c], inputs[c], sizeof(float) * frames);
    else
      std::memset(in[c], 0, sizeof(float) * frames);
  }
  for (VstInt32 c = 0; c < effect_->numOutputs; ++c) {
    out[c] = scratchOut_[c].data();
    std::memset(out[c], 0, sizeof(float) * frames);
  }
  // Outputs were cleared above, so the accumulating process function starts from silence.
  if ((effect_->flags & effFlagsCanReplacing) && effect_->processReplacing)
    QX_PLUGIN_CALL("processReplacing", effect_->processReplacing(effect_, in.data(), out.data(), frames));
  else  // accumulates onto the cleared outputs
    QX_PLUGIN_CALL("process", effect_->process(effect_, in.data(), out.data(), frames));
  // Only non-null caller outputs receive the result. The result stays in scratchOut_, where
  // checkProcessing reads it.
  for (VstInt32 c = 0; c < effect_->numOutputs; ++c)
    if (outputs && outputs[c]) std::memcpy(outputs[c], out[c], sizeof(float) * frames);
  return true;
}

// The reverse of start(): effStopProcess, then mains off.
void Vst2Plugin::stop() {
  if (!resumed_) return;
  dispatch(effStopProcess);
  dispatch(effMainsChanged, 0, 0);
  resumed_ = false;
}

// ---- the host contract ---------------------------------------------------------------------

int Vst2Plugin::check(std::ostream& out) {
  // The checks run in this order on the live instance. checkMains starts processing if needed, and
  // checkProcessing leaves it started with a block size of 8192.
  return RunChecks(out, {
      {"three more instances made and closed", [this](std::string& why) { return checkCycles(why); }},
      {"mains off and on three times", [this](std::string& why) { return checkMains(why); }},
      {"processing: blocks of 0 to 8192 frames, null event lists",
       [this](std::string& why) { return checkProcessing(why); }},
      {"the state saved loads back and saves the same", [this](std::string& why) { return checkState(why); }},
      {"names within their limits", [this](std::string& why) { return checkNames(why); }},
  });
}

// Makes three more effects from the same entry and opens and closes each one. Each must report the
// same counts as this instance.
bool Vst2Plugin::checkCycles(std::string& why) {
  auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(handle_, "VSTPluginMain"));
  if (!entry) entry = reinterpret_cast<VstPluginMainProc>(dlsym(handle_, "main"));
  for (int round = 0; round < 3; ++round) {
    t_loading = this;
    AEffect* other = QX_PLUGIN_CALL("VSTPluginMain", entry(HostCallback));
    t_loading = nullptr;
    if (!other || other->magic != kEffectMagic) return why = "round " + std::to_string(round + 1) + " made no effect", false;
    if (other->numInputs != effect_->numInputs || other->numOutputs != effect_->numOutputs ||
        other->numParams != effect_->numParams || other->numPrograms != effect_->numPrograms)
      return why = "round " + std::to_string(round + 1) + " made an effect with other counts", false;
    // Their callbacks reach this host and share its time info and configuration.
    other->resvd1 = reinterpret_cast<VstIntPtr>(this);
    QX_PLUGIN_CALL("effOpen", other->dispatcher(other, effOpen, 0, 0, nullptr, 0));
    QX_PLUGIN_CALL("effClose", other->dispatcher(other, effClose, 0, 0, nullptr, 0));
  }
  return true;
}

bool Vst2Plugin::checkMains(std::string& why) {
  // A copy, because start() assigns config_; before any start, config_ holds the ProcessConfig
  // defaults.
  ProcessConfig config = config_;
  if (!resumed_ && !start(config, why)) return false;
  for (int round = 0; round < 3; ++round) {
    dispatch(effMainsChanged, 0, 0);
    dispatch(effMainsChanged, 0, 1);
  }
  // One null channel pointer per channel: silence goes in and the output is discarded.
  std::vector<float*> none(static_cast<size_t>(std::max(effect_->numInputs, effect_->numOutputs)), nullptr);
  // One block of at most 64 frames after the toggles shows the effect still processes.
  return process(none.data(), none.data(), std::min(64, config_.blockSize), {}, Transport{}, why);
}

bool Vst2Plugin::checkProcessing(std::string& why) {
  // Restarted with an 8192-frame block so every size in the list fits.
  stop();
  ProcessConfig config = config_;
  config.blockSize = 8192;
  if (!start(config, why)) return false;
  Transport t;
  for (int frames : {0, 1, 63, 64, 512, 4095, 8192}) {
    // A null event list is sent before each block, and the plug-in must accept it.
    dispatch(effProcessEvents, 0, 0, nullptr);
    if (!process(nullptr, nullptr, frames, {}, t, why)) return false;
    // Only the first block reports a changed transport.
    t.changed = false;
    for (VstInt32 c = 0; c < effect_->numOutputs; ++c)
      for (int i = 0; i < frames; ++i)
        if (!std::isfinite(scratchOut_[static_cast<size_t>(c)][static_cast<size_t>(i)]))
          return why = "a block of " + std::to_string(frames) + " frames gave a sample that is not a number", false;
  }
  return true;
}

// Saves, loads the saved bytes, then saves again; the two records must match byte for byte.
bool Vst2Plugin::checkState(std::string& why) {
  std::vector<uint8_t> first, second;
  if (!saveState(first, why)) return false;
  if (!loadState(first, why)) return false;
  if (!saveState(second, why)) return false;
  if (first != second) return why = "the state saved after loading differs", false;
  return true;
}

// Each limit counts the terminating zero: a 31-character effect name passes the limit of 32, and a
// 32-character one fails.
bool Vst2Plugin::checkNames(std::string& why) {
  // Buffers filled with a mark: every text must end within its limit.
  auto within = [&](VstInt32 opcode, VstInt32 index, size_t limit, const char* what) {
    // The buffer is filled with 'x' and has a zero only at the start. A plug-in that writes no
    // terminator leaves n at 512, which fails every limit.
    char buffer[512];
    std::memset(buffer, 'x', sizeof buffer);
    buffer[0] = 0;
    dispatch(opcode, index, 0, buffer);
    const size_t n = strnlen(buffer, sizeof buffer);
    if (n >= limit) {
      why = std::string(what) + " " + std::to_string(index) + " has " + std::to_string(n) + " characters";
      return false;
    }
    return true;
  };
  if (!within(effGetEffectName, 0, 32, "the effect name") || !within(effGetVendorString, 0, 64, "the vendor") ||
      !within(effGetProductString, 0, 64, "the product") || !within(effGetProgramName, 0, 25, "the program name"))
    return false;
  // At most 1024 parameters and 1024 programs are examined.
  for (VstInt32 i = 0; i < effect_->numParams && i < 1024; ++i)
    if (!within(effGetParamName, i, 25, "the name of parameter") || !within(effGetParamLabel, i, 25, "the label of parameter") ||
        !within(effGetParamDisplay, i, 25, "the display of parameter"))
      return false;
  for (VstInt32 i = 0; i < effect_->numPrograms && i < 1024; ++i)
    if (!within(effGetProgramNameIndexed, i, 25, "the name of program")) return false;
  return true;
}

// The editor the way a Linux host shows it (size, open in the host's window, idle calls, close),
// in qxhost's X11 window (--x11: the window id to effEditOpen, the script by XTest) or in a host
// window that the plug-in's own vendor-specific call makes on its headless window layer, the
// picture then coming through the second vendor-specific call.
bool Vst2Plugin::editorPicture(const EditorRequest& request, EditorPicture& picture, std::string& error) {
  if (!(effect_->flags & effFlagsHasEditor)) {
    error = "the plug-in has no editor";
    return false;
  }
  // The plug-in answers with a pointer to its own rectangle. A zero answer, a null pointer, or an
  // empty width or height ends the call here.
  ERect* rect = nullptr;
  if (dispatch(effEditGetRect, 0, 0, &rect) == 0 || !rect || rect->right - rect->left <= 0 ||
      rect->bottom - rect->top <= 0) {
    error = "the plug-in's editor has a size of zero";
    return false;
  }
  if (request.x11) {
    // The plug-in's UI runs on the idle calls (and on a thread of its own, if it has one).
    X11EditorCalls calls;
    // These lambdas capture by reference and are used only while RunX11Editor runs.
    calls.open = [&](unsigned long window) {
      return dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(window))) != 0;
    };
    calls.idle = [&] { dispatch(effEditIdle); };
    // Leaves w and h unchanged when the plug-in gives no rectangle.
    calls.size = [&](int& w, int& h) {
      ERect* now = nullptr;
      if (dispatch(effEditGetRect, 0, 0, &now) == 0 || !now) return;
      w = now->right - now->left;
      h = now->bottom - now->top;
    };
    calls.close = [&] { dispatch(effEditClose); };
    // Hands over the member that audioMasterSizeWindow calls, so a resize request from the plug-in
    // can reach the window.
    calls.resizer = &resizeWindow_;
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    // Edits are recorded only during the X11 run.
    recordEdits_ = true;
    const bool ok = RunX11Editor(width, height, calls, request, picture, error);
    recordEdits_ = false;
    // The lock holds off a late automate call from the plug-in's own thread while the list is
    // printed and cleared.
    std::lock_guard<std::mutex> lock(editLock_);
    // Edits are printed only after a successful run with an input script, but the list is cleared
    // in every case.
    if (ok && !request.events.empty())
      for (const auto& [index, v] : edits_) std::printf("editor: parameter %d set to %.6f\n", int(index), double(v));
    edits_.clear();
    return ok;
  }
  if (!request.events.empty()) {
    error = "the VST2 editor takes an input script in an X11 window only (--x11)";
    return false;
  }
  // Asks the plug-in itself for a headless host window; 0 means it cannot make one.
  const VstIntPtr window = dispatch(effVendorSpecific, kQxVendorEditor, kQxEditorHeadlessHost);
  if (!window) {
    error = "the plug-in's editor cannot be shown without a display";
    return false;
  }
  if (dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) == 0) {
    error = "the plug-in's editor could not be opened";
    return false;
  }
  // The plug-in's UI runs on the idle calls: as many as fit in the time asked, at least one.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(request.waitMs, 0));
  for (;;) {
    dispatch(effEditIdle);
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool ok = false;
  // The first call, with no buffer, only asks for the size.
  QxEditorPixels size{nullptr, 0, 0, 0};
  dispatch(effVendorSpecific, kQxVendorEditor, kQxEditorPixels, &size);
  // Pictures above 2^26 pixels are refused before anything is allocated.
  if (size.width > 0 && size.height > 0 && int64_t(size.width) * size.height <= (int64_t(1) << 26)) {
    picture.width = size.width;
    picture.height = size.height;
    picture.pixels.assign(size_t(size.width) * size.height, 0);
    // The second call passes a buffer and its capacity in pixels. It must answer 1 and report the
    // same size, so a picture whose size changed between the two calls is not taken.
    QxEditorPixels copy{picture.pixels.data(), size.width * size.height, 0, 0};
    ok = dispatch(effVendorSpecific, kQxVendorEditor, kQxEditorPixels, &copy) == 1 && copy.width == size.width &&
         copy.height == size.height;
  }
  if (!ok) error = "the plug-in's editor showed no picture";
  // Reached on every path after the editor opened, a missing picture included.
  dispatch(effEditClose);
  return ok;
}

}  // namespace

// On failure the object is destroyed. Its destructor sends effClose if effOpen was sent, then
// closes the library handle.
std::unique_ptr<Plugin> OpenVst2(void* handle, const std::string& path, std::string& error) {
  auto plugin = std::make_unique<Vst2Plugin>(handle);
  if (!plugin->open(path, error)) return nullptr;
  return plugin;
}

}  // namespace qxhost
