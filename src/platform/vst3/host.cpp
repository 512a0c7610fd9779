/*
 * Provides host-side objects for loading and driving plugins: a growable in-memory byte stream,
 * typed attribute lists and messages, a host application object, event and parameter-change
 * containers, a component handler that records its callbacks, a plug frame and a polling run loop.
 * The host application and plug frame each hold a reference to a run loop and hand it out through
 * queryInterface, so a plugin can register timers and file-descriptor handlers with it. Its owner
 * must call RunLoop::pump repeatedly; each call fires due timers and then polls registered
 * descriptors without blocking.
 */
#include "platform/vst3/host.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace plat::vst3 {

// --- MemoryStream ----------------------------------------------------------------------------

tresult PLUGIN_API MemoryStream::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(IBStream)
  VST_QUERY(ISizeableStream)
  VST_QUERY_VIA(FUnknown, IBStream)
  *obj = nullptr;
  return kNoInterface;
}

// The count is clamped to the bytes left after pos_, never below zero. With 10 bytes and pos_ 8,
// asking for 5 copies 2 and moves pos_ to 10. With pos_ seeked past the end, nothing is copied and
// kResultTrue is still returned.
tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytesRead) *numBytesRead = 0;
  if (numBytes < 0 || (numBytes > 0 && !buffer)) return kInvalidArgument;
  const int64 size = static_cast<int64>(data_.size());
  const int64 n = std::max<int64>(0, std::min<int64>(numBytes, size - pos_));
  if (n > 0) std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  if (numBytesRead) *numBytesRead = static_cast<int32>(n);
  return kResultTrue;
}

// Writing past the end grows the buffer and zero-fills any gap: with 10 bytes and pos_ 12, writing
// 3 resizes to 15, leaving bytes 10 and 11 as zero. The total is capped at kMaxSize.
tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytesWritten) *numBytesWritten = 0;
  if (numBytes < 0 || (numBytes > 0 && !buffer)) return kInvalidArgument;
  if (pos_ + numBytes > kMaxSize) return kOutOfMemory;
  const size_t end = static_cast<size_t>(pos_ + numBytes);
  if (end > data_.size()) data_.resize(end, 0);
  if (numBytes > 0) std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(numBytes));
  pos_ += numBytes;
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultTrue;
}

// The target may lie past the end of the data, up to kMaxSize; the size changes only when a later
// write reaches there.
tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  int64 base = 0;
  switch (mode) {
    case kIBSeekSet: base = 0; break;
    case kIBSeekCur: base = pos_; break;
    case kIBSeekEnd: base = static_cast<int64>(data_.size()); break;
    default: return kInvalidArgument;
  }
  const int64 target = base + pos;
  if (target < 0 || target > kMaxSize) return kInvalidArgument;
  pos_ = target;
  if (result) *result = pos_;
  return kResultTrue;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = pos_;
  return kResultTrue;
}

tresult PLUGIN_API MemoryStream::getStreamSize(int64& size) {
  size = static_cast<int64>(data_.size());
  return kResultTrue;
}

// Shrinking below the current position moves the position back to the new end.
tresult PLUGIN_API MemoryStream::setStreamSize(int64 size) {
  if (size < 0 || size > kMaxSize) return kInvalidArgument;
  data_.resize(static_cast<size_t>(size), 0);
  pos_ = std::min(pos_, size);
  return kResultTrue;
}

// --- Attributes and messages -----------------------------------------------------------------

tresult PLUGIN_API HostAttributeList::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(IAttributeList)
  VST_QUERY_VIA(FUnknown, IAttributeList)
  *obj = nullptr;
  return kNoInterface;
}

// Setting a value of any type replaces whatever the id held before, even a value of another type.
tresult PLUGIN_API HostAttributeList::setInt(AttrID id, int64 value) {
  if (!id) return kInvalidArgument;
  values_[id] = value;
  return kResultTrue;
}

// A missing id and a value stored under another type both give kResultFalse and leave value
// unchanged.
tresult PLUGIN_API HostAttributeList::getInt(AttrID id, int64& value) {
  auto it = id ? values_.find(id) : values_.end();
  if (it == values_.end() || !std::holds_alternative<int64>(it->second)) return kResultFalse;
  value = std::get<int64>(it->second);
  return kResultTrue;
}

tresult PLUGIN_API HostAttributeList::setFloat(AttrID id, double value) {
  if (!id) return kInvalidArgument;
  values_[id] = value;
  return kResultTrue;
}

tresult PLUGIN_API HostAttributeList::getFloat(AttrID id, double& value) {
  auto it = id ? values_.find(id) : values_.end();
  if (it == values_.end() || !std::holds_alternative<double>(it->second)) return kResultFalse;
  value = std::get<double>(it->second);
  return kResultTrue;
}

tresult PLUGIN_API HostAttributeList::setString(AttrID id, const TChar* string) {
  if (!id || !string) return kInvalidArgument;
  values_[id] = std::u16string(string, plat::Utf16Length(string));
  return kResultTrue;
}

// The lookup comes before the buffer check, so a missing id gives kResultFalse even with a null
// buffer. Capacity is counted in TChar units: a 10-byte buffer holds 5.
tresult PLUGIN_API HostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
  auto it = id ? values_.find(id) : values_.end();
  if (it == values_.end() || !std::holds_alternative<std::u16string>(it->second)) return kResultFalse;
  if (!string || sizeInBytes < sizeof(TChar)) return kInvalidArgument;
  plat::CopyUtf16(string, sizeInBytes / sizeof(TChar), std::get<std::u16string>(it->second));
  return kResultTrue;
}

// A null pointer is allowed only with size 0, which stores an empty byte vector.
tresult PLUGIN_API HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
  if (!id || (!data && sizeInBytes)) return kInvalidArgument;
  const auto* p = static_cast<const uint8_t*>(data);
  values_[id] = std::vector<uint8_t>(p, p + sizeInBytes);
  return kResultTrue;
}

tresult PLUGIN_API HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
  auto it = id ? values_.find(id) : values_.end();
  if (it == values_.end() || !std::holds_alternative<std::vector<uint8_t>>(it->second)) return kResultFalse;
  const auto& bytes = std::get<std::vector<uint8_t>>(it->second);
  // data points into the stored vector and stays valid only until this id is set again or the list
  // is destroyed.
  data = bytes.data();
  sizeInBytes = static_cast<uint32>(bytes.size());
  return kResultTrue;
}

// The message owns one attribute list for its whole life and releases it on destruction.
HostMessage::HostMessage() : attributes_(new HostAttributeList) {}
HostMessage::~HostMessage() { attributes_->release(); }

tresult PLUGIN_API HostMessage::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(IMessage)
  VST_QUERY_VIA(FUnknown, IMessage)
  *obj = nullptr;
  return kNoInterface;
}

void PLUGIN_API HostMessage::setMessageID(FIDString id) {
  // hasId_ keeps a null id apart from an empty one, which id_ alone cannot do.
  hasId_ = id != nullptr;
  id_ = id ? id : "";
}

// --- HostApplication -------------------------------------------------------------------------

HostApplication::HostApplication(std::u16string name, Linux::IRunLoop* runLoop)
    : name_(std::move(name)), runLoop_(runLoop) {
  // The run loop stays referenced for the object's lifetime and is handed out through
  // queryInterface.
  if (runLoop_) runLoop_->addRef();
}

HostApplication::~HostApplication() {
  if (runLoop_) runLoop_->release();
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(IHostApplication)
  VST_QUERY_VIA(FUnknown, IHostApplication)
  if (runLoop_ && iidEqual(queryIid, Linux::IRunLoop::iid)) {
    // Each hand-out adds a reference, which the caller must release.
    runLoop_->addRef();
    *obj = runLoop_;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API HostApplication::getName(String128 name) {
  if (!name) return kInvalidArgument;
  plat::CopyToString128(name, name_);
  return kResultTrue;
}

// Only the two helper types are created, and only when cid and iid name the same interface; any
// other request gives kResultFalse with *obj null.
tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (iidEqual(cid, IMessage::iid) && iidEqual(iid, IMessage::iid)) {
    *obj = static_cast<IMessage*>(new HostMessage);
    return kResultTrue;
  }
  if (iidEqual(cid, IAttributeList::iid) && iidEqual(iid, IAttributeList::iid)) {
    *obj = static_cast<IAttributeList*>(new HostAttributeList);
    return kResultTrue;
  }
  return kResultFalse;
}

// --- Events and parameter changes ------------------------------------------------------------

tresult PLUGIN_API EventList::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(IEventList)
  VST_QUERY_VIA(FUnknown, IEventList)
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e) {
  if (index < 0 || index >= getEventCount()) return kResultFalse;
  e = events_[index];
  return kResultTrue;
}

tresult PLUGIN_API EventList::addEvent(Event& e) {
  // The list is capped at maxEvents_; a full list rejects the event with kResultFalse.
  if (getEventCount() >= maxEvents_) return kResultFalse;
  events_.push_back(e);
  return kResultTrue;
}

tresult PLUGIN_API ParameterValueQueue::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(IParamValueQueue)
  VST_QUERY_VIA(FUnknown, IParamValueQueue)
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API ParameterValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= getPointCount()) return kResultFalse;
  sampleOffset = points_[index].first;
  value = points_[index].second;
  return kResultTrue;
}

// Points stay sorted by sample offset, with at most one point per offset. With points at 0 and 64,
// adding 32 inserts at index 1; adding 64 again then overwrites its value and reports index 2.
tresult PLUGIN_API ParameterValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  auto it = std::lower_bound(points_.begin(), points_.end(), sampleOffset,
                             [](const auto& p, int32 offset) { return p.first < offset; });
  if (it != points_.end() && it->first == sampleOffset) {
    it->second = value;
  } else {
    it = points_.insert(it, {sampleOffset, value});
  }
  index = static_cast<int32>(it - points_.begin());
  return kResultTrue;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(IParameterChanges)
  VST_QUERY_VIA(FUnknown, IParameterChanges)
  *obj = nullptr;
  return kNoInterface;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
  if (index < 0 || index >= getParameterCount()) return nullptr;
  return queues_[index].get();
}

// Reuses the queue that already holds this id, so each parameter gets one queue. Because the
// queues are held by unique_ptr, returned queue pointers stay valid as more are added.
IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  for (size_t i = 0; i < queues_.size(); ++i) {
    if (queues_[i]->getParameterId() == id) {
      index = static_cast<int32>(i);
      return queues_[i].get();
    }
  }
  queues_.push_back(std::make_unique<ParameterValueQueue>(id));
  index = getParameterCount() - 1;
  return queues_.back().get();
}

// --- ComponentHandler ------------------------------------------------------------------------

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(IComponentHandler)
  VST_QUERY(IComponentHandler2)
  VST_QUERY(IUnitHandler)
  VST_QUERY_VIA(FUnknown, IComponentHandler)
  *obj = nullptr;
  return kNoInterface;
}

// Every callback is appended under the mutex. performEdit also overwrites the latest value for its
// parameter in pending_, so three edits to one id leave a single pending entry.
void ComponentHandler::record(const Call& c) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(c);
  if (c.kind == Call::kPerform) pending_[c.id] = c.value;
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id) { return record({Call::kBegin, id}), kResultTrue; }
tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue v) {
  return record({Call::kPerform, id, v}), kResultTrue;
}
tresult PLUGIN_API ComponentHandler::endEdit(ParamID id) { return record({Call::kEnd, id}), kResultTrue; }
tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
  return record({Call::kRestart, 0, 0, flags}), kResultTrue;
}
tresult PLUGIN_API ComponentHandler::setDirty(TBool state) { return record({Call::kDirty, 0, 0, state}), kResultTrue; }
// The request is recorded but answered with kResultFalse.
tresult PLUGIN_API ComponentHandler::requestOpenEditor(FIDString) { return record({Call::kOpenEditor}), kResultFalse; }
tresult PLUGIN_API ComponentHandler::startGroupEdit() { return record({Call::kStartGroup}), kResultTrue; }
tresult PLUGIN_API ComponentHandler::finishGroupEdit() { return record({Call::kFinishGroup}), kResultTrue; }
tresult PLUGIN_API ComponentHandler::notifyUnitSelection(UnitID unitId) {
  return record({Call::kUnitSelection, 0, 0, unitId}), kResultTrue;
}
tresult PLUGIN_API ComponentHandler::notifyProgramListChange(ProgramListID listId, int32 programIndex) {
  // The list ID travels in the id field and the program index in the value field, as a double.
  return record({Call::kProgramListChange, static_cast<ParamID>(listId), double(programIndex), 0}), kResultTrue;
}

// Returns a copy, so the caller can read it while further callbacks are recorded.
std::vector<ComponentHandler::Call> ComponentHandler::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

// Swapping hands over every pending edit and leaves pending_ empty in one locked step; calls_ is
// not touched.
std::map<ParamID, ParamValue> ComponentHandler::takePendingEdits() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::map<ParamID, ParamValue> out;
  out.swap(pending_);
  return out;
}

// --- PlugFrame -------------------------------------------------------------------------------

PlugFrame::PlugFrame(Linux::IRunLoop* runLoop) : runLoop_(runLoop) {
  if (runLoop_) runLoop_->addRef();
}

PlugFrame::~PlugFrame() {
  if (runLoop_) runLoop_->release();
}

tresult PLUGIN_API PlugFrame::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(IPlugFrame)
  VST_QUERY_VIA(FUnknown, IPlugFrame)
  if (runLoop_ && iidEqual(queryIid, Linux::IRunLoop::iid)) {
    runLoop_->addRef();
    *obj = runLoop_;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

// Every request is counted, but onSize is called only when the view cannot report its size or the
// width or height differs.
tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
  if (!view || !newSize) return kInvalidArgument;
  ++resizeCount_;
  ViewRect current;
  if (view->getSize(&current) != kResultTrue || current.getWidth() != newSize->getWidth() ||
      current.getHeight() != newSize->getHeight())
    view->onSize(newSize);
  return kResultTrue;
}

// --- RunLoop ---------------------------------------------------------------------------------

RunLoop::RunLoop(Clock clock) : clock_(std::move(clock)) {}

RunLoop::~RunLoop() {
  for (Timer& t : timers_) t.handler->release();
  for (Handler& h : handlers_) h.handler->release();
}

// An injected clock, if set, replaces the steady-clock millisecond count.
uint64_t RunLoop::now() const {
  if (clock_) return clock_();
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

tresult PLUGIN_API RunLoop::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(Linux::IRunLoop)
  VST_QUERY_VIA(FUnknown, Linux::IRunLoop)
  *obj = nullptr;
  return kNoInterface;
}

// The same handler may be registered more than once; each entry holds its own reference.
tresult PLUGIN_API RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
  if (!handler || fd < 0) return kInvalidArgument;
  handler->addRef();
  handlers_.push_back({handler, fd});
  return kResultTrue;
}

// Removes and releases every entry for the handler, whatever its fd.
tresult PLUGIN_API RunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
  bool found = false;
  for (auto it = handlers_.begin(); it != handlers_.end();) {
    if (it->handler == handler) {
      Linux::IEventHandler* h = it->handler;
      it = handlers_.erase(it);
      h->release();
      found = true;
    } else {
      ++it;
    }
  }
  return found ? kResultTrue : kInvalidArgument;
}

// A zero interval is rejected; the first firing is due one interval after now.
tresult PLUGIN_API RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
  if (!handler || milliseconds == 0) return kInvalidArgument;
  handler->addRef();
  timers_.push_back({handler, milliseconds, now() + milliseconds});
  return kResultTrue;
}

// Only the first matching timer is removed and released.
tresult PLUGIN_API RunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->handler == handler) {
      timers_.erase(it);
      handler->release();
      return kResultTrue;
    }
  }
  return kInvalidArgument;
}

void RunLoop::pump() {
  const uint64_t t = now();
  // Handlers may unregister themselves or others from their callbacks: work on a copy and
  // check that each one is still registered before calling it.
  std::vector<Timer> due;
  for (Timer& timer : timers_) {
    if (timer.due <= t) {
      due.push_back(timer);
      // Rescheduling from the current time rather than the old due time makes a late pump fire
      // once instead of catching up: with interval 100 and due 100, pumping at 350 fires once and
      // sets the next due time to 450.
      timer.due = t + timer.interval;
    }
  }
  for (const Timer& d : due) {
    auto still = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& x) { return x.handler == d.handler; });
    if (still == timers_.end()) continue;
    Linux::ITimerHandler* h = d.handler;
    // Holding a reference across onTimer keeps the handler alive even if it unregisters itself in
    // the callback.
    h->addRef();
    h->onTimer();
    h->release();
  }
  if (handlers_.empty()) return;
  std::vector<pollfd> fds;
  std::vector<Handler> copy = handlers_;
  for (const Handler& h : copy) fds.push_back({h.fd, POLLIN, 0});
  // A zero timeout makes poll return at once; an error, or no ready descriptor, ends the pump.
  if (::poll(fds.data(), fds.size(), 0) <= 0) return;
  for (size_t i = 0; i < copy.size(); ++i) {
    // Hang-up and error states also reach the handler, so it can notice a closed descriptor.
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    // Skipped when an earlier callback in this pump unregistered this handler and fd pair.
    auto still = std::find_if(handlers_.begin(), handlers_.end(),
                              [&](const Handler& x) { return x.handler == copy[i].handler && x.fd == copy[i].fd; });
    if (still == handlers_.end()) continue;
    Linux::IEventHandler* h = copy[i].handler;
    h->addRef();
    h->onFDIsSet(copy[i].fd);
    h->release();
  }
}

}  // namespace plat::vst3
