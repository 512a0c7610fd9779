/*
 * Implements a combined component-and-controller effect that answers the host's bus, arrangement
 * and processing-setup queries from four bus deques, one for each media type and direction.
 * getBusList maps a (media type, direction) pair to its deque, and every per-bus query goes
 * through it with the same index check. The add* methods build buses with MakeBus and return
 * pointers into the deques, while terminate and the remove* methods clear them. State, processing
 * activation and audio processing are stubs, and only 32-bit samples are accepted.
 */
#include "platform/vst3/effect.h"

#include <cstring>

namespace Vst {

// Zeroing first leaves every BusInfo field not assigned below, and any padding, at zero; the name
// is converted into the fixed String128 by plat::CopyToString128.
void Bus::getInfo(BusInfo& info) const {
  std::memset(&info, 0, sizeof info);
  info.mediaType = mediaType;
  info.direction = direction;
  info.channelCount = getChannelCount();
  plat::CopyToString128(info.name, name);
  info.busType = busType;
  info.flags = flags;
}

// Defaults that processSetup keeps until a setupProcessing call replaces them.
SingleComponentEffect::SingleComponentEffect() {
  processSetup.processMode = kRealtime;
  processSetup.symbolicSampleSize = kSample32;
  processSetup.maxSamplesPerBlock = 1024;
  processSetup.sampleRate = 44100.0;
}

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  // Checked ahead of the query list, so IConnectionPoint is refused with a null result whatever
  // the list below would match.
  if (iidEqual(queryIid, IConnectionPoint::iid)) {
    *obj = nullptr;
    return kNoInterface;
  }
  VST_QUERY(IComponent)
  VST_QUERY(IAudioProcessor)
  VST_QUERY(IProcessContextRequirements)
  VST_QUERY(IEditController)
  VST_QUERY(IEditController2)
  VST_QUERY(IUnitInfo)
  VST_QUERY_VIA(IPluginBase, IComponent)
  VST_QUERY_VIA(FUnknown, IComponent)
  *obj = nullptr;
  // Any IID not matched above ends here with *obj cleared.
  return kNoInterface;
}

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context) {
  return EditControllerEx1::initialize(context);
}

// Parameters and buses are cleared before the base terminate runs, so a later initialize starts
// with no buses until the add* methods run again.
tresult PLUGIN_API SingleComponentEffect::terminate() {
  parameters.removeAll();
  removeAllBusses();
  return EditControllerEx1::terminate();
}

tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID) { return kNotImplemented; }
tresult PLUGIN_API SingleComponentEffect::setIoMode(IoMode) { return kNotImplemented; }
tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }
// Activation is accepted without doing any work, unlike the neighbouring stubs, which report
// kNotImplemented.
tresult PLUGIN_API SingleComponentEffect::setActive(TBool) { return kResultOk; }
tresult PLUGIN_API SingleComponentEffect::setState(IBStream*) { return kNotImplemented; }
tresult PLUGIN_API SingleComponentEffect::getState(IBStream*) { return kNotImplemented; }
tresult PLUGIN_API SingleComponentEffect::setProcessing(TBool) { return kNotImplemented; }
tresult PLUGIN_API SingleComponentEffect::process(ProcessData&) { return kNotImplemented; }

// Returns null for any media type other than audio or event, or any direction other than input or
// output. getBusCount turns that into 0, and the index-based calls turn it into kInvalidArgument.
std::deque<Bus>* SingleComponentEffect::getBusList(MediaType type, BusDirection dir) {
  if (type == kAudio) return dir == kInput ? &audioInputs : dir == kOutput ? &audioOutputs : nullptr;
  if (type == kEvent) return dir == kInput ? &eventInputs : dir == kOutput ? &eventOutputs : nullptr;
  return nullptr;
}

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
  std::deque<Bus>* list = getBusList(type, dir);
  return list ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
  std::deque<Bus>* list = getBusList(type, dir);
  if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
  (*list)[index].getInfo(bus);
  return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
  std::deque<Bus>* list = getBusList(type, dir);
  if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
  (*list)[index].active = state != 0;
  return kResultTrue;
}

// Checks run in order: negative counts give kInvalidArgument, counts above the number of audio
// buses give kResultFalse, and only then are null arrays rejected. Fewer arrangements than buses
// update just the leading buses: with two inputs and numIns 1, only audioInputs[0] changes.
tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                             SpeakerArrangement* outputs, int32 numOuts) {
  if (numIns < 0 || numOuts < 0) return kInvalidArgument;
  if (numIns > static_cast<int32>(audioInputs.size()) || numOuts > static_cast<int32>(audioOutputs.size()))
    return kResultFalse;
  if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
  for (int32 i = 0; i < numIns; ++i) audioInputs[i].arrangement = inputs[i];
  for (int32 i = 0; i < numOuts; ++i) audioOutputs[i].arrangement = outputs[i];
  return kResultTrue;
}

// Only audio buses carry arrangements, so the media type is fixed to kAudio.
tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
  std::deque<Bus>* list = getBusList(kAudio, dir);
  if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
  arr = (*list)[index].arrangement;
  return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

// A rejected sample size leaves the previous processSetup untouched.
tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup) {
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
  processSetup = setup;
  return kResultOk;
}

namespace {
// The name is cut to the length plat::Utf16Length gives with a bound of 128, matching the
// String128 that getInfo fills later; a null name becomes an empty string.
Bus MakeBus(const TChar* name, MediaType type, BusDirection dir, BusType busType, uint32 flags) {
  Bus b;
  b.name = name ? std::u16string(name, plat::Utf16Length(name, 128)) : std::u16string();
  b.mediaType = type;
  b.direction = dir;
  b.busType = busType;
  b.flags = flags;
  return b;
}
}  // namespace

// The returned pointer stays valid while further buses are added, because std::deque::push_back
// keeps references to existing elements. It does not survive removeAudioBusses, removeAllBusses or
// terminate.
Bus* SingleComponentEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType, uint32 flags) {
  audioInputs.push_back(MakeBus(name, kAudio, kInput, busType, flags));
  audioInputs.back().arrangement = arr;
  return &audioInputs.back();
}

Bus* SingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType, uint32 flags) {
  audioOutputs.push_back(MakeBus(name, kAudio, kOutput, busType, flags));
  audioOutputs.back().arrangement = arr;
  return &audioOutputs.back();
}

// Event buses store a channel count instead of a speaker arrangement.
Bus* SingleComponentEffect::addEventInput(const TChar* name, int32 channels, BusType busType, uint32 flags) {
  eventInputs.push_back(MakeBus(name, kEvent, kInput, busType, flags));
  eventInputs.back().channelCount = channels;
  return &eventInputs.back();
}

Bus* SingleComponentEffect::addEventOutput(const TChar* name, int32 channels, BusType busType, uint32 flags) {
  eventOutputs.push_back(MakeBus(name, kEvent, kOutput, busType, flags));
  eventOutputs.back().channelCount = channels;
  return &eventOutputs.back();
}

void SingleComponentEffect::removeAudioBusses() {
  audioInputs.clear();
  audioOutputs.clear();
}

void SingleComponentEffect::removeEventBusses() {
  eventInputs.clear();
  eventOutputs.clear();
}

void SingleComponentEffect::removeAllBusses() {
  removeAudioBusses();
  removeEventBusses();
}

}  // namespace Vst
