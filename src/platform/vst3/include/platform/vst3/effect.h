#pragma once
// The single-component effect: processor and controller in one object, with its four bus lists.
#include <string>
#include <deque>

#include "platform/vst3/controller.h"

namespace Vst {

struct Bus {
  std::u16string name;
  MediaType mediaType = kAudio;
  BusDirection direction = kInput;
  BusType busType = kMain;
  uint32 flags = BusInfo::kDefaultActive;
  bool active = false;  // buses wait for the host's activateBus
  int32 channelCount = 0;  // event buses; audio buses count their arrangement
  SpeakerArrangement arrangement = SpeakerArr::kEmpty;

  int32 getChannelCount() const {
    return mediaType == kAudio ? SpeakerArr::getChannelCount(arrangement) : channelCount;
  }
  void getInfo(BusInfo& info) const;
};

class SingleComponentEffect : public EditControllerEx1,
                              public IComponent,
                              public IAudioProcessor,
                              public IProcessContextRequirements {
 public:
  SingleComponentEffect();
  ~SingleComponentEffect() override = default;

  // Refuses IConnectionPoint: processor and controller are the same object.
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS

  tresult PLUGIN_API initialize(FUnknown* context) override;
  // Removes every parameter and bus: both are made again by the next initialize.
  tresult PLUGIN_API terminate() override;

  // IComponent
  tresult PLUGIN_API getControllerClassId(TUID classId) override;
  tresult PLUGIN_API setIoMode(IoMode mode) override;
  int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override;
  tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
  tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
  tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
  tresult PLUGIN_API setActive(TBool state) override;
  // Also the controller's setState/getState: one object carries the whole state.
  tresult PLUGIN_API setState(IBStream* state) override;
  tresult PLUGIN_API getState(IBStream* state) override;

  // IAudioProcessor
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts) override;
  tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
  tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
  uint32 PLUGIN_API getLatencySamples() override { return 0; }
  tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
  tresult PLUGIN_API setProcessing(TBool state) override;
  tresult PLUGIN_API process(ProcessData& data) override;
  uint32 PLUGIN_API getTailSamples() override { return kNoTail; }

  uint32 PLUGIN_API getProcessContextRequirements() override { return 0; }

  Bus* addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                     uint32 flags = BusInfo::kDefaultActive);
  Bus* addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                      uint32 flags = BusInfo::kDefaultActive);
  Bus* addEventInput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                     uint32 flags = BusInfo::kDefaultActive);
  Bus* addEventOutput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                      uint32 flags = BusInfo::kDefaultActive);
  void removeAudioBusses();
  void removeEventBusses();
  void removeAllBusses();
  // The bus list of a media type and direction, or null for an unknown type.
  std::deque<Bus>* getBusList(MediaType type, BusDirection dir);

  const ProcessSetup& getProcessSetup() const { return processSetup; }

 protected:
  ProcessSetup processSetup;
  std::deque<Bus> audioInputs;
  std::deque<Bus> audioOutputs;
  std::deque<Bus> eventInputs;
  std::deque<Bus> eventOutputs;
};

}  // namespace Vst
