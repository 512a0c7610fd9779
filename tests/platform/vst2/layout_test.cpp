// The VST2 definitions against the binary interface tables.
#include <gtest/gtest.h>

#include <cstddef>

#include "platform/vst2/aeffect.h"

// Each use becomes a compile-time check that field f of T sits at byte offset off. The message
// names the failing field as T.f, so a layout change stops the build instead of failing at run
// time.
#define AT(T, f, off) static_assert(offsetof(T, f) == (off), #T "." #f)

// The whole record is 192 bytes with 8-byte alignment, which matches 8-byte pointers. dispatcher
// follows the first 8 bytes, and future runs from 136 to the end, 56 bytes.
static_assert(sizeof(AEffect) == 192 && alignof(AEffect) == 8);
AT(AEffect, dispatcher, 8); AT(AEffect, process, 16); AT(AEffect, setParameter, 24); AT(AEffect, getParameter, 32);
AT(AEffect, numPrograms, 40); AT(AEffect, numParams, 44); AT(AEffect, numInputs, 48); AT(AEffect, numOutputs, 52);
AT(AEffect, flags, 56); AT(AEffect, resvd1, 64); AT(AEffect, resvd2, 72); AT(AEffect, initialDelay, 80);
AT(AEffect, realQualities, 84); AT(AEffect, offQualities, 88); AT(AEffect, ioRatio, 92); AT(AEffect, object, 96);
AT(AEffect, user, 104); AT(AEffect, uniqueID, 112); AT(AEffect, version, 116); AT(AEffect, processReplacing, 120);
AT(AEffect, processDoubleReplacing, 128); AT(AEffect, future, 136);
// An event is 32 bytes with its data from offset 16. VstEvents is sized for a 16-byte header plus
// two 8-byte event pointers: 16 + 8 * 2 = 32.
static_assert(sizeof(VstEvent) == 32); AT(VstEvent, deltaFrames, 8); AT(VstEvent, data, 16);
static_assert(sizeof(VstEvents) == 16 + 8 * 2); AT(VstEvents, reserved, 8); AT(VstEvents, events, 16);
static_assert(sizeof(VstMidiEvent) == 32);
// The fields at 28, 29 and 31 pin the byte-wide members that follow the 4-byte midiData at 24.
AT(VstMidiEvent, noteLength, 16); AT(VstMidiEvent, noteOffset, 20); AT(VstMidiEvent, midiData, 24);
AT(VstMidiEvent, detune, 28); AT(VstMidiEvent, noteOffVelocity, 29); AT(VstMidiEvent, reserved2, 31);
static_assert(sizeof(VstMidiSysexEvent) == 48);
AT(VstMidiSysexEvent, dumpBytes, 16); AT(VstMidiSysexEvent, resvd1, 24); AT(VstMidiSysexEvent, sysexDump, 32);
AT(VstMidiSysexEvent, resvd2, 40);
// VstTimeInfo is 88 bytes. The fields up to cycleEndPos step by 8 bytes, then the last ones step
// by 4 from smpteOffset at 72 to flags at 84, which ends the record at 88.
static_assert(sizeof(VstTimeInfo) == 88 && alignof(VstTimeInfo) == 8);
AT(VstTimeInfo, ppqPos, 24); AT(VstTimeInfo, tempo, 32); AT(VstTimeInfo, barStartPos, 40);
AT(VstTimeInfo, cycleEndPos, 56); AT(VstTimeInfo, timeSigNumerator, 64); AT(VstTimeInfo, smpteOffset, 72);
AT(VstTimeInfo, smpteFrameRate, 76); AT(VstTimeInfo, samplesToNextClock, 80); AT(VstTimeInfo, flags, 84);
// ERect is four 2-byte fields, 8 bytes in all, with left at 2, bottom at 4 and right at 6.
static_assert(sizeof(ERect) == 8); AT(ERect, left, 2); AT(ERect, bottom, 4); AT(ERect, right, 6);
static_assert(sizeof(VstPinProperties) == 128);
AT(VstPinProperties, flags, 64); AT(VstPinProperties, arrangementType, 68); AT(VstPinProperties, shortLabel, 72);
AT(VstPinProperties, future, 80);
static_assert(sizeof(VstParameterProperties) == 152);
AT(VstParameterProperties, label, 12); AT(VstParameterProperties, flags, 76); AT(VstParameterProperties, minInteger, 80);
AT(VstParameterProperties, largeStepInteger, 92); AT(VstParameterProperties, shortLabel, 96);
AT(VstParameterProperties, displayIndex, 104); AT(VstParameterProperties, category, 106);
AT(VstParameterProperties, numParametersInCategory, 108); AT(VstParameterProperties, categoryLabel, 112);
AT(VstParameterProperties, future, 136);
static_assert(sizeof(VstSpeakerProperties) == 112);
AT(VstSpeakerProperties, name, 16); AT(VstSpeakerProperties, type, 80); AT(VstSpeakerProperties, future, 84);
// A speaker arrangement is 904 bytes with speakers from offset 8. That leaves room for eight
// 112-byte entries: 8 + 8 * 112 = 904.
static_assert(sizeof(VstSpeakerArrangement) == 904); AT(VstSpeakerArrangement, speakers, 8);
static_assert(sizeof(VstPatchChunkInfo) == 64); AT(VstPatchChunkInfo, future, 16);

// Numbers exchanged with hosts and plug-ins.
static_assert(kEffectMagic == 0x56737450 && kEffectIdentify == 0x4E764566 && cMagic == 0x43636E4B &&
              fMagic == 0x4678436B && chunkPresetMagic == 0x46504368 && bankMagic == 0x4678426B &&
              chunkBankMagic == 0x46424368);
// Each flag is a single bit, so hosts can test it with a mask, as the kit test does with
// effFlagsHasEditor.
static_assert(effFlagsHasEditor == 1 && effFlagsCanReplacing == 16 && effFlagsProgramChunks == 32 &&
              effFlagsIsSynth == 256 && effFlagsNoSoundInStop == 512 && effFlagsCanDoubleReplacing == 4096);
// Dispatcher opcodes are sampled across the enumeration. A missing or reordered entry before any
// of them would shift its number and fail here.
static_assert(effGetChunk == 23 && effProcessEvents == 25 && effGetInputProperties == 33 &&
              effSetSpeakerArrangement == 42 && effGetEffectName == 45 && effCanDo == 51 &&
              effGetParameterProperties == 56 && effGetVstVersion == 58 && effGetSpeakerArrangement == 69 &&
              effStartProcess == 71 && effBeginLoadProgram == 76 && effGetNumMidiOutputChannels == 79);
// Host callback opcodes are sampled in the same way, so any shift in that enumeration is caught
// too.
static_assert(audioMasterGetTime == 7 && audioMasterProcessEvents == 8 && audioMasterIOChanged == 13 &&
              audioMasterSizeWindow == 15 && audioMasterGetCurrentProcessLevel == 23 &&
              audioMasterGetVendorString == 32 && audioMasterCanDo == 37 && audioMasterUpdateDisplay == 42 &&
              audioMasterEndEdit == 44 && audioMasterGetInputSpeakerArrangement == 49);
// The OR of the six time-info flags must be 0x2E03. Tempo gives 0x400 and time signature gives
// 0x2000, so the other four flags must make up 0x0A03.
static_assert(kVstTempoValid == 0x400 && kVstTimeSigValid == 0x2000 && kVstClockValid == 0x8000 &&
              (kVstTransportChanged | kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid |
               kVstTimeSigValid) == 0x2E03);
// Values from the speaker, category, process-level and frame-rate enumerations. kNumSpeakerArr is
// 29, one past kSpeakerArr102 at 28.
static_assert(kSpeakerArrMono == 0 && kSpeakerArrStereo == 1 && kSpeakerArr51 == 15 && kSpeakerArr102 == 28 &&
              kNumSpeakerArr == 29 && kSpeakerLfe2 == 19 && kPlugCategGenerator == 11 &&
              kVstProcessLevelOffline == 4 && kVstSmpte60fps == 13);

// VstFourCC puts its first character in the most significant byte. So 'a' through 'd' (0x61 to
// 0x64) read in order as 0x61626364.
TEST(Vst2Layout, FourCharacterCodesPackBigEndian) {
  EXPECT_EQ(VstFourCC('a', 'b', 'c', 'd'), 0x61626364);
  // A 0xFF first character must not sign-extend into the lower bytes. The result is the bit
  // pattern 0xFF000001 seen as a VstInt32.
  EXPECT_EQ(VstFourCC('\xFF', 0, 0, 1), static_cast<VstInt32>(0xFF000001u));
}
