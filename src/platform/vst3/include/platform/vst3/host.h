/*
 * Supplies the host half of the VST3 exchange: objects a host builds and hands to a plug-in, plus
 * recorders that let the host inspect afterwards what the plug-in did. MemoryStream carries
 * component and controller state. EventList and ParameterChanges fill the event and parameter
 * slots of ProcessData. HostApplication is the initialize context, and the messages it creates
 * keep typed values in a HostAttributeList. ComponentHandler, PlugFrame and RunLoop receive calls
 * from the plug-in; the host later reads back their call logs, counts and pending edits, and it
 * drives RunLoop by calling pump() itself.
 */
#pragma once
// Host-side VST3 objects: memory stream, event list, parameter changes, the host application
// with its messages, a recording component handler, the plug frame and the Linux run loop.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/vst3/fobject.h"
#include "platform/vst3/view.h"
#include "platform/vst3/vst.h"

namespace plat::vst3 {

using namespace Vst;

// A growable byte stream in memory. A read past the end succeeds and reports fewer bytes.
class MemoryStream : public FObject, public IBStream, public ISizeableStream {
 public:
  MemoryStream() = default;
  // Moves the given bytes in and leaves pos_ at 0, so the stream starts full and is read from the
  // front.
  explicit MemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS
  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override;
  tresult PLUGIN_API tell(int64* pos) override;
  tresult PLUGIN_API getStreamSize(int64& size) override;
  tresult PLUGIN_API setStreamSize(int64 size) override;

  // Returns the vector itself rather than a copy, so it reflects later writes whatever the current
  // position is.
  const std::vector<uint8_t>& bytes() const { return data_; }
  // Moves only the position back to 0; data_ keeps its size and content, so bytes that were just
  // written can be read back.
  void rewind() { pos_ = 0; }
  // Largest size the stream grows to.
  static constexpr int64 kMaxSize = int64(1) << 31;

 private:
  std::vector<uint8_t> data_;
  // Offset of the next read or write, held as int64 to match seek and tell.
  int64 pos_ = 0;
};

// Typed attribute store used by HostMessage; each of the four setters matches one alternative of
// Value.
class HostAttributeList : public FObject, public IAttributeList {
 public:
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS
  tresult PLUGIN_API setInt(AttrID id, int64 value) override;
  tresult PLUGIN_API getInt(AttrID id, int64& value) override;
  tresult PLUGIN_API setFloat(AttrID id, double value) override;
  tresult PLUGIN_API getFloat(AttrID id, double& value) override;
  tresult PLUGIN_API setString(AttrID id, const TChar* string) override;
  tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 sizeInBytes) override;
  tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
  tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

 private:
  using Value = std::variant<int64, double, std::u16string, std::vector<uint8_t>>;
  // Keyed by std::string, so the map keeps its own copy of the id text and the caller's AttrID
  // pointer need not outlive the call. Each id holds one value at a time.
  std::map<std::string, Value> values_;
};

// Message object for IConnectionPoint::notify; it pairs an optional id with an attribute list.
class HostMessage : public FObject, public IMessage {
 public:
  HostMessage();
  ~HostMessage() override;
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS
  FIDString PLUGIN_API getMessageID() override { return hasId_ ? id_.c_str() : nullptr; }
  void PLUGIN_API setMessageID(FIDString id) override;
  IAttributeList* PLUGIN_API getAttributes() override { return attributes_; }

 private:
  std::string id_;
  bool hasId_ = false;
  // getAttributes returns this pointer without adding a reference, so a caller that wants to keep
  // the list must addRef it itself.
  HostAttributeList* attributes_;
};

// The initialize context: name, message factory and (when given) the run loop.
class HostApplication : public FObject, public IHostApplication {
 public:
  explicit HostApplication(std::u16string name = u"qxhost", Linux::IRunLoop* runLoop = nullptr);
  ~HostApplication() override;
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS
  tresult PLUGIN_API getName(String128 name) override;
  tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) override;

 private:
  std::u16string name_;
  Linux::IRunLoop* runLoop_;
};

// Serves as ProcessData's input or output event list. maxEvents_ keeps the limit given at
// construction (2048 unless another is passed), and clear() empties the list between blocks.
class EventList : public FObject, public IEventList {
 public:
  explicit EventList(int32 maxEvents = 2048) : maxEvents_(maxEvents) {}
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS
  int32 PLUGIN_API getEventCount() override { return static_cast<int32>(events_.size()); }
  tresult PLUGIN_API getEvent(int32 index, Event& e) override;
  tresult PLUGIN_API addEvent(Event& e) override;
  void clear() { events_.clear(); }
  // Lets the host inspect the events a plug-in added without copying them one index at a time
  // through getEvent.
  const std::vector<Event>& events() const { return events_; }

 private:
  int32 maxEvents_;
  std::vector<Event> events_;
};

// Owned by its ParameterChanges; reference counting is a no-op (queues are borrowed).
class ParameterValueQueue : public IParamValueQueue {
 public:
  explicit ParameterValueQueue(ParamID id) : id_(id) {}
  virtual ~ParameterValueQueue() = default;
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  // Because both calls always return 1, a plug-in's references have no effect.
  // ParameterChanges::clear or its destruction destroys the queue even while a plug-in still holds
  // a pointer to it.
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  ParamID PLUGIN_API getParameterId() override { return id_; }
  int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points_.size()); }
  tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
  tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

 private:
  ParamID id_;
  // Each point pairs a sample offset within the block with a normalized value.
  std::vector<std::pair<int32, ParamValue>> points_;
};

// Fills ProcessData's input or output parameter changes. It owns every queue through unique_ptr
// and hands out raw pointers to them.
class ParameterChanges : public FObject, public IParameterChanges {
 public:
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS
  int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues_.size()); }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;
  // Destroys every queue, so any IParamValueQueue pointer obtained earlier from getParameterData
  // or addParameterData dangles afterwards.
  void clear() { queues_.clear(); }

 private:
  std::vector<std::unique_ptr<ParameterValueQueue>> queues_;
};

// Records what the plug-in reports; thread-safe.
class ComponentHandler : public FObject,
                         public IComponentHandler,
                         public IComponentHandler2,
                         public IUnitHandler {
 public:
  // id, value and flags default to 0, so a record that does not set a field reads as zero.
  struct Call {
    enum Kind { kBegin, kPerform, kEnd, kRestart, kDirty, kOpenEditor, kStartGroup, kFinishGroup,
                kProgramListChange, kUnitSelection } kind;
    ParamID id = 0;
    ParamValue value = 0;
    int32 flags = 0;
  };
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS
  tresult PLUGIN_API beginEdit(ParamID id) override;
  tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) override;
  tresult PLUGIN_API endEdit(ParamID id) override;
  tresult PLUGIN_API restartComponent(int32 flags) override;
  tresult PLUGIN_API setDirty(TBool state) override;
  tresult PLUGIN_API requestOpenEditor(FIDString name) override;
  tresult PLUGIN_API startGroupEdit() override;
  tresult PLUGIN_API finishGroupEdit() override;
  tresult PLUGIN_API notifyUnitSelection(UnitID unitId) override;
  tresult PLUGIN_API notifyProgramListChange(ProgramListID listId, int32 programIndex) override;

  // Returns a copy of the log, so callbacks that arrive later do not change a list the caller is
  // iterating.
  std::vector<Call> calls() const;
  // Values from performEdit since the last call, latest per parameter.
  std::map<ParamID, ParamValue> takePendingEdits();

 private:
  void record(const Call& c);
  // mutable so that the const calls() can lock it.
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  // Keyed by ParamID, so repeated performEdit calls on one parameter collapse into a single entry.
  std::map<ParamID, ParamValue> pending_;
};

// The host's frame of an open view; offers the run loop through queryInterface.
class PlugFrame : public FObject, public IPlugFrame {
 public:
  explicit PlugFrame(Linux::IRunLoop* runLoop = nullptr);
  ~PlugFrame() override;
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS
  // Calls the view's onSize when the size changes.
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override;
  int resizeCount() const { return resizeCount_; }

 private:
  Linux::IRunLoop* runLoop_;
  int resizeCount_ = 0;
};

// A run loop pumped explicitly: timers by an injectable millisecond clock, file descriptors by
// poll without waiting.
class RunLoop : public FObject, public Linux::IRunLoop {
 public:
  using Clock = std::function<uint64_t()>;
  // clock returns the current time in milliseconds. Injecting one lets a caller advance time by
  // hand between pump() calls, so timers fire at known points.
  explicit RunLoop(Clock clock = nullptr);
  ~RunLoop() override;
  tresult PLUGIN_API queryInterface(const TUID queryIid, void** obj) override;
  VST_REFCOUNT_METHODS
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override;
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override;
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override;

  // Runs every due timer once and every handler whose descriptor is readable.
  void pump();
  // Registration counts, useful to confirm that a plug-in unregistered everything before teardown.
  size_t timerCount() const { return timers_.size(); }
  size_t handlerCount() const { return handlers_.size(); }

 private:
  // interval and due are measured in the clock's milliseconds; due is an absolute time on that
  // clock.
  struct Timer {
    Linux::ITimerHandler* handler;
    uint64_t interval;
    uint64_t due;
  };
  // Pairs a handler with the descriptor that pump() polls for readability.
  struct Handler {
    Linux::IEventHandler* handler;
    int fd;
  };
  uint64_t now() const;
  Clock clock_;
  std::vector<Timer> timers_;
  std::vector<Handler> handlers_;
};

}  // namespace plat::vst3
