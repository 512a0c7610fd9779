/*
 * Declares the VST3 audio ABI shared by host and plug-in: plain structures passed by pointer or
 * reference across the module boundary, and abstract interfaces that each side implements. A
 * plug-in implements IComponent with IAudioProcessor for audio, and IEditController with the unit,
 * MIDI-mapping and program interfaces for parameters. The host supplies IComponentHandler,
 * IHostApplication, IEventList and IParameterChanges. For each block the host fills ProcessData
 * with buffers, events and parameter queues, and the field order of every structure is part of the
 * binary layout.
 */
#pragma once
// VST3 audio interfaces and structures: component, processor, controller, units and programs,
// messages, events, parameter changes and the host-side interfaces. Natural alignment on x86_64
// equals the packing of the interface headers, so no pragma is used.
#include "platform/vst3/base.h"

namespace Vst {

using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using TSamples = int64;
using TQuarterNotes = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using CtrlNumber = int16;
using KnobMode = int32;
using AttrID = const char*;

// All 32 bits set, 4294967295.
inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;

// kNumMediaTypes equals the number of kinds before it, 2, so it can size arrays indexed by media
// type.
enum MediaTypes : int32 { kAudio = 0, kEvent = 1, kNumMediaTypes = 2 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
// Chooses the live member of the AudioBusBuffers union: kSample32 means channelBuffers32 and
// kSample64 means channelBuffers64.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum KnobModes : int32 { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

inline constexpr uint32 kNoTail = 0;
// kInfiniteTail has every uint32 bit set, so it cannot be mistaken for a finite tail length;
// kNoTail, 0, means no tail.
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;
// The default view name for createView, and the default argument of requestOpenEditor.
inline constexpr const char* kEditor = "editor";

// Buses and routing.
struct BusInfo {
  // Bits combined into flags: a bus that is both default-active and control voltage has 1 | 2 = 3.
  enum BusFlags : uint32 { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  String128 name;
  BusType busType;
  uint32 flags;
};

struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

// Processing.
struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  // Upper bound on numSamples in every later ProcessData.
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};

struct AudioBusBuffers {
  int32 numChannels;
  // One bit per channel, bit n for channel n, so 64 bits can flag up to 64 channels as silent.
  uint64 silenceFlags;
  // Only the pointer that matches symbolicSampleSize is valid; it points to numChannels channel
  // pointers.
  union {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};

struct Chord {
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};

struct FrameRate {
  enum FrameRateFlags : uint32 { kPullDownRate = 1 << 0, kDropRate = 1 << 1 };
  uint32 framesPerSecond;
  uint32 flags;
};

struct ProcessContext {
  // state combines transport bits with validity bits, and a field such as tempo is meaningful only
  // when its bit is set. A playing context with a valid tempo has (1 << 1) | (1 << 10) = 1026.
  enum StatesAndFlags : uint32 {
    kPlaying = 1 << 1,
    kCycleActive = 1 << 2,
    kRecording = 1 << 3,
    kSystemTimeValid = 1 << 8,
    kProjectTimeMusicValid = 1 << 9,
    kTempoValid = 1 << 10,
    kBarPositionValid = 1 << 11,
    kCycleValid = 1 << 12,
    kTimeSigValid = 1 << 13,
    kSmpteValid = 1 << 14,
    kClockValid = 1 << 15,
    kContTimeValid = 1 << 17,
    kChordValid = 1 << 18,
  };
  uint32 state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64 systemTime;
  TSamples continousTimeSamples;
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};

// Events.
struct NoteOnEvent {
  int16 channel;
  int16 pitch;
  float tuning;
  float velocity;
  int32 length;
  int32 noteId;
};
struct NoteOffEvent {
  int16 channel;
  int16 pitch;
  float velocity;
  int32 noteId;
  float tuning;
};
struct DataEvent {
  enum DataTypes : uint32 { kMidiSysEx = 0 };
  // bytes points to size bytes of the kind named by type; kMidiSysEx is the only kind defined
  // here.
  uint32 size;
  uint32 type;
  const uint8* bytes;
};
struct PolyPressureEvent {
  int16 channel;
  int16 pitch;
  float pressure;
  int32 noteId;
};
struct NoteExpressionValueEvent {
  uint32 typeId;
  int32 noteId;
  double value;
};
struct NoteExpressionTextEvent {
  uint32 typeId;
  int32 noteId;
  // textLen counts TChar characters of text, not bytes.
  uint32 textLen;
  const TChar* text;
};
struct ChordEvent {
  int16 root;
  int16 bassNote;
  int16 mask;
  uint16 textLen;
  const TChar* text;
};
struct ScaleEvent {
  int16 root;
  int16 mask;
  uint16 textLen;
  const TChar* text;
};
struct LegacyMIDICCOutEvent {
  uint8 controlNumber;
  int8 channel;
  int8 value;
  int8 value2;
};

struct Event {
  enum EventFlags : uint16 { kIsLive = 1 << 0, kUserReserved1 = 1 << 14, kUserReserved2 = 1 << 15 };
  enum EventTypes : uint16 {
    kNoteOnEvent = 0,
    kNoteOffEvent = 1,
    kDataEvent = 2,
    kPolyPressureEvent = 3,
    kNoteExpressionValueEvent = 4,
    kNoteExpressionTextEvent = 5,
    kChordEvent = 6,
    kScaleEvent = 7,
    // 65535 is the largest uint16, far from the consecutive range 0 to 7.
    kLegacyMIDICCOutEvent = 65535,
  };
  int32 busIndex;
  // Position of the event within the current block, from 0 to numSamples - 1.
  int32 sampleOffset;
  TQuarterNotes ppqPosition;
  uint16 flags;
  uint16 type;
  // type chooses the live member: kNoteOnEvent (0) means noteOn and kDataEvent (2) means data. Any
  // other member holds nothing meaningful for that event.
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    DataEvent data;
    PolyPressureEvent polyPressure;
    NoteExpressionValueEvent noteExpressionValue;
    NoteExpressionTextEvent noteExpressionText;
    ChordEvent chord;
    ScaleEvent scale;
    LegacyMIDICCOutEvent midiCCOut;
  };
};

// Parameters, units, programs.
struct ParameterInfo {
  enum ParameterFlags : int32 {
    kNoFlags = 0,
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16,
  };
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // 0 means continuous; a positive n gives n + 1 discrete values, so a toggle has 1 step and a
  // four-item list has 3.
  int32 stepCount;
  // Normalized to 0.0 through 1.0, like every ParamValue the controller exchanges.
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  // A combination of ParameterFlags: an automatable list parameter is 1 | 8 = 9.
  int32 flags;
};

struct UnitInfo {
  UnitID id;
  UnitID parentUnitId;
  String128 name;
  // kNoProgramListId (-1) when the unit has no program list.
  ProgramListID programListId;
};

struct ProgramListInfo {
  ProgramListID id;
  String128 name;
  int32 programCount;
};

// Passed combined with OR to IComponentHandler::restartComponent: values and titles changed
// together is 4 | 16 = 20.
enum RestartFlags : int32 {
  kReloadComponent = 1 << 0,
  kIoChanged = 1 << 1,
  kParamValuesChanged = 1 << 2,
  kLatencyChanged = 1 << 3,
  kParamTitlesChanged = 1 << 4,
  kMidiCCAssignmentChanged = 1 << 5,
  kNoteExpressionChanged = 1 << 6,
  kIoTitlesChanged = 1 << 7,
  kPrefetchableSupportChanged = 1 << 8,
  kRoutingInfoChanged = 1 << 9,
  kKeyswitchChanged = 1 << 10,
  kParamIDMappingChanged = 1 << 11,
};

// Speakers and arrangements.
namespace SpeakerArr {
inline constexpr Speaker kSpeakerL = 1ull << 0;
inline constexpr Speaker kSpeakerR = 1ull << 1;
inline constexpr Speaker kSpeakerC = 1ull << 2;
inline constexpr Speaker kSpeakerLfe = 1ull << 3;
inline constexpr Speaker kSpeakerLs = 1ull << 4;
inline constexpr Speaker kSpeakerRs = 1ull << 5;
inline constexpr Speaker kSpeakerLc = 1ull << 6;
inline constexpr Speaker kSpeakerRc = 1ull << 7;
inline constexpr Speaker kSpeakerS = 1ull << 8;
inline constexpr Speaker kSpeakerSl = 1ull << 9;
inline constexpr Speaker kSpeakerSr = 1ull << 10;
// Mono has its own bit 19 rather than reusing kSpeakerC or the stereo bits.
inline constexpr Speaker kSpeakerM = 1ull << 19;
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kMono = kSpeakerM;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
inline constexpr SpeakerArrangement k30Cine = kStereo | kSpeakerC;
inline constexpr SpeakerArrangement k40Music = kStereo | kSpeakerLs | kSpeakerRs;
inline constexpr SpeakerArrangement k50 = k30Cine | kSpeakerLs | kSpeakerRs;
// Each arrangement is a union of speaker bits; k51 covers bits 0 to 5, value 63.
inline constexpr SpeakerArrangement k51 = k50 | kSpeakerLfe;
inline constexpr SpeakerArrangement k70Cine = k50 | kSpeakerLc | kSpeakerRc;
inline constexpr SpeakerArrangement k71Cine = k70Cine | kSpeakerLfe;
inline constexpr SpeakerArrangement k70Music = k50 | kSpeakerSl | kSpeakerSr;
inline constexpr SpeakerArrangement k71Music = k70Music | kSpeakerLfe;
// Counts the set bits, one per speaker: k51 gives 6, k71Cine 8, kMono 1 and kEmpty 0.
inline int32 getChannelCount(SpeakerArrangement arr) { return __builtin_popcountll(arr); }
}  // namespace SpeakerArr

// Forward declarations, so that ProcessData and the interfaces below can take pointers before each
// of these interfaces is defined.
class IBStream;
class IParameterChanges;
class IEventList;
class IPlugView;
class IComponentHandler;
class IMessage;
class IAttributeList;
class IParamValueQueue;

struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  // Never above the maxSamplesPerBlock given to setupProcessing.
  int32 numSamples;
  int32 numInputs;
  int32 numOutputs;
  // Arrays of numInputs and numOutputs entries, one AudioBusBuffers per bus in bus index order.
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

// getState writes the processor state that the host later passes back to setState and to
// IEditController::setComponentState.
class IComponent : public IPluginBase {
 public:
  virtual tresult PLUGIN_API getControllerClassId(TUID classId) = 0;
  virtual tresult PLUGIN_API setIoMode(IoMode mode) = 0;
  virtual int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
  virtual tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
  virtual tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
  virtual tresult PLUGIN_API setActive(TBool state) = 0;
  virtual tresult PLUGIN_API setState(IBStream* state) = 0;
  virtual tresult PLUGIN_API getState(IBStream* state) = 0;
  VST_DECLARE_IID(E831FF31, F2D54301, 928EBBEE, 25697802);
};

class IAudioProcessor : public FUnknown {
 public:
  // Each array holds one arrangement per bus, numIns inputs and numOuts outputs.
  virtual tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                SpeakerArrangement* outputs, int32 numOuts) = 0;
  virtual tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
  virtual tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
  virtual uint32 PLUGIN_API getLatencySamples() = 0;
  // The usual order is setupProcessing, then IComponent::setActive(true), then
  // setProcessing(true), and only then process calls.
  virtual tresult PLUGIN_API setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult PLUGIN_API setProcessing(TBool state) = 0;
  virtual tresult PLUGIN_API process(ProcessData& data) = 0;
  // Returns a sample count, kNoTail or kInfiniteTail.
  virtual uint32 PLUGIN_API getTailSamples() = 0;
  VST_DECLARE_IID(42043F99, B7DA453C, A569E79D, 9AAEC33D);
};

class IProcessContextRequirements : public FUnknown {
 public:
  enum Flags : uint32 {
    kNeedSystemTime = 1 << 0,
    kNeedContinousTimeSamples = 1 << 1,
    kNeedProjectTimeMusic = 1 << 2,
    kNeedBarPositionMusic = 1 << 3,
    kNeedCycleMusic = 1 << 4,
    kNeedSamplesToNextClock = 1 << 5,
    kNeedTempo = 1 << 6,
    kNeedTimeSignature = 1 << 7,
    kNeedChord = 1 << 8,
    kNeedFrameRate = 1 << 9,
    kNeedTransportState = 1 << 10,
  };
  // Returns an OR of Flags that tells the host which ProcessContext fields to fill.
  virtual uint32 PLUGIN_API getProcessContextRequirements() = 0;
  VST_DECLARE_IID(2A654303, EF764E3D, 95B5FE83, 730EF6D0);
};

class IEditController : public IPluginBase {
 public:
  // Receives the stream written by IComponent::getState, so the controller can mirror the
  // processor's settings.
  virtual tresult PLUGIN_API setComponentState(IBStream* state) = 0;
  virtual tresult PLUGIN_API setState(IBStream* state) = 0;
  virtual tresult PLUGIN_API getState(IBStream* state) = 0;
  virtual int32 PLUGIN_API getParameterCount() = 0;
  virtual tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
  virtual tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
  virtual tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
  // Together with plainParamToNormalized it forms an inverse pair for one id: on a linear plain
  // range of 0 to 100, normalized 0.5 maps to 50 and back.
  virtual ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
  virtual ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
  virtual ParamValue PLUGIN_API getParamNormalized(ParamID id) = 0;
  virtual tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) = 0;
  // The host passes its handler here, for example ComponentHandler, so that the controller can
  // report edits and restarts.
  virtual tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) = 0;
  // Called with kEditor to obtain the editor view.
  virtual IPlugView* PLUGIN_API createView(FIDString name) = 0;
  VST_DECLARE_IID(DCD7BBE3, 7742448D, A874AACC, 979C759E);
};

class IEditController2 : public FUnknown {
 public:
  virtual tresult PLUGIN_API setKnobMode(KnobMode mode) = 0;
  virtual tresult PLUGIN_API openHelp(TBool onlyCheck) = 0;
  virtual tresult PLUGIN_API openAboutBox(TBool onlyCheck) = 0;
  VST_DECLARE_IID(7F4EFE59, F3204967, AC27A3AE, AFB63038);
};

class IMidiMapping : public FUnknown {
 public:
  // Writes into id the parameter mapped to a MIDI controller on the given bus and channel.
  virtual tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                         CtrlNumber midiControllerNumber, ParamID& id) = 0;
  VST_DECLARE_IID(DF0FF9F7, 49B74669, B63AB732, 7ADBF5E5);
};

class IUnitInfo : public FUnknown {
 public:
  virtual int32 PLUGIN_API getUnitCount() = 0;
  virtual tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
  virtual int32 PLUGIN_API getProgramListCount() = 0;
  virtual tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
  virtual tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
  virtual tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                            String128 attributeValue) = 0;
  virtual tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
  virtual tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                 String128 name) = 0;
  virtual UnitID PLUGIN_API getSelectedUnit() = 0;
  virtual tresult PLUGIN_API selectUnit(UnitID unitId) = 0;
  virtual tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                          UnitID& unitId) = 0;
  virtual tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
  VST_DECLARE_IID(3D4BD6B5, 913A4FD2, A886E768, A5EB92C1);
};

class IProgramListData : public FUnknown {
 public:
  virtual tresult PLUGIN_API programDataSupported(ProgramListID listId) = 0;
  virtual tresult PLUGIN_API getProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0;
  virtual tresult PLUGIN_API setProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0;
  VST_DECLARE_IID(8683B01F, 7B354F70, A2651DEC, 353AF4FF);
};

class IUnitData : public FUnknown {
 public:
  virtual tresult PLUGIN_API unitDataSupported(UnitID unitID) = 0;
  virtual tresult PLUGIN_API getUnitData(UnitID unitId, IBStream* data) = 0;
  virtual tresult PLUGIN_API setUnitData(UnitID unitId, IBStream* data) = 0;
  VST_DECLARE_IID(6C389611, D391455D, B870B833, 94A0EFDD);
};

class IConnectionPoint : public FUnknown {
 public:
  // Each side connects to the other; after that, notify carries IMessage objects between component
  // and controller.
  virtual tresult PLUGIN_API connect(IConnectionPoint* other) = 0;
  virtual tresult PLUGIN_API disconnect(IConnectionPoint* other) = 0;
  virtual tresult PLUGIN_API notify(IMessage* message) = 0;
  VST_DECLARE_IID(70A4156F, 6E6E4026, 989148BF, AA60D8D1);
};

class IMessage : public FUnknown {
 public:
  virtual FIDString PLUGIN_API getMessageID() = 0;
  virtual void PLUGIN_API setMessageID(FIDString id) = 0;
  virtual IAttributeList* PLUGIN_API getAttributes() = 0;
  VST_DECLARE_IID(936F033B, C6C047DB, BB0882F8, 13C1E613);
};

class IAttributeList : public FUnknown {
 public:
  virtual tresult PLUGIN_API setInt(AttrID id, int64 value) = 0;
  virtual tresult PLUGIN_API getInt(AttrID id, int64& value) = 0;
  virtual tresult PLUGIN_API setFloat(AttrID id, double value) = 0;
  virtual tresult PLUGIN_API getFloat(AttrID id, double& value) = 0;
  virtual tresult PLUGIN_API setString(AttrID id, const TChar* string) = 0;
  // sizeInBytes counts bytes, not TChar units: a buffer of 128 TChar is 128 * sizeof(TChar) bytes.
  virtual tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
  virtual tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
  virtual tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
  VST_DECLARE_IID(1E5F0AEB, CC7F4533, A2544011, 38AD5EE4);
};

class IStreamAttributes : public FUnknown {
 public:
  virtual tresult PLUGIN_API getFileName(String128 name) = 0;
  virtual IAttributeList* PLUGIN_API getAttributes() = 0;
  VST_DECLARE_IID(D6CE2FFC, EFAF4B8C, 9E74F1BB, 12DA44B4);
};

class IComponentHandler : public FUnknown {
 public:
  virtual tresult PLUGIN_API beginEdit(ParamID id) = 0;
  // Belongs between beginEdit and endEdit for the same id; the value is normalized.
  virtual tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
  virtual tresult PLUGIN_API endEdit(ParamID id) = 0;
  // flags is an OR of RestartFlags.
  virtual tresult PLUGIN_API restartComponent(int32 flags) = 0;
  VST_DECLARE_IID(93A0BEA3, 0BD045DB, 8E890B0C, C1E46AC6);
};

class IComponentHandler2 : public FUnknown {
 public:
  virtual tresult PLUGIN_API setDirty(TBool state) = 0;
  virtual tresult PLUGIN_API requestOpenEditor(FIDString name = kEditor) = 0;
  // startGroupEdit and finishGroupEdit bracket several begin, perform and end sequences so that
  // they count as one edit.
  virtual tresult PLUGIN_API startGroupEdit() = 0;
  virtual tresult PLUGIN_API finishGroupEdit() = 0;
  VST_DECLARE_IID(F040B4B3, A36045EC, ABCDC045, B4D5A2CC);
};

class IComponentHandlerBusActivation : public FUnknown {
 public:
  virtual tresult PLUGIN_API requestBusActivation(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
  VST_DECLARE_IID(067D02C1, 5B4E274D, A92D90FD, 6EAF7240);
};

class IUnitHandler : public FUnknown {
 public:
  virtual tresult PLUGIN_API notifyUnitSelection(UnitID unitId) = 0;
  virtual tresult PLUGIN_API notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;
  VST_DECLARE_IID(4B5147F8, 4654486B, 8DAB30BA, 163A3C56);
};

class IUnitHandler2 : public FUnknown {
 public:
  virtual tresult PLUGIN_API notifyUnitByBusChange() = 0;
  VST_DECLARE_IID(F89F8CDF, 699E4BA5, 96AAC9A4, 81452B01);
};

class IHostApplication : public FUnknown {
 public:
  virtual tresult PLUGIN_API getName(String128 name) = 0;
  // Creates an object of class cid and returns it as interface iid; HostApplication implements
  // this.
  virtual tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) = 0;
  VST_DECLARE_IID(58E595CC, DB2D4969, 8B6AAF8C, 36A664E5);
};

class IEventList : public FUnknown {
 public:
  virtual int32 PLUGIN_API getEventCount() = 0;
  // Copies the event at index into e.
  virtual tresult PLUGIN_API getEvent(int32 index, Event& e) = 0;
  virtual tresult PLUGIN_API addEvent(Event& e) = 0;
  VST_DECLARE_IID(3A2C4214, 346349FE, B2C4F397, B9695A44);
};

class IParamValueQueue : public FUnknown {
 public:
  virtual ParamID PLUGIN_API getParameterId() = 0;
  virtual int32 PLUGIN_API getPointCount() = 0;
  virtual tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
  // index receives the position where the point was stored; points are kept in sampleOffset order.
  virtual tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
  VST_DECLARE_IID(01263A18, ED074F6F, 98C9D356, 4686F9BA);
};

class IParameterChanges : public FUnknown {
 public:
  virtual int32 PLUGIN_API getParameterCount() = 0;
  virtual IParamValueQueue* PLUGIN_API getParameterData(int32 index) = 0;
  // Returns the queue already present for id, or a new one, and writes its position to index.
  virtual IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) = 0;
  VST_DECLARE_IID(A4779663, 0BB64A56, B44384A8, 466FEB9D);
};

}  // namespace Vst
