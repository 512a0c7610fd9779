/*
 * Declares the record a plug-in hands its host, the callback signatures, and the opcode numbers,
 * flags, limits and structures that cross between them. Every value and layout here is fixed by
 * the binary contract. Members must not be reordered, resized or inserted, and the opcode enums
 * rely on implicit numbering from a few explicit anchors. VstFourCC builds the four-character tags
 * used as magic numbers. VST2_EXPORT_ENTRY_POINTS emits the two entry symbols of the shared
 * object.
 */
#pragma once
// VST 2.4 binary interface for Linux x86_64: the effect record, entry and callback signatures,
// opcodes, flags and the structures passed through the dispatcher. Written from this project's
// interface tables; layouts are checked with static_assert in the tests. Natural alignment on
// x86_64 equals the interface's packing of 8.
#include <cstdint>

using VstInt16 = int16_t;
using VstInt32 = int32_t;
using VstInt64 = int64_t;
using VstIntPtr = intptr_t;

// Declared early because the callback types take AEffect*.
struct AEffect;

using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);
// The entry point, exported as VSTPluginMain and main.
using VstPluginMainProc = AEffect* (*)(audioMasterCallback audioMaster);

constexpr VstInt32 VstFourCC(char a, char b, char c, char d) {
  // The first character goes in the top byte. Each char passes through uint8_t so bytes above 0x7F
  // are not sign-extended into the higher bits.
  return static_cast<VstInt32>((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
                               (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)));
}

inline constexpr VstInt32 kEffectMagic = VstFourCC('V', 's', 't', 'P');
inline constexpr VstInt32 kVstVersion = 2400;

// The host reads this record directly; the plug-in fills the function pointers and counts and
// keeps its own instance in object.
struct AEffect {
  VstInt32 magic;
  AEffectDispatcherProc dispatcher;
  AEffectProcessProc process;
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  VstInt32 numPrograms;
  VstInt32 numParams;
  VstInt32 numInputs;
  VstInt32 numOutputs;
  VstInt32 flags;
  // Pointer-sized, so every later offset differs between 32- and 64-bit builds.
  VstIntPtr resvd1;
  VstIntPtr resvd2;
  VstInt32 initialDelay;
  VstInt32 realQualities;
  VstInt32 offQualities;
  float ioRatio;
  void* object;
  void* user;
  VstInt32 uniqueID;
  VstInt32 version;
  AEffectProcessProc processReplacing;
  AEffectProcessDoubleProc processDoubleReplacing;
  // Pads the record so its size stays fixed.
  char future[56];
};

// Single bits combined into flags; bits 6 and 7 have no name here.
enum VstAEffectFlags : VstInt32 {
  effFlagsHasEditor = 1 << 0,
  effFlagsHasClip = 1 << 1,
  effFlagsHasVu = 1 << 2,
  effFlagsCanMono = 1 << 3,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsExtIsAsync = 1 << 10,
  effFlagsExtHasBuffer = 1 << 11,
  effFlagsCanDoubleReplacing = 1 << 12,
};

// Host -> plug-in opcodes.
enum AEffectOpcodes : VstInt32 {
  effOpen = 0, effClose, effSetProgram, effGetProgram, effSetProgramName, effGetProgramName,
  effGetParamLabel, effGetParamDisplay, effGetParamName, effGetVu, effSetSampleRate, effSetBlockSize,
  effMainsChanged, effEditGetRect, effEditOpen, effEditClose, effEditDraw, effEditMouse, effEditKey,
  effEditIdle, effEditTop, effEditSleep, effIdentify, effGetChunk, effSetChunk,
  // The explicit 25 equals the implicit value after effSetChunk (24), and it keeps the extended
  // opcodes fixed if the list above changes.
  effProcessEvents = 25, effCanBeAutomated, effString2Parameter, effGetNumProgramCategories,
  effGetProgramNameIndexed, effCopyProgram, effConnectInput, effConnectOutput, effGetInputProperties,
  effGetOutputProperties, effGetPlugCategory, effGetCurrentPosition, effGetDestinationBuffer,
  effOfflineNotify, effOfflinePrepare, effOfflineRun, effProcessVarIo, effSetSpeakerArrangement,
  effSetBlockSizeAndSampleRate, effSetBypass, effGetEffectName, effGetErrorText, effGetVendorString,
  effGetProductString, effGetVendorVersion, effVendorSpecific, effCanDo, effGetTailSize, effIdle,
  effGetIcon, effSetViewPosition, effGetParameterProperties, effKeysRequired, effGetVstVersion,
  effEditKeyDown, effEditKeyUp, effSetEditKnobMode, effGetMidiProgramName, effGetCurrentMidiProgram,
  effGetMidiProgramCategory, effHasMidiProgramsChanged, effGetMidiKeyName, effBeginSetProgram,
  effEndSetProgram, effGetSpeakerArrangement, effShellGetNextPlugin, effStartProcess, effStopProcess,
  effSetTotalSampleToProcess, effSetPanLaw, effBeginLoadBank, effBeginLoadProgram,
  effSetProcessPrecision, effGetNumMidiInputChannels, effGetNumMidiOutputChannels,
};

// Plug-in -> host opcodes.
enum AudioMasterOpcodes : VstInt32 {
  // Values follow position from 0, e.g. audioMasterWantMidi is 6. audioMasterReserved5 only holds
  // its slot.
  audioMasterAutomate = 0, audioMasterVersion, audioMasterCurrentId, audioMasterIdle,
  audioMasterPinConnected, audioMasterReserved5, audioMasterWantMidi, audioMasterGetTime,
  audioMasterProcessEvents, audioMasterSetTime, audioMasterTempoAt, audioMasterGetNumAutomatableParameters,
  audioMasterGetParameterQuantization, audioMasterIOChanged, audioMasterNeedIdle, audioMasterSizeWindow,
  audioMasterGetSampleRate, audioMasterGetBlockSize, audioMasterGetInputLatency, audioMasterGetOutputLatency,
  audioMasterGetPreviousPlug, audioMasterGetNextPlug, audioMasterWillReplaceOrAccumulate,
  audioMasterGetCurrentProcessLevel, audioMasterGetAutomationState, audioMasterOfflineStart,
  audioMasterOfflineRead, audioMasterOfflineWrite, audioMasterOfflineGetCurrentPass,
  audioMasterOfflineGetCurrentMetaPass, audioMasterSetOutputSampleRate,
  audioMasterGetOutputSpeakerArrangement, audioMasterGetVendorString, audioMasterGetProductString,
  audioMasterGetVendorVersion, audioMasterVendorSpecific, audioMasterSetIcon, audioMasterCanDo,
  audioMasterGetLanguage, audioMasterOpenWindow, audioMasterCloseWindow, audioMasterGetDirectory,
  audioMasterUpdateDisplay, audioMasterBeginEdit, audioMasterEndEdit, audioMasterOpenFileSelector,
  audioMasterCloseFileSelector, audioMasterEditFile, audioMasterGetChunkFile,
  audioMasterGetInputSpeakerArrangement,
};

// String limits in characters, the terminating NUL not counted.
enum VstStringConstants : VstInt32 {
  // A buffer needs one byte more than its limit, e.g. 25 bytes for a program name.
  kVstMaxProgNameLen = 24,
  kVstMaxParamStrLen = 8,
  kVstMaxVendorStrLen = 64,
  kVstMaxProductStrLen = 64,
  kVstMaxEffectNameLen = 32,
  kVstMaxNameLen = 64,
  kVstMaxLabelLen = 64,
  kVstMaxShortLabelLen = 8,
  kVstMaxCategLabelLen = 24,
  kVstMaxFileNameLen = 100,
};

// Events.
enum VstEventTypes : VstInt32 {
  kVstMidiType = 1,
  kVstAudioType = 2,
  kVstVideoType = 3,
  kVstParameterType = 4,
  kVstTriggerType = 5,
  kVstSysExType = 6,
};

// A common header: type, byteSize, deltaFrames and flags open every event, so a VstEvent* is read
// by type and then cast. It is 32 bytes, the same as VstMidiEvent.
struct VstEvent {
  VstInt32 type;
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  char data[16];
};

struct VstEvents {
  VstInt32 numEvents;
  // Pointer-sized, so events starts at offset 16 on x86_64.
  VstIntPtr reserved;
  VstEvent* events[2];  // the sender allocates as many as it needs
};

enum VstMidiEventFlags : VstInt32 { kVstMidiEventIsRealtime = 1 << 0 };

struct VstMidiEvent {
  VstInt32 type;
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  VstInt32 noteLength;
  VstInt32 noteOffset;
  // Up to four raw MIDI bytes.
  char midiData[4];
  char detune;
  char noteOffVelocity;
  char reserved1;
  char reserved2;
};

struct VstMidiSysexEvent {
  VstInt32 type;
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  VstInt32 dumpBytes;
  VstIntPtr resvd1;
  // The buffer holds dumpBytes bytes; with the padding after dumpBytes the record is 48 bytes on
  // x86_64.
  char* sysexDump;
  VstIntPtr resvd2;
};

// Transport.
enum VstTimeInfoFlags : VstInt32 {
  kVstTransportChanged = 1 << 0,
  kVstTransportPlaying = 1 << 1,
  kVstTransportCycleActive = 1 << 2,
  kVstTransportRecording = 1 << 3,
  kVstAutomationWriting = 1 << 6,
  kVstAutomationReading = 1 << 7,
  kVstNanosValid = 1 << 8,
  kVstPpqPosValid = 1 << 9,
  kVstTempoValid = 1 << 10,
  kVstBarsValid = 1 << 11,
  kVstCyclePosValid = 1 << 12,
  kVstTimeSigValid = 1 << 13,
  kVstSmpteValid = 1 << 14,
  kVstClockValid = 1 << 15,
};

enum VstSmpteFrameRate : VstInt32 {
  // Values 8 and 9 are unused; kVstSmpte239fps restarts the numbering at 10.
  kVstSmpte24fps = 0, kVstSmpte25fps = 1, kVstSmpte2997fps = 2, kVstSmpte30fps = 3,
  kVstSmpte2997dfps = 4, kVstSmpte30dfps = 5, kVstSmpteFilm16mm = 6, kVstSmpteFilm35mm = 7,
  kVstSmpte239fps = 10, kVstSmpte249fps = 11, kVstSmpte599fps = 12, kVstSmpte60fps = 13,
};

// Eight doubles then six 32-bit fields: 88 bytes.
struct VstTimeInfo {
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  VstInt32 timeSigNumerator;
  VstInt32 timeSigDenominator;
  VstInt32 smpteOffset;
  VstInt32 smpteFrameRate;
  VstInt32 samplesToNextClock;
  VstInt32 flags;
};

// Corners, not a size: width is right - left and height is bottom - top.
struct ERect {
  VstInt16 top;
  VstInt16 left;
  VstInt16 bottom;
  VstInt16 right;
};

// Pins, parameters, speakers.
enum VstPinPropertiesFlags : VstInt32 {
  kVstPinIsActive = 1 << 0,
  kVstPinIsStereo = 1 << 1,
  kVstPinUseSpeaker = 1 << 2,
};

// 64 + 4 + 4 + 8 + 48 = 128 bytes.
struct VstPinProperties {
  char label[kVstMaxLabelLen];
  VstInt32 flags;
  VstInt32 arrangementType;
  char shortLabel[kVstMaxShortLabelLen];
  char future[48];
};

enum VstParameterFlags : VstInt32 {
  kVstParameterIsSwitch = 1 << 0,
  kVstParameterUsesIntegerMinMax = 1 << 1,
  kVstParameterUsesFloatStep = 1 << 2,
  kVstParameterUsesIntStep = 1 << 3,
  kVstParameterSupportsDisplayIndex = 1 << 4,
  kVstParameterSupportsDisplayCategory = 1 << 5,
  kVstParameterCanRamp = 1 << 6,
};

// 12 + 64 + 20 + 8 + 8 + 24 + 16 = 152 bytes.
struct VstParameterProperties {
  float stepFloat;
  float smallStepFloat;
  float largeStepFloat;
  char label[kVstMaxLabelLen];
  VstInt32 flags;
  VstInt32 minInteger;
  VstInt32 maxInteger;
  VstInt32 stepInteger;
  VstInt32 largeStepInteger;
  char shortLabel[kVstMaxShortLabelLen];
  VstInt16 displayIndex;
  VstInt16 category;
  VstInt16 numParametersInCategory;
  VstInt16 reserved;
  char categoryLabel[kVstMaxCategLabelLen];
  char future[16];
};

// 16 + 64 + 4 + 28 = 112 bytes.
struct VstSpeakerProperties {
  float azimuth;
  float elevation;
  float radius;
  float reserved;
  char name[kVstMaxNameLen];
  VstInt32 type;
  char future[28];
};

// Declared with 8 speakers; the real record has numChannels entries.
struct VstSpeakerArrangement {
  VstInt32 type;
  VstInt32 numChannels;
  // Entry i starts at byte 8 + 112 * i.
  VstSpeakerProperties speakers[8];
};

enum VstSpeakerArrangementType : VstInt32 {
  // The two negative values come first; kSpeakerArrMono restarts at 0 and the rest count up, so
  // kNumSpeakerArr is the number of non-negative types.
  kSpeakerArrUserDefined = -2, kSpeakerArrEmpty = -1, kSpeakerArrMono = 0, kSpeakerArrStereo,
  kSpeakerArrStereoSurround, kSpeakerArrStereoCenter, kSpeakerArrStereoSide, kSpeakerArrStereoCLfe,
  kSpeakerArr30Cine, kSpeakerArr30Music, kSpeakerArr31Cine, kSpeakerArr31Music, kSpeakerArr40Cine,
  kSpeakerArr40Music, kSpeakerArr41Cine, kSpeakerArr41Music, kSpeakerArr50, kSpeakerArr51,
  kSpeakerArr60Cine, kSpeakerArr60Music, kSpeakerArr61Cine, kSpeakerArr61Music, kSpeakerArr70Cine,
  kSpeakerArr70Music, kSpeakerArr71Cine, kSpeakerArr71Music, kSpeakerArr80Cine, kSpeakerArr80Music,
  kSpeakerArr81Cine, kSpeakerArr81Music, kSpeakerArr102, kNumSpeakerArr,
};

enum VstSpeakerType : VstInt32 {
  // kSpeakerCs aliases kSpeakerS (9), so kSpeakerSl continues at 10.
  kSpeakerUndefined = 0x7FFFFFFF, kSpeakerM = 0, kSpeakerL, kSpeakerR, kSpeakerC, kSpeakerLfe, kSpeakerLs,
  kSpeakerRs, kSpeakerLc, kSpeakerRc, kSpeakerS, kSpeakerCs = kSpeakerS, kSpeakerSl, kSpeakerSr, kSpeakerTm,
  kSpeakerTfl, kSpeakerTfc, kSpeakerTfr, kSpeakerTrl, kSpeakerTrc, kSpeakerTrr, kSpeakerLfe2,
};

// 16 + 48 = 64 bytes.
struct VstPatchChunkInfo {
  VstInt32 version;
  VstInt32 pluginUniqueID;
  VstInt32 pluginVersion;
  VstInt32 numElements;
  char future[48];
};

enum VstPlugCategory : VstInt32 {
  kPlugCategUnknown = 0, kPlugCategEffect, kPlugCategSynth, kPlugCategAnalysis, kPlugCategMastering,
  kPlugCategSpacializer, kPlugCategRoomFx, kPlugSurroundFx, kPlugCategRestoration,
  // kPlugCategMaxCount is 12, one past the last category.
  kPlugCategOfflineProcess, kPlugCategShell, kPlugCategGenerator, kPlugCategMaxCount,
};

enum VstProcessLevels : VstInt32 {
  kVstProcessLevelUnknown = 0, kVstProcessLevelUser, kVstProcessLevelRealtime, kVstProcessLevelPrefetch,
  kVstProcessLevelOffline,
};

// Passed as the value of effSetProcessPrecision.
enum VstProcessPrecision : VstInt32 { kVstProcessPrecision32 = 0, kVstProcessPrecision64 = 1 };
enum VstPanLawType : VstInt32 { kLinearPanLaw = 0, kEqualPowerPanLaw = 1 };
enum VstAutomationStates : VstInt32 {
  kVstAutomationUnsupported = 0, kVstAutomationOff, kVstAutomationRead, kVstAutomationWrite,
  kVstAutomationReadWrite,
};
enum VstModifierKey : VstInt32 {
  // Bits that combine for keys held together.
  MODIFIER_SHIFT = 1 << 0, MODIFIER_ALTERNATE = 1 << 1, MODIFIER_COMMAND = 1 << 2, MODIFIER_CONTROL = 1 << 3,
};

// Preset files (.fxp / .fxb): integers and float values big-endian.
inline constexpr VstInt32 cMagic = VstFourCC('C', 'c', 'n', 'K');
// Tags are compared with the first four bytes of a preset file read as a big-endian integer.
inline constexpr VstInt32 fMagic = VstFourCC('F', 'x', 'C', 'k');
inline constexpr VstInt32 bankMagic = VstFourCC('F', 'x', 'B', 'k');
inline constexpr VstInt32 chunkPresetMagic = VstFourCC('F', 'P', 'C', 'h');
inline constexpr VstInt32 chunkBankMagic = VstFourCC('F', 'B', 'C', 'h');
// effIdentify returns this tag from AudioEffect::dispatcher.
inline constexpr VstInt32 kEffectIdentify = VstFourCC('N', 'v', 'E', 'f');

// Exports `fn` (AEffect* fn(audioMasterCallback)) from a shared object as VSTPluginMain and main.
#define VST2_EXPORT_ENTRY_POINTS(fn)                                                               \
  extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback m) { \
    return fn(m);                                                                                  \
  }                                                                                                \
  extern "C" __attribute__((visibility("default"))) AEffect* qxVst2LegacyMain(audioMasterCallback m) \
      __asm__("main");                                                                             \
  extern "C" AEffect* qxVst2LegacyMain(audioMasterCallback m) { return fn(m); }
