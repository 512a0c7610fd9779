#pragma once
// Hand-off of results from device and library threads to the UI thread. A worker wraps each result
// in a SyncEvent and posts it for its component's handle; every 10 ms the UI run loop drains the
// process-wide queue and hands each event to its component, unless the component has been
// destroyed meanwhile, in which case the event is just deleted. The reference-counted handle
// outlives its component while queued events still refer to it.
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>

class CSyncInst;

class CSyncInstHandle {
 public:
  // Count 1: the component's own reference.
  explicit CSyncInstHandle(CSyncInst* component) : m_component(component) {}
  CSyncInstHandle(const CSyncInstHandle&) = delete;
  CSyncInstHandle& operator=(const CSyncInstHandle&) = delete;

  CSyncInstHandle* AddRef() {
    m_refs.fetch_add(1, std::memory_order_relaxed);
    return this;
  }
  // The last release frees the handle.
  void Release() {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  // The component is gone (UI thread, before its destruction).
  void Detach() { m_component.store(nullptr, std::memory_order_release); }
  CSyncInst* GetComponent() const { return m_component.load(std::memory_order_acquire); }
  int32_t GetRefCount() const { return m_refs.load(); }

 private:
  ~CSyncInstHandle() = default;
  std::atomic<CSyncInst*> m_component;
  std::atomic<int32_t> m_refs{1};
};

class SyncEvent {
 public:
  explicit SyncEvent(int32_t kind) : m_kind(kind) {}
  // Releases the handle reference.
  virtual ~SyncEvent();
  SyncEvent(const SyncEvent&) = delete;
  SyncEvent& operator=(const SyncEvent&) = delete;

  // Each subclass answers exactly one of these with its payload; the rest answer null.
  virtual float* GetFloat() { return nullptr; }
  virtual int32_t* GetInt() { return nullptr; }
  virtual bool* GetBool() { return nullptr; }
  virtual std::string* GetString() { return nullptr; }
  virtual uint32_t* GetSpatial() { return nullptr; }

  int32_t GetKind() const { return m_kind; }
  CSyncInstHandle* GetHandle() const { return m_handle; }
  // Takes one reference of the handle (the post does this).
  void AttachHandle(CSyncInstHandle* handle);

 private:
  CSyncInstHandle* m_handle = nullptr;
  int32_t m_kind;
};

class SyncEventBool : public SyncEvent {
 public:
  SyncEventBool(bool flag, int32_t kind) : SyncEvent(kind), m_flag(flag) {}
  bool* GetBool() override { return &m_flag; }

 private:
  bool m_flag;
};

class SyncEventFloat : public SyncEvent {
 public:
  SyncEventFloat(float value, int32_t kind) : SyncEvent(kind), m_value(value) {}
  float* GetFloat() override { return &m_value; }

 private:
  float m_value;
};

// An int32, or a pointer-sized value: GetInt answers its low 32 bits, GetPointerValue all 64.
class SyncEventInt : public SyncEvent {
 public:
  SyncEventInt(int32_t value, int32_t kind) : SyncEvent(kind), m_value(value), m_pointerValue(value) {}
  SyncEventInt(intptr_t value, int32_t kind)
      : SyncEvent(kind), m_value(static_cast<int32_t>(value)), m_pointerValue(value) {}
  int32_t* GetInt() override { return &m_value; }
  intptr_t GetPointerValue() const { return m_pointerValue; }

 private:
  int32_t m_value;
  intptr_t m_pointerValue;
};

class SyncEventString : public SyncEvent {
 public:
  SyncEventString(std::string text, int32_t kind) : SyncEvent(kind), m_text(std::move(text)) {}
  std::string* GetString() override { return &m_text; }

 private:
  std::string m_text;
};

// Twenty 32-bit words (the spatial sensor reads them as ten doubles).
class SyncEventSpatial : public SyncEvent {
 public:
  static constexpr int kWords = 20;
  SyncEventSpatial(const uint32_t (&words)[kWords], int32_t kind);
  uint32_t* GetSpatial() override { return m_words; }

 private:
  uint32_t m_words[kWords];
};

class SyncEventQueue {
 public:
  // Starts the 10 ms drain timer on the UI run loop.
  SyncEventQueue();
  // Kills the timer; events still queued are deleted unhandled.
  ~SyncEventQueue();
  SyncEventQueue(const SyncEventQueue&) = delete;
  SyncEventQueue& operator=(const SyncEventQueue&) = delete;

  // Any thread: adds a handle reference for the event and appends it. The queue owns it from now on.
  void Post(CSyncInstHandle* handle, SyncEvent* event);
  // UI thread: hands every event queued so far to its live component, in posting order, and deletes
  // it. The queue mutex is not held while handlers run, so a handler may post (the event waits for
  // the next drain) and may take g_engineMutex while a poster holds it. Returns the events handled.
  int Drain();
  int32_t GetCount() const;
  uintptr_t GetTimerId() const { return m_timerId; }
  // Tests: deletes every queued event and starts the drain timer again when it was killed.
  void ResetForTests();

 private:
  uintptr_t m_timerId = 0;
  std::list<SyncEvent*> m_events;
  int32_t m_count = 0;
  mutable std::mutex m_mutex;
};

extern SyncEventQueue g_syncEventQueue;

// What CSyncInst::PostSyncEvent does with the component's handle.
void PostSyncEvent(CSyncInstHandle* handle, SyncEvent* event);
void DrainSyncEvents();
void SyncEventTimerProc(void* window, unsigned message, uintptr_t timerId, uint32_t time);

// Lets blocking calls with message pumping (plat::PumpThreadMessages) run the UI run loop's
// messages when they are made on the UI thread. Installed with the queue at start-up.
void InstallRunLoopMessagePump();
