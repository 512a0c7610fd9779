#pragma once
// The engine of one plug-in instance, as far as the schematic model needs it: the root module,
// the event-stamp counter, the run-time registry, the collecting flag with the stream re-link
// list, the fan-out counter, the view-refresh hold counter, the view mutex, the closing flag,
// the wireless sender list and pending redraw requests.
#include <algorithm>
#include <cstdint>
#include <map>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "asm/code_fault.h"
#include "engine/synth_faces.h"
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
class IMidiInputListener;
class IMidiOutputListener;
class IPolyStreamStartPoint;
class CConnectorIn;
class CConnectorOut;
struct CRectF;
struct CSchematicStats;
struct MidiMessage;

// One entry of the engine's MIDI input or output table.
struct MidiDeviceEntry {
  std::string name;
  void* listener = nullptr;  // IMidiInputListener* or IMidiOutputListener*
  bool available = false;
};

// A per-module export record of the exporters (their contents belong to the exporters).
struct ExportSettings {
  std::vector<uint8_t> bytes;
};


class CSynth : public IMIDIInReceiver {
 public:
  static constexpr int kMidiTableSize = 101;
  static constexpr int16_t kSchematicVersion = 157;
  static constexpr int32_t kFirstDataOffset = 12528;

  // Creates the scheduler, the registry, both MIDI tables and the root module (a module without
  // parent at 10, 10, which is also the shown module), then compiles unless compiling is
  // suppressed.
  explicit CSynth(SynthOwnerInterface* owner = nullptr);
  // Stops the scheduler, sets the closing flag, detaches the MIDI receiver, silences the output
  // and deletes the root module under the engine lock, then the registry and the scheduler.
  ~CSynth() override;
  CSynth(const CSynth&) = delete;
  CSynth& operator=(const CSynth&) = delete;

  CInstCustom* GetRootModule() const { return m_rootModule; }
  CRuntimeRegistry* GetRuntimeRegistry() const { return m_registry.get(); }
  // The engine's shared pictures, made with the engine and destroyed after its root module (whose
  // components give their pictures back while they go). The instance loader reads the exported
  // stream's bitmap record into it before the module and removes the unused entries after it.
  CBitmapStore& GetBitmapStore() const { return *m_bitmapStore; }

  // Event stamps: the counter starts at 0; each new stamp is the incremented value.
  // Atomic: the process-wide transport notification may take a stamp of this engine on another
  // instance's audio thread.
  int32_t NewEventStamp() { return m_eventStamp.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t GetEventStampCounter() const { return m_eventStamp.load(std::memory_order_relaxed); }

  // Set by the instance loader while it builds an exported schematic (and left set).
  bool IsCollecting() const { return m_collecting != 0; }
  void SetCollecting(bool on) { m_collecting = on ? 1 : 0; }
  // Components registered while collecting; each is listed once. UI / loading thread.
  void AddToReLinkList(CInst* c);
  void RemoveFromReLinkList(CInst* c);
  const std::vector<CInst*>& GetReLinkList() const { return m_reLinkList.Items(); }
  // Calls ReLinkStreamInputs on every listed component, in list order.
  void ReLinkRegisteredStreams();
  // A component is being destroyed (its destructor calls this before its connectors go): it
  // leaves every list of the engine and of its registry that names it, its pending redraws are
  // dropped and its timed events are released. The one place where a component leaves the
  // engine's lists; the lists of the listener faces, the tickers and the timed objects are left by
  // those faces' own destructors. Thread of the destruction.
  void ForgetComponent(CInst* c);
  // The removal notification (model/removal_notice.h): a component left the schematic (taken out
  // of its module, with its tree, or destroyed). The shown module moves up to the component's
  // parent when it lies in the removed tree, then every listener is told. A listener may leave
  // while it is told. Thread of the edit or the destruction; no lock.
  void AddRemovalListener(IComponentRemovalListener* listener);
  void RemoveRemovalListener(IComponentRemovalListener* listener);
  void NotifyComponentRemoved(CInst* c);

  // Raised by an output while it pushes one trigger to more than one link.
  int32_t m_fanOutCounter = 0;
  // While above 0, InvalidateView records nothing.
  int32_t m_viewRefreshHold = 0;

  void LockViewMutex() { m_viewMutex.lock(); }
  void UnlockViewMutex() { m_viewMutex.unlock(); }

  bool IsClosing() const { return m_closing != 0; }
  // The front panel that last received a mouse event in the schematic window.
  CInstModuleGui* m_lastMouseModuleGui = nullptr;

  // Redraw requests: an empty rectangle stands for the whole component.
  void AddDirtyRect(CInst* c, const CRectF& r, int flag);
  void DiscardDirtyRects(CInst* c);
  size_t CountDirtyRects(const CInst* c) const;

  // The wireless senders in joining order (not owned).
  void AddWirelessSender(CInstWirelessOut* s);
  void RemoveWirelessSender(CInstWirelessOut* s);
  const std::vector<CInstWirelessOut*>& GetWirelessSenders() const { return m_wirelessSenders; }
  // After an exported schematic is built: every sender connects the receivers its record names.
  void UpdateWirelessSenders();

  // The scheduler clock in seconds.
  double GetSchedulerTime() const;
  // Queues an event on the scheduler's GUI heap, which owns it from then on; the run-time
  // window's GUI pass fires it on the UI thread once the clock has passed its time.
  void ScheduleGuiEvent(CTimedEventBase* event);

#include "engine/synth_members.inc"
#include "engine/synth_view.inc"

 private:
  SynthOwnerInterface* m_owner;
  std::unique_ptr<CRuntimeRegistry> m_registry;
  std::unique_ptr<CBitmapStore> m_bitmapStore;
  CInstCustom* m_rootModule = nullptr;
  std::atomic<int32_t> m_eventStamp{0};
  uint8_t m_collecting = 0;
  uint8_t m_closing = 0;
  CWalkList<CInst> m_reLinkList;
  std::recursive_mutex m_viewMutex;
  std::vector<CInstWirelessOut*> m_wirelessSenders;
  CWalkList<IComponentRemovalListener> m_removalListeners;
};

// The goals stored in a schematic file (zipped or plain), one text per goal: label,flag or
// label,flag,value. Empty when the file is missing or older than the goal records; archive
// errors of a damaged file propagate.
std::vector<std::string> ReadGoalDataFromFile(const std::string& path);
