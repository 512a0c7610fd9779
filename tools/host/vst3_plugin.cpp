// The VST3 side of the host, in the order of calls that hosts use.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <iostream>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "contain.h"
#include "platform/vst3/editor_pixels.h"
#include "platform/vst3/host.h"
#include "platform/vst3/vst.h"
#include "plugin.h"
#include "x11_editor.h"

namespace qxhost {
namespace {

using namespace Vst;
using plat::vst3::ComponentHandler;
using plat::vst3::EventList;
using plat::vst3::HostApplication;
using plat::vst3::MemoryStream;
using plat::vst3::ParameterChanges;
using plat::vst3::RunLoop;

// Reads a fixed-size char field of the SDK structs. The text ends at the first NUL within n bytes,
// and a field filled to all n bytes without one still yields exactly n characters.
std::string Text8(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }
// Does the same for the SDK's UTF-16 fields, converting to UTF-8 for printing and for matching
// parameter titles against names the user typed. The length comes from plat::Utf16Length within
// the n code units.
std::string Text16(const char16_t* s, size_t n) {
  return plat::Utf16ToUtf8(std::u16string_view(s, plat::Utf16Length(s, n)));
}

// Turns a 16-byte class ID into 32 uppercase hex digits, two per byte, in memory order.
std::string Hex(const char* id) {
  std::ostringstream o;
  // Masking with 0xFF keeps a byte whose char value is negative at two digits, so a char of -1
  // prints as FF and not as a sign-extended FFFFFFFF.
  for (int i = 0; i < 16; ++i) o << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << (id[i] & 0xFF);
  return o.str();
}

// saveState writes these four bytes first, and loadState refuses any bytes that do not start with
// them.
const char kStateMagic[4] = {'Q', 'X', 'S', '3'};

// A bus's channels are the bits of its 64-bit speaker arrangement.
constexpr int32 kMaxBusChannels = 64;

// Appends v least significant byte first, so 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Reads back what PutU32 wrote, so p needs four readable bytes. p[3] is widened to uint32_t before
// its 24-bit shift, so a top byte of 0x80 or more does not land in the sign bit of int.
uint32_t GetU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// What hosts put between a component and its separate controller: each side connects to a proxy
// that hands its messages to the other side, so that neither holds the other directly and the
// host can cut the connection.
class ConnectionProxy : public FObject, public IConnectionPoint {
 public:
  // source_ is the plug-in side the proxy stands for and is held as a raw pointer. Its reference
  // is kept by Vst3Plugin's componentCP_ or controllerCP_, which shutdown resets only after
  // cutting the proxies.
  explicit ConnectionProxy(IConnectionPoint* source) : source_(source) {}
  // Answers IConnectionPoint, and FUnknown through IConnectionPoint. Any other ID nulls obj and
  // answers kNoInterface.
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override {
    if (!obj) return kInvalidArgument;
    VST_QUERY(IConnectionPoint)
    VST_QUERY_VIA(FUnknown, IConnectionPoint)
    *obj = nullptr;
    return kNoInterface;
  }
  VST_REFCOUNT_METHODS
  tresult PLUGIN_API connect(IConnectionPoint* other) override {
    // Only one destination at a time: a second connect answers kResultFalse without touching the
    // first.
    if (!other) return kInvalidArgument;
    if (destination_) return kResultFalse;
    // Stored before source_->connect(this), so messages the source sends during that call already
    // reach the other side.
    destination_ = other;
    const tresult r = source_->connect(this);
    // If the source refuses, the proxy is left unconnected and the refusal is passed back.
    if (r != kResultTrue && r != kResultOk) destination_ = nullptr;
    return r;
  }
  tresult PLUGIN_API disconnect(IConnectionPoint* other) override {
    // Only the connected destination can be disconnected. The source is told before the link is
    // dropped, and from then on notify answers kResultFalse.
    if (!other || other != destination_) return kInvalidArgument;
    source_->disconnect(this);
    destination_ = nullptr;
    return kResultTrue;
  }
  tresult PLUGIN_API notify(IMessage* message) override {
    // Forwards the message unchanged. With no destination, because it was never connected or was
    // cut, the message is dropped with kResultFalse.
    return destination_ ? destination_->notify(message) : kResultFalse;
  }
  void cut() {
    // Host-side teardown. It disconnects from whatever is connected and does nothing when
    // unconnected, so calling it twice is harmless.
    if (destination_) disconnect(destination_);
  }

 private:
  IConnectionPoint* source_;
  // Null until connect succeeds, and null again after disconnect or cut.
  IConnectionPoint* destination_ = nullptr;
};

// Per-direction audio bus bookkeeping, kept index-parallel. infos comes from readBuses. In start,
// pointers gets one pointer per channel into scratch_. process rebuilds buffers every block so
// that each one points at pointers[b].
struct BusSet {
  std::vector<BusInfo> infos;
  std::vector<AudioBusBuffers> buffers;
  std::vector<std::vector<float*>> pointers;
};

// Hosts one audio module class of a loaded module through the Plugin interface. open builds the
// component and controller and connects them. start sets up and activates processing, process runs
// one block per call, and stop deactivates. shutdown, which the destructor runs, tears everything
// down in reverse order. check and editorPicture drive the plug-in on their own.
class Vst3Plugin : public Plugin {
 public:
  // handle_ is the module handle from the dynamic loader. The object takes it over, and shutdown
  // closes it with dlclose even when open failed.
  Vst3Plugin(void* handle) : handle_(handle) {}
  // Also runs after a failed open. shutdown undoes only the steps whose flags or pointers show
  // they happened.
  ~Vst3Plugin() override { shutdown(); }

  bool open(const std::string& path, int classIndex, std::string& error);
  void printInfo(std::ostream& out) override;
  // Only bus 0 counts toward the host's channels. process feeds other input buses silence and
  // discards the output of other output buses.
  int inputChannels() const override { return audioIn_.infos.empty() ? 0 : audioIn_.infos[0].channelCount; }
  int outputChannels() const override { return audioOut_.infos.empty() ? 0 : audioOut_.infos[0].channelCount; }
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

 private:
  void shutdown();
  // The edits the editor made since the handler's call `from`, one line each on standard output.
  void printEdits(size_t from) {
    // Copies the handler's call list, so `from` must be an earlier calls().size(). Only kPerform
    // calls, the edits, are printed; other kinds are skipped.
    const std::vector<ComponentHandler::Call> calls = handler_->calls();
    for (size_t k = from; k < calls.size(); ++k)
      if (calls[k].kind == ComponentHandler::Call::kPerform)
        std::printf("editor: parameter %u set to %.6f\n", unsigned(calls[k].id), double(calls[k].value));
  }
  // What the plug-in asked for through restartComponent since the last call, done as hosts do it:
  // a new latency is read with the processing restarted, parameter values are read again. Each
  // restart is reported on standard output.
  void handleRestarts();
  void collectMidiOutput();
  // The checks of `check`, each true when it passed; `why` says what failed.
  bool checkReinitialize(std::string& why);
  bool checkBusArrangements(std::string& why);
  bool checkState(std::string& why);
  bool checkParameters(std::string& why);
  bool checkProcessing(std::string& why);
  bool checkNames(std::string& why);
  tresult processBlock(ProcessData& data);
  void readBuses(MediaType type, BusDirection dir, BusSet& set);
  void queueChange(ParamID id, ParamValue value, int32 offset = 0);

  void* handle_;
  // Looked up in open and called in shutdown only while entered_ is true, so a module whose
  // ModuleEntry failed or never ran gets no ModuleExit.
  ModuleExitFunc moduleExit_ = nullptr;
  bool entered_ = false;
  IPtr<IPluginFactory> factory_;
  IPtr<RunLoop> runLoop_;
  IPtr<HostApplication> hostApp_;
  IPtr<ComponentHandler> handler_;
  IPtr<IComponent> component_;
  IPtr<IEditController> controller_;
  IPtr<IAudioProcessor> processor_;
  IPtr<IMidiMapping> mapping_;
  // The plug-in's own connection points, kept only while the proxies join them. shutdown resets
  // them after the proxies are cut.
  IPtr<IConnectionPoint> componentCP_;
  IPtr<IConnectionPoint> controllerCP_;
  // One proxy per side. componentProxy_ stands for the component and forwards to the controller;
  // controllerProxy_ does the reverse.
  IPtr<ConnectionProxy> componentProxy_, controllerProxy_;
  // True when the controller is a second object made from getControllerClassId. It is false when
  // the component itself answers IEditController or there is no controller. It gates state
  // syncing, edit forwarding, the proxies and which objects are terminated.
  bool separateController_ = false;
  // Each initialized flag pairs an initialize with a terminate in shutdown, so nothing is
  // terminated that was not initialized.
  bool controllerInitialized_ = false;
  bool componentInitialized_ = false;
  // These mirror the last setActive and setProcessing calls, so stop and handleRestarts undo only
  // what is on.
  bool active_ = false;
  bool processing_ = false;
  PFactoryInfo factoryInfo_{};
  PClassInfo2 classInfo_{};
  int32 eventInputBuses_ = 0;
  BusSet audioIn_, audioOut_;
  std::vector<BusInfo> eventIn_, eventOut_;
  // Created once in open and cleared around each block instead of being rebuilt.
  IPtr<ParameterChanges> inChanges_, outChanges_;
  IPtr<EventList> inEvents_, outEvents_;
  // Backing samples for every channel of every audio bus, blockSize floats each. They are filled
  // for input buses first, then output buses, in bus and channel order.
  std::vector<std::vector<float>> scratch_;
  ProcessConfig config_;
  // A member rather than a local, so the pointer stored in ProcessData stays valid through the
  // call. It is rebuilt for every block.
  ProcessContext context_{};
  uint32 contextRequirements_ = 0;
  // Set by readBuses for a channel count below 0 or above 64, and it makes open fail.
  bool tooWide_ = false;
  // Not owned. While it is null, the plug-in's MIDI output is discarded.
  std::vector<MidiEvent>* midiOut_ = nullptr;
  // How far into handler_->calls() handleRestarts has looked. Every call before this index,
  // restart or not, has been dealt with.
  size_t handledCalls_ = 0;
};

// Follows the order hosts use: module entry, factory, the chosen audio module class, component
// initialize, then the controller. The controller is either in the component or a separate object
// that is connected and given the component's state. Buses, activation of bus 0 and the sample
// size come after. Any failure returns false with error set and leaves cleanup to the destructor.
bool Vst3Plugin::open(const std::string& path, int classIndex, std::string& error) {
  // All three exports must exist, and none is called before that is checked.
  auto entry = reinterpret_cast<ModuleEntryFunc>(dlsym(handle_, "ModuleEntry"));
  moduleExit_ = reinterpret_cast<ModuleExitFunc>(dlsym(handle_, "ModuleExit"));
  auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(handle_, "GetPluginFactory"));
  if (!entry || !moduleExit_ || !getFactory) {
    error = path + " is not a VST3 module (ModuleEntry, ModuleExit or GetPluginFactory missing)";
    return false;
  }
  // ModuleEntry receives the loader handle. On failure entered_ stays false, so shutdown skips
  // ModuleExit.
  if (!QX_PLUGIN_CALL("ModuleEntry", entry(handle_))) {
    error = path + ": ModuleEntry failed";
    return false;
  }
  entered_ = true;
  factory_ = IPtr<IPluginFactory>(QX_PLUGIN_CALL("GetPluginFactory", getFactory()), true);
  if (!factory_) {
    error = path + ": GetPluginFactory returned no factory";
    return false;
  }
  // Host-side objects shared by everything later. The run loop is also pumped by process and the
  // editor, the host application goes to each initialize, and the handler records what the
  // controller reports.
  runLoop_ = IPtr<RunLoop>(new RunLoop, true);
  hostApp_ = IPtr<HostApplication>(new HostApplication(u"qxhost", runLoop_.get()), true);
  handler_ = IPtr<ComponentHandler>(new ComponentHandler, true);
  // Only a factory with IPluginFactory3 gets the host context.
  if (auto f3 = QX_PLUGIN_CALL("queryInterface", queryInterfacePtr<IPluginFactory3>(factory_.get())))
    QX_PLUGIN_CALL("setHostContext", f3->setHostContext(hostApp_.get()));
  QX_PLUGIN_CALL("getFactoryInfo", factory_->getFactoryInfo(&factoryInfo_));

  // The audio module classes, in factory order.
  auto f2 = QX_PLUGIN_CALL("queryInterface", queryInterfacePtr<IPluginFactory2>(factory_.get()));
  // classIndex counts only classes whose category is the audio module class, in factory order.
  // With classes [controller, audio A, audio B], index 0 picks A (factory index 1) and index 1
  // picks B. found ends as the count of audio classes seen, minus one.
  int found = -1;
  const int32 classes = QX_PLUGIN_CALL("countClasses", factory_->countClasses());
  for (int32 i = 0; i < classes; ++i) {
    PClassInfo2 info{};
    if (f2) {
      // A class whose info cannot be read is skipped and not counted.
      if (QX_PLUGIN_CALL("getClassInfo2", f2->getClassInfo2(i, &info)) != kResultOk) continue;
    } else {
      // Without IPluginFactory2 only cid, category and name are copied over; the other fields of
      // info stay zeroed.
      PClassInfo basic{};
      if (QX_PLUGIN_CALL("getClassInfo", factory_->getClassInfo(i, &basic)) != kResultOk) continue;
      std::memcpy(info.cid, basic.cid, 16);
      std::memcpy(info.category, basic.category, sizeof info.category);
      std::memcpy(info.name, basic.name, sizeof info.name);
    }
    if (Text8(info.category, 32) != kVstAudioEffectClass) continue;
    if (++found == classIndex) {
      classInfo_ = info;
      break;
    }
  }
  // With two audio classes and classIndex 2, the loop leaves found at 1, so the error names class
  // 2. With no audio class at all, found stays -1.
  if (found < classIndex || found < 0) {
    error = found < 0 ? path + ": the factory has no audio module class"
                      : path + ": no audio module class " + std::to_string(classIndex);
    return false;
  }
  void* obj = nullptr;
  // Created through the IComponent interface. A result other than kResultOk and a null object both
  // count as failure.
  if (QX_PLUGIN_CALL("createInstance", factory_->createInstance(classInfo_.cid, IComponent::iid, &obj)) != kResultOk ||
      !obj) {
    error = path + ": the factory could not create the component";
    return false;
  }
  component_ = IPtr<IComponent>(static_cast<IComponent*>(obj), true);
  if (QX_PLUGIN_CALL("initialize", component_->initialize(hostApp_.get())) != kResultOk) {
    error = path + ": the component's initialize failed";
    return false;
  }
  // Set only after a successful initialize, so shutdown terminates the component only when this
  // point was reached.
  componentInitialized_ = true;

  // A component that is also its own controller answers IEditController here. Then no second
  // object is made and separateController_ stays false.
  controller_ = QX_PLUGIN_CALL("queryInterface", queryInterfacePtr<IEditController>(component_.get()));
  if (!controller_) {
    // Only kResultTrue counts as a controller class ID. A plug-in with no controller leaves
    // controller_ null, and open still goes on.
    TUID cid;
    if (QX_PLUGIN_CALL("getControllerClassId", component_->getControllerClassId(cid)) == kResultTrue &&
        QX_PLUGIN_CALL("createInstance", factory_->createInstance(cid, IEditController::iid, &obj)) == kResultOk && obj) {
      controller_ = IPtr<IEditController>(static_cast<IEditController*>(obj), true);
      separateController_ = true;
      if (QX_PLUGIN_CALL("initialize", controller_->initialize(hostApp_.get())) != kResultOk) {
        error = path + ": the controller's initialize failed";
        return false;
      }
      controllerInitialized_ = true;
      componentCP_ = QX_PLUGIN_CALL("queryInterface", queryInterfacePtr<IConnectionPoint>(component_.get()));
      controllerCP_ = QX_PLUGIN_CALL("queryInterface", queryInterfacePtr<IConnectionPoint>(controller_.get()));
      // Proxies are made only when both objects expose IConnectionPoint.
      if (componentCP_ && controllerCP_) {
        PluginCall call("connect");
        componentProxy_ = IPtr<ConnectionProxy>(new ConnectionProxy(componentCP_.get()), true);
        controllerProxy_ = IPtr<ConnectionProxy>(new ConnectionProxy(controllerCP_.get()), true);
        // componentProxy_ connects to the controller's point and in turn calls the component's
        // connect with itself. The component then talks to the proxy, which forwards to the
        // controller, and the next line does the same in the other direction. The results are not
        // checked.
        componentProxy_->connect(controllerCP_.get());
        controllerProxy_->connect(componentCP_.get());
      }
    }
  }
  if (controller_) {
    // The handler is set before the state sync below, so every edit and restart from here on is
    // recorded.
    QX_PLUGIN_CALL("setComponentHandler", controller_->setComponentHandler(handler_.get()));
    if (separateController_) {
      // The separate controller starts from the component's current state. The stream is rewound
      // because getState leaves it at its end. If getState fails, the controller gets nothing.
      IPtr<MemoryStream> s(new MemoryStream, true);
      if (QX_PLUGIN_CALL("getState", component_->getState(s.get())) == kResultOk) {
        s->rewind();
        QX_PLUGIN_CALL("setComponentState", controller_->setComponentState(s.get()));
      }
    }
  }
  // mapping_ stays null when the controller has no IMidiMapping, and process then drops controller
  // messages.
  mapping_ = QX_PLUGIN_CALL("queryInterface", queryInterfacePtr<IMidiMapping>(controller_.get()));
  // The audio processor must be on the component object itself.
  processor_ = QX_PLUGIN_CALL("queryInterface", queryInterfacePtr<IAudioProcessor>(component_.get()));
  if (!processor_) {
    error = path + ": the component has no audio processor";
    return false;
  }
  readBuses(kAudio, kInput, audioIn_);
  readBuses(kAudio, kOutput, audioOut_);
  // Event buses are only recorded and get no buffers. A bus whose getBusInfo does not answer
  // kResultTrue is left out.
  for (BusDirection dir : {kInput, kOutput}) {
    auto& list = dir == kInput ? eventIn_ : eventOut_;
    const int32 count = QX_PLUGIN_CALL("getBusCount", component_->getBusCount(kEvent, dir));
    for (int32 i = 0; i < count; ++i) {
      BusInfo info{};
      if (QX_PLUGIN_CALL("getBusInfo", component_->getBusInfo(kEvent, dir, i, info)) == kResultTrue) list.push_back(info);
    }
  }
  // Checked only after both audio directions are read, so the message covers any audio bus.
  if (tooWide_) {
    error = path + ": an audio bus has more than " + std::to_string(kMaxBusChannels) + " channels";
    return false;
  }
  {
    // Only bus 0 of each media type and direction is activated, since those are the buses process
    // feeds. Other buses are not activated here, and the results are not checked.
    PluginCall call("activateBus");
    if (!audioIn_.infos.empty()) component_->activateBus(kAudio, kInput, 0, true);
    if (!audioOut_.infos.empty()) component_->activateBus(kAudio, kOutput, 0, true);
    if (!eventIn_.empty()) component_->activateBus(kEvent, kInput, 0, true);
    if (!eventOut_.empty()) component_->activateBus(kEvent, kOutput, 0, true);
  }
  // Processing here always uses 32-bit float samples, so a plug-in that cannot do that is refused.
  if (QX_PLUGIN_CALL("canProcessSampleSize", processor_->canProcessSampleSize(kSample32)) != kResultTrue) {
    error = path + ": the processor cannot process 32-bit samples";
    return false;
  }
  if (auto req = QX_PLUGIN_CALL("queryInterface", queryInterfacePtr<IProcessContextRequirements>(component_.get())))
    contextRequirements_ = QX_PLUGIN_CALL("getProcessContextRequirements", req->getProcessContextRequirements());
  // The lists handed to process are made once here and cleared around each block.
  inChanges_ = IPtr<ParameterChanges>(new ParameterChanges, true);
  outChanges_ = IPtr<ParameterChanges>(new ParameterChanges, true);
  inEvents_ = IPtr<EventList>(new EventList, true);
  outEvents_ = IPtr<EventList>(new EventList, true);
  return true;
}

// Appends every bus of one type and direction whose getBusInfo answers kResultTrue. A skipped bus
// shifts later entries, so set.infos[i] can then describe plug-in bus i+1. A negative channel
// count or one over 64 is still stored, but it sets tooWide_, which fails open.
void Vst3Plugin::readBuses(MediaType type, BusDirection dir, BusSet& set) {
  const int32 count = QX_PLUGIN_CALL("getBusCount", component_->getBusCount(type, dir));
  for (int32 i = 0; i < count; ++i) {
    BusInfo info{};
    if (QX_PLUGIN_CALL("getBusInfo", component_->getBusInfo(type, dir, i, info)) != kResultTrue) continue;
    if (info.channelCount < 0 || info.channelCount > kMaxBusChannels) tooWide_ = true;
    set.infos.push_back(info);
  }
}

void Vst3Plugin::printInfo(std::ostream& out) {
  // Prints the factory, every class, the controller kind, buses, latency, each parameter with its
  // value as text, then units and program lists. Where the plug-in gives no answer, that line is
  // skipped.
  PluginCall call("the calls that list its classes, buses, parameters and units");
  out << "format: VST3\n";
  out << "factory: vendor \"" << Text8(factoryInfo_.vendor, 64) << "\" url \"" << Text8(factoryInfo_.url, 256)
      << "\" email \"" << Text8(factoryInfo_.email, 128) << "\" flags " << factoryInfo_.flags << "\n";
  auto f2 = queryInterfacePtr<IPluginFactory2>(factory_.get());
  for (int32 i = 0; i < factory_->countClasses(); ++i) {
    PClassInfo2 info{};
    // Without IPluginFactory2, getClassInfo fills the leading fields of the PClassInfo2, which in
    // the SDK begin with the same cid, cardinality, category and name as PClassInfo. The fields
    // only IPluginFactory2 fills are then not printed.
    if (f2 ? f2->getClassInfo2(i, &info) != kResultOk
           : factory_->getClassInfo(i, reinterpret_cast<PClassInfo*>(&info)) != kResultOk)
      continue;
    out << "class " << i << ": \"" << Text8(info.name, 64) << "\" category \"" << Text8(info.category, 32) << "\"";
    if (f2)
      out << " subcategories \"" << Text8(info.subCategories, 128) << "\" version \"" << Text8(info.version, 64)
          << "\" sdk \"" << Text8(info.sdkVersion, 64) << "\"";
    out << " cid " << Hex(info.cid) << "\n";
  }
  out << "controller: " << (controller_ ? (separateController_ ? "separate" : "single object") : "none") << "\n";
  auto busLine = [&](const char* what, const std::vector<BusInfo>& list) {
    out << what << ": " << list.size() << "\n";
    for (size_t i = 0; i < list.size(); ++i)
      out << "  bus " << i << ": \"" << Text16(list[i].name, 128) << "\" " << list[i].channelCount << " channels "
          << (list[i].busType == kMain ? "main" : "aux")
          << ((list[i].flags & BusInfo::kDefaultActive) ? " default-active" : "") << "\n";
  };
  busLine("audio inputs", audioIn_.infos);
  busLine("audio outputs", audioOut_.infos);
  busLine("event inputs", eventIn_);
  busLine("event outputs", eventOut_);
  out << "latency: " << processor_->getLatencySamples() << "\n";
  // The count is 0 without a controller, so the loop below never reaches a null controller_.
  const int32 count = controller_ ? controller_->getParameterCount() : 0;
  out << "parameters: " << count << "\n";
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo p{};
    if (controller_->getParameterInfo(i, p) != kResultTrue) continue;
    String128 text{};
    // The text is what the controller gives for the parameter's current normalized value.
    controller_->getParamStringByValue(p.id, controller_->getParamNormalized(p.id), text);
    out << "  id " << p.id << ": \"" << Text16(p.title, 128) << "\" units \"" << Text16(p.units, 128) << "\" steps "
        << p.stepCount << " default " << p.defaultNormalizedValue << " flags " << p.flags << " unit " << p.unitId
        << " value \"" << Text16(text, 128) << "\"\n";
  }
  // Units come from the controller. Without IUnitInfo the section is left out.
  if (auto units = queryInterfacePtr<IUnitInfo>(controller_.get())) {
    out << "units: " << units->getUnitCount() << "\n";
    for (int32 i = 0; i < units->getUnitCount(); ++i) {
      UnitInfo u{};
      if (units->getUnitInfo(i, u) == kResultTrue)
        out << "  unit " << u.id << ": \"" << Text16(u.name, 128) << "\" parent " << u.parentUnitId
            << " program list " << u.programListId << "\n";
    }
    out << "program lists: " << units->getProgramListCount() << "\n";
    for (int32 i = 0; i < units->getProgramListCount(); ++i) {
      ProgramListInfo l{};
      if (units->getProgramListInfo(i, l) != kResultTrue) continue;
      out << "  list " << l.id << ": \"" << Text16(l.name, 128) << "\" " << l.programCount << " programs\n";
      // Names are printed for at most 1024 programs per list, whatever programCount says.
      for (int32 p = 0; p < l.programCount && p < 1024; ++p) {
        String128 name{};
        if (units->getProgramName(l.id, p, name) == kResultTrue)
          out << "    program " << p << ": \"" << Text16(name, 128) << "\"\n";
      }
    }
  }
}

// Adds one point at the given sample offset to the parameter's queue in inChanges_. index is
// filled by addParameterData and then reused as addPoint's out value, which is not read. If no
// queue is given back, the change is dropped. Points collect until a block hands the list to the
// plug-in; process clears it after each call.
void Vst3Plugin::queueChange(ParamID id, ParamValue value, int32 offset) {
  int32 index = 0;
  if (IParamValueQueue* q = inChanges_->addParameterData(id, index)) q->addPoint(offset, value, index);
}

// value is normalized. It goes to the controller and is also queued at offset 0 for the
// processor's next block, after which any restart requests are handled. The first matching
// parameter wins.
bool Vst3Plugin::setParameter(const std::string& name, double value, std::string& error) {
  if (!controller_) {
    error = "the plug-in has no controller, so no parameters";
    return false;
  }
  const int32 count = QX_PLUGIN_CALL("getParameterCount", controller_->getParameterCount());
  // A name that strtoul reads to its end is taken as a decimal parameter ID. "12" matches ID 12,
  // while "12dB" and "Gain" are compared with titles. An empty name is never numeric.
  char* end = nullptr;
  const unsigned long number = std::strtoul(name.c_str(), &end, 10);
  const bool numeric = !name.empty() && *end == 0;
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo p{};
    if (QX_PLUGIN_CALL("getParameterInfo", controller_->getParameterInfo(i, p)) != kResultTrue) continue;
    if (numeric ? p.id == number : Text16(p.title, 128) == name) {
      QX_PLUGIN_CALL("setParamNormalized", controller_->setParamNormalized(p.id, value));
      queueChange(p.id, value);
      handleRestarts();
      return true;
    }
  }
  error = "no parameter " + name;
  return false;
}

// The layout is four magic bytes, version 1, and the 16-byte class ID. Then come the component
// state and the controller state, each as a little-endian 32-bit length followed by its bytes. A
// 10-byte component state with no controller state gives 4+4+16+4+10+4 = 42 bytes.
bool Vst3Plugin::saveState(std::vector<uint8_t>& bytes, std::string& error) {
  IPtr<MemoryStream> comp(new MemoryStream, true);
  IPtr<MemoryStream> ctrl(new MemoryStream, true);
  if (QX_PLUGIN_CALL("getState", component_->getState(comp.get())) != kResultOk) {
    error = "the component did not give its state";
    return false;
  }
  // Only a separate controller has a state of its own. Its getState result is ignored, and
  // whatever the stream holds is written, possibly nothing.
  if (separateController_ && controller_) QX_PLUGIN_CALL("getState", controller_->getState(ctrl.get()));
  bytes.assign(kStateMagic, kStateMagic + 4);
  PutU32(bytes, 1);
  bytes.insert(bytes.end(), classInfo_.cid, classInfo_.cid + 16);
  PutU32(bytes, static_cast<uint32_t>(comp->bytes().size()));
  bytes.insert(bytes.end(), comp->bytes().begin(), comp->bytes().end());
  PutU32(bytes, static_cast<uint32_t>(ctrl->bytes().size()));
  bytes.insert(bytes.end(), ctrl->bytes().begin(), ctrl->bytes().end());
  return true;
}

bool Vst3Plugin::loadState(const std::vector<uint8_t>& bytes, std::string& error) {
  // The header is magic, version and class ID.
  const size_t header = 4 + 4 + 16;
  // 32 bytes is the least a file can hold: the 24-byte header and both length words, with both
  // states empty.
  if (bytes.size() < header + 8 || std::memcmp(bytes.data(), kStateMagic, 4) != 0 || GetU32(&bytes[4]) != 1) {
    error = "not a VST3 state file of this host";
    return false;
  }
  // A state saved from another class is refused before anything reaches the plug-in.
  if (std::memcmp(&bytes[8], classInfo_.cid, 16) != 0) {
    error = "the state file belongs to another plug-in class";
    return false;
  }
  const uint32_t compLen = GetU32(&bytes[header]);
  // compLen may be at most size - 32, which leaves room for the component bytes and the
  // controller's length word after them. In the 42-byte example, 10 is the largest compLen
  // allowed.
  if (compLen > bytes.size() - header - 8) {
    error = "the state file is truncated";
    return false;
  }
  // The controller part starts right after the component part: 24 + 4 + 10 = 38 in the example,
  // which limits ctrlLen to 42 - 38 - 4 = 0. Bytes after the controller part are ignored.
  const size_t ctrlAt = header + 4 + compLen;
  const uint32_t ctrlLen = GetU32(&bytes[ctrlAt]);
  if (ctrlLen > bytes.size() - ctrlAt - 4) {
    error = "the state file is truncated";
    return false;
  }
  IPtr<MemoryStream> comp(
      new MemoryStream(std::vector<uint8_t>(bytes.begin() + header + 4, bytes.begin() + header + 4 + compLen)), true);
  // The component gets its state first. If it refuses, nothing reaches the controller.
  if (QX_PLUGIN_CALL("setState", component_->setState(comp.get())) != kResultOk) {
    error = "the component refused the state";
    return false;
  }
  if (controller_) {
    // The same stream is rewound and handed to a separate controller, so its view matches the
    // component. The controller's own state follows when the file has one. A single object takes
    // its state through setState alone.
    comp->rewind();
    if (separateController_) QX_PLUGIN_CALL("setComponentState", controller_->setComponentState(comp.get()));
    if (separateController_ && ctrlLen) {
      IPtr<MemoryStream> ctrl(
          new MemoryStream(std::vector<uint8_t>(bytes.begin() + ctrlAt + 4, bytes.begin() + ctrlAt + 4 + ctrlLen)),
          true);
      QX_PLUGIN_CALL("setState", controller_->setState(ctrl.get()));
    }
  }
  return true;
}

// Must run before process. It sets up processing with blockSize as the maximum, allocates channel
// buffers for every audio bus, then calls setActive and setProcessing. config is kept for process.
bool Vst3Plugin::start(const ProcessConfig& config, std::string& error) {
  config_ = config;
  ProcessSetup setup{config.offline ? kOffline : kRealtime, kSample32, config.blockSize, config.sampleRate};
  if (QX_PLUGIN_CALL("setupProcessing", processor_->setupProcessing(setup)) != kResultOk) {
    error = "setupProcessing failed";
    return false;
  }
  // One buffer set per bus, whether active or not; channels beyond the host's are scratch.
  scratch_.clear();
  // For a mono input bus and a stereo output bus, this makes three vectors of blockSize floats:
  // index 0 for the input, then 1 and 2 for the output.
  for (BusSet* set : {&audioIn_, &audioOut_}) {
    set->buffers.assign(set->infos.size(), AudioBusBuffers{});
    set->pointers.assign(set->infos.size(), {});
    for (size_t b = 0; b < set->infos.size(); ++b) {
      for (int c = 0; c < set->infos[b].channelCount; ++c) {
        scratch_.emplace_back(config.blockSize, 0.f);
        set->pointers[b].push_back(scratch_.back().data());
      }
    }
  }
  // Pointers taken after every scratch buffer exists (the vector no longer moves them).
  size_t k = 0;
  // k walks scratch_ in the order the loop above filled it, so each pointer lands on its own
  // buffer.
  for (BusSet* set : {&audioIn_, &audioOut_})
    for (size_t b = 0; b < set->infos.size(); ++b)
      for (int c = 0; c < set->infos[b].channelCount; ++c) set->pointers[b][c] = scratch_[k++].data();
  // On failure active_ stays false, so stop will not call setActive(false).
  if (QX_PLUGIN_CALL("setActive", component_->setActive(true)) != kResultOk) {
    error = "setActive failed";
    return false;
  }
  active_ = true;
  QX_PLUGIN_CALL("setProcessing", processor_->setProcessing(true));  // hosts ignore its result
  processing_ = true;
  return true;
}

// Runs one block after start. It fills the inputs, builds events and parameter changes, sets the
// transport and calls process. It then passes back the results (MIDI, parameter values, main
// output audio), pumps the run loop and handles restarts.
bool Vst3Plugin::process(float** inputs, float** outputs, int frames, const std::vector<MidiEvent>& events,
                         const Transport& t, std::string& error) {
  // The buffers hold blockSize samples, so a longer block is refused before anything is written.
  if (frames > config_.blockSize) {
    error = "block larger than the maximum block size";
    return false;
  }
  // Host audio reaches only bus 0. Other input buses and any null host channel get silence. When
  // inputs is given, it needs an entry for every channel of bus 0.
  for (size_t b = 0; b < audioIn_.infos.size(); ++b) {
    for (int c = 0; c < audioIn_.infos[b].channelCount; ++c) {
      float* dst = audioIn_.pointers[b][c];
      if (b == 0 && inputs && inputs[c])
        std::memcpy(dst, inputs[c], sizeof(float) * frames);
      else
        std::memset(dst, 0, sizeof(float) * frames);
    }
    // Rebuilt every block, with silence flags 0 and channel pointers into pointers[b].
    audioIn_.buffers[b] = AudioBusBuffers{audioIn_.infos[b].channelCount, 0, {audioIn_.pointers[b].data()}};
  }
  for (size_t b = 0; b < audioOut_.infos.size(); ++b) {
    // Outputs start at zero, so a plug-in that writes nothing gives silence and not the previous
    // block.
    for (int c = 0; c < audioOut_.infos[b].channelCount; ++c)
      std::memset(audioOut_.pointers[b][c], 0, sizeof(float) * frames);
    audioOut_.buffers[b] = AudioBusBuffers{audioOut_.infos[b].channelCount, 0, {audioOut_.pointers[b].data()}};
  }
  // Edits the controller reported go to the processor (separate objects only).
  if (separateController_)
    for (auto& [id, value] : handler_->takePendingEdits()) queueChange(id, value);
  IMidiMapping* mapping = mapping_.get();
  inEvents_->clear();
  for (const MidiEvent& m : events) {
    // kind is the status nibble and channel the low four bits. Only note on, note off and
    // controller messages are used; all other messages are dropped.
    const int kind = m.data[0] & 0xF0;
    const int16 channel = m.data[0] & 0x0F;
    Event e{};
    e.busIndex = 0;
    e.sampleOffset = static_cast<int32>(m.frame);
    e.flags = Event::kIsLive;
    // A note on with velocity 0 is a note off, as in MIDI, so 0x90 60 0 becomes kNoteOffEvent.
    // Velocity 100 becomes 100/127 ≈ 0.787, with tuning 0, length 0 and note ID -1.
    if (kind == 0x90 && m.data[2] > 0) {
      e.type = Event::kNoteOnEvent;
      e.noteOn = NoteOnEvent{channel, m.data[1], 0.f, m.data[2] / 127.f, 0, -1};
    } else if (kind == 0x80 || kind == 0x90) {
      e.type = Event::kNoteOffEvent;
      e.noteOff = NoteOffEvent{channel, m.data[1], m.data[2] / 127.f, -1, 0.f};
    } else {
      // Controllers reach a VST3 plug-in as parameter changes, through its MIDI mapping.
      ParamID id = kNoParamId;
      // A controller message becomes a change of the parameter the mapping assigns to bus 0, its
      // channel and controller number, at value/127 and at the event's frame. Unassigned
      // controllers are dropped, and so are all controllers when there is no mapping. Like every
      // non-note message, it never enters the event list.
      if (kind == 0xB0 && mapping &&
          QX_PLUGIN_CALL("getMidiControllerAssignment", mapping->getMidiControllerAssignment(0, channel, m.data[1], id)) ==
              kResultTrue)
        queueChange(id, m.data[2] / 127.0, static_cast<int32>(m.frame));
      continue;
    }
    // Without an event input bus, note events are dropped.
    if (!eventIn_.empty()) inEvents_->addEvent(e);
  }
  const double ppq = QuarterNotes(t.samplePosition, config_.sampleRate, t.tempo);
  context_ = ProcessContext{};
  // kPlaying is set only while the transport plays; the other validity flags are set for every
  // block.
  context_.state = (t.playing ? uint32(ProcessContext::kPlaying) : 0u) | ProcessContext::kTempoValid |
                   ProcessContext::kTimeSigValid | ProcessContext::kProjectTimeMusicValid |
                   ProcessContext::kBarPositionValid | ProcessContext::kContTimeValid;
  context_.sampleRate = config_.sampleRate;
  context_.projectTimeSamples = t.samplePosition;
  context_.continousTimeSamples = t.continuousSamples;
  context_.projectTimeMusic = ppq;
  context_.barPositionMusic = BarStart(ppq, t.timeSigNumerator, t.timeSigDenominator);
  context_.tempo = t.tempo;
  context_.timeSigNumerator = t.timeSigNumerator;
  context_.timeSigDenominator = t.timeSigDenominator;

  // Cleared before the call, so afterwards they hold only this block's output.
  outChanges_->clear();
  outEvents_->clear();
  ProcessData data{};
  data.processMode = config_.offline ? kOffline : kRealtime;
  data.symbolicSampleSize = kSample32;
  data.numSamples = frames;
  data.numInputs = static_cast<int32>(audioIn_.buffers.size());
  data.numOutputs = static_cast<int32>(audioOut_.buffers.size());
  // Null rather than an empty array for a direction without buses.
  data.inputs = audioIn_.buffers.empty() ? nullptr : audioIn_.buffers.data();
  data.outputs = audioOut_.buffers.empty() ? nullptr : audioOut_.buffers.data();
  data.inputParameterChanges = inChanges_.get();
  data.outputParameterChanges = outChanges_.get();
  data.inputEvents = inEvents_.get();
  data.outputEvents = outEvents_.get();
  data.processContext = &context_;
  const tresult r = QX_PLUGIN_CALL("process", processor_->process(data));
  // Cleared whatever the result, so each queued change reaches the plug-in once.
  inChanges_->clear();
  if (r != kResultOk) {
    error = "process failed with result " + std::to_string(r);
    return false;
  }
  collectMidiOutput();
  // Values the processor reports go back to the controller, as hosts do.
  if (controller_ && separateController_) {
    // For a separate controller, the last point of each output queue is the parameter's value at
    // the end of the block, and it goes to the controller. Earlier points are skipped.
    for (int32 i = 0; i < outChanges_->getParameterCount(); ++i) {
      IParamValueQueue* q = outChanges_->getParameterData(i);
      int32 offset;
      ParamValue v;
      if (q && q->getPointCount() > 0 && q->getPoint(q->getPointCount() - 1, offset, v) == kResultTrue)
        QX_PLUGIN_CALL("setParamNormalized", controller_->setParamNormalized(q->getParameterId(), v));
    }
  }
  // Only main output bus 0 goes back to the host, and null host channels are skipped.
  if (!audioOut_.infos.empty())
    for (int c = 0; c < audioOut_.infos[0].channelCount; ++c)
      if (outputs && outputs[c]) std::memcpy(outputs[c], audioOut_.pointers[0][c], sizeof(float) * frames);
  // Timers and handlers on the run loop get one turn per block. Then restartComponent requests are
  // handled, which can stop and restart processing.
  QX_PLUGIN_CALL("the run loop's timers and handlers", runLoop_->pump());
  handleRestarts();
  return true;
}

// Appends the block's output events to midiOut_ as MIDI without clearing it first. Nothing happens
// while no sink is set.
void Vst3Plugin::collectMidiOutput() {
  if (!midiOut_) return;
  // Maps 0..1 to 0..127 with rounding: 0.5 gives 63.5, which rounds to 64. Values outside 0 to 1
  // are clamped first.
  auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 127.0)); };
  for (const Event& e : outEvents_->events()) {
    MidiEvent m;
    // The frame is the sample offset within the current block.
    m.frame = e.sampleOffset;
    if (e.type == Event::kNoteOnEvent) {
      m.data[0] = uint8_t(0x90 | (e.noteOn.channel & 0x0F));
      m.data[1] = uint8_t(e.noteOn.pitch & 0x7F);
      m.data[2] = byte(e.noteOn.velocity);
    } else if (e.type == Event::kNoteOffEvent) {
      m.data[0] = uint8_t(0x80 | (e.noteOff.channel & 0x0F));
      m.data[1] = uint8_t(e.noteOff.pitch & 0x7F);
      m.data[2] = byte(e.noteOff.velocity);
    } else if (e.type == Event::kLegacyMIDICCOutEvent) {
      m.data[0] = uint8_t(0xB0 | (e.midiCCOut.channel & 0x0F));
      m.data[1] = uint8_t(e.midiCCOut.controlNumber & 0x7F);
      m.data[2] = uint8_t(e.midiCCOut.value & 0x7F);
    } else {
      // Other event types are dropped.
      continue;
    }
    midiOut_->push_back(m);
  }
}

void Vst3Plugin::handleRestarts() {
  const std::vector<ComponentHandler::Call> calls = handler_->calls();
  // handledCalls_ advances over every call, so each restart is reported once even when
  // handleRestarts runs again.
  for (; handledCalls_ < calls.size(); ++handledCalls_) {
    const ComponentHandler::Call& c = calls[handledCalls_];
    if (c.kind != ComponentHandler::Call::kRestart) continue;
    std::cout << "restartComponent(" << c.flags << ")";
    if (c.flags & kLatencyChanged) {
      // Hosts read a new latency with the processing stopped and started again.
      const bool wasActive = active_;
      // stop clears active_, so wasActive remembers what to restore. When the plug-in is inactive,
      // the latency is read without any restart.
      if (wasActive) stop();
      const uint32 latency = QX_PLUGIN_CALL("getLatencySamples", processor_->getLatencySamples());
      if (wasActive) {
        // The results of the reactivation are not checked here.
        QX_PLUGIN_CALL("setActive", component_->setActive(true));
        active_ = true;
        QX_PLUGIN_CALL("setProcessing", processor_->setProcessing(true));
        processing_ = true;
      }
      std::cout << ": latency " << latency;
    }
    // The values are read back from the controller and printed as id=value; nothing else is done
    // with them.
    if ((c.flags & kParamValuesChanged) && controller_) {
      const int32 count = QX_PLUGIN_CALL("getParameterCount", controller_->getParameterCount());
      std::cout << ": parameter values";
      for (int32 i = 0; i < count; ++i) {
        ParameterInfo p{};
        if (QX_PLUGIN_CALL("getParameterInfo", controller_->getParameterInfo(i, p)) != kResultTrue) continue;
        std::cout << " " << p.id << "=" << QX_PLUGIN_CALL("getParamNormalized", controller_->getParamNormalized(p.id));
      }
    }
    std::cout << "\n";
  }
}

void Vst3Plugin::stop() {
  // setProcessing(false) comes before setActive(false), and each is called only while on. stop can
  // therefore run any number of times, as it does again through shutdown.
  if (processing_) QX_PLUGIN_CALL("setProcessing", processor_->setProcessing(false));
  processing_ = false;
  if (active_) QX_PLUGIN_CALL("setActive", component_->setActive(false));
  active_ = false;
}

void Vst3Plugin::shutdown() {
  // Reverses open. Processing goes off and connections are cut while both objects still exist.
  // Then the handler is detached and the controller terminated before the component. References
  // are released, then ModuleExit, then the host objects, and the module is closed last. Every
  // step is guarded, so it works after a partial open and a second run does nothing.
  stop();
  PluginCall call("disconnect, terminate, release or ModuleExit");
  if (componentProxy_) componentProxy_->cut();
  if (controllerProxy_) controllerProxy_->cut();
  componentProxy_.reset();
  controllerProxy_.reset();
  componentCP_.reset();
  controllerCP_.reset();
  if (controller_) controller_->setComponentHandler(nullptr);
  // Only a separately initialized controller is terminated here; a single object is terminated
  // once, as the component.
  if (controllerInitialized_) controller_->terminate();
  if (componentInitialized_) component_->terminate();
  controllerInitialized_ = componentInitialized_ = false;
  processor_.reset();
  mapping_.reset();
  controller_.reset();
  component_.reset();
  // Every plug-in reference is dropped before ModuleExit.
  factory_.reset();
  if (entered_ && moduleExit_) moduleExit_();
  entered_ = false;
  // The host objects handed to the plug-in outlive ModuleExit.
  hostApp_.reset();
  handler_.reset();
  runLoop_.reset();
  // The module is closed last, and the handle is nulled so a second shutdown skips this step.
  if (handle_) QX_PLUGIN_CALL("dlclose", dlclose(handle_));
  handle_ = nullptr;
}

// ---- the host contract ----

tresult Vst3Plugin::processBlock(ProcessData& data) { return QX_PLUGIN_CALL("process", processor_->process(data)); }

int Vst3Plugin::check(std::ostream& out) {
  // Six checks go to RunChecks, each as a name and a function that returns whether it passed and
  // sets why when it did not.
  return RunChecks(out, {
      {"terminate and initialize four times", [this](std::string& why) { return checkReinitialize(why); }},
      {"bus arrangements of the declared buses",
       [this](std::string& why) { return checkBusArrangements(why); }},
      {"getState then setState restores everything", [this](std::string& why) { return checkState(why); }},
      {"parameter changes both ways", [this](std::string& why) { return checkParameters(why); }},
      {"processing: 0 samples, no buffers, no event lists, blocks 1 to 8192, silence flags",
       [this](std::string& why) { return checkProcessing(why); }},
      {"bus, unit and program names", [this](std::string& why) { return checkNames(why); }},
  });
}

// Four rounds of terminate then initialize. After each round, the parameter count and the number
// of audio input and output buses must equal those from before the first round. A single-object
// plug-in has only its component cycled. Each `return why = ..., false` assigns the reason and
// returns false.
bool Vst3Plugin::checkReinitialize(std::string& why) {
  const int32 params = controller_ ? controller_->getParameterCount() : 0;
  const size_t ins = audioIn_.infos.size(), outs = audioOut_.infos.size();
  for (int round = 0; round < 4; ++round) {
    PluginCall call("terminate or initialize");
    if (controller_ && separateController_ && controller_->terminate() != kResultOk) return why = "controller terminate failed", false;
    if (component_->terminate() != kResultOk) return why = "terminate failed", false;
    if (component_->initialize(hostApp_.get()) != kResultOk) return why = "initialize failed", false;
    if (controller_ && separateController_ && controller_->initialize(hostApp_.get()) != kResultOk)
      return why = "controller initialize failed", false;
    // The handler is set again after each initialize.
    if (controller_) controller_->setComponentHandler(handler_.get());
    const int32 nowParams = controller_ ? controller_->getParameterCount() : 0;
    if (nowParams != params)
      return why = "round " + std::to_string(round + 1) + " declares " + std::to_string(nowParams) + " parameters, not " +
                   std::to_string(params), false;
    if (component_->getBusCount(kAudio, kInput) != int32(ins) || component_->getBusCount(kAudio, kOutput) != int32(outs))
      return why = "round " + std::to_string(round + 1) + " declares other buses", false;
  }
  // The buses as hosts keep them active.
  PluginCall call("activateBus");
  if (ins) component_->activateBus(kAudio, kInput, 0, true);
  if (outs) component_->activateBus(kAudio, kOutput, 0, true);
  if (!eventIn_.empty()) component_->activateBus(kEvent, kInput, 0, true);
  if (!eventOut_.empty()) component_->activateBus(kEvent, kOutput, 0, true);
  return true;
}

// Each declared audio bus must report a speaker arrangement with as many set bits as it has
// channels; a 2-channel bus needs two bits. The lists read back, inputs in arr[0] and outputs in
// arr[1], must then be accepted by setBusArrangements with kResultTrue.
bool Vst3Plugin::checkBusArrangements(std::string& why) {
  PluginCall call("getBusArrangement or setBusArrangements");
  std::vector<SpeakerArrangement> arr[2];
  int d = 0;
  for (BusDirection dir : {kInput, kOutput}) {
    const BusSet& set = dir == kInput ? audioIn_ : audioOut_;
    for (size_t i = 0; i < set.infos.size(); ++i) {
      SpeakerArrangement a = 0;
      if (processor_->getBusArrangement(dir, int32(i), a) != kResultTrue)
        return why = "no arrangement for bus " + std::to_string(i), false;
      if (__builtin_popcountll(a) != set.infos[i].channelCount)
        return why = "bus " + std::to_string(i) + " has " + std::to_string(set.infos[i].channelCount) +
                     " channels but an arrangement of " + std::to_string(__builtin_popcountll(a)), false;
      arr[d].push_back(a);
    }
    ++d;
  }
  if (processor_->setBusArrangements(arr[0].data(), int32(arr[0].size()), arr[1].data(), int32(arr[1].size())) != kResultTrue)
    return why = "the declared arrangements are refused", false;
  return true;
}

bool Vst3Plugin::checkState(std::string& why) {
  PluginCall call("getState or setState");
  IPtr<MemoryStream> first(new MemoryStream, true);
  // A failed getState counts as a pass, with why still set.
  if (component_->getState(first.get()) != kResultOk) return why = "getState failed", true;  // a plug-in may keep none
  std::vector<ParamValue> before;
  const int32 count = controller_ ? controller_->getParameterCount() : 0;
  std::vector<ParamID> ids;
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo p{};
    if (controller_->getParameterInfo(i, p) != kResultTrue) continue;
    ids.push_back(p.id);
    before.push_back(controller_->getParamNormalized(p.id));
  }
  // Move every parameter, then restore.
  for (ParamID id : ids)
    controller_->setParamNormalized(id, controller_->getParamNormalized(id) > 0.5 ? 0.0 : 1.0);
  // Each parameter was moved to the far end: 0.3 went to 1.0 and 0.8 to 0.0, so any value that
  // setState leaves alone shows up below. The same stream is rewound and handed back.
  first->rewind();
  if (component_->setState(first.get()) != kResultOk) return why = "setState refused its own state", false;
  if (separateController_) {
    first->rewind();
    controller_->setComponentState(first.get());
  }
  // Each value must come back within 1e-6 of the one read before the move.
  for (size_t i = 0; i < ids.size(); ++i)
    if (std::fabs(controller_->getParamNormalized(ids[i]) - before[i]) > 1e-6)
      return why = "parameter " + std::to_string(ids[i]) + " not restored", false;
  IPtr<MemoryStream> second(new MemoryStream, true);
  if (component_->getState(second.get()) != kResultOk) return why = "getState failed after setState", false;
  // The state read after the restore must equal the first one byte for byte.
  if (second->bytes() != first->bytes()) return why = "the state read back differs", false;
  handleRestarts();
  return true;
}

bool Vst3Plugin::checkParameters(std::string& why) {
  if (!controller_) return true;
  PluginCall call("the parameter calls");
  const int32 count = controller_->getParameterCount();
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo p{};
    if (controller_->getParameterInfo(i, p) != kResultTrue) return why = "no info for parameter " + std::to_string(i), false;
    const ParamValue old = controller_->getParamNormalized(p.id);
    // Stepped parameters are set to 1.0, continuous ones to 0.375, and the read-back must match
    // within 1e-6.
    const ParamValue want = p.stepCount > 0 ? 1.0 : 0.375;
    controller_->setParamNormalized(p.id, want);
    if (std::fabs(controller_->getParamNormalized(p.id) - want) > 1e-6)
      return why = "parameter " + std::to_string(p.id) + " does not keep a host value", false;
    // Out of range and not-a-number values leave the parameter within 0 to 1.
    for (ParamValue odd : {-1.0, 2.0, std::nan("")}) {
      // The negated form also fails a NaN read-back, since every comparison with NaN is false.
      controller_->setParamNormalized(p.id, odd);
      const ParamValue v = controller_->getParamNormalized(p.id);
      if (!(v >= 0.0 && v <= 1.0)) return why = "parameter " + std::to_string(p.id) + " left 0 to 1", false;
    }
    // The processor takes the change too.
    queueChange(p.id, want);
    // Only the controller is restored. The queued change stays and reaches the processor with the
    // next block that passes inChanges_, such as the first ones in checkProcessing.
    controller_->setParamNormalized(p.id, old);
  }
  handleRestarts();
  // The plug-in's side: a program change that moves other parameters tells the host so
  // (restartComponent with kParamValuesChanged, or an edit of each).
  std::vector<ParamID> ids;
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo p{};
    if (controller_->getParameterInfo(i, p) == kResultTrue) ids.push_back(p.id);
  }
  auto values = [&] {
    std::vector<ParamValue> v;
    for (ParamID id : ids) v.push_back(controller_->getParamNormalized(id));
    return v;
  };
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo p{};
    // Only program-change parameters with at least one step are tried.
    if (controller_->getParameterInfo(i, p) != kResultTrue || !(p.flags & ParameterInfo::kIsProgramChange) || p.stepCount < 1)
      continue;
    const size_t before = handler_->calls().size();
    const ParamValue old = controller_->getParamNormalized(p.id);
    const std::vector<ParamValue> was = values();
    // Flipped to the far end, as in checkState, with the handler calls counted from before.
    controller_->setParamNormalized(p.id, old > 0.5 ? 0.0 : 1.0);
    const std::vector<ParamValue> now = values();
    bool restarted = false;
    std::vector<ParamID> edited;
    const auto calls = handler_->calls();
    // A restart with kParamValuesChanged excuses every parameter that moved. Without one, each
    // moved parameter needs a kPerform call with its own ID among the calls since the flip.
    for (size_t k = before; k < calls.size(); ++k) {
      if (calls[k].kind == ComponentHandler::Call::kRestart && (calls[k].flags & kParamValuesChanged)) restarted = true;
      if (calls[k].kind == ComponentHandler::Call::kPerform) edited.push_back(calls[k].id);
    }
    controller_->setParamNormalized(p.id, old);
    handleRestarts();
    for (size_t k = 0; k < ids.size(); ++k) {
      // The program parameter itself is skipped, and so is any parameter whose value is exactly
      // unchanged.
      if (ids[k] == p.id || now[k] == was[k] || restarted) continue;
      if (std::find(edited.begin(), edited.end(), ids[k]) == edited.end())
        return why = "a program change moved parameter " + std::to_string(ids[k]) + " without telling the host", false;
    }
  }
  return true;
}

// Drives the processor with its own buffers, 8192 samples per channel for every audio bus, in
// realtime at 44100 Hz, without using start. It ends with processing off and the component
// inactive.
bool Vst3Plugin::checkProcessing(std::string& why) {
  constexpr int32 kLargest = 8192;
  ProcessSetup setup{kRealtime, kSample32, kLargest, 44100.0};
  PluginCall call("setupProcessing, setActive, setProcessing or process");
  if (processor_->setupProcessing(setup) != kResultOk) return why = "setupProcessing failed", false;
  if (component_->setActive(true) != kResultOk) return why = "setActive failed", false;
  processor_->setProcessing(true);
  std::vector<std::vector<float>> channels;
  std::vector<std::vector<float*>> pointers[2];
  std::vector<AudioBusBuffers> buses[2];
  int d = 0;
  // The first pass allocates every channel and one empty pointer list per bus. The second pass
  // takes the pointers in the same order.
  for (const BusSet* set : {&audioIn_, &audioOut_}) {
    for (const BusInfo& info : set->infos) {
      pointers[d].emplace_back();
      for (int c = 0; c < info.channelCount; ++c) channels.emplace_back(kLargest, 0.0f);
    }
    ++d;
  }
  size_t k = 0;
  d = 0;
  for (const BusSet* set : {&audioIn_, &audioOut_}) {
    for (size_t b = 0; b < set->infos.size(); ++b) {
      for (int c = 0; c < set->infos[b].channelCount; ++c) pointers[d][b].push_back(channels[k++].data());
      buses[d].push_back(AudioBusBuffers{set->infos[b].channelCount, 0, {pointers[d][b].data()}});
    }
    ++d;
  }
  // Builds the ProcessData for one call. Without buffers both counts are 0 and the pointers null;
  // without events, the event lists and parameter changes are null too.
  auto data = [&](int32 samples, bool withBuffers, bool withEvents) {
    ProcessData p{};
    p.processMode = kRealtime;
    p.symbolicSampleSize = kSample32;
    p.numSamples = samples;
    if (withBuffers) {
      p.numInputs = int32(buses[0].size());
      p.numOutputs = int32(buses[1].size());
      p.inputs = buses[0].empty() ? nullptr : buses[0].data();
      p.outputs = buses[1].empty() ? nullptr : buses[1].data();
    }
    // Hosts pass the transport with every block.
    context_ = ProcessContext{};
    // Not playing: 120 beats per minute in 4/4, with only tempo and time signature marked valid.
    context_.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
    context_.sampleRate = setup.sampleRate;
    context_.tempo = 120;
    context_.timeSigNumerator = 4;
    context_.timeSigDenominator = 4;
    p.processContext = &context_;
    if (withEvents) {
      inEvents_->clear();
      outEvents_->clear();
      p.inputEvents = inEvents_.get();
      p.outputEvents = outEvents_.get();
      p.inputParameterChanges = inChanges_.get();
      p.outputParameterChanges = outChanges_.get();
    }
    return p;
  };
  bool ok = true;
  // Only the first failure is kept in why, and later calls still run.
  auto expect = [&](bool condition, const std::string& what) {
    if (!condition && ok) {
      why = what;
      ok = false;
    }
  };
  {
    // Edge calls: 0 samples with and without everything, then 64 samples without buffers and 64
    // without event lists.
    ProcessData p = data(0, true, true);
    expect(processBlock(p) == kResultOk, "process with 0 samples failed");
    p = data(0, false, false);
    expect(processBlock(p) == kResultOk, "process with 0 samples and no buffers failed");
    p = data(64, false, true);
    expect(processBlock(p) == kResultOk, "process without buffers failed");
    p = data(64, true, false);
    expect(processBlock(p) == kResultOk, "process without event lists failed");
  }
  // Sizes from 1 to the maximum, including odd sizes and sizes one below a power of two.
  for (int32 n : {1, 2, 3, 7, 16, 31, 64, 100, 127, 256, 511, 1024, 2047, 4096, 8191, kLargest}) {
    for (auto& b : buses[0]) b.silenceFlags = 0;
    // The host marks the outputs silent; a plug-in that writes sound must clear the marks.
    for (auto& b : buses[1]) b.silenceFlags = ~uint64(0);
    // Outputs are filled with 0.25 as well, so a plug-in that leaves an output and its preset
    // silence flag untouched fails the silence check below.
    for (auto& c : channels) std::fill(c.begin(), c.begin() + n, 0.25f);
    ProcessData p = data(n, true, true);
    // The 64-sample block gets a note on (channel 0, pitch 60, velocity 0.8) at sample 10 when
    // there is an event input bus.
    if (n == 64) {
      Event e{};
      e.type = Event::kNoteOnEvent;
      e.sampleOffset = 10;
      e.noteOn = NoteOnEvent{0, 60, 0.f, 0.8f, 0, -1};
      if (!eventIn_.empty()) inEvents_->addEvent(e);
    }
    expect(processBlock(p) == kResultOk, "process of " + std::to_string(n) + " samples failed");
    for (size_t b = 0; b < buses[1].size(); ++b) {
      for (int32 c = 0; c < buses[1][b].numChannels; ++c) {
        const float* s = pointers[1][b][size_t(c)];
        bool silent = true, finite = true;
        for (int32 i = 0; i < n; ++i) {
          silent = silent && s[i] == 0.0f;
          finite = finite && std::isfinite(s[i]);
        }
        expect(finite, "output not finite in a block of " + std::to_string(n));
        // Only the first 64 channels have a flag bit.
        if (c < 64 && (buses[1][b].silenceFlags >> c & 1))
          expect(silent, "output silence flag left set on a channel with sound (block " + std::to_string(n) + ")");
      }
    }
  }
  // Inputs marked silent.
  for (auto& b : buses[0]) b.silenceFlags = b.numChannels >= 64 ? ~uint64(0) : (uint64(1) << b.numChannels) - 1;
  // Each input bus flags all its channels as silent: 2 channels give (1 << 2) - 1 = 0b11, and 64
  // or more set every bit without a 64-bit shift. The buffers are zeroed to match the flags.
  for (auto& c : channels) std::fill(c.begin(), c.end(), 0.0f);
  ProcessData p = data(512, true, true);
  expect(processBlock(p) == kResultOk, "process with input silence flags failed");
  // Changes queued earlier that no block consumed are discarded.
  inChanges_->clear();
  processor_->setProcessing(false);
  component_->setActive(false);
  handleRestarts();
  return ok;
}

// Every audio and event bus, asked again from the plug-in by index, must have a non-empty name.
// Then so must each unit, each program list and the first 1024 programs of each list. Without
// IUnitInfo only the buses are checked.
bool Vst3Plugin::checkNames(std::string& why) {
  PluginCall call("getBusInfo or the unit calls");
  for (MediaType type : {kAudio, kEvent})
    for (BusDirection dir : {kInput, kOutput})
      for (int32 i = 0; i < component_->getBusCount(type, dir); ++i) {
        BusInfo info{};
        if (component_->getBusInfo(type, dir, i, info) != kResultTrue || Text16(info.name, 128).empty())
          return why = "bus " + std::to_string(i) + " has no name", false;
      }
  auto units = queryInterfacePtr<IUnitInfo>(controller_.get());
  if (!units) return true;
  for (int32 i = 0; i < units->getUnitCount(); ++i) {
    UnitInfo u{};
    if (units->getUnitInfo(i, u) != kResultTrue || Text16(u.name, 128).empty()) return why = "a unit has no name", false;
  }
  for (int32 i = 0; i < units->getProgramListCount(); ++i) {
    ProgramListInfo l{};
    if (units->getProgramListInfo(i, l) != kResultTrue || Text16(l.name, 128).empty())
      return why = "a program list has no name", false;
    for (int32 n = 0; n < l.programCount && n < 1024; ++n) {
      String128 name{};
      if (units->getProgramName(l.id, n, name) != kResultTrue || Text16(name, 128).empty())
        return why = "program " + std::to_string(n) + " has no name", false;
    }
  }
  return true;
}

// Opens the editor view, can play an input script, and copies the view's pixels into picture. With
// request.x11 the work goes to X11EditorPicture. Otherwise the view must support
// kPlatformTypeHeadless and have a positive size, and it is attached with no parent to a frame on
// the host run loop.
bool Vst3Plugin::editorPicture(const EditorRequest& request, EditorPicture& picture, std::string& error) {
  if (!controller_) {
    error = "the plug-in has no controller, so no editor";
    return false;
  }
  IPlugView* raw = QX_PLUGIN_CALL("createView", controller_->createView(kEditor));
  if (!raw) {
    error = "the plug-in has no editor (createView answered none)";
    return false;
  }
  IPtr<IPlugView> view(raw, true);
  if (request.x11) {
    // Edits are counted from here, so only those made during the X11 session are printed, and only
    // when a script was given.
    const size_t callsBefore = handler_->calls().size();
    const bool ok = X11EditorPicture(view.get(), *runLoop_.get(), request, picture, error);
    if (ok && !request.events.empty()) printEdits(callsBefore);
    return ok;
  }
  if (QX_PLUGIN_CALL("isPlatformTypeSupported", view->isPlatformTypeSupported(kPlatformTypeHeadless)) != kResultTrue) {
    error = "the plug-in's editor cannot be shown without a display";
    return false;
  }
  ViewRect size;
  if (QX_PLUGIN_CALL("getSize", view->getSize(&size)) != kResultTrue || size.getWidth() <= 0 || size.getHeight() <= 0) {
    error = "the plug-in's editor has a size of zero";
    return false;
  }
  // The frame gets the host run loop, so the editor's timers run when it is pumped below.
  IPtr<plat::vst3::PlugFrame> frame(new plat::vst3::PlugFrame(runLoop_.get()), true);
  QX_PLUGIN_CALL("setFrame", view->setFrame(frame.get()));
  // On failure the frame is detached before returning.
  if (QX_PLUGIN_CALL("attached", view->attached(nullptr, kPlatformTypeHeadless)) != kResultOk) {
    QX_PLUGIN_CALL("setFrame", view->setFrame(nullptr));
    error = "the plug-in's editor could not be opened";
    return false;
  }
  // The editor's timers run on the host's run loop: pump it for the time asked, at least once.
  auto pumpFor = [&](int ms) {
    // Pumps at once, then every 5 ms until ms has passed. pumpFor(20) pumps about four or five
    // times, and pumpFor(0) or a negative value pumps once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    do {
      QX_PLUGIN_CALL("onTimer", runLoop_->pump());
      if (std::chrono::steady_clock::now() >= until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (true);
  };
  pumpFor(request.waitMs);
  if (!request.events.empty()) {
    // The script, then the edits it made and where the keyboard focus ended.
    auto input = queryInterfacePtr<IEditorInput>(view.get());
    // Without IEditorInput, the view is removed and the frame cleared before failing, as at the
    // end.
    if (!input) {
      QX_PLUGIN_CALL("removed", view->removed());
      QX_PLUGIN_CALL("setFrame", view->setFrame(nullptr));
      error = "the plug-in's editor takes no input events";
      return false;
    }
    const size_t callsBefore = handler_->calls().size();
    using K = qxhost::EditorInputEvent::Kind;
    using V = Vst::EditorInputEvent;
    for (const qxhost::EditorInputEvent& e : request.events) {
      // Waits only pump the run loop and are never sent to the plug-in, so the kWait case in the
      // switch below is never reached.
      if (e.kind == K::kWait) {
        pumpFor(e.waitMs);
        continue;
      }
      std::vector<const char*> names;
      // names holds c_str pointers into e.files, which stay valid through the sends of this event.
      for (const std::string& f : e.files) names.push_back(f.c_str());
      V v;
      v.x = e.x;
      v.y = e.y;
      v.button = e.button;
      v.delta = e.delta;
      v.key = e.key;
      v.fileCount = static_cast<int32>(names.size());
      v.files = names.data();
      std::vector<int32> kinds;
      switch (e.kind) {
        case K::kMove: kinds = {V::kMove}; break;
        case K::kPress: kinds = {V::kPress}; break;
        case K::kRelease: kinds = {V::kRelease}; break;
        // A double click is two press and release pairs at the same position.
        case K::kDoubleClick: kinds = {V::kPress, V::kRelease, V::kPress, V::kRelease}; break;
        case K::kWheel: kinds = {V::kWheel}; break;
        case K::kKeyDown: kinds = {V::kKeyDown}; break;
        case K::kKeyUp: kinds = {V::kKeyUp}; break;
        case K::kDrop: kinds = {V::kDropFiles}; break;
        case K::kWait: break;
      }
      for (int32 kind : kinds) {
        v.kind = kind;
        // One pump after each input lets timers and deferred work run between inputs.
        QX_PLUGIN_CALL("sendInput", input->sendInput(&v));
        QX_PLUGIN_CALL("onTimer", runLoop_->pump());
      }
    }
    // Pumps once more for waitMs before reading the edits made since callsBefore and where the
    // keyboard focus is.
    pumpFor(request.waitMs);
    printEdits(callsBefore);
    const bool hostFocus = QX_PLUGIN_CALL("parentHasFocus", input->parentHasFocus()) == kResultTrue;
    std::printf("editor: keyboard focus %s the host window\n", hostFocus ? "with" : "not with");
  }
  bool ok = false;
  if (auto pixels = queryInterfacePtr<IEditorPixels>(view.get())) {
    int32 w = 0, h = 0;
    // The first call, with no buffer, asks only for the size. The size must be positive and at
    // most 2^26 pixels, so 8192 × 8192 is accepted and 8193 × 8192 is not.
    QX_PLUGIN_CALL("getPixels", pixels->getPixels(nullptr, 0, &w, &h));
    if (w > 0 && h > 0 && int64_t(w) * h <= (int64_t(1) << 26)) {
      picture.width = w;
      picture.height = h;
      picture.pixels.assign(size_t(w) * h, 0);
      // The second call must fill the buffer and report the same size.
      ok = QX_PLUGIN_CALL("getPixels", pixels->getPixels(picture.pixels.data(), w * h, &w, &h)) == kResultTrue &&
           w == picture.width && h == picture.height;
    }
    if (!ok) error = "the plug-in's editor showed no picture";
  } else {
    error = "the plug-in's editor hands out no picture";
  }
  // Whether or not a picture came, the view is removed and the frame cleared before the view
  // reference is dropped.
  QX_PLUGIN_CALL("removed", view->removed());
  QX_PLUGIN_CALL("setFrame", view->setFrame(nullptr));
  return ok;
}

}  // namespace

// Builds the VST3 side for a loaded module. On failure it returns null with error set, and the
// discarded object's destructor shuts down what open started, including the dlclose of handle.
std::unique_ptr<Plugin> OpenVst3(void* handle, const std::string& path, int classIndex, std::string& error) {
  auto plugin = std::make_unique<Vst3Plugin>(handle);
  if (!plugin->open(path, classIndex, error)) return nullptr;
  return plugin;
}

}  // namespace qxhost
