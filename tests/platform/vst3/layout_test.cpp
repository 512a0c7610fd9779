// The VST3 definitions against the binary interface: structure sizes and offsets, interface ids
// and vtable slots.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "platform/vst3/view.h"
#include "platform/vst3/vst.h"

using namespace Vst;

// Each check is a static_assert whose message names the type and field, so a wrong offset stops
// the build and names the field at fault.
#define AT(T, f, off) static_assert(offsetof(T, f) == (off), #T "." #f)

// All of these are compile-time checks: a mismatch fails the build rather than a test run.
static_assert(sizeof(TUID) == 16 && sizeof(String128) == 256 && sizeof(TBool) == 1 && sizeof(tresult) == 4);
// Derived from the offsets: the field before url takes 64 bytes, url takes 256 (64 to 320), email
// takes 128 (320 to 448), and 4 bytes of flags end at 452. An alignment of 4 means no tail
// padding.
static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
AT(PFactoryInfo, url, 64); AT(PFactoryInfo, email, 320); AT(PFactoryInfo, flags, 448);
static_assert(sizeof(PClassInfo) == 116);
// cardinality follows 16 bytes of class id, category spans 20 to 52, and name spans 52 to 116,
// which is the whole size.
AT(PClassInfo, cardinality, 16); AT(PClassInfo, category, 20); AT(PClassInfo, name, 52);
static_assert(sizeof(PClassInfo2) == 440);
// classFlags at 116 sits right after 116 leading bytes laid out as in PClassInfo. subCategories
// spans 120 to 248, then vendor, version and sdkVersion take 64 bytes each, ending at 376 + 64 =
// 440.
AT(PClassInfo2, classFlags, 116); AT(PClassInfo2, subCategories, 120); AT(PClassInfo2, vendor, 248);
AT(PClassInfo2, version, 312); AT(PClassInfo2, sdkVersion, 376);
static_assert(sizeof(PClassInfoW) == 696);
// Here name spans 52 to 180, twice PClassInfo2's 64 bytes, and vendor, version and sdkVersion take
// 128 bytes each, ending at 568 + 128 = 696.
AT(PClassInfoW, name, 52); AT(PClassInfoW, classFlags, 180); AT(PClassInfoW, subCategories, 184);
AT(PClassInfoW, vendor, 312); AT(PClassInfoW, version, 440); AT(PClassInfoW, sdkVersion, 568);
static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
// name spans 12 to 268, the 256 bytes of a String128, and two 4-byte fields follow it, ending at
// 276.
AT(BusInfo, channelCount, 8); AT(BusInfo, name, 12); AT(BusInfo, busType, 268); AT(BusInfo, flags, 272);
static_assert(sizeof(RoutingInfo) == 12);
// An alignment of 8 puts sampleRate at 16, after two 4-byte fields and maxSamplesPerBlock at 8,
// giving 24 bytes.
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
AT(ProcessSetup, maxSamplesPerBlock, 8); AT(ProcessSetup, sampleRate, 16);
static_assert(sizeof(AudioBusBuffers) == 24);
// Both buffer pointers sit at 16, so they share one slot and a bus carries one or the other.
// silenceFlags takes the 8 bytes from 8 to 16.
AT(AudioBusBuffers, silenceFlags, 8); AT(AudioBusBuffers, channelBuffers32, 16); AT(AudioBusBuffers, channelBuffers64, 16);
// The pointer fields sit 8 bytes apart from 24 to 72 and the last ends at 80, so these offsets
// hold only for 8-byte pointers.
static_assert(sizeof(ProcessData) == 80);
AT(ProcessData, numSamples, 8); AT(ProcessData, numInputs, 12); AT(ProcessData, numOutputs, 16);
AT(ProcessData, inputs, 24); AT(ProcessData, outputs, 32); AT(ProcessData, inputParameterChanges, 40);
AT(ProcessData, outputParameterChanges, 48); AT(ProcessData, inputEvents, 56); AT(ProcessData, outputEvents, 64);
AT(ProcessData, processContext, 72);
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
// Most fields here sit 8 bytes apart, and frameRate's 8 bytes fill 96 to 104.
AT(ProcessContext, sampleRate, 8); AT(ProcessContext, projectTimeSamples, 16); AT(ProcessContext, systemTime, 24);
AT(ProcessContext, continousTimeSamples, 32); AT(ProcessContext, projectTimeMusic, 40);
AT(ProcessContext, barPositionMusic, 48); AT(ProcessContext, cycleStartMusic, 56); AT(ProcessContext, cycleEndMusic, 64);
AT(ProcessContext, tempo, 72); AT(ProcessContext, timeSigNumerator, 80); AT(ProcessContext, timeSigDenominator, 84);
AT(ProcessContext, chord, 88); AT(ProcessContext, smpteOffsetSubframes, 92); AT(ProcessContext, frameRate, 96);
AT(ProcessContext, samplesToNextClock, 104);
static_assert(sizeof(Chord) == 4 && sizeof(FrameRate) == 8);
static_assert(sizeof(Event) == 48 && alignof(Event) == 8);
// noteOn starts at 24 and Event is 48 bytes, which leaves 24 bytes from there to the end.
AT(Event, sampleOffset, 4); AT(Event, ppqPosition, 8); AT(Event, flags, 16); AT(Event, type, 18); AT(Event, noteOn, 24);
static_assert(sizeof(NoteOnEvent) == 20 && sizeof(NoteOffEvent) == 16 && sizeof(DataEvent) == 16);
AT(NoteOnEvent, tuning, 4); AT(NoteOnEvent, velocity, 8); AT(NoteOnEvent, length, 12); AT(NoteOnEvent, noteId, 16);
AT(NoteOffEvent, velocity, 4); AT(NoteOffEvent, noteId, 8); AT(NoteOffEvent, tuning, 12);
AT(DataEvent, bytes, 8);
static_assert(sizeof(PolyPressureEvent) == 12 && sizeof(NoteExpressionValueEvent) == 16);
AT(NoteExpressionValueEvent, value, 8);
static_assert(sizeof(NoteExpressionTextEvent) == 24); AT(NoteExpressionTextEvent, text, 16);
static_assert(sizeof(ChordEvent) == 16); AT(ChordEvent, textLen, 6); AT(ChordEvent, text, 8);
static_assert(sizeof(ScaleEvent) == 16); AT(ScaleEvent, textLen, 4); AT(ScaleEvent, text, 8);
static_assert(sizeof(LegacyMIDICCOutEvent) == 4);
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
// title, shortTitle and units each take 256 bytes (4 to 260, 260 to 516, 516 to 772). stepCount
// fills 772 to 776, so the 8-aligned defaultNormalizedValue falls at 776.
AT(ParameterInfo, title, 4); AT(ParameterInfo, shortTitle, 260); AT(ParameterInfo, units, 516);
AT(ParameterInfo, stepCount, 772); AT(ParameterInfo, defaultNormalizedValue, 776); AT(ParameterInfo, unitId, 784);
AT(ParameterInfo, flags, 788);
static_assert(sizeof(UnitInfo) == 268); AT(UnitInfo, name, 8); AT(UnitInfo, programListId, 264);
static_assert(sizeof(ProgramListInfo) == 264); AT(ProgramListInfo, programCount, 260);
// Four 4-byte fields 4 bytes apart make the 16 bytes.
static_assert(sizeof(ViewRect) == 16); AT(ViewRect, top, 4); AT(ViewRect, right, 8); AT(ViewRect, bottom, 12);

// Constants whose values hosts and plug-ins exchange.
static_assert(kNoInterface == -1 && kResultTrue == 0 && kResultFalse == 1 && kInvalidArgument == 2 &&
              kNotImplemented == 3 && kInternalError == 4 && kNotInitialized == 5 && kOutOfMemory == 6);
static_assert(SpeakerArr::kMono == 0x80000 && SpeakerArr::kStereo == 3 && SpeakerArr::k51 == 0x3F &&
              SpeakerArr::k70Music == 0x637 && SpeakerArr::k71Cine == 0xFF);
static_assert(ProcessContext::kTempoValid == 0x400 && ProcessContext::kChordValid == 0x40000);
static_assert(ParameterInfo::kIsProgramChange == 0x8000 && ParameterInfo::kIsBypass == 0x10000);
static_assert(kParamIDMappingChanged == 0x800 && Event::kLegacyMIDICCOutEvent == 65535 && KEY_SUPER == 77 &&
              KEY_F24 == 76 && KEY_NUMPAD0 == 24);

namespace {

// Prints the 16 id bytes in memory order as uppercase hex, two digits each.
std::string Hex(const char* id) {
  std::string s;
  char b[4];
  for (int i = 0; i < 16; ++i) {
    // The mask keeps a negative char from widening to a multi-digit value, which would not fit the
    // 4-byte buffer.
    std::snprintf(b, sizeof b, "%02X", id[i] & 0xFF);
    s += b;
  }
  return s;
}

// Itanium C++ ABI: a pointer to a virtual member holds 1 + the slot's byte offset.
template <class M>
long Slot(M m) {
  // Two words, matching the pointer-to-member layout: the function value and the this-adjustment.
  struct {
    uintptr_t ptr;
    ptrdiff_t adj;
  } raw;
  // A pointer to member with any other size would not follow this layout, so the build stops
  // instead.
  static_assert(sizeof(M) == sizeof(raw));
  std::memcpy(&raw, &m, sizeof raw);
  // For a virtual member, ptr is 1 plus the slot's byte offset, so with 8-byte pointers slot 2 is
  // stored as 17 and (17 - 1) / 8 gives 2.
  return static_cast<long>((raw.ptr - 1) / sizeof(void*));
}

}  // namespace

// Each id's 16 bytes, read in memory order, must spell the listed hex string exactly.
TEST(Vst3Layout, InterfaceIdsAreTheBigEndianWordsOfTheLinuxBuild) {
  const std::pair<const char*, const char*> ids[] = {
      {FUnknown::iid, "0000000000000000C000000000000046"},
      {IPluginBase::iid, "22888DDB156E45AE8358B34808190625"},
      {IPluginFactory::iid, "7A4D811C52114A1FAED9D2EE0B43BF9F"},
      {IPluginFactory2::iid, "0007B650F24B4C0BA464EDB9F00B2ABB"},
      {IPluginFactory3::iid, "4555A2ABC1234E579B12291036878931"},
      {IComponent::iid, "E831FF31F2D54301928EBBEE25697802"},
      {IAudioProcessor::iid, "42043F99B7DA453CA569E79D9AAEC33D"},
      {IProcessContextRequirements::iid, "2A654303EF764E3D95B5FE83730EF6D0"},
      {IEditController::iid, "DCD7BBE37742448DA874AACC979C759E"},
      {IEditController2::iid, "7F4EFE59F3204967AC27A3AEAFB63038"},
      {IMidiMapping::iid, "DF0FF9F749B74669B63AB7327ADBF5E5"},
      {IUnitInfo::iid, "3D4BD6B5913A4FD2A886E768A5EB92C1"},
      {IProgramListData::iid, "8683B01F7B354F70A2651DEC353AF4FF"},
      {IUnitData::iid, "6C389611D391455DB870B83394A0EFDD"},
      {IConnectionPoint::iid, "70A4156F6E6E4026989148BFAA60D8D1"},
      {IMessage::iid, "936F033BC6C047DBBB0882F813C1E613"},
      {IAttributeList::iid, "1E5F0AEBCC7F4533A254401138AD5EE4"},
      {IStreamAttributes::iid, "D6CE2FFCEFAF4B8C9E74F1BB12DA44B4"},
      {IComponentHandler::iid, "93A0BEA30BD045DB8E890B0CC1E46AC6"},
      {IComponentHandler2::iid, "F040B4B3A36045ECABCDC045B4D5A2CC"},
      {IComponentHandlerBusActivation::iid, "067D02C15B4E274DA92D90FD6EAF7240"},
      {IUnitHandler::iid, "4B5147F84654486B8DAB30BA163A3C56"},
      {IUnitHandler2::iid, "F89F8CDF699E4BA596AAC9A481452B01"},
      {IHostApplication::iid, "58E595CCDB2D49698B6AAF8C36A664E5"},
      {IBStream::iid, "C3BF6EA2309947529B6BF9901EE33E9B"},
      {ISizeableStream::iid, "04F9549EE02F4E6E87E86A8747F4E17F"},
      {IEventList::iid, "3A2C4214346349FEB2C4F397B9695A44"},
      {IParameterChanges::iid, "A47796630BB64A56B44384A8466FEB9D"},
      {IParamValueQueue::iid, "01263A18ED074F6F98C9D3564686F9BA"},
      {IPlugView::iid, "5BC32507D06049EAA6151B522B755B29"},
      {IPlugFrame::iid, "367FAF01AFA946938D4DA2A0ED0882A3"},
      {Linux::IRunLoop::iid, "18C3536697764F1A9C5B83857A871389"},
      {Linux::ITimerHandler::iid, "10BDD94F41424774821FAD8FECA72CA9"},
      {Linux::IEventHandler::iid, "561E65C913A0496F813A2C35654D7983"},
      {IPlugViewContentScaleSupport::iid, "65ED96908AC445258AADEF7A72EA703F"},
  };
  for (const auto& [id, hex] : ids) EXPECT_EQ(Hex(id), hex);
}

TEST(Vst3Layout, VtableSlotsFollowTheInterfaceOrder) {
  // queryInterface and release take slots 0 and 2, which leaves slot 1 between them.
  EXPECT_EQ(Slot(&FUnknown::queryInterface), 0);
  EXPECT_EQ(Slot(&FUnknown::release), 2);
  // terminate at 4 comes after FUnknown's three slots and one more before it.
  EXPECT_EQ(Slot(&IPluginBase::terminate), 4);
  EXPECT_EQ(Slot(&IPluginFactory::createInstance), 6);
  EXPECT_EQ(Slot(&IPluginFactory2::getClassInfo2), 7);
  EXPECT_EQ(Slot(&IPluginFactory3::setHostContext), 9);
  const long component[] = {Slot(&IComponent::getControllerClassId), Slot(&IComponent::setIoMode),
                            Slot(&IComponent::getBusCount),          Slot(&IComponent::getBusInfo),
                            Slot(&IComponent::getRoutingInfo),       Slot(&IComponent::activateBus),
                            Slot(&IComponent::setActive),            Slot(&IComponent::setState),
                            Slot(&IComponent::getState)};
  // IComponent's nine methods must take consecutive slots from 5 in declaration order, so one
  // method out of order shifts every later one.
  for (long i = 0; i < 9; ++i) EXPECT_EQ(component[i], 5 + i);
  const long processor[] = {Slot(&IAudioProcessor::setBusArrangements), Slot(&IAudioProcessor::getBusArrangement),
                            Slot(&IAudioProcessor::canProcessSampleSize), Slot(&IAudioProcessor::getLatencySamples),
                            Slot(&IAudioProcessor::setupProcessing),     Slot(&IAudioProcessor::setProcessing),
                            Slot(&IAudioProcessor::process),             Slot(&IAudioProcessor::getTailSamples)};
  // IAudioProcessor's methods start right after FUnknown's three slots, at 3.
  for (long i = 0; i < 8; ++i) EXPECT_EQ(processor[i], 3 + i);
  const long controller[] = {Slot(&IEditController::setComponentState), Slot(&IEditController::setState),
                             Slot(&IEditController::getState),          Slot(&IEditController::getParameterCount),
                             Slot(&IEditController::getParameterInfo),  Slot(&IEditController::getParamStringByValue),
                             Slot(&IEditController::getParamValueByString),
                             Slot(&IEditController::normalizedParamToPlain),
                             Slot(&IEditController::plainParamToNormalized),
                             Slot(&IEditController::getParamNormalized), Slot(&IEditController::setParamNormalized),
                             Slot(&IEditController::setComponentHandler), Slot(&IEditController::createView)};
  // IEditController's thirteen methods, like IComponent's, start at slot 5.
  for (long i = 0; i < 13; ++i) EXPECT_EQ(controller[i], 5 + i);
  EXPECT_EQ(Slot(&IEditController2::openAboutBox), 5);
  EXPECT_EQ(Slot(&IUnitInfo::getProgramPitchName), 10);
  EXPECT_EQ(Slot(&IUnitInfo::setUnitProgramData), 14);
  EXPECT_EQ(Slot(&IProgramListData::setProgramData), 5);
  EXPECT_EQ(Slot(&IConnectionPoint::notify), 5);
  EXPECT_EQ(Slot(&IMessage::getAttributes), 5);
  EXPECT_EQ(Slot(&IAttributeList::getString), 8);
  EXPECT_EQ(Slot(&IAttributeList::getBinary), 10);
  EXPECT_EQ(Slot(&IComponentHandler::restartComponent), 6);
  EXPECT_EQ(Slot(&IComponentHandler2::finishGroupEdit), 6);
  EXPECT_EQ(Slot(&IUnitHandler::notifyProgramListChange), 4);
  EXPECT_EQ(Slot(&IHostApplication::createInstance), 4);
  // seek at 5 and tell at 6 pin the order of the last two stream methods.
  EXPECT_EQ(Slot(&IBStream::seek), 5);
  EXPECT_EQ(Slot(&IBStream::tell), 6);
  EXPECT_EQ(Slot(&ISizeableStream::setStreamSize), 4);
  EXPECT_EQ(Slot(&IEventList::addEvent), 5);
  EXPECT_EQ(Slot(&IParameterChanges::addParameterData), 5);
  EXPECT_EQ(Slot(&IParamValueQueue::addPoint), 6);
  const long view[] = {Slot(&IPlugView::isPlatformTypeSupported), Slot(&IPlugView::attached),
                       Slot(&IPlugView::removed),                 Slot(&IPlugView::onWheel),
                       Slot(&IPlugView::onKeyDown),               Slot(&IPlugView::onKeyUp),
                       Slot(&IPlugView::getSize),                 Slot(&IPlugView::onSize),
                       Slot(&IPlugView::onFocus),                 Slot(&IPlugView::setFrame),
                       Slot(&IPlugView::canResize),               Slot(&IPlugView::checkSizeConstraint)};
  // IPlugView's twelve methods follow FUnknown's three slots, from 3 to 14.
  for (long i = 0; i < 12; ++i) EXPECT_EQ(view[i], 3 + i);
  EXPECT_EQ(Slot(&IPlugFrame::resizeView), 3);
  // For the interfaces checked at slot 3, one own method directly follows FUnknown's three slots.
  EXPECT_EQ(Slot(&Linux::IRunLoop::unregisterTimer), 6);
  EXPECT_EQ(Slot(&Linux::ITimerHandler::onTimer), 3);
  EXPECT_EQ(Slot(&Linux::IEventHandler::onFDIsSet), 3);
  EXPECT_EQ(Slot(&IPlugViewContentScaleSupport::setContentScaleFactor), 3);
  EXPECT_EQ(Slot(&IMidiMapping::getMidiControllerAssignment), 3);
  EXPECT_EQ(Slot(&IProcessContextRequirements::getProcessContextRequirements), 3);
}
