// The controller side of the VST3 instance: unit, program list, parameters, buses, the host name,
// parameter values both ways and the state. The host calls come on its UI thread and take the UI
// lock; the engine's calls (program changed, edits) come on the thread that made them and take none.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/host_transport.h"
#include "engine/plugin_info.h"
#include "engine/startup.h"
#include "engine/synth.h"
#include "host/preset_manager.h"
#include "host/vst3_synth.h"
#include "host/vst_editor.h"
#include "model/module.h"
#include "model/values.h"
#include "platform/ansi.h"
#include "platform/diagnostics.h"
#include "platform/run_loop.h"
#include "platform/vst3/streamer.h"

using namespace Vst;

namespace {

// Clears the re-entrancy guard on every way out.
class CGuard {
 public:
  // The controller half of CVst3Synth, plus a scoped flag guard. initialize builds the root unit,
  // a program list whose parameter is looked up as ID 0, and one automatable parameter per
  // preset-manager parameter, whose ID carries kPresetParameterBit. It then declares buses from
  // the engine and records the host name; terminate removes the units and lists. The host-side
  // setParamNormalized and the engine-side ProgramChanged and PerformEdit share
  // m_inParameterUpdate through CGuard, so a change echoing back from the other side is dropped.
  // State travels as a 32-bit little-endian length followed by the preset manager's chunk.
  explicit CGuard(bool& flag) : m_flag(flag) { m_flag = true; }
  ~CGuard() { m_flag = false; }
  CGuard(const CGuard&) = delete;
  CGuard& operator=(const CGuard&) = delete;

 private:
  bool& m_flag;
};

std::u16string Text16(const std::string& ansi) { return plat::Utf16FromAnsi(ansi); }

// Buses over the channel names taken two at a time: "A+B" stereo, a last single channel mono.
template <class AddBus>
void DeclareAudioBuses(int count, std::string (CSynth::*name)(int) const, CSynth* synth, AddBus add) {
  // For example, count 5 gives "0+1" stereo, "2+3" stereo and "4" mono: three buses.
  for (int c = 0; c < count; c += 2) {
    if (count - c >= 2) {
      add(Text16((synth->*name)(c) + "+" + (synth->*name)(c + 1)), SpeakerArr::kStereo);
    } else {
      add(Text16((synth->*name)(c)), SpeakerArr::kMono);
    }
  }
}

}  // namespace

tresult PLUGIN_API CVst3Synth::initialize(FUnknown* context) {
  plat::UiLock ui;
  const tresult base = SingleComponentEffect::initialize(context);
  if (base != kResultOk) return base;

  auto* unit = new Unit(u"Root", kRootUnitId, kNoParentUnitId, 0);
  addUnit(unit);
  auto* list = new ProgramList(u"Programs", 0, kRootUnitId);
  const int32_t programs = m_presetManager ? m_presetManager->GetProgramCount() : 0;
  for (int32_t p = 0; p < programs; ++p) list->addProgram(Text16(m_presetManager->GetProgramName(p)).c_str());
  addProgramList(list);
  // The program parameter exists only when there is at least one program, so
  // UpdateParametersFromManager and setParamNormalized may find no ID 0.
  if (m_presetManager && programs > 0) {
    Parameter* program = list->getParameter();  // one reference for the list, one for the container
    parameters.addParameter(program);
    // The current program index is turned into normalized form through the list parameter's own
    // mapping.
    program->setNormalized(program->toNormalized(m_presetManager->GetCurrentProgram()));
  }
  if (m_presetManager) {
    const int32_t count = m_presetManager->GetParameterCount();
    for (int32_t i = 0; i < count; ++i) {
      const std::u16string title = Text16(m_presetManager->GetParameterName(i));
      const std::u16string units = Text16(m_presetManager->GetParameterLabel(i));
      const ParamValue value = m_presetManager->GetParameterValue(i);
      // The index ORed with kPresetParameterBit keeps these IDs apart from the program parameter;
      // setParamNormalized and the engine callbacks convert between the two forms with that bit.
      Parameter* p = parameters.addParameter(title.c_str(), units.c_str(), 0, value, ParameterInfo::kCanAutomate,
                                             static_cast<ParamID>(i) | kPresetParameterBit, kRootUnitId);
      if (p) p->setNormalized(value);
    }
  }
  DeclareBuses();

  if (context) {
    void* app = nullptr;
    if (context->queryInterface(IHostApplication::iid, &app) == kResultOk && app) {
      auto* host = static_cast<IHostApplication*>(app);
      String128 name{};
      if (host->getName(name) == kResultOk)
        SetHostInfoStrings(plat::AnsiFromUtf16(std::u16string_view(name, plat::Utf16Length(name, 128))), "", 0);
      // Drops the reference that queryInterface added.
      host->release();
    }
  }
  // Set last, so ProgramChanged, PerformEdit and BeginEndEdit ignore engine calls until the
  // parameters exist.
  m_initialized.store(true);
  return kResultOk;
}

void CVst3Synth::DeclareBuses() {
  CSynth* synth = m_synth;
  if (!synth) return;
  // Channel counts are capped at kMaxChannels before pairing.
  DeclareAudioBuses(std::min(synth->GetHostInputCount(), kMaxChannels), &CSynth::GetHostInputName, synth,
                    [&](const std::u16string& name, SpeakerArrangement arr) { addAudioInput(name.c_str(), arr); });
  DeclareAudioBuses(std::min(synth->GetHostOutputCount(), kMaxChannels), &CSynth::GetHostOutputName, synth,
                    [&](const std::u16string& name, SpeakerArrangement arr) { addAudioOutput(name.c_str(), arr); });
  if (synth->HasHostMidiInput()) addEventInput(Text16(synth->GetHostMidiInputName()).c_str(), 1);
  if (synth->HasHostMidiOutput()) addEventOutput(Text16(synth->GetHostMidiOutputName()).c_str(), 1);
}

tresult PLUGIN_API CVst3Synth::terminate() {
  plat::UiLock ui;
  // Cleared before the base terminates, so engine callbacks stop before the parameters go away.
  m_initialized.store(false);
  const tresult result = SingleComponentEffect::terminate();
  if (result == kResultOk) {
    removeAllUnits();
    removeAllProgramLists();
  }
  return result;
}

void CVst3Synth::UpdateParametersFromManager() {
  if (!m_presetManager) return;
  if (Parameter* program = getParameterObject(0))
    program->setNormalized(program->toNormalized(m_presetManager->GetCurrentProgram()));
  const int32_t count = m_presetManager->GetParameterCount();
  for (int32_t i = 0; i < count; ++i) {
    if (Parameter* p = getParameterObject(static_cast<ParamID>(i) | kPresetParameterBit))
      p->setNormalized(m_presetManager->GetParameterValue(i));
  }
}

void CVst3Synth::RedrawModule() {
  if (!m_synth || !m_module) return;
  // The module is marked dirty and the view invalidated, so the panel repaints with the new
  // values.
  m_synth->AddDirtyRect(m_module, CRectF{}, 0);
  m_synth->InvalidateView(nullptr, false, nullptr, false, false);
}

tresult PLUGIN_API CVst3Synth::setParamNormalized(ParamID id, ParamValue value) {
  plat::UiLock ui;
  Parameter* parameter = getParameterObject(id);
  // Refused while an update is already running, so a host call that re-enters during a program
  // switch (for example through restartComponent) changes nothing.
  if (!parameter || !m_presetManager || m_inParameterUpdate) return kResultFalse;
  CGuard guard(m_inParameterUpdate);
  // The preset manager gets the value after this clamping, not the raw argument.
  parameter->setNormalized(value);  // clamps, and a value that is not a number keeps the old one
  // A non-zero ID is a preset parameter: the bit is stripped to get its index.
  if (id != 0) {
    m_presetManager->SetParameterValue(static_cast<int32_t>(id & ~kPresetParameterBit),
                                       static_cast<float>(parameter->getNormalized()));
    return kResultOk;
  }
  const auto program = static_cast<int32_t>(parameter->toPlain(parameter->getNormalized()));
  // Reselecting the current program does nothing, so parameters the user edited are not reloaded.
  if (program == m_presetManager->GetCurrentProgram()) return kResultOk;
  // The new program's values are copied into each preset parameter while the guard is held, so an
  // engine ProgramChanged triggered here returns early.
  m_presetManager->SelectProgram(program, true, false);
  const int32_t count = m_presetManager->GetParameterCount();
  for (int32_t i = 0; i < count; ++i) {
    if (Parameter* p = getParameterObject(static_cast<ParamID>(i) | kPresetParameterBit))
      p->setNormalized(m_presetManager->GetParameterValue(i));
  }
  RedrawModule();
  // kParamValuesChanged asks the host to reread every parameter value.
  if (IComponentHandler* handler = getComponentHandler()) handler->restartComponent(kParamValuesChanged);
  return kResultOk;
}

IPlugView* PLUGIN_API CVst3Synth::createView(FIDString name) {
  // Only the kEditor view is served; the name is checked before taking the UI lock.
  if (!name || std::strcmp(name, kEditor) != 0) return nullptr;
  plat::UiLock ui;
  if (!m_synth || !m_module) return nullptr;
  auto* view = new CVst3Editor(this, m_synth, m_module);
  int32_t width = 0, height = 0;
  view->GetSize(width, height);
  // A zero size means there is no front panel to show (GetSize reports 0 by 0), so the view is
  // released and the host gets none.
  if (width <= 0 || height <= 0) {
    view->release();
    return nullptr;
  }
  m_views.push_back(view);
  return view;
}

void CVst3Synth::editorDestroyed(EditorView* view) {
  plat::UiLock ui;
  // Clears the current editor only if it is this view; the view also leaves m_views, which
  // createView filled.
  if (m_editor == view) m_editor = nullptr;
  m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CVst3Synth::ResizeEditor() {
  // Runs at once when this thread holds the UI lock; otherwise the resize is posted to the UI run
  // loop and runs there.
  if (plat::UiRunLoop().IsLockedByCurrentThread()) {
    ResizeAttachedEditor();
  } else {
    plat::UiRunLoop().Post(WM_USER, [this] { ResizeAttachedEditor(); }, this);
  }
}

void CVst3Synth::ResizeAttachedEditor() {
  // The cast yields null when there is no editor or it is not a CVst3Editor, and then nothing is
  // resized.
  if (auto* editor = dynamic_cast<CVst3Editor*>(m_editor)) editor->ResizeHostView();
}

int32_t CVst3Synth::GetVersion() { return g_pluginInfo.m_version; }

void CVst3Synth::ProgramChanged() {
  // Ignored before initialize and while a host-driven update runs, because that update caused the
  // program change.
  if (!m_initialized.load() || !m_presetManager || m_inParameterUpdate) return;
  CGuard guard(m_inParameterUpdate);
  UpdateParametersFromManager();
  RedrawModule();
  if (IComponentHandler* handler = getComponentHandler()) handler->restartComponent(kParamValuesChanged);
}

void CVst3Synth::PerformEdit(int32_t parameter, float value) {
  if (!m_initialized.load() || m_inParameterUpdate) return;
  CGuard guard(m_inParameterUpdate);
  // The guard makes the host's echoing setParamNormalized return early instead of writing the
  // value back.
  performEdit(static_cast<ParamID>(parameter) | kPresetParameterBit, value);
}

void CVst3Synth::BeginEndEdit(int32_t parameter, bool begin) {
  if (!m_initialized.load()) return;
  const ParamID id = static_cast<ParamID>(parameter) | kPresetParameterBit;
  if (begin) beginEdit(id);
  else endEdit(id);
}

tresult PLUGIN_API CVst3Synth::getState(IBStream* state) {
  plat::UiLock ui;
  // Saved only when the preset manager has programs; the layout is an int32 length followed by
  // that many chunk bytes.
  if (!state || !m_presetManager || m_presetManager->GetProgramCount() <= 0) return kResultFalse;
  uint8_t* bytes = nullptr;
  const int32_t n = m_presetManager->GetChunk(&bytes, false);
  if (n <= 0 || !bytes) return kResultFalse;
  IBStreamer streamer(state, kLittleEndian);
  if (!streamer.writeInt32(n) || streamer.writeRaw(bytes, n) != n) return kResultFalse;
  return kResultOk;
}

tresult PLUGIN_API CVst3Synth::setState(IBStream* state) {
  plat::UiLock ui;
  if (!state || !m_presetManager || m_presetManager->GetProgramCount() <= 0) return kResultFalse;
  IBStreamer streamer(state, kLittleEndian);
  int32 n = 0;
  // A failed length read is treated as an empty state.
  if (!streamer.readInt32(n)) n = 0;
  // The length is checked before anything is read: a negative value or one above kLargestState is
  // refused.
  if (n < 0 || n > kLargestState) {
    OutputDebugString("VST3 state refused: its length is out of range");
    return kResultFalse;
  }
  // Read as far as the stream goes, never allocating more than it holds.
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  // Reads in 64 KiB pieces: n = 100000 takes 65536 and then 34464 bytes; it stops early if the
  // stream yields nothing.
  while (static_cast<int32>(bytes.size()) < n) {
    const int32 want = std::min<int32>(static_cast<int32>(sizeof chunk), n - static_cast<int32>(bytes.size()));
    const int32 got = streamer.readRaw(chunk, want);
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  if (static_cast<int32>(bytes.size()) < n) {
    OutputDebugString("VST3 state refused: it is shorter than its length");
    return kResultFalse;
  }
  uint8_t empty = 0;
  // For n = 0, SetChunk gets the address of a local byte instead of the empty vector's data
  // pointer.
  if (!m_presetManager->SetChunk(bytes.empty() ? &empty : bytes.data(), n, false)) return kResultFalse;
  // Parameters are refreshed to match the restored chunk.
  UpdateParametersFromManager();
  return kResultOk;
}
