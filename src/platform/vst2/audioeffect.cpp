/*
 * Bridges the C AEffect record to C++ objects. The constructor fills cEffect with static
 * trampolines and stores this in its object field, and each trampoline recovers the object from
 * that field and forwards the call. AudioEffect::dispatcher handles the base opcodes;
 * AudioEffectX::dispatcher handles the extended ones and passes anything else to the base. Calls
 * toward the host go through callHost, which returns 0 when no host callback was given.
 */
#include <cstring>

#include "platform/vst2/audioeffectx.h"

namespace {

// A null record or null object makes every trampoline do nothing or return 0.
AudioEffect* EffectOf(AEffect* e) { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }

VstIntPtr DispatchEffect(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  AudioEffect* effect = EffectOf(e);
  if (!effect) return 0;
  if (opcode == effClose) {
    // Dispatched first so close() runs on a live object. After the delete, the AEffect (a member
    // of the deleted object) must not be used again.
    effect->dispatcher(opcode, index, value, ptr, opt);
    delete effect;
    return 1;
  }
  return effect->dispatcher(opcode, index, value, ptr, opt);
}

void ProcessEffect(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
  if (AudioEffect* effect = EffectOf(e)) effect->process(inputs, outputs, frames);
}

void ProcessReplacingEffect(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
  if (AudioEffect* effect = EffectOf(e)) effect->processReplacing(inputs, outputs, frames);
}

void ProcessDoubleReplacingEffect(AEffect* e, double** inputs, double** outputs, VstInt32 frames) {
  if (AudioEffect* effect = EffectOf(e)) effect->processDoubleReplacing(inputs, outputs, frames);
}

void SetParameterEffect(AEffect* e, VstInt32 index, float value) {
  if (AudioEffect* effect = EffectOf(e)) effect->setParameter(index, value);
}

float GetParameterEffect(AEffect* e, VstInt32 index) {
  AudioEffect* effect = EffectOf(e);
  return effect ? effect->getParameter(index) : 0.f;
}

}  // namespace

// --- AudioEffect -----------------------------------------------------------------------------

AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : audioMaster(master), numPrograms(programs), numParams(params) {
  // Zeroing leaves flags, reserved fields, delays and future at 0 unless set below.
  std::memset(&cEffect, 0, sizeof cEffect);
  cEffect.magic = kEffectMagic;
  cEffect.dispatcher = DispatchEffect;
  cEffect.process = ProcessEffect;
  cEffect.setParameter = SetParameterEffect;
  cEffect.getParameter = GetParameterEffect;
  // Counts below 1 are raised to 1 in the record only; the numPrograms and numParams members keep
  // the passed values. Example: programs 0 gives the host 1.
  cEffect.numPrograms = programs > 0 ? programs : 1;
  cEffect.numParams = params > 0 ? params : 1;
  cEffect.numInputs = kKitDefaultInputs;
  cEffect.numOutputs = kKitDefaultOutputs;
  cEffect.ioRatio = 1.f;
  cEffect.object = this;
  cEffect.uniqueID = kKitDefaultUniqueId;
  cEffect.version = kKitDefaultVersion;
  cEffect.processReplacing = ProcessReplacingEffect;
  cEffect.processDoubleReplacing = ProcessDoubleReplacingEffect;
}

// The effect owns its editor.
AudioEffect::~AudioEffect() { delete editor; }

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
  // Setting the same editor again must not delete it.
  if (newEditor == editor) return;
  delete editor;
  editor = newEditor;
  // The editor flag follows whether an editor is present, including clearing it for nullptr.
  setFlag(effFlagsHasEditor, editor != nullptr);
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
  // The plug-in takes the value before the host is told of it.
  setParameter(index, value);
  callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 AudioEffect::getMasterVersion() {
  const VstIntPtr v = callHost(audioMasterVersion);
  // A 0 reply, including the no-host case, is reported as 1.
  return v ? static_cast<VstInt32>(v) : 1;
}

VstInt32 AudioEffect::getCurrentUniqueId() { return static_cast<VstInt32>(callHost(audioMasterCurrentId)); }
void AudioEffect::masterIdle() { callHost(audioMasterIdle); }
bool AudioEffect::beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }
bool AudioEffect::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    case effSetProgram:
      // Out-of-range indices are ignored. Example: with the record's count of 1, only program 0 is
      // accepted.
      if (value >= 0 && value < cEffect.numPrograms) setProgram(static_cast<VstInt32>(value));
      return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName:
      if (ptr) setProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetProgramName:
      if (ptr) getProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetParamLabel:
      if (ptr) getParameterLabel(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamDisplay:
      if (ptr) getParameterDisplay(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamName:
      if (ptr) getParameterName(index, static_cast<char*>(ptr));
      return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
    case effMainsChanged:
      // Any nonzero value counts as resume.
      if (value)
        resume();
      else
        suspend();
      return 0;
    case effEditGetRect:
      if (editor && ptr) return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
      return 0;
    case effEditOpen: return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
      if (editor) editor->close();
      return 0;
    case effEditIdle:
      if (editor) editor->idle();
      return 0;
    case effIdentify: return kEffectIdentify;
    // The index arrives as a flag: any nonzero index becomes true.
    case effGetChunk: return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
      // value is the chunk size, rejected when negative or too big for the VstInt32 it is narrowed
      // to.
      if (!ptr || value < 0 || value > 0x7FFFFFFF) return 0;
      return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default: return 0;
  }
}

// --- AudioEffectX ----------------------------------------------------------------------------

AudioEffectX::AudioEffectX(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : AudioEffect(master, programs, params) {}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effProcessEvents: return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter: return string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProgramNameIndexed:
      return getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetInputProperties:
      return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
      return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effSetSpeakerArrangement:
      // value carries the input arrangement pointer and ptr the output one.
      return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                   static_cast<VstSpeakerArrangement*>(ptr))
                 ? 1
                 : 0;
    case effGetSpeakerArrangement:
      // Both are out-parameters written through, so both must be non-null.
      if (!value || !ptr) return 0;
      return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                   static_cast<VstSpeakerArrangement**>(ptr))
                 ? 1
                 : 0;
    case effSetBypass: return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName: return ptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString: return ptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString: return ptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    case effCanDo: return ptr ? zodIz(static_cast<char*>(ptr)) : 0;
    case effGetTailSize: return getTailSize();
    case effGetParameterProperties:
      return ptr && getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
    case effGetVstVersion: return getVstVersion();
    case effEditKeyDown: return editor && editor->onKeyDown(index, static_cast<VstInt32>(value), opt) ? 1 : 0;
    case effEditKeyUp: return editor && editor->onKeyUp(index, static_cast<VstInt32>(value), opt) ? 1 : 0;
    case effSetEditKnobMode: return editor && editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
    case effBeginSetProgram: return beginSetProgram() ? 1 : 0;
    case effEndSetProgram: return endSetProgram() ? 1 : 0;
    case effStartProcess: return startProcess();
    case effStopProcess: return stopProcess();
    case effSetTotalSampleToProcess: return setTotalSampleToProcess(static_cast<VstInt32>(value));
    case effSetPanLaw: return setPanLaw(static_cast<VstInt32>(value), opt) ? 1 : 0;
    case effBeginLoadBank: return ptr ? beginLoadBank(static_cast<VstPatchChunkInfo*>(ptr)) : 0;
    case effBeginLoadProgram: return ptr ? beginLoadProgram(static_cast<VstPatchChunkInfo*>(ptr)) : 0;
    case effSetProcessPrecision: return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetNumMidiInputChannels: return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels: return getNumMidiOutputChannels();
    // Opcodes not handled here fall back to the base dispatcher.
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}

void AudioEffectX::resume() {
  // A writable array because zodIz takes a non-const char*.
  char receive[] = "receiveVstMidiEvent";
  // Events are requested for synths, or when zodIz answers exactly 1 for this string.
  if ((cEffect.flags & effFlagsIsSynth) || zodIz(receive) == 1) wantEvents();
}

VstPlugCategory AudioEffectX::getPlugCategory() {
  return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) {
  *input = nullptr;
  *output = nullptr;
  return false;
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
  // The host returns the pointer inside a VstIntPtr; with no host it is null.
  return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
  // Only a reply of exactly 1 counts as accepted.
  return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::ioChanged() { return callHost(audioMasterIOChanged) != 0; }
bool AudioEffectX::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }
bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
  return callHost(audioMasterSizeWindow, width, height) != 0;
}

double AudioEffectX::updateSampleRate() {
  const VstIntPtr rate = callHost(audioMasterGetSampleRate);
  // The host answers with an integer, so only whole rates arrive here. A reply of 0 or less keeps
  // the cached rate.
  if (rate > 0) sampleRate = static_cast<float>(rate);
  return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize() {
  const VstIntPtr size = callHost(audioMasterGetBlockSize);
  // A reply of 0 or less keeps the cached block size.
  if (size > 0) blockSize = static_cast<VstInt32>(size);
  return blockSize;
}

// Any nonzero host reply is folded to 1.
VstInt32 AudioEffectX::canHostDo(char* text) { return callHost(audioMasterCanDo, 0, 0, text) != 0 ? 1 : 0; }

bool AudioEffectX::getHostVendorString(char* text) { return callHost(audioMasterGetVendorString, 0, 0, text) != 0; }
bool AudioEffectX::getHostProductString(char* text) {
  return callHost(audioMasterGetProductString, 0, 0, text) != 0;
}
VstInt32 AudioEffectX::getHostVendorVersion() { return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion)); }
VstInt32 AudioEffectX::getCurrentProcessLevel() {
  return static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel));
}
VstInt32 AudioEffectX::getAutomationState() { return static_cast<VstInt32>(callHost(audioMasterGetAutomationState)); }
// The filter travels in the value argument.
void AudioEffectX::wantEvents(VstInt32 filter) { callHost(audioMasterWantMidi, 0, filter); }
