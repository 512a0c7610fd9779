// The VST3 side of the host, in the order of calls that hosts use.
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "contain.h"
#include "platform/vst3/host.h"
#include "platform/vst3/vst.h"
#include "plugin.h"

namespace qxhost {
namespace {

using namespace Vst;
using plat::vst3::ComponentHandler;
using plat::vst3::EventList;
using plat::vst3::HostApplication;
using plat::vst3::MemoryStream;
using plat::vst3::ParameterChanges;
using plat::vst3::RunLoop;

std::string Text8(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }
std::string Text16(const char16_t* s, size_t n) {
  return plat::Utf16ToUtf8(std::u16string_view(s, plat::Utf16Length(s, n)));
}

std::string Hex(const char* id) {
  std::ostringstream o;
  for (int i = 0; i < 16; ++i) o << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << (id[i] & 0xFF);
  return o.str();
}

const char kStateMagic[4] = {'Q', 'X', 'S', '3'};

// A bus's channels are the bits of its 64-bit speaker arrangement.
constexpr int32 kMaxBusChannels = 64;

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
uint32_t GetU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

struct BusSet {
  std::vector<BusInfo> infos;
  std::vector<AudioBusBuffers> buffers;
  std::vector<std::vector<float*>> pointers;
};

class Vst3Plugin : public Plugin {
 public:
  Vst3Plugin(void* handle) : handle_(handle) {}
  ~Vst3Plugin() override { shutdown(); }

  bool open(const std::string& path, int classIndex, std::string& error);
  void printInfo(std::ostream& out) override;
  int inputChannels() const override { return audioIn_.infos.empty() ? 0 : audioIn_.infos[0].channelCount; }
  int outputChannels() const override { return audioOut_.infos.empty() ? 0 : audioOut_.infos[0].channelCount; }
  bool setParameter(const std::string& name, double value, std::string& error) override;
  bool loadState(const std::vector<uint8_t>& bytes, std::string& error) override;
  bool saveState(std::vector<uint8_t>& bytes, std::string& error) override;
  bool start(const ProcessConfig& config, std::string& error) override;
  bool process(float** inputs, float** outputs, int frames, const std::vector<MidiEvent>& events,
               const Transport& transport, std::string& error) override;
  void stop() override;

 private:
  void shutdown();
  void readBuses(MediaType type, BusDirection dir, BusSet& set);
  void queueChange(ParamID id, ParamValue value, int32 offset = 0);

  void* handle_;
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
  IPtr<IConnectionPoint> componentCP_;
  IPtr<IConnectionPoint> controllerCP_;
  bool separateController_ = false;
  bool controllerInitialized_ = false;
  bool componentInitialized_ = false;
  bool active_ = false;
  bool processing_ = false;
  PFactoryInfo factoryInfo_{};
  PClassInfo2 classInfo_{};
  int32 eventInputBuses_ = 0;
  BusSet audioIn_, audioOut_;
  std::vector<BusInfo> eventIn_, eventOut_;
  IPtr<ParameterChanges> inChanges_, outChanges_;
  IPtr<EventList> inEvents_, outEvents_;
  std::vector<std::vector<float>> scratch_;
  ProcessConfig config_;
  ProcessContext context_{};
  uint32 contextRequirements_ = 0;
  bool tooWide_ = false;
};

bool Vst3Plugin::open(const std::string& path, int classIndex, std::string& error) {
  auto entry = reinterpret_cast<ModuleEntryFunc>(dlsym(handle_, "ModuleEntry"));
  moduleExit_ = reinterpret_cast<ModuleExitFunc>(dlsym(handle_, "ModuleExit"));
  auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(handle_, "GetPluginFactory"));
  if (!entry || !moduleExit_ || !getFactory) {
    error = path + " is not a VST3 module (ModuleEntry, ModuleExit or GetPluginFactory missing)";
    return false;
  }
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
  runLoop_ = IPtr<RunLoop>(new RunLoop, true);
  hostApp_ = IPtr<HostApplication>(new HostApplication(u"qxhost", runLoop_.get()), true);
  handler_ = IPtr<ComponentHandler>(new ComponentHandler, true);
  if (auto f3 = QX_PLUGIN_CALL("queryInterface", queryInterfacePtr<IPluginFactory3>(factory_.get())))
    QX_PLUGIN_CALL("setHostContext", f3->setHostContext(hostApp_.get()));
  QX_PLUGIN_CALL("getFactoryInfo", factory_->getFactoryInfo(&factoryInfo_));

  // The audio module classes, in factory order.
  auto f2 = QX_PLUGIN_CALL("queryInterface", queryInterfacePtr<IPluginFactory2>(factory_.get()));
  int found = -1;
  const int32 classes = QX_PLUGIN_CALL("countClasses", factory_->countClasses());
  for (int32 i = 0; i < classes; ++i) {
    PClassInfo2 info{};
    if (f2) {
      if (QX_PLUGIN_CALL("getClassInfo2", f2->getClassInfo2(i, &info)) != kResultOk) continue;
    } else {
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
  if (found < classIndex || found < 0) {
    error = found < 0 ? path + ": the factory has no audio module class"
                      : path + ": no audio module class " + std::to_string(classIndex);
    return false;
  }
  void* obj = nullptr;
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
  componentInitialized_ = true;

  controller_ = QX_PLUGIN_CALL("queryInterface", queryInterfacePtr<IEditController>(component_.get()));
  if (!controller_) {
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
      if (componentCP_ && controllerCP_) {
        QX_PLUGIN_CALL("connect", componentCP_->connect(controllerCP_.get()));
        QX_PLUGIN_CALL("connect", controllerCP_->connect(componentCP_.get()));
      }
    }
  }
  if (controller_) {
    QX_PLUGIN_CALL("setComponentHandler", controller_->setComponentHandler(handler_.get()));
    if (separateController_) {
      IPtr<MemoryStream> s(new MemoryStream, true);
      if (QX_PLUGIN_CALL("getState", component_->getState(s.get())) == kResultOk) {
        s->rewind();
        QX_PLUGIN_CALL("setComponentState", controller_->setComponentState(s.get()));
      }
    }
  }
  mapping_ = QX_PLUGIN_CALL("queryInterface", queryInterfacePtr<IMidiMapping>(controller_.get()));
  processor_ = QX_PLUGIN_CALL("queryInterface", queryInterfacePtr<IAudioProcessor>(component_.get()));
  if (!processor_) {
    error = path + ": the component has no audio processor";
    return false;
  }
  readBuses(kAudio, kInput, audioIn_);
  readBuses(kAudio, kOutput, audioOut_);
  for (BusDirection dir : {kInput, kOutput}) {
    auto& list = dir == kInput ? eventIn_ : eventOut_;
    const int32 count = QX_PLUGIN_CALL("getBusCount", component_->getBusCount(kEvent, dir));
    for (int32 i = 0; i < count; ++i) {
      BusInfo info{};
      if (QX_PLUGIN_CALL("getBusInfo", component_->getBusInfo(kEvent, dir, i, info)) == kResultTrue) list.push_back(info);
    }
  }
  if (tooWide_) {
    error = path + ": an audio bus has more than " + std::to_string(kMaxBusChannels) + " channels";
    return false;
  }
  {
    PluginCall call("activateBus");
    if (!audioIn_.infos.empty()) component_->activateBus(kAudio, kInput, 0, true);
    if (!audioOut_.infos.empty()) component_->activateBus(kAudio, kOutput, 0, true);
    if (!eventIn_.empty()) component_->activateBus(kEvent, kInput, 0, true);
    if (!eventOut_.empty()) component_->activateBus(kEvent, kOutput, 0, true);
  }
  if (QX_PLUGIN_CALL("canProcessSampleSize", processor_->canProcessSampleSize(kSample32)) != kResultTrue) {
    error = path + ": the processor cannot process 32-bit samples";
    return false;
  }
  if (auto req = QX_PLUGIN_CALL("queryInterface", queryInterfacePtr<IProcessContextRequirements>(component_.get())))
    contextRequirements_ = QX_PLUGIN_CALL("getProcessContextRequirements", req->getProcessContextRequirements());
  inChanges_ = IPtr<ParameterChanges>(new ParameterChanges, true);
  outChanges_ = IPtr<ParameterChanges>(new ParameterChanges, true);
  inEvents_ = IPtr<EventList>(new EventList, true);
  outEvents_ = IPtr<EventList>(new EventList, true);
  return true;
}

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
  PluginCall call("the calls that list its classes, buses, parameters and units");
  out << "format: VST3\n";
  out << "factory: vendor \"" << Text8(factoryInfo_.vendor, 64) << "\" url \"" << Text8(factoryInfo_.url, 256)
      << "\" email \"" << Text8(factoryInfo_.email, 128) << "\" flags " << factoryInfo_.flags << "\n";
  auto f2 = queryInterfacePtr<IPluginFactory2>(factory_.get());
  for (int32 i = 0; i < factory_->countClasses(); ++i) {
    PClassInfo2 info{};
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
  const int32 count = controller_ ? controller_->getParameterCount() : 0;
  out << "parameters: " << count << "\n";
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo p{};
    if (controller_->getParameterInfo(i, p) != kResultTrue) continue;
    String128 text{};
    controller_->getParamStringByValue(p.id, controller_->getParamNormalized(p.id), text);
    out << "  id " << p.id << ": \"" << Text16(p.title, 128) << "\" units \"" << Text16(p.units, 128) << "\" steps "
        << p.stepCount << " default " << p.defaultNormalizedValue << " flags " << p.flags << " unit " << p.unitId
        << " value \"" << Text16(text, 128) << "\"\n";
  }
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
      for (int32 p = 0; p < l.programCount && p < 1024; ++p) {
        String128 name{};
        if (units->getProgramName(l.id, p, name) == kResultTrue)
          out << "    program " << p << ": \"" << Text16(name, 128) << "\"\n";
      }
    }
  }
}

void Vst3Plugin::queueChange(ParamID id, ParamValue value, int32 offset) {
  int32 index = 0;
  if (IParamValueQueue* q = inChanges_->addParameterData(id, index)) q->addPoint(offset, value, index);
}

bool Vst3Plugin::setParameter(const std::string& name, double value, std::string& error) {
  if (!controller_) {
    error = "the plug-in has no controller, so no parameters";
    return false;
  }
  const int32 count = QX_PLUGIN_CALL("getParameterCount", controller_->getParameterCount());
  char* end = nullptr;
  const unsigned long number = std::strtoul(name.c_str(), &end, 10);
  const bool numeric = !name.empty() && *end == 0;
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo p{};
    if (QX_PLUGIN_CALL("getParameterInfo", controller_->getParameterInfo(i, p)) != kResultTrue) continue;
    if (numeric ? p.id == number : Text16(p.title, 128) == name) {
      QX_PLUGIN_CALL("setParamNormalized", controller_->setParamNormalized(p.id, value));
      queueChange(p.id, value);
      return true;
    }
  }
  error = "no parameter " + name;
  return false;
}

bool Vst3Plugin::saveState(std::vector<uint8_t>& bytes, std::string& error) {
  IPtr<MemoryStream> comp(new MemoryStream, true);
  IPtr<MemoryStream> ctrl(new MemoryStream, true);
  if (QX_PLUGIN_CALL("getState", component_->getState(comp.get())) != kResultOk) {
    error = "the component did not give its state";
    return false;
  }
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
  const size_t header = 4 + 4 + 16;
  if (bytes.size() < header + 8 || std::memcmp(bytes.data(), kStateMagic, 4) != 0 || GetU32(&bytes[4]) != 1) {
    error = "not a VST3 state file of this host";
    return false;
  }
  if (std::memcmp(&bytes[8], classInfo_.cid, 16) != 0) {
    error = "the state file belongs to another plug-in class";
    return false;
  }
  const uint32_t compLen = GetU32(&bytes[header]);
  if (compLen > bytes.size() - header - 8) {
    error = "the state file is truncated";
    return false;
  }
  const size_t ctrlAt = header + 4 + compLen;
  const uint32_t ctrlLen = GetU32(&bytes[ctrlAt]);
  if (ctrlLen > bytes.size() - ctrlAt - 4) {
    error = "the state file is truncated";
    return false;
  }
  IPtr<MemoryStream> comp(
      new MemoryStream(std::vector<uint8_t>(bytes.begin() + header + 4, bytes.begin() + header + 4 + compLen)), true);
  if (QX_PLUGIN_CALL("setState", component_->setState(comp.get())) != kResultOk) {
    error = "the component refused the state";
    return false;
  }
  if (controller_) {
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

bool Vst3Plugin::start(const ProcessConfig& config, std::string& error) {
  config_ = config;
  ProcessSetup setup{config.offline ? kOffline : kRealtime, kSample32, config.blockSize, config.sampleRate};
  if (QX_PLUGIN_CALL("setupProcessing", processor_->setupProcessing(setup)) != kResultOk) {
    error = "setupProcessing failed";
    return false;
  }
  // One buffer set per bus, whether active or not; channels beyond the host's are scratch.
  scratch_.clear();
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
  for (BusSet* set : {&audioIn_, &audioOut_})
    for (size_t b = 0; b < set->infos.size(); ++b)
      for (int c = 0; c < set->infos[b].channelCount; ++c) set->pointers[b][c] = scratch_[k++].data();
  if (QX_PLUGIN_CALL("setActive", component_->setActive(true)) != kResultOk) {
    error = "setActive failed";
    return false;
  }
  active_ = true;
  QX_PLUGIN_CALL("setProcessing", processor_->setProcessing(true));  // hosts ignore its result
  processing_ = true;
  return true;
}

bool Vst3Plugin::process(float** inputs, float** outputs, int frames, const std::vector<MidiEvent>& events,
                         const Transport& t, std::string& error) {
  if (frames > config_.blockSize) {
    error = "block larger than the maximum block size";
    return false;
  }
  for (size_t b = 0; b < audioIn_.infos.size(); ++b) {
    for (int c = 0; c < audioIn_.infos[b].channelCount; ++c) {
      float* dst = audioIn_.pointers[b][c];
      if (b == 0 && inputs && inputs[c])
        std::memcpy(dst, inputs[c], sizeof(float) * frames);
      else
        std::memset(dst, 0, sizeof(float) * frames);
    }
    audioIn_.buffers[b] = AudioBusBuffers{audioIn_.infos[b].channelCount, 0, {audioIn_.pointers[b].data()}};
  }
  for (size_t b = 0; b < audioOut_.infos.size(); ++b) {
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
    const int kind = m.data[0] & 0xF0;
    const int16 channel = m.data[0] & 0x0F;
    Event e{};
    e.busIndex = 0;
    e.sampleOffset = static_cast<int32>(m.frame);
    e.flags = Event::kIsLive;
    if (kind == 0x90 && m.data[2] > 0) {
      e.type = Event::kNoteOnEvent;
      e.noteOn = NoteOnEvent{channel, m.data[1], 0.f, m.data[2] / 127.f, 0, -1};
    } else if (kind == 0x80 || kind == 0x90) {
      e.type = Event::kNoteOffEvent;
      e.noteOff = NoteOffEvent{channel, m.data[1], m.data[2] / 127.f, -1, 0.f};
    } else {
      // Controllers reach a VST3 plug-in as parameter changes, through its MIDI mapping.
      ParamID id = kNoParamId;
      if (kind == 0xB0 && mapping &&
          QX_PLUGIN_CALL("getMidiControllerAssignment", mapping->getMidiControllerAssignment(0, channel, m.data[1], id)) ==
              kResultTrue)
        queueChange(id, m.data[2] / 127.0, static_cast<int32>(m.frame));
      continue;
    }
    if (!eventIn_.empty()) inEvents_->addEvent(e);
  }
  const double ppq = QuarterNotes(t.samplePosition, config_.sampleRate, t.tempo);
  context_ = ProcessContext{};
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

  outChanges_->clear();
  outEvents_->clear();
  ProcessData data{};
  data.processMode = config_.offline ? kOffline : kRealtime;
  data.symbolicSampleSize = kSample32;
  data.numSamples = frames;
  data.numInputs = static_cast<int32>(audioIn_.buffers.size());
  data.numOutputs = static_cast<int32>(audioOut_.buffers.size());
  data.inputs = audioIn_.buffers.empty() ? nullptr : audioIn_.buffers.data();
  data.outputs = audioOut_.buffers.empty() ? nullptr : audioOut_.buffers.data();
  data.inputParameterChanges = inChanges_.get();
  data.outputParameterChanges = outChanges_.get();
  data.inputEvents = inEvents_.get();
  data.outputEvents = outEvents_.get();
  data.processContext = &context_;
  const tresult r = QX_PLUGIN_CALL("process", processor_->process(data));
  inChanges_->clear();
  if (r != kResultOk) {
    error = "process failed with result " + std::to_string(r);
    return false;
  }
  // Values the processor reports go back to the controller, as hosts do.
  if (controller_ && separateController_) {
    for (int32 i = 0; i < outChanges_->getParameterCount(); ++i) {
      IParamValueQueue* q = outChanges_->getParameterData(i);
      int32 offset;
      ParamValue v;
      if (q && q->getPointCount() > 0 && q->getPoint(q->getPointCount() - 1, offset, v) == kResultTrue)
        QX_PLUGIN_CALL("setParamNormalized", controller_->setParamNormalized(q->getParameterId(), v));
    }
  }
  if (!audioOut_.infos.empty())
    for (int c = 0; c < audioOut_.infos[0].channelCount; ++c)
      if (outputs && outputs[c]) std::memcpy(outputs[c], audioOut_.pointers[0][c], sizeof(float) * frames);
  QX_PLUGIN_CALL("the run loop's timers and handlers", runLoop_->pump());
  return true;
}

void Vst3Plugin::stop() {
  if (processing_) QX_PLUGIN_CALL("setProcessing", processor_->setProcessing(false));
  processing_ = false;
  if (active_) QX_PLUGIN_CALL("setActive", component_->setActive(false));
  active_ = false;
}

void Vst3Plugin::shutdown() {
  stop();
  PluginCall call("disconnect, terminate, release or ModuleExit");
  if (componentCP_ && controllerCP_) {
    componentCP_->disconnect(controllerCP_.get());
    controllerCP_->disconnect(componentCP_.get());
  }
  componentCP_.reset();
  controllerCP_.reset();
  if (controller_) controller_->setComponentHandler(nullptr);
  if (controllerInitialized_) controller_->terminate();
  if (componentInitialized_) component_->terminate();
  controllerInitialized_ = componentInitialized_ = false;
  processor_.reset();
  mapping_.reset();
  controller_.reset();
  component_.reset();
  factory_.reset();
  if (entered_ && moduleExit_) moduleExit_();
  entered_ = false;
  hostApp_.reset();
  handler_.reset();
  runLoop_.reset();
  if (handle_) QX_PLUGIN_CALL("dlclose", dlclose(handle_));
  handle_ = nullptr;
}

}  // namespace

std::unique_ptr<Plugin> OpenVst3(void* handle, const std::string& path, int classIndex, std::string& error) {
  auto plugin = std::make_unique<Vst3Plugin>(handle);
  if (!plugin->open(path, classIndex, error)) return nullptr;
  return plugin;
}

}  // namespace qxhost
