// The VST2 instance: its construction from the exported schematic stream, its destruction, and
// its answers to the host on programs, parameters, chunks, pins, names and capabilities.
#include "vst2/vst2_synth.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/folders.h"
#include "engine/host_transport.h"
#include "engine/listeners.h"
#include "engine/scheduler.h"
#include "engine/schematic_zip.h"
#include "engine/startup.h"
#include "engine/synth.h"
#include "editor/schematic_wnd.h"
#include "host/plugin_load.h"
#include "host/preset_manager.h"
#include "model/module.h"
#include "model/values.h"
#include "platform/archive.h"
#include "platform/engine_lock.h"
#include "platform/file.h"
#include "platform/run_loop.h"
#include "platform/window.h"
#include "vst2/vst2_editor.h"

namespace {

// Counts instances whose engine is loaded. LoadPlugin adds one and sets m_counted, and
// DeleteEngine takes it back once, so an instance that fails or is destroyed never leaves the
// count raised.
std::atomic<int> g_liveEffects{0};

// Fallback texts given to the host when there is no preset manager, or no programs.
const char kNoPrograms[] = "<no programs>";
const char kNoParameters[] = "<no parameters>";

// At most `length` characters of the text and a terminating zero (length + 1 bytes at most).
void WriteText(char* dst, size_t length, const std::string& text) {
  // Because the copy is clamped to length, dst needs length + 1 bytes. For example, length 24 and
  // a 30-character text copy 24 characters, and the zero goes at index 24.
  const size_t n = std::min(length, text.size());
  std::memcpy(dst, text.data(), n);
  dst[n] = 0;
}

// A program text: the first 25 bytes cleared, then at most 24 characters.
void WriteProgramText(char* dst, const std::string& text) {
  // Clearing the whole buffer first zeroes every byte after a short name, not only the one that
  // ends it.
  std::memset(dst, 0, CVst2Synth::kProgramTextLength + 1);
  WriteText(dst, CVst2Synth::kProgramTextLength, text);
}

// A parameter text: an empty text leaves the buffer as it is.
void WriteParameterText(char* dst, const std::string& text) {
  // A negative index with a preset manager yields an empty text, so the host's buffer keeps
  // whatever the host put in it.
  if (text.empty()) return;
  WriteText(dst, CVst2Synth::kParameterTextLength, text);
}

// The unique id of a plug-in id text: its first four bytes, the first in the most significant
// byte; false for a text of fewer than four characters.
bool UniqueIdOf(const std::string& text, VstInt32& id) {
  if (text.size() < 4) return false;
  uint32_t value = 0;
  // For example, bytes 0x12 0x34 0x56 0x78 give 0x12345678. Any characters after the fourth are
  // ignored.
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(text[i]);
  id = static_cast<VstInt32>(value);
  return true;
}

}  // namespace

int CVst2Synth::LiveEffectCount() { return g_liveEffects.load(); }

CVst2Synth::CVst2Synth(audioMasterCallback audioMaster, VstInt32 programs, VstInt32 parameters)
    : AudioEffectX(audioMaster, programs > 0 ? programs : 1, parameters > 0 ? parameters : 1) {
  // The queues are reserved to their limits here. processEvents and SendMidiToHost never push past
  // kLargestEventQueue or kLargestMidiOutQueue, so their storage stays put.
  m_events.reserve(kLargestEventQueue);
  m_midiOut.reserve(kLargestMidiOutQueue);
  m_sentEvents.reserve(kLargestMidiOutQueue);
  // The send block holds a VstEvents header plus one pointer slot per possible queued event.
  // FlushMidiOut writes slots past the header's declared array into this room.
  m_sentBlock.resize(sizeof(VstEvents) + kLargestMidiOutQueue * sizeof(VstEvent*));
  try {
    // On any failure the partly built engine is deleted before rethrowing. CreateVst2Effect
    // catches the exception and reports it.
    if (!g_schematicStream) throw CVst2LoadError("No schematic in this plug-in");
    ReadSchematicStream(*g_schematicStream, [this](CArchive& ar) { LoadPlugin(ar); });
  } catch (...) {
    DeleteEngine();
    throw;
  }
  // Every instance is built from its own read of the container.
  delete g_schematicStream;
  g_schematicStream = nullptr;
  // With the stream gone and the flag cleared, the next CreateVst2Effect reads the container again
  // for a fresh schematic stream.
  g_resourcesLoaded = false;

  try {
    // This fills the pin label lists. More than kMaxChannels is refused because ProcessBlock's
    // buffer arrays hold only kMaxChannels entries.
    WireHostConnectors(*m_synth, *m_module, &m_inputPins, &m_outputPins);
    if (m_inputPins.size() > kMaxChannels || m_outputPins.size() > kMaxChannels)
      throw CVst2LoadError("The plug-in has more audio pins than a host can take");
    setNumInputs(static_cast<VstInt32>(m_inputPins.size()));
    setNumOutputs(static_cast<VstInt32>(m_outputPins.size()));
    FinishPluginLoad(*m_synth, m_presetManager);
  } catch (...) {
    DeleteEngine();
    throw;
  }
  canProcessReplacing(true);
  // Program 0 is selected only when programs exist, so the preset manager sets the starting
  // values.
  if (ProgramsAvailable()) setProgram(0);

  char product[64] = {}, vendor[64] = {};
  getHostProductString(product);
  getHostVendorString(vendor);
  // The last byte is forced to zero, so a host that fills all 64 bytes still leaves terminated
  // texts.
  product[sizeof product - 1] = 0;
  vendor[sizeof vendor - 1] = 0;
  SetHostInfoStrings(product, vendor, getHostVendorVersion());

  // canHostDo takes a non-const char*, so the query text sits in a writable array.
  char receive[] = "receiveVstMidiEvent";
  m_hostReceivesMidi = canHostDo(receive);
  // With chunks on, the host saves and restores state through getChunk and setChunk.
  programsAreChunks(true);
  // The rate is recorded only when SetSampleRate reports success, so resume tries again after a
  // failed change.
  if (sampleRate != m_lastSampleRate && m_synth->SetSampleRate(sampleRate, false)) m_lastSampleRate = sampleRate;
  setInitialDelay(m_initialDelay);
  m_synth->ReopenMidiDevices();
  // The instance starts as if suspended. resume hands the clock to the audio side, and
  // m_soundOffPending makes the first stopped-transport UpdateTimeInfo send an all-sound-off
  // controller.
  m_resumePending = true;
  m_soundOffPending = true;
  m_synth->GetScheduler()->SetAudioDrivesClock(false);

  // An editor whose window cannot be made is dropped again: the entry point refuses the effect.
  try {
    if (HasFrontPanel()) {
      auto* made = new CVst2Editor(this, m_synth, m_module);  // the effect's editor from now on
      // Without a window the editor is unset. getEditor then returns null and CreateLocked deletes
      // the effect, because HasFrontPanel is true.
      if (!made->GetWindow() || !made->GetWindow()->m_hWnd) setEditor(nullptr);
    }
  } catch (...) {
    DeleteEngine();
    throw;
  }
}

CVst2Synth::~CVst2Synth() {
  // The UI lock is held across removing the editor and deleting the engine.
  plat::UiLock ui;
  // The window goes while the engine it shows is still there.
  setEditor(nullptr);
  DeleteEngine();
  // The queue is cleared under the same lock SendMidiToHost takes.
  std::lock_guard<std::mutex> lock(m_midiOutLock);
  m_midiOut.clear();
}

// This can run more than once, from each constructor catch and from the destructor. m_counted
// makes the live count drop only once. Clearing m_module and m_presetManager makes
// ProgramsAvailable and HasFrontPanel report nothing afterwards.
void CVst2Synth::DeleteEngine() {
  // A size change posted for this instance never runs once it goes.
  plat::UiLock ui;
  plat::UiRunLoop().DropPosted(this);
  m_module = nullptr;
  m_presetManager = nullptr;
  if (m_counted) {
    m_counted = false;
    g_liveEffects.fetch_sub(1);
  }
  DeletePluginEngine(m_synth);
}

void CVst2Synth::LoadPlugin(CArchive& ar) {
  LoadedPlugin loaded;
  try {
    LoadPluginStream(ar, this, this, [this](CArchive& header) {
      // The header fields are read in their stored order, the two counts first, as ReadCounts in
      // the entry point also reads them. Changing an order or a type shifts every later field.
      int16_t programs = 0, parameters = 0;
      std::string id, name, vendor;
      uint8_t instrument = 0, reserved = 0, cacheOff = 0;
      float fixed = 0;
      uint16_t day = 0, month = 0, year = 0, schema = 0;
      PluginHeaderValues values;
      header >> programs >> parameters >> id >> instrument >> values.displayScale >> fixed >> name >> vendor >>
          m_vendorVersion >> reserved >> day >> month >> year >> schema >> cacheOff >> values.codeBufferSize >>
          values.rubyTimeout >> values.triggerLimitMode;
      m_programCount = programs;
      m_parameterCount = parameters;
      m_effectName = name;
      m_vendor = vendor;
      VstInt32 unique = 0;
      // An id shorter than four characters leaves the unique id as the base class set it.
      if (UniqueIdOf(id, unique)) setUniqueID(unique);
      isSynth(instrument != 0);
      m_category = instrument != 0 ? kPlugCategSynth : kPlugCategEffect;
      values.waveCacheOff = cacheOff != 0;
      return values;
    }, loaded);
  } catch (...) {
    // The synth built so far is kept, so the constructor's DeleteEngine can delete it. The live
    // count is not raised yet and m_counted stays false.
    m_synth = loaded.synth;
    throw;
  }
  g_liveEffects.fetch_add(1);  // taken back by DeleteEngine
  m_counted = true;
  m_synth = loaded.synth;
  m_module = loaded.module;
  m_presetManager = loaded.presetManager;
  // Without delay compensation, m_initialDelay keeps its value, which the constructor passes to
  // setInitialDelay.
  if (loaded.hasDelayCompensation) m_initialDelay = loaded.latency;
}

// ---- close -------------------------------------------------------------------------------------

void CVst2Synth::close() {
  if (!m_synth) return;
  NotifyAboutToClose(m_synth);
  CEngineListeners* listeners = GetEngineListeners(m_synth);
  if (!listeners) return;
  // After the listeners are told, close waits while any about-to-close listener vetoes, up to
  // kCloseWaitMs.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
  for (;;) {
    bool held = false;
    // The list is taken afresh each pass, so listeners added or removed between passes are seen.
    const std::vector<IAboutToCloseListener*> list = listeners->aboutToClose.Items();
    // The || short-circuits: once one listener vetoes, later ones are not asked in that pass.
    for (IAboutToCloseListener* l : list) held = held || l->VetoClose();
    if (!held || std::chrono::steady_clock::now() >= giveUp) break;
    // Timers and posted messages only, at most 10 passes between looks.
    for (int i = 0; i < 10; ++i)
      if (plat::UiRunLoop().Pump(WM_TIMER) == 0) break;
    // The 1 ms sleep keeps the loop from spinning when a pump pass returns 0 at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// ---- programs ----------------------------------------------------------------------------------

bool CVst2Synth::ProgramsAvailable() const { return m_presetManager && m_programCount > 0; }

VstInt32 CVst2Synth::getProgram() { return ProgramsAvailable() ? m_presetManager->GetCurrentProgram() : 0; }

void CVst2Synth::setProgram(VstInt32 program) {
  // Out-of-range programs are ignored. With 8 programs, both 8 and -1 change nothing.
  if (!ProgramsAvailable() || program < 0 || program >= m_programCount) return;
  m_presetManager->SelectProgram(program, true, false);
  if (m_synth && m_module) m_synth->AddDirtyRect(m_module, CRectF{}, 0);
}

void CVst2Synth::setProgramName(char* name) {
  // strnlen stops reading at kProgramTextLength, even when the host's text has no zero within that
  // length.
  if (ProgramsAvailable() && name) m_presetManager->SetCurrentProgramName(std::string(name, strnlen(name, kProgramTextLength)), true);
}

void CVst2Synth::getProgramName(char* name) {
  if (!name) return;
  WriteProgramText(name, ProgramsAvailable() ? m_presetManager->GetCurrentProgramName() : kNoPrograms);
}

bool CVst2Synth::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
  if (!text) return false;
  const bool inRange = ProgramsAvailable() && index >= 0 && index < m_programCount;
  // The return value needs the index to be below the count. The text written depends only on
  // programs being available and the index being non-negative.
  WriteProgramText(text, ProgramsAvailable() && index >= 0 ? m_presetManager->GetProgramName(index) : kNoPrograms);
  return inRange;
}

// ---- parameters --------------------------------------------------------------------------------

float CVst2Synth::getParameter(VstInt32 index) {
  return m_presetManager && index >= 0 ? m_presetManager->GetParameterValue(index) : 0.0f;
}

void CVst2Synth::setParameter(VstInt32 index, float value) {
  if (!m_module || !m_presetManager || index < 0) return;
  bool expected = false;
  // Swapping false to true lets one caller through. A nested or concurrent call returns without
  // writing, and the flag is cleared afterwards.
  if (!m_parameterGuard.compare_exchange_strong(expected, true)) return;
  m_presetManager->SetParameterValue(index, value);
  m_parameterGuard.store(false);
}

bool CVst2Synth::canParameterBeAutomated(VstInt32 index) {
  return index >= 0 && m_presetManager && index < m_presetManager->GetParameterCount();
}

bool CVst2Synth::string2parameter(VstInt32 index, char* text) {
  if (!text) return false;
  char* end = nullptr;
  // Text with no leading number, such as "abc", leaves end at text and gives false. "0.5dB" sets
  // 0.5 and gives true. setParameter itself rejects a negative index.
  const float value = std::strtof(text, &end);
  if (end == text) return false;
  setParameter(index, value);
  return true;
}

void CVst2Synth::getParameterName(VstInt32 index, char* text) {
  if (!text) return;
  // Without a preset manager the placeholder is written. A negative index gives an empty text,
  // which leaves the host's buffer untouched.
  WriteParameterText(text, m_presetManager ? (index >= 0 ? m_presetManager->GetParameterName(index) : std::string())
                                           : kNoParameters);
}

void CVst2Synth::getParameterLabel(VstInt32 index, char* label) {
  if (!label) return;
  WriteParameterText(label, m_presetManager ? (index >= 0 ? m_presetManager->GetParameterLabel(index) : std::string())
                                            : kNoParameters);
}

void CVst2Synth::getParameterDisplay(VstInt32 index, char* text) {
  if (!text) return;
  // With no preset manager the display reads "0.0".
  WriteParameterText(text, m_presetManager ? (index >= 0 ? m_presetManager->GetParameterDisplay(index) : std::string())
                                           : "0.0");
}

bool CVst2Synth::getParameterProperties(VstInt32 index, VstParameterProperties* p) {
  if (!p) return false;
  p->stepFloat = 0.01f;
  p->smallStepFloat = 0.001f;
  p->largeStepFloat = 0.01f;
  const std::string name =
      m_presetManager ? (index >= 0 ? m_presetManager->GetParameterName(index) : std::string()) : kNoParameters;
  // The labels are written only for a non-empty name, each clamped to its array minus one byte for
  // the zero. Otherwise they stay as the host passed them.
  if (!name.empty()) {
    WriteText(p->label, sizeof p->label - 1, name);
    WriteText(p->shortLabel, sizeof p->shortLabel - 1, name);
  }
  p->flags = kVstParameterUsesFloatStep;
  p->minInteger = p->maxInteger = p->stepInteger = p->largeStepInteger = 0;
  p->category = 0;
  return true;
}

// ---- chunks ------------------------------------------------------------------------------------

VstInt32 CVst2Synth::getChunk(void** data, bool isPreset) {
  // Without programs, 0 is returned and no chunk pointer is set.
  if (!data || !ProgramsAvailable()) return 0;
  uint8_t* bytes = nullptr;
  const int32_t size = m_presetManager->GetChunk(&bytes, isPreset);
  *data = bytes;
  return size;
}

VstInt32 CVst2Synth::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
  // A successful SetChunk maps to 1, and anything else to 0.
  if (!m_presetManager || !data || byteSize <= 0) return 0;
  return m_presetManager->SetChunk(static_cast<const uint8_t*>(data), byteSize, isPreset) ? 1 : 0;
}

// ---- pins, names, capabilities -----------------------------------------------------------------

bool CVst2Synth::getInputProperties(VstInt32 index, VstPinProperties* properties) {
  if (!properties || index < 0 || static_cast<size_t>(index) >= m_inputPins.size()) return false;
  WriteText(properties->label, sizeof properties->label - 1, m_inputPins[static_cast<size_t>(index)]);
  // Every pin is flagged stereo when there are two or more pins, and none is when there is one.
  properties->flags = m_inputPins.size() < 2 ? kVstPinIsActive : (kVstPinIsActive | kVstPinIsStereo);
  return true;
}

bool CVst2Synth::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
  if (!properties || index < 0 || static_cast<size_t>(index) >= m_outputPins.size()) return false;
  WriteText(properties->label, sizeof properties->label - 1, m_outputPins[static_cast<size_t>(index)]);
  properties->flags = m_outputPins.size() < 2 ? kVstPinIsActive : (kVstPinIsActive | kVstPinIsStereo);
  return true;
}

bool CVst2Synth::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) {
  if (!input || !output) return false;
  // Both records must hold at least one channel. Otherwise both pointers are cleared and false is
  // returned.
  if (m_inputArrangement.numChannels < 1 || m_outputArrangement.numChannels < 1) {
    *input = nullptr;
    *output = nullptr;
    return false;
  }
  *input = &m_inputArrangement;
  *output = &m_outputArrangement;
  return true;
}

bool CVst2Synth::setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output) {
  char product[64] = {};
  getHostProductString(product);
  product[sizeof product - 1] = 0;
  // The change is honoured only when the host's product string contains this name and both records
  // are given.
  if (!std::strstr(product, "WaveLab") || !input || !output) return false;
  const bool fewer = input->numChannels < static_cast<VstInt32>(m_inputPins.size()) ||
                     output->numChannels < static_cast<VstInt32>(m_outputPins.size());
  // Only two in and two out is accepted, and only when that is fewer than the pins. With 4 input
  // and 2 output pins a 2/2 request passes. With 2 and 2 it is refused.
  if (!fewer || input->numChannels != 2 || output->numChannels != 2) return false;
  // The engine lock is held while the counts change, because ProcessBlock reads numInputs and
  // numOutputs.
  CEngineLock lock;
  setNumInputs(2);
  setNumOutputs(2);
  // The header and as many speakers as the record declares room for.
  auto copy = [](VstSpeakerArrangement& to, const VstSpeakerArrangement& from) {
    to = VstSpeakerArrangement{};
    to.type = from.type;
    to.numChannels = from.numChannels;
    // At most 8 speakers are copied, whatever numChannels claims.
    for (VstInt32 i = 0; i < from.numChannels && i < 8; ++i) to.speakers[i] = from.speakers[i];
  };
  copy(m_inputArrangement, *input);
  copy(m_outputArrangement, *output);
  // ioChanged tells the host that the pin counts changed.
  ioChanged();
  return true;
}

bool CVst2Synth::getEffectName(char* name) {
  if (!name || m_effectName.empty()) return false;
  // The name is clamped so it and its zero fit the host's buffer of kVstMaxEffectNameLen bytes.
  WriteText(name, kVstMaxEffectNameLen - 1, m_effectName);
  return true;
}

bool CVst2Synth::getProductString(char* text) {
  if (!text || m_effectName.empty()) return false;
  WriteText(text, kVstMaxProductStrLen - 1, m_effectName);
  return true;
}

bool CVst2Synth::getVendorString(char* text) {
  if (!text || m_vendor.empty()) return false;
  WriteText(text, kVstMaxVendorStrLen - 1, m_vendor);
  return true;
}

VstInt32 CVst2Synth::zodIz(char* text) {
  if (!text) return -1;
  const std::string what(text, strnlen(text, 64));
  // The three fixed queries are always answered 1. The MIDI ones depend on the synth having host
  // MIDI in or out. Everything else gets -1.
  if (what == "receiveVstEvents" || what == "sendVstEvents" || what == "receiveVstTimeInfo") return 1;
  if (what == "receiveVstMidiEvent") return m_synth && m_synth->HasHostMidiInput() ? 1 : -1;
  if (what == "sendVstMidiEvent") return m_synth && m_synth->HasHostMidiOutput() ? 1 : -1;
  return -1;
}

// ---- editor ------------------------------------------------------------------------------------

bool CVst2Synth::HasFrontPanel() const {
  if (!m_synth || !m_module) return false;
  int32_t width = 0, height = 0;
  // A temporary editor base is built only to read the size. A positive width and height mean there
  // is a front panel.
  CVstEditorBase(m_synth, m_module).GetSize(width, height);
  return width > 0 && height > 0;
}

VstIntPtr CVst2Synth::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float) {
  auto* own = dynamic_cast<CVst2Editor*>(editor);
  // The call is forwarded only for kQxVendorEditor, and only when the editor is a CVst2Editor;
  // otherwise the answer is 0.
  return index == kQxVendorEditor && own ? own->VendorCall(value, ptr) : 0;
}

void CVst2Synth::ResizeEditor() {
  // In the host's X window the project's own thread pumps: the host hears the size on its own
  // thread, in its next idle call.
  if (auto* own = dynamic_cast<CVst2Editor*>(editor); own && own->SizesOnIdle()) {
    own->WantHostSize();
    return;
  }
  // A thread already holding the UI run loop resizes at once. Otherwise the resize is posted
  // tagged with this, so DeleteEngine's DropPosted can discard it.
  if (plat::UiRunLoop().IsLockedByCurrentThread())
    ResizeEditorWindow();
  else
    plat::UiRunLoop().Post(WM_USER, [this] { ResizeEditorWindow(); }, this);
}

void CVst2Synth::ResizeEditorWindow() {
  plat::UiLock ui;
  ERect* rect = nullptr;
  if (!editor || !m_synth || !editor->getRect(&rect) || !rect) return;
  // The host is asked to resize its frame first. Then the project's window is matched, keeping its
  // position and z-order and skipping the redraw.
  sizeWindow(rect->right, rect->bottom);
  auto* own = dynamic_cast<CVst2Editor*>(editor);
  if (CSchematicWnd* window = own ? own->GetWindow() : nullptr; window && window->m_hWnd)
    window->SetWindowPos(nullptr, 0, 0, rect->right, rect->bottom, SWP_NOMOVE | SWP_NOREDRAW | SWP_NOZORDER);
}

// ---- IVstPlugin ----------------------------------------------------------------------------------

void CVst2Synth::BeginEndEdit(int32_t parameter, bool begin) {
  if (begin)
    beginEdit(parameter);
  else
    endEdit(parameter);
}

void CVst2Synth::PerformEdit(int32_t parameter, float value) {
  bool expected = false;
  if (!m_parameterGuard.compare_exchange_strong(expected, true)) return;
  setParameterAutomated(parameter, value);  // its setParameter is dropped under the guard
  m_parameterGuard.store(false);
}

void CVst2Synth::LatencyChanged(int32_t samples) {
  // The latency is kept in m_initialDelay as well as being told to the host.
  m_initialDelay = samples;
  setInitialDelay(samples);
}
