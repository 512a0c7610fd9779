#pragma once
// The engine of one plug-in instance. CSynth owns its parts, each a base class with a face of its
// own: the view side (engine/synth_view_side.h), the MIDI tables (engine/synth_midi_tables.h), the
// devices (engine/synth_devices.h) and the processing (engine/synth_processing.h: blocks, suspend
// and resume, all sound off, code faults, the sample rate, the compile); each part reaches the
// engine through a narrow face that CSynth implements. CSynth itself keeps the object services the
// schematic model needs (the root module, the event-stamp counter, the run-time registry, the
// collecting flag with the stream re-link list, the fan-out counter, the closing flag, the wireless
// sender list), the host's values (transport, frame counter) and the edits carried out in the
// running engine.
//
// Threads: every entry point says which thread calls it. "UI thread" is the editor's and the
// loading thread (one at a time per instance); "host thread" a host call outside the audio call;
// "audio thread" the host's process call or a device's block thread; "any" any of them.
#include <algorithm>
#include <cstdint>
#include <map>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "asm/code_fault.h"
#include "engine/synth_devices.h"
#include "engine/synth_faces.h"
#include "engine/synth_midi_tables.h"
#include "engine/synth_processing.h"
#include "engine/synth_view_side.h"
#include "engine/view_faces.h"
#include "engine/walk_list.h"

class CBitmapStore;
class CInst;
class CInstCustom;
class CInstModuleGui;
class CInstWirelessOut;
class IComponentRemovalListener;
class CRuntimeRegistry;
class CTimedEventBase;
class CTimedEventScheduler;
class CSoundProcess;
class IPolyStreamStartPoint;
class CConnectorIn;
class CConnectorOut;
struct CRectF;
struct CSchematicStats;
struct MidiMessage;

// A per-module export record of the exporters (their contents belong to the exporters).
struct ExportSettings {
  std::vector<uint8_t> bytes;
};

class CSynth : private ISynthViewEngine,
               private ISynthMidiEngine,
               private ISynthDeviceEngine,
               private ISynthProcessingEngine,
               public CSynthViewSide,
               public CSynthMidiTables,
               public CSynthDevices,
               public CSynthProcessing {
 public:
  static constexpr int16_t kSchematicVersion = 157;

  // Creates the scheduler, the registry, both MIDI tables and the root module (a module without
  // parent at 10, 10, which is also the shown module), then compiles unless compiling is
  // suppressed. Host thread (the instance's creation).
  explicit CSynth(SynthOwnerInterface* owner = nullptr);
  // Stops the scheduler, sets the closing flag, detaches the MIDI receiver, silences the output
  // and deletes the root module under the engine lock, then the registry and the scheduler.
  // Host thread (the instance's destruction).
  ~CSynth() override;
  CSynth(const CSynth&) = delete;
  CSynth& operator=(const CSynth&) = delete;

  // Any thread.
  CInstCustom* GetRootModule() const { return m_rootModule; }
  CRuntimeRegistry* GetRuntimeRegistry() const { return m_registry.get(); }
  // The engine's shared pictures, made with the engine and destroyed after its root module (whose
  // components give their pictures back while they go). The instance loader reads the exported
  // stream's bitmap record into it before the module and removes the unused entries after it.
  // UI thread.
  CBitmapStore& GetBitmapStore() const { return *m_bitmapStore; }

  // Event stamps: the counter starts at 0; each new stamp is the incremented value.
  // Any thread (atomic): the process-wide transport notification may take a stamp of this engine
  // on another instance's audio thread.
  int32_t NewEventStamp() { return m_eventStamp.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t GetEventStampCounter() const { return m_eventStamp.load(std::memory_order_relaxed); }

  // Set by the instance loader while it builds an exported schematic (and left set). UI thread.
  bool IsCollecting() const { return m_collecting != 0; }
  void SetCollecting(bool on) { m_collecting = on ? 1 : 0; }
  // Components registered while collecting; each is listed once. UI / loading thread.
  void AddToReLinkList(CInst* c);
  void RemoveFromReLinkList(CInst* c);
  const std::vector<CInst*>& GetReLinkList() const { return m_reLinkList.Items(); }
  // Calls ReLinkStreamInputs on every listed component, in list order. UI / loading thread.
  void ReLinkRegisteredStreams();
  // A component is being destroyed (its destructor calls this before its connectors go): it
  // leaves every list of the engine, of its parts and of its registry that names it, its pending
  // redraws are dropped and its timed events are released. The one place where a component leaves
  // the engine's lists; the lists of the listener faces, the tickers and the timed objects are left
  // by those faces' own destructors. Thread of the destruction.
  void ForgetComponent(CInst* c);
  // The removal notification (model/removal_notice.h): a component left the schematic (taken out
  // of its module, with its tree, or destroyed). The shown module moves up to the component's
  // parent when it lies in the removed tree, then every listener is told. A listener may leave
  // while it is told. Thread of the edit or the destruction; no lock.
  void AddRemovalListener(IComponentRemovalListener* listener);
  void RemoveRemovalListener(IComponentRemovalListener* listener);
  void NotifyComponentRemoved(CInst* c);

  // Raised by an output while it pushes one trigger to more than one link, lowered (not below 0)
  // after it. Thread of the push (UI or audio, under the engine's order of pushes).
  void RaiseFanOut() { ++m_fanOutCounter; }
  void LowerFanOut() {
    if (m_fanOutCounter > 0) --m_fanOutCounter;
  }
  int32_t GetFanOutCounter() const { return m_fanOutCounter; }

  // Any thread.
  bool IsClosing() const { return m_closing != 0; }

  // The wireless senders in joining order (not owned). UI / loading thread.
  void AddWirelessSender(CInstWirelessOut* s);
  void RemoveWirelessSender(CInstWirelessOut* s);
  const std::vector<CInstWirelessOut*>& GetWirelessSenders() const { return m_wirelessSenders; }
  // After an exported schematic is built: every sender connects the receivers its record names.
  void UpdateWirelessSenders();

  // The scheduler clock in seconds. Any thread.
  double GetSchedulerTime() const;
  // Queues an event on the scheduler's GUI heap, which owns it from then on; the run-time
  // window's GUI pass fires it on the UI thread once the clock has passed its time. Any thread.
  void ScheduleGuiEvent(CTimedEventBase* event);

  // ---- object ----
  // UI or host thread.
  void SetOwnerMode(int32_t mode);
  int32_t GetOwnerMode() const { return m_ownerMode; }
  SynthOwnerInterface* GetOwner() const { return m_owner; }
  // Set by the plug-in wrapper on the host thread before processing starts.
  void SetVstPlugin(IVstPlugin* plugin) { m_plugin = plugin; }
  IVstPlugin* GetVstPlugin() const { return m_plugin; }
  using HostCallback = intptr_t (*)(void* user, int32_t code, void* argument);
  // Host thread, before processing starts.
  void SetHostCallback(HostCallback callback, void* user) {
    m_hostCallback = callback;
    m_hostCallbackUser = user;
  }
  // Calls the host callback with the code and argument when both it and its user data are set.
  // Any thread (the host callback's own rules apply).
  void CallHost(int32_t code, void* argument);
  CTimedEventScheduler* GetScheduler() const { return m_scheduler.get(); }
  // UI thread.
  CInstCustom* GetShownModule() const { return m_shownModule; }
  void SetShownModule(CInstCustom* module);
  // UI / loading thread.
  int16_t AllocateUniqueId();
  // Parameter edits told to the host: UI thread (or the audio thread for automation sent back).
  void HostBeginEndEdit(int32_t parameter, bool begin);
  void HostPerformEdit(int32_t parameter, float value);
  // UI or host thread.
  void SetHostLatency(int32_t samples);
  // Audio thread: a MIDI message of the schematic to the host.
  void SendMidiToHost(const MidiMessage& message);
  // The exporters' records per module. UI thread.
  const ExportSettings* FindExeExportSettings(CInstCustom* module) const;
  const ExportSettings* FindPluginExportSettings(CInstCustom* module) const;
  void SetExeExportSettings(CInstCustom* module, const ExportSettings& record);
  void SetPluginExportSettings(CInstCustom* module, const ExportSettings& record);
  void ForgetExeExportSettings(CInstCustom* module);
  void ForgetPluginExportSettings(CInstCustom* module);
  // Fills the record: modules, components and links of the tree (flags 1, 2, 3 and 5); flag 4
  // counts the wireless receivers. UI thread.
  void CollectStatistics(CSchematicStats& record, bool f1, bool f2, bool f3, bool f4, bool f5);
  // UI / loading thread.
  void ClearSyncIds();
  // Any thread: the scheduler's audio heap takes the event; cancelling releases a component's.
  void ScheduleEvent(CTimedEventBase* event);
  void CancelEventsOf(CInst* component, bool deleteAtOnce);
  // The host-transport values this engine's listeners were last told (NotifyPlaybackInfoListeners;
  // the initial values until then), in category order. Audio thread.
  double* GetSeenTransportValues() { return m_seenTransport; }
  // Audio thread (the host transport).
  void SetBeatsPerSample(double beats) { m_beatsPerSample = beats; }
  // The host's project position in samples (its low 32 bits), set by the plug-in face on every
  // process call that carries a transport. Audio thread.
  void SetHostSamplePosition(int32_t samples) { m_hostSamplePosition = samples; }
  int32_t GetHostSamplePosition() const { return m_hostSamplePosition; }
  // The main output section's frame counter: samples run while the transport played. Audio
  // thread, under g_engineMutex (the section reads it at a block's start and stores it back at its
  // end).
  int64_t GetFrameCounter() const { return m_frameCounter; }
  void SetFrameCounter(int64_t frames) { m_frameCounter = frames; }
  double GetBeatsPerSample() const { return m_beatsPerSample; }
  int16_t GetSchematicVersion() const { return m_schematicVersion; }
  // The loading flags, set by the instance loader. UI / loading thread (read on any).
  bool IsLoading() const { return m_loading; }
  void SetLoading(bool on) { m_loading = on; }
  bool IsPluginLoading() const { return m_pluginLoading; }
  void SetPluginLoading(bool on) { m_pluginLoading = on; }

  // ---- host events ----
  // Host audio thread: a MIDI event of the host's process call.
  void OnHostMidiEvent(const MidiMessage& message);
  // UI thread: PC keyboard events of the run-time window. The key components hear every event;
  // outside the plug-in run modes the note keys play the PC keyboard's notes.
  void OnPcKeyDown(int virtualKey, int repeat, int flags);
  void OnPcKeyUp(int virtualKey, int repeat, int flags);

  // ---- edits ----
  // UI thread: an edit of the schematic is carried out in the running engine.
  void ApplyChanges(bool recompile, bool recollectWireless, bool reresolveRules);
  void RelinkWirelessSenders();

  // ---- notifications and folders ----
  // UI / loading thread: the instance loader finished.
  void NotifyAfterLoad();
  // Any thread, under g_engineMutex.
  bool IsPolyStartPointRegistered(const IPolyStreamStartPoint* p) const;
  // The stream end points' parts of a section's layout, code and data passes, in list order
  // (under g_engineMutex, from the compile): cells from dataOffset on (it ends after them), code
  // of one stage buffer appended at position, data of the process initialised.
  void LayoutEndPoints(int32_t passId, int32_t& dataOffset);
  void EmitEndPointCode(int32_t passId, int32_t stageIndex, uint8_t* codeBuffer, int32_t& position);
  void InitEndPointData(int32_t passId, CSoundProcess* process);
  // The file the schematic came from (empty when none). UI / loading thread.
  void SetLoadedFilePath(const std::string& path) { m_loadedFilePath = path; }
  const std::string& GetLoadedFilePath() const { return m_loadedFilePath; }
  // The module folder in run modes 1 to 3; otherwise the loaded file's folder, else the install
  // folder. Any thread.
  std::string GetProgramFolder() const;

 private:
  // ISynthViewEngine
  CInstCustom* ViewRootModule() const override { return m_rootModule; }
  CInstCustom* ViewShownModule() const override { return m_shownModule; }
  int32_t ViewNewEventStamp() override { return NewEventStamp(); }
  std::recursive_mutex& ViewRedrawMutex() const override;
  bool ViewGoalUpdatesHeld() const override;
  void ViewResizeEditor() override;
  void ViewCallHost(int32_t code, void* argument) override { CallHost(code, argument); }
  // ISynthMidiEngine
  void MidiInputsChanged() override;
  void MidiOutputsChanged() override;
  bool MidiAllSoundOff() override { return AllSoundOff(); }
  void MidiForgetHostInput() override { SetHostMidiInput(nullptr); }
  void MidiForgetHostOutput() override { SetHostMidiOutput(nullptr); }
  bool MidiCallHost(int32_t code, void* argument) override;
  // ISynthDeviceEngine
  CInstCustom* DeviceRootModule() const override { return m_rootModule; }
  CInst* CreateHostComponent(int typeId, int x, int y) override;
  // ISynthProcessingEngine
  CTimedEventScheduler& ProcessingScheduler() const override { return *m_scheduler; }
  CRuntimeRegistry* ProcessingRegistry() const override { return m_registry.get(); }
  const CSynthDevices& ProcessingDevices() const override { return *this; }
  int32_t ProcessingNewEventStamp() override { return NewEventStamp(); }
  int32_t ProcessingEventStampCounter() const override { return GetEventStampCounter(); }
  void ProcessingHoldViewRefresh() override { HoldViewRefresh(); }
  void ProcessingReleaseViewRefresh() override;
  void ProcessingRedrawView() override;
  IVstPlugin* ProcessingPlugin() const override { return m_plugin; }
  void ProcessingCallHost(int32_t code, void* argument) override { CallHost(code, argument); }

  SynthOwnerInterface* m_owner;
  std::unique_ptr<CRuntimeRegistry> m_registry;
  std::unique_ptr<CBitmapStore> m_bitmapStore;
  CInstCustom* m_rootModule = nullptr;
  std::atomic<int32_t> m_eventStamp{0};
  int32_t m_fanOutCounter = 0;
  uint8_t m_collecting = 0;
  uint8_t m_closing = 0;
  CWalkList<CInst> m_reLinkList;
  std::vector<CInstWirelessOut*> m_wirelessSenders;
  CWalkList<IComponentRemovalListener> m_removalListeners;
  std::unique_ptr<CTimedEventScheduler> m_scheduler;
  CInstCustom* m_shownModule = nullptr;
  IVstPlugin* m_plugin = nullptr;
  HostCallback m_hostCallback = nullptr;
  void* m_hostCallbackUser = nullptr;
  int32_t m_ownerMode = 0;
  std::map<CInstCustom*, ExportSettings> m_exeExportSettings;
  std::map<CInstCustom*, ExportSettings> m_pluginExportSettings;
  bool m_loading = false;
  bool m_pluginLoading = false;
  double m_beatsPerSample = 0.0;
  int32_t m_hostSamplePosition = 0;
  double m_seenTransport[8] = {120.0, 0.0, 0.0, 0.0, 4.0, 4.0, 0.0, 0.0};
  int64_t m_frameCounter = 0;
  int16_t m_uniqueIdCounter = 1;
  bool m_idsWrapped = false;
  int16_t m_schematicVersion = kSchematicVersion;
  std::string m_loadedFilePath;
};

// The goals stored in a schematic file (zipped or plain), one text per goal: label,flag or
// label,flag,value. Empty when the file is missing or older than the goal records; archive
// errors of a damaged file propagate. Any thread.
std::vector<std::string> ReadGoalDataFromFile(const std::string& path);
