// The engine's MIDI tables, MIDI routing and the PC keyboard.
#include <cstdio>
#include <memory>

#include "engine/app_settings.h"
#include "engine/host_change.h"
#include "engine/listeners.h"
#include "engine/midi_message.h"
#include "engine/run_state.h"
#include "engine/runtime_registry.h"
#include "engine/synth.h"
#include "model/connector.h"
#include "model/inst.h"
#include "model/module.h"
#include "platform/engine_lock.h"

// This thread-local flag is defined outside the unnamed namespace, so other files can read it.
// CHostChangeScope sets it and restores it.
thread_local bool g_hostChangeActive = false;

namespace {
thread_local bool t_navigatorRaised = false;
IMidiDeviceLayer* g_midiDevices = nullptr;

// Only control change 120 with value 0 on the first channel matches, because the status must be
// exactly 0xB0.
bool IsAllSoundOffMessage(const MidiMessage& m) { return m.m_status == 0xB0 && m.m_data1 == 120 && m.m_data2 == 0; }

int NoteOfScanCode(int scan) {
  static const int kMap[][2] = {{16, 60}, {3, 61},  {17, 62}, {4, 63},  {18, 64}, {19, 65}, {6, 66},
                                {20, 67}, {7, 68},  {21, 69}, {8, 70},  {22, 71}, {23, 72}, {44, 48},
                                {31, 49}, {45, 50}, {32, 51}, {46, 52}, {47, 53}, {34, 54}, {48, 55},
                                {35, 56}, {49, 57}, {36, 58}, {50, 59}};
  // A linear search returns -1 for any scan code not listed, including the -1 from
  // ScanCodeOfVirtualKey.
  for (const auto& e : kMap)
    if (e[0] == scan) return e[1];
  return -1;
}

// The US keyboard's virtual-key to scan-code mapping for the keys that play notes.
int ScanCodeOfVirtualKey(int vk) {
  // Each row's index is added to its first code, so 'E' gives 18, 'S' gives 31 and '5' gives 6.
  // Lowercase letters and other keys give -1.
  static const char kRow1[] = "QWERTYUIOP";  // 16..25
  static const char kRowA[] = "ASDFGHJKL";   // 30..38
  static const char kRowZ[] = "ZXCVBNM";     // 44..50
  for (int i = 0; kRow1[i]; ++i)
    if (vk == kRow1[i]) return 16 + i;
  for (int i = 0; kRowA[i]; ++i)
    if (vk == kRowA[i]) return 30 + i;
  for (int i = 0; kRowZ[i]; ++i)
    if (vk == kRowZ[i]) return 44 + i;
  if (vk >= '1' && vk <= '9') return 2 + (vk - '1');
  if (vk == '0') return 11;
  return -1;
}
}  // namespace

int GetNavigatorUpdatesInForce() {
  int v = GetAppSettings().m_navigatorUpdates;
  // While a scope has raised the navigator, the setting is lifted to at least 2. Settings 0 and 1
  // give 2, and 3 stays 3.
  return t_navigatorRaised && v < 2 ? 2 : v;
}

// Both thread-locals are saved and restored by the destructor, so nested scopes unwind in order.
// The navigator is raised only when asked.
CHostChangeScope::CHostChangeScope(bool raiseNavigator) : m_wasActive(g_hostChangeActive), m_wasRaised(t_navigatorRaised) {
  g_hostChangeActive = true;
  if (raiseNavigator) t_navigatorRaised = true;
}

CHostChangeScope::~CHostChangeScope() {
  g_hostChangeActive = m_wasActive;
  t_navigatorRaised = m_wasRaised;
}

IMidiDeviceLayer* GetMidiDeviceLayer() { return g_midiDevices; }
void SetMidiDeviceLayer(IMidiDeviceLayer* layer) { g_midiDevices = layer; }

// Every run mode except VST has the pseudo input at entry 0.
bool CSynthMidiTables::HasPseudoMidiDevice() const { return !IsVstRunMode(); }

// Rebuilding clears every entry, so all claims are dropped. With the pseudo entry and 3 system
// devices the count is 4, and entry 2 names system device 1. The count is capped at
// kMidiTableSize, and a device with an empty name is unavailable.
void CSynthMidiTables::BuildMidiInputTable() {
  CEngineLock lock;
  m_engine.MidiForgetHostInput();
  for (auto& e : m_midiIn) e = MidiDeviceEntry{};
  int pseudo = 0;
  if (HasPseudoMidiDevice()) {
    m_midiIn[0] = MidiDeviceEntry{IsHostCallbackRunMode() ? "FL Studio" : "PC Keyboard", nullptr, true};
    pseudo = 1;
  }
  const int system = g_midiDevices ? g_midiDevices->GetMidiInDeviceCount() : 0;
  m_midiInCount = std::min(kMidiTableSize, pseudo + std::max(0, system));
  for (int i = pseudo; i < m_midiInCount; ++i) {
    std::string name = g_midiDevices->GetMidiInDeviceName(i - pseudo);
    m_midiIn[static_cast<size_t>(i)] = MidiDeviceEntry{name, nullptr, !name.empty()};
  }
}

// The output table has its pseudo entry only in host-callback mode; otherwise entry i is system
// device i.
void CSynthMidiTables::BuildMidiOutputTable() {
  CEngineLock lock;
  m_engine.MidiForgetHostOutput();
  for (auto& e : m_midiOut) e = MidiDeviceEntry{};
  int pseudo = 0;
  if (IsHostCallbackRunMode()) {
    m_midiOut[0] = MidiDeviceEntry{"FL Studio", nullptr, true};
    pseudo = 1;
  }
  const int system = g_midiDevices ? g_midiDevices->GetMidiOutDeviceCount() : 0;
  m_midiOutCount = std::min(kMidiTableSize, pseudo + std::max(0, system));
  for (int i = pseudo; i < m_midiOutCount; ++i) {
    std::string name = g_midiDevices->GetMidiOutDeviceName(i - pseudo);
    m_midiOut[static_cast<size_t>(i)] = MidiDeviceEntry{name, nullptr, !name.empty()};
  }
}

// Unavailable entries keep a placeholder name, so list positions match the table indices.
void CSynthMidiTables::GetMidiInputNames(std::vector<std::string>& names) const {
  CEngineLock lock;
  names.clear();
  for (int i = 0; i < m_midiInCount; ++i)
    names.push_back(m_midiIn[static_cast<size_t>(i)].available ? m_midiIn[static_cast<size_t>(i)].name : "<not available>");
}

void CSynthMidiTables::GetMidiOutputNames(std::vector<std::string>& names) const {
  CEngineLock lock;
  names.clear();
  for (int i = 0; i < m_midiOutCount; ++i)
    names.push_back(m_midiOut[static_cast<size_t>(i)].available ? m_midiOut[static_cast<size_t>(i)].name : "<not available>");
}

// An entry is free only if it is in range, unclaimed and available.
bool CSynthMidiTables::IsMidiInputFree(int i) const {
  CEngineLock lock;
  return i >= 0 && i < m_midiInCount && !m_midiIn[static_cast<size_t>(i)].listener && m_midiIn[static_cast<size_t>(i)].available;
}

bool CSynthMidiTables::IsMidiOutputFree(int i) const {
  CEngineLock lock;
  return i >= 0 && i < m_midiOutCount && !m_midiOut[static_cast<size_t>(i)].listener && m_midiOut[static_cast<size_t>(i)].available;
}

// A listener that already holds the entry gets true without the device being reopened. An entry
// held by another listener, or an unavailable one, gives false. The pseudo entry is claimed
// without opening any device, and device numbers of 100 or more are refused.
bool CSynthMidiTables::OpenMidiInput(int index, IMidiInputListener* listener) {
  CEngineLock lock;
  if (index < 0 || index >= m_midiInCount) return false;
  MidiDeviceEntry& e = m_midiIn[static_cast<size_t>(index)];
  if (e.listener == listener) return true;
  if (e.listener || !e.available) return false;
  const bool pseudo = HasPseudoMidiDevice();
  if (!(pseudo && index == 0)) {
    const int device = pseudo ? index - 1 : index;
    if (device >= 100 || !g_midiDevices || !g_midiDevices->OpenMidiInDevice(this, device)) return false;
  }
  e.listener = listener;
  m_engine.MidiInputsChanged();
  return true;
}

bool CSynthMidiTables::OpenMidiOutput(int index, IMidiOutputListener* listener) {
  CEngineLock lock;
  if (index < 0 || index >= m_midiOutCount) return false;
  MidiDeviceEntry& e = m_midiOut[static_cast<size_t>(index)];
  if (e.listener == listener) return true;
  if (e.listener || !e.available) return false;
  const bool pseudo = IsHostCallbackRunMode();
  if (!(pseudo && index == 0)) {
    const int device = pseudo ? index - 1 : index;
    if (device >= 100 || !g_midiDevices || !g_midiDevices->OpenMidiOutDevice(device)) return false;
  }
  e.listener = listener;
  m_engine.MidiOutputsChanged();
  return true;
}

// Only the listener holding the entry can close it, and a null listener always gets false.
bool CSynthMidiTables::CloseMidiInput(int index, IMidiInputListener* listener) {
  CEngineLock lock;
  if (index < 0 || index >= m_midiInCount || m_midiIn[static_cast<size_t>(index)].listener != listener || !listener) return false;
  m_midiIn[static_cast<size_t>(index)].listener = nullptr;
  m_engine.MidiInputsChanged();
  return true;
}

bool CSynthMidiTables::CloseMidiOutput(int index, IMidiOutputListener* listener) {
  CEngineLock lock;
  if (index < 0 || index >= m_midiOutCount || m_midiOut[static_cast<size_t>(index)].listener != listener || !listener) return false;
  m_midiOut[static_cast<size_t>(index)].listener = nullptr;
  m_engine.MidiOutputsChanged();
  return true;
}

// Every entry held by the listener is freed, and listeners are told once at most.
bool CSynthMidiTables::ReleaseMidiInputs(IMidiInputListener* listener) {
  CEngineLock lock;
  bool any = false;
  for (int i = 0; i < m_midiInCount; ++i)
    if (listener && m_midiIn[static_cast<size_t>(i)].listener == listener) {
      m_midiIn[static_cast<size_t>(i)].listener = nullptr;
      any = true;
    }
  if (any)
    m_engine.MidiInputsChanged();
  return any;
}

bool CSynthMidiTables::ReleaseMidiOutputs(IMidiOutputListener* listener) {
  CEngineLock lock;
  bool any = false;
  for (int i = 0; i < m_midiOutCount; ++i)
    if (listener && m_midiOut[static_cast<size_t>(i)].listener == listener) {
      m_midiOut[static_cast<size_t>(i)].listener = nullptr;
      any = true;
    }
  if (any)
    m_engine.MidiOutputsChanged();
  return any;
}

// Claims are kept. When reopening fails, the holder is told with its table index, not the device
// number.
void CSynthMidiTables::ReopenMidiDevices() {
  // The pseudo entry has no device; every other entry addresses its system device the way
  // OpenMidiInput / OpenMidiOutput do.
  CEngineLock lock;
  const int inPseudo = HasPseudoMidiDevice() ? 1 : 0;
  for (int i = inPseudo; i < m_midiInCount; ++i)
    if (auto* l = static_cast<IMidiInputListener*>(m_midiIn[static_cast<size_t>(i)].listener))
      if (!g_midiDevices || !g_midiDevices->OpenMidiInDevice(this, i - inPseudo)) l->ResetKeyboard(i);
  const int outPseudo = IsHostCallbackRunMode() ? 1 : 0;
  for (int i = outPseudo; i < m_midiOutCount; ++i)
    if (auto* l = static_cast<IMidiOutputListener*>(m_midiOut[static_cast<size_t>(i)].listener))
      if (!g_midiDevices || !g_midiDevices->OpenMidiOutDevice(i - outPseudo)) l->DeviceReset(i);
}

void CSynthMidiTables::ResetKeyboardMidiInput() {
  // Outside VST, entry 0 is the pseudo keyboard, and its holder, if any, is reset.
  if (IsVstRunMode()) return;
  CEngineLock lock;
  if (auto* l = static_cast<IMidiInputListener*>(m_midiIn[0].listener)) l->ResetKeyboard(0);
}

void CSynthMidiTables::ReceiveMidi(int device, const MidiMessage& message) {
  // System device numbers are shifted past the pseudo entry, so device 0 reaches entry 1 when the
  // pseudo entry exists.
  const int index = device + (HasPseudoMidiDevice() ? 1 : 0);
  if (device < 0) return;
  CHostChangeScope scope(true);
  // The claim is read and its listener told under the engine lock, which closing takes too.
  CEngineLock lock;
  if (index >= m_midiInCount) return;
  // The engine-wide all-sound-off runs before the holder of the entry also receives the message.
  if (IsAllSoundOffMessage(message)) m_engine.MidiAllSoundOff();
  if (auto* l = static_cast<IMidiInputListener*>(m_midiIn[static_cast<size_t>(index)].listener)) l->ReceiveMidi(message);
}

void CSynth::OnHostMidiEvent(const MidiMessage& message) {
  CHostChangeScope scope;
  // All sound off runs before the lock is taken and before the message reaches the host MIDI
  // input.
  if (IsAllSoundOffMessage(message)) AllSoundOff();
  // The host MIDI input is recorded and forgotten under the engine lock on another thread (its
  // construction and destruction): it is read and told under the same lock, which the audio
  // thread takes for its blocks too.
  CEngineLock lock;
  if (IHostMidiInput* input = GetHostMidiInput()) input->PostMidiMessage(message);
}

bool CSynthMidiTables::SendMidiOutput(int index, const MidiMessage& message) {
  // Without host callbacks there is no pseudo output, so the index goes straight to the device
  // layer. The result is true even with no layer installed.
  if (index < 0 || index >= m_midiOutCount) return false;
  if (!IsHostCallbackRunMode()) {
    if (g_midiDevices) g_midiDevices->SendMidiOut(index, message);
    return true;
  }
  // In host-callback mode entry 0 goes to the host with code 1, and the result shows whether the
  // host was reachable. Other entries are shifted down by one.
  if (index == 0) {
    return m_engine.MidiCallHost(1, const_cast<MidiMessage*>(&message));
  }
  if (g_midiDevices) g_midiDevices->SendMidiOut(index - 1, message);
  return true;
}

// The keyboard counts as claimed only when the pseudo entry exists and has a holder.
bool CSynthMidiTables::IsPcKeyboardClaimed() const {
  CEngineLock lock;
  return HasPseudoMidiDevice() && m_midiInCount > 0 && m_midiIn[0].listener;
}

void CSynthMidiTables::PlayPcKey(int virtualKey, bool down) {
  if (IsVstRunMode() || IsHostCallbackRunMode() || virtualKey < 0 || virtualKey > 255) return;
  // A key already held down, as with auto-repeat, or a release of a key not held, sends nothing.
  // The state is stored even for keys that play no note.
  if ((m_keyState[virtualKey] != 0) == down) return;
  m_keyState[virtualKey] = down ? 1 : 0;
  const int note = NoteOfScanCode(ScanCodeOfVirtualKey(virtualKey));
  CEngineLock lock;
  auto* l = static_cast<IMidiInputListener*>(m_midiIn[0].listener);
  if (l && note >= 0) {
    // Note-on 0x90 or note-off 0x80 goes out on the configured channel with velocity 127, only to
    // entry 0's holder.
    l->ReceiveMidi(MidiMessage(down ? 0x90 : 0x80, GetAppSettings().m_pcKeyboardMidiChannel, note, 127));
  }
}

void CSynth::OnPcKeyDown(int virtualKey, int repeat, int flags) {
  // Key components are told before the key plays its note.
  TellKeyComponents(true, virtualKey, repeat, flags);
  PlayPcKey(virtualKey, true);
}

void CSynth::OnPcKeyUp(int virtualKey, int repeat, int flags) {
  // Key components are told of the release before the note is ended.
  TellKeyComponents(false, virtualKey, repeat, flags);
  PlayPcKey(virtualKey, false);
}
