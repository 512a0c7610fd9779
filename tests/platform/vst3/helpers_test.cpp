// Behaviour of the plug-in side helper classes that hosts and the validator depend on.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/vst3/effect.h"
#include "platform/vst3/factory.h"
#include "platform/vst3/host.h"
#include "platform/vst3/plugview.h"

using namespace Vst;
using plat::vst3::ComponentHandler;
using plat::vst3::HostApplication;
using plat::vst3::RunLoop;

namespace {

// Turns a TChar buffer into a u16string, measuring its length with plat::Utf16Length capped at
// 128, the String128 size.
std::u16string Str(const TChar* s) { return std::u16string(s, plat::Utf16Length(s, 128)); }

// Minimal reference-counted plug-in object. alive tracks live instances, so the tests can see the
// factory create one and the last release delete it. It answers IPluginBase, and FUnknown through
// its IPluginBase base.
struct Counted : FObject, IPluginBase {
  static inline int alive = 0;
  Counted() { ++alive; }
  ~Counted() override { --alive; }
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override {
    VST_QUERY(IPluginBase)
    VST_QUERY_VIA(FUnknown, IPluginBase)
    *obj = nullptr;
    // Any other interface id leaves the out pointer null.
    return kNoInterface;
  }
  VST_REFCOUNT_METHODS
  tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
  tresult PLUGIN_API terminate() override { return kResultOk; }
};

// Create functions for the registry. The first builds a Counted and returns its IPluginBase base.
// The other two yield null or throw, so each failure path of createInstance can be checked.
FUnknown* MakeCounted(void*) { return static_cast<IPluginBase*>(new Counted); }
FUnknown* MakeNothing(void*) { return nullptr; }
FUnknown* MakeThrowing(void*) { throw std::runtime_error("construction failed"); }

// Builds a class record whose 16-byte id is the byte first repeated, which gives each test class
// its own id. The category is the audio effect class and the version is 1.7.0.0.
PClassInfo2 ClassInfo(char first, const char* name) {
  PClassInfo2 c{};
  std::memset(c.cid, first, 16);
  plat::CopyAscii(c.category, sizeof c.category, kVstAudioEffectClass);
  plat::CopyAscii(c.name, sizeof c.name, name);
  plat::CopyAscii(c.version, sizeof c.version, "1.7.0.0");
  return c;
}

}  // namespace

TEST(Vst3Factory, ClassRegistryAnswersLikeHostsExpect) {
  PFactoryInfo fi{};
  plat::CopyAscii(fi.vendor, sizeof fi.vendor, "Vendor");
  // Default flags go in, yet getFactoryInfo reports only kUnicode below.
  fi.flags = PFactoryInfo::kDefaultFactoryFlags;
  // The IPtr holds the object's starting reference, as the refcount checks in these tests confirm.
  IPtr<CPluginFactory> f(new CPluginFactory(fi), true);
  // The non-ASCII name checks that getClassInfoUnicode turns the stored UTF-8 bytes into UTF-16.
  const PClassInfo2 a = ClassInfo(1, "Alpha"), b = ClassInfo(2, "Béta");
  f->registerClass(&a, MakeCounted);
  f->registerClass(&b, MakeNothing);
  const PClassInfo2 c = ClassInfo(3, "Thrower");
  f->registerClass(&c, MakeThrowing);

  PFactoryInfo got{};
  EXPECT_EQ(f->getFactoryInfo(&got), kResultOk);
  EXPECT_STREQ(got.vendor, "Vendor");
  EXPECT_EQ(got.flags, PFactoryInfo::kUnicode);
  EXPECT_EQ(f->countClasses(), 3);
  PClassInfo info{};
  PClassInfo2 info2{};
  PClassInfoW infoW{};
  // Three classes are registered, so -1 and 3 lie just outside the valid indices 0 to 2. All three
  // info getters reject them.
  for (int32 bad : {-1, 3}) {
    EXPECT_EQ(f->getClassInfo(bad, &info), kInvalidArgument);
    EXPECT_EQ(f->getClassInfo2(bad, &info2), kInvalidArgument);
    EXPECT_EQ(f->getClassInfoUnicode(bad, &infoW), kInvalidArgument);
  }
  // A null output record is rejected as well.
  EXPECT_EQ(f->getClassInfo(0, nullptr), kInvalidArgument);
  ASSERT_EQ(f->getClassInfoUnicode(1, &infoW), kResultOk);
  EXPECT_EQ(Str(infoW.name), u"Béta");
  EXPECT_EQ(Str(infoW.version), u"1.7.0.0");
  ASSERT_EQ(f->getClassInfo(0, &info), kResultOk);
  EXPECT_STREQ(info.name, "Alpha");

  // obj starts as a non-null marker, so the checks can tell whether createInstance wrote to it.
  void* obj = reinterpret_cast<void*>(1);
  ASSERT_EQ(f->createInstance(a.cid, IPluginBase::iid, &obj), kResultOk);
  EXPECT_EQ(Counted::alive, 1);
  // This release drops the count from one to zero, which deletes the object and brings alive back
  // to 0.
  static_cast<IPluginBase*>(obj)->release();  // the caller held the only reference
  EXPECT_EQ(Counted::alive, 0);
  // Wrong interface, unknown class, a failing and a throwing create function: no object.
  for (const char* cid : {a.cid, b.cid, c.cid}) {
    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->createInstance(cid, cid == a.cid ? IComponent::iid : IPluginBase::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
  }
  // A first byte of 9 matches none of the registered ids, which are filled with 1, 2 or 3.
  TUID unknown = {9};
  EXPECT_EQ(f->createInstance(unknown, IPluginBase::iid, &obj), kNoInterface);
  // No failed path left an instance alive.
  EXPECT_EQ(Counted::alive, 0);
}

TEST(Vst3Factory, KeepsTheRunLoopTheHostContextOffers) {
  IPtr<CPluginFactory> f(new CPluginFactory(PFactoryInfo{}), true);
  IPtr<RunLoop> loop(new RunLoop, true);
  IPtr<HostApplication> withLoop(new HostApplication(u"h", loop.get()), true);
  IPtr<HostApplication> without(new HostApplication(u"h"), true);
  // The factory keeps the run loop that the host application offers, and drops it when a later
  // context offers none.
  EXPECT_EQ(f->setHostContext(withLoop.get()), kResultTrue);
  EXPECT_EQ(f->getRunLoop(), loop.get());
  EXPECT_EQ(f->setHostContext(without.get()), kResultTrue);
  EXPECT_EQ(f->getRunLoop(), nullptr);
  EXPECT_EQ(loop->getRefCount(), 2u);  // ours and the host application's
}

namespace {

// Test plug-in. After the base initialize succeeds, it adds a stereo audio input, a mono aux
// output with no flags, one event input and an automatable parameter with id 7 and default 0.25.
// If the base fails, its result is returned and nothing is added.
struct Effect : SingleComponentEffect {
  tresult PLUGIN_API initialize(FUnknown* context) override {
    const tresult r = SingleComponentEffect::initialize(context);
    if (r != kResultOk) return r;
    addAudioInput(u"In", SpeakerArr::kStereo);
    addAudioOutput(u"Out", SpeakerArr::kMono, kAux, 0);
    addEventInput(u"Midi");
    parameters.addParameter(u"Gain", u"dB", 0, 0.25, ParameterInfo::kCanAutomate, 7);
    return kResultOk;
  }
  // Exposes the protected parameter container so a test can add a program list's parameter.
  void addParameterForTest(Parameter* p) { parameters.addParameter(p); }
};

}  // namespace

TEST(Vst3SingleComponentEffect, InterfacesBusesAndLifecycle) {
  IPtr<Effect> e(new Effect, true);
  IPtr<HostApplication> host(new HostApplication, true);
  void* p = nullptr;
  // SingleComponentEffect offers no connection point, and the failed query leaves p null.
  EXPECT_EQ(e->queryInterface(IConnectionPoint::iid, &p), kNoInterface);
  EXPECT_EQ(p, nullptr);
  void *u1 = nullptr, *u2 = nullptr;
  // Two FUnknown queries must return the same pointer, which serves as the object's identity. Each
  // success adds a reference that the releases below give back.
  ASSERT_EQ(e->queryInterface(FUnknown::iid, &u1), kResultOk);
  ASSERT_EQ(e->queryInterface(FUnknown::iid, &u2), kResultOk);
  EXPECT_EQ(u1, u2);
  static_cast<FUnknown*>(u1)->release();
  static_cast<FUnknown*>(u2)->release();
  // Each interface the single component serves is queried and then released, so the count returns
  // to the one reference the IPtr holds.
  for (const char* iid : {IComponent::iid, IAudioProcessor::iid, IProcessContextRequirements::iid,
                          IEditController::iid, IEditController2::iid, IUnitInfo::iid, IPluginBase::iid}) {
    ASSERT_EQ(e->queryInterface(iid, &p), kResultOk);
    static_cast<FUnknown*>(p)->release();
  }
  EXPECT_EQ(e->getRefCount(), 1u);

  // Two initialize/terminate rounds on one instance: buses and parameters come back.
  for (int round = 0; round < 2; ++round) {
    IComponent* c = e.get();
    ASSERT_EQ(c->initialize(host.get()), kResultOk);
    // A second initialize without a terminate in between is refused with kResultFalse.
    EXPECT_EQ(c->initialize(host.get()), kResultFalse);
    EXPECT_EQ(c->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(c->getBusCount(kEvent, kInput), 1);
    // kNumMediaTypes is past the real media types, so no buses are counted.
    EXPECT_EQ(c->getBusCount(kNumMediaTypes, kInput), 0);
    BusInfo bus{};
    // Output bus 0 was added as mono aux, so it has one channel and bus type kAux.
    ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, bus), kResultTrue);
    EXPECT_EQ(bus.channelCount, 1);
    EXPECT_EQ(bus.busType, kAux);
    EXPECT_EQ(Str(bus.name), u"Out");
    ASSERT_EQ(c->getBusInfo(kEvent, kInput, 0, bus), kResultTrue);
    // The event input reports 16 channels and is active by default.
    EXPECT_EQ(bus.channelCount, 16);
    EXPECT_EQ(bus.flags, BusInfo::kDefaultActive);
    // There is a single audio input, so indices -1 and 1 are both out of range for getBusInfo and
    // activateBus.
    for (int32 bad : {-1, 1}) {
      EXPECT_EQ(c->getBusInfo(kAudio, kInput, bad, bus), kInvalidArgument);
      EXPECT_EQ(c->activateBus(kAudio, kInput, bad, true), kInvalidArgument);
    }
    EXPECT_EQ(c->activateBus(kAudio, kInput, 0, true), kResultTrue);
    EXPECT_EQ(c->getControllerClassId(nullptr), kNotImplemented);
    EXPECT_EQ(e->getParameterCount(), 1);
    // terminate clears buses and parameters. The next round's initialize therefore adds them
    // afresh rather than doubling them, which the counts of 1 in both rounds check.
    EXPECT_EQ(c->terminate(), kResultOk);
    EXPECT_EQ(c->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(e->getParameterCount(), 0);
  }
}

TEST(Vst3SingleComponentEffect, ArrangementsAndProcessSetup) {
  IPtr<Effect> e(new Effect, true);
  // initialize accepts a null context.
  ASSERT_EQ(e->initialize(nullptr), kResultOk);
  SpeakerArrangement in[2] = {SpeakerArr::k51, SpeakerArr::kStereo}, out[1] = {SpeakerArr::kStereo};
  EXPECT_EQ(e->setBusArrangements(in, -1, out, 1), kInvalidArgument);
  EXPECT_EQ(e->setBusArrangements(in, 2, out, 1), kResultFalse);  // more than the buses
  // One input and one output match the buses and are accepted. The input takes the 5.1
  // arrangement.
  EXPECT_EQ(e->setBusArrangements(in, 1, out, 1), kResultTrue);
  SpeakerArrangement arr = 0;
  EXPECT_EQ(e->getBusArrangement(kInput, 0, arr), kResultTrue);
  EXPECT_EQ(arr, SpeakerArr::k51);
  EXPECT_EQ(e->getBusArrangement(kOutput, 1, arr), kInvalidArgument);
  BusInfo bus{};
  e->getBusInfo(kAudio, kInput, 0, bus);
  // The channel count follows the new arrangement: 5.1 has six channels.
  EXPECT_EQ(bus.channelCount, 6);

  // Before setupProcessing, the effect reports 44100 Hz and 1024 samples per block.
  EXPECT_EQ(e->getProcessSetup().sampleRate, 44100.0);
  EXPECT_EQ(e->getProcessSetup().maxSamplesPerBlock, 1024);
  ProcessSetup s64{kRealtime, kSample64, 512, 48000};
  // A setup with 64-bit samples is refused.
  EXPECT_EQ(e->setupProcessing(s64), kResultFalse);
  ProcessSetup s32{kOffline, kSample32, 256, 96000};
  // A setup with 32-bit samples is accepted, and its sample rate is stored.
  EXPECT_EQ(e->setupProcessing(s32), kResultOk);
  EXPECT_EQ(e->getProcessSetup().sampleRate, 96000.0);
  EXPECT_EQ(e->setActive(true), kResultOk);
  ProcessData d{};
  EXPECT_EQ(e->process(d), kNotImplemented);  // a plug-in overrides it
  e->terminate();
}

TEST(Vst3EditController, ParametersConvertAndEditsNeedAHandler) {
  IPtr<Effect> e(new Effect, true);
  ASSERT_EQ(e->initialize(nullptr), kResultOk);
  ParameterInfo info{};
  // Index 1 is past the only parameter.
  EXPECT_EQ(e->getParameterInfo(1, info), kResultFalse);
  ASSERT_EQ(e->getParameterInfo(0, info), kResultTrue);
  EXPECT_EQ(info.id, 7u);
  EXPECT_EQ(info.defaultNormalizedValue, 0.25);
  EXPECT_EQ(e->getParamNormalized(7), 0.25);
  // 1.5 is accepted but stored clamped to 1.0.
  EXPECT_EQ(e->setParamNormalized(7, 1.5), kResultTrue);
  EXPECT_EQ(e->getParamNormalized(7), 1.0);  // clamped
  // For the unknown id 99, setting fails and reading gives 0.0. normalizedParamToPlain returns the
  // normalized value unchanged.
  EXPECT_EQ(e->setParamNormalized(99, 0.5), kResultFalse);
  EXPECT_EQ(e->getParamNormalized(99), 0.0);
  EXPECT_EQ(e->normalizedParamToPlain(99, 0.3), 0.3);
  String128 text{};
  EXPECT_EQ(e->getParamStringByValue(99, 0.5, text), kResultFalse);
  ASSERT_EQ(e->getParamStringByValue(7, 0.5, text), kResultTrue);
  // The Gain parameter formats the value 0.5 with four decimals.
  EXPECT_EQ(Str(text), u"0.5000");

  // Without a component handler edits do nothing; with one they are forwarded.
  EXPECT_EQ(e->beginEdit(7), kResultFalse);
  EXPECT_EQ(e->performEdit(7, 0.1), kResultFalse);
  EXPECT_EQ(e->startGroupEdit(), kNotImplemented);
  IPtr<ComponentHandler> h(new ComponentHandler, true);
  EXPECT_EQ(e->setComponentHandler(h.get()), kResultTrue);
  // Setting the same handler a second time still succeeds.
  EXPECT_EQ(e->setComponentHandler(h.get()), kResultTrue);
  EXPECT_EQ(h->getRefCount(), 3u);  // ours, the handler and the second interface the controller keeps
  EXPECT_EQ(e->performEdit(7, 0.1), kResultTrue);
  // setDirty is forwarded too and becomes the second recorded call.
  EXPECT_EQ(e->setDirty(true), kResultTrue);
  EXPECT_EQ(e->getParamNormalized(7), 1.0);  // performEdit leaves the controller's value alone
  ASSERT_EQ(h->calls().size(), 2u);
  EXPECT_EQ(h->calls()[0].kind, ComponentHandler::Call::kPerform);
  // The knob mode is read back through a static getter, so it is reset afterwards to leave later
  // tests on the default.
  EXPECT_EQ(e->setKnobMode(kLinearMode), kResultTrue);
  EXPECT_EQ(EditController::getHostKnobMode(), kLinearMode);
  EditController::resetHostKnobMode();
  EXPECT_EQ(e->openHelp(false), kResultFalse);
  e->terminate();
  // terminate gives back both references the controller held on the handler.
  EXPECT_EQ(h->getRefCount(), 1u);
}

// Each case formats a normalized value as text and converts it to a plain value. The parameter id
// goes into any failure message to tell the cases apart.
TEST(Vst3Parameters, TextAndPlainValues) {
  struct Case {
    Parameter* p;
    ParamValue norm;
    const char16_t* text;
    ParamValue plain;
  };
  // A plain parameter with one step: its plain value equals its normalized value, and its text is
  // On at 0.6 and Off at 0.5.
  IPtr<Parameter> toggle(new Parameter(u"T", 1, nullptr, 0, 1), true);
  // Range 20 to 220 Hz with default 120. 0.5 maps to 20 + 0.5 * 200 = 120, and the default
  // normalizes to (120 - 20) / 200 = 0.5.
  IPtr<Parameter> range(new RangeParameter(u"R", 2, u"Hz", 20, 220, 120), true);
  // Range 1 to 5 in four steps, default 1. 0.99 lands on the top step, 5, and plain 3 normalizes
  // to (3 - 1) / 4 = 0.5.
  IPtr<Parameter> steps(new RangeParameter(u"S", 3, nullptr, 1, 5, 1, 4), true);
  // The IPtr owns the starting reference, while the raw pointer keeps the StringListParameter type
  // for appendString.
  auto* list = new StringListParameter(u"L", 4);
  IPtr<Parameter> listRef(list, true);
  list->appendString(u"Sine");
  list->appendString(u"Saw");
  // Three strings give a step count of 2, so 0.5 picks index 1 and 1.0 picks index 2.
  list->appendString(u"Square");
  const Case cases[] = {
      {toggle.get(), 0.6, u"On", 0.6},      {toggle.get(), 0.5, u"Off", 0.5},
      {range.get(), 0.5, u"120.0000", 120}, {steps.get(), 0.99, u"5", 5},
      {steps.get(), 0.0, u"1", 1},          {list, 0.5, u"Saw", 1},
      {list, 1.0, u"Square", 2},
  };
  for (const Case& c : cases) {
    String128 text{};
    c.p->toString(c.norm, text);
    EXPECT_EQ(Str(text), c.text) << c.p->getInfo().id;
    EXPECT_DOUBLE_EQ(c.p->toPlain(c.norm), c.plain) << c.p->getInfo().id;
  }
  EXPECT_EQ(range->getInfo().defaultNormalizedValue, 0.5);
  EXPECT_DOUBLE_EQ(steps->toNormalized(3), 0.5);
  EXPECT_EQ(list->getInfo().stepCount, 2);
  ParamValue v = -1;
  // fromString matches exactly: Square gives 2 / 2 = 1.0, while lowercase square fails.
  EXPECT_TRUE(list->fromString(u"Square", v));
  EXPECT_EQ(v, 1.0);
  EXPECT_FALSE(list->fromString(u"square", v));
  // 70 Hz normalizes to (70 - 20) / 200 = 0.25. Text that is not a number fails.
  EXPECT_TRUE(range->fromString(u"70", v));
  EXPECT_DOUBLE_EQ(v, 0.25);
  EXPECT_FALSE(range->fromString(u"abc", v));

  // Indices follow insertion order after the duplicate is refused, so index 1 is the parameter
  // with id 5.
  ParameterContainer c;
  c.addParameter(u"A", nullptr, 0, 0, 0, 10);
  EXPECT_EQ(c.addParameter(u"B", nullptr, 0, 0, 0, 10), nullptr);  // duplicate id
  c.addParameter(u"C", nullptr, 0, 0, 0, 5);
  EXPECT_EQ(c.getParameterByIndex(1)->getInfo().id, 5u);
  EXPECT_EQ(c.getParameter(10)->getInfo().id, 10u);
}

TEST(Vst3Units, ProgramListsAndTheirProgramParameter) {
  IPtr<Effect> e(new Effect, true);
  ASSERT_EQ(e->initialize(nullptr), kResultOk);
  EXPECT_EQ(e->getUnitCount(), 0);  // no root unit until the plug-in adds one
  // The list's own id, 0, becomes the id of the program-change parameter it makes.
  auto* list = new ProgramList(u"Programs", 0, kRootUnitId);
  list->addProgram(u"One");
  e->addUnit(new Unit(u"Root", kRootUnitId, kNoParentUnitId, 0));
  e->addProgramList(list);
  // The list's parameter is added to the controller by hand, so renames below show in its text.
  Parameter* program = list->getParameter();
  e->addParameterForTest(program);
  // A program added after the parameter was taken still updates it: two programs give a step count
  // of 1.
  list->addProgram(u"Two");
  EXPECT_EQ(program->getInfo().id, 0u);
  EXPECT_EQ(program->getInfo().flags,
            ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsProgramChange);
  EXPECT_EQ(program->getInfo().stepCount, 1);
  String128 name{};
  EXPECT_EQ(e->getProgramName(0, 1, name), kResultTrue);
  EXPECT_EQ(Str(name), u"Two");
  // Program index 2 is past the two programs, and list id 5 is unknown.
  EXPECT_EQ(e->getProgramName(0, 2, name), kResultFalse);
  EXPECT_EQ(e->getProgramName(5, 0, name), kResultFalse);
  UnitInfo unit{};
  // Only one unit was added.
  EXPECT_EQ(e->getUnitInfo(1, unit), kResultFalse);
  ASSERT_EQ(e->getUnitInfo(0, unit), kResultTrue);
  EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
  ProgramListInfo li{};
  ASSERT_EQ(e->getProgramListInfo(0, li), kResultTrue);
  EXPECT_EQ(li.programCount, 2);

  // Renaming updates the parameter and tells the host through its unit handler.
  EXPECT_EQ(e->setProgramName(0, 0, u"First"), kResultTrue);  // no handler: renamed, nobody told
  IPtr<ComponentHandler> h(new ComponentHandler, true);
  e->setComponentHandler(h.get());
  // With a handler, the rename is reported as one program-list change whose value is -1.0.
  EXPECT_EQ(e->setProgramName(0, 1, u"Second"), kResultTrue);
  // Normalized 1.0 selects the second program, so its new name shows in the text.
  program->toString(1.0, name);
  EXPECT_EQ(Str(name), u"Second");
  ASSERT_EQ(h->calls().size(), 1u);
  EXPECT_EQ(h->calls()[0].kind, ComponentHandler::Call::kProgramListChange);
  EXPECT_EQ(h->calls()[0].value, -1.0);
  // terminate drops the container's parameters; the list's own reference keeps its parameter.
  e->terminate();
  // The list still lives and still updates its parameter: three programs give a step count of 2.
  list->addProgram(u"Three");
  EXPECT_EQ(program->getInfo().stepCount, 2);
}

TEST(Vst3Units, PitchNamesOnlyThroughTheListWithPitchNames) {
  IPtr<Effect> e(new Effect, true);
  auto* plain = new ProgramList(u"Plain", 1, kRootUnitId);
  auto* drums = new ProgramListWithPitchNames(u"Drums", 2, kRootUnitId);
  plain->addProgram(u"P");
  drums->addProgram(u"Kit");
  // Pitch 36 of program 0 gets a name. Pitch 128 is rejected, and so is program 1, which doesn't
  // exist.
  EXPECT_TRUE(drums->setPitchName(0, 36, u"Kick"));
  EXPECT_FALSE(drums->setPitchName(0, 128, u"Too high"));
  EXPECT_FALSE(drums->setPitchName(1, 36, u"No program"));
  e->addProgramList(plain);
  e->addProgramList(drums);
  EXPECT_FALSE(e->addProgramList(new ProgramList(u"Again", 2, kRootUnitId)));  // duplicate id
  String128 name{};
  // The plain list has no pitch names, while the drums list has one for program 0.
  EXPECT_EQ(e->hasProgramPitchNames(1, 0), kResultFalse);
  EXPECT_EQ(e->hasProgramPitchNames(2, 0), kResultTrue);
  EXPECT_EQ(e->getProgramPitchName(2, 0, 36, name), kResultTrue);
  EXPECT_EQ(Str(name), u"Kick");
  EXPECT_EQ(e->getProgramPitchName(2, 0, 38, name), kResultFalse);
  EXPECT_TRUE(drums->removePitchName(0, 36));
  // With its only name removed, program 0 has no pitch names left.
  EXPECT_EQ(e->hasProgramPitchNames(2, 0), kResultFalse);
  // Program attributes are stored per list and program and looked up by attribute id. An unknown
  // attribute id fails.
  EXPECT_TRUE(plain->setProgramInfo(0, "style", u"Jazz"));
  EXPECT_EQ(e->getProgramInfo(1, 0, "style", name), kResultTrue);
  EXPECT_EQ(Str(name), u"Jazz");
  EXPECT_EQ(e->getProgramInfo(1, 0, "other", name), kResultFalse);
}

namespace {

// Counts the three editor notifications the view sends to its controller.
struct ViewController : EditController {
  int attached = 0, removed = 0, destroyed = 0;
  void editorAttached(EditorView*) override { ++attached; }
  void editorRemoved(EditorView*) override { ++removed; }
  void editorDestroyed(EditorView*) override { ++destroyed; }
};

}  // namespace

TEST(Vst3PlugView, RectFrameAndAttachTellTheController) {
  IPtr<ViewController> c(new ViewController, true);
  ViewRect r{0, 0, 300, 200};
  // The view starts at 300 by 200 and takes a reference to the controller, which brings the
  // controller's count to 2 below.
  auto* view = new EditorView(c.get(), &r);
  // A null out rectangle is rejected.
  EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);
  ViewRect got;
  EXPECT_EQ(view->getSize(&got), kResultTrue);
  EXPECT_EQ(got.getWidth(), 300);
  // The base view supports no platform type, yet attached with this type still succeeds below.
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kNotImplemented);
  IPtr<plat::vst3::PlugFrame> frame(new plat::vst3::PlugFrame, true);
  EXPECT_EQ(view->setFrame(frame.get()), kResultTrue);
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x1234), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_TRUE(view->isAttached());
  ViewRect bigger{0, 0, 400, 300};
  // The frame's resize reaches the view, whose stored size becomes 400 by 300.
  EXPECT_EQ(frame->resizeView(view, &bigger), kResultTrue);
  view->getSize(&got);
  EXPECT_EQ(got.getHeight(), 300);
  // The base view neither allows resizing nor handles keys.
  EXPECT_EQ(view->canResize(), kResultFalse);
  EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
  // Clearing the frame releases the view's reference to it, leaving only ours.
  EXPECT_EQ(view->setFrame(nullptr), kResultTrue);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(frame->getRefCount(), 1u);
  EXPECT_EQ(c->getRefCount(), 2u);
  // The last release destroys the view, which notifies the controller and drops its reference.
  view->release();
  EXPECT_EQ(c->attached, 1);
  EXPECT_EQ(c->removed, 1);
  EXPECT_EQ(c->destroyed, 1);
  EXPECT_EQ(c->getRefCount(), 1u);
}

TEST(Vst3ComponentBase, ConnectionRulesAndMessages) {
  IPtr<EditController> a(new EditController, true), b(new EditController, true);
  IPtr<HostApplication> host(new HostApplication, true);
  a->initialize(host.get());
  IConnectionPoint* pa = a.get();
  IConnectionPoint* pb = b.get();
  // Connecting to null is invalid. A second connect to the same peer is refused, and b connects
  // back on its own.
  EXPECT_EQ(pa->connect(nullptr), kInvalidArgument);
  EXPECT_EQ(pa->connect(pb), kResultTrue);
  EXPECT_EQ(pa->connect(pb), kResultFalse);
  EXPECT_EQ(pb->connect(pa), kResultTrue);
  EXPECT_EQ(pa->notify(nullptr), kInvalidArgument);
  // a can allocate messages because it has a host context. b was never initialized and gets
  // nullptr below.
  IMessage* m = a->allocateMessage();
  ASSERT_NE(m, nullptr);
  m->setMessageID("hello");
  EXPECT_EQ(a->sendMessage(m), kResultFalse);  // unknown to the peer
  m->release();
  EXPECT_EQ(b->allocateMessage(), nullptr);     // no host context
  // Disconnecting from an object that is not the peer fails.
  EXPECT_EQ(pa->disconnect(a.get()), kResultFalse);
  // terminate disconnects the peer on both sides.
  a->terminate();
  // After terminate, neither side keeps a peer.
  EXPECT_EQ(a->getPeer(), nullptr);
  EXPECT_EQ(b->getPeer(), nullptr);
  // All references held through the connection are given back, leaving only the IPtrs.
  EXPECT_EQ(a->getRefCount(), 1u);
  EXPECT_EQ(b->getRefCount(), 1u);
}
