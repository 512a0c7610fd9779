// A small VST3 plug-in for the host's tests: gain on a stereo input plus a sine for MIDI notes,
// built on the project's VST3 helper classes.
#include <cstring>

#include "platform/vst3/effect.h"
#include "platform/vst3/factory.h"
#include "platform/vst3/module_entry.h"
#include "test_synth_core.h"

using namespace Vst;
using qxtest::Trace;
using qxtest::Violation;

namespace {

// Gain's id is used for the parameter, the controller-7 mapping and the queue lookup in process.
constexpr ParamID kGainId = 0;
// initialize registers the list's own parameter, and setParamNormalized tells it apart from gain
// by this id.
constexpr ProgramListID kProgramListId = 1;  // its program-change parameter has the same id
// getState writes this tag, then the gain and a program number, 12 bytes in all. setState requires
// all three reads.
constexpr char kStateTag[4] = {'Q', 'X', 'T', '3'};
// This is the id GetPluginFactory registers together with CreateTestSynth.
const TUID kClassId = VST_UID_BYTES(0x51585431u, 0x53796E74u, 0x68566733u, 0x00000001u);

// Processor and controller in a single object, with controller 7 mapped onto gain. The flags
// initialized_, setupDone_, active_ and processing_ follow the host's calls, and each call checks
// the ones it depends on, printing a violation when the order is wrong.
class TestSynth : public SingleComponentEffect, public IMidiMapping {
 public:
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override {
    // A null out-pointer is rejected before any interface is matched. Only IMidiMapping is
    // answered here, and the rest is left to the base.
    if (!obj) return kInvalidArgument;
    VST_QUERY(IMidiMapping)
    return SingleComponentEffect::queryInterface(queryIid, obj);
  }
  VST_REFCOUNT_METHODS

  tresult PLUGIN_API initialize(FUnknown* context) override {
    Trace("initialize");
    // Buses, programs, the unit and parameters are added only after the base has initialized.
    const tresult r = SingleComponentEffect::initialize(context);
    if (r != kResultOk) return r;
    addAudioInput(u"Stereo In", SpeakerArr::kStereo);
    addAudioOutput(u"Stereo Out", SpeakerArr::kStereo);
    addEventInput(u"MIDI In", 16);
    // The unit that follows points at this list by its id, and the list's parameter is registered
    // after the gain.
    auto* list = new ProgramList(u"Programs", kProgramListId, kRootUnitId);
    list->addProgram(u"Default");
    list->addProgram(u"Loud");
    addProgramList(list);
    addUnit(new Unit(u"Root", kRootUnitId, kNoParentUnitId, kProgramListId));
    parameters.addParameter(u"Gain", u"x2", 0, 0.5, ParameterInfo::kCanAutomate, kGainId);
    parameters.addParameter(list->getParameter());
    initialized_ = true;
    return kResultOk;
  }
  tresult PLUGIN_API terminate() override {
    Trace("terminate");
    if (active_) Violation("terminate while active");
    // Removes the lists and units that initialize added, then lets the base terminate.
    removeAllProgramLists();
    removeAllUnits();
    initialized_ = false;
    return SingleComponentEffect::terminate();
  }
  tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override {
    Trace(handler ? "setComponentHandler" : "setComponentHandler(null)");
    return SingleComponentEffect::setComponentHandler(handler);
  }
  tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override {
    // Traces, for example, "activateBus audio in 0 on".
    Trace(std::string("activateBus ") + (type == kAudio ? "audio " : "event ") + (dir == kInput ? "in " : "out ") +
          std::to_string(index) + (state ? " on" : " off"));
    if (active_) Violation("activateBus while active");
    return SingleComponentEffect::activateBus(type, dir, index, state);
  }
  tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override {
    Trace("setupProcessing");
    if (!initialized_ || active_) Violation("setupProcessing outside initialized and inactive");
    const tresult r = SingleComponentEffect::setupProcessing(setup);
    // The sample rate reaches the core even if the base call fails. Only success sets setupDone_,
    // which setActive needs before it can be switched on.
    core_.sampleRate = setup.sampleRate;
    setupDone_ = r == kResultOk;
    return r;
  }
  tresult PLUGIN_API setActive(TBool state) override {
    Trace(state ? "setActive on" : "setActive off");
    if (!initialized_) Violation("setActive before initialize");
    if (state && !setupDone_) Violation("setActive before setupProcessing");
    // Switching off is checked only for initialization. The base is not called and the result is
    // always kResultOk.
    active_ = state != 0;
    return kResultOk;
  }
  tresult PLUGIN_API setProcessing(TBool state) override {
    Trace(state ? "setProcessing on" : "setProcessing off");
    if (!active_) Violation("setProcessing while inactive");
    processing_ = state != 0;
    return kResultOk;
  }
  tresult PLUGIN_API setState(IBStream* state) override {
    Trace("setState");
    // Each read must deliver 4 bytes, the tag must match, and the gain must lie in 0..1, which a
    // NaN does not. The gain then goes through this class's setParamNormalized, so the parameter
    // and the core stay equal.
    if (!state) return kResultFalse;
    char tag[4];
    float gain = 0;
    int32 program = 0, n1 = 0, n2 = 0, n3 = 0;
    state->read(tag, 4, &n1);
    state->read(&gain, 4, &n2);
    state->read(&program, 4, &n3);
    if (n1 != 4 || n2 != 4 || n3 != 4 || std::memcmp(tag, kStateTag, 4) != 0 || !(gain >= 0 && gain <= 1))
      return kResultFalse;
    core_.gainNormalized = gain;
    setParamNormalized(kGainId, gain);
    return kResultOk;
  }
  tresult PLUGIN_API getState(IBStream* state) override {
    Trace("getState");
    // The program field is always written as 0.
    if (!state) return kResultFalse;
    float gain = core_.gainNormalized;
    int32 program = 0;
    state->write(const_cast<char*>(kStateTag), 4, nullptr);
    state->write(&gain, 4, nullptr);
    state->write(&program, 4, nullptr);
    return kResultOk;
  }
  tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override {
    // For gain, the core takes the value the parameter ended up with, not the raw argument.
    const tresult r = SingleComponentEffect::setParamNormalized(id, value);
    if (id == kGainId && r == kResultTrue) core_.gainNormalized = static_cast<float>(getParamNormalized(kGainId));
    // A program change is turned into its index. Index 1 sets normalized gain 1 and any other
    // index sets 0.5. The base setter is used for gain, so the core is updated by hand, and the
    // result returned is that of the program change.
    if (id == kProgramListId && r == kResultTrue) {
      const int program = static_cast<int>(getParameterObject(kProgramListId)->toPlain(value));
      SingleComponentEffect::setParamNormalized(kGainId, program == 1 ? 1.0 : 0.5);
      core_.gainNormalized = static_cast<float>(getParamNormalized(kGainId));
    }
    return r;
  }
  tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16, CtrlNumber cc, ParamID& id) override {
    // Only bus 0 and controller 7 map, on any channel.
    if (busIndex != 0 || cc != 7) return kResultFalse;
    id = kGainId;
    return kResultTrue;
  }
  uint32 PLUGIN_API getProcessContextRequirements() override {
    // Asks the host for tempo and transport state, which the first-block check in process looks
    // for.
    return IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTransportState;
  }

  tresult PLUGIN_API process(ProcessData& data) override {
    // Processing is allowed only between setProcessing on and off while active.
    if (!active_ || !processing_) Violation("process while not active and processing");
    if (!tracedProcess_) {
      Trace("process");
      tracedProcess_ = true;
      const ProcessContext* c = data.processContext;
      if (!c || !(c->state & ProcessContext::kTempoValid) || !(c->state & ProcessContext::kTimeSigValid))
        Violation("no process context with tempo and time signature");
      else
        qxtest::TraceTransport(c->tempo, c->state & ProcessContext::kPlaying, c->timeSigNumerator,
                               c->timeSigDenominator);
    }
    if (data.inputParameterChanges) {
      for (int32 i = 0; i < data.inputParameterChanges->getParameterCount(); ++i) {
        IParamValueQueue* q = data.inputParameterChanges->getParameterData(i);
        int32 offset;
        ParamValue v;
        // Only the last point of each gain queue is used, so the whole block runs at the final
        // value.
        if (q && q->getParameterId() == kGainId && q->getPoint(q->getPointCount() - 1, offset, v) == kResultTrue) {
          SingleComponentEffect::setParamNormalized(kGainId, v);
          core_.gainNormalized = static_cast<float>(getParamNormalized(kGainId));
        }
      }
    }
    // Parameter changes are taken even for blocks with no samples or no outputs.
    if (data.numSamples <= 0 || data.numOutputs < 1 || !data.outputs) return kResultOk;
    // With no input bus, SynthCore reads zero input and only the sine is heard.
    float** in = data.numInputs > 0 && data.inputs ? data.inputs[0].channelBuffers32 : nullptr;
    const int numIn = data.numInputs > 0 && data.inputs ? data.inputs[0].numChannels : 0;
    float** out = data.outputs[0].channelBuffers32;
    const int numOut = data.outputs[0].numChannels;
    // The same sample-accurate split as the VST2 plug-in: render up to each event's offset,
    // clamped between pos and numSamples, then apply the event. Events that cannot be fetched are
    // skipped.
    int pos = 0;
    const int32 count = data.inputEvents ? data.inputEvents->getEventCount() : 0;
    for (int32 i = 0; i < count; ++i) {
      Event e{};
      if (data.inputEvents->getEvent(i, e) != kResultTrue) continue;
      const int at = std::min(std::max(e.sampleOffset, pos), data.numSamples);
      core_.render(in, numIn, out, numOut, pos, at);
      pos = at;
      // Velocity already arrives in 0..1. A note-on at 0 ends the note through SynthCore.
      if (e.type == Event::kNoteOnEvent) core_.noteOn(e.noteOn.pitch, e.noteOn.velocity);
      if (e.type == Event::kNoteOffEvent) core_.noteOff(e.noteOff.pitch);
    }
    core_.render(in, numIn, out, numOut, pos, data.numSamples);
    return kResultOk;
  }

 private:
  qxtest::SynthCore core_;
  bool initialized_ = false;
  bool active_ = false;
  bool processing_ = false;
  bool tracedProcess_ = false;
  bool setupDone_ = false;
};


// A second class with processor and controller apart, as most VST3 plug-ins are built: a gain
// whose controller is connected to the processor and follows the component state.
const TUID kSplitProcessorId = VST_UID_BYTES(0x51585431u, 0x53706C69u, 0x74507230u, 0x00000002u);
// The processor names this id in getControllerClassId, and the factory registers it with the
// controller category.
const TUID kSplitControllerId = VST_UID_BYTES(0x51585431u, 0x53706C69u, 0x74437430u, 0x00000003u);

// Processor of the split pair, with its normalized gain_ as the only state. gain_ is saved and
// loaded as a bare 4-byte float, changed by gain queues in process, and sent to the controller
// when activated.
class SplitProcessor : public ComponentBase, public IComponent, public IAudioProcessor {
 public:
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override {
    if (!obj) return kInvalidArgument;
    // Null out-pointers are rejected. IComponent and IAudioProcessor are answered here, and
    // anything else goes to the base.
    VST_QUERY(IComponent)
    VST_QUERY(IAudioProcessor)
    return ComponentBase::queryInterface(queryIid, obj);
  }
  VST_REFCOUNT_METHODS
  tresult PLUGIN_API initialize(FUnknown* context) override { return ComponentBase::initialize(context); }
  tresult PLUGIN_API terminate() override { return ComponentBase::terminate(); }
  tresult PLUGIN_API getControllerClassId(TUID classId) override {
    // Hosts create the matching controller from these 16 bytes.
    std::memcpy(classId, kSplitControllerId, 16);
    return kResultTrue;
  }
  tresult PLUGIN_API setIoMode(IoMode) override { return kResultOk; }
  // One stereo audio bus each way and no event buses. getBusInfo and getBusArrangement accept only
  // index 0.
  int32 PLUGIN_API getBusCount(MediaType type, BusDirection) override { return type == kAudio ? 1 : 0; }
  tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override {
    if (type != kAudio || index != 0) return kInvalidArgument;
    Bus b;
    b.name = dir == kInput ? u"In" : u"Out";
    b.direction = dir;
    b.arrangement = SpeakerArr::kStereo;
    b.getInfo(bus);
    return kResultTrue;
  }
  tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
  tresult PLUGIN_API activateBus(MediaType, BusDirection, int32, TBool) override { return kResultTrue; }
  tresult PLUGIN_API setActive(TBool state) override {
    if (state) {
      // Tell the controller through the connection; the message comes from the host.
      if (IMessage* m = allocateMessage()) {
        m->setMessageID("ready");
        m->getAttributes()->setFloat("gain", gain_);
        sendMessage(m);
        m->release();
      }
    }
    return kResultOk;
  }
  tresult PLUGIN_API setState(IBStream* state) override {
    // Starting at -1 means a short read cannot pass the range check. A rejected state leaves gain_
    // as it was.
    float g = -1;
    int32 n = 0;
    if (!state || state->read(&g, 4, &n) != kResultTrue || n != 4 || !(g >= 0 && g <= 1)) return kResultFalse;
    gain_ = g;
    return kResultOk;
  }
  tresult PLUGIN_API getState(IBStream* state) override {
    if (!state) return kResultFalse;
    float g = static_cast<float>(gain_);
    return state->write(&g, 4, nullptr);
  }
  // Refuses every change, keeping the fixed stereo layout.
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override {
    return kResultFalse;
  }
  tresult PLUGIN_API getBusArrangement(BusDirection, int32 index, SpeakerArrangement& arr) override {
    if (index != 0) return kInvalidArgument;
    arr = SpeakerArr::kStereo;
    return kResultTrue;
  }
  // Only 32-bit samples are accepted, matching the channelBuffers32 use in process.
  tresult PLUGIN_API canProcessSampleSize(int32 size) override { return size == kSample32 ? kResultTrue : kResultFalse; }
  uint32 PLUGIN_API getLatencySamples() override { return 0; }
  tresult PLUGIN_API setupProcessing(ProcessSetup&) override { return kResultOk; }
  tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }
  uint32 PLUGIN_API getTailSamples() override { return 0; }
  tresult PLUGIN_API process(ProcessData& data) override {
    if (IParameterChanges* changes = data.inputParameterChanges) {
      for (int32 i = 0; i < changes->getParameterCount(); ++i) {
        IParamValueQueue* q = changes->getParameterData(i);
        int32 offset;
        ParamValue v;
        // Matches on the same gain id the controller registers, and keeps the last point only.
        if (q && q->getParameterId() == kGainId && q->getPoint(q->getPointCount() - 1, offset, v) == kResultTrue)
          gain_ = v;
      }
    }
    // Exactly two channels are scaled, as declared by the buses. A gain_ of 0.5 passes the input
    // through unchanged.
    if (data.numSamples <= 0 || data.numInputs < 1 || data.numOutputs < 1) return kResultOk;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < data.numSamples; ++i)
        data.outputs[0].channelBuffers32[c][i] = static_cast<float>(2 * gain_) * data.inputs[0].channelBuffers32[c][i];
    return kResultOk;
  }

 private:
  // Normalized: 0.5 is unity, 1 doubles.
  double gain_ = 0.5;
};

// Controller of the split pair. It mirrors the processor's gain as a parameter, is fed the
// processor's state, and takes the "ready" message that the processor sends on activation.
class SplitController : public EditController {
 public:
  tresult PLUGIN_API initialize(FUnknown* context) override {
    Trace("controller initialize");
    const tresult r = EditController::initialize(context);
    // Same id, unit text and default as the processor's gain, so the two agree on the value.
    if (r == kResultOk) parameters.addParameter(u"Gain", u"x2", 0, 0.5, ParameterInfo::kCanAutomate, kGainId);
    return r;
  }
  tresult PLUGIN_API connect(IConnectionPoint* other) override {
    Trace("controller connect");
    return EditController::connect(other);
  }
  tresult PLUGIN_API setComponentState(IBStream* state) override {
    Trace("controller setComponentState");
    float g = -1;
    int32 n = 0;
    // Reads the processor's 4-byte float and returns whatever the parameter setter answers.
    if (!state || state->read(&g, 4, &n) != kResultTrue || n != 4) return kResultFalse;
    return setParamNormalized(kGainId, g);
  }
  tresult PLUGIN_API setState(IBStream* state) override {
    Trace("controller setState");
    char tag[4] = {};
    // The controller's own state is just the tag that getState writes. The read passes no byte
    // count, so the check rests on the result and the tag.
    return state && state->read(tag, 4, nullptr) == kResultTrue && std::memcmp(tag, "QXC1", 4) == 0 ? kResultOk
                                                                                                     : kResultFalse;
  }
  tresult PLUGIN_API getState(IBStream* state) override {
    Trace("controller getState");
    return state ? state->write(const_cast<char*>("QXC1"), 4, nullptr) : kResultFalse;
  }
  tresult PLUGIN_API notify(IMessage* message) override {
    double gain = -1;
    // Only a "ready" message carrying a gain is handled here. The trace keeps four characters, so
    // 0.5 prints as "0.50". Every other message goes to the base.
    if (message && message->getMessageID() && std::strcmp(message->getMessageID(), "ready") == 0 &&
        message->getAttributes()->getFloat("gain", gain) == kResultTrue) {
      Trace("controller notify ready " + std::to_string(gain).substr(0, 4));
      return kResultOk;
    }
    return EditController::notify(message);
  }
  tresult PLUGIN_API terminate() override {
    Trace("controller terminate");
    return EditController::terminate();
  }
};

// Casting to one interface first gives the conversion to FUnknown a single path through the
// several bases.
FUnknown* CreateSplitProcessor(void*) { return static_cast<IAudioProcessor*>(new SplitProcessor); }
FUnknown* CreateSplitController(void*) { return static_cast<IEditController*>(new SplitController); }

FUnknown* CreateTestSynth(void*) { return static_cast<IAudioProcessor*>(new TestSynth); }

// Shared by every GetPluginFactory call. The factory's destructor clears it.
CPluginFactory* g_factory = nullptr;

}  // namespace

// Only traces, so the module test can find the export.
VST_EXPORT bool InitDll() {
  Trace("InitDll");
  return true;
}

VST_EXPORT bool ExitDll() {
  Trace("ExitDll");
  return true;
}

VST_EXPORT IPluginFactory* GetPluginFactory() {
  // Later calls add a reference and return the same object, so each call needs a release.
  if (g_factory) {
    g_factory->addRef();
    return g_factory;
  }
  PFactoryInfo info{};
  plat::CopyAscii(info.vendor, sizeof info.vendor, "qx project tests");
  plat::CopyAscii(info.url, sizeof info.url, "https://example.invalid/qx");
  plat::CopyAscii(info.email, sizeof info.email, "tests@example.invalid");
  info.flags = PFactoryInfo::kDefaultFactoryFlags;
  struct Factory : CPluginFactory {
    using CPluginFactory::CPluginFactory;
    // Clearing the global on the last release makes the next call build a new factory.
    ~Factory() override { g_factory = nullptr; }
  };
  g_factory = new Factory(info);
  // One record serves all three registrations. Fields not overwritten carry over, so the split
  // processor keeps the audio-effect category and the version. The controller keeps the name
  // "QxTestGainSplit" and the subcategory "Fx", which gives the three classes the module test
  // counts.
  PClassInfo2 c{};
  std::memcpy(c.cid, kClassId, 16);
  c.cardinality = PClassInfo::kManyInstances;
  plat::CopyAscii(c.category, sizeof c.category, kVstAudioEffectClass);
  plat::CopyAscii(c.name, sizeof c.name, "QxTestSynth");
  plat::CopyAscii(c.subCategories, sizeof c.subCategories, "Fx|Instrument");
  plat::CopyAscii(c.version, sizeof c.version, "1.0.0.0");
  plat::CopyAscii(c.sdkVersion, sizeof c.sdkVersion, "VST 3.6.13");
  g_factory->registerClass(&c, CreateTestSynth);
  std::memcpy(c.cid, kSplitProcessorId, 16);
  plat::CopyAscii(c.name, sizeof c.name, "QxTestGainSplit");
  plat::CopyAscii(c.subCategories, sizeof c.subCategories, "Fx");
  g_factory->registerClass(&c, CreateSplitProcessor);
  std::memcpy(c.cid, kSplitControllerId, 16);
  plat::CopyAscii(c.category, sizeof c.category, kVstComponentControllerClass);
  // Only the category changes here, marking this class as the controller.
  g_factory->registerClass(&c, CreateSplitController);
  return g_factory;
}
